// The hero's node table: the state class of each node type 13 to 61. A
// type whose behaviour is not written yet gets the base its family shares
// (the air, fight or steering base, or the plain hero state), so the graph
// binds and its transitions run; its row names the class it becomes.
#include <array>

#include "air_states.h"
// Docks, catapult and the boss-fight movement.
#include "boss_move_states.h"
#include "catapult_states.h"
#include "dock_states.h"
// Web pulls, chases and the quick-time move.
#include "chase_states.h"
#include "fight_special_states.h"
#include "fight_states.h"
#include "ground_states.h"
#include "hero_state.h"
#include "parkour_state.h"
#include "pull_states.h"
#include "swing_launch_states.h"
#include "swing_state.h"
#include "wall_states.h"

namespace {

using StateMaker = std::unique_ptr<CGraphState> (*)(const CGraphNodeData&);

template <typename T>
std::unique_ptr<CGraphState> Make(const CGraphNodeData& node) {
    return std::make_unique<T>(&node);
}

constexpr int32_t kTypeCount = hero_state::kLastType - hero_state::kFirstType + 1;

// Indexed by node type - 13.
constexpr std::array<StateMaker, kTypeCount> kStateMakers = {
    Make<CStateIdle>,          // 13 CStateIdle
    Make<CStateGround>,        // 14 CStateGround
    Make<CStateWalkRunDash>,   // 15 CStateWalkRunDash
    Make<CStateTurnBack>,      // 16 CStateTurnBack
    Make<CStatePreSwing>,      // 17 CStatePreSwing
    Make<CStateLineJump>,      // 18 CStateLineJump
    Make<CStateSwing>,         // 19 CStateSwing
    Make<CStateSwingOut>,      // 20 CStateSwingOut
    Make<CStateStraightUp>,    // 21 CStateStraightUp
    Make<CStateGrappleLaunch>,     // 22
    Make<CStateGrappleFly>,        // 23
    Make<CStateCrouch>,            // 24
    Make<CStateGrappleHandOver>,   // 25
    Make<CStateWallRun>,       // 26 CStateWallRun
    Make<CStateWallTurn>,      // 27 CStateWallTurn
    Make<CStateWallToRoof>,    // 28 CStateWallToRoof
    Make<CStateWallJumpOver>,  // 29 CStateWallJumpOver
    Make<CStateWallHold>,      // 30 CStateWallHold
    Make<CStateWallRelease>,   // 31 CStateWallRelease
    Make<CStateFall>,          // 32 CStateFall
    Make<CStateParkour>,       // 33 CStateParkour
    // Web pulls, chases and the quick-time move.
    Make<CStateWebPull>,       // 34 CStateWebPull
    Make<CStateWebPullLoop>,   // 35 CStateWebPullLoop
    Make<CStateWalkToLaunch>,      // 36
    Make<CStateCatapultReady>,     // 37
    Make<CStateCatapultLaunch>,    // 38
    Make<CStateFightBase>,     // 39 CStateFightBase
    Make<CStateSpecialSkillAttack>,  // 40
    Make<CStateFightCleanup>,  // 41 CStateFightCleanup
    Make<CStateFightAdvance>,  // 42 CStateFightAdvance
    Make<CStateFightPadMove>,  // 43 CStateFightPadMove
    Make<CStateTwistAttack>,   // 44 CStateTwistAttack
    Make<CStateFinishMove>,    // 45 CStateFinishMove
    Make<CStateRunShoot>,          // 46
    Make<CStateFightWalkRun>,      // 47
    Make<CStateFightWait>,     // 48 CStateFightWait
    Make<CStateDodgeCounter>,  // 49 CStateDodgeCounter
    Make<CStateHurtReact>,     // 50 CStateHurtReact
    Make<CStateRollSwitch>,    // 51 CStateRollSwitch
    Make<CStateCharge>,        // 52 CStateCharge
    Make<CStateAvoidCounter>,  // 53 CStateAvoidCounter
    Make<CStateChaseClimb>,    // 54 CStateChaseClimb
    Make<CStateChaseJump>,     // 55 CStateChaseJump
    Make<CStateChaseRun>,      // 56 CStateChaseRun
    Make<CStateQte>,           // 57 CStateQte
    Make<CStateSteerDrift>,        // 58
    Make<CStateSteerPad>,          // 59
    Make<CStateFallRotate>,    // 60 CStateFallRotate
    Make<CStateCombatFlight>,  // 61 CStateCombatFlight
};

}  // namespace

bool IsHeroNodeType(int32_t type) {
    return type >= hero_state::kFirstType && type <= hero_state::kLastType;
}

std::unique_ptr<CGraphState> CreateHeroState(const CGraphNodeData& node) {
    if (!IsHeroNodeType(node.nodeType)) {
        return nullptr;
    }
    return kStateMakers[static_cast<size_t>(node.nodeType - hero_state::kFirstType)](node);
}
