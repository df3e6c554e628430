# Runs swf_list on an archive entry and compares its listing with the
# expected one; any difference, error output or failed exit fails the test.
execute_process(COMMAND ${PROGRAM} --archive ${ARCHIVE} ${ENTRY}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "swf_list exited with ${status}:\n${errors}")
endif()
if(NOT errors STREQUAL "")
    message(FATAL_ERROR "swf_list reported:\n${errors}")
endif()
file(READ ${GOLDEN} expected)
if(NOT listing STREQUAL expected)
    message(FATAL_ERROR "the listing differs from ${GOLDEN}:\n--- got\n${listing}--- expected\n${expected}")
endif()
