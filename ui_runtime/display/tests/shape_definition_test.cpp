// Shapes read from DefineShape bodies written by the project's shape writer:
// style arrays and their count rules, paths, point tests, bounds, the mesh
// cache's levels of detail, and the gradient textures and paint of styles.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kqtools/shape_writer.h"
#include "shape_test_support.h"
#include "ui/display/place_object.h"
#include "ui/display/shape_definition.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"
#include "ui/script/swf_file.h"

namespace swf {
namespace {

using kqtools::Bytes;
using kqtools::SwfFillStyleBits;
using kqtools::SwfLineStyleBits;
using kqtools::SwfShapeBits;
using kqtools::SwfShapeRecordBits;

// A body (without its id) as the only content of a stream.
struct Body {
    // The memory file gets a pointer into the member `bytes`, because `b` has been moved from by
    // the time the body runs. `stream` in turn reads through `file`, so the members are declared
    // in order of dependence and destroyed in reverse: stream, file, bytes.
    explicit Body(Bytes b) : bytes(std::move(b)) {
        file.reset(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size())));
        stream = std::make_unique<SwfStream>(file.get(), static_cast<int32_t>(bytes.size()), false);
    }
    Bytes bytes;
    std::unique_ptr<SwfFile> file;
    std::unique_ptr<SwfStream> stream;
};

// Writes a whole body under id 1, then drops the two id bytes, which ShapeDefinition::read does
// not expect.
Bytes bodyOf(int tagCode, const SwfShapeBits& shape) {
    Bytes b = kqtools::writeShapeBody(tagCode, 1, shape);
    return Bytes(b.begin() + 2, b.end());  // the reader starts after the id
}

// Returns the result instead of asserting it, so that callers can add the tag code to a failure
// message. The Body ends with this call, so later checks can use only what the shape has stored.
bool readShape(int tagCode, const SwfShapeBits& bits, ShapeDefinition& shape) {
    Body body(bodyOf(tagCode, bits));
    return shape.read(*body.stream, tagCode, true, nullptr);
}

SwfShapeRecordBits style(int32_t fill0, int32_t fill1 = -1, int32_t line = -1) {
    return kqtools::shapeStyle(fill0, fill1, line);
}

SwfShapeRecordBits to(int32_t dx, int32_t dy) {
    return kqtools::shapeLine(dx, dy);
}

// Coordinates are in twips, 20 to a pixel: square(0, 0, 200) covers 0..10 pixels and square(200,
// 200, 200) covers 10..20. It brings one solid fill and one path of four edges whose left fill is
// 1.
SwfShapeBits square(int32_t x0, int32_t y0, int32_t size) {
    static constexpr uint8_t kRed[4] = {255, 0, 0, 255};
    return kqtools::filledRectangle(kqtools::SwfRectBits{x0, x0 + size, y0, y0 + size}, kRed);
}

TEST(ShapeRead, FillCountExtensionDependsOnTheTag) {
    // 300 solid fills: DefineShape writes 0xFF and 255 fills and reads 255;
    // the later tags carry the 16-bit count.
    for (int code : {2, 22, 32, 83}) {
        SwfShapeBits bits;
        bits.fills.resize(300);
        // The line count is also too large for one byte, but it comes back whole for all four
        // tags, so the limit of 255 concerns fills alone. Lines follow fills in the body, so a
        // fill array read to the wrong length would upset this count too.
        bits.lines.resize(260);
        ShapeDefinition shape;
        ASSERT_TRUE(readShape(code, bits, shape)) << code;
        EXPECT_EQ(shape.fillStyles().size(), code == 2 ? 255 : 300) << code;
        EXPECT_EQ(shape.lineStyles().size(), 260) << code;
    }
}

