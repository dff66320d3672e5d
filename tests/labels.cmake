# Every test carries one of the labels unit, e2e, fuzz or faults.  The list
# is read from a folder of its own whose test file takes in the build's, so
# that the listing writes its logs there and never over those of the ctest
# run this test belongs to.
#   cmake -DBUILD=<build folder> -DLIST=<folder for the listing> -P labels.cmake
file(MAKE_DIRECTORY ${LIST})
file(WRITE ${LIST}/CTestTestfile.cmake "subdirs(\"${BUILD}\")\n")
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N WORKING_DIRECTORY ${LIST}
                OUTPUT_VARIABLE all RESULT_VARIABLE rc)
string(REGEX MATCH "Total Tests: ([0-9]+)" total "${all}")
if(NOT rc EQUAL 0 OR NOT total OR CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "the build's tests could not be listed (${rc}):\n${all}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N -LE "^(unit|e2e|fuzz|faults)$"
                WORKING_DIRECTORY ${LIST} OUTPUT_VARIABLE unlabelled RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT unlabelled MATCHES "Total Tests: 0\n")
  message(FATAL_ERROR "tests without a label:\n${unlabelled}")
endif()
