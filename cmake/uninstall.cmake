# make uninstall: cmake -DPREFIX=... -P cmake/uninstall.cmake takes back what make install put
# under PREFIX (cmake/package-layout.cmake), the desktop's MIME cache entry for velto:// with
# it, and the folders the install made once they are empty. Needs no build folder.
if(NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -DPREFIX=FOLDER -P cmake/uninstall.cmake")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/package-layout.cmake)
set(root "$ENV{DESTDIR}${PREFIX}")

set(made)
if(EXISTS "${root}/${VELTO_PACKAGE_MADE_DIRS_FILE}")
  file(STRINGS "${root}/${VELTO_PACKAGE_MADE_DIRS_FILE}" made)
endif()
foreach(path IN ITEMS ${VELTO_PACKAGE_BINARY} ${VELTO_PACKAGE_LIB_DIR} ${VELTO_PACKAGE_DESKTOP_FILE}
                      ${VELTO_PACKAGE_ICON_FILES})
  if(EXISTS "${root}/${path}" OR IS_SYMLINK "${root}/${path}")
    file(REMOVE_RECURSE "${root}/${path}")
    message(STATUS "Removed ${root}/${path}")
  endif()
endforeach()

velto_refresh_icon_cache("${root}")

# The MIME cache: rebuilt from the entries that are left, or gone with the last of them.
set(apps "${root}/${VELTO_PACKAGE_APPLICATIONS}")
if(IS_DIRECTORY "${apps}")
  file(GLOB entries "${apps}/*.desktop")
  if(entries)
    find_program(update_db update-desktop-database)
    if(update_db)
      execute_process(COMMAND ${update_db} -q "${apps}")
    endif()
  else()
    file(REMOVE "${apps}/mimeinfo.cache")
  endif()
endif()

foreach(dir IN LISTS VELTO_PACKAGE_DIRS)
  list(FIND made "${dir}" was_made)
  if(NOT was_made EQUAL -1 AND IS_DIRECTORY "${root}/${dir}")
    file(GLOB left LIST_DIRECTORIES true "${root}/${dir}/*")
    if(NOT left)
      file(REMOVE_RECURSE "${root}/${dir}")
    endif()
  endif()
endforeach()
