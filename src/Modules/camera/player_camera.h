// The third-person camera that follows the hero. `::CGameCamera` is the
// camera as the hero and the behaviour graphs call it (the world library's
// interface, which cannot see this library); gamecam::CGameCamera is the
// controller behind it: one object for the run of the game, a mode of the
// camera stack (CCameraSettings) that is asked each frame for the camera
// position, angles and field of view.
//
// What it knows of the hero comes through ICameraSubject, so the controller
// runs on any object that answers it; CHeroCameraSubject answers it for the
// hero.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "blend_value.h"
#include "camera_mode_stack.h"
#include "camera_service.h"
#include "game_camera.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"

class CCameraSettings;
class CParamBlock;
namespace vertix::scene {
class ICameraSceneNode;
}
class CMainCharacter;
class ICollisionWorld;
class FixedString128;

namespace gamecam {

using Vec3 = vertix::core::vector3df;

// Behaviour-state types of the hero that the camera tells apart.
namespace hero_state {
constexpr int32_t kIdleAlt = 1;
constexpr int32_t kIdle = 13;
constexpr int32_t kSwingFirst = 17;
constexpr int32_t kSwingLast = 20;
constexpr int32_t kDockFirst = 22;
constexpr int32_t kDockLast = 25;
constexpr int32_t kWallFirst = 26;
constexpr int32_t kWallLast = 29;
constexpr int32_t kFall = 30;
constexpr int32_t kFallDive = 32;
constexpr int32_t kAdjustLaunch = 37;
constexpr int32_t kLaunch = 38;
}  // namespace hero_state

// The per-frame output: position, pitch, yaw, roll and field of view
// (degrees).
struct CameraOutput {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    float fov = 45.0f;
};

// What the camera reads of the object it follows, once per frame.
class ICameraSubject {
public:
    virtual ~ICameraSubject() = default;
    // Type of the current (deepest) behaviour state; false without one.
    virtual bool GetStateType(int32_t& type) const = 0;
    virtual std::string AnimationName() const = 0;
    virtual Vec3 Position() const = 0;
    // Horizontal facing, normalised.
    virtual Vec3 Heading() const = 0;
    // World position of the "camerapoint" node; false without the node.
    virtual bool CameraPoint(Vec3& point) const = 0;
    virtual float Speed() const = 0;
    virtual float FallingSpeed() const = 0;
    virtual Vec3 Velocity() const = 0;
    // Combat status flag (status bit 1).
    virtual bool IsFighting() const = 0;
    virtual int32_t ScriptedSequence() const { return 0; }
    // Seconds a landing on a wall still waits for the camera.
    virtual float PendingWallLanding() const { return 0.0f; }
    virtual int32_t FightMode() const { return 0; }
    virtual int32_t CombatMove() const { return 0; }
    // The combat target: none answers false.
    struct Target {
        int32_t typeId = 0;
        bool lockOnCandidate = false;
        bool airborne = false;
        bool withinLandSearchRange = false;
    };
    virtual bool GetCombatTarget(Target& /*target*/) const { return false; }
    // The body the camera's rays pass through (null: none).
    virtual const void* CollisionBody() const { return nullptr; }
    // The in-game HUD is the top game state (touch and pad input count).
    virtual bool IsIngameHudOnTop() const { return false; }

