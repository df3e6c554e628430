// The drivers that can take the player camera's output over from the follow
// camera: a scripted shot that moves the view from the scene camera's pose
// to a given position and look point, holds it and comes back; photo mode,
// in which the player turns and zooms the view by touch; and a shot that
// only changes the field of view for a while. The controller owns one of
// each for its whole life and makes one current at a time.
#pragma once

#include <cstdint>

#include "blend_value.h"
#include "player_camera.h"

namespace gamecam {

class CCameraDriver {
public:
    explicit CCameraDriver(CGameCamera& camera) : mCamera(camera) {}
    virtual ~CCameraDriver() = default;
    CCameraDriver(const CCameraDriver&) = delete;
    CCameraDriver& operator=(const CCameraDriver&) = delete;

    virtual void Update(CameraOutput& output, int32_t index, int32_t elapsedMs) = 0;
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    // Right, forward and up of the view; only a scripted shot has its own.
    virtual void GetAxes(const CameraOutput& /*output*/, Vec3& /*right*/, Vec3& /*forward*/,
                         Vec3& /*up*/) const {}

protected:
    CGameCamera& mCamera;
};

// Current while the controller runs its own follow camera.
class CFollowDriver final : public CCameraDriver {
public:
    using CCameraDriver::CCameraDriver;
    void Update(CameraOutput& /*output*/, int32_t /*index*/, int32_t /*elapsedMs*/) override {}
};

class CScriptedShotDriver final : public CCameraDriver {
public:
    using CCameraDriver::CCameraDriver;

    // Prepares a shot from the scene camera's current pose (the last output
    // without one) toward `position` looking at `lookAt`.
    void Start(const Vec3& position, const Vec3& lookAt, float fov, int32_t blendMs,
               int32_t holdMs);
    // Starts the way back; ignored while already returning.
    void StartReturn(bool returnToFollow, float ms);
    void Update(CameraOutput& output, int32_t index, int32_t elapsedMs) override;
    void GetAxes(const CameraOutput& output, Vec3& right, Vec3& forward, Vec3& up) const override;

    int32_t blendMs = 0;
    // Negative: no automatic return.
    int32_t holdMs = 0;
    int32_t elapsedMs = 0;
    CBlendValue fovChannel;
    CBlendValue positionChannel[3];
    // View direction times 10000, so that a blend keeps its precision.
    CBlendValue directionChannel[3];
    Vec3 direction{0.0f, 1.0f, 0.0f};
    bool returning = false;
    float returnMs = 0.0f;
    bool returnToFollow = false;
    Vec3 startPosition;
    Vec3 startDirection;
    // The field of view when the blend began, which a full return restores.
    float startFov = 45.0f;
};

class CPhotoDriver final : public CCameraDriver {
public:
    using CCameraDriver::CCameraDriver;

    // Takes the view of `last` and selects the photo mode's settings.
    void Begin(const CameraOutput& last);
    void Update(CameraOutput& output, int32_t index, int32_t elapsedMs) override;

    CBlendValue pitchChannel;
    CBlendValue yawChannel;
    CBlendValue fovChannel;

private:
    void HandleInput(int32_t dt);
};

class CFovShotDriver final : public CCameraDriver {
public:
    using CCameraDriver::CCameraDriver;
    void Update(CameraOutput& output, int32_t index, int32_t elapsedMs) override;

    CBlendValue fovChannel;
    // 0 or negative: until stopped.
    float lengthMs = 0.0f;
    float elapsedMs = 0.0f;
};

}  // namespace gamecam
