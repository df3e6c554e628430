/*
 * Streams world geometry in and out of one vertex pool and one index pool while a frame is being
 * drawn. Changes go to a working state (a map of batches and a table of objects), while drawing
 * queries read a committed state. Streamers run one after another in an update task and add or
 * remove objects, which fills the pools' host memory and queues vertex uploads. CommitUploads then
 * writes the queue to the back buffer, swaps the buffers and makes the working state the committed
 * one. An object or batch that the committed state still shows is not freed on removal but waits
 * until a later commit has dropped it. Editing methods hold the read lock and the commit holds the
 * write lock, so the two never overlap.
 */
#include "batch_streamer.h"

#include <algorithm>
#include <cstring>

#include "kqf/task.h"
#include "kqf/thread.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/video_driver.h"

using vertix::Ref;
using vertix::core::aabbox3d;
using vertix::scene::CMeshBuffer;
using vertix::video::CVertexStreams;
using vertix::video::IBuffer;
namespace fmt = stream_format;

// ReadBatch builds materials from the database only while open is set; otherwise batches carry a
// null material.
struct CBatchStreamer::SMaterials {
    vertix::collada::CColladaDatabase database;
    bool open = false;
};

namespace {

// The scratch buffer is sized by the level file; anything above this is a
// damaged file, not a level.
constexpr uint32_t kMaxScratchBytes = 64u << 20;
// A batch record carries one vertex layout and its pass states.
constexpr uint32_t kMaxBatchRecordBytes = 16u << 20;
// Uploads written by one partial commit, so that a burst of streaming
// spreads over frames.
constexpr size_t kUploadsPerPartialCommit = 249;
// Real batch keys fit in 16 bits, so this value cannot collide with one.
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// Bounding boxes of every batch streamer, address-ordered so that it can be
// purged.
CBlockPool& BoxPool() {
    // Built on first use and shared by the whole process, so a box taken here has to go back to
    // this same pool, as ReleaseObject does.
    static CBlockPool pool(sizeof(aabbox3d<float>), CBlockPool::SOptions{32, 0, true, true});
    return pool;
}

CBlockPool::SOptions Options(bool locked) {
    CBlockPool::SOptions o;
    o.firstChunkBlocks = 64;
    o.locked = locked;
    return o;
}

// Copies the bytes because p may be unaligned; the value is taken in the byte order of the
// machine.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float ReadF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// The body of the streaming update task.
class CStreamerTask : public kqf::Task {
public:
    explicit CStreamerTask(CBatchStreamer* owner) : kqf::Task(true), owner_(owner) {}
    void Run() override { owner_->RunStreamers(); }

private:
    // Plain pointer without ownership: the streamer must outlive the task, which is why its
    // destructor waits for pendingUpdates_ to reach zero.
    CBatchStreamer* owner_;
};

// Reads an exact number of bytes at an absolute position.
bool ReadAt(vertix::io::IReadFile* file, int64_t position, void* out, uint32_t bytes) {
    // A short read counts as a failure, so callers never parse a partly filled buffer.
    return file->seek(position, false) && file->read(out, bytes) == static_cast<int32_t>(bytes);
}

}  // namespace

CBatchStreamer::CBatchStreamer() = default;

// Returns null on failure, after logging the reason and copying it to error if the caller gave
// one. The half-built streamer is then destroyed, so the destructor has to cope with members that
// Init never made.
Ref<CBatchStreamer> CBatchStreamer::Create(const SBatchStreamerSetup& setup, std::string* error) {
    Ref<CBatchStreamer> streamer(new CBatchStreamer());
    std::string reason;
    if (!streamer->Init(setup, &reason)) {
        vertix::logf(vertix::ELL_ERROR, "batch streamer: %s", reason.c_str());
        if (error != nullptr) {
            *error = reason;
        }
        return nullptr;
    }
    return streamer;
}

