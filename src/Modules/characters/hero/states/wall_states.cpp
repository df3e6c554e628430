/*
 * Drives the hero's movement on walls: running over them, turning, changing to another wall or a
 * roof, jumping over obstacles, and holding on. The run state probes the geometry around the hero
 * in each update, then either steers by the pad or records what comes next in the hero's
 * wallMoveMode and next wall normal. The states do not call one another; they share those two
 * values with wallNormal and toWallDist, which is the distance the body keeps from the wall.
 * CStateWallToRoof turns the hero from wallNormal to nextWallNormal and makes the latter current
 * on exit, so the next normal has to be set before that state runs. Gravity is switched off while
 * a state holds the hero on the wall and is put back on the way out, with collision restored where
 * a state had turned it off.
 */
#include "wall_states.h"

#include <algorithm>
#include <cmath>

#include "game_camera.h"
#include "ground_states.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"

using namespace wall_state;

namespace {

using hero_state::kUp;

// Probe lengths of the wall run: the floor probe ahead while heading down,
// the surface probe ahead, the half width of the gap probes.
constexpr float kFloorProbe = 248.0f;
// FollowSurface looks this far ahead and subtracts the same length again when it places the body,
// so both uses must keep one value.
constexpr float kAhead = 90.0f;
// Normals less than about 8 degrees apart count as the same surface.
constexpr float kSameSurfaceCos = 0.99f;
// SearchCorner scales this by a factor of 0.1, 1 or 2, giving end speeds of 20, 200 or 400.
constexpr float kMoveOntoSurfaceSpeed = 200.0f;
constexpr int32_t kArrivalRunMs = 800;
constexpr int32_t kFirstWallMsUpOnly = 149;
constexpr float kLowOverGround = 150.0f;
constexpr float kTransitionArrival = 20.0f;

// Normalises both vectors first, so callers may pass directions of any length.
float CosBetween(const Vec3& a, const Vec3& b) {
    return UnitOrZero(a).dotProduct(UnitOrZero(b));
}

void FacePlain(CMainCharacter& hero, const Vec3& direction) {
    hero.SetOrientation(direction, kUp, 0);
}

void BlendCameraUp(const Vec3& axis, float seconds) {
    const float a[3] = {axis.x, axis.y, axis.z};
    CGameCamera::GetInstance()->BlendToUpAxis(a, true, seconds);
}

// Counterpart of GravityOff, called when a state lets go of the wall or hands the hero on.
void LevelGravity(CMotionComponent& motion) {
    motion.SetSpeedAndAcceleration(-1, -1);
}

void GravityOff(CMotionComponent& motion) {
    motion.SetSpeedAndAcceleration(0, 0);
}

// The name has to match as well, because the done flag belongs to whichever clip is current.
bool ClipFinished(CMainCharacter& hero, const char* name) {
    return hero.GetCurrentAnimationName() == name && hero.IsAnimationDone();
}

// While one of these clips still runs, MoveByPad leaves the animation alone so that the landing is
// not cut short.
bool JumpEndPlaying(CMainCharacter& hero) {
    const std::string clip = hero.GetCurrentAnimationName();
    return (clip == "jump_from_run_end" || clip == "wall_run_jump_over_obstacle_end_to_wall_run") &&
           !hero.IsAnimationDone();
}

// The run's arrival and speed-change clips go on as the loop they lead to.
void ContinueWallClip(CMainCharacter& hero) {
    const std::string clip = hero.GetCurrentAnimationName();
    if (clip == "wall_walk_to_run" || clip == "jump_from_run_end") {
        hero.PlayAnimation("wall_run", true, false, 0);
    } else if (clip == "wall_run_to_walk") {
        hero.PlayAnimation("wall_walk", true, false, 0);
    }
}

// A pad touched for a hold time from 1 up to the run time is raised to it,
// so that the wall run goes on running.
void RaisePadToRunTime(float runHoldMs) {
    CControlBtn* pad = GetHudMovePad();
    const int32_t runMs = static_cast<int32_t>(runHoldMs);
    if (pad != nullptr && pad->held != 0 && pad->holdTime >= 1 &&
        static_cast<float>(pad->holdTime) < runHoldMs) {
        // With a run time of 500 ms, a hold of 120 becomes 500. MoveByPad then no longer sees a
        // hold shorter than the run time and uses the run speed instead of the walk ramp.
        pad->holdTime = runMs;
    }
}

}  // namespace

namespace wall_state {

// Returns false both when nothing is hit and when there is no collision world or motion component,
// so callers treat either case as open space. In the second case `hit` is left untouched.
bool HeroRayCast(CMainCharacter& hero, const Vec3& from, const Vec3& to, CollisionRayHit& hit) {
    ICollisionWorld* collision = CGameObject::Services().collision;
    if (collision == nullptr || hero.motion == nullptr) {
        return false;
    }
    return collision->RayCast(from, to, hero.motion->group, hero.motion->mask, hit,
                              hero.motion->GetCollisionObject());
}

// Yes-or-no form of the cast above, for places that need no hit point or normal. It also answers
// false without a collision world or motion component.
bool HeroRayTest(CMainCharacter& hero, const Vec3& from, const Vec3& to) {
    ICollisionWorld* collision = CGameObject::Services().collision;
    if (collision == nullptr || hero.motion == nullptr) {
        return false;
    }
    return collision->SegmentHitsIgnoring(from, to, hero.motion->group, hero.motion->mask,
                                          hero.motion->GetCollisionObject(), nullptr);
}

}  // namespace wall_state

// --- Wall run ---

struct CStateWallRun::Tuning {
    float run = 0.0f;
    float walk = 0.0f;
    // Zero or less switches off the walk ramp in MoveByPad, which then uses the run speed at once.
    float runHoldMs = 0.0f;
    // Lengthens the corner search's rays behind the hero.
    float changeExtra = 0.0f;
    // Widens how far back along the heading a corner hit may lie and still be accepted.
    float changeBackExtra = 0.0f;
};

