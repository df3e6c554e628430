// The events an enemy's animations carry: the strike and its results, swing
// and hit sounds, counter and knock-back moves, binding, and the hero's line
// drag and pull. An enemy without a combat target hears none of them.
#include <algorithm>
#include <cmath>

#include "animation_component.h"
#include "battle_form.h"
#include "combat.h"
#include "enemy_effect_list.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "param_group_set.h"

namespace {

constexpr const char* kBindClip = "combat_hurt_new_06";
constexpr const char* kDragClip = "combat_hurt_new_07";
constexpr const char* kBindLoopClip = "combat_hurt_bind_loop";
constexpr const char* kSuccessPrompt = "vfx_combat_enemy_attack_prompt_success.bdae";
constexpr int32_t kBindTrophy = 12;
constexpr int32_t kShotgunType = 150009;
constexpr int32_t kBoundHurtKind = 26;
constexpr int32_t kLineHurtKind = 27;
constexpr int32_t kKeepMovingHurtKind = 59;
constexpr float kCounterLaunchSpeed = 8000.0f;
constexpr float kDragSpeed = 800.0f;
constexpr float kDragStopDistance = 50.0f;
constexpr float kPullEndOffset = 50.0f;

// Height is dropped before the length is taken, so the result lies level: from (0,0,5) to (3,4,90)
// it is (0.6, 0.8, 0). Points straight above one another give the zero vector, which the length
// test keeps out of normalize().
Vec3 FlatDirection(const Vec3& from, const Vec3& to) {
    Vec3 d(to.x - from.x, to.y - from.y, 0.0f);
    if (d.getLength() > 0.0f) {
        d.normalize();
    }
    return d;
}

}  // namespace

// A rule reads animations/condition/effects, with rules parted by ';' and animations by '|'.
// "a|b/h/x;c//y" gives two rules: effects x after a or b when the strike connected, and effects y
// after c either way.
std::vector<EnemyResultRule> ParseEnemyResultRules(const std::string& rules) {
    std::vector<EnemyResultRule> out;
    for (const std::string& rule : SplitDroppingEmpty(rules, ';')) {
        // Empty parts must be kept here, or a rule with a blank condition such as "c//y" would
        // come out with two parts and be dropped below.
        const std::vector<std::string> parts = SplitKeepingEmpty(rule, '/');
        if (parts.size() != 3) {
            continue;
        }
        EnemyResultRule parsed;
        parsed.animations = SplitDroppingEmpty(parts[0], '|');
        parsed.needsConnection = parts[1] == "h";
        parsed.effects = parts[2];
        out.push_back(std::move(parsed));
    }
    return out;
}

void CEnemy::PlaySoundHere(const std::string& name) const {
    if (name.empty()) {
        return;
    }
    if (IObjectSoundManager* sound = Services().sound) {
        sound->PlaySound(name, position, std::string(), 0, 0);
    }
}

void CEnemy::AddBindTrophyPoint() {
    if (IMenuService* menus = Services().menus) {
        menus->AddTrophyProgress(kBindTrophy, 1, true);
    }
}

// noFailPrompt holds back the success mark as well, but the old prompts and an earlier success
// mark are still removed.
void CEnemy::ShowAttackSuccess() {
    ClearAttackPrompts();
    RemoveModelEffect(kSuccessPrompt);
    if (!noFailPrompt) {
        const std::string node = record != nullptr ? record->Text(enemy_field::kPromptNode) : "";
        AttachModelEffect(kSuccessPrompt, true, node, false, Vec3());
    }
}

// Rules without the connection mark apply on a miss too. Matching does not stop at the first hit,
// so several rules for one clip all take effect, in the order of the text.
void CEnemy::ApplyResultEffects(bool connected) {
    if (record == nullptr) {
        return;
    }
    // The clip name is taken once, before the loop, so every rule is matched against the same
    // animation even if applying an effect list starts another one.
    const std::string current = GetCurrentAnimationName();
    for (const EnemyResultRule& rule :
         ParseEnemyResultRules(record->Text(enemy_field::kResultEffects))) {
        if (rule.needsConnection && !connected) {
            continue;
        }
        for (const std::string& name : rule.animations) {
            if (name == current) {
                ApplyEffectList(rule.effects);
            }
        }
    }
}