// Each failure return comes before trie_ is created, and the destructor relies on that to tell
// whether there is anything to flush. A new check that can fail belongs above the pools and maps.
bool CBatchStreamer::Init(const SBatchStreamerSetup& setup, std::string* error) {
    driver_ = setup.driver;
    doubleBuffering_ = setup.doubleBuffering;
    if (setup.streamInfo == nullptr) {
        *error = "\"stream_info.bin\" is missing";
        return false;
    }
    if (setup.batchInfo == nullptr) {
        *error = "\"batch_info.bin\" is missing";
        return false;
    }
    // Pool geometry comes from the device profile; refuse what the pools
    // cannot address rather than wrap.
    const uint64_t vertexBytes = uint64_t(setup.vertexBlockBytes) * setup.vertexBlockCount;
    const uint64_t indexBytes = uint64_t(setup.indexBlockBytes) * setup.indexBlockCount;
    // The totals are computed in 64 bits so that an overflow shows. For example, 65536 blocks of
    // 65536 bytes would wrap to 0 in 32 bits, but here give 4 GiB and are refused, as the limit is
    // 2 GiB.
    const auto poolOk = [](uint32_t block, uint64_t total) {
        return block >= 64 && block % 4 == 0 && total > 0 && total <= 0x80000000ull;
    };
    if (!poolOk(setup.vertexBlockBytes, vertexBytes) ||
        !poolOk(setup.indexBlockBytes, indexBytes)) {
        *error = "pool sizes out of range";
        return false;
    }

    uint8_t info[fmt::kStreamInfoBytes];
    if (setup.streamInfo->getSize() < int64_t(fmt::kStreamInfoBytes) ||
        !ReadAt(setup.streamInfo, 0, info, fmt::kStreamInfoBytes)) {
        *error = "\"stream_info.bin\" is shorter than 32 bytes";
        return false;
    }
    float box[6];
    // Bytes 0 to 23 hold six floats, the minimum corner and then the maximum corner. The scratch
    // size at byte 24 and the batch record size at byte 28 complete the 32 bytes.
    for (int i = 0; i < 6; ++i) {
        box[i] = ReadF32(info + 4 * i);
    }
    // The box is widened by 1000 units on each side: an extent from 0 to 500 becomes -1000 to
    // 1500.
    worldBox_ = aabbox3d<float>(box[0] - 1000.0f, box[1] - 1000.0f, box[2] - 1000.0f,
                                box[3] + 1000.0f, box[4] + 1000.0f, box[5] + 1000.0f);
    scratchSize_ = ReadU32(info + 24);
    batchRecordSize_ = ReadU32(info + 28);
    if (scratchSize_ > kMaxScratchBytes) {
        *error = "scratch size in \"stream_info.bin\" is too large";
        return false;
    }
    if (batchRecordSize_ > kMaxBatchRecordBytes) {
        *error = "batch record size in \"stream_info.bin\" is too large";
        return false;
    }
    scratch_.reset(new uint8_t[std::max<uint32_t>(scratchSize_, 1)]);

    // Record pools and maps.
    trieNodes_ = std::make_unique<CBlockPool>(sizeof(TrieNode), Options(true));
    setNodes_ = std::make_unique<CBlockPool>(sizeof(TrieNode), Options(true));
    trie_ = std::make_unique<VersionedTrie>(trieNodes_.get());
    sets_ = std::make_unique<VersionedTrie>(setNodes_.get());
    batchRecords_ = std::make_unique<CBlockPool>(sizeof(SStreamBatch), Options(false));
    objectRecords_ = std::make_unique<CBlockPool>(sizeof(SStreamObject), Options(false));

    uint8_t* vertexHost = setup.vertexHost;
    // Without memory from the setup the streamer allocates and owns its own. Memory that was
    // handed in is used but not freed here.
    if (vertexHost == nullptr) {
        ownedVertexHost_.reset(new uint8_t[vertexBytes]);
        vertexHost = ownedVertexHost_.get();
    }
    uint8_t* indexHost = setup.indexHost;
    if (indexHost == nullptr) {
        ownedIndexHost_.reset(new uint8_t[indexBytes]);
        indexHost = ownedIndexHost_.get();
    }
    vertexPool_ =
        std::make_unique<CRangePool>(vertexHost, setup.vertexBlockBytes, setup.vertexBlockCount,
                                     CRangePool::Kind::Vertex, setup.randomSeed);
    indexPool_ =
        std::make_unique<CRangePool>(indexHost, setup.indexBlockBytes, setup.indexBlockCount,
                                     CRangePool::Kind::Index, setup.randomSeed + 1);

    // GPU buffers.
    const auto makeBuffer = [&](const Ref<IBuffer>& given) -> Ref<IBuffer> {
        // Without a driver and without a given buffer the slot stays null. The streamer still
        // works then: no uploads are queued and the data lives in host memory alone.
        if (given != nullptr || driver_ == nullptr) {
            return given;
        }
        IBuffer::SDescription d;
        d.type = vertix::video::EBT_VERTEX;
        d.usage = vertix::video::EBU_DYNAMIC_DRAW;
        d.size = static_cast<uint32_t>(vertexBytes);
        return driver_->createBuffer(d);
    };
    buffers_[0] = makeBuffer(setup.bufferA);
    if (doubleBuffering_) {
        buffers_[1] = makeBuffer(setup.bufferB);
    }
    // Bound now, so that the commits' sub-data copies reach the GPU object
    // instead of waiting for a first draw.
    for (const Ref<IBuffer>& buffer : buffers_) {
        if (buffer != nullptr) {
            buffer->bind(6, 0);
        }
    }
    frontBuffer_ = 0;
    // The front index selects what GetObjectMeshBuffer hands out and the back index what uploads
    // are written to. Without double buffering both are 0, so commits write into the buffer that
    // is drawn.
    backBuffer_ = doubleBuffering_ ? 1 : 0;

    // One byte per batch index, shared by the plain batch and its variants. A bit is set while
    // that batch is in use, so a byte of 0 means nothing of that index is left.
    status_.reset(new uint8_t[fmt::kStatusBytes]());

    materials_ = std::make_unique<SMaterials>();
    if (setup.materials != nullptr) {
        materials_->database =
            vertix::collada::CColladaDatabase::openFromFile(setup.materials, setup.pipelineContext);
        materials_->open = materials_->database.isLoaded();
        // Not fatal: geometry still streams, with null materials.
        if (!materials_->open) {
            vertix::logf(vertix::ELL_WARNING, "batch streamer: the material file did not open");
        }
    }

    committedMap_ = trie_->NewEmpty();
    // Both map pointers hold a reference of their own even while they name the same root, because
    // they are released separately.
    VersionedTrie::AddRef(committedMap_);
    workingMap_ = committedMap_;
    VersionedTrie::AddRef(workingMap_);

    batchFile_ = Ref<vertix::io::IReadFile>(setup.batchInfo);
    const int64_t fileSize = setup.batchInfo->getSize();
    // The first test also guards the division below. The division rounds down, so a partial record
    // at the end is ignored: 2500 bytes after the header with 1000-byte records give 2 batches.
    if (batchRecordSize_ > 0 && fileSize > int64_t(fmt::kBatchInfoHeaderBytes)) {
        const uint64_t count = uint64_t(fileSize - fmt::kBatchInfoHeaderBytes) / batchRecordSize_;
        if (count > fmt::kStatusBytes) {
            // Indices from 8190 on have no status byte: those batches are refused.
            vertix::logf(vertix::ELL_WARNING,
                         "batch streamer: %llu batches, only the first 8190 are used",
                         static_cast<unsigned long long>(count));
        }
        batchCount_ = static_cast<uint32_t>(std::min<uint64_t>(count, fmt::kStatusBytes));
    }
    return true;
}

CBatchStreamer::~CBatchStreamer() {
    // An update task that is still counted uses the scratch buffer, the pools and the maps, so
    // nothing may be torn down before it has finished.
    while (pendingUpdates_.load(std::memory_order_acquire) != 0) {
        kqf::Thread::Sleep(0);
    }
    // The listeners may be gone by now: nothing is told during the teardown.
    listeners_.clear();
    batchLoadedListener_ = nullptr;
    objectUnloadedListener_ = nullptr;
    // Null when Init refused its setup; there is nothing to flush or release then.
    if (trie_ != nullptr) {
        FlushAll(true);
        // FlushAll leaves both pointers on one fresh empty root with a reference each, hence the
        // two releases.
        trie_->Release(workingMap_);
        trie_->Release(committedMap_);
    }
}

// ---- queries ----

uint32_t CBatchStreamer::GetLoadedBatchCount() const {
    uint32_t n = 0;
    // Walks the whole committed map, so the cost grows with the number of batches, and a batch
    // loaded since the last commit is not counted yet.
    VersionedTrie::Iterator it(committedMap_);
    uint32_t key;
    void* value;
    while (it.Next(key, value)) {
        ++n;
    }
    return n;
}

// Reads the map that drawing uses. A batch loaded since the last commit is found only by
// FindWorkingBatch, and one that has just emptied may be found only here.
const SStreamBatch* CBatchStreamer::FindCommittedBatch(uint32_t key) const {
    return static_cast<const SStreamBatch*>(VersionedTrie::Lookup(committedMap_, key));
}

const SStreamBatch* CBatchStreamer::FindWorkingBatch(uint32_t key) const {
    return static_cast<const SStreamBatch*>(VersionedTrie::Lookup(workingMap_, key));
}

uint32_t CBatchStreamer::GetBatchObjectCount(uint32_t key) const {
    const SStreamBatch* batch = FindCommittedBatch(key);
    return batch != nullptr ? batch->committedObjectCount : 0;
}

// Null stands for an index out of range as well as for an empty slot.
SStreamObject* CBatchStreamer::GetCommittedObject(int32_t objectIndex) const {
    return ValidObjectIndex(objectIndex) ? committed_[objectIndex] : nullptr;
}

SStreamObject* CBatchStreamer::GetWorkingObject(int32_t objectIndex) const {
    return ValidObjectIndex(objectIndex) ? working_[objectIndex] : nullptr;
}

bool CBatchStreamer::GetObjectDrawInfo(int32_t objectIndex, SStreamDrawInfo& info) const {
    const SStreamObject* object = GetCommittedObject(objectIndex);
    if (object == nullptr) {
        return false;
    }
    const SStreamBatch* batch = FindCommittedBatch(object->batchKey);
    // A batch that is not found gives a stride of 0, and the vertex counts are then reported as 0
    // instead of dividing by it. With a stride of 32, 3200 vertex bytes are 100 vertices; indices
    // take 2 bytes each, so 1200 bytes are 600 indices.
    const uint32_t stride = batch != nullptr ? batch->vertexStride : 0;
    info.extra = object->extra;
    info.word = object->word;
    info.indexCount[0] = object->indexBytes[0] / 2;
    info.indexCount[1] = object->indexBytes[1] / 2;
    info.visible = (object->flags.load(std::memory_order_relaxed) & SStreamObject::kVisible) != 0;
    info.vertexCount[0] = stride != 0 ? object->vertexBytes[0] / stride : 0;
    info.vertexCount[1] = stride != 0 ? object->vertexBytes[1] / stride : 0;
    return true;
}