TEST(ShapeRead, ColoursTakeThreeOrFourBytesAndLineStyle2Fields) {
    SwfShapeBits bits;
    SwfFillStyleBits fill;
    fill.rgba[0] = 10, fill.rgba[1] = 20, fill.rgba[2] = 30, fill.rgba[3] = 40;
    bits.fills.push_back(fill);
    SwfLineStyleBits miter;
    miter.width = 30;
    miter.join = 2;
    // The limit is 8.8 fixed point: 0x0280 / 256 = 2.5. The check compares the raw value, not the
    // converted one.
    miter.miterLimit = 0x0280;
    miter.rgba[3] = 128;
    SwfLineStyleBits filled;
    filled.hasFill = true;
    filled.fill = fill;
    bits.lines = {miter, filled};
    for (int code : {2, 32, 83}) {
        ShapeDefinition shape;
        ASSERT_TRUE(readShape(code, bits, shape)) << code;
        // Tags 2 and 22 store colours without alpha, so the written 40 is lost and the fill reads
        // as opaque. The loop takes 2 for the three-byte case and 32 and 83 for the four-byte one.
        EXPECT_EQ(shape.fillStyles()[0].color.a, code > 22 ? 40 : 255) << code;
        EXPECT_EQ(shape.fillStyles()[0].color.r, 10);
        // 30 twips / 20 = 1.5 pixels.
        EXPECT_FLOAT_EQ(shape.lineStyles()[0].lineWidth(), 1.5f);
        if (code == 83) {
            EXPECT_EQ(shape.lineStyles()[0].miterLimit, 0x0280);
            EXPECT_EQ(shape.lineStyles()[0].color.a, 128);
            const LineStyle& f = shape.lineStyles()[1];
            EXPECT_TRUE(f.hasFill);
            EXPECT_EQ(f.miterLimit, 0);  // join 0 has none
            EXPECT_EQ(f.fill.color.a, 40);
            // The line's own colour stays opaque white.
            DrawState paint;
            // Start from a colour that is not white, so that the check fails if apply leaves
            // `color` as it was.
            paint.color = 0x04030201u;
            f.apply(paint);
            EXPECT_EQ(paint.color, 0xFFFFFFFFu);
            EXPECT_FLOAT_EQ(paint.lineWidth, 1.0f);
        }
    }
}

TEST(ShapeRead, PathsFollowStyleChangesMovesAndCurves) {
    SwfShapeBits bits = square(0, 0, 200);
    bits.lines.emplace_back();
    // Setting the line while the path has no edges keeps one path.
    SwfShapeRecordBits move;
    // A move without any style ends the square's path and starts a new one at (400, 0). The style
    // record that follows then changes this still empty path instead of opening a third.
    move.kind = SwfShapeRecordBits::kStyleChange;
    move.moveTo = true;
    move.moveX = 400;
    move.moveY = 0;
    bits.records.push_back(move);
    bits.records.push_back(style(0, -1, 1));
    SwfShapeRecordBits curve;
    curve.kind = SwfShapeRecordBits::kCurve;
    // Curve deltas chain: the control is relative to the pen and the anchor to the control. From
    // (400, 0) the control lands on (500, 100), and the anchor on (500 + 100, 100 - 100) = (600,
    // 0).
    curve.dx = 100;
    curve.dy = 100;
    curve.anchorDx = 100;
    curve.anchorDy = -100;
    bits.records.push_back(curve);
    ShapeDefinition shape;
    ASSERT_TRUE(readShape(22, bits, shape));
    ASSERT_EQ(shape.paths().size(), 2);
    EXPECT_EQ(shape.paths()[0].leftFill, 1);
    EXPECT_EQ(shape.paths()[0].edges.size(), 4);
    const ShapePath& second = shape.paths()[1];
    EXPECT_EQ(second.leftFill, 0);
    EXPECT_EQ(second.lineStyle, 1);
    EXPECT_EQ(second.startX, 400);
    ASSERT_EQ(second.edges.size(), 1);
    EXPECT_EQ(second.edges[0].controlX, 500);
    EXPECT_EQ(second.edges[0].controlY, 100);
    EXPECT_EQ(second.edges[0].anchorX, 600);
    EXPECT_EQ(second.edges[0].anchorY, 0);
    Rect r;
    // Edges are kept in twips but bounds come out in pixels: the curve's anchor at 600 twips gives
    // xMax 600 / 20 = 30, and the square's side of 200 twips gives yMax 10.
    shape.computeBounds(r);
    // Anchors only: the control's y of 100 twips is not included.
    EXPECT_FLOAT_EQ(r.xMax, 30);
    EXPECT_FLOAT_EQ(r.yMax, 10);
}

