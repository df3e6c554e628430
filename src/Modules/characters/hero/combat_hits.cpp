// Hits between combat components: which objects a hit may reach, the area
// sweep, the application to one victim with its defences, and the filling of
// a hit record from the attacker or from a damage-info record with the
// hero's offensive bonuses.
#include <algorithm>
#include <cmath>
#include <vector>

#include "combat.h"
#include "enemy_objects.h"
#include "game_object.h"
#include "main_character.h"
#include "object_manager.h"
#include "object_services.h"
#include "object_tables.h"

namespace {

// Object flags the hit filter reads: the base sets 0x80 on every object
// when it is set up; without it only the web ball reaches the object.
constexpr uint32_t kHittableFlag = object_flags::kPlayerTarget;
constexpr uint32_t kAnyAttackFlag = object_flags::kInitialised;
constexpr int32_t kWebBallAttack = 78;
// The hero's own attack during which its invulnerability lets piercing
// hits through.
constexpr int32_t kPiercedAttack = 50;
// The item effect that keeps hits out of the hero's hit bookkeeping (and
// stops it turning toward attackers), and the one that lowers its damage.
constexpr int32_t kUnrecordedHitsEffect = 11;
constexpr int32_t kDamageShieldEffect = 10;
constexpr int32_t kDoubleDamageEffect = 0;
constexpr int32_t kDamageBoostEffect = 9;
// The hero's state bits and skills its attacks read.
constexpr uint32_t kRageFlag = 0x2;
constexpr uint32_t kSuperStatusFlag = 0x800;
constexpr int32_t kSuperStatusSkill = 7;
constexpr int32_t kAttackClassSkill = 8;
constexpr int32_t kFullHealthSkill = 9;
constexpr int32_t kRageSkill = 10;
constexpr int32_t kFirstDefenceSkill = 1;
constexpr int32_t kSecondDefenceSkill = 2;
constexpr int32_t kGlassCannonSuit = 2;
constexpr float kArenaAttackFactor = 2.5f;
constexpr float kArenaDefenceFactor = 0.9f;
// The damage-info record a bursting attacker performs around itself.
constexpr int32_t kBurstDamageInfo = 0;

CCharacterCombat* FullCombatOf(const CGameObject* object) {
    return object != nullptr ? dynamic_cast<CCharacterCombat*>(object->combat.get()) : nullptr;
}

CGameObject* LookUpObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

float SkillValue(const ICombatSkills* skills, int32_t index) {
    return skills != nullptr ? skills->GetSkillValue(index) : 0.0f;
}

bool SkillOwned(const ICombatSkills* skills, int32_t index) {
    return skills != nullptr && skills->IsSkillOwned(index);
}

bool ArenaActive(const ICombatSkills* skills) {
    return skills != nullptr && skills->IsArenaEventActive();
}

float AttackFactorFor(const ICombatSkills* skills, int32_t kind) {
    if (skills == nullptr) {
        return 1.0f;
    }
    return kind == hit_kind::kWeb ? skills->SuitWebFactor() : skills->SuitAttackFactor();
}

bool IsClassedAttack(int32_t attackClass) {
    return attackClass >= 1 && attackClass <= 3;
}

// The rage state's factor and item effect 9's boost, in that order; both
// preparations apply them next to each other.
float WithRageAndBoost(const CMainCharacter& hero, const ICombatSkills* skills, float damage) {
    if ((hero.stateFlags & kRageFlag) != 0) {
        damage *= SkillValue(skills, kRageSkill) / 100.0f + 0.5f;
    }
    if (hero.IsItemEffectActive(kDamageBoostEffect)) {
        damage += damage * static_cast<float>(hero.GetItemEffectValue(kDamageBoostEffect)) * 0.01f;
    }
    return damage;
}

// Skill 9 at full health (99 % or more) and suit 2 below 40 %, in that order.
float WithHealthBonuses(const ICombatSkills* skills, float hp, float maxHp, float damage) {
    const float ratio = maxHp > 0.0f ? hp / maxHp : 0.0f;
    if (SkillOwned(skills, kFullHealthSkill) && ratio >= 0.99f) {
        damage *= SkillValue(skills, kFullHealthSkill) / 100.0f + 1.0f;
    }
    if (skills != nullptr && skills->CurrentSuitId() == kGlassCannonSuit && ratio < 0.4f) {
        damage *= 2.0f;
    }
    return damage;
}

// A kind-35 hit bursts its attacker; a burst whose own record is of kind 35
// would burst again for every object it reaches, so bursts do not nest.
bool gBurstRunning = false;

}  // namespace

