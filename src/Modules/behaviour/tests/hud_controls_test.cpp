// The in-game HUD's touch controls: rectangles from the layout table, touch
// events routed to the control they began in, and the press, release, tap,
// long-hold and drag states one update at a time.
#include <gtest/gtest.h>

#include <memory>

#include "hud_controls.h"
#include "kqf/event.h"
#include "param_group_set.h"
#include "settings_manager.h"

namespace {

kqf::TouchEvent Touch(uint16_t type, int64_t touchId, int16_t x, int16_t y) {
    kqf::TouchEvent event{};
    event.type = type;
    event.touchId = touchId;
    event.position = kqf::PackPosition(x, y);
    return event;
}

void AddRect(CParamGroupSet& table, const char* name, float cx, float cy, float w, float h) {
    CParamBlock& group = table.GetOrCreateGroup(name);
    group.SetFloat(FixedString128("CentreX"), cx);
    group.SetFloat(FixedString128("CentreY"), cy);
    group.SetFloat(FixedString128("Width"), w);
    group.SetFloat(FixedString128("Height"), h);
}

class HudControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto layout = std::make_unique<CParamGroupSet>();
        AddRect(*layout, "Dpad.move", 150, 500, 200, 200);
        AddRect(*layout, "Rbt.Near", 900, 500, 100, 100);
        // The swipe area covers the whole screen under the buttons.
        AddRect(*layout, "SwipeArea", 512, 384, 1024, 768);
        settings.AdoptTable("HudControls", std::move(layout));
        auto timings = std::make_unique<CParamGroupSet>();
        CParamBlock& group = timings->GetOrCreateGroup("ControlBtn");
        group.SetInt(FixedString128("BtnHoldingCheckTimer"), 300);
        group.SetInt(FixedString128("BtnDragCheckDisSquare"), 400);
        group.SetInt(FixedString128("BtnRecentReleasedCheckTimer"), 200);
        settings.AdoptTable("MCCombatSettings", std::move(timings));
        controls.LoadLayout(settings);
    }
    bool Send(uint16_t type, int64_t touchId, int16_t x, int16_t y) {
        const kqf::TouchEvent event = Touch(type, touchId, x, y);
        return controls.OnEvent(event);
    }

    CSettingsManager settings;
    CIngameHudControls controls;
};

TEST_F(HudControlsTest, OnlyControlsOfTheLayoutExistAndTakeTheTimings) {
    ASSERT_NE(controls.GetControl(8), nullptr);
    ASSERT_NE(controls.GetControl(12), nullptr);
    ASSERT_NE(controls.GetControl(4), nullptr);
    EXPECT_EQ(controls.GetControl(13), nullptr);
    EXPECT_EQ(controls.GetControl(-1), nullptr);
    EXPECT_EQ(controls.GetControl(17), nullptr);
    EXPECT_EQ(controls.timing.holdingCheckMs, 300);
    EXPECT_STREQ(CIngameHudControls::ControlName(8), "Dpad.move");
    EXPECT_EQ(CIngameHudControls::ControlName(17), nullptr);
}

TEST_F(HudControlsTest, ATouchGoesToTheSmallestControlItBeganInAndFollowsItOut) {
    CControlBtn& pad = *controls.GetControl(8);
    CControlBtn& swipe = *controls.GetControl(4);
    // The right edge itself belongs to the swipe area.
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, 6, 250, 500));
    EXPECT_EQ(swipe.isDown, 1);
    EXPECT_EQ(pad.isDown, 0);
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_ENDED, 6, 250, 500));
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, 7, 249, 500));
    EXPECT_EQ(pad.isDown, 1);
    EXPECT_EQ(swipe.isDown, 0);
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_MOVED, 7, 250, 500));
    float x = 0.0f;
    float y = 0.0f;
    pad.GetDeflection(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    // Another finger's move does not move the pad; its own move far up and
    // out of the rectangle deflects it fully upward.
    EXPECT_FALSE(Send(kqf::IET_TOUCHPAD_MOVED, 8, 150, 0));
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_MOVED, 7, 150, 0));
    pad.GetDeflection(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    // A second finger on the pad's rectangle goes to the swipe area.
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, 8, 150, 500));
    EXPECT_EQ(swipe.isDown, 1);
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_ENDED, 7, 150, 0));
    EXPECT_EQ(pad.isDown, 0);
    pad.GetDeflection(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    // Outside every control nothing takes the touch; other events are not
    // looked at.
    EXPECT_FALSE(Send(kqf::IET_TOUCHPAD_BEGAN, 9, 2000, 2000));
    kqf::CoreEvent key{kqf::IET_KEY_PRESSED, 0};
    EXPECT_FALSE(controls.OnEvent(key));
}

