# Helpers shared by every library's CMakeLists.txt.

set(KQ_WARNINGS -Wall -Wextra)
set(KQ_SANITIZER_OPTIONS ${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.cpp)
set(KQ_TEST_ENVIRONMENT_SOURCE ${CMAKE_CURRENT_LIST_DIR}/test_environment.cpp)
# Test support shared by the tests, fuzzers and benchmarks of every library (temp_sandbox.h).
set(KQ_TEST_SUPPORT ${PROJECT_SOURCE_DIR}/platform/tests/support)
# The engine's test support, reachable from every test program: the logger that
# keeps the lines the engine logs (capturing_logger.h).
set(KQ_ENGINE_TEST_SUPPORT ${PROJECT_SOURCE_DIR}/engine/core/tests)

# Tests keep their temporary files in the build folder, not in the shared /tmp:
# every test gets TMPDIR pointing here. Other add_test() calls use
# KQ_TEST_ENVIRONMENT as their ENVIRONMENT property.
set(KQ_TEST_TMPDIR ${PROJECT_BINARY_DIR}/tmp)
set(KQ_TEST_ENVIRONMENT "TMPDIR=${KQ_TEST_TMPDIR}")
file(MAKE_DIRECTORY ${KQ_TEST_TMPDIR})

# Compile time. A unity build compiles a library's sources in batches, so that
# the standard and third-party headers are parsed once per batch instead of
# once per file; the sources keep their anonymous-namespace names distinct for
# it. A source that cannot share a batch gets SKIP_UNITY_BUILD_INCLUSION.
option(KQ_UNITY "Compile libraries and test programs in batches of sources" ON)
# Batches of up to some 24 sources: a library's sources share most of their
# headers and inline code, and each batch parsed and optimised them again; a
# whole library of 50 sources in one batch would be a job of a minute that a
# two-core build may end on.
set(KQ_UNITY_BATCH_SIZE 24 CACHE STRING "Sources per unity batch of a library (0: all)")
# A test program's sources go in one batch (0: all of them): its unoptimised
# code compiles fast, and most of a batch's time was the library headers and
# GoogleTest templates each batch parsed and instantiated again.
set(KQ_TEST_UNITY_BATCH_SIZE 0 CACHE STRING "Sources per unity batch of a test program (0: all)")
# How a test program's tests become CTest tests. "program" (the default):
# the program runs whole as one CTest test named after it, all its suites in
# one process; a process per suite spent much of a short suite's time
# starting up and exiting (the sanitizers' set-up and exit scan, the GL
# driver's loading). "suite": one CTest test per GoogleTest suite, "case":
# one per test case (`ctest -R` picks a suite or a case then).
set(KQ_TEST_REGISTRATION "program" CACHE STRING
    "One CTest test per test program, suite or case: program, suite or case")
set_property(CACHE KQ_TEST_REGISTRATION PROPERTY STRINGS program suite case)
if(NOT KQ_TEST_REGISTRATION MATCHES "^(program|suite|case)$")
    message(FATAL_ERROR "KQ_TEST_REGISTRATION is program, suite or case, not ${KQ_TEST_REGISTRATION}")
endif()
set(KQ_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest_suites.cmake)
# The measured times of the programs that run long whole: their timeouts and
# the order CTest starts them in.
include(${CMAKE_CURRENT_LIST_DIR}/test_programs.cmake)
# The test programs share one precompiled header of GoogleTest and the
# standard library.
option(KQ_PCH "Precompiled GoogleTest and standard headers for the test programs" ON)

# Debug information: line tables are enough for symbolised sanitizer and
# debugger stack traces and cost far less to produce and link than full
# information ("full" brings variables and types back for a debugging session).
set(KQ_DEBUG_INFO "lines" CACHE STRING "Debug information with -g: lines or full")
if(KQ_DEBUG_INFO STREQUAL "lines")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gline-tables-only>)
    else()
        add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
    endif()
endif()
# The test programs' own code is compiled without optimisation: the libraries
# under test keep the build type's, and optimising the expanded test macros
# under the sanitizers was most of the build's time. Empty keeps the build
# type's optimisation for the tests as well.
set(KQ_TEST_OPTIMIZATION "-O0" CACHE STRING "Optimisation flag for the test programs' sources")
# No exceptions in the test programs either, as in the libraries: GoogleTest
# does without them (its assertions record failures, they never throw), and
# the landing pads every unoptimised scope with a destructor carried cost a
# test batch a seventh of its compile time.
set(KQ_TEST_COMPILE_OPTIONS ${KQ_WARNINGS} ${KQ_TEST_OPTIMIZATION} -fno-exceptions)
# With line tables (the default) the test programs' own code carries no debug
# information: a fifth of a test batch's compile time went into the line
# table of its unoptimised code. GoogleTest's failures name their file and
# line by themselves, and a sanitizer report still shows the test's functions
# by name and the libraries' frames with their lines; "full" gives the tests
# full information as well.
if(KQ_DEBUG_INFO STREQUAL "lines")
    list(APPEND KQ_TEST_COMPILE_OPTIONS $<$<CONFIG:Debug,RelWithDebInfo>:-g0>)
