# run(COMMAND ARG...) runs a command, in the directory `here` where the
# caller has set one, and stops the whole script if it fails.
function(run)
  if(here)
    set(in WORKING_DIRECTORY ${here})
  endif()
  execute_process(COMMAND ${ARGN} ${in} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
