# quelvar_add_test_area(<area> [GUI|WIDGETS] [LIBS <targets>...])
#
# Builds one Qt Test executable, "<area>_tests", from every .cpp in tests/<area>/ and registers it
# with CTest. Each test class in the folder registers itself with QUELVAR_TEST(<Class>); the shared
# main runs them all, or only the class named as the first argument. Tests of everything below ui/
# link the core and the simulated platform only; WIDGETS adds the UI layer and a QApplication.
function(quelvar_add_test_area area)
    cmake_parse_arguments(ARG "WIDGETS" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h)
    set(target ${area}_tests)
    add_executable(${target} ${sources})
    quelvar_autogen_follows_sources(${target})
    if(ARG_WIDGETS)
        target_link_libraries(${target} PRIVATE quelvar_test_main_widgets)
    else()
        target_link_libraries(${target} PRIVATE quelvar_test_main_gui)
    endif()
    target_link_libraries(${target} PRIVATE quelvar_test_support ${ARG_LIBS})
    add_test(NAME ${area} COMMAND ${target})
    set_tests_properties(${area} PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "QUELVAR_TEST_HOST=1;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
