/*
 * Swings the hero on a line around a fixed anchor by computing a velocity each frame instead of
 * letting the motion component fall. Enter fixes the anchor, line length and starting speed and
 * switches normal gravity off. Update then pulls the hero back within reach, builds the velocity,
 * bends it along walls, tracks whether the hero is falling or rising, decides on release and picks
 * the clip, in that order, since each step reads what the earlier ones left. Exit restores the
 * motion settings before it turns the remembered velocity into a throw, a jump or a wall landing.
 * The helpers at the top return zero vectors for zero input.
 */
#include "swing_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ground_states.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_manager.h"
#include "quest_service.h"
#include "vertix/logger.h"
#include "web_line.h"

namespace {

using hero_state::kUp;

// Every ray of the swing: the hero's collision group against the world,
// the street furniture and the other characters.
constexpr int32_t kSwingRayGroup = 1;
constexpr int32_t kSwingRayMask = 119;
constexpr float kFloorNormalZ = 0.8f;
// A wall or steep slope leaves a fifth of the speed, while surfaces counted as floor leave all of
// it.
constexpr float kSlideOnWall = 0.2f;
constexpr int32_t kWallLandBit = 0x2;
constexpr int32_t kNoFollowBit = 0x20;
constexpr float kFarVelocity = 300.0f;
constexpr float kFarAnchor = 500.0f;

// Returning zero for a zero vector keeps the division from producing NaN. Callers use this: a zero
// direction means no push, no turn or no match in their dot products.
Vec3 SwingUnit(Vec3 v) {
    const float length = v.getLength();
    return length > 0.0f ? v / length : Vec3();
}

Vec3 SwingFlatUnit(Vec3 v) {
    v.z = 0.0f;
    return SwingUnit(v);
}

// The part of v perpendicular to the unit line u.
Vec3 AcrossLine(const Vec3& v, const Vec3& u) {
    // Right only when u has length 1 or 0. A zero u, which Update passes when the hero is at the
    // anchor, returns v unchanged.
    return v - u * u.dotProduct(v);
}

// V slid over the plane with normal n at factor f, keeping |V| × f.
Vec3 SlideOver(const Vec3& v, const Vec3& n, float f) {
    const Vec3 unit = SwingUnit(v);
    // The double cross product is the part of the direction that lies in the surface. For v =
    // (600, 800, 0), n = (-1, 0, 0) and f = 0.2 it gives (0, 1, 0), so the result is (0, 200, 0).
    // Movement straight into the surface has no such part and stops.
    const Vec3 along = SwingUnit(n.crossProduct(unit.crossProduct(n)));
    return along * (f * v.getLength());
}

float SlideFactorFor(const Vec3& normal) {
    return normal.z > kFloorNormalZ ? 1.0f : kSlideOnWall;
}

const void* SelfBody(const CMainCharacter& hero) {
    // Handed to the ray tests as the body to ignore; otherwise rays that start inside the hero
    // could hit the hero.
    return hero.motion != nullptr ? hero.motion->GetCollisionObject() : nullptr;
}

bool SwingSegmentHits(const CMainCharacter& hero, const Vec3& from, const Vec3& to) {
    ICollisionWorld* collision = CGameObject::Services().collision;
    // Without a collision world nothing is ever hit, so the swing runs as if through open space.
    return collision != nullptr &&
           collision->SegmentHitsIgnoring(from, to, kSwingRayGroup, kSwingRayMask, SelfBody(hero),
                                          nullptr);
}

bool SwingRayCast(const CMainCharacter& hero, const Vec3& from, const Vec3& to, Vec3& hit,
                  Vec3& normal) {
    ICollisionWorld* collision = CGameObject::Services().collision;
    return collision != nullptr &&
           collision->RayTestIgnoring(from, to, kSwingRayGroup, kSwingRayMask, hit, normal,
                                      SelfBody(hero), nullptr);
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [&name](const char* candidate) { return name == candidate; });
}

void PlayOnce(CMainCharacter& hero, const char* clip) {
    hero.PlayAnimation(clip, false, true, 0);
}

Vec3 CameraLook() {
    const IObjectCamera* camera = CGameObject::Services().camera;
    // Without a camera the result is zero, which gives no pad direction in Update and fails the
    // facing test in LeaveLine.
    return camera != nullptr ? SwingUnit(camera->GetTarget() - camera->GetPosition()) : Vec3();
}

bool IsFar(const Vec3& velocity, const Vec3& anchor, const Vec3& position) {
    // One axis is enough to count as far, but each is tested alone: a velocity of (250, 250) is
    // not far by speed even though its length is about 354.
    return std::fabs(velocity.x) >= kFarVelocity || std::fabs(velocity.y) >= kFarVelocity ||
           std::fabs(anchor.x - position.x) >= kFarAnchor ||
           std::fabs(anchor.y - position.y) >= kFarAnchor;
}

// The swing control counts as pressed while it is down and active, as the
// hero's frame reads it for a chain of swings: the button's own pressed
// flag only marks the frame of the press.
bool IsSwingControlHeld() {
    const CControlBtn* control = GetIngameHudControlBtn(CStateSwing::kSwingControl);
    return control != nullptr && control->held != 0 && control->active != 0;
}

bool IsFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

