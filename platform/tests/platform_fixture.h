// Shared set-up of the platform tests: a fresh sandbox and settings for every
// test, and helpers that turn the main run loop.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "temp_sandbox.h"

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("platform-test");
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        Drain();
    }

    void TearDown() override {
        Drain();
        platform::ResetSettings();
        std::string command = "rm -rf '" + root_ + "'";
        (void)std::system(command.c_str());
    }

    // Runs everything the main loop has queued now.
    static void Drain() {
        while (platform::RunLoop::Main().RunOnce(0.0) ==
               platform::RunLoop::Result::kHandledSource) {
        }
    }

    // Turns the main loop until `done` holds or `seconds` have passed.
    static bool PumpUntil(const std::function<bool()>& done, double seconds = 5.0) {
        double end = platform::MonotonicSeconds() + seconds;
        while (!done()) {
            if (platform::MonotonicSeconds() > end) {
                return false;
            }
            platform::RunLoop::Main().RunOnce(0.01);
        }
        return true;
    }

    std::string root_;
};
