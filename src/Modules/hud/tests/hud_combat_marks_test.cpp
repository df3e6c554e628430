// The fight's marks on a movie of their clips: the hurt flash's 1500 ms and
// its low-health hold with the colour pulse, the reticle's target, range
// test, fixed point and button, the arrow over an object's body, and the
// distance label's text; on the demo's screen the scale division and the
// call to the movie's "SetConditionDistance".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_combat_marks.h"
#include "hud_fake_world.h"
#include "hud_manager.h"
#include "hud_screen_movie.h"
#include "hud_texts.h"
#include "swf_host.h"

namespace {

using cliptree::ClipTreeMovie;
using hudworld::FakeObject;
using hudworld::FakeWorld;

// Runs the hurt flash, the reticle and the target arrow against a fake game world and a movie
// built from a plain list of clips. A test edits the world's objects or calls a widget, then steps
// manager.Update, in which the widgets read the world again and move their clips. Results are read
// back from the clips, from the widgets and from the world's log and list of projected points. The
// last test swaps the clip list for the real screen movie, to check the conversion between pixels
// and stage units.
class HudCombatMarksTest : public ::testing::Test {
protected:
    // The cast yields null when a slot holds another widget type, and the fatal assert then keeps
    // the test body from running on a null pointer.
    void SetUp() override {
        manager.CreateWidgets(&hud.movie);
        hurt = dynamic_cast<CHudHurtWidget*>(manager.GetWidget(2));
        aim = dynamic_cast<CHudAimWidget*>(manager.GetWidget(32));
        arrow = dynamic_cast<CHudDownArrowWidget*>(manager.GetWidget(20));
        ASSERT_NE(hurt, nullptr);
        ASSERT_NE(aim, nullptr);
        ASSERT_NE(arrow, nullptr);
    }
    // The widgets go while the movie and the world are both alive, so whatever they still touch on
    // the way out exists.
    void TearDown() override { manager.DestroyWidgets(); }

