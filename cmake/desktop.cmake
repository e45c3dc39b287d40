# The desktop app `velto`: the GTK shell (src/shell/gtk, src/shell/main.cpp) over the
# headless core, with the front-end embedded as a brotli-compressed asset table. The
# table comes from the front-end build (target velto_web_dist) when it exists, else
# from the small built-in page in src/shell/gtk/placeholder (an error under VELTO_REQUIRE_ALL).
if(NOT DESKTOP_FOUND)
  velto_part_missing("GTK 3 / WebKitGTK 4.1 / keybinder not found (run scripts/install-deps): the desktop app and its real-app tests are left out")
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VELTO_BROTLI brotli REQUIRED)

set(VELTO_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
set(VELTO_BRIDGE_JS ${CMAKE_SOURCE_DIR}/src/shell/gtk/bridge.js)
set(VELTO_EMBED ${CMAKE_SOURCE_DIR}/tools/embed_assets.py)
if(TARGET velto_web_dist)
  set(VELTO_ASSET_DIR ${CMAKE_BINARY_DIR}/web-dist)
  set(VELTO_ASSET_DEPS velto_web_dist ${VELTO_ASSET_DIR}/index.html)
  set(VELTO_PLACEHOLDER OFF)
else()
  velto_part_missing("No front-end build: the desktop app embeds the placeholder page instead")
  set(VELTO_ASSET_DIR ${CMAKE_SOURCE_DIR}/src/shell/gtk/placeholder)
  file(GLOB VELTO_ASSET_DEPS CONFIGURE_DEPENDS ${VELTO_ASSET_DIR}/*)
  set(VELTO_PLACEHOLDER ON)
endif()

add_custom_command(
  OUTPUT ${VELTO_ASSETS_CPP}
  COMMAND ${Python3_EXECUTABLE} ${VELTO_EMBED} ${VELTO_ASSET_DIR} ${VELTO_ASSETS_CPP}
          --text kBridgeScript ${VELTO_BRIDGE_JS}
  DEPENDS ${VELTO_EMBED} ${VELTO_BRIDGE_JS} ${VELTO_ASSET_DEPS}
  COMMENT "Embedding the front-end assets"
  VERBATIM)

# Every window's default icon, as raw RGBA from the committed 32x32 PNG.
set(VELTO_WINDOW_ICON_CPP ${CMAKE_BINARY_DIR}/generated/window_icon.cpp)
add_custom_command(
  OUTPUT ${VELTO_WINDOW_ICON_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/window_icon.py ${CMAKE_SOURCE_DIR}/icons/32x32.png
          ${VELTO_WINDOW_ICON_CPP}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/window_icon.py ${CMAKE_SOURCE_DIR}/icons/32x32.png
  COMMENT "Making the windows' icon"
  VERBATIM)

add_executable(velto ${CMAKE_SOURCE_DIR}/src/shell/main.cpp ${DESKTOP_SOURCES} ${VELTO_ASSETS_CPP}
  ${VELTO_WINDOW_ICON_CPP})
target_link_libraries(velto PRIVATE ${VELTO_CORE_WHOLE} PkgConfig::DESKTOP)
if(VELTO_PLACEHOLDER)
  target_compile_definitions(velto PRIVATE VELTO_PLACEHOLDER_PAGE=1)
endif()

# The real app, driven through WebKitWebDriver under Xvfb: the shell's own flows and each
# area's flow file are entries of their own, each with its own X server, session bus, home,
# driver and output folder (and network namespace where allowed), so they run side by side.
# The flows run under the chosen Node; without one they are left out with node.cmake's warning.
if(VELTO_NODE_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e-app/run.sh)
  file(GLOB VELTO_E2E_FLOW_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e-app/flows/*.mjs)
  set(VELTO_E2E_GROUPS app)
  foreach(flow_file IN LISTS VELTO_E2E_FLOW_FILES)
    get_filename_component(flow ${flow_file} NAME_WE)
    if(NOT flow STREQUAL "index")
      list(APPEND VELTO_E2E_GROUPS ${flow})
    endif()
  endforeach()
  # Without network namespaces the entries would share the app's fixed loopback ports.
  find_program(VELTO_IP ip PATHS /usr/sbin /sbin)
  # Made as tests/e2e-app/run.sh makes them: without a user namespace where root may.
  execute_process(COMMAND unshare -rn true RESULT_VARIABLE velto_netns OUTPUT_QUIET ERROR_QUIET)
  if(NOT velto_netns EQUAL 0)
    execute_process(COMMAND unshare -n true RESULT_VARIABLE velto_netns OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(VELTO_IP AND velto_netns EQUAL 0)
    # An app with its web processes keeps about two cores busy.
    set(VELTO_E2E_SCHEDULING PROCESSORS 2)
  else()
    message(STATUS "No network namespaces: the real-app entries run one at a time")
    set(VELTO_E2E_SCHEDULING RUN_SERIAL TRUE)
  endif()
  foreach(group IN LISTS VELTO_E2E_GROUPS)
    if(group STREQUAL "app")
      set(name e2e_app_shell)
    else()
      set(name e2e_app_flow_${group})
    endif()
    add_test(NAME ${name} COMMAND ${VELTO_NODE_ENV} ${CMAKE_SOURCE_DIR}/tests/e2e-app/run.sh $<TARGET_FILE:velto>
             ${CMAKE_BINARY_DIR}/e2e-app/${group} ${group})
    set_tests_properties(${name} PROPERTIES LABELS e2e-app TIMEOUT 600 ${VELTO_E2E_SCHEDULING})
  endforeach()
endif()
