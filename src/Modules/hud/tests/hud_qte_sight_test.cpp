// The sights panel on the demo's compiled HUD movie with scripted world
// objects: the four sights and a refused fifth target, a sight that follows
// its object and is tapped where it shows, one that hides off screen and
// comes back, one whose object is gone, and the win one update after the
// last sight is hit.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hud_manager.h"
#include "hud_qte_sight.h"
#include "hud_qte_swipe.h"
#include "hud_screen_movie.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/script/host.h"

namespace {

// Object id -> its screen point (the projection is the identity on x, y).
std::map<int32_t, std::pair<float, float>> gObjects;

class HudQteSightTest : public ::testing::Test {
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
        HudQteHooks screen;
        screen.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        SetHudQteHooks(screen);
        HudSightHooks hooks;
        hooks.objectPosition = [](int32_t id, float& x, float& y, float& z) {
            auto it = gObjects.find(id);
            if (it == gObjects.end()) {
                return false;
            }
            x = it->second.first;
            y = it->second.second;
            z = 0;
            return true;
        };
        hooks.worldToScreen = [](float x, float y, float, int32_t& sx, int32_t& sy) {
            sx = static_cast<int32_t>(x);
            sy = static_cast<int32_t>(y);
        };
        SetHudSightHooks(hooks);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        sights = dynamic_cast<CHudQteSightWidget*>(widgets.GetWidget(28));
        ASSERT_NE(sights, nullptr);
    }
    void TearDown() override {
        widgets.DestroyWidgets();
        movie.Unload();
        SetHudSightHooks(HudSightHooks());
        SetHudQteHooks(HudQteHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gObjects.clear();
    }
    bool Tap(int32_t x, int32_t y) {
        kqf::TouchEvent event{};
        event.type = kqf::IET_TOUCHPAD_BEGAN;
        event.touchId = ++mId;
        event.position = kqf::PackPosition(x, y);
        const bool taken = widgets.OnTouch(event);
        widgets.Update(16);
        event.type = kqf::IET_TOUCHPAD_ENDED;
        widgets.OnTouch(event);
        return taken;
    }
    swf::CharacterHandle Sight(int32_t i) {
        return movie.FindCharacter(("QTE.QTE_15.Sight_" + std::to_string(i)).c_str());
    }

    CSwfMovie movie;
    CHudManager widgets;
    CHudQteSightWidget* sights = nullptr;
    int64_t mId = 0;
};

TEST_F(HudQteSightTest, ThePanelShowsWhenBoundAndTakesFourTargets) {
    EXPECT_TRUE(sights->IsVisible());
    for (int32_t i = 0; i < 50; ++i) {
        widgets.Update(16);
    }
    EXPECT_FALSE(sights->IsFinished());
    for (int32_t id = 1; id <= 4; ++id) {
        EXPECT_TRUE(sights->AddTarget(id));
    }
    EXPECT_FALSE(sights->AddTarget(5));
    EXPECT_EQ(sights->TargetCount(), 4u);
    sights->Reset();
    EXPECT_EQ(sights->TargetCount(), 0u);
    EXPECT_TRUE(sights->AddTarget(6));
}

TEST_F(HudQteSightTest, ASightFollowsItsObjectAndIsTappedWhereItShows) {
    gObjects[7] = {300.0f, 200.0f};
    gObjects[8] = {800.0f, 450.0f};
    ASSERT_TRUE(sights->AddTarget(7));
    ASSERT_TRUE(sights->AddTarget(8));
    widgets.Update(16);
    EXPECT_TRUE(Sight(0).isVisible());
    EXPECT_EQ(Sight(0).getPosition().x, 300.0f - 567.0f);
    EXPECT_EQ(Sight(0).getPosition().y, 200.0f - 327.0f);
    // The object moves; its sight and the sight's touch area go with it.
    gObjects[7] = {500.0f, 300.0f};
    widgets.Update(16);
    EXPECT_FALSE(Tap(300, 200));
    EXPECT_TRUE(Tap(500, 300));
    EXPECT_TRUE(sights->IsSightHit(0));
    widgets.Update(16);
    EXPECT_FALSE(Sight(0).isVisible());
    EXPECT_FALSE(sights->IsFinished());
    EXPECT_TRUE(Tap(800, 450));
    // Won one update after the last hit, hidden at the next.
    EXPECT_FALSE(sights->IsFinished());
    widgets.Update(16);
    EXPECT_TRUE(sights->IsFinished());
    EXPECT_TRUE(sights->HasSucceeded());
    widgets.Update(16);
    EXPECT_FALSE(sights->IsVisible());
}

TEST_F(HudQteSightTest, OffScreenHidesASightAndAGoneObjectKeepsItsSightInPlace) {
    gObjects[1] = {400.0f, 300.0f};
    gObjects[2] = {600.0f, 300.0f};
    ASSERT_TRUE(sights->AddTarget(1));
    ASSERT_TRUE(sights->AddTarget(2));
    widgets.Update(16);
    struct Border {
        float x;
        float y;
    };
    // Each border point is off screen; the sight comes back on screen.
    for (const Border& b : {Border{0, 300}, Border{400, 0}, Border{1136, 300}, Border{400, 640}}) {
        gObjects[1] = {b.x, b.y};
        widgets.Update(16);
        EXPECT_FALSE(Sight(0).isVisible()) << b.x << "," << b.y;
        EXPECT_FALSE(sights->IsSightShown(0));
        EXPECT_FALSE(Tap(static_cast<int32_t>(b.x), static_cast<int32_t>(b.y)));
    }
    gObjects[1] = {401.0f, 1.0f};
    widgets.Update(16);
    EXPECT_TRUE(Sight(0).isVisible());
    // The second object is gone: its sight stays where it was.
    gObjects.erase(2);
    widgets.Update(16);
    EXPECT_TRUE(Sight(1).isVisible());
    EXPECT_EQ(Sight(1).getPosition().x, 600.0f - 567.0f);
    EXPECT_TRUE(Tap(401, 1));
    for (int32_t i = 0; i < 10; ++i) {
        widgets.Update(16);
    }
    EXPECT_FALSE(sights->IsFinished());
    EXPECT_TRUE(Tap(600, 300));
    widgets.Update(16);
    EXPECT_TRUE(sights->HasSucceeded());
}

}  // namespace