void CStateWallRun::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    hero->wallMoveMode = kOnWall;
    if (hero->motion != nullptr) {
        GravityOff(*hero->motion);
    }
    elapsedMs = 0;
    idleTimeMs = 0;
    // Makes `moved` false until the hero has actually been displaced, so an update without
    // movement skips the probes ahead and the corner search.
    lastPosition = hero->position;
    inTransition = false;
}

// The mode is read before it is cleared: the camera goes upright when the run is stopped or the
// hero has come off the wall. In the other modes the camera is left to the state that follows.
void CStateWallRun::Exit(IScriptHost& host, bool stop) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    if (stop || hero->wallMoveMode == kOff) {
        // Facing along the normal fails when it points almost straight up, since it would be
        // parallel to the up axis, so the heading is used there.
        const Vec3 n = hero->wallNormal.z > 0.99f ? hero->forward : hero->wallNormal;
        BlendCameraUp(kUp, 0.5f);
        if (stop) {
            FacePlain(*hero, n);
        }
    }
    hero->wallMoveMode = kOff;
    if (hero->motion != nullptr) {
        LevelGravity(*hero->motion);
        hero->motion->SetMaxSpeed(false, CMotionComponent::kDefaultMaxSpeed);
    }
    hero->arrivedOnWallMoving = false;
    // A corner transition runs with collision off and may be interrupted here before it arrives.
    hero->SetFlags(kCollisionFlag, true);
    CGameCamera::GetInstance()->heroRuns = 1;
}

// Surface checks come before movement, and the first one that applies decides the frame: floor,
// new surface, continuing wall, corner. Pad movement runs last and needs the mode to be still
// kOnWall, so a velocity set by a handler that changed the mode is not overwritten.
void CStateWallRun::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    Tuning tuning;
    tuning.run = HeroSettingFloat("OnWall", "DefaultRunSpeed");
    tuning.walk = HeroSettingFloat("OnWall", "DefaultWalkSpeed");
    tuning.runHoldMs = HeroSettingFloat("OnWall", "WalkToRunHoldTime");
    tuning.changeExtra = HeroSettingFloat("OnWall", "CheckChangeExtraDist");
    tuning.changeBackExtra = HeroSettingFloat("OnWall", "CheckChangeBackExtraDist");
    CGameCamera* camera = CGameCamera::GetInstance();
    camera->wallWalkSpeed = tuning.walk;
    camera->wallRunSpeed = tuning.run;

    const Vec3 p = hero->position;
    const Vec3 f = UnitOrZero(hero->forward);
    const Vec3 w = hero->wallNormal;
    const bool moved = p != lastPosition;

    // 1. Heading down onto a floor close ahead.
    if (moved && f.z < 0.0f && !inTransition) {
        CollisionRayHit hit;
        // The ray starts at the last position, not the current one, so it also covers the distance
        // travelled since then. A normal with z above 0.8 leans at most about 37 degrees from
        // level.
        if (HeroRayCast(*hero, lastPosition, p + f * kFloorProbe, hit) && hit.normal.z > 0.8f &&
            CosBetween(hit.normal, w) < kSameSurfaceCos && (hit.material & kWallCapable) != 0) {
            hero->SetNextWallNormal(kUp);
            hero->wallMoveMode = kToFloor;
            motion.SetVelocity(Vec3(w.x, w.y, 0.0f));
            return;
        }
    }

    // 2. A new surface ahead, or one the body touches.
    bool found = false;
    Vec3 point;
    Vec3 normal;
    int32_t kind = 0;
    if (moved && !inTransition) {
        CollisionRayHit hit;
        if (HeroRayCast(*hero, lastPosition, p + f * kAhead, hit) &&
            CosBetween(hit.normal, w) < kSameSurfaceCos) {
            found = true;
            point = hit.point;
            normal = hit.normal;
            kind = hit.material;
        }
    }
    // Fallback for surfaces beside the body that the ray along the heading misses.
    if (!found && !inTransition && motion.side.hit && (motion.side.material & kWallCapable) != 0) {
        const Vec3 n = motion.side.normal;
        const int32_t k = motion.side.material;
        // A ceiling counts by its own slope. Other contacts must differ from the current wall, or
        // touching the wall the hero runs on would be reported as a new surface.
        if (((k & kCeilingKind) != 0 && n.z < -0.9f) ||
            ((k & kCeilingKind) == 0 && CosBetween(n, w) < kSameSurfaceCos)) {
            found = true;
            point = motion.side.point;
            normal = n;
            kind = k;
        }
    }
    if (found) {
        HandleNewSurface(*hero, tuning, point, normal, kind);
    } else if (moved && !inTransition) {
        // 3 and 4.
        const Vec3 ahead = p + f * kAhead;
        // False means the wall does not continue ahead, or bends too sharply to follow, so the
        // edge has to be searched for a neighbouring face.
        if (!FollowSurface(*hero, ahead)) {
            SearchCorner(*hero, tuning, ahead);
        }
    }

    // 5. A hero that came onto the wall moving runs on at once.
    elapsedMs += dt;
    // Until this flag is cleared MoveByPad ignores how long the pad was held. Raising the hold
    // time at the same moment keeps the speed from falling back to the walk ramp.
    if (hero->arrivedOnWallMoving &&
        (elapsedMs > kArrivalRunMs || ClipFinished(*hero, "wall_walk_to_run"))) {
        hero->arrivedOnWallMoving = false;
        RaisePadToRunTime(tuning.runHoldMs);
    }

    // SearchCorner may have set this a moment ago, in which case the move toward the target begins
    // in the same update.
    if (inTransition) {
        MoveTowardTransition(*hero, dt);
    } else if (hero->wallMoveMode == kOnWall) {
        MoveByPad(*hero, tuning, dt);
    }
    // 8.
    if (hero->wallMoveMode == kToRoof && hero->GetCurrentAnimationName() == "wall_run") {
        // kToRoof may come from FollowSurface in this update or from a corner transition that has
        // just arrived. The current clip tells a running hero from a walking one.
        hero->wallMoveMode = kToRoofRunning;
    }
}

