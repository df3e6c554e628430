// The timing bar on the demo's compiled HUD movie: its speeds and targets,
// the random places within the bar, the marker's reversal at the bar's
// ends, the zone's edges and the one tap that decides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hud_manager.h"
#include "hud_qte_bar.h"
#include "hud_qte_swipe.h"
#include "hud_screen_movie.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/script/host.h"

namespace {

// Drives the timing bar through the manager's Update and OnTouch, and reads the result from both
// the widget and the movie's clips. The marker's place lives in its clip, so a test that sets the
// clip's x decides where the next update starts from. Configure sets speed and target, and Show
// then picks the places and the direction at random; tests therefore read the speed after Show and
// mirror their positions by its sign. A tap is only noted when it arrives and is judged in the
// update that follows.
class HudQteBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        hudscreen::OpenCompiledIngameHud();
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        HudQteHooks hooks;
        hooks.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        SetHudQteHooks(hooks);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        bar = dynamic_cast<CHudQteBarWidget*>(widgets.GetWidget(24));
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        widgets.DestroyWidgets();
        movie.Unload();
        SetHudQteHooks(HudQteHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
    }
    void Tap(int32_t x, int32_t y, int64_t id) {
        kqf::TouchEvent event{};
        event.type = kqf::IET_TOUCHPAD_BEGAN;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        widgets.OnTouch(event);
    }
    swf::CharacterHandle At(const char* path) { return movie.FindCharacter(path); }
    float MarkerX() { return At("QTE.QTE_11.QTE_bar.Schedule").getPosition().x; }
    void SetMarker(float x) { At("QTE.QTE_11.QTE_bar.Schedule").setX(x); }

    CSwfMovie movie;
    CHudManager widgets;
    CHudQteBarWidget* bar = nullptr;
};

TEST_F(HudQteBarTest, ConfigureClampsItsModesToASpeedAndATarget) {
    struct Case {
        int32_t mode;
        int32_t choice;
        int32_t speed;
        bool blue0;
    };
    // Init configures (1, 1); the quest code asks for (10, 0).
    EXPECT_EQ(std::abs(bar->GetSpeed()), 20);
    // Mode 1 gives speed 20, mode -1 gives 4, and the other modes tried fall back to 10. Choice 1
    // shows blue0; 0 and 7 both show blue1.
    for (const Case& c : {Case{1, 1, 20, true}, Case{0, 0, 10, false}, Case{-1, 1, 4, true},
                          Case{10, 0, 10, false}, Case{-2, 7, 10, false}}) {
        bar->Configure(c.mode, c.choice);
        EXPECT_EQ(bar->GetSpeed(), c.speed) << c.mode << "/" << c.choice;
        EXPECT_EQ(At("QTE.QTE_11.QTE_bar.blue0").isVisible(), c.blue0) << c.mode;
        EXPECT_EQ(At("QTE.QTE_11.QTE_bar.blue1").isVisible(), !c.blue0) << c.mode;
    }
}

TEST_F(HudQteBarTest, EachShowPlacesTheTargetAndMarkerWithinTheBar) {
    bar->Configure(1, 1);
    // A fixed seed gives std::rand the same sequence on each run, so the check for a changed
    // direction does not depend on luck.
    std::srand(24);
    bool flipped = false;
    int32_t speed = bar->GetSpeed();
    for (int32_t run = 0; run < 20; ++run) {
        bar->Show();
        EXPECT_EQ(bar->GetBarWidth(), 600);
        const float targetX = At("QTE.QTE_11.QTE_bar.blue0").getPosition().x;
        // The target reaches 60 to either side of its centre. With the centre at most 220 from the
        // middle, its edges stay within 280, inside the bar's half width of 300.
        EXPECT_EQ(bar->GetTargetLeft(), static_cast<int32_t>(targetX) - 60);
        EXPECT_EQ(bar->GetTargetRight(), bar->GetTargetLeft() + 120);
        EXPECT_LE(std::abs(targetX), 220.0f);
        EXPECT_LE(std::abs(MarkerX()), 280.0f);
        EXPECT_EQ(std::abs(bar->GetSpeed()), 20);
        // Compares the signed speed with that of the show before. The size is always 20, so a
        // difference can only be a change of direction.
        flipped = flipped || bar->GetSpeed() != speed;
        speed = bar->GetSpeed();
        bar->Hide();
    }
    EXPECT_TRUE(flipped);
}

