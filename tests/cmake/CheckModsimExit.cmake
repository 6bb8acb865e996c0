# Script mode: MODSIM is the modsim program. "--help" prints the module types
# and exits 0; a wrong argument (a model number no table knows, a bad number,
# an unknown option) is named on standard error with status 2.
execute_process(COMMAND ${MODSIM} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "x094 +1094 2094 3094 5094")
  message(FATAL_ERROR "modsim --help: status ${rc}, output:\n${out}")
endif()

# refused(SAYS ARG...): modsim with a module and ARGs exits 2 saying SAYS.
function(refused says)
  execute_process(COMMAND ${MODSIM} --dir unused --module 1:02:5019 ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "${says}")
    message(FATAL_ERROR "modsim ${ARGN}: status ${rc}, message:\n${err}")
  endif()
endfunction()
refused("24094" --module 1:01:24094)
refused("--baud 0: the rate" --baud 0)
refused("unknown option --bogus" --bogus)
refused("--away-ms 1000: the time is a whole number of ms, 1001 to" --away-ms 1000)
refused("--silent 1:03:1:2: no module placed there" --silent 1:03:1:2)
refused("--comes-up 1:02:3:2001: LATEMS is a whole number of ms from 0 to 2000"
        --comes-up 1:02:3:2001)

# A folder where no port can be made: the reason is named, status 1.
execute_process(COMMAND ${MODSIM} --dir /nonexistent-modsim-folder/x --module 1:02:5019
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES
   "cannot make COM1 in /nonexistent-modsim-folder/x: No such file or directory")
  message(FATAL_ERROR "modsim --dir /nonexistent-modsim-folder/x: status ${rc}, message:\n${err}")
endif()
