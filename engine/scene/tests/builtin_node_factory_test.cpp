// The default node factory and the shape builders: the type table by code and
// by name, what each row creates, the cube's faces and the sphere's rings,
// seam, poles and segment reduction, checked against values worked out by
// hand.
#include "vertix/scene/builtin_node_factory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "stub_driver.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/geometry_creator.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::scene {
namespace {

// A driver whose buffers live in processor memory.
class CHostDriver : public video::test::CStubDriver {
public:
    // The helpers below read vertex and index bytes back, through a mapping in vertices() and
    // through getClientData() in indices(), so each buffer must have memory the processor can
    // address.
    Ref<video::IBuffer> createBufferImpl(const video::IBuffer::SDescription& d) override {
        return Ref<video::IBuffer>(new video::test::CHostMemoryBuffer(this, d));
    }
};

// One vertex of a shape: position, texture coordinates, normal, colour.
struct SVertex {
    // vertices() copies 12 bytes into this member and into normal, so vector3df has to stay three
    // packed floats.
    core::vector3df position;
    float u, v;
    core::vector3df normal;
    uint32_t color;
};

// Reads a mesh buffer back into plain structs through its four attribute streams. A failed mapping
// is recorded as a test failure and gives an empty vector, so indexing the result relies on the
// mapping having worked.
std::vector<SVertex> vertices(const CMeshBuffer& b) {
    SGeometryStream p, t, n, c;
    auto& buffer = const_cast<CMeshBuffer&>(b);
    std::vector<SVertex> out;
    if (!mapGeometryStreams(buffer, &p, &t, &n, &c, video::EBMA_READ)) {
        ADD_FAILURE() << "not mapped";
        return out;
    }
    for (uint32_t i = 0; i < b.vertexCount; ++i) {
        SVertex v{};
        // Each attribute advances by its own stride from its own start, so the layout of the
        // buffer does not matter here. memcpy makes no demand on the alignment of the stream
        // bytes.
        std::memcpy(&v.position, p.data + i * p.stride, 12);
        std::memcpy(&v.u, t.data + i * t.stride, 4);
        std::memcpy(&v.v, t.data + i * t.stride + 4, 4);
        std::memcpy(&v.normal, n.data + i * n.stride, 12);
        std::memcpy(&v.color, c.data + i * c.stride, 4);
        out.push_back(v);
    }
    // Unmaps through the first stream only, so this helper suits meshes whose attributes share one
    // buffer.
    b.streams->begin()->buffer->unmap();
    return out;
}

// Copies two bytes per index, which holds only for 16-bit index buffers; the cube test checks that
// type before it calls this.
std::vector<uint16_t> indices(const CMeshBuffer& b) {
    std::vector<uint16_t> out(b.indexCount);
    std::memcpy(out.data(), b.indexBuffer->getClientData(), out.size() * 2);
    return out;
}

// Members are built in declaration order and each needs the one before it: the manager takes the
// driver, the factory takes the manager. Reordering them would pass pointers that are not set yet.
class BuiltinNodeFactory : public testing::Test {
protected:
    Ref<CHostDriver> driver{new CHostDriver};
    Ref<CSceneManager> manager{new CSceneManager(driver.get(), nullptr, nullptr)};
    Ref<CBuiltinNodeFactory> factory{new CBuiltinNodeFactory(manager.get(), nullptr)};
};

TEST_F(BuiltinNodeFactory, TypeTableByIndexCodeAndName) {
    EXPECT_EQ(factory->getTypeCount(), 11u);
    // The first letter sits in the lowest byte: 'c' is 0x63, 'u' 0x75, 'b' 0x62 and 'e' 0x65,
    // which reads as 0x65627563.
    EXPECT_EQ(factory->getTypeCode(0), 0x65627563u);  // "cube"
    EXPECT_STREQ(factory->getTypeName(10), "billBoard");
    // With 11 rows the valid indices are 0 to 10, so 11 is the first one past the end. The code
    // lookup answers with a placeholder code there, while the name lookup answers null.
    EXPECT_EQ(factory->getTypeCode(11), 0x6E6B6E75u);  // "unkn"
    EXPECT_EQ(factory->getTypeName(11), nullptr);
    EXPECT_STREQ(factory->getTypeNameOfCode(makeTypeCode('s', 'p', 'h', 'r')), "sphere");
    EXPECT_EQ(factory->getTypeNameOfCode(makeTypeCode('n', 'o', 'p', 'e')), nullptr);

    // Names are matched with case, so "Cube" finds nothing although "cube" does. A null name is
    // accepted and gives no node.
    EXPECT_EQ(factory->createNodeByName("Cube", nullptr), nullptr);
    EXPECT_EQ(factory->createNodeByName(nullptr, nullptr), nullptr);
    // Being listed does not mean being creatable by name: "billBoard" is row 10 of the table, yet
    // asking for it gives null.
    for (const char* name : {"shadowVolume", "billBoard"}) {
        EXPECT_EQ(factory->createNodeByName(name, nullptr), nullptr) << name;
    }
    struct Row {
        const char* name;
        uint32_t type;
        int32_t id;
    };
    // Three names share the mesh type, so the type of a finished node does not tell which name
    // made it. The default id differs by row, either 0 or -1.
    const Row rows[] = {{"cube", kTypeMesh, 0},     {"sphere", kTypeMesh, 0},
                        {"mesh", kTypeMesh, 0},     {"light", kTypeLight, -1},
                        {"empty", kTypeEmpty, 0},   {"terrain", kTypeTerrain, -1},
                        {"skyBox", kTypeSkyBox, 0}, {"text", kTypeText, -1}};
    for (const Row& r : rows) {
        Ref<ISceneNode> node = factory->createNodeByName(r.name, manager->getRootSceneNode());
        // Stops the test on a null node, because the checks after it dereference the pointer.
        ASSERT_NE(node, nullptr) << r.name;
        EXPECT_EQ(node->getType(), r.type) << r.name;
        EXPECT_EQ(node->getID(), r.id) << r.name;
        EXPECT_EQ(node->getParent(), manager->getRootSceneNode()) << r.name;
    }
}

TEST_F(BuiltinNodeFactory, ACameraBecomesTheActiveCamera) {
    Ref<ISceneNode> camera = factory->createNodeByName("camera", manager->getRootSceneNode());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getID(), -1);
    EXPECT_EQ(camera->getParent(), manager->getRootSceneNode());
    // Creating a camera also changes the manager's state, which is why it is tested apart from the
    // other rows. The cast gives both sides the same pointer type for the comparison.
    EXPECT_EQ(static_cast<ISceneNode*>(manager->getActiveCamera()), camera.get());
    auto* c = static_cast<ICameraSceneNode*>(camera.get());
    EXPECT_FALSE(c->isInfiniteFar());
}

