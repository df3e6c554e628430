#include "vertix/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vertix {
namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CTimer::initTimer();
        CTimer::setSpeed(1.0f);
        CTimer::setTime(0);
    }
    void TearDown() override {
        while (CTimer::isStopped()) {
            CTimer::start();
        }
        CTimer::setSpeed(1.0f);
    }
};

TEST_F(TimerTest, VirtualTimeFollowsTheSpeedAndOnlyMovesOnTicks) {
    CTimer::setSpeed(2.0f);
    sleepMs(60);
    EXPECT_EQ(CTimer::getTime(), 0u);  // nothing sampled yet
    uint32_t frames = CTimer::getFrameCount();
    CTimer::tick();
    EXPECT_EQ(CTimer::getFrameCount(), frames + 1);
    uint32_t doubled = CTimer::getTime();
    EXPECT_GE(doubled, 110u);  // about 120 ms of virtual time for 60 ms
    EXPECT_LT(doubled, 2000u);

    CTimer::setSpeed(0.0f);
    uint32_t frozen = CTimer::getTime();
    sleepMs(20);
    CTimer::tick();
    EXPECT_EQ(CTimer::getTime(), frozen);
    CTimer::setSpeed(-3.0f);
    EXPECT_EQ(CTimer::getSpeed(), 0.0f);
}

TEST_F(TimerTest, StoppedTimeIsNotCountedAndStopsNest) {
    CTimer::stop();
    CTimer::stop();
    sleepMs(80);
    CTimer::start();
    EXPECT_TRUE(CTimer::isStopped());
    CTimer::tick();
    EXPECT_EQ(CTimer::getTime(), 0u);
    CTimer::start();
    EXPECT_FALSE(CTimer::isStopped());
    CTimer::tick();
    EXPECT_LT(CTimer::getTime(), 60u);  // the 80 ms stopped are not in it
    sleepMs(30);
    CTimer::tick();
    EXPECT_GE(CTimer::getTime(), 25u);
}

TEST_F(TimerTest, SetTimeRestartsFromTheGivenValue) {
    CTimer::setTime(5000);
    EXPECT_EQ(CTimer::getTime(), 5000u);
    uint64_t real = CTimer::getRealTime();
    sleepMs(5);
    EXPECT_GE(CTimer::getRealTime(), real + 4);
}

TEST_F(TimerTest, VirtualTimeKeepsMillisecondStepsFarBeyondTwoToTheTwentyFour) {
    // At this speed every real millisecond is 2^23 + 1 virtual ones, so any
    // stretch of 33 to 63 real milliseconds lands past 2^24 where a float
    // can no longer hold each millisecond: the product must stay exact.
    const float speed = 8388609.0f;
    CTimer::setSpeed(speed);
    sleepMs(40);
    CTimer::tick();
    const uint64_t virtualTime = CTimer::getTime();
    EXPECT_GT(virtualTime, uint64_t{1} << 24);
    EXPECT_EQ(virtualTime % 8388609u, 0u) << virtualTime;
}

TEST_F(TimerTest, VirtualTimeRunsOnPastFortyNineDays) {
    // 2^32 ms is about 49.7 days of play; the clock carries on beyond it.
    CTimer::setTime(4294967000u);
    sleepMs(400);
    CTimer::tick();
    const uint64_t virtualTime = CTimer::getTime();
    EXPECT_GT(virtualTime, uint64_t{4294967295u});
    EXPECT_LT(virtualTime, uint64_t{4294967000u} + 5000u);
}

TEST_F(TimerTest, ReadersOnOtherThreadsSeeOnlyWholeStates) {
    // The frame thread stops, restarts and rescales the clock while other
    // threads read it; every reading must be one the clock really held
    // (never a stretch counted twice, nothing past the last sample).
    CTimer::setTime(1000);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> worst{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_relaxed)) {
                const uint64_t t = CTimer::getTime();
                uint64_t seen = worst.load(std::memory_order_relaxed);
                while (t > seen && !worst.compare_exchange_weak(seen, t)) {
                }
                (void)CTimer::isStopped();
                (void)CTimer::getSpeed();
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        CTimer::tick();
        CTimer::stop();
        CTimer::start();
        CTimer::setSpeed(1.0f);
    }
    sleepMs(2);
    CTimer::tick();
    const uint64_t last = CTimer::getTime();
    done.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_LE(worst.load(), last);
}

TEST(Randomizer, ConcurrentCallersNeverShareANumber) {
    // Each call takes the next number of the sequence, also when threads
    // call at once: no number is handed out twice.
    constexpr int kThreads = 4;
    constexpr int kCalls = 20000;
    std::vector<std::vector<int32_t>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&results, t] {
            results[t].reserve(kCalls);
            for (int i = 0; i < kCalls; ++i) {
                results[t].push_back(CRandomizer::rand());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int32_t> all;
    for (const std::vector<int32_t>& r : results) {
        all.insert(all.end(), r.begin(), r.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
}

TEST(Randomizer, EachResultIsThePreviousTimesTheMultiplierModuloThePrime) {
    // The generator has no seed setter; from the initial seed 0x0F0F0F0F the
    // first results are 632802407, 1669591634 and 1237959964.
    int64_t previous = CRandomizer::rand();
    for (int i = 0; i < 10000; ++i) {
        int32_t r = CRandomizer::rand();
        ASSERT_EQ(r, previous * 40692 % 2147483399) << i;
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 2147483398);
        previous = r;
    }
}

}  // namespace
}  // namespace vertix
