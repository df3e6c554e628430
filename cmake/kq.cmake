# Helpers shared by every library's CMakeLists.txt.

set(KQ_WARNINGS -Wall -Wextra)
set(KQ_SANITIZER_OPTIONS ${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.cpp)

# kq_library(NAME SOURCES... [PUBLIC_INCLUDE dir] )
# A static library of our own code: warnings on, no exceptions, no RTTI-free tricks.
function(kq_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_INCLUDE" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${KQ_WARNINGS} -fno-exceptions)
    if(ARG_PUBLIC_INCLUDE)
        target_include_directories(${name} PUBLIC ${ARG_PUBLIC_INCLUDE})
    endif()
endfunction()

# kq_tests(NAME SOURCES... LIBS... [LABEL label])
# LABEL "threads" marks the concurrency tests that the ThreadSanitizer build runs.
# One GoogleTest program per library; every test case becomes a CTest test.
function(kq_tests name)
    if(NOT KQ_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${KQ_SANITIZER_OPTIONS})
    target_compile_options(${name} PRIVATE ${KQ_WARNINGS})
    # Test support shared by every library's tests (temp_sandbox.h).
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests/support)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock
                                          Threads::Threads)
    if(NOT ARG_LABEL)
        set(ARG_LABEL ${name})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
endfunction()

# kq_bench(NAME SOURCES... LIBS...): a Google Benchmark program, built with KQ_BENCH=ON.
function(kq_bench name)
    if(NOT KQ_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${KQ_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# kq_fuzzer(NAME SOURCES... LIBS...): a libFuzzer target, built only with clang.
function(kq_fuzzer name)
    if(NOT KQ_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${KQ_WARNINGS} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endfunction()
