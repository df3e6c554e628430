// The circle quick-time event on the demo's compiled HUD movie: the grid of
// each device class, the circles a run uses and where, one circle a second,
// the ring's scoring windows, a shown result that stands, and a ring that
// runs out failing the run at once.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_qte_circles.h"
#include "hud_screen_movie.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/script/host.h"

namespace {

int32_t gCircleFrameMs = 100;
std::vector<std::string> gCircleSounds;

class HudQteCirclesTest : public ::testing::Test {
protected:
    void SetUp() override {
        hudscreen::OpenCompiledIngameHud();
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return gCircleFrameMs; };
        CSwfMovie::SetEnvironment(environment);
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gCircleSounds.push_back(name); };
        SetHudSoundHooks(sounds);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        group = dynamic_cast<CHudQteCircleGroupWidget*>(widgets.GetWidget(15));
        ASSERT_NE(group, nullptr);
    }
    void TearDown() override {
        widgets.DestroyWidgets();
        movie.Unload();
        SetHudSoundHooks(HudSoundHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gCircleFrameMs = 100;
        gCircleSounds.clear();
    }
    bool Touch(uint16_t type, int32_t x, int32_t y, int64_t id = 1) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        return widgets.OnTouch(event);
    }
    swf::CharacterHandle At(const std::string& path) { return movie.FindCharacter(path.c_str()); }
    swf::CharacterHandle Ring(CHudQteCircleWidget* circle) {
        return At(circle->GetPrefix() + ".QTE_circleM.CircleM_Ani");
    }
    // Starts a run of one circle and shows it; answers the circle's place.
    CHudQteCircleWidget* StartOne(int32_t& x, int32_t& y) {
        group->Start(1);
        widgets.Update(16);
        CHudQteCircleWidget* circle = group->Circle(1);
        x = group->PlaceX(group->Places()[0]);
        y = group->PlaceY(group->Places()[0]);
        return circle;
    }

    CSwfMovie movie;
    CHudManager widgets;
    CHudQteCircleGroupWidget* group = nullptr;
};

TEST(HudQteCircleGrid, EachDeviceClassHasItsSixPlaces) {
    struct Case {
        const char* device;
        std::array<int32_t, 6> x;
        std::array<int32_t, 6> y;
    };
    const Case cases[] = {
        {"Iphone5", {378, 567, 756, 378, 567, 756}, {243, 243, 243, 395, 395, 395}},
        {"Ipad", {340, 511, 682, 340, 511, 682}, {292, 292, 292, 475, 475, 475}},
        {"Iphone4", {320, 480, 640, 320, 480, 640}, {243, 243, 243, 395, 395, 395}},
        {"Android", {378, 567, 756, 378, 567, 756}, {243, 243, 243, 395, 395, 395}},
    };
    for (const Case& c : cases) {
        std::array<int32_t, 6> x{};
        std::array<int32_t, 6> y{};
        CHudQteCircleGroupWidget::GridFor(c.device, x, y);
        EXPECT_EQ(x, c.x) << c.device;
        EXPECT_EQ(y, c.y) << c.device;
    }
}