    // --- Touch input, the fight and the objects the camera frames ---
    // The in-game HUD's camera drag of this frame in pixels; false without
    // the HUD.
    virtual bool GetCameraDrag(int32_t& x, int32_t& y) const {
        x = 0;
        y = 0;
        return false;
    }
    // The window size of screen 0 in pixels.
    virtual void GetScreenSize(int32_t& width, int32_t& height) const {
        width = 0;
        height = 0;
    }
    // The HUD's movement pad, each axis −1..1; (0, 0) without it.
    virtual void GetPadDirection(float& x, float& y) const {
        x = 0.0f;
        y = 0.0f;
    }
    // Status bit 2 (a fight move holds the combat drift).
    virtual bool StatusBit2() const { return false; }
    // The factor behaviour graphs put on the hero's land search range.
    virtual float SearchRangeFactor() const { return 1.0f; }
    // A live object by id; false when none lives (destroyed, or never was).
    struct ObjectFacts {
        int32_t typeId = 0;
        Vec3 position;
        Vec3 heading{0.0f, 1.0f, 0.0f};
        float distanceToPlayer = 0.0f;
        // Bosses that frame the camera give their state and focus point.
        int32_t bossState = 0;
        Vec3 focusPoint;
    };
    virtual bool GetObject(int32_t /*id*/, ObjectFacts& /*facts*/) const { return false; }
    // The combat target's object id; -1 without one.
    virtual int32_t CombatTargetId() const { return -1; }
    // The HUD's two-finger pinch of this frame: -1 narrows the view, +1
    // widens it, 0 none.
    virtual int32_t Pinch() const { return 0; }
    // Forgets a pinch in progress, so the next one starts afresh.
    virtual void ResetPinch() const {}
};

// A boss that frames the fight: the state number and the point the camera
// looks at, which the boss keeps up to date.
class ICameraFramedBoss {
public:
    virtual ~ICameraFramedBoss() = default;
    virtual int32_t CameraBossState() const = 0;
    virtual Vec3 CameraFocusPoint() const = 0;
};

// The hero as the camera follows it (the current CMainCharacter, whichever
// that is when asked).
class CHeroCameraSubject final : public ICameraSubject {
public:
    bool GetStateType(int32_t& type) const override;
    std::string AnimationName() const override;
    Vec3 Position() const override;
    Vec3 Heading() const override;
    bool CameraPoint(Vec3& point) const override;
    float Speed() const override;
    float FallingSpeed() const override;
    Vec3 Velocity() const override;
    bool IsFighting() const override;
    float PendingWallLanding() const override;
    bool GetCombatTarget(Target& target) const override;
    const void* CollisionBody() const override;
    bool IsIngameHudOnTop() const override;
    bool GetCameraDrag(int32_t& x, int32_t& y) const override;
    void GetScreenSize(int32_t& width, int32_t& height) const override;
    void GetPadDirection(float& x, float& y) const override;
    bool StatusBit2() const override;
    int32_t ScriptedSequence() const override;
    int32_t FightMode() const override;
    float SearchRangeFactor() const override;
    bool GetObject(int32_t id, ObjectFacts& facts) const override;
    int32_t CombatTargetId() const override;
    int32_t Pinch() const override;
    void ResetPinch() const override;
};

// The camera's nineteen global blend times ("CameraGlobalSetting"), seconds.
struct CameraGlobalTimes {
    float groundToWall = 0.0f;
    float wallToGround = 0.0f;
    float adjustToWallNormal = 0.0f;
    float climbToRoof = 0.0f;
    float airToWall = 0.0f;
    float mcChangeSideWalk = 0.0f;
    float mcChangeSideRun = 0.0f;
    float cameraChangeSideWalk = 0.0f;
    float cameraChangeSideRun = 0.0f;
    float swingBegin = 0.0f;
    float swingStrafe = 0.0f;
    float pitch = 0.0f;
    float fallPitch = 0.0f;
    float roll = 0.0f;
    float yaw = 0.0f;
    float zoom = 0.0f;
    float fov = 0.0f;
    float height = 0.0f;
    float strafe = 0.0f;
};

class CCameraDriver;
class CFollowDriver;
class CScriptedShotDriver;
class CPhotoDriver;
class CFovShotDriver;

class CGameCamera final : public ::CGameCamera, public ICameraMode {
public:
    // The one controller, constructed (and initialised) by the first call.
    static CGameCamera& GetInstance();
    // The controller if one was constructed; null otherwise (nothing made).
    static CGameCamera* ExistingInstance();

    CGameCamera();
    ~CGameCamera() override;