endif()
# Under AddressSanitizer the test programs' own code leaves out the
# UndefinedBehaviorSanitizer's checks, which the libraries under test keep:
# they cost a test batch two fifths of its compile time (the alignment, null
# and dynamic type checks around every expanded assertion), while the code
# they would check is the tests' own. AddressSanitizer stays, so that a test
# reading past what a library handed it is still caught.
option(KQ_TEST_UBSAN "The undefined-behaviour checks in the test programs' own code too" OFF)
if(KQ_SANITIZE STREQUAL "address" AND NOT KQ_TEST_UBSAN)
    list(APPEND KQ_TEST_COMPILE_OPTIONS -fno-sanitize=undefined)
endif()

# kq_unity(TARGET [BATCH_SIZE n]): batches the target's sources when
# KQ_UNITY is on, KQ_UNITY_BATCH_SIZE to a batch unless told otherwise.
# A library's batches are made even: its sources go into the number of
# batches nearest to count / KQ_UNITY_BATCH_SIZE, so that 30 sources make one
# batch rather than one of 24 and one of 6 (which parsed the library's
# headers again for a few files), and 50 make two of 25.
function(kq_unity name)
    cmake_parse_arguments(ARG "" "BATCH_SIZE" "" ${ARGN})
    if(NOT DEFINED ARG_BATCH_SIZE)
        set(ARG_BATCH_SIZE ${KQ_UNITY_BATCH_SIZE})
        get_target_property(sources ${name} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp|cxx)$")
        list(LENGTH sources count)
        if(ARG_BATCH_SIZE GREATER 0 AND count GREATER ARG_BATCH_SIZE)
            math(EXPR batches "(2 * ${count} + ${ARG_BATCH_SIZE}) / (2 * ${ARG_BATCH_SIZE})")
            math(EXPR ARG_BATCH_SIZE "(${count} + ${batches} - 1) / ${batches}")
        endif()
    endif()
    if(KQ_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                                                 UNITY_BUILD_BATCH_SIZE ${ARG_BATCH_SIZE})
    endif()
endfunction()

# The target whose precompiled header every test program reuses. The header
# holds only outside headers, which change with the system's packages alone.
function(kq_test_pch_holder)
    if(TARGET kq_test_pch)
        return()
    endif()
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/kq_test_pch.cpp
         CONTENT "// Holds the test programs' precompiled header.\n")
    add_library(kq_test_pch OBJECT ${PROJECT_BINARY_DIR}/kq_test_pch.cpp)
    target_compile_options(kq_test_pch PRIVATE ${KQ_TEST_COMPILE_OPTIONS})
    target_link_libraries(kq_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(kq_test_pch PRIVATE
        <gmock/gmock.h>
        <gtest/gtest.h>
        <algorithm>
        <atomic>
        <chrono>
        <cstdint>
        <cstdio>
        <cstdlib>
        <cstring>
        <filesystem>
        <fstream>
        <functional>
        <map>
        <memory>
        <mutex>
        <sstream>
        <string>
        <string_view>
        <thread>
        <vector>)
endfunction()

# The libraries share one precompiled header of the standard library
# (KQ_LIBRARY_PCH): parsing it again in each of some two hundred batches was a
# tenth of their compile time. A library whose options differ from the
# common ones (a floating-point switch) or which has C sources compiles
# without it, since a precompiled header serves only the options it was made
# with.
option(KQ_LIBRARY_PCH "Precompiled standard headers for the libraries and programs" ON)
set(KQ_LIBRARY_COMPILE_OPTIONS ${KQ_WARNINGS} -fno-exceptions)
# The frame limit of the plain build's libraries. Their code runs on threads
# of 64 KiB stacks (the online client's and the lobby's workers, the task
# system's workers, the update thread of update mode 3), where one
# function's read buffer of that size ended the process; the sanitizer
# build gives threads four times their stack and hid it. Such a thread
# keeps some 12 KiB of its stack for the thread-local data and the thread's
# own record, and the update thread used some 48 KiB of its stack (those
# 12 KiB included) in the game's boot, so the plain (Release) build refuses
# to compile a function whose frame passes KQ_FRAME_LIMIT bytes: a buffer
# of that size belongs on the heap or in the string it is read into. The
# libraries' other functions stay near 5 KiB; the largest frame, 9.3 KiB,
# is the online library's static set-up of its request table, which runs
# once on the main thread. The sanitizers' red zones swell the frames, so
# the check is the plain build's alone.
set(KQ_FRAME_LIMIT 12288 CACHE STRING "Largest stack frame of a library function in the plain build (0: no limit)")
if(KQ_SANITIZE STREQUAL "none" AND KQ_FRAME_LIMIT GREATER 0)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        list(APPEND KQ_LIBRARY_COMPILE_OPTIONS -Wframe-larger-than=${KQ_FRAME_LIMIT}
                                               -Werror=frame-larger-than)
    else()
        list(APPEND KQ_LIBRARY_COMPILE_OPTIONS -Werror=frame-larger-than=${KQ_FRAME_LIMIT})
    endif()
endif()

# kq_pch_holder(NAME OPTIONS...): a target whose precompiled header other
# targets reuse; like the test programs' one it holds only outside headers.
# OPTIONS are what it adds to the tree's options (the sanitizers), which
# must be the reusing targets' own.
function(kq_pch_holder name)
    if(TARGET ${name})
        return()
    endif()
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${name}.cpp
         CONTENT "// Holds a precompiled header of the standard library.\n")
    add_library(${name} OBJECT ${PROJECT_BINARY_DIR}/${name}.cpp)
    target_compile_options(${name} PRIVATE ${ARGN})
    target_precompile_headers(${name} PRIVATE
        <algorithm>
        <array>
        <atomic>
        <cmath>
        <cstddef>
        <cstdint>
        <cstdio>
        <cstdlib>
        <cstring>
        <fstream>
        <functional>
        <limits>
        <map>
        <memory>
        <mutex>
        <sstream>
        <string>
        <thread>
        <utility>
        <vector>)
