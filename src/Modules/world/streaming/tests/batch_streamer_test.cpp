/*
 * Each case builds its input in memory, drives one streamer and compares its working state, its
 * committed state and its pool memory after the calls. Loading a batch and adding or removing
 * objects changes the working side, and CommitUploads turns that into what the frame draws. A
 * removed object therefore keeps its memory until a later commit, which is why many cases commit,
 * remove and commit again. The closing cases leave the streamer aside and compare the file
 * writers' output with bytes typed by hand.
 */
#include "streaming/batch_streamer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "streaming_fixture.h"

namespace {

using namespace streaming_test;
using vertix::Ref;

// One object serves both listener interfaces. The maps count calls per object index, so a doubled
// or missing call shows up as a wrong number, and reading an index that was never reported gives
// 0.
class CountingListener : public IStreamObjectListener, public IBatchEventListener {
public:
    void Acquire(int32_t index) override { ++acquired[index]; }
    void Release(int32_t index) override { ++released[index]; }
    void OnBatchLoaded(uint32_t index, vertix::video::CMaterial*) override {
        loaded.push_back(index);
    }
    void OnObjectUnloaded(uint32_t index) override { unloaded.push_back(index); }
    std::map<int32_t, int> acquired;
    std::map<int32_t, int> released;
    // Kept as a sequence and not as a count, so that a test can compare the order in which batches
    // were reported.
    std::vector<uint32_t> loaded;
    std::vector<uint32_t> unloaded;
};

// Returns null on refusal and leaves the reason in error, so callers print error when they assert
// on the result.
Ref<CBatchStreamer> Build(const std::vector<uint8_t>& streamInfo,
                          const std::vector<uint8_t>& batchInfo, std::string* error) {
    Ref<vertix::io::IReadFile> s = vertix::io::createMemoryReadFile(
        streamInfo.data(), int64_t(streamInfo.size()), "stream_info.bin", false);
    Ref<vertix::io::IReadFile> b = vertix::io::createMemoryReadFile(
        batchInfo.data(), int64_t(batchInfo.size()), "batch_info.bin", false);
    SBatchStreamerSetup setup;
    // The setup is filled from s and b through get(), so both handles have to stay in scope until
    // Create has returned.
    setup.streamInfo = s.get();
    setup.batchInfo = b.get();
    setup.vertexBlockCount = 8;
    setup.indexBlockCount = 8;
    return CBatchStreamer::Create(setup, error);
}

TEST(BatchStreamer, StreamInfoIsReadOrRefused) {
    const LevelFiles level = MakeLevel(3, 512);
    std::string error;
    Ref<CBatchStreamer> s = Build(level.streamInfo, level.batchInfo, &error);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_EQ(s->GetBatchCount(), 3u);
    EXPECT_EQ(s->GetScratchSize(), 512u);
    // The world box grows by 1000 on every side.
    EXPECT_FLOAT_EQ(s->GetBoundingBox().minEdge.x, -1100.0f);
    // The level's own box must reach from x = -100 to z = 50 for these two checks: -100 - 1000 =
    // -1100 and 50 + 1000 = 1050.
    EXPECT_FLOAT_EQ(s->GetBoundingBox().maxEdge.z, 1050.0f);

    // The field ok tells whether Create should return a streamer. The field batches is compared
    // only when one was returned.
    struct Case {
        const char* what;
        size_t truncate;
        uint32_t scratch;
        uint32_t recordSize;
        bool ok;
        uint32_t batches;
    };
    // The header is 32 bytes, so 31 is one byte short. A record size of 1 << 20 is below the cap
    // but larger than the batch file, so no whole record fits: that gives a streamer with 0
    // batches, not a refusal.
    const Case cases[] = {
        {"short file", 31, 512, 0, false, 0},
        {"record size 0: no batches", 32, 512, 0, true, 0},
        {"scratch past the cap", 32, 0x7FFFFFFF, 0, false, 0},
        {"record size past the cap", 32, 512, 0xFFFFFFF0u, false, 0},
        {"record size past the file", 32, 512, 1 << 20, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> info = level.streamInfo;
        // Six box floats fill bytes 0 to 23, then come the scratch size at 24 and the record size
        // at 28. Both are patched before the resize, because with 31 bytes left the write at 28
        // would run past the end of the vector.
        std::memcpy(&info[24], &c.scratch, 4);
        std::memcpy(&info[28], &c.recordSize, 4);
        info.resize(c.truncate);
        Ref<CBatchStreamer> t = Build(info, level.batchInfo, &error);
        EXPECT_EQ(t != nullptr, c.ok) << c.what;
        if (t != nullptr) {
            EXPECT_EQ(t->GetBatchCount(), c.batches) << c.what;
        }
    }
}

TEST(BatchStreamer, BatchIndicesWithoutAStatusByteAreRefused) {
    LevelFiles level = MakeLevel(8190);
    // The batch file is a 4-byte head followed by records of equal size, so the record size
    // follows from the file size and the 8190 records.
    const uint32_t recordSize = uint32_t((level.batchInfo.size() - 4) / 8190);
    // Two more records than the status array covers.
    level.batchInfo.insert(level.batchInfo.end(), level.batchInfo.begin() + 4,
                           level.batchInfo.begin() + 4 + 2 * recordSize);
    std::string error;
    Ref<CBatchStreamer> s = Build(level.streamInfo, level.batchInfo, &error);
    ASSERT_NE(s, nullptr) << error;
    // The file now holds 8192 records, yet the count stops at 8190. Batch 8189 is thus the last
    // that loads, and the two records behind it are refused although their bytes exist.
    EXPECT_EQ(s->GetBatchCount(), 8190u);
    EXPECT_TRUE(s->LoadBatch(8189));
    EXPECT_FALSE(s->LoadBatch(8190));
    EXPECT_FALSE(s->LoadBatch(8191));
    // The low 16 bits still say 8189, a batch that loads. The key must be refused for its bit 16
    // and not cut down to 16 bits first.
    EXPECT_FALSE(s->LoadBatch(8189 | (1u << 16)));
}

TEST(BatchStreamer, IndicesAreRebasedOntoTheBatchsVertices) {
    StreamerFixture f;
    ASSERT_NE(f.streamer, nullptr) << f.error;
    ASSERT_TRUE(f.streamer->LoadBatch(1));
    // 150 vertices: more than one 1 KiB page, so the vertices land in
    // several pieces.
    ASSERT_TRUE(f.Add(0, 1, 3));
    // Object 0 already occupies part of the region, so object 7 need not begin at the batch's
    // first vertex and its indices have to be shifted to its real place.
    ASSERT_TRUE(f.Add(7, 1, 150));
    f.streamer->CommitUploads();
    const SStreamObject* object = f.streamer->GetCommittedObject(7);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->vertexRange->next, nullptr) << "the fixture should span pieces";
    const SStreamBatch* batch = f.streamer->FindCommittedBatch(1);
    // A batch's vertices begin 16 bytes into its region, and a rebased index counts strides from
    // there, not from the region's start.
    const uint32_t base = f.streamer->GetVertexPool().GetRegionStart(batch->vertexRegion) + 16;
    const uint8_t* vertices = f.streamer->GetVertexPool().GetHostCopy();
    // Each Add appends its source geometry, so the last entry belongs to object 7.
    const Geometry& g = f.geometry.back();
    size_t k = 0;
    // The indices may be split over several pieces too. The counter k runs on across the pieces,
    // so their order in the chain must be the order of the source indices, at 2 bytes each.
    for (const RangePiece* p = object->indexRange; p != nullptr; p = p->next) {
        for (uint32_t i = 0; i < p->DataBytes() / 2; ++i, ++k) {
            uint16_t rebased;
            std::memcpy(&rebased, f.streamer->GetIndexHost() + p->DataOffset() + 2 * i, 2);
            // The rebased index names the batch vertex that holds the
            // object's own vertex.
            ASSERT_EQ(0, std::memcmp(vertices + base + size_t(rebased) * kStride,
                                     &g.vertices[size_t(g.indices[k]) * kStride], kStride))
                << "index " << k;
        }
    }
    // Shows that the chain holds each source index and nothing more. Without it, an empty or
    // shortened chain would pass the loop above.
    EXPECT_EQ(k, g.indices.size());
    SStreamDrawInfo info;
    ASSERT_TRUE(f.streamer->GetObjectDrawInfo(7, info));
    EXPECT_EQ(info.indexCount[0], g.indices.size());
    EXPECT_EQ(info.vertexCount[0], 150u);
    EXPECT_TRUE(info.visible);
}

// A second add of the same index raises the use count instead of making a second object, so
// Acquire is heard once and two removals are needed to end it.
TEST(BatchStreamer, AnObjectAddedTwiceStaysUntilRemovedTwice) {
    StreamerFixture f;
    CountingListener listener;
    f.streamer->AddListener(&listener);
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    ASSERT_TRUE(f.Add(3, 0, 4));
    ASSERT_TRUE(f.Add(3, 0, 4));
    EXPECT_EQ(f.streamer->GetWorkingObject(3)->useCount, 2);
    f.streamer->RemoveObject(3, 0);
    EXPECT_TRUE(f.streamer->HasObject(3));
    f.streamer->RemoveObject(3, 0);
    EXPECT_FALSE(f.streamer->HasObject(3));
    EXPECT_EQ(listener.acquired[3], 1);
    // Never committed: released at once.
    EXPECT_EQ(listener.released[3], 1);
    // With no commit in between, no frame can be drawing the object, so its vertex memory returns
    // to the pool at the last removal.
    EXPECT_EQ(f.streamer->GetVertexPool().GetLivePieceCount(), 0);
}

TEST(BatchStreamer, ARemovedObjectStaysDrawnUntilTheNextCommit) {
    StreamerFixture f;
    CountingListener listener;
    f.streamer->AddListener(&listener);
    f.streamer->SetObjectUnloadedListener(&listener);
    ASSERT_TRUE(f.streamer->LoadBatch(2));
    ASSERT_TRUE(f.Add(5, 2, 8));
    f.streamer->CommitUploads();
    ASSERT_NE(f.streamer->GetCommittedObject(5), nullptr);
    EXPECT_EQ(f.streamer->GetBatchObjectCount(2), 1u);

    // The removal reaches only the working side. The committed object, its release call and its
    // pool pieces must wait, because the frame may still read that memory.
    f.streamer->RemoveObject(5, 0);
    EXPECT_FALSE(f.streamer->HasObject(5));
    EXPECT_NE(f.streamer->GetCommittedObject(5), nullptr);
    // This count still follows the committed side: it stays at 1 although the batch has already
    // left the working map.
    EXPECT_EQ(f.streamer->GetBatchObjectCount(2), 1u);
    EXPECT_EQ(listener.released[5], 0);
    EXPECT_GT(f.streamer->GetVertexPool().GetLivePieceCount(), 0);
    // The emptied batch left the working map but is still drawn.
    EXPECT_EQ(f.streamer->FindWorkingBatch(2), nullptr);
    EXPECT_NE(f.streamer->FindCommittedBatch(2), nullptr);

    // The second commit publishes the removal. The object is gone from the committed side at once,
    // while the release, the freed memory and the cleared status byte are checked only after
    // UnloadUnusedBatches.
    f.streamer->CommitUploads();
    EXPECT_EQ(f.streamer->GetCommittedObject(5), nullptr);
    EXPECT_EQ(f.streamer->GetLoadedBatchCount(), 0u);
    f.streamer->UnloadUnusedBatches();
    EXPECT_EQ(listener.released[5], 1);
    EXPECT_EQ(f.streamer->GetVertexPool().GetLivePieceCount(), 0);
    EXPECT_EQ(f.streamer->GetStatusByte(2), 0);
    // Compares the whole vector, so a second unload report for batch 2 would fail as well.
    EXPECT_EQ(listener.unloaded, std::vector<uint32_t>{2});
}

// A removed object that is still committed is taken back by the next add: the same address
// returns, with a use count of 1 and not 2.
TEST(BatchStreamer, AnObjectReaddedBeforeTheCommitKeepsItsMemory) {
    StreamerFixture f;
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    ASSERT_TRUE(f.Add(9, 0, 8));
    f.streamer->CommitUploads();
    const SStreamObject* before = f.streamer->GetCommittedObject(9);
    f.streamer->RemoveObject(9, 0);
    ASSERT_TRUE(f.Add(9, 0, 8));
    EXPECT_EQ(f.streamer->GetWorkingObject(9), before);
    f.streamer->CommitUploads();
    // A release left over from the removal would take effect by this point, so the checks after it
    // prove that the add cancelled it.
    f.streamer->UnloadUnusedBatches();
    EXPECT_EQ(f.streamer->GetCommittedObject(9), before);
    EXPECT_EQ(f.streamer->GetWorkingObject(9)->useCount, 1);
}

TEST(BatchStreamer, ObjectsWithoutIndicesTakeNoPoolMemory) {
    StreamerFixture f;
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    Geometry g(4, 4);
    SStreamObjectDescriptor d = g.Describe(4, 0);
    // With zero index bytes the object is only recorded: it counts as present, and neither pool
    // hands out a piece, although vertex data is passed in. The index pointer may be null in this
    // case.
    d.indexBytes = 0;
    ASSERT_TRUE(f.streamer->AddObject(d, g.vertices.data(), nullptr, 0));
    EXPECT_TRUE(f.streamer->HasObject(4));
    EXPECT_EQ(f.streamer->GetVertexPool().GetLivePieceCount(), 0);
    EXPECT_EQ(f.streamer->GetIndexPool().GetLivePieceCount(), 0);
    // An unloaded batch takes nothing.
    EXPECT_FALSE(f.streamer->AddObject(g.Describe(5, 3), g.vertices.data(), g.IndexBytes(), 0));
}

// A key holds the batch index in its low 13 bits and one variant bit above them: 1 << 13 = 8192, 2
// << 13 = 16384 and 4 << 13 = 32768. The next bit would give 65536, which no longer fits 16 bits.
TEST(BatchStreamer, FullBatchesSpillIntoVariantsUntilAllThreeAreUsed) {
    Options o;
    o.batches = 1;
    o.vertexPages = 4096;
    o.indexPages = 8192;
    o.objects = 8192;
    StreamerFixture f(o);
    ASSERT_NE(f.streamer, nullptr) << f.error;
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    std::map<uint32_t, int> perKey;
    int32_t n = 0;
    // 60 vertices fill most of a page: each region holds about one object
    // per page.
    while (n < 8000 && f.Add(n, 0, 60)) {
        ++perKey[f.streamer->GetWorkingObject(n)->batchKey];
        ++n;
    }
    // Makes sure that the loop ended because an add was refused and not because it reached its
    // limit of 8000. Only then are the batch and its variants really full.
    ASSERT_LT(n, 8000);
    EXPECT_EQ(perKey.size(), 4u);
    for (uint32_t key : {0u, 1u << 13, 2u << 13, 4u << 13}) {
        EXPECT_GT(perKey[key], 100) << key;
    }
    // All four bits are set while the plain batch and its three variants exist. After the plain
    // batch is emptied further down the byte reads 0x07, so bit 3 stands for the plain batch and
    // bits 0 to 2 for the variants.
    EXPECT_EQ(f.streamer->GetStatusByte(0), 0x0F);
    // The result 0xFFFFFFFF means that no variant could be added. The call takes the key of a
    // variant here, not the plain key.
    EXPECT_EQ(f.streamer->AddBatchVariant(1u << 13), 0xFFFFFFFFu);

    // Emptying the plain batch leaves the three variants: still no fourth,
    // whose key would not fit 16 bits.
    for (int32_t i = 0; i < n; ++i) {
        // Each index below n was added with success and is visited once, so its working object
        // exists when its key is read.
        if (f.streamer->GetWorkingObject(i)->batchKey == 0) {
            f.streamer->RemoveObject(i, 0);
        }
    }
    EXPECT_EQ(f.streamer->GetStatusByte(0), 0x07);
    EXPECT_EQ(f.streamer->AddBatchVariant(1u << 13), 0xFFFFFFFFu);
    EXPECT_EQ(f.streamer->AddBatchVariant(4u << 13), 0xFFFFFFFFu);
}

// Each of the 300 objects counts as one pending upload. The first commit swaps the buffers, and
// the two that follow bring the old front buffer up to date: 300 - 249 = 51, then 0.
TEST(BatchStreamer, PartialCommitsWriteAtMost249Uploads) {
    StreamerFixture f;
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    for (int32_t i = 0; i < 300; ++i) {
        ASSERT_TRUE(f.Add(i, 0, 3)) << i;
    }
    EXPECT_EQ(f.streamer->GetFrontBuffer(), 0u);
    f.streamer->CommitUploads();
    // The swap wrote everything into B, which is now drawn; A still lacks it.
    EXPECT_EQ(f.streamer->GetFrontBuffer(), 1u);
    // Object 299 was added last, so it is a good probe for whether a buffer has received the whole
    // set.
    const SStreamObject* object = f.streamer->GetCommittedObject(299);
    const uint32_t at = object->vertexRange->DataOffset();
    const uint8_t* host = f.streamer->GetVertexPool().GetHostCopy();
    EXPECT_EQ(0, std::memcmp(&f.memory[1][at], host + at, 3 * kStride));
    EXPECT_NE(0, std::memcmp(&f.memory[0][at], host + at, 3 * kStride));
    // Still 300 after the swap, because the same uploads are now owed to the other buffer.
    EXPECT_EQ(f.streamer->GetPendingUploadCount(), 300u);
    f.streamer->CommitUploads();
    EXPECT_EQ(f.streamer->GetPendingUploadCount(), 51u);
    f.streamer->CommitUploads();
    EXPECT_EQ(f.streamer->GetPendingUploadCount(), 0u);
    EXPECT_EQ(0, std::memcmp(&f.memory[0][at], host + at, 3 * kStride));
    // Catching up does not swap again. With nothing new to publish, B stays the drawn buffer.
    EXPECT_EQ(f.streamer->GetFrontBuffer(), 1u);
}

// With no GPU usage set, adding an object queues no upload, but the commit must still move it to
// the committed side and count it in its batch.
TEST(BatchStreamer, ABackBufferWithoutGpuStorageGetsNoUploads) {
    Options o;
    o.usage = vertix::video::EBU_NONE;
    StreamerFixture f(o);
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    ASSERT_TRUE(f.Add(1, 0, 6));
    EXPECT_EQ(f.streamer->GetPendingUploadCount(), 0u);
    f.streamer->CommitUploads();
    EXPECT_NE(f.streamer->GetCommittedObject(1), nullptr);
    EXPECT_EQ(f.streamer->GetBatchObjectCount(0), 1u);
}

TEST(BatchStreamer, QueuedVisibilityAndRemovalsApplyInOrder) {
    StreamerFixture f;
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    ASSERT_TRUE(f.Add(1, 0, 6));
    ASSERT_TRUE(f.Add(2, 0, 6));
    // Queued calls change nothing until ProcessQueues, which is why object 1 is still present
    // after its removal was queued. Object 2 is only hidden: it stays in the working map without
    // its visible flag.
    f.streamer->QueueVisibility(1, 0);
    f.streamer->QueueVisibility(1, 1);
    f.streamer->QueueVisibility(2, 0);
    f.streamer->QueueRemoval(1, 1);
    EXPECT_TRUE(f.streamer->HasObject(1));
    f.streamer->ProcessQueues();
    EXPECT_FALSE(f.streamer->HasObject(1));
    EXPECT_EQ(f.streamer->GetWorkingObject(2)->flags & SStreamObject::kVisible, 0);
}

TEST(BatchStreamer, FlushEmptiesEverythingAndTellsTheListeners) {
    StreamerFixture f;
    CountingListener listener;
    f.streamer->AddListener(&listener);
    f.streamer->SetObjectUnloadedListener(&listener);
    f.streamer->SetBatchLoadedListener(&listener);
    f.streamer->LoadAllBatches();
    EXPECT_EQ(listener.loaded, (std::vector<uint32_t>{0, 1, 2, 3}));
    // Batches that are already loaded are not reported again, so the list keeps its four entries.
    f.streamer->LoadAllBatches();
    EXPECT_EQ(listener.loaded.size(), 4u);
    ASSERT_TRUE(f.Add(1, 0, 6));
    ASSERT_TRUE(f.Add(2, 3, 6));
    f.streamer->CommitUploads();
    // Leaves object 2 on the committed side only, while object 1 is on both. Flush has to find
    // both kinds and release each of them once.
    f.streamer->RemoveObject(2, 0);
    f.streamer->Flush(0);
    EXPECT_EQ(listener.released[1], 1);
    EXPECT_EQ(listener.released[2], 1);
    // Batches 1 and 2 never held an object but were loaded, so they are reported too.
    EXPECT_EQ(listener.unloaded.size(), 4u);
    EXPECT_EQ(f.streamer->GetLoadedBatchCount(), 0u);
    EXPECT_EQ(f.streamer->GetCommittedObject(1), nullptr);
    EXPECT_EQ(f.streamer->GetVertexPool().GetLivePieceCount(), 0);
    EXPECT_EQ(f.streamer->GetStatusByte(0), 0);
    // Usable again afterwards.
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    EXPECT_TRUE(f.Add(1, 0, 6));
}

}  // namespace

