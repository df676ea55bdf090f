# quelvar_autogen_follows_sources(<target>)
#
# Sources are collected by glob, and a new file makes CMake configure again, but Qt's moc step
# keeps its own list of the files it scanned and does not notice the new one (a missing ".moc" or
# an undefined vtable follows). When the target's source list changed since the last configure,
# drop the step's timestamp so it scans again.
#
# The code moc writes is not ours to fix: its warnings stay visible but never fail a -Werror build.
# (A ".moc" file included by a source is compiled with that source; those are checked clean.)
function(quelvar_autogen_follows_sources target)
    get_target_property(sources ${target} SOURCES)
    string(REPLACE ";" "\n" content "${sources}")
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    if(EXISTS ${list_file})
        file(READ ${list_file} previous)
        if(NOT previous STREQUAL content)
            file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
        endif()
    endif()
    file(WRITE ${list_file} "${content}")
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
        PROPERTIES COMPILE_OPTIONS -Wno-error)
endfunction()
