// The behaviour-graph conditions and actions by which an enemy finds the
// hero, engages and takes its place in its target's formation: the ids the
// enemy answers itself before the base object sees them.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle_form.h"
#include "combat.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "quest_service.h"

namespace {

namespace enemy_condition {
// Ids that EvaluateCondition answers itself. A number listed here hides the same number in
// AnswerFightCondition and in the base object, because the switch returns before either of them is
// asked.
constexpr int32_t kEngageRole = 138;
constexpr int32_t kHoldsToken = 139;
constexpr int32_t kAssistRole = 141;
constexpr int32_t kBattleRole = 142;
constexpr int32_t kHoldRole = 144;
constexpr int32_t kMoveState = 149;
constexpr int32_t kOnMainPoint = 153;
constexpr int32_t kHeroDetected = 166;
// Reads the flag that Engage sets, whereas kEngageRole compares the battle role. The two change
// independently of each other.
constexpr int32_t kEngaged = 173;
}  // namespace enemy_condition

namespace enemy_action {
// Ids that ExecuteAction carries out itself; like the conditions, they take precedence over
// RunFightAction and the base object.
constexpr int32_t kJoinFormation = 170;
constexpr int32_t kLeaveFormation = 171;
constexpr int32_t kSetBattleRole = 176;
constexpr int32_t kTargetHero = 178;
constexpr int32_t kTakeKeyPoint = 185;
constexpr int32_t kReleaseKeyPoint = 186;
constexpr int32_t kStepToNeighbour = 189;
constexpr int32_t kPreviousMoveStateClear = 205;
constexpr int32_t kSetMoveState = 207;
constexpr int32_t kEngage = 557;
}  // namespace enemy_action

// Null while there is no object manager as well as when it has no player, so callers test only the
// result.
CGameObject* FormationHero() {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    return objects != nullptr ? objects->GetPlayer() : nullptr;
}

// Height is left out, so that callers can judge it against a limit of its own: (0, 0, 0) and (3,
// 4, 50) are 5 apart.
float PlanarDistance(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

// The formation belongs to the target, not to this enemy. Null means no combat part, no target, a
// formation of another type or, with create false, none made yet; callers must therefore test the
// result even when they ask for creation.
CBattleForm* CEnemy::TargetFormation(bool create) {
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    if (target == nullptr) {
        return nullptr;
    }
    if (target->formation == nullptr) {
        if (!create) {
            return nullptr;
        }
        target->formation = std::make_unique<CBattleForm>();
        target->formation->Init(target);
    }
    return dynamic_cast<CBattleForm*>(target->formation.get());
}

// The detection zone is an upright cylinder around the enemy. The enemy's own range and height win
// when they are at least 1; otherwise each falls back separately to the record. With detectRange
// 0, detectHeight 150 and a record range of 800, the zone is 800 wide and 150 high.
bool CEnemy::IsHeroDetected() const {
    const CGameObject* hero = FormationHero();
    if (hero == nullptr) {
        return false;
    }
    float range = static_cast<float>(detectRange);
    float height = static_cast<float>(detectHeight);
    if (record != nullptr) {
        if (detectRange < 1) {
            range = static_cast<float>(record->Int(enemy_field::kDetectRange));
        }
        if (detectHeight < 1) {
            height = static_cast<float>(record->Int(enemy_field::kDetectHeight));
        }
    }
    // The range is inclusive and the height is not: with 500 and 200, a hero 300 and 400 away
    // along the two axes is seen when 199 higher, but not when 200 higher.
    return PlanarDistance(position, hero->position) <= range &&
           std::fabs(position.z - hero->position.z) < height;
}

// Takes one of three ways. A boss only sets its target. An enemy that holds the token or is
// engaged with its group joins the hero's formation but keeps its current target. Any other enemy
// leaves its old formation, targets the hero and takes a key point there.
void CEnemy::TargetHero() {
    CGameObject* hero = FormationHero();
    if (hero == nullptr || combat == nullptr) {
        return;
    }
    if (IsBoss()) {
        combat->SetTarget(hero);
        return;
    }
    const bool holdsToken =
        battleRole == battle_role::kAttack || battleRole == battle_role::kAttackDisplaced;
    if ((stateFlags & enemy_state::kGroupEngaged) != 0 || holdsToken) {
        // Reads the hero's formation directly, because TargetFormation would look up the current
        // target, which may be someone else. If the hero has no formation yet, none is made here.
        if (auto* form = dynamic_cast<CBattleForm*>(hero->formation.get())) {
            form->AddMember(id);
        }
        return;
    }
    // Must run before SetTarget: afterwards the old target can no longer be reached through
    // combat, and its formation would keep this id. Key points exist only in CBattleForm, hence
    // the cast for the second release.
    if (CGameObject* old = combat->GetTarget(); old != nullptr && old->formation != nullptr) {
        old->formation->RemoveMember(id);
        if (auto* oldForm = dynamic_cast<CBattleForm*>(old->formation.get())) {
            oldForm->ReleaseKeyPoint(id);
        }
    }
    combat->SetTarget(hero);
    // TargetFormation works from combat's target, so this comes after SetTarget.
    if (CBattleForm* form = TargetFormation(true)) {
        form->TakeKeyPoint(id);
    }
}

// The first call, whether on or off, records where the enemy stands as its home; later calls leave
// it alone. CStateEnemyRush uses that place as the end of some rushes.
void CEnemy::Engage(bool on) {
    engaged = on ? 1 : 0;
    if (!homeRecorded) {
        homeRecorded = true;
        homePosition = position;
    }
    const int32_t now = Services().quests != nullptr ? Services().quests->chapter : 0;
    // Hit points and guard points are worked out again only when the chapter differs from the one
    // last applied, so engaging again within a chapter does not refill them here. Without a quest
    // service the chapter counts as 0.
    if (now != chapter) {
        chapter = now;
        ApplyHitPoints();
        const EnemyDataTables* tables = EnemyDataTables::Instance();
        if (record != nullptr && tables != nullptr) {
            guardPoints = tables->ScaleGuardPoints(*record, chapter);
        }
    }
    EngageBoss();
}

void CEnemy::WalkToDestination(int32_t dt, float speed) {
    // Only these other states mean that the enemy has been sent to moveDestination; in the two
    // excluded ones its speed is left to whoever else sets it.
    const bool sent = keyPointMoveState != key_point_move::kNone &&
                      keyPointMoveState != key_point_move::kOwnMovement;
    Vec3 to = moveDestination - position;
    to.z = 0.0f;
    const float left = to.getLength();
    // A frame without time moves nothing, and the speed limit below divides by dt.
    if (dt <= 0) {
        return;
    }
    // A finishing move placed the enemy at the hero's hands: walking on to
    // its key point would take it out of reach of the move's next blow.
    const auto* hero = dynamic_cast<const CMainCharacter*>(Player());
    if (hero != nullptr && hero->HoldsInFinisher(*this)) {
        if (motion != nullptr) {
            motion->SetSpeed(0.0f);
        }
        return;
    }
    // A body moves through its motion, which the physics step carries out;
    // the speed is cut so that the step ends on the destination.
    if (motion != nullptr) {
        // Less than one unit counts as arrived, which also keeps the division by left away from
        // zero.
        if (!sent || left < 1.0f) {
            if (sent) {
                motion->SetSpeed(0.0f);
            }
            return;
        }
        motion->SetDirection(to / left);
        // Speed is in units per second and dt in milliseconds. With 5 units left and dt 20 the
        // limit is 250, so a speed of 300 is cut to 250, which covers exactly 5 units in the
        // frame.
        motion->SetSpeed(std::min(speed, left * 1000.0f / static_cast<float>(dt)));
        return;
    }
    if (!sent) {
        return;
    }
    const float step = speed * static_cast<float>(dt) * 0.001f;
    // Without a motion the position is set directly. At speed 300 and dt 20 the step is 6: with 5
    // left the enemy lands on the destination, with 30 left it covers a fifth of the way. Its own
    // height is kept in both cases.
    if (left <= step) {
        SetPosition(Vec3(moveDestination.x, moveDestination.y, position.z));
        return;
    }
    SetPosition(position + to * (step / left));
}

int32_t CEnemy::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                  const std::vector<CVariant>& arguments) {
    using namespace enemy_condition;
    switch (conditionId) {
        case kEngageRole:
            return battleRole == battle_role::kEngage ? 1 : 0;
        case kHoldsToken:
            return battleRole == battle_role::kAttack || battleRole == battle_role::kAttackDisplaced
                       ? 1
                       : 0;
        case kAssistRole:
            return battleRole == battle_role::kAssist ? 1 : 0;
        case kBattleRole:
            return battleRole;
        case kHoldRole:
            return battleRole == battle_role::kHold ? 1 : 0;
        case kMoveState:
            return keyPointMoveState;
        // Asks with create false, so that evaluating a condition never adds a formation to the
        // target.
        case kOnMainPoint: {
            const CBattleForm* form = TargetFormation(false);
            return form != nullptr && form->IsOnMainPoint(id) ? 1 : 0;
        }
        case kHeroDetected:
            return IsHeroDetected() ? 1 : 0;
        case kEngaged:
            return engaged != 0 ? 1 : 0;
        default: {
            // The fight's own ids (enemy_conditions.cpp).
            int32_t result = 0;
            if (AnswerFightCondition(conditionId, arguments, result)) {
                return result;
            }
            return CGameObject::EvaluateCondition(state, conditionId, arguments);
        }
    }
}

void CEnemy::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                           int32_t param3, const std::string& text) {
    using namespace enemy_action;
    switch (actionId) {
        case kJoinFormation:
            if (CBattleForm* form = TargetFormation(true)) {
                form->AddMember(id);
            }
            return;
        case kLeaveFormation:
            if (CBattleForm* form = TargetFormation(false)) {
                form->RemoveMember(id);
            }
            return;
        case kSetBattleRole:
            // A value outside the range from kHold to kEngage is ignored and the present role
            // stays.
            if (param1 >= battle_role::kHold && param1 <= battle_role::kEngage) {
                battleRole = param1;
            }
            return;
        case kTargetHero:
            TargetHero();
            return;
        case kTakeKeyPoint:
            if (CBattleForm* form = TargetFormation(true)) {
                form->TakeKeyPoint(id);
            }
            return;
        case kReleaseKeyPoint:
            if (CBattleForm* form = TargetFormation(false)) {
                form->ReleaseKeyPoint(id);
            }
            return;
        case kStepToNeighbour:
            // Stepping, releasing and leaving do not create a formation: in a new one this enemy
            // would have no place to give up or step from.
            if (CBattleForm* form = TargetFormation(false)) {
                form->StepToNeighbourPoint(id, previousMoveState);
            }
            return;
        case kPreviousMoveStateClear:
            previousMoveState = 0;
            return;
        case kSetMoveState:
            SetKeyPointMoveState(param1);
            return;
        case kEngage:
            // Zero and negative parameters disengage.
            Engage(param1 > 0);
            return;
        default:
            // The fight's own ids (enemy_conditions.cpp).
            if (RunFightAction(actionId, param1, param2, param3, text)) {
                return;
            }
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}
