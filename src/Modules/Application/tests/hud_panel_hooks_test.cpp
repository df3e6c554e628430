// The game's side of the HUD panels: the panels' outcomes copied into the
// widget states the graph conditions read, a graph's mail notice becoming a
// queued mail in the action's order, the quick-time values and the boss's
// arrow reaching their panels, the HUD state's panel calls routed, and a
// graph's panel actions reaching the panels with their outcomes coming back
// to the graph's conditions.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "action_services.h"
#include "game_action_hud.h"
#include "worlds/game_hud_world.h"
#include "graph_instance.h"
#include "hud_buttons.h"
#include "hud_combat_marks.h"
#include "hud_combat_hooks.h"
#include "hud_mail.h"
#include "hud_manager.h"
#include "hud_mission_text.h"
#include "hud_qte_circles.h"
#include "hud_score.h"
#include "hud_sights.h"
#include "hud_status.h"
#include "hud_timed_counters.h"
#include "hud_tutorials.h"
#include "later_screens.h"
#include "object_manager.h"
#include "hud_panel_hooks.h"
#include "hud_popups.h"
#include "hud_qte_panels.h"
#include "hud_qte_swipe.h"
#include "ingame_hud_state.h"
#include "menu_service.h"
#include "object_services.h"

namespace {

std::array<HudWidgetState, 74> gPanelStates;

HudWidgetState* PanelState(int32_t index, void*) {
    return index >= 0 && index < 74 ? &gPanelStates[static_cast<size_t>(index)] : nullptr;
}

class HudPanelHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        gPanelStates = {};
        widgets.CreateWidgets(nullptr);
        InstallHudPanelHooks();
    }
    void TearDown() override {
        RemoveHudPanelHooks();
        widgets.DestroyWidgets();
    }
    CHudManager widgets;
};

TEST_F(HudPanelHooksTest, OutcomesReachTheWidgetStatesTheGraphsRead) {
    auto* tap = dynamic_cast<CHudTapQteWidget*>(widgets.GetWidget(16));
    auto* circles = dynamic_cast<CHudCircleQteWidget*>(widgets.GetWidget(30));
    ASSERT_NE(tap, nullptr);
    ASSERT_NE(circles, nullptr);
    tap->Show();
    widgets.Update(5000);
    circles->Show();
    WriteHudPanelStates(&PanelState, nullptr);
    EXPECT_EQ(gPanelStates[16].qteFlag, 1);
    EXPECT_EQ(gPanelStates[16].qteResult, 0);
    EXPECT_EQ(gPanelStates[16].qteDone, 1);
    EXPECT_EQ(gPanelStates[30].visible, 1);
    EXPECT_EQ(gPanelStates[30].widgetValue, 1);
    // The graphs' round count reaches the circle sequence.
    HudPanelSetQuickTimeValues(30, 7, 0);
    EXPECT_EQ(circles->GetRounds(), 7);
    HudPanelSetQuickTimeValues(27, 10000, 1);
    EXPECT_EQ(dynamic_cast<CHudQteArrowWidget*>(widgets.GetWidget(27))->timeLimit, 10000);
}

TEST_F(HudPanelHooksTest, AMailNoticeIsQueuedInTheGraphActionsOrderAndWithdrawn) {
    MailNotice notice;
    notice.objectId = 57;
    notice.timeMs = 3;
    notice.kind = 2;
    notice.number = 99;
    notice.title = "Lennox";
    notice.body = "Meet me";
    HudPanelPostMail(notice);
    auto* mail = dynamic_cast<CHudMailWidget*>(widgets.GetWidget(29));
    ASSERT_NE(mail, nullptr);
    ASSERT_EQ(mail->Queue().size(), 1u);
    const MailItem& item = mail->Queue()[0];
    EXPECT_EQ(item.sender, 57);
    EXPECT_EQ(item.kind, 3);
    EXPECT_EQ(item.iconFrame, 2);
    EXPECT_EQ(item.name, "Lennox");
    EXPECT_EQ(item.content, "Meet me");
    HudPanelRemoveMail(57);
    EXPECT_TRUE(mail->Queue().empty());
    WriteHudPanelStates(&PanelState, nullptr);
    EXPECT_EQ(gPanelStates[29].text, "");
}

