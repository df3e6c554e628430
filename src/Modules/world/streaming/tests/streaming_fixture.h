// Level files written by the project's writers and a batch streamer over
// them on the null driver, shared by the batch streamer's tests.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "kqtools/batch_info_writer.h"
#include "kqtools/stream_info_writer.h"
#include "streaming/batch_streamer.h"
#include "vertix/io/read_file.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/video_driver.h"

namespace streaming_test {

// Three floats of position take 12 bytes and the packed colour 4, the layout the Geometry
// constructor writes.
constexpr uint32_t kStride = 16;

// The memory read files are made over these bytes, so both vectors have to stay alive and
// unchanged for as long as a streamer uses them.
struct LevelFiles {
    std::vector<uint8_t> streamInfo;
    std::vector<uint8_t> batchInfo;
};

inline LevelFiles MakeLevel(uint32_t batches, uint32_t scratch = 4096) {
    LevelFiles files;
    std::vector<kqtools::BatchDescription> list;
    for (uint32_t i = 0; i < batches; ++i) {
        list.push_back(kqtools::makePositionColourBatch(uint16_t(i)));
    }
    uint32_t recordSize = 0;
    // The batch file goes first because writing it yields the record size, which the stream info
    // then has to carry.
    kqtools::writeBatchInfo(list, files.batchInfo, recordSize);
    kqtools::StreamInfo info{{-100, -100, 0, 100, 100, 50}, scratch, recordSize};
    files.streamInfo = kqtools::writeStreamInfo(info);
    return files;
}

// `vertices` position-and-colour vertices whose bytes say which object and
// which vertex they are, and a triangle list over them.
struct Geometry {
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;

    // Vertex v of object 7 sits at (7, v, 1), so a copied vertex can be traced back to its source.
    // Five vertices give the triangles 0-1-2, 1-2-3 and 2-3-4: 9 indices, 18 bytes.
    Geometry(uint32_t object, uint32_t count) {
        vertices.resize(size_t(count) * kStride);
        for (uint32_t v = 0; v < count; ++v) {
            const float p[3] = {float(object), float(v), 1.0f};
            std::memcpy(&vertices[v * kStride], p, 12);
            const uint32_t colour = 0xFF000000u | object;
            std::memcpy(&vertices[v * kStride + 12], &colour, 4);
        }
        // Adding 2 to v instead of taking 2 from the count keeps the unsigned arithmetic from
        // wrapping: with fewer than three vertices there are simply no triangles.
        for (uint32_t v = 0; v + 2 < count; ++v) {
            indices.insert(indices.end(), {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2)});
        }
    }
    // The index needn't be the object number the vertices were built with, so one geometry can be
    // described under many indices. The sizes are in bytes, with two bytes to an index.
    SStreamObjectDescriptor Describe(int32_t index, uint32_t key) const {
        SStreamObjectDescriptor d;
        d.objectIndex = index;
        d.batchKey = key;
        d.box[3] = d.box[4] = d.box[5] = 1.0f;
        d.vertexBytes = uint32_t(vertices.size());
        d.indexBytes = uint32_t(indices.size() * 2);
        d.visible = 1;
        return d;
    }
    const uint8_t* IndexBytes() const { return reinterpret_cast<const uint8_t*>(indices.data()); }
};

// A batch streamer over `files` on a driver of the caller's, with buffers it
// makes itself; `files` must outlive it (the streamer reads its batch file
// later).
inline vertix::Ref<CBatchStreamer> CreateStreamer(vertix::video::IVideoDriver* driver,
                                                  const LevelFiles& files, uint32_t vertexPages,
                                                  uint32_t indexPages, std::string* error) {
    vertix::Ref<vertix::io::IReadFile> streamInfo = vertix::io::createMemoryReadFile(
        files.streamInfo.data(), int64_t(files.streamInfo.size()), "stream_info.bin", false);
    vertix::Ref<vertix::io::IReadFile> batchInfo = vertix::io::createMemoryReadFile(
        files.batchInfo.data(), int64_t(files.batchInfo.size()), "batch_info.bin", false);
    SBatchStreamerSetup setup;
    setup.driver = driver;
    setup.streamInfo = streamInfo.get();
    setup.batchInfo = batchInfo.get();
    // A vertex block holds 64 vertices of 16 bytes and an index block 128 indices, so larger
    // objects need several blocks. No buffers are set here, unlike in StreamerFixture.
    setup.vertexBlockBytes = 1024;
    setup.vertexBlockCount = vertexPages;
    setup.indexBlockBytes = 256;
    setup.indexBlockCount = indexPages;
    return CBatchStreamer::Create(setup, error);
}