SwingPad SwingPad::Read(const CMainCharacter& hero) {
    SwingPad result;
    const HeroMovePad pad = HeroMovePad::Read(hero);
    // Level 2 of the pad: a push of at least 0.2 (a clamped diagonal may
    // come out a hair short).
    if (!pad.Exists() || static_cast<int32_t>(pad.strength * 10.0f + 1e-4f) < 2) {
        // The strength is cut to tenths: 0.2 gives 2 and counts, 0.19 gives 1 and does not. The
        // small addition keeps a value just under 0.2 in. Too weak a push returns the default
        // result, so callers test on before they use the axes.
        return result;
    }
    result.on = true;
    result.x = pad.x;
    // The sign flips here, so a forward push is negative for every reader of SwingPad.
    result.y = -pad.y;
    return result;
}

SwingContact SwingContact::Read(const CMotionComponent& motion) {
    SwingContact contact;
    // A side contact wins over the ground when both are present, so a hero sliding along a wall
    // foot follows the wall. The kind is the material value, which the swing tests by bits.
    if (motion.side.hit) {
        contact = {true, SwingUnit(motion.side.normal), motion.side.material};
    } else if (motion.ground.hit) {
        contact = {true, SwingUnit(motion.ground.normal), motion.ground.material};
    }
    return contact;
}

SwingTuning SwingTuning::Read() {
    // Update calls this every frame, so a changed setting acts on a swing already under way.
    SwingTuning t;
    t.silkPredLen = HeroSettingFloat("Swing", "SilkPredLen");
    t.gravitySpeedRate = HeroSettingFloat("Swing", "GravitySpeedRate");
    t.padFrontRate = HeroSettingFloat("Swing", "PadFrontRate");
    t.padStrafeRate = HeroSettingFloat("Swing", "PadStrafeRate");
    t.slowDownRate = HeroSettingFloat("Swing", "SlowDownRate");
    t.speedRateBase = HeroSettingFloat("Swing", "SpeedRateBase");
    t.forceSwingOutMinSpeedRate = HeroSettingFloat("Swing", "ForceSwingOutMinSpeedRate");
    t.silkLenChangeRate = HeroSettingFloat("Swing", "SilkLenChangeRate");
    t.holdPointDownRate = HeroSettingFloat("Swing", "HoldPointDownRate");
    t.swingFrontDir = HeroSettingInt("Swing", "SwingFrontDir");
    t.isAutoSwingOut = HeroSettingBool("Swing", "IsAutoSwingOut");
    t.isSwingOutRightAfterRelease = HeroSettingBool("Swing", "IsSwingOutRightAfterRelease");
    t.isKeepDir = HeroSettingBool("Swing", "IsKeepDir");
    t.swingStartAccRate = HeroSettingFloat("Swing", "SwingStartAccRate");
    t.headupToSwingoutCheckSpeed = HeroSettingFloat("Swing", "HeadupToSwingoutCheckSpeed");
    return t;
}

float SwingLineMaxLength(float lineLength, float drop, float stretchRate) {
    const float ratio = lineLength > 0.0f ? drop / lineLength : 0.0f;
    // Stretch grows with how far the hero hangs below the anchor. A line of 1000 with a drop of
    // 800 and a rate of 0.5 may reach 1 + 0.8 * 0.5 = 1.4 times its length, or 1400. The clamp
    // keeps it between its own length, also for a hero above the anchor, and twice that.
    return std::clamp(1.0f + ratio * stretchRate, 1.0f, 2.0f) * lineLength;
}

float SwingPullLimit(int32_t dt, float silkPredLen) {
    // Bounds one frame's correction so that an overlong line draws the hero in smoothly instead of
    // in one jump. With a silkPredLen of 1000, a frame of 33 ms allows 13.2 units.
    return static_cast<float>(dt) * 0.0004f * silkPredLen;
}

Vec3 DampSwingPush(Vec3 push, bool stuck) {
    const float length = push.getLength();
    // Without pad input there is no push to damp: 0 / 0 would poison the
    // velocity with NaN.
    if (!(length > 0.0f)) {
        return Vec3();
    }
    // The sine of the push's slope, from -1 straight down to 1 straight up.
    const float s = push.z / length;
    if (stuck) {
        push.z = 0.0f;
    } else if (s >= 0.0f) {
        // Upward pushes lose height quickly: at a sine of 0.25 half of z remains, at 1 nothing.
        // This keeps the pad from lifting the hero up the arc.
        push.z *= 1.0f - std::sqrt(s);
    } else {
        // Downward pushes fade more gently: at a sine of -0.25 three quarters of z remain.
        push.z *= 1.0f + s;
    }
    return push;
}

float SwingSlopeFactor(const Vec3& direction, float rateBase) {
    // Level or climbing movement gives exactly 1. Only a descent is slowed: with a rateBase of 0.4
    // and a direction.z of -0.5 the factor is 0.4 * 0.5 + 0.6 = 0.8, and it never drops below 1 -
    // rateBase.
    return rateBase * (direction.z > 0.0f ? 1.0f : 1.0f + direction.z) + (1.0f - rateBase);
}

