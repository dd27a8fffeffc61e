# What `cmake --install` puts under the prefix, and the Debian package that
# CPack makes of it. The programs' own install() lines stay beside their
# targets; here are the files that belong to no one target: the help, the
# icons made from the SVG, the manual pages, the package's copyright and
# changelog.
#
#   PREFIX/bin/                      kestrova, kestrova-cli, line-sim, quarn-sim, quillet-sim
#   PREFIX/share/kestrova/help/      the help page (HelpWindow looks here beside bin/)
#   PREFIX/share/kestrova/procedures/ the fusion procedures of the check (found the same way)
#   PREFIX/share/applications/       the desktop entry
#   PREFIX/share/mime/packages/      the MIME type of .wdx files
#   PREFIX/share/icons/hicolor/      the icon, PNG in several sizes and the SVG
#   PREFIX/share/man/man1/           the manual pages, gzipped as Debian wants them
#   PREFIX/share/doc/kestrova/       copyright and changelog.gz
include(GNUInstallDirs)

# Debian wants directories 0755 whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(kestrova_resources ${PROJECT_SOURCE_DIR}/src/app/resources)

# The help is also compiled into the program; the installed copy is the one
# an installed program shows, found relative to its own folder so that any
# prefix works.
install(DIRECTORY ${kestrova_resources}/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrova/help)

# The procedures the check measures joints against, read beside the
# program the same way as the help.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/kestrova/procedures/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrova/procedures
        FILES_MATCHING PATTERN "*.json")

# Icons: the desktops pick a PNG of the size they draw and fall back to the
# SVG. The PNGs are made from the SVG at build time, never kept in the tree.
find_program(KESTROVA_RSVG_CONVERT rsvg-convert REQUIRED)
set(kestrova_icon_sizes 16 22 24 32 48 64 128 256)
set(kestrova_icons)
foreach(size IN LISTS kestrova_icon_sizes)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/kestrova.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${KESTROVA_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${kestrova_resources}/kestrova.svg
    DEPENDS ${kestrova_resources}/kestrova.svg
    COMMENT "Icon ${size}x${size}" VERBATIM)
  list(APPEND kestrova_icons ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(kestrova_icons ALL DEPENDS ${kestrova_icons})

# Manual pages: scdoc sources in docs/man/, turned into roff and gzipped
# with -9n (no name or time stamp inside, so the same source gives the same
# bytes). The version goes into each page's footer.
find_program(KESTROVA_SCDOC scdoc REQUIRED)
# The pages' date is the newest changelog entry's, not the day of the
# build, so that the same sources make the same package.
execute_process(COMMAND dpkg-parsechangelog -l ${PROJECT_SOURCE_DIR}/cmake/package/changelog -S Timestamp
  OUTPUT_VARIABLE kestrova_release_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT kestrova_release_time MATCHES "^[0-9]+$")
  message(FATAL_ERROR "Cannot read the date of cmake/package/changelog (dpkg-parsechangelog from dpkg-dev)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/package/changelog)
set(kestrova_man_pages kestrova kestrova-cli line-sim quarn-sim quillet-sim)
set(kestrova_man_outputs)
foreach(page IN LISTS kestrova_man_pages)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.scd)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    # pipefail: a page scdoc refuses fails the build instead of leaving
    # an empty page behind.
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${kestrova_release_time}
            bash -c "set -o pipefail; sed 's/@VERSION@/${PROJECT_VERSION}/' \"$1\" | \"$2\" | gzip -9n > \"$3\" || { rm -f \"$3\"; exit 1; }" bash
            ${source} ${KESTROVA_SCDOC} ${output}
    DEPENDS ${source}
    COMMENT "Manual page ${page}(1)" VERBATIM)
  list(APPEND kestrova_man_outputs ${output})
endforeach()
add_custom_target(kestrova_man_pages ALL DEPENDS ${kestrova_man_outputs})
install(FILES ${kestrova_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's copyright and changelog, where Debian looks for them.
set(changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND sh -c "gzip -9nc < \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/cmake/package/changelog ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/package/changelog
  COMMENT "Package changelog" VERBATIM)
add_custom_target(kestrova_changelog ALL DEPENDS ${changelog})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova)

# The Debian package: `cpack -G DEB` in the build folder. Its dependencies
# are the shared libraries the programs link (dpkg-shlibdeps) and what they
# run or load without linking it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrova)
set(CPACK_PACKAGE_CONTACT "Kestrova Developers <kestrova@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "joint reports of pipe butt-fusion equipment")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kestrova downloads the joint records of pipe butt-fusion equipment (fusion
machine controllers and the data logger) over a serial line and turns each
into a readable joint report: job, operator, machine, pipe, target and
measured pressures, temperatures and phase times, status, and the logger's
pressure curve. It shows, prints and exports the reports and keeps a joint
register of them in SQLite or on a PostgreSQL server.
.
The package holds the desktop program kestrova, the command line kestrova-cli
and the simulators of the serial line and of the equipment (line-sim,
quarn-sim, quillet-sim) for demonstrations and training.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# fonts-liberation: the page's fonts, found through fontconfig; xdg-utils:
# xdg-email for File > Send; qt6-qpa-plugins: Qt's window-system plugins,
# loaded at run time, without which the desktop program cannot start;
# libpq5: loaded when a PostgreSQL joint register is first used.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, xdg-utils, qt6-qpa-plugins, libpq5")
# Debian's packages carry stripped programs (lintian refuses unstripped ones).
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)
