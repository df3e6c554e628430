// The boss-coming gauge on a movie of its clips: the run from the old to the
// new percentage with its running and parked texts, the cap at the maximum,
// a second gain mid-run, the 5 s auto-hide, the tutorial freeze and the
// hidden HUD, the chapter styles; the marker on the demo's screen; and the
// in-game menu's still copy with its eight roots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_boss_coming.h"
#include "hud_fake_world.h"
#include "hud_manager.h"
#include "hud_screen_movie.h"
#include "hud_texts.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;
using hudworld::FakeWorld;

// Clip table for one gauge under the given root. The inner BossComing and BossPercent clips have
// 101 frames so that a percentage from 0 to 100 is directly a frame index: 50 % is frame 50. The
// clips with three frames carry a "show" label on their second frame, index 1.
std::vector<ClipSpec> GaugeClips(const std::string& root) {
    const std::string b = root + ".BossComing";
    return {{root, 1, {}},
            {b, 101, {}},
            {b + ".txtAni", 3, {{1, "show"}}},
            {b + ".txtAni.txt_0._txt", 1, {}},
            {b + ".txtAni.txt_1._txt", 1, {}},
            {b + ".Light", 3, {{1, "show"}}},
            {b + ".pic", 3, {}},
            {b + ".Ani", 1, {}},
            {b + ".Fire", 1, {}},
            {b + ".nonius", 3, {{1, "show"}}},
            {b + ".BossPercent", 101, {}}};
}

// Two complete gauges in one movie, so that a test can change the style and look at the root left
// behind as well as the newly bound one. These are the roots for styles 1 and 5.
std::vector<ClipSpec> TwoStyles() {
    std::vector<ClipSpec> clips = GaugeClips("BossComing");
    for (const ClipSpec& clip : GaugeClips("BossComing1")) {
        clips.push_back(clip);
    }
    return clips;
}

class HudBossComingTest : public ::testing::Test {
protected:
    // The experience has to stand in the world before the widgets are created, because creation
    // already parks the bar at the world's percentage: 200 of 1000 gives frame 20.
    void SetUp() override {
        world.xp = 200;
        world.maxXp = 1000;
        manager.CreateWidgets(&hud.movie);
        gauge = dynamic_cast<CHudBossComingGaugeWidget*>(manager.GetWidget(8));
        ASSERT_NE(gauge, nullptr);
    }
    // Runs while the world and the movie, both members of the fixture, are still alive for the
    // widgets being destroyed.
    void TearDown() override { manager.DestroyWidgets(); }
    // One movie frame, then one HUD update, until the bar rests.
    int32_t RunBar(int32_t limit) {
        int32_t frames = 0;
        // The check for a resting bar is skipped on the first pass, since the bar may not start
        // playing until the first HUD update. The limit ends the loop if the bar never stops.
        for (; frames < limit && !(frames > 0 && !hud.At(kBar).isPlaying()); ++frames) {
            manager.Update(33);
            hud.movie.Update();
        }
        // The bar stops inside a movie update, so the HUD needs one more update to notice it and
        // swap the running text for the parked one.
        manager.Update(33);
        return frames;
    }

    static constexpr const char* kBar = "BossComing.BossComing";
    static constexpr const char* kText = "BossComing.BossComing.txtAni.txt_0._txt";
    FakeWorld world;
    ClipTreeMovie hud{TwoStyles()};
    CHudManager manager;
    CHudBossComingGaugeWidget* gauge = nullptr;
};