TEST(ShapeRead, NewStyleSetsOffsetIndicesAndUnsetTheOpenPath) {
    SwfShapeBits bits = square(0, 0, 200);
    SwfShapeRecordBits next;
    next.kind = SwfShapeRecordBits::kStyleChange;
    next.newStyles = true;
    // The new fills are appended to the square's one fill, giving three. Indices in later records
    // count from the start of the new set, so the reader adds the number of fills that came before
    // it.
    next.fills.resize(2);
    bits.records.push_back(next);
    bits.records.push_back(to(100, 0));  // a path with fills -1
    bits.records.push_back(style(2));
    bits.records.push_back(to(0, 100));
    ShapeDefinition shape;
    ASSERT_TRUE(readShape(22, bits, shape));
    ASSERT_EQ(shape.fillStyles().size(), 3);
    ASSERT_EQ(shape.paths().size(), 4);
    // The new style set leaves a path of its own, with no edges and newShape set, between the
    // square and the edges that follow. Code walking the paths must therefore accept an empty one.
    EXPECT_TRUE(shape.paths()[1].newShape);
    EXPECT_TRUE(shape.paths()[1].edges.empty());
    EXPECT_EQ(shape.paths()[2].leftFill, -1);
    // Fill indices are one-based, so 3 names the last of the three fills.
    EXPECT_EQ(shape.paths()[3].leftFill, 3);  // 2 + the base of 1
}

TEST(ShapeRead, CutBodiesKeepWhatCameBeforeTheCut) {
    const Bytes body = bodyOf(22, square(0, 0, 200));
    {
        // The full body is read first, so that a false result below can only come from the cut and
        // not from the bytes themselves.
        Body whole(body);
        ShapeDefinition shape;
        EXPECT_TRUE(shape.read(*whole.stream, 22, true, nullptr));
        EXPECT_EQ(shape.paths().size(), 1);
    }
    // The cuts leave nothing at all, only the first three bytes, and everything but the last two.
    // The last one falls after edges have been read, so it alone is checked for a surviving path.
    for (size_t cut : {size_t{0}, size_t{3}, body.size() - 2}) {
        Body b(Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut)));
        ShapeDefinition shape;
        EXPECT_FALSE(shape.read(*b.stream, 22, true, nullptr)) << cut << " of " << body.size();
        if (cut == body.size() - 2) {
            // The edges before the cut still make their path.
            ASSERT_EQ(shape.paths().size(), 1);
            EXPECT_GT(shape.paths()[0].edges.size(), 0);
        }
    }
}

TEST(ShapePointTest, EvenOddOnEdgesAndCurves) {
    // A square 10..20 pixels, and a curve bulging right from (30, 0) to
    // (30, 20) through the control (50, 10).
    SwfShapeBits bits = square(200, 200, 200);
    // The square's own bounds would reject points on the curve before any edge is looked at. These
    // cover 0..50 pixels, so the curve's points reach the edge test while (-1, 15) and (51, 60) do
    // not.
    bits.bounds = kqtools::SwfRectBits{0, 1000, 0, 1000};
    SwfShapeRecordBits move;
    move.kind = SwfShapeRecordBits::kStyleChange;
    move.moveTo = true;
    move.moveX = 600;
    move.moveY = 0;
    move.fill0 = 1;
    bits.records.push_back(move);
    SwfShapeRecordBits curve;
    // In twips the curve runs from (600, 0) through the control (1000, 200) to (600, 400).
    // Halfway, x = 600/4 + 1000/2 + 600/4 = 800 twips, or 40 pixels, at y = 10; hence 39 is inside
    // and 41 outside.
    curve.kind = SwfShapeRecordBits::kCurve;
    curve.dx = 400;
    curve.dy = 200;
    curve.anchorDx = -400;
    curve.anchorDy = 200;
    bits.records.push_back(curve);
    // Closes the contour along x = 30. Without this edge a point such as (31, 10) would still have
    // the curve on its right, but points left of x = 30 would cross the curve once and count as
    // inside.
    bits.records.push_back(to(0, -400));
    ShapeDefinition shape;
    ASSERT_TRUE(readShape(22, bits, shape));
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {
        {15, 15, true},  {5, 15, false},
        {25, 15, false}, {15, 10, false},  // y0 < y <= y1: top edge out
        {15, 20, true},  {31, 10, true},
        {39, 10, true},  {41, 10, false},  // curve peak at x 40
        {-1, 15, false}, {51, 60, false},  // outside the bounds
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shape.pointTest(c.x, c.y), c.inside) << c.x << "," << c.y;
    }
}

