// The guide arrow's game side: the arrow the level makes reads the state
// machine's top state and hands its on-screen target to the HUD's marker
// (widget 20) or reticle (widget 32); the quest manager's guide pins it.
#include <gtest/gtest.h>

#include "game_arrow_services.h"
#include "worlds/game_quest_world.h"
#include "game_state.h"
#include "hud_combat_hooks.h"
#include "hud_combat_marks.h"
#include "hud_manager.h"
#include "object_manager.h"
#include "quest_guide_arrow.h"
#include "quest_manager.h"
#include "state_machine.h"

namespace {

class ArrowTopState final : public CGameState {
public:
    explicit ArrowTopState(int32_t type) : mType(type) {}
    bool IsType(int32_t type) const override { return type == mType; }
    void Update(int32_t) override {}
    void Render() override {}

private:
    int32_t mType;
};

class GameGuideArrow : public ::testing::Test {
protected:
    void SetUp() override {
        hud.CreateWidgets(nullptr);
        // The HUD's widgets find their targets among the game's objects.
        InstallHudCombatHooks();
        InstallGameArrowServices();
    }
    void TearDown() override {
        UninstallGameArrowServices();
        RemoveHudCombatHooks();
        CStateMachine::DestroyGlobal();
        objects.DestroyAllObjects();
        objects.FlushDeadObjects();
    }

    CHudManager hud;
    CGameObjectManager objects;
};

TEST_F(GameGuideArrow, TheArrowReadsTheTopStateAndHandsItsTargetToTheHudsMarkers) {
    IQuestArrowServices& services = CQuestGuideArrow::ArrowServices();
    ASSERT_EQ(&services, &GameArrowServices());
    EXPECT_FALSE(services.IsInGameScreenOnTop()) << "no state yet";
    CStateMachine& machine = CStateMachine::GetGlobal();
    machine.PushState(new ArrowTopState(kStateHud));
    UpdateAllStateMachines(16);
    EXPECT_TRUE(services.IsInGameScreenOnTop());
    machine.PushState(new ArrowTopState(kStateInGameMenu));
    UpdateAllStateMachines(16);
    EXPECT_FALSE(services.IsInGameScreenOnTop()) << "the pause menu covers the play";

    CGameObject* target = objects.CreateObject(65015);
    ASSERT_NE(target, nullptr);
    auto* marker = dynamic_cast<CHudDownArrowWidget*>(hud.GetWidget(20));
    auto* reticle = dynamic_cast<CHudAimWidget*>(hud.GetWidget(32));
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(reticle, nullptr);
    // Kind 1 is the target marker, kind 2 the reticle in its second mode;
    // hiding one leaves the other, and kind 0 reaches neither.
    services.ShowMarker(1, target->id);
    EXPECT_TRUE(services.IsMarkerShowing(1));
    EXPECT_EQ(marker->GetTarget(), target->id);
    EXPECT_FALSE(services.IsMarkerShowing(2));
    services.ShowMarker(2, target->id);
    EXPECT_TRUE(reticle->IsVisible());
    EXPECT_EQ(reticle->GetTarget(), target->id);
    EXPECT_EQ(reticle->GetMode(), 1);
    services.HideMarker(1);
    EXPECT_FALSE(services.IsMarkerShowing(1));
    EXPECT_EQ(marker->GetTarget(), -1);
    EXPECT_TRUE(services.IsMarkerShowing(2));
    services.ShowMarker(0, target->id);
    services.HideMarker(0);
    EXPECT_FALSE(services.IsMarkerShowing(0));
    EXPECT_TRUE(services.IsMarkerShowing(2));
    services.HideMarker(2);
    EXPECT_FALSE(reticle->IsVisible());

    // Without a running application there is no screen and no camera: the
    // arrow's overlay places nothing, and the label calls are safe.
    int32_t width = -1;
    int32_t height = -1;
    services.GetViewportSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(services.GetActiveCamera(), nullptr);
    Vec3 start;
    Vec3 end;
    EXPECT_FALSE(services.ScreenToRay(10, 10, start, end));
    services.ShowLabel("12 m", 10, 20);
    services.HideLabel();
    EXPECT_FALSE(services.IsPopupShowing());
    EXPECT_EQ(services.GetText("UI", "UI_M"), "UI_M");
}

// The level's arrow (type 100000) is the one the quest manager's guide
// pins: a story marker with the target marker, a side mission's with the
// reticle; no marker clears it and hides what it showed.
TEST_F(GameGuideArrow, TheQuestGuidePinsTheLevelsArrowAndClearsIt) {
    CQuestManager quests;
    InstallQuestWorld(quests);
    auto* arrow = dynamic_cast<CQuestGuideArrow*>(objects.CreateObject(CQuestGuideArrow::kTypeId));
    ASSERT_NE(arrow, nullptr);
    ASSERT_EQ(CQuestGuideArrow::GetInstance(), arrow);
    CGameObject* target = objects.CreateObject(65015);
    ASSERT_NE(target, nullptr);
    quests.guideArrow(target->id, false);
    EXPECT_EQ(arrow->pinned, 1);
    EXPECT_EQ(arrow->targetId, target->id);
    EXPECT_EQ(arrow->markerKind, 1);
    quests.guideArrow(target->id, true);
    EXPECT_EQ(arrow->markerKind, 2);
    // The target came on screen: the reticle shows on it, and goes with the
    // pin.
    CQuestGuideArrow::ArrowServices().ShowMarker(2, target->id);
    ASSERT_TRUE(hud.GetWidget(32)->IsVisible());
    quests.guideArrow(-1, false);
    EXPECT_EQ(arrow->pinned, 0);
    EXPECT_EQ(arrow->targetId, -1);
    EXPECT_EQ(arrow->markerKind, 0);
    EXPECT_FALSE(hud.GetWidget(32)->IsVisible());
}

}  // namespace
