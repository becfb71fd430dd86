# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the program as a desktop program (binary, desktop entry, icons in
# the hicolor theme, AppStream metadata) and packages it as a .deb.
# Included from app/CMakeLists.txt, which defines the targets and versions.

set(PELLOMAR_MAKER "Pellomar developers")
set(PELLOMAR_CONTACT "quibdorn@example.com")
set(PELLOMAR_RELEASE_DATE "2024-12-16")

configure_file(${PROJECT_SOURCE_DIR}/data/${PELLOMAR_APP_ID}.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/${PELLOMAR_APP_ID}.metainfo.xml @ONLY)

install(TARGETS pellomar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pellomar_window LIBRARY DESTINATION ${PELLOMAR_WINDOW_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/${PELLOMAR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${PELLOMAR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS PELLOMAR_ICON_SIZES)
  install(FILES ${PELLOMAR_ICON_DIR}/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${PELLOMAR_APP_ID}.png)
endforeach()

# What Debian asks of every package: a manual page for the program, the
# copyright file and the changelog, compressed as Debian installs them.
set(PELLOMAR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/pellomar)
set(pellomar_manual ${CMAKE_CURRENT_BINARY_DIR}/pellomar.1.gz)
set(pellomar_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
pellomar_gzip(pellomar_manual_page ${PROJECT_SOURCE_DIR}/data/pellomar.1 ${pellomar_manual})
pellomar_gzip(pellomar_debian_changelog ${PROJECT_SOURCE_DIR}/data/debian/changelog ${pellomar_changelog})
install(FILES ${pellomar_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${pellomar_changelog} DESTINATION ${PELLOMAR_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pellomar)

set(CPACK_PACKAGE_NAME "pellomar")
set(CPACK_PACKAGE_VENDOR "${PELLOMAR_MAKER}")
set(CPACK_PACKAGE_CONTACT "${PELLOMAR_MAKER} <${PELLOMAR_CONTACT}>")
set(CPACK_PACKAGE_VERSION "${PELLOMAR_PRODUCT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Works out the received signal level of a point-to-point radio link in both\ndirections from frequency, distance, transmitter powers, antenna gains and\nconnector counts. pellomar-batch does the same for every row of CSV tables.")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's own revision, as in data/debian/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "hamradio")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (context menus, the box's button) in the user's language,
# and Qt's Wayland platform, which a Wayland session needs unless it runs
# XWayland. Recommended, not required: apt installs it by default, and an X11
# desktop has no use for it.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
# Everything this project installs: the binary, the window module (the
# engine, the window and the shell linked into it), the batch program and the
# desktop files.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
# One package per component: the program (what `cmake --install` installs),
# and, where the build has it, the Python module as python3-pellomar. Not
# from a sanitizer build: its module loads only with the sanitizers'
# runtime preloaded.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME "pellomar")
# CPack puts the summary above each component's description.
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SOURCE "pellomar")
set(PELLOMAR_PYTHON_PACKAGE no)
if(TARGET pellomar_core AND NOT PELLOMAR_SANITIZE)
  set(PELLOMAR_PYTHON_PACKAGE yes)
  list(APPEND CPACK_COMPONENTS_ALL python3-pellomar)
  install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${pellomar_changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-pellomar COMPONENT python3-pellomar EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/data/debian/python3-pellomar.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME python3-pellomar
          COMPONENT python3-pellomar EXCLUDE_FROM_ALL)
  set(CPACK_DEBIAN_PYTHON3-PELLOMAR_PACKAGE_NAME "python3-pellomar")
  set(CPACK_DEBIAN_PYTHON3-PELLOMAR_PACKAGE_SECTION "python")
  set(CPACK_DEBIAN_PYTHON3-PELLOMAR_PACKAGE_DEPENDS "python3 (>= 3.11~), python3 (<< 3.12), python3-numpy")
  set(CPACK_DEBIAN_PYTHON3-PELLOMAR_PACKAGE_SUGGESTS "python3-pandas, python3-dask, python3-distributed")
  set(CPACK_DEBIAN_PYTHON3-PELLOMAR_DESCRIPTION
    "The Python 3 module pellomar: the same bits as the window and pellomar-batch,\nwith pellomar.press for numbers, texts and numpy arrays, press_frame for\npandas tables and pellomar.dask.press_frame for Dask.")
endif()
include(CPack)

# For the package test, which checks what is defined here.
set_target_properties(pellomar PROPERTIES
  PELLOMAR_APP_ID ${PELLOMAR_APP_ID}
  PELLOMAR_ICON_SIZES "${PELLOMAR_ICON_SIZES}"
  PELLOMAR_PACKAGE_VERSION ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}
  PELLOMAR_PYTHON_PACKAGE ${PELLOMAR_PYTHON_PACKAGE})
