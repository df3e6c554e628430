// The grapple sight following the hero's dock target (plain, vehicle and
// way-point guide points, the tap for one update) and the target sight
// following a picked object (above a plain object, off-screen in border
// mode, on a character's bone or its screen rectangle, a vanished target),
// on a movie of their clips and on the demo's screen with its scale.
#include <gtest/gtest.h>

#include "clip_tree_movie.h"
#include "hud_fake_world.h"
#include "hud_manager.h"
#include "hud_screen_movie.h"
#include "hud_sights.h"
#include "kqf/event.h"

namespace {

using cliptree::ClipTreeMovie;
using hudworld::FakeObject;
using hudworld::FakeWorld;

void SendTouch(CHudManager& manager, uint16_t type, int16_t x, int16_t y) {
    kqf::TouchEvent event{};
    event.type = type;
    event.touchId = 1;
    event.position = kqf::PackPosition(x, y);
    manager.OnTouch(event);
}

class HudSightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.CreateWidgets(&hud.movie);
        sight = dynamic_cast<CHudSightWidget*>(manager.GetWidget(17));
        target = dynamic_cast<CHudTargetSightWidget*>(manager.GetWidget(19));
        ASSERT_NE(sight, nullptr);
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override { manager.DestroyWidgets(); }

    FakeWorld world;
    ClipTreeMovie hud{{{"Sight", 3, {{1, "show"}, {2, "hide"}}},
                       {"Sight.Arrow_Animation.Up", 2, {}},
                       {"Sight.Arrow_Animation.Down", 2, {}},
                       {"Mutual_1.Mutual_Icon1.Mutual_1", 1, {}},
                       {"Mutual_1.Mutual_Icon1.Mutual_2", 1, {}},
                       {"Sight_L", 3, {{1, "show"}, {2, "hide"}}},
                       {"Sight_L.Arrow_Animation", 1, {}},
                       {"Sight_L.Sight_bg", 1, {}},
                       {"Sight_L.Finger", 1, {}}}};
    CHudManager manager;
    CHudSightWidget* sight = nullptr;
    CHudTargetSightWidget* target = nullptr;
};

TEST_F(HudSightsTest, TheGrappleSightFollowsTheDockTargetsOwnerAndTogglesEachClipOnce) {
    // Shown from the start so that it follows the hero, with both clips off.
    EXPECT_TRUE(sight->IsVisible());
    EXPECT_FALSE(hud.Visible("Sight"));
    EXPECT_FALSE(hud.Visible("Mutual_1"));
    sight->SetArrowFrame(1);
    EXPECT_EQ(hud.Frame("Sight.Arrow_Animation.Down"), 1);
    sight->SetArrowFrame(2);
    EXPECT_EQ(hud.Frame("Sight.Arrow_Animation.Down"), 1);

    world.hasDock = true;
    world.dock[0] = 1000.0f;
    world.dockScreenX = 300;
    world.dockScreenY = 200;
    manager.Update(16);
    EXPECT_TRUE(hud.Visible("Sight"));
    EXPECT_TRUE(sight->IsSightShown());
    EXPECT_FLOAT_EQ(hud.At("Sight").getPosition().x, 300.0f);
    EXPECT_FLOAT_EQ(hud.At("Sight").getPosition().y, 200.0f);

    world.objects[7] = FakeObject{.vehicle = true};
    world.dockOwner = 7;
    world.dockScreenX = 500;
    manager.Update(16);
    EXPECT_FALSE(hud.Visible("Sight"));
    EXPECT_TRUE(hud.Visible("Mutual_1"));
    EXPECT_TRUE(sight->IsVehicleShown());
    EXPECT_FALSE(sight->IsSightShown());
    EXPECT_FALSE(hud.Visible("Mutual_1.Mutual_Icon1.Mutual_2"));
    EXPECT_TRUE(hud.Visible("Mutual_1.Mutual_Icon1.Mutual_1"));
    EXPECT_FLOAT_EQ(hud.At("Mutual_1").getPosition().x, 500.0f);
    // The shown flag keeps the widget from toggling the clip again: a clip
    // hidden from elsewhere stays hidden while the same kind is aimed at.
    hud.At("Mutual_1").setVisible(false);
    manager.Update(16);
    EXPECT_FALSE(hud.Visible("Mutual_1"));

    // The guide leaves both clips alone and hands the aim to the game.
    world.objects[8] = FakeObject{.waypointNpc = true};
    world.dockOwner = 8;
    hud.At("Mutual_1").setVisible(true);
    manager.Update(16);
    EXPECT_TRUE(hud.Visible("Mutual_1"));
    EXPECT_EQ(world.log, std::vector<std::string>{"aim at guide 8"});

    // A dock point whose owner is gone is a plain one.
    world.dockOwner = 99;
    manager.Update(16);
    EXPECT_TRUE(hud.Visible("Sight"));
    EXPECT_FALSE(hud.Visible("Mutual_1"));

    world.hasDock = false;
    manager.Update(16);
    EXPECT_FALSE(hud.Visible("Sight"));
    EXPECT_FALSE(sight->IsSightShown());
    EXPECT_FALSE(sight->IsVehicleShown());
}

