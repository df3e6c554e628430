// The finishing-move prompts on a movie of their clips: the tap prompts'
// steps, bonus texts and stage bursts, the press edge of a held or too
// quick touch, the real-time limit tested before completion and each
// member's finish rule; the swipe prompt's counted strokes and final burst.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_countdown.h"
#include "hud_finish_prompts.h"
#include "hud_manager.h"
#include "kqf/event.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

// Plays touches into the tap prompts and the swipe prompt and follows their progress, texts,
// bursts and sounds. Touches go in through manager.OnTouch. A tap prompt notices a press at the
// next manager.Update, while the swipe prompt counts a stroke from the touches alone. Time limits
// advance by the movie's own frame time per update and not by the milliseconds passed in, so the
// tests count updates.
std::vector<std::string> gFinishSounds;

// The three tap prompts share one layout under Up1, Up2 and Up3, with the finger clip on the first
// alone. The swipe prompt lives under "Up" and keeps its text below the arrow.
std::vector<ClipSpec> FinishClips() {
    std::vector<ClipSpec> clips;
    for (const std::string n : {"1", "2", "3"}) {
        const std::string root = "Up" + n;
        const std::string bar = root + ".UpHp" + n;
        clips.push_back({root, 3, {{1, "show"}, {2, "hide"}}});
        clips.push_back({root + ".UpClick", 1, {}});
        clips.push_back({root + ".UpClick.UpTxt_yellow", 3, {{1, "move"}}});
        clips.push_back({root + ".UpClick.UpTxt_yellow.yellow._txt", 1, {}});
        clips.push_back({root + ".UpClick.IconClick", 1, {}});
        clips.push_back({root + ".UpArrow", 1, {}});
        // 101 frames leave room for every value from 0 to 100.
        clips.push_back({bar, 101, {}});
        clips.push_back({bar + ".UpHp_bg1", 3, {{1, "show"}}});
        for (const char* part : {".bg", ".color", ".Tarrow", ".UpBom", ".UpBom_1", ".UpBom_2"}) {
            clips.push_back({bar + part, 4, {}});
        }
    }
    clips.push_back({"Up1.UpClick.Finger", 1, {}});
    clips.push_back({"Up", 3, {{1, "show"}, {2, "hide"}}});
    clips.push_back({"Up.UpArrow", 3, {{1, "show"}}});
    clips.push_back({"Up.UpArrow.UpTxt_yellow", 3, {{1, "move"}}});
    clips.push_back({"Up.UpArrow.UpTxt_yellow.yellow._txt", 1, {}});
    clips.push_back({"Up.UpHp", 101, {}});
    for (const char* part :
         {".bg", ".UpHp_bg", ".color", ".Tarrow", ".UpBom", ".UpBom_1", ".UpBom_2"}) {
        clips.push_back({std::string("Up.UpHp") + part, 4, {}});
    }
    return clips;
}

class HudFinishPromptsTest : public ::testing::Test {
protected:
    // The sound hook goes in before the widgets are created, and the list is emptied because it
    // outlives a test.
    void SetUp() override {
        gFinishSounds.clear();
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gFinishSounds.push_back(name); };
        SetHudSoundHooks(sounds);
        manager.CreateWidgets(&hud.movie);
    }
    void TearDown() override {
        manager.DestroyWidgets();
        SetHudSoundHooks(HudSoundHooks());
    }
    void Touch(uint16_t type, int16_t x, int16_t y, int64_t id = 1) {
        // Zeroed first, so the fields not set here have known values.
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        manager.OnTouch(event);
    }
    // A press and its release, each followed by an update.
    void Tap() {
        // The update after the press lets the prompt see the finger down, and the one after the
        // release lets it see the finger up. Without the second, the next press would not be an
        // edge. A tap therefore costs two updates of the time limit.
        Touch(kqf::IET_TOUCHPAD_BEGAN, 0, 0);
        manager.Update(16);
        Touch(kqf::IET_TOUCHPAD_ENDED, 0, 0);
        manager.Update(16);
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            manager.Update(16);
        }
    }
    int32_t Count(const char* sound) {
        return static_cast<int32_t>(std::count(gFinishSounds.begin(), gFinishSounds.end(), sound));
    }

    ClipTreeMovie hud{FinishClips()};
    CHudManager manager;
};

