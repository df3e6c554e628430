// The quick-time panels of widgets 16, 30 and 31 on the demo's compiled HUD
// movie: the rated panel's two taps against the ring windows and its 500 ms
// limit, the circle sequence's alternating circles with the last circle's
// release graded too, and the tap panel's twenty taps in five seconds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_qte_panels.h"
#include "hud_screen_movie.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "touch_button.h"

namespace {

std::vector<std::string> gPanelSounds;
uint64_t gPanelNow = 1000;

// The circles' centres on the 1136 x 640 stage.
constexpr int32_t kPanelLeftX = 440;
constexpr int32_t kPanelRightX = 696;
constexpr int32_t kPanelCircleY = 320;

class HudQtePanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        hudscreen::OpenCompiledIngameHud();
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 100; };
        CSwfMovie::SetEnvironment(environment);
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gPanelSounds.push_back(name); };
        SetHudSoundHooks(sounds);
        CControlBtn::SetClock([] { return gPanelNow; });
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        rate = dynamic_cast<CHudRateQteWidget*>(widgets.GetWidget(31));
        circles = dynamic_cast<CHudCircleQteWidget*>(widgets.GetWidget(30));
        tap = dynamic_cast<CHudTapQteWidget*>(widgets.GetWidget(16));
        ASSERT_NE(rate, nullptr);
        ASSERT_NE(circles, nullptr);
        ASSERT_NE(tap, nullptr);
    }
    void TearDown() override {
        widgets.DestroyWidgets();
        movie.Unload();
        CControlBtn::SetClock(nullptr);
        SetHudSoundHooks(HudSoundHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gPanelSounds.clear();
        gPanelNow = 1000;
    }
    static kqf::TouchEvent Event(uint16_t type, int32_t x, int32_t y, int64_t id) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        return event;
    }
    bool Touch(CHudWidget* widget, uint16_t type, int32_t x, int32_t y, int64_t id) {
        const kqf::TouchEvent event = Event(type, x, y, id);
        return widget->OnTouchIfVisible(event);
    }
    swf::CharacterHandle At(const std::string& path) { return movie.FindCharacter(path.c_str()); }
    swf::CharacterHandle Ring(const char* circle) {
        return At(std::string(circle) + ".QTE_circleM.CircleM_Ani");
    }
    // The label a clip stands on among good, excellent and bad ("" when it
    // is hidden).
    std::string Briefing(const std::string& path) {
        swf::CharacterHandle clip = At(path);
        if (!clip.isValid() || !clip.isVisible()) {
            return "";
        }
        const int32_t frame = clip.getCurrentFrame();
        for (const char* label : {"good", "excellent", "bad"}) {
            if (clip.getFrameOfLabel(label) == frame) {
                return label;
            }
        }
        return "frame " + std::to_string(frame);
    }
    int32_t Count(const char* sound) const {
        int32_t n = 0;
        for (const std::string& s : gPanelSounds) {
            n += s == sound ? 1 : 0;
        }
        return n;
    }

    CSwfMovie movie;
    CHudManager widgets;
    CHudRateQteWidget* rate = nullptr;
    CHudCircleQteWidget* circles = nullptr;
    CHudTapQteWidget* tap = nullptr;
};

constexpr const char* kPanelLeft = "QTE.QTE_16.QTE_16_0";
constexpr const char* kPanelRight = "QTE.QTE_16.QTE_16_2";

