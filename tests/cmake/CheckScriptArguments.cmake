# Script mode: SOURCE is the source tree, WORK a scratch folder. The demo
# scripts and scripts/soak.sh refuse a bad SECONDS or WORKSHEET, and
# scripts/fuzz.sh a bad SECONDS or an unknown target, with status 2 before
# set-up and build. They run from a copy that lacks scripts/setup.sh:
# one that went on to set up would fail there with another status, and never
# start a build.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/scripts ${WORK}/com)
# The scripts name paths from where they run: WORK as the system spells it,
# however the checkout was reached (a link in its path, say).
file(REAL_PATH ${WORK} WORK)
file(COPY ${SOURCE}/demo DESTINATION ${WORK})
file(COPY ${SOURCE}/scripts/soak.sh ${SOURCE}/scripts/fuzz.sh ${SOURCE}/scripts/test.sh
     ${SOURCE}/scripts/check-format.sh DESTINATION ${WORK}/scripts)

# expect(STATUS SAYS [VNX_COM_DIR=DIR] SCRIPT ARG...): the script exits with
# STATUS, saying SAYS (the very text) on standard error. A failure names
# what differed.
function(expect status says)
  execute_process(COMMAND env -u VNX_COM_DIR -u VNX_BUILD_DIR -u VNX_DEMO_BUILT PWD=${WORK}
                          ${ARGN}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err
                  OUTPUT_VARIABLE out)
  set(wrong "")
  if(NOT rc EQUAL status)
    string(APPEND wrong "exit status ${rc}, not ${status}; ")
  endif()
  string(FIND "${err}" "${says}" at)
  if(at EQUAL -1)
    string(APPEND wrong "standard error lacks \"${says}\"; ")
  endif()
  if(wrong)
    message(FATAL_ERROR "${ARGN}: ${wrong}it said:\n${out}${err}")
  endif()
endfunction()

set(seconds_wanted "SECONDS is a number of seconds above 0, not")
expect(2 "${seconds_wanted} \"abc\"" demo/run.sh abc)
expect(2 "${seconds_wanted} \"0.0\"" demo/run_3k.sh 0.0)
expect(2 "${seconds_wanted} \"-1\"" demo/run_24k.sh -1)
expect(2 "${seconds_wanted} \"1e3\"" VNX_COM_DIR=com demo/run.sh 1e3 demo/demo.vws)
expect(2 "demo: no worksheet ${WORK}/nofile.vws" VNX_COM_DIR=com demo/run.sh 5 nofile.vws)
expect(2 "name the worksheet to run on them" VNX_COM_DIR=com demo/run_3k.sh 5)
expect(2 "whole number of seconds above 0, not \"abc\"" scripts/soak.sh abc)
expect(2 "whole number of seconds above 0, not \"2.5\"" scripts/soak.sh 2.5)
expect(2 "no target nosuchtarget; the targets are reply_decoders framing bus_order"
       scripts/fuzz.sh 5 framing nosuchtarget)
expect(2 "fuzz: SECONDS is a whole number of seconds above 0, not \"abc\"" scripts/fuzz.sh abc)
expect(2 "not \"framing\"\nfuzz: a target comes after SECONDS: scripts/fuzz.sh 60 framing"
       scripts/fuzz.sh framing)
foreach(script test check-format)
  foreach(help --help -h)
    execute_process(COMMAND scripts/${script}.sh ${help} WORKING_DIRECTORY ${WORK}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(wrong "")
    if(NOT rc EQUAL 0)
      string(APPEND wrong "exit status ${rc}, not 0; ")
    endif()
    if(NOT out MATCHES "^usage: scripts/${script}.sh\n")
      string(APPEND wrong "standard output does not begin with its usage; ")
    endif()
    if(out MATCHES "checking")
      string(APPEND wrong "it went on to check; ")
    endif()
    if(NOT err STREQUAL "")
      string(APPEND wrong "it wrote to standard error; ")
    endif()
    if(wrong)
      message(FATAL_ERROR "${script}.sh ${help}: ${wrong}it said:\n${out}${err}")
    endif()
  endforeach()
endforeach()
expect(2 "test: unknown argument \"plain\"" scripts/test.sh plain)
expect(2 "check-format: unknown argument \"--fix\"" scripts/check-format.sh --fix)
# Good arguments pass the check and reach the missing set-up.
expect(127 "setup.sh" demo/run.sh .5)
expect(127 "setup.sh" VNX_COM_DIR=com demo/run_24k.sh 3 demo/demo_24k.vws)
expect(127 "setup.sh" scripts/soak.sh 08)
expect(127 "setup.sh" scripts/fuzz.sh 5 framing worksheet_24k)
file(REMOVE_RECURSE ${WORK})
