// The HUD's two tappable widgets on a movie of their clips: the side-mail
// notifier opening the side-mission mail panel and hiding itself, never
// during a cut-scene; the skill tip's icon frame, text and tap that opens
// the skill tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_buttons.h"
#include "hud_manager.h"
#include "kqf/event.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

bool gCutscene = false;
std::vector<std::string> gOpened;

class HudTapWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        HudPlayHooks hooks;
        hooks.cutscenePlaying = [] { return gCutscene; };
        hooks.openSkillTree = [](int32_t id, int32_t type) {
            gOpened.push_back(std::to_string(id) + "/" + std::to_string(type));
        };
        SetHudPlayHooks(hooks);
        widgets.CreateWidgets(&hud.movie);
    }
    void TearDown() override {
        SetHudPlayHooks(HudPlayHooks());
        gCutscene = false;
        gOpened.clear();
    }
    // A tap at the clips' origin, where their empty hit zones sit.
    void Tap(int64_t id) {
        kqf::TouchEvent down{};
        down.type = kqf::IET_TOUCHPAD_BEGAN;
        down.touchId = id;
        down.position = kqf::PackPosition(0, 0);
        widgets.OnTouch(down);
        widgets.Update(16);
        kqf::TouchEvent up = down;
        up.type = kqf::IET_TOUCHPAD_ENDED;
        widgets.OnTouch(up);
        widgets.Update(16);
    }

    ClipTreeMovie hud{{{"SideMail.hitzone", 1, {}},
                       {"SideMail", 3, {{1, "show"}, {2, "hide"}}},
                       {"SideMissionMail", 3, {{1, "show"}, {2, "hide"}}},
                       {"Skill", 3, {{1, "show"}, {2, "hide"}}},
                       {"Skill.Icon.hitzone", 1, {}},
                       {"Skill.Icon.light.bg.icon", 4, {}},
                       {"Skill.Tips._txt", 1, {}},
                       {"Skill.Tips.livingBG", 1, {}}}};
    CHudManager widgets;
};

TEST_F(HudTapWidgetsTest, TheSideMailOpensItsPanelButNotDuringACutScene) {
    auto* mail = dynamic_cast<CHudSideMailWidget*>(widgets.GetWidget(70));
    ASSERT_NE(mail, nullptr);
    EXPECT_FALSE(hud.Visible("SideMail"));
    mail->Show();
    gCutscene = true;
    Tap(1);
    EXPECT_FALSE(widgets.GetWidget69()->IsVisible());
    EXPECT_TRUE(mail->IsVisible());
    // Inactive during the cut-scene, the button hid its clip; the next
    // frame brings it back.
    EXPECT_FALSE(hud.Visible("SideMail"));
    gCutscene = false;
    widgets.Update(16);
    EXPECT_TRUE(hud.Visible("SideMail"));
    Tap(2);
    EXPECT_TRUE(widgets.GetWidget69()->IsVisible());
    EXPECT_FALSE(mail->IsVisible());
    EXPECT_EQ(hud.Frame("SideMail"), 2);
}

TEST_F(HudTapWidgetsTest, TheSkillTipShowsItsSkillAndOpensTheSkillTree) {
    auto* tip = dynamic_cast<CHudSkillTipWidget*>(widgets.GetWidget(37));
    ASSERT_NE(tip, nullptr);
    struct Case {
        int32_t id;
        int32_t type;
        int32_t frame;
    };
    // Frames go 3 for any skill but 13, whose types 1 to 3 pick 0 to 2; other
    // types leave the frame as it was.
    for (const Case& c : {Case{13, 2, 1}, Case{13, 4, 1}, Case{7, 1, 3}, Case{13, 1, 0}}) {
        tip->Close();
        tip->SetTip("Web Strike", c.id, c.type);
        EXPECT_EQ(hud.Frame("Skill.Icon.light.bg.icon"), c.frame) << c.id << "/" << c.type;
        EXPECT_TRUE(tip->IsVisible());
    }
    EXPECT_EQ(hud.Text("Skill.Tips._txt"), "Web Strike");
    // A tip that shows is not replaced.
    tip->SetTip("Other", 5, 1);
    EXPECT_EQ(hud.Text("Skill.Tips._txt"), "Web Strike");
    Tap(3);
    EXPECT_TRUE(tip->WasTapped());
    EXPECT_EQ(gOpened, (std::vector<std::string>{"13/1"}));
    tip->Hide();
    EXPECT_FALSE(tip->WasTapped());
    EXPECT_FALSE(hud.Visible("Skill"));
}

}  // namespace
