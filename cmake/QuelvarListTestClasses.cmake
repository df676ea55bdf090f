# cmake -D EXECUTABLE=<test executable> -D OUTPUT=<file> -P QuelvarListTestClasses.cmake
#
# Writes the test classes the executable registers, one a line. The file is rewritten only when the
# list changed, so CTest's view of it stays put across builds that change nothing.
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

set(previous "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL classes)
    file(WRITE "${OUTPUT}" "${classes}")
endif()
