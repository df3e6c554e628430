#include "geometry_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/mesh_scene_node.h"

namespace {

constexpr float kPi = 3.14159265358979f;

TEST(MultiplyMatrix4, AppliesTheSecondOperandFirst) {
    // A translates by (1, 0, 0); B scales by 2. A*B moves a point at x = 1 to
    // 2 * 1 + 1 = 3, B*A to (1 + 1) * 2 = 4.
    const float a[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    const float b[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    float ab[16], ba[16];
    MultiplyMatrix4(ab, a, b);
    MultiplyMatrix4(ba, b, a);
    EXPECT_FLOAT_EQ(ab[0] * 1 + ab[12], 3.0f);
    EXPECT_FLOAT_EQ(ba[0] * 1 + ba[12], 4.0f);
    // The output may alias an operand.
    float c[16];
    std::copy(a, a + 16, c);
    MultiplyMatrix4(c, c, b);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(c[i], ab[i]);
    }
}

TEST(AngleBetween2D, HandComputedCases) {
    struct Case {
        float a[2], b[2];
        float smaller, ccw, cw;
    } cases[] = {
        {{1, 0}, {0, 1}, kPi / 2, kPi / 2, 3 * kPi / 2},
        {{0, 3}, {2, 0}, kPi / 2, 3 * kPi / 2, kPi / 2},
        {{1, 0}, {5, 0}, 0, 2 * kPi, 0},
        {{1, 0}, {-1, 0}, kPi, kPi, kPi},
    };
    for (Case& c : cases) {
        const SAngles2D r = AngleBetween2D(c.a, c.b);
        EXPECT_NEAR(r.smaller, c.smaller, 1e-5f);
        EXPECT_NEAR(r.counterClockwise, c.ccw, 1e-5f);
        EXPECT_NEAR(r.clockwise, c.cw, 1e-5f);
        EXPECT_NEAR(std::hypot(c.a[0], c.a[1]), 1.0f, 1e-6f);  // normalised in place
    }
}

TEST(OrthonormalizeFacing, ParallelUpStillGivesAFrame) {
    float forward[3] = {1, 0, 0}, up[3] = {1, 0, 0}, right[3];
    OrthonormalizeFacing(forward, up, right);
    auto dot = [](const float* a, const float* b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    for (const float* v : {forward, up, right}) {
        EXPECT_NEAR(dot(v, v), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(dot(forward, up), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(forward, right), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(up, right), 0.0f, 1e-5f);
}

TEST(IntersectRayTriangle, EdgesParallelAndTolerances) {
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float down[3] = {0, 0, -1};
    struct Case {
        float x, y;
        bool hit;
    } cases[] = {
        {0.25f, 0.25f, true},    {0.0f, 0.5f, true},        // on the edge u = 0
        {-1.0e-6f, 0.5f, true},                             // just outside, within -1.1920929e-6
        {-1.0e-5f, 0.5f, false}, {0.5f, 0.5000005f, true},  // u + v just above 1, within 1.0000012
        {0.5f, 0.50001f, false},
    };
    for (const Case& c : cases) {
        const float origin[3] = {c.x, c.y, 2};
        float u = -1, v = -1, t = -1;
        EXPECT_EQ(IntersectRayTriangle(tri, origin, down, u, v, t, 1e-6f), c.hit)
            << c.x << "," << c.y;
        if (c.hit) {
            EXPECT_NEAR(t, 2.0f, 1e-6f);
            EXPECT_NEAR(u, c.x, 1e-6f);
            EXPECT_NEAR(v, c.y, 1e-6f);
        }
    }
    // Parallel to the plane: rejected; behind the origin: a hit with t < 0.
    const float along[3] = {1, 0, 0}, origin[3] = {0.2f, 0.2f, 1}, up[3] = {0, 0, 1};
    float u, v, t;
    EXPECT_FALSE(IntersectRayTriangle(tri, origin, along, u, v, t, 1e-6f));
    ASSERT_TRUE(IntersectRayTriangle(tri, origin, up, u, v, t, 1e-6f));
    EXPECT_NEAR(t, -1.0f, 1e-6f);
}

// A simple camera: clip x = world x / 64, y = world y / 64, w = world z, so
// points with z > 0 are in front and z < 0 behind; on a 256 x 128 viewport
// sx = 2 x / z and sy = y / z.
SScreenView View() {
    SScreenView view;
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float scale[16] = {1 / 64.0f, 0, 0, 0, 0, 1 / 64.0f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    std::copy(projection, projection + 16, view.projection);
    std::copy(scale, scale + 16, view.view);
    view.right = 256;
    view.bottom = 128;
    return view;
}

TEST(WorldToScreen, ProjectsClampsAndMirrors) {
    const SScreenView view = View();
    struct Case {
        float point[3];
        int32_t x, y, edge;  // edge -5: left unchanged
    } cases[] = {
        {{0, 0, 1}, 128, 64, -5},  // centre
        {{50, 0, 1}, 228, 64, -5},
        {{0.25f, 0, 1}, 129, 64, -5},  // sx 0.5 rounds away from zero
        {{-0.25f, 0, 1}, 127, 64, -5},
        {{500, 0, 1}, 246, 64, 3},    // off the right: on the margin
        {{-500, 0, 1}, 10, 64, 1},    // off the left
        {{0, 500, 1}, 128, 10, 2},    // above: top margin
        {{0, -500, 1}, 128, 118, 0},  // below: bottom margin
        {{0, 50, -1}, 128, 10, 2},    // behind: mirrored, then pushed off screen
        {{0, 0, -1}, 0, 0, 0},        // straight behind: no direction, not found
    };
    for (const Case& c : cases) {
        int32_t edge = -5;
        const SScreenPoint p = WorldToScreen(view, c.point, edge, 10, 10);
        EXPECT_EQ(p.x, c.x) << c.point[0] << "," << c.point[1] << "," << c.point[2];
        EXPECT_EQ(p.y, c.y) << c.point[0] << "," << c.point[1] << "," << c.point[2];
        EXPECT_EQ(edge, c.edge) << c.point[0] << "," << c.point[1] << "," << c.point[2];
    }
}

// Points on the camera plane project to huge values; the pixel stays an
// integer in range and lands on the margin.
TEST(WorldToScreen, HugeProjectionsStayOnTheMargin) {
    const SScreenView view = View();
    const float point[3] = {1e30f, 0, 1e-30f};
    int32_t edge = -5;
    const SScreenPoint p = WorldToScreen(view, point, edge, 10, 10);
    EXPECT_EQ(p.x, 246);
    EXPECT_EQ(p.y, 64);
    EXPECT_EQ(edge, 3);
}

// Triangles by primitive type, over the mesh nodes of a subtree only.
TEST(CountSubtreeTriangles, SumsEveryMeshBufferBelowTheNode) {
    using namespace vertix::scene;
    auto buffer = [](uint16_t type, uint32_t indices) {
        vertix::Ref<CMeshBuffer> b(new CMeshBuffer);
        b->primitiveType = type;
        b->indexCount = indices;
        return b;
    };
    vertix::Ref<CMesh> mesh(new CMesh);
    mesh->addMeshBuffer(buffer(vertix::video::EPT_TRIANGLES, 12), nullptr, nullptr);      // 4
    mesh->addMeshBuffer(buffer(vertix::video::EPT_TRIANGLE_STRIP, 6), nullptr, nullptr);  // 4
    mesh->addMeshBuffer(buffer(vertix::video::EPT_LINES, 8), nullptr, nullptr);           // 0
    mesh->addMeshBuffer(buffer(vertix::video::EPT_QUADS, 8), nullptr, nullptr);           // 4
    mesh->addMeshBuffer(buffer(vertix::video::EPT_TRIANGLE_FAN, 1), nullptr, nullptr);    // 0
    vertix::Ref<ISceneNode> root(new CEmptySceneNode(-1));
    vertix::Ref<ISceneNode> group(new CEmptySceneNode(-1));
    root->addChildNow(group.get());
    for (ISceneNode* parent : {root.get(), group.get()}) {
        vertix::Ref<ISceneNode> node(new CMeshSceneNode(mesh.get(), 0, vertix::core::vector3df()));
        parent->addChildNow(node.get());
    }
    EXPECT_EQ(CountSubtreeTriangles(root.get()), 24u);
    EXPECT_EQ(CountSubtreeTriangles(group.get()), 12u);
    EXPECT_EQ(CountSubtreeTriangles(nullptr), 0u);
}

}  // namespace
