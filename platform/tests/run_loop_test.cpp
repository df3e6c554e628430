/*
 * Queues calls, timers and display links on run loops and turns those loops by hand to see what
 * runs, in what order and how often. A turn that ran a queued call reports a handled source and an
 * idle one reports a time-out, which is how Drain knows when to stop. Callbacks refer to locals of
 * the test, so repeating timers and the display link are invalidated before the test ends. Time
 * checks use loose bounds because a busy machine can delay any wait.
 */
#include "platform/run_loop.h"

#include <atomic>
#include <thread>
#include <vector>

#include "platform_fixture.h"

namespace {

using platform::DisplayLink;
using platform::MonotonicSeconds;
using platform::RunLoop;

class RunLoopTest : public PlatformTest {};

TEST_F(RunLoopTest, QueuedCallsRunInOrderOnePerTurn) {
    RunLoop& loop = RunLoop::Main();
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        loop.Perform([&order, i] { order.push_back(i); });
    }
    // One turn takes one call even though three are waiting, so the order is {0} here and Drain
    // has to run the other two.
    EXPECT_EQ(loop.RunOnce(0.0), RunLoop::Result::kHandledSource);
    EXPECT_EQ(order, std::vector<int>({0}));
    Drain();
    EXPECT_EQ(order, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(loop.RunOnce(0.0), RunLoop::Result::kTimedOut);
}

TEST_F(RunLoopTest, CallsFromOtherThreadsWakeAWaitingLoop) {
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ran] {
            for (int i = 0; i < 25; ++i) {
                RunLoop::Main().Perform([&ran] { ++ran; });
            }
        });
    }
    // The main loop turns while the four threads are still queuing, 25 calls each, so all 100 must
    // get through without being lost.
    EXPECT_TRUE(PumpUntil([&] { return ran.load() == 100; }));
    for (auto& thread : threads) {
        thread.join();
    }
}

TEST_F(RunLoopTest, TimedOutTurnWaitsAboutItsTimeout) {
    double start = MonotonicSeconds();
    EXPECT_EQ(RunLoop::Main().RunOnce(0.05), RunLoop::Result::kTimedOut);
    double waited = MonotonicSeconds() - start;
    // Slightly under the 0.05 asked for, to allow for clock rounding; the upper bound only catches
    // a loop that hangs.
    EXPECT_GE(waited, 0.045);
    EXPECT_LT(waited, 2.0);
}

TEST_F(RunLoopTest, StopFromAnotherThreadEndsRun) {
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        RunLoop::Main().Stop();
    });
    RunLoop::Main().Run();  // returns only because of Stop
    stopper.join();
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndRepeatingTimerKeepsFiring) {
    RunLoop& loop = RunLoop::Main();
    int once = 0;
    int repeated = 0;
    RunLoop::TimerId single = loop.AddTimer(0.005, false, [&] { ++once; });
    RunLoop::TimerId repeating = loop.AddTimer(0.005, true, [&] { ++repeated; });
    // Five rounds of the repeating timer give the one-shot timer, which has the same delay, ample
    // time to fire a second time if it wrongly could.
    EXPECT_TRUE(PumpUntil([&] { return repeated >= 5; }));
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(loop.IsTimerValid(single));
    EXPECT_TRUE(loop.IsTimerValid(repeating));
    loop.InvalidateTimer(repeating);
    int seen = repeated;
    // Six periods long, so a timer that was still alive would have fired.
    loop.RunOnce(0.03);
    EXPECT_EQ(repeated, seen);
    EXPECT_EQ(loop.TimerCount(), 0u);
}

TEST_F(RunLoopTest, TimerMayInvalidateItselfAndScheduleANewOne) {
    // The event-pump frame driver re-arms its one-shot timer from inside it.
    RunLoop& loop = RunLoop::Main();
    int fired = 0;
    RunLoop::TimerId current = 0;
    std::function<void()> arm = [&] {
        current = loop.AddTimer(0.002, false, [&] {
            ++fired;
            // Must come before arm(), which overwrites current with the new timer's id. The other
            // way round, this would cancel the new timer and the count would stop at 1.
            loop.InvalidateTimer(current);
            if (fired < 3) {
                arm();
            }
        });
    };
    arm();
    EXPECT_TRUE(PumpUntil([&] { return fired == 3; }));
    loop.RunOnce(0.02);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(loop.TimerCount(), 0u);
}

TEST_F(RunLoopTest, SlowRepeatingTimerSkipsMissedFireDates) {
    RunLoop& loop = RunLoop::Main();
    int fired = 0;
    RunLoop::TimerId id = loop.AddTimer(0.01, true, [&] {
        ++fired;
        if (fired == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    EXPECT_TRUE(PumpUntil([&] { return fired >= 1; }));
    // Ten periods were missed; they are not made up in a burst.
    int burst = 0;
    while (loop.RunOnce(0.0) == RunLoop::Result::kHandledSource) {
        ++burst;
    }
    // One firing may already be due and another may come due during the loop; making up the missed
    // periods would give about ten.
    EXPECT_LE(burst, 2);
    loop.InvalidateTimer(id);
}

TEST_F(RunLoopTest, OtherThreadsHaveTheirOwnLoop) {
    std::atomic<bool> ranThere{false};
    std::atomic<RunLoop*> threadLoop{nullptr};
    std::thread worker([&] {
        RunLoop& loop = RunLoop::Current();
        threadLoop = &loop;
        EXPECT_FALSE(platform::IsMainThread());
        loop.Perform([&] { ranThere = true; });
        // The call is queued on this thread's own loop, so this thread has to turn it; the main
        // loop would not run it.
        loop.RunOnce(1.0);
    });
    worker.join();
    EXPECT_TRUE(ranThere.load());
    EXPECT_NE(threadLoop.load(), &RunLoop::Main());
    EXPECT_TRUE(platform::IsMainThread());
    EXPECT_EQ(&RunLoop::Current(), &RunLoop::Main());
}

TEST_F(RunLoopTest, DisplayLinkFiresAtTheRefreshRateDividedByItsInterval) {
    int frames = 0;
    DisplayLink link([&](DisplayLink&) { ++frames; });
    link.SetFrameInterval(0);  // below 1 means every refresh
    EXPECT_EQ(link.FrameInterval(), 1);
    link.AddToRunLoop(RunLoop::Main());
    double start = MonotonicSeconds();
    EXPECT_TRUE(PumpUntil([&] { return frames >= 12; }));
    double everyRefresh = (MonotonicSeconds() - start) / 12;

    frames = 0;
    link.SetFrameInterval(3);
    start = MonotonicSeconds();
    EXPECT_TRUE(PumpUntil([&] { return frames >= 4; }));
    double everyThird = (MonotonicSeconds() - start) / 4;
    // Generous bounds: only the ratio of the two rates matters.
    EXPECT_GT(everyThird, everyRefresh * 1.8);
    EXPECT_GT(link.Timestamp(), 0.0);

    link.Invalidate();
    EXPECT_FALSE(link.IsValid());
    frames = 0;
    // Long enough for several refreshes, so a link that was still attached would raise the count.
    RunLoop::Main().RunOnce(0.05);
    EXPECT_EQ(frames, 0);
}

}  // namespace
