# Runs swf_run on a movie and compares its output with the expected trace;
# any difference, error output or failed exit fails the test.
execute_process(COMMAND ${PROGRAM} --frames ${FRAMES} ${MOVIE}
                OUTPUT_VARIABLE trace ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "swf_run exited with ${status}:\n${errors}")
endif()
if(NOT errors STREQUAL "")
    message(FATAL_ERROR "swf_run reported:\n${errors}")
endif()
file(READ ${GOLDEN} expected)
if(NOT trace STREQUAL expected)
    message(FATAL_ERROR "the trace differs from ${GOLDEN}:\n--- got\n${trace}--- expected\n${expected}")
endif()
