// The touch control: edges made by Update, one touch per button, cancelled
// releases, swipe directions, thresholds read from the settings at every
// use, and the recent press and tap windows on an injected clock.
#include <gtest/gtest.h>

#include <memory>

#include "control_btn.h"
#include "kqf/event.h"
#include "param_group_set.h"
#include "settings_manager.h"

namespace {

// The time the button sees; it moves only when a test moves it, so the windows can be checked to
// the millisecond.
uint64_t gNow = 0;
uint64_t TestClock() {
    return gNow;
}

// Gives each test an active button, known thresholds and a clock at 1000. The button finds its
// settings through CSettingsManager::GetInstance, so the fixture owns a manager and fills its
// table.
class ControlBtnTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNow = 1000;
        CControlBtn::SetClock(&TestClock);
        SetTimings(300, 400, 200);
        button.SetActive(true);
    }
    // The clock is shared by all buttons in the process, so it is put back or later tests would
    // run on this one.
    void TearDown() override { CControlBtn::SetClock(nullptr); }
    // Builds a whole new table each time; calling it in mid-test shows whether the button picks up
    // changed thresholds.
    void SetTimings(int32_t hold, int32_t drag, int32_t recent) {
        auto timings = std::make_unique<CParamGroupSet>();
        CParamBlock& group = timings->GetOrCreateGroup("ControlBtn");
        group.SetInt(FixedString128("BtnHoldingCheckTimer"), hold);
        group.SetInt(FixedString128("BtnDragCheckDisSquare"), drag);
        group.SetInt(FixedString128("BtnRecentReleasedCheckTimer"), recent);
        settings.AdoptTable("MCCombatSettings", std::move(timings));
    }
    // The clock moves before the update, so an edge is stamped with the time at the end of the
    // step: 1000 + 16 gives 1016.
    void Step(int32_t ms) {
        gNow += static_cast<uint64_t>(ms);
        button.Update(ms);
    }

    CSettingsManager settings;
    // Centre (100, 100), 41 x 40: the halves round toward zero.
    CControlBtn button{100, 100, 41, 40};
};

TEST(ControlBtn, ConstructsInactiveWithHalvesTowardZero) {
    CControlBtn b(-5, 7, 11, 9);
    // 11 / 2 is 5 and 9 / 2 is 4, so the bounds are -5 ± 5 and 7 ± 4.
    EXPECT_EQ(b.left, -10);
    EXPECT_EQ(b.right, 0);
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.bottom, 11);
    EXPECT_FALSE(b.enabled);
    EXPECT_FALSE(b.active);
    EXPECT_EQ(b.touchId, -1);
    EXPECT_EQ(b.swipeDirection, CControlBtn::kSwipeNone);
    // The point is the exact centre, so the refusal comes from the button being disabled and not
    // from the hit test.
    EXPECT_FALSE(b.OnTouchBegan({-5, 7}, 1));
}

TEST_F(ControlBtnTest, EdgesLastOneUpdateAndComeOnlyFromUpdate) {
    EXPECT_TRUE(button.OnTouchBegan({80, 80}, 7));  // the inclusive corner
    // The touch alone makes no edge; pressed waits for the next update.
    EXPECT_FALSE(button.pressed);
    Step(16);
    EXPECT_TRUE(button.pressed);
    EXPECT_EQ(button.pressTime, 1016u);
    Step(16);
    EXPECT_FALSE(button.pressed);
    EXPECT_EQ(button.holdTime, 32);
    EXPECT_TRUE(button.OnTouchEnded({100, 100}, 7));
    EXPECT_FALSE(button.released);
    Step(16);
    EXPECT_TRUE(button.released);
    EXPECT_EQ(button.releaseTime, 1048u);
    // Two held updates of 16 ms. The update that reports the release adds nothing, and the touch
    // handler has already cleared holdTime but not this total.
    EXPECT_EQ(button.pressDuration, 32);
    EXPECT_EQ(button.holdTime, 0);
    Step(16);
    EXPECT_FALSE(button.released);

    // A tap that begins and ends between two updates makes neither edge.
    EXPECT_TRUE(button.OnTouchBegan({100, 100}, 8));
    EXPECT_TRUE(button.OnTouchEnded({100, 100}, 8));
    // held is false again and previousHeld never became true, so this update finds no change to
    // report.
    Step(16);
    EXPECT_FALSE(button.pressed);
    EXPECT_FALSE(button.released);
}

