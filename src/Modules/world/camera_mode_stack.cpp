/*
 * Runs a stack of camera modes and turns the top mode's state into the position, field of view, up
 * vector and target of one engine camera node. Update walks the modes from the top down, gives
 * each its own copy of the shared state and keeps the top's copy as the start of the next frame.
 * Modes learn of their place through OnEnter and OnLeave, which the push, pop and switch calls
 * send. The node is created in the constructor and taken out of the scene in the destructor.
 */
#include "camera_mode_stack.h"

#include <cfloat>

#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
}

CCameraModeStack::CCameraModeStack(vertix::scene::CSceneManager* sceneManager)
    : mSceneManager(sceneManager) {
    mCamera = vertix::Ref<vertix::scene::ICameraSceneNode>(
        new vertix::scene::CCameraSceneNode(-1, vertix::core::vector3df(0.0f, 0.0f, 0.0f),
                                            vertix::core::vector3df(0.0f, 0.0f, 100.0f)));
    if (mSceneManager != nullptr) {
        mSceneManager->getRootSceneNode()->addChildNow(mCamera.get());
        mSceneManager->setCurrentCamera(mCamera.get());
    }
    mCamera->setZNear(1.0f);
    mCamera->setZFar(FLT_MAX);
}

CCameraModeStack::~CCameraModeStack() {
    // A camera that someone else made active in the meantime stays active.
    if (mSceneManager != nullptr && mSceneManager->getActiveCamera() == mCamera.get()) {
        mSceneManager->setCurrentCamera(nullptr);
    }
    mCamera->removeNow();
}

void CCameraModeStack::SetClipPlanes(float nearPlane, float farPlane) {
    mCamera->setZNear(nearPlane);
    mCamera->setZFar(farPlane);
}

// On an empty stack this is a plain push. The old mode is already off the stack when its OnLeave
// runs, so IsTopMode no longer names it there.
void CCameraModeStack::SwitchMode(ICameraMode* mode) {
    if (!mModes.empty()) {
        ICameraMode* old = mModes.back();
        mModes.pop_back();
        old->OnLeave();
    }
    PushMode(mode);
}

void CCameraModeStack::PushMode(ICameraMode* mode) {
    mModes.push_back(mode);
    // Set before OnEnter, so that the mode can already reach the stack through Stack().
    mode->SetStack(this);
    mode->OnEnter();
}

ICameraMode* CCameraModeStack::PopMode() {
    if (mModes.empty()) {
        return nullptr;
    }
    ICameraMode* top = mModes.back();
    mModes.pop_back();
    top->OnLeave();
    return top;
}

bool CCameraModeStack::IsTopMode(const ICameraMode* mode) const {
    return !mModes.empty() && mModes.back() == mode;
}

void CCameraModeStack::Update(int32_t deltaMs) {
    mCurrentMode = nullptr;
    int32_t depth = 0;
    for (auto it = mModes.rbegin(); it != mModes.rend(); ++it, ++depth) {
        // Every mode starts from the last frame's state, not from what the mode above it made; the
        // copies of lower modes are dropped.
        SCameraState copy = mState;
        (*it)->Update(copy, depth, deltaMs);
        if (depth == 0) {
            mResult = copy;
            mCurrentMode = *it;
        }
        if (mUpdateAll == 0) {
            break;
        }
    }
    // With no modes mResult still holds the last computed state, so the camera stays put and a
    // change made through State() is overwritten.
    mState = mResult;

    const vertix::core::vector3df position(mState.position[0], mState.position[1],
                                           mState.position[2]);
    mCamera->setPosition(position);
    // The state holds degrees and the node gets radians: 45 becomes about 0.785.
    mCamera->setFovy(mState.fovDegrees * kDegreesToRadians);
    if (mCurrentMode != nullptr) {
        SCameraState extra;
        float offset[3] = {0.0f, 0.0f, 0.0f};
        float up[3] = {0.0f, 0.0f, 1.0f};
        mCurrentMode->GetView(mState.position, extra, offset, up);
        mCamera->setUpVector(vertix::core::vector3df(up[0], up[1], up[2]));
        mCamera->setTarget(position + vertix::core::vector3df(offset[0], offset[1], offset[2]));
    }
    mCamera->recomputeAbsoluteTransform(true, true);
}