// Corners are not shared between faces, since each face needs its own normal and texture
// coordinates: 6 faces of 4 vertices give 24, and 6 faces of 2 triangles give 36 indices.
TEST_F(BuiltinNodeFactory, CubeHasSixFacesOfTwoTriangles) {
    Ref<ISceneNode> node = factory->createNodeByName("cube", nullptr);
    IMesh* mesh = static_cast<CMeshSceneNode*>(node.get())->getMesh();
    ASSERT_EQ(mesh->getBufferCount(), 1u);
    EXPECT_EQ(mesh->getMaterial(0), nullptr);
    Ref<CMeshBuffer> b = mesh->getBuffer(0);
    EXPECT_EQ(b->vertexCount, 24u);
    EXPECT_EQ(b->indexCount, 36u);
    EXPECT_EQ(b->primitiveType, video::EPT_TRIANGLES);
    EXPECT_EQ(b->indexType, video::EIT_16BIT);
    EXPECT_EQ(b->streams->getAttributeMask(), kGeometryAttributeMask);
    EXPECT_EQ(b->indexBuffer->getUsage(), video::EBU_NONE);
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(-.5f, -.5f, -.5f, .5f, .5f, .5f));
    // Face n owns vertices 4n to 4n + 3 and indices 6n to 6n + 5. For face 1 the pattern 0, 1, 2,
    // 0, 2, 3 is shifted by 4.
    const std::vector<uint16_t> idx = indices(*b);
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 6, idx.begin() + 12),
              (std::vector<uint16_t>{4, 5, 6, 4, 6, 7}));

    // A box of size (2, 4, 6) around (10, 0, 0), face by face.
    Ref<CMesh> box =
        buildCubeMesh(kGeometryAttributeMask, driver.get(), core::vector3df(2, 4, 6),
                      core::vector3df(10, 0, 0), video::SColor(0x80402010u), video::EBU_NONE);
    // The size is applied before the centre is added: x runs from 10 - 2/2 to 10 + 2/2, y from
    // -4/2 to 4/2 and z from -6/2 to 6/2.
    EXPECT_EQ(box->getBoundingBox(), core::aabbox3df(9, -2, -3, 11, 2, 3));
    const std::vector<SVertex> v = vertices(*box->getBuffer(0));
    ASSERT_EQ(v.size(), 24u);
    // Face 1 (+x), its third vertex: (.5, .5, .5) scaled and moved, uv (0, 0).
    EXPECT_EQ(v[6].position, core::vector3df(11, 2, 3));
    // The normal keeps unit length although the box is stretched and moved.
    EXPECT_EQ(v[6].normal, core::vector3df(1, 0, 0));
    EXPECT_EQ(v[6].u, 0.0f);
    EXPECT_EQ(v[6].v, 0.0f);
    // Face 5 (-y), its first vertex, uv (1, 1).
    EXPECT_EQ(v[20].position, core::vector3df(9, -2, -3));
    EXPECT_EQ(v[20].normal, core::vector3df(0, -1, 0));
    EXPECT_EQ(v[20].u, 1.0f);
    EXPECT_EQ(v[20].v, 1.0f);
    // The four bytes of the colour all differ, so a swapped channel would show.
    for (const SVertex& x : v) {
        EXPECT_EQ(x.color, 0x80402010u);
    }

    // Without normals and colours only position and texture coordinates
    // are written.
    Ref<CMesh> bare = buildCubeMesh(0x3, driver.get(), core::vector3df(1, 1, 1),
                                    core::vector3df(0, 0, 0), video::SColor(0u), video::EBU_NONE);
    EXPECT_EQ(bare->getBuffer(0)->streams->getAttributeMask(), 0x3u);
    // The bounds do not depend on which attributes are written.
    EXPECT_EQ(bare->getBoundingBox(), core::aabbox3df(-.5f, -.5f, -.5f, .5f, .5f, .5f));
}

