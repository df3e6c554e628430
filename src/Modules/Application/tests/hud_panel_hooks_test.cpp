// The game's side of the HUD panels: the panels' outcomes copied into the
// widget states the graph conditions read, a graph's mail notice becoming a
// queued mail in the action's order, the quick-time values and the boss's
// arrow reaching their panels, and the HUD state's panel calls routed.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "hud_mail.h"
#include "hud_manager.h"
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
