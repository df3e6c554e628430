// The rescue fight's red bar on a movie of its clips: the bar frame over a
// run, pausing, expiry keeping the last frame, a run of no time, the flash
// of a finished rescue and closing; the blue bar only binds and hides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_energy_bars.h"
#include "hud_manager.h"

namespace {

using cliptree::ClipTreeMovie;

class HudEnergyBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.CreateWidgets(&hud.movie);
        bar = dynamic_cast<CHudEnergyBarWidget*>(manager.GetWidget(46));
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override { manager.DestroyWidgets(); }
    void Frames(int32_t count, int32_t ms) {
        for (int32_t i = 0; i < count; ++i) {
            manager.Update(ms);
        }
    }

    ClipTreeMovie hud{{{"GrooveRed", 3, {{1, "show"}, {2, "hide"}}},
                       {"GrooveRed.Groove_Red", 2001, {}},
                       {"GrooveRed.Groove_Red.Ani", 4, {{2, "show"}}},
                       {"GrooveRed.Groove_Red.Light", 4, {{1, "show"}}},
                       {"GrooveRed.Groove_Red.Lighting", 1, {}},
                       {"GrooveRed.Groove_Red.bg", 1, {}},
                       {"GrooveRed.Groove_Red.blur", 1, {}},
                       {"GrooveBule", 3, {{1, "show"}, {2, "hide"}}},
                       {"GrooveBule.Groove_Bule", 1, {}}}};
    CHudManager manager;
    CHudEnergyBarWidget* bar = nullptr;
};

TEST_F(HudEnergyBarsTest, TheBarFillsOverItsRunAndKeepsItsLastFrameWhenTheTimeIsUp) {
    EXPECT_FALSE(hud.Visible("GrooveRed"));
    EXPECT_FALSE(hud.Visible("GrooveBule"));
    hud.At("GrooveRed.Groove_Red").gotoAndStop(700);
    bar->Start(30000);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_FALSE(hud.Visible("GrooveRed.Groove_Red.Ani"));
    EXPECT_TRUE(hud.Visible("GrooveRed.Groove_Red.blur"));
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red.Light"), 1);
    // The first computed frame 0 equals the new last frame: the bar stays.
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red"), 700);
    manager.Update(15);
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red"), 1);
    Frames(999, 15);
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red"), 1000);
    // Paused, the time stands; the lighting goes off.
    bar->Pause();
    Frames(100, 15);
    EXPECT_EQ(bar->GetRemaining(), 15000);
    EXPECT_FALSE(hud.Visible("GrooveRed.Groove_Red.Lighting"));
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red.Light"), 0);
    // A new start runs again; hidden, nothing advances.
    bar->Start(1000);
    bar->SetVisible(false, false);
    Frames(10, 100);
    EXPECT_EQ(bar->GetRemaining(), 1000);
    bar->SetVisible(true, false);
    Frames(9, 100);
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red"), 1800);
    manager.Update(100);
    EXPECT_EQ(bar->GetRemaining(), 0);
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red"), 1800);
    Frames(5, 100);
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red"), 1800);
}

TEST_F(HudEnergyBarsTest, ARunOfNoTimeStaysIdleAndFinishFlashesWhileTheTimerRuns) {
    bar->Start(0);
    Frames(5, 100);
    EXPECT_EQ(bar->GetRemaining(), 0);
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red"), 0);
    bar->Start(2000);
    bar->Finish();
    EXPECT_TRUE(hud.Visible("GrooveRed.Groove_Red.Ani"));
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red.Ani"), 2);
    EXPECT_FALSE(hud.Visible("GrooveRed.Groove_Red.bg"));
    manager.Update(500);
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red"), 500);
    bar->Close();
    EXPECT_EQ(bar->GetRemaining(), 0);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(hud.Frame("GrooveRed"), 2);  // "hide"
}

TEST_F(HudEnergyBarsTest, ALongRunStillFillsInOrder) {
    // 30 minutes: the product of elapsed time and 2000 passes 32 bits.
    bar->Start(1800000);
    Frames(3, 600000 - 1);
    manager.Update(2);
    EXPECT_EQ(bar->GetRemaining(), 1);
    EXPECT_EQ(hud.Frame("GrooveRed.Groove_Red"), 1999);
}

}  // namespace