TEST_F(HudControlsTest, PressAndReleaseShowForOneUpdateAndATapStaysRecentForItsWindow) {
    CControlBtn& near = *controls.GetControl(12);
    Send(kqf::IET_TOUCHPAD_BEGAN, 1, 900, 500);
    EXPECT_EQ(near.pressed, 0);  // latched until the HUD's update
    controls.Update(16);
    EXPECT_EQ(near.pressed, 1);
    EXPECT_TRUE(near.WasPressedRecently());
    controls.Update(100);
    EXPECT_EQ(near.pressed, 0);
    EXPECT_EQ(near.holdTimeMs, 100);
    Send(kqf::IET_TOUCHPAD_ENDED, 1, 901, 500);
    controls.Update(16);
    EXPECT_EQ(near.released, 1);
    EXPECT_EQ(near.lastHoldTimeMs, 100);
    EXPECT_TRUE(near.WasTappedRecently());
    EXPECT_TRUE(near.WasPressedRecently());  // pressed 116 ms ago
    controls.Update(183);
    EXPECT_TRUE(near.WasTappedRecently());  // 183 ms after the release
    EXPECT_FALSE(near.WasPressedRecently());
    EXPECT_EQ(near.released, 0);
    EXPECT_EQ(near.releasedRecently, 1);
    controls.Update(17);
    EXPECT_FALSE(near.WasTappedRecently());  // 200 ms is no longer recent
    EXPECT_EQ(near.releasedRecently, 0);
}

TEST_F(HudControlsTest, LongHoldsAndDragsAreNoTaps) {
    CControlBtn& near = *controls.GetControl(12);
    Send(kqf::IET_TOUCHPAD_BEGAN, 1, 900, 500);
    controls.Update(16);
    controls.Update(300);
    EXPECT_EQ(near.longHold, 0);  // exactly the holding time is not longer
    controls.Update(1);
    EXPECT_EQ(near.longHold, 1);
    Send(kqf::IET_TOUCHPAD_ENDED, 1, 900, 500);
    controls.Update(16);
    EXPECT_FALSE(near.WasTappedRecently());

    // 20 pixels is the drag distance itself; one more drags.
    Send(kqf::IET_TOUCHPAD_BEGAN, 2, 900, 500);
    Send(kqf::IET_TOUCHPAD_MOVED, 2, 920, 500);
    EXPECT_FALSE(near.IsHeld());
    EXPECT_EQ(near.dragDirection, CControlBtn::kDragUndetermined);
    Send(kqf::IET_TOUCHPAD_MOVED, 2, 921, 500);
    EXPECT_TRUE(near.IsHeld());
    EXPECT_EQ(near.dragDirection, 3);
    Send(kqf::IET_TOUCHPAD_ENDED, 2, 921, 500);
    controls.Update(16);
    EXPECT_FALSE(near.WasTappedRecently());
}

TEST_F(HudControlsTest, DisablingDropsTheTouchAndAnUntouchedButtonIsNeverRecent) {
    CControlBtn& near = *controls.GetControl(12);
    EXPECT_FALSE(near.WasPressedRecently());
    EXPECT_FALSE(near.WasTappedRecently());
    Send(kqf::IET_TOUCHPAD_BEGAN, 1, 900, 500);
    near.SetEnabled(false);
    controls.Update(16);
    EXPECT_EQ(near.isDown, 0);
    EXPECT_EQ(near.pressed, 0);
    // The swipe area under the button takes a new touch instead.
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, 2, 900, 500));
    EXPECT_EQ(near.isDown, 0);
    EXPECT_EQ(controls.GetControl(4)->isDown, 1);
    EXPECT_FALSE(Send(kqf::IET_TOUCHPAD_ENDED, 1, 900, 500));
}

}  // namespace

// --- The camera drag, the pinch and the movement pad ---

