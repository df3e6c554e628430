// The cell-grid and LOD streamers together over one stand-in batch streamer,
// as the batch streamer's task runs them: the cells and groups resident after
// the camera jumps across the city.
#include <gtest/gtest.h>

#include <set>

#include "kqtools/bih_writer.h"
#include "kqtools/lod_writer.h"
#include "stream_sink_fake.h"
#include "streaming/bih_format.h"
#include "streaming/bih_streamer.h"
#include "streaming/lod_format.h"
#include "streaming/lod_streamer.h"
#include "streaming_fixture.h"
#include "vertix/scene/camera_scene_node.h"

namespace {

namespace sf = kqgame::streaming;

// An 8 x 8 grid of 100-unit cells, one block per cell; block r is base object
// r and LOD group r, whose finer level is object 64 + r (within 150 units).
struct JumpCity {
    // With `real`, both streamers drive that batch streamer (its position and
    // colour layout, four batches) instead of the stand-in.
    explicit JumpCity(CBatchStreamer* real = nullptr) : batchStreamer(real) {
        kqtools::BihGrid grid{{0, 0, 0, 800, 800, 100}, {8, 8, 1}};
        std::vector<kqtools::BihObject> objects(128);
        std::vector<kqtools::LodGroupSource> groups;
        std::vector<uint32_t> map(64);
        for (uint32_t r = 0; r < 64; ++r) {
            const float x = float(r % 8) * 100, y = float(r / 8) * 100;
            const std::array<float, 6> box{x + 10, y + 10, 0, x + 90, y + 90, 50};
            const streaming_test::Geometry coarse(r, 3), detailed(64 + r, 6);
            objects[r].box = box;
            objects[r].batchKey = r % 4;
            objects[r].vertices = coarse.vertices;
            objects[r].indices.assign(coarse.IndexBytes(), coarse.IndexBytes() + 6);
            objects[64 + r].listed = false;
            kqtools::LodItem fine, base;
            fine.objectIndex = 64 + r;
            fine.batchKey = r % 4;
            fine.box = base.box = box;
            fine.vertices = detailed.vertices;
            fine.indices.assign(detailed.IndexBytes(), detailed.IndexBytes() + 24);
            base.objectIndex = r;
            groups.push_back({0, box, {{fine}, {base}}});
            map[r] = r;
        }
        auto s =
            countingFile(kqtools::buildBihStruct(grid, kqtools::assignBihCells(grid, objects)));
        auto d = countingFile(kqtools::buildBihData(objects));
        bih = CBihStreamer::Create(s.get(), d.get());
        const kqtools::LodFiles files = kqtools::buildLodFiles(groups, map);
        auto ls = countingFile(
            kqtools::buildLodSelectors({{sf::kLodSelectorRange, {150}, {10}, "block"}}));
        auto lt = countingFile(files.table);
        auto ld = countingFile(files.data);
        lod = CLodStreamer::Create(ls.get(), ld.get(), lt.get(), nullptr, nullptr);
        lod->SetMaxLodDistance(100000);
        if (batchStreamer != nullptr) {
            bih->SetObjectSink(batchStreamer);
            lod->SetBatchStreamer(batchStreamer);
            batchStreamer->RegisterStreamer(bih.get());
            batchStreamer->RegisterStreamer(lod.get());
            batchStreamer->AddListener(lod.get());
            batchStreamer->SetObjectSource(bih.get());
        } else {
            bih->SetObjectSink(&sink);
            lod->SetBatchStreamer(&sink);
            sink.listener = lod.get();
        }
    }
    // One streaming tick: the main thread hands in the focus and camera, the
    // task runs both streamers, then the main thread commits.
    void Tick(float x, float y) {
        bih->SetFocus(x, y, 25, 150, 250);
        camera = new vertix::scene::CCameraSceneNode(-1, {x, y, 25}, {x, y + 1, 25});
        camera->recomputeAbsoluteTransform();
        lod->SetCamera(camera.get());
        if (batchStreamer != nullptr) {
            batchStreamer->PendingUpdates().fetch_add(1);
            batchStreamer->RunStreamers();
            lod->TryCommit();
            batchStreamer->CommitUploads();
            return;
        }
        std::vector<uint8_t> scratch(4096);
        bih->Update(scratch.data(), uint32_t(scratch.size()));
        lod->Update(scratch.data(), uint32_t(scratch.size()));
        sink.ProcessQueues();
        lod->TryCommit();
    }
    std::set<uint32_t> RequestedCells() const {
        std::set<uint32_t> out;
        for (uint32_t c = 0; c < bih->GetTotalCellCount(); ++c) {
            if (bih->GetCellState(c) & sf::kBihCellRequested) {
                out.insert(c);
            }
        }
        return out;
    }
    std::set<uint32_t> Groups(bool committed) const {
        std::set<uint32_t> out;
        for (uint32_t g = 0; g < lod->GetGroupCount(); ++g) {
            if ((committed ? lod->GetCommittedGroup(g) : lod->GetWorkingGroup(g)) != nullptr) {
                out.insert(g);
            }
        }
        return out;
    }

