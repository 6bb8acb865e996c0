# Script mode: asks the test binary TEST_EXECUTABLE for its tests and writes
# to CTEST_FILE one test per suite, TEST_PREFIX before its name, run in
# TEST_WORKING_DIR. A sanitized binary under the emulator on a busy machine
# takes its time only to start: the time-out guards against a hang.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}" TIMEOUT 300
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests: status ${rc}\n${listing}")
endif()
# A suite's line is its name and a dot, unindented; its tests follow indented.
string(REGEX MATCHALL "\n[A-Za-z_][A-Za-z0-9_/]*\\." suites "\n${listing}")
list(REMOVE_DUPLICATES suites)
if(NOT suites)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests:\n${listing}")
endif()
set(script "")
foreach(line IN LISTS suites)
  string(REGEX REPLACE "^\n(.*)\\.$" "\\1" suite "${line}")
  string(APPEND script
         "add_test([=[${TEST_PREFIX}${suite}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
         "set_tests_properties([=[${TEST_PREFIX}${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${TEST_WORKING_DIR}]=])\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
