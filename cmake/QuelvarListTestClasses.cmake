# cmake -D EXECUTABLE=<test executable> -D OUTPUT=<file> [-D SPLIT_FILE=<file>] -P QuelvarListTestClasses.cmake
#
# Writes the test classes the executable registers, one a line. The file is rewritten only when the
# list changed, so CTest's view of it stays put across builds that change nothing.
#
# SPLIT_FILE (written at configure time) sets SPLIT, the classes CTest runs in parts, and
# ENVIRONMENT, the tests' environment. For each such class the executable is asked for its test
# functions and data rows (Qt Test's -datatags), and "<OUTPUT>.parts" gets one line a part:
# "<class>\t<function>[:<row>]". A part is one function, or one row of a function with data.
cmake_policy(VERSION 3.25)

execute_process(COMMAND "${EXECUTABLE}" --list-classes
    OUTPUT_VARIABLE classes
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} --list-classes failed (${result}):\n${errors}")
endif()
if(NOT classes MATCHES "^([A-Za-z_][A-Za-z0-9_]*\n)+$")
    message(FATAL_ERROR "${EXECUTABLE} --list-classes printed no list of classes:\n${classes}${errors}")
endif()

function(write_if_changed file content)
    set(previous "")
    if(EXISTS "${file}")
        file(READ "${file}" previous)
    endif()
    if(NOT previous STREQUAL content)
        file(WRITE "${file}" "${content}")
    endif()
endfunction()

write_if_changed("${OUTPUT}" "${classes}")

set(parts "")
if(SPLIT_FILE)
    include("${SPLIT_FILE}")
    string(REPLACE "\n" ";" class_list "${classes}")
    foreach(class IN LISTS SPLIT)
        if(NOT class IN_LIST class_list)
            continue()
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} "${EXECUTABLE}" ${class} -datatags
            OUTPUT_VARIABLE tags
            ERROR_VARIABLE errors
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${EXECUTABLE} ${class} -datatags failed (${result}):\n${errors}")
        endif()
        # Each line is "<class> <function>" or "<class> <function> <row>"; a row may hold spaces.
        string(REPLACE "\n" ";" lines "${tags}")
        set(found FALSE)
        foreach(line IN LISTS lines)
            if(line MATCHES "^[^ ]+ ([A-Za-z_][A-Za-z0-9_]*)( (.+))?$")
                set(part "${CMAKE_MATCH_1}")
                if(CMAKE_MATCH_3)
                    set(part "${part}:${CMAKE_MATCH_3}")
                endif()
                string(APPEND parts "${class}\t${part}\n")
                set(found TRUE)
            endif()
        endforeach()
        if(NOT found)
            message(FATAL_ERROR "${EXECUTABLE} ${class} -datatags listed no test function:\n${tags}${errors}")
        endif()
    endforeach()
endif()
write_if_changed("${OUTPUT}.parts" "${parts}")
