// The drawable geometry of the streamed city. The city is cut into batches
// (one material, one vertex layout); a batch's geometry is the union of the
// streamed objects currently assigned to it. All batches share a vertex pool
// and an index pool carved out of two large GPU buffers' host copies. The
// streamers add and remove objects on the streaming worker under the read
// side of the manager's lock; the main thread's commit takes the write side
// only when it can do so at once, publishes the working view as the
// committed view that the city node draws, and copies changed vertex bytes
// into the back one of two GPU vertex buffers, so that the frame never draws
// from a buffer being written. Intrusively counted (the engine's mesh
// interface); owned by the world's stream set.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "block_pool.h"
#include "kqf/lock.h"
#include "range_pool.h"
#include "slot_changes.h"
#include "stream_format.h"
#include "versioned_trie.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/buffer.h"
#include "world_streamer.h"

namespace vertix::video {
class IVideoDriver;
class CMaterial;
}  // namespace vertix::video
namespace vertix::collada {
class CColladaFactory;
}
namespace kqf {
class Task;
}

// What a streamer passes to AddObject.
struct SStreamObjectDescriptor {
    int32_t objectIndex = -1;
    // Batch index in bits 0-12, LOD variant bits 13-15.
    uint32_t batchKey = 0;
    // min x, y, z, max x, y, z.
    float box[6] = {};
    uint32_t vertexBytes = 0;
    uint32_t indexBytes = 0;
    // Kept with the object for the streamers' own use.
    uint16_t word = 0;
    uint8_t visible = 0;
    // Copied through unchanged.
    uint32_t extra = 0;
};

// One resident object.
struct SStreamObject {
    static constexpr uint8_t kVisible = 0x1;
    static constexpr uint8_t kReleasePending = 0x2;
    static constexpr uint8_t kChanged = 0x4;
    static constexpr uint8_t kReleaseDeferred = 0x8;

    uint32_t extra = 0;
    // Changed by the worker while the drawing reads the visible bit.
    std::atomic<uint8_t> flags{0};
    // Chains of pool pieces, in data order.
    RangePiece* indexRange = nullptr;
    RangePiece* vertexRange = nullptr;
    uint32_t vertexBytes[2] = {};
    uint32_t indexBytes[2] = {};
    uint16_t word = 0;
    vertix::core::aabbox3d<float>* box = nullptr;
    uint16_t useCount = 0;
    uint16_t batchKey = 0;
    // 255 = none.
    std::atomic<uint8_t> lod{255};
};

// One loaded batch (or one variant of a batch index).
struct SStreamBatch {
    static constexpr uint8_t kIdle = 0x1;
    static constexpr uint8_t kQueuedForUnload = 0x2;
    static constexpr uint8_t kChanged = 0x4;

    uint32_t key = 0;
    uint32_t vertexRegion = 0;
    uint32_t indexRegion = 0;
    vertix::Ref<vertix::video::CMaterial> material;
    // techniqueCount x passes x 30 bytes, as read from the batch file.
    std::vector<uint8_t> passStates;
    uint8_t passTechniqueCount = 0;
    // Streams over vertex buffer A and B, each with its own (empty, host)
    // index buffer.
    vertix::Ref<vertix::scene::CMeshBuffer> meshBuffers[2];
    uint32_t vertexStride = 0;
    // Object sets: tries of object index -> object record.
    TrieNode* objects = nullptr;
    TrieNode* committedObjects = nullptr;
    uint32_t objectCount = 0;
    uint32_t committedObjectCount = 0;
    uint8_t* status = nullptr;
    // The worker sets kChanged while the drawing reads and clears it.
    std::atomic<uint8_t> flags{0};
    uint8_t lod = 255;
};

// Filled by GetObjectDrawInfo.
struct SStreamDrawInfo {
    uint32_t extra = 0;
    uint16_t word = 0;
    uint32_t indexCount[2] = {};
    bool visible = false;
    uint32_t vertexCount[2] = {};
};

// Everything the batch streamer is built from.
struct SBatchStreamerSetup {
    vertix::video::IVideoDriver* driver = nullptr;
    vertix::io::IReadFile* streamInfo = nullptr;
    vertix::io::IReadFile* batchInfo = nullptr;
    // The level's material file (a binary scene file); null = no materials.
    vertix::io::IReadFile* materials = nullptr;
    vertix::collada::CColladaFactory* pipelineContext = nullptr;
    uint32_t vertexBlockBytes = 1024;
    uint32_t vertexBlockCount = 0;
    // Host copies; null = allocated and owned by the streamer.
    uint8_t* vertexHost = nullptr;
    uint32_t indexBlockBytes = 256;
    uint32_t indexBlockCount = 0;
    uint8_t* indexHost = nullptr;
    // GPU vertex buffers; null = created (kind vertex, usage 3).
    vertix::Ref<vertix::video::IBuffer> bufferA;
    vertix::Ref<vertix::video::IBuffer> bufferB;
    bool doubleBuffering = true;
    // Seed of the pools' region-length generator.
    uint32_t randomSeed = 1;
};

