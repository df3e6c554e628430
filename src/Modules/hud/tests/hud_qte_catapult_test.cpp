// The catapult panel on the demo's compiled HUD movie: taps fill each bar
// by ten, a full bar refuses more, both buttons count in one update, a bar
// left alone drains, an empty bar ends the run after five seconds, and two
// full bars win.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_qte_catapult.h"
#include "hud_screen_movie.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/script/host.h"

namespace {

std::vector<std::string> gCatapultSounds;

constexpr int32_t kLeftX = 400;
constexpr int32_t kRightX = 680;
constexpr int32_t kButtonY = 500;

class HudQteCatapultTest : public ::testing::Test {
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
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gCatapultSounds.push_back(name); };
        SetHudSoundHooks(sounds);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        catapult = dynamic_cast<CHudQteCatapultWidget*>(widgets.GetWidget(25));
        ASSERT_NE(catapult, nullptr);
        catapult->Show();
    }
    void TearDown() override {
        widgets.DestroyWidgets();
        movie.Unload();
        SetHudSoundHooks(HudSoundHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gCatapultSounds.clear();
    }
    void Touch(uint16_t type, int32_t x, int64_t id) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(x, kButtonY);
        widgets.OnTouch(event);
    }
    void Frame(int32_t ms = 16) {
        widgets.Update(ms);
        movie.Update();
    }
    // Taps the given buttons together: down, one frame, up, one frame.
    void Tap(std::vector<int32_t> xs) {
        for (int32_t x : xs) {
            Touch(kqf::IET_TOUCHPAD_BEGAN, x, ++mId);
        }
        Frame();
        int64_t id = mId - static_cast<int64_t>(xs.size());
        for (int32_t x : xs) {
            Touch(kqf::IET_TOUCHPAD_ENDED, x, ++id);
        }
        Frame();
    }
    int32_t BarFrame(int32_t side) {
        return movie
            .FindCharacter(side == 0 ? "QTE.QTE_13.Green1.greenBar1" : "QTE.QTE_13.Green1.greenBar")
            .getCurrentFrame();
    }

    CSwfMovie movie;
    CHudManager widgets;
    CHudQteCatapultWidget* catapult = nullptr;
    int64_t mId = 0;
};

TEST_F(HudQteCatapultTest, EachTapFillsItsBarByTenAndBothButtonsCountTogether) {
    EXPECT_EQ(gCatapultSounds, std::vector<std::string>{"ev_sfx_ui_catapult_minigame_menu_intro"});
    Tap({kLeftX});
    EXPECT_EQ(catapult->GetValue(0), 10);
    EXPECT_EQ(catapult->GetValue(1), 0);
    EXPECT_EQ(gCatapultSounds.back(), "ev_sfx_catapult_minigame_increment_left");
    // The bar rises to its value and stops there.
    for (int32_t i = 0; i < 15; ++i) {
        Frame();
    }
    EXPECT_EQ(BarFrame(0), 10);
    gCatapultSounds.clear();
    Tap({kLeftX, kRightX});
    EXPECT_EQ(catapult->GetValue(0), 20);
    EXPECT_EQ(catapult->GetValue(1), 10);
    EXPECT_EQ(gCatapultSounds,
              (std::vector<std::string>{"ev_sfx_catapult_minigame_increment_left",
                                        "ev_sfx_catapult_minigame_increment_right"}));
    // Off the buttons nothing is taken.
    kqf::TouchEvent miss{};
    miss.type = kqf::IET_TOUCHPAD_BEGAN;
    miss.touchId = 99;
    miss.position = kqf::PackPosition(10, 10);
    EXPECT_FALSE(widgets.GetWidget(25)->OnTouch(miss));
}

TEST_F(HudQteCatapultTest, ABarLeftAloneDrainsOneAnUpdateAfter1500Ms) {
    Tap({kLeftX, kRightX});
    Tap({kLeftX});
    EXPECT_EQ(catapult->GetValue(0), 20);
    // The bar rises a movie frame an update; the update that sees it at its
    // value ends the rise with 100 ms idle, and 15 more reach 1600 > 1500.
    // The idle time counts the Update argument.
    for (int32_t i = 0; i < 40 && BarFrame(0) != 20; ++i) {
        Frame(100);
    }
    ASSERT_EQ(BarFrame(0), 20);
    int32_t updates = 0;
    while (!catapult->IsDraining(0) && updates < 40) {
        Frame(100);
        ++updates;
    }
    EXPECT_EQ(updates, 16);
    EXPECT_EQ(catapult->GetValue(0), 19);
    Frame(100);
    EXPECT_EQ(catapult->GetValue(0), 18);
    EXPECT_EQ(BarFrame(0), 18);
    const int32_t value = 18;
    // A tap stops the draining and rises from where the bar stands; the
    // update that takes it drains once more first.
    Tap({kLeftX});
    EXPECT_FALSE(catapult->IsDraining(0));
    EXPECT_EQ(catapult->GetValue(0), value - 1 + 10);
}

TEST_F(HudQteCatapultTest, AnEmptyBarEndsTheRunAfterFiveSecondsNeitherWonNorLost) {
    // 312 updates of 16 ms make 4992 ms: still running; the next reaches
    // 5008.
    for (int32_t i = 0; i < 312; ++i) {
        Frame();
    }
    EXPECT_FALSE(catapult->IsFinished());
    Frame();
    EXPECT_TRUE(catapult->IsFinished());
    EXPECT_FALSE(catapult->HasSucceeded());
    EXPECT_FALSE(catapult->HasFailed());
    // The burst plays, then the panel hides without the winning sound.
    for (int32_t i = 0; i < 20 && catapult->IsVisible(); ++i) {
        Frame();
    }
    EXPECT_FALSE(catapult->IsVisible());
    EXPECT_EQ(std::count(gCatapultSounds.begin(), gCatapultSounds.end(),
                         "sfx_ui_catapult_minigame_succeed"),
              0);
}

TEST_F(HudQteCatapultTest, TwoFullBarsWinAndAFullBarTakesNoMoreTaps) {
    for (int32_t i = 0; i < 10; ++i) {
        Tap({kLeftX});
    }
    EXPECT_EQ(catapult->GetValue(0), 100);
    for (int32_t i = 0; i < 15; ++i) {
        Frame();
    }
    EXPECT_TRUE(catapult->IsFull(0));
    EXPECT_EQ(BarFrame(0), 100);
    gCatapultSounds.clear();
    Tap({kLeftX});
    EXPECT_EQ(catapult->GetValue(0), 100);
    EXPECT_TRUE(gCatapultSounds.empty());
    for (int32_t i = 0; i < 10 && !catapult->IsFinished(); ++i) {
        Tap({kRightX});
    }
    for (int32_t i = 0; i < 15 && !catapult->IsFinished(); ++i) {
        Frame();
    }
    EXPECT_TRUE(catapult->IsFinished());
    EXPECT_TRUE(catapult->HasSucceeded());
    for (int32_t i = 0; i < 20 && catapult->IsVisible(); ++i) {
        Frame();
    }
    EXPECT_FALSE(catapult->IsVisible());
    EXPECT_EQ(gCatapultSounds.back(), "sfx_ui_catapult_minigame_succeed");
}

}  // namespace
