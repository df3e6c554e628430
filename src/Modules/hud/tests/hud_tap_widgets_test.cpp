// The HUD's tappable widgets on a movie of their clips: the side-mail
// notifier opening the side-mission mail panel and hiding itself, never
// during a cut-scene; the skill tip's icon frame, text and tap that opens
// the skill tree; the item bag's count, its use, its purchase prompt and
// the use's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_buttons.h"
#include "hud_manager.h"
#include "hud_popups.h"
#include "kqf/event.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

bool gCutscene = false;
std::vector<std::string> gOpened;
// The item bag's play.
int32_t gOwned = 0;
bool gLocked = false;
bool gRunning = true;
std::vector<std::string> gBag;

class HudTapWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        HudPlayHooks hooks;
        hooks.cutscenePlaying = [] { return gCutscene; };
        hooks.openSkillTree = [](int32_t id, int32_t type) {
            gOpened.push_back(std::to_string(id) + "/" + std::to_string(type));
        };
        hooks.heroExists = [] { return true; };
        hooks.inputLocked = [] { return gLocked; };
        hooks.ownedCount = [](const char*) { return gOwned; };
        hooks.promptPurchase = [](const char* item) {
            gBag.push_back(std::string("prompt ") + item);
        };
        hooks.useItem = [](const char* item) { gBag.push_back(std::string("use ") + item); };
        hooks.itemUsed = [](const char* item, int32_t n) {
            gBag.push_back(std::string("used ") + item + " " + std::to_string(n));
        };
        hooks.hideWaiting = [] { gBag.push_back("waiting off"); };
        hooks.showError = [](const char* id) { gBag.push_back(std::string("error ") + id); };
        hooks.stateRunning = [] { return gRunning; };
        SetHudPlayHooks(hooks);
        widgets.CreateWidgets(&hud.movie);
    }
    void TearDown() override {
        SetHudPlayHooks(HudPlayHooks());
        gCutscene = false;
        gOpened.clear();
        gOwned = 0;
        gLocked = false;
        gRunning = true;
        gBag.clear();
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
                       {"Skill.Tips.livingBG", 1, {}},
                       {"IconBag", 3, {{1, "show"}, {2, "hide"}}},
                       {"IconBag.btnBag", 3, {{2, "Ani"}}},
                       {"IconBag.btnBag.hitzone", 1, {}},
                       {"IconBag.btnBag._txt", 1, {}},
                       {"IconBag.btnBag.addicon", 1, {}},
                       {"IconBag.btnBag.Icon_BagAni", 4, {}}}};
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
    // The popup shows only with a mail to show.
    dynamic_cast<CSideMissionMailWidget*>(widgets.GetWidget69())
        ->SetMails({{"m", "", "", "Ruckvane", "Title", "", "Body"}}, nullptr);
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

TEST_F(HudTapWidgetsTest, TheItemBagCountsToNinePlusAndOffersThePromptWhenEmpty) {
    auto* bag = dynamic_cast<CHudItemBagWidget*>(widgets.GetWidget(71));
    ASSERT_NE(bag, nullptr);
    EXPECT_FALSE(hud.Visible("IconBag.btnBag.Icon_BagAni"));
    bag->Show();
    EXPECT_EQ(hud.Frame("IconBag.btnBag"), 2) << "showing plays Ani";
    struct Case {
        int32_t owned;
        const char* text;
        bool count;
        bool add;
    };
    for (const Case& c :
         {Case{12, "9+", true, false}, Case{10, "9+", true, false}, Case{9, "9", true, false},
          Case{1, "1", true, false}, Case{0, "1", false, true}, Case{-3, "1", false, true}}) {
        gOwned = c.owned;
        widgets.Update(16);
        EXPECT_EQ(hud.Text("IconBag.btnBag._txt"), c.text) << c.owned;
        EXPECT_EQ(hud.Visible("IconBag.btnBag._txt"), c.count) << c.owned;
        EXPECT_EQ(hud.Visible("IconBag.btnBag.addicon"), c.add) << c.owned;
    }
    // A tap while the HUD holds its input is not taken.
    gLocked = true;
    Tap(1);
    EXPECT_TRUE(gBag.empty());
    gLocked = false;
    // With none owned the tap opens the prompt and leaves the bag usable.
    Tap(2);
    EXPECT_EQ(gBag, (std::vector<std::string>{"prompt Hyper_Potion"}));
    EXPECT_TRUE(bag->IsUsePending());
    EXPECT_TRUE(bag->Button()->enabled);
    // Once one is bought the next refresh uses it without a tap.
    gBag.clear();
    gOwned = 1;
    widgets.Update(16);
    EXPECT_EQ(gBag, (std::vector<std::string>{"use Hyper_Potion"}));
    EXPECT_FALSE(bag->IsUsePending());
    EXPECT_FALSE(bag->Button()->enabled);
    // Disabled until the answer: a tap does nothing.
    gBag.clear();
    Tap(3);
    EXPECT_TRUE(gBag.empty());
}

TEST_F(HudTapWidgetsTest, TheItemBagsAnswerFindsTheBagThroughTheHud) {
    auto* bag = dynamic_cast<CHudItemBagWidget*>(widgets.GetWidget(71));
    ASSERT_NE(bag, nullptr);
    bag->Show();
    gOwned = 4;
    Tap(1);
    EXPECT_EQ(gBag, (std::vector<std::string>{"use Hyper_Potion"}));
    struct Case {
        int32_t result;
        std::vector<std::string> log;
        bool effect;
    };
    const Case cases[] = {
        {-20004, {"waiting off", "error UI_ServerError"}, false},
        {-9999, {"waiting off", "error UI_Request_TimeOut"}, false},
        {0, {"waiting off", "used Hyper_Potion 1"}, true},
    };
    for (const Case& c : cases) {
        bag->Button()->SetEnabled(false);
        gBag.clear();
        CHudItemBagWidget::OnUseResult(c.result, 1);
        EXPECT_EQ(gBag, c.log) << c.result;
        EXPECT_TRUE(bag->Button()->enabled) << c.result;
        EXPECT_EQ(hud.Visible("IconBag.btnBag.Icon_BagAni"), c.effect) << c.result;
    }
    // No state running, or no HUD any more: the answer is dropped.
    gBag.clear();
    gRunning = false;
    CHudItemBagWidget::OnUseResult(0, 1);
    gRunning = true;
    widgets.DestroyWidgets();
    CHudItemBagWidget::OnUseResult(0, 1);
    EXPECT_TRUE(gBag.empty());
}

}  // namespace