void CarriedClip::Take() {
    // Emptied before any return, so Restore does nothing when no object was carried at this Take.
    animation.clear();
    loop = false;
    const CQuestService* quests = CGameObject::Services().quests;
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (quests == nullptr || manager == nullptr || quests->carriedObjectId == -1) {
        return;
    }
    CGameObject* carried = manager->GetObject(quests->carriedObjectId);
    if (carried == nullptr) {
        return;
    }
    // Name and loop flag are read before the carried clip replaces them; afterwards they could not
    // be recovered from the object.
    animation = carried->GetCurrentAnimationName();
    loop = carried->IsAnimationLooping();
    carried->PlayAnimation("interaction_carried_loop_mcback", true, false, 0);
}

void CarriedClip::Restore() const {
    const CQuestService* quests = CGameObject::Services().quests;
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // The empty name stands for nothing taken. The object is then looked up again by id rather
    // than kept by pointer, because it may have gone during the swing.
    if (quests == nullptr || manager == nullptr || quests->carriedObjectId == -1 ||
        animation.empty()) {
        return;
    }
    if (CGameObject* carried = manager->GetObject(quests->carriedObjectId)) {
        carried->PlayAnimation(animation, loop, false, 0);
    }
}

// --- Enter ---

void CStateSwing::Enter(IScriptHost& host, bool /*isNew*/) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    // 1.
    entryFallSpeed = motion.fallSpeed;
    motion.SetSpeedAndAcceleration(0, 0);
    // Claimed for the length of the swing and given back in Exit.
    motion.ownerRotationSource = true;
    hero->swingEndKind = 0;
    hero->swingChain = true;
    // 2. A hold point that is not ahead is moved ahead rather than swinging
    // backward.
    const Vec3 p = hero->position;
    Vec3 h = hero->holdPoint;
    const Vec3 heading = hero->GetPlanarHeading();
    const Vec3 toHold(h.x - p.x, h.y - p.y, 0.0f);
    const float ahead = heading.dotProduct(SwingUnit(toHold));
    if (ahead < kAheadMinCos) {
        // Only the flat position moves, along the heading, and the height stays. With a cosine of
        // -0.5 and a flat distance of 1000, the point ends up 500 plus kAheadExtra in front of the
        // hero.
        const float reach = std::fabs(ahead) * toHold.getLength() + kAheadExtra;
        h.x = p.x + heading.x * reach;
        h.y = p.y + heading.y * reach;
    }
    // Written back before the shot, so that ShootSwingLine and the anchor used by the physics
    // start from the same point.
    hero->holdPoint = h;
    hero->ShootSwingLine();
    anchor = h;
    // Measured to the moved point and in all three axes. Gravity, pad, start push and slow-down
    // all scale with this length.
    lineLength = (h - p).getLength();
    // 3.
    Vec3 d = SwingFlatUnit(motion.GetMoveDirection());
    // A hero at rest, or moving straight up or down, has no usable flat direction and starts
    // toward the hold point.
    if (d.getLengthSQ() < 0.001f || motion.GetVelocity().getLengthSQ() < 0.001f) {
        d = SwingFlatUnit(h - p);
    }
    hero->SetOrientation(d, kUp, 100);
    motion.SetDirection(d);
    // Gives LeaveLine a velocity to use even if the state is left before its first Update.
    releaseVelocity = motion.GetVelocity();
    startDirection = d;
    // 4.
    startAccTimeMs = HeroSettingInt("Swing", "SwingStartAccTime");
    followedWallNormal = Vec3();
    // All clocks start together. Until the first change of phase, phaseTimeMs and swingTimeMs stay
    // equal, and other methods read that equality as the first stretch of the swing.
    swingTimeMs = phaseTimeMs = headupTimeMs = lineBlockedTimeMs = stuckTimeMs = 0;
    rising = wallRunAnimStarted = wallFollow = releaseAllowed = false;
    slideFactor = 0.0f;
    // Empty also means that this swing's one wall-run clip is still available.
    savedAnimation.clear();
    invertPad = HeroSettingBool("Swing", "InvertPadAtStart");
    lastPosition = p;
    // 5.
    savedMaxSlope = motion.GetMaxSlope();
    motion.SetMaxSlope(kSwingMaxSlope);
    // 6.
    motion.SetMaxSpeed(true, HeroSettingFloat("Swing", "SwingSpeedMax"));
    const float s = motion.GetSpeed();
    const float initMax = HeroSettingFloat("Swing", "InitSpeedMax");
    // Brings the entry speed into range: with settings of 800 and 2000, 300 becomes 800, 1200
    // stays and 2500 becomes 2000.
    speed = s > initMax ? initMax : std::max(s, HeroSettingFloat("Swing", "InitSpeedMin"));
    motion.SetSpeed(speed);
    // 7.
    carried.Take();
}

// --- Update ---

