/*
 * Drives the time-scale functions through a fixture and checks the stored percent, the remaining
 * time or frames, the speed of `vertix::CTimer` and the crossfades asked of the sound route. The
 * scale and the clock speed outlive a single test, so the fixture resets them on both sides of
 * each one. A test starts a scale, feeds frame times to `UpdateTimeScale`, and reads the state
 * back through the getters.
 */
#include "time_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vertix/timer.h"

namespace {

// Records the route switches in order: "aux2:100", "aux1:100".
class RecordingRoute : public ITimeScaleSoundRoute {
public:
    void StartAux2Crossfade(int32_t ms) override { calls.push_back("aux2:" + std::to_string(ms)); }
    void StartAux1Crossfade(int32_t ms) override { calls.push_back("aux1:" + std::to_string(ms)); }
    std::vector<std::string> calls;
};

class TimeScaleTest : public testing::Test {
protected:
    void SetUp() override {
        // The route is detached first so that this reset can't reach it; `calls` then starts empty
        // for the exact comparisons in the tests.
        SetTimeScaleSoundRoute(nullptr);
        ResetTimeScale();
        SetTimeScaleSoundRoute(&route);
    }
    void TearDown() override {
        // Detach before the fixture dies: `route` is its member, and a pointer kept past this
        // point would dangle.
        SetTimeScaleSoundRoute(nullptr);
        ResetTimeScale();
    }
    RecordingRoute route;
};

TEST_F(TimeScaleTest, ZeroDurationStoresTheScaleButLeavesTheClockAndCountsNothing) {
    SetTimeScale(30, 0, false);
    EXPECT_EQ(GetTimeScalePercent(), 30);
    EXPECT_FALSE(IsNormalTimeScale());
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 1.0f);
    EXPECT_EQ(route.calls, std::vector<std::string>{"aux2:100"});
    // Five seconds of frames don't end it: with duration 0 there is no countdown to run out, so
    // the scale stays until it is reset or replaced.
    for (int frame = 0; frame < 5; ++frame) {
        UpdateTimeScale(1000);
    }
    EXPECT_FALSE(IsNormalTimeScale());
    EXPECT_EQ(GetTimeScalePercent(), 30);
}

TEST_F(TimeScaleTest, TimedScaleRunsTheClockSlowAndEndsWhenItsTimeRunsOut) {
    SetTimeScale(25, 100, true);
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 0.25f);
    EXPECT_TRUE(IsTimeScaleCameraRealTime());
    // 100 → 60 → 20 → -20: over on the third frame.
    UpdateTimeScale(40);
    EXPECT_EQ(GetTimeScaleRemainingMs(), 60);
    UpdateTimeScale(40);
    EXPECT_EQ(GetTimeScaleRemainingMs(), 20);
    EXPECT_FALSE(IsNormalTimeScale());
    UpdateTimeScale(40);
    EXPECT_TRUE(IsNormalTimeScale());
    EXPECT_EQ(GetTimeScalePercent(), 0);
    EXPECT_FALSE(IsTimeScaleCameraRealTime());
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 1.0f);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(route.calls, (std::vector<std::string>{"aux2:100", "aux1:100"}));
}

TEST_F(TimeScaleTest, FrameScaleOfOneFrameEndsOnTheNextUpdate) {
    SetTimeScaleFrames(50, 1, false);
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 0.5f);
    EXPECT_FALSE(IsNormalTimeScale());
    UpdateTimeScale(16);
    EXPECT_TRUE(IsNormalTimeScale());
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 1.0f);
}

TEST_F(TimeScaleTest, EachKindRefusesTheOtherWhileItRunsSoundRouteIncluded) {
    SetTimeScaleFrames(50, 3, false);
    // Drops the "aux2:100" of the accepted start, so an empty list below proves that the refused
    // call started no crossfade.
    route.calls.clear();
    SetTimeScale(20, 500, true);
    EXPECT_EQ(GetTimeScalePercent(), 50);
    EXPECT_EQ(GetTimeScaleRemainingMs(), 0);
    EXPECT_FALSE(IsTimeScaleCameraRealTime());
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 0.5f);
    EXPECT_TRUE(route.calls.empty());

    // The frame scale must end before a timed one is accepted.
    ResetTimeScale();
    SetTimeScale(20, 500, false);
    route.calls.clear();
    SetTimeScaleFrames(70, 4, true);
    EXPECT_EQ(GetTimeScalePercent(), 20);
    EXPECT_EQ(GetTimeScaleRemainingFrames(), 0);
    EXPECT_TRUE(route.calls.empty());

    // The same kind replaces percent and duration.
    SetTimeScale(60, 900, false);
    EXPECT_EQ(GetTimeScalePercent(), 60);
    EXPECT_EQ(GetTimeScaleRemainingMs(), 900);
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 0.6f);
}

TEST_F(TimeScaleTest, ResetRestoresClockAndRouteFromEitherKind) {
    SetTimeScaleFrames(10, 50, true);
    ResetTimeScale();
    EXPECT_TRUE(IsNormalTimeScale());
    EXPECT_EQ(GetTimeScaleRemainingFrames(), 0);
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 1.0f);
    SetTimeScale(10, 50, true);
    ResetTimeScale();
    EXPECT_EQ(GetTimeScaleRemainingMs(), 0);
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 1.0f);
    EXPECT_EQ(route.calls,
              (std::vector<std::string>{"aux2:100", "aux1:100", "aux2:100", "aux1:100"}));
}

// At 50 percent 40 gives 20, while 1 would give 0.5 and is held at 1. At 300 percent 2000000000
// would give 6000000000, past the int32 range, and stops at INT32_MAX.
TEST_F(TimeScaleTest, CountdownsShowTheScaledValueNeverBelowOne) {
    EXPECT_EQ(ScaleCountdownValue(40), 40);  // normal from the start
    SetTimeScale(50, 0, false);
    EXPECT_EQ(ScaleCountdownValue(40), 20);
    EXPECT_EQ(ScaleCountdownValue(1), 1);
    SetTimeScale(300, 0, false);
    EXPECT_EQ(ScaleCountdownValue(2000000000), INT32_MAX);
}

TEST_F(TimeScaleTest, AHugeFrameTimeEndsTheScaleInsteadOfWrapping) {
    SetTimeScale(50, 10, false);
    // 10 - INT32_MAX is -2147483637, far below zero but still an int32, so the time counts as run
    // out.
    UpdateTimeScale(INT32_MAX);
    EXPECT_TRUE(IsNormalTimeScale());
}

}  // namespace
