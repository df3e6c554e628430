// The coin counter's pop sequence (sound, pop, balance, flash, done), its
// 10 s clock restarted by each addition only, spends that rewrite the
// balance alone, and the arena score's 2 s hold and stickiness, on a movie
// of their clips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_countdown.h"
#include "hud_fake_world.h"
#include "hud_manager.h"
#include "hud_score.h"
#include "hud_texts.h"

namespace {

using cliptree::ClipTreeMovie;
using hudworld::FakeWorld;

std::vector<std::string> gScoreSounds;

class HudScoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        gScoreSounds.clear();
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gScoreSounds.push_back(name); };
        SetHudSoundHooks(sounds);
        manager.CreateWidgets(&hud.movie);
        score = dynamic_cast<CHudScoreWidget*>(manager.GetWidget(10));
        ASSERT_NE(score, nullptr);
    }
    void TearDown() override {
        manager.DestroyWidgets();
        SetHudSoundHooks(HudSoundHooks());
    }
    // A movie frame and a HUD update of 33 ms.
    void Step(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            hud.movie.Update();
            manager.Update(33);
        }
    }

    static constexpr const char* kBalance = "HudScore.Hud_score.scoreBar.Score_txt.Score_txt._txt";
    FakeWorld world;
    ClipTreeMovie hud{{{"HudScore", 3, {{1, "show"}, {2, "hide"}}},
                       {"HudScore.Hud_score", 3, {{1, "show"}}},
                       {"HudScore.Hud_score.scoreBar.Score_txt", 3, {{1, "light"}}},
                       {kBalance, 1, {}},
                       {"HudScore.Hud_score.AddScore", 4, {{1, "_start"}}},
                       {"HudScore.Hud_score.AddScore.Anim_2._txt", 1, {}},
                       {"HudScore.Hud_score.AddScore.Anim_3._txt", 1, {}},
                       {"HudScore.Hud_score.reduce", 1, {}},
                       {"Hud_score2", 3, {{1, "show"}, {2, "hide"}}},
                       {"Hud_score2.Hudscore2._txt", 1, {}}}};
    CHudManager manager;
    CHudScoreWidget* score = nullptr;
};

TEST_F(HudScoreTest, AnAdditionPopsWithItsSoundThenWritesAndFlashesTheBalance) {
    EXPECT_EQ(hud.Text(kBalance), "0");
    EXPECT_FALSE(hud.Visible("HudScore.Hud_score.AddScore"));
    EXPECT_FALSE(hud.Visible("HudScore.Hud_score.reduce"));
    world.coins = 1250;
    score->AddCoins(250);
    EXPECT_TRUE(score->IsVisible());
    EXPECT_EQ(gScoreSounds, std::vector<std::string>{"sfx_ui_score_awarded"});
    EXPECT_EQ(hud.Text("HudScore.Hud_score.AddScore.Anim_2._txt"), "+250");
    EXPECT_EQ(hud.Text("HudScore.Hud_score.AddScore.Anim_3._txt"), "+250");
    EXPECT_TRUE(hud.Visible("HudScore.Hud_score.AddScore"));
    EXPECT_TRUE(hud.At("HudScore.Hud_score.AddScore").isPlaying());
    EXPECT_FALSE(score->IsDone());
    // The balance waits for the pop.
    manager.Update(33);
    EXPECT_EQ(hud.Text(kBalance), "0");
    for (int32_t i = 0; i < 10 && hud.Text(kBalance) == "0"; ++i) {
        Step(1);
    }
    EXPECT_EQ(hud.Text(kBalance), "1250");
    EXPECT_FALSE(hud.Visible("HudScore.Hud_score.AddScore"));
    EXPECT_TRUE(hud.At("HudScore.Hud_score.scoreBar.Score_txt").isPlaying());
    EXPECT_FALSE(score->IsDone());
    for (int32_t i = 0; i < 10 && !score->IsDone(); ++i) {
        Step(1);
    }
    EXPECT_TRUE(score->IsDone());
    EXPECT_FALSE(hud.At("HudScore.Hud_score").isPlaying());
    EXPECT_EQ(gScoreSounds.size(), 1u);
}

TEST_F(HudScoreTest, TheCounterHides10sAfterTheLastAdditionAndSpendsDoNotRestartTheClock) {
    world.coins = 100;
    score->AddCoins(100);
    for (int32_t i = 0; i < 90; ++i) {
        manager.Update(100);
    }
    // An addition after 9000 ms restarts the 10000.
    score->AddCoins(5);
    for (int32_t i = 0; i < 99; ++i) {
        manager.Update(100);
    }
    EXPECT_TRUE(score->IsVisible());
    manager.Update(100);
    EXPECT_FALSE(score->IsVisible());

    // A spend on the hidden counter shows it with the balance and no pop;
    // its clock still stands at 10000, so the next update hides it again.
    world.coins = 40;
    score->AddCoins(-65);
    EXPECT_TRUE(score->IsVisible());
    EXPECT_EQ(hud.Text(kBalance), "40");
    EXPECT_EQ(gScoreSounds.size(), 2u);
    manager.Update(16);
    EXPECT_FALSE(score->IsVisible());
    // Hidden, it neither counts nor runs its sequence.
    const int32_t shown = score->GetShownTime();
    manager.Update(5000);
    EXPECT_EQ(score->GetShownTime(), shown);
}

TEST_F(HudScoreTest, LargeAmountsCarryTheLanguagesGrouping) {
    hudtexts::HudTexts texts({{"UI", {}}}, 0);
    char expected[32];
    ASSERT_GT(texts.texts->FormatNumber(expected, sizeof expected, 0, 1500.0f), 4u);
    world.coins = 2000;
    score->AddCoins(1500);
    EXPECT_EQ(hud.Text("HudScore.Hud_score.AddScore.Anim_2._txt"), std::string("+") + expected);
}

TEST_F(HudScoreTest, TheArenaScoreHolds2sUnlessSticky) {
    auto* arena = dynamic_cast<CHudArenaScoreWidget*>(manager.GetWidget(50));
    ASSERT_NE(arena, nullptr);
    EXPECT_FALSE(hud.Visible("Hud_score2"));
    arena->SetValue(7, false);
    EXPECT_EQ(hud.Text("Hud_score2.Hudscore2._txt"), "7");
    EXPECT_TRUE(arena->IsVisible());
    manager.Update(1000);
    manager.Update(999);
    EXPECT_TRUE(arena->IsVisible());
    // A frame that brings it exactly to 0 hides it.
    manager.Update(1);
    EXPECT_FALSE(arena->IsVisible());
    arena->SetValue(0, true);
    manager.Update(60000);
    EXPECT_TRUE(arena->IsVisible());
    arena->Hide();
    EXPECT_FALSE(arena->IsVisible());
}

}  // namespace