    CBatchStreamer* batchStreamer;
    FakeObjectSink sink;
    std::unique_ptr<CBihStreamer> bih;
    std::unique_ptr<CLodStreamer> lod;
    vertix::Ref<vertix::scene::CCameraSceneNode> camera;
};

TEST(CameraJump, LeavesOnlyTheNewCellsAndGroupsResident) {
    JumpCity city;
    ASSERT_TRUE(city.bih && city.lod);
    city.Tick(350, 350);
    const std::set<uint32_t> before = {18, 19, 20, 26, 27, 28, 34, 35, 36};
    EXPECT_EQ(city.RequestedCells(), before);
    EXPECT_EQ(city.Groups(false), before);
    EXPECT_EQ(city.Groups(true), before);
    for (uint32_t g : before) {
        EXPECT_EQ(city.lod->GetWorkingGroup(g)->currentLevel, 0u) << g;
    }
    EXPECT_EQ(city.sink.Resident().size(), 18u);  // each block and its finer level

    city.Tick(750, 50);
    const std::set<uint32_t> after = {6, 7, 14, 15};
    EXPECT_EQ(city.RequestedCells(), after);
    EXPECT_EQ(city.Groups(false), after);
    EXPECT_EQ(city.Groups(true), after);
    // The old groups wait for the next pass to be freed, now that the main
    // thread applied their clears.
    EXPECT_EQ(city.lod->GetLiveGroupCount(), 13);
    city.Tick(750, 50);
    EXPECT_EQ(city.lod->GetLiveGroupCount(), 4);
    EXPECT_EQ(city.lod->GetReleaseListSize(), 0u);
    EXPECT_EQ(city.sink.Resident(), (std::set<int32_t>{6, 7, 14, 15, 70, 71, 78, 79}));
    for (uint32_t g : after) {
        EXPECT_EQ(city.lod->GetWorkingGroup(g)->currentLevel, 0u) << g;
    }
}

TEST(CameraJump, BatchStreamerHoldsOnlyTheNewObjectsAfterItsCommits) {
    streaming_test::StreamerFixture fixture;
    ASSERT_TRUE(fixture.streamer) << fixture.error;
    JumpCity city(fixture.streamer.get());
    ASSERT_TRUE(city.bih && city.lod);
    auto working = [&] {
        std::set<int32_t> out;
        for (int32_t i = 0; i < 128; ++i) {
            if (fixture.streamer->HasObject(i)) {
                out.insert(i);
            }
        }
        return out;
    };
    auto committed = [&] {
        std::set<int32_t> out;
        for (int32_t i = 0; i < 128; ++i) {
            if (fixture.streamer->GetCommittedObject(i) != nullptr) {
                out.insert(i);
            }
        }
        return out;
    };
    city.Tick(350, 350);
    const std::set<int32_t> before = {18, 19, 20, 26, 27, 28, 34, 35, 36,
                                      82, 83, 84, 90, 91, 92, 98, 99, 100};
    EXPECT_EQ(working(), before);
    EXPECT_EQ(committed(), before);
    EXPECT_TRUE(city.bih->IsComplete());
    EXPECT_TRUE(city.lod->IsComplete());

    // The batch streamer releases an object the drawing still shows only
    // after its next commit, and tells the LOD streamer then; the group is
    // freed once the main thread applied that clear: three ticks in all.
    for (int tick = 0; tick < 3; ++tick) {
        city.Tick(750, 50);
    }
    const std::set<int32_t> after = {6, 7, 14, 15, 70, 71, 78, 79};
    EXPECT_EQ(working(), after);
    EXPECT_EQ(committed(), after);
    EXPECT_EQ(city.lod->GetLiveGroupCount(), 4);
    // The finer level is shown and the base level it replaces is hidden.
    SStreamDrawInfo info;
    ASSERT_TRUE(fixture.streamer->GetObjectDrawInfo(70, info));
    EXPECT_TRUE(info.visible);
    ASSERT_TRUE(fixture.streamer->GetObjectDrawInfo(6, info));
    EXPECT_FALSE(info.visible);
}

}  // namespace