    // Resets the request state (not the channels, the mode or the axes),
    // takes the sensitivity from the save and reads the global times.
    void Init() override;
    void LoadGlobalSettings();
    ICameraMode* PlayerCameraMode() override { return this; }

    // The object followed and the world the camera keeps out of; both may
    // be null (no subject: the camera stays where it is; no world: the
    // object services' collision world, and without one nothing blocks the
    // view). Not owned. GetInstance's controller follows the hero.
    void SetSubject(const ICameraSubject* subject) { mSubject = subject; }
    void SetCollisionWorld(ICollisionWorld* world) { mCollision = world; }

    // --- The camera stack's mode ---
    void Update(SCameraState& state, int32_t depth, int32_t deltaMs) override;
    void OnEnter() override;
    void OnLeave() override;
    void GetView(const float position[3], SCameraState& extra, float targetOffset[3],
                 float up[3]) override;

    // One frame of the follow camera with the stack's elapsed time.
    void UpdateOutput(CameraOutput& output, int32_t elapsedMs);
    // Right, forward and up of an output's angles, turned from the current
    // up and forward vectors.
    void GetAxes(const CameraOutput& output, Vec3& right, Vec3& forward, Vec3& up) const;
    void GetCurrentAxes(Vec3& right, Vec3& forward, Vec3& up) const;
    // The follow driver is current (no scripted or field-of-view shot).
    bool IsFollowing() const;
    bool IsActiveFollowCamera() const;

    // --- Traversal transitions ---
    void AlignUp(const Vec3& direction, bool returnPitch, float seconds);
    void AlignToWall(const Vec3& wallDirection, float seconds);
    float GetBasePitch() const;

    // --- The hero's calls ---
    void BlendToUpAxis(const float axis[3], bool wall, float seconds) override;
    void TurnToWall(const float up[3], const float wallNormal[3], float blend) override;
    void FrameCombatFromPoint(const float point[3], bool flag, float blend) override;
    void PlayClip(const std::string& name, float blend) override;
    void GetOrientationAxes(float a[3], float b[3], float c[3]) override;
    void BlendViewAngle(int32_t timeMs, float second, float target) override;
    void ResetViewAngle() override;
    void SetPhotoMode(bool on) override;
    void SetSensitivity(float value);
    void SetModeOverride(const std::string& name) { mModeOverride = name; }
    void ClearModeOverride() { mModeOverride.clear(); }

    // ===== Touch rotation, strafe, combat framing and requests =====
    // A focus request: turn toward a target over time.
    struct FocusRequest {
        int32_t target = -1;
        int32_t secondTarget = -1;
        float weight = 0.5f;
        int32_t durationMs = 0;  // 0: none; negative: until EndFocus
        int32_t elapsedMs = 0;
        float turnSpeed = 0.0f;  // degrees per second
        float catchUpMs = 0.0f;
        float yawOffset = 0.0f;
        bool distanceHold = false;
        bool noPitch = false;
        bool returnYaw = false;
        bool returnPitch = false;
    };
    // A triangle-wave shake of the pivot that dies down over its duration.
    struct ShakeState {
        int32_t remainingMs = 0;
        bool horizontal = false;
        int32_t durationMs = 0;
        float speed = 0.0f;
        float startSpeed = 0.0f;
        float offset = 0.0f;
        float startAmplitude = 0.0f;
        float amplitude = 0.0f;
    };
    struct ViewLimits {
        bool active = false;
        float yaw = 0.0f;
        float pitch = 0.0f;
        Vec3 reference{0.0f, 1.0f, 0.0f};
    };

