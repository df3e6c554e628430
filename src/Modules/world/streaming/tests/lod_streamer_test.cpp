// The LOD streamer on files written by the level writer, driving a stand-in
// batch streamer, with the engine's distance selectors.
#include "streaming/lod_streamer.h"

#include <gtest/gtest.h>

#include "capturing_logger.h"
#include "kqtools/lod_writer.h"
#include "stream_sink_fake.h"
#include "streaming/lod_format.h"
#include "vertix/core/heap.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/lod_selector.h"

namespace {

namespace sf = kqgame::streaming;

// The two process buffer tests count this text in the captured log, one expecting none and the
// other exactly one, so it has to follow the streamer's wording.
const char kWarning[] =
    "PERFORMANCE WARNING [Lod streaming] : consider growing the streaming thread's process "
    "buffer heap so that disk read are buffered properly";

// Every vertex byte carries `fill`, so a test can tell from the bytes reaching the sink which item
// was loaded. The indices are one triangle, 0 1 2, as little-endian 16-bit values.
kqtools::LodItem item(uint32_t object, std::array<float, 6> box, uint8_t fill) {
    kqtools::LodItem i;
    i.objectIndex = object;
    i.batchKey = object % 4;
    i.box = box;
    i.lead = {0xAA, 0xBB};
    i.vertices.assign(12, fill);
    i.indices = {0, 0, 1, 0, 2, 0};
    i.word = uint16_t(object);
    return i;
}

// Two groups of three levels with ranges 1000 and 2000. Group 0 is a block
// at (0..100, 0..100); group 1 a small prop centred on the origin. Base
// objects 0 and 1 belong to them; objects 10 to 13 are their finer levels.
struct LodFixture {
    // With these ranges a distance below 1000 asks for level 0, one between 1000 and 2000 for
    // level 1, and one beyond for level 2. The tests keep well clear of the limits.
    std::vector<kqtools::LodSelectorRecord> selectors{
        {sf::kLodSelectorRange, {1000, 2000}, {100, 100}, "block"}};
    std::vector<kqtools::LodGroupSource> groups;
    std::vector<uint32_t> objectMap;
    // Size of the buffer handed to each update; a test shrinks it to make an item too large to
    // load.
    uint32_t scratchSize = 4096;

    LodFixture() {
        const std::array<float, 6> block{0, 0, 0, 100, 100, 50};
        const std::array<float, 6> prop{-20, -20, 0, 20, 20, 40};
        // Centred on (0, 0, 0), unlike the group's own box, whose centre is (0, 0, 20).
        const std::array<float, 6> centred{-20, -20, -20, 20, 20, 20};
        groups.push_back(
            {0, block, {{item(10, block, 1)}, {item(11, block, 2)}, {item(0, block, 3)}}});
        groups.push_back(
            {0, prop, {{item(12, prop, 4)}, {item(13, prop, 5)}, {item(1, centred, 6)}}});
        // Objects 0 to 19 have a map entry, but only 0 and 1 lead to a group; from 20 on an index
        // is outside the map.
        objectMap.assign(20, sf::kLodNoGroup);
        objectMap[0] = 0;
        objectMap[1] = 1;
    }
    // Builds the files from the fixture's current groups, map and selectors, so a test must make
    // its changes to those before calling this. On refusal it returns null and leaves the sink
    // unconnected.
    std::unique_ptr<CLodStreamer> Open(std::string* error = nullptr) {
        files = kqtools::buildLodFiles(groups, objectMap);
        data = countingFile(files.data);
        auto s = countingFile(kqtools::buildLodSelectors(selectors));
        auto t = countingFile(files.table);
        auto streamer = CLodStreamer::Create(s.get(), data.get(), t.get(), nullptr, nullptr, error);
        if (streamer) {
            streamer->SetBatchStreamer(&sink);
            streamer->SetMaxLodDistance(100000);
            streamer->SetSmallGroupFactor(30);  // hidden from 3000 on
            sink.listener = streamer.get();
        }
        return streamer;
    }
    // The transform is recomputed before the camera is handed in, because the update works from
    // the camera as it was at SetCamera.
    void Look(CLodStreamer& streamer, float x, float y, float z) {
        camera = new vertix::scene::CCameraSceneNode(-1, {x, y, z}, {0, 0, 0});
        camera->recomputeAbsoluteTransform();
        streamer.SetCamera(camera.get());
    }
    // Runs one worker pass and then lets the sink carry out its queued removals. It does not
    // commit: tests that look at the committed table call TryCommit themselves.
    void Update(CLodStreamer& streamer) {
        std::vector<uint8_t> scratch(scratchSize);
        streamer.Update(scratch.data(), scratchSize);
        sink.ProcessQueues();
    }