Vec3 CStateSwing::SwingVelocity(int32_t dt, CMotionComponent& motion, const SwingTuning& t,
                                const Vec3& u, const Vec3& ffwd, const Vec3& fside, float padX,
                                float padY) {
    const float l = lineLength;
    // Turns a vector into a unit direction along the arc. The parts pointing along the line are
    // removed, since the line allows no movement there.
    const auto proj = [&u](const Vec3& v) { return SwingUnit(AcrossLine(v, u)); };
    // Gravity along the arc; the fall speed the hero came in with adds once.
    float e = 0.0f;
    // Zeroed on use: the entry fall speed counts in one frame only, and what it added lives on in
    // speed.
    if (std::fabs(entryFallSpeed) > 0.000001f) {
        e = entryFallSpeed;
        entryFallSpeed = 0.0f;
    }
    // Projecting the downward pull off the line leaves the part along the arc. It is strongest
    // when the line is level and vanishes when the hero hangs straight below the anchor.
    Vec3 g = AcrossLine(Vec3(0.0f, 0.0f, -t.gravitySpeedRate * l - e), u);
    // With an ordinary positive rate gravity may not lift the hero. That would otherwise happen
    // when a hero enters rising, because the negative entry fall speed can outweigh the pull.
    if (t.gravitySpeedRate > 0.0f && g.z > 0.0f) {
        g.z = 0.0f;
    } else if (t.gravitySpeedRate < 0.0f && (g.z < 0.0f || !rising)) {
        g.z = 0.0f;
    }
    // The pad.
    Vec3 fp = proj(ffwd) * (std::fabs(padY) * t.padFrontRate * l) +
              proj(fside) * (std::fabs(padX) * t.padStrafeRate * l);
    fp = DampSwingPush(fp, stuckTimeMs > 1);
    // The start push, else the slow-down without pad input.
    Vec3 push;
    if (startAccTimeMs >= 1) {
        // This method changes startAccTimeMs, entryFallSpeed and speed, so it has to run exactly
        // once a frame.
        startAccTimeMs -= dt;
        push = AcrossLine(
            startDirection * (static_cast<float>(dt) * 0.001f * t.swingStartAccRate * l), u);
    } else if (fp.getLengthSQ() < 100.0f) {
        // Reached only after the start push has run out and with a pad push shorter than 10. At a
        // rate of 0.1, a line of 1000 and 33 ms, the speed drops by 3.3, never below zero.
        speed = std::max(speed - static_cast<float>(dt) * 0.001f * t.slowDownRate * l, 0.0f);
    }
    const float vmax = motion.GetMaxSpeed();
    const Vec3 previous = motion.GetMoveDirection();
    // The old direction is projected again each frame because the line has turned since; that is
    // what bends a straight movement into an arc.
    const Vec3 v = fp + g + push + proj(previous) * std::min(speed, vmax);
    // Stored without the slope factor applied below. Otherwise each descending frame would slow
    // the next one and the loss would build up.
    speed = std::min(v.getLength(), vmax);
    Vec3 d = SwingUnit(v);
    const float k = SwingSlopeFactor(d, t.speedRateBase);
    if (t.isKeepDir) {
        const Vec3 before = SwingFlatUnit(previous);
        const Vec3 now = SwingFlatUnit(d);
        // The bound corresponds to about 0.08 degrees. A smaller turn is treated as rounding and
        // the old flat heading is kept, so that tiny errors do not add up to a drift.
        if (before.getLengthSQ() > 0.0f && now.dotProduct(before) > 0.999999f) {
            const float across = Vec3(d.x, d.y, 0.0f).getLength();
            // Rebuilds the direction from the old heading with the new flat length and z, so the
            // slope is unchanged.
            d = SwingUnit(Vec3(before.x * across, before.y * across, d.z));
        }
    }
    return d * (speed * k);
}

void CStateSwing::FollowWall(CMainCharacter& hero, const Vec3& u, Vec3& v) {
    const SwingContact contact = SwingContact::Read(*hero.motion);
    const Vec3 p = hero.position;
    const Vec3 n = contact.normal;
    Vec3 hit;
    Vec3 hitNormal;
    // Already following a wall and touching something: this may be the same wall, or a second
    // surface met at a corner.
    if (wallFollow && contact.hit) {
        // Starts 60 off the followed wall and looks 50.1 against the contact normal. The followed
        // wall itself is too far away for this, so a hit means another surface.
        if (SwingSegmentHits(hero, p + followedWallNormal * 60.0f,
                             p + followedWallNormal * 60.0f - n * 50.1f)) {
            if (n.z >= kFloorNormalZ) {
                slideFactor = SlideFactorFor(n);
                v = SlideOver(v, followedWallNormal, slideFactor);
            } else {
                // The direction leans mostly away from the old wall and a quarter as much into the
                // new one, which takes the hero round an inner corner at full speed.
                v = SwingUnit(followedWallNormal * 4.0f - n) * v.getLength();
            }
            followedWallNormal = n;
        } else if (!SwingSegmentHits(hero, p, p + followedWallNormal * 100.0f)) {
            // Done only with 100 units free, so that making room from one wall does not put the
            // hero into another.
            hero.MoveTo(p + followedWallNormal * 60.0f);
        }
    } else if (wallFollow) {
        // Moving off faster than 100 along the normal counts as leaving the wall. Smaller values
        // still follow it, so slight bumps do not end the wall run.
        if (followedWallNormal.dotProduct(v) > 100.0f) {
            wallFollow = false;
            followedWallNormal = Vec3();
        } else if (SwingRayCast(hero, p + followedWallNormal * 50.0f,
                                p - followedWallNormal * 100.1f, hit, hitNormal)) {
            // Without contact the wall is found again by ray, from 50 in front to 100.1 behind the
            // hero. Taking the normal at the hit lets the hero follow curved or angled walls.
            followedWallNormal = SwingUnit(hitNormal);
            v = SlideOver(v, followedWallNormal, slideFactor);
            if (!SwingSegmentHits(hero, hit, hit + followedWallNormal * 90.0f)) {
                // Holds the hero 50 off the surface, provided 90 units in front of it are free.
                hero.MoveTo(hit + followedWallNormal * 50.0f);
            }
        } else {
            wallFollow = false;
            followedWallNormal = Vec3();
        }
    } else if (contact.hit) {
        // CanSwingToWall gets a copy, so v stays as computed whatever the call does with its
        // argument.
        Vec3 heading = v;
        if ((contact.kind & kWallLandBit) != 0 && hero.CanSwingToWall(u, heading)) {
            // DecideRelease reads this kind later in the same frame and allows the release at
            // once, and LeaveLine then skips throw and jump.
            hero.swingEndKind = 2;
            return;
        }
        slideFactor = SlideFactorFor(n);
        // Only v is cut here, not speed. At a wall 1000 becomes 200 for this frame, and the next
        // frame starts again from the full stored speed, so the loss does not multiply.
        v = SlideOver(v, n, slideFactor);
        if (!SwingSegmentHits(hero, p, p + n * 90.0f)) {
            hero.MoveTo(p + n * 50.0f);
        }
        // Such surfaces still deflect the hero but are not followed; the next frame without
        // contact swings freely.
        if ((contact.kind & kNoFollowBit) == 0) {
            wallFollow = true;
            followedWallNormal = n;
        }
    }
}

