#include "streaming/batch_streamer.h"

#include <gtest/gtest.h>

#include <map>

#include "streaming_fixture.h"

namespace {

using namespace streaming_test;
using vertix::Ref;

class CountingListener : public IStreamObjectListener, public IBatchEventListener {
public:
    void Acquire(int32_t index) override { ++acquired[index]; }
    void Release(int32_t index) override { ++released[index]; }
    void OnBatchLoaded(uint32_t index, vertix::video::CMaterial*) override { loaded.push_back(index); }
    void OnObjectUnloaded(uint32_t index) override { unloaded.push_back(index); }
    std::map<int32_t, int> acquired;
    std::map<int32_t, int> released;
    std::vector<uint32_t> loaded;
    std::vector<uint32_t> unloaded;
};

Ref<CBatchStreamer> Build(const std::vector<uint8_t>& streamInfo,
                          const std::vector<uint8_t>& batchInfo, std::string* error) {
    Ref<vertix::io::IReadFile> s = vertix::io::createMemoryReadFile(
        streamInfo.data(), int64_t(streamInfo.size()), "stream_info.bin", false);
    Ref<vertix::io::IReadFile> b = vertix::io::createMemoryReadFile(
        batchInfo.data(), int64_t(batchInfo.size()), "batch_info.bin", false);
    SBatchStreamerSetup setup;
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
    EXPECT_FLOAT_EQ(s->GetBoundingBox().maxEdge.z, 1050.0f);

    struct Case {
        const char* what;
        size_t truncate;
        uint32_t scratch;
        uint32_t recordSize;
        bool ok;
        uint32_t batches;
    };
    const Case cases[] = {
        {"short file", 31, 512, 0, false, 0},
        {"record size 0: no batches", 32, 512, 0, true, 0},
        {"scratch past the cap", 32, 0x7FFFFFFF, 0, false, 0},
        {"record size past the cap", 32, 512, 0xFFFFFFF0u, false, 0},
        {"record size past the file", 32, 512, 1 << 20, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> info = level.streamInfo;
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
    const uint32_t recordSize = uint32_t((level.batchInfo.size() - 4) / 8190);
    // Two more records than the status array covers.
    level.batchInfo.insert(level.batchInfo.end(), level.batchInfo.begin() + 4,
                           level.batchInfo.begin() + 4 + 2 * recordSize);
    std::string error;
    Ref<CBatchStreamer> s = Build(level.streamInfo, level.batchInfo, &error);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_EQ(s->GetBatchCount(), 8190u);
    EXPECT_TRUE(s->LoadBatch(8189));
    EXPECT_FALSE(s->LoadBatch(8190));
    EXPECT_FALSE(s->LoadBatch(8191));
    EXPECT_FALSE(s->LoadBatch(8189 | (1u << 16)));
}

TEST(BatchStreamer, IndicesAreRebasedOntoTheBatchsVertices) {
    StreamerFixture f;
    ASSERT_NE(f.streamer, nullptr) << f.error;
    ASSERT_TRUE(f.streamer->LoadBatch(1));
    // 150 vertices: more than one 1 KiB page, so the vertices land in
    // several pieces.
    ASSERT_TRUE(f.Add(0, 1, 3));
    ASSERT_TRUE(f.Add(7, 1, 150));
    f.streamer->CommitUploads();
    const SStreamObject* object = f.streamer->GetCommittedObject(7);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->vertexRange->next, nullptr) << "the fixture should span pieces";
    const SStreamBatch* batch = f.streamer->FindCommittedBatch(1);
    const uint32_t base = f.streamer->GetVertexPool().GetRegionStart(batch->vertexRegion) + 16;
    const uint8_t* vertices = f.streamer->GetVertexPool().GetHostCopy();
    const Geometry& g = f.geometry.back();
    size_t k = 0;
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
    EXPECT_EQ(k, g.indices.size());
    SStreamDrawInfo info;
    ASSERT_TRUE(f.streamer->GetObjectDrawInfo(7, info));
    EXPECT_EQ(info.indexCount[0], g.indices.size());
    EXPECT_EQ(info.vertexCount[0], 150u);
    EXPECT_TRUE(info.visible);
}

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

    f.streamer->RemoveObject(5, 0);
    EXPECT_FALSE(f.streamer->HasObject(5));
    EXPECT_NE(f.streamer->GetCommittedObject(5), nullptr);
    EXPECT_EQ(f.streamer->GetBatchObjectCount(2), 1u);
    EXPECT_EQ(listener.released[5], 0);
    EXPECT_GT(f.streamer->GetVertexPool().GetLivePieceCount(), 0);
    // The emptied batch left the working map but is still drawn.
    EXPECT_EQ(f.streamer->FindWorkingBatch(2), nullptr);
    EXPECT_NE(f.streamer->FindCommittedBatch(2), nullptr);

    f.streamer->CommitUploads();
    EXPECT_EQ(f.streamer->GetCommittedObject(5), nullptr);
    EXPECT_EQ(f.streamer->GetLoadedBatchCount(), 0u);
    f.streamer->UnloadUnusedBatches();
    EXPECT_EQ(listener.released[5], 1);
    EXPECT_EQ(f.streamer->GetVertexPool().GetLivePieceCount(), 0);
    EXPECT_EQ(f.streamer->GetStatusByte(2), 0);
    EXPECT_EQ(listener.unloaded, std::vector<uint32_t>{2});
}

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
    f.streamer->UnloadUnusedBatches();
    EXPECT_EQ(f.streamer->GetCommittedObject(9), before);
    EXPECT_EQ(f.streamer->GetWorkingObject(9)->useCount, 1);
}

