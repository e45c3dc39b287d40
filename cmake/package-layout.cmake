# What `make install` puts under PREFIX (cmake/install.cmake, cmake/install-steps.cmake) and
# `make uninstall` takes back (cmake/uninstall.cmake), relative to PREFIX.
set(VELTO_PACKAGE_BINARY bin/velto)
# The third package folder the app looks for beside its binary (PREFIX/lib/velto/mcp-server).
set(VELTO_PACKAGE_LIB_DIR lib/velto)
set(VELTO_PACKAGE_MCP_DIR lib/velto/mcp-server)
set(VELTO_PACKAGE_APPLICATIONS share/applications)
set(VELTO_PACKAGE_DESKTOP_FILE share/applications/velto.desktop)
# icons/FILE installed as hicolor SIZE apps/velto.png.
set(VELTO_PACKAGE_ICONS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
set(VELTO_PACKAGE_ICON_FILES)
foreach(icon IN LISTS VELTO_PACKAGE_ICONS)
  string(REGEX REPLACE "^.*:" "" size "${icon}")
  list(APPEND VELTO_PACKAGE_ICON_FILES share/icons/hicolor/${size}/apps/velto.png)
endforeach()
# The folders install may make, deepest first; the ones it made are listed in this file, and
# uninstall removes those of them that are empty again.
set(VELTO_PACKAGE_MADE_DIRS_FILE lib/velto/made-folders.txt)
set(VELTO_PACKAGE_DIRS bin lib/velto lib share/applications)
foreach(icon_file IN LISTS VELTO_PACKAGE_ICON_FILES)
  get_filename_component(apps "${icon_file}" DIRECTORY)
  get_filename_component(size "${apps}" DIRECTORY)
  list(APPEND VELTO_PACKAGE_DIRS ${apps} ${size})
endforeach()
list(APPEND VELTO_PACKAGE_DIRS share/icons/hicolor share/icons share)

# An icon theme folder with an icon cache is read from the cache alone while the cache is
# current, so one that is there is rebuilt after the icons changed (a folder without one, as a
# user's ~/.local/share/icons/hicolor usually is, needs nothing).
function(velto_refresh_icon_cache root)
  set(theme "${root}/share/icons/hicolor")
  if(EXISTS "${theme}/icon-theme.cache")
    find_program(velto_icon_cache gtk-update-icon-cache)
    if(velto_icon_cache)
      execute_process(COMMAND ${velto_icon_cache} -q -t -f "${theme}" RESULT_VARIABLE refreshed)
      if(NOT refreshed EQUAL 0)
        message(WARNING "gtk-update-icon-cache failed on ${theme}: the menu may show the old icon")
      endif()
    endif()
  endif()
endfunction()
