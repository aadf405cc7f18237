# Cross-build for Windows with Debian's compilers, for the processor
# WINDOWS (x86, x64 or ARM64; x64 if not set), a row of packaging/windows.
# Its tests run under Debian's Wine, as the row says.  Where the row's C
# run-time is built from source, CMAKE_SYSROOT names where it is, and the
# linker flags where the compiler's run-time is (cmake/release.cmake builds
# both).
if(NOT WINDOWS)
  set(WINDOWS x64)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINDOWS)
get_filename_component(packaging ${CMAKE_CURRENT_LIST_DIR}/../packaging ABSOLUTE)
execute_process(COMMAND sh ${packaging}/rows windows name file triplet compiler root loader msi
  OUTPUT_VARIABLE rows COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "(^|\n)${WINDOWS} [^\n]*" row "${rows}")
if(NOT row)
  message(FATAL_ERROR "packaging/windows has no row ${WINDOWS}")
endif()
string(REGEX MATCHALL "[^\n ]+" row "${row}")
list(POP_FRONT row name file triplet compiler root loader msi)
# The release files' names, and the installer's platform, read by
# CMakeLists.txt.
set(CPACK_SYSTEM_NAME ${file})
if(NOT msi STREQUAL "-")
  set(WINDOWS_MSI ${msi})
endif()

set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${triplet})
set(CMAKE_CXX_COMPILER ${compiler})
if(compiler MATCHES "^clang")
  # LLVM's own tools and linker, of the compiler's version (a plain ld.lld
  # may be another's, or missing: it is the lld package's).  The
  # program needs no C++ library, and the C run-time's libraries are named
  # here, with the compiler's run-time (__chkstk) in place of libgcc, which
  # Debian has not for ARM64 Windows.
  string(REGEX MATCH "-[0-9]+$" llvm ${compiler})
  set(CMAKE_CXX_COMPILER_TARGET ${triplet})
  set(CMAKE_RC_COMPILER llvm-windres${llvm})
  set(CMAKE_RC_FLAGS_INIT --target=${triplet})
  set(CMAKE_OBJDUMP llvm-objdump${llvm} CACHE FILEPATH "")
  set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti")
  set(CMAKE_CXX_STANDARD_LIBRARIES "-fuse-ld=lld --ld-path=ld.lld${llvm} -nodefaultlibs -lmingw32 -lmoldname -lmingwex \
-lmsvcrt -ladvapi32 -lshell32 -luser32 -lkernel32 -lchkstk" CACHE STRING "How every program links")
else()
  set(CMAKE_RC_COMPILER ${triplet}-windres)
  set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The tests' Wine: of this machine, or of a chroot (packaging/in-root).
# Debian names the 32-bit loader wine and the 64-bit one wine64, and a
# prefix for the 32-bit one is a 32-bit Windows.
set(wine /usr/lib/wine/${loader})
if(loader STREQUAL "wine")
  list(PREPEND wine env WINEARCH=win32)
endif()
if(NOT root STREQUAL "-")
  list(PREPEND wine ${packaging}/in-root ${root})
elseif(NOT EXISTS /usr/lib/wine/${loader})
  set(wine "")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${wine}" CACHE STRING "The Wine that runs the tests")
