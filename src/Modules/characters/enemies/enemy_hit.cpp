// What a hit does to an enemy once its combat component has applied it: the
// early outs, the switch to a new attacker, the line trap and wall seal that
// defeat it, guard and guard break, the hurt row's reaction with its
// knock-back, and the stun. The hurt step of the update runs the reaction to
// its end. Also the level's list of trapped enemies.
#include "enemy_hit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "action_services.h"
#include "animation_component.h"
#include "battle_form.h"
#include "combat.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "game_random.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "progress_service.h"
#include "quest_service.h"
#include "time_scale.h"

// File-local helpers, in a namespace of their own: the library builds its
// sources together.
namespace hit_local {

// The list that currently serves the level, not owned here. It is null while no list exists, which
// SetTrappedListEntry accepts.
CTrappedEnemyList* gTrappedList = nullptr;

constexpr int32_t kShieldEnemy = 150000;
constexpr int32_t kBatonA = 150001;
constexpr int32_t kBatonB = 150011;
constexpr int32_t kShatterAttack = 50;
constexpr int32_t kCounteredAttacks[] = {65, 72};
// Against a raised guard these attacks empty the guard points at once, or, for the baton types,
// take the guard down and weaken the baton effect.
constexpr int32_t kGuardBreakingAttacks[] = {69, 53, 52, 54, 55};
constexpr int32_t kLineTrapSubKind = 5;
constexpr int32_t kWallSealSubKind = 6;
constexpr int32_t kPullSubKind = 3;
// A hurt row with this value in its object-flags column leaves the enemy's flags alone.
constexpr int32_t kNoObjectFlags = 256;
constexpr uint32_t kFlagCombatEnabled = 64;
constexpr uint32_t kFlagTargetable = 128;
constexpr int32_t kMaxLineFlinches = 7;
constexpr int32_t kStunTutorialStep = 63;
constexpr uint32_t kStunTutorialDone = 0x10000;
constexpr float kSealRayLength = 100.0f;
constexpr float kSealLowRayLift = 20.0f;
// The largest difference allowed between the depths at which the top and low rays meet the wall.
// Depths of 60 and 55 pass, 60 and 45 do not.
constexpr float kSealMaxTilt = 10.0f;
constexpr const char* kStrongBaton = "vfx_electric_baton_strong.bdae";
constexpr const char* kWeakBaton = "vfx_electric_baton_weak.bdae";
constexpr const char* kSealedEffectBase = "vfx_ground_fight_enemy_sealed";
constexpr const char* kTrapSound = "ev_sfx_web_trap_impact";

bool IsBatonType(int32_t typeId) {
    return typeId == kBatonA || typeId == kBatonB;
}

template <size_t N>
bool IsOneOf(int32_t value, const int32_t (&set)[N]) {
    for (const int32_t v : set) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

// Full character combat takes the float as it is, while the plain component stores whole numbers,
// so the value goes through TruncateHitValue first. MaxHitPointsOf bridges the same split for
// reading.
void SetHitPointsOf(CCombat& combat, float value) {
    if (auto* full = dynamic_cast<CCharacterCombat*>(&combat)) {
        full->SetHp(value);
    } else {
        combat.SetHitPoints(TruncateHitValue(value));
    }
}

float MaxHitPointsOf(const CCombat& combat) {
    if (const auto* full = dynamic_cast<const CCharacterCombat*>(&combat)) {
        return full->maxHp;
    }
    return static_cast<float>(combat.maxHitPoints);
}

// Gives null for a null object, for one without a formation and for one whose formation is of
// another type, so callers need just one check.
CBattleForm* FormationOf(CGameObject* object) {
    return object != nullptr ? dynamic_cast<CBattleForm*>(object->formation.get()) : nullptr;
}

// The sealed effect in the hero's current suit's style.
std::string SealedEffectName() {
    const IPlayerState* player = CGameObject::Services().player;
    return std::string(kSealedEffectBase) +
           (player != nullptr ? player->SuitEffectSuffix() : std::string()) + ".bdae";
}

void PlaySoundAt(const std::string& name, const Vec3& where, int32_t first, int32_t second) {
    if (IObjectSoundManager* sound = CGameObject::Services().sound) {
        sound->PlaySound(name, where, std::string(), first, second);
    }
}

Vec3 Horizontal(const Vec3& v) {
    return Vec3(v.x, v.y, 0.0f);
}

}  // namespace hit_local

// --- The level's trapped-enemy list ---

CTrappedEnemyList::CTrappedEnemyList() {
    // The newest list takes over as the current one, even if an older list still exists.
    hit_local::gTrappedList = this;
}

CTrappedEnemyList::~CTrappedEnemyList() {
    ids.clear();
    // Unregisters only itself: if a newer list was built before this one is destroyed, the newer
    // one stays current.
    if (hit_local::gTrappedList == this) {
        hit_local::gTrappedList = nullptr;
    }
}

CTrappedEnemyList* CTrappedEnemyList::Instance() {
    return hit_local::gTrappedList;
}

bool CTrappedEnemyList::Contains(int32_t id) const {
    for (const int32_t entry : ids) {
        if (entry == id) {
            return true;
        }
    }
    return false;
}

// The -1 for an empty list cannot be taken for an entry by the caller's check, which pops just
// when the list is full.
int32_t CTrappedEnemyList::PopOldest() {
    if (ids.empty()) {
        return -1;
    }
    const int32_t oldest = ids.front();
    ids.pop_front();
    return oldest;
}

void CEnemy::SetTrappedListEntry(CTrappedEnemyList* list, int32_t enemyId) {
    // An enemy is listed once. A second entry would use up a place and push out another enemy too
    // early.
    if (list == nullptr || list->Contains(enemyId)) {
        return;
    }
    if (list->Count() >= CTrappedEnemyList::kMaxTrapped) {
        // One entry leaves before one is added, so the list stays within kMaxTrapped. The enemy
        // pushed out is merely flagged here; if its object is gone or is no enemy, the cast gives
        // null and the entry is just dropped.
        const int32_t oldest = list->PopOldest();
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        CGameObject* object = objects != nullptr ? objects->GetObject(oldest) : nullptr;
        if (auto* enemy = dynamic_cast<CEnemy*>(object)) {
            enemy->stateFlags |= enemy_state::kPushedFromTrapList;
        }
    }
    list->Append(enemyId);
}

// --- Hints, the strike ---

void CEnemy::ShowShatterHint() {
    // The record names the node the hint is attached to, so an enemy without one shows no hint.
    if (record == nullptr) {
        return;
    }
    AttachEffect("duruduver_combat_enemy_hint_shatter_break_attack", true,
                 record->Text(enemy_field::kPromptNode), false, Vec3());
}


void CEnemy::StrikeTargets() {
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
    }
    auto* full = dynamic_cast<CCharacterCombat*>(combat.get());
    // Only full character combat can strike; with a plain component or none, the strike counts as
    // missed. The result and the animation name are kept together because an attack-result rule
    // asks for both.
    attackConnected = full != nullptr && full->Attack();
    lastAttackAnimation = GetCurrentAnimationName();
}

