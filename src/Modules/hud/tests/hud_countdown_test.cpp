// The mission clock on a movie of its digit clips: the digits of a time and
// the 99-minute cap, the ten-second warning played once, the bonus poured
// at thirty times real speed with no countdown in that frame, the pauses
// under the purchase prompt, expiry and hiding; and the timer control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_countdown.h"
#include "hud_manager.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

// Steps the mission clock with exact frame times and compares the remaining time, the pending
// bonus and the digit clips. Start sets the time and may add a bonus; after that an update either
// pours bonus into the clock or counts it down, and does neither while the purchase prompt is up
// or the clock is hidden. Sounds go through recording hooks that collect the names played and
// count the held sounds stopped. The small timer control at the end needs no movie and is updated
// directly.
std::vector<std::string> gPlayed;
// A stop with the handle that playHeld gave out, 7, adds 1; another handle adds 100 and so stands
// out in the total.
int32_t gStops = 0;

HudSoundHooks RecordingSounds() {
    HudSoundHooks hooks;
    hooks.play = [](const char* name) { gPlayed.push_back(name); };
    hooks.playHeld = [](const char* name) -> int64_t {
        gPlayed.push_back(name);
        return 7;
    };
    hooks.stopHeld = [](int64_t sound) { gStops += sound == 7 ? 1 : 100; };
    return hooks;
}

// Six digit clips form the clock, and the bonus animation carries its two digits twice, under
// Anim_2 and Anim_3. A digit's frame number is the digit it shows.
std::vector<ClipSpec> ClockClips() {
    std::vector<ClipSpec> clips = {{"timebar", 3, {{1, "show"}, {2, "hide"}}},
                                   {"timebar.AddTime", 4, {{1, "_start"}}},
                                   {"PurchasePop", 3, {{1, "show"}, {2, "hide"}}}};
    for (int32_t i = 0; i < 6; ++i) {
        clips.push_back({"timebar.score_" + std::to_string(i), 10, {}});
    }
    for (const char* anim : {"Anim_2", "Anim_3"}) {
        for (int32_t i = 0; i < 2; ++i) {
            clips.push_back(
                {std::string("timebar.AddTime.") + anim + ".score_" + std::to_string(i), 10, {}});
        }
    }
    return clips;
}

class HudCountdownTest : public ::testing::Test {
protected:
    // The recording hooks are in place before the widgets exist, so no sound escapes them.
    void SetUp() override {
        gPlayed.clear();
        gStops = 0;
        SetHudSoundHooks(RecordingSounds());
        widgets.CreateWidgets(&hud.movie);
        clock = widgets.GetWidget22();
        ASSERT_NE(clock, nullptr);
    }
    void TearDown() override { SetHudSoundHooks(HudSoundHooks()); }
    // Joins the six frames from left to right: two digits each for minutes, seconds and
    // hundredths.
    std::string Digits() {
        std::string text;
        for (int32_t i = 0; i < 6; ++i) {
            text += std::to_string(hud.Frame("timebar.score_" + std::to_string(i)));
        }
        return text;
    }
    void Frames(int32_t count, int32_t ms) {
        for (int32_t i = 0; i < count; ++i) {
            widgets.Update(ms);
        }
    }

    ClipTreeMovie hud{ClockClips()};
    CHudManager widgets;
    CHudCountdown* clock = nullptr;
};

TEST_F(HudCountdownTest, TheDigitsShowMinutesSecondsAndHundredthsUpTo99Minutes) {
    EXPECT_TRUE(clock->IsExpired());
    EXPECT_FALSE(hud.Visible("timebar"));
    struct Case {
        int32_t ms;
        const char* digits;
    };
    // 83456 ms is 1 min 23 s and 45 hundredths, with the last 6 ms dropped. Past 99 minutes the
    // minutes alone are capped: 6083450 ms is 101:23.45 and shows 99:23.45, so 6000000 shows less
    // than 5999999.
    for (const Case& c : {Case{83456, "012345"}, Case{0, "000000"}, Case{5999999, "995999"},
                          Case{6000000, "990000"}, Case{6083450, "992345"}}) {
        // Start sets the digits itself; no update runs before they are read.
        clock->Start(c.ms, 0);
        EXPECT_EQ(Digits(), c.digits) << c.ms;
    }
    EXPECT_TRUE(clock->IsVisible());
    EXPECT_EQ(gPlayed.front(), "sfx_ui_countdown_start");
}

