# What `cmake --install` puts where (GNUInstallDirs), and the packages CPack
# makes of it: a Debian package of the desktop programs, or a zip of the
# Windows ones.
include(GNUInstallDirs)
set(ORVELIX_ICON_SIZES 16 24 32 48 64 128 256)

if(WIN32)
  install(TARGETS orvelix-windows orvelix-windows-saver RUNTIME DESTINATION .)
  # Text files with Windows line endings, as Notepad shows them.
  foreach(text README LICENSE)
    configure_file(docs/${text}-windows.txt ${CMAKE_CURRENT_BINARY_DIR}/generated/${text}.txt
                   @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/${text}.txt DESTINATION .)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "orvelix-${PROJECT_VERSION}-windows-x86")
  # One folder, orvelix-VERSION-windows-x86, as a zip of a program unpacks.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(ORVELIX_DESKTOP AND ORVELIX_RENDER)
  install(TARGETS orvelix orvelix-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET orvelix-video)
    install(TARGETS orvelix-video LIBRARY DESTINATION ${ORVELIX_VIDEO_MODULE_FOLDER})
  endif()
  install(TARGETS orvelix-program RUNTIME DESTINATION ${ORVELIX_PROGRAM_FOLDER})

  # Man pages and the changelog, compressed as Debian wants them.
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  foreach(page orvelix.6 orvelix-render.1 changelog)
    add_custom_command(OUTPUT ${generated}/${page}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
                       COMMAND sh -c "gzip -9nc \"$0\" > \"$1\""
                               ${CMAKE_CURRENT_SOURCE_DIR}/docs/${page} ${generated}/${page}.gz
                       DEPENDS docs/${page} VERBATIM)
    list(APPEND compressed ${generated}/${page}.gz)
  endforeach()
  add_custom_target(orvelix-compressed-docs ALL DEPENDS ${compressed})
  install(FILES ${generated}/orvelix.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${generated}/orvelix-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${generated}/changelog.gz docs/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES docs/orvelix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The icon: a frame of the animation with both lenses near the centre,
  # drawn by orvelix-render and averaged down to each size.
  add_executable(orvelix-shrink-icon tools/icon/shrink_icon.cpp)
  target_link_libraries(orvelix-shrink-icon PRIVATE orvelix_flags PNG::PNG)
  set(frame ${generated}/icon-frame.png)
  add_custom_command(OUTPUT ${frame}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
                     COMMAND orvelix-render --width 256 --height 256 --seed 1766400000
                             --frames 51 ${frame}
                     DEPENDS orvelix-render VERBATIM)
  foreach(size ${ORVELIX_ICON_SIZES})
    set(icon ${generated}/icons/${size}x${size}/orvelix.png)
    add_custom_command(OUTPUT ${icon}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
                       COMMAND orvelix-shrink-icon ${frame} ${size} ${icon}
                       DEPENDS orvelix-shrink-icon ${frame} VERBATIM)
    list(APPEND icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(orvelix-icons ALL DEPENDS ${icons})
  # The same icons for the window manager, in the X11 window system.
  add_executable(orvelix-icon-source tools/icon/icon_source.cpp)
  target_link_libraries(orvelix-icon-source PRIVATE orvelix_flags PNG::PNG)
  set(window_icon ${generated}/x11_window_icon.cpp)
  add_custom_command(OUTPUT ${window_icon}
                     COMMAND orvelix-icon-source ${window_icon}
                             ${generated}/icons/16x16/orvelix.png
                             ${generated}/icons/32x32/orvelix.png
                             ${generated}/icons/48x48/orvelix.png
                             ${generated}/icons/64x64/orvelix.png
                             ${generated}/icons/128x128/orvelix.png
                     DEPENDS orvelix-icon-source orvelix-icons ${icons} VERBATIM)
  target_sources(orvelix_window_system_x11_icon PRIVATE ${window_icon})

  # The same icon for the Windows programs, which are cross-built without
  # orvelix-render: made here and kept in display/resources/orvelix.ico
  # (tools/make-windows-icon.sh; a test says when it is stale).
  find_program(ORVELIX_ICOTOOL icotool)
  if(ORVELIX_ICOTOOL)
    set(ORVELIX_WINDOWS_ICON ${generated}/orvelix.ico)
    set(png ${generated}/icons)
    add_custom_command(OUTPUT ${ORVELIX_WINDOWS_ICON}
                       COMMAND ${ORVELIX_ICOTOOL} -c -o ${ORVELIX_WINDOWS_ICON}
                               ${png}/16x16/orvelix.png ${png}/24x24/orvelix.png
                               ${png}/32x32/orvelix.png ${png}/48x48/orvelix.png
                               -r ${png}/256x256/orvelix.png
                       DEPENDS orvelix-icons VERBATIM)
    add_custom_target(orvelix-windows-icon ALL DEPENDS ${ORVELIX_WINDOWS_ICON})
  endif()

  # xscreensaver-settings reads descriptions from this folder alone: only a
  # package for /usr installs one there.
  # MATE's screensaver lists the animations that have an entry in
  # applications/screensavers/ and runs only programs in the folders of
  # screensaver animations, xscreensaver's among them: the entry names the
  # program by a link there. It hands the window over in XSCREENSAVER_WINDOW.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    install(FILES docs/orvelix.xml DESTINATION /usr/share/xscreensaver/config)
    install(FILES docs/orvelix-screensaver.desktop
            DESTINATION /usr/share/applications/screensavers RENAME orvelix.desktop)
    file(MAKE_DIRECTORY ${generated})
    file(CREATE_LINK ../../bin/orvelix ${generated}/orvelix-animation-link SYMBOLIC)
    install(FILES ${generated}/orvelix-animation-link DESTINATION /usr/libexec/xscreensaver
            RENAME orvelix)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvelix.invalid/")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
  set(CPACK_STRIP_FILES ON)
endif()

set(CPACK_PACKAGE_NAME orvelix)
set(CPACK_PACKAGE_VENDOR "The Orvelix project")
set(CPACK_PACKAGE_CONTACT "The Orvelix project <orvelix@orvelix.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stars seen through two circling gravitational lenses")
# The extended description, after the summary; CPack indents its lines.
set(CPACK_PACKAGE_DESCRIPTION
    "Orvelix is a full-screen animation: 4028 background stars as they would be
seen through two point masses that bend light as gravitational lenses while
they circle the centre of the screen once every ten seconds. Only the pixels
that change are redrawn, twenty times a second.

It runs full-screen or in a window, and as an xscreensaver animation
(orvelix --root). orvelix-render writes the animation to PNG, PPM or an
animated GIF.")
include(CPack)
