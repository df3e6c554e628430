# The manual describes the whole command line and every script.
#
#   cmake -DPROGRAM=veld2 -DSOURCE=source-folder -P check_docs.cmake
#
# Runs `PROGRAM --help` and takes every option it prints (--name and the
# single-dash -name forms). Each must be described in the prose of
# docs/*.md: the help itself stands word for word in docs/running.md as an
# indented block, so code blocks (indented or fenced) do not count as a
# description. Every program of scripts/ (a file starting with "#!") must be
# named, as scripts/NAME, in README.md or docs/*.md. The journey's wallet
# that docs/running.md gives (each "N at first" or "N once ...", then the
# second start's "must load N coins") must be the one journey_test.py checks
# step by step. Fails naming each option, script or figure that is wrong.

if(NOT DEFINED PROGRAM OR NOT DEFINED SOURCE)
    message(FATAL_ERROR "check_docs: usage: cmake -DPROGRAM=veld2 -DSOURCE=DIR -P check_docs.cmake")
endif()

execute_process(COMMAND ${PROGRAM} --help
                OUTPUT_VARIABLE help ERROR_VARIABLE help_error RESULT_VARIABLE status
                TIMEOUT 60)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "check_docs: ${PROGRAM} --help failed (${status}): ${help_error}")
endif()

# The options: the words of the help that start with a dash or two and a
# letter, once brackets, bars and punctuation are taken off.
set(words "${help}")
foreach(mark "[" "]" "|" "," "(" ")" ":" ";" "\t")
    string(REPLACE "${mark}" " " words "${words}")
endforeach()
string(REGEX REPLACE "[ \n]+" ";" words "${words}")
set(options)
foreach(word ${words})
    if(word MATCHES "^--?[A-Za-z][A-Za-z0-9-]*$")
        list(APPEND options "${word}")
    endif()
endforeach()
list(REMOVE_DUPLICATES options)
list(LENGTH options count)
if(count LESS 10)
    message(FATAL_ERROR "check_docs: only ${count} options found in the help:\n${help}")
endif()

# The prose of the docs pages, code blocks left out.
file(GLOB pages ${SOURCE}/docs/*.md)
if(NOT pages)
    message(FATAL_ERROR "check_docs: no pages in ${SOURCE}/docs")
endif()
set(prose "")
set(all_text "")
foreach(page ${pages})
    file(STRINGS ${page} lines)
    set(fenced OFF)
    foreach(line IN LISTS lines)
        string(APPEND all_text "${line}\n")
        if(line MATCHES "^[ ]*```")
            if(fenced)
                set(fenced OFF)
            else()
                set(fenced ON)
            endif()
            continue()
        endif()
        if(fenced OR line MATCHES "^(    |\t)")
            continue()
        endif()
        string(APPEND prose " ${line}\n")
    endforeach()
endforeach()

set(missing)
foreach(option ${options})
    # The option as a word of its own: not the start of a longer option.
    string(REGEX REPLACE "([][.*+?^$|()])" "\\\\\\1" pattern "${option}")
    if(NOT prose MATCHES "[^A-Za-z0-9-]${pattern}([^A-Za-z0-9-]|$)")
        list(APPEND missing "${option}")
    endif()
endforeach()

file(READ ${SOURCE}/README.md readme)
string(APPEND all_text "${readme}")
file(GLOB scripts RELATIVE ${SOURCE} ${SOURCE}/scripts/*)
set(missing_scripts)
foreach(script ${scripts})
    file(STRINGS ${SOURCE}/${script} first LIMIT_COUNT 1)
    if(NOT first MATCHES "^#!")
        continue()
    endif()
    string(REGEX REPLACE "([][.*+?^$|()])" "\\\\\\1" pattern "${script}")
    if(NOT all_text MATCHES "${pattern}([^A-Za-z0-9_.-]|$)")
        list(APPEND missing_scripts "${script}")
    endif()
endforeach()

# The journey's wallet: the test's steps give (report, wallet, ...); the
# page names each new figure once, in order.
file(READ ${SOURCE}/src/Main/tests/journey_test.py journey)
set(wallet_problem "")
string(REGEX MATCH "FIRST_STEPS = \\[[^]]*\\]" first_steps "${journey}")
string(REGEX MATCH "SECOND_STEPS = \\[[^]]*\\]" second_steps "${journey}")
string(REGEX MATCHALL "\\(\"step_[a-z_]+\", [0-9]+" first_walls "${first_steps}")
string(REGEX MATCH "\\(\"step_[a-z_]+\", [0-9]+" second_wall "${second_steps}")
set(test_wallet)
set(last "")
foreach(step ${first_walls})
    string(REGEX REPLACE ".*, " "" coins "${step}")
    if(NOT coins STREQUAL last)
        list(APPEND test_wallet ${coins})
        set(last ${coins})
    endif()
endforeach()
string(REGEX REPLACE ".*, " "" second_coins "${second_wall}")
file(READ ${SOURCE}/docs/running.md running)
string(REGEX REPLACE "[ \n]+" " " running "${running}")
string(REGEX MATCH "its last \"\\[economy\\]\" line: [^;]*;" docs_span "${running}")
string(REGEX MATCHALL "[0-9]+ (at first|once)" docs_figures "${docs_span}")
set(docs_wallet)
foreach(figure ${docs_figures})
    string(REGEX REPLACE " .*" "" figure "${figure}")
    list(APPEND docs_wallet ${figure})
endforeach()
list(LENGTH test_wallet wallet_count)
if(wallet_count LESS 3 OR second_coins STREQUAL "")
    set(wallet_problem "journey_test.py's FIRST_STEPS and SECOND_STEPS could not be read")
elseif(NOT docs_wallet STREQUAL test_wallet)
    set(wallet_problem "docs/running.md gives the journey's wallet as \"${docs_wallet}\", journey_test.py as \"${test_wallet}\"")
elseif(NOT running MATCHES "The second start must load ${second_coins} coins")
    set(wallet_problem "docs/running.md does not say the second start loads ${second_coins} coins (journey_test.py)")
endif()

set(report "")
if(wallet_problem)
    string(APPEND report "${wallet_problem}\n")
endif()
if(missing)
    list(JOIN missing "\n  " names)
    string(APPEND report "options that veld2 --help prints and no docs/*.md page describes (outside code blocks):\n  ${names}\n")
endif()
if(missing_scripts)
    list(JOIN missing_scripts "\n  " names)
    string(APPEND report "scripts that neither README.md nor docs/*.md names:\n  ${names}\n")
endif()
if(report)
    message(FATAL_ERROR "check_docs: ${report}")
endif()
message(STATUS "check_docs: ${count} options, every script and the journey's wallet described")
