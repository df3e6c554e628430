// The chapter element on the demo's HUD movie: the number it shows, a
// repeated number that changes nothing, chapter 0 and the story's end that
// hide it, its two experience texts, and a new movie that brings a fresh
// element with the table.
#include <gtest/gtest.h>

#include "hud_chapter.h"
#include "hud_manager.h"
#include "hud_screen_movie.h"

namespace {

class HudChapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.CreateWidgets(&screen.movie);
        chapter = manager.GetChapterWidget();
        ASSERT_NE(chapter, nullptr);
    }
    void TearDown() override { manager.DestroyWidgets(); }

    hudscreen::IngameScreenMovie screen;
    CHudManager manager;
    CHudChapterWidget* chapter = nullptr;
};

TEST_F(HudChapterTest, ShowsTheChapterNumberUntilChapterZeroOrTheStorysEnd) {
    EXPECT_FALSE(chapter->IsVisible());
    EXPECT_FALSE(screen.Visible("Chapter"));

    chapter->SetChapter(3);
    EXPECT_TRUE(chapter->IsVisible());
    EXPECT_TRUE(screen.Visible("Chapter"));
    EXPECT_EQ(screen.Text("Chapter.txt_chapter._txt"), "3");

    // The same number again leaves the element as it stands, even when
    // something else took the clip away.
    screen.At("Chapter").setVisible(false);
    chapter->SetChapter(3);
    EXPECT_FALSE(screen.Visible("Chapter"));
    chapter->SetChapter(4);
    EXPECT_TRUE(screen.Visible("Chapter"));
    EXPECT_EQ(screen.Text("Chapter.txt_chapter._txt"), "4");

    chapter->SetChapter(0);
    EXPECT_FALSE(chapter->IsVisible());
    EXPECT_FALSE(screen.Visible("Chapter"));
    chapter->SetChapter(2);
    EXPECT_TRUE(screen.Visible("Chapter"));

    chapter->SetStoryFinished(true);
    EXPECT_FALSE(chapter->IsVisible());
    EXPECT_FALSE(screen.Visible("Chapter"));
    chapter->SetChapter(8);
    EXPECT_FALSE(chapter->IsVisible());
    EXPECT_FALSE(screen.Visible("Chapter"));
}

TEST_F(HudChapterTest, WritesBothExperienceValuesAndComesNewWithANewMovie) {
    chapter->SetNextXp(1000);
    chapter->SetRewardXp(-25);
    EXPECT_EQ(screen.Text("Chapter.txt_nextxp._txt"), "1000");
    EXPECT_EQ(screen.Text("Chapter.txt_rewardxp._txt"), "-25");
    chapter->SetChapter(5);
    chapter->SetStoryFinished(true);

    // A reloaded HUD screen binds a new element, hidden and in no chapter:
    // the old one's state does not carry over into the new movie.
    manager.CreateWidgets(&screen.movie);
    CHudChapterWidget* fresh = manager.GetChapterWidget();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetChapter(), 0);
    EXPECT_FALSE(screen.Visible("Chapter"));
    fresh->SetChapter(5);
    EXPECT_TRUE(screen.Visible("Chapter"));

    manager.DestroyWidgets();
    EXPECT_EQ(manager.GetChapterWidget(), nullptr);
}

}  // namespace
