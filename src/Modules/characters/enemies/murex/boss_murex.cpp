/*
 * Drives a boss through graph conditions and actions, animation events and received hits, together
 * with the projectiles it drops. Update runs the base step and then the follow-up and cooldown
 * logic, while CastSkill turns currentSkillId into a mode change, an attack, a single projectile,
 * a ring or a shot at the hero's bone. A projectile is created, placed, delayed and then launched
 * with a filled hit record; from there its own timers and animation events decide when the hit is
 * applied through its owner. The chase route's steps and the shared infection wave advance
 * together on one graph action.
 */
#include "boss_murex.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "animation_component.h"
#include "game_random.h"
#include "infection_wave.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "settings_manager.h"
#include "sound_throttle.h"
#include "vertix/scene/scene_node.h"

namespace {

constexpr uint32_t kHeroWebbedFlag = 0x400;
constexpr uint32_t kObjectFlag80 = 0x80;
constexpr float kCounterRange = 200.0f;
constexpr int32_t kCounterSkill = 15;

// A float distance as whole units, truncated towards zero; values that no
// int32 holds (or NaN) give 0 rather than an undefined conversion.
int32_t TruncateDistance(float value) {
    // The bound is the largest float below 2^31, and the negated test also catches NaN. So 350.9
    // gives 350 and -3.7 gives -3.
    if (!(std::fabs(value) < 2147483520.0f)) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

// Where a skill aimed at the hero's root bone goes: the bone's centre, or the
// hero's position when the hero has no model or no such bone.
Vec3 HeroRootBoneTarget(CGameObject& hero) {
    if (hero.sceneNode != nullptr &&
        vertix::scene::findNodeByName(hero.sceneNode.get(), "Bip001") != nullptr) {
        return hero.GetRootBonePosition();
    }
    return hero.position;
}

}  // namespace

// --- CBossMurex ---

CBossMurex::CBossMurex(int32_t typeId) : CBoss(typeId) {
    // Paired with the Release in the destructor; the tracker's lifetime depends on the two staying
    // balanced.
    CInfectionWave::Acquire();
}

CBossMurex::~CBossMurex() {
    // Every boss of this kind shares the tracker; only the last one to go
    // deletes it (and hides the energy bar), so a second boss dying first
    // never leaves the first with a dangling wave.
    CInfectionWave::Release();
}

void CBossMurex::Update(int32_t dt) {
    // An inactive boss skips the base update as well, so its skill cooldown stands still.
    if (active == 0) {
        return;
    }
    CBoss::Update(dt);
    // These are the two skills CastAtRootBone fires. Once the hero carries the webbed flag, the
    // follow-up's chance goes to 100 percent and the next skill is requested.
    if (currentSkillId == 9 || currentSkillId == 11) {
        const CMainCharacter* hero = CMainCharacter::Get();
        if (hero != nullptr && hero->TestFlags(kHeroWebbedFlag, -1)) {
            if (const BossSkillRecord* skill = FindLegacySkill(currentSkillId)) {
                SetChancePercent(skill->followUpChanceId, 100);
            }
            // Set even when no skill record was found; only the chance needs the record.
            nextSkillFlag = true;
        }
    }
    TickSkillCooldown(dt);
}

void CBossMurex::ReceiveHit(const HitRecord& hit) {
    if (!AcceptsHurtReaction(hit)) {
        return;
    }
    CBoss::ReceiveHit(hit);
    if (hit.reactionType == hit_reaction::kLineHit) {
        // Line hits inside the quiet time stay silent. With or without the voice line, such a hit
        // returns below without a hurt clip or a push.
        if (CSoundThrottle::Global().CanPlay("VO_WEBHIT", kWebHitQuietMs)) {
            if (IObjectSoundManager* sound = Services().sound) {
                // The voice line plays on by itself; its handle is not kept.
                sound->PlaySound("EV_VO_MUREX_WEBHIT", position, std::string(), 1, 1);
            }
        }
        return;
    }
    ReactToHurt(hit);
    // Has to follow ReactToHurt: the push reads the events, length and elapsed time of the hurt
    // clip that was just started.
    KnockBack(hit);
}

void CBossMurex::ReactToHurt(const HitRecord& hit) {
    if (hit.reactionType == hit_reaction::kKnockDown) {
        PlayAnimation("combat_hurt_liedown", false, false, 0);
        SetFlags(kObjectFlag80, false);
        stateFlags |= enemy_state::kLyingDown;
    } else {
        // Two hurt clips alternate so that hits in a row visibly restart.
        PlayAnimation(GetCurrentAnimationName() == "combat_hurt" ? "combat_hurt02" : "combat_hurt",
                      false, false, 0);
    }
    // The hurt clip cuts skill 7 short, so the effects belonging to it are taken down here.
    if (currentSkillId == 7) {
        RemoveEffect("murex_hand_to_ground");
        RemoveModelEffect("vfx_murex_hand01.bdae");
    }
}

// Pushes the boss straight back from its combat target while it faces that target. Without a
// "movestart" event the slide starts at once at a speed that fills the rest of the clip: 150 units
// over 600 ms gives 250 units per second. With the event, the distance stays in knockBackDistance.
void CBossMurex::KnockBack(const HitRecord& hit) {
    // A missing animation component gives -1, which is treated below like a clip without the
    // event.
    const int32_t moveStart = animation != nullptr ? animation->GetEventTime("movestart") : -1;
    knockBackDistance = TruncateDistance(hit.knockBack);
    knockBackTime = GetClipDuration() - GetTimeInClip();
    // Without an attacker there is no direction to be pushed along.
    CGameObject* attacker = combat != nullptr ? combat->GetTarget() : nullptr;
    if (attacker == nullptr) {
        return;
    }
    // Height is left out so that the boss turns and slides level even when the target stands
    // higher or lower.
    Vec3 direction(attacker->position.x - position.x, attacker->position.y - position.y, 0.0f);
    direction.normalize();
    SetOrientation(direction, Vec3(0.0f, 0.0f, 1.0f), 0);
    if (motion != nullptr) {
        motion->SetDirection(-direction);
        motion->SetSpeed(0.0f);
    }
    SnapTargetToGround(Vec3(0.0f, 0.0f, 0.0f));
    if (moveStart < 0 && knockBackTime >= 1 && knockBackDistance >= 1) {
        // No "movestart" event to wait for: slide the distance over the rest
        // of the hurt clip.
        if (motion != nullptr) {
            motion->SetSpeed(static_cast<float>(knockBackDistance) * 1000.0f /
                             static_cast<float>(knockBackTime));
        }
        // The slide already covers the whole distance, so none may remain stored to be applied a
        // second time.
        knockBackDistance = 0;
        return;
    }
    if (knockBackDistance >= 1) {
        // The point passed on lies knockBackDistance behind the boss, seen from the target.
        SnapTargetToGround(position - direction * static_cast<float>(knockBackDistance));
    }
}

// With no wave in existence nothing counts as lost, so the conditions built on this answer no.
bool CBossMurex::IsWaveLost() {
    const CInfectionWave* wave = CInfectionWave::GetInstance();
    return wave != nullptr && wave->AllInfected();
}

int32_t CBossMurex::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                      const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 487:
            return IsWaveLost() ? 1 : 0;
        case 313:
            return AnswerCondition313() ? 1 : 0;
        case 318:
            // Holds for this boss in every state.
            return 1;
        case 327:
            // Whatever condition the route names, the route waits for a
            // lost wave.
            return !templateSteps.empty() && IsWaveLost() ? 1 : 0;
        default:
            break;
    }
    return CBoss::EvaluateCondition(state, conditionId, arguments);
}

