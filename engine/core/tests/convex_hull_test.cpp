#include "vertix/core/convex_hull.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace vertix::core {
namespace {

bool compute(CConvexHull& hull, const std::vector<vector3df>& pts, int limit = -1) {
    return hull.compute(pts.data(), pts.data() + pts.size(), limit);
}

std::vector<vector3df> cubeCorners() {
    std::vector<vector3df> pts;
    for (int i = 0; i < 8; ++i) {
        pts.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    }
    return pts;
}

// Every input point lies on the inner side of every face (within `eps`).
void expectEnclosesAll(const CConvexHull& hull, const std::vector<vector3df>& pts, float eps) {
    for (uint32_t f = 0; f < hull.getFaceCount(); ++f) {
        CConvexHull::SFace face;
        ASSERT_TRUE(hull.getFace(f, face));
        EXPECT_NEAR(face.normal.getLength(), 1.0f, 1e-4f);
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_LE(face.normal.dotProduct(pts[i]) - face.offset, eps)
                << "face " << f << " point " << i;
        }
    }
}

TEST(ConvexHull, RefusesDegenerateSets) {
    const std::vector<std::vector<vector3df>> cases = {
        {},
        {{0, 0, 0}, {1, 1, 1}},
        {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {-3, -3, -3}, {0.5f, 0.5f, 0.5f}},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, NAN}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        CConvexHull hull;
        EXPECT_FALSE(compute(hull, cases[i])) << i;
        EXPECT_EQ(hull.getFaceCount(), 0u);
        EXPECT_EQ(hull.getEdgeCount(), 0u);
        EXPECT_EQ(hull.getVertexCount(), 0u);
    }
}

