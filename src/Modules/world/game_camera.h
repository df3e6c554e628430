// The player camera as the hero and the game see it. The camera subsystem
// proper is not written yet: the interface below is what its callers use,
// CRecordingGameCamera stands in for it (every call is recorded with its
// arguments) and the camera manager runs a plain follow mode on the mode
// stack so that the demo has a camera behind its followed object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "camera_mode_stack.h"
#include "camera_service.h"

// The behaviour graphs' camera operations plus those the hero calls.
class CGameCamera : public IGameCamera {
public:
    // The process-wide camera controller; the recording stand-in unless
    // another was installed. Created on first use.
    static CGameCamera* GetInstance();
    // Installs `camera` (not owned; null restores the stand-in).
    static void SetInstance(CGameCamera* camera);

    virtual void BlendToUpAxis(const float axis[3], bool wall, float seconds) = 0;
    virtual void TurnToWall(const float up[3], const float wallNormal[3], float blend) = 0;
    virtual void FrameCombatFromPoint(const float point[3], bool flag, float blend) = 0;
    virtual void PlayClip(const std::string& name, float blend) = 0;
    virtual void GetOrientationAxes(float a[3], float b[3], float c[3]) = 0;
    virtual void BlendViewAngle(int32_t timeMs, float second, float target) = 0;
    virtual void ResetViewAngle() = 0;
    virtual void SetPhotoMode(bool on) = 0;
    // The controller as a mode of the camera stack, which the hero puts on
    // top; null for a camera that is no mode (the recording stand-in, under
    // which the hero keeps a plain follow mode of its own).
    virtual ICameraMode* PlayerCameraMode() { return nullptr; }
    // Readies the controller for a new hero: requests cleared, global
    // times read.
    virtual void Init() {}

    // Values the hero reads and writes directly.
    float wallIdleBlend = 0.0f;
    float wallToGroundBlend = 0.0f;
    float wallWalkBlend = 0.0f;
    float wallTurnTime = 0.0f;
    uint8_t wallIdle = 0;
    float walkSpeedReference = 0.0f;
    float topSpeedReference = 0.0f;
    float upAxisProgress = 1.0f;
    float wallWalkSpeed = 0.0f;
    float wallRunSpeed = 0.0f;
    uint8_t heroRuns = 0;
    float viewAngle = 45.0f;
    float lookDirection[2] = {1.0f, 0.0f};
};

// Records each call as "Name(arg,arg,...)" for tests and traces. Its
// orientation looks along +y with z up until an up-axis blend turns it onto
// a wall: then, at once, its up axis is the wall's normal and it looks up the
// wall, as the game camera ends up looking when it follows a wall run.
class CRecordingGameCamera : public CGameCamera {
public:
    void SetupModes() override;
    void FocusOnTarget(const CameraFocusRequest& request) override;
    void Shake(int32_t durationMs, int32_t strength, int32_t secondStrength, bool flag) override;
    void FocusOnPoint(const vertix::core::vector3df& direction, bool flag, float angle) override;
    void BlendFov(float value, int32_t timeMs) override;
    void RestoreFov(int32_t timeMs) override;
    void BlendToUpAxis(const float axis[3], bool wall, float seconds) override;
    void TurnToWall(const float up[3], const float wallNormal[3], float blend) override;
    void FrameCombatFromPoint(const float point[3], bool flag, float blend) override;
    void PlayClip(const std::string& name, float blend) override;
    void GetOrientationAxes(float a[3], float b[3], float c[3]) override;
    void BlendViewAngle(int32_t timeMs, float second, float target) override;
    void ResetViewAngle() override;
    void SetPhotoMode(bool on) override;

    const std::vector<std::string>& Calls() const { return mCalls; }
    void ClearCalls() { mCalls.clear(); }

private:
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The up axis of the turns: a zero or non-finite axis is ignored.
    void SetUpAxis(const float axis[3]);
    std::vector<std::string> mCalls;
    float mUpAxis[3] = {0.0f, 0.0f, 1.0f};
};

// Behind and above the followed point at a fixed pitch, looking at it.
class CFollowCameraMode : public ICameraMode {
public:
    using TargetSource = std::function<bool(float position[3], float& yawRadians)>;

    CFollowCameraMode(TargetSource source, float distance, float height)
        : mSource(std::move(source)), mDistance(distance), mHeight(height) {}

    void Update(SCameraState& state, int32_t depth, int32_t deltaMs) override;
    void GetView(const float position[3], SCameraState& extra, float targetOffset[3],
                 float up[3]) override;

private:
    TargetSource mSource;
    float mDistance;
    float mHeight;
    float mTarget[3] = {0.0f, 0.0f, 0.0f};
};

// The game's camera manager: the mode stack with the game's clip planes.
class CGameCameraManager : public CCameraModeStack {
public:
    static constexpr float kNearPlane = 10.0f;
    static constexpr float kFarPlane = 500000.0f;
    explicit CGameCameraManager(vertix::scene::CSceneManager* sceneManager);
};
