# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh). Its dependencies
# are found by dpkg-shlibdeps from the shared libraries the program links.
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "The Quorvel declaration tool developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Declaration form for an environmental-protection special fund")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Quorvel declaration tool developers <quorvel@example.org>")
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # quorvel_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The translations of the platform's own texts (buttons, file dialogs) and a font that writes
# Simplified Chinese: the program runs without them, in English buttons and with missing glyphs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Declaration form for an environmental-protection special fund\n The applicant fills in one long form, which is checked before saving, saved as an XML\n file into a folder of its own together with copies of the attached files, and loaded\n back for further editing.")
include(CPack)