// The worker-side operations the streamers call.
class IStreamObjectSink {
public:
    virtual ~IStreamObjectSink() = default;
    virtual void ProcessQueues() = 0;
    virtual void LoadAllBatches() = 0;
    virtual bool LoadBatch(uint32_t batchKey) = 0;
    // Flag bit 0: the listeners are not told; bit 1: deferred releases are
    // not run now.
    virtual bool AddObject(const SStreamObjectDescriptor& descriptor, const uint8_t* vertices,
                           const uint8_t* indices, uint32_t flags) = 0;
    // Adds `count` uses to a resident object; false when it is not resident.
    virtual bool AddToObjectCounter(int32_t objectIndex, int32_t count) = 0;
    // Flag bit 0: quiet.
    virtual void RemoveObject(int32_t objectIndex, uint32_t flags) = 0;
    virtual void UnloadUnusedBatches() = 0;
    virtual void Flush(int32_t mode) = 0;
    // Deferred to the next ProcessQueues, in queue order (the LOD streamer's
    // level switches).
    virtual void QueueVisibility(int32_t objectIndex, uint8_t value) = 0;
    virtual void QueueRemoval(int32_t objectIndex, uint32_t flags) = 0;
};

class CBatchStreamer : public vertix::scene::IMesh, public IStreamObjectSink {
public:
    // Null, with the reason in `error` (when given), when a file is missing
    // or malformed.
    static vertix::Ref<CBatchStreamer> Create(const SBatchStreamerSetup& setup,
                                              std::string* error = nullptr);

    // ---- the engine's mesh interface
    vertix::Ref<vertix::scene::IMesh> clone() const override { return nullptr; }
    uint32_t getBufferCount() const override { return GetLoadedBatchCount(); }
    vertix::Ref<vertix::scene::CMeshBuffer> getBuffer(uint32_t) const override { return nullptr; }
    vertix::Ref<vertix::video::CMaterial> getMaterial(uint32_t) const override { return nullptr; }
    vertix::Ref<vertix::video::CMaterialVertexAttributeMap> getVertexAttributeMap(
        uint32_t) const override {
        return nullptr;
    }
    void setMaterial(uint32_t, const vertix::Ref<vertix::video::CMaterial>&,
                     const vertix::Ref<vertix::video::CMaterialVertexAttributeMap>&) override {}
    const vertix::core::aabbox3d<float>& getBoundingBox() const override { return worldBox_; }
    void setBoundingBox(const vertix::core::aabbox3d<float>&) override {}

    // ---- queries (committed view unless said otherwise)
    // Batches in the committed map.
    uint32_t GetLoadedBatchCount() const;
    const vertix::core::aabbox3d<float>& GetBoundingBox() const { return worldBox_; }
    // Objects in the committed object set of the batch under `key`, 0 when none.
    uint32_t GetBatchObjectCount(uint32_t key) const;
    // False when the object is not in the committed table.
    bool GetObjectDrawInfo(int32_t objectIndex, SStreamDrawInfo& info) const;
    // Worker-side queries read the working view: HasObject, GetObjectLod,
    // SetObjectLod, SetObjectVisible, AddToObjectCounter.
    // Whether the working table holds the object.
    bool HasObject(int32_t objectIndex) const;
    // The front mesh buffer of the object's batch (committed view), or null.
    vertix::Ref<vertix::scene::CMeshBuffer> GetObjectMeshBuffer(int32_t objectIndex) const;
    void SetObjectVisible(int32_t objectIndex, bool visible);
    // 0xFFFFFFFF when the object is not resident.
    uint32_t GetObjectBatchKey(int32_t objectIndex) const;
    uint8_t GetObjectLod(int32_t objectIndex) const;
    void SetObjectLod(int32_t objectIndex, uint8_t lod);
    uint32_t GetMaxObjectCount() const { return objectTableSize_; }
    // Deferred to the next ProcessQueues, in queue order.
    void QueueVisibility(int32_t objectIndex, uint8_t value) override;
    void QueueRemoval(int32_t objectIndex, uint32_t flags) override;