    void FocusOnTarget(int32_t target, int32_t durationMs, bool withPitch, float catchUpMs,
                       float turnSpeed, bool returnYaw, bool returnPitch, float yawOffset,
                       int32_t secondTarget, float distanceChange, float weight);
    void FocusOnPoint(const Vec3& direction, bool withPitch, float speed) override;
    void FocusOnHeading(float speed);
    void EndFocus();
    // -1 in a number takes 700 ms, 1000 and 20.
    void Shake(int32_t durationMs, int32_t speed, int32_t amplitude, bool horizontal) override;
    void StopShake() override;
    void BlendFov(float fov, int32_t timeMs) override;
    void RestoreFov(int32_t timeMs) override;
    void BlendPitch(float pitch, int32_t timeMs);
    void SetViewLimits(const Vec3& direction, bool returnPitch, float yawLimit, float pitchLimit);
    void SetViewLimitsFromView(float yawLimit, float pitchLimit);
    void ClearViewLimits() { viewLimits.active = false; }
    void SetChaseReference(bool on, int32_t objectId);
    void Reset() override;
    // The graphs' and the hero's calls as the world's interface words them.
    void FocusOnTarget(const CameraFocusRequest& request) override;
    void ClearFocus() override { EndFocus(); }
    void FocusAhead(float speed) override { FocusOnHeading(speed); }
    void SetChaseTarget(bool on, int32_t objectId) override { SetChaseReference(on, objectId); }
    void SetPresetName(const std::string& name) override;
    void BlendViewValue(float value, int32_t timeMs) override { BlendPitch(value, timeMs); }
    // The graphs' view-direction actions carry the yaw limit in their last
    // number; their pitch limit is 0.
    void SetViewDirection(const Vec3& direction, int32_t /*mode*/, int32_t yawLimit) override {
        SetViewLimits(direction, false, static_cast<float>(yawLimit), 0.0f);
    }
    void ReleaseViewDirection() override { ClearViewLimits(); }
    void ResetViewDirection(int32_t yawLimit) override {
        SetViewLimitsFromView(static_cast<float>(yawLimit), 0.0f);
    }

    // Combat framing: the drift while fighting, the lock-on to the
    // electric boss and the Borax framings.
    void UpdateCombatDrift();
    void UpdateCombatFraming(int32_t dt);
    bool IsWithinLandSearchRange(float distanceToPlayer) const;
    // The boss that frames the fight calls this every frame; a different
    // object than last frame restarts the framing.
    void SetBossFramingObject(int32_t objectId);
    // The same through the objects' camera service.
    void FrameBoss(int32_t objectId) override { SetBossFramingObject(objectId); }
    void FrameObject(int32_t /*objectId*/, const Vec3& position, int32_t shot, float height,
                     float distance) override {
        StartObjectShot(shot, position, height, distance);
    }
    // A quest dialogue's flag is the input lock: while the dialogue runs a
    // drag does not turn the camera.
    void SetDialogueFlag(bool on) override { inputLock = on; }
    bool DialogueFlag() const override { return inputLock; }
    void ClearBossFraming(int32_t objectId) override {
        if (bossFramingObject == objectId) {
            bossFramingObject = -1;
        }
    }
    // Process-wide framing state (one set for the program).
    static float& CombatDrift();
    static bool& BossFramedBefore();

    void UpdateStrafe(int32_t dt);
    void FollowHeading();
    // Process-wide: the last follow frame was in a swing or dive.
    static bool& WasSwinging();

    FocusRequest focus;
    ShakeState shake;
    ViewLimits viewLimits;
    int32_t chaseObject = -1;
    int32_t bossFramingObject = -1;
    bool bossFramingRestart = false;
    CBlendValue bossPivot[3];

    // --- State the tests and the next camera steps read ---
    const CameraOutput& LastOutput() const { return mLastOutput; }
    const std::string& CurrentMode() const { return mMode; }
    const CameraGlobalTimes& GlobalTimes() const { return mGlobal; }
    float Sensitivity() const { return mSensitivity; }
    const Vec3& Pivot() const { return mPivot; }
    const Vec3& Offset() const { return mOffset; }
    float Distance() const { return mDistance; }
    const Vec3& UpVector() const { return mUp; }
    const Vec3& ForwardVector() const { return mForward; }