TEST_F(HudQteCirclesTest, ARunShowsItsCirclesASecondApartAtDistinctPlaces) {
    struct Case {
        int32_t kind;
        std::vector<std::string> circles;
    };
    const Case cases[] = {
        {1, {"QTE.QTE_7"}},
        {2, {"QTE.QTE_7", "QTE.QTE_8"}},
        {3, {"QTE.QTE_9.QTE_9_0", "QTE.QTE_7", "QTE.QTE_8"}},
        {4, {"QTE.QTE_9.QTE_9_0", "QTE.QTE_9.QTE_9_1", "QTE.QTE_9.QTE_9_2", "QTE.QTE_9.QTE_9_3"}},
    };
    std::srand(15);
    for (const Case& c : cases) {
        group->Reset();
        group->Start(c.kind);
        EXPECT_TRUE(group->IsVisible());
        ASSERT_EQ(group->Places().size(), c.circles.size());
        for (size_t i = 0; i < c.circles.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                EXPECT_NE(group->Places()[i], group->Places()[j]) << c.kind;
            }
        }
        // 100 ms frames: circle i appears in the update that brings the
        // elapsed time to i seconds, the first at once.
        for (int32_t frame = 0; frame < 10 * c.kind; ++frame) {
            widgets.Update(16);
            const size_t shown = static_cast<size_t>((frame + 1) / 10 + 1);
            for (size_t i = 0; i < c.circles.size(); ++i) {
                EXPECT_EQ(At(c.circles[i]).isVisible(), i < shown)
                    << c.kind << " " << c.circles[i] << " frame " << frame;
            }
            // Keep the rings early so that none runs out.
            for (int32_t slot = 0; slot < CHudQteCircleGroupWidget::kCircleCount; ++slot) {
                Ring(group->Circle(slot)).gotoAndStop(0);
            }
        }
        EXPECT_FALSE(At("QTE.QTE_6").isVisible());
        // The circle moved to its place: for the ninth circles the root
        // itself, for the others the circle inside.
        const std::string first = c.circles[0];
        const std::string moved = c.kind >= 3 ? first : first + ".QTE_circleM";
        EXPECT_EQ(At(moved).getWorldPosition().x,
                  static_cast<float>(group->PlaceX(group->Places()[0])));
        EXPECT_EQ(At(moved).getWorldPosition().y,
                  static_cast<float>(group->PlaceY(group->Places()[0])));
        group->Stop();
        EXPECT_FALSE(group->IsVisible());
        // The circles play their hide.
        for (int32_t i = 0; i < 4; ++i) {
            movie.Update();
        }
        for (const std::string& circle : c.circles) {
            EXPECT_FALSE(At(circle).isVisible()) << circle;
        }
    }
}

TEST_F(HudQteCirclesTest, TwoEqualFirstDrawsPutTheSecondCircleOnTheNextPlace) {
    // Find seeds whose first two draws are equal, one of them on place 5.
    std::vector<uint32_t> seeds;
    bool wrapped = false;
    for (uint32_t seed = 1; seed < 5000 && (seeds.size() < 3 || !wrapped); ++seed) {
        std::srand(seed);
        const int32_t a = std::rand() % 6;
        const int32_t b = std::rand() % 6;
        if (a == b && (!wrapped || seeds.size() < 3)) {
            seeds.push_back(seed);
            wrapped = wrapped || a == 5;
        }
    }
    ASSERT_TRUE(wrapped);
    for (uint32_t seed : seeds) {
        std::srand(seed);
        const int32_t a = std::rand() % 6;
        std::srand(seed);
        group->Start(2);
        ASSERT_EQ(group->Places().size(), 2u);
        EXPECT_EQ(group->Places()[0], a);
        EXPECT_EQ(group->Places()[1], (a + 1) % 6) << seed;
    }
}

TEST_F(HudQteCirclesTest, TheRingsFramesScoreATap) {
    int32_t x = 0;
    int32_t y = 0;
    CHudQteCircleWidget* circle = StartOne(x, y);
    ASSERT_EQ(Ring(circle).getFrameOfLabel("level1"), 10);
    ASSERT_EQ(Ring(circle).getFrameOfLabel("level4"), 50);
    // The ring plays through its scoring labels to its last frames.
    for (int32_t i = 0; i < 45; ++i) {
        movie.Update();
    }
    EXPECT_GE(Ring(circle).getCurrentFrame(), 45);
    struct Case {
        int32_t frame;
        bool succeeded;
        bool failed;
        int32_t rating;
        const char* briefing;
    };
    const Case cases[] = {
        {9, false, false, 0, nullptr},     {10, false, false, 0, nullptr},
        {24, false, false, 0, nullptr},    {25, true, false, 1, "good"},
        {39, true, false, 1, "good"},      {40, true, false, 2, "excellent"},
        {49, true, false, 2, "excellent"}, {50, false, true, 0, "bad"},
        {57, false, true, 0, "bad"},
    };
    int64_t id = 1;
    for (const Case& c : cases) {
        // A circle still shown is not shown again: the quest code stops a
        // run before it starts the next.
        group->Stop();
        circle = StartOne(x, y);
        Ring(circle).gotoAndStop(c.frame);
        // Taken in every window: nothing under the circle sees the tap.
        EXPECT_TRUE(Touch(kqf::IET_TOUCHPAD_BEGAN, x, y, ++id)) << c.frame;
        EXPECT_EQ(circle->HasSucceeded(), c.succeeded) << c.frame;
        EXPECT_EQ(circle->HasFailed(), c.failed) << c.frame;
        EXPECT_EQ(circle->GetRating(), c.rating) << c.frame;
        widgets.Update(16);
        if (c.briefing != nullptr) {
            swf::CharacterHandle briefing = At(circle->GetPrefix() + ".Briefing.Briefing");
            EXPECT_TRUE(briefing.isVisible());
            EXPECT_EQ(briefing.getCurrentFrame(), briefing.getFrameOfLabel(c.briefing));
            EXPECT_EQ(gCircleSounds.back(),
                      c.succeeded ? "ev_sfx_ui_qte_good" : "ev_sfx_ui_qte_bad");
        }
        Touch(kqf::IET_TOUCHPAD_ENDED, x, y, id);
    }
    // Off the circle nothing is taken.
    group->Stop();
    circle = StartOne(x, y);
    EXPECT_FALSE(Touch(kqf::IET_TOUCHPAD_BEGAN, x + 200, y + 200, ++id));
}

