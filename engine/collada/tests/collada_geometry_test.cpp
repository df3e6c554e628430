// Geometries written by our writer and read back as static meshes: stream
// encodings and their dequantisation records, the semantic rules, index
// widths, shared buffers and use counts across threads, compressed blocks,
// damaged records refused without a stray read, and the mesh scene node's
// registration, drawing, box and name rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capturing_logger.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_scene_writer.h"
#include "kqtools/bdae_writer.h"
#include "scene_file_fixture.h"
#include "stub_driver.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_geometry.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/mesh_state_word.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/task_threads.h"
#include "vertix/video/null_objects.h"

namespace vertix::collada {
namespace {

using kqtools::BdaeComponentType;
using kqtools::BdaeGeometry;
using kqtools::BdaePrimitiveGroup;
using kqtools::BdaeVertexStream;
using Bytes = std::vector<uint8_t>;

// Buffers keep their client data, so tests can read what was uploaded.
class CBufferDriver : public video::test::CStubDriver {
public:
    // All buffer creation of this driver ends here. The null buffer keeps its bytes in memory,
    // which is what makes clientBytes below usable.
    Ref<video::IBuffer> createBufferImpl(const video::IBuffer::SDescription& d) override {
        ++created;
        return Ref<video::IBuffer>(new video::CNullBuffer(this, d));
    }
    void drawVertexPrimitiveList(video::CVertexStreams* streams, const video::CPrimitiveStream& p,
                                 uint32_t instances) override {
        // The streams are stored as a plain pointer without a reference. A recorded draw can be
        // compared with a mesh's streams only while that mesh is alive.
        draws.push_back({streams, p.getIndexCount(), instances});
    }
    struct Draw {
        video::CVertexStreams* streams;
        uint32_t indexCount;
        uint32_t instances;
    };
    std::vector<Draw> draws;
    // Atomic because the sharing test builds meshes, and with them buffers, on several threads
    // against one driver.
    std::atomic<int> created{0};
};

// Values are given as floats, one vertex after the other. The quantised type takes effect only if
// the scene is written with quantisation on; otherwise the same stream is stored as floats.
BdaeVertexStream stream(uint32_t semantic, uint32_t components, std::vector<float> values,
                        BdaeComponentType quantized = BdaeComponentType::Short) {
    BdaeVertexStream s;
    s.semantic = semantic;
    s.components = components;
    s.values = std::move(values);
    s.quantizedType = quantized;
    return s;
}

// A unit cube: 8 corners, 12 triangles in two groups of three faces.
BdaeGeometry cube(const std::string& name = "cube", bool compressed = false) {
    BdaeGeometry g;
    g.name = name;
    g.compressed = compressed;
    std::vector<float> corners;
    // The bits of the corner number choose the signs: bit 0 for x, bit 1 for y, bit 2 for z.
    // Corner 5 is binary 101 and lies at (0.5, -0.5, 0.5).
    for (int i = 0; i < 8; ++i) {
        corners.push_back(i & 1 ? 0.5f : -0.5f);
        corners.push_back(i & 2 ? 0.5f : -0.5f);
        corners.push_back(i & 4 ? 0.5f : -0.5f);
    }
    g.streams.push_back(stream(0, 3, corners));
    std::vector<float> uv;
    for (int i = 0; i < 8; ++i) {
        uv.push_back(i & 1 ? 1.0f : 0.0f);
        uv.push_back(i & 2 ? 1.0f : 0.0f);
    }
    g.streams.push_back(stream(4, 2, uv, BdaeComponentType::UShort));
    BdaePrimitiveGroup a;
    a.material = "first";
    // This group uses corners 0 to 6 and the second one 1 to 7, with 18 indices each. Many
    // expected numbers below come from this: seven vertices per group, and second-group indices
    // stored less by one. Changing a face here changes them.
    a.indices = {0, 2, 1, 1, 2, 3, 0, 1, 4, 1, 5, 4, 0, 4, 2, 2, 4, 6};
    BdaePrimitiveGroup b;
    b.material = "second";
    b.indices = {4, 5, 6, 5, 7, 6, 2, 6, 3, 3, 6, 7, 1, 3, 5, 3, 7, 5};
    g.groups = {a, b};
    return g;
}

Bytes writeScene(const std::vector<BdaeGeometry>& geometries, bool quantized = false) {
    kqtools::BdaeSceneWriter writer;
    std::string error;
    EXPECT_TRUE(kqtools::writeGeometries(writer, geometries, quantized, &error)) << error;
    // Failures are reported with EXPECT because the function returns a value; the writer's own
    // message goes into the test output.
    Bytes out;
    EXPECT_TRUE(writer.build(out, &error)) << error;
    return out;
}

Ref<io::IReadFile> memoryFile(const Bytes& bytes) {
    // The bytes are copied so that the file does not depend on the caller's vector, which is often
    // a temporary from writeScene.
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    return io::createMemoryReadFile(copy, static_cast<int64_t>(bytes.size()), "geometry.bdae",
                                    true);
}

// A loaded scene file and the source its meshes read their blocks from.
struct SLoaded {
    // The records are addresses inside the image that source.file holds. Copying this struct
    // copies references, not the image, so two copies see the same blocks and the same use counts.
    SGeometrySource source;
    std::vector<const SGeometryRecord*> records;
};

SLoaded load(const Bytes& bytes, bool preferQuantized = false) {
    SLoaded loaded;
    loaded.source.openedFile = memoryFile(bytes);
    loaded.source.file = Ref<CBinaryResourceFile>(
        new CBinaryResourceFile("geometry.bdae", loaded.source.openedFile.get(), preferQuantized));
    const uint8_t* root = loaded.source.file->getRoot();
    // A refused file has no root. The result then holds the file but no records, and makeMesh
    // would throw from at() on it, so tests of damaged files check the number of records first.
    if (root == nullptr) {
        return loaded;
    }
    uint32_t count = 0;
    // The root holds a count and, four bytes further, an offset to the record table. The offset is
    // resolved with the size of the whole table, so a table that doesn't fit gives null and no
    // record is listed.
    std::memcpy(&count, root + kqtools::kBdaeRootGeometries, 4);
    const uint8_t* table =
        resolveBinaryOffset(loaded.source.file->getImage(), root + kqtools::kBdaeRootGeometries + 4,
                            count * sizeof(SGeometryRecord));
    for (uint32_t i = 0; table != nullptr && i < count; ++i) {
        loaded.records.push_back(
            reinterpret_cast<const SGeometryRecord*>(table + i * sizeof(SGeometryRecord)));
    }
    return loaded;
}

Ref<IColladaMesh> makeMesh(const SLoaded& loaded, video::IVideoDriver* driver, bool share = true,
                           size_t record = 0) {
    // Index access goes through at(), so a missing record ends the test with an exception and not
    // with a stray pointer. Both sets of buffer parameters are the defaults.
    return createColladaMesh(loaded.source, driver, loaded.records.at(record),
                             SBufferCreationParams{}, SBufferCreationParams{}, share, 0);
}

const SOnDemandBlock& meshBlock(const SLoaded& loaded, size_t record = 0) {
    // The block pointer is dereferenced without a check, so this is for files whose record leads
    // to a block. The damage test, where it may not, asks getMeshDataBlock itself and looks for
    // null.
    return *getMeshDataBlock(*loaded.source.file, *loaded.records.at(record));
}

// Group `g` of a loaded mesh-data block, as the writer lays it out.
const SPrimitiveGroup& primitiveGroupData(const SOnDemandBlock& block, uint32_t g) {
    const auto* data = reinterpret_cast<const SMeshData*>(block.data);
    // Offsets in the block count from the field that holds them, not from the start of the block:
    // the groups begin at the address of the groups field plus its value. The block's data must be
    // loaded when this is called.
    const auto* groups = reinterpret_cast<const uint8_t*>(&data->groups) + data->groups;
    return reinterpret_cast<const SPrimitiveGroup*>(groups)[g];
}

const uint8_t* clientBytes(const Ref<video::IBuffer>& buffer) {
    return static_cast<const uint8_t*>(buffer->getClientData());
}

template <class T>
T read(const uint8_t* p) {
    T value;
    // A copy by memcpy works at any address; casting the pointer would need an aligned one.
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// ---- stream encodings

struct SEncodingCase {
    const char* what;
    uint32_t semantic;
    BdaeComponentType type;
    std::vector<float> values;  // two components per vertex
    bool record;
    // Hand values: the record's scale and offset of component 0 ...
    float scale0;
    float offset0;
    // ... and the stored integer of vertex 0, component 0.
    int64_t stored0;
};

// Each row gives numbers that can be worked out by hand. For the shorts, the lowest value -1 is
// stored as -32768, and -32768 * scale + offset is -1 again. For the bytes, 4 is the top of [2,
// 4], 255 steps up from -128, hence 127. The normal 0.5 gives 63.5, which is stored as 64.
TEST(ColladaGeometry, EachStreamEncodingDecodesToItsValues) {
    const std::vector<SEncodingCase> cases = {
        // [-1, 2] over a short's 65535 steps.
        {"short position",
         0,
         BdaeComponentType::Short,
         {-1, 0, 2, 1, 0.5f, 0.25f},
         true,
         3.0f / 65535.0f,
         -1.0f + 32768.0f * 3.0f / 65535.0f,
         -32768},
        // [0, 1] over a ubyte's 255 steps: offset 0.
        {"ubyte texcoord",
         4,
         BdaeComponentType::UByte,
         {0, 0, 1, 1, 0.5f, 0.2f},
         true,
         1.0f / 255.0f,
         0.0f,
         0},
        // [2, 4] over a byte: offset 2 + 128 * scale.
        {"byte position",
         0,
         BdaeComponentType::Byte,
         {4, 1, 2, 1, 3, 1},
         true,
         2.0f / 255.0f,
         2.0f + 128.0f * 2.0f / 255.0f,
         127},
        {"ushort texcoord",
         4,
         BdaeComponentType::UShort,
         {0.5f, 0, 0.75f, 1, 1, 0.5f},
         true,
         0.5f / 65535.0f,
         0.5f,
         0},
        // Normals are normalised by the driver: value * 127, no record.
        {"byte normal", 1, BdaeComponentType::Byte, {0.5f, -1, 1, 0, 0, 1}, false, 1.0f, 0.0f, 64},
    };
    for (const SEncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        BdaeGeometry g;
        g.name = "g";
        // The geometry needs positions in any case. They are added here unless the stream under
        // test is itself the position, which would otherwise be there twice.
        if (c.semantic != 0) {
            g.streams.push_back(stream(0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
        }
        // Two components for the stream under test.
        g.streams.push_back(stream(c.semantic, 2, c.values, c.type));
        g.groups.push_back({"m", 0, {0, 1, 2}, {}});
        for (bool quantized : {true, false}) {
            SCOPED_TRACE(quantized ? "quantized" : "not quantized");
            SLoaded loaded = load(writeScene({g}, quantized));
            Ref<CBufferDriver> driver(new CBufferDriver);
            Ref<IColladaMesh> mesh = makeMesh(loaded, driver.get());
            ASSERT_NE(mesh, nullptr);
            Ref<scene::CMeshBuffer> buffer = mesh->getBuffer(0);
            ASSERT_NE(buffer, nullptr);
            // Semantics are the file's numbering and attributes the driver's: position stays 0,
            // the normal has its own constant, and texture coordinates move from semantic 4 to
            // attribute 1.
            const uint32_t attribute = c.semantic == 0   ? 0u
                                       : c.semantic == 1 ? uint32_t{video::EVA_NORMAL}
                                                         : c.semantic - 3;
            video::CVertexStreams& streams = *buffer->streams;
            const uint8_t index = streams.findStream(attribute);
            // findStream answers 255 when the attribute has no stream, so that value must be
            // excluded before it is used as an index.
            ASSERT_NE(index, 255);
            const video::SVertexStream& s = streams.getStream(index);
            const uint32_t type = quantized ? uint32_t(c.type) : uint32_t{video::EVVT_FLOAT};
            EXPECT_EQ(s.type, type);
            EXPECT_EQ(s.count, 2);
            const uint32_t record = attribute == 0 ? 0 : attribute;  // texcoord k -> k + 1
            const bool hasRecord = quantized && c.record;
            const uint16_t flag = attribute == 0
                                      ? video::CVertexStreams::kQuantizedPosition
                                      : video::CVertexStreams::quantizedTexcoordFlag(attribute - 1);
            // The flag is compared only for attributes up to 13. For a higher one the flag
            // computed above has no meaning and is left out.
            if (attribute <= 13) {
                EXPECT_EQ((streams.getFlags() & flag) != 0, hasRecord);
            }
            // A record is six floats, three scales followed by three offsets, so component k finds
            // its scale at d[k] and its offset at d[3 + k].
            const float* d = streams.getDequantization() + record * 6;
            float scale[2] = {1, 1};
            float offset[2] = {0, 0};
            if (hasRecord) {
                EXPECT_NEAR(d[0], c.scale0, 1e-6f);
                EXPECT_NEAR(d[3], c.offset0, 1e-5f);
                scale[0] = d[0], scale[1] = d[1];
                offset[0] = d[3], offset[1] = d[4];
            }
            const uint8_t* bytes = clientBytes(s.buffer);
            ASSERT_NE(bytes, nullptr);
            const uint32_t size = video::VertexValueTypeSize[type];
            for (uint32_t v = 0; v < 3; ++v) {
                for (uint32_t k = 0; k < 2; ++k) {
                    // Vertices are a stride apart and components a value size apart, counted from
                    // the stream's own offset, so the address is right whether or not streams
                    // share a buffer.
                    const uint8_t* p = bytes + s.offset + v * s.stride + k * size;
                    double stored = 0;
                    switch (type) {
                        case video::EVVT_BYTE:
                            stored = read<int8_t>(p);
                            break;
                        case video::EVVT_UBYTE:
                            stored = read<uint8_t>(p);
                            break;
                        case video::EVVT_SHORT:
                            stored = read<int16_t>(p);
                            break;
                        case video::EVVT_USHORT:
                            stored = read<uint16_t>(p);
                            break;
                        default:
                            stored = read<float>(p);
                            break;
                    }
                    if (v == 0 && k == 0 && quantized) {
                        EXPECT_EQ(static_cast<int64_t>(stored), c.stored0);
                    }
                    // A stream with a record decodes as stored * scale + offset: the ubyte 51
                    // gives 51 / 255 = 0.2. Normals have no record and are divided by 127. Floats
                    // pass through with scale 1 and offset 0.
                    const double decoded =
                        quantized && !c.record ? stored / 127.0 : stored * scale[k] + offset[k];
                    // Rounding may move a value by at most one storage step, so the tolerance is
                    // the scale itself. The normal 0.5, stored as 64, comes back as about 0.504,
                    // well within 1/127.
                    const double step = quantized ? (c.record ? scale[k] : 1.0 / 127.0) : 1e-6;
                    EXPECT_NEAR(decoded, c.values[v * 2 + k], step) << v << " " << k;
                }
            }
        }
    }
}

// ---- semantic rules and index widths

TEST(ColladaGeometry, StreamsFollowTheSemanticRules) {
    BdaeGeometry g;
    g.name = "g";
    const std::vector<float> three = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<float> two = {0, 0, 1, 0, 0, 1};
    g.streams.push_back(stream(0, 3, three));  // 0 position
    g.streams.push_back(stream(4, 2, two));    // 1 texcoord set 0
    g.streams.push_back(stream(5, 2, two));    // 2 set 1
    g.streams.push_back(stream(7, 2, two));    // 3 set 3: set 2 is missing
    g.streams.push_back(stream(1, 3, three));  // 4 normal, disabled
    g.streams.back().disabled = true;
    // The second colour set stands here without the first, and by the same rule as a gap in the
    // texture sets it is left out of the mesh.
    g.streams.push_back(stream(3, 4, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}));  // 5 colour 1 only
    g.streams.push_back(stream(22, 3, three));                                // 6 tangent 0
    g.streams.push_back(stream(18, 3, three));                                // 7 binormal 0
    g.streams.push_back(stream(19, 3, three));                                // 8 binormal 1
    g.groups.push_back({"m", 1, {0, 1, 2}, {}});
    SLoaded loaded = load(writeScene({g}));
    Ref<CBufferDriver> driver(new CBufferDriver);
    Ref<IColladaMesh> mesh = makeMesh(loaded, driver.get());
    ASSERT_NE(mesh, nullptr);
    Ref<scene::CMeshBuffer> buffer = mesh->getBuffer(0);
    // Six of the nine streams survive. Bits 0 to 2 are the position and texture sets 0 and 1. Set
    // 3 goes because set 2 is missing, the normal because it is disabled, and colour 1 because
    // there is no colour 0. Binormals 0 and 1 are both present, so both stay.
    const uint32_t expected = 1u << 0 | 1u << 1 | 1u << 2 | 1u << video::EVA_TANGENT0 |
                              1u << video::EVA_BINORMAL0 | 1u << (video::EVA_BINORMAL0 + 1);
    EXPECT_EQ(buffer->streams->getAttributeMask(), expected);
    EXPECT_EQ(buffer->primitiveType, video::EPT_TRIANGLE_STRIP);
    // Streams are ordered by attribute and point at their own data.
    const video::SVertexStream& binormal1 =
        buffer->streams->getStream(buffer->streams->findStream(video::EVA_BINORMAL0 + 1));
    EXPECT_EQ(binormal1.count, 3);
    EXPECT_EQ(binormal1.stride, 12);
    // This is the x of the second vertex, which is 1 in the source data. A stream that pointed at
    // the wrong data or used a wrong stride would be likely to read a 0 here.
    const float* values = reinterpret_cast<const float*>(clientBytes(binormal1.buffer) +
                                                         binormal1.offset + binormal1.stride);
    EXPECT_EQ(values[0], 1.0f);
}

TEST(ColladaGeometry, IndexWidthFollowsTheGroupsVertexRange) {
    // The two sizes lie on either side of the switch: a range of 65535 vertices still uses 16-bit
    // indices, one of 65536 uses 32 bits. The count decides, even though the highest index of the
    // larger range, 65535, would itself fit in 16 bits.
    for (uint32_t vertices : {65535u, 65536u}) {
        SCOPED_TRACE(vertices);
        BdaeGeometry g;
        g.name = "wide";
        std::vector<float> positions(size_t{vertices} * 3, 0.0f);
        positions[3 * (vertices - 1)] = 1.0f;
        g.streams.push_back(stream(0, 3, positions));
        // Vertices 10 ... vertices - 1 + the first: the stored indices start at 0.
        g.groups.push_back({"m", 0, {10, 11, vertices - 1}, {}});
        g.groups.push_back({"m", 5, {0, vertices - 1}, {}});
        SLoaded loaded = load(writeScene({g}));
        Ref<CBufferDriver> driver(new CBufferDriver);
        Ref<IColladaMesh> mesh = makeMesh(loaded, driver.get());
        ASSERT_NE(mesh, nullptr);
        Ref<scene::CMeshBuffer> narrow = mesh->getBuffer(0);
        EXPECT_EQ(narrow->indexType, video::EIT_16BIT);
        // The range runs from vertex 10 to the last, so it has vertices - 10 entries, 65526 in the
        // larger case, and stays at 16 bits there too.
        EXPECT_EQ(narrow->vertexCount, vertices - 10);
        // Since stored indices start at 0, the stream is moved forward by ten vertices of three
        // floats, 120 bytes. The last index, the third 16-bit number, is then vertices - 1 - 10.
        EXPECT_EQ(narrow->streams->getStream(0).offset, 10u * 12u);
        EXPECT_EQ(read<uint16_t>(clientBytes(narrow->indexBuffer) + 4), vertices - 11);
        Ref<scene::CMeshBuffer> points = mesh->getBuffer(1);
        EXPECT_EQ(points->indexType, vertices < 65536 ? video::EIT_16BIT : video::EIT_32BIT);
        EXPECT_EQ(points->primitiveType, video::EPT_POINTS);
        EXPECT_EQ(points->indexCount, 2u);
    }
}

// ---- sharing, use counts and threads

TEST(ColladaGeometry, MeshesOfOneGeometryShareBuffersAcrossThreads) {
    SLoaded loaded = load(writeScene({cube()}));
    Ref<CBufferDriver> driver(new CBufferDriver);
    const SOnDemandBlock& block = meshBlock(loaded);
    for (bool share : {true, false}) {
        SCOPED_TRACE(share ? "sharing" : "not sharing");
        // Thread timing differs from run to run, so load and release are repeated to give unlucky
        // orders a chance to occur. Each round also starts from an unloaded block.
        for (int round = 0; round < 20; ++round) {
            constexpr int kThreads = 6;
            // The vector has its full size before the threads start. Each thread writes only its
            // own element, so neither a lock nor a reallocation comes into play.
            std::vector<Ref<IColladaMesh>> meshes(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                // The index t is captured by value: the loop changes it while the threads are
                // already running.
                threads.emplace_back([&, t] { meshes[t] = makeMesh(loaded, driver.get(), share); });
            }
            for (std::thread& t : threads) {
                t.join();
            }
            // Each mesh holds one use of the block, whether or not it shares its buffers, so six
            // meshes give six. State 1 goes with the loaded block, and the checks after release
            // expect 0.
            EXPECT_EQ(block.useCount, kThreads);
            EXPECT_EQ(block.state, 1);
            for (int t = 0; t < kThreads; ++t) {
                ASSERT_NE(meshes[t], nullptr);
                ASSERT_EQ(meshes[t]->getBufferCount(), 2u);
                for (uint32_t b = 0; b < 2; ++b) {
                    Ref<scene::CMeshBuffer> mine = meshes[t]->getBuffer(b);
                    Ref<scene::CMeshBuffer> first = meshes[0]->getBuffer(b);
                    // With sharing, all meshes hand out the same mesh buffer objects. Without it
                    // each has its own, but the vertex and index buffers beneath are still common,
                    // as the next checks show.
                    EXPECT_EQ(mine == first, share || t == 0);
                    EXPECT_EQ(mine->indexBuffer, first->indexBuffer);
                    EXPECT_EQ(mine->streams->getStream(0).buffer,
                              first->streams->getStream(0).buffer);
                }
            }
            // The vertex and index bytes were dropped once the buffers held them.
            const auto* data = reinterpret_cast<const SMeshData*>(block.data);
            EXPECT_EQ(data->vertexData.data, nullptr);
            Ref<video::IBuffer> vertices = meshes[0]->getBuffer(0)->streams->getStream(0).buffer;
            // Slot, buffers' stream records, and this reference.
            EXPECT_GT(vertices->getReferenceCount(), 1);
            for (int t = 0; t < kThreads; ++t) {
                // The joined thread objects are used again; assigning to one that still ran would
                // end the program. The meshes are dropped in parallel so that several threads
                // compete to be the last user, and only one of them may unload the block.
                threads[t] = std::thread([&, t] { meshes[t] = nullptr; });
            }
            for (std::thread& t : threads) {
                t.join();
            }
            // The last mesh freed the block and gave back the slot's buffer.
            EXPECT_EQ(block.useCount, 0);
            EXPECT_EQ(block.data, nullptr);
            EXPECT_EQ(block.state, 0);
            // Only the local reference remains. A higher number would mean that the geometry or
            // one of the meshes still held the vertex buffer.
            EXPECT_EQ(vertices->getReferenceCount(), 1);
        }
    }
}

TEST(ColladaGeometry, CloneSharesBuffersButHoldsNoUse) {
    SLoaded loaded = load(writeScene({cube()}));
    Ref<CBufferDriver> driver(new CBufferDriver);
    Ref<IColladaMesh> mesh = makeMesh(loaded, driver.get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->getName(), "cube");
    EXPECT_EQ(mesh->getMeshKind(), 0u);
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
    for (uint32_t phase : {0u, 1u, 7u}) {
        // The code 16 is expected for both even and odd phases, so a plain static mesh answers
        // alike however it is asked.
        EXPECT_EQ(mesh->beginBuffer(phase, driver.get(), 0), 16u);
    }
    Ref<video::CMaterial> material(new video::CMaterial(nullptr, 0));
    mesh->setMaterial(1, material, nullptr);
    mesh->setMaterial(2, material, nullptr);  // past the end: ignored
    EXPECT_EQ(mesh->getMaterial(1), material);
    EXPECT_EQ(mesh->getBuffer(2), nullptr);
    EXPECT_EQ(mesh->getMaterial(2), nullptr);
    EXPECT_EQ(mesh->getVertexAttributeMap(2), nullptr);

    Ref<scene::IMesh> copy = mesh->clone();
    // asColladaMesh tells the classes apart: the clone is still a collada mesh, while a plain
    // CMesh gives null.
    EXPECT_EQ(asColladaMesh(copy.get()), copy.get());
    Ref<scene::IMesh> plain(new scene::CMesh);
    EXPECT_EQ(asColladaMesh(plain.get()), nullptr);
    EXPECT_EQ(copy->getBuffer(0), mesh->getBuffer(0));
    EXPECT_EQ(copy->getMaterial(1), material);
    // Two meshes exist now, but the clone has added no use of its own, so the count stays at 1 and
    // the block goes as soon as the first mesh does.
    EXPECT_EQ(meshBlock(loaded).useCount, 1);
    mesh = nullptr;
    // A clone alone does not keep the block loaded; its buffers stay usable.
    EXPECT_EQ(meshBlock(loaded).data, nullptr);
    EXPECT_EQ(copy->getBuffer(1)->indexCount, 18u);
    EXPECT_NE(copy->getBuffer(1)->indexBuffer->getClientData(), nullptr);
}

TEST(ColladaGeometry, TheUpdateRefreshesTheMeshStateWord) {
    SLoaded loaded = load(writeScene({cube()}));
    Ref<CBufferDriver> driver(new CBufferDriver);
    Ref<IColladaMesh> mesh = makeMesh(loaded, driver.get());
    ASSERT_NE(mesh, nullptr);
    // Reads the one bit that says whether the state is in effect. The request is kept apart from
    // it, which is why setRequestedState alone changes nothing here.
    auto effective = [&mesh] { return (mesh->getStateWord() & mesh_state::kEffective) != 0; };
    mesh->setRequestedState(1);
    EXPECT_FALSE(effective()) << "the request takes effect at the next update";
    mesh->update();
    EXPECT_TRUE(effective());
    mesh->setRequestedState(0);
    mesh->update();
    EXPECT_FALSE(effective());
    // A parent's state holds for one update, then the request rules again.
    mesh->imposeEffectiveState(1);
    // The request is still 0 at this point, so only the imposed state can make the mesh effective.
    // The first update uses that state up, and the second falls back to the request.
    mesh->update();
    EXPECT_TRUE(effective());
    mesh->update();
    EXPECT_FALSE(effective());
    // A lingering mesh stays effective one update after the request went.
    static_cast<CColladaMesh*>(mesh.get())->setStateLingers(true);
    // With lingering on, the steps are: request 1 and update, effective; request 0 and update,
    // still effective; one more update, no longer effective.
    mesh->setRequestedState(1);
    mesh->update();
    mesh->setRequestedState(0);
    mesh->update();
    EXPECT_TRUE(effective());
    mesh->update();
    EXPECT_FALSE(effective());
    // The lingering setting lives in the same state word, so an update must change the effective
    // bit without clearing this one.
    EXPECT_NE(mesh->getStateWord() & CColladaMesh::kStateLingers, 0u);
}

TEST(ColladaGeometry, CompressedAndPlainBlocksGiveTheSameBuffers) {
    Ref<CBufferDriver> driver(new CBufferDriver);
    // Both scenes are written quantised, so the comparison also covers the dequantisation records,
    // which unquantised streams don't need.
    SLoaded plain = load(writeScene({cube("cube", false)}, true));
    SLoaded packed = load(writeScene({cube("cube", true)}, true));
    // A packed size other than 0 marks a compressed block. These checks make sure that the two
    // files really take different ways through the loader; otherwise the comparison would prove
    // little.
    EXPECT_NE(meshBlock(packed).packedSize, 0u);
    EXPECT_EQ(meshBlock(plain).packedSize, 0u);
    Ref<IColladaMesh> a = makeMesh(plain, driver.get());
    Ref<IColladaMesh> b = makeMesh(packed, driver.get());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->getBufferCount(), b->getBufferCount());
    EXPECT_EQ(a->getBoundingBox(), b->getBoundingBox());
    for (uint32_t i = 0; i < a->getBufferCount(); ++i) {
        const scene::CMeshBuffer& x = *a->getBuffer(i);
        const scene::CMeshBuffer& y = *b->getBuffer(i);
        EXPECT_EQ(x.indexCount, y.indexCount);
        EXPECT_EQ(x.vertexCount, y.vertexCount);
        // The sizes are asserted equal before the bytes are compared, as memcmp would otherwise
        // read beyond the shorter buffer. The streams' buffers below are guarded in the same way.
        ASSERT_EQ(x.indexBuffer->getSize(), y.indexBuffer->getSize());
        EXPECT_EQ(0, std::memcmp(clientBytes(x.indexBuffer), clientBytes(y.indexBuffer),
                                 x.indexBuffer->getSize()));
        ASSERT_EQ(x.streams->getStreamCount(), y.streams->getStreamCount());
        for (uint32_t s = 0; s < x.streams->getStreamCount(); ++s) {
            const video::SVertexStream& p = x.streams->getStream(s);
            const video::SVertexStream& q = y.streams->getStream(s);
            EXPECT_EQ(p.offset, q.offset);
            EXPECT_EQ(p.type, q.type);
            EXPECT_EQ(p.stride, q.stride);
            ASSERT_EQ(p.buffer->getSize(), q.buffer->getSize());
            EXPECT_EQ(
                0, std::memcmp(clientBytes(p.buffer), clientBytes(q.buffer), p.buffer->getSize()));
        }
        EXPECT_EQ(0, std::memcmp(x.streams->getDequantization(), y.streams->getDequantization(),
                                 x.streams->getDequantizationFloatCount() * sizeof(float)));
    }
}

TEST(ColladaGeometry, ABlockMayDescribeOnlyBlocksAddedBeforeIt) {
    // Its stored size is fixed only once the blocks it names are laid out.
    for (bool before : {true, false}) {
        kqtools::BdaeBuilder builder;
        kqtools::BdaeOnDemandBlock inner;
        inner.u32(7);
        kqtools::BdaeOnDemandBlock outer;
        // The descriptor names a block by its position. If inner is added first, outer is block 1
        // and names block 0, which is already laid out. In the other order outer is block 0 and
        // names block 1, which is not, and the build must fail.
        outer.descriptor(before ? 0 : 1);
        // The two conditions choose opposite blocks, so each block is moved exactly once.
        builder.addOnDemandBlock(before ? std::move(inner) : std::move(outer));
        builder.addOnDemandBlock(before ? std::move(outer) : std::move(inner));
        Bytes out;
        std::string error;
        EXPECT_EQ(builder.build(out, &error), before) << error;
    }
}

TEST(ColladaGeometry, BlocksOfAZippedSceneFileAreReadThroughItsEntry) {
    // Both variants as stored zip entries: the blocks' file offsets count from
    // each entry's first byte, not the archive's.
    Bytes zip;
    std::string error;
    // The container gets a plain float variant and a compressed quantised one. The flag passed to
    // load picks between them, and the position type checked below shows which one was read.
    ASSERT_TRUE(kqtools::buildBdaeContainer(writeScene({cube("cube", false)}, false),
                                            writeScene({cube("cube", true)}, true), zip, &error))
        << error;
    Ref<CBufferDriver> driver(new CBufferDriver);
    for (bool quantized : {false, true}) {
        SCOPED_TRACE(quantized ? "quantized" : "not quantized");
        SLoaded loaded = load(zip, quantized);
        // The scene does not start at the archive's first byte, so the data offset must be
        // positive. A reader that ignored it would take a block's bytes from the wrong place.
        ASSERT_GT(loaded.source.file->getDataOffset(), 0);
        ASSERT_EQ(loaded.records.size(), 1u);
        Ref<IColladaMesh> mesh = makeMesh(loaded, driver.get());
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->getBufferCount(), 2u);
        const video::SVertexStream& position = mesh->getBuffer(1)->streams->getStream(0);
        EXPECT_EQ(position.type, quantized ? video::EVVT_SHORT : video::EVVT_FLOAT);
        // Eighteen 16-bit indices take 36 bytes.
        const Bytes indices(clientBytes(mesh->getBuffer(1)->indexBuffer),
                            clientBytes(mesh->getBuffer(1)->indexBuffer) + 36);
        // Group two's indices 4..7 and 2, 3, stored relative to vertex 1.
        EXPECT_EQ(read<uint16_t>(indices.data()), 3u);
        EXPECT_EQ(read<uint16_t>(indices.data() + 2), 4u);
    }
}

// Everything a mesh's buffers hold, to compare two builds of one geometry.
Bytes bufferBytes(const IColladaMesh& mesh) {
    Bytes out;
    for (uint32_t i = 0; i < mesh.getBufferCount(); ++i) {
        const scene::CMeshBuffer& b = *mesh.getBuffer(i);
        // A vertex buffer used by several streams is added once for each of them. That costs only
        // memory, since both builds being compared repeat it in the same way.
        out.insert(out.end(), clientBytes(b.indexBuffer),
                   clientBytes(b.indexBuffer) + b.indexBuffer->getSize());
        for (uint32_t s = 0; s < b.streams->getStreamCount(); ++s) {
            const Ref<video::IBuffer>& v = b.streams->getStream(s).buffer;
            out.insert(out.end(), clientBytes(v), clientBytes(v) + v->getSize());
        }
    }
    return out;
}

class GeometryFromManager : public test::SceneFileTest {};

TEST_F(GeometryFromManager, AGeometryIsBuiltAgainAfterItsLastMeshWent) {
    // Through the manager: its blocks are read ahead at load, then read
    // again from the file system once the last mesh unloaded them.
    Bytes zip;
    std::string error;
    ASSERT_TRUE(kqtools::buildBdaeContainer(writeScene({cube("cube", false)}, false),
                                            writeScene({cube("cube", true)}, true), zip, &error))
        << error;
    fileSystem_->add("plain.bdae", writeScene({cube("cube", false)}));
    fileSystem_->add("packed.bdae", writeScene({cube("cube", true)}));
    fileSystem_->add("zipped.bdae", zip);
    Ref<CBufferDriver> driver(new CBufferDriver);
    for (const char* name : {"plain.bdae", "packed.bdae", "zipped.bdae"}) {
        SCOPED_TRACE(name);
        CColladaDatabase db(name);
        ASSERT_TRUE(db.isLoaded());
        // The record, and the block found through it, lie in the image that db keeps loaded. They
        // remain valid while the block's data comes and goes, and so the test can watch data after
        // the mesh has gone.
        const auto* record = reinterpret_cast<const SGeometryRecord*>(db.findGeometry("cube"));
        ASSERT_NE(record, nullptr);
        const SOnDemandBlock* block = getMeshDataBlock(*db.getFile(), *record);
        ASSERT_NE(block, nullptr);
        Ref<scene::IMesh> first = constructGeometry(db, driver.get(), "cube");
        ASSERT_NE(asColladaMesh(first.get()), nullptr) << logger_->all();
        // The bytes are copied because the buffers disappear with the mesh on the next line.
        const Bytes before = bufferBytes(*asColladaMesh(first.get()));
        first = nullptr;
        for (int again = 0; again < 2; ++again) {
            // The block must be empty before each rebuild, or the mesh would be made from data
            // still in memory and the second read would go untested. Running twice shows that a
            // rebuilt mesh unloads it as well.
            ASSERT_EQ(block->data, nullptr);
            Ref<scene::IMesh> next = constructGeometry(db, driver.get(), "cube");
            ASSERT_NE(asColladaMesh(next.get()), nullptr) << logger_->all();
            EXPECT_EQ(bufferBytes(*asColladaMesh(next.get())), before);
            EXPECT_EQ(block->useCount, 1);
        }
        EXPECT_EQ(block->data, nullptr);
    }
}

// A mesh-data block placed over the header: loading puts the header back
// after clearing the blocks, so the block's data pointer would come out as
// header bytes, which releasing the refused file would then free.
TEST_F(GeometryFromManager, AMeshBlockOverTheHeaderIsRefusedAndNothingIsFreed) {
    Bytes bytes = writeScene({cube("cube", false)});
    size_t recordAt = 0;
    size_t relocationSize = 0;
    Bytes header;
    {
        // The inner scope releases this first file before the altered one is loaded; what is
        // needed later is copied out as offsets and bytes.
        const SLoaded loaded = load(bytes);
        ASSERT_EQ(loaded.records.size(), 1u);
        const SBinaryImage& image = loaded.source.file->getImage();
        recordAt = size_t(reinterpret_cast<const uint8_t*>(loaded.records[0]) - image.image);
        relocationSize = image.relocationSize;
        header.assign(image.image, image.image + kBinaryHeaderSize);
    }
    // A place whose use count reads 0 and whose data pointer does not.
    size_t blockAt = kBinaryHeaderSize;
    // The search tries the header in steps of eight bytes. If no place fits, blockAt keeps the
    // header's size as its mark for not found, and the assertion after the loop stops the test.
    for (size_t at = 0; at + sizeof(SOnDemandBlock) <= kBinaryHeaderSize; at += 8) {
        if (read<uint32_t>(header.data() + at) == 0 &&
            read<uint64_t>(header.data() + at + offsetof(SOnDemandBlock, data)) != 0) {
            blockAt = at;
            break;
        }
    }
    ASSERT_LT(blockAt, kBinaryHeaderSize);
    const size_t field = recordAt + kGeometryMeshData;
    // The offset counts from its own field, and the header lies before the record, so the result
    // is negative: a block at 16 and a field at 400 would give -384.
    const int32_t rel = int32_t(int64_t(blockAt) - int64_t(field));
    // Offsets above are positions in the image. The file still contains the relocation table, so a
    // field behind the header lies relocationSize bytes further on in the file.
    std::memcpy(bytes.data() + field + relocationSize, &rel, 4);
    fileSystem_->add("over-header.bdae", bytes);
    {
        CColladaDatabase db("over-header.bdae");
        EXPECT_FALSE(db.isLoaded());
    }
    // The database has gone out of scope by now, and the manager must not keep an entry for the
    // refused file.
    EXPECT_EQ(manager_->getFileCount(), 0u);
}

TEST(ColladaGeometry, PreloadedBlocksNeedNoReaderAndAHeldVertexBlockIsCopied) {
    SLoaded loaded = load(writeScene({cube()}));
    const CColladaDatabase db = CColladaDatabase::view(loaded.source.file.get());
    auto* record = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(loaded.records[0]));
    auto& block = const_cast<SOnDemandBlock&>(meshBlock(loaded));
    Ref<io::IReadFile> reader =
        loaded.source.file->openOnDemandReader(loaded.source.openedFile.get());
    // Reading ahead loads the bytes but takes no use: the state and the use count of the mesh-data
    // block stay 0 until a mesh asks for it.
    readGeometryBlocks(db, record, reader.get());
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(block.state, 0);
    EXPECT_EQ(block.useCount, 0);
    auto* data = reinterpret_cast<SMeshData*>(block.data);
    ASSERT_NE(data->vertexData.data, nullptr);
    EXPECT_EQ(data->vertexData.state, 1);
    // Somebody else still uses the vertex bytes when the mesh is prepared.
    acquireOnDemandBlock(data->vertexData);
    const Bytes vertices(data->vertexData.data,
                         data->vertexData.data + data->vertexData.unpackedSize);