TEST(ConvexHull, CubeCorners) {
    std::vector<vector3df> pts = cubeCorners();
    pts.emplace_back(0.5f, 0.5f, 0.5f);  // strictly inside
    pts.emplace_back(0.2f, 0.7f, 0.4f);
    CConvexHull hull;
    ASSERT_TRUE(compute(hull, pts));
    EXPECT_FALSE(hull.isPlanar());
    EXPECT_EQ(hull.getFaceCount(), 12u);
    EXPECT_EQ(hull.getEdgeCount(), 18u);
    ASSERT_EQ(hull.getVertexCount(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(hull.getVertex(i), i);  // the inside points are not vertices
    }
    EXPECT_TRUE(hull.containsPoint({0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(hull.containsPoint({1, 1, 1}));
    EXPECT_FALSE(hull.containsPoint({1.01f, 0.5f, 0.5f}));
    expectEnclosesAll(hull, pts, 1e-5f);
    // Edges come in ascending key order.
    uint32_t lastKey = 0;
    for (uint32_t e = 0; e < hull.getEdgeCount(); ++e) {
        uint32_t a, b;
        ASSERT_TRUE(hull.getEdge(e, a, b));
        const uint32_t key = std::max(a, b) << 16 | std::min(a, b);
        EXPECT_GT(key, lastKey);
        lastKey = key;
    }
    uint32_t a, b;
    EXPECT_FALSE(hull.getEdge(18, a, b));
}

TEST(ConvexHull, RandomCloudIsEnclosedAndInnerPointsAreNotVertices) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<vector3df> pts;
    for (int i = 0; i < 300; ++i) {
        vector3df p(u(rng), u(rng), u(rng));
        p.normalize();
        pts.push_back(p * 10.0f);
    }
    for (int i = 0; i < 100; ++i) {
        pts.emplace_back(u(rng) * 3.0f, u(rng) * 3.0f, u(rng) * 3.0f);
    }
    CConvexHull hull;
    ASSERT_TRUE(compute(hull, pts));
    // The visibility and assignment tests work on cosines with small
    // tolerances, so a point of the sphere may stay a hair outside a face.
    expectEnclosesAll(hull, pts, 0.05f);
    for (uint32_t i = 0; i < hull.getVertexCount(); ++i) {
        EXPECT_LT(hull.getVertex(i), 300u);
    }
    // A closed triangulated surface: V − E + F = 2 and 2E = 3F.
    const int64_t v = hull.getVertexCount(), e = hull.getEdgeCount(), f = hull.getFaceCount();
    EXPECT_EQ(v - e + f, 2);
    EXPECT_EQ(2 * e, 3 * f);
    // The edges listed are exactly the faces' edges, in ascending key order:
    // the hull made and dropped many more on its way.
    std::set<uint32_t> faceEdges;
    for (uint32_t i = 0; i < hull.getFaceCount(); ++i) {
        CConvexHull::SFace face;
        ASSERT_TRUE(hull.getFace(i, face));
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = face.vertices[k];
            const uint32_t b = face.vertices[(k + 1) % 3];
            faceEdges.insert(std::max(a, b) << 16 | std::min(a, b));
        }
    }
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < hull.getEdgeCount(); ++i) {
        uint32_t a, b;
        ASSERT_TRUE(hull.getEdge(i, a, b));
        listed.push_back(std::max(a, b) << 16 | std::min(a, b));
    }
    EXPECT_EQ(listed, std::vector<uint32_t>(faceEdges.begin(), faceEdges.end()));
    EXPECT_TRUE(hull.containsPoint({0, 0, 0}));
    EXPECT_FALSE(hull.containsPoint({0, 0, 10.5f}));
}

TEST(ConvexHull, FlatSetTriangulatesItsOutline) {
    // A tilted square with points inside and on its edges, and a duplicate corner.
    const vector3df ax = vector3df(1, 1, 0) * (1.0f / std::sqrt(2.0f));
    const vector3df ay(0, 0, 1);
    std::vector<vector3df> pts;
    const float grid[][2] = {{0, 0},       {0.5f, 0}, {1, 0},    {1, 1},
                             {0.3f, 0.4f}, {0, 1},    {0, 0.5f}, {1, 1}};
    for (const auto& g : grid) {
        pts.push_back(ax * (4 * g[0]) + ay * (4 * g[1]) + vector3df(5, -5, 2));
    }
    CConvexHull hull;
    ASSERT_TRUE(compute(hull, pts));
    EXPECT_TRUE(hull.isPlanar());
    EXPECT_EQ(hull.getFaceCount(), 2u);
    ASSERT_EQ(hull.getVertexCount(), 4u);
    const std::set<uint32_t> corners = {hull.getVertex(0), hull.getVertex(1), hull.getVertex(2),
                                        hull.getVertex(3)};
    EXPECT_EQ(corners, (std::set<uint32_t>{0, 2, 3, 5}));
    EXPECT_EQ(hull.getEdgeCount(), 5u);  // the outline and one diagonal
    for (const vector3df& p : pts) {
        EXPECT_FALSE(hull.containsPoint(p));
    }
    // Both triangles face the same way.
    CConvexHull::SFace f0, f1;
    ASSERT_TRUE(hull.getFace(0, f0));
    ASSERT_TRUE(hull.getFace(1, f1));
    EXPECT_NEAR(f0.normal.dotProduct(f1.normal), 1.0f, 1e-5f);
}

TEST(ConvexHull, SliverTetrahedronCountsAsFlat) {
    // The fifth point lies above the square by more than the tolerance, but
    // the first tetrahedron is too thin for its faces to face outwards.
    const std::vector<vector3df> pts = {
        {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {5, 5, 0.01f}};
    CConvexHull hull;
    ASSERT_TRUE(compute(hull, pts));
    EXPECT_TRUE(hull.isPlanar());
    EXPECT_EQ(hull.getFaceCount(), 2u);
    EXPECT_EQ(hull.getVertexCount(), 4u);
    EXPECT_FALSE(hull.containsPoint({5, 5, 0}));
}

TEST(ConvexHull, FlatPolygonsOfManyCorners) {
    for (int corners = 3; corners <= 9; ++corners) {
        std::vector<vector3df> pts;
        for (int i = 0; i < corners; ++i) {
            const float a = 6.2831853f * float(i) / float(corners);
            pts.emplace_back(std::cos(a), std::sin(a), 3.0f);
        }
        pts.emplace_back(0.1f, 0.1f, 3.0f);
        CConvexHull hull;
        ASSERT_TRUE(compute(hull, pts)) << corners;
        EXPECT_TRUE(hull.isPlanar());
        EXPECT_EQ(hull.getFaceCount(), uint32_t(corners - 2)) << corners;
        EXPECT_EQ(hull.getVertexCount(), uint32_t(corners)) << corners;
        // A fan or zigzag of a convex polygon: the triangle areas add up.
        float area = 0.0f;
        for (uint32_t f = 0; f < hull.getFaceCount(); ++f) {
            CConvexHull::SFace face;
            hull.getFace(f, face);
            const vector3df& a = pts[face.vertices[0]];
            area += 0.5f *
                    (pts[face.vertices[1]] - a).crossProduct(pts[face.vertices[2]] - a).getLength();
        }
        EXPECT_NEAR(area, 0.5f * corners * std::sin(6.2831853f / corners), 1e-4f) << corners;
    }
}

TEST(ConvexHull, FaceLimitStopsEarlyWithAClosedTetrahedron) {
    std::vector<vector3df> pts = cubeCorners();
    CConvexHull hull;
    ASSERT_TRUE(compute(hull, pts, 0));
    EXPECT_EQ(hull.getFaceCount(), 4u);
    EXPECT_EQ(hull.getEdgeCount(), 6u);
}

TEST(ConvexHull, RecomputeReplacesPreviousHull) {
    CConvexHull hull;
    std::vector<vector3df> cube = cubeCorners();
    ASSERT_TRUE(compute(hull, cube));
    EXPECT_EQ(hull.getVertexCount(), 8u);
    std::vector<vector3df> tetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ASSERT_TRUE(compute(hull, tetra));
    EXPECT_EQ(hull.getFaceCount(), 4u);
    EXPECT_EQ(hull.getVertexCount(), 4u);
}

TEST(ConvexHull, RefusesMorePointsThanEdgeKeysCanName) {
    std::vector<vector3df> pts(65537);
    for (size_t i = 0; i < pts.size(); ++i) {
        pts[i] = vector3df(float(i % 41), float((i / 41) % 41), float(i / 1681));
    }
    CConvexHull hull;
    EXPECT_FALSE(compute(hull, pts));
}

TEST(PointWelder, MergesWithinToleranceInTheSameCell) {
    const std::vector<vector3df> pts = {{0, 0, 0},        {0.00001f, 0, 0}, {10, 10, 10},
                                        {0, 0, 0.00002f}, {10, 10, 10},     {5, 5, 5}};
    uint32_t toInput[6], toUnique[6];
    CPointWelder welder;
    const uint32_t n = welder.weld(toInput, toUnique, pts.data(), 6, nullptr, 0.0001f);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(toInput[0], 0u);
    EXPECT_EQ(toInput[1], 2u);
    EXPECT_EQ(toInput[2], 5u);
    const uint32_t expected[6] = {0, 0, 1, 0, 1, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(toUnique[i], expected[i]) << i;
    }
}

TEST(PointWelder, NeighbouringCellsStayApart) {
    // Cells are 1 wide on x over the box 0..16; 0.99999 and 1.00001 are within
    // the tolerance but fall in cells 0 and 1.
    const std::vector<vector3df> pts = {
        {0, 0, 0}, {16, 16, 16}, {0.99999f, 0, 0}, {1.00001f, 0, 0}};
    uint32_t toInput[4], toUnique[4];
    CPointWelder welder;
    EXPECT_EQ(welder.weld(toInput, toUnique, pts.data(), 4, nullptr, 0.001f), 4u);
    // With given bounds, outside points are clamped into the border cells.
    const aabbox3df box(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(welder.weld(toInput, toUnique, pts.data(), 4, &box, 0.001f), 3u);
}

}  // namespace
}  // namespace vertix::core
