// Meshes and mesh buffers: entry access by index, the box over the buffers'
// vertex ranges, clones that share buffers and materials, buffers built from
// a loaded geometry, and vertex layouts read from hand-built binary streams
// (including streams that end early or carry bad records).
#include "vertix/scene/mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vertix/io/memory_read_file.h"
#include "vertix/video/null_objects.h"

namespace vertix::scene {
namespace {

using video::CVertexStreams;
using video::EVA_COLOR0;
using video::EVA_COLOR1;
using video::EVA_NORMAL;
using video::EVA_POSITION;
using video::EVA_TEXCOORD0;

Ref<video::IBuffer> hostBuffer(const void* data, uint32_t size) {
    video::IBuffer::SDescription d;
    d.size = size;
    // The data is copied because callers pass local vectors that are gone before the buffer is.
    // The copy then belongs to the buffer through ownsData.
    auto* copy = new uint8_t[size];
    std::memcpy(copy, data, size);
    d.clientData = copy;
    d.ownsData = true;
    return Ref<video::IBuffer>(new video::CNullBuffer(nullptr, d));
}

// A buffer over float xyz positions.
Ref<CMeshBuffer> positionBuffer(const std::vector<float>& xyz) {
    Ref<CMeshBuffer> b(new CMeshBuffer);
    b->streams = CVertexStreams::allocate(0, 0);
    // allocate(0, 0) already provides a position record as the first stream, so it is filled in
    // place and none is added.
    video::SVertexStream& s = *b->streams->begin();
    s.buffer = hostBuffer(xyz.data(), static_cast<uint32_t>(xyz.size() * 4));
    s.type = video::EVVT_FLOAT;
    s.count = 3;
    // Tightly packed: three floats of 4 bytes make 12. Six floats in `xyz` therefore give 24 bytes
    // and a vertex count of 2.
    s.stride = 12;
    b->vertexCount = static_cast<uint32_t>(xyz.size() / 3);
    return b;
}

// These tests compare materials by identity and never draw with them, so no renderer is needed.
Ref<video::CMaterial> material() {
    return Ref<video::CMaterial>(new video::CMaterial(nullptr, 0));
}

TEST(Mesh, EntriesAreReachedByIndexAndNullPastTheEnd) {
    Ref<CMesh> mesh(new CMesh);
    const Ref<video::CMaterial> m0 = material();
    mesh->addMeshBuffer(positionBuffer({0, 0, 0}), m0, nullptr);
    mesh->addMeshBuffer(nullptr, material(), nullptr);  // ignored
    ASSERT_EQ(mesh->getBufferCount(), 1u);
    EXPECT_EQ(mesh->getMaterial(0), m0);
    // 1 is the first index past the end. 0xFFFFFFFF would wrap to 0 in a check that adds one to
    // the index, and so pass it by mistake.
    for (uint32_t i : {1u, 0xFFFFFFFFu}) {
        EXPECT_EQ(mesh->getBuffer(i), nullptr);
        EXPECT_EQ(mesh->getMaterial(i), nullptr);
        EXPECT_EQ(mesh->getVertexAttributeMap(i), nullptr);
    }
    mesh->setMaterial(1, material(), nullptr);  // out of range: ignored
    EXPECT_EQ(mesh->getMaterial(0), m0);
    EXPECT_EQ(mesh->cast(core::registerTypeName("IMesh")), static_cast<IMesh*>(mesh.get()));
    EXPECT_EQ(mesh->cast(core::registerTypeName("ISceneNode")), nullptr);
}

TEST(Mesh, BoundingBoxIsTheUnionOfTheBufferRanges) {
    Ref<CMesh> mesh(new CMesh);
    EXPECT_TRUE(mesh->getBoundingBox().isEmpty());
    mesh->recomputeBoundingBox();
    // Recomputing without buffers leaves a point at the origin, which is not the same as the empty
    // box a new mesh starts with.
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));

