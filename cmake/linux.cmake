# Cross-build for Linux with Debian's compilers, for the row MACHINE of
# packaging/targets (as uname -m names it; x86_64 if not set), with
# Debian's hardening flags for its architecture, linked as LINK says:
# shared, with the system's glibc, for the packages (the default); static,
# with the row's C library, for the tarball.  The tests run under the
# row's emulator, on its CPU.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
if(NOT MACHINE)
  set(MACHINE x86_64)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MACHINE LINK)
row(targets ${MACHINE} debian triplet emulator cpu static libc)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${MACHINE})
foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${debian}
      DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get ${flags}
    OUTPUT_VARIABLE ${flags} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT ${LDFLAGS})
# What the buildinfo traces to their packages.
set(tools ${triplet}-g++ ${triplet}-gcc ${emulator})
if(NOT cpu STREQUAL "-")
  list(APPEND emulator -cpu ${cpu})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator} CACHE STRING "The emulator that runs the tests")

if(LINK STREQUAL "static")
  # Linked by the C compiler's driver, as the program needs nothing of
  # libstdc++, with settings of its own (gcc -specs=FILE) for musl:
  # Debian's musl-dev for the architecture, which lives beside glibc, its
  # multiarch name musl for gnu, or where Debian has none, musl built from
  # Debian's source package.
  if(NOT libc STREQUAL "musl")
    message(FATAL_ERROR "packaging/targets: ${MACHINE} links ${libc}, which the release cannot link")
  endif()
  execute_process(COMMAND dpkg-architecture -a ${debian} -qDEB_HOST_MULTIARCH
    OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "-gnu" "-musl" multiarch ${multiarch})
  set(lib /usr/lib/${multiarch})
  set(include /usr/include/${multiarch})
  if(EXISTS ${lib}/libc.a)
    list(APPEND tools ${lib}/libc.a)
  else()
    execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../packaging/runtime musl ${triplet}
      OUTPUT_VARIABLE built OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(lib ${built}/lib)
    set(include ${built}/include)
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/musl-gcc.in ${CMAKE_BINARY_DIR}/musl-gcc @ONLY)
  set(CMAKE_CXX_COMPILER ${triplet}-gcc)
  set(CMAKE_CXX_FLAGS_INIT "${CPPFLAGS} ${CXXFLAGS} -specs=${CMAKE_BINARY_DIR}/musl-gcc")
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " ${static}")
else()
  set(CMAKE_CXX_COMPILER ${triplet}-g++)
  set(CMAKE_CXX_FLAGS_INIT "${CPPFLAGS} ${CXXFLAGS}")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian})
  set(CPACK_RPM_PACKAGE_ARCHITECTURE ${MACHINE})
endif()
set(BUILD_TOOLS ${tools} CACHE STRING "The tools that make the program, for the buildinfo")
