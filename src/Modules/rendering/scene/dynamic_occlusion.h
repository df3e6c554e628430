// The level's dynamic occlusion: the occluder volumes of the level's ".docc"
// file, a per-camera selection of the ones worth testing, and the culler's
// question whether a box is hidden behind one of them. The manager belongs to
// the game scene manager; the loading screen clears it and loads the level's
// file, the scene manager updates it once per culled frame before culling,
// and the culling threads ask isBoxOccluded while the frame thread waits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dynamic_occluder.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/ref_counted.h"

namespace vertix::io {
class IReadFile;
}
namespace vertix::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace vertix::scene

class MemStream;

// What the game scene manager's frame and culler ask of the level's
// occluders: an update once per culled frame, after the camera pass and
// before the cullers run, and whether a box the culler found visible is
// hidden after all.
class IGameSceneOcclusion {
public:
    virtual ~IGameSceneOcclusion() = default;
    virtual void update() = 0;
    virtual bool isBoxOccluded(const vertix::core::aabbox3df& box) const = 0;
};

class CDynamicOcclusionManager : public IGameSceneOcclusion {
public:
    // "DOCC" read as a little-endian int32.
    static constexpr int32_t kMagic = 0x43434F44;
    static constexpr int32_t kVersion = 20131113;
    // Candidates tested in one frame.
    static constexpr int32_t kMaxActive = 100;
    static constexpr int32_t kDefaultSelectionPeriod = 3;
    static constexpr float kDefaultMaxCameraHeight = 23000.0f;

    CDynamicOcclusionManager();
    ~CDynamicOcclusionManager() override;
    CDynamicOcclusionManager(const CDynamicOcclusionManager&) = delete;
    CDynamicOcclusionManager& operator=(const CDynamicOcclusionManager&) = delete;

    // The scene manager whose active camera drives the selection.
    void setOwner(vertix::scene::CSceneManager* owner) { mOwner = owner; }
    vertix::scene::CSceneManager* getOwner() const { return mOwner; }

    // Reads a whole occluder file and appends its occluders (it does not
    // clear first). The caller's reference is dropped whatever the outcome:
    // a refused file is not kept open. A file with another magic or version,
    // a damaged dictionary header or a count the bytes cannot hold loads
    // nothing and leaves the manager as it was (false, with a message).
    bool load(vertix::Ref<vertix::io::IReadFile>& file);
    // The same over a stream that is already open (the fuzz target's way in).
    bool load(MemStream& stream, const char* name);
    // Deletes every occluder; the manager is unloaded.
    void clear();
    // Once per culled frame, before culling: selects, sorts and thins the
    // candidates. Nothing unless a file was loaded.
    void update() override;
    // The culler's test: true when an active candidate hides the box. Only
    // reads, so the culling threads may ask at once.
    bool isBoxOccluded(const vertix::core::aabbox3df& box) const override;

    // The render setting "Occlusion_OccluderSizeThreshold" (0 when absent).
    void setSizeThreshold(float size) { mSizeThreshold = size; }
    float getSizeThreshold() const { return mSizeThreshold; }
    void setMaxCameraHeight(float height) { mMaxCameraHeight = height; }
    float getMaxCameraHeight() const { return mMaxCameraHeight; }
    void setSelectionPeriod(int32_t frames) { mSelectionPeriod = frames; }
    int32_t getSelectionPeriod() const { return mSelectionPeriod; }

    bool isLoaded() const { return mLoaded; }
    size_t getOccluderCount() const { return mOccluders.size(); }
    CDynamicOccluder& getOccluder(size_t index) { return *mOccluders[index]; }
    // This frame's candidates; the first getActiveCount() are in use.
    const std::vector<CDynamicOccluder*>& getCandidates() const { return mCandidates; }
    int32_t getActiveCount() const { return mActiveCount; }

    // The view the occluders are updated with, from a camera: its projection
    // × view, its frustum planes and box, the frustum's corners and the size
    // factor threshold² × tan(fov / 2).
    static SOcclusionView BuildView(vertix::scene::ICameraSceneNode& camera, float sizeThreshold);

private:
    // False on a frame between selections, which keeps the last candidates.
    bool selectCandidates();
    void sortCandidates(size_t count);

    std::vector<std::unique_ptr<CDynamicOccluder>> mOccluders;
    std::vector<CDynamicOccluder*> mCandidates;
    int32_t mActiveCount = 0;
    vertix::scene::CSceneManager* mOwner = nullptr;
    bool mLoaded = false;
    float mMaxCameraHeight = kDefaultMaxCameraHeight;
    float mSizeThreshold = 1.0f;
    int32_t mSelectionPeriod = kDefaultSelectionPeriod;
    int32_t mFrameCounter = 0;
};