int32_t TruncateHitValue(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

bool CCharacterCombat::CanHit(const CGameObject* object, const CHitInfo& hit) const {
    const CCharacterCombat* victim = FullCombatOf(object);
    if (victim == nullptr) {
        return false;
    }
    if (victim->invulnerable != 0) {
        if (hit.kind != hit_kind::kPierceGuard) {
            return false;
        }
        if (object->IsPlayer()) {
            const auto* hero = dynamic_cast<const CMainCharacter*>(object);
            if (hero == nullptr || hero->currentCombatInfoId != kPiercedAttack) {
                return false;
            }
        }
    }
    if (!object->HasFlags(kHittableFlag)) {
        return false;
    }
    if (!object->HasFlags(kAnyAttackFlag) && hit.attackId != kWebBallAttack) {
        return false;
    }
    const CMainCharacter* hero = CMainCharacter::GetInstance();
    if (hero != nullptr && hit.attackerId == hero->id && !object->IsEnemy()) {
        return false;
    }
    if (victim->team == hit.team || hit.team == 0 || victim->team == 0) {
        return false;
    }
    if (hitKindFilter != hit_kind::kAnyKindFilter && hitKindFilter != hit.kind) {
        return false;
    }
    if (hit.singleTarget != 0 && object->id != hit.targetId) {
        return false;
    }
    return hit.kind != hit_kind::kNone;
}

void CCharacterCombat::CollectHitCandidates(const CHitInfo& hit,
                                            std::vector<CGameObject*>& out) const {
    out.clear();
    if (owner == nullptr) {
        return;
    }
    owner->FindObjectsInRange(out, hit.position, hit.range, TruncateHitValue(hit.arc),
                              TruncateHitValue(hit.height), -1, hit.rangeShape);
}

bool CCharacterCombat::HitArea(const CHitInfo& hit) {
    // The list is taken once: reactions may apply further hits (a burst
    // does) without disturbing this sweep.
    std::vector<CGameObject*> candidates;
    CollectHitCandidates(hit, candidates);
    // Kept by id: a reaction may remove another candidate, which is then
    // passed over instead of being touched after it is gone.
    std::vector<int32_t> ids;
    ids.reserve(candidates.size());
    for (const CGameObject* object : candidates) {
        ids.push_back(object->id);
    }
    bool any = false;
    for (int32_t id : ids) {
        CGameObject* object = LookUpObject(id);
        if (CanHit(object, hit)) {
            object->combat->ApplyHit(hit);
            any = true;
        }
    }
    return any;
}

bool CCharacterCombat::Attack() {
    CHitInfo hit;
    PrepareHit(hit, true);
    return HitArea(hit);
}

bool CCharacterCombat::CanHitAny(const CHitInfo& hit) {
    std::vector<CGameObject*> candidates;
    CollectHitCandidates(hit, candidates);
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const CGameObject* object) { return CanHit(object, hit); });
}

void CCharacterCombat::ApplyHit(const CHitInfo& hit) {
    if (owner == nullptr) {
        return;
    }
    if (hit.kind == hit_kind::kBurst && !gBurstRunning) {
        if (CGameObject* attacker = LookUpObject(hit.attackerId)) {
            if (CCharacterCombat* attackerCombat = FullCombatOf(attacker)) {
                // The victim sits the burst out; its own invulnerability, if
                // it had one, comes back afterwards.
                const uint8_t wasInvulnerable = invulnerable;
                invulnerable = 1;
                busy = 1;
                gBurstRunning = true;
                CHitInfo burst;
                attackerCombat->PrepareDamageInfoHit(kBurstDamageInfo, burst);
                attackerCombat->HitArea(burst);
                gBurstRunning = false;
                busy = 0;
                invulnerable = wasInvulnerable;
            }
        }
    }
    if (CGameObject* attacker = LookUpObject(hit.attackerId)) {
        attacker->OnHitDealt(hit, owner);
    }
    if (owner->IsEnemy()) {
        const auto* enemy = dynamic_cast<const CEnemy*>(owner);
        if (enemy != nullptr && enemy->hitIgnore != 0) {
            return;
        }
    }
    const auto* hero = owner->IsPlayer() ? dynamic_cast<const CMainCharacter*>(owner) : nullptr;
    const bool unrecorded =
        (hero != nullptr && hero->IsItemEffectActive(kUnrecordedHitsEffect)) ||
        hit.kind == hit_kind::kUnrecorded;
    if (!unrecorded) {
        lastHitKind = hit.kind;
        hitFlags = 1;
    }
    // The victim's hurt reaction follows the hit's kind; kind 1 starts none.
    if (hit.kind != hit_kind::kUnrecorded) {
        SetHurtKind(hit.kind);
    }
    AddHp(-ComputeDamage(hit));
    // Also for an attacker id of -1, which clears the target.
    SetTarget(hit.attackerId);
    owner->OnHurt(hit);
}