    // No way to read the file: everything must come from memory.
    SLoaded offline = loaded;
    offline.source.openedFile = nullptr;
    Ref<CBufferDriver> driver(new CBufferDriver);
    Ref<IColladaMesh> mesh = makeMesh(offline, driver.get());
    ASSERT_NE(mesh, nullptr);
    const Ref<video::IBuffer>& buffer = mesh->getBuffer(0)->streams->getStream(0).buffer;
    ASSERT_EQ(buffer->getSize(), vertices.size());
    ASSERT_NE(buffer->getClientData(), nullptr);
    EXPECT_EQ(0, std::memcmp(buffer->getClientData(), vertices.data(), vertices.size()));
    // The other user's bytes stay; the index bytes, used by nobody, went.
    EXPECT_NE(data->vertexData.data, nullptr);
    EXPECT_EQ(primitiveGroupData(block, 0).indexData.data, nullptr);
    // The order matters: vertexData lies inside the mesh-data block, which is freed when the mesh
    // goes. The test's use must be given back before that. A result of 0 means that no user is
    // left, so the test, as the last one, unloads the bytes itself.
    ASSERT_EQ(releaseOnDemandBlock(data->vertexData), 0);
    unloadOnDemandBlock(data->vertexData);
    mesh = nullptr;
    EXPECT_EQ(block.data, nullptr);