    // ---- worker operations (IStreamObjectSink)
    void ProcessQueues() override;
    void LoadAllBatches() override;
    bool LoadBatch(uint32_t batchKey) override;
    bool AddObject(const SStreamObjectDescriptor& descriptor, const uint8_t* vertices,
                   const uint8_t* indices, uint32_t flags) override;
    bool AddToObjectCounter(int32_t objectIndex, int32_t count) override;
    void RemoveObject(int32_t objectIndex, uint32_t flags) override;
    void UnloadUnusedBatches() override;
    void Flush(int32_t mode) override;

    // ---- pool-level operations
    void GrowVertexRegion(SStreamBatch* batch);
    // The key of a variant of the batch's index, or 0xFFFFFFFF.
    uint32_t AddBatchVariant(uint32_t batchKey);
    void ReleaseObject(SStreamObject* object, int32_t objectIndex, bool quiet);
    void RunDeferredReleases();
    void FlushAll(bool quiet);

    // ---- main thread
    // Writes due uploads and, when the working view changed, publishes it.
    // Never waits for the worker: a commit that cannot take the lock at once
    // is skipped.
    void CommitUploads();
    // Grows the object tables to the streamer's count; the streamer is run
    // by the update task in registration order.
    void RegisterStreamer(IWorldStreamer* streamer);
    void AddListener(IStreamObjectListener* listener);
    void SetBatchLoadedListener(IBatchEventListener* listener) { batchLoadedListener_ = listener; }
    void SetObjectUnloadedListener(IBatchEventListener* listener) {
        objectUnloadedListener_ = listener;
    }
    void SetObjectSource(IStreamObjectSource* source) { objectSource_ = source; }
    // Grows both object tables (never shrinks).
    void ResizeObjectTables(uint32_t count);

    // ---- the update task
    // The task body: every registered streamer in order.
    void RunStreamers();
    // A new self-deleting task whose body is RunStreamers. The caller
    // increments the pending count before pushing or executing it.
    kqf::Task* CreateUpdateTask();
    std::atomic<int32_t>& PendingUpdates() { return pendingUpdates_; }
    bool IsUpdateRunning() const { return running_.load(std::memory_order_acquire); }
    IWorldStreamer* GetCurrentStreamer() const { return currentStreamer_; }

    // ---- what the city node reads (main thread)
    // The committed batch map: batch key -> SStreamBatch.
    TrieNode* GetCommittedMap() const { return committedMap_; }
    TrieNode* GetWorkingMap() const { return workingMap_; }
    SStreamObject* GetCommittedObject(int32_t objectIndex) const;
    SStreamObject* GetWorkingObject(int32_t objectIndex) const;
    const SStreamBatch* FindCommittedBatch(uint32_t key) const;
    const SStreamBatch* FindWorkingBatch(uint32_t key) const;
    // Reads and clears the changed bits (bit 0: LOD choices changed, bit 1:
    // objects changed).
    uint32_t TakeChangedFlags() { return changedFlags_.exchange(0, std::memory_order_acq_rel); }
    uint32_t GetFrontBuffer() const { return frontBuffer_; }
    vertix::video::IBuffer* GetVertexBuffer(uint32_t i) const { return buffers_[i & 1].get(); }
    CRangePool& GetVertexPool() { return *vertexPool_; }
    CRangePool& GetIndexPool() { return *indexPool_; }
    const uint8_t* GetIndexHost() const { return indexPool_->GetHostCopy(); }
    kqf::SpinReadWriteLock& GetLock() { return lock_; }
    uint32_t GetBatchCount() const { return batchCount_; }
    uint32_t GetBatchRecordSize() const { return batchRecordSize_; }
    uint32_t GetScratchSize() const { return scratchSize_; }
    uint8_t GetStatusByte(uint32_t batchIndex) const {
        return batchIndex < stream_format::kStatusBytes ? status_[batchIndex] : 0;
    }
    // Uploads waiting in the current and previous lists.
    size_t GetPendingUploadCount() const {
        return currentUploads_.size() + previousUploads_.size();
    }
    bool IsDirty() const { return dirty_.load(); }
    bool IsReleasePending() const { return releasePending_.load(); }
    bool HasLoadedAll() const { return loadedAll_; }

protected:
    ~CBatchStreamer() override;

private:
    struct SUpload {
        int32_t objectIndex;
        uint32_t offset;
        uint32_t length;
        const uint8_t* source;
    };
    struct SDeferredRelease {
        SStreamObject* object;
        SStreamBatch* batch;
        int32_t objectIndex;
        bool quiet;
    };
    struct SQueued {
        int32_t objectIndex;
        uint32_t value;
    };
    // One entry per vertex piece of an object being placed: the
    // object-local vertices it holds and what makes them batch vertices.
    struct SPieceDelta {
        uint32_t first;
        uint32_t end;
        int32_t delta;
    };

