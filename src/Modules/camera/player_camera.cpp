/*
 * Works out the hero camera's position, angles and field of view once a frame. UpdateOutput is the
 * main path: a driver may take the frame; otherwise the hero's state selects a named settings
 * mode, blend channels are aimed at that mode's values and advanced, their sum gives the angles,
 * and the position behind the pivot is checked against the world. State changes and the hero's
 * calls turn the camera's up axis through AlignUp, which only starts a blend that later frames
 * carry out. The last output is kept as the source for axis queries and as the fallback pivot, so
 * most methods depend on the frame before.
 */
#include "player_camera.h"

#include <algorithm>
#include <cmath>

#include "camera_drivers.h"
#include "camera_settings.h"
#include "game_save_sections.h"
#include "object_axes.h"
#include "object_services.h"
#include "save_game.h"
#include "settings_manager.h"
#include "states/hero_state.h"
#include "time_scale.h"
#include "vertix/scene/camera_scene_node.h"

namespace gamecam {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// The speed weight stops two thirds of the way to the moving values.
constexpr float kMaxSpeedWeight = 0.66666f;
// Collision group and mask of the camera's rays.
constexpr int32_t kCameraRayFilter = 183;
// Z is up and the ground is the plane z = 0, as CrossesGround assumes. AlignUp gets this vector to
// bring the camera upright, for example when the hero leaves a wall.
const Vec3 kWorldUp(0.0f, 0.0f, 1.0f);

// The per-mode keys, interned once.
struct ModeKeys {
    FixedString128 pitch{"Pitch"};
    FixedString128 pitchMove{"PitchMove"};
    FixedString128 radiusMin{"RadiusMin"};
    FixedString128 radiusMax{"RadiusMax"};
    FixedString128 fovMin{"FOVMin"};
    FixedString128 fovMax{"FOVMax"};
    FixedString128 offsetIdle{"Offset_Idle"};
    FixedString128 offsetMoving{"Offset_Moving"};
    FixedString128 offsetInterpTime{"OffsetInterpTime"};
    FixedString128 height{"Height"};
    FixedString128 rollLimit{"RollLimit"};
    FixedString128 maxSpeed{"MaxSpeed"};
    FixedString128 maxFallPitch{"MaxFallPitch"};
    FixedString128 fallPitchTime{"FallPitchTime"};
    FixedString128 lockYaw{"LockYaw"};
    FixedString128 lockPitch{"LockPitch"};
    FixedString128 swingPitchHi{"SwingPitchHi"};
    FixedString128 swingInterpTime{"SwingInterpTime"};
};

// A function-local static, so the strings are built on the first call and not during program
// start.
const ModeKeys& Keys() {
    static const ModeKeys keys;
    return keys;
}

// Both ends are included, so this holds only while the swing state ids form one unbroken range.
bool IsSwing(int32_t type) {
    return type >= hero_state::kSwingFirst && type <= hero_state::kSwingLast;
}
bool IsWall(int32_t type) {
    return type >= hero_state::kWallFirst && type <= hero_state::kWallLast;
}

Vec3 Unit(const Vec3& v) {
    return UnitOrZero(v);
}

// v turned by `degrees` about the unit axis (right-handed).
Vec3 TurnAbout(const Vec3& v, const Vec3& axis, float degrees) {
    return RotateAbout(v, axis, degrees * kDegreesToRadians);
}

// Where the segment from p to q passes height 0, when it does.
bool CrossesGround(const Vec3& p, const Vec3& q, Vec3& crossing) {
    // Both tests are strict: a segment that starts or ends exactly at height 0 does not cross.
    // This also keeps the divisor below from being zero.
    if (!((p.z > 0.0f && q.z < 0.0f) || (p.z < 0.0f && q.z > 0.0f))) {
        return false;
    }
    // From p.z = 150 to q.z = -50, t is 150 / 200 = 0.75, so the crossing lies three quarters of
    // the way to q.
    const float t = p.z / (p.z - q.z);
    crossing = p + (q - p) * t;
    // Removes the rounding error of the interpolation, so the point lies exactly on the ground.
    crossing.z = 0.0f;
    return true;
}

// Owns the controller. Keeping the slot apart from GetInstance lets ExistingInstance look at it
// without creating anything.
std::unique_ptr<CGameCamera>& InstanceSlot() {
    static std::unique_ptr<CGameCamera> instance;
    return instance;
}

}  // namespace

// Brings an angle into one positive turn: -30 becomes 330, and 750 becomes 390 and then 30. NaN
// and infinity give 0, so a broken channel value does not reach the yaw.
float WrapDegrees360(float degrees) {
    if (!std::isfinite(degrees)) {
        return 0.0f;
    }
    // Whole turns one at a time, as the angles sum only a few turns; a huge
    // value goes through fmod first so the loops stay short.
    if (std::fabs(degrees) > 36000.0f) {
        // fmod keeps the sign, so the second loop is still needed: -36090 leaves -90, which then
        // becomes 270.
        degrees = std::fmod(degrees, 360.0f);
    }
    while (degrees >= 360.0f) {
        degrees -= 360.0f;
    }
    while (degrees < 0.0f) {
        degrees += 360.0f;
    }
    return degrees;
}

// Gives the short way round: 270 becomes -90, while 180 stays 180. -180 also comes out as 180.
float WrapDegrees180(float degrees) {
    const float wrapped = WrapDegrees360(degrees);
    return wrapped > 180.0f ? wrapped - 360.0f : wrapped;
}

// Holds x, y and z of the position that ResolveCollision shows. The channels are static, so they
// belong to the class and not to one controller, and Init does not reset them.
CBlendValue& CGameCamera::GlideChannel(int index) {
    static CBlendValue channels[3];
    return channels[std::clamp(index, 0, 2)];
}