TEST_F(HudPanelHooksTest, TheBossArrowAndThePanelCallsReachTheirWidgets) {
    auto* arrow = dynamic_cast<CHudQteArrowWidget*>(widgets.GetWidget(27));
    ASSERT_NE(arrow, nullptr);
    HudPanelShowQteArrow(3000, 2);
    EXPECT_TRUE(arrow->IsVisible());
    EXPECT_EQ(arrow->timeLimit, 3000);
    EXPECT_EQ(arrow->forcedDirection, 2);
    EXPECT_FALSE(arrow->displayOnly);
    HudPanelShowSwipeWidget(1, false);
    EXPECT_FALSE(arrow->IsVisible());
    HudPanelShowSwipeWidget(3, true);
    EXPECT_TRUE(arrow->displayOnly);
    EXPECT_EQ(arrow->forcedDirection, 3);
    // Revive and mission-failed calls are these panels'; others are not.
    EXPECT_TRUE(HandleHudPanelCall(hud::EHudPanelCall::ReviveDecline, 38, nullptr));
    EXPECT_TRUE(HandleHudPanelCall(hud::EHudPanelCall::MissionRetry, 40, nullptr));
    EXPECT_FALSE(HandleHudPanelCall(hud::EHudPanelCall::ConfirmOk, 1, nullptr));
    // The state's potion offer opens the purchase prompt (it was only
    // recorded, so a tap on an empty vial showed nothing); without a HUD
    // state the vial's offer reaches no one and does nothing.
    CHudWidget* prompt = widgets.GetWidget(72);
    ASSERT_NE(prompt, nullptr);
    ASSERT_FALSE(prompt->IsVisible());
    EXPECT_TRUE(HandleHudPanelCall(hud::EHudPanelCall::PurchasePromptShow, 72, "Buy one?"));
    EXPECT_TRUE(prompt->IsVisible());
    EXPECT_TRUE(HandleHudPanelCall(hud::EHudPanelCall::CoinText, 660, nullptr));
    ASSERT_NE(GetHudPopupHooks().offerPotionPurchase, nullptr);
    GetHudPopupHooks().offerPotionPurchase("Tarrow_gene");
}

// The vials refuse taps while the HUD state has a popup up (the purchase
// prompt itself, the revive offer), not only in photo mode.
TEST_F(HudPanelHooksTest, AVialTakesNoTapWhileAHudPopupIsUp) {
    const HudPopupHooks& hooks = GetHudPopupHooks();
    ASSERT_NE(hooks.hudBlocked, nullptr);
    EXPECT_FALSE(hooks.hudBlocked());  // no HUD state
    auto state = std::make_unique<hud::CIngameHudMenu>();
    EXPECT_FALSE(hooks.hudBlocked());
    state->SetModalPanelOpen(true);
    EXPECT_TRUE(hooks.hudBlocked());
    state->SetModalPanelOpen(false);
    EXPECT_FALSE(hooks.hudBlocked());
}

}  // namespace

// The object HUD the graphs' conditions read: the panel states the game
// copies from the HUD each frame.
class PanelStatesHud final : public IObjectHud {
public:
    bool IsWidgetShowing(int32_t) const override { return false; }
    void ShowWidget(int32_t, int32_t) override {}
    HudWidgetState* GetWidgetByIndex(int32_t index) override { return PanelState(index, nullptr); }
};

