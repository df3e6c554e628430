// The hero's lock-on: which engaged enemy its attacks go to. The default
// choice prefers enemies in front, near and on the same level; a switch
// gesture during an attack that allows it searches the cone the pad points
// into. Settings are read on every call, as the designers tune them live.
#include <cmath>
#include <vector>

#include "combat.h"
#include "enemy_objects.h"
#include "game_camera.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "states/ground_states.h"
#include "states/hero_state.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// cos 45° and cos 90° as single-precision constants: the rank boundaries.
constexpr float kRankOneDot = 0.70710677f;
// Slightly below zero, so an enemy exactly to the side, with a dot of 0, still gets rank 2.
constexpr float kRankTwoDot = -4.371139e-8f;
// Lies above the last rank the final search looks at, so a rejected enemy can't be picked.
constexpr int32_t kNotCandidate = 10;
constexpr uint32_t kCombatParticipant = 0x40;
constexpr uint32_t kLockable = 0x80;
constexpr uint64_t kNoLockOnStatus = 0x2;
constexpr float kUnlimitedLockRange = 100000.0f;
constexpr int32_t kLockPad = 8;
constexpr int32_t kLockCounterButton = 16;
constexpr int32_t kLockOnNearButton = 12;

// Objects that are not a CEnemy are never hidden by this test.
bool HiddenFromLockOn(const CGameObject& object) {
    const auto* enemy = dynamic_cast<const CEnemy*>(&object);
    return enemy != nullptr && (enemy->stateFlags & kNoLockOnStatus) != 0;
}

float LockSetting(const char* key) {
    return HeroCombatSettingFloat("CombatLockEnemy", key);
}

// The segment between the two centres hits something other than the enemy.
bool SightBlocked(const CGameObject& hero, const CGameObject& enemy) {
    // Without a collision world every enemy counts as visible.
    ICollisionWorld* collision = CGameObject::Services().collision;
    if (collision == nullptr) {
        return false;
    }
    const int32_t group = enemy.motion != nullptr ? enemy.motion->group : 0;
    const int32_t mask = enemy.motion != nullptr ? enemy.motion->mask : 0;
    const void* own = enemy.motion != nullptr ? enemy.motion->GetCollisionObject() : nullptr;
    // The enemy's own body is left out, since the segment ends inside it and would always hit. The
    // filter group and mask are the enemy's as well, not the hero's.
    return collision->SegmentHitsIgnoring(hero.GetCenter(), enemy.GetCenter(), group, mask, own,
                                          nullptr);
}

}  // namespace