TEST_F(HudBossComingTest, AGainRunsTheBarFromTheOldToTheNewPercentageAndHidesAfter5s) {
    // Init parks the economy's percentage.
    EXPECT_EQ(hud.Frame(kBar), 20);
    EXPECT_EQ(hud.Text(kText), "20 %");
    // A gain of zero leaves the gauge hidden.
    gauge->AddProgress(0);
    EXPECT_FALSE(gauge->IsVisible());

    // The gauge adds the gain to the world's experience itself, which still reads 200 here: 200 +
    // 300 of 1000 makes frame 50 the target.
    gauge->AddProgress(300);
    EXPECT_TRUE(gauge->IsVisible());
    EXPECT_EQ(gauge->GetTargetFrame(), 50);
    manager.Update(33);
    EXPECT_TRUE(hud.At(kBar).isPlaying());
    EXPECT_TRUE(hud.Visible("BossComing.BossComing.Fire"));
    // The running text has no blank before the sign.
    EXPECT_EQ(hud.Text(kText), "20%");
    EXPECT_FALSE(hud.At("BossComing.BossComing.Light").isPlaying());
    // Frame 50 is the target: the bar stops there, parked with the blank.
    world.xp = 500;
    RunBar(100);
    EXPECT_EQ(hud.Frame(kBar), 50);
    EXPECT_FALSE(hud.At(kBar).isPlaying());
    EXPECT_EQ(hud.Text(kText), "50 %");
    EXPECT_TRUE(world.gaugeTutorialPending);
    // The pending tutorial request stays up until its flag appears in the world's tutorial flags,
    // and the next update then clears it.
    world.tutorialFlags = CHudBossComingGaugeWidget::kGaugeTutorialFlag;
    manager.Update(33);
    EXPECT_FALSE(world.gaugeTutorialPending);

    // The clock counts from the gain; the tutorial's step 31 freezes it.
    world.tutorialStep = 31;
    // 200 updates of 33 ms are 6600 ms, longer than the 5 s after which the gauge would hide if
    // its clock were running.
    for (int32_t i = 0; i < 200; ++i) {
        manager.Update(33);
    }
    EXPECT_TRUE(gauge->IsVisible());
    world.tutorialStep = -1;
    // With the step gone the clock runs on. The bound of 200 updates, 20 s in all, turns a gauge
    // that never hides into a failed check instead of an endless loop.
    for (int32_t i = 0; i < 200 && gauge->IsVisible(); ++i) {
        manager.Update(100);
    }
    EXPECT_FALSE(gauge->IsVisible());
}

TEST_F(HudBossComingTest, AGainBeyondTheMaximumStopsFullAndASecondGainRestarts) {
    // 200 + 5000 of 1000 would be 520 %, so the target is held at the last frame, 100.
    gauge->AddProgress(5000);
    EXPECT_EQ(gauge->GetTargetFrame(), 100);
    manager.Update(33);
    // Ten movie frames leave the bar on its way from 20 to 100, so the next gain arrives in
    // mid-run.
    for (int32_t i = 0; i < 10; ++i) {
        hud.movie.Update();
        manager.Update(33);
    }
    // The caller has added the first gain: the second starts from there.
    world.xp = 300;
    world.maxXp = 2000;
    // Both ends are computed afresh from the new maximum: 300 of 2000 is 15 % for the start, 400
    // of 2000 is 20 % for the target. The bar jumps back to 15 at once, before any update.
    gauge->AddProgress(100);
    EXPECT_EQ(hud.Text(kText), "15 %");
    EXPECT_EQ(hud.Frame(kBar), 15);
    EXPECT_EQ(gauge->GetTargetFrame(), 20);
    RunBar(100);
    EXPECT_EQ(hud.Frame(kBar), 20);
    EXPECT_EQ(hud.Text(kText), "20 %");

    // A hidden HUD hides the gauge at once and refuses gains and markers.
    world.hudHidden = true;
    manager.Update(33);
    EXPECT_FALSE(gauge->IsVisible());
    gauge->AddProgress(100);
    gauge->SetMarker(500);
    EXPECT_FALSE(gauge->IsVisible());
    EXPECT_FALSE(gauge->IsMarkerVisible());
}

