// Player targeting, the skill caster, periodic damage, afterimages and the
// pass-throughs to the animation and combat components.
#include <algorithm>

#include "animation_component.h"
#include "game_object.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"
#include "settings_manager.h"

namespace {

// Used when "MCCombatSettings" lacks the search ranges.
constexpr float kDefaultLandSearchRange = 2000.0f;
// Ranges are in world units and are multiplied by the player state's search range scale before
// use.
constexpr float kDefaultAirSearchRange = 3000.0f;
// A candidate is dropped only this far beyond the search range, so that an
// enemy at the edge does not flicker in and out of the set.
constexpr float kCandidateMargin = 500.0f;
// Inside this share of the scaled range, an object that is already a candidate stays one without a
// sight test: 1500 of 3000 in the air, 1400 of 2000 on the ground.
constexpr float kAirKeepFactor = 0.5f;
constexpr float kGroundKeepFactor = 0.7f;
// Closer than this share of the range, a ground enemy needs no sight test.
constexpr float kNearFactor = 0.1f;
constexpr int32_t kFightableState = 2;
// The caster asks for slots 1 to 6 of the owner's type and then treats the list as finished.
constexpr int32_t kMaxSkills = 6;

// The fallback is loaded before the lookup and the lookup's result is not checked, so a key that
// is not found must leave `value` untouched for the fallback to hold.
float EnemySearchRange(const char* key, float fallback) {
    float value = fallback;
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetFloat("CombatInfo", FixedString128(key), value,
                           FixedString128("MCCombatSettings"));
    }
    return value;
}

}  // namespace

// The absolute position of the model's root bone, or the object's position
// when the model has none.
Vec3 RootBoneWorldPoint(const CGameObject& object) {
    if (object.sceneNode != nullptr) {
        const SceneNodeRef bone = vertix::scene::findNodeByName(object.sceneNode.get(), "Bip001");
        if (bone != nullptr) {
            return bone->getAbsoluteMatrix().getTranslation();
        }
    }
    return object.position;
}

// Runs the cheap state checks first, then distance, and the collision query last. The distance
// limits depend on `playerCandidate`, so the same enemy at the same spot can pass as a candidate
// and fail as a newcomer.
bool CGameObject::IsTargetableByPlayer() {
    CGameObject* player = Player();
    const ObjectServices& services = Services();
    if (combat == nullptr || IsPlayer() || !IsEnemy() || !IsVisible() || player == nullptr ||
        services.player == nullptr) {
        return false;
    }
    if (combat->state != kFightableState || !HasFlags(object_flags::kPlayerTarget)) {
        return false;
    }
    if (aliveOnlyTargeting != 0 && combat->GetCombatValue() <= 0) {
        return false;
    }
    IPlayerState& state = *services.player;
    // The target the player has locked skips both the distance and the sight test, so a lock
    // survives range and cover.
    if (player->combat != nullptr && player->combat->GetTarget() == this &&
        state.IsTargetLocked()) {
        return true;
    }
    const float d = player->position.getDistanceFrom(position);
    const bool airborne = combat->airborne != 0;
    const float range = airborne
                            ? EnemySearchRange("AirEnemySearchRange", kDefaultAirSearchRange)
                            : EnemySearchRange("LandEnemySearchRange", kDefaultLandSearchRange);
    const float scale = state.SearchRangeScale();
    // With the default ground range of 2000 and a scale of 1, a newcomer must come within 2000,
    // while a candidate is dropped only beyond 2500. Losing a candidate also clears the player's
    // enemies-near state, which rejecting a newcomer leaves alone.
    if (playerCandidate != 0) {
        if (d > scale * (range + kCandidateMargin)) {
            state.SetEnemiesNear(false);
            return false;
        }
        if (airborne && d < scale * range * kAirKeepFactor) {
            return true;
        }
        if (!airborne && d < range * kGroundKeepFactor * scale) {
            return true;
        }
    } else {
        if (d > scale * range) {
            return false;
        }
        // Only ground newcomers get this shortcut, below 200 of 2000; an airborne newcomer goes on
        // to the sight test at any distance.
        if (!airborne && d < range * kNearFactor * scale) {
            return true;
        }
    }
    // Without a collision service, being in range is enough.
    if (services.collision == nullptr) {
        return true;
    }
    // The segment runs between the two root bones and leaves out both objects' own collision
    // bodies, which would otherwise block the view at its ends. Any other hit counts as cover.
    if (services.collision->SegmentHitsIgnoring(
            RootBoneWorldPoint(*this), RootBoneWorldPoint(*player),
            motion != nullptr ? motion->group : 0, motion != nullptr ? motion->mask : 0,
            motion != nullptr ? motion->GetCollisionObject() : nullptr,
            player->motion != nullptr ? player->motion->GetCollisionObject() : nullptr)) {
        if (playerCandidate != 0) {
            state.SetEnemiesNear(false);
        }
        return false;
    }
    return true;
}