// Ranks each engaged enemy by its angle to the given direction, adds one rank beyond priorDist,
// and returns the nearest enemy of the lowest rank, or null. One call looks at either airborne or
// grounded enemies, as wantAir says. The direction is planar and expected to have unit length or
// be zero.
CGameObject* CMainCharacter::FindLockTarget(bool testSight, bool wantAir, const float direction[2],
                                            float priorDist, float angleDeg, float maxDist) {
    // 1.
    const float cosLimit = std::cos(angleDeg * kDegreesToRadians);
    // A copy in vector form, so that ranks[i] belongs to enemies[i] through all the passes. The
    // entries are dereferenced without a test, so engagedEnemies must hold no null.
    std::vector<CGameObject*> enemies(engagedEnemies.begin(), engagedEnemies.end());
    std::vector<int32_t> ranks(enemies.size(), 0);
    // 2.
    for (size_t i = 0; i < enemies.size(); ++i) {
        CGameObject& enemy = *enemies[i];
        int32_t& rank = ranks[i];
        if (!enemy.HasFlags(kCombatParticipant) || !enemy.HasFlags(kLockable) ||
            HiddenFromLockOn(enemy)) {
            rank = kNotCandidate;
            continue;
        }
        const bool inAir = IsCombatantInAir(enemy);
        if (inAir != wantAir || GetDistanceTo(enemy) > maxDist) {
            rank = kNotCandidate;
            continue;
        }
        // Airborne enemies must also not be too steep above or below. With an AirEnemyLockAngle of
        // 30 the limit is 0.5: at distance 1000, a height difference of 400 passes and 600 is
        // rejected. A zero distance is rejected before the division.
        if (inAir && wantAir) {
            const float dz = std::fabs(position.z - enemy.position.z);
            const float d = enemy.GetDistanceToPlayer();
            if (d == 0.0f ||
                std::sin(LockSetting("AirEnemyLockAngle") * kDegreesToRadians) < dz / d) {
                rank = kNotCandidate;
                continue;
            }
        }
        float vx = enemy.position.x - position.x;
        float vy = enemy.position.y - position.y;
        const float length = std::sqrt(vx * vx + vy * vy);
        // An enemy at the same x and y keeps a zero vector and gets a dot of 0, as if it stood to
        // the side.
        if (length != 0.0f) {
            vx /= length;
            vy /= length;
        }
        const float dot = direction[0] * vx + direction[1] * vy;
        // The angle is measured from the direction to either side, so 60 accepts a cone 120
        // degrees wide, where the dot is above 0.5.
        if (dot <= cosLimit) {
            rank = kNotCandidate;
            continue;
        }
        // Within 45 degrees is rank 1, up to the side rank 2, behind rank 3: dots of 0.8, 0.3 and
        // -0.5 give 1, 2 and 3. A dot of exactly -1 is no candidate.
        rank = dot > kRankOneDot ? 1 : dot > kRankTwoDot ? 2 : dot > -1.0f ? 3 : kNotCandidate;
        if (rank == kNotCandidate) {
            continue;
        }
        // Tested last, so the collision query runs just for enemies that passed everything else.
        if (testSight && SightBlocked(*this, enemy)) {
            rank = kNotCandidate;
        }
    }
    // 3.
    for (size_t i = 0; i < enemies.size(); ++i) {
        // Distance costs one rank at most. With a priorDist of 800, an enemy ahead at 900 drops
        // from 1 to 2 and then competes with one at the side at 500, which wins by being nearer.
        if (ranks[i] != kNotCandidate && priorDist < enemies[i]->GetDistanceToPlayer()) {
            ranks[i] += 1;
        }
    }
    // 4. Ranks first, distances only within a rank.
    for (int32_t rank = 1; rank <= 5; ++rank) {
        CGameObject* best = nullptr;
        float bestDistance = 0.0f;
        for (size_t i = 0; i < enemies.size(); ++i) {
            if (ranks[i] != rank) {
                continue;
            }
            const float distance = GetDistanceTo(*enemies[i]);
            // The strict comparison keeps the earlier entry when two are equally far.
            if (best == nullptr || distance < bestDistance) {
                best = enemies[i];
                bestDistance = distance;
            }
        }
        if (best != nullptr) {
            return best;
        }
    }
    return nullptr;
}

// Ground and air are searched separately, each with its own cone and prior distance, and the two
// winners are then compared by distance alone; their ranks play no part.
CGameObject* CMainCharacter::FindBestLockTarget(bool testSight, const float direction[2]) {
    const float landPrior = LockSetting("LandPriorCheckDis");
    const float airPrior = LockSetting("AirPriorCheckDis");
    const float landAngle = LockSetting("LandLockAngle");
    const float airAngle = LockSetting("AirLockAngle");
    CGameObject* ground =
        FindLockTarget(testSight, false, direction, landPrior, landAngle, kUnlimitedLockRange);
    CGameObject* air =
        FindLockTarget(testSight, true, direction, airPrior, airAngle, kUnlimitedLockRange);
    if (ground == nullptr || air == nullptr) {
        // Returns the one that was found, or null when both searches came up empty.
        return ground != nullptr ? ground : air;
    }
    // The ground enemy wins a tie.
    return ground->GetDistanceToPlayer() > air->GetDistanceToPlayer() ? air : ground;
}

// A pure test that changes nothing. The attack must allow switching, have landed on a current
// target and be in its switch window or done, with the HUD on top, before the buttons are looked
// at.
bool CMainCharacter::IsLockSwitchGesture() {
    // 1.
    if (currentCombatInfoId == -1) {
        // -1 means no attack entry is current, so there is nothing that could allow a switch.
        return false;
    }
    const MCCombatInfo* info = FindCombatInfo(currentCombatInfoId);
    if (info == nullptr || info->allowLockSwitch == 0) {
        return false;
    }
    // 2.
    if (combat == nullptr || combat->GetTarget() == nullptr || !hitLanded ||
        (stateFlags & 0x1u) == 0) {
        return false;
    }
    // 3. The base's cancel flag is the "switch" window of the clip.
    if (!IsAnimationDone() && switchWindow == 0) {
        return false;
    }
    // 4.
    if (!IsIngameHudOnTop()) {
        return false;
    }
    // 5.
    IMenuService* menus = Services().menus;
    if (menus == nullptr || menus->GetIngameHudScreen() == nullptr) {
        return false;
    }
    const int32_t layout = GetIngameHudControlLayout();
    // Each control layout has its own lock button. With a layout other than 0 or 1 there is none,
    // and the gesture can't happen.
    const int32_t button = layout == 1 ? kLockCounterButton : layout == 0 ? kLockOnNearButton : -1;
    const CControlBtn* lock = button != -1 ? GetIngameHudControlBtn(button) : nullptr;
    const CControlBtn* pad = GetIngameHudControlBtn(kLockPad);
    // The pad must be held at the moment of the test, while the lock button may have been pressed
    // shortly before, so the two needn't fall in the same update.
    return lock != nullptr && pad != nullptr && lock->WasPressedRecently() && pad->held != 0;
}