TEST(ShapePointTest, PathsWithoutAValidFillContainNothing) {
    // Fill 0 of -1 (after a new style set) and an index past the array.
    for (int32_t fill : {-1, 5}) {
        ShapeDefinition shape;
        ASSERT_TRUE(readShape(22, square(0, 0, 200), shape));
        shape.paths()[0].leftFill = fill;
        // Fill 1 exists, so the path still has a usable right fill. The point is reported outside
        // all the same, which shows that a bad left fill is enough to leave the path out.
        shape.paths()[0].rightFill = 1;
        EXPECT_FALSE(shape.pointTest(5, 5)) << fill;
    }
}

TEST(ShapeMeshCache, LevelsOfDetailByToleranceWindow) {
    ShapeDefinition shape;
    Matrix m;
    MeshSet* first = shape.meshSetFor(m, 1);
    ASSERT_NE(first, nullptr);
    // The wanted error is the tolerance factor divided by the total scale, here 1, and a new set
    // is built to 0.75 of it. The margin lets the set also serve slightly larger scales.
    EXPECT_FLOAT_EQ(first->tolerance(), 0.75f);
    m.m00 = m.m11 = 2;
    MeshSet* second = shape.meshSetFor(m, 1);
    // Scale 2 wants 0.5, finer than the 0.75 of the first set, so that set is too coarse and a new
    // one is built at 0.75 x 0.5 = 0.375.
    ASSERT_NE(second, first);
    EXPECT_FLOAT_EQ(second->tolerance(), 0.375f);
    m.m00 = m.m11 = 0.5f;
    // Scale 0.5 wants 2. That is within 3 x 0.75 = 2.25, so the first set serves; the second
    // reaches only 3 x 0.375 = 1.125 and would be needlessly fine.
    EXPECT_EQ(shape.meshSetFor(m, 1), first);
    ASSERT_EQ(shape.meshSets().size(), 2);
    EXPECT_EQ(shape.meshSets()[0], first);  // largest first
    // Far smaller: wanted 8 > 3 x 0.75 makes a new, coarser set.
    m.m00 = m.m11 = 0.125f;
    MeshSet* coarse = shape.meshSetFor(m, 1);
    EXPECT_FLOAT_EQ(coarse->tolerance(), 6.0f);
    EXPECT_EQ(shape.meshSets()[0], coarse);
    Matrix degenerate;
    degenerate.m00 = degenerate.m11 = 0;
    // A matrix that collapses the shape has no usable scale to derive a tolerance from. Callers
    // must expect null here, and the cache does not grow: it still holds three sets.
    EXPECT_EQ(shape.meshSetFor(degenerate, 1), nullptr);
    EXPECT_EQ(shape.meshSets().size(), 3);
}

