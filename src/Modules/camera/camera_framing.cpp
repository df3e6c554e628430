// The follow camera in fights: the slow yaw drift while the hero fights, the
// lock-on to the electric boss and the Borax boss's three framings (the
// frozen glide, the anchored framing and the facing framing).
#include <algorithm>
#include <cmath>

#include "camera_settings.h"
#include "player_camera.h"
#include "settings_manager.h"
#include "states/hero_state.h"

namespace gamecam {
namespace {

// Steers the follow camera in fights by writing its pivot and blend channels. UpdateCombatDrift
// nudges the manual yaw a little on a call, while UpdateCombatFraming picks at most one boss
// framing per call, from the combat target's type or from the registered framing object. The Borax
// framings share the bossPivot channels and hand over to each other through bossFramingRestart.
// That flag is raised when no framing applies, when the object id changes and by the glide; the
// anchored and facing framings clear it once they have snapped the channels to a start. The
// anchor, the direction and the drift are process-wide, so they outlive a single camera.
constexpr int32_t kElectricBoss = 40013;
constexpr int32_t kBoraxFacing = 40026;
constexpr int32_t kBoraxLand = 40027;
constexpr int32_t kBoraxGlideState = 85;
const Vec3 kFramingWorldUp(0.0f, 0.0f, 1.0f);
// When "MCCombatSettings" lacks the key: about the reach of a ground fight.
constexpr float kDefaultLandSearchRange = 1500.0f;

struct FramingKeys {
    FixedString128 offsetIdle{"Offset_Idle"};
    FixedString128 radiusMin{"RadiusMin"};
    FixedString128 pitchMin{"PitchMin"};
    FixedString128 pitchMax{"PitchMax"};
    FixedString128 offsetInterpTime{"OffsetInterpTime"};
    FixedString128 targetZMin{"TargetZMin"};
    FixedString128 targetZMax{"TargetZMax"};
};

const FramingKeys& FramingKeyNames() {
    static const FramingKeys keys;
    return keys;
}

Vec3 Flat(const Vec3& v) {
    return Vec3(v.x, v.y, 0.0f);
}

Vec3 FlatUnit(const Vec3& v) {
    return UnitOrZero(Flat(v));
}

// The yaw, in 0..360, of the shortest turn from one horizontal direction to
// another.
float YawBetween(const Vec3& from, const Vec3& to) {
    // A turn of -90 comes out as 270, so a caller that wants the short way has to wrap its
    // difference into -180..180 again.
    return WrapDegrees360(SignedAngleAboutAxis(kFramingWorldUp, FlatUnit(from), FlatUnit(to)));
}

// The process-wide anchor and direction of the Borax framings.
Vec3& BossAnchor() {
    static Vec3 anchor;
    return anchor;
}

Vec3& BossDirection() {
    static Vec3 direction;
    return direction;
}

float LandSearchRange() {
    float range = kDefaultLandSearchRange;
    // The default is in place before the lookup, so it also serves when there is no settings
    // manager.
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetFloat("CombatInfo", FixedString128("LandEnemySearchRange"), range,
                           FixedString128("MCCombatSettings"));
    }
    return range;
}

// Clears the contributions of other channels, so that a framing's own yaw, pitch and distance are
// not added on top of an earlier drag or focus.
void SnapToZero(std::initializer_list<CBlendValue*> channels) {
    for (CBlendValue* channel : channels) {
        channel->SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    }
}

}  // namespace

// Zero doubles as "no side chosen yet"; otherwise the value is the yaw step of 0.1 degrees, whose
// sign is the chosen side.
float& CGameCamera::CombatDrift() {
    static float drift = 0.0f;
    return drift;
}

// The anchored framing sets this and Reset leaves it alone, so after the first framing of the
// process each restart glides in from the last output.
bool& CGameCamera::BossFramedBefore() {
    static bool framed = false;
    return framed;
}

bool CGameCamera::IsWithinLandSearchRange(float distanceToPlayer) const {
    const float factor = mSubject != nullptr ? mSubject->SearchRangeFactor() : 1.0f;
    // The margin of 500 is added before scaling: a range of 1500 gives 2000 at factor 1 and 4000
    // at factor 2.
    return distanceToPlayer <= factor * (LandSearchRange() + 500.0f);
}

void CGameCamera::SetBossFramingObject(int32_t objectId) {
    // Registering the same object again must not restart its framing, or repeated calls would keep
    // snapping the pivot back to its start.
    if (objectId != bossFramingObject) {
        bossFramingRestart = true;
    }
    bossFramingObject = objectId;
}

