# The Debian package, built by CPack from the install rules:
#
#   cmake --build build && (cd build && cpack -G DEB)
#
# gives tonwiege_<version>_<architecture>.deb.  Its dependencies are those
# of the program's libraries as dpkg-shlibdeps finds them (Qt, libpulse,
# TagLib, libspeechd and what they need), plus the programs it runs: lame
# for the MP3 file and speech-dispatcher for the screen-reader speech.  A
# sound server and the screen reader are recommended: a desktop has one of
# the sound servers already, and a user may speak through another screen
# reader.
set(CPACK_PACKAGE_NAME tonwiege)
set(CPACK_PACKAGE_VENDOR "${TW_ABOUT_INSTITUTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TW_CONTACT_MAIL}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TW_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-only audio recorder for blind users")
set(CPACK_PACKAGE_DESCRIPTION_FILE "${PROJECT_SOURCE_DIR}/data/package-description.txt")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_PACKAGE_NAME tonwiege)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TW_ABOUT_INSTITUTION} <${TW_CONTACT_MAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# qt6-wayland: the window is a native one in Wayland sessions (Qt loads the
# platform plugin at run time, so no library dependency names it).
# qt6-translations-l10n: Qt's German catalogue, without which the save
# dialog and the message boxes' standard texts would be English.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lame, speech-dispatcher, qt6-wayland, qt6-translations-l10n")
# Arial, the default font, is not on Debian: its metric twin shows in its
# place, so that the stored layout and the measured one agree.
# xdg-utils: xdg-open, the last way to open the help texts, mail and web.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "pulseaudio | pipewire-pulse, orca, fonts-liberation2 | fonts-liberation, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
