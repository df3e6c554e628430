// The level demo's camera as the game objects see it: where the scene's
// active camera stands and looks, its screen projection, and the camera
// requests (a hit's shake, a "shake" effect text), which go to the player
// camera controller. The level demo owns it.
#pragma once

#include <cstdint>

#include "object_services.h"

class IGameCamera;

namespace vertix::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace vertix::scene

class CDemoLevelCamera final : public IObjectCamera {
public:
    using Vec3 = vertix::core::vector3df;

    // `controller` is the player camera (not owned, may be null); `width` x
    // `height` the screen the projection answers in, in pixels.
    CDemoLevelCamera(vertix::scene::CSceneManager* scene, IGameCamera* controller, int32_t width,
                     int32_t height)
        : mScene(scene), mController(controller), mWidth(width), mHeight(height) {}

    Vec3 GetPosition() const override;
    Vec3 GetTarget() const override;
    // The player camera's shake, a vertical one.
    void Shake(int32_t durationMs, int32_t firstStrength, int32_t secondStrength) override;
    void Blur(int32_t, int32_t, int32_t, int32_t) override {}
    // Through the active camera's view and projection; false without a
    // camera or screen, or for a point behind the camera.
    bool ProjectToScreen(const Vec3& world, int32_t& x, int32_t& y) const override;

private:
    vertix::scene::ICameraSceneNode* Active() const;

    vertix::scene::CSceneManager* mScene;
    IGameCamera* mController;
    int32_t mWidth;
    int32_t mHeight;
};
