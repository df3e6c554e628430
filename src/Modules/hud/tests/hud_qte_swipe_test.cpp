// The two swipe panels on the demo's compiled HUD movie, driven by scripted
// touches and frame times: the arrow judged against the touch-down point
// within its time limit, and the slot's alternating legs that must each
// exceed 300 pixels while its bar is held at its target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hud_manager.h"
#include "hud_qte_swipe.h"
#include "hud_screen_movie.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/script/host.h"

namespace {

int32_t gFrameMs = 33;
std::vector<int32_t> gLastQteDir;

class HudQteSwipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        hudscreen::OpenCompiledIngameHud();
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return gFrameMs; };
        CSwfMovie::SetEnvironment(environment);
        HudQteHooks hooks;
        hooks.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        hooks.storeLastQteDirection = [](int32_t value) { gLastQteDir.push_back(value); };
        SetHudQteHooks(hooks);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        arrow = dynamic_cast<CHudQteArrowWidget*>(widgets.GetWidget(27));
        slot = dynamic_cast<CHudQteSlotWidget*>(widgets.GetWidget(33));
        ASSERT_NE(arrow, nullptr);
        ASSERT_NE(slot, nullptr);
    }
    void TearDown() override {
        widgets.DestroyWidgets();
        movie.Unload();
        SetHudQteHooks(HudQteHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gFrameMs = 33;
        gLastQteDir.clear();
    }
    bool Touch(uint16_t type, int32_t x, int32_t y, int64_t id = 1) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        return widgets.OnTouch(event);
    }
    // One frame: the widgets, then the movie.
    void Frame() {
        widgets.Update(16);
        movie.Update();
    }
    swf::CharacterHandle At(const char* path) { return movie.FindCharacter(path); }

    CSwfMovie movie;
    CHudManager widgets;
    CHudQteArrowWidget* arrow = nullptr;
    CHudQteSlotWidget* slot = nullptr;
};

TEST_F(HudQteSwipeTest, TheArrowShowsItsDirectionAndTellsTheHeroTheOtherNumbering) {
    EXPECT_EQ(arrow->timeLimit, 100000);
    struct Case {
        int32_t forced;
        int32_t frame;
        int32_t lastQteDir;
    };
    // Down, Up, Right, Left sit on frames 0 to 3 of "QTE.QTE_arrow".
    for (const Case& c : {Case{0, 0, 3}, Case{1, 1, 2}, Case{2, 2, 1}, Case{3, 3, 0}}) {
        gLastQteDir.clear();
        arrow->forcedDirection = c.forced;
        arrow->Show();
        EXPECT_EQ(arrow->GetDirection(), c.forced);
        EXPECT_EQ(At("QTE.QTE_arrow").getCurrentFrame(), c.frame) << c.forced;
        EXPECT_TRUE(At("QTE.QTE_arrow").isVisible());
        EXPECT_EQ(gLastQteDir, std::vector<int32_t>{c.lastQteDir});
        arrow->Hide();
        EXPECT_FALSE(At("QTE.QTE_arrow").isVisible());
    }
    // A random direction is the top two bits of rand(): the same seed picks
    // the same arrows, each one of the four.
    arrow->forcedDirection = -1;
    std::vector<int32_t> picked;
    std::srand(87);
    for (int32_t i = 0; i < 12; ++i) {
        arrow->Show();
        picked.push_back(arrow->GetDirection());
        EXPECT_GE(arrow->GetDirection(), 0);
        EXPECT_LE(arrow->GetDirection(), 3);
        EXPECT_EQ(gLastQteDir.back(), 3 - arrow->GetDirection());
        arrow->Hide();
    }
    std::srand(87);
    for (int32_t expected : picked) {
        EXPECT_EQ(static_cast<int32_t>(static_cast<double>(std::rand()) / 536870912.0), expected);
    }
}

