# Installation: the programs with their library folder, skin and profile file in lib/quintor (they find
# them beside themselves), links in bin, the desktop entry and its icon; and a Debian package by CPack.
include(GNUInstallDirs)
set(QUINTOR_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/quintor)

install(TARGETS quintordvd-cli RUNTIME DESTINATION ${QUINTOR_INSTALL_DIR})
install(TARGETS dvddec LIBRARY DESTINATION ${QUINTOR_INSTALL_DIR}/LibAV)
install(DIRECTORY ${QUINTOR_VHOOK_DIR} DESTINATION ${QUINTOR_INSTALL_DIR} USE_SOURCE_PERMISSIONS)
install(FILES ${QUINTOR_BIN_DIR}/quintorflvformat.ini DESTINATION ${QUINTOR_INSTALL_DIR})
set(QUINTOR_PROGRAMS quintordvd-cli)
if(QUINTOR_BUILD_GUI)
  install(TARGETS quintordvd RUNTIME DESTINATION ${QUINTOR_INSTALL_DIR})
  install(DIRECTORY ${QUINTOR_BIN_DIR}/skin ${QUINTOR_BIN_DIR}/guide DESTINATION ${QUINTOR_INSTALL_DIR})
  install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/quintordvd.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${QUINTOR_BIN_DIR}/skin/app_icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
          RENAME quintordvd.png)
  list(APPEND QUINTOR_PROGRAMS quintordvd)
endif()
foreach(program ${QUINTOR_PROGRAMS})
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"../${QUINTOR_INSTALL_DIR}/${program}\" \"\${bin}/${program}\" SYMBOLIC)
  ")
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quintordvd)
set(CPACK_PACKAGE_VENDOR "Quintor")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converts DVD titles into video and audio files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quintor maintainers")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The linked libraries are found by dpkg-shlibdeps; FFmpeg and SDL are loaded at run time, so named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libavcodec59, libavformat59, libavfilter8, libavutil57, libswscale6, libswresample4, libavdevice59, libsdl2-2.0-0, qt6-qpa-plugins")
include(CPack)