void CGameCamera::UpdateCombatDrift() {
    if (mSubject == nullptr) {
        return;
    }
    float& drift = CombatDrift();
    const int32_t move = mSubject->CombatMove();
    // With the status bit clear, these moves stop the drift and forget its side, so the next fight
    // chooses anew. With the bit set the drift goes on whatever the move is.
    if (!mSubject->StatusBit2() && (move == -1 || move == 21 || move == 36 || move == 48)) {
        drift = 0.0f;
        return;
    }
    // The side is chosen once and kept until the drift is zeroed; choosing it on each call could
    // flip the direction as the hero moves.
    if (drift == 0.0f) {
        ICameraSubject::ObjectFacts target;
        if (mSubject->GetObject(mSubject->CombatTargetId(), target)) {
            const Vec3 hero = mSubject->Position();
            const bool east = target.position.x - hero.x >= 0.0f;
            const bool north = hero.y - mLastOutput.y >= 0.0f;
            // A target at greater x than the hero, with the hero at greater y than the last
            // output, gives 0.1. If just one of the two comparisons flips, the step is -0.1.
            drift = east == north ? 0.1f : -0.1f;
        } else {
            drift = -0.1f;
        }
    }
    // A touch drag that is turning the view suspends the drift. Per frame,
    // so the drift's speed follows the frame rate.
    if (!manualYaw.active) {
        // At 60 updates a second the step adds 6 degrees a second, at 30 it adds 3.
        manualYaw.SetTarget(BLEND_SNAP, 0, manualYaw.value + drift, 0.0f);
    }
}

void CGameCamera::UpdateCombatFraming(int32_t dt) {
    if (mSubject == nullptr) {
        return;
    }
    ICameraSubject::Target target;
    ICameraSubject::ObjectFacts facts;
    // The electric boss goes before a registered framing object. This branch returns without
    // touching bossFramingRestart, so a Borax framing interrupted by it resumes where its channels
    // stand.
    if (mSubject->GetCombatTarget(target) && target.typeId == kElectricBoss &&
        mSubject->GetObject(mSubject->CombatTargetId(), facts)) {
        FrameElectricBoss(facts.position);
        return;
    }
    ICameraSubject::ObjectFacts boss;
    if (bossFramingObject >= 0 && mSubject->GetObject(bossFramingObject, boss)) {
        if (boss.typeId == kBoraxLand) {
            if (boss.bossState == kBoraxGlideState) {
                FrameBoraxGlide(boss, dt);
            } else {
                FrameBoraxAnchored(boss, dt);
            }
            return;
        }
        if (boss.typeId == kBoraxFacing) {
            FrameBoraxFacing(boss, dt);
            return;
        }
    }
    bossFramingRestart = true;
}

void CGameCamera::FrameElectricBoss(const Vec3& target) {
    SnapToZero({&manualPitch, &fallPitch, &focusPitch, &swingPitchWeight, &manualYaw});
    mForward.z = 0.0f;
    const Vec3 d = FlatUnit(target - mSubject->Position());
    // The view's yaw is the sum of the manual, focus and follow yaws, so the follow yaw is given
    // what the other two leave over.
    const float a =
        WrapDegrees360(YawBetween(mForward, d) - manualYaw.value - focusYaw.value);
    const float y = followYaw.value;
    followYawTarget = a;
    // The follow yaw's blend (the strafe step) takes the short way round.
    if (a - y > 180.0f && a > 180.0f) {
        followYawTarget = a - 360.0f;
    } else if (a - y > 180.0f) {
        followYaw.SetTarget(BLEND_SNAP, 0, y + 360.0f, 0.0f);
    } else if (a - y <= -180.0f) {
        followYaw.SetTarget(BLEND_SNAP, 0, y - 360.0f, 0.0f);
    }
}