// Decides what a surface in the way means, in this order: a ceiling to drop from, a step to climb
// onto, a low floor to drop from, a gap to jump through, and last a floor or wall to change to.
// The order matters because the first two and the low floor return before any jump test. `x` is
// the hit point, `n` its normal.
void CStateWallRun::HandleNewSurface(CMainCharacter& hero, const Tuning& tuning, const Vec3& x,
                                     const Vec3& n, int32_t kind) {
    CMotionComponent& motion = *hero.motion;
    const Vec3 p = hero.position;
    const Vec3 w = hero.wallNormal;
    const float m = hero.toWallDist;
    const Vec3 d = UnitOrZero(x - p);
    // Puts the hero 180 units under the height of the hit, at rest and off the wall: a hit at z
    // 1000 gives z 820.
    const auto dropFromCeiling = [&] {
        FacePlain(hero, w);
        hero.MoveTo(Vec3(p.x, p.y, x.z - 180.0f));
        motion.SetVelocity(Vec3());
        hero.wallMoveMode = kOff;
    };
    if ((kind & kCeilingKind) != 0 && n.z < -0.9f) {
        dropFromCeiling();
        return;
    }
    // b. A step in the wall the hero can stay on.
    const Vec3 off = x + w * m;
    // Tests whether the obstacle is still there one keep distance further out from the wall. If
    // that short segment is free, the obstacle may be a step.
    bool leaves = HeroRayTest(hero, off - d * 20.0f, off + d * 20.0f);
    if (!leaves) {
        const Vec3 probe = off + d * 20.0f;
        CollisionRayHit hit;
        // Looks back toward the wall from beyond the step to find its top. With m = 50 and a hit
        // 30 units below the probe, the hero moves 50 - 30 = 20 units away from the wall, which is
        // the height of the step.
        if (HeroRayCast(hero, probe, probe - w * m, hit)) {
            hero.MoveTo(p + w * m + (hit.point - probe));
            return;
        }
        // No top was found. Normals roughly 46 to 78 degrees apart are treated as a real change of
        // surface; at other angles the hero just moves out by one keep distance.
        const float c = std::fabs(CosBetween(w, n));
        if (c > 0.2f && c < 0.7f) {
            leaves = true;
        } else {
            hero.MoveTo(p + w * m);
            return;
        }
    }
    // e.
    if ((kind & kLowFloorKind) != 0 && n.z < -0.8f) {
        dropFromCeiling();
        return;
    }
    const float speed = motion.GetVelocity().getLength();
    if (!CMainCharacter::IsInParkArea(p) && speed > tuning.walk) {
        // Along the old wall's part that lies in the new surface: a gap there
        // is an obstacle to jump over.
        const Vec3 t = w - n * n.dotProduct(w);
        // Tries offsets of 200, 220 and so on up to 380. The first line that passes from 50 units
        // before the obstacle to 400 beyond it without a hit is enough for the jump.
        for (int32_t i = 0; i < 10; ++i) {
            const float s = 200.0f + 20.0f * static_cast<float>(i);
            if (!HeroRayTest(hero, off - d * 50.0f + t * s, off + d * 400.0f + t * s)) {
                hero.wallMoveMode = kJumpOver;
                break;
            }
        }
    }
    // Skipped when a jump was chosen, which needs no next normal because the hero stays on this
    // wall.
    if (hero.wallMoveMode == kOnWall) {
        if (n.z > 0.8f) {
            hero.SetNextWallNormal(kUp);
            hero.wallMoveMode = kToFloor;
            motion.SetVelocity(Vec3());
        } else {
            hero.SetNextWallNormal(n);
            hero.wallMoveMode = kOtherWall;
            // Away from the old wall and into the new one: w = (1, 0, 0) and n = (0, 1, 0) give
            // about (141, -141, 0).
            motion.SetVelocity(UnitOrZero(w - n) * kMoveOntoSurfaceSpeed);
        }
    }
}

// Keeps the hero on a wall that continues ahead, straight or gently curved. `a` is the point
// kAhead in front of him. Returning false changes nothing, so SearchCorner starts from the same
// position and mode.
bool CStateWallRun::FollowSurface(CMainCharacter& hero, const Vec3& a) {
    const Vec3 w = hero.wallNormal;
    const float m = hero.toWallDist;
    const Vec3 f = UnitOrZero(hero.forward);
    CollisionRayHit above;
    // Little room above the wall shrinks the keep distance for this frame.
    const float clearance = HeroRayCast(hero, a, a + w * m, above)
                                ? 0.95f * (above.point - a).getLength()
                                : m;
    CollisionRayHit hit;
    // `a` lies about m off the wall, so the ray ends about 2m beneath its face: with m = 50 and
    // full clearance it runs from 50 above `a` to 150.1 below it.
    if (!HeroRayCast(hero, a + w * clearance, a - w * (3.0f * m + 0.1f), hit)) {
        return false;
    }
    const Vec3 na = hit.normal;
    const float c = CosBetween(w, na);
    // A surface this level is a roof or floor. It is taken here when it differs little from the
    // current wall; a sharper edge goes to the corner search.
    if (na.z > 0.7f) {
        if (c < 0.9f) {
            return false;
        }
        hero.SetNextWallNormal(kUp);
        hero.wallMoveMode = kToRoof;
        hero.MoveTo(a + w * clearance);
        hero.motion->SetVelocity(UnitOrZero(w) * -kMoveOntoSurfaceSpeed);
        return true;
    }
    // More than about 46 degrees of bend is a corner, not a curve.
    if (c < 0.7f) {
        return false;
    }
    // The heading is turned by the same rotation that takes the old normal to the new one, so it
    // stays in the plane of the wall. Below this bend the old normal is kept and only the distance
    // is corrected.
    if (c < kSameSurfaceCos) {
        // A curved wall: the hero and the camera follow its new face.
        hero.SetOrientation(RotateVectorBetween(f, w, na), na, 0);
        hero.SetWallNormal(na);
        BlendCameraUp(na, 0.5f);
        // A value between -1000 and -100 lets MoveByPad go on steering by the camera while the
        // blend is under way, so running over a curve does not stop the hero.
        hero.wallCameraTurnTime = -500.0f;
        hero.wallReferenceForward = hero.forward;
    }
    // Steps back from the probed point and out by m, which corrects any drift in the distance to
    // the wall.
    hero.MoveTo(hit.point - f * kAhead + na * m);
    return true;
}

