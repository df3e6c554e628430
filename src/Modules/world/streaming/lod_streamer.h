// The LOD streamer: for every level-of-detail group of the streamed city that
// is in use, chooses which of the group's levels is shown and loads the finer
// levels' geometry from "lod_data.bin" on demand. A group's coarsest level is
// part of the base objects that the cell streamer brings in; its finer levels
// are added to (and removed from) the batch streamer here, which owns all GPU
// memory. The batch streamer tells this streamer when a base object becomes
// resident or is released (Acquire, Release), and its update task runs
// Update on the streaming worker after the cell streamer. Decisions reach the
// main thread as a list of table commands that TryCommit applies; a released
// group's record is freed only after the main thread applied its clear.
// Owned by the world's stream set.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "kqf/lock.h"
#include "streaming/slot_changes.h"
#include "streaming/world_streamer.h"
#include "vertix/io/read_file.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {
class CSceneManager;
class ICameraSceneNode;
class ILODSelector;
}  // namespace vertix::scene

class CBlockPool;

// Makes the LOD selectors of the selector file. Asked once per record; the
// streamer falls back to the engine's kinds when it answers null.
class ILodSelectorFactory {
public:
    virtual ~ILodSelectorFactory() = default;
    virtual vertix::Ref<vertix::scene::ILODSelector> CreateSelector(
        uint32_t kind, const std::vector<float>& thresholds,
        const std::vector<float>& hysteresis) = 0;
};

// One object of a group's level list.
struct SLodItem {
    uint32_t objectIndex = 0;
    uint32_t batchKey = 0;
    float box[6] = {};
    uint32_t dataOffset = 0;
    uint32_t lead = 0;
    uint32_t vertexBytes = 0;
    uint32_t indexBytes = 0;
    uint16_t word = 0;
};

// One group in use, from the streamer's own record pool.
struct SLodGroup {
    static constexpr uint16_t kReleased = 0x1;
    static constexpr uint16_t kInReleaseList = 0x2;
    // Hidden beyond the small-group distance: the current level is one past
    // the coarsest and must not be clamped back to it.
    static constexpr uint16_t kHidden = 0x4;
    static constexpr uint32_t kNoLevel = 0xFFFFFFFF;
    static constexpr uint32_t kMaxLevels = 5;

    uint32_t currentLevel = kNoLevel;
    uint32_t selectorIndex = kNoLevel;
    uint16_t useCount = 0;
    uint16_t flags = 0;
    float box[6] = {3.4028235e38f,  3.4028235e38f,  3.4028235e38f,
                    -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    uint32_t groupIndex = 0;
    uint32_t levelCount = 0;
    std::vector<SLodItem> levels[kMaxLevels];
    uint8_t small = 0;

    bool HasHeader() const { return selectorIndex != kNoLevel; }
    // Levels beyond the group's own lists are empty.
    const std::vector<SLodItem>& Level(uint32_t level) const;
};

class CLodStreamer : public IWorldStreamer, public IStreamObjectListener {
public:
    struct SLocation {
        uint32_t offset;
        uint32_t size;
    };

    // Reads the selectors and the table; "lod_data.bin" stays open for the
    // headers and items read later. Null, with the reason in `error`, when a
    // file is missing, truncated or inconsistent: a selector record with no
    // level or more than five, of an unknown kind the factory makes nothing
    // for, a group location outside "lod_data.bin" or shorter than a header,
    // or an object-map entry naming a group beyond the table.
    static std::unique_ptr<CLodStreamer> Create(vertix::io::IReadFile* selectorFile,
                                                vertix::io::IReadFile* dataFile,
                                                vertix::io::IReadFile* tableFile,
                                                vertix::scene::CSceneManager* sceneManager,
                                                ILodSelectorFactory* factory,
                                                std::string* error = nullptr);
    ~CLodStreamer() override;

    // ---- set by the builder
    void SetBatchStreamer(IStreamObjectSink* batchStreamer) { batchStreamer_ = batchStreamer; }
    void SetMaxLodDistance(float distance) { maxLodDistance_ = distance; }
    // The game's small-group distance factor (Streaming_LOD1_Range x 0.01 +
    // 30); groups flagged small are hidden from factor x 100 on.
    void SetSmallGroupFactor(float factor) { smallGroupDistance_ = factor * 100.0f; }

    // ---- IWorldStreamer
    void SetObjectSink(IStreamObjectSink*) override {}
    void Update(uint8_t* scratch, uint32_t scratchSize) override;
    void RequestAbort() override;
    uint32_t GetTypeTag() const override;
    void Reset() override;
    uint32_t GetObjectCount() const override { return 0; }
    void SetPaced(int32_t paced) override { paced_ = paced; }

