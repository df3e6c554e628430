// The scene node that draws the streamed city out of the batch streamer's
// committed view. Every frame the culler hands it a visitor: the node resets
// its per-batch draw groups, registers itself for drawing, and reports each
// committed object as one item, so that the culler tests the object's box and
// registers the visible ones back (AddVisibleObject). Opaque objects are drawn
// per batch and LOD from indices copied into one of two index buffers, which
// alternate per rebuild so that a rebuild never writes the buffer the
// previous draws read; blended objects are registered one by one and drawn
// through a scratch index buffer. Everything runs on the main thread and
// reads only the committed view, so drawing never waits for the streaming
// worker. Owned by the world's stream set (counted); it holds a reference to
// the batch streamer and to the driver.
#pragma once

#include <cfloat>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "streaming/batch_streamer.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/scene/pvs_data.h"
#include "vertix/video/buffer.h"

namespace vertix::video {
class IVideoDriver;
class CMaterial;
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
}  // namespace vertix::video

// The mesh node whose geometry is cut into separately drawn segments; the
// city node is the one the game makes. Answers "ISegmentedMeshSceneNode" and
// then the registrable mesh node's casts.
class ISegmentedMeshSceneNode : public vertix::scene::IRegistrableMeshSceneNode {
public:
    void* getObjectOfType(vertix::core::STypeId id) override;

protected:
    ISegmentedMeshSceneNode(int32_t id, const vertix::core::vector3df& position,
                            const vertix::core::quaternion& rotation,
                            const vertix::core::vector3df& scale)
        : IRegistrableMeshSceneNode(id, position, rotation, scale) {}
};

// What a per-object draw callback is handed: valid only during the call.
struct SCityDrawRecord {
    CBatchStreamer* manager = nullptr;
    const SStreamObject* object = nullptr;
    int32_t value = 0;
};

// Told about every object just before it is drawn (the texture-distance
// tracker); installed with SetDrawCallback, not owned by the node.
class ICityDrawCallback {
public:
    virtual ~ICityDrawCallback() = default;
    virtual void OnDrawObject(const SCityDrawRecord* record) = 0;
};

class CStreamedCityNode : public ISegmentedMeshSceneNode {
public:
    // Node flags.
    static constexpr uint32_t kRegisterWholeNode = 0x02;  // option 1: one registration per frame
    static constexpr uint32_t kRebuildDue = 0x04;
    static constexpr uint32_t kRebuildForced = 0x08;
    static constexpr uint32_t kPerObjectCallback = 0x10;  // option 2
    // Driver option switched off around the node's work.
    static constexpr uint32_t kDriverOption = 0x4;
    // The registration argument of the whole-node pass.
    static constexpr uint64_t kWholeNode = ~uint64_t{0};
    // "nsab": the bytes b, a, s, n in memory order.
    static constexpr uint32_t kTypeCode = 0x6E736162u;

    // One visible object of a draw group.
    struct SItem {
        int32_t value = 0;
        const SStreamObject* object = nullptr;
    };
    // The visible objects of one batch at one LOD byte, in draw order.
    struct SDrawGroup {
        std::vector<SItem> items;
        // Byte offset in the prebuilt index buffer; -1 until a rebuild.
        int64_t indexOffset = -1;
        uint32_t indexBytes = 0;
    };
    // Per batch: the groups by LOD byte.
    struct SDrawEntry {
        uint32_t key = 0;
        int32_t firstIndex = -1;
        // Objects over the groups when the entry was last drawn.
        uint32_t drawnObjectCount = 0;
        // What the indices of the last rebuild were copied from (objects,
        // their records and groups), so that a changed set of visible
        // objects with the same counts still rebuilds.
        uint64_t builtSignature = 0;
        // Registered for the per-batch pass this frame.
        bool registered = false;
        // Binds the batch's vertex streams to its material's shader inputs;
        // made for the material and renderer it names, again when they change.
        vertix::Ref<vertix::video::CMaterialVertexAttributeMap> attributeMap;
        const vertix::video::CMaterial* mapMaterial = nullptr;
        const vertix::video::CMaterialRenderer* mapRenderer = nullptr;
        std::map<uint8_t, SDrawGroup> groups;