// Called when the wall ends ahead. It casts rays from beneath the wall's face back toward the hero
// to find the face round the edge, picks a target point and end velocity for it, and starts a
// transition. Without a usable face the hero comes off the wall.
void CStateWallRun::SearchCorner(CMainCharacter& hero, const Tuning& tuning, const Vec3& a) {
    const Vec3 p = hero.position;
    const Vec3 w = hero.wallNormal;
    const float m = hero.toWallDist;
    const Vec3 f = UnitOrZero(hero.forward);
    // The common end of the search rays, behind the hero and at his distance from the wall.
    const Vec3 b = p - f * (kAhead + tuning.changeExtra);
    bool topEdge = false;
    bool found = false;
    Vec3 s;
    CollisionRayHit hit;
    // `a` is m off the wall, so `s` lies `depth` beneath its face. With m = 50 the depths run 5,
    // 10 and so on to 110, and the shallowest accepted hit wins.
    for (float depth = 5.0f; depth <= m + 60.0f; depth += 5.0f) {
        s = a - w * (depth + m);
        // The ray from behind the hero to `s` points within about 18 degrees of straight up, so he
        // is running up over a top edge. Once set, the flag stays set for the deeper tries.
        if (UnitOrZero(s - b).z > 0.95f) {
            topEdge = true;
        }
        CollisionRayHit probe;
        // Hits too far back along the heading are not part of this edge and are passed over.
        if (HeroRayCast(hero, s, b, probe) &&
            (s - probe.point).dotProduct(f) < kAhead + tuning.changeBackExtra) {
            hit = probe;
            found = true;
            break;
        }
    }
    if (!found) {
        FacePlain(hero, w);
        hero.wallMoveMode = kOff;
        return;
    }
    Vec3 nc = UnitOrZero(hit.normal);
    // The target stays on the line from b toward s, as far from b as the point m off the new face
    // is.
    Vec3 g = b + UnitOrZero(s - b) * (nc * m - b + hit.point).getLength();
    // Whether `height` stands over every corner of the surface under the
    // hero's last position (over the hit point when the world gives no
    // triangle); false when nothing is under it.
    const auto overSurfaceBelow = [&](float height, bool& hitBelow) {
        CollisionRayHit below;
        below.wantTriangle = true;
        hitBelow = HeroRayCast(hero, lastPosition, lastPosition - w * (3.0f * m + 0.1f), below);
        if (!hitBelow) {
            return false;
        }
        if (!below.hasTriangle) {
            return height >= below.point.z;
        }
        return height >= std::max({below.triangle[0].z, below.triangle[1].z, below.triangle[2].z});
    };
    // Scales the speed the hero has on arrival.
    float factor = 1.0f;
    bool overTop = false;
    if (topEdge) {
        bool hitBelow = false;
        const bool over = overSurfaceBelow(g.z, hitBelow);
        // Nothing beneath the last position counts as being over the top, just like standing
        // higher than the surface.
        if (!hitBelow || over) {
            overTop = true;
        } else {
            factor = 2.0f;
        }
    } else if (CosBetween(w, nc) < -0.95f) {
        // The far side of a thin wall.
        bool hitBelow = false;
        const bool over = overSurfaceBelow(g.z + 40.0f, hitBelow);
        // Strictly above: the edge case of equal heights stays a wall.
        nc = hitBelow && over ? kUp : UnitOrZero(nc + f * 0.2f);
    }
    const bool lowFloor = (hit.material & kLowFloorKind) != 0;
    // Surfaces of the low floor kind count as floor up to about 72 degrees of slope, others up to
    // about 46.
    const float floorThreshold = lowFloor ? 0.3f : 0.7f;
    // Starts as the direction into the old wall, which carries the hero past the edge he is
    // rounding.
    Vec3 end = UnitOrZero(w) * -1.0f;
    // Negative means the end velocity is used as it stands. From zero up it is the largest share
    // along the new normal that is tolerated.
    float limit = -1.0f;
    int32_t kind = 0;
    if (nc.z > floorThreshold) {
        hero.SetNextWallNormal(kUp);
        limit = 0.1f;
        kind = kToRoof;
    } else if (overTop) {
        hero.SetNextWallNormal(kUp);
        kind = kToRoof;
    } else if (!lowFloor && CosBetween(w, nc) < kSameSurfaceCos) {
        const Vec3 toG = UnitOrZero(g - p);
        // Turning by the angle between the walls changes the path by less than about 32 degrees,
        // so this is a shallow corner: aim straight at the point off the new face and arrive
        // slowly.
        if (RotateVectorBetween(toG, w, nc).dotProduct(toG) > 0.85f) {
            g = hit.point + nc * m;
            hero.SetOrientation(UnitOrZero(g - p), w, 0);
            factor = 0.1f;
        }
        hero.SetNextWallNormal(nc);
        limit = 0.1f;
        kind = kOtherWall;
    } else if (lowFloor) {
        FacePlain(hero, w);
        hero.wallMoveMode = kOff;
        if (w.z < -0.8f) {
            hero.MoveTo(g - Vec3(0.0f, 0.0f, 40.0f));
        }
        return;
    }
    // The face found is practically the current wall, so nothing starts. The mode is still kOnWall
    // and the pad moves the hero as usual.
    if (kind == 0) {
        return;
    }
    const float along = end.dotProduct(nc);
    // Removes the part that would push into or off the new face. With end (-1, 0, 0) and nc (-0.6,
    // 0.8, 0), `along` is 0.6, the rest is (-0.64, -0.48, 0), and normalised it becomes (-0.8,
    // -0.6, 0).
    if (limit >= 0.0f && std::fabs(along) > limit) {
        end = UnitOrZero(end - nc * along);
    }
    // The hero's mode stays as it is until the target is reached; the new one waits in
    // transitionKind.
    inTransition = true;
    transitionKind = kind;
    transitionStart = p;
    transitionTarget = g;
    transitionEndVelocity = end * (factor * kMoveOntoSurfaceSpeed);
    hero.motion->SetVelocity(UnitOrZero(g - p) * (1.5f * tuning.run));
    // The path may cut through the corner's geometry.
    hero.SetFlags(kCollisionFlag, false);
}

