/*
 * Carries the hero over an obstacle in three steps that share the recorded entry position and
 * velocity. Enter picks a path by the hero's vault kind and, for climbs, hurdles, vaults and car
 * jumps, turns the collision flag off; Update turns it on again once the obstacle is behind or the
 * car's top is reached. The completion test, asked through HeroStateValue, ends the vault and may
 * place the hero. Exit restores the flag for those kinds and clears the kind, so it has to run
 * last.
 */
#include "parkour_state.h"

#include <cmath>

#include "main_character.h"
#include "motion_component.h"
#include "vertix/logger.h"
#include "wall_states.h"

namespace {

using wall_state::kCollisionFlag;

// The landing probe after a hurdle or vault: group 1 against mask 0x77.
constexpr int32_t kLandingGroup = 1;
constexpr int32_t kLandingMask = 0x77;

// Past the obstacle: the hero has crossed the plane through its contact
// point that the approach ran against.
bool PastPoint(const CMainCharacter& hero, const Vec3& entry) {
    // The run-up's direction is point - entry, and the product turns negative beyond the plane.
    // With the entry at x = 0 and the point at 100, a hero at 130 gives -30 × 100, which is past.
    // Height doesn't matter on a level run-up.
    const Vec3 point = hero.parkourPoint;
    return (point - hero.position).dotProduct(point - entry) < 0.0f;
}

void SkipVault(const char* why) {
    vertix::logf(vertix::ELL_WARNING, "hero: vault skipped: %s", why);
}

}  // namespace

// A skipped vault reads as kNoVault, which Update ignores, the completion test answers with 1 and
// Exit leaves without touching collision.
int32_t CStateParkour::Kind(const CMainCharacter& hero) const {
    return skipped ? kNoVault : hero.parkourKind;
}

void CStateParkour::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    // The state object is reused from visit to visit, so the fields of the last vault must be
    // reset before any early return.
    jumpPhase = 0;
    elapsedMs = 0;
    skipped = false;
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    entryPosition = hero->position;
    // Kept because most branches overwrite the velocity, while the completion test and the car
    // leap still need the run-up's speed and direction.
    entryVelocity = motion.GetVelocity();
    switch (hero->parkourKind) {
        case kClimb: {
            Vec3 t = hero->parkourTop;
            const float h = t.z - entryPosition.z;
            // Tall obstacles get extra height beyond their top: a rise of 200 aims 80 higher, and
            // the fixed 10 below makes that 90 above the top.
            if (h > 120.0f) {
                t.z += h - 120.0f;
            }
            const Vec3 along = UnitOrZero(Vec3(entryVelocity.x, entryVelocity.y, 0.0f));
            t.x += along.x * 20.0f;
            t.y += along.y * 20.0f;
            t.z += 10.0f;
            // Distance times 6.25 per second covers the way in 0.16 s, so a target 100 units off
            // gives a speed of 625.
            const Vec3 v = (t - entryPosition) * kReachRate;
            motion.SetSpeedAndAcceleration(0, 0);
            motion.SetMaxSpeed(false, v.getLength());
            motion.SetVelocity(v);
            hero->PlayAnimation("run_climb_parkour_twohands", false, true, 0);
            hero->SetFlags(kCollisionFlag, false);
            break;
        }
        case kHurdleLeft:
        case kHurdleRight:
        case kTwoHandVault: {
            const float d = (hero->parkourPoint - entryPosition).getLength();
            const char* clip = hero->parkourKind == kHurdleLeft    ? "run_hurdle_left"
                               : hero->parkourKind == kHurdleRight ? "run_hurdle_right"
                                                                   : "run_parkour_twohands";
            // Started before the length is read, because GetClipDuration takes no clip name.
            hero->PlayAnimation(clip, false, true, 0);
            const int32_t clipMs = hero->GetClipDuration();
            // The speed covers d + 250 in the clip's time: with no time or no
            // direction there is no path to follow.
            if (clipMs <= 0 || entryVelocity.getLengthSQ() <= 0.0f) {
                SkipVault(clipMs <= 0 ? "its clip has no length" : "the hero is not moving");
                skipped = true;
                break;
            }
            const float rise = hero->parkourTop.z - entryPosition.z;
            // Lifts the hero until the top is at most 60 above it: a rise of 100 moves it up by 40
            // before the level flight starts.
            if (rise > 60.0f) {
                hero->MoveTo(hero->position + Vec3(0.0f, 0.0f, rise - 60.0f));
                hero->ApplyMovement();
            }
            motion.SetSpeedAndAcceleration(0, 0);
            // Clip times are in milliseconds, hence the 1000. With d = 150 and a clip of 500 ms
            // the speed is 400 / 500 × 1000 = 800.
            const float s = (d + 250.0f) / static_cast<float>(clipMs) * 1000.0f;
            motion.SetMaxSpeed(false, s);
            motion.SetVelocity(UnitOrZero(entryVelocity) * s);
            hero->SetFlags(kCollisionFlag, false);
            break;
        }
        case kHop:
            motion.SetSpeedAndAcceleration(-400, -1);
            break;
        case kCar: {
            const Vec3 d = hero->parkourTop - entryPosition;
            const float length = d.getLength();
            if (length <= 0.0f) {
                SkipVault("the car's top is where the hero stands");
                skipped = true;
                break;
            }
            const float s = length * kReachRate;
            // The limit is only ever raised here, whereas climbs and vaults set it to their exact
            // speed.
            if (motion.GetMaxSpeed() < s) {
                motion.SetMaxSpeed(false, s);
            }
            motion.SetVelocity(d / length * s);
            motion.SetSpeedAndAcceleration(0, 0);
            hero->SetFlags(kCollisionFlag, false);
            hero->PlayAnimation("parkour_jump_car_1", false, true, 0);
            break;
        }
        default:
            break;
    }
}

