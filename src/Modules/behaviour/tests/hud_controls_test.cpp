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

TEST_F(HudControlsTest, OnlyControlsOfTheLayoutExistActive) {
    ASSERT_NE(controls.GetControl(8), nullptr);
    ASSERT_NE(controls.GetControl(12), nullptr);
    ASSERT_NE(controls.GetControl(4), nullptr);
    EXPECT_TRUE(controls.GetControl(8)->active);
    EXPECT_TRUE(controls.GetControl(8)->enabled);
    EXPECT_EQ(controls.GetControl(13), nullptr);
    EXPECT_EQ(controls.GetControl(-1), nullptr);
    EXPECT_EQ(controls.GetControl(17), nullptr);
    EXPECT_STREQ(CIngameHudControls::ControlName(8), "Dpad.move");
    EXPECT_EQ(CIngameHudControls::ControlName(17), nullptr);
}

TEST_F(HudControlsTest, ATouchGoesToTheSmallestControlItBeganInAndFollowsItOut) {
    CControlBtn& pad = *controls.GetControl(8);
    CControlBtn& swipe = *controls.GetControl(4);
    // The pad's rectangle includes its right edge; one pixel beyond is the
    // swipe area's.
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, 6, 251, 500));
    EXPECT_TRUE(swipe.held);
    EXPECT_FALSE(pad.held);
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_ENDED, 6, 251, 500));
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, 7, 250, 500));
    EXPECT_TRUE(pad.held);
    EXPECT_FALSE(swipe.held);
    float x = 0.0f;
    float y = 0.0f;
    GetPadDeflection(pad, x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    // Another finger's move does not move the pad; its own move far up and
    // out of the rectangle deflects it fully upward.
    EXPECT_FALSE(Send(kqf::IET_TOUCHPAD_MOVED, 8, 150, 0));
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_MOVED, 7, 150, 0));
    GetPadDeflection(pad, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    // A second finger on the pad's rectangle goes to the swipe area.
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, 8, 150, 500));
    EXPECT_TRUE(swipe.held);
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_ENDED, 7, 150, 0));
    EXPECT_FALSE(pad.held);
    GetPadDeflection(pad, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    // Outside every control nothing takes the touch; other events are not
    // looked at.
    EXPECT_FALSE(Send(kqf::IET_TOUCHPAD_BEGAN, 9, 2000, 2000));
    kqf::CoreEvent key{kqf::IET_KEY_PRESSED, 0};
    EXPECT_FALSE(controls.OnEvent(key));
}

TEST_F(HudControlsTest, TheHudsUpdateMakesTheEdgesWithTheTableTimings) {
    CControlBtn& near = *controls.GetControl(12);
    Send(kqf::IET_TOUCHPAD_BEGAN, 1, 900, 500);
    EXPECT_FALSE(near.pressed);  // made by the HUD's update
    controls.Update(16);
    EXPECT_TRUE(near.pressed);
    controls.Update(301);
    EXPECT_FALSE(near.longHold);
    controls.Update(16);
    EXPECT_TRUE(near.longHold);  // the table's 300, not the default 350
    EXPECT_EQ(near.holdThreshold, 300);
    // Lifted off the button: cancelled, no release edge.
    Send(kqf::IET_TOUCHPAD_MOVED, 1, 700, 500);
    Send(kqf::IET_TOUCHPAD_ENDED, 1, 700, 500);
    controls.Update(16);
    EXPECT_FALSE(near.released);
    EXPECT_FALSE(near.held);

    // A drag to the right gets the swipe number 2.
    Send(kqf::IET_TOUCHPAD_BEGAN, 2, 900, 500);
    controls.Update(16);
    Send(kqf::IET_TOUCHPAD_MOVED, 2, 921, 500);
    controls.Update(16);
    EXPECT_TRUE(near.IsDragging());
    EXPECT_EQ(near.swipeDirection, CControlBtn::kSwipeRight);
    Send(kqf::IET_TOUCHPAD_ENDED, 2, 921, 500);
    controls.Update(16);
    EXPECT_TRUE(near.released);
    EXPECT_TRUE(near.dragEnded);
}

TEST_F(HudControlsTest, DisablingDropsTheTouchAndTheAreaUnderTakesTheNext) {
    CControlBtn& near = *controls.GetControl(12);
    Send(kqf::IET_TOUCHPAD_BEGAN, 1, 900, 500);
    near.SetEnabled(false);
    controls.Update(16);
    EXPECT_FALSE(near.held);
    EXPECT_FALSE(near.pressed);
    // The swipe area under the button takes a new touch instead.
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, 2, 900, 500));
    EXPECT_FALSE(near.held);
    EXPECT_TRUE(controls.GetControl(4)->held);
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

TEST_F(HudControlsTest, ThePadGivesItsDirection) {
    Send(kqf::IET_TOUCHPAD_BEGAN, 1, 150, 500);  // on the pad's centre
    Send(kqf::IET_TOUCHPAD_BEGAN, 2, 900, 500);  // on a button
    Send(kqf::IET_TOUCHPAD_MOVED, 1, 250, 500);  // half the pad's width right
    controls.Update(16);
    float x = 0.0f;
    float y = 0.0f;
    CHudPadReader(controls.GetControl(CIngameHudControls::kMovePad)).GetDirection(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    // The hero reads the pad through the stick reader, as the HUD movie's.
    x = 0.0f;
    ASSERT_TRUE(controls.GetControl(CIngameHudControls::kMovePad)->GetStickDirection(x, y));
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_FALSE(controls.GetControl(12)->GetStickDirection(x, y));
    CHudPadReader(nullptr).GetDirection(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}
