# Script mode: FAULT_MIX is the fault_mix program. "--help" prints the usage
# with every option; an unknown option, an option without its value and a
# bad value are each named on standard error, with status 2 and what the
# option takes.
execute_process(COMMAND ${FAULT_MIX} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "usage: fault_mix .*\\[--trace FROM:TO\\]")
  message(FATAL_ERROR "fault_mix --help: status ${rc}, output:\n${out}")
endif()

# refused(SAYS ARG...): fault_mix with ARGs exits 2 saying SAYS, then its usage.
function(refused says)
  execute_process(COMMAND ${FAULT_MIX} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^fault_mix: ${says}[^\n]*\nusage: fault_mix")
    message(FATAL_ERROR "fault_mix ${ARGN}: status ${rc}, message:\n${err}")
  endif()
endfunction()
refused("unknown option --bogus" --bogus)
refused("unknown option --bogus" --seconds 5 --bogus 1)
refused("--seconds needs a value: a number of seconds above 0" --seconds)
refused("bad value abc for --seconds: it takes a number of seconds above 0" --seconds abc)
refused("bad value 2 for --rate: it takes a share of the commands from 0 to 1" --rate 2)
refused("bad value 1:2x for --module: it takes COM:AA" --module 1:2x)
refused("bad value 3:1 for --trace: it takes FROM:TO" --trace 3:1)
refused("bad value silent,nope for --faults: it takes fault kinds, comma-separated, of silent,"
        --faults silent,nope)
refused("bad value 1:02:9:3 for --silent: it takes COM:AA:FROM:TO" --silent 1:02:9:3)
refused("bad value 1:05:1:2 for --silent: it takes COM:AA:FROM:TO.*; none is at 1:05"
        --silent 1:05:1:2)
refused("bad value 1:02:60:2500 for --comes-up: it takes COM:AA:AT\\[:LATEMS\\]"
        --comes-up 1:02:60:2500)
refused("bad value 5,3 for --windows: it takes S\\[,S...\\]" --windows 5,3)
refused("bad value 1000 for --away-ms: it takes a whole number of ms from 1001" --away-ms 1000)
refused("bad value XX02 for --brand: it takes QARL or XX04" --brand XX02)
refused("bad value all for --read: it takes channels or whole" --read all)
refused("--read whole takes --brand QARL" --read whole --brand XX04)