void CStateParkour::Update(int32_t dt, IScriptHost& host) {
    elapsedMs += dt;
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    switch (Kind(*hero)) {
        case kClimb: {
            // The flag doubles as the landed marker: once it is on again, the landing step below
            // doesn't repeat.
            if (hero->HasFlags(kCollisionFlag)) {
                break;
            }
            // All three must hold: level with the top, clear of the contact point and beyond its
            // plane. Height alone would bring collision back while the hero is still in front of
            // the obstacle.
            if (hero->position.z >= hero->parkourTop.z &&
                (hero->position - hero->parkourPoint).getLength() > 30.0f &&
                PastPoint(*hero, entryPosition)) {
                hero->SetFlags(kCollisionFlag, true);
                hero->MoveTo(hero->position);
                motion.SetSpeedAndAcceleration(-1, -1);
                hero->ApplyMovement();
                const Vec3 v = motion.GetVelocity();
                // Leaves a slow level drift of 100 for the rest of the clip; the completion test
                // gives the entry velocity back.
                motion.SetVelocity(UnitOrZero(Vec3(v.x, v.y, 0.0f)) * 100.0f);
            }
            break;
        }
        case kHurdleLeft:
        case kHurdleRight:
        case kTwoHandVault: {
            if (hero->HasFlags(kCollisionFlag)) {
                break;
            }
            if ((hero->position - hero->parkourPoint).getLength() > 150.0f &&
                PastPoint(*hero, entryPosition)) {
                // Collision returns even when the probe below finds no ground; the hero then stays
                // at its present position.
                hero->SetFlags(kCollisionFlag, true);
                ICollisionWorld* collision = CGameObject::Services().collision;
                CollisionRayHit hit;
                const Vec3 p = hero->position;
                if (collision != nullptr &&
                    collision->RayCast(p + Vec3(0.0f, 0.0f, 200.0f), p - Vec3(0.0f, 0.0f, 20.0f),
                                       kLandingGroup, kLandingMask, hit,
                                       motion.GetCollisionObject())) {
                    // On a slope facing the way the hero runs, off the slope
                    // along its normal; otherwise straight above the ground.
                    if (hit.normal.z > 0.0f && hit.normal.dotProduct(hero->forward) > 0.0f) {
                        hero->MoveTo(hit.point + UnitOrZero(hit.normal) * 20.0f);
                    } else {
                        hero->MoveTo(hit.point + Vec3(0.0f, 0.0f, 20.0f));
                    }
                }
                motion.SetSpeedAndAcceleration(-1, -1);
                hero->ApplyMovement();
            }
            break;
        }
        case kHop: {
            const std::string clip = hero->GetCurrentAnimationName();
            // Replays a finished running clip while the hop's time runs; any other clip is left
            // alone.
            if (hero->IsAnimationDone() &&
                (clip == "walk" || clip == "run" || clip == "parkour_run")) {
                hero->PlayAnimation(clip, false, true, 0);
            }
            break;
        }
        case kCar: {
            if (jumpPhase == 1) {
                break;
            }
            if (!hero->IsAnimationDone()) {
                const Vec3 v = motion.GetVelocity();
                float speed = v.getLength();
                const float r = (hero->parkourTop - hero->position).getLength();
                // Two frames of travel are dt × 0.002 × speed. When less than that remains, the
                // speed is set to arrive in exactly one frame: at dt = 20 and speed 1000 the
                // threshold is 40, and a remaining 30 gives 1500. The dt test prevents a division
                // by zero.
                if (dt > 0 && r - static_cast<float>(dt) * 0.002f * speed < 0.0f) {
                    speed = r / (static_cast<float>(dt) / 1000.0f);
                }
                motion.SetVelocity(UnitOrZero(v) * speed);
                break;
            }
            jumpPhase = 1;
            // The first clip's end decides the arrival, so any distance still left is closed here
            // before the leap.
            hero->MoveTo(hero->parkourTop);
            const Vec3 u = UnitOrZero(entryVelocity);
            // Measures how squarely the hero ran at the car: with a unit normal, 1 is head-on and
            // 0 is along its side. Head-on leaves at 1700 or more, 45 degrees at about 1524, a
            // glancing run at 1100 or more; a faster entry speed wins.
            const float c = -u.dotProduct(hero->parkourNormal);
            const float leave = std::max(entryVelocity.getLength(),
                                         c > 0.1f ? 1100.0f + 600.0f * c : 1100.0f);
            motion.SetMaxSpeed(false, leave);
            motion.SetVelocity(u * leave);
            motion.SetSpeedAndAcceleration(0, -1);
            hero->SetFlags(kCollisionFlag, true);
            hero->PlayAnimation("parkour_jump_car_3", false, true, 0);
            hero->ApplyMovement();
            break;
        }
        default:
            break;
    }
}

