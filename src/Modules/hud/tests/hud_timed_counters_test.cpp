// The save countdown on a movie of its bar: the bar's frames over the time,
// the alarm held once in the last part, slow motion at the world's rate but
// never below 1 ms, a start with no time and a stop after the end; the kill
// counter's clock and hiding (its texts on the demo movie); the progress
// bar's value, top-ups, labels and frames.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_timed_counters.h"

namespace {

using cliptree::ClipTreeMovie;

std::vector<std::string> gCounterSounds;
int32_t gTimeScale = 100;

class HudTimedCountersTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCounterSounds.clear();
        gTimeScale = 100;
        HudSoundHooks sounds;
        sounds.playHeld = [](const char* name) -> int64_t {
            gCounterSounds.push_back(name);
            return 5;
        };
        sounds.stopHeld = [](int64_t sound) {
            gCounterSounds.push_back("stop " + std::to_string(sound));
        };
        SetHudSoundHooks(sounds);
        SetHudTimeScaleQuery([] { return gTimeScale; });
        manager.CreateWidgets(&hud.movie);
        save = dynamic_cast<CHudSaveCountdownWidget*>(manager.GetWidget(34));
        ASSERT_NE(save, nullptr);
    }
    void TearDown() override {
        manager.DestroyWidgets();
        SetHudSoundHooks(HudSoundHooks());
        SetHudTimeScaleQuery(nullptr);
    }
    void Frames(int32_t count, int32_t ms) {
        for (int32_t i = 0; i < count; ++i) {
            manager.Update(ms);
        }
    }

    ClipTreeMovie hud{{{"Save", 3, {{1, "show"}, {2, "hide"}}},
                       {"Save.SaveHp", 2001, {}},
                       {"Save.SaveHp.Failed", 1, {}},
                       {"Save.SaveHp.iconRed", 1, {}},
                       {"KillBud", 3, {{1, "show"}, {2, "hide"}}},
                       {"KillBud.AddScore", 1, {}}}};
    CHudManager manager;
    CHudSaveCountdownWidget* save = nullptr;
};

TEST_F(HudTimedCountersTest, TheSaveBarFillsSoundsItsAlarmOnceAndHidesAtTheEnd) {
    EXPECT_FALSE(hud.Visible("Save"));
    save->SetFailed(true);
    EXPECT_FALSE(hud.Visible("Save.SaveHp.iconRed"));
    hud.At("Save.SaveHp").gotoAndStop(300);
    save->Start(4000);
    EXPECT_TRUE(save->IsVisible());
    EXPECT_FALSE(hud.Visible("Save.SaveHp.Failed"));
    EXPECT_TRUE(hud.Visible("Save.SaveHp.iconRed"));
    EXPECT_EQ(hud.Frame("Save.SaveHp"), 0);
    Frames(20, 100);
    EXPECT_EQ(hud.Frame("Save.SaveHp"), 1000);
    // Frame 1400 is the first past 1380.
    Frames(7, 100);
    EXPECT_TRUE(gCounterSounds.empty());
    manager.Update(100);
    EXPECT_EQ(gCounterSounds, std::vector<std::string>{"ev_sfx_ui_alarm"});
    Frames(11, 100);
    EXPECT_EQ(gCounterSounds.size(), 1u);
    manager.Update(100);
    EXPECT_FALSE(save->IsVisible());
    EXPECT_EQ(gCounterSounds.back(), "stop 5");
    // A stop after the end stops nothing more.
    save->Stop();
    EXPECT_EQ(gCounterSounds.size(), 2u);
}

TEST_F(HudTimedCountersTest, SlowMotionRunsTheCountdownAtTheWorldsRate) {
    struct Row {
        int32_t percent;
        int32_t taken;
    };
    for (const Row& row : {Row{20, 3}, Row{1, 1}, Row{100, 16}, Row{0, 1}}) {
        gTimeScale = row.percent;
        save->Start(10000);
        manager.Update(16);
        EXPECT_EQ(save->GetTimeLeft(), 10000 - row.taken) << row.percent;
    }
}

TEST_F(HudTimedCountersTest, AStartWithNoTimeDrawsTheEmptyBar) {
    hud.At("Save.SaveHp").gotoAndStop(700);
    save->Start(0);
    EXPECT_EQ(hud.Frame("Save.SaveHp"), 0);
    manager.Update(16);
    EXPECT_EQ(save->GetTimeLeft(), 0);
    EXPECT_TRUE(gCounterSounds.empty());
}

