// The mission-text widget on the demo's compiled HUD movie: the five
// layouts' fields and backgrounds, the queue of timed and untimed messages
// with their callbacks, Close, and the minimap left alone before tutorial
// step 12.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_mission_text.h"
#include "hud_screen_movie.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/script/host.h"

namespace {

// Shows messages on the mission-text widget of a loaded HUD movie and compares the movie's clips
// and the hooks' reports with what is expected. The hooks set in SetUp append to one shared list,
// so sounds, minimap switches and message callbacks can be checked as a single sequence. Show puts
// a message in the queue, and the milliseconds passed to the manager's Update run its time down. A
// message that runs out or is closed gives way to the next one on a later Update. The list and the
// tutorial step are globals that outlive a test, so TearDown resets them.
std::vector<std::string> gMissionEvents;
// The hook reads this when it is called, so a test can change it after SetUp. Left at 0 it is
// below 12, and the minimap is not switched.
int32_t gTutorialStep = 0;

class HudMissionTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        hudscreen::OpenCompiledIngameHud();
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        // A fixed frame time, so the movie's steps do not depend on a real clock.
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gMissionEvents.push_back(name); };
        SetHudSoundHooks(sounds);
        HudMissionTextHooks hooks;
        hooks.tutorialStep = [] { return gTutorialStep; };
        hooks.setMiniMapActive = [](bool on) {
            gMissionEvents.push_back(on ? "minimap on" : "minimap off");
        };
        SetHudMissionTextHooks(hooks);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        // The cast gives null both for a missing widget and for one of another type, so the
        // assertion below covers both. A fatal failure here skips the test body, but TearDown
        // still runs.
        text = dynamic_cast<CHudMissionText*>(widgets.GetWidget(4));
        ASSERT_NE(text, nullptr);
    }
    // The widgets were created on the movie, so they are destroyed before it is unloaded. The
    // hooks are process-wide and are replaced by empty ones, or the next test would start with
    // these.
    void TearDown() override {
        widgets.DestroyWidgets();
        movie.Unload();
        SetHudSoundHooks(HudSoundHooks());
        SetHudMissionTextHooks(HudMissionTextHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gMissionEvents.clear();
        gTutorialStep = 0;
    }
    swf::CharacterHandle At(const char* path) { return movie.FindCharacter(path); }
    // The text is copied into a std::string before the temporary it comes from is gone.
    std::string Text(const char* path) { return At(path).getText().c_str(); }
    bool Visible(const char* path) { return At(path).isVisible(); }

    CSwfMovie movie;
    CHudManager widgets;
    CHudMissionText* text = nullptr;
};

TEST_F(HudMissionTextTest, EachLayoutFillsItsFieldsAndHidesTheOthers) {
    gTutorialStep = 12;
    // One row for a layout: the clip that must show, the clips that must not, the fields that must
    // all carry the message, and the background sized to the text, null where no background is
    // checked.
    struct Case {
        int32_t layout;
        const char* shown;
        std::vector<const char*> hidden;
        std::vector<const char*> fields;
        const char* background;
        bool miniMapOff;
    };
    const Case cases[] = {
        {0,
         "txt_mission.Briefing",
         {"NextSteps", "Briefing", "txt_mission.mission_txt._txt",
          "txt_mission.mission_txt.livingBG"},
         {"txt_mission.Briefing.Briefing_txt._txt"},
         "txt_mission.Briefing.briefingBG.Bgbox_mc",
         false},
        {1,
         "txt_mission",
         {"NextSteps", "Briefing", "txt_mission.Briefing"},
         {"txt_mission.mission_txt._txt"},
         "txt_mission.mission_txt.livingBG",
         true},
        {2,
         "txt_mission",
         {"NextSteps", "Briefing", "txt_mission.Briefing"},
         {"txt_mission.mission_txt._txt"},
         "txt_mission.mission_txt.livingBG",
         true},
        {3,
         "NextSteps",
         {"txt_mission", "Briefing"},
         {"NextSteps.txt._txt", "NextSteps.txt1._txt", "NextSteps.txt2._txt"},
         nullptr,
         true},
        {4,
         "Briefing",
         {"txt_mission", "NextSteps"},
         {"Briefing.Briefing_txt._txt"},
         "Briefing.briefingBG.Bgbox_mc",
         false},
    };
    for (const Case& c : cases) {
        gMissionEvents.clear();
        // Starts each round with the map showing, so a hidden map afterwards is the work of this
        // layout's Show.
        At("MiniMap.map").setVisible(true);
        // The layout number makes the text differ from round to round, so text left over from an
        // earlier layout cannot pass.
        const std::string line = "Reach the tower " + std::to_string(c.layout);
        text->Show(line, -1, c.layout);
        EXPECT_TRUE(text->IsVisible());
        EXPECT_TRUE(Visible(c.shown)) << c.layout;
        for (const char* path : c.hidden) {
            EXPECT_FALSE(Visible(path)) << c.layout << " " << path;
        }
        for (const char* path : c.fields) {
            EXPECT_EQ(Text(path), line) << c.layout << " " << path;
        }
        if (c.background != nullptr) {
            // The background is 1.2 times as wide as the text, within 0.5: a text 200 wide needs a
            // background between 239.5 and 240.5. The check on zero comes first because an empty
            // field would match an empty background.
            const double width = At(c.fields[0]).getMember(swf::SwfString("textWidth")).toNumber();
            EXPECT_GT(width, 0.0);
            EXPECT_NEAR(At(c.background).getMember(swf::SwfString("width")).toNumber(), width * 1.2,
                        0.5)
                << c.layout;
        }
        EXPECT_EQ(!Visible("MiniMap.map"), c.miniMapOff) << c.layout;
        // The order counts. Layout 1 gives the appear sound, the score sound and then "minimap
        // off"; layout 0 gives the appear sound alone.
        std::vector<std::string> expected{"ev_sfx_mission_text_appear"};
        if (c.layout == 1) {
            expected.push_back("sfx_ui_mission_complete_score");
        }
        if (c.miniMapOff) {
            expected.push_back("minimap off");
        }
        EXPECT_EQ(gMissionEvents, expected) << c.layout;
        // With nothing queued behind it, Close hides the panel at once. It also reports "minimap
        // on" for layouts 0 and 4, which never switched the map off.
        text->Close();
        EXPECT_FALSE(text->IsVisible());
        EXPECT_TRUE(Visible("MiniMap.map"));
        EXPECT_EQ(gMissionEvents.back(), "minimap on");
    }
}

