# Runs PROGRAM with ARGS (a command line, split as a shell would) and
# compares its output with GOLDEN; any difference, error output or failed
# exit fails the test. Shared by the swf_list and swf_run program tests.
separate_arguments(args UNIX_COMMAND "${ARGS}")
get_filename_component(name ${PROGRAM} NAME)
execute_process(COMMAND ${PROGRAM} ${args}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} exited with ${status}:\n${errors}")
endif()
if(NOT errors STREQUAL "")
    message(FATAL_ERROR "${name} reported:\n${errors}")
endif()
file(READ ${GOLDEN} expected)
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "the output differs from ${GOLDEN}:\n--- got\n${output}--- expected\n${expected}")
endif()
