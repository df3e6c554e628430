/*
 * Answers each query from the camera the scene has active at the moment of the call, never a
 * cached one, while shakes go to the separate controller and are dropped when it is null.
 */
#include "demo_level_camera.h"

#include <cmath>

#include "camera_service.h"
#include "vertix/core/matrix4.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

vertix::scene::ICameraSceneNode* CDemoLevelCamera::Active() const {
    return mScene != nullptr ? mScene->getActiveCamera() : nullptr;
}

CDemoLevelCamera::Vec3 CDemoLevelCamera::GetPosition() const {
    vertix::scene::ICameraSceneNode* camera = Active();
    return camera != nullptr ? camera->getAbsoluteMatrix().getTranslation() : Vec3();
}

CDemoLevelCamera::Vec3 CDemoLevelCamera::GetTarget() const {
    vertix::scene::ICameraSceneNode* camera = Active();
    return camera != nullptr ? camera->getTarget() : Vec3();
}

void CDemoLevelCamera::Shake(int32_t durationMs, int32_t firstStrength, int32_t secondStrength) {
    if (mController != nullptr) {
        mController->Shake(durationMs, firstStrength, secondStrength, false);
    }
}

bool CDemoLevelCamera::ProjectToScreen(const Vec3& world, int32_t& x, int32_t& y) const {
    vertix::scene::ICameraSceneNode* camera = Active();
    if (camera == nullptr || mWidth <= 0 || mHeight <= 0) {
        return false;
    }
    const Vec3 view = camera->getViewMatrix().transformVect(world);
    const vertix::core::vector4d<float> clip = camera->getProjectionMatrix().transformVect(
        vertix::core::vector4d<float>(view.x, view.y, view.z, 1.0f));
    // A point at or behind the eye has no place on the screen.
    if (!(clip.w > 1e-4f)) {
        // The negated comparison also brings a NaN w here, and x and y keep the caller's values.
        return false;
    }
    // After the divide by w, -1 to 1 spans the screen: 0.5 on a width of 1280 gives 1.5 * 0.5 *
    // 1280 = 960. The y line subtracts instead, since rows count downwards: 0.5 on a height of 720
    // gives 180.
    const float sx = (clip.x / clip.w + 1.0f) * 0.5f * float(mWidth);
    const float sy = (1.0f - clip.y / clip.w) * 0.5f * float(mHeight);
    // Far off-screen points are held to a range that still converts.
    constexpr float kLimit = 1.0e8f;
    // Converting a float outside the int32_t range is undefined, so the clamp must come before the
    // cast. Off-screen points still return true.
    x = int32_t(std::fmax(-kLimit, std::fmin(kLimit, sx)));
    y = int32_t(std::fmax(-kLimit, std::fmin(kLimit, sy)));
    return true;
}
