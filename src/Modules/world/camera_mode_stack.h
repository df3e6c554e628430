// The camera that renders the world and the stack of camera modes that
// drive it: each frame the top mode (and, when asked, the ones below it)
// computes a camera state and the stack applies the top's state to the
// engine camera node. The stack does not own its modes; it owns its node.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/ref_counted.h"

namespace vertix::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace vertix::scene

// Position, three look values and the field of view in degrees.
struct SCameraState {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float look[3] = {0.0f, 0.0f, 0.0f};
    float fovDegrees = 45.0f;
};

class CCameraModeStack;

class ICameraMode {
public:
    virtual ~ICameraMode() = default;
    // depth 0 is the top mode, 1 the one below it and so on.
    virtual void Update(SCameraState& state, int32_t depth, int32_t deltaMs) = 0;
    virtual void OnEnter() {}
    virtual void OnLeave() {}
    // The look of the camera at `position`: where the target lies relative
    // to it and which way is up. `extra` is the mode's own and unused here.
    virtual void GetView(const float position[3], SCameraState& extra, float targetOffset[3],
                         float up[3]) = 0;

    CCameraModeStack* Stack() const { return mStack; }
    void SetStack(CCameraModeStack* stack) { mStack = stack; }

private:
    CCameraModeStack* mStack = nullptr;
};

class CCameraModeStack {
public:
    // Makes the camera node (at the origin, looking along +z), adds it to
    // the scene and makes it the active camera.
    explicit CCameraModeStack(vertix::scene::CSceneManager* sceneManager);
    virtual ~CCameraModeStack();
    CCameraModeStack(const CCameraModeStack&) = delete;
    CCameraModeStack& operator=(const CCameraModeStack&) = delete;

    void SetClipPlanes(float nearPlane, float farPlane);
    // Replaces the top (leaving it) by `mode`.
    void SwitchMode(ICameraMode* mode);
    void PushMode(ICameraMode* mode);
    // The top after leaving it; null, with nothing changed, when empty.
    ICameraMode* PopMode();
    bool IsTopMode(const ICameraMode* mode) const;
    void Update(int32_t deltaMs);

    void SetUpdateAll(bool on) { mUpdateAll = on ? 1 : 0; }
    size_t ModeCount() const { return mModes.size(); }
    const SCameraState& State() const { return mState; }
    SCameraState& State() { return mState; }
    const SCameraState& Result() const { return mResult; }
    ICameraMode* CurrentMode() const { return mCurrentMode; }
    vertix::scene::ICameraSceneNode* Camera() const { return mCamera.get(); }

private:
    std::vector<ICameraMode*> mModes;
    SCameraState mState;
    SCameraState mResult;
    int32_t mUpdateAll = 0;
    ICameraMode* mCurrentMode = nullptr;
    vertix::scene::CSceneManager* mSceneManager;
    vertix::Ref<vertix::scene::ICameraSceneNode> mCamera;
};