    // Read ahead and released with the file: nothing stays loaded.
    readGeometryBlocks(db, record, reader.get());
    ASSERT_NE(block.data, nullptr);
    releaseGeometryBlocks(db, record);
    EXPECT_EQ(block.data, nullptr);
}

// ---- damaged geometry

// Where the mesh-data block's bytes lie in the (uncompressed) file.
struct SBlockPlace {
    size_t meshData = 0;
    size_t record = 0;
    SMeshData header{};
    SPrimitiveGroup group{};
    // Counted from the start of the mesh data, unlike meshData and record, which are positions in
    // the file.
    size_t groupAt = 0;
};

SBlockPlace place(const Bytes& bytes) {
    SLoaded loaded = load(bytes);
    SBlockPlace p;
    const SOnDemandBlock& block = meshBlock(loaded);
    // Eight bytes for each relocation stand in front of the block's data, so the data begins after
    // them. This holds only for an uncompressed block, whose bytes can be patched in place.
    p.meshData = block.fileOffset + 8u * static_cast<uint32_t>(block.relocationCount);
    // The image is the file without its relocation table, which follows the
    // header.
    p.record = reinterpret_cast<const uint8_t*>(loaded.records[0]) -
               loaded.source.file->getImage().image + loaded.source.file->getImage().relocationSize;
    std::memcpy(&p.header, bytes.data() + p.meshData, sizeof p.header);
    // The groups field is at byte 92 of the mesh data and its value counts from there, so the
    // first group is at 92 plus that value.
    p.groupAt = 92 + static_cast<size_t>(p.header.groups);
    std::memcpy(&p.group, bytes.data() + p.meshData + p.groupAt, sizeof p.group);
    return p;
}

TEST(ColladaGeometry, DamagedGeometryIsRefusedWhole) {
    const Bytes good = writeScene({cube()});
    const SBlockPlace p = place(good);
    auto put = [](Bytes& bytes, size_t at, uint32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
    };
    struct SDamage {
        const char* what;
        size_t at;
        uint32_t value;
        // What the refusal names.
        const char* reason;
    };
    // Each row overwrites one 32-bit field at a position in the file. For the last row the stride
    // table's offset counts from md + 12, so the value groupAt - 12 places the table exactly on
    // the first group.
    const size_t md = p.meshData;
    const size_t group = md + p.groupAt;
    // The two rows that move the first vertex differ by design. The group's last vertex is 6, so 7
    // is already malformed. With 5 the range is valid but has only two vertices, and the stored
    // indices, which go up to 6, leave it; that shows up only when the indices are read.
    const std::vector<SDamage> damages = {
        {"record's block offset past the image", p.record + 20, 0x7FFFFF00u, "no mesh data"},
        {"record's block offset 0", p.record + 20, 0, "no mesh data"},
        {"mesh-data block past the file", 0, 0, "can't be read"},
        {"group count beyond the block", md + 88, 1000, "primitive groups leave"},
        {"groups offset outside the block", md + 92, 0x80000000u, "primitive groups leave"},
        {"stride table outside the block", md + 12, 0xFFFFFF00u, "stream table leaves"},
        {"vertex block larger than the file", md + 48 + 16, 0x10000000u,
         "vertex buffer can't be made"},
        {"vertex block smaller than the streams", md + 48 + 16, 16, "past the vertex data"},
        {"index count beyond the index block", group + 36, 1000, "more indices"},
        {"first vertex after the last", group + 28, 7, "malformed"},
        {"inputs outside the block", group + 24, 0x40000000u, "inputs leave"},
        {"input count beyond the block", group + 20, 0x20000000u, "inputs leave"},
        {"primitive code unknown", group + 0, 9, "malformed"},
        {"index block past the file", group + 40 + 8, 0x7FFFFFF0u, "index buffer can't be made"},
        {"first vertex moved: indices leave the range", group + 28, 5, "out of its range"},
        // Preparation writes the groups' slots: a table over them would change.
        {"stride table over the groups", md + 12, static_cast<uint32_t>(p.groupAt - 12),
         "stream table leaves"},
    };
    for (const SDamage& d : damages) {
        SCOPED_TRACE(d.what);
        // Each damage starts from a fresh copy of the good file, so one case can't hide another.
        Bytes bytes = good;
        if (std::string(d.what) == "mesh-data block past the file") {
            // The descriptor in the image: move the block's file offset.
            const int32_t rel = read<int32_t>(bytes.data() + p.record + 20);
            // The descriptor has no fixed place in the table above. The record's offset at byte 20
            // leads to it, and its file offset is eight bytes in. The row's own position and value
            // are not used.
            put(bytes, p.record + 20 + rel + 8, 0x7FFFFFF0u);
        } else {
            put(bytes, d.at, d.value);
        }
        SLoaded loaded = load(bytes);
        ASSERT_EQ(loaded.records.size(), 1u);
        Ref<CBufferDriver> driver(new CBufferDriver);
        // The capture begins anew for each damage, so a reason found in it can't come from an
        // earlier case.
        vertix::test::ScopedCapture log;
        EXPECT_EQ(makeMesh(loaded, driver.get()), nullptr);
        // Checking the reason makes sure that the file is refused by the check the row is meant
        // for and not by an earlier one that happens to fail.
        EXPECT_TRUE(log->saw(d.reason)) << log->all();
        SOnDemandBlock* block = getMeshDataBlock(*loaded.source.file, *loaded.records[0]);
        // In the rows with an unusable block offset there is no block to look at. In the others it
        // must be as if no mesh had been tried.
        if (block != nullptr) {
            // Nothing held, nothing loaded.
            EXPECT_EQ(block->useCount, 0);
            EXPECT_EQ(block->data, nullptr);
        }
    }
}

TEST(ColladaGeometry, AnIndexOutsideTheGroupsRangeIsRefused) {
    const Bytes good = writeScene({cube()});
    const SBlockPlace p = place(good);
    // The first group's index block: indices 0..7 of range 0..7; make one 8.
    SLoaded probe = load(good);
    const uint32_t indexOffset = p.group.indexData.fileOffset;
    Bytes bytes = good;
    const uint16_t bad = 8;
    // Byte 2 is the second 16-bit index. It was 2 and becomes 8, one past the cube's highest
    // corner, 7.
    std::memcpy(bytes.data() + indexOffset + 2, &bad, 2);
    SLoaded loaded = load(bytes);
    Ref<CBufferDriver> driver(new CBufferDriver);
    EXPECT_EQ(makeMesh(loaded, driver.get()), nullptr);
    // The index is found bad only after data was loaded, so the refusal has to unload it again.
    // The undamaged file still builds with the same driver.
    EXPECT_EQ(meshBlock(loaded).data, nullptr);
    EXPECT_NE(makeMesh(probe, driver.get()), nullptr);
}

// ---- the mesh scene node

// A mesh whose buffers answer a chosen registration code.
class CTestMesh : public IColladaMesh {
public:
    CTestMesh(const char* name, uint32_t buffers, uint32_t answer)
        : IColladaMesh(SGeometrySource{}), answer_(answer) {
        name_ = name;
        for (uint32_t i = 0; i < buffers; ++i) {
            Ref<scene::CMeshBuffer> b(new scene::CMeshBuffer);
            // The buffers have no vertex streams, but they own a streams object, whose address the
            // draw test uses to tell which buffer was drawn.
            b->streams = video::CVertexStreams::allocate(0, 0);
            b->indexCount = 3;
            b->vertexCount = 3;
            buffers_.push_back(b);
        }
    }
    Ref<scene::IMesh> clone() const override { return nullptr; }
    uint32_t getBufferCount() const override { return static_cast<uint32_t>(buffers_.size()); }
    Ref<scene::CMeshBuffer> getBuffer(uint32_t i) const override {
        return i < buffers_.size() ? buffers_[i] : nullptr;
    }
    Ref<video::CMaterial> getMaterial(uint32_t) const override { return nullptr; }
    Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(uint32_t) const override {
        return nullptr;
    }
    void setMaterial(uint32_t, const Ref<video::CMaterial>&,
                     const Ref<video::CMaterialVertexAttributeMap>&) override {}
    const core::aabbox3df& getBoundingBox() const override {
        // Counting needs a mutable member because the getter is const. The registration test uses
        // the count to see whether a box was looked at.
        ++boxAsks;
        return box_;
    }
    void setBoundingBox(const core::aabbox3df& box) override { box_ = box; }
    uint32_t getMeshKind() const override { return 0; }
    const SMeshData* getMeshData() const override { return nullptr; }
    uint32_t beginBuffer(uint32_t phase, video::IVideoDriver*, uint32_t) override {
        // Even phases are counted in begins[0] and odd ones in begins[1].
        ++begins[phase & 1];
        return answer_;
    }
    void endBuffer(video::IVideoDriver*, uint32_t) override { ++ends; }
    void onAnimate(float timeMs) override { animated = timeMs; }

