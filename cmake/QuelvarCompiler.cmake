# Compiler settings shared by every target: warnings, ccache and the sanitizers of the test build.

find_program(QUELVAR_CCACHE ccache)
if(QUELVAR_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QUELVAR_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
add_compile_definitions(QT_NO_KEYWORDS QT_NO_FOREACH)

if(QUELVAR_SANITIZE)
    set(QUELVAR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${QUELVAR_SANITIZER_FLAGS})
    add_link_options(${QUELVAR_SANITIZER_FLAGS})
endif()