TEST_F(HudSightsTest, TheTargetSightRidesAbovePlainObjectsAndHidesItsArrowOffScreen) {
    EXPECT_FALSE(target->IsVisible());
    EXPECT_FALSE(hud.Visible("Sight_L.Finger"));
    world.objects[3] = FakeObject{.position = {10, 20, 0}, .screenX = 400, .screenY = 300};
    target->SetArrowVisible(true);
    target->Show();
    target->SetTarget(3, true);
    target->SetFingerWanted(false);
    manager.Update(16);
    EXPECT_FLOAT_EQ(hud.At("Sight_L").getPosition().x, 400.0f);
    EXPECT_FLOAT_EQ(hud.At("Sight_L").getPosition().y, 250.0f);
    EXPECT_TRUE(target->Button().active);

    // On the border: no arrow, no background, no finger, no tap; the
    // marker stays put.
    target->SetFingerWanted(true);
    world.objects[3].screenX = 0;
    world.objects[3].screenY = 123;
    manager.Update(16);
    EXPECT_FALSE(hud.Visible("Sight_L.Arrow_Animation"));
    EXPECT_FALSE(hud.Visible("Sight_L.Sight_bg"));
    EXPECT_FALSE(hud.Visible("Sight_L.Finger"));
    EXPECT_FALSE(target->Button().active);
    EXPECT_FLOAT_EQ(hud.At("Sight_L").getPosition().x, 400.0f);

    world.objects[3].screenX = 410;
    manager.Update(16);
    EXPECT_TRUE(hud.Visible("Sight_L.Arrow_Animation"));
    EXPECT_TRUE(hud.Visible("Sight_L.Finger"));
    EXPECT_TRUE(target->Button().active);
    EXPECT_FLOAT_EQ(hud.At("Sight_L").getPosition().y, 73.0f);

    // Without border mode an off-screen point is followed as any other.
    target->SetTarget(3, false);
    world.objects[3].screenX = 0;
    manager.Update(16);
    EXPECT_FLOAT_EQ(hud.At("Sight_L").getPosition().x, 0.0f);
}

TEST_F(HudSightsTest, OnACharacterTheSightTakesItsBoneOrItsScreenRectangle) {
    struct Case {
        bool hasBone;
        float x;
        float y;
    };
    for (const Case& c : {Case{true, 333.0f, 222.0f}, Case{false, 150.0f - 50, 151.0f + 170}}) {
        world.objects[4] = FakeObject{.character = true,
                                      .hasBone = c.hasBone,
                                      .boneX = 333,
                                      .boneY = 222,
                                      .rect = {100, 101, 201, 202}};
        target->Show();
        target->SetTarget(4, false);
        manager.Update(16);
        EXPECT_FLOAT_EQ(hud.At("Sight_L").getPosition().x, c.x) << c.hasBone;
        EXPECT_FLOAT_EQ(hud.At("Sight_L").getPosition().y, c.y) << c.hasBone;
    }

    // A target that is gone is forgotten with its border mode and finger;
    // the marker stays where it was.
    target->SetTarget(4, true);
    target->SetFingerWanted(true);
    world.objects.erase(4);
    manager.Update(16);
    EXPECT_EQ(target->GetTarget(), -1);
    EXPECT_FALSE(target->IsBorderMode());
    EXPECT_FALSE(hud.Visible("Sight_L.Finger"));
    EXPECT_FLOAT_EQ(hud.At("Sight_L").getPosition().x, 100.0f);
}

