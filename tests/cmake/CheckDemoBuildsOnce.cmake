# Script mode: SOURCE is the source tree, WORK a scratch folder. demo/run.sh
# sets up, configures and builds once, and its 3K and 24K demos run on that
# build; each of those on its own does the three steps itself. The demo runs
# from a copy whose set-up, configure and build scripts only note that they
# were called, and whose programs are stand-ins: a simulator that makes the
# ports and waits to be stopped, a host that writes an empty table.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE}/demo DESTINATION ${WORK})
set(calls ${WORK}/calls.txt)

# stub(PATH TEXT): an executable shell script at WORK/PATH.
function(stub path text)
  file(WRITE ${WORK}/${path} "#!/bin/sh\n${text}\n")
  file(CHMOD ${WORK}/${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
stub(scripts/setup.sh "echo setup >>${calls}")
stub(scripts/configure.sh "echo configure \"$@\" >>${calls}")
stub(scripts/build-tools.sh "echo build \"$@\" >>${calls}")
stub(build/plain/modsim/modsim "mkdir -p \"$2\" && touch \"$2/COM1\" \"$2/COM2\"
trap 'kill $!; exit 0' TERM
sleep 60 & wait")
stub(build/plain/vnxhost/vnxhost
     "while [ $# -gt 0 ]; do [ \"$1\" = --csv ] && echo time,value >\"$2\"; shift; done; exit 0")
file(MAKE_DIRECTORY ${WORK}/build/plain/plugins)
foreach(build 5K 3K 24K)
  file(TOUCH ${WORK}/build/plain/plugins/QarLink_${build}.so)
endforeach()

# Each case: the script, then the worksheets it runs.
set(cases "run.sh demo.vws demo_3k.vws demo_24k.vws" "run_3k.sh demo_3k.vws"
          "run_24k.sh demo_24k.vws")
foreach(case IN LISTS cases)
  string(REPLACE " " ";" sheets "${case}")
  list(POP_FRONT sheets script)
  file(WRITE ${calls} "")
  execute_process(COMMAND env -u VNX_COM_DIR -u VNX_DEMO_BUILT demo/${script} 0.1
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  file(READ ${calls} called)
  set(said "${out}${err}")
  if(NOT rc EQUAL 0 OR NOT called STREQUAL "setup\nconfigure plain\nbuild build/plain\n")
    message(FATAL_ERROR "demo/${script}: status ${rc}, called:\n${called}said:\n${said}")
  endif()
  foreach(sheet IN LISTS sheets)
    if(NOT said MATCHES "Running demo/${sheet} for 0.1 s")
      message(FATAL_ERROR "demo/${script} ran no demo/${sheet}:\n${said}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})
