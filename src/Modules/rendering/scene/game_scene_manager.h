// The game's scene manager: the engine's, with its flat per-pass lists
// replaced by eight render layers (render_layer.h). Each layer has its own
// draw lists (layer_render_lists.h) and may have its own render target, clear
// colour and depth, and technique map, all read from the "SceneManager" layer
// file; a layer can be linked into another so that it draws into that
// layer's target straight after it. The manager also keeps shadow casters
// near the camera and gives the sun's shadow technique their bounds,
// publishes the current and previous view-projection matrices as global
// shader parameters, offers the "ScnMgr_getActiveCameraParam" setter, and
// after the layers runs the compositor's chain.
//
// Only CGameSceneManager is built: the game's engine object factory makes it
// for the world, and the shop's suit preview makes a second one. The engine
// holds it by counted reference.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dynamic_occlusion.h"
#include "fixed_string128.h"
#include "layer_render_lists.h"
#include "material_params_manager.h"
#include "param_group_set.h"
#include "render_layer.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/scene/scene_manager.h"

class CSunOcclusion;
class IRenderTargetProvider;
namespace vertix::video {
class IRenderTarget;
}

// A shadow technique that wants the bounds of the frame's casters; kind 3 is
// the sun's LiSPSM map. An engine render-target pass (the passes that draw
// the shadow-caster list, kind 8) may implement it, or a technique added
// with addShadowTechnique (IGameShadowTechnique).
class IShadowCasterBoundsReceiver {
public:
    virtual ~IShadowCasterBoundsReceiver() = default;
    virtual int32_t getShadowTechniqueKind() const = 0;
    // focus: the casters' box grown to take the camera position; scene: a
    // box around the casters' centre, twice their size.
    virtual void setCasterBoxes(const vertix::core::aabbox3df& focus,
                                const vertix::core::aabbox3df& scene) = 0;
};

class CLayeredSceneManager;

// A shadow technique the scene manager runs in its shadow pass, after the
// boxes are written: it makes its target and light camera current, has the
// manager draw the caster list (drawShadowCasters) and puts things back.
class IGameShadowTechnique : public IShadowCasterBoundsReceiver {
public:
    virtual void renderCasters(CLayeredSceneManager& manager,
                               vertix::video::IVideoDriver* driver) = 0;
};

// Global-parameter ids while not looked up yet, and when unavailable.
constexpr uint16_t kGlobalParamNotLookedUp = 0xFFFE;
constexpr uint16_t kGlobalParamUnavailable = 0xFFFF;
// The driver option switched off for skinned lists and the shadow pass.
constexpr uint32_t kSkinnedDriverOption = 0x10u;
// Registration of a shadow caster at this distance or farther is refused.
constexpr float kShadowCasterDistance = 3000.0f;