    // The vertex count is the end of the range, not added to the offset:
    // vertices 1 and 2 of the first buffer, only vertex 0 of the second.
    Ref<CMeshBuffer> a = positionBuffer({-9, -9, -9, 1, 2, 3, 4, 0, -1, 9, 9, 9});
    a->vertexOffset = 1;
    a->vertexCount = 3;
    Ref<CMeshBuffer> b = positionBuffer({0, 5, 0, 50, 50, 50});
    b->vertexCount = 1;
    mesh->addMeshBuffer(a, nullptr, nullptr);
    mesh->addMeshBuffer(b, nullptr, nullptr);
    mesh->recomputeBoundingBox();
    // Buffer a contributes (1, 2, 3) and (4, 0, -1), so its box is (1, 0, -1) to (4, 2, 3). Vertex
    // (0, 5, 0) of b widens it to x from 0 and y up to 5. The values 9 and 50 lie outside the
    // ranges and would show up here if they were read.
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(0, 0, -1, 4, 5, 3));

    // Moved by (10, 0, 0) and turned 90 degrees about z: x' = -y, y' = x.
    core::matrix4 m;
    m[0] = 0;
    m[1] = 1;
    m[4] = -1;
    m[5] = 0;
    m[12] = 10;
    // With x' = 10 - y and y' = x, y from 0 to 5 becomes x' from 5 to 10, and x from 0 to 4
    // becomes y' from 0 to 4. The z range is unchanged.
    EXPECT_EQ(mesh->getWorldBoundingBox(m), core::aabbox3df(5, 0, -1, 10, 4, 3));
}

TEST(Mesh, CloneSharesBuffersAndMaterialsButNotTheEntryList) {
    Ref<CMesh> mesh(new CMesh);
    const Ref<video::CMaterial> shared = material();
    mesh->addMeshBuffer(positionBuffer({1, 1, 1}), shared, nullptr);
    mesh->setBoundingBox(core::aabbox3df(1, 1, 1, 2, 2, 2));
    Ref<IMesh> copy = mesh->clone();
    EXPECT_EQ(copy->getBuffer(0), mesh->getBuffer(0));
    EXPECT_EQ(copy->getMaterial(0), shared);
    EXPECT_EQ(copy->getBoundingBox(), mesh->getBoundingBox());
    // Only the copy's entry is replaced. If the two meshes shared one entry list, the original
    // would lose its material too.
    copy->setMaterial(0, material(), nullptr);
    EXPECT_EQ(mesh->getMaterial(0), shared);
    EXPECT_NE(copy->getMaterial(0), shared);
}

// A database that holds one reference to each material it lists.
class CMaterialList : public video::IMaterialDatabase {
public:
    void add(const Ref<video::CMaterial>& m) {
        // The material is told its database and the list takes a reference, so a listed material
        // always has at least this one holder.
        m->setDatabase(this);
        held.push_back(m);
    }
    void removeMaterial(video::CMaterial* m) override {
        ++removed;
        // Erasing the entry drops the database's reference, which may be the last one. The lambda
        // compares addresses only and does not touch the object through `m`.
        std::erase_if(held, [m](const Ref<video::CMaterial>& r) { return r.get() == m; });
    }
    std::vector<Ref<video::CMaterial>> held;
    int removed = 0;
};

TEST(Mesh, TheLastMeshReferenceDetachesAMaterialFromItsDatabase) {
    // Declared before the mesh so that it is destroyed after it: materials are given a pointer to
    // this object, and releasing the mesh can call back into it.
    CMaterialList database;
    Ref<CMesh> mesh(new CMesh);
    {
        Ref<video::CMaterial> m = material();
        database.add(m);
        mesh->addMeshBuffer(positionBuffer({0, 0, 0}), m, nullptr);
    }
    // Another holder keeps the material listed.
    Ref<video::CMaterial> other = mesh->getMaterial(0);
    // Three hold the material at this point: the mesh, the database and `other`. When the mesh
    // lets go two remain, so it stays listed.
    mesh->setMaterial(0, material(), nullptr);
    EXPECT_EQ(database.removed, 0);
    mesh->setMaterial(0, other, nullptr);
    // Now only the mesh and the database are left as holders, which is the state in which giving
    // up the mesh's reference detaches the material.
    other = nullptr;
    // Replaced while only the mesh and the database hold it: detached.
    mesh->setMaterial(0, material(), nullptr);
    EXPECT_EQ(database.removed, 1);
    EXPECT_TRUE(database.held.empty());

    Ref<video::CMaterial> last = material();
    database.add(last);
    mesh->setMaterial(0, last, nullptr);
    last = nullptr;
    // Destroying the mesh follows the same rule as replacing an entry, so the second listed
    // material is detached and the count reaches 2.
    mesh = nullptr;
    EXPECT_EQ(database.removed, 2);
    EXPECT_TRUE(database.held.empty());
}

