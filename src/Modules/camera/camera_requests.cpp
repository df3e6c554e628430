// Requests other parts of the game make of the follow camera: turning to a
// target or a direction, shakes, field-of-view and pitch blends, view
// limits, the chase framing, the mode override and the reset. A request
// only sets fields and starts channel moves; the per-frame update applies
// them.
#include <algorithm>
#include <cmath>

#include "camera_drivers.h"
#include "camera_settings.h"
#include "player_camera.h"
#include "states/hero_state.h"
#include "vertix/scene/camera_scene_node.h"

namespace gamecam {
namespace {

// Turns one-off requests into state that later frames consume, and holds the frame steps for focus
// and shake. FocusOnTarget stores a request that UpdateFocus works off step by step, measuring the
// error afresh each time, until the time is up or the target is gone and EndFocus runs.
// FocusOnPoint computes its whole turn once and leaves it to the channels. Shake fills a record in
// the same way, and ApplyShake fades it out while displacing the point it is given. Both kinds of
// focus write focusYaw and focusPitch, so a new one replaces the old.
constexpr float kRequestsDegToRad = 0.017453292f;
const Vec3 kRequestsWorldUp(0.0f, 0.0f, 1.0f);

// The shake's defaults for -1.
constexpr int32_t kShakeDefaultMs = 700;
constexpr int32_t kShakeDefaultSpeed = 1000;
constexpr int32_t kShakeDefaultAmplitude = 20;
// A shake whose amplitude has fallen to this ends.
constexpr float kShakeEndAmplitude = 3.0f;

Vec3 TurnedAbout(const Vec3& v, const Vec3& axis, float degrees) {
    return RotateAbout(v, axis, degrees * kRequestsDegToRad);
}

}  // namespace

// --- Focus ---

void CGameCamera::FocusOnTarget(int32_t target, int32_t durationMs, bool withPitch,
                                float catchUpMs, float turnSpeed, bool returnYaw,
                                bool returnPitch, float yawOffset, int32_t secondTarget,
                                float distanceChange, float weight) {
    // A new request overwrites a running one without going through EndFocus, so the old one's
    // return blends do not start. A negative duration has no time limit, and a duration of 0 never
    // becomes active.
    focus.elapsedMs = 0;
    focus.target = target;
    focus.durationMs = durationMs;
    focus.noPitch = !withPitch;
    focus.catchUpMs = catchUpMs;
    focus.turnSpeed = turnSpeed;
    focus.returnYaw = returnYaw;
    focus.returnPitch = returnPitch;
    focus.yawOffset = yawOffset;
    focus.secondTarget = secondTarget;
    focus.weight = weight;
    focus.distanceHold = distanceChange != 0.0f;
    if (focus.distanceHold) {
        // The change is relative to the distance at the time of the call: -200 at 800 leads to
        // 600, and the same request sent again from there leads to 400. EndFocus drops the hold
        // flag but starts no move back.
        distanceChannel.SetTarget(BLEND_LINEAR, 0, distanceChannel.value + distanceChange,
                                  mGlobal.zoom);
    }
}

// The fields are matched by position and not by name: keepPlayer is passed as withPitch, distance
// as catchUpMs, angle as turnSpeed, height as yawOffset and turn as distanceChange. With -1 as the
// second target the weight has no effect.
void CGameCamera::FocusOnTarget(const CameraFocusRequest& request) {
    // The world's request record: with-pitch, catch-up, turn speed, return
    // yaw and pitch, yaw offset, distance change and weight in its fields.
    FocusOnTarget(request.targetId, request.timeMs, request.keepPlayer, request.distance,
                  request.angle, request.mode != 0, request.flag2, request.height, -1,
                  request.turn, request.blend);
}

void CGameCamera::UpdateFocus(int32_t dt) {
    if (!(focus.elapsedMs < focus.durationMs || focus.durationMs < 0) || mSubject == nullptr) {
        return;
    }
    ICameraSubject::ObjectFacts target;
    if (!mSubject->GetObject(focus.target, target)) {
        // The target is gone: the request has nothing left to turn to.
        EndFocus();
        return;
    }
    Vec3 p = target.position;
    ICameraSubject::ObjectFacts second;
    if (focus.secondTarget >= 0 && mSubject->GetObject(focus.secondTarget, second)) {
        // A weight of 1 aims at the target, 0 at the second target and 0.5 at the point midway
        // between them.
        p = second.position + (target.position - second.position) * focus.weight;
    }
    const Vec3 up = UnitOrZero(mUp);
    // The offset turns the wanted direction itself, so the view comes to rest beside the target by
    // that many degrees.
    Vec3 d = TurnedAbout(UnitOrZero(p - mSubject->Position()), up, -focus.yawOffset);
    if (d.getLength() == 0.0f) {
        // A target on the hero's own spot gives no direction to turn to;
        // the request only runs its time.
        AdvanceFocusTime(dt);
        return;
    }
    // A direction along the up axis has no yaw. Shifting x by 0.5 gives it a sideways part:
    // straight up becomes about (0.45, 0, 0.89).
    if (std::fabs(std::fabs(d.dotProduct(up)) - 1.0f) <= 0.000001f) {
        d.x += 0.5f;
        d = UnitOrZero(d);
    }
    Vec3 right;
    Vec3 f;
    Vec3 axisUp;
    GetCurrentAxes(right, f, axisUp);
    f = UnitOrZero(f);
    // The error is taken from the whole current view and not from the focus channel, so turns made
    // by other channels are corrected as well.
    const float e = SignedAngleAboutAxis(up, f, d);
    const bool catchUp = focus.catchUpMs > 0.0f;
    float k = 0.0f;
    if (catchUp) {
        // The time left is reduced before the division: an error of 40 degrees with 400 ms left
        // and a 20 ms frame gives 40 / 380 * 20, about 2.1. In the last frame the floor of 1 makes
        // the allowed step at least the whole error, so the clamp lands on the target.
        focus.catchUpMs = std::max(focus.catchUpMs - static_cast<float>(dt), 1.0f);
        k = std::fabs(e) / focus.catchUpMs * static_cast<float>(dt);
    } else {
        // The turn speed is in degrees per second: 90 over a 20 ms frame allows 1.8 degrees.
        k = static_cast<float>(dt) * 0.001f * focus.turnSpeed;
    }
    const float yawStep = std::clamp(e, -k, k);
    focusYaw.SetTarget(BLEND_SNAP, 0, focusYaw.value + yawStep, 0.0f);
    // The pitch error is measured from the view as it will be after this yaw step, about that
    // view's right axis, so the two turns do not mix.
    const Vec3 turned = TurnedAbout(f, up, yawStep);
    const Vec3 r = UnitOrZero(turned.crossProduct(up));
    const float e2 = SignedAngleAboutAxis(r, turned, d);
    if (catchUp) {
        // Uses the time left as already reduced for the yaw, so both turns arrive together.
        k = std::fabs(e2) / focus.catchUpMs * static_cast<float>(dt);
    }
    if (!focus.noPitch) {
        focusPitch.SetTarget(BLEND_SNAP, 0, focusPitch.value + std::clamp(e2, -k, k), 0.0f);
    }
    AdvanceFocusTime(dt);
}

void CGameCamera::AdvanceFocusTime(int32_t dt) {
    focus.elapsedMs += dt;
    // A negative duration never ends here; such a request runs until its target is gone or
    // something else calls EndFocus.
    if (focus.durationMs > 0 && focus.elapsedMs >= focus.durationMs) {
        EndFocus();
    }
}

void CGameCamera::EndFocus() {
    focus.elapsedMs = 0;
    focus.durationMs = 0;
    focus.yawOffset = 0.0f;
    focus.distanceHold = false;
    focus.target = -1;
    // Without the return flags the focus channels keep the turn they have reached. Each flag is
    // cleared once used, so a second call does not start the return again.
    if (focus.returnYaw) {
        focusYaw.SetTarget(BLEND_LINEAR, 0, 0.0f, mGlobal.yaw);
        focus.returnYaw = false;
    }
    if (focus.returnPitch) {
        focusPitch.SetTarget(BLEND_LINEAR, 0, 0.0f, mGlobal.yaw);
        focus.returnPitch = false;
    }
}

void CGameCamera::FocusOnPoint(const Vec3& direction, bool withPitch, float speed) {
    // A target request still running would go on writing the same two channels each frame and undo
    // the blends started below.
    EndFocus();
    // No turn speed holds the view where it is, and so does a zero
    // direction (it names no way to turn).
    const float length = direction.getLength();
    // The comparisons are negated so that NaN is turned away too, since it fails every comparison.
    if (!(speed > 0.0f) || !std::isfinite(speed) || !(length > 0.0f) || !std::isfinite(length)) {
        return;
    }
    const Vec3 up = UnitOrZero(mUp);
    Vec3 right;
    Vec3 f;
    Vec3 axisUp;
    GetCurrentAxes(right, f, axisUp);
    const Vec3 d = UnitOrZero(direction);
    const float l = SignedAngleAboutAxis(up, f, d);
    const Vec3 turned = TurnedAbout(f, up, l);
    const Vec3 r = UnitOrZero(turned.crossProduct(up));
    const float j = SignedAngleAboutAxis(r, turned, d);
    // Both turns take the time of the larger one: 90 degrees of yaw and 30 of pitch at speed 45
    // need 2 seconds. The floor keeps the time above zero when the view already faces the
    // direction.
    const float t = std::max(std::max(std::fabs(j), std::fabs(l)) / speed, 0.000001f);
    // A pitch error under 5 degrees is left alone, so a nearly level turn moves only the yaw.
    if (withPitch && std::fabs(j) >= 5.0f) {
        focusPitch.SetTarget(BLEND_LINEAR, 0, focusPitch.value + j, t);
    }
    focusYaw.SetTarget(BLEND_LINEAR, 0, focusYaw.value + l, t);
}

void CGameCamera::FocusOnHeading(float speed) {
    // Without a subject the view turns to the world's +y axis. A zero heading ends the running
    // focus and turns nothing.
    const Vec3 heading = mSubject != nullptr ? mSubject->Heading() : Vec3(0.0f, 1.0f, 0.0f);
    FocusOnPoint(heading, true, speed);
}

// --- Shake ---

void CGameCamera::Shake(int32_t durationMs, int32_t speed, int32_t amplitude, bool horizontal) {
    // Only -1 selects a default. A duration of 0 is kept and gives no shake, because ApplyShake
    // returns at once.
    if (durationMs == -1) {
        durationMs = kShakeDefaultMs;
    }
    if (speed == -1) {
        speed = kShakeDefaultSpeed;
    }
    if (amplitude == -1) {
        amplitude = kShakeDefaultAmplitude;
    }
    shake.remainingMs = durationMs;
    shake.durationMs = durationMs;
    shake.speed = static_cast<float>(speed);
    // The start values are kept apart because ApplyShake derives the current speed and amplitude
    // from them by the share of time left.
    shake.startSpeed = shake.speed;
    shake.amplitude = static_cast<float>(amplitude);
    shake.startAmplitude = shake.amplitude;
    shake.offset = 0.0f;
    shake.horizontal = horizontal;
}

void CGameCamera::StopShake() {
    // The offset keeps its last value, but ApplyShake no longer adds it to the point, so the view
    // is back at once.
    shake.remainingMs = 0;
}

void CGameCamera::ApplyShake(Vec3& point, int32_t dt) {
    if (shake.remainingMs <= 0 || shake.durationMs <= 0) {
        return;
    }
    // With the defaults, 350 of 700 ms left gives amplitude 10 and speed 500. The end amplitude of
    // 3 is reached at 105 ms left, so the shake stops before its nominal time.
    const float left = static_cast<float>(shake.remainingMs) / static_cast<float>(shake.durationMs);
    shake.amplitude = shake.startAmplitude * left;
    shake.speed = shake.startSpeed * left;
    const bool last = shake.amplitude <= kShakeEndAmplitude;
    Vec3 axis = UnitOrZero(mUp);
    Vec3 view;
    const CCameraSettings* settings = Settings();
    if (const vertix::scene::ICameraSceneNode* camera =
            settings != nullptr ? settings->Camera() : nullptr) {
        axis = UnitOrZero(camera->getUpVector());
        view = UnitOrZero(camera->getTarget() - camera->getPosition());
    } else {
        Vec3 right;
        Vec3 up;
        GetCurrentAxes(right, view, up);
    }
    // The cross product of view and up points sideways, which turns the vertical shake into a
    // horizontal one.
    if (shake.horizontal) {
        axis = UnitOrZero(view.crossProduct(axis));
    }
    shake.offset += static_cast<float>(dt) * 0.001f * shake.speed;
    // The offset runs back and forth between the two amplitude limits. The start speed has to flip
    // as well, since the next call recomputes the speed from it and would otherwise lose the
    // reversal.
    if (std::fabs(shake.offset) >= shake.amplitude) {
        shake.speed = -shake.speed;
        shake.startSpeed = -shake.startSpeed;
        shake.offset = std::copysign(shake.amplitude, shake.offset);
    }
    shake.remainingMs -= dt;
    point = point + axis * shake.offset;
    if (last) {
        // Set after the point was moved, so the final frame still shows its displacement and the
        // following call does nothing.
        shake.remainingMs = -1;
    }
}

// --- Field of view and pitch ---

void CGameCamera::BlendFov(float fov, int32_t timeMs) {
    // This is the value the channel holds at the moment of the call, even in the middle of a
    // blend, and RestoreFov goes back to it.
    savedFov = fovChannel.value;
    fovChannel.SetTarget(BLEND_LINEAR, 0, fov, static_cast<float>(timeMs) / 1000.0f);
    fovOverride = true;
    fovOverrideRestoring = false;
}

void CGameCamera::RestoreFov(int32_t timeMs) {
    // Without an override there is no saved value to return to. The override flag stays set during
    // the way back, and fovOverrideRestoring tells the two phases apart.
    if (!fovOverride) {
        return;
    }
    fovChannel.SetTarget(BLEND_LINEAR, 0, savedFov, static_cast<float>(timeMs) / 1000.0f);
    fovOverrideRestoring = true;
}

void CGameCamera::BlendPitch(float pitch, int32_t timeMs) {
    // This shares the channel of the manual pitch, so a boss framing that snaps it to zero cancels
    // the blend.
    manualPitch.SetTarget(BLEND_LINEAR, 0, pitch, static_cast<float>(timeMs) / 1000.0f);
}

// --- View limits and the chase framing ---

void CGameCamera::SetViewLimits(const Vec3& direction, bool returnPitch, float yawLimit,
                                float pitchLimit) {
    AlignUp(kRequestsWorldUp, returnPitch, 0.5f);
    // The focus yaw jumps to the direction's own angle from mForward, replacing any focus blend in
    // progress, so the limits start out centred on the reference.
    focusYaw.SetTarget(BLEND_SNAP, 0, SignedAngleAboutAxis(mUp, mForward, direction), 0.0f);
    viewLimits.reference = direction;
    viewLimits.yaw = yawLimit;
    viewLimits.pitch = pitchLimit;
    viewLimits.active = true;
}

void CGameCamera::SetViewLimitsFromView(float yawLimit, float pitchLimit) {
    Vec3 view;
    const CCameraSettings* settings = Settings();
    // The scene camera's pose is preferred because it is what is being shown; the computed axes
    // stand in when there is no scene camera.
    if (const vertix::scene::ICameraSceneNode* camera =
            settings != nullptr ? settings->Camera() : nullptr) {
        view = UnitOrZero(camera->getTarget() - camera->getPosition());
    } else {
        Vec3 right;
        Vec3 up;
        GetCurrentAxes(right, view, up);
    }
    SetViewLimits(view, false, yawLimit, pitchLimit);
}

void CGameCamera::SetChaseReference(bool on, int32_t objectId) {
    chaseReference = on;
    chaseObject = objectId;
    // Switching off starts no channel move, so the yaw and the side offset stay as they are.
    if (!on) {
        return;
    }
    // viewLimits.reference has to be set beforehand. The manual yaw takes what the other yaws
    // leave: with the reference at 90, follow at 20 and focus at 30 it becomes 40.
    manualYaw.SetTarget(BLEND_SNAP, 0,
                        SignedAngleAboutAxis(mUp, mForward, viewLimits.reference) -
                            followYaw.value - focusYaw.value,
                        0.0f);
    AlignUp(mUp, true, 0.5f);
    offsetChannel[0].SetTarget(BLEND_SNAP, 0, -40.0f, 0.0f);
}

bool CGameCamera::ChaseMirrorsOffsets() const {
    ICameraSubject::ObjectFacts chased;
    if (mSubject == nullptr || !mSubject->GetObject(chaseObject, chased)) {
        return false;
    }
    const Vec3 r = viewLimits.reference;
    const Vec3 d = mSubject->Position() - chased.position;
    // The sign tells on which side of the reference line through the chased object the hero is.
    // For a reference along +y, a hero 5 units toward +x gives 5 and mirrors; one on the line
    // gives 0 and does not.
    return r.y * d.x - r.x * d.y > 0.0f;
}

// --- Mode override and reset ---

void CGameCamera::SetPresetName(const std::string& name) {
    if (name.empty()) {
        ClearModeOverride();
    } else {
        SetModeOverride(name);
    }
}

void CGameCamera::Reset() {
    focus.target = -1;
    viewLimits.active = false;
    chaseReference = false;
    // With no framing object left, UpdateCombatFraming raises this again as soon as it runs
    // without a boss to frame.
    bossFramingRestart = false;
    wasFighting = false;
    inputLock = false;
    bossFramingObject = -1;
    // A shot ends at once, without synchronising the follow channels.
    SetDriver(mFollow.get());
    // Has to come before the copies below, which take the end vectors of this alignment.
    AlignUp(kRequestsWorldUp, true, 0.5f);
    // The up vector is back at once, not over the blend.
    mUp = mEndUp;
    mForward = mEndForward;
    // Full progress and identity rotations mark the alignment as finished, so no leftover turn is
    // applied to the vectors just set.
    upProgress.SetTarget(BLEND_SNAP, 0, 1.0f, 0.0f);
    upAxisProgress = 1.0f;
    mUpRotation.makeIdentity();
    mForwardRotation.makeIdentity();
}

}  // namespace gamecam
