# Draws a test picture with gui_run on the API given and compares it with
# the golden picture (compare_png.py).
# WIDGETS set draws the all-widget tiles instead; EFFECTS is the folder of
# the built-in effects file, which ES 1.1 draws with.
if(WIDGETS)
    set(arguments --widgets ${API} ${OUT})
else()
    set(arguments --picture ${API} ${OUT} ${FONT_FOLDER} ${FONT})
endif()
if(API STREQUAL "es1")
    list(APPEND arguments ${EFFECTS})
endif()
execute_process(COMMAND ${PROGRAM} ${arguments} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "gui_run --picture ${API} failed (${status}):\n${errors}")
endif()
execute_process(COMMAND /usr/bin/python3 ${COMPARE} ${OUT} ${GOLDEN}
                RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${output}")
endif()