TEST_F(BuiltinNodeFactory, SphereRingsSeamAndPoles) {
    // Four segments around, two from pole to pole, radius 2 around (0, 1, 0).
    Ref<CMesh> mesh = buildSphereMesh(kGeometryAttributeMask, driver.get(), 4, 2, video::EBU_NONE,
                                      core::vector3df(0, 1, 0), video::SColor(0xFFFFFFFFu), 2.0f);
    Ref<CMeshBuffer> b = mesh->getBuffer(0);
    // Two rings of 4 + 1 vertices, the extra one closing the seam, plus one vertex for each pole:
    // 12.
    ASSERT_EQ(b->vertexCount, 2u * 5u + 2u);
    // The one band between the two rings takes 4 quads, 24 indices, and the two caps take 4
    // triangles each, another 24.
    ASSERT_EQ(b->indexCount, 6u * 4u * 2u);
    const std::vector<SVertex> v = vertices(*b);
    // First ring at 90 degrees from the pole: the equator.
    EXPECT_NEAR(v[0].position.x, 2.0f, 1e-5f);
    // Height is the centre plus the radius times the cosine of the polar angle: 1 + 2 * 0. The
    // tolerance covers a cosine that is not exactly zero in floats.
    EXPECT_NEAR(v[0].position.y, 1.0f, 1e-5f);
    EXPECT_NEAR(v[1].position.z, 2.0f, 1e-5f);
    EXPECT_NEAR(v[1].normal.z, 1.0f, 1e-5f);
    EXPECT_NEAR(v[0].u, 0.0f, 1e-5f);
    // u is acos of the normal's x over 2 pi: acos(0) gives a quarter here, and acos(-1) gives a
    // half for the next vertex.
    EXPECT_NEAR(v[1].u, 0.25f, 1e-5f);
    EXPECT_NEAR(v[2].u, 0.5f, 1e-5f);
    EXPECT_NEAR(v[3].u, 0.75f, 1e-5f);  // z < 0: 1 - acos(...) / 2 pi
    EXPECT_NEAR(v[0].v, 0.5f, 1e-5f);
    // The seam repeats the first vertex with u = 1.
    EXPECT_EQ(v[4].position, v[0].position);
    EXPECT_EQ(v[4].normal, v[0].normal);
    // Without this second copy of the first vertex the last quad would run its texture from 0.75
    // back to 0 instead of on to 1.
    EXPECT_EQ(v[4].u, 1.0f);
    EXPECT_EQ(v[4].v, v[0].v);
    // The second ring copies the u of the ring above; it sits at the pole.
    EXPECT_EQ(v[6].u, v[1].u);
    // The second ring lies at 180 degrees, so its height is 1 - 2 = -1, the same as the bottom
    // vertex.
    EXPECT_NEAR(v[5].position.y, -1.0f, 1e-5f);
    EXPECT_NEAR(v[5].v, 1.0f, 1e-5f);
    // Top and bottom vertices.
    EXPECT_EQ(v[10].position, core::vector3df(0, 3, 0));
    EXPECT_EQ(v[10].normal, core::vector3df(0, 1, 0));
    EXPECT_EQ(v[10].u, 0.5f);
    EXPECT_EQ(v[10].v, 0.0f);
    EXPECT_EQ(v[11].position, core::vector3df(0, -1, 0));
    EXPECT_EQ(v[11].v, 1.0f);

    const std::vector<uint16_t> idx = indices(*b);
    // The first quad between the rings, the closing quad through the seam,
    // then the caps: top (T, s + 1, s), bottom (R + s, R + s + 1, B).
    EXPECT_EQ(std::vector<uint16_t>(idx.begin(), idx.begin() + 6),
              (std::vector<uint16_t>{5, 0, 1, 5, 1, 6}));
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 18, idx.begin() + 24),
              (std::vector<uint16_t>{8, 3, 4, 8, 4, 9}));
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 24, idx.begin() + 30),
              (std::vector<uint16_t>{10, 1, 0, 5, 6, 11}));
    EXPECT_EQ(std::vector<uint16_t>(idx.end() - 6, idx.end()),
              (std::vector<uint16_t>{10, 4, 3, 8, 5, 11}));
    // An index past the vertex count would make a draw read outside the vertex buffer.
    for (uint16_t i : idx) {
        EXPECT_LT(i, b->vertexCount);
    }
}