// The demo's stage is 1136 units on 960 pixels: pixels are divided by the
// scale and the buttons' rectangles are the clips' bounds times it.
class HudSightsOnTheScreen : public ::testing::Test {
protected:
    void SetUp() override { manager.CreateWidgets(&screen.movie); }
    void TearDown() override { manager.DestroyWidgets(); }

    FakeWorld world;
    hudscreen::IngameScreenMovie screen;
    CHudManager manager;
};

TEST_F(HudSightsOnTheScreen, TheSightsButtonCoversItsClipAndTapsForOneUpdate) {
    auto* sight = dynamic_cast<CHudSightWidget*>(manager.GetWidget(17));
    ASSERT_NE(sight, nullptr);
    const float scale = screen.movie.GetScaleX();
    ASSERT_LT(scale, 1.0f);
    world.hasDock = true;
    world.dockScreenX = 480;
    world.dockScreenY = 320;
    manager.Update(16);
    EXPECT_NEAR(screen.At("Sight").getPosition().x, 480 / scale, 0.01f);
    EXPECT_FLOAT_EQ(screen.At("Sight").getPosition().y, 320.0f);
    swf::Rect bounds;
    screen.At("Sight").getWorldBounds(bounds);
    ASSERT_FALSE(bounds.empty());
    const CControlBtn& button = sight->Button();
    EXPECT_EQ(button.left, static_cast<int16_t>(bounds.xMin * scale));
    EXPECT_EQ(button.right, static_cast<int16_t>(bounds.xMax * scale));
    EXPECT_EQ(button.top, static_cast<int16_t>(bounds.yMin));
    EXPECT_LE(button.left, 480);
    EXPECT_GE(button.right, 480);

    SendTouch(manager, kqf::IET_TOUCHPAD_BEGAN, 480, 320);
    manager.Update(16);
    EXPECT_TRUE(sight->IsTapped());
    manager.Update(16);
    EXPECT_FALSE(sight->IsTapped());
    SendTouch(manager, kqf::IET_TOUCHPAD_ENDED, 480, 320);

    // No dock target: both clips go, the button keeps its rectangle but
    // takes no touch for the sight nobody sees.
    world.hasDock = false;
    const int16_t left = button.left;
    manager.Update(16);
    EXPECT_FALSE(screen.Visible("Sight"));
    EXPECT_FALSE(screen.Visible("Mutual_1"));
    EXPECT_EQ(button.left, left);
    SendTouch(manager, kqf::IET_TOUCHPAD_BEGAN, 480, 320);
    manager.Update(16);
    EXPECT_FALSE(sight->IsTapped());
    SendTouch(manager, kqf::IET_TOUCHPAD_ENDED, 480, 320);

    // A tap whose finger lifts after the sight went (the hero left for the
    // tapped point) is let go all the same, so the sight over the next
    // point takes the next tap.
    world.hasDock = true;
    manager.Update(16);
    SendTouch(manager, kqf::IET_TOUCHPAD_BEGAN, 480, 320);
    manager.Update(16);
    ASSERT_TRUE(sight->IsTapped());
    world.hasDock = false;
    manager.Update(16);
    SendTouch(manager, kqf::IET_TOUCHPAD_ENDED, 480, 320);
    EXPECT_FALSE(sight->Button().held);
    world.hasDock = true;
    manager.Update(16);
    SendTouch(manager, kqf::IET_TOUCHPAD_BEGAN, 480, 320);
    manager.Update(16);
    EXPECT_TRUE(sight->IsTapped());
    SendTouch(manager, kqf::IET_TOUCHPAD_ENDED, 480, 320);
}

}  // namespace
