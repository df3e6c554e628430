// The boss base: the least of the enemies
// subsystem's boss behaviour that the concrete bosses build on.
#include <algorithm>
#include <cstdlib>

#include "enemy_objects.h"
#include "combat.h"
#include "game_random.h"
#include "main_character.h"
#include "object_manager.h"

namespace {

constexpr int32_t kGenericBossProjectileType = 40017;
// How far above and below a point SnapTargetToGround looks for the ground.
constexpr float kDestinationReach = 200.0f;
constexpr int32_t kDestinationGroup = 1;
constexpr int32_t kDestinationMask = 2;

}  // namespace

// --- CEnemy ---

bool CEnemy::IsUnderCloseAttack() const {
    const CMainCharacter* hero = CMainCharacter::Get();
    return hero != nullptr && hero->combat != nullptr && hero->combat->GetTarget() == this &&
           hero->IsInCloseCombat();
}

void CEnemy::SnapTargetToGround(const Vec3& point) {
    moveDestination = point;
    ICollisionWorld* collision = Services().collision;
    if (collision == nullptr) {
        return;
    }
    Vec3 hit;
    Vec3 normal;
    if (collision->RayTest(Vec3(point.x, point.y, point.z + kDestinationReach),
                           Vec3(point.x, point.y, point.z - kDestinationReach), kDestinationGroup,
                           kDestinationMask, hit, normal)) {
        moveDestination = hit;
    }
}

// --- CBoss ---

CBoss::CBoss(int32_t typeId) : CEnemy(typeId) {}

void CBoss::ApplyTemplateRecord(const std::string& name,
                                const std::vector<BossTemplateStep>& steps) {
    templateName = name;
    templateSteps = steps;
    hasChaseRoute = true;
}

void CBoss::Init() {
    CEnemy::Init();
    LoadSettings();
    ResetActiveBehaviour();
}

void CBoss::Update(int32_t dt) {
    CEnemy::Update(dt);
}

void CBoss::HitHero(CGameObject& hero, int32_t damage, const Vec3& from) {
    auto* fighter = dynamic_cast<CCharacterCombat*>(hero.combat.get());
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

int32_t CBoss::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                 const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 313:
            return AnswerCondition313() ? 1 : 0;
        case 314:
            return AnswerCondition314() ? 1 : 0;
        case 318:
            return AnswerCondition318() ? 1 : 0;
        case 321:
            return AnswerCondition321() ? 1 : 0;
        case 323:
            return AnswerCondition323() ? 1 : 0;
        case 327:
            // The route waits on the condition its first entry names.
            if (templateSteps.empty()) {
                return 0;
            }
            return IsRouteConditionMet(templateSteps.front().values[0]) ? 1 : 0;
        default:
            return CEnemy::EvaluateCondition(state, conditionId, arguments);
    }
}

void CBoss::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                          int32_t param3, const std::string& text) {
    CEnemy::ExecuteAction(state, actionId, param1, param2, param3, text);
}

void CBoss::OnAnimationEvent(const std::string& name) {
    CEnemy::OnAnimationEvent(name);
}

void CBoss::StartSwipeQte(const std::string& eventName) {
    lastSwipeQte = eventName;
}

std::string CBoss::GetSubGraphName(int32_t kind) const {
    if (kind == 1) {
        return "Enemy_Boss_Templet_Active_SubAS.graphml";
    }
    return std::string();
}

bool CBoss::AnswerCondition313() const {
    return std::all_of(cooldowns.begin(), cooldowns.end(),
                       [](const BossCooldownEntry& entry) { return entry.remaining <= 0; });
}

void CBoss::TickSkillCooldown(int32_t dt) {
    for (BossCooldownEntry& entry : cooldowns) {
        entry.remaining = std::max(entry.remaining - dt, 0);
    }
    counterTimer -= dt;
    if (counterTimer > 0 || !IsUnderCloseAttack()) {
        return;
    }
    if (counterChoicesLeft.empty()) {
        counterChoicesLeft = {0, 1, 2};
    }
    const size_t pick = static_cast<size_t>(GameRand()) % counterChoicesLeft.size();
    counterChoice = counterChoicesLeft[pick];
    counterChoicesLeft.erase(counterChoicesLeft.begin() + static_cast<std::ptrdiff_t>(pick));
    counterTimer = kCounterPeriodMs;
}

void CBoss::CastSkill() {
    const BossSkillRecord* skill = FindSkill(currentSkillId);
    if (skill == nullptr) {
        return;
    }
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
    cooldowns.clear();
    for (const BossSkillRecord& skill : skills) {
        cooldowns.push_back({skill.skillId, 0});
    }
}

bool CBoss::AcceptsHurtReaction(const HitRecord&) const {
    if (currentSkillId == -1) {
        return true;
    }
    const BossSkillRecord* skill = FindSkill(currentSkillId);
    return skill == nullptr || !skill->armoured;
}

const BossSkillRecord* CBoss::FindSkill(int32_t skillId) const {
    for (const BossSkillRecord& skill : skills) {
        if (skill.skillId == skillId) {
            return &skill;
        }
    }
    return nullptr;
}

CGameObject* CBoss::FireSkillProjectileAt(const BossSkillRecord& skill, int32_t delayMs,
                                          const Vec3& point) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return nullptr;
    }
    auto* item = dynamic_cast<CSkillCastItem*>(manager->CreateObject(kGenericBossProjectileType));
    if (item == nullptr) {
        return nullptr;
    }
    item->MoveTo(position);
    Vec3 heading = point - position;
    if (heading.getLengthSQ() > 0.0f) {
        heading.normalize();
        item->SetOrientation(heading, Vec3(0.0f, 0.0f, 1.0f), 0);
    }
    item->targetPoint = point;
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
    const BossSkillRecord* skill = FindSkill(currentSkillId);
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

int32_t CBoss::ChooseRandomSkill() const {
    std::vector<int32_t> drawable;
    for (const BossCooldownEntry& entry : cooldowns) {
        if (entry.remaining <= 0 && !IsSkillExcludedFromChoice(entry.skillId)) {
            drawable.push_back(entry.skillId);
        }
    }
    if (drawable.empty()) {
        return -1;
    }
    return drawable[static_cast<size_t>(GameRand()) % drawable.size()];
}