TEST_F(BuiltinNodeFactory, SphereSegmentsStayAddressableBy16BitIndices) {
    struct Case {
        uint32_t around, poles, vertices;
    };
    // 200 x 200: Y = 32767 / 201 = 163. 400 x 100: X = 32767 / 100 - 1 = 326.
    // 1 x 1 grows to 2 x 2.
    const Case cases[] = {{200, 200, 163 * 201 + 2},
                          {400, 100, 100 * 327 + 2},
                          {1, 1, 2 * 3 + 2},
                          {16, 16, 16 * 17 + 2}};
    // The count is poles * (around + 1) + 2. For 200 x 200 the pole count drops to 163, giving
    // 32765 vertices; for 400 x 100 the count around drops to 326, giving 32702; 16 x 16 passes
    // unchanged with 274.
    for (const Case& c : cases) {
        Ref<CMesh> mesh = buildSphereMesh(0x1, driver.get(), c.around, c.poles, video::EBU_NONE,
                                          core::vector3df(0, 0, 0), video::SColor(0u), 1.0f);
        EXPECT_EQ(mesh->getBuffer(0)->vertexCount, c.vertices) << c.around << "x" << c.poles;
        EXPECT_LE(mesh->getBuffer(0)->vertexCount, 65535u);
    }
    // The factory's sphere: 16 x 16 of radius 5.
    Ref<ISceneNode> node = factory->createNodeByName("sphere", nullptr);
    // The widest ring of a 16-segment sphere lies exactly at 90 degrees, so x reaches the full
    // radius as y does at the poles.
    const core::aabbox3df box = node->getBoundingBox();
    EXPECT_NEAR(box.maxEdge.y, 5.0f, 1e-5f);
    EXPECT_NEAR(box.minEdge.y, -5.0f, 1e-5f);
    EXPECT_NEAR(box.maxEdge.x, 5.0f, 1e-5f);
}

// Without a driver the builder still returns a mesh with one buffer and a stream entry, but the
// index and vertex buffers in it are null, so code that uses such a mesh has to test them.
TEST_F(BuiltinNodeFactory, ShapesWithoutDriverBuffersStayEmpty) {
    Ref<CMesh> mesh = buildCubeMesh(kGeometryAttributeMask, nullptr, core::vector3df(1, 1, 1),
                                    core::vector3df(0, 0, 0), video::SColor(0u), video::EBU_NONE);
    ASSERT_EQ(mesh->getBufferCount(), 1u);
    EXPECT_EQ(mesh->getBuffer(0)->indexBuffer, nullptr);
    EXPECT_EQ(mesh->getBuffer(0)->streams->begin()->buffer, nullptr);
}

}  // namespace
}  // namespace vertix::scene
