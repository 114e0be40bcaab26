# Fails when a file of app/fix includes one of our headers from outside app/fix and the
# libraries below it (core, durable, png, filter, platform): the window's pipelines, the settings, the file
# queue and the command line all sit above the per-file fix. System headers are not ours to
# place. Run with -DFILES=<list> -DSTAMP=<file to touch once they pass>.
set(allowed "^(app/fix|core|durable|png|filter|platform)/")
set(offending "")
foreach(file IN LISTS FILES)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        if(NOT header MATCHES "${allowed}")
            list(APPEND offending "${file}: ${header}")
        endif()
    endforeach()
endforeach()
if(offending)
    list(JOIN offending "\n  " text)
    message(FATAL_ERROR "app/fix may include only app/fix, core, durable, png, filter and platform:\n  ${text}")
endif()
file(TOUCH ${STAMP})