TEST(BatchStreamer, ObjectsWithoutIndicesTakeNoPoolMemory) {
    StreamerFixture f;
    ASSERT_TRUE(f.streamer->LoadBatch(0));
    Geometry g(4, 4);
    SStreamObjectDescriptor d = g.Describe(4, 0);
    d.indexBytes = 0;
    ASSERT_TRUE(f.streamer->AddObject(d, g.vertices.data(), nullptr, 0));
    EXPECT_TRUE(f.streamer->HasObject(4));
    EXPECT_EQ(f.streamer->GetVertexPool().GetLivePieceCount(), 0);
    EXPECT_EQ(f.streamer->GetIndexPool().GetLivePieceCount(), 0);
    // An unloaded batch takes nothing.
    EXPECT_FALSE(f.streamer->AddObject(g.Describe(5, 3), g.vertices.data(), g.IndexBytes(), 0));
}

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
    ASSERT_LT(n, 8000);
    EXPECT_EQ(perKey.size(), 4u);
    for (uint32_t key : {0u, 1u << 13, 2u << 13, 4u << 13}) {
        EXPECT_GT(perKey[key], 100) << key;
    }
    EXPECT_EQ(f.streamer->GetStatusByte(0), 0x0F);
    EXPECT_EQ(f.streamer->AddBatchVariant(1u << 13), 0xFFFFFFFFu);

    // Emptying the plain batch leaves the three variants: still no fourth,
    // whose key would not fit 16 bits.
    for (int32_t i = 0; i < n; ++i) {
        if (f.streamer->GetWorkingObject(i)->batchKey == 0) {
            f.streamer->RemoveObject(i, 0);
        }
    }
    EXPECT_EQ(f.streamer->GetStatusByte(0), 0x07);
    EXPECT_EQ(f.streamer->AddBatchVariant(1u << 13), 0xFFFFFFFFu);
    EXPECT_EQ(f.streamer->AddBatchVariant(4u << 13), 0xFFFFFFFFu);
}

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
    const SStreamObject* object = f.streamer->GetCommittedObject(299);
    const uint32_t at = object->vertexRange->DataOffset();
    const uint8_t* host = f.streamer->GetVertexPool().GetHostCopy();
    EXPECT_EQ(0, std::memcmp(&f.memory[1][at], host + at, 3 * kStride));
    EXPECT_NE(0, std::memcmp(&f.memory[0][at], host + at, 3 * kStride));
    EXPECT_EQ(f.streamer->GetPendingUploadCount(), 300u);
    f.streamer->CommitUploads();
    EXPECT_EQ(f.streamer->GetPendingUploadCount(), 51u);
    f.streamer->CommitUploads();
    EXPECT_EQ(f.streamer->GetPendingUploadCount(), 0u);
    EXPECT_EQ(0, std::memcmp(&f.memory[0][at], host + at, 3 * kStride));
    EXPECT_EQ(f.streamer->GetFrontBuffer(), 1u);
}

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
    f.streamer->LoadAllBatches();
    EXPECT_EQ(listener.loaded.size(), 4u);
    ASSERT_TRUE(f.Add(1, 0, 6));
    ASSERT_TRUE(f.Add(2, 3, 6));
    f.streamer->CommitUploads();
    f.streamer->RemoveObject(2, 0);
    f.streamer->Flush(0);
    EXPECT_EQ(listener.released[1], 1);
    EXPECT_EQ(listener.released[2], 1);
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