// Ring frames (0-based): before 0-9, early 10-24, good 25-39, excellent
// 40-49, late 50-59.
TEST_F(HudQtePanelsTest, TheRatedPanelGradesItsTwoTapsByTheirRingWindows) {
    struct Case {
        int32_t first;
        int32_t second;  // -1: no second tap
        uint64_t delay;
        bool succeeded;
        bool failed;
        const char* briefing;
    };
    const Case cases[] = {
        {45, 45, 100, true, false, "excellent"},
        {30, 45, 100, true, false, "good"},
        {45, 30, 100, true, false, "good"},
        {30, 30, 100, true, false, "good"},
        // Early fails at once, before the second circle is touched.
        {12, -1, 0, false, true, "bad"},
        {45, 55, 100, false, true, "bad"},
        {45, 12, 100, false, true, "bad"},
        {30, 30, 500, true, false, "good"},
        {45, 45, 501, false, true, "bad"},
        // Before the windows the first tap grades nothing, yet starts the
        // limit; an excellent second tap then counts as good.
        {5, 45, 100, true, false, "good"},
        {5, 45, 501, false, true, "bad"},
    };
    int64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.second) + " after " +
                     std::to_string(c.delay));
        gPanelSounds.clear();
        rate->Show();
        ASSERT_TRUE(rate->IsVisible());
        EXPECT_EQ(Briefing("QTE.QTE_rate.Briefing"), "");
        Ring(kPanelLeft).gotoAndStop(c.first);
        EXPECT_TRUE(Touch(rate, kqf::IET_TOUCHPAD_BEGAN, kPanelLeftX, kPanelCircleY, ++id));
        EXPECT_FALSE(rate->Button(0)->active);
        if (c.second >= 0) {
            gPanelNow += c.delay;
            Ring(kPanelRight).gotoAndStop(c.second);
            EXPECT_TRUE(Touch(rate, kqf::IET_TOUCHPAD_BEGAN, kPanelRightX, kPanelCircleY, ++id));
            EXPECT_FALSE(rate->Button(1)->enabled);
        }
        EXPECT_EQ(rate->HasSucceeded(), c.succeeded);
        EXPECT_EQ(rate->HasFailed(), c.failed);
        widgets.Update(16);
        EXPECT_TRUE(rate->IsFinished());
        EXPECT_EQ(Briefing("QTE.QTE_rate.Briefing"), c.briefing);
        EXPECT_EQ(gPanelSounds, std::vector<std::string>{c.succeeded ? "ev_sfx_ui_qte_good"
                                                                     : "ev_sfx_ui_qte_bad"});
        // The tips play out, then the panel hides itself; the flags stay.
        for (int32_t i = 0; i < 30 && rate->IsVisible(); ++i) {
            movie.Update();
            widgets.Update(16);
        }
        EXPECT_FALSE(rate->IsVisible());
        EXPECT_EQ(rate->HasSucceeded(), c.succeeded);
        rate->Hide();
    }
    // A touch off both circles goes on to other widgets.
    rate->Show();
    EXPECT_FALSE(Touch(rate, kqf::IET_TOUCHPAD_BEGAN, 100, 100, ++id));
}

TEST_F(HudQtePanelsTest, TheRatedPanelFailsWhenARingRunsLateAndShowsItsStripOnlyOnce) {
    EXPECT_TRUE(At("QTE.QTE_rate").isVisible());
    rate->Show();
    Ring(kPanelRight).gotoAndStop(50);
    widgets.Update(16);
    EXPECT_TRUE(rate->HasFailed());
    EXPECT_FALSE(rate->IsFinished());
    widgets.Update(16);
    EXPECT_TRUE(rate->IsFinished());
    EXPECT_EQ(Briefing("QTE.QTE_rate.Briefing"), "bad");
    // Its hide takes the strip away, and a new show leaves it hidden.
    rate->Hide();
    EXPECT_FALSE(At("QTE.QTE_rate").isVisible());
    rate->Show();
    EXPECT_FALSE(At("QTE.QTE_rate").isVisible());
    EXPECT_FALSE(rate->HasFailed());
    // SetFailed while it runs shows the fail at the next update.
    rate->SetFailed(true);
    widgets.Update(16);
    EXPECT_TRUE(rate->IsFinished());
    EXPECT_EQ(Briefing("QTE.QTE_rate.Briefing"), "bad");
}

TEST_F(HudQtePanelsTest, TheCircleSequenceAlternatesItsCirclesUntilItsRoundsArePassed) {
    struct Case {
        std::vector<int32_t> frames;
        const char* briefing;
    };
    const Case cases[] = {
        {{45, 45, 45, 45, 45}, "excellent"},
        {{45, 45, 30, 45, 45}, "good"},
        // A press before the windows passes as good.
        {{5, 45, 45, 45, 45}, "good"},
        {{30, 30, 30, 30, 30}, "good"},
    };
    int64_t id = 0;
    for (const Case& c : cases) {
        gPanelSounds.clear();
        circles->Show();
        circles->SetRounds(5);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const bool left = i % 2 == 0;
            ASSERT_EQ(circles->CirclePath(), left ? kPanelLeft : kPanelRight) << i;
            EXPECT_TRUE(At(left ? kPanelLeft : kPanelRight).isVisible());
            EXPECT_FALSE(At(left ? kPanelRight : kPanelLeft).isVisible()) << i;
            EXPECT_EQ(circles->GetCircleCount(), static_cast<int32_t>(i) + 1);
            EXPECT_EQ(Count("ev_sfx_ui_qte_good"), static_cast<int32_t>(i));
            Ring(left ? kPanelLeft : kPanelRight).gotoAndStop(c.frames[i]);
            ++id;
            EXPECT_TRUE(Touch(circles, kqf::IET_TOUCHPAD_BEGAN, left ? kPanelLeftX : kPanelRightX,
                              kPanelCircleY, id));
            // The rest of an earlier circle's touch is not the next circle's.
            EXPECT_EQ(Touch(circles, kqf::IET_TOUCHPAD_ENDED, left ? kPanelLeftX : kPanelRightX,
                            kPanelCircleY, id),
                      i + 1 == c.frames.size());
            widgets.Update(16);
        }
        EXPECT_TRUE(circles->HasSucceeded());
        EXPECT_FALSE(circles->HasFailed());
        EXPECT_EQ(circles->GetCircleCount(), 5);
        EXPECT_EQ(Briefing(std::string(kPanelLeft) + ".QTE_circleM.Tip.Briefing.Briefing"),
                  c.briefing);
        for (int32_t i = 0; i < 30 && circles->IsVisible(); ++i) {
            movie.Update();
            widgets.Update(16);
        }
        EXPECT_FALSE(circles->IsVisible());
        EXPECT_TRUE(circles->HasSucceeded());
    }
}

