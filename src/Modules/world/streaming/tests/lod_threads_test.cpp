// The LOD streamer's worker side (listener calls and updates) on one thread
// while the main thread commits with its try-lock and reads the committed
// table. Run under ThreadSanitizer by scripts/test --tsan.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kqtools/lod_writer.h"
#include "stream_sink_fake.h"
#include "streaming/lod_format.h"
#include "streaming/lod_streamer.h"
#include "vertix/scene/camera_scene_node.h"

namespace {

namespace sf = kqgame::streaming;

TEST(LodThreads, CommittedGroupsStayValidWhileTheWorkerReleasesAndFrees) {
    // Sixteen groups of two levels, group g for base object g.
    std::vector<kqtools::LodGroupSource> groups;
    std::vector<uint32_t> map;
    for (uint32_t g = 0; g < 16; ++g) {
        const float x = float(g) * 200;
        const std::array<float, 6> box{x, 0, 0, x + 100, 100, 50};
        kqtools::LodItem fine, base;
        fine.objectIndex = 16 + g;
        fine.vertices.assign(32, uint8_t(g));
        fine.indices = {0, 0, 1, 0, 2, 0};
        fine.box = base.box = box;
        base.objectIndex = g;
        groups.push_back({0, box, {{fine}, {base}}});
        map.push_back(g);
    }
    const kqtools::LodFiles files = kqtools::buildLodFiles(groups, map);
    auto s = countingFile(kqtools::buildLodSelectors({{sf::kLodSelectorRange, {700}, {50}, "b"}}));
    auto t = countingFile(files.table);
    auto d = countingFile(files.data);
    auto lod = CLodStreamer::Create(s.get(), d.get(), t.get(), nullptr, nullptr);
    ASSERT_TRUE(lod);
    FakeObjectSink sink;
    lod->SetBatchStreamer(&sink);
    lod->SetMaxLodDistance(100000);
    vertix::Ref<vertix::scene::CCameraSceneNode> camera(
        new vertix::scene::CCameraSceneNode(-1, {1500, 50, 25}, {1500, 60, 25}));
    camera->recomputeAbsoluteTransform();
    lod->SetCamera(camera.get());

    std::atomic<bool> done{false};
    std::atomic<int> commits{0};
    std::thread worker([&] {
        std::vector<uint8_t> scratch(1024);
        const int rounds = 3000;
        // On a loaded machine the worker can finish before the main thread
        // wins its try-lock once: it keeps going until a commit happened.
        int it = 0;
        for (; it < rounds || commits.load() == 0; ++it) {
            lod->Acquire(it % 16);
            if (it >= 5) {
                lod->Release((it - 5) % 16);
            }
            lod->Update(scratch.data(), uint32_t(scratch.size()));
            sink.ProcessQueues();
            if (it >= rounds) {
                std::this_thread::yield();
            }
        }
        for (int k = it - 5; k < it; ++k) {
            lod->Release(k % 16);
        }
        done.store(true);
    });
    int wrong = 0;
    while (!done.load()) {
        commits += lod->TryCommit() ? 1 : 0;
        // A record the drawing can reach was never freed (and reused).
        for (uint32_t g = 0; g < 16; ++g) {
            if (const SLodGroup* group = lod->GetCommittedGroup(g)) {
                wrong += group->groupIndex != g;
            }
        }
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(commits.load(), 0);
    // Everything released: one commit applies the clears, one pass frees.
    lod->TryCommit();
    std::vector<uint8_t> scratch(1024);
    lod->Update(scratch.data(), uint32_t(scratch.size()));
    EXPECT_EQ(lod->GetLiveGroupCount(), 0);
    EXPECT_EQ(lod->GetCommittedCount(), 0u);
}

}  // namespace