float CCharacterCombat::ComputeDamage(const CHitInfo& hit) {
    float damage = hit.damage;
    auto* hero = owner != nullptr && owner->IsPlayer() ? dynamic_cast<CMainCharacter*>(owner)
                                                       : nullptr;
    if (hero != nullptr) {
        const ICombatSkills* skills = CGameObject::Services().combatSkills;
        const float first = SkillValue(skills, kFirstDefenceSkill);
        const float second = SkillValue(skills, kSecondDefenceSkill);
        if (hit.category == 1) {
            damage -= damage * first * 0.01f;
        } else if (hit.category == 2 || hit.category == 3) {
            damage -= damage * second * 0.01f;
        }
        if (skills != nullptr) {
            damage -= damage * skills->SuitDamageReduction();
        }
        if (hero->IsItemEffectActive(kDamageShieldEffect)) {
            damage -= damage * static_cast<float>(hero->GetItemEffectValue(kDamageShieldEffect)) *
                      0.01f;
        }
        if (ArenaActive(skills)) {
            damage *= kArenaDefenceFactor;
        }
    }
    if (hit.doubleDamage != 0) {
        damage *= 2.0f;
    }
    if (hit.lethal != 0) {
        damage = hp;
    }
    // NaN from data deals nothing.
    damage = damage > 0.0f ? damage : 0.0f;
    if (hero != nullptr) {
        hero->battleStats.battleDamageTaken += damage;
    }
    return damage;
}

void CCharacterCombat::PrepareHit(CHitInfo& hit, bool attackSwitch) const {
    hit.category = 0;
    hit.kind = attackSwitch ? hit_kind::kAttack : hit_kind::kPrepared;
    hit.team = team;
    if (owner == nullptr) {
        return;
    }
    hit.attackerId = owner->id;
    hit.direction = owner->GetPlanarHeading();
    hit.position = owner->position;

    if (owner->IsPlayer()) {
        const auto* hero = dynamic_cast<const CMainCharacter*>(owner);
        if (hero == nullptr || hero->currentCombatInfoId == -1) {
            return;
        }
        const MCCombatInfo* rec = hero->FindCombatInfo(hero->currentCombatInfoId);
        if (rec == nullptr) {
            return;  // no attack table at all
        }
        const ICombatSkills* skills = CGameObject::Services().combatSkills;
        const float bonus8 = SkillValue(skills, kAttackClassSkill) / 100.0f;
        hit.kind = rec->hitKind;
        hit.rangeShape = rec->rangeShape;
        float damage = static_cast<float>(rec->damage);
        if ((hero->stateFlags & kSuperStatusFlag) != 0 && SkillOwned(skills, kSuperStatusSkill)) {
            damage += damage * SkillValue(skills, kSuperStatusSkill) / 100.0f;
        }
        damage *= AttackFactorFor(skills, hit.kind);
        damage = WithRageAndBoost(*hero, skills, damage);
        if (ArenaActive(skills)) {
            damage *= kArenaAttackFactor;
        }
        if (IsClassedAttack(rec->attackClass)) {
            damage += damage * bonus8;
        }
        damage = WithHealthBonuses(skills, hp, maxHp, damage);
        damage *= damageMultiplier;
        hit.damage = damage;
        hit.arc = static_cast<float>(rec->arc);
        hit.height = static_cast<float>(rec->height);
        hit.range = static_cast<float>(rec->range);
        hit.singleTarget = rec->singleTarget;
        hit.reactionCode = rec->reactionCode;
        hit.hurtDistance = static_cast<float>(rec->hurtDistance);
        hit.reactionValueB = static_cast<float>(rec->approachDistance);
        hit.attackId = hero->currentCombatInfoId;
        hit.soundClass = rec->soundClass;
        const float reactionFactor = skills != nullptr ? skills->SuitReactionFactor() : 1.0f;
        hit.reactionAmount =
            TruncateHitValue(static_cast<float>(rec->reactionFactor) * reactionFactor);
        hit.targetId = targetId;
        if (hero->IsItemEffectActive(kDoubleDamageEffect)) {
            hit.doubleDamage = 1;
        }
        return;
    }

    const CGameObject* target = GetTarget();
    const int32_t liveTargetId = target != nullptr ? target->id : -1;
    if (owner->IsBoss()) {
        hit.targetId = liveTargetId;
        if (const auto* boss = dynamic_cast<const CBoss*>(owner)) {
            boss->FillHit(hit);
        }
        return;
    }
    if (owner->IsEnemy()) {
        hit.targetId = liveTargetId;
        const auto* enemy = dynamic_cast<const CEnemy*>(owner);
        if (enemy == nullptr) {
            return;
        }
        const CEnemy::HitColumns& data = enemy->hitColumns;
        hit.category = data.category;
        hit.reactionCode = data.reactionCode;
        if ((enemy->attackFlags & CEnemy::kScriptedAttack) != 0) {
            hit.kind = data.scriptedKind;
            hit.damage = static_cast<float>(data.scriptedDamage);
            hit.singleTarget = 1;
            hit.arc = 360.0f;
            hit.height = static_cast<float>(data.scriptedReach);
            hit.range = static_cast<float>(data.scriptedReach);
        } else {
            const int32_t kind = enemy->GetAttackHitKind();
            hit.kind = kind < 0 ? data.fallbackKind : kind;
            // The enemy's attack power: the charged attack's, an override
            // or its record's scaled to the chapter.
            hit.damage = static_cast<float>(enemy->GetAttackPower());
            hit.singleTarget = 1 - data.notSingleTarget;
            hit.arc = static_cast<float>(data.arc);
            hit.height = static_cast<float>(data.height);
            hit.range = static_cast<float>(data.range);
        }
        return;
    }
    // Nothing sets these defaults, so such a hit has kind 0 and lands nowhere.
    hit.kind = defaultHitKind;
    hit.singleTarget = 1;
    hit.targetId = targetId;
    hit.damage = defaultDamage;
    hit.height = defaultHeight;
    hit.arc = defaultArc;
    hit.range = defaultRange;
    hit.reactionCode = 0;
    hit.hurtDistance = 250.0f;
    hit.reactionValueB = 250.0f;
}

