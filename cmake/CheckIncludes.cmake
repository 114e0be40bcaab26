# Fails when one of FILES includes a header of ours from a folder not in ALLOW: each library
# names the folders below it that it may use, so an include pointing sideways or back up, or
# one that skips a layer, fails the build. A header is placed where the compiler would find it,
# beside the including file first, then from the repository root; one found in neither is not
# ours (a system header written in quotes) and is not checked. Folders are exact: png/optimize
# is not inside png's allow-list because it lies inside its folder.
# Run with -DROOT=<repository root> -DNAME=<library> -DALLOW=<folders> -DFILES=<files>
# -DSTAMP=<file to touch once they pass>.
cmake_minimum_required(VERSION 3.25)
set(offending "")
foreach(file IN LISTS FILES)
    get_filename_component(here ${file} DIRECTORY)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        if(EXISTS ${here}/${header})
            set(found ${here}/${header})
        elseif(EXISTS ${ROOT}/${header})
            set(found ${ROOT}/${header})
        else()
            continue()
        endif()
        get_filename_component(folder ${found} DIRECTORY)
        file(RELATIVE_PATH folder ${ROOT} ${folder})
        if(NOT folder IN_LIST ALLOW)
            file(RELATIVE_PATH shown ${ROOT} ${file})
            list(APPEND offending "${shown}: ${header}")
        endif()
    endforeach()
endforeach()
if(offending)
    list(JOIN offending "\n  " text)
    list(JOIN ALLOW ", " allowed)
    message(FATAL_ERROR "${NAME} may include only ${allowed}:\n  ${text}")
endif()
file(TOUCH ${STAMP})
