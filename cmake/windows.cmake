# Cross-build for Windows with Debian's compilers, for the row WINDOWS of
# packaging/windows (x64 if not set).  Its tests run under Debian's Wine, as
# the row says.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
if(NOT WINDOWS)
  set(WINDOWS x64)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINDOWS)
row(windows ${WINDOWS} file triplet compiler crt root loader msi)
get_filename_component(packaging ${CMAKE_CURRENT_LIST_DIR}/../packaging ABSOLUTE)
# The release files' names, and the installer's platform, read by
# CMakeLists.txt.
set(CPACK_SYSTEM_NAME ${file})
if(NOT msi STREQUAL "-")
  set(WINDOWS_MSI ${msi} CACHE STRING "The installer's platform")
endif()

set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${triplet})
set(CMAKE_CXX_COMPILER ${compiler})
# What the buildinfo traces to their packages.
set(tools ${compiler} /usr/lib/wine/${loader})
if(compiler MATCHES "^clang")
  # LLVM's own tools and linker, of the compiler's version (a plain ld.lld
  # may be another's, or missing: it is the lld package's).  The program
  # needs no C++ library, and the C run-time's libraries are named here,
  # with the compiler's run-time (__chkstk) in place of libgcc, which Debian
  # has not for ARM64 Windows.
  string(REGEX MATCH "-[0-9]+$" llvm ${compiler})
  string(REPLACE "++" "" cc ${compiler})
  set(llvm_tools llvm-dlltool${llvm} llvm-ar${llvm} llvm-ranlib${llvm})
  list(APPEND tools ${cc} ld.lld${llvm} llvm-windres${llvm} ${llvm_tools})
  if(crt STREQUAL "source")
    execute_process(COMMAND sh ${packaging}/runtime mingw-w64 ${triplet} ${cc} ${llvm_tools}
      OUTPUT_VARIABLE CMAKE_SYSROOT OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  execute_process(COMMAND sh ${packaging}/runtime chkstk ${triplet} ${cc} llvm-ar${llvm}
    OUTPUT_VARIABLE chkstk OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(CMAKE_CXX_COMPILER_TARGET ${triplet})
  set(CMAKE_RC_COMPILER llvm-windres${llvm})
  set(CMAKE_RC_FLAGS_INIT --target=${triplet})
  set(CMAKE_OBJDUMP llvm-objdump${llvm} CACHE FILEPATH "")
  set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti")
  set(CMAKE_CXX_STANDARD_LIBRARIES "-fuse-ld=lld --ld-path=ld.lld${llvm} -nodefaultlibs -lmingw32 -lmoldname -lmingwex \
-lmsvcrt -ladvapi32 -lshell32 -luser32 -lkernel32 ${chkstk}" CACHE STRING "How every program links")
else()
  set(CMAKE_RC_COMPILER ${triplet}-windres)
  set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(BUILD_TOOLS ${tools} CACHE STRING "The tools that make the program, for the buildinfo")

# The tests' Wine and its server: of this machine, or of a chroot
# (packaging/in-root).  Debian names the 32-bit loader wine and the 64-bit
# one wine64, and a prefix for the 32-bit one is a 32-bit Windows.
set(in)
if(loader STREQUAL "wine")
  set(in env WINEARCH=win32)
endif()
if(NOT root STREQUAL "-")
  list(PREPEND in ${packaging}/in-root ${root})
endif()
set(wine ${in} /usr/lib/wine/${loader})
set(server ${in} /usr/lib/wine/wineserver)
if(root STREQUAL "-" AND NOT EXISTS /usr/lib/wine/${loader})
  set(wine "")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${wine}" CACHE STRING "The Wine that runs the tests")
set(WINESERVER "${server}" CACHE STRING "The server of that Wine")
