# What `cmake --install` puts where, and the Debian package built from it (`make package`).
# Paths follow GNUInstallDirs, so the layout is the desktop's usual one below any prefix.

set(QUARNETIX_ICON_SIZES 16 22 24 32 48 64 128 256)
set(QUARNETIX_APPSTREAM_ID io.github.quarnetix.Quarnetix)

install(TARGETS quarnetix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION ${QUARNETIX_HELP_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/quarnetix.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${PROJECT_SOURCE_DIR}/data/${QUARNETIX_APPSTREAM_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/data/${QUARNETIX_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${QUARNETIX_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the scalable drawing, and pixels rendered from it for each usual size.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${PROJECT_SOURCE_DIR}/data/icons/quarnetix.svg)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(icon_pngs)
foreach(size IN LISTS QUARNETIX_ICON_SIZES)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/quarnetix.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(quarnetix_icons ALL DEPENDS ${icon_pngs})

# Compressed documents (man page, changelog) as Debian wants them: gzip -9 without a time.
function(quarnetix_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

quarnetix_gzip(${PROJECT_SOURCE_DIR}/data/quarnetix.1 ${CMAKE_BINARY_DIR}/data/quarnetix.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/data/quarnetix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright and the changelog, as Debian wants beside every program.
execute_process(COMMAND date -u -R -d ${QUARNETIX_RELEASE_DATE}
  OUTPUT_VARIABLE QUARNETIX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in
  ${CMAKE_BINARY_DIR}/data/debian/changelog @ONLY)
quarnetix_gzip(${CMAKE_BINARY_DIR}/data/debian/changelog
  ${CMAKE_BINARY_DIR}/data/debian/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright
  ${CMAKE_BINARY_DIR}/data/debian/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quarnetix)
add_custom_target(quarnetix_install_docs ALL DEPENDS
  ${CMAKE_BINARY_DIR}/data/quarnetix.1.gz ${CMAKE_BINARY_DIR}/data/debian/changelog.Debian.gz)

# The Debian package: `make package` (cpack) on the Release build.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarnetix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quarnetix developers")
set(CPACK_PACKAGE_CONTACT "The Quarnetix developers <quarnetix@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for files on FTP, SFTP and FTPS servers")
# Lines under 80 characters, as Debian's package tools show them.
set(CPACK_PACKAGE_DESCRIPTION
  "Quarnetix is an editor for the files of web sites on your own servers.
It connects through stored sites, browses the server, opens remote files
in editor tabs with syntax highlighting, saves them straight back, shows
a live preview, moves files through a transfer queue and locks files for
a team.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/quarnetix/quarnetix")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Linked libraries: found by dpkg-shlibdeps. Loaded at run time, so declared by hand: the web
# engine's helper process and resources, and the secret store library that QtKeychain opens.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6webenginecore6-bin, libqt6webengine6-data, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libglib2.0-bin, gnome-keyring | kwalletmanager, qt6-qpa-plugins, qt6-wayland, qt6-image-formats-plugins")
include(CPack)