// Answers for the working state: true as soon as the object was added, even if no commit has shown
// it yet.
bool CBatchStreamer::HasObject(int32_t objectIndex) const {
    return GetWorkingObject(objectIndex) != nullptr;
}

Ref<CMeshBuffer> CBatchStreamer::GetObjectMeshBuffer(int32_t objectIndex) const {
    const SStreamObject* object = GetCommittedObject(objectIndex);
    if (object == nullptr) {
        return nullptr;
    }
    const SStreamBatch* batch = FindCommittedBatch(object->batchKey);
    return batch != nullptr ? batch->meshBuffers[frontBuffer_] : nullptr;
}

// The flag sits in the record that both tables point to, so the change reaches a committed object
// without waiting for a commit. An object already removed from the working table is left alone.
void CBatchStreamer::SetObjectVisible(int32_t objectIndex, bool visible) {
    if (SStreamObject* object = GetWorkingObject(objectIndex)) {
        if (visible) {
            object->flags.fetch_or(SStreamObject::kVisible);
        } else {
            object->flags.fetch_and(uint8_t(~SStreamObject::kVisible));
        }
        // Bit 2 reports a change of visibility or of the set of objects, bit 1 a change of lod.
        changedFlags_.fetch_or(2);
    }
}

uint32_t CBatchStreamer::GetObjectBatchKey(int32_t objectIndex) const {
    const SStreamObject* object = GetCommittedObject(objectIndex);
    return object != nullptr ? object->batchKey : kNoKey;
}

uint8_t CBatchStreamer::GetObjectLod(int32_t objectIndex) const {
    const SStreamObject* object = GetWorkingObject(objectIndex);
    // 255 is the answer for an object that is not resident.
    return object != nullptr ? object->lod.load(std::memory_order_relaxed) : 255;
}

void CBatchStreamer::SetObjectLod(int32_t objectIndex, uint8_t lod) {
    if (SStreamObject* object = GetWorkingObject(objectIndex)) {
        // The exchange returns the old value, so setting the same lod again does not report a
        // change.
        if (object->lod.exchange(lod) != lod) {
            changedFlags_.fetch_or(1);
        }
    }
}

// Only appends under the spin lock; the change takes effect when ProcessQueues runs.
void CBatchStreamer::QueueVisibility(int32_t objectIndex, uint8_t value) {
    kqf::ScopedLock<kqf::SpinLock> hold(queueLock_);
    visibilityQueue_.push_back({objectIndex, value});
}

// The flags are handed on to RemoveObject unchanged, so 1 keeps the listeners quiet here too.
void CBatchStreamer::QueueRemoval(int32_t objectIndex, uint32_t flags) {
    kqf::ScopedLock<kqf::SpinLock> hold(queueLock_);
    removalQueue_.push_back({objectIndex, flags});
}

// ---- registration ----

void CBatchStreamer::ResizeObjectTables(uint32_t count) {
    // The tables only grow; a smaller count leaves them as they are.
    if (count <= objectTableSize_) {
        return;
    }
    // Resizing may move both arrays, so it must not happen while a holder of the read lock indexes
    // into them.
    lock_.WriteLock(0xFFFFFFFFu);
    working_.resize(count, nullptr);
    committed_.resize(count, nullptr);
    objectTableSize_ = count;
    lock_.WriteUnlock();
}

void CBatchStreamer::RegisterStreamer(IWorldStreamer* streamer) {
    if (streamer == nullptr) {
        return;
    }
    streamers_.push_back(streamer);
    // The tables are sized for the largest streamer, not for the sum: streamers with 100 and 250
    // objects give 250 slots. All streamers therefore share one range of object indices.
    ResizeObjectTables(streamer->GetObjectCount());
}

void CBatchStreamer::AddListener(IStreamObjectListener* listener) {
    if (listener != nullptr) {
        listeners_.push_back(listener);
    }
}

// ---- the update task ----

void CBatchStreamer::RunStreamers() {
    running_.store(true, std::memory_order_release);
    // Streamers run in the order of registration and take turns with the one scratch buffer, so
    // its contents do not survive from one Update to the next.
    for (IWorldStreamer* streamer : streamers_) {
        currentStreamer_ = streamer;
        streamer->Update(scratch_.get(), scratchSize_);
    }
    currentStreamer_ = nullptr;
    running_.store(false, std::memory_order_release);
    // Has to stay the last access to the streamer: once the count reaches zero, a waiting
    // destructor goes ahead and frees the members.
    pendingUpdates_.fetch_sub(1, std::memory_order_acq_rel);
}

// The task subtracts one from pendingUpdates_ when it ends, and nothing is added here, so whoever
// schedules it has to count it first.
kqf::Task* CBatchStreamer::CreateUpdateTask() {
    return new CStreamerTask(this);
}

// ---- batches ----

void CBatchStreamer::PublishWorking(TrieNode* newRoot) {
    // An insert or removal that changed nothing may return the current root, which needs no new
    // reference.
    if (newRoot == workingMap_) {
        return;
    }
    VersionedTrie::AddRef(newRoot);
    trie_->Release(workingMap_);
    workingMap_ = newRoot;
}

// Brings back a batch that left the working map when it emptied but that the last commit still
// shows. It keeps its regions and material, so nothing is read again. Clearing kIdle cancels the
// unload, and its status bit is set anew: the plain bit for key 5, bit 2 for variant 2 of index 5.
SStreamBatch* CBatchStreamer::TakeBackFromCommitted(uint32_t key) {
    SStreamBatch* batch = static_cast<SStreamBatch*>(VersionedTrie::Lookup(committedMap_, key));
    if (batch == nullptr) {
        return nullptr;
    }
    batch->flags.fetch_and(uint8_t(~SStreamBatch::kIdle));
    const uint32_t variant = key >> fmt::kVariantShift;
    *batch->status |= variant == 0 ? fmt::kStatusPlain : static_cast<uint8_t>(variant);
    PublishWorking(trie_->Insert(workingMap_, key, batch));
    return batch;
}

