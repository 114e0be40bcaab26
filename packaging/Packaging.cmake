# Manual pages, the Debian changelog and copyright, and the Debian package CPack builds
# (scripts/package). Everything installs with the programs, so a plain cmake --install gets
# the manual pages too.
include(GNUInstallDirs)

find_program(GZIP_PROGRAM gzip REQUIRED)

# gzip -9 -n: no name or time stamp inside, so the same input always gives the same bytes.
function(qx_gzip source destination)
    add_custom_command(OUTPUT ${destination}
        COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${destination}
        DEPENDS ${source}
        VERBATIM)
endfunction()

set(QX_PACKAGE quillarex-alpha)
set(QX_PACKED ${CMAKE_BINARY_DIR}/packed)
file(MAKE_DIRECTORY ${QX_PACKED})
set(QX_PACKED_FILES)
foreach(page qx-alpha quillarex-alpha)
    qx_gzip(${PROJECT_SOURCE_DIR}/docs/man/${page}.1 ${QX_PACKED}/${page}.1.gz)
    list(APPEND QX_PACKED_FILES ${QX_PACKED}/${page}.1.gz)
    install(FILES ${QX_PACKED}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
qx_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${QX_PACKED}/changelog.gz)
list(APPEND QX_PACKED_FILES ${QX_PACKED}/changelog.gz)
add_custom_target(packed_docs ALL DEPENDS ${QX_PACKED_FILES})
install(FILES ${QX_PACKED}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QX_PACKAGE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QX_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillarex Alpha developers")
set(CPACK_PACKAGE_CONTACT "Quillarex Alpha developers <dev@quillarex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fix the colour hidden under transparent pixels")
# CPack puts the summary first and indents every line of this by one space itself.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "When an image with an alpha channel (a game sprite, UI art, a texture) is\n"
    "scaled or filtered, the colour stored in its fully transparent pixels leaks\n"
    "into the visible edge as a dark or wrongly coloured fringe. This package\n"
    "rewrites every fully transparent pixel that touches visible pixels with the\n"
    "average colour of those neighbours, in PNG files with alpha and 32-bit BMP\n"
    "files, replacing them safely in place.\n"
    ".\n"
    "It holds a small window that fixes dropped files and folders, and qx-alpha,\n"
    "the same fix on the command line for build scripts and CI, with a report of\n"
    "every file's outcome.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillarex.invalid/alpha")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