// Creates the controller on the first call and returns the same one afterwards. Inside this
// namespace ::CGameCamera is the global interface class, not this one, so both names are needed
// here.
CGameCamera& CGameCamera::GetInstance() {
    std::unique_ptr<CGameCamera>& slot = InstanceSlot();
    if (!slot) {
        // The game's controller follows the hero and is the camera the
        // hero's and the graphs' calls reach from now on.
        static const CHeroCameraSubject hero;
        slot = std::make_unique<CGameCamera>();
        slot->SetSubject(&hero);
        ::CGameCamera::SetInstance(slot.get());
    }
    return *slot;
}

// Null until GetInstance has run. Use it where asking for the camera must not create it.
CGameCamera* CGameCamera::ExistingInstance() {
    return InstanceSlot().get();
}

CGameCamera::CGameCamera() {
    mLastOutput.fov = 45.0f;
    // Progress 1 means that no up blend is running, so the first UpdateUpBlend simply takes over
    // the end vectors.
    upProgress.SetTarget(BLEND_SNAP, 0, 1.0f, 0.0f);
    walkSpeedReference = 600.0f;
    topSpeedReference = 1000.0f;
    heroRuns = 1;
    Init();
}

CGameCamera::~CGameCamera() {
    // Cleared only while it still points here, so destroying this controller cannot unregister
    // another one.
    if (::CGameCamera::GetInstance() == this) {
        ::CGameCamera::SetInstance(nullptr);
    }
    // PopMode takes no argument, so it is called only when this controller is the top entry;
    // otherwise it would remove some other mode.
    if (CCameraModeStack* stack = Stack(); stack != nullptr && stack->IsTopMode(this)) {
        stack->PopMode();
    }
}

void CGameCamera::Init() {
    // The drivers live as long as the controller; Init hands the view back
    // to the follow camera without the drivers' activation calls.
    CreateDrivers();
    mDriver = mFollow.get();
    photoMode = false;
    chaseReference = false;
    fovOverride = false;
    fovOverrideRestoring = false;
    catchUpMs = 0.0f;
    defaultModeFlag = false;
    wasFighting = false;
    inputLock = false;
    heroRuns = 1;
    // The requests and framing start clear; the mode override stays.
    focus = FocusRequest{};
    shake = ShakeState{};
    viewLimits = ViewLimits{};
    // -1 means no object. SelectMode looks for a boss only when its id is 0 or more.
    chaseObject = -1;
    bossFramingObject = -1;
    bossFramingRestart = false;
    // The options section keeps the sensitivity; a game without a save
    // keeps the one it has.
    if (CSaveManager* save = CSaveManager::GetInstance()) {
        if (auto* options = dynamic_cast<COptionsSaveSection*>(&save->Section(SAVE_OPTIONS))) {
            mSensitivity = options->cameraSensitivity;
        }
    }
    LoadGlobalSettings();
}

void CGameCamera::LoadGlobalSettings() {
    // The data holds every key; a missing one is named once and reads 0.
    auto read = [](const char* group, const char* key) {
        return RequiredSettingFloat("CameraGlobalSetting", group, key);
    };
    // Without a settings manager the times keep the values they have, and so do the wall times
    // copied from them below.
    if (CSettingsManager::GetInstance() == nullptr) {
        return;
    }
    CameraGlobalTimes& g = mGlobal;
    g.groundToWall = read("switch", "ground_to_wall");
    g.wallToGround = read("switch", "wall_to_ground");
    g.adjustToWallNormal = read("switch", "adjust_to_wall_normal");
    g.climbToRoof = read("switch", "climb_to_roof");
    g.airToWall = read("switch", "air_to_wall");
    g.mcChangeSideWalk = read("on_the_wall", "mc_change_side_walk");
    g.mcChangeSideRun = read("on_the_wall", "mc_change_side_run");
    g.cameraChangeSideWalk = read("on_the_wall", "camera_change_side_walk");
    g.cameraChangeSideRun = read("on_the_wall", "camera_change_side_run");
    g.swingBegin = read("swing", "begin");
    g.swingStrafe = read("swing", "strafe");
    g.pitch = read("general", "pitch");
    g.fallPitch = read("general", "fall_pitch");
    g.roll = read("general", "roll");
    g.yaw = read("general", "yaw");
    g.zoom = read("general", "zoom");
    g.fov = read("general", "fov");
    g.height = read("general", "height");
    g.strafe = read("general", "strafe");
    // The hero reads its wall times through the interface it calls.
    wallIdleBlend = g.groundToWall;
    wallToGroundBlend = g.wallToGround;
    wallWalkBlend = g.airToWall;
    wallTurnTime = g.adjustToWallNormal;
}

CCameraSettings* CGameCamera::Settings() const {
    // The manager whose stack holds the controller; off the stacks, the
    // game's one manager.
    if (auto* settings = dynamic_cast<CCameraSettings*>(Stack())) {
        return settings;
    }
    return CCameraSettings::GetInstance();
}

const CParamBlock* CGameCamera::ModeParams() const {
    const CCameraSettings* settings = Settings();
    return settings != nullptr ? settings->GetModeParams() : nullptr;
}

// The answer depends on the mode selected last, so SelectNamedMode has to run before values of a
// new mode are read.
float CGameCamera::ModeFloat(const FixedString128& key, float fallback) const {
    return CCameraSettings::GetFloat(ModeParams(), key, fallback);
}

// On failure mMode keeps its former name. The callers here ignore the result, so a name that
// cannot be selected does not stop the frame.
bool CGameCamera::SelectNamedMode(const char* name) {
    CCameraSettings* settings = Settings();
    if (settings == nullptr || settings->SelectMode(name) == nullptr) {
        return false;
    }
    mMode = name;
    return true;
}

