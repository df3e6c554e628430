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

class CGameObject;

class CGameCamera {
public:
    virtual ~CGameCamera() = default;

    // The process-wide camera controller; the recording stand-in unless
    // another was installed. Created on first use.
    static CGameCamera* GetInstance();
    // Installs `camera` (not owned; null restores the stand-in).
    static void SetInstance(CGameCamera* camera);

    virtual void SetupModes() = 0;
    virtual void FocusOnTarget(CGameObject* target, int32_t durationMs, int32_t mode, bool flagA,
                               bool flagB, int32_t value, float distance, float a, float b,
                               float c, float blend) = 0;
    virtual void BlendToUpAxis(const float axis[3], bool wall, float seconds) = 0;
    virtual void TurnToWall(const float up[3], const float wallNormal[3], float blend) = 0;
    virtual void BlendFov(float fov, int32_t timeMs) = 0;
    virtual void RevertFov(float timeMs) = 0;
    // -1 for any argument selects its default (700 ms, 1000.0, 20.0).
    virtual void Shake(int32_t durationMs, float strengthA, float strengthB, int32_t mode) = 0;
    virtual void FocusOnPoint(const float direction[3], bool flag, float angle) = 0;
    virtual void FrameCombatFromPoint(const float point[3], bool flag, float blend) = 0;
    virtual void PlayClip(const std::string& name, float blend) = 0;
    virtual void GetOrientationAxes(float a[3], float b[3], float c[3]) = 0;
    virtual void BlendViewAngle(int32_t timeMs, float second, float target) = 0;
    virtual void ResetViewAngle() = 0;
    virtual void SetPhotoMode(bool on) = 0;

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

// Records each call as "Name(arg,arg,...)" for tests and traces.
class CRecordingGameCamera : public CGameCamera {
public:
    static constexpr int32_t kDefaultShakeMs = 700;
    static constexpr float kDefaultShakeA = 1000.0f;
    static constexpr float kDefaultShakeB = 20.0f;

    void SetupModes() override;
    void FocusOnTarget(CGameObject* target, int32_t durationMs, int32_t mode, bool flagA,
                       bool flagB, int32_t value, float distance, float a, float b, float c,
                       float blend) override;
    void BlendToUpAxis(const float axis[3], bool wall, float seconds) override;
    void TurnToWall(const float up[3], const float wallNormal[3], float blend) override;
    void BlendFov(float fov, int32_t timeMs) override;
    void RevertFov(float timeMs) override;
    void Shake(int32_t durationMs, float strengthA, float strengthB, int32_t mode) override;
    void FocusOnPoint(const float direction[3], bool flag, float angle) override;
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
    std::vector<std::string> mCalls;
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
