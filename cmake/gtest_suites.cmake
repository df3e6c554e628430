# Lists the suites of a GoogleTest program (run after it is linked) and writes
# one CTest test per suite (KQ_TEST_REGISTRATION suite), so that the tests of
# a suite share one process: its start-up (the sanitizers' set-up, the GL
# driver's loading) is paid once per suite instead of once per test.
#   -D TEST_EXECUTABLE=path -D OUTPUT=file -D LABEL=label -D ENVIRONMENT=VAR=value
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed: ${result}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
    # Suite lines start in the first column and end their name with a dot
    # (typed and parameterised suites may add a comment after it).
    if(line MATCHES "^([^ #][^ ]*)\\.")
        set(suite "${CMAKE_MATCH_1}")
        string(APPEND content
               "add_test([=[${suite}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
               "set_tests_properties([=[${suite}]=] PROPERTIES LABELS [=[${LABEL}]=] TIMEOUT 300 "
               "ENVIRONMENT [=[${ENVIRONMENT}]=])\n")
    endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
