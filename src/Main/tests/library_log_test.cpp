/*
 * Runs the library log against temporary files and compares their full text with the expected
 * lines. The first test takes one set of messages through a quiet and a verbose log, then tries a
 * log without a file; the second has four threads share one log.
 */
#include "library_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace veld2 {
namespace {

std::string Contents(FILE* file) {
    // The stream was last written to, so it must be flushed and repositioned before it is read;
    // the rewind also lets the same file be read again from its start.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (const size_t got = std::fread(buffer, 1, sizeof buffer, file)) {
        text.append(buffer, got);
    }
    return text;
}

// Quiet, the output gets only the failures and warnings; the file gets every
// line in order. Verbose, the output gets them all too.
TEST(LibraryLog, TheFileKeepsEveryLineTheOutputOnlyProblemsUnlessVerbose) {
    for (const bool verbose : {false, true}) {
        FILE* file = std::tmpfile();
        FILE* out = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_NE(out, nullptr);
        CLibraryLog log(file, out, verbose);
        log.Write("[IAP_VERBOSE] Execute command: [download_icons]", false);
        log.Write("[NIMBRA_MAJOR] the request failed: 503", true);
        // A null message adds no line to either stream, even when marked as a problem.
        log.Write(nullptr, true);
        log.Write("[IAP_INFO] done", false);
        EXPECT_EQ(Contents(file),
                  "[IAP_VERBOSE] Execute command: [download_icons]\n"
                  "[NIMBRA_MAJOR] the request failed: 503\n[IAP_INFO] done\n");
        EXPECT_EQ(Contents(out), verbose ? Contents(file)
                                         : std::string("[NIMBRA_MAJOR] the request failed: 503\n"));
        std::fclose(file);
        std::fclose(out);
    }
    // Without a file the problems are still printed.
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    CLibraryLog(nullptr, out, false).Write("[IAP_MAJOR] no store", true);
    EXPECT_EQ(Contents(out), "[IAP_MAJOR] no store\n");
    std::fclose(out);
}

// The libraries' threads log at once: every line arrives whole.
TEST(LibraryLog, LinesFromSeveralThreadsStayWhole) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    CLibraryLog log(file, nullptr, false);
    const std::string line(200, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                log.Write(line.c_str(), false);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::string expected;
    for (int i = 0; i < 800; ++i) {
        // The lines are identical, so the threads may write them in any order: 4 times 200 whole
        // lines give the same text, while a line broken into by another would change it.
        expected += line + "\n";
    }
    EXPECT_EQ(Contents(file), expected);
    std::fclose(file);
}

}  // namespace
}  // namespace veld2