TEST_F(HudFinishPromptsTest, FourTapsFillTheFirstPromptWithItsStageBurstsAndTexts) {
    auto* prompt = dynamic_cast<CHudFinishTapWidget*>(manager.GetWidget(12));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->GetIndex(), -1);
    EXPECT_FALSE(hud.Visible("Up1.UpClick.Finger"));
    // The text is 100 plus the progress, so an untouched prompt already reads +100%.
    EXPECT_EQ(hud.Text("Up1.UpClick.UpTxt_yellow.yellow._txt"), "+100% ");
    prompt->Show();
    EXPECT_EQ(gFinishSounds, std::vector<std::string>{"ev_sfx_ui_critical_menu_intro"});
    const char* texts[] = {"+130% ", "+160% ", "+190% ", "+200% "};
    const std::vector<std::vector<bool>> bursts = {
        // UpBom_2, UpBom_1, UpBom after each tap's two updates; completion
        // hides the stage bursts under the final one.
        {false, false, false},
        {true, false, false},
        {true, true, false},
        {false, false, true}};
    // A tap adds 30 here, and the fourth would give 120 but is held at 100. UpBom_2 comes on at 60
    // and UpBom_1 at 90.
    const int32_t progress[] = {30, 60, 90, 100};
    for (int32_t i = 0; i < 4; ++i) {
        Tap();
        EXPECT_EQ(prompt->GetValue(), progress[i]) << i;
        EXPECT_EQ(hud.Text("Up1.UpClick.UpTxt_yellow.yellow._txt"), texts[i]) << i;
        EXPECT_EQ(hud.Frame("Up1.UpClick.UpTxt_yellow"), 1) << i;  // "move"
        EXPECT_EQ(hud.Visible("Up1.UpHp1.UpBom_2"), bursts[i][0]) << i;
        EXPECT_EQ(hud.Visible("Up1.UpHp1.UpBom_1"), bursts[i][1]) << i;
        EXPECT_EQ(hud.Visible("Up1.UpHp1.UpBom"), bursts[i][2]) << i;
    }
    EXPECT_TRUE(prompt->IsFinished());
    EXPECT_EQ(prompt->GetStage(), 100);
    // Completion also takes the bar's background clips away; the next Show has to bring them back.
    EXPECT_FALSE(hud.Visible("Up1.UpHp1.bg"));
    EXPECT_FALSE(hud.Visible("Up1.UpHp1.UpHp_bg1"));
    EXPECT_EQ(Count("ev_sfx_critical_hit_increment"), 4);
    // Finished, a tap no longer counts and the first prompt stays shown.
    Tap();
    EXPECT_EQ(Count("ev_sfx_critical_hit_increment"), 4);
    EXPECT_TRUE(prompt->IsVisible());
    // The closing sound is played by Hide and depends on the outcome: success here, the
    // interrupted one when time ran out first.
    prompt->Hide();
    EXPECT_EQ(gFinishSounds.back(), "ev_sfx_ui_critical_menu_succeed");
    // Showing again starts a new run.
    prompt->Show();
    // Progress, bursts, bar and text all start over, so nothing of the finished run may leak into
    // the new one.
    EXPECT_EQ(prompt->GetValue(), 0);
    EXPECT_FALSE(hud.Visible("Up1.UpHp1.UpBom"));
    EXPECT_TRUE(hud.Visible("Up1.UpHp1.bg"));
    EXPECT_EQ(hud.Text("Up1.UpClick.UpTxt_yellow.yellow._txt"), "+100% ");
}

