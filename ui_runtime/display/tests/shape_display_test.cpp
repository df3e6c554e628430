// Shapes and morph shapes drawn through a recording render handler: what
// reaches the handler for each mesh and strip, the mesh set reused across
// frames, and morph instances at different ratios in one pass each drawn
// with their own geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kqtools/shape_writer.h"
#include "recording_render_handler.h"
#include "shape_test_support.h"
#include "ui/display/generic_character.h"
#include "ui/display/morph_shape.h"
#include "ui/display/shape_definition.h"
#include "ui/display/shape_tessellator.h"
#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

// Coordinates are twips, 20 to the pixel, so a size of 200 is 10 pixels. Style numbers count from
// 1, with 0 for none: fill 1 draws with fillStyles()[0].
ShapePath displaySquare(float x0, float size, int32_t fill, int32_t line = 0) {
    ShapePath p;
    p.rightFill = fill;
    p.lineStyle = line;
    p.startX = x0;
    p.startY = 0;
    // The last point is the start again, so the path closes itself; as a line it gives five
    // points, the start and one for each edge.
    const float pts[4][2] = {{x0 + size, 0}, {x0 + size, size}, {x0, size}, {x0, 0}};
    for (const auto& q : pts) {
        p.edges.push_back(ShapeEdge{q[0], q[1], q[0], q[1]});
    }
    return p;
}

class ShapeDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        context = new PlayerContext(nullptr);
        // The handler is a member of the fixture and is installed by address, so TearDown has to
        // take it out before the fixture is destroyed.
        setRenderHandler(&handler);
        RenderDisplayHooks hooks;
        hooks.displayCharacter = [](Character* c) { c->display(); };
        setRenderDisplayHooks(hooks);
    }
    void TearDown() override {
        setRenderDisplayHooks(RenderDisplayHooks());
        setRenderHandler(nullptr);
        context->releaseScriptObjects();
        context.reset();
    }
    RefPtr<GenericCharacter> place(CharacterDefinition* definition, const Matrix& m) {
        RefPtr<GenericCharacter> c(createGenericCharacter(context.get(), definition, nullptr, 1));
        c->setMatrix(m);
        return c;
    }

    RefPtr<PlayerContext> context;
    test::RecordingRenderHandler handler;
};

TEST_F(ShapeDisplay, MeshesThenStripsWithTheirStylesUnderTheWorldMatrix) {
    RefPtr<ShapeDefinition> shape(new ShapeDefinition());
    shape->fillStyles().resize(2);
    shape->fillStyles()[0].color = Rgba{255, 0, 0, 255};
    shape->fillStyles()[1].color = Rgba{0, 0, 255, 255};
    shape->lineStyles().resize(1);
    shape->lineStyles()[0].color = Rgba{0, 255, 0, 255};
    shape->lineStyles()[0].pixelWidth = 3;
    shape->paths().push_back(displaySquare(0, 200, 1));
    // Covers x 5 to 15 pixels, over the right half of the first square, and also carries line
    // style 1, so this one path gives both a mesh and a strip.
    shape->paths().push_back(displaySquare(100, 200, 2, 1));
    Matrix m;
    m.m00 = m.m11 = 2;
    m.m02 = 7;
    RefPtr<GenericCharacter> c = place(shape.get(), m);
    // The second pass must hand over the same three draws although the mesh set is by then reused,
    // not built.
    for (int frame = 0; frame < 2; ++frame) {
        handler.draws.clear();
        c->display();
        handler.flushAll();
        ASSERT_EQ(handler.draws.size(), 3u) << frame;
        const auto& red = handler.draws[0];
        EXPECT_EQ(red.primitive.kind, DrawPrimitive::kTriangleList);
        EXPECT_EQ(red.fillColor, packColor(Rgba{255, 0, 0, 255}));
        EXPECT_EQ(red.primitive.indexCount, 6);
        EXPECT_FLOAT_EQ(red.matrix.m00, 2);
        EXPECT_FLOAT_EQ(red.matrix.m02, 7);
        // Bounds and coordinates stay in the shape's own pixels: 200 twips give 10, not the 27
        // that scale 2 and offset 7 would make of it. The matrix travels beside them.
        EXPECT_FLOAT_EQ(red.primitive.bounds.xMax, 10);
        EXPECT_EQ(handler.draws[1].fillColor, packColor(Rgba{0, 0, 255, 255}));
        const auto& line = handler.draws[2];
        EXPECT_EQ(line.primitive.kind, DrawPrimitive::kLineStrip);
        EXPECT_EQ(line.primitive.vertexCount, 5);
        EXPECT_FLOAT_EQ(line.coords[0], 5);  // pixels
        EXPECT_FLOAT_EQ(line.lineWidth, 3);
    }
    // Drawn twice at one scale: one mesh set; at twice the scale a finer one.
    EXPECT_EQ(shape->meshSets().size(), 1);
    m.m00 = m.m11 = 4;
    c->setMatrix(m);
    c->display();
    handler.flushAll();
    EXPECT_EQ(shape->meshSets().size(), 2);
}

