// The enemy group: one combatant a crowd of enemies fights, with its own
// formation, a target chosen among the crowd, and hits its graph counts.
#include <cmath>
#include <limits>

#include "battle_form.h"
#include "combat.h"
#include "enemy_objects.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

namespace group_id {
// These ids are what the graph passes to EvaluateCondition and ExecuteAction, so changing a number
// cuts the link with the graph data. The first three are conditions, the others actions.
constexpr int32_t kNewTarget = 465;
constexpr int32_t kTargetDead = 466;
constexpr int32_t kHitCount = 469;
constexpr int32_t kChooseTarget = 648;
constexpr int32_t kHitTarget = 649;
constexpr int32_t kRememberTarget = 650;
constexpr int32_t kFacingOff = 651;
}  // namespace group_id

// The count is reset once the graph has seen two or more hits, so a single
// hit keeps waiting for the next.
constexpr int32_t kHitCountReset = 2;

float GroupFlatDistance(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Unit vector in the ground plane. Two points with the same x and y give the zero vector, since
// normalizing is skipped at length zero.
Vec3 GroupFlatDirection(const Vec3& from, const Vec3& to) {
    Vec3 d(to.x - from.x, to.y - from.y, 0.0f);
    if (d.getLength() > 0.0f) {
        d.normalize();
    }
    return d;
}

// An object without a combat component reports 0, so the checks below treat it as dead and do not
// pick it.
int32_t GroupTargetHp(const CGameObject& object) {
    return object.combat != nullptr ? object.combat->GetCombatValue() : 0;
}

// Clearing takes two forms: a full character combat is given the id -1, a plain one a null
// pointer. The dynamic_cast also copes with a group that has no combat yet, in which case nothing
// happens.
void SetGroupTarget(CGameObject& group, CGameObject* target) {
    if (auto* full = dynamic_cast<CCharacterCombat*>(group.combat.get())) {
        if (target != nullptr) {
            full->SetTarget(target);
        } else {
            full->SetTarget(-1);
        }
    } else if (group.combat != nullptr) {
        group.combat->SetTarget(target);
    }
}

// Returns -1 for no target, the same value rememberedTargetId uses for "nothing remembered", so
// the result can be stored there directly.
int32_t GroupTargetId(const CGameObject& group) {
    const CGameObject* target = group.combat != nullptr ? group.combat->GetTarget() : nullptr;
    return target != nullptr ? target->id : -1;
}

}  // namespace

CEnemyGroup::CEnemyGroup(int32_t typeId) : CGameObject(typeId) {}

void CEnemyGroup::Init() {
    // The battle form is stored in formation before the base Init runs, so the group already has
    // one by then. ChooseTarget and MarkTargetMember later read the crowd from it.
    auto form = std::make_unique<CBattleForm>();
    form->Init(this);
    formation = std::move(form);
    CGameObject::Init();
}

void CEnemyGroup::Update(int32_t dt) {
    // With facing switched off or no target, the current heading is written back, so the group
    // keeps looking where it did. Otherwise it turns to the target each update, before the base
    // update runs.
    Vec3 facing = GetPlanarHeading();
    if (!facingOff) {
        if (const CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr) {
            facing = GroupFlatDirection(position, target->position);
        }
    }
    SetOrientation(facing, Vec3(0.0f, 0.0f, 1.0f), 0);
    CGameObject::Update(dt);
}

// The group cannot be worn down: each hit refills its hit points to the maximum and leaves its
// trace in hitCount alone, which the graph reads through kHitCount.
void CEnemyGroup::OnHurt(const CHitInfo& /*hit*/) {
    if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
        full->SetHp(full->maxHp);
    } else if (combat != nullptr) {
        combat->SetHitPoints(combat->maxHitPoints);
    }
    ++hitCount;
}

int32_t CEnemyGroup::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                       const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case group_id::kNewTarget:
            // Reading the flag consumes it: after one ChooseTarget that found a target, the first
            // query returns 1 and the next returns 0.
            if (newTarget != 0) {
                newTarget = 0;
                return 1;
            }
            return 0;
        case group_id::kTargetDead: {
            CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
            // No target is not the same as a dead one: it answers 0. A dead target is dropped here
            // together with the remembered id, so the next ChooseTarget cannot bring it back, and
            // a repeated query answers 0.
            if (target == nullptr || GroupTargetHp(*target) > 0) {
                return 0;
            }
            rememberedTargetId = -1;
            SetGroupTarget(*this, nullptr);
            return 1;
        }
        case group_id::kHitCount: {
            // The count is copied before the reset so the graph still sees it. One hit returns 1
            // on every query; after a second hit the query returns 2 and the one after that
            // returns 0.
            const int32_t count = hitCount;
            if (count >= kHitCountReset) {
                hitCount = 0;
            }
            return count;
        }
        default:
            return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }
}

