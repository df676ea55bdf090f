# quelvar_add_test_area(<area> [WIDGETS] [LIBS <targets>...] [ENVIRONMENT <VAR=value>...])
#
# Builds one Qt Test executable, "<area>_tests", from every .cpp in tests/<area>/, and gives CTest
# one test per test class, named "<area>.<Class>" and labelled "<area>", so a failure names its
# class and the classes run in parallel. Each class registers itself with QUELVAR_TEST(<Class>);
# after every build the executable lists its classes (`--list-classes`) and CTest reads that list,
# so a new test file or class needs no change here. Tests of everything below ui/ link the core
# and the simulated platform only; WIDGETS adds the UI layer and a QApplication.
#
# In the ThreadSanitizer build (QUELVAR_TSAN) an area is built only from the files that register a
# class named in QUELVAR_THREADED_TESTS, and not at all when it has none.

set(QUELVAR_LIST_TEST_CLASSES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QuelvarListTestClasses.cmake)

# ThreadSanitizer: Qt is not built with it, and its mutexes, wait conditions, thread joins and event
# queue are futexes the sanitizer cannot see, so what Qt's own code does with memory is left out
# (ignore_noninstrumented_modules); our code, inlined Qt templates included, is still checked.
# QProcess starts children with vfork semantics, which the sanitizer takes for a fork of a
# threaded process; the child only calls exec, so that is harmless (die_after_fork=0).
set(QUELVAR_TEST_ENVIRONMENT
    QUELVAR_TEST_HOST=1
    QT_QPA_PLATFORM=offscreen
    QT_QUICK_BACKEND=software
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0)

# Every test executable and the helpers they run; the ThreadSanitizer build builds only this.
add_custom_target(quelvar_tests)

# The sources of `sources` that register one of QUELVAR_THREADED_TESTS, and every header.
function(quelvar_threaded_test_sources out_var)
    set(kept)
    foreach(source IN LISTS ARGN)
        if(source MATCHES "\\.h$")
            list(APPEND kept ${source})
            continue()
        endif()
        file(STRINGS ${source} registrations REGEX "^QUELVAR_TEST\\([A-Za-z0-9_]+\\)")
        foreach(registration IN LISTS registrations)
            string(REGEX REPLACE "^QUELVAR_TEST\\(([A-Za-z0-9_]+)\\).*" "\\1" class "${registration}")
            if(class IN_LIST QUELVAR_THREADED_TESTS)
                list(APPEND kept ${source})
                break()
            endif()
        endforeach()
    endforeach()
    set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

function(quelvar_add_test_area area)
    cmake_parse_arguments(ARG "WIDGETS" "" "LIBS;ENVIRONMENT" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h)
    if(QUELVAR_TSAN)
        quelvar_threaded_test_sources(sources ${sources})
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        if(NOT sources)
            return()
        endif()
    endif()
    set(target ${area}_tests)
    add_executable(${target} ${sources})
    add_dependencies(quelvar_tests ${target})
    quelvar_autogen_follows_sources(${target})
    quelvar_unity_build(${target})
    if(ARG_WIDGETS)
        target_link_libraries(${target} PRIVATE quelvar_test_main_widgets)
    else()
        target_link_libraries(${target} PRIVATE quelvar_test_main_gui)
    endif()
    target_link_libraries(${target} PRIVATE quelvar_test_support ${ARG_LIBS})

    set(environment ${QUELVAR_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
    # The classes that run in parts, and the environment the executable lists their parts in.
    set(split_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_split.cmake)
    file(CONFIGURE OUTPUT ${split_file} CONTENT "set(SPLIT \"@QUELVAR_SPLIT_TESTS@\")\nset(ENVIRONMENT \"@environment@\")\n" @ONLY)
    set(classes_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_classes.txt)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${target}> -D OUTPUT=${classes_file}
                -D SPLIT_FILE=${split_file} -P ${QUELVAR_LIST_TEST_CLASSES_SCRIPT}
        BYPRODUCTS ${classes_file} ${classes_file}.parts
        VERBATIM)

    # Read by CTest when it runs, so it sees the list of the last build.
    string(CONFIGURE [=[
# One test per test class of @target@, from the list its last build wrote; a class listed in
# QUELVAR_SPLIT_TESTS gives one test per part instead, "<area>.<class>.<function>[_<row>]".
if(EXISTS "@classes_file@")
    file(STRINGS "@classes_file@" classes)
    set(parts "")
    if(EXISTS "@classes_file@.parts")
        file(STRINGS "@classes_file@.parts" parts)
    endif()
    foreach(class IN LISTS classes)
        set(split FALSE)
        foreach(line IN LISTS parts)
            if(line MATCHES "^${class}\t(.+)$")
                set(part "${CMAKE_MATCH_1}")
                string(MAKE_C_IDENTIFIER "${part}" name)
                add_test("@area@.${class}.${name}" "$<TARGET_FILE:@target@>" "${class}" "${part}")
                set_tests_properties("@area@.${class}.${name}" PROPERTIES LABELS "@area@" TIMEOUT 300 ENVIRONMENT "@environment@")
                set(split TRUE)
            endif()
        endforeach()
        if(NOT split)
            add_test("@area@.${class}" "$<TARGET_FILE:@target@>" "${class}")
            set_tests_properties("@area@.${class}" PROPERTIES LABELS "@area@" TIMEOUT 300 ENVIRONMENT "@environment@")
        endif()
    endforeach()
else()
    add_test("@area@.NOT_BUILT" "@CMAKE_COMMAND@" -E false)
endif()
]=] script @ONLY)
    set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_ctest.cmake)
    file(GENERATE OUTPUT ${ctest_file} CONTENT "${script}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()