bool CGameCamera::IsActiveFollowCamera() const {
    const CCameraSettings* settings = Settings();
    return IsFollowing() && settings != nullptr && settings->IsTopMode(this);
}

// --- The stack's mode ---

void CGameCamera::OnEnter() {
    mOnStack = true;
    // Comes before the reads below, which take their start values from the selected mode. They are
    // snapped, so a newly entered camera does not glide in from old values.
    SelectNamedMode("Default");
    fovChannel.SetTarget(BLEND_SNAP, 0, ModeFloat(Keys().fovMin, 0.0f), 0.0f);
    distanceChannel.SetTarget(BLEND_SNAP, 0, ModeFloat(Keys().radiusMin, 0.0f), 0.0f);
    mOffset = Vec3();
    for (CBlendValue& channel : offsetChannel) {
        channel.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    }
    strafeAccumulator = 0.0f;
    followYawTarget = 0.0f;
    // On activation a mode without the key starts at the camera point.
    heightChannel.SetTarget(BLEND_SNAP, 0, ModeFloat(Keys().height, 0.0f), 0.0f);
    mUpRotation.makeIdentity();
    mForwardRotation.makeIdentity();
    upProgress.SetTarget(BLEND_SNAP, 0, 1.0f, 0.0f);
    upAxisProgress = 1.0f;
    // UpdateUpBlend copies the end vectors when progress is 1. Setting them to the present pair
    // keeps the view from turning on the first frame.
    mEndUp = mUp;
    mEndForward = mForward;
    walkSpeedReference = 600.0f;
    topSpeedReference = 1000.0f;
    sideSign = 1.0f;
    mPreviousState = 0;
    pitchLimit = 65.0f;
}

void CGameCamera::OnLeave() {
    mOnStack = false;
    // Starts the half-second return to upright and folds the yaw channels together. The turn
    // itself is made by UpdateUpBlend, in the frames that reach it.
    AlignUp(kWorldUp, true, 0.5f);
    mLastOutput.pitch = 0.0f;
    mLastOutput.yaw = 0.0f;
}

// Adapts the stack's state to UpdateOutput. All fields are copied in first, so whatever
// UpdateOutput leaves alone, such as the angles in photo mode, goes back unchanged. The look array
// holds pitch, yaw and roll in that order.
void CGameCamera::Update(SCameraState& state, int32_t depth, int32_t deltaMs) {
    (void)depth;
    CameraOutput output;
    output.x = state.position[0];
    output.y = state.position[1];
    output.z = state.position[2];
    output.pitch = state.look[0];
    output.yaw = state.look[1];
    output.roll = state.look[2];
    output.fov = state.fovDegrees;
    UpdateOutput(output, deltaMs);
    state.position[0] = output.x;
    state.position[1] = output.y;
    state.position[2] = output.z;
    state.look[0] = output.pitch;
    state.look[1] = output.yaw;
    state.look[2] = output.roll;
    state.fovDegrees = output.fov;
}

// Hands out a view direction, not a target point. It is built from the last stored output, so it
// shows the result of the latest completed step.
void CGameCamera::GetView(const float position[3], SCameraState& extra, float targetOffset[3],
                          float up[3]) {
    (void)position;
    (void)extra;
    Vec3 r;
    Vec3 f;
    Vec3 u;
    if (mDriver == mScripted.get()) {
        // A scripted shot points the scene camera along its own direction.
        mDriver->GetAxes(mLastOutput, r, f, u);
    } else {
        GetCurrentAxes(r, f, u);
    }
    targetOffset[0] = f.x;
    targetOffset[1] = f.y;
    targetOffset[2] = f.z;
    up[0] = u.x;
    up[1] = u.y;
    up[2] = u.z;
}

// Builds the view's three unit axes. With mUp (0,0,1) and mForward (0,1,0), right is (1,0,0). A
// yaw of 90 then turns forward to (-1,0,0), and a positive pitch tips forward towards up.
void CGameCamera::GetAxes(const CameraOutput& output, Vec3& right, Vec3& forward, Vec3& up) const {
    up = Unit(mUp);
    right = Unit(mForward.crossProduct(up));
    // Forward is rebuilt from the other two axes, so mForward need not be exactly perpendicular to
    // mUp.
    forward = Unit(up.crossProduct(right));
    // Yaw about up, pitch about the turned right axis, roll about the
    // turned forward axis; each right-handed.
    forward = TurnAbout(forward, up, output.yaw);
    right = TurnAbout(right, up, output.yaw);
    forward = TurnAbout(forward, right, output.pitch);
    up = TurnAbout(up, right, output.pitch);
    right = TurnAbout(right, forward, output.roll);
    up = TurnAbout(up, forward, output.roll);
    // The turns in a row add rounding errors. The axes go back to length 1 because offsets and
    // distance are measured along them.
    right = Unit(right);
    forward = Unit(forward);
    up = Unit(up);
}

void CGameCamera::GetCurrentAxes(Vec3& right, Vec3& forward, Vec3& up) const {
    GetAxes(mLastOutput, right, forward, up);
}

// --- The per-frame step ---

