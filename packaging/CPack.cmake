# The Debian package: `cpack -G DEB` in the build folder makes
# kavimo_<version>_<arch>.deb from the install rules in packaging/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavimo)
set(CPACK_PACKAGE_VENDOR "kavimo")
set(CPACK_PACKAGE_CONTACT "kavimo developers <packages@kavimo.cn>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "educational programmes for young children")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop client that shows five channels of programmes for young children\n(pinyin, nursery rhymes, Chinese characters, mathematics, English):\nFlash animations, Flash videos and audio programmes, played from local\ncopies or streamed by the delivery engine libkavimoreta. Includes the\noperator's tool kavimo-tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.kavimo.cn")
# Libraries the programs link come from dpkg-shlibdeps; the ones below are
# loaded at run time or are data: the video core (libmpv), the web engine's
# helper process, and the Chinese font the pictures and movies fall back to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/engine)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmpv2, libqt6webenginecore6-bin, fonts-wqy-zenhei")
# Opening the site in the user's browser goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