TEST_F(HudBossComingTest, StylesRebindTheirRootsAndTheSameStyleKeepsEverything) {
    struct Case {
        int32_t style;
        const char* root;
    };
    // Styles outside 1 to 8, here 0, 9 and -3, fall back to the first root.
    for (const Case& c : {Case{1, "BossComing"}, Case{5, "BossComing1"}, Case{6, "BossComing5"},
                          Case{8, "BossComing7"}, Case{0, "BossComing"}, Case{9, "BossComing"},
                          Case{-3, "BossComing"}}) {
        EXPECT_STREQ(CHudBossComingGaugeWidget::RootName(c.style), c.root) << c.style;
    }
    // The gauge must be showing first, otherwise the hiding done by the style change would prove
    // nothing.
    gauge->AddProgress(100);
    gauge->SetStyle(5);
    EXPECT_FALSE(gauge->IsVisible());
    EXPECT_FALSE(hud.Visible("BossComing"));
    EXPECT_FALSE(hud.Visible("BossComing1.BossComing.nonius"));
    EXPECT_FALSE(hud.Visible("BossComing1.BossComing.BossPercent"));
    gauge->AddProgress(100);
    EXPECT_TRUE(gauge->IsVisible());
    EXPECT_EQ(hud.Frame("BossComing1.BossComing"), 20);
    // The marker is shown by hand as a trace: binding the root again would hide it, so its
    // survival proves that setting the same style returns early.
    hud.At("BossComing1.BossComing.nonius").setVisible(true);
    gauge->SetStyle(5);
    EXPECT_TRUE(gauge->IsVisible());
    EXPECT_TRUE(hud.Visible("BossComing1.BossComing.nonius"));
    EXPECT_EQ(gauge->GetStyle(), 5);
}

TEST(HudBossComingPercent, PercentagesOfLargeExperienceDoNotOverflow) {
    struct Case {
        int32_t value;
        int32_t maximum;
        int32_t percent;
    };
    // 30000000 × 100 is 3000000000, beyond the 32-bit limit of 2147483647, so the product needs a
    // wider type. One third is cut down to 33, and a maximum of 0 yields 0 instead of a division
    // by zero.
    for (const Case& c : {Case{500, 1000, 50}, Case{1, 3, 33}, Case{7, 0, 0},
                          Case{30000000, 40000000, 75}, Case{INT32_MAX, INT32_MAX, 100}}) {
        EXPECT_EQ(BossComingPercent(c.value, c.maximum), c.percent) << c.value;
    }
}

TEST_F(HudBossComingTest, InArabicTheTextSitsAt410ForEveryStyle) {
    hudtexts::HudTexts texts({{"UI", {}}}, CHudBossComingGaugeWidget::kArabic);
    ASSERT_EQ(texts.texts->GetLanguage(), CHudBossComingGaugeWidget::kArabic);
    // The fixture created its widgets before these texts existed, so they are created again under
    // the Arabic language. The gauge pointer has to be fetched anew, as it belonged to the
    // previous set.
    manager.CreateWidgets(&hud.movie);
    gauge = dynamic_cast<CHudBossComingGaugeWidget*>(manager.GetWidget(8));
    EXPECT_FLOAT_EQ(hud.At("BossComing.BossComing.txtAni").getPosition().x, 410.0f);
    gauge->SetStyle(5);
    EXPECT_FLOAT_EQ(hud.At("BossComing1.BossComing.txtAni").getPosition().x, 410.0f);
}

// The demo's gauge: its light gives the marker its span, and the banner of
// widget 9 drives the same root.
class HudBossComingOnTheScreen : public ::testing::Test {
protected:
    void SetUp() override {
        world.xp = 400;
        world.maxXp = 1000;
        manager.CreateWidgets(&screen.movie);
    }
    void TearDown() override { manager.DestroyWidgets(); }

    FakeWorld world;
    hudscreen::IngameScreenMovie screen;
    CHudManager manager;
};

TEST_F(HudBossComingOnTheScreen, TheMarkerSitsAtItsShareOfTheLightAndShowsOnce) {
    auto* gauge = dynamic_cast<CHudBossComingGaugeWidget*>(manager.GetWidget(8));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(screen.At("BossComing.BossComing").getFrameCount(), 101);
    EXPECT_FALSE(screen.Visible("BossComing"));
    gauge->SetMarker(750);
    EXPECT_EQ(screen.Frame("BossComing.BossComing.BossPercent"), 75);
    // The marker's frame is set while the gauge is hidden; the gain brings the gauge up, and the
    // marker clip appears during the following frames.
    gauge->AddProgress(100);
    for (int32_t i = 0; i < 4; ++i) {
        screen.movie.Update();
        manager.Update(33);
    }
    // The light is 400 wide at 0: 0 + 336 × 75 / 100 - 336 / 2.
    ASSERT_TRUE(screen.Visible("BossComing.BossComing.nonius"));
    EXPECT_FLOAT_EQ(screen.At("BossComing.BossComing.nonius").getPosition().x, 84.0f);
    gauge->Hide();
    EXPECT_FALSE(screen.Visible("BossComing.BossComing.nonius"));

    auto* banner = manager.GetWidget(9);
    banner->Show();
    EXPECT_TRUE(screen.Visible("BossComing"));
    EXPECT_FALSE(screen.Visible("BossComing.BossComing.Ani"));
    EXPECT_TRUE(screen.At("BossComing.BossComing.pic").isPlaying());
}

