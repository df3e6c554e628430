// The demo's streamed city: with the --city option the loading screen opens
// the level "level_01" through the world streaming object, and the game's
// frame flies a camera along a fixed path over the box city, streaming the
// blocks around it. For the level demo the camera is the game camera
// manager's follow mode instead, following the path's look-at point from
// behind and above. The game deletes it with its managers.
#pragma once

#include <cstdint>
#include <memory>

#include "later_managers.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

namespace vertix {
class CKqfDevice;
}
namespace vertix::scene {
class CCameraSceneNode;
class CLightSceneNode;
}  // namespace vertix::scene
class CCameraModeStack;
class CFollowCameraMode;
class CCameraSettings;
class CWorldStreaming;
class CSunOcclusion;
class IStreamingLightHooks;

// The light manager's level set-up hooks for the world streaming.
IStreamingLightHooks& LightManagerStreamingHooks();

class CDemoCity : public TGameGlobal<CDemoCity> {
public:
    // The camera's height over the city and its speed along the path.
    static constexpr float kFlightHeight = 5000.0f;
    static constexpr float kFlightSpeed = 1200.0f;  // units per second
    // How far from the camera a block still casts the sun's shadow: the
    // city's far corner from anywhere on the path.
    static constexpr float kShadowCasterDistance = 30000.0f;

    CDemoCity();
    ~CDemoCity();

    // Makes the flying camera (with `follow`, the camera manager's follow
    // mode) the active one, creates the streaming object and sets up the
    // level; false (with a console line) when the level can't be streamed.
    bool Build(vertix::CKqfDevice* device, bool follow = false);
    // Moves the camera along the path by `deltaMs` and runs the streaming tick.
    void Update(int32_t deltaMs);
    // Where the flying camera is (the origin before Build).
    vertix::core::vector3df CameraPosition() const;
    // The camera manager of the follow mode; null for the flying camera.
    CCameraModeStack* CameraStack() const;

    // The path: a sweep over the city's middle, then a turn back along its
    // side. `t` in seconds.
    static void FlightPoint(float t, vertix::core::vector3df& position,
                            vertix::core::vector3df& target);
    // What the follow mode follows at `t`: the path's look-at point, and the
    // yaw from the flying camera towards it, so that the followed view
    // matches the flight's.
    static void FollowedPoint(float t, float position[3], float& yawRadians);
    // Behind the followed point by the flight's distance to it.
    static float FollowDistance();

private:
    std::unique_ptr<CWorldStreaming> mStreaming;
    // The city's own sun grid, when the loading screen made none.
    std::unique_ptr<CSunOcclusion> mSun;
    vertix::Ref<vertix::scene::CCameraSceneNode> mCamera;
    // The sun node the city adds when the level's scene has none.
    vertix::Ref<vertix::scene::CLightSceneNode> mSunLight;
    // The mode outlives the stack, which leaves it when destroyed.
    std::unique_ptr<CFollowCameraMode> mFollow;
    std::unique_ptr<CCameraSettings> mCameraStack;
    float mTime = 0.0f;
    uint32_t mFrames = 0;
};
