# The updater unpacks its tar.gz packages with libarchive.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
target_link_libraries(velto_core PUBLIC PkgConfig::LIBARCHIVE)