    CBatchStreamer();
    bool Init(const SBatchStreamerSetup& setup, std::string* error);
    SStreamBatch* ReadBatch(uint32_t batchIndex);
    SStreamBatch* MakeBatchFrom(const SStreamBatch& from, uint32_t key);
    vertix::Ref<vertix::video::IBuffer> NewIndexBuffer();
    // Vertices a region can number (at most 65535), counted from its start + 16.
    uint32_t RegionVertexCapacity(uint32_t regionId, uint32_t stride) const;
    void DestroyBatch(SStreamBatch* batch);
    bool AddObjectTo(const SStreamObjectDescriptor& descriptor, const uint8_t* vertices,
                     const uint8_t* indices, uint32_t flags, uint32_t attempt);
    void MakeResident(SStreamObject* object, SStreamBatch* batch, int32_t objectIndex,
                      uint32_t flags);
    // Publishes a new version of the batch's working object set.
    void ReplaceObjectSet(SStreamBatch* batch, TrieNode* set);
    void RebaseIndices(SStreamObject* object, const SStreamBatch* batch);
    SStreamBatch* TakeBackFromCommitted(uint32_t key);
    void PublishWorking(TrieNode* newRoot);
    void WriteUpload(const SUpload& upload, uint8_t* mapped, vertix::video::IBuffer* target);
    void QueueBatchUnload(SStreamBatch* batch);
    void UnloadBatch(SStreamBatch* batch, bool tellListener);
    bool ValidObjectIndex(int32_t objectIndex) const {
        return objectIndex >= 0 && uint32_t(objectIndex) < objectTableSize_;
    }

    vertix::video::IVideoDriver* driver_ = nullptr;
    vertix::Ref<vertix::io::IReadFile> batchFile_;
    uint32_t batchCount_ = 0;
    uint32_t batchRecordSize_ = 0;
    uint32_t scratchSize_ = 0;
    std::unique_ptr<uint8_t[]> scratch_;
    vertix::core::aabbox3d<float> worldBox_;
    std::unique_ptr<uint8_t[]> status_;

    // Maps and tables.
    std::unique_ptr<CBlockPool> trieNodes_;
    std::unique_ptr<VersionedTrie> trie_;
    std::unique_ptr<CBlockPool> setNodes_;
    std::unique_ptr<VersionedTrie> sets_;
    TrieNode* workingMap_ = nullptr;
    TrieNode* committedMap_ = nullptr;
    std::vector<SStreamObject*> working_;
    std::vector<SStreamObject*> committed_;
    uint32_t objectTableSize_ = 0;
    uint64_t committedCount_ = 0;
    CSlotChangeList slotChanges_;

    // Pools and buffers.
    std::unique_ptr<uint8_t[]> ownedVertexHost_;
    std::unique_ptr<uint8_t[]> ownedIndexHost_;
    std::unique_ptr<CRangePool> vertexPool_;
    std::unique_ptr<CRangePool> indexPool_;
    vertix::Ref<vertix::video::IBuffer> buffers_[2];
    uint32_t frontBuffer_ = 0;
    uint32_t backBuffer_ = 0;
    std::vector<SUpload> currentUploads_;
    std::deque<SUpload> previousUploads_;
    std::unique_ptr<CBlockPool> batchRecords_;
    std::unique_ptr<CBlockPool> objectRecords_;

    // Deferred work.
    std::vector<SStreamBatch*> unloadQueue_;
    std::vector<SDeferredRelease> deferredReleases_;
    std::vector<vertix::Ref<vertix::video::CMaterial>> materialsToRelease_;
    std::deque<SQueued> visibilityQueue_;
    std::deque<SQueued> removalQueue_;
    std::vector<SPieceDelta> rebaseTable_;
    kqf::SpinLock queueLock_;

    // Streaming.
    std::vector<IWorldStreamer*> streamers_;
    std::vector<IStreamObjectListener*> listeners_;
    IBatchEventListener* batchLoadedListener_ = nullptr;
    IBatchEventListener* objectUnloadedListener_ = nullptr;
    IStreamObjectSource* objectSource_ = nullptr;
    IWorldStreamer* currentStreamer_ = nullptr;

    // Scene data.
    struct SMaterials;
    std::unique_ptr<SMaterials> materials_;

    kqf::SpinReadWriteLock lock_;
    std::atomic<int32_t> pendingUpdates_{0};
    std::atomic<bool> running_{false};
    std::atomic<uint32_t> changedFlags_{0};
    // Written by the worker, read by the main thread's commit before it
    // takes the lock.
    std::atomic<bool> dirty_{false};
    std::atomic<bool> releasePending_{false};
    bool useMapping_ = false;
    bool loadAllPending_ = true;
    bool loadedAll_ = false;
    bool doubleBuffering_ = true;
};
