# Runs the program once as a user would, in a fresh sandbox, and checks how it
# ended. Used by the program's CTest tests (src/Main/CMakeLists.txt):
#
#   cmake -DPROGRAM=veld2 -DBUNDLE=dir -DSANDBOX=dir [-DSETUP=what] [-DARGS=a|b]
#         [-DEXPECT_EXIT=0|failure] [-DEXPECT_OUTPUT=regex] [-DEXPECT_PNG=file]
#         [-DRELATIVE_PNG=ON] [-DEXPECT_SCENE=ON] [-DEXPECT_OVERLAY=ON]
#         -P run_program.cmake
#
# EXPECT_SCENE checks that the screenshot shows the demo's scene rather than
# a cleared screen (check_scene_png.py, with Debian's Python and Pillow);
# EXPECT_OVERLAY that it shows the statistics strip along its bottom
# (check_overlay_png.py).
#
# SETUP prepares the sandbox's bundle before the run: damaged-pak replaces
# meshes.pak with bytes that are no archive; macro writes a short macro
# "macro.txt"; macro-folder makes "macro.txt" a folder; macro-loop makes it a
# link to itself; device-iphone4 makes the host report the machine of an
# iPhone 4 through the bundle's platform.cfg; locale-XX sets the user's
# language to XX there. Any sanitizer report in the output fails the run,
# whatever the exit status, and so does a setting the demo's content lacks.
cmake_minimum_required(VERSION 3.20)

foreach(required PROGRAM BUNDLE SANDBOX)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "run_program: ${required} is not set")
    endif()
endforeach()
string(REPLACE "|" ";" ARGS "${ARGS}")
if(NOT DEFINED EXPECT_EXIT)
    set(EXPECT_EXIT 0)
endif()

# A fresh sandbox for every run: nothing of an earlier run is seen.
file(REMOVE_RECURSE ${SANDBOX})
file(MAKE_DIRECTORY ${SANDBOX})
file(COPY ${BUNDLE} DESTINATION ${SANDBOX})
get_filename_component(bundle_name ${BUNDLE} NAME)
set(app ${SANDBOX}/${bundle_name})

if(SETUP STREQUAL "damaged-pak")
    file(WRITE ${app}/meshes.pak "this is no archive: it has no directory\n")
elseif(SETUP STREQUAL "macro")
    file(WRITE ${app}/macro.txt "start 95 started\nwait 99 3\nlater 95 finished\nend 91\n")
elseif(SETUP STREQUAL "macro-folder")
    file(MAKE_DIRECTORY ${app}/macro.txt)
elseif(SETUP STREQUAL "macro-loop")
    file(CREATE_LINK macro.txt ${app}/macro.txt SYMBOLIC)
elseif(SETUP STREQUAL "device-iphone4")
    file(APPEND ${app}/platform.cfg "hw.machine = iPhone3,1\n")
elseif(SETUP MATCHES "^locale-([a-z][a-z])$")
    file(APPEND ${app}/platform.cfg "locale.language = ${CMAKE_MATCH_1}\n")
elseif(DEFINED SETUP AND NOT SETUP STREQUAL "")
    message(FATAL_ERROR "run_program: unknown SETUP ${SETUP}")
endif()

set(png "")
if(DEFINED EXPECT_PNG)
    set(png ${SANDBOX}/${EXPECT_PNG})
    if(RELATIVE_PNG)
        # Started in the sandbox with a relative path: the file must land
        # there, wherever the program itself works.
        list(APPEND ARGS --screenshot ${EXPECT_PNG})
    else()
        list(APPEND ARGS --screenshot ${png})
    endif()
endif()

execute_process(
    COMMAND ${PROGRAM} --sandbox ${SANDBOX} ${ARGS}
    WORKING_DIRECTORY ${SANDBOX}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    TIMEOUT 120)
message("${output}")

if(output MATCHES "(AddressSanitizer|LeakSanitizer|ThreadSanitizer|UndefinedBehaviorSanitizer|runtime error:)")
    message(FATAL_ERROR "run_program: a sanitizer reported a fault (${CMAKE_MATCH_1})")
endif()
if(output MATCHES "settings: DeviceProfile group Device has no \"([^\"]*)\"")
    message(FATAL_ERROR "run_program: the demo's settings lack \"${CMAKE_MATCH_1}\"")
endif()
if(EXPECT_EXIT STREQUAL "failure")
    if(status STREQUAL "0" OR NOT status MATCHES "^[0-9]+$")
        message(FATAL_ERROR "run_program: expected a failure status, got '${status}'")
    endif()
elseif(NOT status STREQUAL EXPECT_EXIT)
    message(FATAL_ERROR "run_program: expected exit status ${EXPECT_EXIT}, got '${status}'")
endif()
if(DEFINED EXPECT_OUTPUT AND NOT output MATCHES "${EXPECT_OUTPUT}")
    message(FATAL_ERROR "run_program: the output does not match '${EXPECT_OUTPUT}'")
endif()
if(png)
    if(NOT EXISTS ${png})
        message(FATAL_ERROR "run_program: no screenshot at ${png}")
    endif()
    file(READ ${png} signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        message(FATAL_ERROR "run_program: ${png} is not a PNG (starts with ${signature})")
    endif()
    if(EXPECT_SCENE)
        execute_process(
            COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_scene_png.py ${png}
            RESULT_VARIABLE scene_status
            OUTPUT_VARIABLE scene_output
            ERROR_VARIABLE scene_output)
        message("${scene_output}")
        if(NOT scene_status STREQUAL "0")
            message(FATAL_ERROR "run_program: the screenshot does not show the scene")
        endif()
    endif()
    if(EXPECT_OVERLAY)
        execute_process(
            COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_overlay_png.py ${png}
            RESULT_VARIABLE overlay_status
            OUTPUT_VARIABLE overlay_output
            ERROR_VARIABLE overlay_output)
        message("${overlay_output}")
        if(NOT overlay_status STREQUAL "0")
            message(FATAL_ERROR "run_program: the screenshot does not show the statistics strip")
        endif()
    endif()
endif()