void CGameCamera::UpdateOutput(CameraOutput& output, int32_t elapsedMs) {
    // The stack's time is slowed with the game; the camera keeps real time
    // unless the time scale was set for the camera too.
    int32_t dt = elapsedMs;
    if (!IsTimeScaleCameraRealTime()) {
        // The service may be unset; the stack's own time is then used.
        if (int32_t(*real)() = CGameObject::Services().realFrameTimeMs) {
            dt = real();
        }
    }
    const ModeKeys& k = Keys();
    // A driver that handles the frame ends it here, so the follow camera's channels do not advance
    // meanwhile.
    if (RunDriver(output, dt)) {
        return;
    }
    // In photo mode the angles and field of view come in with the output, and pivot, offset and
    // distance stay as the last normal frame left them. Only the position and its collision are
    // worked out again.
    if (!photoMode) {
        // Must come first: the offsets, distances, angles and times read below belong to the mode
        // chosen here.
        SelectMode();
        if (mSubject != nullptr && mSubject->IsFighting()) {
            UpdateCombatDrift();
        }
        mPivot = ComputeLookAtPoint(dt);
        UpdateFocus(dt);
        UpdateManualRotation(elapsedMs);

        const float range = topSpeedReference - walkSpeedReference;
        const float speed = mSubject != nullptr ? mSubject->Speed() : 0.0f;
        // With references of 600 and 1000, a speed of 800 gives 0.5, anything up to 600 gives 0,
        // and 1000 gives 1, which is then cut to 0.66666. Equal references give 0 instead of a
        // division by zero.
        float t = range != 0.0f ? (speed - walkSpeedReference) / range : 0.0f;
        t = std::isfinite(t) ? std::clamp(t, 0.0f, kMaxSpeedWeight) : 0.0f;

        const CParamBlock* params = ModeParams();
        Vec3 idle = CCameraSettings::GetVector(params, k.offsetIdle);
        Vec3 moving = CCameraSettings::GetVector(params, k.offsetMoving);
        // The blend time in seconds shared by offset, distance and field of view. The cases below
        // may replace it, and the last one that applies wins.
        float c = ModeFloat(k.offsetInterpTime, 0.5f);
        if (chaseReference) {
            if (ChaseMirrorsOffsets()) {
                idle = -idle;
                moving = -moving;
            }
            c = 0.8f;
        }
        // While the follow yaw is still below its target, the sideways offset is mirrored, so the
        // hero moves to the other side of the picture.
        if (defaultModeFlag && followYaw.value < followYawTarget) {
            idle.x = -idle.x;
            moving.x = -moving.x;
            c = 0.5f;
        }
        // The time left becomes the blend time, so it gets shorter from frame to frame: 500 ms
        // less a frame of 16 ms gives 0.484 s.
        if (catchUpMs > 0.0f) {
            catchUpMs = std::max(catchUpMs - static_cast<float>(dt), 0.0f);
            c = catchUpMs / 1000.0f;
        }
        const Vec3 offset = idle + (moving - idle) * t;
        offsetChannel[0].SetTarget(BLEND_LINEAR, 0, offset.x, c);
        offsetChannel[1].SetTarget(BLEND_LINEAR, 0, offset.y, c);
        offsetChannel[2].SetTarget(BLEND_LINEAR, 0, offset.z, c);
        const float rMin = ModeFloat(k.radiusMin, 0.0f);
        // While the focus holds the distance, the mode must not set a target, or it would pull the
        // camera away from the held value.
        if (!focus.distanceHold) {
            // Linear between the two radii: from 300 to 600 with a weight of 0.5 the target is
            // 450. As the weight stops at 0.66666, the maximum is never quite used as target.
            distanceChannel.SetTarget(BLEND_LINEAR, 0,
                                      rMin + t * (ModeFloat(k.radiusMax, 0.0f) - rMin), c);
        }
        if (!fovOverride) {
            const float fMin = ModeFloat(k.fovMin, 0.0f);
            fovChannel.SetTarget(BLEND_LINEAR, 0, fMin + t * (ModeFloat(k.fovMax, 0.0f) - fMin), c);
        } else if (fovOverrideRestoring && std::fabs(fovChannel.value - savedFov) <= 0.000001f) {
            fovOverride = false;
            fovOverrideRestoring = false;
        }
        UpdateFallPitch();
        UpdateStrafe(dt);
        UpdateCombatFraming(dt);

        // Advanced after all the targets of this frame are set, so a new target already shows in
        // this frame's output.
        distanceChannel.Advance(dt);
        fovChannel.Advance(dt);
        for (CBlendValue& channel : offsetChannel) {
            channel.Advance(dt);
        }
        mDistance = distanceChannel.value;
        mOffset = Vec3(offsetChannel[0].value, offsetChannel[1].value, offsetChannel[2].value);
        for (CBlendValue* channel :
             {&focusYaw, &manualYaw, &followYaw, &swingYaw, &focusPitch, &basePitch, &manualPitch,
              &fallPitch, &swingPitchWeight, &rollWeight, &rollChannel}) {
            channel->Advance(dt);
        }
        // The swing channel is a weight, not an angle: at 0.5 with an amplitude of 20 it adds 10
        // degrees.
        const float pitch = swingPitchWeight.value * swingPitchAmplitude + basePitch.value +
                            manualPitch.value + fallPitch.value + focusPitch.value;
        // A broken sum looks level. pitchLimit must not be negative, since std::clamp needs its
        // lower bound to be no greater than the upper one.
        output.pitch = std::isfinite(pitch) ? std::clamp(pitch, -pitchLimit, pitchLimit) : 0.0f;
        // rollChannel has already advanced in the loop above, so this target is taken up by the
        // next frame's advance.
        rollChannel.SetTarget(BLEND_LINEAR, 0, rollWeight.value * ModeFloat(k.rollLimit, 0.0f),
                              0.1f);
        output.roll = rollChannel.value;
        output.yaw =
            WrapDegrees360(followYaw.value + manualYaw.value + focusYaw.value + swingYaw.value);
        output.fov =
            std::isfinite(fovChannel.value) ? std::clamp(fovChannel.value, 20.0f, 120.0f) : 45.0f;
    }
    Vec3 right;
    Vec3 forward;
    Vec3 up;
    GetAxes(output, right, forward, up);
    // The offset is measured in the view's own axes: x to the right, y forward, z up. An offset of
    // (50, 0, 20) with a distance of 400 puts the camera 50 right of, 20 above and 400 behind the
    // pivot.
    const Vec3 position =
        mPivot + right * mOffset.x + up * mOffset.z + forward * (mOffset.y - mDistance);
    output.x = position.x;
    output.y = position.y;
    output.z = position.z;
    const Vec3 resolved = ResolveCollision(output, dt);
    output.x = resolved.x;
    output.y = resolved.y;
    output.z = resolved.z;
    // A photo mode view is not stored, so axis queries and the fallback pivot keep the last normal
    // view.
    if (!photoMode) {
        mLastOutput = output;
    }
}