// A graph's mission-text and quick-time actions go through the game's
// services to the HUD's real panels (they reached nothing before the game
// filled its panel service), and what a panel decides comes back to the
// graph through the frame's copy of the outcomes.
TEST_F(HudPanelHooksTest, AGraphsPanelActionsReachThePanelsAndTheirOutcomesComeBack) {
    CGameObjectManager objects;
    ActionServices actions;
    actions.hud = &CGameActionHud::Get();
    actions.panels = &CGameActionPanels::Get();
    PanelStatesHud objectHud;
    objects.Services().actions = &actions;
    objects.Services().menus = &CGameMenuService::Get();
    objects.Services().hud = &objectHud;
    CGameObject* board = objects.CreateObject(99001);
    ASSERT_NE(board, nullptr);
    CGraphState state(nullptr);

    auto* line = dynamic_cast<CHudMissionText*>(widgets.GetWidget(4));
    ASSERT_NE(line, nullptr);
    board->ExecuteAction(nullptr, 375, 0, 5000, 2, "MainMission001|MainMission001_Brief");
    EXPECT_TRUE(line->IsVisible());
    EXPECT_EQ(line->QueuedCount(), 1u);
    EXPECT_FALSE(line->CurrentText().empty());
    board->ExecuteAction(nullptr, 382, 0, 0, 0, "");
    EXPECT_FALSE(line->IsVisible());
    EXPECT_EQ(line->QueuedCount(), 0u);

    // Each quick-time panel shown by index takes its values: the arrow's
    // limit before it shows, the slot's and the circles' after.
    auto* arrow = dynamic_cast<CHudQteArrowWidget*>(widgets.GetWidget(27));
    auto* slot = dynamic_cast<CHudQteSlotWidget*>(widgets.GetWidget(33));
    auto* circles = dynamic_cast<CHudCircleQteWidget*>(widgets.GetWidget(30));
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(circles, nullptr);
    board->ExecuteAction(nullptr, 624, 27, 1, 0, "");
    EXPECT_TRUE(arrow->IsVisible());
    EXPECT_EQ(arrow->timeLimit, 10000);
    board->ExecuteAction(nullptr, 624, 33, 1, 0, "");
    EXPECT_TRUE(slot->IsVisible());
    EXPECT_EQ(slot->timeLimit, 15000);
    board->ExecuteAction(nullptr, 624, 30, 1, -1, "");
    EXPECT_EQ(circles->GetRounds(), 5);
    board->ExecuteAction(nullptr, 624, 30, 0, 0, "");
    EXPECT_FALSE(circles->IsVisible());

    // The tap panel, untouched for its 5000 ms, fails: condition 198 (its
    // finished flag) turns true only with the frame's copy.
    auto* taps = dynamic_cast<CHudTapQteWidget*>(widgets.GetWidget(16));
    ASSERT_NE(taps, nullptr);
    board->ExecuteAction(nullptr, 624, 16, 1, 0, "");
    EXPECT_TRUE(taps->IsVisible());
    UpdateGameHudPanels();
    EXPECT_EQ(board->EvaluateCondition(state, 198, {}), 0);
    widgets.Update(5000);
    EXPECT_EQ(board->EvaluateCondition(state, 198, {}), 0);
    UpdateGameHudPanels();
    EXPECT_EQ(board->EvaluateCondition(state, 198, {}), 1);
    EXPECT_EQ(gPanelStates[16].qteFlag, 1);
    EXPECT_EQ(gPanelStates[16].qteResult, 0);

    // The tutorial picture and the mail's withdrawal go through the menu
    // service to their panels too.
    auto* photo = dynamic_cast<CHudTutorialPhotoWidget*>(widgets.GetWidget(54));
    ASSERT_NE(photo, nullptr);
    board->ExecuteAction(nullptr, 521, 0, 0, 0, "Stay out of sight.");
    EXPECT_TRUE(photo->IsVisible());
    MailNotice notice;
    notice.objectId = board->id;
    notice.timeMs = 1;
    notice.title = "Ruckvane";
    CGameMenuService::Get().PostMailNotice(notice);
    auto* mail = dynamic_cast<CHudMailWidget*>(widgets.GetWidget(29));
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->Queue().size(), 1u);
    board->ExecuteAction(nullptr, 614, 0, 0, 0, "");
    EXPECT_TRUE(mail->Queue().empty());

    // The sight arrow (19) and the skill tip (37), which were only
    // recorded, are the HUD's widgets: the sight aimed at the board itself
    // (reference -1 is this object).
    InstallHudCombatHooks();
    auto* sight = dynamic_cast<CHudTargetSightWidget*>(widgets.GetWidget(19));
    auto* tip = dynamic_cast<CHudSkillTipWidget*>(widgets.GetWidget(37));
    ASSERT_NE(sight, nullptr);
    ASSERT_NE(tip, nullptr);
    board->ExecuteAction(nullptr, 137, -1, 1, 0, "");
    EXPECT_TRUE(sight->IsVisible());
    EXPECT_EQ(sight->GetTarget(), board->id);
    EXPECT_TRUE(sight->IsBorderMode());
    board->ExecuteAction(nullptr, 284, 0, 0, 0, "UI_Skill_Tip");
    EXPECT_TRUE(tip->IsVisible());
    RemoveHudCombatHooks();
    objects.DestroyAllObjects();
    objects.FlushDeadObjects();
}

