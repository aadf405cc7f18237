# Makes the whole release into dist/:  cmake -P cmake/release.cmake
# (-D TESTS=OFF: the same files, with no test run, as for a rebuild)
#
# Every Linux target of packaging/targets is built with Debian's hardening
# flags for its architecture: with the system's shared glibc for the .deb
# and the .rpm, where the row names them, and fully static, with the row's
# C library, for the tarball.  Every Windows target of packaging/windows is
# built for its zip and, where the row names a platform, its installer.
# Each program is tested in full, under the row's emulator (and CPU) or
# Wine, before it is packed.  Then the web workflow makes the web page's zip
# (its program tested under node).  git archive makes the source tarball;
# in a tree unpacked from one, with no git, the tarball beside the tree is
# taken instead, once it is checked to hold this tree.  Each build records
# what its program holds and of which Debian packages (cmake/contents.cmake);
# build/contents/FILE is that record for each file of dist/ that holds a
# program, and build/files names the build directory of each.  Last come
# the build's environment (person-card-VERSION.buildinfo), the software bill
# of materials (person-card-VERSION.cdx.json) and SHA256SUMS, which lists
# them all.

cmake_minimum_required(VERSION 3.25)
get_filename_component(top ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
include(${top}/cmake/run.cmake)
set(here ${top})
if(NOT DEFINED TESTS)
  set(TESTS ON)
endif()
file(REMOVE_RECURSE ${top}/dist ${top}/build/contents ${top}/build/files)
file(MAKE_DIRECTORY ${top}/dist ${top}/build/contents)

# The rows of the table packaging/$1 as a list, each row's COLUMNs (the
# rest of the arguments) joined by "|".
function(rows var table)
  execute_process(COMMAND sh packaging/rows ${table} ${ARGN} WORKING_DIRECTORY ${top}
    OUTPUT_VARIABLE lines COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE " " "|" lines "${lines}")
  string(REGEX MATCHALL "[^\n]+" lines "${lines}")
  set(${var} ${lines} PARENT_SCOPE)
endfunction()

# build(DIR GENERATORS OPTION...): configures the build directory DIR with
# the OPTIONs, builds it, runs every test, packs it with each of the
# GENERATORS and with each build target named in the list `also`, and notes
# which files of dist/ hold its program.
function(build dir generators)
  run(${CMAKE_COMMAND} -S . -B ${dir} --fresh
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    -DRECORD_CONTENTS=ON
    ${ARGN})
  run(${CMAKE_COMMAND} --build ${dir})
  if(TESTS)
    run(${CMAKE_CTEST_COMMAND} --test-dir ${dir} -j 2 --output-on-failure)
  endif()
  foreach(generator IN LISTS generators)
    run(${CMAKE_CPACK_COMMAND} --config ${dir}/CPackConfig.cmake -B ${dir}/cpack -G ${generator})
  endforeach()
  foreach(target IN LISTS also)
    run(${CMAKE_COMMAND} --build ${dir} --target ${target})
  endforeach()
  packed(${dir})
endfunction()

# Files that have come into dist/ hold the program of the build dir $1.
function(packed dir)
  file(GLOB files RELATIVE ${top}/dist ${top}/dist/*)
  foreach(file IN LISTS files)
    if(NOT EXISTS ${top}/build/contents/${file})
      file(COPY_FILE ${top}/${dir}/person-card.contents ${top}/build/contents/${file})
      file(APPEND ${top}/build/files "${file} ${dir}\n")
    endif()
  endforeach()
endfunction()

# A Debian source package at the version given, fetched once into
# build/sources (apt-get source): its .dsc in `dsc`.
function(fetch package version)
  set(sources ${top}/build/sources)
  string(REGEX REPLACE "^[0-9]+:" "" plain ${version})
  set(dsc ${sources}/${package}_${plain}.dsc PARENT_SCOPE)
  if(NOT EXISTS ${sources}/${package}_${plain}.dsc)
    file(MAKE_DIRECTORY ${sources})
    set(here ${sources})
    run(apt-get source --download-only ${package}=${version} OUTPUT_QUIET)
  endif()
endfunction()

# The source package and its version that the installed package $1 was
# built from, in `source` and `source_version`.
function(source_of package)
  execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}\n" ${package}
    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^ \n]+" fields "${fields}")
  list(GET fields 0 source)
  list(GET fields 1 version)
  set(source ${source} PARENT_SCOPE)
  set(source_version ${version} PARENT_SCOPE)
endfunction()

# What the release builds from a source package goes into its own
# directory, whose file SOURCE ("musl 1.2.3-1") names the package and
# whose copyright file is its notice; it is whole once SOURCE is there.
function(made_from dir source version copyright)
  file(COPY_FILE ${copyright} ${dir}/copyright)
  file(WRITE ${dir}/SOURCE "${source} ${version}\n")
endfunction()

# A static program links musl through the compiler driver's settings of
# its own (gcc -specs=FILE), made from packaging/musl-gcc.in for the row:
# Debian's musl-dev for its architecture, or where Debian has none, the
# musl of the same version built here from Debian's source package with the
# row's cross compiler.
source_of(musl-dev)
set(musl_version ${source_version})
function(musl name debian triplet)
  # Debian's musl lives beside glibc, its multiarch name musl for gnu.
  execute_process(COMMAND dpkg-architecture -a ${debian} -qDEB_HOST_MULTIARCH
    OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "-gnu" "-musl" multiarch ${multiarch})
  set(lib /usr/lib/${multiarch})
  set(include /usr/include/${multiarch})
  if(NOT EXISTS ${lib}/libc.a)
    set(built ${top}/build/musl-${musl_version}-${name})
    set(lib ${built}/lib)
    set(include ${built}/include)
    if(NOT EXISTS ${built}/SOURCE)
      fetch(musl ${musl_version})
      file(REMOVE_RECURSE ${built})
      file(MAKE_DIRECTORY ${built})
      run(dpkg-source --no-check -x ${dsc} ${built}/src)
      set(here ${built}/src)
      run(./configure --target=${triplet} CROSS_COMPILE=${triplet}- --disable-shared --prefix=${built}
        OUTPUT_QUIET)
      run(make -j2 install OUTPUT_QUIET)
      made_from(${built} musl ${musl_version} ${built}/src/debian/copyright)
    endif()
  endif()
  configure_file(${top}/packaging/musl-gcc.in ${top}/build/${name}-musl-gcc @ONLY)
  set(musl_gcc ${top}/build/${name}-musl-gcc PARENT_SCOPE)
  set(musl_lib ${lib}/libc.a PARENT_SCOPE)
endfunction()

# A Windows target with no C run-time in Debian (ARM64) takes mingw-w64's
# headers and run-time, built here from Debian's source package of the
# version installed, with the row's clang; and in place of libgcc, the one
# routine of the compiler's run-time that the program needs, __chkstk,
# built from Debian's source of that clang (the two files it is, read
# from the upstream tarball, which no Debian patch changes).  Their options
# for the row's build are in `runtime`.
function(runtime triplet compiler)
  string(REPLACE "++" "" cc ${compiler})
  string(REGEX MATCH "-[0-9]+$" llvm ${compiler})
  set(llvm_tools DLLTOOL=llvm-dlltool${llvm} AR=llvm-ar${llvm} RANLIB=llvm-ranlib${llvm})
  string(REGEX REPLACE "-.*" "" cpu ${triplet})

  source_of(mingw-w64-common)
  set(crt ${top}/build/${source}-${source_version}-${cpu})
  if(NOT EXISTS ${crt}/SOURCE)
    fetch(${source} ${source_version})
    file(REMOVE_RECURSE ${crt})
    file(MAKE_DIRECTORY ${crt}/headers ${crt}/crt)
    run(dpkg-source --no-check -x ${dsc} ${crt}/src OUTPUT_QUIET)
    set(configure ${crt}/src/configure --host=${triplet} --prefix=${crt})
    set(here ${crt}/headers)
    string(REPLACE "/configure" "/mingw-w64-headers/configure" headers "${configure}")
    run(${headers} OUTPUT_QUIET)
    run(make install OUTPUT_QUIET)
    set(here ${crt}/crt)
    string(REPLACE "/configure" "/mingw-w64-crt/configure" crt_configure "${configure}")
    string(REPLACE aarch64 arm64 lib ${cpu})
    run(${crt_configure} --enable-lib${lib} --disable-lib32 --disable-lib64
      "CC=${cc} --target=${triplet} --sysroot=${crt}" ${llvm_tools} OUTPUT_QUIET)
    run(make -j2 OUTPUT_QUIET)
    run(make install OUTPUT_QUIET)
    made_from(${crt} ${source} ${source_version} ${crt}/src/debian/copyright)
  endif()

  source_of(${cc})
  string(REGEX REPLACE "^[0-9]+:" "" plain ${source_version})
  set(rt ${top}/build/${source}-${plain}-${cpu})
  if(NOT EXISTS ${rt}/SOURCE)
    fetch(${source} ${source_version})
    file(GLOB orig ${top}/build/sources/${source}_*.orig.tar.*)
    file(GLOB debian ${top}/build/sources/${source}_*.debian.tar.*)
    set(files compiler-rt/lib/builtins/assembly.h compiler-rt/lib/builtins/${cpu}/chkstk.S)
    file(REMOVE_RECURSE ${rt})
    file(MAKE_DIRECTORY ${rt}/src ${rt}/lib)
    set(here ${rt}/src)
    run(tar -xf ${debian} debian/copyright debian/patches)
    file(GLOB_RECURSE patches ${rt}/src/debian/patches/*)
    string(REPLACE ";" "|" either "${files}")
    foreach(patch IN LISTS patches)
      file(STRINGS ${patch} changed REGEX "^\\+\\+\\+ .*(${either})")
      if(changed)
        message(FATAL_ERROR "${patch} changes ${changed}: build __chkstk from the patched source")
      endif()
    endforeach()
    list(TRANSFORM files PREPEND "*/")
    run(tar -xf ${orig} --strip-components=1 --wildcards ${files})
    run(${cc} --target=${triplet} -c compiler-rt/lib/builtins/${cpu}/chkstk.S -o chkstk.o)
    run(llvm-ar${llvm} rcD ${rt}/lib/libchkstk.a chkstk.o)
    made_from(${rt} ${source} ${source_version} ${rt}/src/debian/copyright)
  endif()
  set(runtime -DCMAKE_SYSROOT=${crt} "-DCMAKE_EXE_LINKER_FLAGS=-L${rt}/lib" PARENT_SCOPE)
  list(TRANSFORM llvm_tools REPLACE "^[A-Z]+=" "")
  set(tools ${tools} ${cc} ld.lld${llvm} llvm-windres${llvm} ${llvm_tools} PARENT_SCOPE)
endfunction()

# The tools that the buildinfo traces to their packages, besides the
# compilers and emulators of each row, and the C libraries, where a
# package holds them.
set(tools emcc wixl msibuild faketime cmake cpack dpkg-buildflags dpkg-deb rpmbuild gzip zip
  tar node debootstrap)

rows(rows targets name debian triplet emulator cpu static libc packages)
foreach(target IN LISTS rows)
  string(REPLACE "|" ";" target "${target}")
  list(POP_FRONT target name debian triplet emulator cpu static libc packages)
  if(NOT libc STREQUAL "musl")
    message(FATAL_ERROR "packaging/targets: ${name} links ${libc}, which the release cannot link")
  endif()
  musl(${name} ${debian} ${triplet})
  list(APPEND tools ${triplet}-g++ ${triplet}-gcc ${emulator})
  if(musl_lib MATCHES "^/usr/")
    list(APPEND tools ${musl_lib})
  endif()
  foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${debian}
        DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get ${flags}
      OUTPUT_VARIABLE ${flags} OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  if(NOT cpu STREQUAL "-")
    # A list, escaped to stay one argument on its way through build() and
    # run().
    string(APPEND emulator [[\\\;-cpu\\\;]] ${cpu})
  endif()
  set(linux -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=${name}
    "-DCMAKE_CROSSCOMPILING_EMULATOR=${emulator}" "-DCMAKE_EXE_LINKER_FLAGS=${LDFLAGS}")
  # First with the shared glibc for the packages, if any, then fully
  # static, with musl, for the tarball alone.  The program needs nothing of
  # libstdc++, so the static one is linked by the C compiler's driver.
  if(NOT packages STREQUAL "-")
    string(TOUPPER "${packages}" generators)
    string(REPLACE "," ";" generators "${generators}")
    build(build/${name}-shared "${generators}" ${linux}
      -DCMAKE_CXX_COMPILER=${triplet}-g++
      "-DCMAKE_CXX_FLAGS=${CPPFLAGS} ${CXXFLAGS}"
      -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=${debian}
      -DCPACK_RPM_PACKAGE_ARCHITECTURE=${name})
  endif()
  build(build/${name}-static TGZ ${linux}
    -DCMAKE_CXX_COMPILER=${triplet}-gcc
    "-DCMAKE_CXX_FLAGS=${CPPFLAGS} ${CXXFLAGS} -specs=${musl_gcc}"
    -DLINK_STATIC=${static})
endforeach()

rows(rows windows name triplet compiler crt root loader msi)
foreach(target IN LISTS rows)
  string(REPLACE "|" ";" target "${target}")
  list(POP_FRONT target name triplet compiler crt root loader msi)
  set(runtime)
  if(crt STREQUAL "source")
    runtime(${triplet} ${compiler})
  endif()
  set(also)
  if(NOT msi STREQUAL "-")
    set(also msi)
  endif()
  list(APPEND tools ${compiler} /usr/lib/wine/${loader})
  build(build/windows-${name} ZIP -DCMAKE_TOOLCHAIN_FILE=${top}/cmake/windows.cmake
    -DWINDOWS=${name} ${runtime})
endforeach()

if(TESTS)
  run(${CMAKE_COMMAND} --workflow --preset web)
else()
  run(${CMAKE_COMMAND} --preset web)
  run(${CMAKE_COMMAND} --build --preset web)
  run(${CMAKE_CPACK_COMMAND} --preset web)
endif()
packed(build/web)
# The time stamp of every file, and the version, as the builds have them.
include(${top}/build/web/cpack-env.cmake)
set(epoch $ENV{SOURCE_DATE_EPOCH})
file(STRINGS ${top}/build/web/CMakeCache.txt version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE ".*=" "" version "${version}")

set(tarball person-card-${version}.tar.gz)
if(EXISTS ${top}/.git)
  run(git archive --format=tar --prefix=person-card-${version}/ HEAD
    COMMAND gzip -9n OUTPUT_FILE dist/${tarball})
elseif(EXISTS ${top}/../${tarball})
  # Each file of it as this tree has it (tar tells only which differ).
  execute_process(COMMAND tar --compare --strip-components=1 -C ${top} -zf ${top}/../${tarball}
    OUTPUT_VARIABLE differ ERROR_VARIABLE differ)
  string(REGEX MATCHALL "[^\n]*(Contents|Size|Symlink|No such|Not a)[^\n]*" differ "${differ}")
  # The tarball's top directory itself, which has no name once stripped.
  list(FILTER differ EXCLUDE REGEX "^tar: : ")
  if(differ)
    message(FATAL_ERROR "This tree is not what ../${tarball} holds:\n${differ}")
  endif()
  file(COPY_FILE ${top}/../${tarball} ${top}/dist/${tarball})
else()
  message(WARNING "No git and no ../${tarball}: the release is made without its source tarball")
endif()

list(REMOVE_DUPLICATES tools)
run(node cmake/buildinfo.mjs person-card ${version} ${epoch} ${tools}
  OUTPUT_FILE dist/person-card-${version}.buildinfo)
run(node cmake/sbom.mjs ${version} ${epoch}
  OUTPUT_FILE dist/person-card-${version}.cdx.json)

file(GLOB files RELATIVE ${top}/dist ${top}/dist/*)
list(SORT files)
set(sums)
foreach(file IN LISTS files)
  file(SHA256 ${top}/dist/${file} sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE ${top}/dist/SHA256SUMS "${sums}")
message(STATUS "Made in dist/:\n${sums}")