// Action 684 drops the finished route step, ends the wave and counts a stage. The count goes up
// even without a route or a wave. When the last step is gone, condition 327 answers 0, since it
// needs a step left.
void CBossMurex::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                               int32_t param3, const std::string& text) {
    if (actionId != 684) {
        CBoss::ExecuteAction(state, actionId, param1, param2, param3, text);
        return;
    }
    // The next leg of the chase: the wave of this leg is over.
    if (hasChaseRoute && !templateSteps.empty()) {
        templateSteps.erase(templateSteps.begin());
    }
    if (CInfectionWave* wave = CInfectionWave::GetInstance()) {
        wave->EndWave();
    }
    ++stageCounter;
}

// Until the boss is engaged, events are dropped altogether and do not reach the base class either.
void CBossMurex::OnAnimationEvent(const std::string& name) {
    if (engaged == 0) {
        return;
    }
    // Matched as a part of the name, so the event may carry more text; the whole name is passed
    // on.
    if (name.find("VoidHint") != std::string::npos) {
        StartSwipeQte(name);
        return;
    }
    CBoss::OnAnimationEvent(name);
}

// Kind 0 runs and kinds 1 to 4 stand idle, with kind 4 also counted in loopCounter. Any other kind
// leaves the current clip playing.
void CBossMurex::PlayLoopAnimation(int32_t kind) {
    if (kind == 0) {
        PlayAnimation("combat_run_loop", true, true, 0);
    } else if (kind >= 1 && kind <= 4) {
        PlayAnimation("combat_idle_loop", true, true, 0);
        if (kind == 4) {
            ++loopCounter;
        }
    }
}