namespace {

// The key must name a batch in the working map, so call this after LoadBatch. The end page is
// exclusive: pages 10 to 15 with end 16 count as 6.
uint32_t RegionPages(CBatchStreamer& s, uint32_t key) {
    const SStreamBatch* batch = s.FindWorkingBatch(key);
    const PoolRegion* r = s.GetVertexPool().GetRegion(batch->vertexRegion);
    return r->endPage - r->firstPage;
}

// 2048 vertex pages leave room for a region of 1023 pages, the size that the growth test expects.
Options BigPools() {
    Options o;
    o.batches = 2;
    o.vertexPages = 2048;
    o.indexPages = 4096;
    return o;
}

TEST(BatchStreamer, AnEmptyBatchGrowsItsRegionForALargeObject) {
    StreamerFixture f(BigPools());
    ASSERT_NE(f.streamer, nullptr) << f.error;
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    // A normal region is 511 to 1022 pages; 62000 vertices pass the quick
    // refusal (984 sure bytes a page) only from 1008 pages on.
    const uint32_t before = RegionPages(*f.streamer, 0);
    ASSERT_LT(before, 1008u) << "the fixture's seed should give a short region";
    // 62000 vertices of 16 bytes are 992000 bytes, which fit the 1023 * 1024 = 1047552 bytes of
    // the grown region.
    ASSERT_TRUE(f.Add(1, 0, 62000));
    EXPECT_EQ(RegionPages(*f.streamer, 0), 1023u);
    // The streams follow the region.
    const SStreamBatch* batch = f.streamer->FindWorkingBatch(0);
    EXPECT_EQ(batch->meshBuffers[0]->streams->begin()->offset,
              f.streamer->GetVertexPool().GetRegionStart(batch->vertexRegion) + 16);
    // ... and so does the vertex range the frame draws: 1023 pages of 1 KiB.
    EXPECT_EQ(batch->meshBuffers[1]->vertexCount, (1023u * 1024 - 16) / 16);
}

TEST(BatchStreamer, ABatchStillDrawnDoesNotMoveItsRegion) {
    StreamerFixture f(BigPools());
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    ASSERT_TRUE(f.Add(1, 0, 3));
    f.streamer->CommitUploads();
    // The batch loses its last object and leaves the working map but stays committed. Loading it
    // again gives a working batch whose region the frame is still reading.
    f.streamer->RemoveObject(1, 0);
    // Back into the working map while the frame still draws its object.
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    const uint32_t pages = RegionPages(*f.streamer, 0);
    ASSERT_LT(pages, 1008u) << "only a grown region would hold the object";
    const uint32_t offset =
        f.streamer->FindWorkingBatch(0)->meshBuffers[1]->streams->begin()->offset;
    // Growing would move the region and with it the stream offsets in use by the frame, so the add
    // is refused. Region size, committed offset and object list must all look as they did before
    // the call.
    EXPECT_FALSE(f.Add(2, 0, 62000));
    EXPECT_EQ(RegionPages(*f.streamer, 0), pages);
    EXPECT_EQ(f.streamer->FindCommittedBatch(0)->meshBuffers[1]->streams->begin()->offset, offset);
    EXPECT_FALSE(f.streamer->HasObject(2));
}

TEST(BatchStreamer, ACommitThatCannotTakeTheLockWaitsForTheNextFrame) {
    StreamerFixture f;
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    ASSERT_TRUE(f.Add(1, 0, 3));
    // Orders the two threads: 1 means that the worker holds the read lock, 2 tells it to let go.
    std::atomic<int> stage{0};
    std::thread worker([&] {
        f.streamer->GetLock().ReadLock(0xFFFFFFFFu);
        stage.store(1);
        while (stage.load() != 2) {
            std::this_thread::yield();
        }
        f.streamer->GetLock().ReadUnlock();
    });
    // Without this wait the commit could run before the worker has the lock, and would then
    // succeed.
    while (stage.load() != 1) {
        std::this_thread::yield();
    }
    // This call must return without the lock. If it waited for it, stage would never become 2 and
    // the test would hang.
    f.streamer->CommitUploads();
    EXPECT_EQ(f.streamer->GetCommittedObject(1), nullptr);
    EXPECT_EQ(f.streamer->GetFrontBuffer(), 0u);
    stage.store(2);
    // Joining first ensures that the read lock is released before the second commit tries again.
    worker.join();
    f.streamer->CommitUploads();
    EXPECT_NE(f.streamer->GetCommittedObject(1), nullptr);
    EXPECT_EQ(f.streamer->GetFrontBuffer(), 1u);
}

}  // namespace