    // Channels, as the update sums them (public: the transitions, framing
    // and requests of the camera all steer them).
    CBlendValue distanceChannel;
    CBlendValue fovChannel;
    CBlendValue offsetChannel[3];
    CBlendValue basePitch;
    CBlendValue fallPitch;
    CBlendValue rollChannel;
    CBlendValue rollWeight;
    CBlendValue swingPitchWeight;
    float swingPitchAmplitude = 0.0f;
    CBlendValue focusYaw;
    CBlendValue focusPitch;
    CBlendValue manualPitch;
    CBlendValue manualYaw;
    CBlendValue followYaw;
    CBlendValue swingYaw;
    CBlendValue heightChannel;
    CBlendValue upProgress;
    float strafeAccumulator = 0.0f;
    float catchUpMs = 0.0f;
    float followYawTarget = 0.0f;
    float sideSign = 1.0f;
    float pitchLimit = 65.0f;
    float speedMin = 600.0f;
    float speedMax = 1000.0f;
    bool chaseReference = false;
    bool fovOverride = false;
    bool fovOverrideRestoring = false;
    float savedFov = 0.0f;
    bool defaultModeFlag = false;
    bool wasFighting = false;
    // Set while a quest dialogue runs (its dialogue flag).
    bool inputLock = false;
    bool photoMode = false;
    bool wallRunTurning = true;

    // The process-wide collision glide: three channels every controller
    // shares, as the camera position has one glide whoever drives it.
    static CBlendValue& GlideChannel(int index);

    // --- Drivers: scripted shots, photo mode and field-of-view shots ---
    // Times are milliseconds; a field of view of 0 or less keeps the scene
    // camera's. A shot blends from the scene camera's pose, holds (a
    // negative hold: until ended) and comes back.
    void StartShot(int32_t number, const Vec3& position, const Vec3& lookAt, float fov,
                   int32_t blendMs, int32_t holdMs);
    // A shot of the object at `objectPosition` from beside the hero, raised
    // by `height`, `distance` beyond the object.
    void StartObjectShot(int32_t number, const Vec3& objectPosition, float height, float distance);
    // A shot from 500 units to the hero's right, looking back at it.
    void StartSideShot(int32_t number);
    void EndShot(bool returnToFollow, int32_t ms);
    // Back to the follow camera from the scene camera's view: a catch-up
    // above 0 is taken, 0 takes the shot's blend time, below 0 keeps it.
    void ReturnToFollow(int32_t catchUpTimeMs);
    void StopDriver() { ReturnToFollow(-1); }
    void EnterPhotoMode();
    void ExitPhotoMode();
    // A negative length lasts until StopDriver.
    void StartFovShot(int32_t blendMs, int32_t lengthMs, float fov);
    // Sets the follow channels so that the follow camera reproduces the
    // scene camera's view.
    void SyncFromSceneCamera(const vertix::scene::ICameraSceneNode& camera);
    // The camera the engine renders with (the stack's node), or null.
    vertix::scene::ICameraSceneNode* SceneCamera() const;
    const ICameraSubject* Subject() const { return mSubject; }
    int32_t ShotNumber() const { return mShotNumber; }
    CCameraDriver* CurrentDriver() const { return mDriver; }
    CScriptedShotDriver& ScriptedDriver() { return *mScripted; }
    CPhotoDriver& PhotoDriver() { return *mPhoto; }
    CFovShotDriver& FovShotDriver() { return *mFovShot; }
    // The behaviour graphs' shot operations.
    void SetFixedShot(int32_t objectId, const vertix::core::vector3df& from,
                      const vertix::core::vector3df& to, float fov, float blendMs,
                      int32_t holdMs) override;
    void LookAtPoint(const vertix::core::vector3df& point, float blendMs, float holdMs,
                     int32_t distance) override;
    void LookAtObject(int32_t objectId, float blendMs, float holdMs, int32_t distance) override;
    void SetSideShot(int32_t objectId) override { StartSideShot(objectId); }
    void RebindPlayerCamera(int32_t timeMs) override { ReturnToFollow(timeMs); }
    void EndDialogFraming(bool returnToFollow, int32_t timeMs) override {
        EndShot(returnToFollow, timeMs);
    }

private:
    const CParamBlock* ModeParams() const;
    float ModeFloat(const FixedString128& key, float fallback) const;
    CCameraSettings* Settings() const;
    void SelectMode();
    bool SelectNamedMode(const char* name);
    void SwingTransitions(int32_t type);
    Vec3 ComputeLookAtPoint(int32_t dt);
    void UpdateUpBlend(int32_t dt);
    void UpdateManualRotation(int32_t dt);
    void UpdateFallPitch();
    // Touch rotation from the HUD's drag (steps 1 and 2 of the manual
    // rotation); true while the drag is not zero.
    bool ApplyTouchDrag(int32_t dt, int32_t type);
    void UpdateFocus(int32_t dt);
    void AdvanceFocusTime(int32_t dt);
    void ApplyShake(Vec3& point, int32_t dt);
    // Step 8's mirror of the offsets by the chased object's side.
    bool ChaseMirrorsOffsets() const;
    void FrameElectricBoss(const Vec3& target);
    void FrameBoraxGlide(const ICameraSubject::ObjectFacts& boss, int32_t dt);
    void FrameBoraxAnchored(const ICameraSubject::ObjectFacts& boss, int32_t dt);
    void FrameBoraxFacing(const ICameraSubject::ObjectFacts& boss, int32_t dt);
    Vec3 ResolveCollision(const CameraOutput& output, int32_t dt);
    bool RayHit(const Vec3& from, const Vec3& to, Vec3& point, Vec3& normal) const;

