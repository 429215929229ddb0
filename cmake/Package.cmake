# SPDX-License-Identifier: MIT
# The Debian package, made by CPack (scripts/package): what `cmake --install` installs, under /usr.
# The dependencies on shared libraries are computed by dpkg-shlibdeps from the program itself;
# only what it loads at run time, which no linker sees, is named here.

# The changelog's newest entry is the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog QUAVEL_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT QUAVEL_CHANGELOG_HEAD MATCHES "^quavel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}: ${QUAVEL_CHANGELOG_HEAD}")
endif()

# The manual page, with the version filled in, and the changelog go compressed, as Debian keeps them.
configure_file(${PROJECT_SOURCE_DIR}/resources/quavel.1 ${PROJECT_BINARY_DIR}/doc/quavel.1 @ONLY)
find_program(QUAVEL_GZIP gzip REQUIRED)
foreach(doc ${PROJECT_BINARY_DIR}/doc/quavel.1 ${PROJECT_SOURCE_DIR}/packaging/changelog)
    get_filename_component(name ${doc} NAME)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/${name}.gz
        COMMAND sh -c "${QUAVEL_GZIP} -9 -n -c \"$0\" > \"$1\"" ${doc} ${PROJECT_BINARY_DIR}/doc/${name}.gz
        DEPENDS ${doc}
        VERBATIM)
endforeach()
add_custom_target(quavel_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/quavel.1.gz ${PROJECT_BINARY_DIR}/doc/changelog.gz)
set(QUAVEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quavel)
install(FILES ${PROJECT_BINARY_DIR}/doc/quavel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz packaging/copyright DESTINATION ${QUAVEL_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Quavel maintainers <maintainers@quavel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search, play and download the songs of a music-streaming service")
set(CPACK_PACKAGE_DESCRIPTION [=[
Quavel is a desktop client for the JSON web API of a music-streaming
service. Type a keyword, or paste a playlist link, into the search line:
it lists the songs with title, artists, album and duration, and suggests
titles while you type.

A double-click plays a song, and the desktop's media keys control it
through MPRIS. Selected songs are downloaded one after the other as MP3
files, in normal quality or, through a link proxy, in high quality.

The hosts of the service and of the link proxy are read from service.ini;
the window's texts are Chinese.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time: Qt's media back end, the GStreamer plugins that play MP3 over HTTP, and
# libsoup 2.4, which the player loads for GStreamer's HTTP source (player/httpstreaming.h).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt5multimedia5-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, libsoup2.4-1")
# A font with the window's Chinese texts and a sound output for GStreamer. The desktop's opener of
# web pages and folders, xdg-utils, is only suggested: a desktop has it as a rule, and recommended
# it brought a terminal emulator along (its libfile-mimeinfo-perl needs libfile-desktopentry-perl,
# which recommends x-terminal-emulator).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, gstreamer1.0-pulseaudio | gstreamer1.0-alsa")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xdg-utils)
include(CPack)