// Picks the target for this update: first a switch by gesture, then keeping the current target,
// then the default choice along the hero's heading. Without a CCharacterCombat there is no target
// to set.
void CMainCharacter::UpdateLockOn(int32_t /*dt*/) {
    auto* fighter = dynamic_cast<CCharacterCombat*>(combat.get());
    if (fighter == nullptr) {
        return;
    }
    // 1.
    CGameObject* previous = fighter->GetTarget();
    const float landPrior = LockSetting("LandPriorCheckDis");
    const float airPrior = LockSetting("AirPriorCheckDis");
    CGameObject* chosen = nullptr;
    // 2.
    if (IsLockSwitchGesture()) {
        Vec3 cameraForward;
        if (const IObjectCamera* camera = Services().camera) {
            cameraForward = camera->GetTarget() - camera->GetPosition();
            cameraForward.normalize();
            // The height is dropped and the vector normalized again, so a camera looking down at
            // the hero still gives a full-length planar direction.
            cameraForward.z = 0.0f;
            cameraForward.normalize();
        }
        float direction[2] = {0.0f, 0.0f};
        // A camera looking straight down leaves no planar direction. The search direction then
        // stays zero, every dot is 0, and cones of 90 degrees or less find nobody.
        if (cameraForward.getLengthSQ() > 0.1f) {
            const Vec3 world =
                HeroMovePad::Read(*this).WorldDirection(cameraForward, Vec3(0.0f, 0.0f, 1.0f));
            direction[0] = world.x;
            direction[1] = world.y;
        }
        // A switch stays on the level of the current target: from an airborne enemy to airborne
        // ones, otherwise among those on the ground.
        if (previous != nullptr && IsCombatantInAir(*previous)) {
            chosen = FindLockTarget(false, true, direction, airPrior,
                                    LockSetting("AirChangeEnemyAngle"), kUnlimitedLockRange);
        } else {
            chosen = FindLockTarget(
                false, false, direction, landPrior, LockSetting("LandChangeEnemyAngle"),
                HeroCombatSettingFloat("CombatInfo", "ChangeLandEnemyLimitDis"));
        }
        // A gesture that finds nobody falls through to the code below, so it can't lose the
        // current target by itself.
        if (chosen != nullptr) {
            // Stays false when the search returns the enemy already locked, or when there was none
            // before.
            lockTargetChanged = previous != nullptr && chosen != previous;
        }
    }
    if (chosen == nullptr) {
        // 3.
        lockTargetChanged = false;
        // Only a live target is kept: a defeated one would hold the lock on
        // a body while the others fight on.
        if ((stateFlags & 0x1u) != 0 && previous != nullptr && previous->defeated == 0 &&
            keepLockTarget) {
            // Leaves the fighter's target untouched and skips the camera focus.
            return;
        }
        // 4.
        const Vec3 heading = GetPlanarHeading();
        const float direction[2] = {heading.x, heading.y};
        chosen = FindBestLockTarget(false, direction);
        if (chosen == nullptr) {
            // Nobody qualifies, so -1 releases the old target instead of leaving the lock on it.
            fighter->SetTarget(-1);
            return;
        }
    }
    // 5.
    fighter->SetTarget(chosen->id);
    // The camera turns to an airborne enemy when it becomes the target. Without the comparison to
    // previous, the focus would be requested again on each update that chose the same enemy.
    if (chosen != previous && chosen->IsEnemy() && IsCombatantInAir(*chosen)) {
        if (CGameCamera* camera = CGameCamera::GetInstance()) {
            CameraFocusRequest request;
            request.targetId = chosen->id;
            request.timeMs = 3000;
            request.keepPlayer = true;
            request.mode = 0;
            request.flag2 = false;
            request.distance = 1500.0f;
            request.angle = 360.0f;
            request.height = 0.0f;
            request.turn = 0.0f;
            request.blend = 0.5f;
            camera->FocusOnTarget(request);
        }
    }
}
