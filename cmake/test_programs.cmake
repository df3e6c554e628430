# The test programs that take long run whole, with the wall seconds each took
# as one CTest test in the AddressSanitizer build (RelWithDebInfo, `ctest
# --parallel 3` on three cores of a loaded machine). A program not listed
# takes some five seconds or less and counts as five.
set(KQ_TEST_PROGRAM_SECONDS
    tests_src_modules_online_threads 49
    nimbra_tests 39
    game_application_tests 25
    tests_src_modules_menus 22
    tests_externals_in_app_purchase_threads 18
    game_hud_tests 17
    sonmo_tests 16
    kqf_tests 12
    in_game_browser_tests 9
    popups_lib_tests 8
    vertix_video_tests 7
    tests_externals_kqsociallib_threads 7
    kqwebtools_tests 7
    tests_engine_scene 7
)

# kq_test_program_timing(PROGRAM TIMEOUT_VAR COST_VAR): the CTest timeout and
# cost of a test program run whole. The timeout is ten times the measured
# time (a two-core machine running other tests beside it is several times
# slower), never below the 300 s a suite had on its own, and three times that
# again under ThreadSanitizer, which runs the same code several times slower
# than AddressSanitizer; a hang still ends in it. The cost is in the program
# runs' unit (frames at 60 Hz), so that CTest starts the long programs among
# the long runs rather than leave one running alone at the end.
function(kq_test_program_timing program timeout_var cost_var)
    set(seconds 5)
    list(FIND KQ_TEST_PROGRAM_SECONDS ${program} at)
    if(at GREATER_EQUAL 0)
        math(EXPR at "${at} + 1")
        list(GET KQ_TEST_PROGRAM_SECONDS ${at} seconds)
    endif()
    math(EXPR timeout "${seconds} * 10")
    if(timeout LESS 300)
        set(timeout 300)
    endif()
    if(KQ_SANITIZE STREQUAL "thread")
        math(EXPR timeout "${timeout} * 3")
    endif()
    math(EXPR cost "${seconds} * 60")
    set(${timeout_var} ${timeout} PARENT_SCOPE)
    set(${cost_var} ${cost} PARENT_SCOPE)
endfunction()
