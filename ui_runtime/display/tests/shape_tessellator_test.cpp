// Tessellation of shape paths into mesh sets: fills through the GLU
// tessellator (closed, split and bad-index paths), curve flattening, the
// anti-aliasing fringe, line strips and line outlines, style-set layers,
// and the vertex limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shape_test_support.h"
#include "ui/display/shape_definition.h"
#include "ui/display/shape_tessellator.h"

namespace swf {
namespace {

using test::ShapeLogHost;

// Paths in twips: a start point and straight edges (or curves when a
// control point is given).
ShapePath polyline(std::vector<Point> points, int32_t leftFill, int32_t rightFill,
                   int32_t line = 0) {
    // The list must hold at least the start point. n points give n - 1 edges, and the path is
    // closed only if the caller repeats the first point at the end.
    ShapePath p;
    p.leftFill = leftFill;
    p.rightFill = rightFill;
    p.lineStyle = line;
    p.startX = points[0].x;
    p.startY = points[0].y;
    for (size_t i = 1; i < points.size(); ++i) {
        // Control point and end point coincide, which makes the edge straight.
        p.edges.push_back(ShapeEdge{points[i].x, points[i].y, points[i].x, points[i].y});
    }
    return p;
}

ShapePath square(float x0, float y0, float size, int32_t rightFill, int32_t line = 0) {
    return polyline({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}, {x0, y0}},
                    0, rightFill, line);
}

// The area the triangles of a mesh cover (pixels²), each counted once.
double triangleArea(const FillMesh& mesh) {
    // Half the cross product of two sides, taken absolute so that triangles of opposite winding do
    // not cancel. For (0, 0), (10, 0), (10, 10) it gives |10 * 10 - 10 * 0| / 2 = 50. Overlapping
    // triangles add up, so a region filled twice shows as too large an area.
    double area = 0;
    const auto& v = mesh.triangleVertices;
    const auto& idx = mesh.triangleIndices;
    for (int32_t i = 0; i + 2 < idx.size(); i += 3) {
        const Point& a = v[idx[i]];
        const Point& b = v[idx[i + 1]];
        const Point& c = v[idx[i + 2]];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
}

class ShapeTessellation : public ::testing::Test {
protected:
    void SetUp() override { setHostInterface(&host); }
    // Both switches outlive a test, so they are reset here, where a failed ASSERT cannot skip it.
    void TearDown() override {
        setFillEdgeAntialiasing(false);
        setLineOutlining(false);
        setHostInterface(nullptr);
    }
    // Sizes the style arrays that path style numbers refer to; style n of a path is entry n - 1.
    // Returns the shape so that a path can be added in the same statement.
    ShapeDefinition& shapeWith(int fills, int lines) {
        shape.fillStyles().resize(fills);
        shape.lineStyles().resize(lines);
        return shape;
    }
    // Null stands for a missing layer, a slot past the end and a slot nothing was filled into, so
    // tests can ask for a mesh without checking sizes first.
    const FillMesh* mesh(int32_t layer, int32_t slot) const {
        const auto& layers = set.layers();
        if (layer >= layers.size() || slot >= layers[layer]->meshes.size()) {
            return nullptr;
        }
        return layers[layer]->meshes[slot];
    }
    void run(float tolerance = 1.0f) { tessellateShape(set, shape, tolerance); }

    ShapeLogHost host;
    ShapeDefinition shape;
    MeshSet set{1.0f};
};

TEST_F(ShapeTessellation, ClosedSquareGivesFourVerticesAndTwoTriangles) {
    shapeWith(1, 0).paths().push_back(square(0, 0, 200, 1));
    run();
    ASSERT_EQ(set.layers().size(), 1);
    const FillMesh* m = mesh(0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->triangleVertices.size(), 4);  // the closing point is dropped
    EXPECT_EQ(m->triangleIndices.size(), 6);
    EXPECT_NEAR(triangleArea(*m), 100.0, 1e-3);  // 10 x 10 pixels
    EXPECT_FLOAT_EQ(m->bounds.xMax, 10.0f);
    EXPECT_TRUE(m->noFringe);
}

TEST_F(ShapeTessellation, HalvesMeetingEndToEndAreJoinedIntoOneOutline) {
    // The second half runs the other way, as a neighbour's left fill would:
    // fed unjoined, the two would make a self-crossing outline.
    shapeWith(1, 0);
    shape.paths().push_back(polyline({{0, 0}, {200, 0}, {200, 200}}, 0, 1));
    // Both halves start at (0, 0) and end at (200, 200), so they form a loop only when one of them
    // is taken backwards.
    shape.paths().push_back(polyline({{0, 0}, {0, 200}, {200, 200}}, 0, 1));
    run();
    const FillMesh* m = mesh(0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(triangleArea(*m), 100.0, 1e-3);
    EXPECT_EQ(m->triangleIndices.size(), 6);
}

TEST_F(ShapeTessellation, HolesFollowTheOddRule) {
    shapeWith(1, 0);
    shape.paths().push_back(square(0, 0, 400, 1));
    shape.paths().push_back(square(100, 100, 200, 1));
    run();
    const FillMesh* m = mesh(0, 0);
    ASSERT_NE(m, nullptr);
    // The squares run the same way round, so the inner region is enclosed twice and the even count
    // leaves it empty: 20 * 20 - 10 * 10 = 300. Filling every enclosed region would give 400.
    EXPECT_NEAR(triangleArea(*m), 400.0 - 100.0, 1e-3);
}

TEST_F(ShapeTessellation, LineStripsAreInPixelsWithTheirClosingPoint) {
    ShapePath curve;
    curve.lineStyle = 1;
    // A control point on the chord's midpoint flattens to the end alone.
    curve.edges.push_back(ShapeEdge{100, 0, 200, 0});
    shapeWith(0, 1);
    shape.paths().push_back(curve);
    shape.paths().push_back(square(0, 0, 200, 0, 1));
    run();
    const auto& strips = set.layers()[0]->lineStrips;
    ASSERT_EQ(strips.size(), 2);
    ASSERT_EQ(strips[0]->points.size(), 2);
    EXPECT_FLOAT_EQ(strips[0]->points[1].x, 10.0f);
    ASSERT_EQ(strips[1]->points.size(), 5);
    EXPECT_FLOAT_EQ(strips[1]->points[2].x, 10.0f);
    EXPECT_FLOAT_EQ(strips[1]->points[2].y, 10.0f);
    // A strip keeps the point that returns to the start, which a fill drops; without it the last
    // side would not be drawn.
    EXPECT_FLOAT_EQ(strips[1]->points[4].x, strips[1]->points[0].x);
    EXPECT_FLOAT_EQ(strips[1]->points[4].y, strips[1]->points[0].y);
    EXPECT_EQ(strips[1]->styleIndex, 0);
    EXPECT_TRUE(set.layers()[0]->meshes.empty());
}

TEST_F(ShapeTessellation, CurvesFlattenOnlyAsFarAsTheToleranceNeeds) {
    // A bulging curve: finer tolerances cut it into more segments, and
    // every point lies on the curve.
    ShapePath curve;
    curve.lineStyle = 1;
    // Runs from the default start to (40, 0) pixels with the control point at (20, 40). The
    // control x lies midway between the ends, so x grows evenly with t and t can be read back from
    // a point: x = 20 is t = 0.5, where y is 20.
    curve.edges.push_back(ShapeEdge{400, 800, 800, 0});
    int32_t previous = 0;
    for (float tolerance : {40.0f, 4.0f, 0.5f}) {
        ShapeDefinition s;
        s.lineStyles().resize(1);
        s.paths().push_back(curve);
        MeshSet m(tolerance);
        tessellateShape(m, s, tolerance);
        const auto& points = m.layers()[0]->lineStrips[0]->points;
        EXPECT_GT(points.size(), previous) << tolerance;
        previous = points.size();
        for (const Point& p : points) {
            // x = 40 t (pixels), y = 80 t (1 - t) on this curve.
            const float t = p.x / 40;
            EXPECT_NEAR(p.y, 80 * t * (1 - t), 1e-3) << tolerance;
        }
    }
}

TEST_F(ShapeTessellation, FringesRingSolidFillsButNotBitmaps) {
    setFillEdgeAntialiasing(true);
    shapeWith(2, 0);
    shape.fillStyles()[1].type = FillStyle::kClippedBitmap;
    shape.paths().push_back(square(0, 0, 200, 1));
    shape.paths().push_back(square(400, 0, 200, 2));
    run(1.0f);
    const FillMesh* solid = mesh(0, 0);
    const FillMesh* bitmap = mesh(0, 1);
    ASSERT_NE(solid, nullptr);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(solid->noFringe);
    ASSERT_EQ(solid->fringeVertices.size(), 2 * (4 + 1));
    EXPECT_EQ(solid->fringeIndices.size(), 6 * 4);
    for (int32_t i = 0; i < solid->fringeVertices.size(); ++i) {
        const Point& p = solid->fringeVertices[i];
        // Strict comparisons, so a vertex exactly on the square's edge counts as inside.
        const bool outside = p.x < 0 || p.x > 10 || p.y < 0 || p.y > 10;
        EXPECT_EQ(solid->fringeAlphas[i], i % 2 == 0 ? 1 : 0) << i;
        // Inner vertices sit on the square, outer ones outside it.
        EXPECT_EQ(outside, i % 2 == 1) << i << ": " << p.x << ", " << p.y;
    }
    EXPECT_TRUE(bitmap->noFringe);
    EXPECT_TRUE(bitmap->fringeVertices.empty());
    EXPECT_FALSE(bitmap->triangleVertices.empty());
}

TEST_F(ShapeTessellation, OutlinedLinesFillTheSlotsAfterTheFills) {
    setLineOutlining(true);
    shapeWith(1, 1);
    shape.lineStyles()[0].pixelWidth = 2.7f;  // the integer part counts
    shape.paths().push_back(polyline({{0, 0}, {200, 0}}, 0, 0, 1));
    run();
    EXPECT_TRUE(set.layers()[0]->lineStrips.empty());
    // The shape has one fill, which owns slot 0, so line style 1 gets slot 1.
    const FillMesh* outline = mesh(0, 1);
    ASSERT_NE(outline, nullptr);
    // A width of 2.7 counts as 2: the 10-pixel line covers 20 square pixels and reaches 1 pixel to
    // each side of y = 0. With the full width the area would be 27.
    EXPECT_NEAR(triangleArea(*outline), 10.0 * 2.0, 1e-2);
    EXPECT_FLOAT_EQ(outline->bounds.yMin, -1.0f);
    EXPECT_FLOAT_EQ(outline->bounds.yMax, 1.0f);
    // This holds although edge anti-aliasing is off, unlike for a fill mesh.
    EXPECT_FALSE(outline->noFringe);
}

TEST_F(ShapeTessellation, StyleSetsMakeLayersAndBadIndicesAddNothing) {
    shapeWith(2, 1);
    ShapePath empty;  // no edges: contributes and flushes nothing
    empty.rightFill = 1;
    shape.paths().push_back(empty);
    shape.paths().push_back(square(0, 0, 200, 1));
    ShapePath marker;
    marker.newShape = 1;
    shape.paths().push_back(marker);
    shape.paths().push_back(square(0, 0, 200, 2));
    // -1 after a new style set, and indices past the arrays.
    shape.paths().push_back(polyline({{0, 0}, {200, 0}, {0, 200}, {0, 0}}, -1, -1, -1));
    // The fills are 3 and 9 where only two exist, and the line is 2 where there is one. Accepting
    // any of them would lengthen the layer's meshes beyond 2 or leave a strip.
    shape.paths().push_back(polyline({{0, 0}, {200, 0}, {0, 200}, {0, 0}}, 3, 9, 2));
    run();
    ASSERT_EQ(set.layers().size(), 2);
    ASSERT_NE(mesh(0, 0), nullptr);
    EXPECT_NEAR(triangleArea(*mesh(0, 0)), 100.0, 1e-3);
    // Slots grow only as far as the highest fill used: layer 0 stops at fill 1, while layer 1 uses
    // just fill 2 and so has an empty slot before it.
    EXPECT_EQ(set.layers()[0]->meshes.size(), 1);
    EXPECT_EQ(set.layers()[1]->meshes.size(), 2);
    EXPECT_EQ(mesh(1, 0), nullptr);
    ASSERT_NE(mesh(1, 1), nullptr);
    EXPECT_NEAR(triangleArea(*mesh(1, 1)), 100.0, 1e-3);
    EXPECT_TRUE(set.layers()[1]->lineStrips.empty());
}

TEST_F(ShapeTessellation, FlushesPastTheVertexPoolAreSkippedWithALogLine) {
    // A circle of n points per fill: 8000 fit the pool of 8192, 9000 not.
    shapeWith(2, 0);
    for (int32_t fill : {1, 2}) {
        const int32_t n = fill == 1 ? 8000 : 9000;
        std::vector<Point> ring;
        for (int32_t i = 0; i <= n; ++i) {
            // i % n brings the last point back to angle 0, so it equals the first exactly; the
            // sine of a full turn in floating point would miss it slightly.
            const double a = 2 * 3.14159265358979 * (i % n) / n;
            ring.push_back(Point{static_cast<float>(2000 * std::cos(a)),
                                 static_cast<float>(2000 * std::sin(a))});
        }
        shape.paths().push_back(polyline(ring, 0, fill));
    }
    run();
    ASSERT_NE(mesh(0, 0), nullptr);
    EXPECT_NEAR(triangleArea(*mesh(0, 0)), 3.14159 * 100 * 100, 100);
    EXPECT_EQ(mesh(0, 1), nullptr);
    EXPECT_NE(host.lines.find("more than 8192 vertices"), std::string::npos) << host.lines;
}

TEST_F(ShapeTessellation, MeshesStopAtSixteenBitIndices) {
    FillMesh m;
    std::vector<Point> vertices(40000);
    std::vector<uint16_t> indices = {0, 1, 2};
    m.addTriangles(vertices.data(), 40000, indices.data(), 3);
    // A second batch would bring the mesh to 80000 vertices, past what a uint16_t index can
    // address. It is refused whole: neither its vertices nor its indices are added.
    m.addTriangles(vertices.data(), 40000, indices.data(), 3);
    EXPECT_EQ(m.triangleVertices.size(), 40000);
    EXPECT_EQ(m.triangleIndices.size(), 3);
    EXPECT_NE(host.lines.find("65535"), std::string::npos) << host.lines;
}

TEST_F(ShapeTessellation, ShapesBuildTheirMeshSetsThroughTheTessellator) {
    shapeWith(1, 0).paths().push_back(square(0, 0, 200, 1));
    Matrix world;
    MeshSet* built = shape.meshSetFor(world, 1);
    ASSERT_NE(built, nullptr);
    // The shape picks the tolerance itself, 0.75 for this unscaled matrix, so neither run() nor
    // the fixture's set takes part.
    EXPECT_FLOAT_EQ(built->tolerance(), 0.75f);
    ASSERT_EQ(built->layers().size(), 1);
    EXPECT_NEAR(triangleArea(*built->layers()[0]->meshes[0]), 100.0, 1e-3);
}

}  // namespace
}  // namespace swf