        bool HasObjects() const;
        uint32_t ObjectCount() const;
    };

    // option1: register the whole node once per frame (else per batch);
    // option2: call the draw callback per object.
    CStreamedCityNode(int32_t id, vertix::video::IVideoDriver* driver, CBatchStreamer* manager,
                      uint32_t nodeIndexUsage, uint32_t nodeIndexBytes, bool option1, bool option2);

    // ---- the engine's scene-node entries
    // The culler's entry: PrepareFrame, then one item per visible object.
    void acceptVisitor(vertix::scene::ISceneNodeVisitor& visitor) override;
    // An item registered by the culler: AddVisibleObject.
    bool registerItem(uint32_t item) override;
    void render(uint64_t data) override { Render(data); }
    const vertix::core::aabbox3df& getBoundingBox() const override;
    const vertix::core::aabbox3df& getWorldBoundingBox() override;
    // Item boxes are object boxes in world space.
    void getWorldBoundingBox(uint32_t item, vertix::core::aabbox3df& box) override;
    void setAutomaticCulling(uint32_t item, uint32_t mode) override;
    uint32_t getAutomaticCulling(uint32_t item) const override;
    uint32_t getType() const override { return kTypeCode; }
    vertix::Ref<vertix::scene::ISceneNode> clone() override { return nullptr; }
    void* getObjectOfType(vertix::core::STypeId id) override;
    void onReserved73() override {}
    vertix::Ref<vertix::IRefCounted> getReserved74() override { return nullptr; }
    void onVideoDriverChanged() override {}
    void serializeAttributes(vertix::io::IAttributes*,
                             vertix::io::SAttributeReadWriteOptions*) const override {}
    void deserializeAttributes(vertix::io::IAttributes*,
                               vertix::io::SAttributeReadWriteOptions*) override {}

    // ---- per frame
    void PrepareFrame();
    // Always 1.
    int32_t AddVisibleObject(int32_t objectIndex);
    void Render(uint64_t argument);

    // ---- queries
    // The committed object's box in the node's space, or the inverted box.
    void GetObjectBox(int32_t objectIndex, vertix::core::aabbox3df& box) const;
    // visit(this, index) for every committed object whose visible bit is set,
    // in index order.
    void VisitVisibleObjects(vertix::scene::ISceneNodeVisitor& visitor);
    // The batch streamer with a reference added.
    vertix::Ref<CBatchStreamer> GetBatchManager() const { return manager_; }
    uint32_t GetMeshBufferCount() const { return manager_->GetLoadedBatchCount(); }

    // ---- drawing (Render's pieces)
    void RebuildIndexBuffer();
    void DrawBatch(uint32_t key, const SStreamBatch& batch, SDrawEntry& entry);
    void AddDrawItem(vertix::video::IVideoDriver* driver, uint32_t key,
                     vertix::video::CMaterial* material, int32_t value,
                     const SStreamObject* object);
    void FlushDrawItems(uint32_t key, vertix::video::CMaterial* material);
    // Makes the material current with the technique its LOD byte selects
    // (255: the material's own) and the streams' attribute map, holding a
    // reference for the call only.
    static void SetDriverMaterial(vertix::video::IVideoDriver* driver,
                                  vertix::video::CMaterial* material, uint8_t lod,
                                  vertix::video::CMaterialVertexAttributeMap* attributeMap);

    // Switches the driver option the node works without off for the life of
    // the guard and back on afterwards, when it was on.
    class DriverOptionOff {
    public:
        explicit DriverOptionOff(vertix::video::IVideoDriver* driver);
        ~DriverOptionOff();
        DriverOptionOff(const DriverOptionOff&) = delete;
        DriverOptionOff& operator=(const DriverOptionOff&) = delete;

    private:
        vertix::video::IVideoDriver* driver_;
        bool wasOn_;
    };
    // Technique index the object's LOD byte selects in the material (its
    // own technique for 255 or a LOD byte it has no technique for).
    static uint8_t techniqueFor(const vertix::video::CMaterial* material, uint8_t lod);

