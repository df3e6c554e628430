// How a hurt reaction runs to its end: the hurt timer, the bind loop and its
// release, lying down and crawling, stuns, getting up and the return to
// normal movement; with the stun evaluation and the guard nodes it uses.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "combat.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "game_random.h"
#include "main_character.h"
#include "motion_component.h"
#include "param_group_set.h"
#include "vertix/scene/scene_node.h"

namespace {

// Hurt kinds of the bind.
constexpr int32_t kBindRequested = 26;
// Kind set once the loop clip runs, so that the next expiry leads to the release instead of
// starting the loop again.
constexpr int32_t kBindLooping = 27;
// Hurt postures.
constexpr int32_t kPostureNone = 0;
// The two start postures last while the enemy goes down. When that time is up, UpdateHurt turns 3
// into 4 and 5 into 6, and a later expiry turns 4 or 6 back into 0 by getting up.
constexpr int32_t kPostureLieStart = 3;
constexpr int32_t kPostureLying = 4;
constexpr int32_t kPostureCrawlStart = 5;
constexpr int32_t kPostureCrawling = 6;
// Object flags given back when a reaction ends.
constexpr uint32_t kFightableFlags = 64 | 128;
// One of the two fightable flags: taken away while the enemy lies or crawls, given back with the
// other when it gets up.
constexpr uint32_t kDownFlag = 128;
// The pull towards the hero stops this close to it or this near the end.
constexpr float kSlideStopDistance = 50.0f;
// The timer counts down, so the pull may run at 800 ms left and stops at 799.
constexpr int32_t kSlideLastMs = 799;
constexpr int32_t kFallStopLastMs = 999;

// Horizontal distance only. Without a hero it is 0, which fails the test for a pull and so stops
// the slide.
float HurtDistanceToHero(const CGameObject& self) {
    const CGameObject* hero = CGameObject::Player();
    if (hero == nullptr) {
        return 0.0f;
    }
    const float dx = hero->position.x - self.position.x;
    const float dy = hero->position.y - self.position.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// The float of a full combat component keeps its fraction, which UpdateHurt cuts off: 0.9 left
// counts as dead. An enemy without a combat component has 0.
float CEnemy::HitPoints() const {
    if (const auto* full = dynamic_cast<const CCharacterCombat*>(combat.get())) {
        return full->hp;
    }
    return combat != nullptr ? static_cast<float>(combat->GetCombatValue()) : 0.0f;
}

std::string CEnemy::StunEffectName(int32_t level) {
    // Large enough for any int: 9 characters before the number, at most 11 for it, 5 after it and
    // the terminator make 26.
    char name[32];
    std::snprintf(name, sizeof(name), "vfx_stun0%d.bdae", level + 1);
    return name;
}

// With thresholds "100,200,300", values "1000,2000" and 250 points, index 1 is passed, giving
// level 1 and 2000. At exactly 200 points only index 0 is passed, as the comparison is strict. The
// level changes only when a stun is found, and the points are left for the caller to reset.
int32_t CEnemy::EvaluateStun() {
    if (record == nullptr) {
        return -1;
    }
    const std::string& thresholdText = record->Text(enemy_field::kStunThresholds);
    if (thresholdText.empty()) {
        return -1;
    }
    const std::vector<std::string> thresholds = SplitKeepingEmpty(thresholdText, ',');
    // A negative first threshold switches stuns off, whatever the others say.
    if (thresholds.empty() || ReadLeadingInt(thresholds.front()) < 0) {
        return -1;
    }
    int32_t k = -1;
    // Searching from the back finds the highest passed index first, which relies on ascending
    // thresholds. The test comes before the decrement, so index 0 is still visited and the
    // unsigned counter cannot wrap inside the body.
    for (size_t i = thresholds.size(); i-- > 0;) {
        if (ReadLeadingInt(thresholds[i]) < stunPoints) {
            k = static_cast<int32_t>(i);
            break;
        }
    }
    if (k < 0) {
        return -1;
    }
    const std::string& valueText = record->Text(enemy_field::kStunValues);
    // No stun values at all: no stun, rather than a stun of level -1.
    if (valueText.empty()) {
        return -1;
    }
    const std::vector<std::string> stunValues = SplitKeepingEmpty(valueText, ',');
    if (stunValues.empty()) {
        return -1;
    }
    if (static_cast<size_t>(k) < stunValues.size()) {
        stunLevel = k;
        return ReadLeadingInt(stunValues[static_cast<size_t>(k)]);
    }
    // More thresholds than values: the last value serves all the higher levels. In the example
    // above, 350 points pass index 2 but still give level 1 and 2000.
    stunLevel = static_cast<int32_t>(stunValues.size()) - 1;
    return ReadLeadingInt(stunValues.back());
}

void CEnemy::HideGuardNodes() {
    if (record == nullptr || sceneNode == nullptr) {
        return;
    }
    for (const std::string& name :
         SplitDroppingEmpty(record->Text(enemy_field::kGuardNodes), '|')) {
        // A name the model does not have is skipped.
        if (vertix::scene::ISceneNode* node = FindChildNodeNoCase(sceneNode.get(), name)) {
            node->setVisible(false);
        }
    }
}

void CEnemy::PlayGuardBreakAnimation() {
    if (record == nullptr) {
        return;
    }
    const std::string& clip = record->Text(enemy_field::kGuardBreakAnimation);
    const std::string& set = record->Text(enemy_field::kGuardBreakAnimationSet);
    if (!clip.empty() && !set.empty()) {
        PlayClipFromFile(set, &clip);
    }
}

// Works as a chain of expiries: each one starts the next phase, sets a new hurtTimer and returns,
// and only a pass that reaches the bottom clears the hurt kind. A plain fall goes from posture 3
// to 4 with a lie time, then gets up with posture 0, then ends the reaction on the third expiry.
void CEnemy::UpdateHurt(int32_t dt) {
    if (combat == nullptr) {
        return;
    }
    // 1. and 2. A knock-back stops at an obstacle.
    hurtTimer -= dt;
    if (motion != nullptr && motion->side.hit) {
        motion->SetSpeed(0.0f);
    }
    auto stop = [this] {
        if (motion != nullptr) {
            motion->SetSpeed(0.0f);
        }
    };
    // 3. The reaction runs on.
    if (hurtTimer > 0) {
        const std::string clip = GetCurrentAnimationName();
        if (clip == "combat_hurt_new_07") {
            // Both conditions must hold for the pull to go on: 60 units away with 900 ms left it
            // continues, while 60 units with 700 ms or 40 units with 900 ms stops it.
            if (!(HurtDistanceToHero(*this) > kSlideStopDistance && hurtTimer > kSlideLastMs)) {
                stop();
            }
        } else if (clip == "combat_hurt_overhit" && IsAnimationDone()) {
            // Only the clip changes here; the reaction still ends when the running timer does.
            PlayAnimation("combat_hurt_stun_loop", true, true, 0);
        } else if (hurtTimer <= kFallStopLastMs && clip == "combat_hurt_new_f6" &&
                   IsAnimationDone()) {
            stop();
        }
        return;
    }
    // 4. The time is up.
    const bool alive = TruncateToInt32(HitPoints()) >= 1;
    // 5. and 6. The bind loop, then its release.
    if (alive && combat->hurtKind == kBindRequested) {
        PlayAnimation("combat_hurt_bind_loop", false, false, 0);
        hurtTimer = GetClipDuration();
        combat->SetHurtKind(kBindLooping);
        SetBound(true);
        return;
    }
    if (alive) {
        const std::string clip = GetCurrentAnimationName();
        const char* release = clip == "combat_float_hurt_bind_loop" ? "combat_float_hurt_bind_off"
                              : clip == "combat_hurt_bind_loop"     ? "combat_hurt_bind_off"
                                                                    : nullptr;
        // The release clip matches neither loop name, so the expiry after it passes this point and
        // carries on below.
        if (release != nullptr) {
            PlayAnimation(release, false, false, 0);
            hurtTimer = GetClipDuration();
            return;
        }
    }
    // 7. Lying down or crawling begins.
    combat->SetHitImmune(0);
    // Kept because hurtPosture changes just below. Step 9 needs the old value to tell the moment
    // of going down from the later expiry that ends the lying.
    const int32_t startPosture = hurtPosture;
    if (startPosture == kPostureLieStart) {
        hurtPosture = kPostureLying;
        stateFlags |= enemy_state::kLyingDown;
        if (alive) {
            if (GetCurrentAnimationName() == "combat_hurt_new_07") {
                bool found = false;
                const Vec3 neck = ModelNodePosition("Bip001_Neck", &found);
                Vec3 away = position - neck;
                away.z = 0.0f;
                // Without the node, or with the neck exactly above the position, there is no
                // direction to turn to and the orientation stays.
                if (found && away.getLength() > 0.0f) {
                    SetOrientation(away.normalize(), Vec3(0.0f, 0.0f, 1.0f), 0);
                }
                stateFlags |= enemy_state::kKeepFacing;
            }
            PlayAnimation("combat_hurt_liedown_loop", true, true, 0);
        }
        SetFlags(kDownFlag, false);
    } else if (startPosture == kPostureCrawlStart) {
        hurtPosture = kPostureCrawling;
        stateFlags |= enemy_state::kLyingDown;
        if (guardPoints >= 1) {
            guardIntact = true;
        }
        if (alive) {
            PlayAnimation("combat_hurt_crawldown_loop", true, true, 0);
        }
        SetFlags(kDownFlag, false);
    }
    // 8.
    const int32_t stunTime = EvaluateStun();
    // 9. Lying: a stun or the lie time, then getting up.
    const bool lying = (stateFlags & enemy_state::kLyingDown) != 0;
    if ((startPosture == kPostureLieStart || startPosture == kPostureCrawlStart) && lying) {
        if (alive && stunTime >= 1) {
            stateFlags |= enemy_state::kStunned;
            hurtTimer = stunTime;
            // Points of 0 pass no threshold of 0 or more. Left standing, they would make the stun
            // due again after getting up, and step 10 would knock the enemy down once more.
            stunPoints = 0;
            stop();
            return;
        }
        if (alive) {
            const int64_t least = record != nullptr ? record->Int(enemy_field::kLieTimeMin) : 0;
            const int64_t most = record != nullptr ? record->Int(enemy_field::kLieTimeMax) : 0;
            // A minimum of 1000 and a maximum of 3000 add a remainder below 2000, so 3000 itself
            // is never drawn. A maximum not above the minimum gives the minimum, and without a
            // positive minimum the clip's length is used.
            const int64_t span = most - least;
            int64_t lie = 0;
            if (span >= 1) {
                lie = least + GameRand() % span;
            } else if (least >= 1) {
                lie = least;
            } else {
                lie = GetClipDuration();
            }
            hurtTimer = static_cast<int32_t>(std::clamp<int64_t>(lie, INT32_MIN, INT32_MAX));
            stop();
            return;
        }
        if (stunLevel >= 0) {
            RemoveModelEffect(StunEffectName(stunLevel));
        }
    } else if (alive && stunTime >= 1 && !lying) {
        // 10. A stun due while standing knocks the enemy down first; the
        // stun starts when the lie-down ends.
        PlayAnimation("combat_hurt_liedown", false, false, 0);
        hurtTimer = GetClipDuration();
        // The stun points are not reset here, so EvaluateStun finds the stun again at the next
        // expiry, where this posture leads into the lying branch.
        hurtPosture = kPostureLieStart;
        stop();
        stateFlags |= enemy_state::kKeepFacing;
        return;
    }
    // 11. The stun ends.
    if ((stateFlags & enemy_state::kStunned) != 0) {
        stateFlags &= ~enemy_state::kStunned;
        RemoveModelEffect(StunEffectName(stunLevel));
        // Reset only after the effect is removed, since the effect's name is built from the level.
        stunLevel = -1;
    }
    // 12. Getting up.
    if (alive && (hurtPosture == kPostureLying || hurtPosture == kPostureCrawling)) {
        PlayAnimation(
            hurtPosture == kPostureLying ? "combat_hurt_liedown_up" : "combat_hurt_crawldown_up",
            false, true, 0);
        hurtTimer = GetClipDuration();
        // With the posture and the lying bit cleared, the expiry after the getting-up clip can
        // reach the end of the reaction.
        hurtPosture = kPostureNone;
        stateFlags &= ~enemy_state::kLyingDown;
        SetFlags(kFightableFlags, true);
        combat->SetHitImmune(0);
        return;
    }
    // 13. The end of the reaction.
    if (alive) {
        SetFlags(kFightableFlags, true);
    } else if (lying) {
        defeated = 1;
        if (stunLevel >= 0) {
            RemoveModelEffect(StunEffectName(stunLevel));
        }
    }
    // 14.
    stateFlags &= ~(enemy_state::kBound | enemy_state::kKeepFacing);
    hurtPosture = kPostureNone;
    if (guardPoints >= 1) {
        guardIntact = true;
    } else if (guardIntact) {
        // Cleared before the break is shown, so a guard without points breaks once and not at the
        // end of each later reaction.
        guardIntact = false;
        HideGuardNodes();
        PlayGuardBreakAnimation();
    }
    // 15.
    hurtTimer = 0;
    // CanFight refuses an enemy while its hurt kind is not 0, so this lets it take turns again.
    combat->SetHurtKind(0);
    if (motion != nullptr) {
        motion->SetSpeedAndAcceleration(TruncateToInt32(savedInitialSpeed),
                                        TruncateToInt32(savedAcceleration));
    }
    // Comes after the saved values are restored, so that the enemy leaves the reaction standing.
    stop();
}