namespace {

// The writers against bytes typed from the format description, so that the
// writer and the reader cannot share a misreading.
TEST(StreamWriters, BytesFollowTheFormatDescription) {
    kqtools::StreamInfo info{{1.0f, -2.0f, 0.0f, 0.5f, 2.0f, 4.0f}, 0x1234, 0x40};
    // Numbers are stored with the low byte first: 1.0f is 0x3F800000 and appears as 00 00 80 3F,
    // and 0x1234 appears as 34 12 00 00.
    const std::vector<uint8_t> expectInfo = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F,
                                             0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0x40,
                                             0x34, 0x12, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00};
    EXPECT_EQ(kqtools::writeStreamInfo(info), expectInfo);

    kqtools::BatchDescription batch = kqtools::makePositionColourBatch(0x0102);
    // One technique with one pass of 30 state bytes. With 2 bytes of material and 1 of technique
    // count before it, the layout starts at 2 + 1 + 30 = 33.
    batch.passStates = {{std::array<uint8_t, 30>{}}};
    batch.passStates[0][0][0] = 0xAA;
    std::vector<uint8_t> record;
    ASSERT_TRUE(kqtools::writeBatchRecord(batch, record));
    const std::vector<uint8_t> head = {0x02, 0x01, 0x01,  // material, one technique
                                       0xAA};             // its one pass, first byte
    EXPECT_TRUE(std::equal(head.begin(), head.end(), record.begin()));
    // 5 leading bytes and two elements of 12 bytes make 29. The colour element starts at 0x0C =
    // 12, right behind the three position floats, and both elements carry the stride 0x10 = 16.
    const std::vector<uint8_t> layout = {
        0x00, 0x02, 0x00, 0x00, 0x00,  // unused byte, two streams
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x03, 0x00, 0x00, 0x10, 0x00,   // position
        0x0C, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x04, 0x00, 0x00, 0x10, 0x00};  // colour
    ASSERT_GE(record.size(), 33u + layout.size());
    EXPECT_TRUE(std::equal(layout.begin(), layout.end(), record.begin() + 33));
    // Six dequantisation floats, no vertices, the index description.
    EXPECT_EQ(record.size(), 33u + layout.size() + 24 + 4 + 24);