// The target arrow, the score, the progress bar and the counter panel of a
// graph's HUD actions are the HUD's widgets (they were only recorded): the
// arrow follows its object in state 1, the score counter shows, the bar
// takes its maximum, runs, is topped up, changes its look and empties when
// hidden, and the counter panel shows its kind of icons.
TEST_F(HudPanelHooksTest, AGraphsArrowScoreBarAndCounterActionsReachTheirWidgets) {
    CGameObjectManager objects;
    ActionServices actions;
    actions.hud = &CGameActionHud::Get();
    actions.panels = &CGameActionPanels::Get();
    PanelStatesHud objectHud;
    objects.Services().actions = &actions;
    objects.Services().menus = &CGameMenuService::Get();
    objects.Services().hud = &objectHud;
    InstallHudCombatHooks();
    CGameObject* board = objects.CreateObject(99001);
    ASSERT_NE(board, nullptr);

    auto* aim = dynamic_cast<CHudAimWidget*>(widgets.GetWidget(32));
    auto* score = dynamic_cast<CHudScoreWidget*>(widgets.GetWidget(10));
    auto* bar = dynamic_cast<CHudSaveWrapBarWidget*>(widgets.GetWidget(23));
    auto* counter = dynamic_cast<CHudLifeWidget*>(widgets.GetWidget(36));
    ASSERT_NE(aim, nullptr);
    ASSERT_NE(score, nullptr);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(counter, nullptr);

    board->ExecuteAction(nullptr, 72, 32, 1, 0, "");
    EXPECT_TRUE(aim->IsVisible());
    EXPECT_EQ(aim->GetTarget(), board->id);
    EXPECT_EQ(aim->GetMode(), 1);
    widgets.Update(33);
    EXPECT_TRUE(aim->IsVisible());
    board->ExecuteAction(nullptr, 72, 32, 0, 0, "");
    EXPECT_FALSE(aim->IsVisible());

    board->ExecuteAction(nullptr, 267, 1250, 0, 0, "");
    EXPECT_TRUE(score->IsVisible());

    board->ExecuteAction(nullptr, 273, 1000, 0, 0, "");
    EXPECT_EQ(bar->GetTotal(), 1000);
    EXPECT_FALSE(bar->IsVisible());
    board->ExecuteAction(nullptr, 270, 0, 0, 0, "");
    EXPECT_TRUE(bar->IsVisible());
    widgets.Update(400);
    board->ExecuteAction(nullptr, 278, 150, 0, 0, "");
    EXPECT_EQ(bar->GetRemaining(), 750);
    board->ExecuteAction(nullptr, 277, 1, 0, 0, "");
    EXPECT_TRUE(bar->IsWrapping());
    board->ExecuteAction(nullptr, 271, 0, 0, 0, "");
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(bar->GetRemaining(), 0);

    board->ExecuteAction(nullptr, 274, -1, 0, 0, "");
    EXPECT_TRUE(counter->IsVisible());
    EXPECT_EQ(counter->GetLives(), 3);
    EXPECT_EQ(counter->GetLost(), 0);
    board->ExecuteAction(nullptr, 275, 0, 0, 0, "");
    EXPECT_FALSE(counter->IsVisible());

    RemoveHudCombatHooks();
    objects.DestroyAllObjects();
    objects.FlushDeadObjects();
}