// Reads one fixed-size record: a material id, a technique count, the pass states and then the
// vertex layout. Returns null after logging if a part does not fit. The caller publishes the
// batch.
SStreamBatch* CBatchStreamer::ReadBatch(uint32_t batchIndex) {
    const uint32_t size = batchRecordSize_;
    if (size < 3) {
        vertix::logf(vertix::ELL_ERROR, "batch streamer: batch %u record too short", batchIndex);
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> record(new uint8_t[size]);
    const int64_t at = int64_t(fmt::kBatchInfoHeaderBytes) + int64_t(batchIndex) * size;
    if (!ReadAt(batchFile_.get(), at, record.get(), size)) {
        vertix::logf(vertix::ELL_ERROR, "batch streamer: batch %u could not be read", batchIndex);
        return nullptr;
    }
    // The id is stored low byte first: the bytes 34 12 02 mean material 0x1234 with two
    // techniques.
    const uint16_t materialId = static_cast<uint16_t>(record[0] | (record[1] << 8));
    const uint8_t techniques = record[2];
    Ref<vertix::video::CMaterial> material;
    if (materials_->open && driver_ != nullptr) {
        material = vertix::collada::constructMaterialByIndex(materials_->database, driver_,
                                                             materialId, nullptr);
    }
    // The pass states: 30 bytes per pass of every technique that carries
    // them. Without a material each technique counts one pass.
    uint64_t passBytes = 0;
    const vertix::video::CMaterialRenderer* renderer =
        material != nullptr ? material->getRenderer() : nullptr;
    for (uint32_t t = 0; t < techniques; ++t) {
        uint32_t passes = 1;
        if (renderer != nullptr && t < renderer->getTechniqueCount()) {
            passes = 0;
            // The pass number is passed as a byte. Without the limit of 255 it would wrap to pass
            // 0, and the loop might not end.
            while (passes < 255 && renderer->getPass(uint8_t(t), uint8_t(passes)) != nullptr) {
                ++passes;
            }
        }
        passBytes += uint64_t(passes) * fmt::kPassStateBytes;
    }
    if (3 + passBytes > size) {
        vertix::logf(vertix::ELL_ERROR, "batch streamer: batch %u pass states overrun the record",
                     batchIndex);
        return nullptr;
    }
    // Two techniques of one pass each take 60 bytes, so the layout starts at byte 63.
    const uint32_t layoutAt = static_cast<uint32_t>(3 + passBytes);
    Ref<vertix::io::IReadFile> layoutFile = vertix::io::createMemoryReadFile(
        record.get() + layoutAt, size - layoutAt, "batch_info.bin", false);
    vertix::scene::SIndexInfo indexInfo;
    Ref<CVertexStreams> streams =
        layoutFile != nullptr ? CMeshBuffer::readVertexLayout(layoutFile.get(), indexInfo, false)
                              : nullptr;
    if (streams == nullptr || streams->getStreamCount() == 0) {
        vertix::logf(vertix::ELL_ERROR, "batch streamer: batch %u has no readable vertex layout",
                     batchIndex);
        return nullptr;
    }
    const uint32_t stride = streams->getStream(0).stride;
    // The stride is a divisor in RegionVertexCapacity and RebaseIndices, so 0 has to be refused
    // here.
    if (stride == 0) {
        vertix::logf(vertix::ELL_ERROR, "batch streamer: batch %u has a vertex stride of 0",
                     batchIndex);
        return nullptr;
    }

    // The record and the regions are taken only after the last check, so the failure returns above
    // have nothing to give back.
    SStreamBatch* batch = batchRecords_->New<SStreamBatch>();
    batch->key = batchIndex;
    batch->material = material;
    batch->passStates.assign(record.get() + 3, record.get() + layoutAt);
    batch->passTechniqueCount = techniques;
    batch->vertexStride = stride;
    batch->vertexRegion = vertexPool_->AllocateRegion(stride, false);
    batch->indexRegion = indexPool_->AllocateRegion(2, false);

    // Vertex numbers count from 16 bytes past the region start.
    streams->addOffset(vertexPool_->GetRegionStart(batch->vertexRegion) + fmt::kRegionDataOffset);
    const uint32_t capacity = RegionVertexCapacity(batch->vertexRegion, stride);
    for (uint32_t b = 0; b < 2; ++b) {
        // One mesh per GPU buffer. The clone is made after the offset was added, so both meshes
        // address the same place and differ only in the buffer they read.
        Ref<CVertexStreams> s = b == 0 ? streams : streams->clone();
        for (vertix::video::SVertexStream* it = s->begin(); it != s->end(); ++it) {
            it->buffer = buffers_[b];
        }
        Ref<CMeshBuffer> mesh(new CMeshBuffer());
        mesh->streams = s;
        mesh->indexBuffer = NewIndexBuffer();
        mesh->indexCount = indexInfo.getIndexCount();
        mesh->vertexOffset = 0;
        // Covers the whole region, because RebaseIndices numbers vertices from the start of the
        // region and not from the start of an object.
        mesh->vertexCount = std::max(capacity, streams->getVertexCount());
        batch->meshBuffers[b] = mesh;
    }
    batch->status = &status_[batchIndex];
    *batch->status |= fmt::kStatusPlain;
    // The working and the committed object set start as the same empty root, with one reference
    // each.
    batch->objects = sets_->NewEmpty();
    VersionedTrie::AddRef(batch->objects);
    batch->committedObjects = batch->objects;
    VersionedTrie::AddRef(batch->committedObjects);
    return batch;
}

// endPage is exclusive. Four pages of 4096 bytes with a stride of 32 give (16384 - 16) / 32 = 511
// vertices. The cap of 65535 is there because indices are 16 bits wide.
uint32_t CBatchStreamer::RegionVertexCapacity(uint32_t regionId, uint32_t stride) const {
    const PoolRegion* region = vertexPool_->GetRegion(regionId);
    const uint64_t regionBytes =
        uint64_t(region->endPage - region->firstPage) * vertexPool_->GetPageSize();
    return static_cast<uint32_t>(
        std::min<uint64_t>(65535, (regionBytes - fmt::kRegionDataOffset) / stride));
}

Ref<IBuffer> CBatchStreamer::NewIndexBuffer() {
    if (driver_ == nullptr) {
        return nullptr;
    }
    // The batch's own index buffer stays empty: the city node draws from
    // its prebuilt buffers.
    IBuffer::SDescription d;
    d.type = vertix::video::EBT_INDEX;
    d.usage = vertix::video::EBU_NONE;
    d.size = 0;
    return driver_->createBuffer(d);
}

// Tries the cheapest source first: a batch in the working map is left as it is, one that is still
// committed is taken back, and only then is the file read.
bool CBatchStreamer::LoadBatch(uint32_t batchKey) {
    const uint32_t index = batchKey & fmt::kBatchIndexMask;
    // Keys above 16 bits and indices without a status byte name no batch.
    if (batchKey > 0xFFFF || index >= fmt::kStatusBytes) {
        return false;
    }
    // Keeps CommitUploads, which needs the write lock, from replacing the maps in the middle of a
    // load.
    if (!lock_.ReadLock(0xFFFFFFFFu)) {
        return false;
    }
    bool ok = true;
    if (VersionedTrie::Contains(workingMap_, batchKey)) {
        ok = true;
    } else if (TakeBackFromCommitted(batchKey) != nullptr) {
        ok = true;
    } else if ((batchKey >> fmt::kVariantShift) != 0 || index >= batchCount_) {
        // Variants are made only from a loaded batch.
        ok = false;
    } else if (SStreamBatch* batch = ReadBatch(index)) {
        // Told only when a batch was really read from the file, not when it was taken back, and
        // before the batch can be found in the working map.
        if (batchLoadedListener_ != nullptr) {
            batchLoadedListener_->OnBatchLoaded(index, batch->material.get());
        }
        PublishWorking(trie_->Insert(workingMap_, batchKey, batch));
    } else {
        ok = false;
    }
    lock_.ReadUnlock();
    return ok;
}

void CBatchStreamer::LoadAllBatches() {
    if (!loadAllPending_) {
        return;
    }
    loadAllPending_ = false;
    for (uint32_t i = 0; i < batchCount_; ++i) {
        if (!VersionedTrie::Contains(workingMap_, i)) {
            LoadBatch(i);
        }
    }
    // Means that a load was tried for each batch; one that could not be read is not tried again
    // from here.
    loadedAll_ = true;
}

// Builds an empty sibling of a loaded batch for when the first one's regions are full. It shares
// the material and the status byte but gets its own regions, meshes and object sets.
SStreamBatch* CBatchStreamer::MakeBatchFrom(const SStreamBatch& from, uint32_t key) {
    SStreamBatch* batch = batchRecords_->New<SStreamBatch>();
    batch->key = key;
    batch->material = from.material;
    batch->passStates = from.passStates;
    batch->passTechniqueCount = from.passTechniqueCount;
    batch->status = from.status;
    batch->lod = from.lod;
    batch->vertexStride = from.vertexStride;
    batch->vertexRegion = vertexPool_->AllocateRegion(from.vertexStride, true);
    batch->indexRegion = indexPool_->AllocateRegion(2, true);
    // The cloned streams already contain the start of the old region, so only the difference is
    // added. It is unsigned: going from 8192 down to 4096 gives 0xFFFFF000, which leads back to
    // 4096 modulo 2^32.
    const uint32_t shift = vertexPool_->GetRegionStart(batch->vertexRegion) -
                           vertexPool_->GetRegionStart(from.vertexRegion);
    for (uint32_t b = 0; b < 2; ++b) {
        const CMeshBuffer* source = from.meshBuffers[b].get();
        if (source == nullptr) {
            continue;
        }
        Ref<CMeshBuffer> mesh(new CMeshBuffer());
        mesh->streams = source->streams->clone();
        mesh->streams->addOffset(shift);
        mesh->indexBuffer = NewIndexBuffer();
        mesh->indexCount = source->indexCount;
        mesh->vertexOffset = source->vertexOffset;
        mesh->vertexCount = std::max(source->streams->getVertexCount(),
                                     RegionVertexCapacity(batch->vertexRegion, from.vertexStride));
        batch->meshBuffers[b] = mesh;
    }
    batch->objects = sets_->NewEmpty();
    VersionedTrie::AddRef(batch->objects);
    batch->committedObjects = batch->objects;
    VersionedTrie::AddRef(batch->committedObjects);
    return batch;
}

// Returns the key of an added or taken-back variant, or kNoKey if the batch is not loaded or no
// variant bit is free.
uint32_t CBatchStreamer::AddBatchVariant(uint32_t batchKey) {
    SStreamBatch* from = static_cast<SStreamBatch*>(VersionedTrie::Lookup(workingMap_, batchKey));
    if (from == nullptr) {
        return kNoKey;
    }
    uint8_t& status = *from->status;
    // With all three variant bits set there is no variant left: a fourth
    // would need bit 16 of a 16-bit key.
    if ((status & fmt::kStatusVariants) == fmt::kStatusVariants) {
        return kNoKey;
    }
    // Finds the lowest free bit. If variant 1 of index 5 is in use, v becomes 2 and the key is 5 |
    // (2 << 13) = 0x4005.
    uint8_t v = 1;
    while ((status & v) != 0) {
        v = static_cast<uint8_t>(v << 1);
    }
    status |= v;
    const uint32_t key = (batchKey & fmt::kBatchIndexMask) | (uint32_t(v) << fmt::kVariantShift);
    // The bit is cleared as soon as a variant empties, but the last commit may still show that
    // batch. It is reused with its regions instead of being built a second time under the same
    // key.
    if (TakeBackFromCommitted(key) != nullptr) {
        return key;
    }
    SStreamBatch* batch = MakeBatchFrom(*from, key);
    PublishWorking(trie_->Insert(workingMap_, key, batch));
    return key;
}

// Only for a batch without objects in either state: the region is given up and replaced, so ranges
// placed in it would be lost. The first page is read before the release because the shift is
// measured from it.
void CBatchStreamer::GrowVertexRegion(SStreamBatch* batch) {
    const uint32_t oldFirst = vertexPool_->GetRegion(batch->vertexRegion)->firstPage;
    vertexPool_->ReleaseRegion(batch->vertexRegion);
    batch->vertexRegion = vertexPool_->AllocateRegion(batch->vertexStride, true);
    const uint32_t newFirst = vertexPool_->GetRegion(batch->vertexRegion)->firstPage;
    const uint32_t shift = (newFirst - oldFirst) * vertexPool_->GetPageSize();
    // The drawn vertex range follows the region's size.
    const uint32_t capacity = RegionVertexCapacity(batch->vertexRegion, batch->vertexStride);
    for (const Ref<CMeshBuffer>& mesh : batch->meshBuffers) {
        if (mesh != nullptr) {
            mesh->streams->addOffset(shift);
            mesh->vertexCount = std::max(mesh->streams->getVertexCount(), capacity);
        }
    }
}

void CBatchStreamer::QueueBatchUnload(SStreamBatch* batch) {
    // fetch_or returns the flags from before, so only the first call queues the batch, and a batch
    // is never in the queue twice.
    if ((batch->flags.fetch_or(SStreamBatch::kQueuedForUnload) & SStreamBatch::kQueuedForUnload) ==
        0) {
        unloadQueue_.push_back(batch);
    }
}

// The material is moved to a list that ProcessQueues or FlushAll clears later, rather than dropped
// in the middle of an unload. The record goes last because its fields are needed for the releases.
void CBatchStreamer::DestroyBatch(SStreamBatch* batch) {
    vertexPool_->ReleaseRegion(batch->vertexRegion);
    indexPool_->ReleaseRegion(batch->indexRegion);
    if (batch->material != nullptr) {
        materialsToRelease_.push_back(std::move(batch->material));
    }
    sets_->Release(batch->objects);
    sets_->Release(batch->committedObjects);
    batchRecords_->Delete(batch);
}

void CBatchStreamer::UnloadBatch(SStreamBatch* batch, bool tellListener) {
    const uint32_t index = batch->key & fmt::kBatchIndexMask;
    // The listener gets the batch index without the variant bits, and hears of it while the batch
    // still exists.
    if (tellListener && objectUnloadedListener_ != nullptr) {
        objectUnloadedListener_->OnObjectUnloaded(index);
    }
    DestroyBatch(batch);
}

void CBatchStreamer::UnloadUnusedBatches() {
    if (!lock_.ReadLock(0xFFFFFFFFu)) {
        return;
    }
    // A commit has taken place since the last pass, so objects it dropped from the committed table
    // can now be freed. The exchange lets just one caller take on the work.
    if (releasePending_.exchange(false)) {
        RunDeferredReleases();
        dirty_ = true;
    }
    size_t kept = 0;
    for (size_t i = 0; i < unloadQueue_.size(); ++i) {
        SStreamBatch* batch = unloadQueue_[i];
        const uint8_t flags = batch->flags.load();
        // The batch is in use again, or was queued while it still had objects. It leaves the
        // queue, and its flag is cleared so that it can be queued again.
        if ((flags & SStreamBatch::kIdle) == 0) {
            batch->flags.fetch_and(uint8_t(~SStreamBatch::kQueuedForUnload));
            continue;
        }
        if (VersionedTrie::Lookup(committedMap_, batch->key) == batch ||
            VersionedTrie::Lookup(workingMap_, batch->key) == batch) {
            unloadQueue_[kept++] = batch;
            continue;
        }
        // The listener is told only when no batch of this index is in use. If the plain batch of
        // index 5 goes while variant 1 still has objects, the status byte is 1 and nothing is
        // said.
        UnloadBatch(batch, (*batch->status) == 0);
    }
    unloadQueue_.resize(kept);
    lock_.ReadUnlock();
}

// ---- objects ----

void CBatchStreamer::RebaseIndices(SStreamObject* object, const SStreamBatch* batch) {
    // Incoming indices count from 0 within the object, but its vertices may lie in several pieces
    // anywhere in the region. The table built here maps each run of local numbers to its place,
    // and the indices are then rewritten in the host copy. This must happen exactly once per
    // placed range, as a second pass would shift them again.
    const uint32_t stride = batch->vertexStride;
    const uint32_t base = vertexPool_->GetRegionStart(batch->vertexRegion) + fmt::kRegionDataOffset;
    // Reused from object to object: placing an object allocates nothing
    // besides pool blocks.
    std::vector<SPieceDelta>& table = rebaseTable_;
    table.clear();
    uint32_t local = 0;
    for (const RangePiece* p = object->vertexRange; p != nullptr; p = p->next) {
        const uint32_t count = p->DataBytes() / stride;
        if (count == 0) {
            continue;
        }
        // delta turns a local number into one counted from the region's base. With a stride of 32,
        // a first piece of 100 vertices at base + 320 starts at vertex 10 and gets delta 10. A
        // second piece at base + 6400 starts at vertex 200, while local is 100, so its delta is
        // 100 and index 120 becomes 220.
        const int32_t delta = int32_t((p->DataOffset() - base) / stride) - int32_t(local);
        table.push_back({local, local + count, delta});
        local += count;
    }
    if (table.empty()) {
        return;
    }
    const uint32_t vertexCount = local;
    uint8_t* host = indexPool_->GetHostCopy();
    // Remembers the entry used last, as neighbouring indices mostly fall into the same piece; the
    // table is searched only on a miss.
    const SPieceDelta* current = &table[0];
    for (const RangePiece* p = object->indexRange; p != nullptr; p = p->next) {
        uint8_t* at = host + p->DataOffset();
        const uint32_t count = p->DataBytes() / 2;
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t index;
            std::memcpy(&index, at + 2 * i, 2);
            uint32_t v = index;
            if (v >= vertexCount) {
                // An index past the object's vertices would draw another
                // object's geometry: it is pinned to the object's first vertex.
                v = 0;
            }
            if (v < current->first || v >= current->end) {
                // Finds the first entry whose end lies above v. There is always one, because v is
                // below vertexCount, which is the end of the last entry.
                const auto it = std::upper_bound(
                    table.begin(), table.end(), v,
                    [](uint32_t value, const SPieceDelta& e) { return value < e.end; });
                current = &*it;
            }
            const uint16_t rebased = static_cast<uint16_t>(int32_t(v) + current->delta);
            std::memcpy(at + 2 * i, &rebased, 2);
        }
    }
}