// Alternates between an idle wait and a pass through the skill list, where each skill is cast once
// its own delay has run down.
void CSkillCaster::Update(int32_t dt) {
    if (enabled == 0) {
        return;
    }
    if (running == 0) {
        idleElapsed += dt;
        if (idleElapsed < idleWait) {
            return;
        }
        // Each pass starts again from the first slot. If NextSkill finds nothing there, it has
        // already reset the idle time and the whole wait begins anew.
        countdown = 0;
        skillIndex = 0;
        skillId = 0;
        running = 0;
        NextSkill();
        if (running == 0) {
            return;
        }
    }
    // A skill fetched just above loses this frame's time too, so one with a delay no longer than
    // `dt` is cast in the same call.
    countdown -= dt;
    if (countdown > 0) {
        return;
    }
    if (owner->combat != nullptr) {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        CGameObject* target =
            manager != nullptr ? manager->ResolveObjectRef(owner, object_ref::kPlayer) : nullptr;
        owner->combat->CastSkill(skillId, target, Vec3());
    }
    // Runs even when the owner has no combat component, so the list still advances and ends.
    NextSkill();
}

void CSkillCaster::NextSkill() {
    const ISkillTables* skills = CGameObject::Services().skills;
    int32_t delay = 0;
    int32_t id = 0;
    // `skillIndex` counts the slots already taken and the table is asked for the next one, so
    // index 0 reads slot 1.
    if (skills != nullptr && skillIndex < kMaxSkills &&
        skills->GetSkill(owner->typeId, skillIndex + 1, delay, id)) {
        ++skillIndex;
        countdown = delay;
        skillId = id;
        running = 1;
        return;
    }
    // The list is exhausted: wait idle before starting it again.
    running = 0;
    idleElapsed = 0;
}

void CGameObject::UpdatePeriodicDamage(int32_t dt) {
    if (periodicDamageEnabled == 0) {
        return;
    }
    // The hit falls on the first call that finds the countdown below zero; exactly zero still
    // waits. With a period of 1000 and steps of 33, the call that hits leaves 967, thirty more
    // calls bring it to -23, and the one after hits again.
    if (periodicDamageCountdown < 0) {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        CGameObject* target =
            manager != nullptr ? manager->ResolveObjectRef(this, periodicDamageTarget) : nullptr;
        if (target != nullptr) {
            if (target->combat != nullptr) {
                target->combat->AddHp(-periodicDamageAmount);
            }
            HitRecord hit;
            hit.damage = periodicDamageAmount;
            hit.attackerId = id;
            target->ReceiveHit(hit);
        }
        // The period restarts even if the target could not be resolved, so a missing target is
        // looked up again only once per period.
        periodicDamageCountdown = periodicDamagePeriod;
    }
    periodicDamageCountdown -= dt;
}

void CGameObject::UpdateTimedNodes(int32_t dt) {
    const ObjectServices& services = Services();
    const int64_t now = services.virtualTimeMs != nullptr ? services.virtualTimeMs() : 0;
    for (auto it = afterimages.begin(); it != afterimages.end();) {
        // An afterimage lives through its expiry millisecond and goes on the first update after
        // it. Its node leaves the scene before the entry is erased, and `erase` supplies the next
        // valid iterator.
        if (it->expiresAtMs < now) {
            if (it->node != nullptr) {
                it->node->remove();
            }
            it = afterimages.erase(it);
        } else {
            ++it;
        }
    }
    if (afterimageTimerOn != 0) {
        afterimageElapsed += dt;
        if (afterimageElapsed >= afterimagePeriod) {
            // Time beyond the period is dropped, so at most one afterimage is spawned per update,
            // however long the frame.
            afterimageElapsed = 0;
            SpawnAfterimage(afterimageParam1, afterimageParam2, afterimageParam3);
        }
    }
}

void CGameObject::SpawnGhost(const std::string&) {}

void CGameObject::PlayAnimation(const std::string& name, bool loop, bool restart, int32_t value) {
    if (animation != nullptr) {
        animation->Play(name, loop, restart, value);
    }
}

// An object without an animation component answers false here, so waiting for its animation to end
// would not finish.
bool CGameObject::IsAnimationDone() {
    return animation != nullptr && animation->IsAnimationDone();
}

void CGameObject::SetAnimationSpeed(float speed) {
    if (animation != nullptr) {
        animation->SetSpeed(speed);
    }
}

int32_t CGameObject::GetTimeInClip() const {
    return animation != nullptr ? animation->GetTimeInClip() : 0;
}

int32_t CGameObject::GetClipDuration() const {
    return animation != nullptr ? animation->GetClipDuration() : 0;
}

bool CGameObject::IsAnimationLooping() const {
    return animation != nullptr && animation->IsLooping();
}

// The empty name also matters to sounds: PlaySound stores this result as the binding, and
// UpdateObjectSounds treats an empty binding as not tied to any clip.
std::string CGameObject::GetCurrentAnimationName() const {
    return animation != nullptr ? animation->GetCurrentAnimationName() : std::string();
}

int32_t CGameObject::GetCombatValue() const {
    return combat != nullptr ? combat->GetCombatValue() : 0;
}