void CGameCamera::FrameBoraxGlide(const ICameraSubject::ObjectFacts& boss, int32_t dt) {
    (void)boss;
    const FramingKeys& k = FramingKeyNames();
    const Vec3 o = CCameraSettings::GetVector(ModeParams(), k.offsetIdle);
    const Vec3 h = Flat(mSubject->Position()) + Vec3(o.x, o.y, 0.0f);
    // Entered on the first glide frame after another framing has cleared the flag. The pivot found
    // on entry is saved as the goal before mPivot is overwritten with the channel values, so the
    // view leaves from the framing's last point and needs half a second to reach that goal.
    if (!bossFramingRestart) {
        const float to[3] = {mPivot.x, mPivot.y, mPivot.z};
        for (int i = 0; i < 3; ++i) {
            bossPivot[i].SetTarget(BLEND_LINEAR, 0, to[i], 0.5f);
        }
        mPivot = Vec3(bossPivot[0].value, bossPivot[1].value, bossPivot[2].value);
        BossDirection() = FlatUnit(mPivot - h);
        // The glide sets the flag the anchored framing consumes: a change
        // of boss state either way starts the framing again.
        bossFramingRestart = true;
    }
    for (CBlendValue& channel : bossPivot) {
        channel.Advance(dt);
    }
    // The three channels are started together with the same time, so the first one speaks for all.
    // Once the blend is over the glide changes nothing more and the ordinary follow values stand.
    if (!bossPivot[0].active) {
        return;
    }
    SnapToZero({&manualPitch, &fallPitch, &focusPitch, &manualYaw, &followYaw, &offsetChannel[0],
                &offsetChannel[1], &offsetChannel[2]});
    mPivot = Vec3(bossPivot[0].value, bossPivot[1].value, bossPivot[2].value);
    const Vec3 d = FlatUnit(mPivot - h);
    // Adds the angle by which the direction from hero to pivot has turned since the previous call.
    // The stored direction may be replaced only after this, or the turn would measure as zero.
    focusYaw.SetTarget(BLEND_LINEAR, 0,
                       focusYaw.value + SignedAngleAboutAxis(mUp, BossDirection(), d), 0.2f);
    BossDirection() = d;
    // The distance counts from the pivot: a flat gap of 600 with a RadiusMin of 400 gives 1000.
    distanceChannel.SetTarget(BLEND_SNAP, 0,
                              Flat(mPivot - h).getLength() + ModeFloat(k.radiusMin, 0.0f), 0.0f);
}

void CGameCamera::FrameBoraxAnchored(const ICameraSubject::ObjectFacts& boss, int32_t dt) {
    const FramingKeys& k = FramingKeyNames();
    SnapToZero({&manualPitch, &fallPitch, &focusPitch, &manualYaw, &followYaw, &offsetChannel[0],
                &offsetChannel[1], &offsetChannel[2]});
    const float pitchMin = ModeFloat(k.pitchMin, 0.0f);
    const float pitchMax = ModeFloat(k.pitchMax, 0.0f);
    const float radiusMin = ModeFloat(k.radiusMin, 0.0f);
    const Vec3 o = CCameraSettings::GetVector(ModeParams(), k.offsetIdle);
    const Vec3 h = Flat(mSubject->Position()) + Vec3(o.x, o.y, 0.0f);
    if (bossFramingRestart) {
        // Read only on a restart, so the framing stays on the spot where the boss stood, raised by
        // 100, even if the boss moves away.
        BossAnchor() = boss.position + Vec3(0.0f, 0.0f, 100.0f);
    }
    const Vec3 anchor = BossAnchor();
    mPivot = anchor;
    const Vec3 d = FlatUnit(anchor - h);
    const float r = Flat(anchor - h).getLength();
    // Measured toward the anchor and not toward the gliding pivot, so the aim does not swing while
    // the pivot is still on its way.
    const float y = YawBetween(mForward, d);
    if (bossFramingRestart) {
        // The first framing of the run starts at the anchor; later ones
        // glide there from where the camera is.
        const Vec3 start = BossFramedBefore() ? Vec3(mLastOutput.x, mLastOutput.y, mLastOutput.z)
                                              : anchor;
        bossPivot[0].SetTarget(BLEND_SNAP, 0, start.x, 0.0f);
        bossPivot[1].SetTarget(BLEND_SNAP, 0, start.y, 0.0f);
        bossPivot[2].SetTarget(BLEND_SNAP, 0, start.z, 0.0f);
        BossFramedBefore() = true;
        focusYaw.SetTarget(BLEND_SNAP, 0, y, 0.0f);
        // Clearing the flag also arms the glide, whose entry step runs only while it is clear.
        bossFramingRestart = false;
    }
    const float to[3] = {anchor.x, anchor.y, anchor.z};
    for (int i = 0; i < 3; ++i) {
        bossPivot[i].SetTarget(BLEND_LINEAR, 0, to[i], 1.0f);
        bossPivot[i].Advance(dt);
    }
    mPivot = Vec3(bossPivot[0].value, bossPivot[1].value, bossPivot[2].value);
    // With y at 10 and the focus yaw at 350, the difference of -340 wraps to 20 and the new target
    // is 370. The focus yaw may therefore leave 0..360, which is why it is wrapped before the
    // subtraction.
    const float e = WrapDegrees180(y - WrapDegrees360(focusYaw.value));
    focusYaw.SetTarget(BLEND_LINEAR, 0, focusYaw.value + e, 0.2f);
    const float range = LandSearchRange();
    // Halfway through the range, 750 of 1500, the pitch lies midway between PitchMin and PitchMax;
    // beyond the range it stays at PitchMax. A range of zero or less counts as far away and avoids
    // the division.
    const float weight = range > 0.0f ? std::min(r / range, 1.0f) : 1.0f;
    basePitch.SetTarget(BLEND_LINEAR, 0, pitchMin + weight * (pitchMax - pitchMin), 0.2f);
    distanceChannel.SetTarget(BLEND_SNAP, 0, Flat(mPivot - h).getLength() + radiusMin, 0.0f);
}