// The committed set holds its own reference, so drawing can go on with the old set after this one
// is released.
void CBatchStreamer::ReplaceObjectSet(SStreamBatch* batch, TrieNode* set) {
    if (set == batch->objects) {
        return;
    }
    VersionedTrie::AddRef(set);
    sets_->Release(batch->objects);
    batch->objects = set;
}

// Common last step for a newly placed object: it enters the batch's set and the working table,
// starts with a use count of 1, and listeners hear of it unless flag 1 is set.
void CBatchStreamer::MakeResident(SStreamObject* object, SStreamBatch* batch, int32_t objectIndex,
                                  uint32_t flags) {
    ReplaceObjectSet(batch, sets_->Insert(batch->objects, uint32_t(objectIndex), object));
    working_[objectIndex] = object;
    // Recorded so that the next commit can repeat just this change in the committed table.
    slotChanges_.QueueSet(uint32_t(objectIndex), object);
    ++batch->objectCount;
    batch->flags.fetch_or(SStreamBatch::kChanged);
    object->useCount = 1;
    changedFlags_.fetch_or(2);
    if ((flags & 1) == 0) {
        for (IStreamObjectListener* listener : listeners_) {
            listener->Acquire(objectIndex);
        }
    }
}

// Checks the index and takes the lock once for AddObjectTo, which indexes the tables unchecked and
// may call itself several times.
bool CBatchStreamer::AddObject(const SStreamObjectDescriptor& descriptor, const uint8_t* vertices,
                               const uint8_t* indices, uint32_t flags) {
    if (!ValidObjectIndex(descriptor.objectIndex)) {
        return false;
    }
    if (!lock_.ReadLock(0xFFFFFFFFu)) {
        return false;
    }
    const bool ok = AddObjectTo(descriptor, vertices, indices, flags, 0);
    lock_.ReadUnlock();
    return ok;
}