TEST_F(HudFinishPromptsTest, OnlyAPressEdgeCountsAHeldOrTooQuickTouchDoesNot) {
    CHudWidget* prompt = manager.GetWidget(14);
    prompt->Show();
    Touch(kqf::IET_TOUCHPAD_BEGAN, 0, 0);
    // Five updates with the finger down count once, as only the change from up to down matters.
    Frames(5);
    EXPECT_EQ(Count("ev_sfx_critical_hit_increment"), 1);
    Touch(kqf::IET_TOUCHPAD_ENDED, 0, 0);
    Frames(1);
    // Down and up between two updates leave no edge.
    Touch(kqf::IET_TOUCHPAD_BEGAN, 0, 0, 2);
    Touch(kqf::IET_TOUCHPAD_ENDED, 0, 0, 2);
    // This update finds the finger up, just as the one before the touch did, so the quick touch
    // goes unseen.
    Frames(1);
    EXPECT_EQ(Count("ev_sfx_critical_hit_increment"), 1);
    // This prompt gains 20 per tap, and one tap was counted.
    EXPECT_EQ(dynamic_cast<CHudQteWidget*>(prompt)->GetValue(), 20);
}

TEST_F(HudFinishPromptsTest, TheRealTimeLimitEndsEachMemberByItsRule) {
    // The movie's frame time is 33 ms: 1213 updates pass 40000 ms.
    struct Row {
        int32_t index;
        bool shownAfter;
    };
    for (const Row& row : {Row{12, true}, Row{13, false}, Row{14, false}}) {
        auto* prompt = dynamic_cast<CHudFinishTapWidget*>(manager.GetWidget(row.index));
        prompt->Show();
        // 1212 * 33 = 39996 ms, 4 short of the limit; the next update makes it 40029.
        Frames(1212);
        EXPECT_FALSE(prompt->IsFinished()) << row.index;
        Frames(1);
        EXPECT_TRUE(prompt->IsFinished()) << row.index;
        EXPECT_EQ(prompt->GetValue(), 0);
        // Whether a prompt hides is decided in the update after the one that finished it: the
        // first stays, the other two go.
        Frames(1);
        EXPECT_EQ(prompt->IsVisible(), row.shownAfter) << row.index;
        gFinishSounds.clear();
        prompt->Hide();
        if (row.shownAfter) {
            // Its time ran out before the bar was full, so Hide plays the interrupted sound.
            EXPECT_EQ(gFinishSounds, std::vector<std::string>{"ev_sfx_ui_critical_menu_interupt"});
        }
    }
}

TEST_F(HudFinishPromptsTest, TheLimitIsTestedBeforeCompletion) {
    auto* prompt = dynamic_cast<CHudFinishTapWidget*>(manager.GetWidget(14));
    prompt->Show();
    // Four taps of 20 bring the value to 80 and use up eight updates.
    for (int32_t i = 0; i < 4; ++i) {
        Tap();
    }
    // Brings the total to 1211 updates, so that the press below is seen in the last one before the
    // limit.
    Frames(1211 - 8);
    Touch(kqf::IET_TOUCHPAD_BEGAN, 0, 0);
    Frames(1);  // update 1212: the fifth tap reaches 100
    EXPECT_EQ(prompt->GetValue(), 100);
    // The value is full, but completion is not looked at until the next update, and there the
    // limit comes first. The run ends as timed out, without stage 100 and without the final burst.
    EXPECT_FALSE(prompt->IsFinished());
    Frames(1);  // update 1213: past 40000 ms
    EXPECT_TRUE(prompt->IsFinished());
    EXPECT_NE(prompt->GetStage(), 100);
    EXPECT_FALSE(hud.Visible("Up3.UpHp3.UpBom"));
}