// Flies the hero to the corner target along the direction SearchCorner gave the velocity, then
// applies the stored mode and end velocity. While this runs, Update skips the surface checks and
// the pad.
void CStateWallRun::MoveTowardTransition(CMainCharacter& hero, int32_t dt) {
    CMotionComponent& motion = *hero.motion;
    const Vec3 p = hero.position;
    const Vec3 toTarget = transitionTarget - p;
    // Turns false once the hero has passed the target, so an overshoot counts as arrival even
    // outside the arrival radius.
    const bool ahead = (transitionTarget - transitionStart).dotProduct(toTarget) >= 0.0f;
    if (toTarget.getLengthSQ() >= kTransitionArrival * kTransitionArrival && ahead) {
        // The motion's own speed: a corner run may go faster than the
        // maximum speed the velocity is read back with.
        float speed = motion.GetSpeed();
        const float distance = toTarget.getLength();
        // Cut to arrive exactly rather than pass the target; a frame of no
        // time has nothing to cut.
        if (dt > 0 && distance - static_cast<float>(dt) * 0.002f * speed < 0.0f) {
            // The test applies when less than two frames of travel remain. With 30 units left, 20
            // ms and speed 2000, 30 - 80 is negative, so the speed becomes 30 / 0.02 = 1500 and
            // the frame covers exactly 30.
            speed = distance / (static_cast<float>(dt) * 0.001f);
        }
        motion.SetVelocity(motion.GetMoveDirection() * speed);
        lastPosition = p;
        if (hero.IsAnimationDone()) {
            ContinueWallClip(hero);
        }
        return;
    }
    // Arrival may be up to 20 units off or past the target, so the hero is placed on it exactly
    // before collision comes back on.
    hero.wallMoveMode = transitionKind;
    hero.MoveTo(transitionTarget);
    motion.SetVelocity(transitionEndVelocity);
    hero.SetFlags(kCollisionFlag, true);
    ContinueWallClip(hero);
}