    // Registers itself as the widgets' world when constructed, so it stands before the manager and
    // is destroyed after it.
    FakeWorld world;
    ClipTreeMovie hud{{{"Hurt", 3, {{1, "show"}, {2, "hide"}}},
                       {"Hurt.light", 4, {}},
                       {"Aim", 3, {{1, "show"}, {2, "hide"}}},
                       {"Aim.white", 1, {}},
                       {"Aim.Red", 1, {}},
                       {"Arrow_down", 1, {}},
                       {"Distance_all", 3, {{1, "show"}, {2, "hide"}}},
                       {"Distance_all.Distance_bg", 1, {}}}};
    CHudManager manager;
    CHudHurtWidget* hurt = nullptr;
    CHudAimWidget* aim = nullptr;
    CHudDownArrowWidget* arrow = nullptr;
};

TEST_F(HudCombatMarksTest, AHitFlashes1500MsAndLowHealthHoldsTheFlashWithOnePulse) {
    EXPECT_FALSE(hud.Visible("Hurt"));
    // Set before Show, because the flash asks for the colour pulse as it starts; the fake answers
    // yes to effect 11 alone.
    world.heroEffect11 = true;
    hurt->Show();
    EXPECT_TRUE(hud.At("Hurt.light").isPlaying());
    EXPECT_EQ(world.log, std::vector<std::string>{"colour pulse on"});
    // Turning a hold off that was never on leaves the flash running.
    hurt->SetLowHealth(false);
    EXPECT_TRUE(hurt->IsVisible());
    // 14 updates of 100 ms make 1400 ms, still inside the flash. The fifteenth reaches exactly
    // 1500 and ends it, so the bound itself counts as over.
    for (int32_t i = 0; i < 14; ++i) {
        manager.Update(100);
    }
    EXPECT_TRUE(hurt->IsVisible());
    manager.Update(100);
    EXPECT_FALSE(hurt->IsVisible());
    EXPECT_FALSE(hud.At("Hurt.light").isPlaying());
    EXPECT_EQ(world.log.back(), "colour pulse off");

    // Emptied so that the check below covers the hold alone: two calls to SetLowHealth(true) and
    // one hit must add up to a single pulse request.
    world.log.clear();
    hurt->SetLowHealth(true);
    hurt->SetLowHealth(true);
    EXPECT_EQ(hud.Frame("Hurt"), 0);
    // Held: a hit restarts the light but no pulse and no time-out.
    hurt->Show();
    EXPECT_EQ(world.log, std::vector<std::string>{"colour pulse on"});
    // 5000 ms is more than three flash lengths, so a clock still running under the hold would show
    // here.
    for (int32_t i = 0; i < 50; ++i) {
        manager.Update(100);
    }
    EXPECT_TRUE(hurt->IsVisible());
    // Releasing the hold hides the flash within the call, with no update in between.
    hurt->SetLowHealth(false);
    EXPECT_FALSE(hurt->IsVisible());
    EXPECT_FALSE(hurt->IsHeld());
}

TEST_F(HudCombatMarksTest, TheReticleFollowsItsTargetRedOnlyInRangeAndForgetsAVanishedOne) {
    // An id nothing has hides the reticle at once; the id is kept.
    aim->ShowAnimated(true);
    aim->SetTarget(42, 1);
    EXPECT_FALSE(aim->IsVisible());
    EXPECT_EQ(aim->GetTarget(), 42);

    // Distances are in hundredths of a metre: 15099 truncates to 150 m, the last value in range,
    // and 15100 gives 151 m.
    world.objects[5] = FakeObject{.screenX = 300, .screenY = 200, .heroDistance = 15099.0f};
    aim->ShowAnimated(true);
    aim->SetTarget(5, 1);
    // The red ring is already up before the first update, so SetTarget does its own range test.
    EXPECT_TRUE(hud.Visible("Aim.Red"));
    EXPECT_FALSE(hud.Visible("Aim.white"));
    manager.Update(16);
    EXPECT_TRUE(hud.Visible("Aim.Red"));
    EXPECT_TRUE(aim->Button().enabled);
    EXPECT_FLOAT_EQ(hud.At("Aim").getPosition().x, 300.0f);
    EXPECT_FLOAT_EQ(hud.At("Aim").getPosition().y, 200.0f);
    // 151 truncated metres is out of range.
    world.objects[5].heroDistance = 15100.0f;
    manager.Update(16);
    EXPECT_FALSE(hud.Visible("Aim.Red"));
    EXPECT_FALSE(aim->Button().enabled);

    // The white reticle has no range test.
    aim->SetTarget(5, 0);
    // The second argument of SetTarget picks the ring, 1 for red and 0 for white. Object 5 is
    // still at 15100, the distance that put the red one out.
    manager.Update(16);
    EXPECT_TRUE(hud.Visible("Aim.white"));

    // A fixed point wins over the target.
    aim->SetFixedPosition(true, 568, 320);
    // Moved away from 300 so that an x of 568 can come from nothing but the fixed point.
    world.objects[5].screenX = 10;
    manager.Update(16);
    EXPECT_FLOAT_EQ(hud.At("Aim").getPosition().x, 568.0f);
    // Dropping the fixed point also hides the reticle, which is why it has to be shown again
    // below.
    aim->SetFixedPosition(false, 0, 0);
    EXPECT_FALSE(aim->IsVisible());

    aim->ShowAnimated(true);
    // A target lost during an update resets the id to -1, unlike an unknown id given to SetTarget,
    // which was kept as 42.
    world.objects.erase(5);
    manager.Update(16);
    EXPECT_EQ(aim->GetTarget(), -1);
    EXPECT_FALSE(aim->IsVisible());
    EXPECT_FALSE(hud.Visible("Aim.white"));
}

TEST_F(HudCombatMarksTest, TheArrowFloatsAboveTheBodyAndForgetsItsTargetWhenHidden) {
    world.objects[9] = FakeObject{.position = {100, 200, 50}, .hasBody = true, .bodyHeight = 180};
    arrow->Show();
    arrow->SetTarget(9);
    manager.Update(16);
    // Fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(world.projected.empty());
    // The body height is added to the object's z: 50 + 180 = 230. Without a body the bare position
    // is projected, z 50.
    EXPECT_EQ(world.projected.back(), (std::vector<float>{100, 200, 230}));
    EXPECT_TRUE(hud.Visible("Arrow_down"));
    world.objects[9].hasBody = false;
    manager.Update(16);
    EXPECT_EQ(world.projected.back(), (std::vector<float>{100, 200, 50}));

    arrow->Hide();
    // Hide drops the target, so each later Show needs a new SetTarget.
    EXPECT_EQ(arrow->GetTarget(), -1);
    EXPECT_FALSE(hud.Visible("Arrow_down"));
    // A target gone hides the arrow.
    arrow->Show();
    arrow->SetTarget(10);
    // Forced visible by hand, so that the check after the update proves the widget itself hid the
    // clip; no object has id 10.
    hud.At("Arrow_down").setVisible(true);
    manager.Update(16);
    EXPECT_FALSE(hud.Visible("Arrow_down"));
}

TEST_F(HudCombatMarksTest, TheDistanceTextIsTruncatedMetresAndTheTranslatedUnit) {
    // DistanceText is given no table, so this object with the unit "m" has to stay in scope during
    // the calls.
    hudtexts::HudTexts texts({{"UI", {{"UI_M", "m"}}}}, 0);
    // 12345 / 100 is 123.45 and loses its fraction; 99 falls below one metre and gives 0.
    EXPECT_EQ(CHudDistanceWidget::DistanceText(12345.0f), "123 m");
    EXPECT_EQ(CHudDistanceWidget::DistanceText(99.0f), "0 m");
    // Far beyond int32_t, where a bare cast would be undefined; the number is held at the type's
    // maximum.
    EXPECT_EQ(CHudDistanceWidget::DistanceText(1e30f), "2147483647 m");
    auto* distance = dynamic_cast<CHudDistanceWidget*>(manager.GetWidget(3));
    ASSERT_NE(distance, nullptr);
    EXPECT_FALSE(hud.Visible("Distance_all.Distance_bg"));
    // The label's clip and the widget's own visible state are separate: ShowLabel turns on the
    // clip and IsVisible stays false.
    distance->ShowLabel();
    EXPECT_TRUE(hud.Visible("Distance_all"));
    EXPECT_FALSE(distance->IsVisible());
    distance->HideLabel();
    EXPECT_FALSE(hud.Visible("Distance_all"));
}

// At namespace scope because the trace sink is a lambda without captures.
std::vector<std::string> gMarkTraces;

TEST(HudCombatMarksOnTheScreen, PixelsBecomeMovieUnitsAndTheLabelGoesToTheMoviesScript) {
    FakeWorld world;
    hudscreen::IngameScreenMovie screen;
    CHudManager manager;
    manager.CreateWidgets(&screen.movie);
    const float scale = screen.movie.GetScaleX();
    // At a scale of 1 pixels and stage units would be equal and the checks below would prove
    // nothing.
    ASSERT_LT(scale, 1.0f);
    world.objects[5] = FakeObject{.screenX = 480, .screenY = 320, .heroDistance = 100.0f};
    auto* aim = dynamic_cast<CHudAimWidget*>(manager.GetWidget(32));
    aim->ShowAnimated(true);
    aim->SetTarget(5, 1);
    manager.Update(16);
    EXPECT_NEAR(screen.At("Aim").getPosition().x, 480 / scale, 0.01f);
    // The button covers the red ring in pixels.
    const CControlBtn& button = aim->Button();
    // The ring reaches 40 units to each side. At 960 / 1136 = 0.845 that is about 34 pixels, so
    // the button runs from about 446 to 514; the tolerance of 1 absorbs rounding to whole pixels.
    EXPECT_NEAR(button.left, 480 - 40 * scale, 1.0f);
    EXPECT_NEAR(button.right, 480 + 40 * scale, 1.0f);
    // 320 - 40: the vertical direction is not scaled, just as the 330 below reaches the script
    // unchanged.
    EXPECT_EQ(button.top, 280);

    auto* arrow = dynamic_cast<CHudDownArrowWidget*>(manager.GetWidget(20));
    arrow->Show();
    arrow->SetTarget(5);
    manager.Update(16);
    EXPECT_NEAR(screen.At("Arrow_down").getPosition().x, 480 / scale, 0.01f);

    // Installed around this one call so that no other trace is collected, and removed before the
    // fatal assert, which could leave the test early.
    CSwfHost::SetTraceSink([](const char* line, void*) { gMarkTraces.push_back(line); }, nullptr);
    auto* distance = dynamic_cast<CHudDistanceWidget*>(manager.GetWidget(3));
    distance->SetConditionDistance(480, 330, "12 m", 0.0f);
    CSwfHost::SetTraceSink(nullptr, nullptr);
    ASSERT_EQ(gMarkTraces.size(), 1u);
    // 480 pixels of 960 are 568 units of the 1136 stage.
    EXPECT_EQ(gMarkTraces[0], "SetConditionDistance(568, 330, 12 m, 0)");
    // There is no fixture here to do this while the screen and the world still exist.
    manager.DestroyWidgets();
}

}  // namespace