TEST_F(HudQteSwipeTest, TheArrowJudgesTheSignFromTheTouchDownPoint) {
    arrow->forcedDirection = 3;
    arrow->Show();
    ASSERT_TRUE(Touch(kqf::IET_TOUCHPAD_BEGAN, 500, 300));
    Frame();
    // Far to the right: the wrong way changes nothing.
    Touch(kqf::IET_TOUCHPAD_MOVED, 800, 300);
    Frame();
    EXPECT_TRUE(arrow->Button()->IsDragging());
    EXPECT_FALSE(arrow->IsFinished());
    // Back left, but still right of the landing point.
    Touch(kqf::IET_TOUCHPAD_MOVED, 501, 300);
    Frame();
    EXPECT_FALSE(arrow->IsFinished());
    Touch(kqf::IET_TOUCHPAD_MOVED, 499, 340);
    Frame();
    EXPECT_TRUE(arrow->IsFinished());
    EXPECT_TRUE(arrow->HasSucceeded());
    EXPECT_FALSE(arrow->HasFailed());
    EXPECT_FALSE(arrow->IsVisible());
    // Closed: touches go past it.
    arrow->Show();
    arrow->Hide();
    EXPECT_FALSE(Touch(kqf::IET_TOUCHPAD_BEGAN, 10, 10, 2));
}

TEST_F(HudQteSwipeTest, TheArrowsTimeLimitCountsTheApplicationFrameTime) {
    struct Case {
        int32_t frameMs;
        int32_t frames;
        bool failed;
    };
    // 1500 ms: 15 frames of 100 ms reach it, the 16th passes it; the Update
    // argument (16 ms) does not count.
    for (const Case& c : {Case{100, 15, false}, Case{100, 16, true}, Case{16, 90, false}}) {
        gFrameMs = c.frameMs;
        arrow->timeLimit = 1500;
        arrow->forcedDirection = 1;
        arrow->Show();
        for (int32_t i = 0; i < c.frames; ++i) {
            Frame();
        }
        EXPECT_EQ(arrow->HasFailed(), c.failed) << c.frameMs << " x " << c.frames;
        EXPECT_EQ(arrow->IsFinished(), c.failed);
        EXPECT_FALSE(arrow->HasSucceeded());
        EXPECT_EQ(arrow->IsVisible(), !c.failed);
        arrow->Hide();
    }
}

TEST_F(HudQteSwipeTest, ADisplayOnlyArrowNeverJudgesUntilItsStarterHidesIt) {
    arrow->displayOnly = true;
    arrow->forcedDirection = 1;
    arrow->Show();
    Touch(kqf::IET_TOUCHPAD_BEGAN, 500, 500);
    Touch(kqf::IET_TOUCHPAD_MOVED, 500, 100);
    gFrameMs = 100;
    for (int32_t i = 0; i < 1100; ++i) {
        Frame();
    }
    EXPECT_FALSE(arrow->IsFinished());
    EXPECT_FALSE(arrow->HasSucceeded());
    EXPECT_FALSE(arrow->HasFailed());
    EXPECT_TRUE(arrow->IsVisible());
    arrow->Hide();
    EXPECT_FALSE(arrow->displayOnly);
}

TEST_F(HudQteSwipeTest, TheSlotTakesLegsLongerThan300PixelsAlternatingLeftAndRight) {
    slot->Show();
    EXPECT_EQ(slot->GetCount(), 1);
    EXPECT_EQ(slot->GetBarTarget(), 10);
    EXPECT_EQ(slot->GetDirection(), 3);
    EXPECT_TRUE(At("QTE.QTE_arrow").isVisible());
    EXPECT_TRUE(At("QTE.QTE_slot").isVisible());
    ASSERT_TRUE(Touch(kqf::IET_TOUCHPAD_BEGAN, 800, 300));
    Frame();
    struct Leg {
        int32_t x;
        int32_t y;
        int32_t count;
    };
    // Without lifting the finger: exactly 300 px is refused, 301 taken; a
    // leg the wrong way is ignored; the anchor moves to each accepted point.
    const Leg legs[] = {{500, 300, 1}, {499, 300, 2}, {300, 300, 2}, {799, 300, 2},
                        {800, 290, 3}, {400, 300, 4}, {702, 300, 5}};
    for (const Leg& leg : legs) {
        Touch(kqf::IET_TOUCHPAD_MOVED, leg.x, leg.y);
        Frame();
        EXPECT_EQ(slot->GetCount(), leg.count) << leg.x;
    }
    EXPECT_EQ(slot->GetBarTarget(), 50);
    EXPECT_EQ(slot->GetDirection(), 3);
    // A new touch measures from its own landing point.
    Touch(kqf::IET_TOUCHPAD_ENDED, 702, 300);
    Frame();
    ASSERT_TRUE(Touch(kqf::IET_TOUCHPAD_BEGAN, 1000, 300, 2));
    Frame();
    Touch(kqf::IET_TOUCHPAD_MOVED, 690, 300, 2);
    Frame();
    EXPECT_EQ(slot->GetCount(), 6);
    EXPECT_FALSE(slot->IsFinished());
}