TEST_F(HudQteBarTest, TheMarkerTurnsAtTheBarsEndsAndNeverEndsTheRunItself) {
    bar->Configure(1, 1);
    bar->Show();
    // The direction is random, so each position below is multiplied by the sign to test the end
    // the marker is heading for.
    const int32_t sign = bar->GetSpeed() > 0 ? 1 : -1;
    // 280 is the half range: 260 + 20 reaches it and goes on; 270 + 20
    // passes it and turns back to 250.
    SetMarker(260.0f * static_cast<float>(sign));
    widgets.Update(16);
    EXPECT_EQ(MarkerX(), 280.0f * static_cast<float>(sign));
    EXPECT_EQ(bar->GetSpeed(), 20 * sign);
    // The turning step is taken from where the marker stood: 270 + 20 = 290 is past 280, so it
    // goes to 270 - 20 = 250. Stopping at the end first would give 260.
    SetMarker(270.0f * static_cast<float>(sign));
    widgets.Update(16);
    EXPECT_EQ(MarkerX(), 250.0f * static_cast<float>(sign));
    EXPECT_EQ(bar->GetSpeed(), -20 * sign);
    // Crossing the range of 560 takes about 28 updates, so this run turns some seventy times.
    // Without a tap it must neither leave the range nor finish.
    for (int32_t i = 0; i < 2000; ++i) {
        widgets.Update(16);
        ASSERT_LE(std::abs(MarkerX()), 280.0f);
    }
    EXPECT_FALSE(bar->IsFinished());
    EXPECT_TRUE(bar->IsVisible());
}

TEST_F(HudQteBarTest, OneTapAnywhereDecidesByWhereTheMarkerStands) {
    struct Case {
        const char* where;
        bool succeeded;
    };
    std::srand(11);
    int64_t id = 0;
    for (const Case& c :
         {Case{"left edge", true}, Case{"right edge", true}, Case{"outside", false}}) {
        bar->Configure(1, 1);
        bar->Show();
        const int32_t speed = bar->GetSpeed();
        int32_t at = bar->GetTargetLeft();
        if (std::string(c.where) == "right edge") {
            at = bar->GetTargetRight();
        } else if (std::string(c.where) == "outside") {
            // Picks the side away from the target. A left edge above 0 leaves -270 free; otherwise
            // the right edge is at most 120 and 270 is free. Both lie within 280, so the marker
            // does not turn there.
            at = bar->GetTargetLeft() > 0 ? -270 : 270;
        }
        // The tap lands in the update that moves the marker onto the spot.
        SetMarker(static_cast<float>(at - speed));
        // Far from the bar on purpose, as the place of the tap has no part in the result.
        Tap(1000, 600, ++id);
        widgets.Update(16);
        EXPECT_EQ(MarkerX(), static_cast<float>(at)) << c.where;
        EXPECT_TRUE(bar->IsFinished()) << c.where;
        EXPECT_EQ(bar->HasSucceeded(), c.succeeded) << c.where;
        EXPECT_EQ(bar->HasFailed(), !c.succeeded) << c.where;
        EXPECT_TRUE(At("QTE.QTE_11.QTE_bar.Comp").isVisible());
        EXPECT_EQ(At("QTE.QTE_11.QTE_bar.Comp.txt").getCurrentFrame(), c.succeeded ? 0 : 1);
        // Closed: the marker stops, later taps go past, the result stays.
        widgets.Update(16);
        EXPECT_EQ(MarkerX(), static_cast<float>(at));
        kqf::TouchEvent again{};
        again.type = kqf::IET_TOUCHPAD_BEGAN;
        again.touchId = ++id;
        EXPECT_FALSE(widgets.GetWidget(24)->OnTouch(again));
        EXPECT_TRUE(bar->IsVisible());
        // Hiding clears the result and its text clip, so the next case starts from a fresh run.
        bar->Hide();
        EXPECT_FALSE(bar->IsFinished());
        EXPECT_FALSE(At("QTE.QTE_11.QTE_bar.Comp").isVisible());
    }
}

TEST_F(HudQteBarTest, TheMarkerPlaysItsEnterAndLeaveFramesAtTheZone) {
    // Mode -1 moves the marker by only 4 an update, which lets the test step up to the zone's edge
    // exactly.
    bar->Configure(-1, 1);
    bar->Show();
    const int32_t speed = bar->GetSpeed();
    // The marker enters at the edge it meets first: the left one when moving right, the right one
    // when moving left.
    const int32_t entry = speed > 0 ? bar->GetTargetLeft() : bar->GetTargetRight();
    const int32_t exit = speed > 0 ? bar->GetTargetRight() : bar->GetTargetLeft();
    // Two steps before the zone: with the entry at 100 and speed 4 the marker goes from 92 to 96,
    // still outside, and then to 100, where the enter frame shows.
    SetMarker(static_cast<float>(entry - 2 * speed));
    widgets.Update(16);
    EXPECT_EQ(At("QTE.QTE_11.QTE_bar.Schedule").getCurrentFrame(), 0);
    widgets.Update(16);
    EXPECT_EQ(At("QTE.QTE_11.QTE_bar.Schedule").getCurrentFrame(), 1);  // "GY"
    // The edge itself is still inside, so the step away from it is the one that brings the leave
    // frame.
    SetMarker(static_cast<float>(exit));
    widgets.Update(16);
    EXPECT_EQ(At("QTE.QTE_11.QTE_bar.Schedule").getCurrentFrame(), 2);  // "YG"
}

}  // namespace
