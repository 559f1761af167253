# The Debian package, built by `cpack` in a configured build folder (see the
# `package` command of ./dev). Its files are the install rules of Install.cmake,
# which comes first and reads the identity.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "dorvi-videoedit")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Dorvi")
set(CPACK_PACKAGE_CONTACT "Dorvi <desktop@dorvi.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${DORVI_APP_DESCRIPTION}")
# Without a long description CPack puts its own generic template text there.
set(CPACK_PACKAGE_DESCRIPTION
  "The Dorvi video editor in a desktop window of its own, with speech through\nspeech-dispatcher and self-update.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://dorvi.io")
# Depends is read off the executable's libraries by dpkg-shlibdeps (dpkg-dev),
# after the programs WebKit confines its web processes with: the window runs
# without them, unconfined, so they are named rather than left to WebKit's
# own package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
# Speech runs spd-say and a downloaded .deb update is opened with xdg-open;
# the editor works without either. WebKit plays media through GStreamer:
# libav decodes H.264 and AAC, good and bad bring the MP4 and WebM demuxers
# and the stream parsers, gl the video sink.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "speech-dispatcher, xdg-utils, gstreamer1.0-libav, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-gl")

include(CPack)
