// The scene manager owns one scene: a root node with its subtree, the
// active camera, the cullers, the node factories, the ambient light and the
// per-frame render lists. Each frame its owner calls advanceAnimation (scene
// clock, animators, transforms) and then drawFrame, which lets the camera and
// the cullers register what is visible into typed render lists, draws the
// render-target passes and then the lists in a fixed order:
//   first (10), camera (0), lights (1, sorted and cut to the driver's limit),
//   solid (4, sorted), late solid (5, sorted), sky box (2), shadow volumes
//   (6, colour writes off), after shadows (7), transparent (9, far to near).
// Everything here runs on the main thread; the parallel animation option
// animates the root's subtrees on the framework's CPU workers while the
// calling thread waits and helps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/core/vector3d.h"
#include "vertix/io/attributes.h"
#include "vertix/io/file_system.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/color.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {
class CMaterial;
}

namespace vertix::scene {

class CSceneCollisionQueries;
class ICameraSceneNode;
class INodeFactory;
class ISceneFileUserDataHandler;
class ISceneNodeAnimator;

enum E_SCENE_NODE_RENDER_PASS : int32_t {
    ESNRP_CAMERA = 0,
    ESNRP_LIGHT = 1,
    ESNRP_SKY_BOX = 2,
    // Solid, late solid or transparent by the material's technique.
    ESNRP_AUTOMATIC = 3,
    ESNRP_SOLID = 4,
    ESNRP_LATE_SOLID = 5,
    ESNRP_SHADOW_VOLUME = 6,
    ESNRP_AFTER_SHADOWS = 7,
    ESNRP_RENDER_TARGET = 8,
    ESNRP_TRANSPARENT = 9,
    ESNRP_FIRST = 10,
    ESNRP_NONE = 11,
};

// Ask the node for its rendering layer (addToRenderPass).
inline constexpr int32_t kNodeRenderingLayer = 0x7FFFFFFF;
// The time argument of advanceAnimation that means "read the engine timer".
inline constexpr float kTimeFromTimer = -123456.0f;

// A pass that draws the render-target list (kind 8) into its own target with
// its own camera, before the main lists.
class IRenderTargetPass : public virtual IRefCounted {
public:
    // 0 or 1: several views with a horizontally mirrored projection (cube
    // map faces); 2: several views; 3: one view.
    virtual int32_t getMode() const = 0;
    virtual void begin(video::IVideoDriver* driver) = 0;
    virtual int32_t getViewCount() const = 0;
    virtual void setView(int32_t index) = 0;
    virtual void beginView(video::IVideoDriver* driver) = 0;
    virtual void endView(video::IVideoDriver* driver) = 0;

    video::SColor clearColor;
    Ref<ICameraSceneNode> camera;

protected:
    ~IRenderTargetPass() override = default;
};

// What the scene manager tells when its video driver is set: nodes that keep
// driver-dependent resources (the registrable mesh nodes) register as one.
class IVideoDriverListener {
public:
    virtual void onVideoDriverChanged() = 0;

protected:
    ~IVideoDriverListener() = default;
};

// One drawn list entry: what getNextRenderEntry answers.
struct SRenderEntry {
    ISceneNode* node = nullptr;
    uint64_t data = 0;
    int32_t layer = 0;
};

class CSceneManager : public virtual io::IAttributeExchangingObject, public virtual IRefCounted {
public:
    // Statistics, cleared by setVideoDriver.
    enum E_STATISTIC : uint32_t {
        ESS_TESTED = 0,
        ESS_CULLED = 1,
        ESS_ANIMATED_ABSOLUTE = 2,
        ESS_ANIMATED_FULL = 3,
        ESS_VISITED = 4,
        ESS_COUNT = 5,
    };

    // Takes a reference to each; the culler (may be null) becomes the first.
    CSceneManager(video::IVideoDriver* driver, io::CFileSystem* fileSystem,
                  ISceneGraphCuller* culler);

    // Registers an item of node in a pass list. Answers false for a kind
    // outside 0 to 10 and for a camera already listed. position overrides
    // the node's sort position; a layer of kNodeRenderingLayer asks the node.
    virtual bool addToRenderPass(ISceneNode* node, void* context,
                                 const Ref<video::CMaterial>& material, uint64_t data, int32_t pass,
                                 const core::vector3df* position = nullptr,
                                 int32_t layer = kNodeRenderingLayer);

    // "Name", "Id" (the root's) and "AmbientLight".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // Searches from start, or from the root when start is null.
    virtual Ref<ISceneNode> findNodeById(int32_t id, ISceneNode* start = nullptr);
    virtual Ref<ISceneNode> findNodeByUID(const char* text, ISceneNode* start = nullptr);
    virtual Ref<ISceneNode> findNodeByName(const char* name, ISceneNode* start = nullptr);
    virtual Ref<ISceneNode> findNodeByType(uint32_t type, ISceneNode* start = nullptr);
    virtual uint32_t findNodesByType(uint32_t type, std::vector<Ref<ISceneNode>>& out,
                                     ISceneNode* start = nullptr);