// Finds the point the camera orbits. Without a subject or a known state it returns the last camera
// position, so the view stays near where it was.
Vec3 CGameCamera::ComputeLookAtPoint(int32_t dt) {
    int32_t type = 0;
    if (mSubject == nullptr || !mSubject->GetStateType(type)) {
        return Vec3(mLastOutput.x, mLastOutput.y, mLastOutput.z);
    }
    Vec3 point;
    if (mSubject->AnimationName() == "crouch_chopper_loop") {
        point = mSubject->Position() + Vec3(0.0f, 0.0f, 150.0f);
    } else if (!mSubject->CameraPoint(point)) {
        // A model without the node: the camera orbits the object's position.
        point = mSubject->Position();
    }
    heightChannel.SetTarget(BLEND_LINEAR, 0, ModeFloat(Keys().height, 150.0f), mGlobal.height);
    heightChannel.Advance(dt);
    // The height runs along the camera's own up axis. On a wall this moves the pivot out from the
    // wall and not towards the sky.
    Vec3 pivot = point + mUp * heightChannel.value;
    // Shaking the pivot instead of the finished position moves the start of the collision rays
    // along with the camera.
    ApplyShake(pivot, dt);
    return pivot;
}

// A world set on the controller takes precedence over the game's. Without either nothing is hit.
// The subject's own body is ignored because the rays start at or near it. Read point and normal
// only after a true result.
bool CGameCamera::RayHit(const Vec3& from, const Vec3& to, Vec3& point, Vec3& normal) const {
    ICollisionWorld* world = mCollision != nullptr ? mCollision : CGameObject::Services().collision;
    if (world == nullptr) {
        return false;
    }
    const void* body = mSubject != nullptr ? mSubject->CollisionBody() : nullptr;
    return world->RayTestIgnoring(from, to, kCameraRayFilter, kCameraRayFilter, point, normal, body,
                                  nullptr);
}

// Works in two stages. Rays from the pivot to the corners and centre of a rectangle ahead of the
// camera shift it first, then one ray to the shifted position has the last word. A swing, or a
// missing scene camera, skips the first stage.
Vec3 CGameCamera::ResolveCollision(const CameraOutput& output, int32_t dt) {
    Vec3 result(output.x, output.y, output.z);
    int32_t mode = BLEND_SNAP;
    int32_t type = 0;
    const bool swinging = mSubject != nullptr && mSubject->GetStateType(type) && IsSwing(type);
    const CCameraSettings* settings = Settings();
    const vertix::scene::ICameraSceneNode* camera =
        settings != nullptr ? settings->Camera() : nullptr;
    Vec3 hit;
    Vec3 normal;
    if (!swinging && camera != nullptr) {
        const Vec3 v = Unit(camera->getTarget() - camera->getPosition());
        const float f = camera->getFovy();
        const float a = camera->getAspect();
        const float n = camera->getZNear();
        const Vec3 right = Unit(v.crossProduct(mUp));
        const Vec3 upPrime = Unit(right.crossProduct(v));
        const Vec3 e = v * n;
        const float w = 4.0f * n * std::tan(a * f * 0.5f);
        const float h = 2.0f * n * std::tan(f * 0.5f);
        Vec3 probes[5] = {e + right * w - upPrime * h, e - right * w - upPrime * h,
                          e + right * w + upPrime * h, e - right * w + upPrime * h, e};
        // The first probe that hits decides, so the order matters. If right points upward, the
        // left bottom corner is the lower one and is tried first.
        if (right.z > 0.0f) {
            std::swap(probes[0], probes[1]);
        }
        for (const Vec3& probe : probes) {
            const Vec3 end = result + probe;
            Vec3 crossing;
            if (RayHit(mPivot, end, hit, normal)) {
                // Moves the camera so that this probe, not the camera itself, ends at the hit.
                result = hit - probe;
                mode = BLEND_LINEAR;
                break;
            }
            if (CrossesGround(mPivot, end, crossing)) {
                // With a probe 10 below the camera and the crossing at height 0, the camera ends
                // at height 10.
                result = crossing - probe;
                // Applied at once: a glide could show the view from under the ground for some
                // frames.
                mode = BLEND_SNAP;
                break;
            }
        }
    }
    Vec3 crossing;
    // The shifted position can itself lie behind something, so it is tested again. During a swing
    // this is the only test.
    if (RayHit(mPivot, result, hit, normal)) {
        // Stands 4 units off the surface, so the camera is not in it.
        result = hit + normal * 4.0f;
        mode = BLEND_LINEAR;
    } else if (CrossesGround(mPivot, result, crossing)) {
        result = crossing;
    }
    // With nothing hit the mode is still BLEND_SNAP, and the shown position follows the wanted one
    // directly. After a hit on the world it glides from the position last shown, over the zoom
    // time.
    const float values[3] = {result.x, result.y, result.z};
    for (int i = 0; i < 3; ++i) {
        GlideChannel(i).SetTarget(mode, 0, values[i], mGlobal.zoom);
        GlideChannel(i).Advance(dt);
    }
    return Vec3(GlideChannel(0).value, GlideChannel(1).value, GlideChannel(2).value);
}