void CBossMurex::StartSwipeQte(const std::string& eventName) {
    CBoss::StartSwipeQte(eventName);
    CMainCharacter* hero = CMainCharacter::Get();
    if (hero == nullptr) {
        return;
    }
    // Skill 6 picks the icon by its step, so step 0 shows icon 1 and step 1 shows icon 2. Skill 5
    // uses icon 0.
    if (currentSkillId == 6) {
        hero->ShowSenseIcon(currentSkillStep + 1, -1);
    } else if (currentSkillId == 5) {
        hero->ShowSenseIcon(0, -1);
    }
}

std::string CBossMurex::GetSubGraphName(int32_t kind) const {
    return kind == 1 ? std::string(kChooseSkillGraph) : CBoss::GetSubGraphName(kind);
}

// Tells whether skill 2 is off cooldown. A skill without a cooldown entry counts as ready.
bool CBossMurex::AnswerCondition313() const {
    for (const BossCooldownEntry& entry : legacyCooldowns) {
        if (entry.skillId == 2) {
            return entry.remaining == 0;
        }
    }
    return true;
}

// A choice of zero or above stops the ticking, base part included, until something sets
// counterChoice negative again.
void CBossMurex::TickSkillCooldown(int32_t dt) {
    if (counterChoice >= 0) {
        return;
    }
    CBoss::TickSkillCooldown(dt);
    // Only a negative choice gets past the return above, so a 2 found here was set by the base
    // call just made. It queues the counter skill if the hero is attacking at close range.
    if (counterChoice == 2 && IsUnderCloseAttack() && distanceToHero < kCounterRange) {
        nextSkillId = kCounterSkill;
        nextSkillFlag = true;
    }
}

// Ids 7 and the odd ones from 93 to 101 drop one projectile on the hero; 8 and the even ones from
// 94 to 102 drop a ring. A new id needs its own case here, or it goes to the base class.
void CBossMurex::CastSkill() {
    switch (currentSkillId) {
        case 2:
            SetMode(1);
            break;
        case 3:
            SetMode(0);
            break;
        case 5:
            if (combat != nullptr) {
                combat->PerformAttack();
            }
            break;
        case 7:
        case 93:
        case 95:
        case 97:
        case 99:
        case 101:
            CastProjectileOnHero();
            break;
        case 8:
        case 94:
        case 96:
        case 98:
        case 100:
        case 102:
            CastRing();
            break;
        case 9:
        case 11:
            CastAtRootBone();
            break;
        case 17:
            EndStage();
            break;
        default:
            CBoss::CastSkill();
            break;
    }
}

void CBossMurex::LaunchProjectile(const BossSkillRecord& skill, const Vec3& point,
                                  int32_t delayMs) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    auto* projectile = dynamic_cast<CBossMurexProjectile*>(manager->CreateObject(kProjectileType));
    if (projectile == nullptr) {
        return;
    }
    projectile->MoveTo(point);
    // The projectile's Init clears both spawnDelay and launched, so the delay and the launch must
    // be set after it has run.
    projectile->spawnDelay = delayMs;
    HitRecord record;
    record.origin = point;
    FillAttackRecord(record);
    // Launch copies the record into the projectile, so the local one may go out of scope.
    projectile->Launch(skill.launchValue, record);
}

void CBossMurex::CastProjectileOnHero() {
    const BossSkillRecord* skill = FindLegacySkill(currentSkillId);
    CGameObject* hero = Player();
    if (skill == nullptr || hero == nullptr) {
        return;
    }
    LaunchProjectile(*skill, hero->position, 0);
}

