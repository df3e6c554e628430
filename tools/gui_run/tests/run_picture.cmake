# Draws the test picture with gui_run on the API given and compares it with
# the golden picture (compare_png.py).
execute_process(COMMAND ${PROGRAM} --picture ${API} ${OUT} ${FONT_FOLDER} ${FONT}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "gui_run --picture ${API} failed (${status}):\n${errors}")
endif()
execute_process(COMMAND /usr/bin/python3 ${COMPARE} ${OUT} ${GOLDEN}
                RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${output}")
endif()