// --- Mode selection ---

void CGameCamera::SelectMode() {
    const bool fighting = mSubject != nullptr && mSubject->IsFighting();
    // True only in the first frame of a fight, so the alignment is not started again in each
    // frame. wasFighting is updated before the early returns below for the same reason.
    if (fighting && !wasFighting) {
        AlignUp(kWorldUp, true, 1.0f);
    }
    wasFighting = fighting;
    defaultModeFlag = false;
    int32_t type = 0;
    if (mSubject == nullptr || !mSubject->GetStateType(type)) {
        return;
    }
    const int32_t previous = mPreviousState;
    if (mSubject->ScriptedSequence() == 24) {
        SelectNamedMode("BoraxRun");
        mPreviousState = type;
        return;
    }
    ICameraSubject::Target target;
    const bool hasTarget = mSubject->GetCombatTarget(target);
    if (IsWall(previous) && !IsWall(type)) {
        AlignUp(kWorldUp, true, 0.5f);
    }
    // Covers both entering and leaving a swing. Wall states are left out because the camera's up
    // follows the wall there and must not be turned back to the world's.
    if (IsSwing(previous) != IsSwing(type) && !IsWall(type) && type != 31) {
        AlignUp(kWorldUp, true, 0.5f);
    }
    if (!mModeOverride.empty()) {
        // The override normally applies outside walls and fights. In a fight, a target of type
        // 120013 lets it through in any state.
        const bool targetAllows = fighting && hasTarget && target.typeId == 120013;
        if ((!IsWall(type) && !fighting) || targetAllows) {
            SelectNamedMode(mModeOverride.c_str());
            return;
        }
    }
    if (type == hero_state::kAdjustLaunch) {
        SelectNamedMode("MCAdjustLounch");
        // Done on entry only. Repeating it would centre the limits on the heading again each
        // frame. The mode is selected first because the two lock angles are read from it.
        if (previous != hero_state::kAdjustLaunch) {
            const float lockYaw = ModeFloat(Keys().lockYaw, 0.0f);
            const float lockPitch = ModeFloat(Keys().lockPitch, 0.0f);
            AlignUp(kWorldUp, true, 0.5f);
            SetViewLimits(mSubject->Heading(), false, lockYaw, lockPitch);
        }
        mPreviousState = type;
        return;
    }
    if (previous == hero_state::kAdjustLaunch) {
        ClearViewLimits();
    }
    ICameraSubject::ObjectFacts targetFacts;
    if (hasTarget && target.typeId == 40027 &&
        mSubject->GetObject(mSubject->CombatTargetId(), targetFacts)) {
        // Replaces the flag delivered with the target by one worked out from the object's distance
        // to the player.
        target.withinLandSearchRange = IsWithinLandSearchRange(targetFacts.distanceToPlayer);
    }
    ICameraSubject::ObjectFacts boss;
    const bool borax = bossFramingObject >= 0 && mSubject->GetObject(bossFramingObject, boss) &&
                       boss.typeId == 40026;
    const std::string animation = mSubject->AnimationName();
    // The first match wins, so the order is the priority: launch, wall, dock, fall and swing
    // states come before the fight modes. A hero who fights while swinging keeps the swing camera.
    if (type == hero_state::kLaunch) {
        SelectNamedMode("MCLounch");
    } else if (IsWall(type)) {
        if (animation == "wall_walk_to_roof") {
            SelectNamedMode("Default");
        } else if (mSubject->PendingWallLanding() > 0.0f) {
            SelectNamedMode("MCLandOnWall");
        } else {
            SelectNamedMode("Climbing");
        }
    } else if (type >= hero_state::kDockFirst && type <= hero_state::kDockLast) {
        SelectNamedMode(chaseReference ? "ChaseDockPoint" : "DockPoint");
    } else if (type == hero_state::kFall || type == hero_state::kFallDive) {
        SelectNamedMode(animation == "swing_dive" ? "FallingDive" : "Falling");
    } else if (IsSwing(type)) {
        SwingTransitions(type);
    } else if (borax) {
        SelectNamedMode("CombatBoraxP1");
    } else if (fighting && hasTarget && target.lockOnCandidate && target.airborne) {
        const int32_t move = mSubject->CombatMove();
        SelectNamedMode(move == 27 || move == 28 || move == 37 ? "CombatInAirPull" : "CombatInAir");
    } else if (fighting && mSubject->FightMode() == 1) {
        SelectNamedMode("CombatZarvox");
    } else if (fighting && hasTarget && target.lockOnCandidate && target.typeId == 40027 &&
               target.withinLandSearchRange) {
        SelectNamedMode("CombatBoraxP2");
    } else if (fighting && hasTarget && target.lockOnCandidate && target.typeId == 30006) {
        SelectNamedMode("CombatMurex");
    } else if (fighting) {
        SelectNamedMode("CombatGround");
    } else {
        SelectNamedMode("Default");
        // Set for this mode alone; it lets UpdateOutput mirror the sideways offset.
        defaultModeFlag = true;
    }
    // Written after the branches because SwingTransitions still compares with the state before.
    mPreviousState = type;
}

