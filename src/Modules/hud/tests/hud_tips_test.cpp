// The voice tips on a movie of their clips: lines queued and shown, a
// conversation begun, advanced by taps and ended, the minimap switched off
// meanwhile, the speaker's name in right-to-left languages, and no voice
// without a hero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_tips.h"
#include "kqf/event.h"

namespace {

using cliptree::ClipTreeMovie;

// The hook lambdas read these globals at each call, so a test can change the hero or the language
// between two lines. They outlive a fixture, so TearDown puts back the starting values for the
// next test.
bool gHero = true;
bool gArabic = false;
int64_t gNextVoice = 1;
std::vector<std::string> gLog;

// Installs fakes for the texts, voices and minimap, and builds the widgets on a movie of four
// clips. Calls that matter for order land in gLog as short strings, which the tests compare whole.
class HudTipsTest : public ::testing::Test {
protected:
    void SetUp() override {
        HudTipsHooks hooks;
        // Returns the two keys joined, so a field reading "Quest7/L1" proves both which section
        // and which id were asked for.
        hooks.text = [](const char* section, const char* id) {
            return std::string(section) + "/" + id;
        };
        hooks.textByIndex = [](int32_t index) { return "Speaker" + std::to_string(index); };
        hooks.rightToLeft = [] { return gArabic; };
        hooks.heroExists = [] { return gHero; };
        hooks.playVoice = [](const char* event) {
            gLog.push_back(std::string("voice ") + event);
            // Voice numbers count up from 1 in each test, so a later "stop 3" names the third
            // line's voice.
            return gNextVoice++;
        };
        hooks.stopVoice = [](int64_t voice) { gLog.push_back("stop " + std::to_string(voice)); };
        hooks.setMiniMapActive = [](bool on) { gLog.push_back(on ? "minimap on" : "minimap off"); };
        SetHudTipsHooks(hooks);
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gLog.push_back(std::string("sound ") + name); };
        SetHudSoundHooks(sounds);
        widgets.CreateWidgets(&hud.movie);
        tips = dynamic_cast<CHudTipsWidget*>(widgets.GetWidget(1));
        ASSERT_NE(tips, nullptr);
    }
    void TearDown() override {
        SetHudTipsHooks(HudTipsHooks());
        SetHudSoundHooks(HudSoundHooks());
        gHero = true;
        gArabic = false;
        gNextVoice = 1;
        gLog.clear();
    }
    // A finger down anywhere and the frame that sees it, then the finger
    // up; the tap's advance waits for the next frame.
    void Tap(int64_t id) {
        kqf::TouchEvent down{};
        down.type = kqf::IET_TOUCHPAD_BEGAN;
        down.touchId = id;
        down.position = kqf::PackPosition(700, 300);
        widgets.OnTouch(down);
        widgets.Update(16);
        // Copied from the press, so the lift carries the same finger id and position.
        kqf::TouchEvent up = down;
        up.type = kqf::IET_TOUCHPAD_ENDED;
        widgets.OnTouch(up);
    }
    std::string Line() { return hud.Text("Tips.tips._txt"); }

    // Declared before the manager, so the movie is destroyed after the widgets that were created
    // on it.
    ClipTreeMovie hud{{{"Tips", 3, {{1, "show"}, {2, "hide"}}},
                       {"Tips.tips._txt", 1, {}},
                       {"Tips.tips.txt_name", 1, {}},
                       {"MiniMap.map", 1, {}}}};
    CHudManager widgets;
    CHudTipsWidget* tips = nullptr;
};

