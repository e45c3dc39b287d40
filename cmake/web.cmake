# The web front-end: built by Vite into ${CMAKE_BINARY_DIR}/web-dist (target
# velto_web_dist, which the desktop shell embeds), and its tests: type-check, lint,
# unit tests (Vitest) and browser-mode tests (Playwright driving Debian's Chromium).
# node and npm are the ones cmake/node.cmake checked, run through VELTO_NODE_ENV.
if(NOT VELTO_NODE_FOUND)
  return()
endif()

set(VELTO_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(VELTO_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
# Left by scripts/install-deps, the only installer of node_modules (cmake/node.cmake checks it).
set(VELTO_WEB_MODULES_STAMP ${VELTO_WEB_DIR}/node_modules/.velto-lock-stamp)

file(GLOB_RECURSE VELTO_WEB_SOURCES CONFIGURE_DEPENDS
  ${VELTO_WEB_DIR}/src/*
  ${VELTO_WEB_DIR}/public/*.svg
  ${VELTO_WEB_DIR}/scripts/*.mjs)
list(FILTER VELTO_WEB_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")

add_custom_command(
  OUTPUT ${VELTO_WEB_DIST}/index.html
  # The error reports name the app's version; the other reporting values come from the
  # build's environment when set (none by default).
  COMMAND ${VELTO_NODE_ENV} VELTO_ERROR_REPORT_RELEASE=${VELTO_VERSION_TEXT}
    ${VELTO_NPM} run --silent build -- --outDir ${VELTO_WEB_DIST} --emptyOutDir --logLevel warn
  DEPENDS ${VELTO_WEB_SOURCES} ${VELTO_WEB_MODULES_STAMP}
    ${VELTO_WEB_DIR}/index.html ${VELTO_WEB_DIR}/vite.config.ts ${VELTO_WEB_DIR}/tsconfig.json
  WORKING_DIRECTORY ${VELTO_WEB_DIR}
  COMMENT "Building the web front-end into web-dist"
  VERBATIM)

add_custom_target(velto_web_dist ALL DEPENDS ${VELTO_WEB_DIST}/index.html)

add_test(NAME web_typecheck COMMAND ${VELTO_NODE_ENV} ${VELTO_NPM} run --silent typecheck WORKING_DIRECTORY ${VELTO_WEB_DIR})
add_test(NAME web_lint COMMAND ${VELTO_NODE_ENV} ${VELTO_NPM} run --silent lint WORKING_DIRECTORY ${VELTO_WEB_DIR})
add_test(NAME web_unit COMMAND ${VELTO_NODE_ENV} ${VELTO_NPM} run --silent test WORKING_DIRECTORY ${VELTO_WEB_DIR})
set_tests_properties(web_typecheck web_lint web_unit PROPERTIES LABELS web TIMEOUT 900)
# The unit suite runs four workers (web/vite.config.ts): ctest counts them as four slots.
set_tests_properties(web_unit PROPERTIES PROCESSORS 4)

# The browser flows: one test per group of flow files (the groups are kept in e2e/run.mjs),
# so that ctest runs them side by side, each with its own browser and output folder.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELTO_WEB_DIR}/e2e/run.mjs)
execute_process(
  COMMAND ${VELTO_NODE_ENV} ${VELTO_NODE} e2e/run.mjs --list-groups
  WORKING_DIRECTORY ${VELTO_WEB_DIR}
  OUTPUT_VARIABLE VELTO_WEB_E2E_GROUPS
  RESULT_VARIABLE VELTO_WEB_E2E_LISTED
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT VELTO_WEB_E2E_LISTED EQUAL 0 OR VELTO_WEB_E2E_GROUPS STREQUAL "")
  message(FATAL_ERROR "web/e2e/run.mjs --list-groups failed: the browser flows cannot be registered")
endif()
foreach(group IN LISTS VELTO_WEB_E2E_GROUPS)
  add_test(NAME web_browser_${group}
    COMMAND ${VELTO_NODE_ENV} ${VELTO_NODE} e2e/run.mjs --dist ${VELTO_WEB_DIST} --out ${CMAKE_BINARY_DIR}/web-e2e/${group} --group ${group}
    WORKING_DIRECTORY ${VELTO_WEB_DIR})
  # A group's flows run one after another, each in a few seconds on an idle machine but up
  # to ten times that while the other suites build and run beside them.
  # The longest tests of the label: started first, before ctest has timed them.
  set_tests_properties(web_browser_${group} PROPERTIES LABELS web TIMEOUT 900 COST 1000)
endforeach()