    const ICameraSubject* mSubject = nullptr;
    ICollisionWorld* mCollision = nullptr;

    Vec3 mUp{0.0f, 0.0f, 1.0f};
    Vec3 mForward{0.0f, 1.0f, 0.0f};
    Vec3 mPivot;
    Vec3 mOffset;
    float mDistance = 100.0f;
    vertix::core::quaternion mUpRotation;
    vertix::core::quaternion mForwardRotation;
    Vec3 mStartUp{0.0f, 0.0f, 1.0f};
    Vec3 mStartForward{0.0f, 1.0f, 0.0f};
    Vec3 mEndUp{0.0f, 0.0f, 1.0f};
    Vec3 mEndForward{0.0f, 1.0f, 0.0f};
    int32_t mPreviousState = 0;
    bool mHasPreviousState = false;
    CameraOutput mLastOutput;
    std::string mModeOverride;
    std::string mMode;
    float mSensitivity = 1.0f;
    CameraGlobalTimes mGlobal;
    bool mOnStack = false;

    // Drivers (camera_drivers.cpp). Friends: they steer the controller's
    // channels and mode as its own steps do.
    friend class CScriptedShotDriver;
    friend class CPhotoDriver;
    friend class CFovShotDriver;
    void CreateDrivers();
    void SetDriver(CCameraDriver* driver);
    // Steps 1-2 of the update: photo mode or a driver that writes the
    // output itself. True when the follow camera's steps are skipped.
    bool RunDriver(CameraOutput& output, int32_t dt);
    std::unique_ptr<CFollowDriver> mFollow;
    std::unique_ptr<CScriptedShotDriver> mScripted;
    std::unique_ptr<CPhotoDriver> mPhoto;
    std::unique_ptr<CFovShotDriver> mFovShot;
    CCameraDriver* mDriver = nullptr;
    int32_t mShotNumber = 0;
};

// The camera's angle helpers shared by its steps: degrees brought into
// 0..360 by whole turns.
float WrapDegrees360(float degrees);
// The same brought into -180..180 (half turns).
float WrapDegrees180(float degrees);

}  // namespace gamecam