// Drops one projectile under the hero and spreads the rest around at half the skill's range. With
// a count of 6 and a range of 600, slots are 60 degrees apart on a radius of 300, and slot 0 lies
// on the boss's side. The five outer ones get delays of 2 to 6 times kRingDelayStepMs.
void CBossMurex::CastRing() {
    const BossSkillRecord* skill = FindLegacySkill(currentSkillId);
    CGameObject* hero = Player();
    // A count below 1 must stop here, because the count divides 360 next.
    if (skill == nullptr || hero == nullptr || skill->projectileCount < 1) {
        return;
    }
    const int32_t count = skill->projectileCount;
    const int32_t stepDegrees = 360 / count;
    std::vector<int32_t> slots;
    for (int32_t slot = 0; slot < count; ++slot) {
        slots.push_back(slot);
    }
    const float radius = static_cast<float>(skill->range >> 1);
    Vec3 toBoss(position.x - hero->position.x, position.y - hero->position.y, 0.0f);
    toBoss.normalize();
    for (int32_t i = 0; i < count; ++i) {
        Vec3 point = hero->position;
        // Brings the point down to the ground, as the hero may be in the air.
        point.z -= hero->GetHeightAboveGround(1.0f);
        int32_t delayMs = 0;
        if (i > 0) {
            // The first projectile lands under the hero at once; the others
            // take random slots of the ring, one slot staying empty.
            delayMs = kRingDelayStepMs * (i + 1);
            // The list cannot run empty: it starts with count slots and only count - 1 are taken.
            // Erasing each pick keeps two projectiles off the same slot.
            const size_t pick = static_cast<size_t>(GameRand()) % slots.size();
            const int32_t slot = slots[pick];
            slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(pick));
            const double angle = static_cast<double>(slot * stepDegrees) * std::numbers::pi / 180.0;
            const float c = static_cast<float>(std::cos(angle));
            const float s = static_cast<float>(std::sin(angle));
            // Rotates the level unit vector from hero to boss by the slot's angle, then scales it
            // to the radius.
            point.x += radius * (c * toBoss.x - s * toBoss.y);
            point.y += radius * (s * toBoss.x + c * toBoss.y);
        }
        LaunchProjectile(*skill, point, delayMs);
    }
}

void CBossMurex::CastAtRootBone() {
    const BossSkillRecord* skill = FindLegacySkill(currentSkillId);
    CGameObject* hero = Player();
    if (skill == nullptr || hero == nullptr) {
        return;
    }
    // Goes through the base class's firing code and not LaunchProjectile, so neither a ring slot
    // nor a spawn delay is involved.
    FireSkillProjectileAt(*skill, 0, HeroRootBoneTarget(*hero));
}

void CBossMurex::LoadSettings() {
    // A table without the key leaves the base's -1 (no bound-hit limit).
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetInt("Murex", FixedString128("BoundHitCount"), boundHitCount,
                         FixedString128("BossParams"));
    }
}

void CBossMurex::ResetActiveBehaviour() {
    // Only a boss with both a chase route and a template name switches to the control graph, which
    // finds the name in its chase variable.
    if (hasChaseRoute && !templateName.empty()) {
        SetScriptGraph(kControlGraph);
        SetVariableString(ScriptVarName(kChaseVariable), templateName);
    }
    CBoss::ResetActiveBehaviour();
    // Set last, so that the base reset cannot leave it false.
    bossBarFlag = true;
}

// --- CBossMurexProjectile ---

CBossMurexProjectile::CBossMurexProjectile(int32_t typeId) : CGameObject(typeId) {}

// A positive value becomes the time between attacks; zero or less keeps the interval already set.
void CBossMurexProjectile::Launch(int32_t value, const HitRecord& record) {
    launchValue = value;
    if (value > 0) {
        attackInterval = value;
    }
    hit = record;
    launched = true;
}

// The owner is looked up by id on each call and no pointer is kept, since the boss may be gone
// before its projectile.
CGameObject* CBossMurexProjectile::GetOwner() const {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(hit.attackerId) : nullptr;
}

void CBossMurexProjectile::Init() {
    CGameObject::Init();
    attackTimer = 0;
    launched = false;
    spawnDelay = 0;
    attacking = false;
}

// Applies the hit through the owner on the first update after "attackstart", then once per
// interval. With an interval of 500 and a dt of 100, the timer reaches 0 after five updates and
// the sixth attacks again. If the owner is missing, the timer restarts all the same.
void CBossMurexProjectile::Update(int32_t dt) {
    if (attacking && attackTimer <= 0) {
        if (CGameObject* owner = GetOwner(); owner != nullptr && owner->combat != nullptr) {
            owner->combat->ApplyAttack(hit);
        }
        attackTimer = attackInterval;
    }
    // Keeps falling below zero, which is why condition 326 tests for zero or less. A projectile
    // with no delay passes it straight away.
    spawnDelay -= dt;
    if (attackTimer > 0) {
        attackTimer -= dt;
    }
    CGameObject::Update(dt);
}

int32_t CBossMurexProjectile::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                                const std::vector<CVariant>& arguments) {
    if (conditionId == 326) {
        return spawnDelay <= 0 ? 1 : 0;
    }
    return CGameObject::EvaluateCondition(state, conditionId, arguments);
}

void CBossMurexProjectile::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                         int32_t param2, int32_t param3, const std::string& text) {
    CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
}

void CBossMurexProjectile::OnAnimationEvent(const std::string& name) {
    if (name == "attackend") {
        // The timer is left alone, so stopping and restarting an attack quickly does not bring the
        // next hit forward.
        attacking = false;
    } else if (name == "attackstart") {
        attacking = true;
    } else {
        CGameObject::OnAnimationEvent(name);
    }
}
