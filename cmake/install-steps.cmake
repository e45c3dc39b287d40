# The install steps that are more than a copy, run by cmake --install (cmake/install.cmake)
# twice: with VELTO_INSTALL_STEP "before" the files are copied, and "after".
include(${VELTO_SOURCE_DIR}/cmake/package-layout.cmake)
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

if(VELTO_INSTALL_STEP STREQUAL "before")
  # The folders this install makes, for uninstall to take back once empty (kept across
  # installs over an earlier one).
  set(velto_made)
  if(EXISTS "${root}/${VELTO_PACKAGE_MADE_DIRS_FILE}")
    file(STRINGS "${root}/${VELTO_PACKAGE_MADE_DIRS_FILE}" velto_made)
  endif()
  foreach(dir IN LISTS VELTO_PACKAGE_DIRS)
    if(NOT IS_DIRECTORY "${root}/${dir}")
      list(APPEND velto_made ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES velto_made)
  # A new copy of the MCP server folder, not one merged with an older version's files.
  file(REMOVE_RECURSE "${root}/${VELTO_PACKAGE_MCP_DIR}")
  return()
endif()

# The MCP server's production packages: the ones scripts/install-deps installed from the lock
# file, less the development ones (no download).
set(mcp "${root}/${VELTO_PACKAGE_MCP_DIR}")
file(COPY "${VELTO_SOURCE_DIR}/mcp-server/node_modules" DESTINATION "${mcp}")
file(REMOVE "${mcp}/node_modules/.velto-lock-stamp")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --modify "PATH=path_list_prepend:${VELTO_NODE_BIN}"
    ${VELTO_NPM} prune --omit=dev --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY "${mcp}"
  RESULT_VARIABLE velto_pruned)
if(NOT velto_pruned EQUAL 0)
  message(FATAL_ERROR "npm prune --omit=dev failed in ${mcp}")
endif()

# The desktop entry names the installed binary by its full path (a desktop session's PATH
# need not hold PREFIX/bin), quoted and escaped as desktop entries require.
set(exec "${CMAKE_INSTALL_PREFIX}/${VELTO_PACKAGE_BINARY}")
if(exec MATCHES "[\n\r\t]")
  message(FATAL_ERROR "The install prefix holds a control character; a desktop entry cannot name it")
endif()
if(exec MATCHES "[ '\"\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
# The entry's own string escape comes on top: each backslash is written twice.
string(REPLACE "\\" "\\\\" VELTO_DESKTOP_EXEC "${exec}")
configure_file("${VELTO_SOURCE_DIR}/packaging/velto.desktop.in" "${root}/${VELTO_PACKAGE_DESKTOP_FILE}" @ONLY)
message(STATUS "Installing: ${root}/${VELTO_PACKAGE_DESKTOP_FILE}")

file(WRITE "${root}/${VELTO_PACKAGE_MADE_DIRS_FILE}" "")
foreach(dir IN LISTS velto_made)
  file(APPEND "${root}/${VELTO_PACKAGE_MADE_DIRS_FILE}" "${dir}\n")
endforeach()

velto_refresh_icon_cache("${root}")

# The velto:// scheme: the desktop's MIME cache lists the entry as its handler. A staged
# install (DESTDIR) leaves that to the package's own scripts.
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(velto_update_db update-desktop-database)
  if(velto_update_db)
    execute_process(COMMAND ${velto_update_db} -q "${root}/${VELTO_PACKAGE_APPLICATIONS}" RESULT_VARIABLE updated)
    if(NOT updated EQUAL 0)
      message(WARNING "update-desktop-database failed: velto:// links may not open the app")
    endif()
  else()
    message(WARNING "update-desktop-database not found (desktop-file-utils; run scripts/install-deps): velto:// links do not open the app until it runs")
  endif()
endif()