    kqtools::LodFiles files;
    // Kept so that tests can look at the reads made after opening, clearing the list first.
    vertix::Ref<CountingReadFile> data;
    vertix::Ref<vertix::scene::CCameraSceneNode> camera;
    // The streamer is given this object's address, so the fixture has to outlive the streamer; the
    // tests declare it first.
    FakeObjectSink sink;
};

using Visibility = std::vector<std::pair<int32_t, uint8_t>>;

TEST(LodStreamer, RefusesMalformedSelectorAndTableFiles) {
    LodFixture f;
    const kqtools::LodFiles files = kqtools::buildLodFiles(f.groups, f.objectMap);
    const std::vector<uint8_t> selectors = kqtools::buildLodSelectors(f.selectors);
    // Takes the bytes by value, so the good file stays intact for the next case, and overwrites
    // four of them in little-endian order.
    auto with = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
        }
        return bytes;
    };
    // The table starts with the group count (4 bytes), then an offset and a size for each of the
    // two groups (2 * 8), then the map's count (4). Byte 24 is therefore object 0's entry, and
    // bytes 4 and 8 are group 0's offset and size.
    const size_t mapStart = 4 + 2 * 8 + 4;
    const struct {
        const char* what;
        std::vector<uint8_t> selectors, table, data;
    } cases[] = {
        {"selector with no level", with(selectors, 4, 0), files.table, files.data},
        {"selector with six levels", with(selectors, 4, 6), files.table, files.data},
        {"selector cut in its name",
         {selectors.begin(), selectors.end() - 2},
         files.table,
         files.data},
        {"selector cut in its count",
         {selectors.begin(), selectors.begin() + 6},
         files.table,
         files.data},
        {"object naming group 2 of 2", selectors, with(files.table, mapStart, 2), files.data},
        {"header past lod_data.bin", selectors, with(files.table, 4, uint32_t(files.data.size())),
         files.data},
        {"header shorter than its fixed part", selectors, with(files.table, 8, 35), files.data},
        {"table cut in its map",
         selectors,
         {files.table.begin(), files.table.end() - 1},
         files.data},
    };
    for (const auto& c : cases) {
        auto s = countingFile(c.selectors), t = countingFile(c.table), d = countingFile(c.data);
        std::string error;
        EXPECT_FALSE(CLodStreamer::Create(s.get(), d.get(), t.get(), nullptr, nullptr, &error))
            << c.what;
        // A refusal has to come with a reason, not just a null result.
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The same content without the damage opens, so each refusal above comes from its one change.
    EXPECT_TRUE(f.Open());
}