// By default the pools come to 64 KiB of vertices (64 blocks of 1024 bytes) and 64 KiB of indices
// (256 blocks of 256 bytes), and the batches are numbered 0 to 3.
struct Options {
    uint32_t batches = 4;
    uint32_t vertexPages = 64;
    uint32_t indexPages = 256;
    uint32_t objects = 1024;
    uint32_t usage = vertix::video::EBU_DYNAMIC_DRAW;
};

class StreamerFixture {
public:
    // Creation can fail and leave the streamer null, with the reason in the error string, so a
    // test has to check the streamer before it calls Add.
    explicit StreamerFixture(const Options& o = Options()) : files(MakeLevel(o.batches)) {
        driver = vertix::video::createNullDriver(nullptr);
        const uint32_t bytes = 1024 * o.vertexPages;
        for (int b = 0; b < 2; ++b) {
            // Each buffer is given a pointer into its vector, so the vector gets its full size
            // first and must not be resized afterwards.
            memory[b].assign(bytes, 0);
            vertix::video::IBuffer::SDescription d;
            d.type = vertix::video::EBT_VERTEX;
            d.usage = o.usage;
            d.size = bytes;
            d.clientData = memory[b].data();
            buffers[b] = driver->createBuffer(d);
        }
        streamInfo = vertix::io::createMemoryReadFile(
            files.streamInfo.data(), int64_t(files.streamInfo.size()), "stream_info.bin", false);
        batchInfo = vertix::io::createMemoryReadFile(
            files.batchInfo.data(), int64_t(files.batchInfo.size()), "batch_info.bin", false);
        SBatchStreamerSetup setup;
        setup.driver = driver.get();
        setup.streamInfo = streamInfo.get();
        setup.batchInfo = batchInfo.get();
        setup.vertexBlockBytes = 1024;
        setup.vertexBlockCount = o.vertexPages;
        setup.indexBlockBytes = 256;
        setup.indexBlockCount = o.indexPages;
        setup.bufferA = buffers[0];
        setup.bufferB = buffers[1];
        streamer = CBatchStreamer::Create(setup, &error);
        if (streamer != nullptr) {
            streamer->ResizeObjectTables(o.objects);
        }
    }

    // The geometry is kept even when the streamer refuses the object, so a test can compare
    // against its bytes later.
    bool Add(int32_t index, uint32_t key, uint32_t vertexCount, uint32_t flags = 0) {
        geometry.emplace_back(uint32_t(index), vertexCount);
        const Geometry& g = geometry.back();
        return streamer->AddObject(g.Describe(index, key), g.vertices.data(), g.IndexBytes(),
                                   flags);
    }

    // Members are destroyed from the last to the first: the streamer lets go before the read
    // files, the buffers, the memory under them and these level bytes.
    LevelFiles files;
    vertix::Ref<vertix::video::IVideoDriver> driver;
    std::vector<uint8_t> memory[2];
    vertix::Ref<vertix::video::IBuffer> buffers[2];
    vertix::Ref<vertix::io::IReadFile> streamInfo;
    vertix::Ref<vertix::io::IReadFile> batchInfo;
    vertix::Ref<CBatchStreamer> streamer;
    std::string error;
    // Growing a deque at its end leaves the earlier elements where they are, so references to
    // geometry already added stay valid.
    std::deque<Geometry> geometry;
};

}  // namespace streaming_test
