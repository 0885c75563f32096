# The Debian package of the app (CPack's DEB generator over the install() rules). scripts/package drives it;
# `cpack --config <build>/CPackConfig.cmake` writes korvik-desktop_<version>_<arch>.deb.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "korvik-desktop")
set(CPACK_PACKAGE_VENDOR "Korvik Team")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Korvik Team <soporte@korvik.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korvik — Tutor IA para niños 5-14 (Desktop)")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "korvik-desktop")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# Only what the install() rules name; directories 0755 like every Debian package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvik.app")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvik Team <soporte@korvik.app>")
# CPack writes the summary as the synopsis and this text, indented, as the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Korvik Desktop abre una ventana protegida en la que el niño conversa en voz
alta con su tutor de inteligencia artificial: pasos de la lección, ayudas
visuales, pequeños juegos y preguntas de repaso. El padre o la madre inicia
sesión con Google, elige la lección del día y lee el resumen de cada sesión
tras una comprobación para adultos.")
# Shared libraries found by dpkg-shlibdeps, plus what WebKitGTK needs at run time but does not link: the
# GStreamer plugins for audio and video, and bubblewrap with the D-Bus proxy for the web process sandbox.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, bubblewrap, xdg-dbus-proxy")
# The keyring that keeps the session token, the audio server behind the microphone, and the codecs of
# lesson videos.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | keepassxc | kwalletmanager, pulseaudio | pipewire-pulse, gstreamer1.0-libav, xdg-desktop-portal-gtk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