// Runs on "enemyhasattackstart" and is undone by "enemyhasattackend", which clears the launched
// flag, the countering id and the speed. The flag is set even when no velocity is given.
void CEnemy::LaunchAtCounteringObject() {
    if (counteringObjectId == -1) {
        return;
    }
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    const CGameObject* counter =
        objects != nullptr ? objects->GetObject(counteringObjectId) : nullptr;
    if (counter == nullptr) {
        // The object that countered is gone: the counter ends here rather
        // than launching at a stale id.
        counteringObjectId = -1;
        return;
    }
    stateFlags |= enemy_state::kLaunched;
    const Vec3 centre = ModelNodePosition("Bip001", nullptr);
    const Vec3 v = FlatDirection(centre, counter->position);
    // The end event is what stops the flight, so velocity is given only if that event lies later
    // in the clip than the start.
    if (animation != nullptr && motion != nullptr &&
        animation->GetEventTime("enemyhasattackstart") <
            animation->GetEventTime("enemyhasattackend")) {
        motion->SetVelocity(v * kCounterLaunchSpeed);
    }
}

void CEnemy::StartBound() {
    // This test has to come before PlayAnimation: afterwards the bind clip would be the current
    // one, and no trophy point would be counted. A repeated bind during the clip adds none.
    if (GetCurrentAnimationName() != kBindClip) {
        AddBindTrophyPoint();
    }
    PlayAnimation(kBindClip, false, false, 0);
    // Read after the clip is started, so that the hurt time is the bind clip's length and not that
    // of the clip it replaced.
    hurtTimer = GetClipDuration();
    stateFlags &= ~enemy_state::kKeepFacing;
    if (CGameObject* hero = Player()) {
        FaceDirection(FlatDirection(position, hero->position), 0);
    }
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
        motion->SetSpeedAndAcceleration(static_cast<int32_t>(savedInitialSpeed),
                                        static_cast<int32_t>(savedAcceleration));
    }
    if (combat != nullptr) {
        combat->SetHurtKind(kBoundHurtKind);
    }
    SetBound(true);
    SetKeyPointMoveState(key_point_move::kNone);
    battleRole = battle_role::kHold;
}

void CEnemy::StartLineDrag() {
    PlayAnimation(kDragClip, false, false, 0);
    hurtTimer = GetClipDuration();
    CGameObject* hero = Player();
    if (hero != nullptr) {
        SetOrientation(FlatDirection(position, hero->position), Vec3(0.0f, 0.0f, 1.0f), 0);
        if (motion != nullptr) {
            // The stop test measures the full distance, height included, while the drag itself
            // runs level. At 60 units the enemy is drawn at speed 800; at exactly 50 it stays
            // where it is.
            if (position.getDistanceFrom(hero->position) > kDragStopDistance) {
                motion->SetDirection(FlatDirection(position, hero->position));
                motion->SetSpeed(kDragSpeed);
            } else {
                motion->SetSpeed(0.0f);
            }
        }
    }
    // The drag takes over from a bind: the bound flag goes and facing is kept, where StartBound
    // drops the facing flag.
    stateFlags = (stateFlags & ~enemy_state::kBound) | enemy_state::kKeepFacing;
    if (combat != nullptr) {
        combat->SetHurtKind(kLineHurtKind);
        combat->SetHitFlag(1);
    }
    SetFlags(0x40, false);
}

// The bound state and the loop clip come first and hold even if the hero, his animation or the
// target is missing; in that case the hurt timer, hurt kind and speed stay as they were.
void CEnemy::StartLinePull() {
    SetBound(true);
    PlayAnimation(kBindLoopClip, false, false, 0);
    CGameObject* hero = Player();
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    if (hero == nullptr || hero->animation == nullptr || target == nullptr) {
        return;
    }
    const int32_t time =
        hero->animation->GetEventTime("webpullend") - hero->animation->GetEventTime("webpullstart");
    // Both events on one frame (or in the wrong order) give no time to
    // cover the distance in: the pull does not move the enemy.
    if (time > 0 && motion != nullptr) {
        Vec3 to = target->position - position;
        const float distance = to.getLength();
        if (distance > 0.0f) {
            to /= distance;
        }
        // Times are in milliseconds and speed is per second, so the enemy arrives just as the pull
        // ends: 300 units in 600 ms give 300 * 1000 / 600 = 500. Unlike the drag, this direction
        // keeps its height part.
        motion->SetVelocity(to * (distance * 1000.0f / static_cast<float>(time)));
    }
    hurtTimer = std::max(time, 0);
    if (combat != nullptr) {
        combat->SetHurtKind(kLineHurtKind);
        combat->SetHitFlag(1);
    }
}