// A set asked for again under the same matrix comes back; a new pixel scale,
// a new tolerance factor or an emptied cache is asked anew.
TEST(ShapeMeshCache, ASetFoundAgainFollowsTheScaleTheFactorAndTheCache) {
    ShapeDefinition shape;
    Matrix m;
    MeshSet* first = shape.meshSetFor(m, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shape.meshSetFor(m, 1), first);
    // The pixel scale counts like the matrix scale: 1 / 4 = 0.25 is wanted, and 0.75 x 0.25 =
    // 0.1875 is built.
    MeshSet* finer = shape.meshSetFor(m, 4);
    ASSERT_NE(finer, nullptr);
    EXPECT_FLOAT_EQ(finer->tolerance(), 0.1875f);
    EXPECT_EQ(shape.meshSetFor(m, 1), first);
    float& factor = ShapeDefinition::toleranceFactor();
    const float saved = factor;
    factor = 4;
    MeshSet* coarse = shape.meshSetFor(m, 1);
    // The factor is shared by all shapes, so it is put back before the next ASSERT. A failing
    // ASSERT returns from the test at once and would otherwise leave 4 in place for the tests that
    // follow.
    factor = saved;
    ASSERT_NE(coarse, nullptr);
    EXPECT_FLOAT_EQ(coarse->tolerance(), 3.0f);
    EXPECT_EQ(shape.meshSetFor(m, 1), first);
    // `first`, `finer` and `coarse` belong to the cache and are not used after this call. Asking
    // again under the same matrix must build a set, not return a remembered pointer.
    shape.clearMeshCache();
    MeshSet* again = shape.meshSetFor(m, 1);
    ASSERT_EQ(shape.meshSets().size(), 1);
    EXPECT_EQ(shape.meshSets()[0], again);
    EXPECT_FLOAT_EQ(again->tolerance(), 0.75f);
}

TEST(ShapeMeshCache, CopiesTakeStylesPathsAndFlagsButNoMeshes) {
    SwfShapeBits bits = square(0, 0, 200);
    bits.edgeBounds = kqtools::SwfRectBits{20, 180, 20, 180};
    bits.strokeFlags = 0x02;
    ShapeDefinition shape;
    ASSERT_TRUE(readShape(83, bits, shape));
    EXPECT_TRUE(shape.usesNonScalingStrokes());
    EXPECT_FALSE(shape.usesScalingStrokes());
    EXPECT_FLOAT_EQ(shape.edgeBounds().xMin, 1);
    // Gives the source a mesh set, so that the empty list in the copy means meshes are not copied,
    // and not merely that there were none.
    ASSERT_NE(shape.meshSetFor(Matrix(), 1), nullptr);
    ShapeDefinition copy;
    copy.copyFrom(shape);
    EXPECT_TRUE(copy.meshSets().empty());
    EXPECT_TRUE(copy.usesNonScalingStrokes());
    EXPECT_FLOAT_EQ(copy.edgeBounds().xMax, 9);
    EXPECT_EQ(copy.paths().size(), 1);
    EXPECT_EQ(copy.fillStyles()[0].color.r, 255);
    EXPECT_TRUE(copy.pointTest(5, 5));
}

TEST(ShapeMeshCache, MeshesOffsetIndicesAndGrowSlots) {
    MeshSet set(1);
    EXPECT_EQ(set.meshAt(0), nullptr);  // no layer yet
    set.addLayer();
    FillMesh* mesh = set.meshAt(3);
    ASSERT_NE(mesh, nullptr);
    // Asking for slot 3 grows the layer to 3 + 1 = 4 slots.
    EXPECT_EQ(set.layers()[0]->meshes.size(), 4);
    const Point tri[3] = {{0, 0}, {4, 0}, {0, 2}};
    const uint16_t idx[3] = {0, 1, 2};
    mesh->addTriangles(tri, 3, idx, 3);
    mesh->addTriangles(tri, 3, idx, 3);
    // The second triangle's vertices follow the first three, so its index 0 is stored as 0 + 3 =
    // 3. Callers pass indices relative to their own points.
    EXPECT_EQ(mesh->triangleIndices[3], 3);
    EXPECT_FLOAT_EQ(mesh->bounds.xMax, 4);
    const uint8_t alphas[3] = {255, 0, 0};
    mesh->addFringe(tri, alphas, 3, idx, 3, false);
    EXPECT_FALSE(mesh->noFringe);
}

// Gradient colours by ratio, from fills read out of written records.
FillStyle readFill(const SwfFillStyleBits& bits, int code = 32) {
    SwfShapeBits shape;
    shape.fills.push_back(bits);
    ShapeDefinition def;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. The fill is returned by value, so it stays usable after `def` is gone.
    EXPECT_TRUE(readShape(code, shape, def));
    return def.fillStyles()[0];
}

