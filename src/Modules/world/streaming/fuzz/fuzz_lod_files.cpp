// Feeds the LOD streamer a selector file, a table and a data file as an
// attacker would write them, then takes every mapped group into use, decides
// levels from a few camera points with a small scratch buffer, commits,
// releases and frees, so that header parsing, item loading and the group
// life cycle all see the hostile data.
#include "stream_fuzz_input.h"
#include "stream_sink_fake.h"
#include "streaming/lod_streamer.h"
#include "vertix/scene/camera_scene_node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto files = stream_fuzz::Unpack(data, size, 3);
    auto selectorFile = countingFile(files[0]);
    auto tableFile = countingFile(files[1]);
    auto dataFile = countingFile(files[2]);
    std::unique_ptr<CLodStreamer> streamer =
        CLodStreamer::Create(selectorFile.get(), dataFile.get(), tableFile.get(), nullptr, nullptr);
    if (!streamer) {
        return 0;
    }
    FakeObjectSink sink;
    sink.listener = streamer.get();
    streamer->SetBatchStreamer(&sink);
    streamer->SetMaxLodDistance(100000);
    std::vector<uint8_t> scratch(256);
    // Object indices past the map are asked for too: they must be ignored.
    const int32_t objects = 64;
    for (int32_t i = -1; i < objects; ++i) {
        streamer->Acquire(i);
    }
    const float points[][3] = {{0, 0, 0}, {500, 20, 0}, {1e6f, 0, 0}, {-3, 4, 1}};
    for (const auto& p : points) {
        vertix::Ref<vertix::scene::CCameraSceneNode> camera(
            new vertix::scene::CCameraSceneNode(-1, {p[0], p[1], p[2]}, {0, 0, 0}));
        camera->recomputeAbsoluteTransform();
        streamer->SetCamera(camera.get());
        streamer->Update(scratch.data(), uint32_t(scratch.size()));
        sink.ProcessQueues();
        streamer->TryCommit();
        sink.refuse.insert(int32_t(sink.added.size()));
    }
    for (int32_t i = 0; i < objects; i += 2) {
        streamer->Release(i);
    }
    streamer->TryCommit();
    streamer->Update(scratch.data(), uint32_t(scratch.size()));
    streamer->Reset();
    return 0;
}