TEST(LodStreamer, ShowsTheLevelTheDistanceAsksFor) {
    LodFixture f;
    auto streamer = f.Open();
    ASSERT_TRUE(streamer);
    EXPECT_EQ(streamer->GetSelector(0)->getType(), sf::kLodSelectorRange);
    EXPECT_STREQ(streamer->GetSelector(0)->getName(), "block");
    // Stands for the cell streamer having loaded base object 0, which the LOD streamer shows and
    // hides but does not load.
    f.sink.uses[0] = 1;
    streamer->Acquire(0);
    // The block's centre is (50, 50, 25), so this camera is 5050 away, past the last range. The
    // later positions at 600 and 1600 give 550 and 1550, hence levels 0 and 1.
    f.Look(*streamer, 5100, 50, 25);
    f.Update(*streamer);
    const SLodGroup* group = streamer->GetWorkingGroup(0);
    ASSERT_TRUE(group && group->HasHeader());
    EXPECT_EQ(group->currentLevel, 2u);  // the base level the cell streamer shows
    EXPECT_TRUE(f.sink.added.empty());

    f.Look(*streamer, 600, 50, 25);
    f.Update(*streamer);
    EXPECT_EQ(group->currentLevel, 0u);
    ASSERT_EQ(f.sink.added.size(), 1u);
    EXPECT_EQ(f.sink.added[0].objectIndex, 10);
    EXPECT_EQ(f.sink.added[0].flags, 3u);  // quiet: the listeners are not told
    // Fill 1 marks level 0's item; the two lead bytes of the item are not passed on as vertices.
    EXPECT_EQ(f.sink.added[0].vertices, std::vector<uint8_t>(12, 1));
    EXPECT_EQ(f.sink.added[0].indices, (std::vector<uint8_t>{0, 0, 1, 0, 2, 0}));
    // The comparison includes the order: the base object is hidden first, then the finer one
    // shown.
    EXPECT_EQ(f.sink.visibility, (Visibility{{0, 0}, {10, 1}}));

    f.sink.visibility.clear();
    f.Look(*streamer, 1600, 50, 25);
    f.Update(*streamer);
    EXPECT_EQ(group->currentLevel, 1u);
    EXPECT_EQ(f.sink.Resident(), (std::set<int32_t>{0, 11}));  // 10 removed through the queue
    // Object 0 was already hidden and 10 is removed altogether, so showing 11 is the only request.
    EXPECT_EQ(f.sink.visibility, (Visibility{{11, 1}}));

    f.sink.visibility.clear();
    f.Look(*streamer, 5100, 50, 25);
    f.Update(*streamer);
    EXPECT_EQ(group->currentLevel, 2u);
    EXPECT_EQ(f.sink.Resident(), (std::set<int32_t>{0}));
    EXPECT_EQ(f.sink.visibility, (Visibility{{0, 1}}));
    EXPECT_TRUE(streamer->IsComplete());
}

TEST(LodStreamer, DecidesFromTheCameraAsHandedIn) {
    LodFixture f;
    auto streamer = f.Open();
    f.sink.uses[0] = 1;
    streamer->Acquire(0);
    f.Look(*streamer, 600, 50, 25);
    // The main thread moves its camera on while the update runs.
    f.camera->setPosition({5100, 50, 25});
    f.camera->recomputeAbsoluteTransform();
    f.Update(*streamer);
    // From the moved camera the distance would be 5050 and the level 2; level 0 shows that the
    // position at SetCamera counted.
    EXPECT_EQ(streamer->GetWorkingGroup(0)->currentLevel, 0u);
}

TEST(LodStreamer, SmallGroupHidesAtTheSmallGroupDistanceAndComesBack) {
    LodFixture f;
    auto streamer = f.Open();
    f.sink.uses[1] = 1;
    streamer->Acquire(1);
    // Exactly F = 3000 from the group's centre (0, 0, 20): hidden.
    f.Look(*streamer, 3000, 0, 20);
    f.Update(*streamer);
    const SLodGroup* group = streamer->GetWorkingGroup(1);
    ASSERT_TRUE(group && group->small);
    // The group has levels 0 to 2, so 3, one past the last, means that none is shown.
    EXPECT_EQ(group->currentLevel, 3u);
    EXPECT_EQ(f.sink.visibility, (Visibility{{1, 0}}));
    f.Update(*streamer);
    EXPECT_EQ(f.sink.visibility.size(), 1u);  // stays hidden without new requests

    // Just inside: the coarsest level again, shown.
    f.sink.visibility.clear();
    // 2990 is still beyond the last range of 2000, so the group comes back at level 2, its base
    // object.
    f.Look(*streamer, 2990, 0, 20);
    f.Update(*streamer);
    EXPECT_EQ(group->currentLevel, 2u);
    EXPECT_EQ(f.sink.visibility, (Visibility{{1, 1}}));
}

