// A request sent again after failures: never on the frame that failed, with
// pauses growing from 1 s to 30 s, and never again once it was taken.
#include <gtest/gtest.h>

#include <vector>

#include "online_retry.h"

namespace {

// A server that refuses the first `failures` sends, answering at once.
struct RefusingServer {
    int32_t failures;
    std::vector<int64_t> sentAt;
    int64_t now = 0;

    CRetriedRequest::Send Sender() {
        return [this](COnlineManager::ResultCompletion done) {
            sentAt.push_back(now);
            const bool refuse = static_cast<int32_t>(sentAt.size()) <= failures;
            done(refuse ? ONLINE_RESULT_OFFLINE : 0);
        };
    }
};

TEST(RetriedRequest, PausesGrowFromOneToThirtySecondsAndStopOnceTaken) {
    RefusingServer server{7, {}};
    CRetriedRequest request;
    int taken = 0;
    request.Start(
        server.Sender(), [&] { ++taken; }, 0);
    // Stepped every 100 ms for two minutes.
    for (server.now = 0; server.now <= 120000; server.now += 100) {
        request.Update(server.now);
    }
    // Pauses 1, 2, 4, 8, 16, 30, 30 seconds after the seven refusals.
    const std::vector<int64_t> expected = {0, 1000, 3000, 7000, 15000, 31000, 61000, 91000};
    EXPECT_EQ(server.sentAt, expected);
    EXPECT_EQ(taken, 1);
    EXPECT_FALSE(request.IsActive());
}

TEST(RetriedRequest, ARefusalInsideTheSendWaitsAndALateAnswerOfAnOldSendIsIgnored) {
    std::vector<COnlineManager::ResultCompletion> held;
    int sends = 0;
    CRetriedRequest request;
    int taken = 0;
    request.Start(
        [&](COnlineManager::ResultCompletion done) {
            ++sends;
            held.push_back(std::move(done));
        },
        [&] { ++taken; }, 0);
    // Nothing is resent while the first send waits for its answer.
    request.Update(5000);
    EXPECT_EQ(sends, 1);
    held[0](ONLINE_RESULT_TIMED_OUT);
    request.Update(5500);
    EXPECT_EQ(sends, 1);  // the pause runs from the failure's step
    request.Update(6000);
    EXPECT_EQ(sends, 2);
    // Started again: the answer of the earlier send no longer counts.
    request.Start(
        [&](COnlineManager::ResultCompletion done) {
            ++sends;
            held.push_back(std::move(done));
        },
        [&] { ++taken; }, 7000);
    held[1](0);
    EXPECT_EQ(taken, 0);
    EXPECT_TRUE(request.IsActive());
    held[2](0);
    EXPECT_EQ(taken, 1);
    held[2](0);  // a reply delivered twice is taken once
    EXPECT_EQ(taken, 1);
}

TEST(RetriedRequest, AnAnswerAfterTheOwnerWentIsDropped) {
    COnlineManager::ResultCompletion held;
    int taken = 0;
    {
        CRetriedRequest request;
        request.Start([&](COnlineManager::ResultCompletion done) { held = std::move(done); },
                      [&] { ++taken; }, 0);
    }
    held(0);
    EXPECT_EQ(taken, 0);
}

}  // namespace
