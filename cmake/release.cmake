# Makes the whole release into dist/:  cmake -P cmake/release.cmake
#   -D TARGETS=NAME[;NAME...]  those targets alone, each a row of
#                   packaging/targets or of packaging/windows, or web
#   -D TESTS=OFF    the same files, with no test run, as for a rebuild
#   -D SIGNATURES=DIR  the Windows files signed with the signatures that a
#                   published release's files, in DIR, hold (FILE.exe.sig
#                   and FILE.msi.sig), as a rebuild of that release is
#
# Each row of packaging/targets is built through the toolchain
# cmake/linux.cmake: linked with the system's shared glibc for the packages
# that the row names, if any, and fully static for the tarball.  Each row
# of packaging/windows is built through cmake/windows.cmake for its zip
# and, where the row names a platform, its installer; the web preset makes
# the web page's zip.  Each build runs every test on its program before it
# is packed.  git archive makes the source tarball; in a tree unpacked from
# one, with no git, the tarball beside the tree is taken instead, once it is
# checked to hold this tree.  Last come the build's environment
# (person-card-VERSION.buildinfo), the software bill of materials
# (person-card-VERSION.cdx.json) and SHA256SUMS, which lists them all.
#
# Each Windows program is signed before it is tested and packed, and each
# installer once it is made (Authenticode, by osslsigncode), with the
# code-signing certificate that the environment hands in, never committed:
# CODE_SIGNING_PKCS12, a PKCS#12 file, or CODE_SIGNING_CERT and
# CODE_SIGNING_KEY, the certificate chain and its key as PEM files; their
# password, if any, in CODE_SIGNING_PASSWORD; and the address of a
# time-stamping authority, if one is to stamp them, in CODE_SIGNING_TSA.
# Each signature is dated SOURCE_DATE_EPOCH, and given alone too, as
# person-card-VERSION-FILE.exe.sig (the program's, in the zip and installer
# of that name) and .msi.sig.  Without a certificate or SIGNATURES, the
# Windows files are unsigned.
#
# build/release says what was made: "VERSION [TARGETS]", then each file of
# dist/ and the build directory of its program (- for none), whose record
# of what it holds (cmake/contents.cmake) is build/contents/FILE.