TEST_F(ControlBtnTest, ReleaseOutsideIsACancelledPressStillFollowedWhileOutside) {
    ASSERT_TRUE(button.OnTouchBegan({100, 100}, 1));
    Step(16);
    EXPECT_TRUE(button.OnTouchMoved({500, 500}, 1));  // followed off the button
    // 400 pixels on each axis is far beyond the drag limit, so a drag is under way when the finger
    // lifts.
    Step(16);
    EXPECT_EQ(button.current.x, 500);
    EXPECT_TRUE(button.OnTouchEnded({500, 500}, 1));
    Step(16);
    EXPECT_FALSE(button.released);
    // Still the initial 0, since no release edge stamped it; that alone makes WasTappedRecently
    // answer false.
    EXPECT_EQ(button.releaseTime, 0u);
    EXPECT_FALSE(button.longHold);
    EXPECT_FALSE(button.WasTappedRecently());

    // A drag cancelled that way does not carry into the next press.
    EXPECT_FALSE(button.dragging);
    ASSERT_TRUE(button.OnTouchBegan({100, 100}, 2));
    // The new press measures from its own start, so without a move its distance is 0 and no drag
    // begins.
    Step(16);
    EXPECT_FALSE(button.IsDragging());
    EXPECT_EQ(button.swipeDirection, CControlBtn::kSwipeNone);
}

TEST_F(ControlBtnTest, SecondFingerAndOtherTouchesAreRefused) {
    ASSERT_TRUE(button.OnTouchBegan({100, 100}, 1));
    EXPECT_FALSE(button.OnTouchBegan({101, 101}, 2));
    // Finger 2 lies inside the button, but only the id that began the press may move or end it.
    EXPECT_FALSE(button.OnTouchMoved({110, 110}, 2));
    EXPECT_FALSE(button.OnTouchEnded({110, 110}, 2));
    EXPECT_TRUE(button.held);
    EXPECT_EQ(button.touchId, 1);
    // Disabling while held resets; the later release is refused.
    button.SetEnabled(false);
    EXPECT_FALSE(button.held);
    EXPECT_EQ(button.touchId, -1);
    button.SetEnabled(true);
    // The reset dropped the touch, so the finger still on the screen means nothing to the
    // re-enabled button until it lands again.
    EXPECT_FALSE(button.OnTouchEnded({100, 100}, 1));
}

TEST_F(ControlBtnTest, SwipeDirectionIsFixedWhenTheDragStarts) {
    struct Case {
        int16_t dx, dy;
        int32_t direction;
    };
    const Case cases[] = {
        {-30, 0, CControlBtn::kSwipeLeft}, {30, 5, CControlBtn::kSwipeRight},
        {0, -30, CControlBtn::kSwipeUp},   {4, 30, CControlBtn::kSwipeDown},
        {25, 25, CControlBtn::kSwipeDown}, {-25, -25, CControlBtn::kSwipeUp},
        {25, -25, CControlBtn::kSwipeUp},  {-25, 25, CControlBtn::kSwipeDown},
        {20, 0, CControlBtn::kSwipeNone},  // 400 is not beyond the threshold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        // The loop never lifts the finger, and a held button would refuse the next case's touch.
        button.Reset();
        ASSERT_TRUE(button.OnTouchBegan({100, 100}, 3));
        // Takes the press edge first, on its own, with no displacement and so no drag.
        Step(16);
        button.OnTouchMoved({static_cast<int16_t>(100 + c.dx), static_cast<int16_t>(100 + c.dy)},
                            3);
        Step(16);
        EXPECT_EQ(button.swipeDirection, c.direction);
        EXPECT_EQ(button.IsDragging(), c.direction != CControlBtn::kSwipeNone);
        // Not recomputed while the drag lasts.
        button.OnTouchMoved({100, 160}, 3);
        // The finger is now 60 pixels below its start, which would read as down if the direction
        // were worked out again.
        Step(16);
        // The (20, 0) case is left out because this second move, 3600 squared, starts its drag
        // only now.
        if (c.direction != CControlBtn::kSwipeNone) {
            EXPECT_EQ(button.swipeDirection, c.direction);
        }
    }
    // A zero threshold with no displacement cannot drag; a negative one
    // drags with no axis.
    SetTimings(300, -1, 200);
    button.Reset();
    ASSERT_TRUE(button.OnTouchBegan({100, 100}, 4));
    Step(16);
    // The distance 0 exceeds -1 in the very first update, and with both axes at 0 no direction
    // test matches.
    EXPECT_EQ(button.swipeDirection, CControlBtn::kSwipeNoAxis);
}

TEST_F(ControlBtnTest, LongHoldAndTapWindowsFollowTheSettingsAtOnce) {
    ASSERT_TRUE(button.OnTouchBegan({100, 100}, 1));
    for (int i = 0; i < 19; ++i) {
        Step(16);  // hold time 304 after the 19th
    }
    EXPECT_FALSE(button.longHold);  // tested before this frame's time is added
    // The 19th update tested 288 and then added 16; this one tests 304 against 300.
    Step(16);
    EXPECT_TRUE(button.longHold);
    button.OnTouchEnded({100, 100}, 1);
    Step(16);
    EXPECT_FALSE(button.longHold);
    EXPECT_FALSE(button.WasTappedRecently());  // pressed 320 ms > 300
    SetTimings(400, 400, 200);
    // Advances no time but stores the new hold threshold of 400, which the tap test takes from the
    // last update. The press of 320 ms then counts as short enough.
    Step(0);
    EXPECT_TRUE(button.WasTappedRecently());
    gNow += 199;
    EXPECT_TRUE(button.WasTappedRecently());
    // Exactly 200 ms after the release; the window is open at 199 and shut at 200.
    gNow += 1;
    EXPECT_FALSE(button.WasTappedRecently());

    // A drag released inside is no tap; a press is recent on the clock.
    ASSERT_TRUE(button.OnTouchBegan({100, 100}, 2));
    Step(16);
    EXPECT_TRUE(button.WasPressedRecently());
    // 21 pixels squared is 441, just beyond the drag limit of 400.
    button.OnTouchMoved({121, 100}, 2);
    Step(16);
    // Coming back to the start does not undo the drag, and lifting inside the button makes this a
    // true release instead of a cancelled one.
    button.OnTouchMoved({100, 100}, 2);
    button.OnTouchEnded({100, 100}, 2);
    Step(16);
    EXPECT_TRUE(button.dragEnded);
    EXPECT_FALSE(button.WasTappedRecently());
    // The press is now more than 300 ms old against a window of 200.
    gNow += 300;
    EXPECT_FALSE(button.WasPressedRecently());
}