SwfFillStyleBits gradient(uint8_t type, std::vector<kqtools::SwfGradientStopBits> stops) {
    SwfFillStyleBits f;
    f.type = type;
    f.stops = std::move(stops);
    return f;
}

TEST(FillStyleGradient, ColumnsFollowTheStops) {
    const kqtools::SwfGradientStopBits red{0, {255, 0, 0, 255}};
    const kqtools::SwfGradientStopBits blue{255, {0, 0, 255, 255}};
    FillStyle linear = readFill(gradient(0x10, {red, blue}));
    ASSERT_TRUE(linear.gradientBitmap);
    EXPECT_EQ(linear.gradientBitmap->width(), 256);
    EXPECT_EQ(linear.gradientBitmap->height(), 8);
    // The rows read differ on purpose: a linear strip varies by column only, and the column number
    // is the gradient ratio.
    const uint8_t* c0 = linear.gradientBitmap->texel(0, 7);
    const uint8_t* c128 = linear.gradientBitmap->texel(128, 3);
    const uint8_t* c255 = linear.gradientBitmap->texel(255, 0);
    EXPECT_EQ(c0[0], 255);
    EXPECT_EQ(c0[2], 0);
    EXPECT_EQ(c255[0], 0);
    EXPECT_EQ(c255[2], 255);
    EXPECT_EQ(c128[0], 127);  // 255 - 255 * 128/255 + 0.5
    EXPECT_EQ(c128[2], 128);

    struct Case {
        std::vector<kqtools::SwfGradientStopBits> stops;
        int32_t ratio;
        uint8_t red;
    } cases[] = {
        {{{64, {10, 0, 0, 255}}, {255, {200, 0, 0, 255}}}, 0, 10},  // before the first stop
        {{{64, {10, 0, 0, 255}}, {255, {200, 0, 0, 255}}}, 63, 10},
        {{{100, {10, 0, 0, 255}}, {100, {90, 0, 0, 255}}}, 100, 10},  // equal ratios: t = 0
        {{{100, {10, 0, 0, 255}}, {100, {90, 0, 0, 255}}}, 101, 90},  // past both: the last
    };
    // Two stops at the same ratio span 100 - 100 = 0, where plain interpolation would divide by
    // zero. Ratio 100 takes the first of them and 101 the last.
    for (const Case& c : cases) {
        FillStyle f = readFill(gradient(0x10, c.stops));
        EXPECT_EQ(f.gradientColorAt(c.ratio).r, c.red) << c.ratio;
    }
}

// Fill matrices map texels or gradient-square twips onto the shape in
// twips; the meshes are in pixels. A bitmap at scale 20 is one texel a pixel,
// and a linear gradient scaled onto 160 pixels (3200 twips) runs across the
// whole 256-texel strip over them.
TEST(FillStyleMatrix, FillMatricesMapPixelsOntoTexels) {
    SwfFillStyleBits bitmap;
    bitmap.type = 0x41;
    bitmap.matrix.hasScale = true;
    bitmap.matrix.scaleX = bitmap.matrix.scaleY = 20 * 65536;
    bitmap.matrix.translateX = 200;  // 10 pixels
    const Matrix b = readFill(bitmap).matrix;
    // The stored matrix is the inverse of the written one, with pixels turned into twips: x = 10
    // gives (10 x 20 - 200) / 20 = 0, and x = 42 gives (840 - 200) / 20 = 32.
    EXPECT_FLOAT_EQ(b.transform(10, 0).x, 0.0f);
    EXPECT_FLOAT_EQ(b.transform(42, 32).x, 32.0f);
    EXPECT_FLOAT_EQ(b.transform(42, 32).y, 32.0f);

    SwfFillStyleBits ramp = gradient(0x10, {{0, {255, 0, 0, 255}}, {255, {255, 255, 0, 255}}});
    ramp.matrix.hasScale = true;
    ramp.matrix.scaleX = ramp.matrix.scaleY = 6400;  // 3200 / 32768 in 16.16
    ramp.matrix.translateX = 1600;                   // the bar's centre, 80 pixels
    const Matrix g = readFill(ramp).gradientMatrix;
    // The gradient square runs from -16384 to 16384. At x = 0, (0 - 1600) / (6400 / 65536) =
    // -16384, its left edge and texel 0; x = 80 falls on its centre, texel 128, and x = 160 on its
    // right edge, 256.
    EXPECT_NEAR(g.transform(0, 0).x, 0.0f, 0.01f);
    EXPECT_NEAR(g.transform(80, 0).x, 128.0f, 0.01f);
    EXPECT_NEAR(g.transform(160, 0).x, 256.0f, 0.01f);
}