// Turns the pad into a velocity in the plane of the wall and picks the matching clip. It also
// handles the first camera turn onto the wall and the idle case. A velocity of 1 or less counts as
// no input.
void CStateWallRun::MoveByPad(CMainCharacter& hero, const Tuning& tuning, int32_t dt) {
    CMotionComponent& motion = *hero.motion;
    CGameCamera* camera = CGameCamera::GetInstance();
    const Vec3 p = hero.position;
    const Vec3 w = hero.wallNormal;
    const HeroMovePad pad = HeroMovePad::Read(hero);
    const int32_t held = pad.control != nullptr ? pad.control->holdTime : 0;
    float speed = tuning.run;
    if (!hero.arrivedOnWallMoving && tuning.runHoldMs > 0.0f &&
        static_cast<float>(held) < tuning.runHoldMs) {
        // Speed grows with the root of the hold time: with walk 300 and a run time of 400 ms, a
        // hold of 100 ms gives 300 * 0.5 = 150. Once the run time is reached it changes to the run
        // speed.
        speed = tuning.walk * std::sqrt(static_cast<float>(std::max(held, 0)) / tuning.runHoldMs);
    }
    Vec3 velocity;
    if (pad.Exists() && (pad.x != 0.0f || pad.y != 0.0f) && pad.strength > 0.1f) {
        // A positive value is the length in seconds of a camera turn still to be made. Zero and
        // negative values select how the pad is read while the camera is blending.
        const float turnTime = hero.wallCameraTurnTime;
        if (turnTime > 0.0f) {
            // The first input turns the camera onto the wall instead.
            BlendCameraUp(w, turnTime);
            cameraTurnMs = static_cast<int32_t>(turnTime * 1000.0f);
            // Lies in the range from -100 to 0, so the pad is ignored until the camera has
            // finished turning.
            hero.wallCameraTurnTime = -1.0f;
            hero.wallReferenceForward = hero.forward;
            return;
        }
        float axes[3][3] = {};
        camera->GetOrientationAxes(axes[0], axes[1], axes[2]);
        const Vec3 cameraAxis(axes[1][0], axes[1][1], axes[1][2]);
        bool still = false;
        Vec3 reference = cameraAxis;
        if (camera->upAxisProgress < 1.0f) {
            if (turnTime >= -100.0f && turnTime <= 0.0f) {
                still = true;
            } else if (turnTime < -1000.0f) {
                // While the camera turns its axis is no steady guide, so the heading stored
                // beforehand is used.
                reference = hero.wallReferenceForward;
            }
        } else {
            hero.wallCameraTurnTime = -1.0f;
            hero.wallReferenceForward = hero.forward;
        }
        if (!still) {
            // The double cross product removes the part of the reference along the normal: w = (1,
            // 0, 0) and reference (0.6, 0, 0.8) leave (0, 0, 0.8), which normalises to straight
            // up.
            reference = UnitOrZero(w.crossProduct(reference.crossProduct(w)));
            Vec3 direction = pad.WorldDirection(reference, w);
            if (direction.z < 0.0f && hero.wallTimeMs <= kFirstWallMsUpOnly) {
                direction = kUp;
            }
            velocity = direction * speed;
        }
    }
    const std::string clip = hero.GetCurrentAnimationName();
    if (velocity.getLength() > 1.0f) {
        // Going down is refused only where the wall leans over the hero and the ground is less
        // than 150 units away; on an upright wall the floor probe in Update handles it.
        if (velocity.z >= 0.0f || w.dotProduct(kUp) >= -0.1f ||
            hero.GetHeightAboveGround(1.0f) >= kLowOverGround) {
            motion.SetVelocity(velocity);
            // The next update compares against this position and starts its probes from it.
            lastPosition = p;
            hero.SetOrientation(UnitOrZero(velocity), w, 0);
            // The ramp reaches at most the walk speed, so a hero still in it counts as walking.
            const bool fast = velocity.getLength() > tuning.walk;
            const bool walkToRunPlaying = clip == "wall_walk_to_run" && !hero.IsAnimationDone();
            if (!JumpEndPlaying(hero) && !walkToRunPlaying) {
                if (fast && clip == "wall_walk") {
                    hero.PlayAnimation("wall_walk_to_run", false, true, 0);
                } else if (!fast && clip == "wall_run") {
                    hero.PlayAnimation("wall_run_to_walk", false, true, 0);
                } else if (clip == "wall_walk_to_run") {
                    // Reached once the clip has finished, since a playing one is excluded above.
                    // If the speed has dropped meanwhile, the following update sees wall_run and
                    // plays the way back to walking.
                    hero.PlayAnimation("wall_run", true, false, 0);
                } else if (ClipFinished(hero, "wall_run_to_walk")) {
                    hero.PlayAnimation("wall_walk", true, false, 0);
                } else {
                    hero.PlayAnimation(fast ? "wall_run" : "wall_walk", true, false, 0);
                    camera->heroRuns = fast ? 1 : 0;
                }
            }
        } else {
            // Moving down close to the ground: back onto it.
            hero.SetNextWallNormal(kUp);
            hero.wallMoveMode = kToFloor;
            motion.SetVelocity(Vec3());
        }
        idleTimeMs = 0;
        return;
    }
    idleTimeMs += dt;
    motion.SetVelocity(Vec3());
    hero.SetOrientation(hero.forward, w, 0);
    if (!JumpEndPlaying(hero)) {
        // A running hero slows through this clip first; the idle loop follows when it is done.
        if (clip == "wall_run" || clip == "wall_walk_to_run") {
            hero.PlayAnimation("wall_run_to_walk", false, true, 0);
        } else if (hero.IsAnimationDone()) {
            if (clip == "wall_idle") {
                idleTimeMs = 0;
            }
            hero.PlayAnimation("wall_idle", true, false, 0);
        }
    }
    lastPosition = p;
}

// --- Wall turn ---

void CStateWallTurn::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    hero->wallMoveMode = kTurning;
    if (hero->motion != nullptr) {
        GravityOff(*hero->motion);
    }
    hero->PlayAnimation("onwall_climb_turnback", false, true, 100);
}

// Leaves the hero at rest, so no speed from before the turn is carried on.
void CStateWallTurn::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    hero->wallMoveMode = kOff;
    hero->PlayAnimation("onwall_idle", true, false, 0);
    if (hero->motion != nullptr) {
        hero->motion->SetVelocity(Vec3());
        LevelGravity(*hero->motion);
    }
}

// --- Wall transition ---

bool CStateWallToRoof::IsChangeSide() const {
    const int32_t variant = NodeParam(0);
    // Any value other than these three counts as a change between walls, so a new roof variant has
    // to be added here as well as to the switch and to Update.
    return variant != kWalkOntoRoof && variant != kRunOntoRoof && variant != kRunOutOverTop;
}

// The condition id is ignored: any question is answered with whether the transition is over.
int32_t CStateWallToRoof::HeroStateValue(int32_t) const {
    return transitionDone ? 1 : 0;
}