    mutable int boxAsks = 0;
    int begins[2] = {0, 0};
    int ends = 0;
    float animated = -1;

private:
    uint32_t answer_;
    std::vector<Ref<scene::CMeshBuffer>> buffers_;
    core::aabbox3df box_{-1, -1, -1, 1, 1, 1};
};

class ColladaMeshSceneNode : public testing::Test {
protected:
    void SetUp() override {
        // Marks the thread running the test as the main one, so that rendering from it draws at
        // once, while a call from another thread has to go through the queue.
        kqf::ThreadManager::GetInstance()->SetMainHandle();
        driver = Ref<CBufferDriver>(new CBufferDriver);
        manager =
            Ref<scene::CSceneManager>(new scene::CSceneManager(driver.get(), nullptr, nullptr));
    }
    Ref<CMeshSceneNode> addNode(IColladaMesh* mesh, scene::ISceneNode* parent = nullptr) {
        Ref<CMeshSceneNode> node(new CMeshSceneNode(mesh));
        (parent != nullptr ? parent : manager->getRootSceneNode())->addChild(node.get());
        // The world transform is brought up to date after the node has its parent; boxes in world
        // space depend on it.
        node->recomputeAbsoluteTransform(true, true);
        return node;
    }
    Ref<CBufferDriver> driver;
    Ref<scene::CSceneManager> manager;
};

TEST_F(ColladaMeshSceneNode, RegistrationFollowsTheMeshsAnswers) {
    struct SCase {
        uint32_t answer;
        bool targets;
        size_t solid;
        size_t target;
        int boxAsks;
    };
    // With three buffers, the answers 16 and 4 put three entries in the solid list, and three more
    // in the target list if the node renders into target passes. The answer 5 registers nothing
    // but asks for the box once per buffer. The answer 7 does neither, even with target passes on.
    const std::vector<SCase> cases = {
        {16, false, 3, 0, 0}, {4, false, 3, 0, 0}, {16, true, 3, 3, 0},
        {5, false, 0, 0, 3},  {7, true, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // Calling SetUp again makes a new scene manager, so entries registered by the previous
        // case don't add to the counts.
        SetUp();
        Ref<CTestMesh> mesh(new CTestMesh("m", 3, c.answer));
        Ref<CMeshSceneNode> node = addNode(mesh.get());
        EXPECT_EQ(node->getType(), kTypeColladaMesh);
        EXPECT_EQ(node->getAutomaticCulling(0), 2u);
        node->setRendersIntoTargetPasses(c.targets);
        // Building and placing the node may ask for the box as well, so only the difference made
        // by registerItem is compared.
        const int asksBefore = mesh->boxAsks;
        EXPECT_TRUE(node->registerItem(0));
        EXPECT_EQ(manager->getRenderListSize(scene::ESNRP_SOLID), c.solid);
        EXPECT_EQ(manager->getRenderListSize(scene::ESNRP_RENDER_TARGET), c.target);
        EXPECT_EQ(mesh->boxAsks - asksBefore, c.boxAsks);
    }
}

TEST_F(ColladaMeshSceneNode, DrawsOnTheMainThreadAndEndsBuffersThatAskIt) {
    Ref<CTestMesh> mesh(new CTestMesh("m", 2, 4));
    Ref<CMeshSceneNode> node = addNode(mesh.get());
    // Render items are numbered from 1, so item 2 draws buffer 1. With two buffers, 0 and 3 name
    // nothing and are ignored.
    node->render(2);
    ASSERT_EQ(driver->draws.size(), 1u);
    EXPECT_EQ(driver->draws[0].streams, mesh->getBuffer(1)->streams.get());
    // The draw asks the mesh with an odd phase. The answer 4 also calls for endBuffer after the
    // draw, hence one end for each draw.
    EXPECT_EQ(mesh->begins[1], 1);
    EXPECT_EQ(mesh->ends, 1);
    node->render(0);
    node->render(3);
    EXPECT_EQ(driver->draws.size(), 1u);

    // Drawn from a worker: the draw waits for the frame thread's queue.
    std::thread worker([&] { node->render(1); });
    kqf::TaskManager* queue = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
    // The worker's draw is carried out only when this thread runs the queue. Joining the worker
    // before this loop would leave both threads waiting for each other, so the queue is served
    // until the draw has arrived, yielding while it is empty.
    while (driver->draws.size() < 2) {
        if (!queue->RunOne()) {
            std::this_thread::yield();
        }
    }
    worker.join();
    EXPECT_EQ(driver->draws[1].streams, mesh->getBuffer(0)->streams.get());
    // This is checked only after the join, when the worker has returned from render.
    EXPECT_EQ(mesh->ends, 2);

    // An instance count on a driver without instancing draws nothing.
    node->setInstanceCount(5);
    node->render(1);
    EXPECT_EQ(driver->draws.size(), 2u);
}

TEST_F(ColladaMeshSceneNode, TheUIDComesFromTheNameHolderTheParentAndTheMesh) {
    Ref<CTestMesh> mesh(new CTestMesh("B", 1, 16));
    Ref<CMeshSceneNode> alone = addNode(mesh.get());
    // The scene manager's root is a plain node: its UID is empty.
    EXPECT_STREQ(alone->getUID(), "_B");
    // Without a parent there is no separator, only the mesh's name. Below a parent the UID is the
    // parent's UID, an underscore and the own name, which under the root's empty UID gives "_B".
    Ref<CMeshSceneNode> orphan(new CMeshSceneNode(mesh.get()));
    EXPECT_STREQ(orphan->getUID(), "B");
    // The second argument takes the place of the mesh's name: the mesh is still B, yet the child's
    // UID begins with A.
    Ref<CMeshSceneNode> parent(new CMeshSceneNode(mesh.get(), "A"));
    Ref<CMeshSceneNode> child = addNode(mesh.get(), parent.get());
    EXPECT_STREQ(child->getUID(), "A_B");
    // The scene name set here has no part in the UID.
    orphan->setName("ignored");
    EXPECT_STREQ(orphan->getUID(), "B");
    // The test mesh answers null to clone, and the node passes that on instead of making a node
    // without a mesh.
    EXPECT_EQ(orphan->clone(), nullptr);
}

TEST_F(ColladaMeshSceneNode, ThePreciseBoxComesFromTheVertices) {
    // Zero buffers and no children: all zeros.
    Ref<CTestMesh> empty(new CTestMesh("e", 0, 16));
    Ref<CMeshSceneNode> node = addNode(empty.get());
    // The dirty flag is set together with the precise-box flag, so the next request computes the
    // box again. The test mesh's own box runs from -1 to 1, so a box of zeros shows that it was
    // not used.
    node->setFlag(CMeshSceneNode::kPreciseBoxFlag | scene::ESNF_WORLD_BOX_DIRTY, true);
    EXPECT_EQ(node->getWorldBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));

    // A real geometry moved by the node: the cube's corners, shifted.
    SLoaded loaded = load(writeScene({cube()}));
    Ref<IColladaMesh> mesh = makeMesh(loaded, driver.get());
    ASSERT_NE(mesh, nullptr);
    Ref<CMeshSceneNode> placed = addNode(mesh.get());
    placed->setPosition(core::vector3df(3, 0, 0));
    placed->recomputeAbsoluteTransform(true, true);
    placed->setFlag(CMeshSceneNode::kPreciseBoxFlag | scene::ESNF_WORLD_BOX_DIRTY, true);
    // The corners at -0.5 and 0.5 move by 3 along x, to 2.5 and 3.5; y and z stay. The request
    // also clears the dirty flag, as the next line checks.
    EXPECT_EQ(placed->getWorldBoundingBox(), core::aabbox3df(2.5f, -0.5f, -0.5f, 3.5f, 0.5f, 0.5f));
    EXPECT_EQ(placed->getFlags() & scene::ESNF_WORLD_BOX_DIRTY, 0u);
    // The first group uses corners 0 to 6.
    EXPECT_EQ(placed->getVertexCount(1), 7u);
    // Items count from 1 here too. The second group uses corners 1 to 7, again seven, and item 3
    // is past the two groups and gives 0.
    EXPECT_EQ(placed->getVertexCount(2), 7u);
    EXPECT_EQ(placed->getVertexCount(3), 0u);

    // Animation time reaches the mesh only with flag 0x1000.
    Ref<CTestMesh> animated(new CTestMesh("a", 1, 16));
    Ref<CMeshSceneNode> animatedNode = addNode(animated.get());
    animatedNode->setFlag(CMeshSceneNode::kAnimateMeshFlag, false);
    animatedNode->advanceAnimation(5.0f);
    // The time starts at -1, a value the test never passes, so it shows that onAnimate was not
    // called while the flag was off.
    EXPECT_EQ(animated->animated, -1.0f);
    animatedNode->setFlag(CMeshSceneNode::kAnimateMeshFlag, true);
    animatedNode->advanceAnimation(5.0f);
    EXPECT_EQ(animated->animated, 5.0f);
}

}  // namespace
}  // namespace vertix::collada
