// The boss bar on a movie of its bar clips: the segments' frames for each
// type, the one-frame walk, the jumps between the shield and health
// segments, rebinding on a type change and retiring with type 0; the arena
// banners' texts and their 2000 ms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_boss_bar.h"
#include "hud_manager.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

const std::vector<std::pair<int32_t, std::string>> kBossPanel = {{1, "show"}, {2, "hide"}};

std::vector<ClipSpec> BossClips() {
    std::vector<ClipSpec> clips = {
        {"BossBloodBud", 3, kBossPanel},
        {"BossBloodBud.BloodBud", 219, {}},
        {"BossBloodBud.BloodBud.light", 3, {{1, "show"}}},
        {"BossBloodBud1", 3, kBossPanel},
        {"BossBloodBud1.BloodBud", 102, {}},
        {"BossBloodBud1.BloodBud.light", 3, {{1, "show"}}},
    };
    for (const char* root : {"Pro_boss", "Pro_Level"}) {
        clips.push_back({root, 3, kBossPanel});
        for (const char* field : {".txt._txt1", ".txt._txt2", ".txt1._txt1", ".txt1._txt2",
                                  ".txt2._txt1", ".txt2._txt2"}) {
            clips.push_back({std::string(root) + field, 1, {}});
        }
    }
    return clips;
}

class HudBossBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.CreateWidgets(&hud.movie);
        bar = dynamic_cast<CHudBossHealthWidget*>(manager.GetWidget(56));
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override { manager.DestroyWidgets(); }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            manager.Update(16);
        }
    }

    ClipTreeMovie hud{BossClips()};
    CHudManager manager;
    CHudBossHealthWidget* bar = nullptr;
};

TEST_F(HudBossBarTest, TheTypeOneBarWalksItsHealthAndShieldSegmentsAFrameAnUpdate) {
    EXPECT_FALSE(bar->IsVisible());
    bar->SetType(1);
    EXPECT_TRUE(bar->IsVisible());
    // The first health call parks the bar where the stored 0 % stands.
    bar->SetHealth(100);
    EXPECT_EQ(hud.Frame("BossBloodBud.BloodBud"), 218);
    EXPECT_EQ(bar->GetTargetFrame(), 118);
    Frames(99);
    EXPECT_EQ(hud.Frame("BossBloodBud.BloodBud"), 119);
    EXPECT_TRUE(bar->IsAnimating());
    Frames(1);
    EXPECT_FALSE(bar->IsAnimating());
    Frames(5);
    EXPECT_EQ(hud.Frame("BossBloodBud.BloodBud"), 118);
    bar->SetHealth(40);
    EXPECT_EQ(bar->GetTargetFrame(), 178);
    Frames(60);
    EXPECT_EQ(hud.Frame("BossBloodBud.BloodBud"), 178);
    // The shield jumps to its entry frame and walks to 61 with the light.
    bar->SetShield(40);
    EXPECT_EQ(hud.Frame("BossBloodBud.BloodBud"), 100);
    EXPECT_EQ(hud.Frame("BossBloodBud.BloodBud.light"), 1);
    EXPECT_EQ(bar->GetTargetFrame(), 61);
    Frames(39);
    EXPECT_EQ(hud.Frame("BossBloodBud.BloodBud"), 61);
    // The stored health value still brings the bar back to its segment.
    bar->SetHealth(40);
    EXPECT_EQ(hud.Frame("BossBloodBud.BloodBud"), 178);
    EXPECT_FALSE(bar->IsAnimating());
}

TEST_F(HudBossBarTest, TypesRebindTheirBarAndTypeZeroBindsNothing) {
    bar->SetType(2);
    EXPECT_FALSE(hud.Visible("BossBloodBud"));
    EXPECT_TRUE(hud.Visible("BossBloodBud1"));
    // No shield segment: nothing happens, not even a show.
    bar->SetVisible(false, false);
    bar->SetShield(30);
    EXPECT_FALSE(bar->IsVisible());
    bar->SetHealth(50);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetTargetFrame(), 51);
    EXPECT_EQ(hud.Frame("BossBloodBud1.BloodBud"), 101);
    manager.Update(16);
    EXPECT_EQ(hud.Frame("BossBloodBud1.BloodBud"), 100);
    // The same type again changes nothing; back to type 1 rebinds.
    bar->SetType(2);
    EXPECT_TRUE(hud.Visible("BossBloodBud1"));
    bar->SetType(1);
    EXPECT_FALSE(hud.Visible("BossBloodBud1"));
    EXPECT_TRUE(hud.Visible("BossBloodBud"));
    // Retired: no clip, so nothing shows.
    bar->SetType(0);
    EXPECT_FALSE(hud.Visible("BossBloodBud"));
    EXPECT_FALSE(bar->Clip().isValid());
    bar->SetHealth(10);
    manager.Update(16);
    EXPECT_FALSE(hud.Visible("BossBloodBud"));
}

TEST_F(HudBossBarTest, TheArenaBannersShowTheirTextsFor2000Ms) {
    auto* banner = dynamic_cast<CHudArenaBannerWidget*>(manager.GetWidget(48));
    auto* level = dynamic_cast<CHudArenaLevelWidget*>(manager.GetWidget(49));
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(hud.Visible("Pro_boss"));
    // Their texts are checked on the demo movie, which has text fields.
    banner->ShowText("Wave 3");
    level->ShowLevel(3, 2);
    EXPECT_TRUE(hud.Visible("Pro_Level"));
    Frames(100);
    EXPECT_TRUE(banner->IsVisible());
    // A new text restarts the time.
    banner->ShowText("Boss");
    Frames(124);
    EXPECT_FALSE(level->IsVisible());
    EXPECT_TRUE(banner->IsVisible());
    Frames(1);
    EXPECT_FALSE(banner->IsVisible());
}

}  // namespace
