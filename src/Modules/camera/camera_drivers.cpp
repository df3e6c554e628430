/*
 * Supplies the game camera's alternatives to following the hero: scripted shots, field-of-view
 * shots and a photo mode. A shot is prepared from the present view and then made the current
 * driver; RunDriver updates that driver once per frame, unless photo mode stands in for it. Shots
 * move through blend channels and end by handing over to the follow driver. On the usual way back,
 * SyncFromSceneCamera translates the scene camera's pose into the follow camera's own channels, so
 * that it carries on from the same view.
 */
#include "camera_drivers.h"

#include <algorithm>
#include <cmath>

#include "camera_settings.h"
#include "object_manager.h"
#include "states/hero_state.h"
#include "vertix/scene/camera_scene_node.h"

namespace gamecam {
namespace {

const Vec3 kDriverWorldUp(0.0f, 0.0f, 1.0f);
// Scripted shots blend their direction scaled up, so that a short vector
// does not lose precision in the channels.
constexpr float kDirectionScale = 10000.0f;
// A shot that comes back by itself returns over one second.
constexpr float kAutoReturnMs = 1000.0f;
// Shots from beside the hero hold until a request ends them.
constexpr int32_t kHeldShotMs = 1000000;
constexpr int32_t kBesideShotBlendMs = 500;

// Shot times are kept in milliseconds, but the blend channels take seconds: 500 becomes 0.5.
float Seconds(float ms) {
    return ms / 1000.0f;
}

// The snap replaces whatever an earlier shot left in the channel, so the move starts at `from`.
void SnapThenMove(CBlendValue& channel, float from, float to, float seconds) {
    channel.SetTarget(BLEND_SNAP, 0, from, 0.0f);
    channel.SetTarget(BLEND_LINEAR, 0, to, seconds);
}

Vec3 ChannelVector(const CBlendValue (&channels)[3]) {
    return Vec3(channels[0].value, channels[1].value, channels[2].value);
}

// The scene camera's pose: position, unit view direction and field of view
// in degrees.
struct ScenePose {
    Vec3 position;
    Vec3 view;
    float fov = 45.0f;
};

// Dividing by the radians in one degree turns the field of view into degrees: 0.7854 becomes 45.
// The view is a zero vector when the target coincides with the position, and callers have to cope
// with that.
ScenePose PoseOf(const vertix::scene::ICameraSceneNode& camera) {
    ScenePose pose;
    pose.position = camera.getPosition();
    pose.view = UnitOrZero(camera.getTarget() - camera.getPosition());
    pose.fov = camera.getFovy() / 0.017453292f;
    return pose;
}

}  // namespace

// --- Scripted shots ---

void CScriptedShotDriver::Start(const Vec3& position, const Vec3& lookAt, float fov, int32_t blend,
                                int32_t hold) {
    // Cleared so that a new shot can interrupt the way back of the one before; StartReturn refuses
    // to act while this is set.
    returning = false;
    holdMs = hold;
    elapsedMs = 0;
    // Kept beyond the shot: ReturnToFollow(0) uses it as the catch-up time.
    blendMs = blend;
    ScenePose pose;
    if (const vertix::scene::ICameraSceneNode* camera = mCamera.SceneCamera()) {
        pose = PoseOf(*camera);
    } else {
        // Off the camera stack the shot starts from the controller's view.
        const CameraOutput& last = mCamera.LastOutput();
        Vec3 right;
        Vec3 up;
        mCamera.GetCurrentAxes(right, pose.view, up);
        pose.position = Vec3(last.x, last.y, last.z);
        pose.fov = last.fov;
    }
    // Zero or a negative value keeps the present field of view; the look-at, object and side shots
    // pass -1 for this.
    if (fov <= 0.0f) {
        fov = pose.fov;
    }
    const Vec3 from = pose.view * kDirectionScale;
    const Vec3 to = UnitOrZero(lookAt - position) * kDirectionScale;
    const float seconds = Seconds(static_cast<float>(blend));
    const float fromValues[3] = {from.x, from.y, from.z};
    const float toValues[3] = {to.x, to.y, to.z};
    const float startValues[3] = {pose.position.x, pose.position.y, pose.position.z};
    const float endValues[3] = {position.x, position.y, position.z};
    for (int i = 0; i < 3; ++i) {
        SnapThenMove(directionChannel[i], fromValues[i], toValues[i], seconds);
        SnapThenMove(positionChannel[i], startValues[i], endValues[i], seconds);
    }
    SnapThenMove(fovChannel, pose.fov, fov, seconds);
    // StartReturn leads back to this pose. The direction is saved already scaled, to match what
    // its channels hold.
    startFov = pose.fov;
    startPosition = pose.position;
    startDirection = from;
}

// Leads the position back to where the shot began. Direction and field of view go back too when
// `toFollow` is set; otherwise they stay on the shot's targets. The first request wins: later ones
// are ignored until a new shot starts.
void CScriptedShotDriver::StartReturn(bool toFollow, float ms) {
    if (returning) {
        return;
    }
    returnMs = ms;
    returnToFollow = toFollow;
    // From here on the counter measures the return and no longer the shot.
    elapsedMs = 0;
    const float seconds = Seconds(ms);
    const float position[3] = {startPosition.x, startPosition.y, startPosition.z};
    const float direction[3] = {startDirection.x, startDirection.y, startDirection.z};
    for (int i = 0; i < 3; ++i) {
        // Set without a snap, so a return requested in the middle of the blend starts from where
        // the camera is at that moment.
        positionChannel[i].SetTarget(BLEND_LINEAR, 0, position[i], seconds);
        if (toFollow) {
            directionChannel[i].SetTarget(BLEND_LINEAR, 0, direction[i], seconds);
        }
    }
    if (toFollow) {
        fovChannel.SetTarget(BLEND_LINEAR, 0, startFov, seconds);
    }
    returning = true;
}

void CScriptedShotDriver::Update(CameraOutput& output, int32_t /*index*/, int32_t dt) {
    elapsedMs += dt;
    // The hold counts from the end of the blend: with a blend of 500 and a hold of 2000, the
    // return starts in the first frame past 2500. A negative hold waits for a request. The sum is
    // taken in 64 bits, as two large int32_t values could overflow.
    if (!returning && holdMs >= 0 &&
        static_cast<int64_t>(elapsedMs) > static_cast<int64_t>(holdMs) + blendMs) {
        StartReturn(true, kAutoReturnMs);
    }
    if (returning && static_cast<float>(elapsedMs) > returnMs) {
        // The shot ends; the output of this frame stays as the stack passed
        // it, and the follow camera takes over from the next one.
        if (returnToFollow) {
            // The -1 leaves the catch-up time alone, and the follow camera is synchronised with
            // the scene camera. The other branch changes the driver without that step.
            mCamera.ReturnToFollow(-1);
        } else {
            mCamera.SetDriver(mCamera.mFollow.get());
        }
        return;
    }
    for (int i = 0; i < 3; ++i) {
        positionChannel[i].Advance(dt);
        directionChannel[i].Advance(dt);
    }
    fovChannel.Advance(dt);
    output.x = positionChannel[0].value;
    output.y = positionChannel[1].value;
    output.z = positionChannel[2].value;
    output.fov = fovChannel.value;
    const Vec3 d = ChannelVector(directionChannel);
    const float length = d.getLength();
    // Between two directions the blended vector gets shorter: halfway from (10000, 0, 0) to (0,
    // 10000, 0) it is (5000, 5000, 0), which becomes (0.707, 0.707, 0). A zero or non-finite
    // length is not divided by.
    direction = length > 0.0f && std::isfinite(length) ? d * (1.0f / length) : d;
}

// Takes the forward axis from the last Update and not from the angles in the output, which a shot
// does not write.
void CScriptedShotDriver::GetAxes(const CameraOutput& /*output*/, Vec3& right, Vec3& forward,
                                  Vec3& up) const {
    up = mCamera.UpVector();
    forward = direction;
    right = direction.crossProduct(up);
}

// --- Photo mode ---

void CPhotoDriver::Begin(const CameraOutput& last) {
    // HandleInput reads its zoom limits and speeds from the selected mode.
    mCamera.SelectNamedMode("TakePhoto");
    // Snapped to the last output, so photo mode opens on the view the player already has.
    pitchChannel.SetTarget(BLEND_SNAP, 0, last.pitch, 0.0f);
    yawChannel.SetTarget(BLEND_SNAP, 0, last.yaw, 0.0f);
    fovChannel.SetTarget(BLEND_SNAP, 0, last.fov, 0.0f);
    if (const ICameraSubject* subject = mCamera.Subject()) {
        // Movement left over from before would otherwise zoom in the first frame.
        subject->ResetPinch();
    }
}

// Input comes first, so a new target already takes effect in this frame. Position is not written:
// photo mode turns and zooms on the spot.
void CPhotoDriver::Update(CameraOutput& output, int32_t /*index*/, int32_t dt) {
    HandleInput(dt);
    pitchChannel.Advance(dt);
    yawChannel.Advance(dt);
    fovChannel.Advance(dt);
    output.pitch = pitchChannel.value;
    output.yaw = yawChannel.value;
    output.fov = fovChannel.value;
}

void CPhotoDriver::HandleInput(int32_t dt) {
    const ICameraSubject* subject = mCamera.Subject();
    // With something else on top of the HUD, input is ignored, but moves already begun still run
    // to their end in Update.
    if (subject == nullptr || !subject->IsIngameHudOnTop()) {
        return;
    }
    const float ms = static_cast<float>(dt);
    const CameraGlobalTimes& global = mCamera.GlobalTimes();
    if (const int32_t pinch = subject->Pinch(); pinch != 0) {
        // A pinch zooms and nothing else: a drag in the same frame is the
        // pinch's own fingers moving.
        const float direction = pinch < 0 ? -1.0f : 1.0f;
        const float fovMin = mCamera.ModeFloat(FixedString128("FOVMin"), 0.0f);
        const float fovMax = mCamera.ModeFloat(FixedString128("FOVMax"), 0.0f);
        const float rate = mCamera.ModeFloat(FixedString128("FOVZoomRate"), 0.0f);
        // Builds on the target and not on the value, which lags behind, so a continued pinch adds
        // up fully. Just the sign of the pinch counts: from 45, with 16 ms and a rate of 0.05, a
        // negative pinch gives 44.2.
        const float wanted = fovChannel.target + direction * ms * rate;
        const float fov = wanted < fovMin ? fovMin : std::min(wanted, fovMax);
        fovChannel.SetTarget(BLEND_LINEAR, 0, fov, global.fov);
        return;
    }
    int32_t type = 0;
    // The state's type is not used; what matters is that the subject has one.
    if (!subject->GetStateType(type)) {
        return;
    }
    int32_t dragX = 0;
    int32_t dragY = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (!subject->GetCameraDrag(dragX, dragY)) {
        return;
    }
    subject->GetScreenSize(width, height);
    // The drag as a share of the screen, with the sign reversed, so the turn does not depend on
    // the resolution. A size of zero gives no turn and avoids a division by zero.
    const float i = width > 0 ? -static_cast<float>(dragX) / static_cast<float>(width) : 0.0f;
    const float j = height > 0 ? -static_cast<float>(dragY) / static_cast<float>(height) : 0.0f;
    if (i == 0.0f && j == 0.0f) {
        return;
    }
    // Photo mode turns at the mode's own speed: the player's sensitivity
    // and the pitch limit of the follow camera do not apply.
    const float gain = mCamera.ModeFloat(FixedString128("ManualRotSpeed"), 14.0f);
    // With 16 ms, a gain of 14 and a drag of -108 on a height of 1080, j is 0.1 and the target
    // rises by 16 * 0.5 * 14 * 0.1 = 11.2.
    pitchChannel.SetTarget(BLEND_LINEAR, 0, pitchChannel.target + ms * 0.5f * gain * j,
                           global.pitch);
    yawChannel.SetTarget(BLEND_LINEAR, 0, yawChannel.target + ms * 0.5f * gain * i, global.yaw);
}

// --- Field-of-view shots ---

void CFovShotDriver::Update(CameraOutput& output, int32_t /*index*/, int32_t dt) {
    fovChannel.Advance(dt);
    output.fov = fovChannel.value;
    elapsedMs += static_cast<float>(dt);
    // The length includes the blend: 2000 with a blend of 500 leaves 1500 at the new value. Zero
    // or less keeps the shot until another driver is set.
    if (lengthMs > 0.0f && elapsedMs >= lengthMs) {
        mCamera.ReturnToFollow(-1);
    }
}

// --- The controller's side ---

void CGameCamera::CreateDrivers() {
    // Creating the drivers twice would destroy objects that mDriver may still point to.
    if (mFollow != nullptr) {
        return;
    }
    mFollow = std::make_unique<CFollowDriver>(*this);
    mScripted = std::make_unique<CScriptedShotDriver>(*this);
    mPhoto = std::make_unique<CPhotoDriver>(*this);
    mFovShot = std::make_unique<CFovShotDriver>(*this);
}

// Stores a plain pointer; the controller's unique_ptr members own the drivers. The old driver is
// told before the pointer changes and the new one afterwards, and setting the current driver again
// sends it both calls.
void CGameCamera::SetDriver(CCameraDriver* driver) {
    if (mDriver != nullptr) {
        mDriver->OnDeactivate();
    }
    mDriver = driver;
    if (mDriver != nullptr) {
        mDriver->OnActivate();
    }
}

bool CGameCamera::IsFollowing() const {
    return mDriver == mFollow.get();
}

// Null without settings or without a camera in them, so callers need a fallback such as the last
// output.
vertix::scene::ICameraSceneNode* CGameCamera::SceneCamera() const {
    const CCameraSettings* settings = Settings();
    return settings != nullptr ? settings->Camera() : nullptr;
}

bool CGameCamera::RunDriver(CameraOutput& output, int32_t dt) {
    if (photoMode) {
        mPhoto->Update(output, 0, dt);
        return false;
    }
    // Remembered because Update may end the shot and change mDriver. The result must describe the
    // driver that ran in this frame, not its successor.
    CCameraDriver* driver = mDriver;
    driver->Update(output, 0, dt);
    // A shot writes the whole output (or, on its ending frame, none).
    return driver == mScripted.get() || driver == mFovShot.get();
}

void CGameCamera::StartShot(int32_t number, const Vec3& position, const Vec3& lookAt, float fov,
                            int32_t blendMs, int32_t holdMs) {
    mShotNumber = number;
    // Started before it becomes the driver, since Start takes its opening pose from the view that
    // is still current.
    mScripted->Start(position, lookAt, fov, blendMs, holdMs);
    SetDriver(mScripted.get());
}

void CGameCamera::SetFixedShot(int32_t objectId, const vertix::core::vector3df& from,
                               const vertix::core::vector3df& to, float fov, float blendMs,
                               int32_t holdMs) {
    StartShot(objectId, from, to, fov, static_cast<int32_t>(blendMs), holdMs);
}

void CGameCamera::LookAtPoint(const vertix::core::vector3df& point, float blendMs, float holdMs,
                              int32_t distance) {
    Vec3 from(mLastOutput.x, mLastOutput.y, mLastOutput.z);
    if (const vertix::scene::ICameraSceneNode* camera = SceneCamera()) {
        from = camera->getPosition();
    }
    // Stands `distance` short of the point on the line from the present position: from (0, 0, 0)
    // to (1000, 0, 0) with 300 gives (700, 0, 0). A distance of zero stays in place and just
    // turns.
    const Vec3 position =
        distance != 0 ? point - UnitOrZero(point - from) * static_cast<float>(distance) : from;
    mShotNumber = -1;
    mScripted->Start(position, point, -1.0f, static_cast<int32_t>(blendMs),
                     static_cast<int32_t>(holdMs));
    SetDriver(mScripted.get());
}

// Reads the object's position once, so the shot does not track it if it moves. An unknown id
// starts no shot.
void CGameCamera::LookAtObject(int32_t objectId, float blendMs, float holdMs, int32_t distance) {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    const CGameObject* object = objects != nullptr ? objects->GetObject(objectId) : nullptr;
    if (object != nullptr) {
        LookAtPoint(object->position, blendMs, holdMs, distance);
    }
}

void CGameCamera::StartObjectShot(int32_t number, const Vec3& objectPosition, float height,
                                  float distance) {
    AlignUp(kDriverWorldUp, true, 0.5f);
    const Vec3 hero = mSubject != nullptr ? mSubject->Position()
                                          : Vec3(mLastOutput.x, mLastOutput.y, mLastOutput.z);
    // From here to the camera's position: with the object at the origin, the hero at (400, 0, 0),
    // distance 200 and height 150, the turned offset is (346.4, 200, 0) and the camera lands at
    // (546.4, 200, 150).
    Vec3 w = hero - objectPosition;
    w.z = 0.0f;
    const Vec3 u = UnitOrZero(w);
    // Beside the hero: the hero's offset from the object turned by 30
    // degrees.
    const Vec3 turned(w.x * 0.8660254f - w.y * 0.5f, w.x * 0.5f + w.y * 0.8660254f, 0.0f);
    Vec3 camera = objectPosition + u * distance + turned;
    camera.z = hero.z + height;
    const Vec3 e = UnitOrZero(objectPosition - camera);
    // Raised after the direction was computed, so the view stays parallel to the line to the
    // object and passes 100 above it.
    camera.z += 100.0f;
    mShotNumber = number;
    mScripted->Start(camera, camera + e, -1.0f, kBesideShotBlendMs, kHeldShotMs);
    SetDriver(mScripted.get());
    // The way back leads behind the pivot rather than to where the view
    // was, so the follow camera takes over from behind the hero.
    const float d = distanceChannel.value;
    // Has to come after Start, which fills both fields with the present view.
    mScripted->startPosition = mPivot - e * d;
    mScripted->startDirection = e * d;
}

// Films the hero from the right, level with the horizon of the world's up axis. If there is no
// subject, the heading is +Y and the last output's position stands in for the hero's.
void CGameCamera::StartSideShot(int32_t number) {
    AlignUp(kDriverWorldUp, true, 0.5f);
    Vec3 heading = mSubject != nullptr ? mSubject->Heading() : Vec3(0.0f, 1.0f, 0.0f);
    heading.z = 0.0f;
    const Vec3 d = UnitOrZero(heading);
    // The heading turned a quarter to the right and 500 long: (0, 1, 0) gives (500, 0, 0).
    const Vec3 side(500.0f * d.y, -500.0f * d.x, 0.0f);
    const Vec3 hero = mSubject != nullptr ? mSubject->Position()
                                          : Vec3(mLastOutput.x, mLastOutput.y, mLastOutput.z);
    const Vec3 camera = hero + side + Vec3(0.0f, 0.0f, 300.0f);
    // Drops 200 over the 500 back to the hero. Starting 300 above the hero's position, the line of
    // sight passes 100 above it.
    const Vec3 look = camera + UnitOrZero(Vec3(-side.x, -side.y, -200.0f));
    mShotNumber = number;
    mScripted->Start(camera, look, -1.0f, kBesideShotBlendMs, kHeldShotMs);
    SetDriver(mScripted.get());
}

// Just starts the way back; the driver changes later, when the scripted shot's Update finds that
// `ms` has passed.
void CGameCamera::EndShot(bool returnToFollow, int32_t ms) {
    mScripted->StartReturn(returnToFollow, static_cast<float>(ms));
}

// A positive time sets the catch-up, zero takes the last shot's blend time if it has one, and a
// negative time leaves the catch-up as it is.
void CGameCamera::ReturnToFollow(int32_t catchUpTimeMs) {
    SetDriver(mFollow.get());
    if (catchUpTimeMs > 0) {
        catchUpMs = static_cast<float>(catchUpTimeMs);
    } else if (catchUpTimeMs == 0 && mScripted->blendMs > 0) {
        catchUpMs = static_cast<float>(mScripted->blendMs);
    }
    if (const vertix::scene::ICameraSceneNode* camera = SceneCamera()) {
        SyncFromSceneCamera(*camera);
    }
}

void CGameCamera::EnterPhotoMode() {
    mPhoto->Begin(mLastOutput);
    photoMode = true;
}

// Clearing the flag is enough to resume: photo mode does not replace mDriver, so RunDriver goes
// back to the driver that was set.
void CGameCamera::ExitPhotoMode() {
    photoMode = false;
}

void CGameCamera::SetPhotoMode(bool on) {
    if (on) {
        EnterPhotoMode();
    } else {
        ExitPhotoMode();
    }
}

void CGameCamera::StartFovShot(int32_t blendMs, int32_t lengthMs, float fov) {
    mFovShot->lengthMs = static_cast<float>(lengthMs);
    mFovShot->elapsedMs = 0.0f;
    SnapThenMove(mFovShot->fovChannel, mLastOutput.fov, fov, Seconds(static_cast<float>(blendMs)));
    SetDriver(mFovShot.get());
}

// Works backwards from a finished pose to the channels that produce it: yaw and pitch from the
// view direction, an offset from the pivot to the line of sight, and a distance along that line.
// All are snapped, so the follow camera does not drift in from old values.
void CGameCamera::SyncFromSceneCamera(const vertix::scene::ICameraSceneNode& camera) {
    AlignUp(kDriverWorldUp, true, 0.5f);
    SelectMode();
    const float base = GetBasePitch();
    mPivot = ComputeLookAtPoint(33);

    const ScenePose pose = PoseOf(camera);
    const Vec3& v = pose.view;
    // The point of the scene camera's line of sight nearest to the pivot,
    // on a segment long enough to cover the whole world.
    const Vec3 a = pose.position - v * 500000.0f;
    const Vec3 b = pose.position + v * 500000.0f;
    const Vec3 ab = b - a;
    const float lengthSq = ab.dotProduct(ab);
    // The share of the segment at which the pivot projects; 0.5 is the scene camera itself. With
    // the camera at the origin looking along +Y and the pivot at (100, 800, 0), t is 0.5008 and K
    // is (0, 800, 0). A zero view direction leaves no segment, and K is then the camera's
    // position.
    const float t =
        lengthSq > 0.0f ? std::clamp((mPivot - a).dotProduct(ab) / lengthSq, 0.0f, 1.0f) : 0.0f;
    const Vec3 k = lengthSq > 0.0f ? a + ab * t : pose.position;

    CameraOutput level;
    Vec3 r;
    Vec3 f;
    Vec3 u;
    GetAxes(level, r, f, u);
    // Measured from the forward axis of an untouched output, which serves as the zero direction
    // for both angles.
    const float yaw = SignedAngleAboutAxis(mUp, f, v);
    // The forward axis is turned by the yaw first, so that what separates it from the view is
    // pitch alone. The factor turns degrees into radians.
    const Vec3 turned = RotateAbout(f, UnitOrZero(mUp), yaw * 0.017453292f);
    const float pitch = SignedAngleAboutAxis(UnitOrZero(turned.crossProduct(mUp)), turned, v);

    basePitch.SetTarget(BLEND_SNAP, 0, base, 0.0f);
    // Split so that the parts add up to the measured pitch: a base of -20 and a pitch of -35 leave
    // -15 here, and the manual part starts at zero.
    focusPitch.SetTarget(BLEND_SNAP, 0, pitch - base, 0.0f);
    manualPitch.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    focusYaw.SetTarget(BLEND_SNAP, 0, yaw, 0.0f);

    const Vec3 toK = k - mPivot;
    // The offset is stored along the right, forward and up axes and not in world coordinates,
    // hence the three dot products.
    offsetChannel[0].SetTarget(BLEND_SNAP, 0, r.dotProduct(toK), 0.0f);
    offsetChannel[1].SetTarget(BLEND_SNAP, 0, f.dotProduct(toK), 0.0f);
    offsetChannel[2].SetTarget(BLEND_SNAP, 0, u.dotProduct(toK), 0.0f);
    fovChannel.SetTarget(BLEND_SNAP, 0, pose.fov, 0.0f);

    // The camera may stand in front of K (K farther than the camera from a
    // point well beyond the target): the distance is then negative.
    float distance = (pose.position - k).getLength();
    // In the example above the point beyond is at y = 5001: K is 4201 away and the camera 5001, so
    // the distance stays +800. With the pivot at y = -300, K is 5301 away and the distance becomes
    // -300.
    const Vec3 beyond = camera.getTarget() + v * 5000.0f;
    if ((k - beyond).getLength() > (pose.position - beyond).getLength()) {
        distance = -distance;
    }
    distanceChannel.SetTarget(BLEND_SNAP, 0, distance, 0.0f);
}

}  // namespace gamecam