// In the menu the root itself is the 101-frame bar, with no inner BossComing clip, so the
// percentage is read from the root's own frame.
std::vector<ClipSpec> MenuRoots() {
    std::vector<ClipSpec> clips;
    for (const char* root :
         {"igm.BossComing", "igm.BossComing1", "igm.BossComing2", "igm.BossComing3",
          "igm.BossComing4", "igm.BossComing5", "igm.BossComing6", "igm.BossComing7"}) {
        const std::string r = root;
        for (const ClipSpec& clip : std::vector<ClipSpec>{{r, 101, {}},
                                                          {r + ".txtAni.txt_0._txt", 1, {}},
                                                          {r + ".txtAni.txt_1._txt", 1, {}},
                                                          {r + ".Light", 1, {}},
                                                          {r + ".pic", 3, {}},
                                                          {r + ".Ani", 1, {}},
                                                          {r + ".nonius", 1, {}},
                                                          {r + ".BossPercent", 101, {}}}) {
            clips.push_back(clip);
        }
    }
    return clips;
}

TEST(HudBossComingMenuCopy, TheMapPageShowsOneStyleAtATimeWithTheHudGaugesMarker) {
    FakeWorld world;
    world.xp = 990;
    world.maxXp = 1000;
    ClipTreeMovie menu{MenuRoots()};
    ClipTreeMovie hud{GaugeClips("BossComing")};
    CHudManager manager;
    manager.CreateWidgets(&hud.movie);
    auto* gauge = dynamic_cast<CHudBossComingGaugeWidget*>(manager.GetWidget(8));
    CIgmBossComingGauge copy(&menu.movie);
    // Zero of zero shows 0 % although the world stands at 990 of 1000; the later refresh takes the
    // world's values and reaches 99.
    copy.Show(0, 0);
    EXPECT_TRUE(menu.Visible("igm.BossComing"));
    EXPECT_EQ(menu.Text("igm.BossComing.txtAni.txt_1._txt"), "0 %");

    gauge->SetStyle(3);
    // 600 of the maximum of 1000 puts the percentage clip on frame 60. The copy has no marker call
    // of its own here and picks up both style and marker from the HUD's gauge.
    gauge->SetMarker(600);
    copy.Refresh();
    for (const char* root : {"igm.BossComing", "igm.BossComing1", "igm.BossComing4"}) {
        EXPECT_FALSE(menu.Visible(root)) << root;
    }
    EXPECT_TRUE(menu.Visible("igm.BossComing3"));
    EXPECT_EQ(menu.Frame("igm.BossComing3"), 99);
    EXPECT_EQ(menu.Text("igm.BossComing3.txtAni.txt_0._txt"), "99 %");
    EXPECT_TRUE(menu.At("igm.BossComing3.pic").isPlaying());
    EXPECT_FALSE(menu.Visible("igm.BossComing3.Ani"));
    EXPECT_TRUE(menu.Visible("igm.BossComing3.nonius"));
    EXPECT_EQ(menu.Frame("igm.BossComing3.BossPercent"), 60);

    // In the arena the copy goes away.
    world.arenaRunning = true;
    copy.Refresh();
    EXPECT_FALSE(menu.Visible("igm.BossComing3"));
    // No fixture tears this test down, so the widgets are destroyed by hand while the movie and
    // the world still exist.
    manager.DestroyWidgets();
}

}  // namespace