// Tries in turn: count an object that is already resident, bring back one that is still shown,
// place it in the named batch, move on to another variant, add a variant, or enlarge an empty
// batch. Flag 1 keeps listeners quiet and flag 2 skips the deferred releases; attempt is 1 after a
// batch was enlarged.
bool CBatchStreamer::AddObjectTo(const SStreamObjectDescriptor& d, const uint8_t* vertices,
                                 const uint8_t* indices, uint32_t flags, uint32_t attempt) {
    const int32_t index = d.objectIndex;
    if (SStreamObject* resident = working_[index]) {
        // Another user of a resident object only raises the count; the new descriptor and data are
        // not looked at.
        ++resident->useCount;
        return true;
    }
    if (releasePending_.exchange(false) && (flags & 2) == 0) {
        // Returns the space of objects that the last commit dropped before new space is asked for.
        RunDeferredReleases();
    }
    dirty_ = true;

    if (SStreamObject* shown = committed_[index]) {
        // Removed but not yet released: it comes back as it is.
        SStreamBatch* batch =
            static_cast<SStreamBatch*>(VersionedTrie::Lookup(workingMap_, shown->batchKey));
        if (batch == nullptr) {
            batch = TakeBackFromCommitted(shown->batchKey);
        }
        if (batch != nullptr) {
            // Cancels the pending release: RunDeferredReleases drops the entry when it finds this
            // flag cleared.
            shown->flags.fetch_and(uint8_t(~SStreamObject::kReleasePending));
            ReplaceObjectSet(batch, sets_->Insert(batch->objects, uint32_t(index), shown));
            working_[index] = shown;
            slotChanges_.QueueSet(uint32_t(index), shown);
            ++batch->objectCount;
            ++shown->useCount;
            return true;
        }
    }

    if (d.batchKey > 0xFFFF) {
        return false;
    }
    SStreamBatch* batch =
        static_cast<SStreamBatch*>(VersionedTrie::Lookup(workingMap_, d.batchKey));
    // Batches are not loaded on demand here; LoadBatch has to have succeeded for this key before.
    if (batch == nullptr) {
        return false;
    }
    const auto makeRecord = [&]() {
        SStreamObject* object = objectRecords_->New<SStreamObject>();
        object->extra = d.extra;
        object->flags = d.visible ? SStreamObject::kVisible : 0;
        object->vertexBytes[0] = object->vertexBytes[1] = d.vertexBytes;
        object->indexBytes[0] = object->indexBytes[1] = d.indexBytes;
        object->word = d.word;
        object->batchKey = static_cast<uint16_t>(d.batchKey);
        object->useCount = 0;
        object->box = BoxPool().New<aabbox3d<float>>(d.box[0], d.box[1], d.box[2], d.box[3],
                                                     d.box[4], d.box[5]);
        return object;
    };
    // An object without indices takes no pool space, yet it becomes resident with its box and
    // flags and can be found and counted like others.
    if (d.indexBytes == 0) {
        MakeResident(makeRecord(), batch, index, flags);
        return true;
    }

    RangePiece* indexRange = indexPool_->AllocateRange(batch->indexRegion, d.indexBytes, indices);
    RangePiece* vertexRange =
        indexRange != nullptr
            ? vertexPool_->AllocateRange(batch->vertexRegion, d.vertexBytes, vertices)
            : nullptr;
    if (vertexRange != nullptr) {
        SStreamObject* object = makeRecord();
        object->indexRange = indexRange;
        object->vertexRange = vertexRange;
        // Needs both ranges in place, since it reads where the vertices landed and rewrites the
        // indices accordingly.
        RebaseIndices(object, batch);
        IBuffer* back = buffers_[backBuffer_].get();
        if (back != nullptr && back->getUsage() != vertix::video::EBU_NONE) {
            // Only vertex bytes are queued. An entry points into the host copy instead of holding
            // the data, so the bytes are read when the commit writes them.
            for (const RangePiece* p = vertexRange; p != nullptr; p = p->next) {
                if (p->DataBytes() > 0) {
                    currentUploads_.push_back({index, p->DataOffset(), p->DataBytes(),
                                               vertexPool_->GetHostCopy() + p->DataOffset()});
                }
            }
        }
        MakeResident(object, batch, index, flags);
        return true;
    }
    // Reached when either pool had no room. Index space obtained without matching vertex space
    // must not stay taken.
    indexPool_->FreeRange(indexRange, true);

    if (batch->objectCount > 0) {
        // Another variant of the same batch index, from the object's own upward.
        const uint32_t own = d.batchKey >> fmt::kVariantShift;
        for (uint32_t v = 1; v <= 4; v <<= 1) {
            // Looks only at variants above the object's own that are in use: from variant 1 it
            // tries 2 and 4. Going upward only keeps two full variants from passing the object
            // back and forth.
            if (v <= own || (*batch->status & v) == 0) {
                continue;
            }
            const uint32_t key = (d.batchKey & fmt::kBatchIndexMask) | (v << fmt::kVariantShift);
            if (VersionedTrie::Contains(workingMap_, key)) {
                SStreamObjectDescriptor moved = d;
                moved.batchKey = key;
                return AddObjectTo(moved, vertices, indices, flags | 2, 0);
            }
        }
        const uint32_t key = AddBatchVariant(d.batchKey);
        if (key != kNoKey) {
            SStreamObjectDescriptor moved = d;
            moved.batchKey = key;
            return AddObjectTo(moved, vertices, indices, flags | 2, 0);
        }
        QueueBatchUnload(batch);
        return false;
    }
    // An empty batch whose region is too small grows once, but only when
    // the drawing no longer shows any of its objects: moving the streams
    // would otherwise shift what the frame draws.
    if (attempt == 0 && batch->committedObjectCount == 0) {
        GrowVertexRegion(batch);
        // Passing attempt 1 stops a second enlargement, so an object that still does not fit is
        // refused instead of looping.
        return AddObjectTo(d, vertices, indices, flags | 2, 1);
    }
    return false;
}

