# Script mode: MODSIM is the modsim program. "--help" prints the module types
# and exits 0; a model number no table knows is refused with status 2.
execute_process(COMMAND ${MODSIM} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "x094 +1094 2094 3094 5094")
  message(FATAL_ERROR "modsim --help: status ${rc}, output:\n${out}")
endif()
execute_process(COMMAND ${MODSIM} --dir unused --module 1:01:24094 RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "24094")
  message(FATAL_ERROR "modsim --module 1:01:24094: status ${rc}, message:\n${err}")
endif()
