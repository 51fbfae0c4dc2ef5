# What a Linux desktop needs besides the programs, and the Debian package of the whole.
# "cmake --install" puts the AppStream metadata beside the desktop file, the icons, the
# manual pages and the completion; "cpack -G DEB" in a release build packs everything
# installed into quorvane_<version>_<arch>.deb, with its dependencies computed from the
# programs by dpkg-shlibdeps.

set(QV_WEBSITE "https://quorvane.org" CACHE STRING
    "The project's web site: the AppStream homepage, with the pictures of docs/ below it")

configure_file(${CMAKE_SOURCE_DIR}/data/org.quorvane.Quorvane.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/generated/org.quorvane.Quorvane.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/org.quorvane.Quorvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "Quorvane developers <developers@quorvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workbench for editing many files at once")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane searches the folders and the types of files named, lists the files found,
and runs its batch tools over the checked ones: a cleaner and replacer of marked
text, text to HTML and HTML to text, an HTML colour manager, quick info and
passport (titles and meta tags), an MP3 tag editor (ID3v1 and ID3v2) and a renamer
from templates. Every tool also runs without a window as quorvane-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QV_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Help and the links of the About box open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
include(CPack)

# The package is built and looked into by the suite; it needs the release build's programs.
add_test(NAME package
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh ${CMAKE_CPACK_COMMAND}
                 ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(package PROPERTIES LABELS e2e TIMEOUT 600)
