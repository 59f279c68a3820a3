# What `cmake --install` puts on a system and what `cpack` makes of it: the three programs, the
# desktop entry with its icon, the manual pages, the shell completion, the service's unit and the
# licence, laid out as a Debian program (GNUInstallDirs; the package's prefix is /usr).
# Tests, benchmarks and build-time tools have no install rules, so neither the package nor an
# install carries them.
include(GNUInstallDirs)

set(_pkg_src "${CMAKE_SOURCE_DIR}/packaging")
set(_pkg_bin "${CMAKE_BINARY_DIR}/packaging")

# The window is optional in a build; the package always has it (configure with NORVELK_BUILD_APP=ON).
foreach(program norvelk norvelk-check norvelk-server)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET norvelk)
  install(FILES "${_pkg_src}/norvelk.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${CMAKE_SOURCE_DIR}/resources/icons/norvelk.svg"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# Debian keeps manual pages and the changelog compressed; gzip -n leaves the name and time out, so
# the same file makes the same bytes in every build. Each entry: source under packaging/, folder
# it is installed to.
set(_gzipped
  "man/norvelk.1|${CMAKE_INSTALL_MANDIR}/man1"
  "man/norvelk-check.1|${CMAKE_INSTALL_MANDIR}/man1"
  "man/ru/norvelk.1|${CMAKE_INSTALL_MANDIR}/ru/man1"
  "man/ru/norvelk-check.1|${CMAKE_INSTALL_MANDIR}/ru/man1"
  "man/norvelk-server.8|${CMAKE_INSTALL_MANDIR}/man8"
  "man/ru/norvelk-server.8|${CMAKE_INSTALL_MANDIR}/ru/man8"
  "debian/changelog|${CMAKE_INSTALL_DATADIR}/doc/norvelk")
set(_gzipped_outputs "")
foreach(entry ${_gzipped})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 destination)
  set(out "${_pkg_bin}/${source}.gz")
  get_filename_component(out_dir "${out}" DIRECTORY)
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND sh -c "gzip -9 -n -c \"$0\" > \"$1\"" "${_pkg_src}/${source}" "${out}"
    DEPENDS "${_pkg_src}/${source}"
    VERBATIM)
  list(APPEND _gzipped_outputs "${out}")
  install(FILES "${out}" DESTINATION "${destination}")
endforeach()
add_custom_target(norvelk_gzipped_docs ALL DEPENDS ${_gzipped_outputs})

install(FILES "${_pkg_src}/bash-completion/norvelk-check"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(TARGET norvelk-server)
  # Installed disabled: no maintainer script enables it; the administrator does
  # (systemctl enable --now norvelk-server). The unit names /usr/bin/norvelk-server.
  install(FILES "${_pkg_src}/norvelk-server.service" DESTINATION lib/systemd/system)
endif()

# Debian's place for the licence; it also carries the dictionary's own notice. The changelog's
# newest entry names this version (the package test compares them).
install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/norvelk
  RENAME copyright)

# The package.
set(NORVELK_PACKAGE_MAINTAINER "The Norvelk developers <norvelk@kirvelon.example>"
  CACHE STRING "The Maintainer field of the package")
set(NORVELK_PACKAGE_HOMEPAGE "https://kirvelon.example/norvelk"
  CACHE STRING "The Homepage field of the package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvelk)
set(CPACK_PACKAGE_VENDOR "The Norvelk developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${NORVELK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${NORVELK_PACKAGE_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pre-check of Russian academic works in DOCX and PDF")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
# A package installs into /usr whatever prefix the build was configured with: the unit starts
# /usr/bin/norvelk-server. Debug symbols stay out of it.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NORVELK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${NORVELK_PACKAGE_HOMEPAGE}")
# The summary above is the Description's first line; this is the text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Norvelk makes a preliminary check of a written academic work before it is
handed in: a bachelor, master or specialist thesis, a postgraduate research
work, a research report, a course project, a course work or a practice
report, given as one DOCX or PDF file. It measures the formatting, checks the
structure (title page, structural elements, contents, sources and the
references to them, the volume) and the spelling of every Russian word, and
lists numbered remarks in Russian.
.
The package holds the window (norvelk), the command line (norvelk-check) and
a check service for browsers (norvelk-server) with its systemd unit, which is
installed disabled.")
# The libraries the programs link come from dpkg-shlibdeps; what they load at run time, it cannot
# see: the SVG image plugin draws the window's icon, Qt's own Russian texts name the buttons of
# the standard dialogues, the image format plugins read TIFF and WebP pictures for the picture
# check, and the metric-compatible faces measure text the way Word's Calibri, Cambria, Arial and
# Times New Roman do.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-svg-plugins | libqt6svg6, qt6-image-formats-plugins, qt6-translations-l10n, fonts-liberation2, fonts-crosextra-carlito, fonts-crosextra-caladea")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${_pkg_src}/debian/postinst;${_pkg_src}/debian/prerm;${_pkg_src}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
