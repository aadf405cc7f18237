# run([IN DIR] COMMAND ARG...) runs a command, in the directory DIR if
# given, and stops the whole script if it fails.
function(run)
  set(in)
  if(ARGV0 STREQUAL "IN")
    list(POP_FRONT ARGN in dir)
    set(in WORKING_DIRECTORY ${dir})
  endif()
  execute_process(COMMAND ${ARGN} ${in} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# row(TABLE NAME COLUMN...) sets each COLUMN to its value in the row NAME
# of the table packaging/TABLE.
function(row table name)
  execute_process(COMMAND sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../packaging/rows ${table} name ${ARGN}
    OUTPUT_VARIABLE rows COMMAND_ERROR_IS_FATAL ANY)
  if(NOT rows MATCHES "(^|\n)${name} ([^\n]*)")
    message(FATAL_ERROR "packaging/${table} has no row ${name}")
  endif()
  string(REPLACE " " ";" values "${CMAKE_MATCH_2}")
  foreach(column IN LISTS ARGN)
    list(POP_FRONT values value)
    set(${column} ${value} PARENT_SCOPE)
  endforeach()
endfunction()
