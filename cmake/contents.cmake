# Run after each link: cmake -D MAP=file -D PROGRAM=file -D OBJDUMP=objdump
#                      -P contents.cmake
#
# MAP is what the linker says it took: GNU ld's map, wasm-ld's --trace, or
# what lld for Windows read, as --verbose says (an archive by its path, then
# its members by the archive's name alone).
# Every object file it took, alone or as a member of an archive, is inside
# the program; a shared library is outside, used as the program names it
# (NEEDED).  Each is traced to its Debian package, or, under a directory
# holding a file SOURCE ("musl 1.2.3-1"), to the Debian source package that
# the release built it from (that directory's copyright is its notice), and
# written beside MAP:
#
#   person-card.contents  one line a file:  static|dynamic PACKAGE VERSION
#                         SOURCE SOURCE-VERSION NOTICE FILE, SOURCE being
#                         the source package that the code was built from
#                         (for a cross library, as its Built-Using says;
#                         for one that the release built, PACKAGE and
#                         VERSION are -) and NOTICE its copyright file
#   THIRD-PARTY-NOTICES   what the program holds of whom, each package's
#                         copyright file, the licences it points to in
#                         /usr/share/common-licenses and the licence files
#                         it ships

cmake_minimum_required(VERSION 3.25)
get_filename_component(dir ${MAP} DIRECTORY)
file(STRINGS ${MAP} lines)
set(files)
foreach(line IN LISTS lines)
  set(file "")
  string(REGEX REPLACE "^ld\\.lld[-0-9]*: Reading " "" line "${line}")
  if(line MATCHES "^(/[^ ()]+/)?([^/ ()]+\\.a)(\\(|$)")
    if(CMAKE_MATCH_1)
      set("archive${CMAKE_MATCH_2}" ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
    endif()
    if(CMAKE_MATCH_3)
      set(file ${archive${CMAKE_MATCH_2}})
    endif()
  elseif(line MATCHES "^(LOAD )?(/[^ ]+\\.o)$")
    set(file ${CMAKE_MATCH_2})
  elseif(line MATCHES "^(LOAD )?(/[^ ]+\\.so[.0-9]*)$")
    cmake_path(NORMAL_PATH CMAKE_MATCH_2 OUTPUT_VARIABLE file)
    list(APPEND shared ${file})
    continue()
  endif()
  if(file)
    cmake_path(NORMAL_PATH file)
    list(APPEND files "static ${file}")
  endif()
endforeach()
set(dump "")
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump)
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${dump}")
list(TRANSFORM needed REPLACE "NEEDED +" "")
foreach(file IN LISTS shared)
  get_filename_component(name ${file} NAME)
  if(name IN_LIST needed)
    list(APPEND files "dynamic ${file}")
  endif()
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)

# Which package owns each file.
set(paths ${files})
list(TRANSFORM paths REPLACE "^[a-z]+ " "")
execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/owner.sh ${paths} OUTPUT_VARIABLE owners)
string(REGEX MATCHALL "[^\n]+" owners "${owners}")
set(owning)
foreach(owner IN LISTS owners)
  string(FIND "${owner}" ": " at)
  string(SUBSTRING "${owner}" 0 ${at} package)
  math(EXPR at "${at} + 2")
  string(SUBSTRING "${owner}" ${at} -1 file)
  string(REGEX REPLACE ",.*" "" package "${package}")
  set("owner${file}" ${package})
  list(APPEND owning ${package})
endforeach()
# Each one's version, and the source package and version it was built from.
set(sources "")
if(owning)
  list(REMOVE_DUPLICATES owning)
  execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/source.sh ${owning} OUTPUT_VARIABLE sources
    COMMAND_ERROR_IS_FATAL ANY)
endif()
string(REGEX MATCHALL "[^\n]+" sources "${sources}")
foreach(line IN LISTS sources)
  string(REGEX MATCH "^([^ ]+) (.*)" line "${line}")
  set("source_of_${CMAKE_MATCH_1}" ${CMAKE_MATCH_2})