TEST_F(HudFinishPromptsTest, TheSecondPromptHidesAfterItsFinalBurst) {
    auto* prompt = dynamic_cast<CHudFinishTapWidget*>(manager.GetWidget(13));
    prompt->Show();
    for (int32_t i = 0; i < 10; ++i) {
        Tap();
    }
    EXPECT_EQ(prompt->GetStage(), 100);
    // The burst plays: still shown until the movie has run it out.
    EXPECT_TRUE(prompt->IsVisible());
    // Stands in for the movie reaching the end of the burst; the prompt waits for the clip to stop
    // and hides at the next update.
    hud.At("Up2.UpHp2.UpBom").stop();
    Frames(1);
    EXPECT_FALSE(prompt->IsVisible());
    EXPECT_EQ(Count("ev_sfx_ui_critical_menu_succeed"), 0);  // hiding itself is silent
}

TEST_F(HudFinishPromptsTest, TheSwipePromptCountsUpwardStrokesAndPicksItsBurst) {
    auto* swipe = dynamic_cast<CHudFinishSwipeWidget*>(manager.GetWidget(11));
    ASSERT_NE(swipe, nullptr);
    EXPECT_EQ(swipe->GetIndex(), 9);
    struct Row {
        int32_t strokes;
        int32_t stage;
        const char* burst;
    };
    // A stroke is worth 10. 70 ends in stage 74 with UpBom_1, 80 is already enough for stage 100
    // and the full burst, and 30 ends in stage 50 with UpBom_2.
    for (const Row& row : {Row{7, 74, "Up.UpHp.UpBom_1"}, Row{8, 100, "Up.UpHp.UpBom"},
                           Row{3, 50, "Up.UpHp.UpBom_2"}}) {
        // The rows share one widget, so Show must clear the old value: the first row leaves 80
        // behind, and the second expects its own eight strokes to give 80.
        swipe->Show();
        // A stroke that starts above the arrow's middle never counts.
        Touch(kqf::IET_TOUCHPAD_BEGAN, 0, -20);
        // y grows downward, so the stroke from -20 to -40 does move up, but it starts above 0, the
        // middle.
        Touch(kqf::IET_TOUCHPAD_ENDED, 0, -40);
        for (int32_t i = 0; i < row.strokes; ++i) {
            // From 100 up to -10 the stroke crosses the middle. No update is needed between
            // strokes, and the value is read before one runs.
            Touch(kqf::IET_TOUCHPAD_BEGAN, 0, 100);
            Touch(kqf::IET_TOUCHPAD_ENDED, 0, -10);
        }
        EXPECT_EQ(swipe->GetValue(), row.strokes * 10);
        EXPECT_EQ(hud.Text("Up.UpArrow.UpTxt_yellow.yellow._txt"),
                  "+" + std::to_string(100 + row.strokes * 10) + "% ");
        // 5000 ms at 33 ms: the 152nd update ends the run.
        Frames(152);
        // 151 updates make 4983 ms and the 152nd makes 5016.
        EXPECT_TRUE(swipe->IsFinished());
        // The stage and its burst are chosen in the update after the run has ended.
        Frames(1);
        EXPECT_EQ(swipe->GetStage(), row.stage);
        EXPECT_TRUE(hud.Visible(row.burst)) << row.strokes;
        EXPECT_FALSE(hud.Visible("Up.UpHp.bg"));
        // A finished prompt still shown keeps counting.
        Touch(kqf::IET_TOUCHPAD_BEGAN, 0, 100);
        Touch(kqf::IET_TOUCHPAD_ENDED, 0, -10);
        // After seven strokes one more gives 80; the sum is held at 100.
        EXPECT_EQ(swipe->GetValue(), std::min(100, row.strokes * 10 + 10));
        // Stopping the clip plays the part of the burst ending, after which one update hides the
        // prompt and leaves it ready for the next row.
        hud.At(row.burst).stop();
        Frames(1);
        EXPECT_FALSE(swipe->IsVisible());
    }
}

}  // namespace
