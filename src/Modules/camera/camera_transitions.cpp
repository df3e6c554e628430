// The player's own turns of the follow camera: touch drags, the strafe
// follow and the heading follow in swings and dives.
#include <algorithm>
#include <cmath>

#include "camera_settings.h"
#include "player_camera.h"
#include "settings_manager.h"
#include "states/hero_state.h"

namespace gamecam {
namespace {

// Multiplying degrees by this gives radians; PadPulledBack divides by it to go the other way.
constexpr float kTransitionsDegToRad = 0.017453292f;
constexpr int32_t kPullBackBoss = 40026;
constexpr int32_t kSequenceBoraxRun = 24;

struct TransitionKeys {
    FixedString128 manualRotSpeed{"ManualRotSpeed"};
    FixedString128 strafeLimit{"StrafeLimit"};
    FixedString128 rotSpeed{"RotSpeed"};
};

// The keys are built on the first call and shared from then on, so later lookups construct no
// strings.
const TransitionKeys& TransitionKeyNames() {
    static const TransitionKeys keys;
    return keys;
}

// Both ends count, so the swing state types have to stay contiguous between the two constants.
bool InSwing(int32_t type) {
    return type >= hero_state::kSwingFirst && type <= hero_state::kSwingLast;
}

// The pad pulled straight back (within 18 degrees) is the hero turning
// round, not a strafe: those directions count as zero.
bool PadPulledBack(float x, float y) {
    if (x == 0.0f && y == 0.0f) {
        return false;
    }
    const float degrees = std::atan2(y, x) / kTransitionsDegToRad;
    // Straight back, (0, -1), is -90 degrees, the middle of the band. (0.3, -1) is about -73 and
    // still counts; (0.4, -1) is about -68 and is a strafe.
    return degrees > -108.0f && degrees < -72.0f;
}

}  // namespace

// The flag is a function static, so every camera object shares one. It is returned by reference so
// that UpdateStrafe can both test and set it.
bool& CGameCamera::WasSwinging() {
    static bool wasSwinging = false;
    return wasSwinging;
}

// True means a drag was present, not that the view turned: a drag refused because of a boss or a
// fight also returns true, with both targets unchanged.
bool CGameCamera::ApplyTouchDrag(int32_t dt, int32_t type) {
    int32_t dragX = 0;
    int32_t dragY = 0;
    mSubject->GetCameraDrag(dragX, dragY);
    int32_t width = 0;
    int32_t height = 0;
    mSubject->GetScreenSize(width, height);
    if (inputLock || width < 1 || height < 1) {
        return false;
    }
    // Drags become fractions of the screen: 192 pixels on a width of 1920 give -0.1. With dt 33,
    // sensitivity 1 and the default speed 15, g is 495 and the yaw target moves by -49.5.
    const float bx = -static_cast<float>(dragX) / static_cast<float>(width);
    const float by = -static_cast<float>(dragY) / static_cast<float>(height);
    if (bx == 0.0f && by == 0.0f) {
        return false;
    }
    bool allowed = true;
    ICameraSubject::ObjectFacts boss;
    if (bossFramingObject >= 0 && mSubject->GetObject(bossFramingObject, boss)) {
        // The facing framing of the first Borax phase owns the view.
        allowed = boss.typeId != kPullBackBoss;
    } else if (mSubject->IsFighting()) {
        ICameraSubject::Target target;
        allowed = !mSubject->GetCombatTarget(target) || mSubject->FightMode() != 1;
    }
    if (!allowed) {
        return true;
    }
    const float g = ModeFloat(TransitionKeyNames().manualRotSpeed, 15.0f) *
                    static_cast<float>(dt) * mSensitivity;
    float yawTarget = manualYaw.target + g * bx;
    float pitchTarget = manualPitch.target;
    if (type != hero_state::kFall && type != hero_state::kFallDive) {
        pitchTarget += g * by;
    }
    if (viewLimits.active) {
        yawTarget = std::clamp(yawTarget, -viewLimits.yaw, viewLimits.yaw);
        const float magnitude = std::fabs(pitchTarget);
        const float limit = viewLimits.pitch;
        if (limit < magnitude && magnitude < 360.0f - limit) {
            // The limit keeps the side the player dragged to: a pitch down
            // past it stops at the lower limit instead of flipping up.
            const float limited = magnitude > 180.0f ? 360.0f - limit : limit;
            pitchTarget = pitchTarget < 0.0f ? -limited : limited;
        }
    }
    // q is the part of the last pitch that the manual turn did not cause. The limit applies to the
    // sum, then q is taken off again: with q 20 and a target of 60, 80 is cut to 65 and 45 is
    // stored.
    const float q = mLastOutput.pitch - manualPitch.value;
    manualPitch.SetTarget(BLEND_LINEAR, 0, std::clamp(q + pitchTarget, -65.0f, 65.0f) - q,
                          mGlobal.pitch);
    manualYaw.SetTarget(BLEND_LINEAR, 0, yawTarget, mGlobal.yaw);
    return true;
}

void CGameCamera::UpdateStrafe(int32_t dt) {
    int32_t type = 0;
    if (mSubject == nullptr || !mSubject->GetStateType(type)) {
        return;
    }
    const TransitionKeys& k = TransitionKeyNames();
    const float speed = mSubject->Speed();
    int32_t edge = 0;
    if (speed > 0.0f) {
        float x = 0.0f;
        float y = 0.0f;
        mSubject->GetPadDirection(x, y);
        if (PadPulledBack(x, y)) {
            x = 0.0f;
        }
        // With dt 33, speed 400 and x 1 this is -13.2, so a limit of 300 is reached on the 23rd
        // such frame. A step of nearly zero clears the sum, so strafing has to be unbroken to
        // reach the edge.
        const float a = -static_cast<float>(dt) * 0.001f * speed * x;
        strafeAccumulator = std::fabs(a) <= 0.000001f ? 0.0f : strafeAccumulator + a;
        const float limit = ModeFloat(k.strafeLimit, 300.0f);
        if (strafeAccumulator >= limit) {
            strafeAccumulator = limit;
            edge = 1;
        } else if (strafeAccumulator <= -limit) {
            strafeAccumulator = -limit;
            edge = -1;
        }
    }
    // Only a sum held at its limit turns the view, since edge is 0 otherwise. The step is per call
    // and is not scaled by dt.
    if (wallRunTurning && std::fabs(strafeAccumulator) > 0.000001f) {
        followYawTarget += ModeFloat(k.rotSpeed, 1.0f) * static_cast<float>(edge);
    }
    const bool swinging = InSwing(type);
    followYaw.SetTarget(BLEND_LINEAR, 0, followYawTarget,
                        swinging ? mGlobal.swingStrafe : mGlobal.strafe);
    const std::string animation = mSubject->AnimationName();
    const bool diving = mSubject->ScriptedSequence() == kSequenceBoraxRun ||
                        type == hero_state::kAdjustLaunch || animation == "jumptowall_out" ||
                        animation == "jump_from_idle_high_to_dive" || animation == "swing_dive";
    if (!swinging && !diving) {
        // On the first frame after a swing or dive the target drops back to the yaw reached so
        // far, which cancels the rest of the heading turn.
        if (WasSwinging()) {
            followYawTarget = followYaw.value;
            followYaw.SetTarget(BLEND_SNAP, 0, followYawTarget, 0.0f);
        }
        WasSwinging() = false;
        return;
    }
    WasSwinging() = true;
    FollowHeading();
}

void CGameCamera::FollowHeading() {
    if (mSubject == nullptr) {
        return;
    }
    // The sum uses targets, not blended values: a turn already requested is counted, so an
    // unchanged heading adds nothing on the next call. With a sum of 30 degrees and a heading at
    // 50, 20 is added.
    const float a = focusYaw.target + followYawTarget + swingYaw.target;
    const Vec3 f = RotateAbout(mForward, Vec3(0.0f, 0.0f, 1.0f), a * kTransitionsDegToRad);
    followYawTarget += SignedAngleAboutAxis(mUp, f, mSubject->Heading());
    followYaw.SetTarget(BLEND_LINEAR, 0, followYawTarget, mGlobal.swingStrafe);
}

}  // namespace gamecam