endforeach()

set(record "")
set(packages)
foreach(entry IN LISTS files)
  string(REGEX REPLACE " .*" "" link "${entry}")
  string(REGEX REPLACE "^[a-z]+ " "" file "${entry}")
  set(package "${owner${file}}")
  if(NOT package)
    # Built by the release from a source package.
    set(built ${file})
    while(NOT EXISTS ${built}/SOURCE AND NOT built STREQUAL "/")
      get_filename_component(built ${built} DIRECTORY)
    endwhile()
    if(NOT EXISTS ${built}/SOURCE)
      message(FATAL_ERROR "No Debian package owns ${file}")
    endif()
    file(STRINGS ${built}/SOURCE source LIMIT_COUNT 1)
    set(from "${link} - - ${source} ${built}/copyright")
  else()
    string(REGEX REPLACE ":.*" "" name ${package})
    set(from "${link} ${package} ${source_of_${package}} /usr/share/doc/${name}/copyright")
  endif()
  string(APPEND record "${from} ${file}\n")
  list(APPEND packages "${from}")
endforeach()
file(WRITE ${dir}/person-card.contents "${record}")

# The notices: first a list of what is inside, then the texts, in the
# packages' order, whatever the files' paths.
list(REMOVE_DUPLICATES packages)
list(SORT packages)
set(inside "")
set(outside "")
set(texts)
string(REGEX MATCHALL "[^\n]+" lines "${record}")
foreach(entry IN LISTS packages)
  set(names)
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${entry} " at)
    if(at EQUAL 0)
      get_filename_component(name "${line}" NAME)
      list(APPEND names ${name})
    endif()
  endforeach()
  string(REPLACE " " ";" entry "${entry}")
  list(POP_FRONT entry link package version source source_version notice)
  list(JOIN names ", " files)
  set(line "- ${source} ${source_version}, from the package ${package} ${version}: ${files}\n")
  if(link STREQUAL dynamic)
    string(APPEND outside "${line}")
    continue()
  elseif(package STREQUAL "-")
    string(APPEND inside "- ${source} ${source_version}, built by the release from that source package: ${files}\n")
    set("title${notice}" "${source} ${source_version}: debian/copyright")
    list(APPEND texts ${notice})
    continue()
  endif()
  string(APPEND inside "${line}")
  list(APPEND texts ${notice})
  file(READ ${notice} copyright)
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9]" common "${copyright}")
  list(APPEND texts ${common})
  execute_process(COMMAND dpkg -L ${package} OUTPUT_VARIABLE owned)
  string(REGEX MATCHALL "[^\n]*/(COPYRIGHT|LICENSE|COPYING)[^/\n]*" owned "${owned}")
  list(APPEND texts ${owned})
endforeach()
# A licence named twice (GPL is GPL-3) is given once.
set(unique)
foreach(text IN LISTS texts)
  file(REAL_PATH ${text} real)
  if(NOT real IN_LIST unique)
    list(APPEND unique ${real})
    list(APPEND kept ${text})
  endif()
endforeach()
set(texts ${kept})

set(notices "\
person-card is under the MIT licence (LICENSE). Its program also holds code
of others, linked into it statically, from these Debian packages (the
source package and its version, then the binary package and the files):

${inside}")
if(outside)
  string(APPEND notices "
It uses, linked dynamically from the system it runs on, and does not hold:

${outside}")
endif()
string(APPEND notices "
Their notices and licences follow, as the packages hold them.
")
foreach(text IN LISTS texts)
  file(READ ${text} body)
  if(NOT DEFINED "title${text}")
    set("title${text}" ${text})
  endif()
  string(APPEND notices "\n\n==== ${title${text}} ====\n\n${body}")
endforeach()
file(WRITE ${dir}/THIRD-PARTY-NOTICES "${notices}")
