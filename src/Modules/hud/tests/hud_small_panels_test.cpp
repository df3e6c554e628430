// The small panels on a movie of their clips: the coin flyout's two styles,
// its display time and a second amount during the first; the confirm box's
// buttons; the skip button hidden and the collection as authored; the pad
// hint's finger; and the calorie panel's clock. On the demo's screen every
// panel finds its clips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_manager.h"
#include "hud_screen_movie.h"
#include "hud_small_panels.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

std::vector<ClipSpec> SmallPanelClips() {
    std::vector<ClipSpec> clips = {{"CoinChange", 1, {}}};
    for (const std::string panel : {"CoinChange.Satisfaction", "CoinChange.Satisfaction1"}) {
        for (const ClipSpec& clip : std::vector<ClipSpec>{{panel, 4, {{1, "_start"}}},
                                                          {panel + ".red", 1, {}},
                                                          {panel + ".AddScore._txt", 1, {}},
                                                          {panel + ".AddScore1._txt", 1, {}}}) {
            clips.push_back(clip);
        }
    }
    for (const ClipSpec& clip : std::vector<ClipSpec>{{"ConfirmBox", 3, {{1, "show"}, {2, "hide"}}},
                                                      {"ConfirmBox.bar._txt", 1, {}},
                                                      {"Collection", 1, {}},
                                                      {"Collection.Figure._txt1", 1, {}},
                                                      {"Skip", 1, {}},
                                                      {"Vpadmove", 1, {}},
                                                      {"Vpadmove.Finger", 5, {}},
                                                      {"Calorie", 3, {{1, "show"}, {2, "hide"}}},
                                                      {"Calorie.time._txt", 1, {}}}) {
        clips.push_back(clip);
    }
    return clips;
}

class HudSmallPanelsTest : public ::testing::Test {
protected:
    void SetUp() override { manager.CreateWidgets(&hud.movie); }
    void TearDown() override { manager.DestroyWidgets(); }
    template <typename T>
    T* Widget(int32_t index) {
        auto* widget = dynamic_cast<T*>(manager.GetWidget(index));
        EXPECT_NE(widget, nullptr) << index;
        return widget;
    }

    ClipTreeMovie hud{SmallPanelClips()};
    CHudManager manager;
};

TEST_F(HudSmallPanelsTest, TheCoinFlyoutShowsItsStyleForItsTimeAndASecondAmountRestarts) {
    auto* coins = Widget<CHudCoinChangeWidget>(68);
    ASSERT_NE(coins, nullptr);
    EXPECT_FALSE(hud.Visible("CoinChange.Satisfaction"));
    EXPECT_FALSE(hud.Visible("CoinChange.Satisfaction1"));
    coins->ShowAmount(120, CHudCoinChangeWidget::kDailyStyle, 3000);
    EXPECT_TRUE(coins->IsVisible());
    EXPECT_TRUE(hud.Visible("CoinChange"));
    EXPECT_TRUE(hud.Visible("CoinChange.Satisfaction"));
    EXPECT_FALSE(hud.Visible("CoinChange.Satisfaction1"));
    EXPECT_FALSE(hud.Visible("CoinChange.Satisfaction.red"));
    EXPECT_EQ(hud.Text("CoinChange.Satisfaction.AddScore._txt"), "120");
    EXPECT_EQ(hud.Text("CoinChange.Satisfaction.AddScore1._txt"), "120");
    EXPECT_EQ(hud.Frame("CoinChange.Satisfaction"), 1);
    for (int32_t i = 0; i < 20; ++i) {
        manager.Update(100);
    }
    // Halfway, the server's amount takes the other panel and the full time.
    coins->ShowAmount(45, CHudCoinChangeWidget::kServerStyle, 3000);
    EXPECT_FALSE(hud.Visible("CoinChange.Satisfaction"));
    EXPECT_TRUE(hud.Visible("CoinChange.Satisfaction1"));
    EXPECT_EQ(hud.Text("CoinChange.Satisfaction1.AddScore._txt"), "45");
    for (int32_t i = 0; i < 29; ++i) {
        manager.Update(100);
    }
    EXPECT_TRUE(coins->IsVisible());
    manager.Update(100);
    EXPECT_FALSE(coins->IsVisible());
    EXPECT_FALSE(hud.Visible("CoinChange"));
    // Another style changes no panel and writes no amount.
    coins->ShowAmount(9, 3, 3000);
    EXPECT_EQ(hud.Text("CoinChange.Satisfaction1.AddScore._txt"), "45");
    EXPECT_TRUE(hud.Visible("CoinChange.Satisfaction1"));
}

