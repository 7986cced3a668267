# The Debian package of kavrel, made by CPack (scripts/package.sh):
# build/kavrel_<version>_amd64.deb, with the dependencies that
# dpkg-shlibdeps finds in the installed programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
    "kavrel maintainers <maintainers@users.noreply.c-seed-73355d0c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "viewer of IPv4 address ranges by district, region and city")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kavrel shows a database of IPv4 address ranges grouped by place: a
tab-separated file with a range, a city, a region and a federal district
on each line. It lists every district, region and city of the file, each
sorted; picking one shows all of its address ranges, how many there are
and how many addresses they cover.

It opens databases of millions of lines at once, in windows-1251 or
UTF-8, and answers any file with correct lists or a clear error.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kavrel/kavrel")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# kavrel-query map writes its legend in DejaVu Sans; the libraries' packages
# are found by shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Qt's own translations, so that its menus and dialogs speak the user's
# language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
# Only what the install rules name: the programs and share/, not the
# libraries and tests of the build.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
include(CPack)
