#include "vertix/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
