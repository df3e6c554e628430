// What callers written before the boss template still use: the hand-built
// web boss's skill values, route and hit path, and the hero's fight checks
// against a boss. None of it takes part in the template's own fight.
#include <algorithm>
#include <cstdlib>

#include "bosses/boss.h"
#include "combat.h"
#include "game_random.h"
#include "main_character.h"
#include "object_manager.h"

// Each step becomes one phase entry in the same order, so the order of the steps is the order of
// the list. The entry takes values[0] to values[6] by fixed position and its combat value from the
// separate value field, which means a step whose values are shifted by one still loads but drives
// the wrong conditions. An empty step list still installs a list that has a chase graph and no
// entries.
void CBoss::ApplyTemplateRecord(const std::string& name,
                                const std::vector<BossTemplateStep>& steps) {
    templateName = name;
    templateSteps = steps;
    hasChaseRoute = true;
    CBossPhaseList list;
    list.chaseGraph = name;
    for (const BossTemplateStep& step : steps) {
        PhaseEntry entry;
        entry.conditionId = step.values[0];
        entry.hpBelow = step.values[1];
        entry.hpLost = step.values[2];
        entry.time = step.values[3];
        entry.distanceFromStart = step.values[4];
        entry.distanceToHero = step.values[5];
        entry.anchorObject = step.values[6];
        entry.combatValue = step.value;
        list.entries.push_back(entry);
    }
    SetPhaseList(list);
}

void CBoss::HitHero(CGameObject& hero, int32_t damage, const Vec3& from) {
    auto* fighter = dynamic_cast<CCharacterCombat*>(hero.combat.get());
    // A hero without a combat component also ends here, since the cast of a null pointer gives
    // null. The hit needs all three: a full fighter, no invulnerability and the player target
    // flag.
    if (fighter == nullptr || fighter->invulnerable != 0 ||
        !hero.HasFlags(object_flags::kPlayerTarget)) {
        return;
    }
    CHitInfo hit;
    hit.damage = static_cast<float>(damage);
    hit.attackerId = id;
    hit.targetId = hero.id;
    hit.position = from;
    Vec3 aim(hero.position.x - from.x, hero.position.y - from.y, 0.0f);
    // The aim is flat, so a blow from straight above or below has no length. The direction then
    // keeps its default instead of being divided by zero.
    if (aim.getLengthSQ() > 0.0f) {
        aim.normalize();
        hit.direction = aim;
    }
    fighter->ApplyHit(hit);
}

void CBoss::ReceiveHit(const HitRecord& hit) {
    if (combat != nullptr) {
        combat->AddHp(-hit.damage);
    }
}

std::string CBoss::GetSubGraphName(int32_t kind) const {
    if (kind == 1) {
        return kActiveSubGraph;
    }
    return std::string();
}

void CBoss::TickSkillCooldown(int32_t dt) {
    // Times stop at 0: with 20 ms left and a step of 33 ms the entry holds 0, not -13.
    for (BossCooldownEntry& entry : legacyCooldowns) {
        entry.remaining = std::max(entry.remaining - dt, 0);
    }
    // The timer keeps falling below zero while nobody attacks at close range. The first close
    // attack after the period therefore changes the counter at once.
    counterTimer -= dt;
    if (counterTimer > 0 || !IsUnderCloseAttack()) {
        return;
    }
    // The three choices are drawn without putting them back, so each comes up once before the set
    // is refilled. A random value of 7 with all three left gives 7 % 3 = 1 and takes the second.
    // Only across a refill can the same choice come twice in a row.
    if (counterChoicesLeft.empty()) {
        counterChoicesLeft = {0, 1, 2};
    }
    const size_t pick = static_cast<size_t>(GameRand()) % counterChoicesLeft.size();
    counterChoice = counterChoicesLeft[pick];
    counterChoicesLeft.erase(counterChoicesLeft.begin() + static_cast<std::ptrdiff_t>(pick));
    counterTimer = kCounterPeriodMs;
}

