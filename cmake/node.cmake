# The Node.js that the build and the tests use: the one scripts/install-deps chose and linked
# into scripts/node/bin (a `node` and an `npm` wrapper that runs under it). Every command
# that starts node or npm goes through VELTO_NODE_ENV, which puts that folder first on PATH,
# so that the tools npm starts (`#!/usr/bin/env node`) do not fall back to the PATH's Node,
# in the build as in a ctest run by hand.
#
# VELTO_REQUIRE_ALL (set by .ci/run): a part of the build or of the tests that cannot be
# built here (no Node, no GTK/WebKitGTK, no front-end for the app) is an error, not a warning.
option(VELTO_REQUIRE_ALL "Fail when a part of the build or the tests would be left out" OFF)
set(VELTO_NODE_BIN "${CMAKE_SOURCE_DIR}/scripts/node/bin" CACHE PATH
  "The folder with the node and npm the build uses (written by scripts/select-node)")

# Leaves a part out with a warning, or stops when everything is required.
function(velto_part_missing message)
  if(VELTO_REQUIRE_ALL)
    message(FATAL_ERROR "${message} (VELTO_REQUIRE_ALL is on)")
  else()
    message(WARNING "${message}")
  endif()
endfunction()

set(VELTO_NODE_FOUND OFF)
set(VELTO_NODE_LOCK_DIRS web mcp-server tests/e2e-app)
if(NOT EXISTS "${VELTO_NODE_BIN}/node" OR NOT EXISTS "${VELTO_NODE_BIN}/npm")
  # node_modules installed by an older set-up, which chose no Node: not a machine without Node.
  foreach(dir IN LISTS VELTO_NODE_LOCK_DIRS)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/node_modules)
      message(FATAL_ERROR "${dir}/node_modules is there but no Node.js is chosen in ${VELTO_NODE_BIN}: run scripts/install-deps")
    endif()
  endforeach()
  velto_part_missing("No Node.js chosen in ${VELTO_NODE_BIN} (run scripts/install-deps): the front-end, the app's real-app tests and the MCP server's tests are left out")
  return()
endif()

set(VELTO_NODE "${VELTO_NODE_BIN}/node")
set(VELTO_NPM "${VELTO_NODE_BIN}/npm")
set(VELTO_NODE_ENV ${CMAKE_COMMAND} -E env --modify "PATH=path_list_prepend:${VELTO_NODE_BIN}")

# The chosen Node may have changed under the link since (a system upgrade): check it again.
set(velto_locks)
foreach(dir IN LISTS VELTO_NODE_LOCK_DIRS)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/package-lock.json)
    list(APPEND velto_locks ${CMAKE_SOURCE_DIR}/${dir}/package-lock.json)
  endif()
endforeach()
execute_process(
  COMMAND ${VELTO_NODE_ENV} ${VELTO_NODE} ${CMAKE_SOURCE_DIR}/scripts/node/engines.mjs ${velto_locks}
  OUTPUT_VARIABLE velto_engines OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_VARIABLE velto_engines_error
  RESULT_VARIABLE velto_engines_ok)
if(NOT velto_engines_ok EQUAL 0)
  message(FATAL_ERROR "The Node.js in ${VELTO_NODE_BIN} does not fit the lock files "
    "(${velto_engines}${velto_engines_error}): run scripts/install-deps")
endif()
message(STATUS "Node.js for the build and the tests: ${velto_engines} (${VELTO_NODE_BIN})")

# node_modules has one installer, scripts/install-deps: a folder not installed from the
# current lock file stops the configuration (a build reconfigures when a lock file or a
# stamp changes) instead of being reinstalled in the middle of a build.
foreach(dir IN LISTS VELTO_NODE_LOCK_DIRS)
  set(lock ${CMAKE_SOURCE_DIR}/${dir}/package-lock.json)
  set(stamp ${CMAKE_SOURCE_DIR}/${dir}/node_modules/.velto-lock-stamp)
  if(NOT EXISTS ${lock})
    continue()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lock})
  set(fresh OFF)
  if(EXISTS ${stamp})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${stamp})
    file(SHA256 ${lock} lock_hash)
    file(SHA256 ${stamp} stamp_hash)
    if(lock_hash STREQUAL stamp_hash)
      set(fresh ON)
    endif()
  endif()
  if(NOT fresh)
    message(FATAL_ERROR "${dir}/node_modules is missing or older than ${dir}/package-lock.json: run scripts/install-deps")
  endif()
endforeach()
set(VELTO_NODE_FOUND ON)

# A `node` first on PATH that does not fit is not the one the build and the tests use.
add_test(NAME node_selection COMMAND ${CMAKE_SOURCE_DIR}/scripts/node/select_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(node_selection PROPERTIES LABELS node TIMEOUT 900 PROCESSORS 2)