    // ---- set-up
    void SetDrawCallback(ICityDrawCallback* callback) { drawCallback_ = callback; }
    // Visibility-set data of the level (null: none); `enabled` switches its use.
    void SetVisibilityData(vertix::scene::CPVSData* data, bool enabled);
    void ForceRebuild() { nodeFlags_ |= kRebuildForced; }

    // ---- state, for the world and tests
    uint32_t GetNodeFlags() const { return nodeFlags_; }
    uint32_t GetCurrentIndexBuffer() const { return currentIndex_; }
    vertix::video::IBuffer* GetIndexBuffer(uint32_t i) const { return indexBuffers_[i & 1].get(); }
    uint64_t GetTotalIndexBytes() const { return totalIndexBytes_; }
    const std::vector<uint32_t>& GetRegisteredKeys() const { return registeredKeys_; }
    const SDrawEntry* FindDrawEntry(uint32_t key) const;
    size_t GetPendingItemCount() const { return pending_.size(); }
    const vertix::core::aabbox3df& GetPendingBox() const { return pendingBox_; }
    int32_t GetDrawPosition() const { return drawPosition_; }
    // Index buffers built since construction, and draws issued by the two paths.
    uint32_t GetRebuildCount() const { return rebuildCount_; }
    uint32_t GetDrawCallCount() const { return drawCalls_; }

protected:
    ~CStreamedCityNode() override;

private:
    SDrawEntry& entryFor(uint32_t key);
    // Copies an object's index bytes, piece by piece, to `out`; false when a
    // piece lies outside the index pool.
    bool copyIndices(const SStreamObject& object, uint8_t* out, uint64_t room) const;
    void drawGroup(const SStreamBatch& batch, SDrawEntry& entry, const SDrawGroup& group,
                   uint8_t lod);
    vertix::video::CMaterialVertexAttributeMap* attributeMapFor(SDrawEntry& entry,
                                                                const SStreamBatch& batch);
    void resetPending();
    uint64_t signatureOf(const SDrawEntry& entry) const;

    vertix::Ref<CBatchStreamer> manager_;
    vertix::Ref<vertix::video::IVideoDriver> driver_;
    std::unordered_map<uint32_t, SDrawEntry> groups_;
    vertix::Ref<vertix::video::IBuffer> immediateIndices_;
    vertix::Ref<vertix::video::IBuffer> indexBuffers_[2];
    uint32_t currentIndex_ = 0;
    uint64_t totalIndexBytes_ = 0;
    uint64_t builtIndexBytes_ = 0;
    std::vector<uint8_t> rebuildScratch_;
    std::vector<SItem> pending_;
    uint32_t pendingIndexBytes_ = 0;
    int64_t pendingKey_ = -1;
    uint8_t pendingLod_ = 255;
    vertix::video::CMaterial* pendingMaterial_ = nullptr;
    vertix::core::aabbox3df pendingBox_;
    ICityDrawCallback* drawCallback_ = nullptr;
    int32_t drawPosition_ = 0;
    uint32_t nodeFlags_ = 0;
    std::vector<uint32_t> registeredKeys_;
    uint32_t cullingValue_ = 0;
    vertix::Ref<vertix::scene::CPVSData> pvsData_;
    vertix::scene::SPVSQuery pvsQuery_;
    bool pvsEnabled_ = false;
    bool pvsCellFound_ = false;
    vertix::core::aabbox3df worldBox_;
    uint32_t rebuildCount_ = 0;
    uint32_t drawCalls_ = 0;
};

// Queues a task on the manager of `Tag`, or runs it at once (deleting it when
// it deletes itself) while that manager runs pushed tasks inline.
template <typename Tag = kqf::CPU_TASK>
inline void PushTaskOrRun(kqf::Task* task, bool wake = true) {
    kqf::TaskManager::GetInstance<Tag>()->PushTask(task, wake);
}

// The run-time type ids of the node's interfaces and of the batch
// streamer's mesh interface, registered on first use.
vertix::core::STypeId SegmentedMeshNodeTypeId();
vertix::core::STypeId RegistrableMeshNodeTypeId();
vertix::core::STypeId MeshSceneNodeTypeId();
vertix::core::STypeId MeshTypeId();