void CStateWallToRoof::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    GravityOff(motion);
    hero->wallMoveMode = kOtherWall;
    hero->afterSwingTimeMs = 9999;
    // Update turns this saved heading from scratch each time instead of the current one, so
    // rounding errors do not add up; Exit uses it for the final pose.
    savedForward = hero->forward;
    elapsedMs = 0;
    transitionDone = false;
    // Moving this far against the normal brings the hero 5 units past the wall's face, over the
    // roof.
    const float d = hero->toWallDist + 5.0f;
    const Vec3 n = hero->wallNormal;
    const auto roofForward = [&] {
        // Turns the climbing direction over the edge: with n = (1, 0, 0) and a heading straight up
        // the wall, the result is (-1, 0, 0), onto the roof. Flattening z keeps the hero upright
        // when he was climbing at an angle.
        Vec3 f = RotateVectorBetween(savedForward, n, kUp);
        f.z = 0.0f;
        return UnitOrZero(f);
    };
    const Vec3 lift(0.0f, 0.0f, 40.0f);
    switch (NodeParam(0)) {
        case kWalkOntoRoof: {
            hero->PlayAnimation("wall_walk_to_roof", false, true, 0);
            hero->MoveTo(hero->position - n * d + lift);
            motion.SetSpeed(0.0f);
            hero->SetOrientation(roofForward(), kUp, 0);
            // Gravity returns at once so that the hero settles on the roof, but the transition is
            // reported done only when the clip ends.
            LevelGravity(motion);
            hero->SetFlags(kCollisionFlag, true);
            hero->ApplyMovement();
            BlendCameraUp(kUp, HeroCameraSetting("switch", "climb_to_roof"));
            break;
        }
        case kRunOntoRoof: {
            hero->PlayAnimation("wall_run_to_roof_air", false, true, 0);
            hero->MoveTo(hero->position - n * d + lift);
            const Vec3 f = roofForward();
            hero->SetOrientation(f, kUp, 0);
            hero->ApplyMovement();
            hero->afterSwingTimeMs = 200;
            motion.SetVelocity(f * HeroSettingFloat("OnWall", "RunToRoofMoveSpeed"));
            motion.SetSpeedAndAcceleration(
                static_cast<int32_t>(HeroSettingFloat("OnWall", "RunToRoofUpSpeed")), -1);
            hero->SetFlags(kCollisionFlag, true);
            BlendCameraUp(kUp, 0.125f);
            // Done on entry: the hero is already in the air with his forward and upward speed, and
            // Update does nothing for this variant.
            transitionDone = true;
            break;
        }
        case kRunOutOverTop: {
            hero->PlayAnimation("wall_run_to_roof_air", false, true, 0);
            // Unlike the other two variants, this one is not shifted across the wall's face; the
            // hero leaves it upward and forward.
            hero->MoveTo(hero->position + lift);
            const Vec3 f = UnitOrZero(Vec3(savedForward.x, savedForward.y, 0.0f));
            hero->SetOrientation(f, kUp, 0);
            hero->ApplyMovement();
            hero->afterSwingTimeMs = 200;
            motion.SetVelocity(f * 1200.0f);
            motion.SetSpeedAndAcceleration(
                static_cast<int32_t>(HeroSettingFloat("OnWall", "RunOutUpSpeed")), -1);
            BlendCameraUp(kUp, 1.5f);
            // Below -1000, so if MoveByPad runs while this slow camera turn is still going, it
            // steers by the heading stored on the next line.
            hero->wallCameraTurnTime = -10000.0f;
            hero->wallReferenceForward = hero->forward;
            transitionDone = true;
            break;
        }
        default:
            break;
    }
}

void CStateWallToRoof::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    const int32_t variant = NodeParam(0);
    if (variant == kRunOntoRoof || variant == kRunOutOverTop) {
        return;
    }
    if (variant == kWalkOntoRoof) {
        if (ClipFinished(*hero, "wall_walk_to_roof")) {
            // Standing on the roof at once.
            hero->motion->fallTimeMs = 0;
            hero->motion->falling = false;
            transitionDone = true;
        }
        return;
    }
    elapsedMs += dt;
    const Vec3 a = hero->wallNormal;
    const Vec3 b = hero->nextWallNormal;
    const std::string clip = hero->GetCurrentAnimationName();
    const bool walking = clip == "wall_walk" || clip == "wall_idle";
    const char* loop = walking ? "wall_walk" : "wall_run";
    const float heroSeconds =
        HeroCameraSetting("on_the_wall", walking ? "mc_change_side_walk" : "mc_change_side_run");
    const float cameraSeconds = HeroCameraSetting(
        "on_the_wall", walking ? "camera_change_side_walk" : "camera_change_side_run");
    if (hero->IsAnimationDone()) {
        hero->PlayAnimation(loop, true, false, 0);
    }
    // Both times come in seconds and turn into whole milliseconds.
    const auto turnUp = [&](float seconds, Vec3& up) {
        // With 300 ms in total and 150 elapsed, t is 0.5 and the up axis between (1, 0, 0) and (0,
        // 1, 0) is about (0.71, 0.71, 0). Past the total, or with a time of zero, it returns false
        // and leaves `up` unchanged.
        const int32_t total = static_cast<int32_t>(seconds * 1000.0f);
        if (total <= 0 || total < elapsedMs) {
            return false;
        }
        const float t = static_cast<float>(elapsedMs) / static_cast<float>(total);
        up = UnitOrZero(a + (b - a) * t);
        return true;
    };
    Vec3 up;
    const bool heroTurned = turnUp(heroSeconds, up);
    if (heroTurned) {
        hero->SetOrientation(RotateVectorBetween(savedForward, a, up), up, 0);
    }
    const bool cameraTurned = turnUp(cameraSeconds, up);
    if (cameraTurned) {
        // No blend time, because the interpolation is done here frame by frame.
        BlendCameraUp(up, 0.0f);
    }
    // Hero and camera have separate times, so the longer one decides when the change is over.
    if (!heroTurned && !cameraTurned) {
        transitionDone = true;
    }
}

void CStateWallToRoof::Exit(IScriptHost& host, bool flag) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    const int32_t variant = NodeParam(0);
    if (IsChangeSide()) {
        // Sets the final pose exactly, whatever fraction the last update reached. It must come
        // before wallNormal is overwritten, since the rotation starts from the old normal.
        hero->SetOrientation(
            RotateVectorBetween(savedForward, hero->wallNormal, hero->nextWallNormal),
            hero->nextWallNormal, 0);
    }
    hero->wallNormal = hero->nextWallNormal;
    if (variant == kWalkOntoRoof) {
        LevelGravity(motion);
    } else if (variant == kRunOntoRoof || variant == kRunOutOverTop) {
        // Without the flag the upward motion given on entry goes on into the next state instead of
        // being reset.
        if (flag) {
            LevelGravity(motion);
        }
    } else {
        const Vec3 w = hero->wallNormal;
        const float m = hero->toWallDist;
        CollisionRayHit hit;
        // Puts the hero at the exact keep distance if the new wall is within reach. The hit must
        // face the same way as the new normal and be too steep to stand on, so a nearby floor or
        // corner does not pull him.
        if (HeroRayCast(*hero, hero->position, hero->position - w * m, hit) &&
            hit.normal.dotProduct(w) > 0.99f && hit.normal.z < 0.7f) {
            hero->MoveTo(hit.point + hit.normal * m);
        }
        LevelGravity(motion);
    }
    hero->wallMoveMode = kOff;
    hero->afterSwingTimeMs = 0;
    hero->SetFlags(kCollisionFlag, true);
}