// The early return also skips the base class call at the end. With a target, the base class hears
// every event, handled here or not. The hero may be null, so branches that use him check for it.
void CEnemy::OnAnimationEvent(const std::string& name) {
    if (combat == nullptr || combat->GetTarget() == nullptr) {
        return;
    }
    CGameObject* hero = Player();
    if (name == "attackmove") {
        if (motion != nullptr) {
            motion->SetSpeed(attackMoveSpeed);
        }
        // The speed set by the graph is used up by one event. A second "attackmove" without a new
        // value sets the speed to 0.
        attackMoveSpeed = 0.0f;
    } else if (name == "attack") {
        // The strike comes first because the prompt, the result effects and the hit sound below
        // all depend on attackConnected.
        StrikeTargets();
        if (typeId == kShotgunType) {
            PlaySoundHere("ev_sfx_npc_shotgun_close");
            PlaySoundHere("ev_sfx_npc_shotgun_tail");
        }
        if (attackConnected && hero != nullptr && combat->GetTarget() == hero) {
            ShowAttackSuccess();
        }
        ApplyResultEffects(attackConnected);
        if (attackConnected && record != nullptr) {
            PlaySoundHere(
                record->Text(armed ? enemy_field::kArmedHitSound : enemy_field::kUnarmedHitSound));
        }
    } else if (name == "play_attack_swing_sfx") {
        if (record != nullptr) {
            PlaySoundHere(record->Text(armed ? enemy_field::kArmedSwingSound
                                             : enemy_field::kUnarmedSwingSound));
        }
    } else if (name == "counterstart") {
        stateFlags |= enemy_state::kKeepFacing;
        PlayAnimation("ground_fight_counter_back_em", false, true, 0);
    } else if (name == "counterend") {
        if (motion != nullptr) {
            motion->SetDirection(GetPlanarHeading());
        }
    } else if (name == "enemyhasattackstart") {
        LaunchAtCounteringObject();
    } else if (name == "enemyhasattackend") {
        // Resetting the id to -1 makes a later "enemyhasattackstart" do nothing until another
        // object counters.
        stateFlags &= ~enemy_state::kLaunched;
        counteringObjectId = -1;
        if (motion != nullptr) {
            motion->SetSpeed(0.0f);
        }
    } else if (name == "movestart") {
        StartKnockBackSlide();
    } else if (name == "movestart2") {
        if (animation != nullptr && motion != nullptr) {
            const int32_t d =
                animation->GetEventTime("moveend") - animation->GetEventTime("movestart2");
            // The bound keeps the divisor at 1 or more. The speed falls as the time between the
            // events grows: a gap of 985 gives 100000 / 1000 = 100, a gap of 485 gives 200.
            if (d >= -14) {
                motion->SetSpeed(100000.0f / static_cast<float>(d + 15));
            }
        }
    } else if (name == "moveend") {
        if (motion != nullptr && HurtKind() != kKeepMovingHurtKind) {
            motion->SetSpeed(0.0f);
        }
    } else if (name == "BoundEnemy") {
        StartBound();
    } else if (name == "webdrag") {
        StartLineDrag();
    } else if (name == "webpullstart") {
        StartLinePull();
    } else if (name == "webpullend") {
        if (hero != nullptr) {
            // The pull ends by placing the enemy 50 units in front of the hero, whatever distance
            // the velocity actually covered.
            PlaceAt(hero->position + hero->forward * kPullEndOffset);
        }
        if (motion != nullptr) {
            motion->SetSpeed(0.0f);
        }
    }
    CGameObject::OnAnimationEvent(name);
}