void CEnemy::StartKnockBackSlide() {
    if (motion == nullptr || animation == nullptr) {
        return;
    }
    // The slide lasts from "movestart" to "moveend" (15 ms more, so that
    // events on one frame still give a finite speed).
    const int32_t span = animation->GetEventTime("moveend") - animation->GetEventTime("movestart");
    // Speeds are distance times 1000 over this time in milliseconds. With "movestart" at 100 and
    // "moveend" at 585, span is 485 and time 500, so a distance of 50 gives speed 100. The tests
    // for span >= -14 keep time at 1 or more, which rules out a division by zero or a backward
    // slide.
    const float time = static_cast<float>(span + 15);
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CGameObject* shover =
        shovingObjectId >= 1 && objects != nullptr ? objects->GetObject(shovingObjectId) : nullptr;
    if (shover != nullptr && shover->position.getDistanceFrom(position) <= 80.0f &&
        shover->motion != nullptr && shover->motion->GetSpeed() > 10.0f && span >= -14) {
        Vec3 away = position - shover->position;
        // A shover that is near and moving takes precedence over the stored knock-back. The enemy
        // slides away from it over a random distance of its own while facing it; in the other case
        // the direction set by OnHurt still applies.
        if (away.getLength() > 0.0f) {
            away.normalize();
        }
        motion->SetDirection(away);
        motion->SetSpeed(static_cast<float>(GameRand() % 100 + 200) * 1000.0f / time);
        FaceDirection(shover->position - position, 0);
    } else if (span >= -14 && knockBackDistance >= 1) {
        motion->SetSpeed(static_cast<float>(knockBackDistance) * 1000.0f / time);
    }
}