endfunction()

# The libraries' holder: NAME, the further arguments the options it adds to
# the libraries' common ones.
function(kq_library_pch_holder name)
    kq_pch_holder(${name} ${KQ_LIBRARY_COMPILE_OPTIONS} ${ARGN})
endfunction()

# kq_has_c_sources(TARGET OUT): OUT is true when TARGET compiles C sources,
# which a C++ precompiled header cannot serve.
function(kq_has_c_sources name out)
    get_target_property(sources ${name} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.c$")
    if(sources)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Called once, when the whole tree is read: gives the precompiled header to
# every library that can take it, once their options are all set. The
# libraries with the fuzz coverage (kq_fuzz_coverage) share a second one made
# with it.
function(kq_library_pchs)
    get_property(libraries GLOBAL PROPERTY KQ_LIBRARIES)
    if(NOT libraries)
        return()
    endif()
    kq_library_pch_holder(kq_library_pch)
    # The holder's options are the tree's (sanitizers) and the libraries' own.
    get_target_property(common kq_library_pch COMPILE_OPTIONS)
    foreach(name ${libraries})
        get_target_property(options ${name} COMPILE_OPTIONS)
        if("${options}" STREQUAL "${common}")
            set(holder kq_library_pch)
        elseif(KQ_FUZZ AND "${options}" STREQUAL "${common};${KQ_FUZZ_COVERAGE}")
            set(holder kq_library_pch_fuzz)
            kq_library_pch_holder(kq_library_pch_fuzz ${KQ_FUZZ_COVERAGE})
        else()
            continue()
        endif()
        kq_has_c_sources(${name} has_c)
        if(has_c)
            continue()
        endif()
        set_target_properties(${name} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${holder})
    endforeach()
    kq_program_pchs()
endfunction()

# kq_tree_targets(DIR OUT): OUT receives every target defined in DIR and the
# folders below it.
function(kq_tree_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(folder ${folders})
        kq_tree_targets(${folder} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The programs' own sources (the content tools, the probes, the fuzz
# harnesses, the game's main) parse the standard library as the libraries'
# batches did: most of a small source's compile time, and nearly half of a
# fuzz harness batch's. A program whose own options are the libraries'
# reuses the libraries' precompiled header; programs that share other
# options share a holder of their own once there are enough of them to pay
# for it. Programs with a precompiled header already (the test programs) or
# with C sources keep what they have.
function(kq_program_pchs)
    kq_tree_targets(${PROJECT_SOURCE_DIR} targets)
    get_property(tree DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
    list(LENGTH tree tree_count)
    set(keys)
    foreach(name ${targets})
        get_target_property(type ${name} TYPE)
        if(NOT type STREQUAL "EXECUTABLE")
            continue()
        endif()
        get_target_property(reuse ${name} PRECOMPILE_HEADERS_REUSE_FROM)
        get_target_property(own_headers ${name} PRECOMPILE_HEADERS)
        if(reuse OR own_headers)
            continue()
        endif()
        kq_has_c_sources(${name} has_c)
        if(has_c)
            continue()
        endif()
        get_target_property(options ${name} COMPILE_OPTIONS)
        if(NOT options)
            set(options)
        endif()
        list(SUBLIST options 0 ${tree_count} head)
        if(NOT "${head}" STREQUAL "${tree}")
            continue()
        endif()
        list(SUBLIST options ${tree_count} -1 own)
        # Options that a directly linked target hands its users (pkg-config's
        # -pthread for Pango) are the program's too, and a precompiled header
        # made without them refuses to load: they join the holder's options
        # and its key.
        get_target_property(links ${name} LINK_LIBRARIES)
        if(NOT links)
            set(links)
        endif()
        foreach(link ${links})
            # pkg-config's imported targets are seen only in the folder that
            # made them; their options stay in the cache.
            if(link MATCHES "^PkgConfig::(.+)$")
                set(package ${CMAKE_MATCH_1})
                list(APPEND own $CACHE{${package}_CFLAGS_OTHER})
            elseif(TARGET ${link})
                get_target_property(handed ${link} INTERFACE_COMPILE_OPTIONS)
                if(handed)
                    list(APPEND own ${handed})
                endif()
            endif()
        endforeach()
        if("${own}" STREQUAL "${KQ_LIBRARY_COMPILE_OPTIONS}" AND TARGET kq_library_pch)
            set_target_properties(${name} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM kq_library_pch)
            continue()
        endif()
        string(MAKE_C_IDENTIFIER "${own}" key)
        string(TOLOWER "kq_program_pch${key}" key)
        string(REGEX REPLACE "_+" "_" key "${key}")
        if(NOT key IN_LIST keys)
            list(APPEND keys ${key})
            set(own_${key} "${own}")
            set(programs_${key})
        endif()
        list(APPEND programs_${key} ${name})
    endforeach()
    foreach(key ${keys})
        list(LENGTH programs_${key} count)
        # A holder costs about as much as three programs save.
        if(count LESS 3)
            continue()
        endif()
        kq_pch_holder(${key} ${own_${key}})
        set_target_properties(${programs_${key}} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${key})
    endforeach()
endfunction()

# Fuzz coverage. Only the libraries that some fuzz target links, directly or
# through other libraries, carry the coverage instrumentation: the others
# (the game's start-up and demo, the content tools' writers, the test fakes)
# are in no fuzz program, and instrumenting them cost a tenth of their
# compile time for nothing. The harnesses themselves compile with
# -fsanitize=fuzzer (kq_fuzz_program). Called once, when the whole tree is
# read, before the precompiled headers are given out.
set(KQ_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
function(kq_fuzz_coverage)
    get_property(pending GLOBAL PROPERTY KQ_FUZZ_LIBS)
    set(seen)
    while(pending)
        list(POP_FRONT pending item)
        # A static library's private dependencies are listed for its users
        # as $<LINK_ONLY:...>.
        if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
            set(item ${CMAKE_MATCH_1})
        endif()
        if(NOT TARGET ${item} OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            list(APPEND pending ${aliased})
            continue()
        endif()
        get_target_property(imported ${item} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(type ${item} TYPE)
        set(properties INTERFACE_LINK_LIBRARIES)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND properties LINK_LIBRARIES)
        endif()
        foreach(property ${properties})
            get_target_property(links ${item} ${property})
            if(links)
                list(APPEND pending ${links})
            endif()
        endforeach()
        if(type STREQUAL "STATIC_LIBRARY")
            set_property(TARGET ${item} APPEND PROPERTY COMPILE_OPTIONS ${KQ_FUZZ_COVERAGE})
        endif()
    endwhile()
endfunction()
if(KQ_FUZZ)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kq_fuzz_coverage)
endif()
if(KQ_LIBRARY_PCH)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kq_library_pchs)
endif()

# kq_library(NAME SOURCES... [PUBLIC_INCLUDE dir] )
# A static library of our own code: warnings on, no exceptions, no RTTI-free tricks.
function(kq_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_INCLUDE" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${KQ_LIBRARY_COMPILE_OPTIONS})
    kq_unity(${name})
    if(ARG_PUBLIC_INCLUDE)
        target_include_directories(${name} PUBLIC ${ARG_PUBLIC_INCLUDE})
    endif()
    set_property(GLOBAL APPEND PROPERTY KQ_LIBRARIES ${name})
endfunction()

# kq_tests(NAME SOURCES... LIBS... [LABEL label])
# LABEL "threads" marks the concurrency tests that the ThreadSanitizer build runs.
# Every test program becomes a CTest test (every suite or test case with
# KQ_TEST_REGISTRATION suite or case).
#
# The test programs of one folder share one executable (KQ_TEST_SHARED_PROGRAMS):
# each program's sources compiled apart parsed and instantiated the same
# library headers and GoogleTest templates again, which was most of their
# compile time. NAME stays a target of its own, an object library of no code
# that carries what the folder's CMakeLists.txt sets on it afterwards
# (target_include_directories, target_compile_definitions,
# target_link_libraries, add_dependencies); at the end of the folder the
# programs that can share an executable are put together
# (kq_test_executables): those with the same LABEL, the same compile options
# and the same definitions without a value (switches such as
# VERTIX_TEST_GLES2, which select what the sources test). Definitions with a
# value (data folders) are merged; one name with two values is an error.
# Their sources then compile in one unity batch, so that file-local names
# (anonymous namespaces, `static`) must differ across the folder's test
# sources, and their suite names across the folder's programs. A program
# whose sources change the whole process (an ES 2.0 context forced at
# start-up) compiles with a switch of its own, which keeps it apart.
# Building NAME builds the executable its tests went into.
option(KQ_TEST_SHARED_PROGRAMS "The test programs of one folder share one executable" ON)

function(kq_tests name)
    if(NOT KQ_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
    if(NOT KQ_TEST_SHARED_PROGRAMS)
        if(NOT ARG_LABEL)
            set(ARG_LABEL ${name})
        endif()
        kq_test_executable(${name} ${name} "${ARG_LABEL}" "${ARG_SOURCES}")
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
        return()
    endif()
    set(sources)
    foreach(source ${ARG_SOURCES})
        get_filename_component(source ${source} ABSOLUTE)
        list(APPEND sources ${source})
    endforeach()
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/kq_test_placeholder.cpp)
    if(NOT EXISTS ${placeholder})
        file(WRITE ${placeholder}
             "// Stands for a test program whose tests live in its folder's shared program.\n")
    endif()
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${placeholder})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES KQ_TEST_SOURCES "${sources}"
                                             KQ_TEST_LABEL "${ARG_LABEL}")
    get_property(started DIRECTORY PROPERTY KQ_TEST_NAMES SET)
    if(NOT started)
        cmake_language(DEFER CALL kq_test_executables)
    endif()
    set_property(DIRECTORY APPEND PROPERTY KQ_TEST_NAMES ${name})
endfunction()

# Called once at the end of each folder with test programs: groups them by
# what they may share (see kq_tests) and makes each group's executable. A
# group of one keeps its program's name; a larger one is named after the
# folder, its label and its switches (tests_FOLDER, tests_FOLDER_threads,
# tests_FOLDER_vertix_test_gles2).
function(kq_test_executables)
    get_property(names DIRECTORY PROPERTY KQ_TEST_NAMES)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" folder "${folder}")
    string(TOLOWER "tests_${folder}" folder)
    set(keys)
    foreach(name ${names})
        get_target_property(label ${name} KQ_TEST_LABEL)
        if(NOT label)
            set(label "")
        endif()
        get_target_property(definitions ${name} COMPILE_DEFINITIONS)
        get_target_property(options ${name} COMPILE_OPTIONS)
        if(NOT definitions)
            set(definitions)
        endif()
        set(switches)
        foreach(definition ${definitions})
            if(definition AND NOT definition MATCHES "=")
                list(APPEND switches ${definition})
            endif()
        endforeach()
        list(SORT switches)
        if(NOT options)
            set(options)
        endif()
        string(MAKE_C_IDENTIFIER "k_${label}_${switches}_${options}" key)
        if(NOT key IN_LIST keys)
            list(APPEND keys ${key})
            set(suffix_${key})
            foreach(part ${label} ${switches})
                string(TOLOWER "${part}" part)
                string(APPEND suffix_${key} "_${part}")
            endforeach()
        endif()
        list(APPEND group_${key} ${name})
    endforeach()
    set(programs)
    foreach(key ${keys})
        set(group ${group_${key}})
        list(LENGTH group count)
        list(GET group 0 first)
        get_target_property(label ${first} KQ_TEST_LABEL)
        if(NOT label)
            set(label "")
        endif()
        if(count EQUAL 1)
            set(program ${first})
        else()
            set(program ${folder}${suffix_${key}})
            while(program IN_LIST programs)
                string(APPEND program "_")
            endwhile()
        endif()
        list(APPEND programs ${program})
        if(NOT label)
            set(label ${program})
        endif()
        set(sources)
        foreach(name ${group})
            get_target_property(own ${name} KQ_TEST_SOURCES)
            list(APPEND sources ${own})
            get_target_property(definitions ${name} COMPILE_DEFINITIONS)
            if(NOT definitions)
                set(definitions)
            endif()
            foreach(definition ${definitions})
                if(definition MATCHES "^([^=]+)=(.*)$")
                    set(known value_${CMAKE_MATCH_1})
                    if(DEFINED ${known} AND NOT "${${known}}" STREQUAL "${CMAKE_MATCH_2}")
                        message(FATAL_ERROR "The test programs ${group} of ${CMAKE_CURRENT_SOURCE_DIR} "
                                "define ${CMAKE_MATCH_1} twice, as ${${known}} and ${CMAKE_MATCH_2}: "
                                "give it one value or make one of them a switch of its own")
                    endif()
                    set(${known} "${CMAKE_MATCH_2}")
                endif()
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES sources)
        set(target ${program})
        if(count EQUAL 1)
            # The program's own name is its placeholder's.
            set(target ${program}_program)
        endif()
        kq_test_executable(${target} ${program} "${label}" "${sources}")
        foreach(name ${group})
            foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
                             LINK_LIBRARIES)
                get_target_property(values ${name} ${property})
                if(values)
                    set_property(TARGET ${target} APPEND PROPERTY ${property} ${values})
                endif()
            endforeach()
            get_target_property(extra ${name} SOURCES)
            list(FILTER extra EXCLUDE REGEX "kq_test_placeholder\\.cpp$")
            if(extra)
                target_sources(${target} PRIVATE ${extra})
            endif()
            get_target_property(dependencies ${name} MANUALLY_ADDED_DEPENDENCIES)
            if(dependencies)
                add_dependencies(${target} ${dependencies})
            endif()
            add_dependencies(${name} ${target})
        endforeach()
    endforeach()
endfunction()

# kq_test_executable(TARGET PROGRAM LABEL SOURCES): a GoogleTest executable
# bin/PROGRAM of SOURCES, registered as CTest tests with LABEL: the program
# whole, its suites or its cases (KQ_TEST_REGISTRATION).
function(kq_test_executable target program label sources)
    add_executable(${target} ${sources} ${KQ_SANITIZER_OPTIONS} ${KQ_TEST_ENVIRONMENT_SOURCE})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program})
    target_compile_options(${target} PRIVATE ${KQ_TEST_COMPILE_OPTIONS})
    target_include_directories(${target} PRIVATE ${KQ_TEST_SUPPORT} ${KQ_ENGINE_TEST_SUPPORT})
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock
                                            Threads::Threads)
    kq_unity(${target} BATCH_SIZE ${KQ_TEST_UNITY_BATCH_SIZE})
    if(KQ_PCH)
        kq_test_pch_holder()
        target_precompile_headers(${target} REUSE_FROM kq_test_pch)
    endif()
    if(KQ_TEST_REGISTRATION STREQUAL "program")
        kq_test_program_timing(${program} timeout cost)
        add_test(NAME ${program} COMMAND ${target})
        set_tests_properties(${program} PROPERTIES LABELS ${label} TIMEOUT ${timeout}
                                                   COST ${cost}
                                                   ENVIRONMENT ${KQ_TEST_ENVIRONMENT})
    elseif(KQ_TEST_REGISTRATION STREQUAL "suite")
        # One CTest test per suite, listed once the program is linked; until
        # then a placeholder test reports that it was not built.
        set(suites ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake)
        set(include ${CMAKE_CURRENT_BINARY_DIR}/${program}_include.cmake)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> -D OUTPUT=${suites}
                    -D LABEL=${label} -D ENVIRONMENT=${KQ_TEST_ENVIRONMENT}
                    -P ${KQ_GTEST_SUITES_SCRIPT}
            VERBATIM)
        file(WRITE ${include}
             "if(EXISTS \"${suites}\")\n  include(\"${suites}\")\nelse()\n"
             "  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)\nendif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
    else()
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS ${label} TIMEOUT 300 ENVIRONMENT ${KQ_TEST_ENVIRONMENT})
    endif()
