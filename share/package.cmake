# `make deb`: a Debian package of the installed files (cpack -G DEB in a build tree), for /usr.
# The package's own documents (copyright, changelog) go to share/doc/plumo; the man page is
# compressed in the package, as Debian wants it, by package_tidy.cmake.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plumo)
set(CPACK_PACKAGE_VERSION 0.0)
set(CPACK_PACKAGE_CONTACT "Plumo developers <plumo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recipe database with its own windowed desktop")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Plumo keeps thousands of recipes for one person in three files, groups them
into named lists called menus, imports and exports recipe text files,
searches titles, categories and full text, renames or removes categories
across the collection, rebuilds its files and prints. It draws its own
desktop of 800 x 600 pixels in 16 colours.
.
plumoctl does the same work from the command line, on the same files.
Recipes to try are in /usr/share/plumo/samples.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_tidy.cmake)
include(CPack)