TEST(MeshBuffer, CloneCopiesTheStreamDescriptionAndDropsTheAttachment) {
    struct SAttachment : IMeshBufferAttachment {
        // The counters live in the test and not in the attachment, because `gone` is read after
        // the attachment has been destroyed.
        explicit SAttachment(int* hooks, int* gone) : hooks_(hooks), gone_(gone) {}
        ~SAttachment() override { ++*gone_; }
        void onMeshBufferHook() override { ++*hooks_; }
        int* hooks_;
        int* gone_;
    };
    int hooks = 0;
    int gone = 0;
    Ref<CMeshBuffer> b = positionBuffer({1, 2, 3});
    b->indexCount = 3;
    b->extra = 9;
    // Passing true hands the attachment to the buffer, which deletes it when the buffer itself
    // goes.
    b->setAttachment(new SAttachment(&hooks, &gone), true);
    b->onHook();
    EXPECT_EQ(hooks, 1);
    Ref<CMeshBuffer> c = b->clone();
    // The stream description is a separate object, so changing one buffer's layout leaves the
    // other's alone, while the vertex data behind it is shared.
    EXPECT_NE(c->streams, b->streams);
    EXPECT_EQ(c->streams->begin()->buffer, b->streams->begin()->buffer);
    EXPECT_EQ(c->indexCount, 3u);
    EXPECT_EQ(c->extra, 9);
    EXPECT_EQ(c->getAttachment(), nullptr);
    // Without an attachment the hook does nothing, so the count stays at 1.
    c->onHook();
    EXPECT_EQ(hooks, 1);
    // The clone is still alive here. The attachment goes with the original alone, and exactly
    // once.
    b = nullptr;
    EXPECT_EQ(gone, 1);
}

TEST(MeshBuffer, PrimitiveStreamCountsIndicesInBytes) {
    Ref<CMeshBuffer> b = positionBuffer({0, 0, 0, 1, 1, 1, 2, 2, 2});
    b->indexType = video::EIT_32BIT;
    b->indexOffset = 6;
    b->indexCount = 3;
    b->vertexOffset = 1;
    b->vertexCount = 3;
    const video::CPrimitiveStream p = b->getPrimitiveStream();
    // The offset is given in indices and handed on in bytes: 6 indices of 4 bytes are 24.
    EXPECT_EQ(p.getIndexOffset(), 24u);
    EXPECT_EQ(p.getIndexCount(), 3u);
    EXPECT_EQ(p.getFirstVertex(), 1u);
    // vertexCount is the end of the range here, so starting at vertex 1 and ending at 3 leaves 3 -
    // 1 = 2 vertices.
    EXPECT_EQ(p.getVertexCount(), 2u);
    EXPECT_EQ(p.getEndVertex(), 3u);
}

// A geometry of interleaved vertices with the given (semantic, attribute)
// entries; attribute k sits at offset 4k.
SGeometry geometry(std::vector<SGeometry::SEntry> entries, uint32_t attributes) {
    SGeometry g;
    // 64 floats are the 256 bytes passed below, room for eight vertices at a stride of 32.
    const std::vector<float> data(64, 0.0f);
    g.vertexBuffer = hostBuffer(data.data(), 256);
    for (uint32_t k = 0; k < attributes; ++k) {
        g.attributes.push_back({4 * k, video::EVVT_FLOAT, 2, 32});
    }
    g.entries = std::move(entries);
    // Vertices 2 to 5, both included, and 12 indices. The expected vertex count is therefore 5 - 2
    // + 1 = 4.
    g.subMeshes.push_back({1, 2, 5, 12, nullptr});
    return g;
}

