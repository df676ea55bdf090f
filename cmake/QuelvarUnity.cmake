# quelvar_unity_build(<target>)
#
# With QUELVAR_UNITY_BUILD, compiles the target's sources in batches of up to
# QUELVAR_UNITY_BATCH_SIZE, each batch one translation unit, so that Qt's headers are parsed once a
# batch rather than once a file (most of a cold build's time). What a source keeps to itself (its
# unnamed namespace, its statics, its macros) is seen by the sources after it in a batch, so the
# batches are not taken in file order: cmake/quelvar-unity-batches.py puts two sources together
# only when neither names anything the other keeps to itself (a `logger()` of each, a constant
# one defines and the other declares as a local), and leaves a source that meets every batch on
# its own. Before each build of the target the batches are checked against the sources as they are
# then: a helper added since CMake last ran that a batch-mate names too stops the build with a
# message naming both files and the name, rather than compiling to a call of the other file's
# helper, and the next build runs CMake again, which forms the batches anew.
function(quelvar_unity_build target)
    if(NOT QUELVAR_UNITY_BUILD)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(compiled)
    set(headers)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
        if(source MATCHES "\\.cpp$")
            list(APPEND compiled ${source})
        elseif(source MATCHES "\\.h$")
            list(APPEND headers ${source})
        endif()
    endforeach()
    if(NOT compiled)
        return()
    endif()
    set(batches_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_batches.txt)
    foreach(source IN LISTS compiled)
        set_property(GLOBAL APPEND PROPERTY QUELVAR_UNITY_PLAN "${batches_file}\t${source}")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY QUELVAR_UNITY_TARGETS ${target})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP QUELVAR_UNITY_BATCHES ${batches_file})
    # The check touches the batches when they no longer hold, so the next build forms them anew.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${batches_file})

    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_batches.checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${Python3_EXECUTABLE} ${QUELVAR_UNITY_BATCHES_SCRIPT} --check ${batches_file} --target ${target} --stamp ${stamp}
        DEPENDS ${compiled} ${headers} ${batches_file} ${QUELVAR_UNITY_BATCHES_SCRIPT}
        COMMENT "Checking the unity batches of ${target}"
        VERBATIM)
    add_custom_target(${target}_unity_check DEPENDS ${stamp})
    add_dependencies(${target} ${target}_unity_check)
endfunction()

# scripts/test turns it on; a developer's incremental build is quicker without it, as a change to one
# file compiles its whole batch again.
option(QUELVAR_UNITY_BUILD "Compile each target's sources in batches (unity build)" OFF)
set(QUELVAR_UNITY_BATCH_SIZE 16 CACHE STRING "The most sources a unity batch holds")

# quelvar_unity_build_generated(<target> <sources>...)
#
# Generated sources of a compiler that keeps every name of a file in a namespace of that file's
# own (the QML compiler's), whose warnings are not ours to fix: batched in file order, and compiled
# without warnings. Without QUELVAR_UNITY_BUILD each is compiled on its own without warnings.
function(quelvar_unity_build_generated target)
    set(sources ${ARGN})
    if(NOT QUELVAR_UNITY_BUILD)
        set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-w;-Wno-error")
        return()
    endif()
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(index 0)
    set(count 0)
    foreach(source IN LISTS sources)
        set(group ${target}_generated_${index})
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
        # A source with options of its own would be left out of its batch: the batch takes them.
        set_source_files_properties(${binary_dir}/CMakeFiles/${target}.dir/Unity/unity_${group}_cxx.cxx
            TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-w;-Wno-error")
        math(EXPR count "${count} + 1")
        if(count EQUAL QUELVAR_UNITY_BATCH_SIZE)
            math(EXPR index "${index} + 1")
            set(count 0)
        endif()
    endforeach()
endfunction()

# Forms the batches of every target in one run of the script, once the targets are all known.
function(quelvar_unity_form_batches)
    get_property(plan GLOBAL PROPERTY QUELVAR_UNITY_PLAN)
    get_property(targets GLOBAL PROPERTY QUELVAR_UNITY_TARGETS)
    if(NOT targets)
        return()
    endif()
    string(REPLACE ";" "\n" plan "${plan}")
    set(plan_file ${CMAKE_BINARY_DIR}/unity_batches_plan.txt)
    file(WRITE ${plan_file} "${plan}\n")
    execute_process(COMMAND ${Python3_EXECUTABLE} ${QUELVAR_UNITY_BATCHES_SCRIPT}
            --batch-size ${QUELVAR_UNITY_BATCH_SIZE} --plan ${plan_file}
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Could not form the unity batches")
    endif()
    foreach(target IN LISTS targets)
        get_target_property(batches_file ${target} QUELVAR_UNITY_BATCHES)
        file(STRINGS ${batches_file} lines)
        foreach(line IN LISTS lines)
            string(REGEX MATCH "^([0-9]+)\t(.+)$" found "${line}")
            set_source_files_properties(${CMAKE_MATCH_2} TARGET_DIRECTORY ${target}
                PROPERTIES UNITY_GROUP ${target}_${CMAKE_MATCH_1})
        endforeach()
    endforeach()
endfunction()

if(QUELVAR_UNITY_BUILD)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quelvar_unity_form_batches)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(QUELVAR_UNITY_BATCHES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/quelvar-unity-batches.py)
    # GCC takes a source included into a batch for a header, and warns that a class of it with a
    # member of a type from the unnamed namespace could break the one-definition rule across the
    # files that include it; each source is included once, so that cannot happen.
    add_compile_options(-Wno-subobject-linkage)
endif()