endfunction()

# kq_bench(NAME SOURCES... LIBS...): a Google Benchmark program, built with KQ_BENCH=ON.
function(kq_bench name)
    if(NOT KQ_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # Under a sanitizer the programs are built to prove they still compile
    # and link (scripts/test), never to time anything: their own sources are
    # compiled unoptimised and without debug information there, as a test's.
    target_compile_options(${name} PRIVATE ${KQ_WARNINGS})
    if(NOT KQ_SANITIZE STREQUAL "none")
        target_compile_options(${name} PRIVATE ${KQ_TEST_OPTIMIZATION}
                                               $<$<CONFIG:Debug,RelWithDebInfo>:-g0>)
    endif()
    target_include_directories(${name} PRIVATE ${KQ_TEST_SUPPORT})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# Off skips linking the fuzz programs (they are most of a build folder's size)
# while the libraries keep their coverage instrumentation, so a working tree
# that touches no reader can build lighter and still share compiled objects.
option(KQ_FUZZ_TARGETS "Build the libFuzzer programs when the compiler allows them" ON)

# Fuzz targets of one folder share one program: they link nearly the same
# instrumented libraries, and linking those once per target, and compiling
# every small harness on its own, was a large share of the build. The
# folder's harnesses compile together in one batch (each with its entry
# points renamed after its target, so that their file-local names must
# differ, as in a library), and build/fuzz/NAME is a link to the folder's
# program, which runs the harness of the name it was started by: every
# target keeps its own corpus, seeds and coverage of its reader.

# kq_fuzzer(NAME SOURCES... LIBS...): a libFuzzer target, built only with
# clang. NAME is an interface target that carries the harness's include
# folders and libraries to its folder's program.
function(kq_fuzzer name)
    if(NOT KQ_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    # The libraries the harness links get the coverage instrumentation, with
    # the fuzz programs or without them (kq_fuzz_coverage).
    set_property(GLOBAL APPEND PROPERTY KQ_FUZZ_LIBS ${ARG_LIBS})
    if(NOT KQ_FUZZ_TARGETS)
        return()
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${KQ_TEST_SUPPORT})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    get_property(started DIRECTORY PROPERTY KQ_FUZZ_NAMES SET)
    if(NOT started)
        cmake_language(DEFER CALL kq_fuzz_program)
    endif()
    set_property(DIRECTORY APPEND PROPERTY KQ_FUZZ_NAMES ${name})
    set(sources)
    foreach(source ${ARG_SOURCES})
        get_filename_component(source ${source} ABSOLUTE)
        list(APPEND sources ${source})
    endforeach()
    set_property(DIRECTORY PROPERTY KQ_FUZZ_SOURCES_${name} ${sources})
    # The seed corpus, written by tools/fuzz_seeds with the project's own
    # writers (from the table of the fuzz/seeds.cpp beside the target) into
    # fuzz/seeds/NAME (for every target of the tree at once, by
    # kq_fuzz_seeds). scripts/fuzz-smoke starts every run from it.
    get_property(seeded GLOBAL PROPERTY KQ_FUZZ_SEED_NAMES SET)
    if(NOT seeded)
        cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kq_fuzz_seeds)
    endif()
    set_property(GLOBAL APPEND PROPERTY KQ_FUZZ_SEED_NAMES ${name})
    add_custom_target(${name}_seeds ALL)
    add_dependencies(${name}_seeds kq_fuzz_seeds)