TEST_F(HudTimedCountersTest, TheKillCounterHidesWhenItsTimeIsUp) {
    auto* kills = dynamic_cast<CHudKillCounterWidget*>(manager.GetWidget(51));
    ASSERT_NE(kills, nullptr);
    EXPECT_FALSE(hud.Visible("KillBud.AddScore"));
    kills->Start(1000, 0, 8);
    EXPECT_TRUE(kills->IsVisible());
    EXPECT_FALSE(kills->IsTimeUp());
    Frames(9, 100);
    EXPECT_TRUE(kills->IsVisible());
    manager.Update(100);
    EXPECT_FALSE(kills->IsVisible());
    EXPECT_TRUE(kills->IsTimeUp());
}

}  // namespace

// The graphs' progress bar (widget 23): a reset fills it without showing
// it, the start shows it and the value runs down with the frames, top-ups
// stop at the maximum, the label moves a bar on screen to the "wrapping"
// clips, and every hide (a mission's end too) leaves it empty.
class HudProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.CreateWidgets(&hud.movie);
        bar = dynamic_cast<CHudSaveWrapBarWidget*>(manager.GetWidget(23));
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override { manager.DestroyWidgets(); }

    ClipTreeMovie hud{{{"Save", 3, {{1, "show"}, {2, "hide"}}},
                       {"Save.SaveHp", 2001, {}},
                       {"Save.SaveHp.Failed", 1, {}},
                       {"Save.SaveHp.color", 1, {}},
                       {"wrapping", 3, {{1, "show"}, {2, "hide"}}},
                       {"wrapping.SaveHp", 2001, {}},
                       {"wrapping.SaveHp.Failed", 1, {}},
                       {"wrapping.SaveHp.color", 1, {}}}};
    CHudManager manager;
    CHudSaveWrapBarWidget* bar = nullptr;
};

TEST_F(HudProgressBarTest, ItRunsDownWhileShownAndTopUpsStopAtTheMaximum) {
    EXPECT_FALSE(hud.Visible("Save"));
    bar->Reset(1000);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(bar->GetRemaining(), 1000);
    bar->SetFailedLook(true);
    bar->Start();
    EXPECT_TRUE(hud.Visible("Save"));
    EXPECT_FALSE(hud.Visible("Save.SaveHp.Failed"));
    EXPECT_TRUE(hud.Visible("Save.SaveHp.color"));
    EXPECT_EQ(bar->GetRemaining(), 1000);
    for (int32_t i = 0; i < 5; ++i) {
        manager.Update(50);
    }
    EXPECT_EQ(bar->GetRemaining(), 750);
    EXPECT_EQ(hud.Frame("Save.SaveHp"), 500);
    bar->Add(1000);
    EXPECT_EQ(bar->GetRemaining(), 1000);
    EXPECT_EQ(hud.Frame("Save.SaveHp"), 0);
    bar->Add(-990);
    EXPECT_EQ(hud.Frame("Save.SaveHp"), 1980);
    // From 10 to -5: empty and hidden; later frames change nothing.
    manager.Update(15);
    EXPECT_EQ(bar->GetRemaining(), 0);
    EXPECT_FALSE(bar->IsVisible());
    manager.Update(15);
    EXPECT_EQ(bar->GetRemaining(), 0);
}

TEST_F(HudProgressBarTest, TheLabelMovesAShownBarAndAHideEmptiesIt) {
    bar->Reset(2000);
    bar->Start();
    bar->SetLabel(true);
    EXPECT_TRUE(bar->IsWrapping());
    EXPECT_FALSE(hud.Visible("Save"));
    EXPECT_TRUE(hud.Visible("wrapping"));
    bar->SetFailedLook(true);
    EXPECT_TRUE(hud.Visible("wrapping.SaveHp.Failed"));
    EXPECT_FALSE(hud.Visible("wrapping.SaveHp.color"));
    EXPECT_TRUE(hud.Visible("Save.SaveHp.color"));
    manager.ResetMissionWidgets();
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(bar->GetRemaining(), 0);
}

// (maximum - value) * 2000 / maximum, in 64 bits: no division by an empty
// maximum, the negated distance for a maximum of -1, no overflow near the
// limits of the value.
TEST_F(HudProgressBarTest, TheBarFrameOfEveryMaximum) {
    struct Case {
        int32_t maximum;
        int32_t added;
        int32_t frame;
    } cases[] = {
        {0, 0, 0},       {0, 5, 0},    {-1, 0, 0},
        {-1, -3, -6000}, {3, -1, 666}, {INT32_MAX, INT32_MIN, 2000},
    };
    for (const Case& c : cases) {
        bar->Reset(c.maximum);
        bar->Add(c.added);
        EXPECT_EQ(bar->BarFrame(), c.frame) << c.maximum << " " << c.added;
    }
}
