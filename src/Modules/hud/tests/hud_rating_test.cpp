// The rating panel's three banners (the English-only pictures, the fight
// score paid once when its banner ends, the miss frame held to the last,
// the panel gone with its banner) and the reward panel's texts, counts,
// item animation and touch hold, on a movie of their clips and on the
// demo's screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_fake_world.h"
#include "hud_manager.h"
#include "hud_rating.h"
#include "hud_screen_movie.h"
#include "hud_texts.h"

namespace {

using cliptree::ClipTreeMovie;
using hudworld::FakeWorld;

// Three goal texts for one number: a matching %d, a %s that does not fit it, and a text with no
// conversion except an escaped percent sign.
const std::vector<kqtools::TextSection> kRewardTexts = {{"UI",
                                                         {{"UI_Goal_Kills", "Defeat %d enemies"},
                                                          {"UI_Goal_Bad", "Spend %s coins"},
                                                          {"UI_Goal_Plain", "Done: 100%%"}}}};

// Runs both panels on a small tree of clips that no test here advances: a banner reaches its end
// only when the test moves its clip there. The fake world is declared first, so it exists before
// the widgets and outlives them, and it records payments and blocked controls.
class HudRatingTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.CreateWidgets(&hud.movie);
        rating = dynamic_cast<CHudRatingWidget*>(manager.GetWidget(7));
        reward = dynamic_cast<CHudRewardWidget*>(manager.GetWidget(60));
        ASSERT_NE(rating, nullptr);
        ASSERT_NE(reward, nullptr);
    }
    void TearDown() override { manager.DestroyWidgets(); }

    FakeWorld world;
    // Each entry is a clip's path, its number of frames and its labelled frames, counted from 0. A
    // banner of 5 frames therefore ends on frame 4, and "hide" on Rate_All is its last frame, 2.
    ClipTreeMovie hud{{{"Rate_All", 3, {{1, "show"}, {2, "hide"}}},
                       {"Rate_All.RateBar", 5, {{1, "show"}}},
                       {"Rate_All.RateBar.Ratebg", 4, {}},
                       {"Rate_All.RateBar.Ratebg_1", 4, {}},
                       {"Rate_All.Rate_Fight", 5, {{1, "show"}}},
                       {"Rate_All.Rate_Fight.Ratebg", 1, {}},
                       {"Rate_All.Rate_Fight.Ratebg_1", 1, {}},
                       {"Rate_All.Rate_Fight.Ratebg_2", 1, {}},
                       {"Rate_All.Rate_Fight.RateScore._txt", 1, {}},
                       {"Rate_All.MissBar", 5, {{1, "show"}}},
                       {"Rate_All.MissBar.Missbg_0", 4, {}},
                       {"Rate_All.MissBar.Missbg_1", 4, {}},
                       {"Rate_All.Failed", 1, {}},
                       {"Rate_All.Complete", 1, {}},
                       {"Reward", 3, {{1, "show"}, {2, "hide"}}},
                       {"Reward.Reward_bar.bewrite.txt_Bewrite", 1, {}},
                       {"Reward.Reward_bar.ItemW", 6, {{1, "_start"}}},
                       {"Reward.Reward_bar.ItemW.ItemIcon", 3, {{1, "vial"}}},
                       {"Reward.Reward_bar.ItemW.Event_txt._txt", 1, {}},
                       {"Reward.Reward_bar.ItemW.Event_txt1._txt", 1, {}},
                       {"Reward.Reward_bar.ItemW.Anim_1._txt", 1, {}},
                       {"Reward.Reward_bar.ItemW.Anim_2._txt", 1, {}},
                       {"Reward.Reward_bar.ItemW.Anim_3._txt", 1, {}}}};
    CHudManager manager;
    CHudRatingWidget* rating = nullptr;
    CHudRewardWidget* reward = nullptr;
};