TEST_F(HudMissionTextTest, MessagesWaitTheirTurnAndATimedOneCallsBackBeforeTheNext) {
    static std::vector<std::string>* events = &gMissionEvents;
    auto called = [](void* user) {
        events->push_back(std::string("callback ") + static_cast<const char*>(user));
    };
    // The callback's argument is a plain void*, which a string literal does not convert to, hence
    // a writable array. Being static, it stays valid however late the callback comes.
    static char first[] = "first";
    text->Show("First", 1000, 2, called, first);
    text->Show("Second", -1, 2);
    EXPECT_EQ(Text("txt_mission.mission_txt._txt"), "First");
    // The message on display counts as queued until it is finished, so two calls to Show give 2.
    EXPECT_EQ(text->QueuedCount(), 2u);
    gMissionEvents.clear();
    // Nine updates make 900 of the 1000 ms, so nothing may change yet. The tenth reaches 1000 and
    // calls back, while the old text still stands.
    for (int32_t i = 0; i < 9; ++i) {
        widgets.Update(100);
    }
    EXPECT_EQ(Text("txt_mission.mission_txt._txt"), "First");
    widgets.Update(100);
    EXPECT_EQ(gMissionEvents, std::vector<std::string>{"callback first"});
    EXPECT_EQ(Text("txt_mission.mission_txt._txt"), "First");
    // The next message follows on the next update and stays until closed.
    widgets.Update(100);
    EXPECT_EQ(Text("txt_mission.mission_txt._txt"), "Second");
    // Another 10000 ms pass without effect, because a duration of -1 never runs out.
    for (int32_t i = 0; i < 100; ++i) {
        widgets.Update(100);
    }
    EXPECT_TRUE(text->IsVisible());
    text->Close();
    EXPECT_FALSE(text->IsVisible());
    EXPECT_EQ(text->QueuedCount(), 0u);
    // Before tutorial step 12 the minimap is left alone.
    EXPECT_EQ(std::count(gMissionEvents.begin(), gMissionEvents.end(), "minimap on"), 0);
}

TEST_F(HudMissionTextTest, CloseDropsATimedMessageWithoutItsCallback) {
    static int32_t calls = 0;
    // The initialiser of a static runs once per process, so the count is set back here for a
    // repeated run of the test.
    calls = 0;
    text->Show(
        "Timed", 5000, 3, [](void*) { ++calls; }, nullptr);
    text->Show("Queued", 200, 3);
    // Closing drops "Timed" but not "Queued", so the panel stays up. The old text remains in the
    // field until the next Update presents the queued message.
    text->Close();
    EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(Text("NextSteps.txt._txt"), "Timed");
    widgets.Update(16);
    EXPECT_EQ(Text("NextSteps.txt1._txt"), "Queued");
    // The last timed message closes the panel as it runs out.
    gMissionEvents.clear();
    // One update uses up the full 200 ms. No "minimap on" comes with the disappear sound, since
    // the tutorial step is 0 here.
    widgets.Update(200);
    EXPECT_FALSE(text->IsVisible());
    EXPECT_EQ(gMissionEvents, std::vector<std::string>{"ev_sfx_mission_text_disappear"});
    EXPECT_EQ(calls, 0);
    // A callback that closes the panel itself closes only what is left:
    // the message queued behind the one that ran out still follows.
    static CHudMissionText* panel = nullptr;
    panel = text;
    text->Show(
        "Closer", 100, 2, [](void*) { panel->Close(); }, nullptr);
    text->Show("Kept", -1, 2);
    // The callback runs inside this Update and calls Close while "Kept" is waiting. The count of 1
    // shows that Close did not take "Kept" along with "Closer".
    widgets.Update(100);
    EXPECT_EQ(text->QueuedCount(), 1u);
    widgets.Update(16);
    EXPECT_EQ(Text("txt_mission.mission_txt._txt"), "Kept");
    text->Close();
    // Shown while hidden, a message is presented at once.
    text->Show("Again", -1, 4);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(Text("Briefing.Briefing_txt._txt"), "Again");
}

}  // namespace