void CBoss::CastSkill() {
    const BossSkillRecord* skill = FindLegacySkill(currentSkillId);
    if (skill == nullptr) {
        return;
    }
    // Without a hero the shot is placed at the boss itself. Its heading is then zero and the item
    // is not turned.
    if (skill->projectileCount > 0) {
        CGameObject* hero = Player();
        FireSkillProjectileAt(*skill, 0, hero != nullptr ? hero->position : position);
    } else if (combat != nullptr) {
        combat->PerformAttack();
    }
}

void CBoss::ResetActiveBehaviour() {
    battleState = 1;
    homePosition = position;
    currentSkillId = -1;
    // The cooldown list is rebuilt from the skills with nothing left to wait, so every skill
    // counts as cooled down from the start. ChooseRandomSkill draws from this list and not from
    // the skills themselves.
    legacyCooldowns.clear();
    for (const BossSkillRecord& skill : legacySkills) {
        legacyCooldowns.push_back({skill.skillId, 0});
    }
}

bool CBoss::AcceptsHurtReaction(const HitRecord&) const {
    if (currentSkillId == -1) {
        return true;
    }
    const BossSkillRecord* skill = FindLegacySkill(currentSkillId);
    return skill == nullptr || !skill->armoured;
}

// The pointer leads into legacySkills, so it must not be kept across a change to that list. With
// duplicate ids the first record wins.
const BossSkillRecord* CBoss::FindLegacySkill(int32_t skillId) const {
    for (const BossSkillRecord& skill : legacySkills) {
        if (skill.skillId == skillId) {
            return &skill;
        }
    }
    return nullptr;
}

CGameObject* CBoss::FireSkillProjectileAt(const BossSkillRecord& skill, int32_t delayMs,
                                          const Vec3& point) {
    CSkillCastItem* item = CreateCastItem(point);
    if (item == nullptr) {
        return nullptr;
    }
    Vec3 heading = point - position;
    if (heading.getLengthSQ() > 0.0f) {
        heading.normalize();
        item->SetOrientation(heading, Vec3(0.0f, 0.0f, 1.0f), 0);
    }
    // Damage and knock-back come from the current skill and step, not from the record passed in.
    // Both must be set before the shot, otherwise the hit carries the defaults of HitRecord.
    HitRecord record;
    record.origin = point;
    FillAttackRecord(record);
    CHitInfo hit;
    hit.attackerId = record.attackerId;
    hit.position = record.origin;
    hit.damage = static_cast<float>(record.damage);
    hit.hurtDistance = record.knockBack;
    item->Launch(skill.launchValue, hit);
    item->SetAppearDelay(delayMs);
    return item;
}

void CBoss::FillAttackRecord(HitRecord& record) const {
    record.attackerId = id;
    const BossSkillRecord* skill = FindLegacySkill(currentSkillId);
    // The negative step is ruled out before the cast, because -1 as an unsigned value would be
    // huge. The attacker's id is already filled in on this path.
    if (skill == nullptr || currentSkillStep < 0 ||
        static_cast<size_t>(currentSkillStep) >= skill->steps.size()) {
        return;
    }
    const BossSkillStep& step = skill->steps[static_cast<size_t>(currentSkillStep)];
    record.damage = step.damage;
    record.reactionType = step.reactionType;
    record.knockBack = step.knockBack;
}

void CBoss::EndStage() {
    bossBarFlag = false;
    battleState = 2;
    ++stageCounter;
}

void CBoss::SetChancePercent(int32_t chanceId, int32_t percent) {
    for (BossChanceEntry& entry : chances) {
        if (entry.id == chanceId) {
            entry.percent = percent;
        }
    }
}

// Every ready skill has the same chance. With skills 3, 5 and 8, where 5 is still cooling, the
// list is {3, 8} and a random value of 7 picks index 1, skill 8. The empty case must return first,
// as the modulo would otherwise divide by zero.
int32_t CBoss::ChooseRandomSkill() const {
    std::vector<int32_t> drawable;
    for (const BossCooldownEntry& entry : legacyCooldowns) {
        if (entry.remaining <= 0 && !IsSkillExcludedFromChoice(entry.skillId)) {
            drawable.push_back(entry.skillId);
        }
    }
    if (drawable.empty()) {
        return -1;
    }
    return drawable[static_cast<size_t>(GameRand()) % drawable.size()];
}