void CGameCamera::SwingTransitions(int32_t type) {
    // The yaw is set up once, on entering a swing from another state. A change between two swing
    // states keeps the running turn.
    if (!IsSwing(mPreviousState)) {
        strafeAccumulator = 0.0f;
        Vec3 view;
        const CCameraSettings* settings = Settings();
        if (settings != nullptr && settings->Camera() != nullptr) {
            view = Unit(settings->Camera()->getTarget() - settings->Camera()->getPosition());
        } else {
            Vec3 r;
            Vec3 u;
            GetCurrentAxes(r, view, u);
        }
        // Starting at 0 adds nothing to the present view. The channel then grows to the angle
        // between view and heading, so the camera comes round behind the hero.
        swingYaw.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
        swingYaw.SetTarget(BLEND_LINEAR, 0, SignedAngleAboutAxis(mUp, view, mSubject->Heading()),
                           mGlobal.swingBegin);
        followYawTarget = 0.0f;
    }
    SelectNamedMode("InTheAir");
    // Without mode parameters the amplitude in use so far stays.
    float amplitude = swingPitchAmplitude;
    if (const CParamBlock* params = ModeParams(); params != nullptr) {
        params->GetFloat(Keys().swingPitchHi, amplitude);
    }
    swingPitchAmplitude = amplitude;
    const float s = ModeFloat(Keys().swingInterpTime, 1.0f);
    // Flips on this one change of state, so the roll leans to the other side from one swing to the
    // next.
    if (mPreviousState == hero_state::kSwingFirst && type == 19) {
        sideSign = -sideSign;
    }
    // While the hero rises the camera rolls and pitches, and while he falls both weights return to
    // 0. With a side of -1 and a roll limit of 10, the roll heads for -10.
    if (mSubject->Velocity().z > 0.0f) {
        rollWeight.SetTarget(BLEND_LINEAR, 0, sideSign, mGlobal.roll);
        swingPitchWeight.SetTarget(BLEND_CURVE, 0, 1.0f, s);
    } else {
        rollWeight.SetTarget(BLEND_LINEAR, 0, 0.0f, mGlobal.roll);
        swingPitchWeight.SetTarget(BLEND_CURVE, 0, 0.0f, s);
    }
}

// --- Transitions ---

void CGameCamera::AlignUp(const Vec3& direction, bool returnPitch, float seconds) {
    // A zero or broken direction leaves the camera as it is.
    const float length = direction.getLength();
    // Written as a negated test so that a NaN length fails it too.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return;
    }
    EndFocus();
    Vec3 startUp = Unit(mUp);
    Vec3 startForward = Unit(mForward);
    // The start vectors should be perpendicular. A dot product above 0.1 in size means they are
    // more than about 6 degrees off, so the last blend's end vectors are used instead.
    if (std::fabs(startUp.dotProduct(startForward)) > 0.1f) {
        startUp = mEndUp;
        startForward = mEndForward;
    }
    mStartUp = startUp;
    mStartForward = startForward;
    mEndUp = direction * (1.0f / length);
    mUpRotation = RotateTowardsVector(mStartUp, mEndUp);
    // Forward gets the same rotation as up, which keeps the angle between them.
    mEndForward = Unit(RotateByQuaternion(mUpRotation, mStartForward));
    mForwardRotation = mUpRotation;
    upProgress.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    upProgress.SetTarget(BLEND_LINEAR, 0, 1.0f, seconds);
    upAxisProgress = upProgress.value;
    // The yaw channels fold into the focus yaw, so the view does not jump.
    focusYaw.SetTarget(BLEND_SNAP, 0,
                       focusYaw.value + manualYaw.value + followYaw.value + swingYaw.value, 0.0f);
    manualYaw.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    followYaw.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    swingYaw.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    followYawTarget = 0.0f;
    // False keeps the player's pitch, as AlignToWall needs when the hero goes onto a wall.
    if (returnPitch) {
        manualPitch.SetTarget(BLEND_LINEAR, 0, 0.0f, mGlobal.pitch);
        focusPitch.SetTarget(BLEND_LINEAR, 0, 0.0f, mGlobal.pitch);
        swingPitchWeight.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    }
    fovOverride = false;
    focus.durationMs = 0;
}

void CGameCamera::AlignToWall(const Vec3& wallDirection, float seconds) {
    Vec3 right;
    Vec3 forward;
    Vec3 up;
    GetCurrentAxes(right, forward, up);
    // Turns the view to face the wall before up moves. As up goes from (0,0,1) to a wall direction
    // of (1,0,0), a level view along (-1,0,0) is carried to (0,0,1), looking up the wall. This
    // must precede AlignUp, which folds the yaw channels together.
    focusYaw.SetTarget(BLEND_SNAP, 0,
                       focusYaw.value + SignedAngleAboutAxis(mUp, forward, -wallDirection), 0.0f);
    AlignUp(wallDirection, false, seconds);
}

// Walking or running on a wall has its own pitch, -20 if the mode has none. The names must match
// the animations exactly.
float CGameCamera::GetBasePitch() const {
    const std::string animation = mSubject != nullptr ? mSubject->AnimationName() : std::string();
    if (animation == "wall_walk" || animation == "wall_run" || animation == "wall_walk_to_run" ||
        animation == "wall_run_to_walk") {
        return ModeFloat(Keys().pitchMove, -20.0f);
    }
    return ModeFloat(Keys().pitch, 0.0f);
}

void CGameCamera::UpdateUpBlend(int32_t dt) {
    upProgress.Advance(dt);
    if (std::fabs(upProgress.value - 1.0f) > 0.000001f) {
        const vertix::core::quaternion identity;
        // The partial rotation is applied to the start vector and not to the last result, so
        // errors do not build up. At progress 0.25, a turn of 90 degrees has done 22.5.
        mUp =
            RotateByQuaternion(QuaternionSlerp(identity, mUpRotation, upProgress.value), mStartUp);
        mForward = RotateByQuaternion(QuaternionSlerp(identity, mForwardRotation, upProgress.value),
                                      mStartForward);
    } else {
        // Takes the exact end vectors, then resets the rotations so that nothing is left to apply.
        mUp = mEndUp;
        mForward = mEndForward;
        upProgress.SetTarget(BLEND_SNAP, 0, 1.0f, 0.0f);
        mUpRotation.makeIdentity();
        mForwardRotation.makeIdentity();
    }
    upAxisProgress = upProgress.value;
}