TEST(LodStreamer, UnmappedObjectsAreIgnored) {
    LodFixture f;
    auto streamer = f.Open();
    // 5 and 19 are in the map but marked as having no group, 20 is the first index past its end,
    // and the last two are far outside it. Release must ignore them just as Acquire does.
    for (int32_t object : {5, 19, 20, -1, 1 << 30}) {
        streamer->Acquire(object);
        streamer->Release(object);
    }
    EXPECT_EQ(streamer->GetLiveGroupCount(), 0);
    EXPECT_FALSE(streamer->HasPendingChanges());
}

TEST(LodStreamer, ReleasedGroupIsFreedOnlyAfterTheMainThreadAppliedTheClear) {
    LodFixture f;
    auto streamer = f.Open();
    streamer->Acquire(0);
    // The second Acquire only raises the use count, so the first Release below must leave the
    // group in place.
    streamer->Acquire(0);
    EXPECT_EQ(streamer->GetWorkingGroup(0)->useCount, 2);
    EXPECT_TRUE(streamer->TryCommit());
    const SLodGroup* record = streamer->GetCommittedGroup(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(streamer->GetCommittedCount(), 1u);

    streamer->Release(0);
    EXPECT_EQ(streamer->GetWorkingGroup(0), record);
    streamer->Release(0);
    // The working entry is cleared at once, but the committed table still points at the record, so
    // the record moves to the release list instead of being freed.
    EXPECT_EQ(streamer->GetWorkingGroup(0), nullptr);
    EXPECT_EQ(streamer->GetReleaseListSize(), 1u);
    // Without a commit in between, no number of passes may free the record; two are run to show
    // that the first does not merely delay it.
    f.Update(*streamer);
    f.Update(*streamer);
    EXPECT_EQ(streamer->GetCommittedGroup(0), record);  // still drawn
    EXPECT_EQ(streamer->GetLiveGroupCount(), 1);

    EXPECT_TRUE(streamer->TryCommit());
    EXPECT_EQ(streamer->GetCommittedGroup(0), nullptr);
    EXPECT_EQ(streamer->GetCommittedCount(), 0u);
    // The commit only clears the committed entry. Freeing the record is left to the next update.
    EXPECT_EQ(streamer->GetLiveGroupCount(), 1);
    f.Update(*streamer);
    EXPECT_EQ(streamer->GetLiveGroupCount(), 0);
    EXPECT_EQ(streamer->GetReleaseListSize(), 0u);

    // A later Acquire makes a new record and reads the header again.
    f.data->reads.clear();
    streamer->Acquire(0);
    // No camera was handed in during this test: reading a header does not depend on one.
    f.Update(*streamer);
    // Group 0's header is the first thing in lod_data.bin.
    EXPECT_EQ(std::count_if(f.data->reads.begin(), f.data->reads.end(),
                            [](const auto& read) { return read.first == 0; }),
              1);
    EXPECT_TRUE(streamer->GetWorkingGroup(0)->HasHeader());
}

TEST(LodStreamer, ReleaseThenAcquireBeforeTheCommitRevivesTheGroup) {
    LodFixture f;
    auto streamer = f.Open();
    streamer->Acquire(0);
    f.Update(*streamer);
    EXPECT_TRUE(streamer->TryCommit());
    const SLodGroup* record = streamer->GetWorkingGroup(0);
    streamer->Release(0);
    // The header was read by the update above, so a read recorded from here on would mean the
    // group was loaded again.
    f.data->reads.clear();
    streamer->Acquire(0);
    EXPECT_EQ(streamer->GetWorkingGroup(0), record);
    EXPECT_EQ(record->useCount, 1);
    EXPECT_EQ(record->flags & SLodGroup::kReleased, 0);
    EXPECT_TRUE(streamer->TryCommit());
    // This pass drops the old release list entry without freeing the record, since the group is in
    // use again.
    f.Update(*streamer);
    EXPECT_TRUE(f.data->reads.empty());  // its levels are kept, not read again
    EXPECT_EQ(streamer->GetReleaseListSize(), 0u);
    EXPECT_EQ(streamer->GetCommittedGroup(0), record);
    EXPECT_EQ(streamer->GetLiveGroupCount(), 1);

    // Released again while its old entry still waited: released for good.
    streamer->Release(0);
    // No update runs between these calls, so the entry from the first Release is still listed when
    // the second one comes. The record must still be freed once only, leaving a live count of
    // exactly 0.
    streamer->Acquire(0);
    streamer->Release(0);
    EXPECT_EQ(streamer->GetWorkingGroup(0), nullptr);
    EXPECT_TRUE(streamer->TryCommit());
    f.Update(*streamer);
    EXPECT_EQ(streamer->GetCommittedGroup(0), nullptr);
    EXPECT_EQ(streamer->GetLiveGroupCount(), 0);
}

TEST(LodStreamer, RefusesBadGroupHeadersWithAnError) {
    // Each case spoils the fixture before the files are built. Opening still succeeds, because
    // group headers are first read in an update; the error therefore shows up in the log and not
    // as a failed Create.
    const struct {
        const char* what;
        void (*spoil)(LodFixture&);
        const char* message;
    } cases[] = {
        {"no level", [](LodFixture& f) { f.groups[0].levels.clear(); },
         "no level or more than five"},
        {"six levels", [](LodFixture& f) { f.groups[0].levels.resize(6, f.groups[0].levels[0]); },
         "no level or more than five"},
        {"selector out of range", [](LodFixture& f) { f.groups[0].selector = 1; },
         "names no selector"},
        {"item beyond the scratch", [](LodFixture& f) { f.scratchSize = 16; },
         "larger than the scratch buffer"},
    };
    for (const auto& c : cases) {
        LodFixture f;
        c.spoil(f);
        auto streamer = f.Open();
        ASSERT_TRUE(streamer) << c.what;
        vertix::test::ScopedCapture capture;
        f.sink.uses[0] = 1;
        streamer->Acquire(0);
        f.Look(*streamer, 600, 50, 25);
        f.Update(*streamer);
        // A second pass with nothing changed: the count of 1 below shows that the error is logged
        // once and not on every update.
        f.Update(*streamer);
        EXPECT_EQ(capture->count(c.message), 1) << c.what;
        // An item too large for the scratch buffer counts as a bad header too: 12 vertex and 6
        // index bytes alone exceed the 16 available.
        EXPECT_FALSE(streamer->GetWorkingGroup(0)->HasHeader()) << c.what;
        EXPECT_TRUE(f.sink.added.empty()) << c.what;
        EXPECT_TRUE(f.sink.visibility.empty()) << c.what;
    }
}

TEST(LodStreamer, FailedLoadLeavesTheGroupAtItsLevelAndIsRetried) {
    LodFixture f;
    // Level 0 now needs both 10 and 14, so one can load while the other is refused.
    f.groups[0].levels[0].push_back(item(14, f.groups[0].box, 9));
    auto streamer = f.Open();
    f.sink.uses[0] = 1;
    f.sink.refuse = {14};
    streamer->Acquire(0);
    f.Look(*streamer, 600, 50, 25);
    f.Update(*streamer);
    EXPECT_FALSE(streamer->IsComplete());
    // A level is taken whole or not at all: with 14 refused, 10 is removed again and the group
    // stays at its base level, whose visibility was never touched.
    EXPECT_EQ(streamer->GetWorkingGroup(0)->currentLevel, 2u);
    EXPECT_EQ(f.sink.Resident(), (std::set<int32_t>{0}));  // 10 was taken back
    EXPECT_TRUE(f.sink.visibility.empty());

    f.sink.refuse.clear();
    // The camera has not moved; the unfinished level alone is enough for the next update to try
    // again.
    f.Update(*streamer);
    EXPECT_TRUE(streamer->IsComplete());
    EXPECT_EQ(streamer->GetWorkingGroup(0)->currentLevel, 0u);
    EXPECT_EQ(f.sink.Resident(), (std::set<int32_t>{0, 10, 14}));
}

// Headers at 0 (100 bytes), 200 (50) and 10000 (44), placed by hand.
std::vector<uint8_t> spacedHeaders(LodFixture& f, std::vector<uint8_t>& table) {
    std::vector<kqtools::LodGroupSource> one(1, f.groups[0]);
    // One level without items, so the data built for it is the header alone: 44 bytes plus the
    // padding, which gives 100, 50 and 44.
    one[0].levels = {{}};
    std::vector<uint8_t> data(10044, 0);
    table.clear();
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            table.push_back(uint8_t(v >> (8 * i)));
        }
    };
    // The table is written by hand in the order the streamer reads it: group count, offset and
    // size per group, map count, then the map, in which object g belongs to group g.
    put(3);
    const uint32_t offsets[] = {0, 200, 10000}, paddings[] = {56, 6, 0};
    for (int g = 0; g < 3; ++g) {
        one[0].padding = paddings[g];
        const std::vector<uint8_t> header = kqtools::buildLodFiles(one, {}).data;
        std::copy(header.begin(), header.end(), data.begin() + offsets[g]);
        put(offsets[g]);
        put(uint32_t(header.size()));
    }
    put(3);
    for (uint32_t g = 0; g < 3; ++g) {
        put(g);
    }
    return data;
}