void CGameCamera::FrameBoraxFacing(const ICameraSubject::ObjectFacts& boss, int32_t dt) {
    const FramingKeys& k = FramingKeyNames();
    SnapToZero({&manualPitch, &fallPitch, &focusPitch, &manualYaw, &offsetChannel[0],
                &offsetChannel[1], &offsetChannel[2]});
    // The first call only places the channels at the last output. mPivot is left as it was for
    // this frame, and the move toward the boss starts on the next call.
    if (bossFramingRestart) {
        bossPivot[0].SetTarget(BLEND_SNAP, 0, mLastOutput.x, 0.0f);
        bossPivot[1].SetTarget(BLEND_SNAP, 0, mLastOutput.y, 0.0f);
        bossPivot[2].SetTarget(BLEND_SNAP, 0, mLastOutput.z, 0.0f);
        bossFramingRestart = false;
        return;
    }
    const Vec3 f = UnitOrZero(boss.heading);
    // A boss without a heading keeps the previous forward direction, since a zero vector would
    // leave no reference for the yaws.
    if (f.getLength() > 0.0f) {
        mForward = f;
    }
    focusYaw.SetTarget(BLEND_SNAP, 0, YawBetween(Vec3(0.0f, 1.0f, 0.0f), -f), 0.0f);
    const float radiusMin = ModeFloat(k.radiusMin, 0.0f);
    // The floor keeps the blend times above zero when the mode has no OffsetInterpTime or a
    // negative one.
    const float d = std::max(ModeFloat(k.offsetInterpTime, 0.0f), 0.000001f);
    const float zMin = ModeFloat(k.targetZMin, 0.0f);
    const float zMax = ModeFloat(k.targetZMax, 0.0f);
    const Vec3 o = CCameraSettings::GetVector(ModeParams(), k.offsetIdle);
    Vec3 p = boss.focusPoint;
    // With the range upside down the minimum wins.
    p.z = std::max(std::min(p.z, zMax), zMin);
    const float to[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
        bossPivot[i].SetTarget(BLEND_LINEAR, 0, to[i], d);
        bossPivot[i].Advance(dt);
    }
    mPivot = Vec3(bossPivot[0].value, bossPivot[1].value, bossPivot[2].value);
    // mPivot has just been rebuilt from the channels, which carry no shake, so a running shake has
    // to be applied to the new point.
    if (shake.remainingMs > 0) {
        // The follow step has already counted this frame's time.
        shake.remainingMs += dt;
        ApplyShake(mPivot, dt);
    }
    const Vec3 from = mSubject->Position() + o;
    const Vec3 toPivot = mPivot - from;
    distanceChannel.SetTarget(BLEND_SNAP, 0, Flat(toPivot).getLength() + radiusMin, 0.0f);
    // The difference goes into -180..180 before the clamp, so a yaw across
    // the 0/360 seam turns the short way instead of pinning at -45.
    const float a = std::clamp(WrapDegrees180(YawBetween(mForward, toPivot) - focusYaw.value),
                               -45.0f, 45.0f);
    followYawTarget = a;
    // The yaw gets a quarter of the pivot's time: with an OffsetInterpTime of 2 it turns in half a
    // second.
    followYaw.SetTarget(BLEND_LINEAR, 0, a, d / 4.0f);
    const float flat = Flat(toPivot).getLength();
    const float elevation =
        flat > 0.0f || toPivot.z != 0.0f ? std::atan2(toPivot.z, flat) / 0.017453292f : 0.0f;
    const float q = -WrapDegrees180(elevation);
    // A pivot 30 degrees above the hero's point gives -30. One only 2 degrees above, or one below,
    // is held at -5, so the target pitch never rises past that.
    basePitch.SetTarget(BLEND_LINEAR, 0, std::min(q, -5.0f), d);
}

}  // namespace gamecam
