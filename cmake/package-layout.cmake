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