bool CStateSwing::TrackPhase(const Vec3& previousDirection, const Vec3& toAnchor, const Vec3& v,
                             const Vec3& before) {
    // Positive while the flat movement leads toward the anchor, negative once the hero has passed
    // beneath it.
    const float a = previousDirection.dotProduct(toAnchor);
    if (rising) {
        // Approaching the anchor again, or dropping faster than 200, ends the rise. Smaller dips
        // do not, so a bump near the top does not flip the phase. Returning true means that
        // releaseVelocity was left as it was.
        if (a > 0.0f || v.z < -200.0f) {
            rising = false;
            phaseTimeMs = 0;
            return true;
        }
        // Moving straight away from the anchor while no longer climbing
        // faster keeps the velocity remembered for the release.
        if (a <= -0.7f && (v.z <= 0.0f || v.z < before.z)) {
            return true;
        }
        // While the climb goes on the newest velocity is remembered, so a release throws the hero
        // with what the swing has reached.
        releaseVelocity = v;
        return false;
    }
    if (a <= 0.0f || v.z > 200.0f) {
        rising = true;
        phaseTimeMs = 0;
        releaseVelocity = v;
        return false;
    }
    // After a rise has ended, the climbing velocity is held until kPhaseChangeMs is over. A player
    // who lets go slightly late still gets the upward throw, as LeaveLine tests the same window.
    // On the first descent the clocks are equal and there is nothing to hold.
    if (phaseTimeMs > kPhaseChangeMs || phaseTimeMs == swingTimeMs) {
        releaseVelocity = v;
        return false;
    }
    return true;
}

void CStateSwing::DecideRelease(CMainCharacter& hero, const SwingTuning& t, const Vec3& v,
                                const Vec3& before) {
    // Once allowed, the release stays allowed; pressing the control again does not take it back.
    if (releaseAllowed) {
        return;
    }
    const bool pressed = IsSwingControlHeld();
    const std::string current = hero.GetCurrentAnimationName();
    if (hero.swingEndKind == 2) {
        releaseAllowed = true;
    } else if (headupTimeMs < kHeadupReleaseMs) {
        releaseAllowed = !pressed;
    } else if (IsOneOf(current, {"swing_basic_new", "swing_basic_headup_to_swing_out",
                                 "swing_basic_hedgehop", "swing_basic_up", "swing_basic_new_up"})) {
        if (t.isAutoSwingOut && hero.IsAnimationDone()) {
            releaseAllowed = true;
        } else if (t.isSwingOutRightAfterRelease) {
            releaseAllowed = !pressed;
        }
    } else if (!rising || !t.isAutoSwingOut) {
        releaseAllowed = !pressed;
    } else {
        // A rising hero on automatic is let go at the top of the arc, when too slow, or on
        // reaching the anchor's height. With a maximum of 2000 and a rate of 0.2, too slow means
        // under 400.
        const float vmax = hero.motion->GetMaxSpeed();
        releaseAllowed = (v.z <= 0.0f && before.z > 0.0f) ||
                         v.getLength() < vmax * t.forceSwingOutMinSpeedRate ||
                         hero.position.z >= anchor.z;
    }
}