// --- Jump over an obstacle on the wall ---

void CStateWallJumpOver::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    elapsedMs = 0;
    startPosition = hero->position;
    // The run's velocity is the base for the whole jump and is given back on exit.
    wallVelocity = motion.GetVelocity();
    GravityOff(motion);
    hero->wallMoveMode = kJumpOver;
    // The limit must hold the run and the push together: a run of 600 and a largest push of 400
    // need 1000, or the sum would be cut.
    motion.SetMaxSpeed(false,
                       wallVelocity.getLength() + HeroSettingFloat("OnWall", "WallJumpGravityMax"));
    pushVelocity = hero->wallNormal * HeroSettingFloat("OnWall", "WallJumpInitGravity");
    hero->PlayAnimation("wall_run_jump_over_obstacle_start", false, true, 0);
}

void CStateWallJumpOver::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    const Vec3 w = hero->wallNormal;
    const float maxPush = HeroSettingFloat("OnWall", "WallJumpGravityMax");
    // The push starts away from the wall and is worn down until it points back: at 500 with an
    // acceleration of 1000, 20 ms take off 20 and the turn comes after half a second.
    pushVelocity -= w * (static_cast<float>(dt) / 1000.0f * HeroSettingFloat("OnWall", "WallJumpGravityAcc"));
    const float length = pushVelocity.getLength();
    // Caps the return toward the wall as well as the push away from it.
    if (length > maxPush && length > 0.0f) {
        pushVelocity *= maxPush / length;
    }
    Vec3 v = wallVelocity;
    const Vec3 intoWall = w * -1.0f;
    // Asks for a push still leading away from the wall and a contact facing back toward it, which
    // means something hangs over the hero.
    if (pushVelocity.dotProduct(intoWall) < 0.0f && motion.side.hit && motion.side.objectId == -1 &&
        motion.side.normal.dotProduct(intoWall) > 0.8f) {
        // Ran into something: step back along the wall when there is room.
        const Vec3 s = hero->position - UnitOrZero(hero->forward) * 80.0f;
        if (!HeroRayTest(*hero, s, s + w * 200.0f)) {
            hero->MoveTo(s);
            v = Vec3();
        }
    }
    motion.SetVelocity(pushVelocity + v);
    if (ClipFinished(*hero, "wall_run_jump_over_obstacle_start")) {
        hero->PlayAnimation("wall_run_jump_over_obstacle_end", false, true, 0);
    }
    elapsedMs += dt;
}

// True means the hero has landed on a wall again, whose normal has then been stored. A failed jump
// still returns false and shows as wallMoveMode kOff, so callers need both.
bool CStateWallJumpOver::IsFinished(IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return false;
    }
    const Vec3 w = hero->wallNormal;
    // The wall just left would count as a landing at once, so nothing is checked for 300 ms or
    // while the push still leads outward.
    if (elapsedMs < 300 || pushVelocity.dotProduct(w) >= 0.0f) {
        return false;
    }
    const SideContact& side = hero->motion->side;
    if (side.hit) {
        if (side.objectId != -1) {
            hero->wallMoveMode = kOff;
            return false;
        }
        // The landing face may be turned up to about 78 degrees from the old one.
        if (side.normal.dotProduct(w) >= 0.2f) {
            hero->SetWallNormal(side.normal);
            return true;
        }
    } else {
        // Without a contact, a ray from 20 units outside the hero to 40 units on the wall's side
        // finds a surface he is about to reach.
        const Vec3 from = hero->position + w * 20.0f;
        CollisionRayHit hit;
        if (HeroRayCast(*hero, from, from - w * 60.0f, hit)) {
            if (hit.objectId != -1) {
                hero->wallMoveMode = kOff;
                return false;
            }
            if (hit.normal.dotProduct(w) >= 0.2f) {
                hero->SetWallNormal(hit.normal);
                return true;
            }
        }
    }
    // Gives up when the hero is more than 200 units behind the plane he jumped from, where the
    // wall must have ended, or after a second and a half.
    if (w.dotProduct(hero->position - startPosition) < -200.0f || elapsedMs > 1500) {
        hero->wallMoveMode = kOff;
    }
    return false;
}

void CStateWallJumpOver::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    LevelGravity(*hero->motion);
    hero->wallMoveMode = kOff;
    // Drops the push and keeps the speed along the wall, so the run carries on at its old pace.
    hero->motion->SetVelocity(wallVelocity);
    hero->PlayAnimation("wall_run_jump_over_obstacle_end_to_wall_run", false, true, 0);
    RaisePadToRunTime(HeroSettingFloat("OnWall", "WalkToRunHoldTime"));
}

// --- Hold and release ---

void CStateWallHold::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    if (hero->motion != nullptr) {
        GravityOff(*hero->motion);
    }
    // Any mode other than kOnWall marks the hero as not running; Exit clears it again.
    hero->wallMoveMode = kHold;
}

void CStateWallHold::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    if (hero->motion != nullptr) {
        LevelGravity(*hero->motion);
    }
    hero->wallMoveMode = kOff;
}

// Leaves the hero in the same condition as the end of a hold: off the wall, with gravity back.
void CStateWallRelease::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    hero->wallMoveMode = kOff;
    if (hero->motion != nullptr) {
        LevelGravity(*hero->motion);
    }
}