void CCharacterCombat::PrepareDamageInfoHit(int32_t damageInfoId, CHitInfo& hit) const {
    hit.team = team;
    hit.targetId = targetId;
    if (owner != nullptr) {
        hit.direction = owner->GetPlanarHeading();
        hit.attackerId = owner->id;
        hit.position = owner->position;
    }
    const CGameObjectManager* manager = CGameObjectManager::GetInstance();
    const ObjectDamageInfo* info = manager != nullptr ? manager->FindDamageInfo(damageInfoId)
                                                      : nullptr;
    if (info == nullptr) {
        // No damage table at all: a hit of no kind, which lands nowhere.
        hit.kind = hit_kind::kNone;
        hit.damage = 0.0f;
        return;
    }
    const auto column = [info](int32_t number) { return info->columns[number - 1]; };
    const ICombatSkills* skills = CGameObject::Services().combatSkills;
    hit.soundClass = column(5);
    hit.lethal = column(13) != 0 ? 1 : 0;
    hit.category = column(6);
    hit.damage = static_cast<float>(column(7));
    // Column 3 is both the arc and the range: 90 gives a 90-degree front
    // and a 90-unit reach, anything from 180 up no arc limit.
    hit.arc = static_cast<float>(column(3));
    hit.height = static_cast<float>(column(2));
    hit.reactionValueB = 0.0f;
    hit.range = static_cast<float>(column(3));
    hit.hurtDistance = static_cast<float>(column(10));
    hit.reactionCode = column(8);
    hit.kind = column(9);
    hit.singleTarget = column(12);
    hit.rangeShape = column(4);
    const float reactionFactor = skills != nullptr ? skills->SuitReactionFactor() : 1.0f;
    hit.reactionAmount = TruncateHitValue(static_cast<float>(column(14)) * reactionFactor);

    const auto* hero = owner != nullptr && owner->IsPlayer()
                           ? dynamic_cast<const CMainCharacter*>(owner)
                           : nullptr;
    if (hero == nullptr) {
        return;
    }
    hit.attackId = hero->currentCombatInfoId;
    if (hero->IsItemEffectActive(kDoubleDamageEffect)) {
        hit.doubleDamage = 1;
    }
    const float bonus8 = SkillValue(skills, kAttackClassSkill) / 100.0f;
    float damage = hit.damage * AttackFactorFor(skills, hit.kind);
    damage = WithRageAndBoost(*hero, skills, damage);
    // Super status comes after the suit and item factors here, unlike the
    // attack's own preparation.
    if ((hero->stateFlags & kSuperStatusFlag) != 0 && SkillOwned(skills, kSuperStatusSkill)) {
        damage += damage * SkillValue(skills, kSuperStatusSkill) / 100.0f;
    }
    damage = WithHealthBonuses(skills, hp, maxHp, damage);
    if (hero->currentCombatInfoId != -1) {
        const MCCombatInfo* rec = hero->FindCombatInfo(hero->currentCombatInfoId);
        if (rec != nullptr && IsClassedAttack(rec->attackClass)) {
            damage += damage * bonus8;
        }
    }
    // Damage-info hits take neither the arena factor nor damageMultiplier.
    hit.damage = damage;
}