TEST(FillStyleGradient, RadialCornerTakesTheLastStopAndEmptyGradientsAreTransparent) {
    FillStyle radial = readFill(
        gradient(0x12, {{0, {255, 0, 0, 255}}, {200, {0, 255, 0, 255}}, {255, {0, 0, 255, 255}}}));
    ASSERT_TRUE(radial.gradientBitmap);
    EXPECT_EQ(radial.gradientBitmap->width(), 64);
    // A corner is farther from the centre than the 32-texel radius, so its ratio is held at 255
    // and it takes the last stop.
    const uint8_t* corner = radial.gradientBitmap->texel(0, 63);
    EXPECT_EQ(corner[2], 255);
    EXPECT_EQ(corner[1], 0);
    const uint8_t* centre = radial.gradientBitmap->texel(32, 32);
    EXPECT_GT(centre[0], 240);

    // Without stops a texture is still made, fully transparent, so apply sets a bitmap as for
    // other gradients and the fill draws nothing visible.
    FillStyle empty = readFill(gradient(0x10, {}));
    ASSERT_TRUE(empty.gradientBitmap);
    EXPECT_EQ(empty.gradientBitmap->texel(100, 4)[3], 0);
    DrawState paint;
    empty.apply(paint);
    ASSERT_NE(paint.paintBitmap, nullptr);
    EXPECT_EQ(paint.paintBitmap, empty.gradientBitmap->bitmapInfo());
    EXPECT_EQ(paint.paintBitmap->getWidth(), 256);
    EXPECT_EQ(paint.paintBitmap->getHeight(), 8);
    EXPECT_EQ(paint.clampBitmap, 1);
}

TEST(FillStyleGradient, TexturesPastTheShapeBudgetWaitForTheirFirstApply) {
    SwfShapeBits bits;
    bits.fills.assign(1100, gradient(0x10, {{0, {9, 0, 0, 255}}}));
    ShapeDefinition shape;
    ASSERT_TRUE(readShape(32, bits, shape));
    ASSERT_EQ(shape.fillStyles().size(), 1100);
    EXPECT_TRUE(shape.fillStyles()[1023].gradientBitmap);
    // A reference, not a copy: apply stores the texture it builds in the fill itself, and the
    // later checks look at that same fill. The first 1024 fills get textures while reading, so
    // index 1024 is the first without one.
    FillStyle& late = shape.fillStyles()[1024];
    EXPECT_FALSE(late.gradientBitmap);
    DrawState paint;
    late.apply(paint);
    ASSERT_TRUE(late.gradientBitmap);
    EXPECT_EQ(paint.paintBitmap, late.gradientBitmap->bitmapInfo());
    EXPECT_EQ(late.gradientBitmap->texel(10, 1)[0], 9);
}