    virtual void cull(ISceneNode* root);
    virtual void cull(const std::vector<Ref<ISceneNode>>& roots);
    // Registration without a culler: every effectively visible node of the
    // subtree whose parent's registerItem answered true.
    virtual void registerVisibleNodes(ISceneNode* start);
    virtual void registerVisibleNodes(const std::vector<Ref<ISceneNode>>& roots);
    virtual void drawFrame(const std::vector<Ref<ISceneNode>>& roots, bool skipCulling = false,
                           bool clearLists = true);
    virtual void drawFrame(ISceneNode* root = nullptr, bool skipCulling = false,
                           bool clearLists = true);
    virtual void setVideoDriver(video::IVideoDriver* driver);
    virtual void prepareCamera();
    virtual void renderAll(video::IVideoDriver* driver, bool clearLists);
    virtual void renderAllThroughDelegates(video::IVideoDriver* driver);
    virtual void renderTargetPasses();
    // mode 0: full animation; any other: the absolute-time walk. timeMs
    // kTimeFromTimer reads the engine timer.
    virtual void advanceAnimation(uint32_t mode, float timeMs);
    // Detaches every child of the root and drops the render-target passes.
    virtual void clear();
    // Asks the factories, newest first; parent null means the root.
    virtual Ref<ISceneNode> createSceneNode(const char* typeName, ISceneNode* parent = nullptr);

    // Scene files (vertix/scene/scene_file.h); the handler may be null.
    // Writes the tree as XML; false when the file or its writer cannot be made.
    bool saveScene(const char* fileName, ISceneFileUserDataHandler* handler = nullptr);
    bool saveScene(io::IWriteFile* file, ISceneFileUserDataHandler* handler = nullptr);
    // Adds the file's nodes below the root and takes the root's attributes;
    // false (with a logged message) when the file cannot be opened or holds
    // no XML.
    bool loadScene(const char* fileName, ISceneFileUserDataHandler* handler = nullptr);
    bool readScene(io::IReadFile* file, ISceneFileUserDataHandler* handler = nullptr);
    virtual void registerDriverListener(IVideoDriverListener* listener);
    // Removes the first entry of the listener; the others keep their order.
    virtual void unregisterDriverListener(IVideoDriverListener* listener);

    void setCurrentCamera(ICameraSceneNode* camera);
    ICameraSceneNode* getActiveCamera() const { return activeCamera_.get(); }
    // While a node's render runs: the entry drawn after it (null node for
    // the last).
    ISceneNode* getNextRenderEntry(uint64_t* data = nullptr, int32_t* layer = nullptr) const;
    const SRenderEntry& getDrawnEntry() const { return drawnEntry_; }
    void addRenderTargetPass(IRenderTargetPass* pass);
    void removeRenderTargetPass(IRenderTargetPass* pass);
    void flushRemovalQueue();
    // Detaches the node after the next drawing (a counted reference is kept).
    void queueForRemoval(ISceneNode* node);

    ISceneNode* getRootSceneNode() const { return root_.get(); }
    video::IVideoDriver* getVideoDriver() const { return driver_; }
    io::CFileSystem* getFileSystem() const { return fileSystem_.get(); }
    // Picking and ray queries over this scene.
    CSceneCollisionQueries* getCollisionQueries() const { return collisionQueries_.get(); }
    const core::vector3df& getCameraPosition() const { return cameraPosition_; }
    const video::SColorf& getAmbientLight() const { return ambientLight_; }
    void setAmbientLight(const video::SColorf& color) { ambientLight_ = color; }
    video::SColor* getShadowColors() { return shadowColors_; }
    void setShadowMaterial(video::CMaterial* material);
    video::CMaterial* getShadowMaterial() const { return shadowMaterial_.get(); }
    int32_t getCurrentPass() const { return currentPass_; }
    // Milliseconds, kept in double precision so that long sessions keep
    // millisecond steps.
    double getSceneTime() const { return sceneTime_; }
    float getLastElapsedTime() const { return lastElapsed_; }
    uint32_t getAnimationCount() const { return animationCount_; }
    uint32_t getStatistic(E_STATISTIC which) const { return statistics_[which]; }
    bool getBlendedAsSolid() const { return blendedAsSolid_; }
    void setBlendedAsSolid(bool on) { blendedAsSolid_ = on; }
    bool getParallelAnimation() const { return parallelAnimation_; }
    void setParallelAnimation(bool on) { parallelAnimation_ = on; }
    CSceneManager* getRegistrationTarget() const { return registrationTarget_; }
    void setRegistrationTarget(CSceneManager* target) {
        registrationTarget_ = target ? target : this;
    }
    const std::vector<Ref<ISceneGraphCuller>>& getCullers() const { return cullers_; }
    void addCuller(ISceneGraphCuller* culler);
    // Puts the culler in place of the first one (or first when there is none).
    void replaceSceneCuller(ISceneGraphCuller* culler);
    // The first culler (null when none).
    ISceneGraphCuller* getSceneCuller() const {
        return cullers_.empty() ? nullptr : cullers_.front().get();
    }
    const std::vector<Ref<INodeFactory>>& getNodeFactories() const { return factories_; }
    void addNodeFactory(INodeFactory* factory);
    // Runs once after the next animation step, without a node.
    void addPendingAnimator(ISceneNodeAnimator* animator);
    const std::vector<IVideoDriverListener*>& getDriverListeners() const {
        return driverListeners_;
    }
    const std::wstring& getSceneElementName() const { return sceneElementName_; }
    const std::wstring& getNodeElementName() const { return nodeElementName_; }
    const std::wstring& getTypeAttributeName() const { return typeAttributeName_; }
    uintptr_t getCreatingThread() const { return creatingThread_; }

