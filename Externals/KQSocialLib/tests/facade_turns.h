// Shared by the tests of the networks whose answers come on the platform's
// threads: turns the facade and the main run loop until the head request
// has ended, and hands back a copy of it, popped. With `longest`, also
// the longest single turn of the facade (the update thread must never wait
// on the network).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "KQSocialLib/ClientSNSInterface.h"
#include "platform/run_loop.h"

namespace sociallib::testing {

inline SNSRequestState FinishHead(int seconds = 15,
                                  std::chrono::steady_clock::duration* longest = nullptr) {
    ClientSNSInterface* facade = ClientSNSInterface::getInstance();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto start = std::chrono::steady_clock::now();
        const bool ended = facade->update();
        if (longest != nullptr) {
            *longest = std::max(*longest, std::chrono::steady_clock::now() - start);
        }
        if (ended) {
            SNSRequestState done = *facade->getCurrentRequestState();
            facade->popCurrentRequest();
            return done;
        }
        platform::RunLoop::Main().RunOnce(0.002);
    }
    ADD_FAILURE() << "the request never ended";
    return SNSRequestState(0, nullptr, 0, 0, 0);
}

}  // namespace sociallib::testing