TEST_F(ShapeDisplay, StylesMissingForASlotOrStripAreSkipped) {
    RefPtr<ShapeDefinition> shape(new ShapeDefinition());
    shape->fillStyles().resize(1);
    shape->paths().push_back(displaySquare(0, 200, 1));
    MeshSet set(1);
    tessellateShape(set, *shape, 1);
    // The shape has no line style, so a strip is added by hand, with the mesh's vertices as its
    // points. Both display calls pass an empty line array, which leaves the strip without a style.
    set.addLineStrip(4, set.layers()[0]->meshes[0]->triangleVertices.data(), 3);
    SwfArray<FillStyle> noFills;
    SwfArray<LineStyle> noLines;
    set.display(Matrix(), ColorTransform(), noFills, noLines);
    handler.flushAll();
    EXPECT_TRUE(handler.draws.empty());
    set.display(Matrix(), ColorTransform(), shape->fillStyles(), noLines);
    handler.flushAll();
    EXPECT_EQ(handler.draws.size(), 1u);
}

TEST_F(ShapeDisplay, FringesFollowTheirMeshWithTheirEdgeBytes) {
    // This switch outlives the test and the mesh set is built during display(), so it has to be on
    // before that call.
    setFillEdgeAntialiasing(true);
    RefPtr<ShapeDefinition> shape(new ShapeDefinition());
    shape->fillStyles().resize(1);
    shape->fillStyles()[0].color = Rgba{9, 8, 7, 255};
    shape->paths().push_back(displaySquare(0, 200, 1));
    RefPtr<GenericCharacter> c = place(shape.get(), Matrix());
    c->display();
    handler.flushAll();
    // Switched back ahead of the assertions, because a failed ASSERT leaves the test at once and
    // this fixture's TearDown does not reset it.
    setFillEdgeAntialiasing(false);
    ASSERT_EQ(handler.draws.size(), 2u);
    EXPECT_EQ(handler.draws[0].primitive.edgeAlpha, nullptr);
    const DrawPrimitive& fringe = handler.draws[1].primitive;
    // An inner and an outer vertex for each of the four corners, plus one more pair to close the
    // ring: 2 * (4 + 1).
    EXPECT_EQ(fringe.vertexCount, 10);
    EXPECT_EQ(handler.draws[1].fillColor, packColor(Rgba{9, 8, 7, 255}));
    const auto* edges = static_cast<const EdgeAlphaRecord*>(fringe.edgeAlpha);
    ASSERT_NE(edges, nullptr);
    EXPECT_EQ(edges->isFringe, 1);
    EXPECT_EQ(edges->edges[0], 1);
    EXPECT_EQ(edges->edges[1], 0);
}

// A square of fill 1 moving from x 0 to x 20 pixels between the ends.
RefPtr<MorphShapeDefinition> movingSquareMorph() {
    kqtools::SwfMorphShapeBits bits;
    bits.startBounds = {0, 200, 0, 200};
    bits.endBounds = {400, 600, 0, 200};
    bits.fills.emplace_back();
    // Lines are relative steps that sum to zero, so the outline closes wherever it starts. The two
    // ends differ only in the move, by 400 twips or 20 pixels.
    auto records = [](int32_t x) {
        return std::vector<kqtools::SwfShapeRecordBits>{
            kqtools::shapeMove(x, 0, -1, 1), kqtools::shapeLine(200, 0), kqtools::shapeLine(0, 200),
            kqtools::shapeLine(-200, 0), kqtools::shapeLine(0, -200)};
    };
    bits.startRecords = records(0);
    bits.endRecords = records(400);
    bool whole = false;
    RefPtr<MorphShapeDefinition> morph = test::readMorphBody(46, bits, &whole);
    // EXPECT, not ASSERT: a fatal assertion needs a function that returns void.
    EXPECT_TRUE(whole);
    return morph;
}

TEST_F(ShapeDisplay, MorphInstancesAtTwoRatiosInOnePassDrawTheirOwnGeometry) {
    RefPtr<MorphShapeDefinition> morph = movingSquareMorph();
    RefPtr<GenericCharacter> a = place(morph.get(), Matrix());
    RefPtr<GenericCharacter> b = place(morph.get(), Matrix());
    a->ratio = 0;
    b->ratio = 1;
    // Both instances are queued before either is replayed. If they shared one geometry, the second
    // ratio would replace the first and both squares would land at the same x.
    a->display();
    b->display();
    EXPECT_TRUE(handler.draws.empty());  // deferred until the list replays
    handler.flushAll();
    ASSERT_EQ(handler.draws.size(), 2u);
    float xMin[2];
    for (int i = 0; i < 2; ++i) {
        const auto& d = handler.draws[static_cast<size_t>(i)];
        ASSERT_EQ(d.coords.size(), 8u);
        xMin[i] = std::min({d.coords[0], d.coords[2], d.coords[4], d.coords[6]});
    }
    // Either order: the two deferred records do not overlap.
    EXPECT_FLOAT_EQ(std::min(xMin[0], xMin[1]), 0);
    EXPECT_FLOAT_EQ(std::max(xMin[0], xMin[1]), 20);
    EXPECT_EQ(morph->meshSetBuilds(), 2);
    // The same ratio in the next pass reuses the set built for it.
    b->display();
    handler.flushAll();
    // Counted after one repeat of b, so the check covers only the display that follows it at an
    // unchanged ratio.
    const int32_t builds = morph->meshSetBuilds();
    b->display();
    handler.flushAll();
    EXPECT_EQ(morph->meshSetBuilds(), builds);
}

}  // namespace
}  // namespace swf