    // Empties every pass list without drawing (a frame given up).
    void clearRenderLists();
    // Entry counts of the pass lists, for tests and tools.
    size_t getRenderListSize(int32_t pass) const;
    // The passes that draw the render-target list (kind 8) each frame.
    const std::vector<Ref<IRenderTargetPass>>& getRenderTargetPasses() const {
        return renderTargetPasses_;
    }
    // Empties the render-target list (kind 8) alone.
    void clearRenderTargetList() { renderTargetList_.clear(); }
    // Draws the render-target list (kind 8) with the current camera and
    // driver state, for passes of a derived manager; `clear` empties it.
    void drawRenderTargetList(bool clear);

protected:
    ~CSceneManager() override;

    // For managers that draw lists of their own: the pass number and the
    // drawing window that node renderers read (getDrawnEntry,
    // getNextRenderEntry).
    void setCurrentPass(int32_t pass) { currentPass_ = pass; }
    void setDrawWindow(const SRenderEntry& drawn, const SRenderEntry& next) {
        drawnEntry_ = drawn;
        nextEntry_ = next;
    }

private:
    struct SLightEntry {
        ISceneNode* node;
        uint64_t data;
        double value;
    };
    // technique: the material's technique byte under the driver's current
    // technique map when the entry was made.
    struct SMaterialEntry {
        ISceneNode* node;
        uint64_t data;
        video::CMaterial* material;
        int32_t layer;
        uint8_t technique;
    };
    struct STransparentEntry {
        ISceneNode* node;
        uint64_t data;
        video::CMaterial* material;
        int32_t layer;
        uint8_t technique;
        float distance;
    };
    struct SPlainEntry {
        ISceneNode* node;
        uint64_t data;
    };

    template <class Entry>
    void drawList(std::vector<Entry>& list, int32_t pass, bool clear, bool throughDelegates);
    void renderLists(video::IVideoDriver* driver, bool clearLists, bool throughDelegates);
    void setColorWrites(video::IVideoDriver* driver, bool on);
    void runParallelAnimation(float elapsed);

    Ref<ISceneNode> root_;
    std::vector<IVideoDriverListener*> driverListeners_;
    SNodeLink rootList_;
    video::IVideoDriver* driver_;
    Ref<video::IVideoDriver> driverRef_;
    Ref<io::CFileSystem> fileSystem_;
    Ref<CSceneCollisionQueries> collisionQueries_;
    std::vector<Ref<ISceneGraphCuller>> cullers_;
    CSceneManager* registrationTarget_;
    std::vector<SPlainEntry> cameraList_;
    std::vector<SLightEntry> lightList_;
    std::vector<SPlainEntry> skyBoxList_;
    std::vector<SMaterialEntry> solidList_;
    std::vector<SMaterialEntry> lateSolidList_;
    std::vector<SPlainEntry> shadowVolumeList_;
    std::vector<SPlainEntry> afterShadowsList_;
    std::vector<SPlainEntry> renderTargetList_;
    std::vector<STransparentEntry> transparentList_;
    std::vector<SPlainEntry> firstList_;
    std::vector<Ref<IRenderTargetPass>> renderTargetPasses_;
    std::vector<Ref<ISceneNodeAnimator>> pendingAnimators_;
    SRenderEntry drawnEntry_;
    SRenderEntry nextEntry_;
    std::vector<Ref<ISceneNode>> removalQueue_;
    std::vector<Ref<INodeFactory>> factories_;
    Ref<ICameraSceneNode> activeCamera_;
    core::vector3df cameraPosition_;
    video::SColor shadowColors_[4];
    Ref<video::CMaterial> shadowMaterial_;
    video::SColorf ambientLight_;
    int32_t currentPass_ = ESNRP_NONE;
    std::wstring sceneElementName_ = L"vtx_scene";
    std::wstring nodeElementName_ = L"node";
    std::wstring typeAttributeName_ = L"type";
    double sceneTime_ = 0.0;
    uint32_t animationCount_ = 0;
    float lastElapsed_ = 0.0f;
    uint32_t statistics_[ESS_COUNT] = {};
    bool blendedAsSolid_ = false;
    bool parallelAnimation_ = false;
    uintptr_t creatingThread_ = 0;
};

}  // namespace vertix::scene
