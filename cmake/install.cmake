# `make install` (cmake --install BUILD --prefix PREFIX): the app as a Linux desktop knows it.
# The binary (the front-end is inside it), the MCP server folder with its production
# node_modules where the app looks for it beside its binary, the desktop entry that opens
# velto:// links, and the icons. The steps that are more than a copy are in install-steps.cmake.
include(${CMAKE_SOURCE_DIR}/cmake/package-layout.cmake)
if(NOT TARGET velto OR NOT VELTO_NODE_FOUND)
  install(CODE "message(FATAL_ERROR \"make install needs the desktop app and Node.js, which this build left out (see the configuration's warnings; run scripts/install-deps)\")")
  return()
endif()

install(CODE "
  set(VELTO_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(VELTO_NPM \"${VELTO_NPM}\")
  set(VELTO_NODE_BIN \"${VELTO_NODE_BIN}\")
  set(VELTO_INSTALL_STEP before)")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install-steps.cmake)

get_filename_component(velto_bin_dir ${VELTO_PACKAGE_BINARY} DIRECTORY)
install(TARGETS velto RUNTIME DESTINATION ${velto_bin_dir})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/mcp-server/ DESTINATION ${VELTO_PACKAGE_MCP_DIR}
  PATTERN test EXCLUDE
  PATTERN node_modules EXCLUDE)
foreach(icon IN LISTS VELTO_PACKAGE_ICONS)
  string(REGEX MATCH "^[^:]+" file "${icon}")
  string(REGEX REPLACE "^.*:" "" size "${icon}")
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file} DESTINATION share/icons/hicolor/${size}/apps RENAME velto.png)
endforeach()

install(CODE "set(VELTO_INSTALL_STEP after)")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install-steps.cmake)

add_test(NAME package_install
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${VELTO_NPM})
set_tests_properties(package_install PROPERTIES LABELS packaging TIMEOUT 600)
