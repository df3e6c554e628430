// Feeds the batch streamer a "stream_info.bin" (the first 32 bytes) and a
// "batch_info.bin" (the rest), any sizes and counts included, then loads
// every batch and adds one object to each with indices taken from the input,
// so that the layout reader and the index rebasing see hostile values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "streaming/batch_streamer.h"
#include "vertix/io/read_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t infoBytes = std::min<size_t>(size, stream_format::kStreamInfoBytes);
    vertix::Ref<vertix::io::IReadFile> info =
        vertix::io::createMemoryReadFile(data, int64_t(infoBytes), "stream_info.bin", false);
    vertix::Ref<vertix::io::IReadFile> batches = vertix::io::createMemoryReadFile(
        data + infoBytes, int64_t(size - infoBytes), "batch_info.bin", false);
    SBatchStreamerSetup setup;
    setup.streamInfo = info.get();
    setup.batchInfo = batches.get();
    setup.vertexBlockCount = 16;
    setup.indexBlockCount = 16;
    vertix::Ref<CBatchStreamer> streamer = CBatchStreamer::Create(setup);
    if (streamer == nullptr) {
        return 0;
    }
    streamer->ResizeObjectTables(64);
    streamer->LoadAllBatches();
    const uint32_t count = std::min<uint32_t>(streamer->GetBatchCount(), 64);
    std::vector<uint8_t> vertices(64 * 256, 0xA5);
    for (uint32_t b = 0; b < count; ++b) {
        const SStreamBatch* batch = streamer->FindWorkingBatch(b);
        if (batch == nullptr) {
            continue;
        }
        const uint32_t stride = batch->vertexStride;
        SStreamObjectDescriptor d;
        d.objectIndex = int32_t(b);
        d.batchKey = b;
        d.vertexBytes = std::min<uint32_t>(uint32_t(vertices.size()), stride * (1 + b % 7));
        // Indices from the input itself, whatever they name.
        d.indexBytes = uint32_t(std::min<size_t>(size, 96)) & ~1u;
        d.visible = 1;
        streamer->AddObject(d, vertices.data(), data, 0);
    }
    streamer->CommitUploads();
    for (uint32_t b = 0; b < count; b += 2) {
        streamer->RemoveObject(int32_t(b), 0);
    }
    streamer->CommitUploads();
    streamer->UnloadUnusedBatches();
    streamer->Flush(0);
    return 0;
}