TEST_F(ControlBtnTest, MissingThresholdsKeepTheirDefaults) {
    settings.UnloadTable("MCCombatSettings");
    ASSERT_TRUE(button.OnTouchBegan({100, 100}, 1));
    // The hold and drag thresholds are read by this update, the latter because the button is held
    // and not yet dragging.
    Step(16);
    EXPECT_EQ(button.holdThreshold, CControlBtn::kDefaultHoldMs);
    EXPECT_EQ(button.dragThreshold, CControlBtn::kDefaultDragSquare);
    // Must precede the next check: the query itself reads the recent window, which Update does
    // not.
    EXPECT_TRUE(button.WasPressedRecently());
    EXPECT_EQ(button.recentWindow, CControlBtn::kDefaultRecentMs);
}

TEST_F(ControlBtnTest, NeverPressedIsNeverRecent) {
    // So close to the clock's start, times of 0 would lie only 5 ms back and pass as recent if 0
    // did not mean never.
    gNow = 5;
    EXPECT_FALSE(button.WasPressedRecently());
    EXPECT_FALSE(button.WasTappedRecently());
}

TEST_F(ControlBtnTest, CircleAndCentreGeometry) {
    button.radius = 20;
    button.circle = 1;
    // About 28.3 pixels from the centre against a radius of 20, though the rectangle would accept
    // it. The next point lies exactly 20 away, on the rim.
    EXPECT_FALSE(button.OnTouchBegan({80, 80}, 1));  // corner outside the circle
    EXPECT_TRUE(button.OnTouchBegan({100, 120}, 1));
    // Drops the accepted touch, as a held button would refuse the last one in this test.
    button.Reset();
    button.circle = 0;
    button.radius = 0;
    // With radius 0 all four bounds fall on the centre; being inclusive, they still accept a touch
    // on that one pixel.
    button.SetCenter(50, 60);
    EXPECT_EQ(button.left, 50);
    EXPECT_EQ(button.right, 50);
    EXPECT_EQ(button.top, 60);
    EXPECT_EQ(button.bottom, 60);
    EXPECT_TRUE(button.OnTouchBegan({50, 60}, 2));
}

TEST_F(ControlBtnTest, EventsOnlyTouchTypesReachTheHandlers) {
    kqf::TouchEvent event{};
    event.type = kqf::IET_TOUCHPAD_BEGAN;
    event.touchId = 9;
    event.position = kqf::PackPosition(100, 100);
    EXPECT_TRUE(button.OnTouchEvent(event));
    event.type = kqf::IET_TOUCHPAD_MOVED;
    event.position = kqf::PackPosition(130, 100);
    EXPECT_TRUE(button.OnTouchEvent(event));
    EXPECT_EQ(button.current.x, 130);
    // A type just past the touch range must be turned away before it is read as a touch, leaving
    // the press held.
    event.type = static_cast<uint16_t>(kqf::IET_TOUCHPAD_ENDED + 1);
    EXPECT_FALSE(button.OnTouchEvent(event));
    EXPECT_TRUE(button.held);
}

TEST_F(ControlBtnTest, PathTrackingAddsTheLastFrameStepPerMove) {
    button.SetPathTracking(true);
    ASSERT_TRUE(button.OnTouchBegan({100, 100}, 1));
    Step(16);
    // Adds nothing yet, as the delta of the last update is still (0, 0).
    button.OnTouchMoved({103, 104}, 1);
    Step(16);  // frame delta (3, 4)
    button.OnTouchMoved({103, 104}, 1);
    button.OnTouchMoved({103, 104}, 1);
    // Each of the two moves added the length of (3, 4), which is 5, although the finger stayed
    // where it was.
    EXPECT_EQ(button.pathLength, 10);
    // Tracking is already on, so this repeated call must not clear the length; switching it off
    // below does.
    button.SetPathTracking(true);
    EXPECT_EQ(button.pathLength, 10);
    button.SetPathTracking(false);
    EXPECT_EQ(button.pathLength, 0);
}

}  // namespace