void CStateSwing::ChooseAnimation(CMainCharacter& hero, const SwingTuning& t, const Vec3& v,
                                  const Vec3& before, bool near) {
    const std::string current = hero.GetCurrentAnimationName();
    const bool finished = hero.IsAnimationDone();
    const float length = v.getLength();
    // 1. One wall-run clip per swing.
    if (savedAnimation.empty() && wallFollow && stuckTimeMs == 0 && length > 300.0f && !near &&
        IsOneOf(current, {"swing_basic_new_up", "swing_basic_headdown",
                          "swing_basic_start_to_headdown", "swing_basic_headdown_to_headup",
                          "swing_basic_headup", "swing_moveuptodown", "swing_movedown"}) &&
        followedWallNormal.z <= kFloorNormalZ &&
        std::fabs(followedWallNormal.dotProduct(v / length)) < 0.5f) {
        if (IsPositiveTurn(v, followedWallNormal)) {
            // The line goes to hand 0, the right, for the right-hand clip and to hand 1 for the
            // left one.
            hero.MoveHandLine(0);
            PlayOnce(hero, "swing_wall_run_right");
        } else {
            hero.MoveHandLine(1);
            PlayOnce(hero, "swing_wall_run_left");
        }
        // Marks the clip as used for the rest of this swing; only Enter empties it again.
        savedAnimation = current;
        wallRunAnimStarted = true;
        return;
    }
    // 2.
    if (near && !IsOneOf(current, {"swing_movedown_to_swing_idle", "swing_basic_idle",
                                   "swing_basic_idle_to_movedown"})) {
        // A slow hero close to the anchor hangs rather than swings. The three idle clips are
        // excluded so that this one is not restarted each frame.
        PlayOnce(hero, "swing_movedown_to_swing_idle");
        return;
    }
    // 3.
    const float across = Vec3(before.x, before.y, 0.0f).getLength();
    const auto headUp = [this, &hero]() {
        PlayOnce(hero, "swing_basic_headdown_to_headup");
        // Restarts the window in which DecideRelease answers only to the control.
        headupTimeMs = 0;
    };
    if (current == "swing_movedown_to_swing_idle") {
        if (finished) {
            hero.PlayAnimation("swing_basic_idle", true, false, 0);
        }
    } else if (current == "swing_basic_idle") {
        if (!near) {
            PlayOnce(hero, "swing_basic_idle_to_movedown");
        }
    } else if (current == "swing_basic_idle_to_movedown") {
        PlayOnce(hero, "swing_movedown");
    } else if (IsOneOf(current, {"swing_basic_new", "swing_basic_hedgehop", "swing_basic_up",
                                 "swing_basic_new_up"})) {
        // The start clips run to their end.
    } else if (current == "swing_basic_headdown" && rising) {
        PlayOnce(hero, "swing_basic_start_to_headdown");
    } else if (current == "swing_basic_headup" &&
               (!rising || across < t.headupToSwingoutCheckSpeed)) {
        // Cuts the head-up clip short once the rise is over or the flat speed gets too low. Tests
        // placed before the unfinished case may interrupt a clip; those after it wait for its end.
        PlayOnce(hero, "swing_moveuptodown");
    } else if (current == "swing_movedown" && rising) {
        headUp();
    } else if (!finished) {
        // The clip plays on.
    } else if (IsOneOf(current, {"swing_wall_run_right", "swing_wall_run_left"})) {
        // The wall run goes back into the cycle according to the phase, not to the clip that was
        // playing before it.
        PlayOnce(hero, rising ? "swing_basic_headup" : "swing_movedown");
    } else if (current == "swing_basic_new_down") {
        PlayOnce(hero, "swing_basic_new_up");
    } else if (current == "swing_basic_start_to_headdown") {
        headUp();
    } else if (current == "swing_basic_headup_to_swing_out") {
        PlayOnce(hero, "swing_moveuptodown");
    } else if (IsOneOf(current, {"swing_moveuptodown", "swing_movedown"})) {
        PlayOnce(hero, "swing_movedown");
    } else if (current == "swing_basic_headdown") {
        PlayOnce(hero, "swing_basic_headdown");
    } else if (current == "swing_basic_headdown_to_headup") {
        PlayOnce(hero, rising && across >= t.headupToSwingoutCheckSpeed ? "swing_basic_headup"
                                                                        : "swing_moveuptodown");
    } else if (current == "swing_basic_headup") {
        PlayOnce(hero, "swing_basic_headup");
    } else {
        // Catches every clip not named above, so a swing entered from an unknown clip joins the
        // cycle when that clip ends.
        PlayOnce(hero, "swing_basic_start_to_headdown");
    }
}