TEST_F(HudCountdownTest, TheTenSecondWarningPlaysOnceAndOnlyFromAboveTenSeconds) {
    clock->Start(12000, 0);
    // 60 * 33 = 1980 leaves 10020 ms. The next update crosses to 9987 and plays the warning, and
    // the nine after it must not repeat it.
    Frames(60, 33);
    Frames(10, 33);
    std::vector<std::string> warnings;
    for (const std::string& name : gPlayed) {
        if (name == "sfx_ui_countdown_10seconds") {
            warnings.push_back(name);
        }
    }
    EXPECT_EQ(warnings.size(), 1u);
    gPlayed.clear();
    // Exactly 10000 is not above the mark, so the crossing never happens and the start sound stays
    // alone.
    clock->Start(10000, 0);
    Frames(100, 33);
    EXPECT_EQ(gPlayed, (std::vector<std::string>{"sfx_ui_countdown_start"}));
    // Run out: expired, hidden, the warning stopped.
    Frames(300, 33);
    EXPECT_TRUE(clock->IsExpired());
    EXPECT_FALSE(clock->IsVisible());
    EXPECT_GE(gStops, 1);
}

TEST_F(HudCountdownTest, ABonusIsPouredAfterItsAnimationWithoutCountingDown) {
    clock->Start(20000, 5000);
    // 5 seconds as two digits: 0 in score_0 and 5 in score_1.
    EXPECT_EQ(hud.Frame("timebar.AddTime.Anim_2.score_1"), 5);
    EXPECT_EQ(hud.Frame("timebar.AddTime.Anim_3.score_0"), 0);
    EXPECT_TRUE(hud.Visible("timebar.AddTime"));
    EXPECT_TRUE(clock->IsBonusPlaying());
    // While the animation plays the clock counts down.
    hud.At("timebar.AddTime").gotoAndStop(1);
    widgets.Update(16);
    EXPECT_EQ(clock->GetRemaining(), 19984);
    // Frame 3 is the last of the clip's four, which tells the clock that the animation is over and
    // pouring may begin.
    hud.At("timebar.AddTime").gotoAndStop(3);
    // One update pours 16 * 30 = 480 ms, so ten move 4800 of the 5000 and leave 200.
    for (int32_t frame = 0; frame < 10; ++frame) {
        widgets.Update(16);
    }
    EXPECT_EQ(clock->GetPendingBonus(), 200);
    EXPECT_EQ(clock->GetRemaining(), 19984 + 4800);
    // Just the remaining 200 are poured, not 480, and this frame does not count down either: 19984
    // + 5000 = 24984.
    widgets.Update(16);
    EXPECT_EQ(clock->GetPendingBonus(), 0);
    EXPECT_EQ(clock->GetRemaining(), 24984);
    widgets.Update(16);
    EXPECT_EQ(clock->GetRemaining(), 24968);
    // 150 seconds of bonus show 99.
    clock->Start(1000, 150000);
    // The display has two digits, so it stops at 99, while the full 150000 stays pending.
    EXPECT_EQ(hud.Frame("timebar.AddTime.Anim_2.score_0"), 9);
    EXPECT_EQ(hud.Frame("timebar.AddTime.Anim_2.score_1"), 9);
    // A start without a bonus keeps what is still pending.
    clock->Start(3000, 0);
    EXPECT_EQ(clock->GetPendingBonus(), 150000);
    widgets.Update(10);
    // 3000 + 10 * 30, with the 10 ms of the frame not taken off.
    EXPECT_EQ(clock->GetRemaining(), 3300);
}

TEST_F(HudCountdownTest, ThePurchasePromptHoldsTheClockAndHidingStopsIt) {
    clock->Start(5000, 0);
    widgets.GetWidget(72)->Show();
    Frames(10, 100);
    EXPECT_TRUE(clock->IsPaused());
    // A second under the prompt costs nothing, and after it closes the clock goes on from the same
    // 5000.
    EXPECT_EQ(clock->GetRemaining(), 5000);
    widgets.GetWidget(72)->Hide();
    Frames(10, 100);
    EXPECT_EQ(clock->GetRemaining(), 4000);
    // Hidden with time left: not expired, and the time stands still.
    widgets.ResetMissionWidgets();
    EXPECT_FALSE(clock->IsVisible());
    Frames(10, 100);
    EXPECT_EQ(clock->GetRemaining(), 4000);
    EXPECT_FALSE(clock->IsExpired());
}

TEST(HudTimerControl, CountsDownOnlyOnceStarted) {
    CTimerControlBtn timer;
    EXPECT_EQ(timer.GetType(), 17);
    EXPECT_FALSE(timer.enabled);
    timer.Start(100);
    EXPECT_TRUE(timer.enabled);
    timer.Update(30);
    EXPECT_EQ(timer.GetRemaining(), 70);
    // 70 left and 100 taken: the time stops at 0 and does not go negative, and a further update
    // leaves it there.
    timer.Update(100);
    EXPECT_EQ(timer.GetRemaining(), 0);
    timer.Update(100);
    EXPECT_EQ(timer.GetRemaining(), 0);
}

}  // namespace