TEST(MeshBuffer, CreateFromGeometryMapsTheSemantics) {
    // Position, texcoord semantics 4 and 6 without 5, colour1 without colour0,
    // a normal, and an entry marked absent.
    SGeometry g = geometry({{0, 0}, {4, 1}, {6, 2}, {3, 3}, {1, 4}, {22, 0x85}}, 5);
    // Scale (2, 2, 2) and offset (1, 0, 0). In the streams they are stored one after the other, so
    // the scale starts at element 0 and the offset at element 3.
    g.positionDequantization = {true, {2, 2, 2}, {1, 0, 0}};
    Ref<CMeshBuffer> b = CMeshBuffer::createFromGeometry(g, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->primitiveType, video::EPT_TRIANGLE_STRIP);
    EXPECT_EQ(b->vertexCount, 4u);
    EXPECT_EQ(b->indexCount, 12u);
    EXPECT_EQ(b->indexType, video::EIT_16BIT);
    // Texture coordinates and colours are taken only as an unbroken run from the first. Semantic 6
    // is left out because 5 is missing, and colour 3 because 2 is missing.
    EXPECT_EQ(b->streams->getAttributeMask(),
              (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_NORMAL));
    EXPECT_EQ(b->streams->getVertexCount(), 4u);
    const video::SVertexStream* normal = b->streams->findStream(EVA_NORMAL, b->streams->begin());
    // The streams are moved to start at the sub-mesh's first vertex: 16 + 2 * 32 = 80 bytes.
    EXPECT_EQ(normal->offset, 16u + 2u * 32u);  // attribute 4, from vertex 2
    EXPECT_EQ(normal->buffer, g.vertexBuffer);
    EXPECT_NE(b->streams->getFlags() & CVertexStreams::kQuantizedPosition, 0);
    EXPECT_EQ(b->streams->getDequantization()[0], 2.0f);
    EXPECT_EQ(b->streams->getDequantization()[3], 1.0f);

    // The extra mask adds empty records; colours come in order.
    SGeometry colours = geometry({{0, 0}, {2, 1}, {3, 2}}, 3);
    b = CMeshBuffer::createFromGeometry(colours, 0, 1u << video::EVA_CUSTOM);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->streams->getAttributeMask(), (1u << EVA_POSITION) | (1u << EVA_COLOR0) |
                                                  (1u << EVA_COLOR1) | (1u << video::EVA_CUSTOM));
    // A record that comes only from the extra mask has a place in the layout but no buffer yet.
    EXPECT_EQ(b->streams->findStream(video::EVA_CUSTOM, b->streams->begin())->buffer, nullptr);

    // The geometry has a single sub-mesh, so index 1 is out of range and gives null.
    EXPECT_EQ(CMeshBuffer::createFromGeometry(colours, 1, 0), nullptr);
    colours.subMeshes[0].lastVertex = 1;  // ends before its first vertex
    EXPECT_EQ(CMeshBuffer::createFromGeometry(colours, 0, 0), nullptr);
    // The only entry is a normal. Without a position no buffer is built.
    EXPECT_EQ(CMeshBuffer::createFromGeometry(geometry({{1, 0}}, 1), 0, 0), nullptr);
}

TEST(MeshBuffer, IndexTypeFollowsTheVertexCount) {
    // Last vertex 65534 means 65535 vertices, which stay 16-bit. One more makes 65536 and switches
    // to 32-bit, although index 65535 would still fit into 16 bits.
    for (const auto& [last, type] :
         {std::pair<uint32_t, uint16_t>{65534, video::EIT_16BIT}, {65535, video::EIT_32BIT}}) {
        SGeometry g = geometry({{0, 0}}, 1);
        g.subMeshes[0].firstVertex = 0;
        g.subMeshes[0].lastVertex = last;
        EXPECT_EQ(CMeshBuffer::createFromGeometry(g, 0, 0)->indexType, type) << last;
    }
}

// Writes a vertex layout in the byte order asked for.
class LayoutWriter {
public:
    explicit LayoutWriter(bool bigEndian) : big_(bigEndian) {}
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void f32(float f) {
        uint32_t v;
        // The float's bits are copied into an integer so that it goes through the same byte-order
        // code as the other values.
        std::memcpy(&v, &f, 4);
        put(v, 4);
    }
    void record(uint32_t offset, uint16_t attribute, uint8_t type, uint8_t count, uint8_t extra,
                uint16_t stride) {
        // A record takes 4 + 2 + 2 + 1 + 1 + 2 = 12 bytes. The tests below that patch single bytes
        // depend on this size.
        u32(offset);
        u16(attribute);
        // Type and count as one 16-bit value: swapped together.
        if (big_) {
            u8(count);
            u8(type);
        } else {
            u8(type);
            u8(count);
        }
        u8(extra);
        u8(0);
        u16(stride);
    }
    std::vector<uint8_t> bytes;

private:
    void put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            // For 0x1234 with n = 2, big-endian shifts by 8 and then 0 and writes 12 34;
            // little-endian shifts by 0 and then 8 and writes 34 12.
            const int shift = big_ ? 8 * (n - 1 - i) : 8 * i;
            bytes.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    bool big_;
};

// In bytes: 5 of header, 36 of records, 48 of floats, 4 for the vertex count, 40 of vertices, 24
// of index description, 6 of indices and 1 marker, 164 in all. Offsets used in the tests below
// change with any edit here.
std::vector<uint8_t> layout(bool big) {
    LayoutWriter w(big);
    w.u8(0);
    w.u32(3);
    w.record(0, EVA_POSITION, video::EVVT_SHORT, 3, 0, 20);
    w.record(8, EVA_TEXCOORD0, video::EVVT_FLOAT, 0, 0, 20);
    w.record(16, EVA_COLOR0, video::EVVT_UBYTE, 4, 5, 20);
    // Scale and offset of the position, then of the first texture coordinate, three floats each.
    // Element 4 is the 2.0 and element 6 the 1.0 checked after reading.
    for (float f : {0.5f, 0.5f, 0.5f, 1.0f, 2.0f, 3.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}) {
        w.f32(f);
    }
    w.u32(2);  // vertices
    // Two vertices at a stride of 20.
    for (int i = 0; i < 40; ++i) {
        w.u8(0xAB);
    }
    // Six 32-bit words. The second is read back as the index type 1 and the third as the index
    // count 3.
    for (uint32_t v : {0u, 1u, 3u, 0u, 0u, 0u}) {  // 16-bit indices, three
        w.u32(v);
    }
    // Three indices of 2 bytes each.
    for (int i = 0; i < 6; ++i) {
        w.u8(0xCD);
    }
    w.u8(0xEE);  // what follows the layout
    return w.bytes;
}