    // ---- IStreamObjectListener (the batch streamer, on the worker)
    void Acquire(int32_t objectIndex) override;
    void Release(int32_t objectIndex) override;

    // ---- main thread
    // The reference camera for the next update (null: the scene manager's
    // active camera); handed in while no update is queued or running. The
    // streamer keeps a copy of its position, target and projection.
    void SetCamera(vertix::scene::ICameraSceneNode* camera);
    // Applies the pending table commands to the committed table when there
    // are any and the table lock is free at once; true when it applied them.
    bool TryCommit();
    bool HasPendingChanges() const { return changed_.load(std::memory_order_acquire) != 0; }

    // ---- state, for the world's diagnostics and the tests
    bool IsComplete() const { return complete_ != 0; }
    uint32_t GetGroupCount() const { return uint32_t(tableCapacity_); }
    uint32_t GetSelectorCount() const { return uint32_t(selectors_.size()); }
    vertix::scene::ILODSelector* GetSelector(uint32_t i) const;
    const SLodGroup* GetWorkingGroup(uint32_t g) const;
    const SLodGroup* GetCommittedGroup(uint32_t g) const;
    uint64_t GetCommittedCount() const { return committedCount_; }
    int32_t GetLiveGroupCount() const { return liveGroups_; }
    size_t GetReleaseListSize() const { return releaseList_.size(); }

private:
    struct SChangeRequest {
        uint32_t group;
        SLodGroup* record;
        uint32_t level;
        uint32_t coarsest;
    };
    struct SRelease {
        uint32_t group;
        SLodGroup* record;
    };
    struct SHeaderRead {
        uint32_t offset;
        uint32_t size;
        uint32_t group;
        bool operator>(const SHeaderRead& other) const {
            return offset != other.offset ? offset > other.offset : group > other.group;
        }
    };

    CLodStreamer();
    bool Load(vertix::io::IReadFile* selectorFile, vertix::io::IReadFile* dataFile,
              vertix::io::IReadFile* tableFile, ILodSelectorFactory* factory, std::string* error);

    void LockTableForReading();
    // The group of a base object, or kLodNoGroup (also for indexes past the map).
    uint32_t GroupOf(int32_t objectIndex) const;
    void QueueCommand(bool clear, uint32_t group, SLodGroup* record);
    void NewGroup(uint32_t group);
    void ReadHeaders(uint32_t scratchSize);
    void OnHeaderLoaded(uint32_t group, const uint8_t* header, uint32_t size, uint32_t scratchSize);
    void ApplyLevelChange(const SChangeRequest& request, uint8_t* scratch);
    int32_t FreeReleasedGroups();
    void FreeGroup(SLodGroup* group);
    void RunFreePassIfDue();

    uint8_t complete_ = 1;
    int32_t paced_ = 0;
    uint64_t committedCount_ = 0;
    uint64_t tableCapacity_ = 0;
    // Set and clear commands for the committed table, under their own spin lock.
    CSlotChangeList commands_;
    std::vector<SLodGroup*> committed_;
    std::vector<SLodGroup*> working_;
    std::vector<SChangeRequest> requests_[4];
    std::vector<SLocation> groupLocations_;
    std::vector<uint32_t> objectMap_;
    std::vector<vertix::Ref<vertix::scene::ILODSelector>> selectors_;
    IStreamObjectSink* batchStreamer_ = nullptr;
    vertix::scene::CSceneManager* sceneManager_ = nullptr;
    vertix::Ref<vertix::io::IReadFile> lodData_;
    vertix::Ref<vertix::io::IReadFile> lodSelectorFile_;
    vertix::Ref<vertix::scene::ICameraSceneNode> camera_;
    float maxLodDistance_ = -1.0f;
    float smallGroupDistance_ = 3000.0f;
    kqf::SpinReadWriteLock tableLock_;
    std::vector<SRelease> releaseList_;
    std::atomic<int32_t> freeReleased_{0};
    std::atomic<int32_t> changed_{0};
    std::atomic<uint8_t> updating_{0};
    std::atomic<uint8_t> abortRequested_{0};
    std::unique_ptr<CBlockPool> groupPool_;
    int32_t liveGroups_ = 0;
    std::priority_queue<SHeaderRead, std::vector<SHeaderRead>, std::greater<SHeaderRead>>
        headerReads_;
    // Groups whose header was refused: reported once, never shown.
    std::vector<uint8_t> badGroups_;
};