TEST_F(HudTipsTest, AConversationShowsEachQueuedLineOnATapAndTheLastTapEndsIt) {
    tips->Enqueue("Quest7", "L1", 3);
    EXPECT_EQ(Line(), "Quest7/L1") << "the first line shows at once";
    tips->Enqueue("Quest7", "L2", 4);
    tips->Enqueue("Quest7", "L3", 3);
    EXPECT_EQ(Line(), "Quest7/L1");
    EXPECT_EQ(tips->QueuedLines(), 3u);
    // Queueing alone shows a line and plays its voice but begins no conversation.
    EXPECT_TRUE(tips->IsIdle());

    tips->BeginConversation();
    EXPECT_FALSE(tips->IsIdle());
    EXPECT_TRUE(tips->IsVisible());
    EXPECT_EQ(tips->QueuedLines(), 2u) << "the line on screen leaves the queue";
    EXPECT_FALSE(hud.Visible("MiniMap.map"));

    // Drops the three voices' and the minimap's entries, leaving what the tap itself causes.
    gLog.clear();
    Tap(1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"sound ev_sfx_dialog_skip"}));
    EXPECT_EQ(Line(), "Quest7/L1") << "the tap takes effect at the next update";
    widgets.Update(16);
    EXPECT_EQ(Line(), "Quest7/L2");
    Tap(2);
    widgets.Update(16);
    EXPECT_EQ(Line(), "Quest7/L3");
    // The last line is on screen with an empty queue, which is why the next tap ends the
    // conversation instead of advancing.
    EXPECT_EQ(tips->QueuedLines(), 0u);
    gLog.clear();
    Tap(3);
    widgets.Update(16);
    EXPECT_TRUE(tips->IsIdle());
    EXPECT_FALSE(tips->IsVisible());
    EXPECT_TRUE(hud.Visible("MiniMap.map"));
    // Voice 3 belongs to L3, the last line shown. The voice is stopped before the minimap comes
    // back.
    EXPECT_EQ(gLog, (std::vector<std::string>{"sound ev_sfx_dialog_skip", "stop 3", "minimap on"}));
    EXPECT_EQ(tips->Voice(), CHudTipsWidget::kNoVoice);
}

TEST_F(HudTipsTest, EachLinePlaysItsVoiceAndLeavesThePreviousOneRunning) {
    tips->Enqueue("Q", "L1", 0);
    tips->Enqueue("Q", "L2", 0);
    tips->BeginConversation();
    Tap(1);
    widgets.Update(16);
    // The first voice is logged before "minimap off" because it starts at Enqueue, ahead of
    // BeginConversation. No "stop 1" appears between the lines.
    EXPECT_EQ(gLog, (std::vector<std::string>{"voice VOICE/L1", "minimap off",
                                              "sound ev_sfx_dialog_skip", "voice VOICE/L2"}));
    EXPECT_EQ(tips->Voice(), 2);
}

TEST_F(HudTipsTest, TapsOutsideAConversationAndLostRequestsDoNothing) {
    // Visible but not begun: a tap does not advance.
    tips->Enqueue("Q", "L1", 0);
    tips->Enqueue("Q", "L2", 0);
    // Makes the widget visible without a conversation, so the tap below tests the conversation
    // state and not visibility.
    tips->Show();
    Tap(1);
    widgets.Update(16);
    EXPECT_EQ(Line(), "Q/L1");
    EXPECT_FALSE(tips->IsAdvanceRequested());
    // A line queued while an advance waits: the action clears the request.
    tips->BeginConversation();
    Tap(2);
    EXPECT_TRUE(tips->IsAdvanceRequested());
    // L2 is still waiting here, so without this call the update below would move on to it.
    tips->ClearAdvanceRequest();
    tips->Enqueue("Q", "L3", 0);
    widgets.Update(16);
    EXPECT_EQ(Line(), "Q/L1");
    // Begun with nothing queued, the next tap ends the conversation.
    tips->EndConversation();
    tips->BeginConversation();
    Tap(3);
    widgets.Update(16);
    EXPECT_TRUE(tips->IsIdle());
}

TEST_F(HudTipsTest, TheSpeakersNameIsWrappedRightToLeftInArabicAndNoHeroMeansNoVoice) {
    struct Case {
        bool arabic;
        bool hero;
        const char* name;
        float x;
        bool voice;
    };
    // Read before any line is shown, as the place the name must keep in the left-to-right cases.
    const float startX = hud.At("Tips.tips.txt_name").getPosition().x;
    for (const Case& c : {Case{false, true, "Speaker5", startX, true},
                          Case{false, false, "Speaker5", startX, false},
                          // The field shows the span's text; the span is markup.
                          Case{true, false, "Speaker5", -60.0f, false}}) {
        gArabic = c.arabic;
        gHero = c.hero;
        gLog.clear();
        // Back to idle with nothing queued, so the next Enqueue shows its line at once. The second
        // clear then drops whatever ending the conversation logged, and the size check counts the
        // voice alone.
        tips->EndConversation();
        gLog.clear();
        tips->Enqueue("Q", "L1", 5);
        EXPECT_EQ(Line(), "Q/L1");
        EXPECT_EQ(hud.Text("Tips.tips.txt_name"), c.name) << c.arabic << c.hero;
        EXPECT_FLOAT_EQ(hud.At("Tips.tips.txt_name").getPosition().x, c.x);
        EXPECT_EQ(gLog.size(), c.voice ? 1u : 0u);
    }
}

}  // namespace