// --- The hurt entry ---

void CEnemy::OnHurt(const CHitInfo& hit) {
    // The order of the stages matters. The target switch comes first, so it also happens for hits
    // that are dropped later; line trap and wall seal follow and return by themselves; then come
    // the filters for lying, unrecorded and immune hits. What is left needs a hurt row, goes
    // through the guarded or the unguarded branch, and ends in the shared knock-back and stun
    // part.
    if (combat == nullptr) {
        return;
    }
    // Read once before anything changes, so the trap and seal branches below test the state the
    // enemy had when the hit arrived.
    const bool trapped = (stateFlags & enemy_state::kTrapped) != 0;
    // A trapped enemy that is already defeated takes nothing more.
    if (trapped && HitPoints() <= 0.0f && defeated != 0) {
        return;
    }
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CGameObject* attacker = objects != nullptr ? objects->GetObject(hit.attackerId) : nullptr;

    // Target switch: enemies never make each other switch.
    if (attacker != nullptr && !attacker->IsEnemy() &&
        (stateFlags & enemy_state::kKeepTarget) == 0 && defeated == 0 &&
        (!attacker->IsEnemyGroup() || attacker->HasFlags(hit_local::kFlagCombatEnabled))) {
        // The old target has to be read before SetTarget replaces it, or its formation would keep
        // a key point reserved for an enemy that has left.
        CGameObject* oldTarget = combat->GetTarget();
        if (oldTarget != nullptr && oldTarget->id > 0) {
            if (CBattleForm* form = hit_local::FormationOf(oldTarget)) {
                // Turning from the hero keeps the membership but frees the
                // key point.
                if (oldTarget != Player()) {
                    form->RemoveMember(id);
                }
                form->ReleaseKeyPoint(id);
            }
        }
        combat->SetTarget(attacker);
        // Not every attacker has a battle form. Without one the enemy still changes target but
        // gets no key point.
        if (CBattleForm* form = hit_local::FormationOf(attacker)) {
            form->TakeKeyPoint(id);
        }
        if (attacker->IsEnemyGroup()) {
            stateFlags |= enemy_state::kGroupEngaged;
        }
    }

    // Line trap on the ground.
    if (hit.reactionCode == hit_local::kLineTrapSubKind && !trapped) {
        // The trap defeats outright, whatever the hit's damage: hit points go to zero and defeated
        // is set here, and the return skips the hurt row, knock-back and stun. The flag also keeps
        // a second trap hit from running this again.
        stateFlags |= enemy_state::kTrapped;
        hit_local::SetHitPointsOf(*combat, 0.0f);
        defeated = 1;
        PlayAnimation("combat_hurt_liedown_loop", false, false, 0);
        OnAnimationEvent("S_audio-p-EV_VO_[T][N]_DIE");
        hit_local::PlaySoundAt(hit_local::kTrapSound, position, 1, 1);
        sealedEffect = hit_local::SealedEffectName();
        AttachModelEffect(sealedEffect, true, "Bip001_Footsteps", true, Vec3());
        SetFlags(hit_local::kFlagCombatEnabled, false);
        SetTrappedListEntry(CTrappedEnemyList::Instance(), id);
        if (motion != nullptr) {
            motion->SetSpeed(0.0f);
        }
        // A level below zero means no stun effect is attached, so there is nothing to remove.
        if (stunLevel >= 0) {
            RemoveModelEffect(StunEffectName(stunLevel));
        }
        return;
    }

    // Seal to a wall behind the enemy.
    if (hit.reactionCode == hit_local::kWallSealSubKind && !trapped) {
        // The seal direction runs from the hero to the enemy, whoever the attacker is. Once in
        // this branch each path returns, so a failed seal does not fall back to an ordinary hurt
        // reaction.
        CGameObject* hero = Player();
        if (hero == nullptr) {
            return;
        }
        const Vec3 root = GetRootBonePosition();
        Vec3 away = hit_local::Horizontal(root - hero->GetRootBonePosition());
        // Standing almost on the same spot gives no usable direction for the rays.
        if (away.getLength() < 0.1f) {
            return;
        }
        away.normalize();
        ICollisionWorld* world = Services().collision;
        // Starts as "a test is possible" and turns false at the first ray that fails, which also
        // ends the loop. Without a collision world or a motion component no ray is cast.
        bool sealed = world != nullptr && motion != nullptr;
        CollisionRayHit rays[3];
        const Vec3 starts[3] = {GetTopPosition(), root,
                                position + Vec3(0.0f, 0.0f, hit_local::kSealLowRayLift)};
        float distances[3] = {0.0f, 0.0f, 0.0f};
        // Top, root and low ray must each hit within kSealRayLength, on a surface whose material
        // has the bit of value 2. A wall that covers just the legs or the head therefore does not
        // hold the enemy.
        for (int i = 0; sealed && i < 3; ++i) {
            const Vec3 end = starts[i] + away * hit_local::kSealRayLength;
            sealed = world->RayCast(starts[i], end, motion->group, motion->mask, rays[i],
                                    motion->GetCollisionObject()) &&
                     (rays[i].material & 2) != 0;
            distances[i] = rays[i].point.getDistanceFrom(starts[i]);
        }
        // An upright wall: the top and low rays meet it at nearly one depth.
        if (sealed && std::fabs(distances[0] - distances[2]) < hit_local::kSealMaxTilt) {
            // The middle ray's normal sets the facing, so the enemy lines up with the wall and not
            // with the direction of the shot.
            FaceDirection(rays[1].normal, 0);
            stateFlags |= enemy_state::kTrapped;
            hit_local::SetHitPointsOf(*combat, 0.0f);
            defeated = 1;
            hit_local::PlaySoundAt(hit_local::kTrapSound, position, 1, 1);
            PlayAnimation("combat_hurt_overhit", false, false, 0);
            sealedEffect = hit_local::SealedEffectName();
            AttachModelEffect(sealedEffect, true, "dummy_seal_onwall", true, Vec3());
            SetFlags(hit_local::kFlagCombatEnabled, false);
            SetTrappedListEntry(CTrappedEnemyList::Instance(), id);
            if (stunLevel >= 0) {
                RemoveModelEffect(StunEffectName(stunLevel));
            }
        }
        // Reached whether the seal held or not: an enemy that found no wall is still stopped.
        if (motion != nullptr) {
            motion->SetSpeed(0.0f);
        }
        return;
    }

    // A living enemy on the ground lets the hit pass.
    if (HitPoints() > 0.0f && (stateFlags & enemy_state::kLyingDown) != 0) {
        return;
    }
    // The attack prompt is up: hint at the attack that breaks it.
    if ((stateFlags & enemy_state::kCounterOpen) != 0 && hit.attackId != hit_local::kShatterAttack) {
        ShowShatterHint();
    }
    if (hit.kind == hit_kind::kUnrecorded || combat->hitImmune != 0) {
        return;
    }
    // Points are collected before the row lookup and the flinch return, so hits that end there
    // still count. They are turned into a stun by EvaluateStun when a later hit gets to the end of
    // this method.
    if (stunEnabled) {
        stunPoints += hit.reactionAmount;
    }
    float knock = hit.hurtDistance;
    Vec3 dir;
    if (attacker != nullptr) {
        // Points from the enemy towards the attacker, flattened to the ground. The knock-back at
        // the end reverses it unless the row's direction sign is set.
        dir = hit_local::Horizontal(attacker->position - position);
        if (dir.getLength() > 0.0f) {
            dir.normalize();
        }
    }
    bool slam = false;

    // The first row of the (kind, sub-kind) pair.
    const EnemyDataTables* tables = EnemyDataTables::Instance();
    const HurtDataRecord* row =
        tables != nullptr ? tables->FindHurtData(hit.kind, hit.reactionCode) : nullptr;
    // Without a matching row there is no reaction at all, but the target switch and the stun
    // points above remain.
    if (row == nullptr) {
        return;
    }
    hurtPosture = row->Int(hurt_field::kPosture);
    if (!airborne) {
        hit_local::PlaySoundAt("ev_thug_deadbeatz_hurt_small", position, 1, 1);
        hit_local::PlaySoundAt("EV_VO_GANGSTER_01_HURT", position, 1, 1);
    }
    const std::string& hurtAnimation = row->Text(hurt_field::kAnimation);
    // The first seven line shots in a row only make an unguarded enemy
    // flinch.
    if (hit.kind == hit_kind::kWeb && (stateFlags & enemy_state::kBound) == 0) {
        // Seven line shots in a row leave by the return with the count at 1 to 7. The eighth
        // raises it to 8, runs the full reaction and resets the count, so the next shot flinches
        // again. A guarded enemy skips the return, so each shot starts its count anew.
        ++lineHitCount;
        if (lineHitCount <= hit_local::kMaxLineFlinches && !guardIntact) {
            if (!hurtAnimation.empty()) {
                PlayAnimation("combat_hurt_new_01", false, true, 0);
            }
            return;
        }
    }
    lineHitCount = 0;
    if ((stateFlags & enemy_state::kTrapped) == 0) {
        // Here guard points and the raised guard alone choose the animation; whether the hit is
        // really blocked is decided further down with stricter conditions.
        if (guardUp && guardPoints >= 1) {
            const std::string& guarded = row->Text(hurt_field::kGuardedAnimation);
            if (!guarded.empty()) {
                PlayAnimation(guarded, false, false, 0);
            }
            if (hit.kind == hit_kind::kWeb && typeId == hit_local::kShieldEnemy) {
                hit_local::PlaySoundAt("ev_sfx_web_impact_shield", position, 1, 0);
            }
        } else if (!hurtAnimation.empty()) {
            PlayAnimation(hurtAnimation, false, false, 0);
        }
    }
    // A guard already worn through breaks now.
    if (guardIntact && guardPoints <= 0) {
        // Clearing this makes the guarding test below false, so the very hit that finds the guard
        // worn out already lands unguarded.
        guardIntact = false;
        HideGuardNodes();
        PlayGuardBreakAnimation();
    }
    // The guard must be raised, intact, armed and have points left. The last term opens the enemy
    // while its guard-break reaction is still running.
    const bool guarding = guardUp && guardIntact && armed && guardPoints >= 1 &&
                          !(guardBroken && hurtTimer > 0);
    if (guarding) {
        const bool baton = hit_local::IsBatonType(typeId);
        if (hit_local::IsOneOf(hit.attackId, hit_local::kGuardBreakingAttacks)) {
            if (baton) {
                // Both effects are removed before the weak one is attached, so it does not matter
                // which was showing. The baton keeps its guard points; losing guardUp is what
                // opens it to later hits.
                RemoveModelEffect(hit_local::kStrongBaton);
                RemoveModelEffect(hit_local::kWeakBaton);
                AttachModelEffect(hit_local::kWeakBaton, true, "dummy_baton_vfx", true, Vec3());
                guardUp = false;
                batonCharge = 0;
            } else {
                guardPoints = 0;
            }
        }
        if (!baton) {
            // The guard absorbs the damage and the hit points go back to the maximum. From 30
            // points, hits of 12 leave 18, then 6, then -6, and the third breaks the guard. A
            // guard-breaking attack has set the points to 0 just before, so the same test catches
            // it.
            guardPoints = TruncateHitValue(static_cast<float>(guardPoints) - hit.damage);
            hit_local::SetHitPointsOf(*combat, hit_local::MaxHitPointsOf(*combat));
        }
        if (guardPoints < 1) {
            // guardIntact stays set here. The check for a worn-through guard above clears it on a
            // later hit that gets that far.
            guardBroken = true;
            armed = false;
            HideGuardNodes();
            counterStrikeMarker = 0;
            PlayAnimation("combat_hurt_guardbreak", false, false, 0);
        } else {
            if (baton) {
                // The baton's guard gives the damage back.
                if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
                    // The combat component has already taken the damage off when OnHurt runs, so
                    // adding the same amount cancels it.
                    full->AddHp(hit.damage);
                } else {
                    combat->AddHp(TruncateHitValue(hit.damage));
                }
            }
            if (baton && guardUp && hit_local::IsOneOf(hit.attackId, hit_local::kCounteredAttacks)) {
                // The marker is set just for the duration of the event call, so what the event
                // triggers can tell this counter from an ordinary attack. Leaving it set would
                // mark later attacks too.
                counterStrikeMarker = kCounterStrikeMarker;
                OnAnimationEvent("attack");
                counterStrikeMarker = 0;
            }
        }
        // Overrides the posture taken from the row: a guarded hit does not bring the enemy into
        // the row's posture.
        hurtPosture = 1;
    } else {
        if (hit.kind == hit_kind::kWebPellet && attacker != nullptr &&
            hit.reactionCode == hit_local::kPullSubKind) {
            // A pull uses the true direction with its height, and the whole distance to the
            // attacker replaces the hit's own knock-back. An attacker 300 away gives a slide of
            // 300.
            dir = attacker->position - position;
            knock = dir.getLength();
            if (knock > 0.0f) {
                dir.normalize();
            }
            // dir may tilt here, so the fixed upward vector used elsewhere need not be at right
            // angles to it. The cross product with the attacker's right gives one that is.
            Vec3 side = dir.crossProduct(attacker->right);
            if (side.getLength() > 0.0f) {
                side.normalize();
            }
            SetOrientation(dir, side, 0);
        }
        if (hit.kind == 18 || hit.kind == 20) {
            // Remembered for the end of the method, where a slam moves straight down instead of
            // along dir.
            slam = true;
        }
        if (hit.kind == 21 || hit.kind == 22) {
            // These kinds defeat the enemy without regard to its hit points and stop it from being
            // targeted or fighting.
            SetFlags(hit_local::kFlagTargetable | hit_local::kFlagCombatEnabled, false);
            defeated = 1;
        }
        if (!hurtAnimation.empty()) {
            PlayAnimation(hurtAnimation, false, row->Int(hurt_field::kRestartAnimation) != 0, 0);
        }
        if (row->Int(hurt_field::kFaceAttacker) != 0 && dir.getLength() > 0.0f) {
            SetOrientation(dir, Vec3(0.0f, 0.0f, 1.0f), 0);
        }
        if (row->Int(hurt_field::kStopSelf) != 0 && motion != nullptr) {
            motion->SetSpeed(0.0f);
        }
        // Written both ways, so a row without the setting cancels what an earlier hit left behind.
        if (row->Int(hurt_field::kKeepFacing) >= 1) {
            stateFlags |= enemy_state::kKeepFacing;
        } else {
            stateFlags &= ~enemy_state::kKeepFacing;
        }
        SetBound(row->Int(hurt_field::kBound) > 0);
        const int32_t speed = row->Int(hurt_field::kSpeed);
        const int32_t acceleration = row->Int(hurt_field::kAcceleration);
        if (motion != nullptr) {
            // The pair -2 and -2 restores the saved starting values, and 0 with 0 leaves the
            // motion as it is. Any other pair is applied as written.
            if (speed == -2 && acceleration == -2) {
                motion->SetSpeedAndAcceleration(TruncateHitValue(savedInitialSpeed),
                                                TruncateHitValue(savedAcceleration));
            } else if (speed != 0 || acceleration != 0) {
                motion->SetSpeedAndAcceleration(speed, acceleration);
            }
        }
        const int32_t objectFlags = row->Int(hurt_field::kObjectFlags);
        if (objectFlags != hit_local::kNoObjectFlags) {
            SetFlags(static_cast<uint32_t>(objectFlags), row->Int(hurt_field::kFlagMode) != 0);
        }
        if (row->Int(hurt_field::kNewHurtKind) != 0) {
            combat->SetHurtKind(row->Int(hurt_field::kNewHurtKind));
        }
        // Once this is 1, the test near the top drops further hits before they reach the table.
        combat->SetHitImmune(row->Int(hurt_field::kImmune) > 0 ? 1 : 0);
        if (row->Int(hurt_field::kStopAttacker) != 0 && attacker != nullptr &&
            attacker->motion != nullptr) {
            attacker->motion->SetSpeed(0.0f);
        }
        if (row->Int(hurt_field::kMissileStart) != 0 && record != nullptr &&
            record->Int(enemy_field::kMissileChance) >= 1 && missileTimer < 1 &&
            (stateFlags & enemy_state::kAirMissileHurt) == 0) {
            // One missile hurt at a time among the attackers of the same target: if any of them is
            // already in it, this enemy does not start one. A target without a battle form leaves
            // the list empty, so nothing holds it back.
            std::vector<CGameObject*> attackers;
            if (CBattleForm* form = hit_local::FormationOf(combat->GetTarget())) {
                form->GetAttackers(attackers);
            }
            bool missileFlying = false;
            for (CGameObject* other : attackers) {
                const auto* enemy = dynamic_cast<const CEnemy*>(other);
                missileFlying = missileFlying ||
                                (enemy != nullptr &&
                                 (enemy->stateFlags & enemy_state::kAirMissileHurt) != 0);
            }
            if (!missileFlying && GameRand() % 100 <= record->Int(enemy_field::kMissileChance)) {
                StartMissileHurt();
            }
        }
        if (row->Int(hurt_field::kStopStartEffects) != 0 && record != nullptr) {
            StopEffectList(record->Text(enemy_field::kStartEffects));
        }
        hurtDataFlag = row->Int(hurt_field::kHurtDataFlag) > 0;
    }

    // Both branches end here.
    knockBackDistance = TruncateHitValue(knock);
    // Must come after the animations are started, because it reads the clip now playing. A clip of
    // 900 at time 0 with 100 extra gives 1000; a distance of 250 is then covered at speed 250.
    hurtTimer = GetClipDuration() - GetTimeInClip() + row->Int(hurt_field::kExtraTime);
    // A missile hurt started above keeps its role; any other reaction puts the enemy on hold.
    if ((stateFlags & enemy_state::kAirMissileHurt) == 0) {
        battleRole = battle_role::kHold;
    }
    SetKeyPointMoveState(key_point_move::kNone);
    // -1 stands for no such event in the clip, and also for no animation component. Both let the
    // slide start at once.
    const int32_t moveStart = animation != nullptr ? animation->GetEventTime("movestart") : -1;
    const Vec3 moveDirection = slam ? Vec3(0.0f, 0.0f, -1.0f)
                                    : dir * (row->Int(hurt_field::kDirectionSign) != 0 ? 1.0f
                                                                                        : -1.0f);
    if (motion != nullptr) {
        motion->SetDirection(moveDirection);
        if (hurtTimer >= 1 && moveStart == -1 && knockBackDistance >= 1) {
            // The distance is covered in the reaction's time.
            motion->SetSpeed(static_cast<float>(knockBackDistance) * 1000.0f /
                             static_cast<float>(hurtTimer));
            // The distance is used up here. Left in place, a later StartKnockBackSlide would cover
            // it a second time.
            knockBackDistance = 0;
        } else {
            // The clip's "movestart" starts the slide with the stored
            // distance.
            motion->SetSpeed(0.0f);
        }
    }
    if (hit.kind == 23 && std::string_view(names[0].c_str()) == "MainMission001" &&
        std::string_view(names[1].c_str()) == "MainMission001_LandOnCarA") {
        ResetTimeScale();
        SetTimeScale(10, 2000, false);
    }
    // The stun: a new one only when its time grows past the last.
    const int32_t oldLevel = stunLevel;
    const int32_t oldTime = lastStunTime;
    const int32_t stunTime = EvaluateStun();
    // Stored even when the time shrank. After 1500 and then 800, a following 1000 counts as growth
    // and shows the stun again.
    lastStunTime = stunTime;
    if (stunTime > oldTime && stunLevel >= 0) {
        if (oldLevel >= 0) {
            RemoveModelEffect(StunEffectName(oldLevel));
        }
        stateFlags |= enemy_state::kStunned;
        AttachModelEffect(StunEffectName(stunLevel), true, "head", true, Vec3());
        CGameProgressService* progress = Services().progress;
        const bool tutorialDone =
            progress != nullptr && progress->TestTutorialFlags(hit_local::kStunTutorialDone);
        const CQuestService* quests = Services().quests;
        ActionServices* actions = Services().actions;
        // The tutorial step needs the quest service, from chapter 2 on, and the tutorials service.
        // Without a progress service it counts as not yet done.
        if (!tutorialDone && quests != nullptr && quests->chapter >= 2 && actions != nullptr &&
            actions->tutorials != nullptr) {
            actions->tutorials->Update(hit_local::kStunTutorialStep);
        }
    }
}