void CEnemyGroup::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case group_id::kChooseTarget:
            ChooseTarget();
            return;
        case group_id::kHitTarget:
            HitTarget();
            return;
        case group_id::kRememberTarget:
            // Stores an id rather than a pointer, so the object may disappear before ChooseTarget
            // looks it up again. Without a target this stores -1, which forgets any earlier one.
            rememberedTargetId = GroupTargetId(*this);
            return;
        case group_id::kFacingOff:
            facingOff = param1 > 0;
            // The group turns around whichever way the switch goes. With facing off the reversed
            // heading lasts, because Update writes the current heading back; with facing on, the
            // next Update turns it to its target again.
            SetOrientation(-GetPlanarHeading(), Vec3(0.0f, 0.0f, 1.0f), 0);
            return;
        default:
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

// Picks in three stages: the remembered target, then the nearest living attacker in the group's
// own formation, then the nearest other living enemy around it. If all three fail, the target is
// cleared.
void CEnemyGroup::ChooseTarget() {
    std::vector<CGameObject*> members;
    if (formation != nullptr) {
        formation->GetAttackers(members);
    }
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CGameObject* remembered = objects != nullptr && rememberedTargetId >= 0
                                  ? objects->GetObject(rememberedTargetId)
                                  : nullptr;
    // A remembered id serves one choice, even if its object is gone. In that case the normal
    // search below takes over.
    rememberedTargetId = -1;
    if (remembered != nullptr) {
        // A remembered target comes back whatever its state or distance.
        SetGroupTarget(*this, remembered);
    } else {
        CGameObject* chosen = nullptr;
        float best = std::numeric_limits<float>::max();
        for (CGameObject* member : members) {
            const float d = GroupFlatDistance(position, member->position);
            // Strictly nearer: on a tie the earlier member stays.
            if (d < kMemberReach && std::fabs(member->position.z - position.z) <= kMemberHeight &&
                GroupTargetHp(*member) > 0 && d < best) {
                best = d;
                chosen = member;
            }
        }
        if (chosen == nullptr && objects != nullptr) {
            const CQueryWithinRadius2D within(position, kMemberReach);
            const CObjectQuery* const predicates[] = {&within};
            std::vector<CGameObject*> found;
            objects->FindObjects(found, predicates, 1, nullptr,
                                 std::numeric_limits<int32_t>::max());
            // The hero's current target is looked up so that the fallback search can pass it over.
            // HitTarget holds back from that enemy too, so picking it would leave the group idle.
            const CGameObject* hero = objects->GetPlayer();
            const CGameObject* heroTarget =
                hero != nullptr && hero->combat != nullptr ? hero->combat->GetTarget() : nullptr;
            float bound = 999999.0f;
            for (CGameObject* object : found) {
                if (object == this || dynamic_cast<CEnemy*>(object) == nullptr ||
                    object->combat == nullptr || GroupTargetHp(*object) <= 0 ||
                    object == heroTarget || object->combat->busy != 0) {
                    continue;
                }
                const float d = position.getDistanceFrom(object->position);
                // At most as near: on a tie the later object wins.
                if (d <= bound && std::fabs(object->position.z - position.z) < kOtherHeight) {
                    bound = d;
                    chosen = object;
                }
            }
        }
        SetGroupTarget(*this, chosen);
    }
    // Raised for any target, also when the same one was picked again. It must follow
    // SetGroupTarget, as it reads the target back from the combat component.
    newTarget = GroupTargetId(*this) >= 0 ? 1 : 0;
    MarkTargetMember();
}

// Sets kGroupEngaged on the target and takes it from the other attackers in the formation. A
// target from outside the formation is not touched here; CEnemy::OnHurt sets the same flag when an
// enemy switches to a group that hit it.
void CEnemyGroup::MarkTargetMember() {
    std::vector<CGameObject*> members;
    if (formation != nullptr) {
        formation->GetAttackers(members);
    }
    const CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    for (CGameObject* member : members) {
        if (auto* enemy = dynamic_cast<CEnemy*>(member)) {
            enemy->stateFlags = member == target ? enemy->stateFlags | enemy_state::kGroupEngaged
                                                 : enemy->stateFlags & ~enemy_state::kGroupEngaged;
        }
    }
}

int32_t CEnemyGroup::HitTarget() {
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    const CGameObject* hero = Player();
    if (target == nullptr) {
        return -1;
    }
    // The hero fights that one already: the group holds its blow, and says
    // so rather than reporting a hit that never happened.
    if (hero != nullptr && hero->combat != nullptr && hero->combat->GetTarget() == target) {
        return -1;
    }
    // The blow carries no damage and no knock-back distance, but it names the group as attacker,
    // which is what lets CEnemy::OnHurt turn the struck enemy towards the group.
    CHitInfo hit;
    hit.category = 3;
    hit.kind = hit_kind::kAttack;
    hit.damage = 0.0f;
    hit.targetId = target->id;
    hit.singleTarget = 1;
    hit.attackerId = id;
    // combat needs no null check here, because a target was read from it above.
    hit.team = combat->state;
    hit.hurtDistance = 0.0f;
    hit.reactionCode = 0;
    hit.position = position;
    hit.direction = GetPlanarHeading();
    SetOrientation(GroupFlatDirection(position, target->position), Vec3(0.0f, 0.0f, 1.0f), 0);
    if (motion != nullptr) {
        motion->SetVelocity(Vec3(0.0f, 0.0f, 0.0f));
    }
    if (target->combat != nullptr) {
        target->combat->ApplyHit(hit);
    }
    return 0;
}
