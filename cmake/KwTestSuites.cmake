# Run by ctest before the tests (see kw_test): one ctest test per GoogleTest suite of a test program.
# A suite runs in one process, so its tests share the program's start and the peers it starts once;
# starting the sanitizer build of a program for every single test cost more than most tests.
#
# Variables: TEST_EXECUTABLE, TEST_WORKING_DIR, CTEST_FILE (written), LABEL, TIMEOUT (seconds a
# test), ENVIRONMENT (one NAME=VALUE), LOCK and LOCKED_SUITES (the suites matching the regular
# expression LOCKED_SUITES hold the resource lock LOCK; both may be empty).

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0 "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 120
  RESULT_VARIABLE result
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Cannot list the tests of ${TEST_EXECUTABLE} (${result}):\n${listing}\n${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(counts "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(suite AND line MATCHES "^  [^ ]")
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  math(EXPR timeout "${TIMEOUT} * ${count_${suite}}")
  if(timeout GREATER 3600)
    set(timeout 3600)
  endif()
  string(APPEND script
    "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " LABELS [==[${LABEL}]==] TIMEOUT ${timeout} ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
  if(LOCK AND suite MATCHES "${LOCKED_SUITES}")
    string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES RESOURCE_LOCK [==[${LOCK}]==])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
