# Manual pages, the Debian changelog and copyright, and the Debian packages CPack builds
# (scripts/package): the programs, the shared library, its development files and the Python
# module, each an install component of its own. A plain cmake --install installs them all.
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
# Every Debian package carries the changelog and copyright in its own doc folder.
set(QX_COMPONENTS quillarex-alpha libqxalpha libqxalpha-dev python3-qxalpha)
set(QX_DEB_NAMES quillarex-alpha libqxalpha1 libqxalpha-dev python3-qxalpha)
foreach(component deb IN ZIP_LISTS QX_COMPONENTS QX_DEB_NAMES)
    install(FILES ${QX_PACKED}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${deb} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QX_COMPONENTS})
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

set(CPACK_DEBIAN_QUILLAREX-ALPHA_PACKAGE_NAME quillarex-alpha)
set(CPACK_DEBIAN_QUILLAREX-ALPHA_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_LIBQXALPHA_PACKAGE_NAME libqxalpha1)
set(CPACK_DEBIAN_LIBQXALPHA_PACKAGE_SECTION libs)
string(CONCAT CPACK_DEBIAN_LIBQXALPHA_DESCRIPTION
    "libqxalpha gives a program the alpha edge fix of qx-alpha: the colours of\n"
    "fully transparent pixels next to visible ones become those of their visible\n"
    "neighbours, so scaled or filtered images get no dark fringe. It works on RGBA\n"
    "pixels in memory (8 and 16 bits) and on PNG files in memory, through a C API.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The library is new to the linker's cache when installed and gone from it when removed: by
# dpkg's trigger, which lintian prefers to maintainer scripts that call ldconfig. Maintainer
# scripts of our own keep CPack from writing its ldconfig calls into them.
set(CPACK_DEBIAN_LIBQXALPHA_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/libqxalpha1/triggers
    ${PROJECT_SOURCE_DIR}/packaging/libqxalpha1/postinst
    ${PROJECT_SOURCE_DIR}/packaging/libqxalpha1/postrm)
set(CPACK_DEBIAN_LIBQXALPHA_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_LIBQXALPHA-DEV_PACKAGE_NAME libqxalpha-dev)
set(CPACK_DEBIAN_LIBQXALPHA-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBQXALPHA-DEV_PACKAGE_DEPENDS "libqxalpha1 (= ${PROJECT_VERSION})")
string(CONCAT CPACK_DEBIAN_LIBQXALPHA-DEV_DESCRIPTION
    "The development files of libqxalpha: the header qxalpha.h, the pkg-config\n"
    "file qxalpha.pc and the CMake package (find_package(qxalpha)), for building\n"
    "programs against the library.")

set(CPACK_DEBIAN_PYTHON3-QXALPHA_PACKAGE_NAME python3-qxalpha)
set(CPACK_DEBIAN_PYTHON3-QXALPHA_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON3-QXALPHA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON3-QXALPHA_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON3-QXALPHA_PACKAGE_DEPENDS
    "python3:any, python3-numpy, libqxalpha1 (>= ${PROJECT_VERSION})")
string(CONCAT CPACK_DEBIAN_PYTHON3-QXALPHA_DESCRIPTION
    "The module qxalpha runs the alpha edge fix of qx-alpha on numpy arrays (H x W\n"
    "x 4, 8 or 16 bits), on PNG files held in bytes and on files in place.")
include(CPack)