// Though const, this acts on the hero once the vault is over, so asking has side effects. The
// result stays 0 while the vault runs.
int32_t CStateParkour::IsVaultDone(CMainCharacter& hero) const {
    const int32_t kind = Kind(hero);
    // A hop plays no clip of its own, so time decides instead of the animation.
    if (kind == kHop) {
        return elapsedMs > 200 ? 1 : 0;
    }
    if (kind == kCar) {
        if (jumpPhase != 1 || !hero.IsAnimationDone()) {
            return 0;
        }
        // Takes away the leap's extra speed; a hero already slower than at entry keeps its
        // velocity.
        if (hero.motion != nullptr &&
            hero.motion->GetVelocity().getLength() > entryVelocity.getLength()) {
            hero.motion->SetVelocity(entryVelocity);
        }
        hero.ApplyMovement();
        return 1;
    }
    // Covers skipped vaults and the 0 that Exit stores, so the graph isn't held in the node.
    if (kind < kClimb || kind > kTwoHandVault) {
        return 1;
    }
    if (!hero.IsAnimationDone()) {
        return 0;
    }
    // Needed when the clip ends before Update has seen the hero pass the obstacle.
    hero.SetFlags(kCollisionFlag, true);
    Vec3 p = hero.position;
    if (hero.motion != nullptr) {
        CMotionComponent& motion = *hero.motion;
        motion.SetMaxSpeed(false, entryVelocity.getLength());
        motion.SetVelocity(entryVelocity);
        ICollisionWorld* collision = CGameObject::Services().collision;
        CollisionRayHit hit;
        // Only the height comes from the ray, which uses the hero's own group and mask: ground at
        // 300 puts the hero at 310. On a miss the height stays.
        if (collision != nullptr &&
            collision->RayCast(p + Vec3(0.0f, 0.0f, 150.0f), p - Vec3(0.0f, 0.0f, 20.0f),
                               motion.group, motion.mask, hit, motion.GetCollisionObject())) {
            p.z = hit.point.z + 10.0f;
        }
    }
    hero.MoveTo(p);
    if (hero.motion != nullptr) {
        hero.motion->SetSpeedAndAcceleration(-1, -1);
    }
    hero.ApplyMovement();
    return 1;
}

int32_t CStateParkour::HeroStateValue(int32_t) const {
    CMainCharacter* hero = CMainCharacter::GetInstance();
    // The completion test may place the hero: the condition asks the state,
    // the state acts on the one hero there is.
    return hero != nullptr ? IsVaultDone(*hero) : 1;
}

void CStateParkour::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    const int32_t kind = Kind(*hero);
    // Repeats the restore because the node may be left before the completion test has run its
    // course; a hop never switched the flag off.
    if (kind >= kClimb && kind <= kTwoHandVault) {
        hero->SetFlags(kCollisionFlag, true);
        if (hero->motion != nullptr) {
            hero->motion->SetSpeedAndAcceleration(-1, -1);
        }
    } else if (kind == kCar) {
        hero->SetFlags(kCollisionFlag, true);
    }
    hero->PlayAnimation("run", false, true, 0);
    hero->ApplyMovement();
    // Cleared after the branches above, since Kind reads it.
    hero->parkourKind = 0;
}
