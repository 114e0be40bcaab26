# The include allow-list check on files written for the purpose: an include from a folder the
# list does not name fails with the file and the header in the message, one it names passes,
# and a folder inside an allowed one is not allowed with it.
# Run with -DROOT=<repository root> -DSCRIPT=<CheckIncludes.cmake> -DWORK=<scratch folder>.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# check(<name> <expect pass|fail> <allow list> <header>...)
function(check name expect allow)
    set(source ${WORK}/${name}.cpp)
    set(text "")
    foreach(header IN LISTS ARGN)
        string(APPEND text "#include \"${header}\"\n")
    endforeach()
    string(APPEND text "#include <vector>\n")
    file(WRITE ${source} "${text}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -DNAME=${name} "-DALLOW=${allow}"
                -DFILES=${source} -DSTAMP=${WORK}/${name}.stamp -P ${SCRIPT}
        RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
    if(expect STREQUAL "pass" AND NOT result EQUAL 0)
        message(FATAL_ERROR "${name}: refused what its list allows:\n${errors}")
    endif()
    if(expect STREQUAL "fail")
        list(GET ARGN -1 forbidden)
        if(result EQUAL 0)
            message(FATAL_ERROR "${name}: ${forbidden} passed the check")
        endif()
        if(NOT errors MATCHES "${name}.cpp: ${forbidden}")
            message(FATAL_ERROR "${name}: the message does not name ${forbidden}:\n${errors}")
        endif()
    endif()
endfunction()

check(filter_on_core pass "filter;core;platform" filter/FillUnseen.h core/CheckedSize.h)
check(filter_up_into_fix fail "filter;core;platform" core/CheckedSize.h app/fix/FileFix.h)
check(png_into_optimiser fail "png;core;platform;png/format" png/format/Crc32.h
      png/optimize/OptimizePng.h)
check(core_into_drawing fail "core" core/Exception.h platform/TBitmap.h)
# A header that is none of ours, written in quotes, is not the check's to place.
check(foreign_header pass "core" core/Exception.h not/ours/Header.h)
