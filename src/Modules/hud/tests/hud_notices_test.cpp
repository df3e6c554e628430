// The HUD's three notices on the demo's compiled HUD movie: the arena
// notice holding the HUD state and the popups while it is up, the prompt
// text's time and touch, its "section;id" parameter, and the aim warning's
// two seconds restarted by a second showing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_notices.h"
#include "hud_qte_swipe.h"
#include "hud_screen_movie.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/script/host.h"

namespace {

// Raises the HUD's notices on a loaded movie and checks when they show, what they report and when
// they go away. The sound and modal-panel hooks write to one shared list, so their order relative
// to each other can be compared. Time passes through the manager's Update, and a touch sent to the
// manager takes effect on the Update after it. TearDown clears the list and the hooks, because
// both outlive a test.
std::vector<std::string> gNoticeEvents;

class HudNoticesTest : public ::testing::Test {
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
        // The swipe widgets ask for the screen size through hooks of their own, so the size is
        // given here a second time, equal to the movie's.
        HudQteHooks screen;
        screen.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        SetHudQteHooks(screen);
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gNoticeEvents.push_back(name); };
        SetHudSoundHooks(sounds);
        HudNoticeHooks hooks;
        hooks.setModalPanelOpen = [](bool open) {
            gNoticeEvents.push_back(open ? "modal open" : "modal closed");
        };
        SetHudNoticeHooks(hooks);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
    }
    // Widgets go before the movie they were created on, and the hooks are emptied after both.
    void TearDown() override {
        widgets.DestroyWidgets();
        movie.Unload();
        SetHudNoticeHooks(HudNoticeHooks());
        SetHudSoundHooks(HudSoundHooks());
        SetHudQteHooks(HudQteHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gNoticeEvents.clear();
    }
    swf::CharacterHandle At(const char* path) { return movie.FindCharacter(path); }

    CSwfMovie movie;
    CHudManager widgets;
};

TEST_F(HudNoticesTest, TheArenaNoticeShowsItsContentAndHoldsTheHudWhileUp) {
    auto* notice = dynamic_cast<CHudRuckvaneTipsWidget*>(widgets.GetWidget(61));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(At("RuckvaneTips").isVisible());
    notice->ShowTips("Boss", "The arena is open");
    EXPECT_TRUE(notice->IsVisible());
    EXPECT_EQ(At("RuckvaneTips.RuckvaneTips_bar.icon.ItemIcon").getCurrentFrame(), 1);
    EXPECT_EQ(std::string(At("RuckvaneTips.RuckvaneTips_bar._txt").getText().c_str()),
              "The arena is open");
    // Opening reports the modal panel first and then the sound; hiding reverses this, with the
    // sound before "modal closed".
    EXPECT_EQ(gNoticeEvents, (std::vector<std::string>{"modal open", "ev_sfx_popup_menu_in"}));
    gNoticeEvents.clear();
    notice->Hide();
    EXPECT_EQ(gNoticeEvents, (std::vector<std::string>{"ev_sfx_popup_menu_out", "modal closed"}));
}

TEST_F(HudNoticesTest, APromptStaysForItsTimeOrUntilTheScreenIsTouched) {
    auto* prompt = dynamic_cast<CHudPromptTextWidget*>(widgets.GetWidget(67));
    ASSERT_NE(prompt, nullptr);
    struct Case {
        int32_t duration;
        int32_t updatesToHide;  // -1: stays
    };
    // 16 ms updates: 1 ms hides at the first, 100 ms at the seventh, 0 and
    // -5 wait for a touch.
    for (const Case& c : {Case{1, 1}, Case{100, 7}, Case{0, -1}, Case{-5, -1}}) {
        gNoticeEvents.clear();
        prompt->ShowPrompt("UI", "UI_Hint", c.duration);
        EXPECT_EQ(gNoticeEvents.front(), "modal open");
        int32_t updates = 0;
        // The limit of 200 updates, 3200 ms in all, ends the loop for prompts that wait for a
        // touch.
        while (prompt->IsVisible() && updates < 200) {
            widgets.Update(16);
            ++updates;
        }
        EXPECT_EQ(prompt->IsVisible(), c.updatesToHide < 0) << c.duration;
        if (c.updatesToHide > 0) {
            EXPECT_EQ(updates, c.updatesToHide) << c.duration;
            EXPECT_EQ(gNoticeEvents.back(), "modal closed");
            continue;
        }
        // A finger going down anywhere hides it at the next update.
        kqf::TouchEvent down{};
        down.type = kqf::IET_TOUCHPAD_BEGAN;
        // Gives 1 for duration 0 and 6 for -5, so the second prompt is touched by a different
        // finger from the first, whose release was never sent.
        down.touchId = 1 - c.duration;
        down.position = kqf::PackPosition(1000, 50);
        // The touch is taken but the prompt is still up; hiding is left to the next Update.
        EXPECT_TRUE(widgets.OnTouch(down));
        EXPECT_TRUE(prompt->IsVisible());
        widgets.Update(16);
        EXPECT_FALSE(prompt->IsVisible()) << c.duration;
        // Its release reaches no hidden widget; the next prompt must not
        // take the finger as still down.
    }
    struct Parameter {
        const char* text;
        bool shown;
    };
    // Exactly one semicolon is accepted: none or two are refused and show nothing, while a lone
    // ";" with nothing on either side still shows the prompt.
    for (const Parameter& p : {Parameter{"UI;UI_Hint", true}, Parameter{"UI_Hint", false},
                               Parameter{"UI;UI_Hint;x", false}, Parameter{";", true}}) {
        // Hidden first, so a refused parameter can be seen to leave the prompt down.
        prompt->Hide();
        EXPECT_EQ(prompt->ShowPromptParameter(p.text, 1000), p.shown) << p.text;
        EXPECT_EQ(prompt->IsVisible(), p.shown) << p.text;
    }
}

TEST_F(HudNoticesTest, TheAimWarningHides2000MsAfterItsLastShowing) {
    auto* aim = dynamic_cast<CHudAimPromptWidget*>(widgets.GetWidget(52));
    ASSERT_NE(aim, nullptr);
    aim->Show();
    // The first showing has used 1500 ms when Show is called again. Another 1900 ms leave the
    // warning up, 3400 ms after the first showing, and the next 100 ms complete the new 2000 and
    // bring the time left to 0.
    for (int32_t i = 0; i < 15; ++i) {
        widgets.Update(100);
    }
    aim->Show();
    for (int32_t i = 0; i < 19; ++i) {
        widgets.Update(100);
    }
    EXPECT_TRUE(aim->IsVisible());
    widgets.Update(100);
    EXPECT_FALSE(aim->IsVisible());
    EXPECT_EQ(aim->GetTimeLeft(), 0);
}

}  // namespace