TEST_F(HudQtePanelsTest, TheLastCirclesReleaseIsGradedTooAndAnEarlyPressOrALateRingFails) {
    struct Case {
        int32_t press;
        int32_t release;  // -1: the ring runs out instead of a touch
        bool succeeded;
    };
    const Case cases[] = {
        {45, 45, true},  {45, 30, true},  {45, 55, false}, {30, 12, false},
        {12, 45, false}, {52, 45, false}, {-1, -1, false},
    };
    int64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.press) + " then " + std::to_string(c.release));
        circles->Show();
        circles->SetRounds(1);
        if (c.press < 0) {
            Ring(kPanelLeft).gotoAndStop(50);
            widgets.Update(16);
        } else {
            Ring(kPanelLeft).gotoAndStop(c.press);
            EXPECT_TRUE(Touch(circles, kqf::IET_TOUCHPAD_BEGAN, kPanelLeftX, kPanelCircleY, ++id));
            Ring(kPanelLeft).gotoAndStop(c.release);
            EXPECT_TRUE(
                Touch(circles, kqf::IET_TOUCHPAD_ENDED, kPanelLeftX + 3, kPanelCircleY, id));
        }
        EXPECT_EQ(circles->HasSucceeded(), c.succeeded);
        EXPECT_EQ(circles->HasFailed(), !c.succeeded);
        widgets.Update(16);
        EXPECT_TRUE(circles->IsFinished());
        circles->Hide();
    }
    // SetFailed while it runs shows the fail at the next update.
    circles->Show();
    circles->SetFailed(true);
    widgets.Update(16);
    EXPECT_TRUE(circles->IsFinished());
    EXPECT_EQ(Briefing(std::string(kPanelLeft) + ".QTE_circleM.Tip.Briefing.Briefing"), "bad");
}

TEST_F(HudQtePanelsTest, TheTapPanelNeedsTwentyTapsAndDecidesAtFiveSeconds) {
    struct Case {
        int32_t taps;
        bool succeeded;
    };
    int64_t id = 0;
    for (const Case& c : {Case{19, false}, Case{20, true}, Case{24, true}}) {
        SCOPED_TRACE(c.taps);
        tap->Show();
        ASSERT_TRUE(tap->IsVisible());
        // Each tap is a press and a release, two updates of 100 ms.
        for (int32_t i = 0; i < c.taps; ++i) {
            EXPECT_TRUE(Touch(tap, kqf::IET_TOUCHPAD_BEGAN, 568, 480, ++id));
            widgets.Update(100);
            Touch(tap, kqf::IET_TOUCHPAD_ENDED, 568, 480, id);
            widgets.Update(100);
        }
        // Off the button nothing counts.
        EXPECT_FALSE(Touch(tap, kqf::IET_TOUCHPAD_BEGAN, 100, 100, ++id));
        while (tap->GetElapsed() < 4900) {
            widgets.Update(100);
        }
        EXPECT_EQ(tap->GetTaps(), c.taps);
        widgets.Update(99);
        EXPECT_FALSE(tap->IsFinished());
        widgets.Update(1);
        EXPECT_TRUE(tap->IsFinished());
        EXPECT_EQ(tap->HasSucceeded(), c.succeeded);
        EXPECT_EQ(tap->HasFailed(), !c.succeeded);
        // The next update hides it; the outcome stays until the next show.
        widgets.Update(100);
        EXPECT_FALSE(tap->IsVisible());
        EXPECT_EQ(tap->HasSucceeded(), c.succeeded);
    }
}

}  // namespace