TEST_F(HudRatingTest, TheFightScoreIsPaidOnceWhenItsBannerEndsAndOnlyTheLastCounts) {
    EXPECT_FALSE(hud.Visible("Rate_All"));
    EXPECT_FALSE(hud.Visible("Rate_All.Complete"));
    EXPECT_FALSE(rating->IsAnimatedShow());
    rating->ShowFightScore(20);
    // Replaces the 20 while its banner is still running, so that score is never paid.
    rating->ShowFightScore(50);
    EXPECT_TRUE(rating->IsVisible());
    EXPECT_TRUE(hud.Visible("Rate_All"));
    EXPECT_TRUE(hud.Visible("Rate_All.Rate_Fight.Ratebg_2"));
    EXPECT_EQ(hud.Text("Rate_All.Rate_Fight.RateScore._txt"), "50");
    // The banner is not on its last frame yet, so the update pays nothing.
    manager.Update(33);
    EXPECT_TRUE(world.log.empty());
    // Frame 4 is the last of five; the next update sees it, pays the 50 and hides the panel.
    hud.At("Rate_All.Rate_Fight").gotoAndStop(4);
    manager.Update(33);
    EXPECT_EQ(world.log, std::vector<std::string>{"earn 50 kind 5 kept"});
    EXPECT_FALSE(rating->IsVisible());
    // Shown again, the ended banner pays nothing more.
    rating->ShowMissResult(1);
    manager.Update(33);
    EXPECT_EQ(world.log.size(), 1u);
}

// The miss pictures have frames 0 to 3. Results above 3 and all the negative ones land on 3, so 4,
// -1 and both integer limits give the same picture.
TEST_F(HudRatingTest, TheMissFrameIsHeldToTheLastAndTheBarsEndHidesThePanel) {
    struct Case {
        int32_t result;
        int32_t frame;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 3}, Case{-1, 3},
                          Case{INT32_MIN, 3}, Case{INT32_MAX, 3}}) {
        rating->ShowMissResult(c.result);
        EXPECT_EQ(hud.Frame("Rate_All.MissBar.Missbg_0"), c.frame) << c.result;
        EXPECT_EQ(hud.Frame("Rate_All.MissBar.Missbg_1"), c.frame) << c.result;
    }
    // Showing one banner leaves the others hidden, even though they share the panel.
    EXPECT_FALSE(hud.Visible("Rate_All.Rate_Fight"));
    EXPECT_TRUE(hud.Visible("Rate_All.MissBar"));
    manager.Update(33);
    EXPECT_TRUE(rating->IsVisible());
    // The miss bar closes the panel by reaching its last frame, while the praise below closes it
    // by becoming invisible.
    hud.At("Rate_All.MissBar").gotoAndStop(4);
    manager.Update(33);
    EXPECT_FALSE(rating->IsVisible());
    EXPECT_FALSE(hud.Visible("Rate_All.MissBar"));

    // The praise's pictures stand on one of their frames.
    rating->ShowPraise();
    EXPECT_TRUE(hud.Visible("Rate_All.RateBar"));
    // Which picture is chosen is left open; it only has to be one of the four frames, with both
    // clips on the same one.
    EXPECT_LT(hud.Frame("Rate_All.RateBar.Ratebg"), 4);
    EXPECT_EQ(hud.Frame("Rate_All.RateBar.Ratebg"), hud.Frame("Rate_All.RateBar.Ratebg_1"));
    // Its timeline hides its bar; the panel follows at the next update.
    hud.At("Rate_All.RateBar").setVisible(false);
    manager.Update(33);
    EXPECT_FALSE(rating->IsVisible());
}

// In another language the praise and miss banners have nothing to show, so the panel closes at the
// next update. The fight banner still runs, because its end is what pays the score.
TEST_F(HudRatingTest, OutsideEnglishTheBannersShowNoPicturesButTheScoreIsStillPaid) {
    hudtexts::HudTexts texts(kRewardTexts, 2);
    // Stops here if the language was not taken over, since the checks below would then look at the
    // English banners.
    ASSERT_EQ(texts.texts->GetLanguage(), 2);
    rating->ShowPraise();
    EXPECT_FALSE(hud.Visible("Rate_All.RateBar"));
    manager.Update(33);
    EXPECT_FALSE(rating->IsVisible());
    rating->ShowMissResult(0);
    manager.Update(33);
    EXPECT_FALSE(rating->IsVisible());
    rating->ShowFightScore(100);
    EXPECT_TRUE(hud.Visible("Rate_All.Rate_Fight"));
    EXPECT_FALSE(hud.Visible("Rate_All.Rate_Fight.Ratebg"));
    EXPECT_EQ(hud.Text("Rate_All.Rate_Fight.RateScore._txt"), "100");
    // The banner must still reach its end without its pictures, or the 100 would be lost.
    hud.At("Rate_All.Rate_Fight").gotoAndStop(4);
    manager.Update(33);
    EXPECT_EQ(world.log, std::vector<std::string>{"earn 100 kind 5 kept"});
}