void CStateSwing::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    // 1.
    const SwingTuning t = SwingTuning::Read();
    const Vec3 p = hero->position;
    const Vec3 toAnchor = SwingFlatUnit(anchor - p);
    // Read before anything below changes the motion, so it is last frame's velocity, and
    // TrackPhase, DecideRelease and ChooseAnimation can compare it with the new one.
    const Vec3 before = motion.GetVelocity();
    const Vec3 previousDirection = SwingFlatUnit(motion.GetMoveDirection());
    // FollowWall may drop the wall during this frame; the stuck test still has to know that the
    // frame began on it.
    const bool wallFollowAtStart = wallFollow;
    // 2.
    if (invertPad &&
        !(Vec3(startDirection.x, startDirection.y, 0.0f).dotProduct(toAnchor) > 0.3f)) {
        // Ends the inversion once the anchor is no longer clearly ahead of the starting direction,
        // more than about 72 degrees off it. Nothing but Enter turns it on again.
        invertPad = false;
    }
    // 3.
    Vec3 f;
    switch (t.swingFrontDir) {
        case 1:
            f = CameraLook();
            break;
        case 2:
            f = hero->GetFacingTarget();
            break;
        case 3:
            f = motion.GetMoveDirection();
            break;
        case 4:
            f = startDirection;
            break;
        default:
            // An unlisted value leaves f zero, and the length test below then ignores the pad.
            break;
    }
    f = SwingFlatUnit(f);
    // 4.
    const SwingPad pad = SwingPad::Read(*hero);
    Vec3 ffwd;
    Vec3 fside;
    if (pad.on && f.getLengthSQ() > 0.1f) {
        const Vec3 right = f.crossProduct(kUp);
        // Only the sign of each axis is used here; its strength enters in SwingVelocity. A
        // negative y is forward.
        ffwd = pad.y < 0.0f ? f : (pad.y > 0.0f ? -f : Vec3());
        fside = pad.x > 0.0f ? right : (pad.x < 0.0f ? -right : Vec3());
        if (invertPad) {
            fside = -fside;
        }
    }
    // 5. The line's direction at distance 0 is none: no pull, no turn.
    Vec3 effective = anchor;
    // Lowers the point the line turns about. With a drop of 1000 and a rate of 0.2 it lies 200
    // below the anchor, and 800 above the hero. The stretch limit below still uses the real
    // anchor's drop.
    effective.z = anchor.z - (anchor.z - p.z) * t.holdPointDownRate;
    const float dist = (effective - p).getLength();
    const Vec3 u = dist > 0.0f ? (effective - p) / dist : Vec3();
    const float lmax = SwingLineMaxLength(lineLength, anchor.z - p.z, t.silkLenChangeRate);
    // 6.
    bool blocked = false;
    // While a wall is followed, the pull is skipped if it would press the hero into that wall.
    if (dist > lmax && (!wallFollow || followedWallNormal.dotProduct(u) >= 0.0f)) {
        const float n = std::min(dist - lmax, SwingPullLimit(dt, t.silkPredLen));
        const Vec3 target = p + u * n;
        // The probe starts 60 behind the hero and goes 100 past the target, leaving room for the
        // body and not just for its centre.
        if (SwingSegmentHits(*hero, p - u * 60.0f, target + u * 100.0f)) {
            blocked = true;
        } else {
            hero->MoveTo(target);
        }
    }
    // 8. (7, the contact, is read by the wall rules.)
    Vec3 v =
        SwingVelocity(dt, motion, t, u, ffwd, fside, pad.on ? pad.x : 0.0f, pad.on ? pad.y : 0.0f);
    // 9.
    FollowWall(*hero, u, v);
    // 10.
    const bool releaseKept = TrackPhase(previousDirection, toAnchor, v, before);
    // 11.
    DecideRelease(*hero, t, v, before);
    // After the release is allowed the motion keeps its last velocity, since the swing no longer
    // steers it.
    bool withheld = releaseAllowed;
    if (!withheld && t.isAutoSwingOut) {
        // On automatic, a velocity past the top or turned back against the start is not applied
        // either, so the hero does not swing backward in the last frames.
        withheld = (rising && v.z <= 0.0f) ||
                   !(SwingFlatUnit(v).dotProduct(SwingFlatUnit(startDirection)) > 0.0f);
    }
    if (!withheld) {
        if (IsFinite(v)) {
            motion.SetVelocity(v);
        } else {
            vertix::logf(vertix::ELL_WARNING, "[hero] swing velocity is not a number; kept");
            withheld = true;
        }
    }
    // 12.
    const Vec3 now = hero->position;
    const bool far = IsFar(motion.GetVelocity(), anchor, now);
    if (far && v.getLength() > 1.0f && !withheld && !releaseKept) {
        // Passing the line as the up direction makes the body hang along it. Near the anchor or
        // almost at rest these directions jump about, so the hero keeps the old turn.
        hero->SetOrientation(v, anchor - now, 400);
    }
    // 13.
    const float speedNow = v.getLength();
    bool stuckAbort = false;
    // Stuck means moving less than 15 units since last frame at a computed speed over 100, with a
    // wall or blocked pull involved. Open-air frames never count, and one good frame resets the
    // clock.
    if ((blocked || wallFollow || wallFollowAtStart) && speedNow > 100.0f &&
        (now - lastPosition).getLengthSQ() < 225.0f) {
        stuckTimeMs += dt;
        if (stuckTimeMs > kStuckAbortMs) {
            hero->swingAbort = true;
            stuckAbort = true;
        }
    } else {
        stuckTimeMs = 0;
    }
    if (!stuckAbort) {
        // Above the lowered anchor by more than the limit, the line would have to push rather than
        // pull, so the swing is given up.
        if (now.z - effective.z > kAboveAnchorAbort) {
            hero->swingAbort = true;
        } else if (CWebLine* line =
                       hero->rightHandLine != nullptr ? hero->rightHandLine : hero->leftHandLine) {
            const Vec3 at = line->position;
            // Tests a short stretch around the line's position, 100 on the hero's side to 30
            // toward the anchor. Only an obstruction that lasts longer than the limit ends the
            // swing; a post flying past does not.
            if (SwingSegmentHits(*hero, at - u * 100.0f, at + u * 30.0f)) {
                lineBlockedTimeMs += dt;
                if (lineBlockedTimeMs > kLineBlockedAbortMs) {
                    hero->swingAbort = true;
                }
            } else {
                lineBlockedTimeMs = 0;
            }
        }
    }
    // 14.
    lastPosition = now;
    // 15.
    wallRunAnimStarted = false;
    ChooseAnimation(*hero, t, v, before, !far);
    // 16.
    swingTimeMs += dt;
    headupTimeMs += dt;
    phaseTimeMs += dt;
    if (wallRunAnimStarted || wallFollow) {
        hero->freeSwingTimeMs = 0;
    } else {
        hero->freeSwingTimeMs += dt;
    }
}

// --- Exit ---