    std::vector<uint8_t> file;
    uint32_t recordSize = 0;
    ASSERT_TRUE(
        kqtools::writeBatchInfo({batch, kqtools::makePositionColourBatch(7)}, file, recordSize));
    // All records take the size of the longest, here 33 + 29 + 24 + 4 + 24 = 114 bytes, so the
    // file has 4 + 2 * 114 = 232.
    EXPECT_EQ(recordSize, record.size());
    EXPECT_EQ(file.size(), 4 + 2 * size_t(recordSize));
    // The shorter second record is padded with zeros.
    EXPECT_EQ(file[4 + recordSize], 7);
    EXPECT_EQ(file.back(), 0);
}

TEST(StreamWriters, RefuseWhatTheReaderCouldNotRead) {
    kqtools::BatchDescription noStreams;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(kqtools::writeBatchRecord(noStreams, out, &error));
    kqtools::BatchDescription shortVertices = kqtools::makePositionColourBatch(0);
    shortVertices.vertexCount = 2;
    // Two vertices of 16 bytes need 32 bytes, so 31 is the closest size that must be refused.
    shortVertices.vertexData.resize(31);
    EXPECT_FALSE(kqtools::writeBatchRecord(shortVertices, out, &error));
    uint32_t recordSize = 0;
    // One more than the 8190 batches that the streamer accepts.
    std::vector<kqtools::BatchDescription> tooMany(8191, kqtools::makePositionColourBatch(0));
    EXPECT_FALSE(kqtools::writeBatchInfo(tooMany, out, recordSize, 0, &error));
}

}  // namespace