void CGameCamera::UpdateManualRotation(int32_t dt) {
    int32_t type = 0;
    // Returning here also skips the up blend and the base pitch below, so both stand still until
    // the HUD is on top again.
    if (mSubject == nullptr || !mSubject->IsIngameHudOnTop() || !mSubject->GetStateType(type)) {
        return;
    }
    const bool dragging = ApplyTouchDrag(dt, type);
    // With the drag at rest a swing brings the manual turn back to the
    // centre. Only a value outside -180..180 is snapped, so the return is
    // one linear move over the whole time rather than restarted each frame.
    if (IsSwing(type) && !dragging) {
        for (CBlendValue* channel : {&manualPitch, &manualYaw}) {
            // A manual yaw of 270 becomes -90, the same view, so the way back to 0 is 90 degrees
            // and not 270.
            const float wrapped = WrapDegrees180(channel->value);
            if (std::fabs(wrapped - channel->value) > 0.0001f) {
                channel->SetTarget(BLEND_SNAP, 0, wrapped, 0.0f);
            }
        }
        manualPitch.SetTarget(BLEND_LINEAR, 0, 0.0f, 5.0f * mGlobal.pitch);
        manualYaw.SetTarget(BLEND_LINEAR, 0, 0.0f, 5.0f * mGlobal.yaw);
    }
    UpdateUpBlend(dt);
    basePitch.SetTarget(BLEND_LINEAR, 0, GetBasePitch(), mGlobal.pitch);
}

// Aims the extra pitch for fast falls. Above the mode's speed limit it heads for the fall pitch,
// otherwise back to 0. UpdateOutput advances the channel later in the same frame.
void CGameCamera::UpdateFallPitch() {
    const ModeKeys& k = Keys();
    const float time = ModeFloat(k.fallPitchTime, 0.5f);
    const float falling = mSubject != nullptr ? mSubject->FallingSpeed() : 0.0f;
    if (falling > ModeFloat(k.maxSpeed, 5000.0f)) {
        fallPitch.SetTarget(BLEND_LINEAR, 0, ModeFloat(k.maxFallPitch, 0.0f), time);
        return;
    }
    int32_t type = -1;
    const bool resting = mSubject != nullptr && mSubject->GetStateType(type) &&
                         (type == hero_state::kIdle || type == hero_state::kIdleAlt);
    // Once the hero stands idle the return uses the global time; in other states it uses the
    // mode's own.
    fallPitch.SetTarget(BLEND_LINEAR, 0, 0.0f, resting ? mGlobal.fallPitch : time);
}

// --- The hero's calls ---

void CGameCamera::BlendToUpAxis(const float axis[3], bool wall, float seconds) {
    // The second argument arrives as AlignUp's returnPitch: true sends the manual and focus pitch
    // back to 0.
    AlignUp(Vec3(axis[0], axis[1], axis[2]), wall, seconds);
}

void CGameCamera::TurnToWall(const float up[3], const float wallNormal[3], float blend) {
    (void)up;
    const Vec3 normal(wallNormal[0], wallNormal[1], wallNormal[2]);
    const float length = normal.getLength();
    // A zero or broken normal is dropped here, before the division and before AlignToWall touches
    // the focus yaw.
    if (length > 0.0f && std::isfinite(length)) {
        AlignToWall(normal * (1.0f / length), blend);
    }
}

// The three arrays receive right, forward and up, in this order, as of the last stored output.
void CGameCamera::GetOrientationAxes(float a[3], float b[3], float c[3]) {
    Vec3 right;
    Vec3 forward;
    Vec3 up;
    GetCurrentAxes(right, forward, up);
    const Vec3* axes[3] = {&right, &forward, &up};
    float* out[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        out[i][0] = axes[i]->x;
        out[i][1] = axes[i]->y;
        out[i][2] = axes[i]->z;
    }
}

// A combat framing from a point films the hero through the fight camera, the
// first camera animation of the manager's list, its anchor moved by the point
// (the zero point keeps the list's anchor). Whether the player camera then
// continues from the animation's last view is the list's "need_convert", so
// the flag is not read; nor is the blend, as for every camera animation.
void CGameCamera::FrameCombatFromPoint(const float point[3], bool /*flag*/, float blend) {
    CCameraSettings* manager = CCameraSettings::GetInstance();
    // The list must be tested for entries, since front() on an empty container is undefined.
    if (manager == nullptr || manager->AnimationKeys().empty() || point == nullptr) {
        return;
    }
    manager->PlayAnimation(manager->AnimationKeys().front().key, nullptr, blend,
                           Vec3(point[0], point[1], point[2]));
}

// --- Camera animations: the hero's camera tags (finishing moves) play the
// named animation of the manager's list for the hero.
void CGameCamera::PlayClip(const std::string& name, float blend) {
    if (CCameraSettings* manager = CCameraSettings::GetInstance()) {
        manager->PlayAnimation(name, nullptr, blend);
    }
}

void CGameCamera::BlendViewAngle(int32_t timeMs, float second, float target) {
    (void)timeMs;
    (void)second;
    (void)target;
}

void CGameCamera::ResetViewAngle() {}

// Init reads the value back from the same options section, so both copies must change together.
// Without a save manager only this controller's copy changes.
void CGameCamera::SetSensitivity(float value) {
    mSensitivity = value;
    if (CSaveManager* save = CSaveManager::GetInstance()) {
        if (auto* options = dynamic_cast<COptionsSaveSection*>(&save->Section(SAVE_OPTIONS))) {
            options->cameraSensitivity = value;
            options->Save();
        }
    }
}

}  // namespace gamecam