// Changes nothing but the count, by a negative amount too. Reaching 0 this way does not remove the
// object; that takes a call of RemoveObject.
bool CBatchStreamer::AddToObjectCounter(int32_t objectIndex, int32_t count) {
    SStreamObject* object = GetWorkingObject(objectIndex);
    if (object == nullptr) {
        return false;
    }
    object->useCount = static_cast<uint16_t>(object->useCount + count);
    return true;
}

// Frees the object for good, so neither table may point to it any more. Listeners are told before
// the record and its box go back to their pools.
void CBatchStreamer::ReleaseObject(SStreamObject* object, int32_t objectIndex, bool quiet) {
    vertexPool_->FreeRange(object->vertexRange, true);
    indexPool_->FreeRange(object->indexRange, true);
    object->vertexRange = nullptr;
    object->indexRange = nullptr;
    if (!quiet) {
        for (IStreamObjectListener* listener : listeners_) {
            listener->Release(objectIndex);
        }
    }
    object->flags.fetch_or(SStreamObject::kChanged);
    BoxPool().Delete(object->box);
    objectRecords_->Delete(object);
}

// Each entry has three possible outcomes: the object came back and the entry is dropped, the
// committed table still shows it and the entry stays, or it is freed.
void CBatchStreamer::RunDeferredReleases() {
    // Compacted in place: the list lives as long as the streamer.
    size_t kept = 0;
    for (size_t i = 0; i < deferredReleases_.size(); ++i) {
        const SDeferredRelease entry = deferredReleases_[i];
        SStreamObject* object = entry.object;
        // Clearing kReleaseDeferred here matters: with the flag left set, a later removal would
        // believe the object is still listed and would never list it again.
        if ((object->flags.load() & SStreamObject::kReleasePending) == 0) {
            object->flags.fetch_and(uint8_t(~SStreamObject::kReleaseDeferred));
        } else if (committed_[entry.objectIndex] == object) {
            deferredReleases_[kept++] = entry;
        } else {
            ReleaseObject(object, entry.objectIndex, entry.quiet);
        }
    }
    deferredReleases_.resize(kept);
}

// In flags, 1 keeps listeners quiet and 2 skips the deferred releases.
void CBatchStreamer::RemoveObject(int32_t objectIndex, uint32_t flags) {
    SStreamObject* object = GetWorkingObject(objectIndex);
    if (object == nullptr) {
        return;
    }
    // Other users remain, so only the count drops; a count of 1 or 0 leads to the real removal.
    if (object->useCount > 1) {
        --object->useCount;
        return;
    }
    if (!lock_.ReadLock(0xFFFFFFFFu)) {
        return;
    }
    object->useCount = 0;
    if (releasePending_.exchange(false) && (flags & 2) == 0) {
        RunDeferredReleases();
    }
    dirty_ = true;
    working_[objectIndex] = nullptr;
    slotChanges_.QueueClear(uint32_t(objectIndex));
    changedFlags_.fetch_or(2);
    SStreamBatch* batch =
        static_cast<SStreamBatch*>(VersionedTrie::Lookup(workingMap_, object->batchKey));
    if (batch != nullptr) {
        ReplaceObjectSet(batch, sets_->Remove(batch->objects, uint32_t(objectIndex)));
        batch->flags.fetch_or(SStreamBatch::kChanged);
        // With its last object the batch gives up its status bit and leaves the working map at
        // once. Its memory stays until UnloadUnusedBatches finds it in neither map, because the
        // committed map may still draw from it.
        if (batch->objectCount > 0 && --batch->objectCount == 0) {
            const uint32_t variant = uint32_t(object->batchKey) >> fmt::kVariantShift;
            *batch->status &= static_cast<uint8_t>(~(variant == 0 ? fmt::kStatusPlain : variant));
            batch->flags.fetch_or(SStreamBatch::kIdle);
            QueueBatchUnload(batch);
            PublishWorking(trie_->Remove(workingMap_, object->batchKey));
        }
    }
    const uint8_t objectFlags = object->flags.load();
    // Freed at once only if drawing does not show it and no list entry refers to it. An entry left
    // from an earlier removal still holds the pointer and would otherwise be followed after the
    // record is gone.
    if (committed_[objectIndex] == object || (objectFlags & SStreamObject::kReleaseDeferred) != 0) {
        object->flags.fetch_or(SStreamObject::kReleasePending);
        if ((objectFlags & SStreamObject::kReleaseDeferred) == 0) {
            object->flags.fetch_or(SStreamObject::kReleaseDeferred);
            deferredReleases_.push_back({object, batch, objectIndex, (flags & 1) != 0});
        }
    } else {
        ReleaseObject(object, objectIndex, (flags & 1) != 0);
    }
    lock_.ReadUnlock();
}

void CBatchStreamer::ProcessQueues() {
    std::deque<SQueued> visibility;
    std::deque<SQueued> removals;
    {
        // The queues are swapped out so that the spin lock is held only briefly, and other threads
        // can go on queueing while the entries are worked off.
        kqf::ScopedLock<kqf::SpinLock> hold(queueLock_);
        visibility.swap(visibilityQueue_);
        removals.swap(removalQueue_);
    }
    for (const SQueued& q : visibility) {
        SetObjectVisible(q.objectIndex, q.value != 0);
    }
    for (const SQueued& q : removals) {
        RemoveObject(q.objectIndex, q.value);
    }
    // Comes after the removals so that batches they emptied are already in the queue. The
    // materials of unloaded batches are let go last, when the read lock has been given back.
    UnloadUnusedBatches();
    materialsToRelease_.clear();
}

