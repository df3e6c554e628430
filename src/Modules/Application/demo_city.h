// The demo's streamed city: with the --city option the loading screen opens
// the level "level_01" through the world streaming object, and the game's
// frame flies a camera along a fixed path over the box city, streaming the
// blocks around it. The game deletes it with its managers.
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
}
class CWorldStreaming;
class CSunOcclusion;

class CDemoCity : public TGameGlobal<CDemoCity> {
public:
    // The camera's height over the city and its speed along the path.
    static constexpr float kFlightHeight = 5000.0f;
    static constexpr float kFlightSpeed = 1200.0f;  // units per second

    CDemoCity();
    ~CDemoCity();

    // Makes the flying camera the active one, creates the streaming object
    // and sets up the level; false (with a console line) when the level
    // can't be streamed.
    bool Build(vertix::CKqfDevice* device);
    // Moves the camera along the path by `deltaMs` and runs the streaming tick.
    void Update(int32_t deltaMs);
    // Where the flying camera is (the origin before Build).
    vertix::core::vector3df CameraPosition() const;

    // The path: a sweep over the city's middle, then a turn back along its
    // side. `t` in seconds.
    static void FlightPoint(float t, vertix::core::vector3df& position,
                            vertix::core::vector3df& target);

private:
    std::unique_ptr<CWorldStreaming> mStreaming;
    std::unique_ptr<CSunOcclusion> mSun;
    vertix::Ref<vertix::scene::CCameraSceneNode> mCamera;
    float mTime = 0.0f;
    uint32_t mFrames = 0;
};