void CStateSwing::LeaveLine(CMainCharacter& hero) {
    CMotionComponent& motion = *hero.motion;
    Vec3 r = releaseVelocity;
    const std::string current = hero.GetCurrentAnimationName();
    // A landing outranks everything else, even an abort raised in the same frame.
    if (hero.swingEndKind == 2) {
        motion.SetSpeedAndAcceleration(-1, -1);
        hero.afterSwingTimeMs = 500;
        return;
    }
    if (hero.swingAbort) {
        // A backward jump away from whatever stopped the swing.
        const Vec3 back = -hero.GetPlanarHeading();
        hero.FaceDirection(back, 0);
        motion.SetVelocity(back * 400.0f);
        // The fall speed of -800 adds the upward half of the jump; the velocity set above is
        // level.
        motion.SetSpeedAndAcceleration(-800, -1);
        hero.swingEndKind = 1;
        hero.afterSwingTimeMs = 400;
        // Consumed here so that the flag cannot end the next swing.
        hero.swingAbort = false;
        PlayOnce(hero, "swing_air_jump");
        return;
    }
    // A throw needs a rising velocity, or a rise that ended so recently that TrackPhase still
    // holds its velocity. A first descent, where both clocks are equal, ends in a plain jump.
    if ((rising && r.z > 0.0f) ||
        (!rising && phaseTimeMs <= kPhaseChangeMs && phaseTimeMs != swingTimeMs &&
         current != "swing_basic_headup_to_swing_out")) {
        // The swing-out throw.
        hero.swingEndKind = 0;
        const SwingPad pad = SwingPad::Read(hero);
        const float y = pad.on ? pad.y : 0.0f;
        const Vec3 facing = SwingFlatUnit(hero.forward);
        // A nearly full forward push, facing within about 37 degrees of the camera's look, trades
        // height for distance. A velocity of (600, 0, 800) becomes 1000 along the facing, and the
        // lift then comes only from the lower bound below.
        if (y < -0.85f && facing.dotProduct(SwingFlatUnit(CameraLook())) > 0.8f) {
            const float length = r.getLength();
            r = facing * length;
            r.z = 0.0f;
        }
        static const char* const kThrows[] = {"swing_out_headdown1", "swing_out_headdown2",
                                              "swing_out_headdown3", "swing_out_headdown4"};
        PlayOnce(hero, kThrows[std::rand() % 4]);
        // Height travels separately as a negative fall speed, so the velocity stays flat here and
        // the rise is not counted twice.
        motion.SetVelocity(Vec3(r.x, r.y, 0.0f));
        float up = r.z;
        if (!wallRunAnimStarted && y < 0.0f) {
            // Pushing forward raises the throw: with y = -0.5, a rate of 0.4 and a z of 500, up
            // becomes 600. The bounds apply afterwards, and std::clamp requires the minimum
            // setting not to exceed the maximum.
            up = r.z * (1.0f + (-y) * HeroSettingFloat("Swing", "ThrowUpPadRate"));
        }
        up = std::clamp(up, HeroSettingFloat("Swing", "ThrowUpGravitySpeedMin"),
                        HeroSettingFloat("Swing", "ThrowUpGravitySpeedMax"));
        motion.SetSpeedAndAcceleration(static_cast<int32_t>(-up), -1);
        hero.swingOutHeight = hero.position.z;
        hero.afterSwingTimeMs = HeroSettingInt("Swing", "ThrowUpSwingAgainInterval");
        return;
    }
    // A jump off the line.
    hero.swingEndKind = 1;
    // The jump's height comes from settings alone; only the flat part of the remembered velocity
    // is kept.
    float up = HeroSettingFloat("Swing", "SwignDownThrowUpGravitySpeed");
    if (IsOneOf(current, {"swing_movedown_to_swing_idle", "swing_basic_idle"})) {
        PlayOnce(hero, "swing_basic_idle_to_jump");
        up = HeroSettingFloat("Swing", "SwignIdleDownThrowUpGravitySpeed");
    } else if (current == "swing_basic_headup_to_swing_out") {
        PlayOnce(hero, "swing_end_quit");
    } else {
        PlayOnce(hero, "swing_air_jump");
    }
    motion.SetVelocity(Vec3(r.x, r.y, 0.0f));
    motion.SetSpeedAndAcceleration(static_cast<int32_t>(-up), -1);
    hero.afterSwingTimeMs = 200;
}

void CStateSwing::Exit(IScriptHost& host, bool /*stop*/) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    // 1.
    startAccTimeMs = 0;
    motion.SetGravityDirection(Vec3(0.0f, 0.0f, -1.0f));
    // These resets come before LeaveLine, which sets the fall speed of the throw or jump; run
    // later, they would wipe it out.
    motion.SetSpeedAndAcceleration(-1, -1);
    motion.SetSpeedLimit(-1);
    motion.ownerRotationSource = false;
    motion.SetMaxSlope(savedMaxSlope);
    // 2. Upright at once.
    const Vec3 facing = SwingFlatUnit(hero->forward);
    // A hero whose forward points straight up or down has no flat facing and keeps the present
    // orientation.
    if (facing.getLengthSQ() > 0.0f) {
        hero->SetOrientation(facing, kUp, 0);
        hero->ApplyMovement();
    }
    // 3.
    LeaveLine(*hero);
    // 4.
    hero->SetHandLine(nullptr);
    wallRunAnimStarted = false;
    carried.Restore();
}