class CLayeredSceneManager : public vertix::scene::CSceneManager,
                             public CMaterialParamsManager::ISetterOwner {
public:
    CLayeredSceneManager(vertix::video::IVideoDriver* driver, vertix::io::CFileSystem* fileSystem,
                         vertix::scene::ISceneGraphCuller* culler);

    // ---- Registration (layer_render_lists) ----

    // The engine's registration: a camera (kind 0) goes to the engine, a
    // shadow caster (kind 8) to the engine's caster list when it is nearer
    // than kShadowCasterDistance, everything else into the layers its
    // render-layer record names (layer 6 without one).
    bool addToRenderPass(vertix::scene::ISceneNode* node, void* context,
                         const vertix::Ref<vertix::video::CMaterial>& material, uint64_t data,
                         int32_t pass, const vertix::core::vector3df* position = nullptr,
                         int32_t layer = vertix::scene::kNodeRenderingLayer) override;
    bool registerNodeForRendering(vertix::scene::ISceneNode* node, void* context,
                                  const vertix::Ref<vertix::video::CMaterial>& material,
                                  uint64_t data, int32_t pass,
                                  const vertix::core::vector3df* position, int32_t layer);
    // View 1 registrations are accepted and dropped: this manager draws one
    // view.
    virtual bool registerNodeInLayer(uint32_t layer, vertix::scene::ISceneNode* node,
                                     vertix::video::CMaterial* material, uint64_t data,
                                     int32_t pass, const vertix::core::vector3df* position,
                                     int32_t renderingLayer, uint32_t view);

    // ---- Frame ----

    // Bit 0 of flags skips the camera pass, the occlusion update, the
    // statistics reset and the culling.
    virtual void drawAll(vertix::scene::ISceneNode* root, uint32_t flags);
    void drawFrame(vertix::scene::ISceneNode* root = nullptr, bool skipCulling = false,
                   bool clearLists = true) override;
    using vertix::scene::CSceneManager::drawFrame;
    // The engine's shadow pass over the caster list, with the skinned driver
    // option off while it runs.
    virtual void renderShadowPass();
    virtual void renderLayer(uint32_t layer, bool force);
    virtual void renderLayerLists(SLayerRenderLists& lists, vertix::video::IVideoDriver* driver,
                                  bool clearAfter);
    // Renders the active camera so that its view and projection are current.
    virtual void selectView(uint32_t view);
    virtual void onBeforeCulling() {}
    virtual void onAfterCulling() {}
    void RegisterSetters(IMaterialSetterRegistry& registry) override;

    // ---- Layer file ----

    // Reads the layer file (null: every layer keeps its defaults); targets
    // are looked up through the provider (may be null).
    void loadLayerSettings(IRenderTargetProvider* renderTargets, vertix::io::IReadFile* file);
    // (0, 0, 0, 1) when the layer has no group or no "ClearColor".
    std::array<float, 4> getLayerClearColor(uint32_t layer) const;
    // Nothing when the layer has no group.
    void setLayerClearColor(uint32_t layer, const std::array<float, 4>& color);
    vertix::Ref<vertix::video::IRenderTarget> getLayerRenderTarget(uint32_t layer);
    // -1 when none.
    int32_t getLayerTechniqueMap(uint32_t layer) const;
    const CParamBlock* getLayerSettings(uint32_t layer) const {
        return layer < ESNL_COUNT ? mLayerSettings[layer] : nullptr;
    }

    // ---- Hooks of the culler, the occlusion manager and the shadow map ----

    // Replaces the culler the manager was made with as the first entry of
    // the engine's culler list; the made one stays kept (GetEngineCuller).
    void setGameCuller(vertix::scene::ISceneGraphCuller* culler);
    vertix::scene::ISceneGraphCuller* GetGameCuller() const { return mCuller.get(); }
    vertix::scene::ISceneGraphCuller* GetEngineCuller() const { return mEngineCuller.get(); }
    // Forwarded to the game culler once it exists; kept until then.
    void setAnimationCulling(bool enabled, float radius);
    // The level's dynamic occluders: the loading screen clears and loads them
    // for each level, the frame updates them before culling and the culler
    // asks them about boxes (through GetOcclusion).
    CDynamicOcclusionManager occlusion;
    // The level's sun grid, kept with the scene's other level data so that
    // it outlives the loading screen that makes it: one for the run, made
    // the first time the render settings switch sun occlusion on (null
    // before). Attaching replaces one attached before.
    void AttachSunOcclusion(std::unique_ptr<CSunOcclusion> sun);
    CSunOcclusion* GetSunOcclusion() const { return mSunOcclusion.get(); }
    // What the frame updates and the culler asks: the manager's own occlusion
    // unless another is set (not owned; null for none).
    void SetOcclusion(IGameSceneOcclusion* occlusion) { mOcclusion = occlusion; }
    IGameSceneOcclusion* GetOcclusion() const { return mOcclusion; }
    // Shadow techniques run by the shadow pass, in the order added (not
    // owned: the owner removes a technique before it goes).
    void addShadowTechnique(IGameShadowTechnique* technique);
    void removeShadowTechnique(IGameShadowTechnique* technique);
    // Draws this frame's shadow casters (pass 8) with the current camera;
    // the list stays for the next technique.
    void drawShadowCasters() { drawRenderTargetList(false); }
    // The union of this frame's casters' boxes (empty: min > max).
    const vertix::core::aabbox3df& getCasterBounds() const { return mCasterBounds; }
    float getShadowCasterDistance() const { return mShadowCasterDistance; }
    // A game whose camera flies high over its casters widens the distance.
    void setShadowCasterDistance(float distance) { mShadowCasterDistance = distance; }
    // A node's position: its world box centre when it sorts by its box, else
    // its absolute translation.
    static vertix::core::vector3df NodePosition(vertix::scene::ISceneNode* node);

    // ---- State for tests and the debug overlay ----

    SLayerRenderLists& getLayerLists(uint32_t layer) { return mLayers[layer]; }
    const vertix::core::matrix4& getPrevViewProj() const { return mPrevViewProj; }
    uint16_t getPrevViewProjId() const { return mPrevViewProjId; }
    uint16_t getCurViewProjInvId() const { return mCurViewProjInvId; }
    int32_t solidCount = 0;
    int32_t transparentCount = 0;
    int32_t pass5Count = 0;
    int32_t skinnedCount = 0;

    // Distance culling of the game's renderer settings (kept for the culler).
    void SetDistanceCulling(bool on, float distance) {
        mDistanceCulling = on;
        mCullingDistance = distance;
    }
    bool IsDistanceCulling() const { return mDistanceCulling; }
    float GetCullingDistance() const { return mCullingDistance; }

protected:
    ~CLayeredSceneManager() override;

    // Carries out a recorded clear even when nothing else draws into the
    // target: one off-target 2D draw.
    void flushRecordedClear();
    void updateViewProjParameters();

private:
    template <class Entry>
    void drawEntries(std::vector<Entry>& list, int32_t pass, bool clearAfter);
    void drawLayerPhase(std::vector<SRenderEntry>& staticList,
                        std::vector<SRenderEntry>& skinnedList, int32_t pass, int32_t& count,
                        bool transparent, bool clearAfter);
    void clearLayerTarget(uint32_t layer);

    std::array<SLayerRenderLists, ESNL_COUNT> mLayers;
    IRenderTargetProvider* mRenderTargets = nullptr;
    CParamGroupSet mSettings;
    std::array<CParamBlock*, ESNL_COUNT> mLayerSettings{};
    vertix::Ref<vertix::scene::ISceneGraphCuller> mEngineCuller;
    float mShadowCasterDistance = kShadowCasterDistance;
    vertix::core::aabbox3df mCasterBounds;
    bool mRenderingLinked = false;
    vertix::Ref<vertix::scene::ISceneGraphCuller> mCuller;
    uint16_t mPrevViewProjId = kGlobalParamNotLookedUp;
    uint16_t mCurViewProjInvId = kGlobalParamNotLookedUp;
    vertix::core::matrix4 mPrevViewProj;
    IGameSceneOcclusion* mOcclusion = nullptr;
    std::unique_ptr<CSunOcclusion> mSunOcclusion;
    std::vector<IGameShadowTechnique*> mShadowTechniques;
    bool mAnimationCulling = false;
    float mAnimationCullingRadius = 3.4028235e38f;
    bool mDistanceCulling = false;
    float mCullingDistance = 10000.0f;
};