TEST_F(HudRatingTest, TheRewardFillsItsTextsHoldsTheControlsAndGoesAtOnceWhenClaimed) {
    hudtexts::HudTexts texts(kRewardTexts, 0);
    // The numbers are the amount 2, the goal's 30 and the total 5. The total is shown as "x 5" and
    // the count before this reward as 5 - 2, "+ 3".
    reward->Show("UI", "UI_Goal_Kills", "vial", 2, 30, 5);
    EXPECT_TRUE(reward->IsVisible());
    EXPECT_TRUE(world.controlsBlocked);
    EXPECT_EQ(hud.Text("Reward.Reward_bar.bewrite.txt_Bewrite"), "Defeat 30 enemies");
    // The item's name is a frame label on the icon clip; "vial" sits on frame 1.
    EXPECT_EQ(hud.Frame("Reward.Reward_bar.ItemW.ItemIcon"), 1);
    EXPECT_EQ(hud.Text("Reward.Reward_bar.ItemW.Event_txt._txt"), "x2");
    EXPECT_EQ(hud.Text("Reward.Reward_bar.ItemW.Event_txt1._txt"), "x 5");
    EXPECT_EQ(hud.Text("Reward.Reward_bar.ItemW.Anim_2._txt"), "+ 3");
    EXPECT_TRUE(hud.At("Reward.Reward_bar.ItemW").isPlaying());
    // Closing also gives the controls back, which Show had blocked.
    reward->Close();
    EXPECT_FALSE(reward->IsVisible());
    EXPECT_FALSE(world.controlsBlocked);
    // At once: the hide animation did not run.
    EXPECT_NE(hud.Frame("Reward"), 2);

    // A total equal to the amount writes the bare 0; a total of 0 parks the
    // item and writes no totals.
    reward->Show("UI", "UI_Goal_Kills", "vial", 5, 1, 5);
    EXPECT_EQ(hud.Text("Reward.Reward_bar.ItemW.Anim_3._txt"), "0");
    // Emptied by hand, because the "x 5" of the previous Show would otherwise still stand there
    // and hide whether the next one writes a total.
    hud.At("Reward.Reward_bar.ItemW.Event_txt1._txt").setText("");
    reward->Show("UI", "UI_Goal_Kills", "vial", 5, 1, 0);
    EXPECT_EQ(hud.Frame("Reward.Reward_bar.ItemW"), 0);
    EXPECT_FALSE(hud.At("Reward.Reward_bar.ItemW").isPlaying());
    EXPECT_EQ(hud.Text("Reward.Reward_bar.ItemW.Event_txt1._txt"), "");

    // A translation whose conversions are not the one number is shown as
    // it stands rather than reading an argument never passed.
    reward->Show("UI", "UI_Goal_Bad", "vial", 1, 7, 0);
    EXPECT_EQ(hud.Text("Reward.Reward_bar.bewrite.txt_Bewrite"), "Spend %s coins");
    // With no conversion to fill, the 7 is unused, but the text still goes through formatting: the
    // doubled percent sign comes out as one.
    reward->Show("UI", "UI_Goal_Plain", "vial", 1, 7, 0);
    EXPECT_EQ(hud.Text("Reward.Reward_bar.bewrite.txt_Bewrite"), "Done: 100%");
}

// Repeats the payment on the real screen, where the banner gets to its end by its own timeline
// instead of being moved there.
TEST(HudRatingOnTheScreen, TheFightBannerRunsItsTimelineAndPaysAtItsEnd) {
    // Declared before the screen and the manager, so it is destroyed after both.
    FakeWorld world;
    hudscreen::IngameScreenMovie screen;
    CHudManager manager;
    manager.CreateWidgets(&screen.movie);
    auto* rating = dynamic_cast<CHudRatingWidget*>(manager.GetWidget(7));
    ASSERT_NE(rating, nullptr);
    EXPECT_FALSE(screen.Visible("Rate_All"));
    rating->ShowFightScore(50);
    int32_t frames = 0;
    // The cap of 100 turns a banner that never ends into a failed count instead of an endless
    // loop.
    for (; frames < 100 && rating->IsVisible(); ++frames) {
        // The movie moves first, so the manager sees the banner's last frame in the same round in
        // which it is reached.
        screen.movie.Update();
        manager.Update(33);
    }
    // From its second frame to its 45th.
    EXPECT_EQ(frames, 43);
    EXPECT_EQ(world.log, std::vector<std::string>{"earn 50 kind 5 kept"});
    EXPECT_FALSE(screen.Visible("Rate_All"));
    manager.DestroyWidgets();
}

}  // namespace
