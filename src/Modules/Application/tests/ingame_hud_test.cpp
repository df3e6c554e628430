// The in-game HUD screen's stand-in controls: rectangles from the settings,
// touch events reaching them through the screen as the framework delivers
// them, and the menu service that hands them to the hero's queries.
#include <gtest/gtest.h>

#include <memory>

#include "hero_conditions.h"
#include "kqf/event.h"
#include "later_screens.h"
#include "param_group_set.h"
#include "settings_manager.h"

namespace {

TEST(IngameHud, TouchesThroughTheScreenMoveThePadTheServiceHandsOut) {
    CSettingsManager settings;
    auto layout = std::make_unique<CParamGroupSet>();
    CParamBlock& pad = layout->GetOrCreateGroup("Dpad.move");
    pad.SetFloat(FixedString128("CentreX"), 160.0f);
    pad.SetFloat(FixedString128("CentreY"), 560.0f);
    pad.SetFloat(FixedString128("Width"), 240.0f);
    pad.SetFloat(FixedString128("Height"), 240.0f);
    settings.AdoptTable("HudControls", std::move(layout));
    auto timings = std::make_unique<CParamGroupSet>();
    CParamBlock& group = timings->GetOrCreateGroup("ControlBtn");
    group.SetInt(FixedString128("BtnHoldingCheckTimer"), 350);
    group.SetInt(FixedString128("BtnDragCheckDisSquare"), 400);
    group.SetInt(FixedString128("BtnRecentReleasedCheckTimer"), 200);
    settings.AdoptTable("MCCombatSettings", std::move(timings));

    CGameMenuService& service = CGameMenuService::Get();
    EXPECT_EQ(service.GetIngameHudControlBtn(8), nullptr);
    EXPECT_EQ(service.GetIngameHudScreen(), nullptr);
    {
        CIngameHudMenu hud;
        CControlBtn* control = hud.GetControlBtn(8);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(hud.GetControlBtn(12), nullptr);
        EXPECT_EQ(service.GetIngameHudControlBtn(8), control);
        EXPECT_EQ(service.GetIngameHudScreen(), &hud.screenFlags);

        kqf::TouchEvent touch{};
        touch.type = kqf::IET_TOUCHPAD_BEGAN;
        touch.touchId = 1;
        touch.position = kqf::PackPosition(160, 560);
        EXPECT_TRUE(hud.OnEvent(touch));  // no hero: the controls alone
        touch.type = kqf::IET_TOUCHPAD_MOVED;
        touch.position = kqf::PackPosition(160, 440);
        EXPECT_TRUE(hud.OnEvent(touch));
        hud.Update(16);
        EXPECT_EQ(control->pressed, 1);
        float x = 0.0f;
        float y = 0.0f;
        control->GetDeflection(x, y);
        EXPECT_FLOAT_EQ(x, 0.0f);
        EXPECT_FLOAT_EQ(y, 1.0f);
        EXPECT_EQ(IsHudControlDragging(8), 0);  // no object manager: no services
    }
    EXPECT_EQ(service.GetIngameHudControlBtn(8), nullptr);
}

TEST(IngameHud, WithoutALayoutTheHudHasNoTouchControls) {
    CSettingsManager settings;
    CIngameHudMenu hud;
    for (int32_t index = 0; index < CIngameHudControls::kControlCount; ++index) {
        EXPECT_EQ(hud.GetControlBtn(index), nullptr);
    }
    kqf::TouchEvent touch{};
    touch.type = kqf::IET_TOUCHPAD_BEGAN;
    EXPECT_FALSE(hud.OnEvent(touch));
}

}  // namespace