TEST(FillStyleApply, BitmapClampAndMissingBitmaps) {
    RefPtr<GradientImage> image(new GradientImage(1, 1, "test"));
    for (uint8_t type : {0x40, 0x41, 0x42, 0x43}) {
        FillStyle f;
        f.type = type;
        DrawState paint;
        f.apply(paint);  // no bitmap: nothing changes
        EXPECT_EQ(paint.paintBitmap, nullptr);
        f.bitmap = image.get();
        // 7 is neither of the expected results, so a value of 0 or 1 afterwards must have been
        // written by apply.
        paint.clampBitmap = 7;
        f.apply(paint);
        EXPECT_EQ(paint.paintBitmap, image->bitmapInfo());
        EXPECT_EQ(paint.clampBitmap, type == 0x42 ? 0 : 1) << int{type};
    }
    // A bitmap id that is not in the movie keeps no bitmap; a focal
    // gradient keeps nothing and reads its focal point past.
    SwfFillStyleBits bitmapFill;
    bitmapFill.type = 0x41;
    bitmapFill.bitmapId = 9;
    EXPECT_FALSE(readFill(bitmapFill).bitmap);
    // The read still succeeds inside readFill, so the extra focal field does not upset what
    // follows it in the body.
    FillStyle focal = readFill(gradient(0x13, {{0, {1, 2, 3, 4}}}));
    EXPECT_FALSE(focal.gradientBitmap);
    DrawState paint;
    focal.apply(paint);
    EXPECT_EQ(paint.color, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

// Shape tags through the loader table into a movie's dictionary: bitmap
// fills find the bitmaps the movie already holds, a missing one leaves the
// fill without a bitmap, and a movie read without bitmap data gets 1 x 1
// gradient placeholders.
class ShapeTagLoader : public test::DisplayTagLoaderTest {
protected:
    RefPtr<MovieDefImpl> load(const Bytes& tags, bool skipBitmapData) {
        return loadTags(tags, skipBitmapData, 5);
    }
};

TEST_F(ShapeTagLoader, ShapesJoinTheDictionaryWithTheirBitmaps) {
    SwfShapeBits bits = square(0, 0, 200);
    SwfFillStyleBits present;
    present.type = 0x41;
    present.bitmapId = 5;
    SwfFillStyleBits missing = present;
    missing.bitmapId = 6;
    SwfFillStyleBits linear;
    linear.type = 0x10;
    linear.stops = {{0, {1, 2, 3, 255}}};
    // The square's path still names fill 1, which is now a bitmap fill. The missing bitmap sits in
    // the middle to show that it keeps its slot and does not shift the gradient after it.
    bits.fills = {present, missing, linear};
    for (bool skip : {false, true}) {
        Bytes tags;
        kqtools::writeTag(tags, 32, kqtools::writeShapeBody(32, 7, bits));
        RefPtr<MovieDefImpl> movie = load(tags, skip);
        CharacterDefinition* found = movie->getDefinition(7);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->definitionKind(), CharacterDefinition::kShape);
        ShapeDefinition* shape = static_cast<ShapeDefinition*>(found);
        ASSERT_EQ(shape->fillStyles().size(), 3);
        // The fill refers to the very definition the movie holds, and does so even when bitmap
        // data is skipped.
        EXPECT_EQ(shape->fillStyles()[0].bitmap.get(), movie->getBitmapDef(5));
        EXPECT_FALSE(shape->fillStyles()[1].bitmap);
        ASSERT_TRUE(shape->fillStyles()[2].gradientBitmap);
        EXPECT_EQ(shape->fillStyles()[2].gradientBitmap->width(), skip ? 1 : 256);
        // Placed shapes hit-test on their paths: the square's inside only.
        EXPECT_TRUE(shape->pointTest(5, 5));
        // The square ends at 200 twips, or 10 pixels, so 10.5 lies just past its right side.
        EXPECT_FALSE(shape->pointTest(10.5f, 5));
    }
}

TEST_F(ShapeTagLoader, CutShapeTagsAreLoggedAndKeepTheirPaths) {
    Bytes body = kqtools::writeShapeBody(22, 8, square(0, 0, 200));
    // The body is shortened before writeTag wraps it, so the tag itself is well formed and only
    // the shape inside ends early. The id at the front survives the cut.
    body.resize(body.size() - 2);
    Bytes tags;
    kqtools::writeTag(tags, 22, body);
    RefPtr<MovieDefImpl> movie = load(tags, false);
    // The failed read shows up as a log line naming the id and tag, and the shape is still entered
    // in the dictionary, so later tags can refer to it.
    EXPECT_NE(host.lines.find("shape 8 (tag 22"), std::string::npos) << host.lines;
    ASSERT_NE(movie->getDefinition(8), nullptr);
}

}  // namespace
}  // namespace swf