TEST(LodStreamer, HeaderReadsAreSortedAndMergedWithinTheProcessBuffer) {
    LodFixture f;
    std::vector<uint8_t> table;
    auto data = countingFile(spacedHeaders(f, table));
    auto s = countingFile(kqtools::buildLodSelectors(f.selectors));
    auto t = countingFile(table);
    auto streamer = CLodStreamer::Create(s.get(), data.get(), t.get(), nullptr, nullptr);
    ASSERT_TRUE(streamer);
    streamer->SetBatchStreamer(&f.sink);
    vertix::core::setProcessBufferHeapMaxSize(4096);
    ASSERT_EQ(vertix::core::reserveProcessBufferHeap(4096), 0);
    const uint32_t available = vertix::core::getProcessBufferAvailable();
    // The buffer must hold bytes 0 to 250, the first two headers with the gap between them, but
    // must not reach the third header at 10000.
    ASSERT_GE(available, 250u);
    ASSERT_LT(available, 10000u);
    // Acquired out of file order, so the ascending reads below come from sorting.
    for (int32_t object : {2, 0, 1}) {
        streamer->Acquire(object);
    }
    data->reads.clear();
    vertix::test::ScopedCapture capture;
    std::vector<uint8_t> scratch(1024);
    streamer->Update(scratch.data(), 1024);
    // The heap is shared by the whole process, so it is given up before the checks and does not
    // carry over into later tests.
    vertix::core::reserveProcessBufferHeap(0);
    // The first read runs from 0 to 200 + 50 and takes the unused bytes 100 to 199 along; the
    // third header gets a read of its own.
    EXPECT_EQ(data->reads, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 250}, {10000, 44}}));
    for (uint32_t g = 0; g < 3; ++g) {
        EXPECT_TRUE(streamer->GetWorkingGroup(g)->HasHeader()) << g;
    }
    EXPECT_EQ(capture->count(kWarning), 0);
}

TEST(LodStreamer, HeaderLargerThanTheProcessBufferIsReadAloneWithTheWarning) {
    LodFixture f;
    // The padding alone makes group 0's header larger than the 4096-byte heap.
    f.groups[0].padding = 9000;
    auto streamer = f.Open();
    vertix::core::setProcessBufferHeapMaxSize(4096);
    ASSERT_EQ(vertix::core::reserveProcessBufferHeap(4096), 0);
    vertix::test::ScopedCapture capture;
    streamer->Acquire(0);
    // Group 1's header fits the buffer, so just one warning is due, and the oversized neighbour
    // must not keep it from loading.
    streamer->Acquire(1);
    f.Update(*streamer);
    vertix::core::reserveProcessBufferHeap(0);
    EXPECT_EQ(capture->count(kWarning), 1);
    EXPECT_TRUE(streamer->GetWorkingGroup(0)->HasHeader());
    EXPECT_TRUE(streamer->GetWorkingGroup(1)->HasHeader());
}

}  // namespace