endfunction()

# Called once, when the whole tree is read: one run of fuzz_seeds writes the
# seeds of every fuzz target. Each start of that large instrumented program
# cost more than most targets' seeds, and a run per folder started it some
# seventy times in a clean build.
function(kq_fuzz_seeds)
    get_property(names GLOBAL PROPERTY KQ_FUZZ_SEED_NAMES)
    set(folders)
    set(stamps)
    set(arguments)
    foreach(name ${names})
        set(seeds ${PROJECT_BINARY_DIR}/fuzz/seeds/${name})
        list(APPEND folders ${seeds})
        list(APPEND stamps ${seeds}.stamp)
        list(APPEND arguments ${name} ${seeds})
    endforeach()
    add_custom_command(
        OUTPUT ${stamps}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${folders}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folders}
        COMMAND fuzz_seeds ${arguments}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamps}
        DEPENDS fuzz_seeds
        COMMENT "Writing the seed corpora of the fuzz targets"
        VERBATIM)
    add_custom_target(kq_fuzz_seeds ALL DEPENDS ${stamps})
endfunction()

# Called once at the end of each folder with fuzz targets: their shared
# program (build/fuzz/programs/fuzzers_FOLDER) from batches of the
# harnesses (a source two targets share goes in two batches), a dispatcher
# that picks the harness by the name the program was started by, and a link
# per target.
function(kq_fuzz_program)
    get_property(names DIRECTORY PROPERTY KQ_FUZZ_NAMES)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" program "${folder}")
    string(TOLOWER "${program}" program)
    set(program fuzzers_${program})
    set(declarations "")
    set(entries "")
    set(links "")
    set(batch_count 0)
    foreach(name ${names})
        string(APPEND declarations
               "extern \"C\" int kq_fuzz_test_${name}(const uint8_t*, size_t);\n"
               "extern \"C\" __attribute__((weak)) int kq_fuzz_init_${name}(int*, char***);\n")
        string(APPEND entries "    {\"${name}\", kq_fuzz_test_${name}, kq_fuzz_init_${name}},\n")
        list(APPEND links COMMAND ${CMAKE_COMMAND} -E create_symlink programs/${program}
             ${PROJECT_BINARY_DIR}/fuzz/${name})
        get_property(sources DIRECTORY PROPERTY KQ_FUZZ_SOURCES_${name})
        foreach(source ${sources})
            # The first batch that does not hold this source yet.
            set(batch 0)
            while(batch LESS batch_count AND "${source}" IN_LIST batch_sources_${batch})
                math(EXPR batch "${batch} + 1")
            endwhile()
            if(batch EQUAL batch_count)
                math(EXPR batch_count "${batch_count} + 1")
                set(batch_sources_${batch})
                set(batch_code_${batch} "// The fuzz harnesses of ${folder}, each entry point renamed after its target.\n")
            endif()
            list(APPEND batch_sources_${batch} ${source})
            string(APPEND batch_code_${batch}
                   "#define LLVMFuzzerTestOneInput kq_fuzz_test_${name}\n"
                   "#define LLVMFuzzerInitialize kq_fuzz_init_${name}\n"
                   "#include \"${source}\"\n"
                   "#undef LLVMFuzzerTestOneInput\n"
                   "#undef LLVMFuzzerInitialize\n")
        endforeach()
    endforeach()
    set(batches)
    set(batch 0)
    while(batch LESS batch_count)
        set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}_harnesses_${batch}.cpp)
        file(CONFIGURE OUTPUT ${file} CONTENT "${batch_code_${batch}}")
        set_source_files_properties(${file} PROPERTIES OBJECT_DEPENDS "${batch_sources_${batch}}")
        list(APPEND batches ${file})
        math(EXPR batch "${batch} + 1")
    endwhile()
    set(dispatcher ${CMAKE_CURRENT_BINARY_DIR}/${program}.cpp)
    file(CONFIGURE OUTPUT ${dispatcher} @ONLY CONTENT [=[
// The fuzz targets of one folder in one program: the name it was started by
// (a link named after the target) picks the harness that every input goes to.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

@declarations@
namespace {

struct SFuzzTarget {
    const char* name;
    int (*test)(const uint8_t*, size_t);
    int (*init)(int*, char***);
};

const SFuzzTarget kTargets[] = {
@entries@};

const SFuzzTarget* gTarget = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* path = (*argv)[0];
    const char* slash = std::strrchr(path, '/');
    const char* started = slash != nullptr ? slash + 1 : path;
    for (const SFuzzTarget& target : kTargets) {
        if (std::strcmp(started, target.name) == 0) {
            gTarget = &target;
        }
    }
    if (gTarget == nullptr) {
        std::fprintf(stderr, "%s: start this program through the link of one of its targets:", path);
        for (const SFuzzTarget& target : kTargets) {
            std::fprintf(stderr, " %s", target.name);
        }
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    return gTarget->init != nullptr ? gTarget->init(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gTarget->test(data, size);
}
]=])
    add_executable(${program} ${dispatcher} ${batches})
    # The dispatcher reads a few C headers: the standard library's
    # precompiled header (kq_program_pchs) would cost it more than it saves.
    set_source_files_properties(${dispatcher} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # The harnesses compile with the build type's optimisation, as the
    # readers they drive do. Unoptimised, a batch's copies of the standard
    # library's inline functions and templates (strings, vectors, maps),
    # which the program's own objects give the linker before any library's,
    # were the copies every instrumented reader called: several times the
    # time of each input.
    target_compile_options(${program} PRIVATE ${KQ_WARNINGS} -fno-exceptions -fsanitize=fuzzer)
    target_link_options(${program} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${program} PRIVATE ${names})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                ${PROJECT_BINARY_DIR}/fuzz/programs)
    add_custom_command(TARGET ${program} POST_BUILD ${links} VERBATIM)
endfunction()

# kq_haxe_movie(OUT_VAR NAME DIR SOURCES... [DEFINES D...]): an AS3 movie
# compiled by Debian's haxe (an independent compiler) from DIR/Main.hx and
# the other sources listed, with -D for each of DEFINES, written
# uncompressed to ${CMAKE_CURRENT_BINARY_DIR}/haxe/NAME.swf by the target
# NAME_swf; the same sources give the same bytes on
# every build. OUT_VAR receives the movie's path; the global properties
# KQ_HAXE_MOVIES and KQ_HAXE_MOVIE_TARGETS list every such movie.
function(kq_haxe_movie out name dir)
    find_program(KQ_HAXE haxe REQUIRED)
    cmake_parse_arguments(ARG "" "" "DEFINES;CLASSPATHS" ${ARGN})
    set(sources)
    foreach(source ${ARG_UNPARSED_ARGUMENTS})
        list(APPEND sources ${dir}/${source})
    endforeach()
    set(defines)
    foreach(define ${ARG_DEFINES})
        list(APPEND defines -D ${define})
    endforeach()
    # Further class folders (extern declarations shared by several movies)
    # travel with the defines, so that the rebuild check sees them too.
    foreach(classpath ${ARG_CLASSPATHS})
        list(APPEND defines -cp ${classpath})
    endforeach()
    set(movie ${CMAKE_CURRENT_BINARY_DIR}/haxe/${name}.swf)
    add_custom_command(
        OUTPUT ${movie}
        COMMAND ${KQ_HAXE} -cp ${dir} -swf ${movie} -main Main -D no-swf-compress -D haxe-boot
                ${defines} -swf-version 11
        DEPENDS ${sources}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        COMMENT "Compiling the haxe movie ${name}.swf"
        VERBATIM)
    add_custom_target(${name}_swf ALL DEPENDS ${movie})
    if(KQ_TESTS)
        # Golden traces and fuzz seeds rely on haxe writing the same bytes
        # for the same sources: a second build must match the first.
        add_test(NAME ${name}_swf_rebuilds_identically
            COMMAND ${CMAKE_COMMAND} -D HAXE=${KQ_HAXE} -D DIR=${dir} -D MOVIE=${movie}
                    "-DDEFINES=${defines}" -P ${PROJECT_SOURCE_DIR}/cmake/haxe_rebuild.cmake)
        set_tests_properties(${name}_swf_rebuilds_identically PROPERTIES LABELS haxe)
    endif()
    # Every haxe movie also seeds the fuzz targets of the AS3 reader.
    set_property(GLOBAL APPEND PROPERTY KQ_HAXE_MOVIES ${movie})
    set_property(GLOBAL APPEND PROPERTY KQ_HAXE_MOVIE_TARGETS ${name}_swf)
    set(${out} ${movie} PARENT_SCOPE)
endfunction()