TEST_F(HudQteCirclesTest, AnEarlyTouchReleasedInTheGoodWindowWinsAndTheShownResultStands) {
    int32_t x = 0;
    int32_t y = 0;
    CHudQteCircleWidget* circle = StartOne(x, y);
    Ring(circle).gotoAndStop(12);
    ASSERT_TRUE(Touch(kqf::IET_TOUCHPAD_BEGAN, x, y));
    EXPECT_FALSE(circle->HasSucceeded());
    Ring(circle).gotoAndStop(30);
    EXPECT_TRUE(Touch(kqf::IET_TOUCHPAD_MOVED, x + 1, y));
    EXPECT_TRUE(circle->HasSucceeded());
    widgets.Update(16);
    ASSERT_TRUE(circle->IsFinished());
    // The "ok" shows; a release after "level4" is taken but does not
    // turn the win into a loss.
    Ring(circle).gotoAndStop(52);
    EXPECT_TRUE(Touch(kqf::IET_TOUCHPAD_ENDED, x + 1, y));
    EXPECT_TRUE(circle->HasSucceeded());
    EXPECT_FALSE(circle->HasFailed());
    widgets.Update(16);
    EXPECT_TRUE(group->IsSucceeded());
    EXPECT_TRUE(group->IsFinished());
    // The next update hides the circles and the group.
    widgets.Update(16);
    EXPECT_FALSE(group->IsVisible());
    EXPECT_FALSE(circle->IsVisible());
}

TEST_F(HudQteCirclesTest, ARingThatRunsOutFailsTheRunAtOnce) {
    group->Start(2);
    widgets.Update(16);
    CHudQteCircleWidget* first = group->Circle(1);
    CHudQteCircleWidget* second = group->Circle(2);
    // Frame count - 3 still runs; frame count - 2 fails.
    Ring(first).gotoAndStop(57);
    widgets.Update(16);
    EXPECT_FALSE(first->HasFailed());
    Ring(first).gotoAndStop(58);
    widgets.Update(16);
    EXPECT_TRUE(first->HasFailed());
    // The second circle has not appeared yet, and the run has failed.
    widgets.Update(16);
    EXPECT_FALSE(second->IsVisible());
    EXPECT_TRUE(group->IsFailed());
    EXPECT_TRUE(group->IsFinished());
    EXPECT_FALSE(group->IsSucceeded());
    widgets.Update(16);
    EXPECT_FALSE(group->IsVisible());
    // Reset clears the outcome and the run but keeps the count; an update
    // with no run does nothing.
    group->Reset();
    EXPECT_EQ(group->GetCount(), 2);
    EXPECT_FALSE(group->IsFinished());
    group->Show();
    for (int32_t i = 0; i < 30; ++i) {
        widgets.Update(16);
    }
    EXPECT_FALSE(first->IsVisible());
    EXPECT_FALSE(group->IsFinished());
}

}  // namespace
