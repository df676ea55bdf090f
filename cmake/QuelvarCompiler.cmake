# Compiler settings shared by every target: warnings, ccache and the sanitizers of the test builds.

find_program(QUELVAR_CCACHE ccache)
if(QUELVAR_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QUELVAR_CCACHE})
endif()

# LLVM's linker where it is installed (scripts/install-packages installs it): the test build links
# a dozen large sanitized executables, each about three times as fast as with the default linker.
find_program(QUELVAR_LLD ld.lld)
if(QUELVAR_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_link_options(-fuse-ld=lld)
endif()

# The project's code builds clean under this set. Qt and the other libraries come in through
# imported targets, whose headers CMake passes with -isystem, so their own warnings never show.
set(QUELVAR_WARNINGS
    -Wall -Wextra -Wno-unused-parameter
    -Wshadow -Wconversion -Wsign-conversion -Wpedantic
    -Wnon-virtual-dtor -Woverloaded-virtual -Wextra-semi -Wnull-dereference)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND QUELVAR_WARNINGS -Wlogical-op -Wduplicated-cond)
endif()
add_compile_options(${QUELVAR_WARNINGS})

# Off by default so that a newer compiler with new warnings does not stop a developer's build;
# scripts/test (and so CI) turns it on.
option(QUELVAR_WERROR "Treat compiler warnings as errors" OFF)
if(QUELVAR_WERROR)
    add_compile_options(-Werror)
endif()

add_compile_definitions(QT_NO_KEYWORDS QT_NO_FOREACH)

option(QUELVAR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUELVAR_TSAN "Build with ThreadSanitizer (cannot be combined with QUELVAR_SANITIZE)" OFF)
if(QUELVAR_SANITIZE AND QUELVAR_TSAN)
    message(FATAL_ERROR "QUELVAR_SANITIZE and QUELVAR_TSAN exclude each other: use two build directories")
endif()

if(QUELVAR_SANITIZE)
    # float-cast-overflow is not part of "undefined" in GCC: a double out of an integer's range
    # converted to it would pass unnoticed.
    set(QUELVAR_SANITIZER_FLAGS
        -fsanitize=address,undefined,float-cast-overflow
        -fno-sanitize-recover=undefined,float-cast-overflow
        -fno-omit-frame-pointer)
    # Line tables are all a sanitizer's report needs (-g1): full debug information doubles every
    # object and slows every link of the test build for nothing the tests read.
    add_compile_options(${QUELVAR_SANITIZER_FLAGS} -g1)
    add_link_options(${QUELVAR_SANITIZER_FLAGS})
endif()

if(QUELVAR_TSAN)
    # Optimised, as ThreadSanitizer is slow without it; that also lets the warnings that need the
    # optimiser's view (-Wnull-dereference, -Wmaybe-uninitialized) see the code. Line tables only,
    # as in the other sanitizer build.
    set(QUELVAR_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${QUELVAR_SANITIZER_FLAGS} -O2 -g1)
    add_link_options(${QUELVAR_SANITIZER_FLAGS})
endif()