TEST(MeshBuffer, ReadVertexLayoutInBothByteOrders) {
    for (bool big : {false, true}) {
        const std::vector<uint8_t> bytes = layout(big);
        Ref<io::IReadFile> file(
            new io::CMemoryReadFile(bytes.data(), static_cast<int64_t>(bytes.size()), "l", false));
        SIndexInfo info;
        Ref<CVertexStreams> s = CMeshBuffer::readVertexLayout(file.get(), info, big);
        ASSERT_NE(s, nullptr) << big;
        EXPECT_EQ(s->getAttributeMask(),
                  (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0));
        EXPECT_EQ(s->begin()[0].type, video::EVVT_SHORT);
        EXPECT_EQ(s->begin()[0].count, 3);
        EXPECT_EQ(s->begin()[2].offset, 16u);
        EXPECT_EQ(s->begin()[2].extra, 5);
        EXPECT_EQ(s->begin()[2].stride, 20);
        EXPECT_EQ(s->getVertexCount(), 2u);
        // Shorts are quantised; the float pair with count 0 is not.
        EXPECT_NE(s->getFlags() & CVertexStreams::kQuantizedPosition, 0);
        EXPECT_EQ(s->getFlags() & CVertexStreams::quantizedTexcoordFlag(0), 0);
        EXPECT_EQ(s->getDequantization()[4], 2.0f);
        EXPECT_EQ(s->getDequantization()[6], 1.0f);
        EXPECT_EQ(info.getIndexType(), 1u);
        EXPECT_EQ(info.getIndexCount(), 3u);
        uint8_t next = 0;
        // Finding the marker next shows that exactly the layout was consumed, index data included.
        // One byte too many or too few would give another value or none.
        EXPECT_EQ(file->read(&next, 1), 1);
        EXPECT_EQ(next, 0xEE);
    }
}

TEST(MeshBuffer, ReadVertexLayoutRefusesBadStreams) {
    std::vector<uint8_t> good = layout(false);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The cuts fall in different parts: 3 inside the stream count, 20 inside the second record, 60
    // inside the floats, and 164 - 8 = 156 one byte before the index description ends at 157.
    for (size_t cut : {size_t(3), size_t(20), size_t(60), good.size() - 8}) {
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    }
    std::vector<uint8_t> badAttribute = good;
    // 5 header bytes and the record's 4-byte offset come before the attribute id. The data is
    // little-endian, so this is its low byte.
    badAttribute[5 + 4] = 40;  // first record's attribute id
    cases.push_back({"attribute out of range", badAttribute});
    std::vector<uint8_t> manyStreams = good;
    manyStreams[1] = 31;
    cases.push_back({"stream count", manyStreams});
    std::vector<uint8_t> gap = good;
    // The second record starts 12 bytes after the first. Its id moves from texture coordinate 0 to
    // 1, which leaves a run that does not start at the first.
    gap[5 + 12 + 4] = EVA_TEXCOORD0 + 1;  // texcoord1 without texcoord0
    cases.push_back({"texcoord gap", gap});
    std::vector<uint8_t> hugeVertexCount = good;
    const size_t vertexCountAt = 5 + 36 + 48;
    // This is the top byte of the little-endian count, so 2 becomes 0x7F000002. At 20 bytes a
    // vertex the size passes both the end of the file and the range of 32 bits.
    hugeVertexCount[vertexCountAt + 3] = 0x7F;
    cases.push_back({"vertex data past the end", hugeVertexCount});
    for (const Case& c : cases) {
        Ref<io::IReadFile> file(new io::CMemoryReadFile(
            c.bytes.data(), static_cast<int64_t>(c.bytes.size()), "bad", false));
        SIndexInfo info;
        EXPECT_EQ(CMeshBuffer::readVertexLayout(file.get(), info, false), nullptr) << c.what;
    }
}

}  // namespace
}  // namespace vertix::scene
