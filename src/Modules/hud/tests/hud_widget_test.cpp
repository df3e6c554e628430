// The HUD-widget base on a real HUD movie: what SetVisible does to the clip
// with and without animation, the order of the show and hide hooks, a
// widget whose clip is missing, the quick-time base's reset, and a screen
// that never loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_widget.h"
#include "swf_screen.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

// Each hook writes IsVisible() into the log as it was at the time of the call, so the digit tells
// on which side of the change the hook ran.
struct PanelWidget : CHudWidget {
    explicit PanelWidget(const char* path) : path(path) {}
    void Init() override { mClip = Find(path); }
    void OnShow() override { log.push_back(std::string("show ") + (IsVisible() ? "1" : "0")); }
    void OnHide() override { log.push_back(std::string("hide ") + (IsVisible() ? "1" : "0")); }
    void Update(int32_t ms) override { log.push_back("update " + std::to_string(ms)); }
    const char* path;
    std::vector<std::string> log;
};

class HudWidgetBase : public ::testing::Test {
protected:
    // Three frames, counted from 0: frame 1 carries "show" and frame 2 "hide", so the frame number
    // tells which animation was started.
    ClipTreeMovie hud{{{"panel", 3, {{1, "show"}, {2, "hide"}}}}};
};

TEST_F(HudWidgetBase, AnimatedHidePlaysHideAndLeavesTheClipVisible) {
    PanelWidget widget("panel");
    widget.Bind(&hud.movie);
    EXPECT_TRUE(widget.IsAnimatedShow());
    widget.Show();
    EXPECT_EQ(hud.Frame("panel"), 1);
    EXPECT_TRUE(hud.Visible("panel"));
    widget.Hide();
    EXPECT_FALSE(widget.IsVisible());
    EXPECT_EQ(hud.Frame("panel"), 2);
    // Only the widget's own flag drops at once. The clip must stay visible, or the "hide"
    // animation that has just begun could not be seen.
    EXPECT_TRUE(hud.Visible("panel"));
    // Not animated: the clip's visibility at once.
    widget.SetVisible(true, false);
    widget.SetVisible(false, false);
    EXPECT_FALSE(hud.Visible("panel"));
    // The same value again does nothing, even when the clip disagrees.
    hud.At("panel").setVisible(true);
    widget.SetVisible(false, false);
    EXPECT_TRUE(hud.Visible("panel"));
}

TEST_F(HudWidgetBase, ShowAndHideCallTheirHooksOnTheRightSideOfTheChange) {
    PanelWidget widget("panel");
    widget.Bind(&hud.movie);
    widget.Show();
    widget.Show();
    widget.Hide();
    widget.Hide();
    // OnShow runs after the flag is set and OnHide before it is cleared. Neither is skipped on a
    // repeated call: the second Show() logs "show 1" again, and the second Hide() finds the flag
    // already down and logs "hide 0".
    EXPECT_EQ(widget.log, (std::vector<std::string>{"show 1", "show 1", "hide 1", "hide 0"}));
}

TEST_F(HudWidgetBase, AMissingClipStillTracksVisibility) {
    PanelWidget widget("nowhere");
    widget.Bind(&hud.movie);
    EXPECT_FALSE(widget.Clip().isValid());
    widget.Show();
    EXPECT_TRUE(widget.IsVisible());
    widget.UpdateIfVisible(16);
    widget.HideAnimated(false);
    // The widget is hidden by now, so this update is dropped and the log holds one "update 16",
    // not two.
    widget.UpdateIfVisible(16);
    EXPECT_EQ(widget.log, (std::vector<std::string>{"show 1", "update 16", "hide 1"}));
    kqf::CoreEvent touch{};
    EXPECT_FALSE(widget.OnTouchIfVisible(touch));
}

TEST(HudQteWidget, ResetClearsTheOutcomeAndKeepsTheIndex) {
    struct Panel : CHudQteWidget {
        Panel() : CHudQteWidget(13) {}
        void Finish() {
            mSucceeded = true;
            mFinished = true;
            mValue = 7;
        }
    } panel;
    // Every field that Reset() has to clear gets a value other than its default first; otherwise
    // the checks below would pass without any reset.
    panel.Finish();
    panel.SetFailed(true);
    EXPECT_TRUE(panel.HasFailed());
    panel.Reset();
    EXPECT_FALSE(panel.HasSucceeded() || panel.HasFailed() || panel.IsFinished());
    EXPECT_EQ(panel.GetValue(), 0);
    EXPECT_EQ(panel.GetIndex(), 13);
}

TEST(SwfScreen, AScreenThatNeverLoadedIgnoresItsCalls) {
    CSwfScreen screen(nullptr);
    screen.Update(16);
    screen.Render();
    screen.Unload();
    kqf::CoreEvent event{};
    EXPECT_FALSE(screen.OnEvent(event));
    EXPECT_EQ(screen.GetMovie(), nullptr);
    // Load() leaves a movie object even on a screen built from nullptr, so a non-null GetMovie()
    // does not prove that any content was read.
    screen.Load();
    EXPECT_NE(screen.GetMovie(), nullptr);
    screen.Unload();
    EXPECT_EQ(screen.GetMovie(), nullptr);
}

}  // namespace