TEST_F(HudControlsTest, FingersOnTheFreeScreenDragTheCameraOncePerUpdate) {
    // A finger on the swipe area (the free screen) drags; its moves add up
    // until the update publishes them and the next update starts at zero.
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, 1, 500, 200));
    Send(kqf::IET_TOUCHPAD_MOVED, 1, 520, 190);
    Send(kqf::IET_TOUCHPAD_MOVED, 1, 560, 170);
    controls.Update(16);
    EXPECT_EQ(controls.touchInput.DragX(), 60);
    EXPECT_EQ(controls.touchInput.DragY(), -30);
    EXPECT_EQ(controls.touchInput.cameraDrag, HudTouchInput::Pack(60, -30));
    controls.Update(16);
    EXPECT_EQ(controls.touchInput.cameraDrag, 0u);

    // A second finger does not take the drag over, and a finger on the
    // pad never drags.
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, 2, 150, 500));
    Send(kqf::IET_TOUCHPAD_MOVED, 2, 200, 450);
    controls.Update(16);
    EXPECT_EQ(controls.touchInput.cameraDrag, 0u);
    // The end's own move still counts, then the finger lets go.
    Send(kqf::IET_TOUCHPAD_ENDED, 1, 570, 170);
    Send(kqf::IET_TOUCHPAD_MOVED, 1, 900, 170);
    controls.Update(16);
    EXPECT_EQ(controls.touchInput.DragX(), 10);
    EXPECT_EQ(controls.touchInput.DragY(), 0);
}

TEST(HudTouchInput, DragSaturatesAtSixteenBits) {
    CCameraDragTracker drag;
    HudTouchInput input;
    // From one edge of a huge surface to the other in one frame.
    ASSERT_TRUE(drag.TouchBegan(7, -30000.0f, 30000.0f));
    drag.TouchMoved(7, 30000.0f, -30000.0f);
    drag.Update(input);
    EXPECT_EQ(input.DragX(), 32767);
    EXPECT_EQ(input.DragY(), -32768);
}

TEST(HudTouchInput, PinchNarrowsAndWidensBetweenUpdates) {
    CTouchTracker tracker;
    tracker.TouchBegan(1, 100.0f, 100.0f);
    tracker.Update();
    EXPECT_FALSE(tracker.TestPinchNarrow() || tracker.TestPinchWiden());
    tracker.TouchBegan(2, 300.0f, 100.0f);
    tracker.Update();
    // The second finger's arrival is no pinch.
    EXPECT_FALSE(tracker.TestPinchNarrow() || tracker.TestPinchWiden());
    tracker.TouchMoved(2, 250.0f, 100.0f);
    tracker.Update();
    EXPECT_TRUE(tracker.TestPinchNarrow());
    EXPECT_FALSE(tracker.TestPinchWiden());
    tracker.TouchMoved(1, 50.0f, 100.0f);
    tracker.Update();
    EXPECT_TRUE(tracker.TestPinchWiden());
    // Jitter below the threshold is no pinch.
    tracker.TouchMoved(1, 49.0f, 100.0f);
    tracker.Update();
    EXPECT_FALSE(tracker.TestPinchNarrow() || tracker.TestPinchWiden());
    tracker.TouchEnded(2);
    tracker.Update();
    EXPECT_EQ(tracker.TouchCount(), 1);
    EXPECT_FALSE(tracker.TestPinchNarrow() || tracker.TestPinchWiden());
    tracker.Reset();
    EXPECT_EQ(tracker.TouchCount(), 0);
}

TEST_F(HudControlsTest, TheHudsTrackerFollowsEveryFingerAndThePadGivesItsDirection) {
    Send(kqf::IET_TOUCHPAD_BEGAN, 1, 150, 500);   // on the pad's centre
    Send(kqf::IET_TOUCHPAD_BEGAN, 2, 900, 500);   // on a button
    EXPECT_EQ(controls.touchTracker.TouchCount(), 2);
    Send(kqf::IET_TOUCHPAD_MOVED, 1, 250, 500);   // half the pad's width right
    controls.Update(16);
    float x = 0.0f;
    float y = 0.0f;
    CVirtualPad(controls.GetControl(CIngameHudControls::kMovePad)).GetDirection(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    CVirtualPad(nullptr).GetDirection(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}
