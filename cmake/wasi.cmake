# Cross-build for WebAssembly with Debian's clang, lld and wasi-libc: the
# web page's program, WASI's standard input and output its only imports.
# CMakeLists.txt puts it into person-card.js, which the page and node run;
# the tests run that under node.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(WASI ON)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# As small as it goes; the program needs no C++ library, and Debian has
# none for WASI.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti")
set(CMAKE_CXX_FLAGS_RELEASE -Oz CACHE STRING "The release's compiler flags")
set(CMAKE_EXE_LINKER_FLAGS_INIT -nostdlib++)
# clang runs binaryen's wasm-opt on what it links, where it finds one:
# without it the program is a quarter larger.
find_program(WASM_OPT wasm-opt REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR node CACHE STRING "What runs the tests")
# The page's pictures, which a phone loads over its network, as small as
# optipng makes them.
find_program(OPTIPNG optipng REQUIRED)
# What the buildinfo traces to their packages: the compiler, its linker,
# wasm-opt and optipng, and the C library and the compiler's run-time, which no
# compiler depends on.
set(tools ${CMAKE_CXX_COMPILER} wasm-ld-14 ${WASM_OPT} ${OPTIPNG})
foreach(ask -print-file-name=libc.a -print-libgcc-file-name)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} --target=${CMAKE_CXX_COMPILER_TARGET} -rtlib=compiler-rt ${ask}
    OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND tools ${file})
endforeach()
set(BUILD_TOOLS ${tools} CACHE STRING "The tools that make the program, for the buildinfo")