TEST_F(HudSmallPanelsTest, TheConfirmBoxClosesOnEitherButtonAndTheMarkersKeepTheirClips) {
    auto* box = Widget<CHudConfirmBoxWidget>(39);
    ASSERT_NE(box, nullptr);
    for (const bool ok : {true, false}) {
        box->Show();
        EXPECT_TRUE(hud.Visible("ConfirmBox"));
        ok ? box->OnOk() : box->OnCancel();
        EXPECT_FALSE(box->IsVisible());
        EXPECT_EQ(hud.Frame("ConfirmBox"), 2);
    }
    // The skip button starts hidden; the collection as the movie has it.
    EXPECT_FALSE(hud.Visible("Skip"));
    EXPECT_TRUE(hud.Visible("Collection"));
    EXPECT_NE(Widget<CHudCollectionWidget>(57), nullptr);
    EXPECT_NE(Widget<CHudSkipWidget>(66), nullptr);
    EXPECT_NE(Widget<CHudRecommendWidget>(41), nullptr);

    auto* pad = Widget<CHudVpadMoveWidget>(42);
    ASSERT_NE(pad, nullptr);
    hud.At("Vpadmove.Finger").gotoAndStop(3);
    pad->Show();
    EXPECT_EQ(hud.Frame("Vpadmove.Finger"), 0);
    EXPECT_TRUE(hud.At("Vpadmove.Finger").isPlaying());
    pad->Hide();
    EXPECT_FALSE(hud.At("Vpadmove.Finger").isPlaying());
}

TEST_F(HudSmallPanelsTest, TheCalorieClockDropsTheHoursAndHidesWhenItRunsOut) {
    auto* calorie = Widget<CHudCalorieWidget>(58);
    ASSERT_NE(calorie, nullptr);
    struct Case {
        int32_t ms;
        const char* text;
    };
    for (const Case& c : {Case{61500, "01:01"}, Case{3661500, "01:01"}, Case{9000, "00:09"},
                          Case{0, "00:00"}, Case{INT32_MAX, "31:23"}}) {
        calorie->WriteTime(c.ms);
        EXPECT_EQ(hud.Text("Calorie.time._txt"), c.text) << c.ms;
    }
    // Nothing starts the countdown: a shown panel keeps its text.
    calorie->Show();
    calorie->WriteTime(5000);
    manager.Update(600);
    EXPECT_TRUE(calorie->IsVisible());
    EXPECT_EQ(hud.Text("Calorie.time._txt"), "00:05");
    // 500 ms less a 600 ms frame: hidden with its animation, no text.
    calorie->SetCountdown(500);
    manager.Update(600);
    EXPECT_FALSE(calorie->IsVisible());
    EXPECT_EQ(calorie->GetCountdown(), 0);
    EXPECT_EQ(hud.Frame("Calorie"), 2);
    EXPECT_EQ(hud.Text("Calorie.time._txt"), "00:05");
    // Hidden, it does not count down.
    calorie->SetCountdown(5000);
    manager.Update(600);
    EXPECT_EQ(calorie->GetCountdown(), 5000);
}

TEST(HudSmallPanelsOnTheScreen, EveryPanelFindsItsClipsAndStartsHidden) {
    hudscreen::IngameScreenMovie screen;
    CHudManager manager;
    manager.CreateWidgets(&screen.movie);
    for (const char* path :
         {"CoinChange.Satisfaction.AddScore._txt", "CoinChange.Satisfaction1.AddScore1._txt",
          "ConfirmBox.bar._txt", "Collection.Figure._txt2", "Vpadmove.Finger", "Calorie.time._txt",
          "Calorie.icon", "Calorie.bud._txt1", "Recommend"}) {
        EXPECT_TRUE(screen.At(path).isValid()) << path;
    }
    for (const char* root : {"CoinChange.Satisfaction", "CoinChange.Satisfaction1", "ConfirmBox",
                             "Recommend", "Collection", "Skip", "Vpadmove", "Calorie"}) {
        EXPECT_FALSE(screen.Visible(root)) << root;
    }
    auto* coins = dynamic_cast<CHudCoinChangeWidget*>(manager.GetWidget(68));
    coins->ShowAmount(30, CHudCoinChangeWidget::kServerStyle, 3000);
    EXPECT_EQ(screen.Frame("CoinChange.Satisfaction1"),
              screen.At("CoinChange.Satisfaction1").getFrameOfLabel("_start"));
    auto* calorie = dynamic_cast<CHudCalorieWidget*>(manager.GetWidget(58));
    EXPECT_EQ(screen.Text("Calorie.time._txt"), "00:00");
    calorie->WriteTime(125000);
    EXPECT_EQ(screen.Text("Calorie.time._txt"), "02:05");
    manager.DestroyWidgets();
}

}  // namespace
