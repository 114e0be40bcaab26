# qx_check_includes(target [SOURCES_ONLY] ALLOW folder...): the target's files may include our
# headers from its own folder and the folders listed only, checked before it is compiled
# (CheckIncludes.cmake). Its files are its sources in its folder and the headers there; a
# program beside a library (SOURCES_ONLY) leaves the headers to the library. Every header is
# named from the repository root, which core puts on the include path; the allow-lists, not
# the include path, say which of them a library may use.
set(QX_CHECK_INCLUDES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)

function(qx_check_includes target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "SOURCES_ONLY" "" "ALLOW")
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(files "")
    if(NOT arg_SOURCES_ONLY)
        file(GLOB files CONFIGURE_DEPENDS ${folder}/*.h)
    endif()
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE)
        cmake_path(GET source PARENT_PATH parent)
        # Sources borrowed from another folder are checked with that folder's library.
        if(parent STREQUAL folder AND source MATCHES "\\.(cpp|h)$")
            list(APPEND files ${source})
        endif()
    endforeach()
    file(RELATIVE_PATH own ${PROJECT_SOURCE_DIR} ${folder})
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}-includes-checked)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DNAME=${target}
                "-DALLOW=${own};${arg_ALLOW}" "-DFILES=${files}" -DSTAMP=${stamp}
                -P ${QX_CHECK_INCLUDES_SCRIPT}
        DEPENDS ${files} ${QX_CHECK_INCLUDES_SCRIPT}
        COMMENT "Checking that ${target} includes only ${own} ${arg_ALLOW}"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
endfunction()
