#include "combat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "game_object.h"
#include "mem_stream.h"
#include "object_manager.h"
#include "object_services.h"

namespace {

// Hit points as a percentage of the maximum. A maximum of 0 (a class record
// without hit points) reads as 0 % instead of dividing by zero.
float HpPercent(float hp, float maxHp) {
    return maxHp > 0.0f ? hp / maxHp * 100.0f : 0.0f;
}

// Hit points rounded up for the integer view, so that a fraction of a hit
// point still counts as alive. A record may give INT32_MAX hit points, which
// as a float is 2^31 and no longer fits an int32: the view saturates.
int32_t CeilToInt32(float value) {
    const float up = std::ceil(value);
    if (!(up > -2147483648.0f)) {
        return up < 0.0f ? INT32_MIN : 0;  // NaN reads as 0
    }
    return up >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(up);
}

}  // namespace

CCharacterCombat::CCharacterCombat(CGameObject* owner, const CCombatRecord* classRecord)
    : CCombat(owner), defaultRecord(classRecord) {}

void CCharacterCombat::ReadRecord(MemStream* stream) {
    mOwn.reset();
    if (stream != nullptr) {
        mOwn = std::make_unique<CCombatRecord>();
        mOwn->Read(*stream);
    }
    const CCombatRecord* record = Record();
    if (record == nullptr) {
        return;
    }
    baseMaxHp = static_cast<float>(record->MaxHp());
    maxHp = baseMaxHp;
    hp = maxHp;
    team = record->Team();
    group = record->Group();
    alertRadius = record->AlertRadius();
    if (owner != nullptr) {
        owner->SetFlags(object_flags::kPlayerTarget, record->Hittable());
    }
    SyncIntegerView();
}

void CCharacterCombat::Init() {
    if (owner != nullptr && owner->IsPlayer()) {
        RecomputeMaxHp();
    }
}

void CCharacterCombat::Update(int32_t dt) {
    if (enabled != 0 && hpRegenPerSec > 0.001f) {
        AddHp(static_cast<float>(dt) * 0.001f * hpRegenPerSec);
    }
}

void CCharacterCombat::ShowOnHud(float percent) const {
    if (owner == nullptr || !owner->IsPlayer() || CGameObject::Services().hud == nullptr) {
        return;
    }
    if (CHudBar* bar = CGameObject::Services().hud->GetHitPointBar()) {
        bar->SetPercent(CeilToInt32(percent), 0);
    }
}

void CCharacterCombat::AddHp(float amount) {
    if (amount < 0.0f && invulnerable != 0) {
        return;
    }
    prevHp = hp;
    hp += amount;
    if (hp > maxHp) {
        hp = maxHp;
    } else if (hp < 0.0f) {
        hp = 0.0f;
    }
    // The bar shows the hit points before the floors lift them.
    ShowOnHud(HpPercent(hp, maxHp));
    if (minHpPercent > 0 && minHpPercent <= 100 && maxHp > 0.0f &&
        HpPercent(hp, maxHp) < static_cast<float>(minHpPercent)) {
        hp = maxHp * 0.01f * static_cast<float>(minHpPercent);
    }
    if (minHp > 0 && static_cast<float>(minHp) <= maxHp && hp < static_cast<float>(minHp)) {
        hp = static_cast<float>(minHp);
    }
    SyncIntegerView();
}

void CCharacterCombat::RecomputeMaxHp() {
    const float ratio = maxHp > 0.0f ? hp / maxHp : 0.0f;
    const ICombatSkills* skills = CGameObject::Services().combatSkills;
    maxHp = baseMaxHp;
    if (skills != nullptr && skills->IsSkillOwned(kHitPointSkill)) {
        maxHp = baseMaxHp + baseMaxHp * skills->GetSkillValue(kHitPointSkill) * 0.01f;
    }
    if (skills != nullptr) {
        maxHp *= skills->SuitHitPointFactor();
    }
    hp = maxHp * ratio;
    if (skills != nullptr && skills->IsArenaEventActive()) {
        maxHp = kArenaMaxHp;
        hp = kArenaMaxHp * ratio;
    }
    ShowOnHud(ratio * 100.0f);
    SyncIntegerView();
}

CGameObject* CCharacterCombat::GetTarget() const {
    if (targetId == -1) {
        return nullptr;
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* object = manager != nullptr ? manager->GetObject(targetId) : nullptr;
    if (object == nullptr) {
        // The query is const to its callers; forgetting the gone object is
        // bookkeeping they never see.
        targetId = -1;
        const_cast<CCharacterCombat*>(this)->target = nullptr;
    }
    return object;
}

void CCharacterCombat::SetTarget(int32_t id) {
    targetId = id;
    if (owner != nullptr && owner->IsPlayer() && id != lastTargetId &&
        owner->formation != nullptr) {
        // A token holder the hero turns away from while it has no hit points
        // left is dead for the quests that ask.
        std::vector<CGameObject*> attackers;
        owner->formation->GetAttackers(attackers);
        for (CGameObject* attacker : attackers) {
            if (attacker == nullptr || attacker->id == id) {
                continue;
            }
            if (attacker->combat != nullptr && attacker->combat->GetCombatValue() <= 0) {
                attacker->defeated = 1;
            }
        }
    }
    lastTargetId = id;
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    target = manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

void CCharacterCombat::SetTarget(CGameObject* object) {
    SetTarget(object != nullptr ? object->id : -1);
}

int32_t CCharacterCombat::GetCombatValue() const {
    return CeilToInt32(hp);
}

void CCharacterCombat::SetHitPoints(int32_t value) {
    hp = static_cast<float>(value);
    SyncIntegerView();
}

void CCharacterCombat::SetHp(float value) {
    hp = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, std::max(maxHp, 0.0f));
    SyncIntegerView();
}

void CCharacterCombat::SyncIntegerView() {
    combatValue = GetCombatValue();
    maxHitPoints = CeilToInt32(maxHp);
}
