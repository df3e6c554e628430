// The game's scene manager: the engine's, made by the game's engine object
// factory with the engine's scene-graph culler, plus the settings the game's
// renderer gives it (distance culling and the occluder size threshold). A
// draw that registers runs its material's updater first, so that the object
// that owns the material sets its parameters for that draw. The frame's draw
// can be wrapped by the game's compose chain: the render pipeline lies above
// this library, so it hands its steps in as hooks.
#pragma once

#include "vertix/scene/scene_manager.h"

class CGameSceneManager : public vertix::scene::CSceneManager {
public:
    CGameSceneManager(vertix::video::IVideoDriver* driver, vertix::io::CFileSystem* fileSystem,
                      vertix::scene::ISceneGraphCuller* culler);

    bool addToRenderPass(vertix::scene::ISceneNode* node, void* context,
                         const vertix::Ref<vertix::video::CMaterial>& material, uint64_t data,
                         int32_t pass, const vertix::core::vector3df* position = nullptr,
                         int32_t layer = vertix::scene::kNodeRenderingLayer) override;

    // Run around each frame's draw of the whole scene: `before` may redirect
    // the draw (into the scene's render target), `after` composes the frame
    // (the compositor's chain). Null hooks leave the draw as it is.
    struct SFrameHooks {
        void (*before)(vertix::video::IVideoDriver* driver, void* user) = nullptr;
        void (*after)(vertix::video::IVideoDriver* driver, void* user) = nullptr;
        void* user = nullptr;
    };
    void SetFrameHooks(const SFrameHooks& hooks) { mFrameHooks = hooks; }
    const SFrameHooks& GetFrameHooks() const { return mFrameHooks; }

    using vertix::scene::CSceneManager::drawFrame;
    void drawFrame(vertix::scene::ISceneNode* root = nullptr, bool skipCulling = false,
                   bool clearLists = true) override;

    // Switches distance culling on or off with its distance.
    void SetDistanceCulling(bool on, float distance) {
        mDistanceCulling = on;
        mCullingDistance = distance;
    }
    bool IsDistanceCulling() const { return mDistanceCulling; }
    float GetCullingDistance() const { return mCullingDistance; }

    // Occluders whose box is smaller than this are not used.
    void SetOccluderSizeThreshold(float size) { mOccluderSizeThreshold = size; }
    float GetOccluderSizeThreshold() const { return mOccluderSizeThreshold; }

private:
    SFrameHooks mFrameHooks;
    bool mDistanceCulling = false;
    float mCullingDistance = 10000.0f;
    float mOccluderSizeThreshold = 0.0f;
};