// The frame bracket around the layers: the screen clear before them, the
// start of the collision world's step between culling and drawing, and the
// compositor's chain after them.
class CGameSceneManager : public CLayeredSceneManager {
public:
    CGameSceneManager(vertix::video::IVideoDriver* driver, vertix::io::CFileSystem* fileSystem,
                      vertix::scene::ISceneGraphCuller* culler);

    // Nothing without an active camera.
    void drawAll(vertix::scene::ISceneNode* root, uint32_t flags) override;
    void onAfterCulling() override;

    // The frame's compose chain. Off, the frame ends after the layers; on,
    // `begin` runs ahead of the frame (it may redirect the draw into the
    // scene's target) and `end` after the layers (it takes the redirection
    // back), then the compositor runs the chain `chain` names (the current
    // composition; "Compose_Normal" without it) and every temporary render
    // target is given back.
    struct SComposeHooks {
        void (*begin)(vertix::video::IVideoDriver* driver, void* user) = nullptr;
        void (*end)(vertix::video::IVideoDriver* driver, void* user) = nullptr;
        FixedString128 (*chain)(void* user) = nullptr;
        void* user = nullptr;
    };
    void SetComposeHooks(const SComposeHooks& hooks) {
        mCompose = hooks;
        mComposeOn = true;
    }
    void ClearComposeHooks() {
        mCompose = {};
        mComposeOn = false;
    }
    bool IsComposeOn() const { return mComposeOn; }

    // The collision world's step, started after culling (not owned).
    void SetCollisionStep(void (*start)(void* user), void* user) {
        mCollisionStart = start;
        mCollisionUser = user;
    }

private:
    SComposeHooks mCompose;
    bool mComposeOn = false;
    void (*mCollisionStart)(void* user) = nullptr;
    void* mCollisionUser = nullptr;
};

// What the game's engine object factory calls to make a scene manager: a
// CGameSceneManager over the culler.
vertix::Ref<vertix::scene::CSceneManager> MakeGameSceneManager(
    vertix::video::IVideoDriver* driver, vertix::io::CFileSystem* fileSystem,
    vertix::scene::ISceneGraphCuller* culler);

// Adds the node below the manager's root node.
void AddChildToOwnerNode(vertix::scene::CSceneManager* manager, vertix::scene::ISceneNode* node);

// The layer's name, "" for an index of no layer.
const char* layerName(uint32_t layer);
