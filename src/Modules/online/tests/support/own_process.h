// A lobby walk in a test program that runs whole: the lobby rooms client is
// made once per process and keeps the online client it was made with, so
// that after one walk (whose end shuts that client down) a second walk in
// the same process could not log in. A walk that finds the rooms client
// already made runs again in a new process of the test program, only that
// test, and its result counts here.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Nimbra/HalcetManager.h"

extern char** environ;

namespace online_testing {

// True when the current test ran in a process of its own (its output goes
// to this one's): the caller returns at once. False when this process has
// not made the lobby rooms client yet and the test goes on here.
inline bool RanInAProcessOfItsOwn() {
    static const char kChild[] = "KQ_LOBBY_WALK_OWN_PROCESS";
    if (HalcetManager::GetInstance()->GetGameController() == nullptr ||
        std::getenv(kChild) != nullptr)
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string program = "/proc/self/exe";
    std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char* argv[] = {program.data(), filter.data(), nullptr};
    // Made before the fork: the child of a process with threads calls
    // nothing that may allocate until it runs the program again.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        variables.emplace_back(*entry);
    variables.push_back(std::string(kChild) + "=1");
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        // A timeout that ends the test program ends the walk as well.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    if (child < 0) {
        ADD_FAILURE() << "no process for the walk: errno " << errno;
        return true;
    }
    int status = -1;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the walk in its own process (" << filter << ") failed, status " << status
        << ": its output is above";
    return true;
}

}  // namespace online_testing