// ---- the main thread's commit ----

void CBatchStreamer::WriteUpload(const SUpload& upload, uint8_t* mapped, IBuffer* target) {
    // The object may have been removed after its upload was queued. Its pool space may then belong
    // to another object, which queues its own upload.
    if (!ValidObjectIndex(upload.objectIndex) || working_[upload.objectIndex] == nullptr) {
        return;
    }
    if (mapped != nullptr) {
        std::memcpy(mapped + upload.offset, upload.source, upload.length);
    } else {
        target->setSubData(upload.offset, upload.length, upload.source, 0, 0);
    }
}

// Works in two ways. With a change to show, it writes the queued uploads, swaps the buffers and
// publishes the working state. Otherwise it uses the call to bring the back buffer up to date bit
// by bit.
void CBatchStreamer::CommitUploads() {
    IBuffer* back = buffers_[backBuffer_].get();
    const bool writable = back != nullptr && back->getUsage() != vertix::video::EBU_NONE;
    // A new swap waits until the releases allowed by the last one have run, which is what clears
    // releasePending_.
    const bool swapDue = dirty_.load() && !releasePending_.load();
    // Mapping is used when useMapping_ is set, as FlushAll does for its commit. A null result
    // makes WriteUpload send each piece with setSubData instead.
    const auto mapBack = [&]() -> uint8_t* {
        if (!writable || !useMapping_) {
            return nullptr;
        }
        return static_cast<uint8_t*>(back->map(vertix::video::EBMA_WRITE, 0, back->getSize(), 0));
    };
    if (!swapDue) {
        // If the lock is not granted, nothing has changed yet and the next call tries again.
        if (previousUploads_.empty() || !lock_.WriteLock(0)) {
            return;
        }
        uint8_t* mapped = mapBack();
        // 600 waiting uploads are spread over three calls, as 249, 249 and 102. Without a writable
        // buffer the entries are simply dropped.
        for (size_t n = 0; n < kUploadsPerPartialCommit && !previousUploads_.empty(); ++n) {
            if (writable) {
                WriteUpload(previousUploads_.front(), mapped, back);
            }
            previousUploads_.pop_front();
        }
        if (mapped != nullptr) {
            back->unmap();
        }
        lock_.WriteUnlock();
        return;
    }
    if (!lock_.WriteLock(0)) {
        return;
    }
    uint8_t* mapped = mapBack();
    if (writable) {
        // With two buffers each upload has to be written twice. One that went to buffer 1 in the
        // last swap is still missing in buffer 0, which is the back buffer now; whatever the
        // partial commits have not caught up on is written here before it is shown.
        for (const SUpload& u : previousUploads_) {
            WriteUpload(u, mapped, back);
        }
        for (const SUpload& u : currentUploads_) {
            WriteUpload(u, mapped, back);
        }
    }
    if (mapped != nullptr) {
        back->unmap();
    }
    // What the new front buffer has, the new back buffer still lacks.
    previousUploads_.assign(currentUploads_.begin(), currentUploads_.end());
    currentUploads_.clear();
    if (doubleBuffering_) {
        std::swap(frontBuffer_, backBuffer_);
    }
    // From here both maps name the same root, until the next insert or removal gives the working
    // side a new one.
    VersionedTrie::AddRef(workingMap_);
    trie_->Release(committedMap_);
    committedMap_ = workingMap_;
    if (!committed_.empty()) {
        // Repeats only the slots changed since the last swap, which spares copying the whole
        // table.
        slotChanges_.Commit(committed_.data(), committed_.size(), committedCount_);
    } else {
        slotChanges_.Clear();
    }
    VersionedTrie::Iterator it(committedMap_);
    uint32_t key;
    void* value;
    while (it.Next(key, value)) {
        SStreamBatch* batch = static_cast<SStreamBatch*>(value);
        // Each batch catches up with its working object set. committedObjectCount is also what
        // AddObjectTo checks before it enlarges a region, so it has to follow in the same locked
        // step.
        if (batch->committedObjects != batch->objects) {
            VersionedTrie::AddRef(batch->objects);
            sets_->Release(batch->committedObjects);
            batch->committedObjects = batch->objects;
        }
        batch->committedObjectCount = batch->objectCount;
    }
    // The objects removed before this swap are no longer shown, so the next add, removal or unload
    // pass may free them.
    releasePending_ = true;
    dirty_ = false;
    lock_.WriteUnlock();
}

// ---- flushing ----

void CBatchStreamer::Flush(int32_t mode) {
    // A mode other than 0 frees the objects without telling the object listeners.
    FlushAll(mode != 0);
}

// Drops all batches and objects and returns to empty maps and pools, so batches have to be loaded
// again afterwards. No lock is held after the commit, so no update may be running.
void CBatchStreamer::FlushAll(bool quiet) {
    useMapping_ = true;
    // Together with the cleared releasePending_ this selects the full swap in CommitUploads.
    dirty_ = true;
    releasePending_ = false;
    CommitUploads();

    // The committed side is emptied first, so that no object counts as shown while it is freed
    // below.
    trie_->Release(committedMap_);
    committedMap_ = trie_->NewEmpty();
    VersionedTrie::AddRef(committedMap_);
    std::fill(committed_.begin(), committed_.end(), nullptr);
    committedCount_ = 0;

    for (const SDeferredRelease& entry : deferredReleases_) {
        // An object that came back is still in the working table and is freed by the next loop;
        // releasing it here as well would free it twice.
        if ((entry.object->flags.load() & SStreamObject::kReleasePending) != 0) {
            ReleaseObject(entry.object, entry.objectIndex, quiet);
        }
    }
    deferredReleases_.clear();
    for (uint32_t i = 0; i < objectTableSize_; ++i) {
        if (SStreamObject* object = working_[i]) {
            working_[i] = nullptr;
            ReleaseObject(object, int32_t(i), quiet);
        }
    }

    for (SStreamBatch* batch : unloadQueue_) {
        // Takes only batches that the working map no longer holds. The others are destroyed by the
        // walk over that map, so none is destroyed twice.
        if ((batch->flags.load() & SStreamBatch::kIdle) != 0 &&
            VersionedTrie::Lookup(workingMap_, batch->key) != batch) {
            UnloadBatch(batch, true);
        }
    }
    unloadQueue_.clear();
    {
        VersionedTrie::Iterator it(workingMap_);
        uint32_t key;
        void* value;
        while (it.Next(key, value)) {
            UnloadBatch(static_cast<SStreamBatch*>(value), true);
        }
    }

    // Released only after the walk, because the iterator needs the nodes while the batches are
    // being destroyed.
    trie_->Release(workingMap_);
    std::memset(status_.get(), 0, fmt::kStatusBytes);
    {
        kqf::ScopedLock<kqf::SpinLock> hold(queueLock_);
        visibilityQueue_.clear();
        removalQueue_.clear();
    }
    materialsToRelease_.clear();
    workingMap_ = committedMap_;
    VersionedTrie::AddRef(workingMap_);
    slotChanges_.Clear();
    // Queued uploads point into the pools' host memory, which is about to be handed out afresh.
    currentUploads_.clear();
    previousUploads_.clear();
    // The pools are reset last, after the objects and batches have given back their ranges and
    // regions.
    vertexPool_->Reset();
    indexPool_->Reset();
    useMapping_ = false;
    changedFlags_.fetch_or(3);
}