TEST_F(HudQteSwipeTest, TheSlotBarHoldsAtItsTargetAndTheTenthSwipeWins) {
    slot->Show();
    Touch(kqf::IET_TOUCHPAD_BEGAN, 1000, 300);
    Frame();
    int32_t x = 1000;
    for (int32_t swipe = 1; swipe <= 10; ++swipe) {
        x += (swipe % 2 != 0) ? -400 : 400;
        Touch(kqf::IET_TOUCHPAD_MOVED, x, 300);
        Frame();
        // The player is slower than the bar: every update holds it at its
        // target.
        for (int32_t i = 0; i < 20 && swipe < 10; ++i) {
            movie.Update();
            widgets.Update(16);
            EXPECT_LE(At("QTE.QTE_slot.UpHp3").getCurrentFrame(), slot->GetBarTarget());
        }
        if (swipe < 10) {
            EXPECT_EQ(At("QTE.QTE_slot.UpHp3").getCurrentFrame(), slot->GetBarTarget()) << swipe;
            EXPECT_FALSE(slot->IsFinished());
        }
        if (swipe == 9) {
            EXPECT_EQ(slot->GetBarTarget(), 100);
        }
    }
    EXPECT_TRUE(slot->IsFinished());
    EXPECT_TRUE(slot->HasSucceeded());
    EXPECT_FALSE(slot->HasFailed());
    // It stays up while the bar plays on, then hides.
    EXPECT_TRUE(slot->IsVisible());
    gFrameMs = 100;
    slot->timeLimit = 0;
    for (int32_t i = 0; i < 200 && slot->IsVisible(); ++i) {
        Frame();
    }
    EXPECT_FALSE(slot->IsVisible());
    EXPECT_FALSE(At("QTE.QTE_slot").isVisible());
    EXPECT_FALSE(At("QTE.QTE_arrow").isVisible());
    EXPECT_TRUE(slot->HasSucceeded());
    EXPECT_FALSE(slot->HasFailed());
}

TEST_F(HudQteSwipeTest, AFastWinWaitsForItsBarWithoutTheClockFailingIt) {
    slot->Show();
    Touch(kqf::IET_TOUCHPAD_BEGAN, 1000, 300);
    widgets.Update(16);
    // Ten legs faster than the movie runs: the bar starts from its first
    // frame as the run is won.
    int32_t x = 1000;
    for (int32_t swipe = 1; swipe <= 10; ++swipe) {
        x += (swipe % 2 != 0) ? -400 : 400;
        Touch(kqf::IET_TOUCHPAD_MOVED, x, 300);
        widgets.Update(16);
    }
    ASSERT_TRUE(slot->HasSucceeded());
    slot->timeLimit = 0;
    gFrameMs = 100;
    int32_t frames = 0;
    while (slot->IsVisible() && frames < 300) {
        Frame();
        ++frames;
    }
    EXPECT_GT(frames, 50);
    EXPECT_FALSE(slot->IsVisible());
    EXPECT_EQ(At("QTE.QTE_slot.UpHp3").getCurrentFrame(), 100);
    EXPECT_TRUE(slot->HasSucceeded());
    EXPECT_FALSE(slot->HasFailed());
}

TEST_F(HudQteSwipeTest, TheSlotFailsAtItsTimeLimitAndAShowStartsAFreshRun) {
    slot->Show();
    slot->timeLimit = 15000;
    gFrameMs = 100;
    for (int32_t i = 0; i < 150; ++i) {
        Frame();
    }
    EXPECT_FALSE(slot->IsFinished());
    Frame();
    EXPECT_TRUE(slot->IsFinished());
    EXPECT_TRUE(slot->HasFailed());
    EXPECT_FALSE(slot->HasSucceeded());
    EXPECT_FALSE(slot->IsVisible());
    slot->Show();
    EXPECT_FALSE(slot->IsFinished());
    EXPECT_FALSE(slot->HasFailed());
    EXPECT_EQ(slot->GetCount(), 1);
    EXPECT_EQ(At("QTE.QTE_slot.UpHp3").getCurrentFrame(), 0);
}

}  // namespace
