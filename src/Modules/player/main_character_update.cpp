// The hero's frame and the states its graph makes. The update runs the
// steps of the hero's frame in their order; those whose owners do not exist
// yet (the low-health warning, the enemy-found effect, the combat button,
// the instant dock) keep their places as comments.
#include <algorithm>

#include "combat.h"
#include "graph_instance.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_manager.h"
#include "states/ground_states.h"
#include "states/hero_state.h"
#include "states/swing_launch_states.h"

namespace {

constexpr int32_t kJumpButton = 11;
constexpr float kTrackedObjectRange = 300.0f;
// The pad counts toward a dash only when pushed this far.
constexpr float kDashDeflection = 0.9f;

}  // namespace

std::unique_ptr<CGraphState> CMainCharacter::CreateState(const CGraphNodeData& node) {
    if (IsHeroNodeType(node.nodeType)) {
        return CreateHeroState(node);
    }
    return CGameObject::CreateState(node);
}

int32_t CMainCharacter::CurrentLeafType() const {
    return graph != nullptr ? graph->GetCurrentLeafType() : -1;
}

void CMainCharacter::OnAnimationEvent(const std::string& name) {
    if (name == "swingstart" && graph != nullptr) {
        if (auto* preSwing = dynamic_cast<CStatePreSwing*>(graph->GetCurrentLeafState())) {
            preSwing->SignalStart();
        }
    }
    CGameObject::OnAnimationEvent(name);
}

bool CMainCharacter::IsOnGroundState() const {
    const int32_t type = CurrentLeafType();
    return type >= hero_state::kIdle && type <= hero_state::kTurnBack;
}

Vec3 CMainCharacter::GetFacingTarget() const {
    return blendDuration > 0 ? blendTargetForward : forward;
}

void CMainCharacter::Update(int32_t dt) {
    // 1.
    if (screenTouch != nullptr) {
        screenTouch->Update(dt);
    }
    // 2. Nothing else runs, not even the base update.
    if (logicSuspended) {
        return;
    }
    // 3 to 5: the low-health warning, the consumable buttons and the
    // low-health time come with the HUD's widgets.

    // The move pad's dash hold time, before the graph reads it.
    const HeroMovePad pad = HeroMovePad::Read(*this);
    if (pad.Exists() && pad.touched && pad.strength >= kDashDeflection &&
        CurrentLeafType() == hero_state::kWalkRunDash) {
        movePadHeldMs += dt;
    } else {
        movePadHeldMs = 0;
    }
    // 6. Exactly 300 units away keeps the object.
    if (trackedObjectId != -1) {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        const CGameObject* tracked =
            manager != nullptr ? manager->GetObject(trackedObjectId) : nullptr;
        if (tracked == nullptr || GetDistanceTo(*tracked) > kTrackedObjectRange) {
            trackedObjectId = -1;
        }
    }
    // 7.
    toWallDist = HeroSettingFloat("OnWall", "ToWallDist");
    // 8: the enemy-found effect comes with the fights.
    // 9.
    CGameObject::Update(dt);
    // 10: combat by the attack button comes with the fights.
    // 11.
    UpdateItemEffects(dt);
    // 12 to 14: the item-8 shield, the instant dock and regeneration come
    // with their owners.
    // 15.
    if ((stateFlags & 0x1u) != 0) {
        battleStats.battleTimeMs += dt;
    }
    // 16 to 18: the sense icons, the aim reticle and the target marker come
    // with the fights.
    // 19.
    afterSwingTimeMs = std::max(afterSwingTimeMs - dt, 0);
    grappleBusyMs = std::max(grappleBusyMs - dt, 0);
    // 20. A chain of swings lasts while the jump button stays down.
    const CControlBtn* jump = GetIngameHudControlBtn(kJumpButton);
    if (jump == nullptr || jump->isDown == 0 || jump->active == 0) {
        swingChain = false;
    }
    // 21. The travel statistics also count the time on a wall, which the
    // wall run reads.
    UpdateSpeedEffects();
    UpdateTravelStats(dt);
    // 22. Touch positions last one frame.
    if (touchEndedPos[0] != 0 || touchEndedPos[1] != 0) {
        touchEndedPos[0] = touchEndedPos[1] = 0;
    }
    if (touchBeganPos[0] != 0 || touchBeganPos[1] != 0) {
        touchBeganPos[0] = touchBeganPos[1] = 0;
    }
    // 23.
    ApplyMovement();
    // 24.
    if (const auto* fighter = dynamic_cast<const CCharacterCombat*>(combat.get())) {
        if (fighter->targetId != -1) {
            lastCombatTargetId = fighter->targetId;
        }
    }
    // 25.
    UpdateCarryLine(dt);
}