cmake_minimum_required(VERSION 3.25)
get_filename_component(top ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
include(${top}/cmake/run.cmake)
if(NOT DEFINED TESTS)
  set(TESTS ON)
endif()
set(release ${top}/build/release)
if(SIGNATURES)
  get_filename_component(SIGNATURES ${SIGNATURES} ABSOLUTE)
  set(signer attach)
elseif(NOT "$ENV{CODE_SIGNING_PKCS12}" STREQUAL "")
  set(signer -pkcs12 $ENV{CODE_SIGNING_PKCS12})
elseif(NOT "$ENV{CODE_SIGNING_CERT}$ENV{CODE_SIGNING_KEY}" STREQUAL "")
  set(signer -certs $ENV{CODE_SIGNING_CERT} -key $ENV{CODE_SIGNING_KEY})
endif()
file(REMOVE_RECURSE ${top}/dist ${top}/build/contents ${release})
file(MAKE_DIRECTORY ${top}/dist ${top}/build/contents)
file(TOUCH ${release})

# build(DIR GENERATORS OPTION...) configures the build directory DIR with
# the OPTIONs, builds it, runs every test, packs it with each of the
# GENERATORS and makes its installer, if it has one.  The files that this
# brings into dist/ are noted in build/release with DIR.  A Windows
# program is linked anew each time, to be signed anew, and kept unsigned
# too, as person-card-unsigned.exe.
function(build dir generators)
  set(exe ${top}/${dir}/person-card.exe)
  file(REMOVE ${exe})
  run(IN ${top} ${CMAKE_COMMAND} -S . -B ${dir} --fresh -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DRECORD_CONTENTS=ON ${ARGN})
  run(${CMAKE_COMMAND} --build ${top}/${dir})
  if(signer AND EXISTS ${exe})
    file(STRINGS ${top}/${dir}/CPackConfig.cmake name REGEX "^set\\(CPACK_PACKAGE_FILE_NAME ")
    string(REGEX REPLACE ".*\"(.*)\".*" "\\1" name "${name}")
    file(COPY_FILE ${exe} ${top}/${dir}/person-card-unsigned.exe)
    sign(${exe} ${name}.exe.sig)
  endif()
  if(TESTS)
    run(${CMAKE_CTEST_COMMAND} --test-dir ${top}/${dir} -j 2 --output-on-failure)
  endif()
  foreach(generator IN LISTS generators)
    run(${CMAKE_CPACK_COMMAND} --config ${top}/${dir}/CPackConfig.cmake -B ${top}/${dir}/cpack -G ${generator})
  endforeach()
  load_cache(${top}/${dir} READ_WITH_PREFIX build_ WINDOWS_MSI)
  if(build_WINDOWS_MSI)
    run(${CMAKE_COMMAND} --build ${top}/${dir} --target msi)
  endif()
  packed(${dir})
  if(signer AND build_WINDOWS_MSI)
    sign(${top}/dist/${name}.msi ${name}.msi.sig)
  endif()
endfunction()

# sign(FILE SIGNATURE) signs FILE in place, dated the release's time, and
# writes its signature alone into dist/ as SIGNATURE; in a rebuild, it
# attaches SIGNATURE from SIGNATURES instead, which must then verify, as
# at that time, against the CAs in CODE_SIGNING_CA (else the system's).
# The password goes to osslsigncode through a pipe, not its command line.
function(sign file signature)
  file(STRINGS ${top}/${dir}/cpack-env.cmake epoch REGEX "SOURCE_DATE_EPOCH")
  string(REGEX MATCH "[0-9]+" epoch "${epoch}")
  file(REMOVE ${file}.signed)
  if(signer STREQUAL "attach")
    set(ca)
    if(NOT "$ENV{CODE_SIGNING_CA}" STREQUAL "")
      set(ca -CAfile $ENV{CODE_SIGNING_CA} -TSA-CAfile $ENV{CODE_SIGNING_CA})
    endif()
    run(osslsigncode attach-signature -sigin ${SIGNATURES}/${signature} ${ca} -time ${epoch}
      -in ${file} -out ${file}.signed OUTPUT_QUIET)
  else()
    set(tsa)
    if(NOT "$ENV{CODE_SIGNING_TSA}" STREQUAL "")
      set(tsa -ts $ENV{CODE_SIGNING_TSA})
    endif()
    run(sh -c "printf '%s\\n' \"$CODE_SIGNING_PASSWORD\" | exec \"$0\" \"$@\"" osslsigncode sign ${signer}
      -readpass - -h sha256 -n person-card -time ${epoch} ${tsa} -in ${file} -out ${file}.signed OUTPUT_QUIET)
  endif()
  file(RENAME ${file}.signed ${file})
  run(osslsigncode extract-signature -in ${file} -out ${top}/dist/${signature} OUTPUT_QUIET)
  packed(-)
endfunction()

# packed(DIR) notes in build/release each file of dist/ not noted yet, as
# holding the program of DIR (or none, for -).
function(packed dir)
  file(STRINGS ${release} noted REGEX " ")
  list(TRANSFORM noted REPLACE " .*" "")
  file(GLOB files RELATIVE ${top}/dist ${top}/dist/*)
  foreach(file IN LISTS files)
    if(NOT file IN_LIST noted)
      if(NOT dir STREQUAL "-")
        file(COPY_FILE ${top}/${dir}/person-card.contents ${top}/build/contents/${file})
      endif()
      file(APPEND ${release} "${file} ${dir}\n")
    endif()
  endforeach()
endfunction()

execute_process(COMMAND sh packaging/rows targets name packages WORKING_DIRECTORY ${top}
  OUTPUT_VARIABLE linux COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND sh packaging/rows windows name WORKING_DIRECTORY ${top}
  OUTPUT_VARIABLE windows COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" linux "${linux}")
string(REGEX MATCHALL "[^\n]+" windows "${windows}")
set(names ${windows} web)
foreach(row IN LISTS linux)
  string(REGEX MATCH "^[^ ]+" name "${row}")
  list(APPEND names ${name})
endforeach()
foreach(name IN LISTS TARGETS)
  if(NOT name IN_LIST names)
    message(FATAL_ERROR "No target ${name}: the targets are ${names}")
  endif()
endforeach()

foreach(row IN LISTS linux)
  string(REPLACE " " ";" row "${row}")
  list(POP_FRONT row name packages)
  if(TARGETS AND NOT name IN_LIST TARGETS)
    continue()
  endif()
  set(linux -DCMAKE_TOOLCHAIN_FILE=${top}/cmake/linux.cmake -DMACHINE=${name})
  if(NOT packages STREQUAL "-")
    string(TOUPPER "${packages}" generators)
    string(REPLACE "," ";" generators "${generators}")
    build(build/${name}-shared "${generators}" ${linux} -DLINK=shared)
  endif()
  build(build/${name}-static TGZ ${linux} -DLINK=static)
endforeach()
foreach(name IN LISTS windows)
  if(NOT TARGETS OR name IN_LIST TARGETS)
    if(NOT signer AND NOT said)
      message(STATUS "No code-signing certificate (CODE_SIGNING_PKCS12, or CODE_SIGNING_CERT and CODE_SIGNING_KEY): the Windows files are unsigned")
      set(said ON)
    endif()
    build(build/windows-${name} ZIP -DCMAKE_TOOLCHAIN_FILE=${top}/cmake/windows.cmake -DWINDOWS=${name})
  endif()
endforeach()
if(NOT TARGETS OR "web" IN_LIST TARGETS)
  build(build/web ZIP --preset web)
endif()

# The build directories of those files (not - of the signatures), and as
# the builds have them, the version and the time stamp of every file.
file(STRINGS ${release} dirs)
list(TRANSFORM dirs REPLACE "^[^ ]+ " "")
list(REMOVE_DUPLICATES dirs)
list(REMOVE_ITEM dirs -)
list(GET dirs 0 first)
load_cache(${top}/${first} READ_WITH_PREFIX build_ CMAKE_PROJECT_VERSION)
set(version ${build_CMAKE_PROJECT_VERSION})
include(${top}/${first}/cpack-env.cmake)
set(epoch $ENV{SOURCE_DATE_EPOCH})

set(tarball person-card-${version}.tar.gz)
if(EXISTS ${top}/.git)
  run(IN ${top} git archive --format=tar --prefix=person-card-${version}/ HEAD
    COMMAND gzip -9n OUTPUT_FILE dist/${tarball})
elseif(EXISTS ${top}/../${tarball})
  # Each file of it as this tree has it: tar compares them all (not the
  # directories, which the build adds to), and its exit status says.
  execute_process(COMMAND tar -tzf ${top}/../${tarball} OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" members "${members}")
  list(FILTER members EXCLUDE REGEX "/$")
  execute_process(COMMAND tar --compare --strip-components=1 -C ${top} -zf ${top}/../${tarball} ${members}
    RESULT_VARIABLE differ OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "This tree is not what ../${tarball} holds:\n${said}")
  endif()
  file(COPY_FILE ${top}/../${tarball} ${top}/dist/${tarball})
else()
  message(FATAL_ERROR "No git and no ../${tarball}: no source tarball for the release")
endif()

# The buildinfo traces to their packages the tools of every build, and
# these.
set(tools wixl msibuild faketime cmake cpack dpkg-buildflags dpkg-deb rpmbuild gzip zip
  tar node debootstrap)
if(signer)
  list(APPEND tools osslsigncode)
endif()
foreach(dir IN LISTS dirs)
  set(build_BUILD_TOOLS)
  load_cache(${top}/${dir} READ_WITH_PREFIX build_ BUILD_TOOLS)
  list(APPEND tools ${build_BUILD_TOOLS})
endforeach()
list(REMOVE_DUPLICATES tools)
run(IN ${top} node cmake/buildinfo.mjs person-card ${version} ${epoch} ${tools}
  OUTPUT_FILE dist/person-card-${version}.buildinfo)
run(IN ${top} node cmake/sbom.mjs ${version} ${epoch}
  OUTPUT_FILE dist/person-card-${version}.cdx.json)

file(GLOB files RELATIVE ${top}/dist ${top}/dist/*)
list(SORT files)
set(sums)
foreach(file IN LISTS files)
  file(SHA256 ${top}/dist/${file} sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE ${top}/dist/SHA256SUMS "${sums}")
packed(-)
file(READ ${release} noted)
file(WRITE ${release} "${version} ${TARGETS}\n${noted}")
message(STATUS "Made in dist/:\n${sums}")
