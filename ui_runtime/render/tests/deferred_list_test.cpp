// The deferred draw lists of the render handler base: record keys, runs and
// their ordering, culling at the clip, the mask clip stack, the clipped
// quad, deferred characters, the 3D stack, perspective and pixel snapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "recording_render_handler.h"

namespace swf {
namespace {

using test::RecordingRenderHandler;

constexpr uint16_t kListQuadIndices[6] = {0, 1, 2, 1, 2, 3};

// A quad (triangle list of 4 vertices, 6 indices) with its corners in strip
// order: (x0, y0), (x1, y0), (x0, y1), (x1, y1).
struct Quad {
    float coords[8];
    DrawPrimitive primitive;

    Quad(float x0, float x1, float y0, float y1) {
        const float c[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
        set(c);
    }
    explicit Quad(const float (&c)[8]) { set(c); }

    void set(const float* c) {
        std::copy(c, c + 8, coords);
        primitive.kind = DrawPrimitive::kTriangleList;
        primitive.coords = coords;
        primitive.indices = kListQuadIndices;
        primitive.vertexCount = 4;
        primitive.indexCount = 6;
        Rect b = kEmptyRect;
        for (int i = 0; i < 4; ++i) {
            b = rectUnion(b, Rect{c[2 * i], c[2 * i], c[2 * i + 1], c[2 * i + 1]});
        }
        primitive.bounds = b;
    }
};

class DeferredList : public ::testing::Test {
protected:
    void SetUp() override { h.setClipRect(Rect{0, 100, 0, 100}); }
    void TearDown() override { setRenderDisplayHooks(RenderDisplayHooks()); }

    // Submits a quad painted with a colour, or with a bitmap standing for a
    // texture (any distinct pointer: the key only reads its address).
    void submit(const Quad& q, uint32_t color, uintptr_t bitmap = 0) {
        h.state.color = color;
        h.state.paintBitmap = reinterpret_cast<BitmapInfo*>(bitmap);
        h.submit(q.primitive);
    }
    std::vector<uint32_t> drawnColors() const {
        std::vector<uint32_t> out;
        for (const auto& d : h.draws) {
            out.push_back(d.fillColor);
        }
        return out;
    }

    RecordingRenderHandler h;
};

TEST_F(DeferredList, KeyIgnoresColourAndSeparatesBitmapsAndLineWidths) {
    Quad a(0, 10, 0, 10), b(20, 30, 0, 10);
    submit(a, 0xFF0000FFu);
    submit(b, 0xFF00FF00u);
    ASSERT_EQ(h.mainList.runs.size(), 1);
    EXPECT_EQ(h.mainList.runs[0].count, 2);
    EXPECT_FLOAT_EQ(h.mainList.runs[0].bounds.xMax, 30);
    h.flushAll();
    EXPECT_EQ(drawnColors(), (std::vector<uint32_t>{0xFF0000FFu, 0xFF00FF00u}));
    EXPECT_EQ(h.mainList.records.size(), 0);
    EXPECT_EQ(h.mainList.runs.size(), 0);

    submit(a, 1, 0x1000);
    submit(b, 1, 0x2000);
    EXPECT_EQ(h.mainList.runs.size(), 2);
    h.mainList.clear();

    // Keys as they are built: kind, blend mode, clamp flag and the bitmap's
    // low 32 address bits; line strips by their whole width.
    DrawPrimitive line;
    line.kind = DrawPrimitive::kLineStrip;
    DrawState s;
    s.blendMode = 3;
    s.clampBitmap = 1;
    s.paintBitmap = reinterpret_cast<BitmapInfo*>(uintptr_t{0x1234});
    EXPECT_EQ(RenderHandler::makeKey(a.primitive, s), (uint64_t{0x1234} << 32) | 0x10300u);
    s.lineWidth = 2.9f;
    EXPECT_EQ(RenderHandler::makeKey(line, s), (uint64_t{2} << 32) | 0x302u);
    s.lineWidth = -1.0f;  // no out-of-range conversion
    EXPECT_EQ(RenderHandler::makeKey(line, s), 0x302u);
}

// Runs merge only with the last run; replay pulls an equal-key run forward
// past runs it does not overlap, and never past one it overlaps.
TEST_F(DeferredList, RunsMergeWithTheLastRunAndReorderOnlyWhereNothingOverlaps) {
    // Draws are told apart by their first corner's x.
    struct Case {
        const char* name;
        float bx0, bx1;  // where the second (other-bitmap) quad lies
        std::vector<float> order;
    } cases[] = {
        // A and C share a bitmap; B lies apart from both: A moves behind C.
        {"apart", 40, 50, {40, 80, 0}},
        // B overlaps A: A may not move past it.
        {"over A", 5, 15, {0, 5, 80}},
        // B overlaps C only: A still joins C after B.
        {"over C", 75, 85, {75, 80, 0}},
    };
    for (const Case& c : cases) {
        h.draws.clear();
        Quad a(0, 10, 0, 10), b(c.bx0, c.bx1, 0, 10), cq(80, 90, 0, 10);
        submit(a, 1, 0x1000);
        submit(b, 2, 0x2000);
        submit(cq, 3, 0x1000);
        ASSERT_EQ(h.mainList.runs.size(), 3) << c.name;
        h.flushAll();
        std::vector<float> order;
        for (const auto& d : h.draws) {
            order.push_back(d.coords[0]);
        }
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST_F(DeferredList, CullsAtTheClipButKeepsEdgeContact) {
    struct Case {
        Rect bounds;
        bool kept;
    } cases[] = {
        {{100, 110, 0, 10}, true},                                 // touches the right edge
        {{100.5f, 110, 0, 10}, false},  {{-10, 0, 50, 60}, true},  // touches the left edge
        {{20, 30, -10, -0.01f}, false}, {{20, 30, 40, 50}, true},
    };
    for (const Case& c : cases) {
        Quad q(c.bounds.xMin, c.bounds.xMax, c.bounds.yMin, c.bounds.yMax);
        h.mainList.clear();
        submit(q, 1);
        EXPECT_EQ(h.mainList.records.size(), c.kept ? 1 : 0)
            << c.bounds.xMin << " " << c.bounds.yMax;
    }
    // Bounds are culled where the matrix puts them.
    h.mainList.clear();
    Quad q(0, 10, 0, 10);
    h.state.matrix.m02 = 200;
    submit(q, 1);
    EXPECT_EQ(h.mainList.records.size(), 0);
}

// Pieces in a row share their box and often their matrix; each run still
// takes the bounds of its own piece under its own matrix.
TEST_F(DeferredList, EachPieceIsBoundedUnderItsOwnMatrix) {
    Quad q(0, 10, 0, 10), wide(0, 50, 0, 10);
    struct Step {
        const Quad* quad;
        float dx;
        float xMin, xMax;
    } steps[] = {
        {&q, 0, 0, 10}, {&q, 0, 0, 10}, {&q, 30, 30, 40}, {&q, 0, 0, 10}, {&wide, 0, 0, 50},
    };
    uintptr_t bitmap = 0x1000;  // a bitmap of its own: a run each
    for (const Step& s : steps) {
        h.state.matrix.m02 = s.dx;
        submit(*s.quad, 1, bitmap);
        bitmap += 0x1000;
    }
    ASSERT_EQ(h.mainList.runs.size(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(h.mainList.runs[i].bounds.xMin, steps[i].xMin) << i;
        EXPECT_FLOAT_EQ(h.mainList.runs[i].bounds.xMax, steps[i].xMax) << i;
    }
}

TEST_F(DeferredList, ImmediatePrimitivesDrawAtOnce) {
    Quad a(0, 10, 0, 10), b(20, 30, 0, 10);
    submit(a, 1);
    b.primitive.immediate = 1;
    submit(b, 2);
    EXPECT_EQ(drawnColors(), std::vector<uint32_t>{2});
    h.flushAll();
    EXPECT_EQ(drawnColors(), (std::vector<uint32_t>{2, 1}));
}

TEST_F(DeferredList, AnEmptyMaskClipsEverythingUnderIt) {
    Quad before(0, 10, 0, 10);
    submit(before, 1);
    h.beginSubmitMask();
    h.endSubmitMask();
    Quad under(0, 100, 0, 100);
    submit(under, 2);
    EXPECT_EQ(h.mainList.records.size(), 0);
    h.disableMask();
    submit(under, 3);
    h.flushAll();
    EXPECT_EQ(drawnColors(), (std::vector<uint32_t>{1, 3}));
    // What was pending is drawn before the mask starts, then each step of
    // the bracket flushes before the engine switches its mask state.
    const std::vector<std::string> expected = {"draw kind 0 color 00000001",
                                               "flush",
                                               "startMaskWrite",
                                               "flush",
                                               "startMaskTest",
                                               "flush",
                                               "stopMask"};
    ASSERT_GE(h.calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(h.calls.begin(), h.calls.begin() + expected.size()),
              expected);
    EXPECT_EQ(h.clipStack.size(), 1);
    EXPECT_FLOAT_EQ(h.clipRect.xMax, 100);
}

TEST_F(DeferredList, NestedMasksNarrowTheClipAndPopBack) {
    Quad outer(10, 60, 10, 60), inner(40, 90, 0, 50);
    h.beginSubmitMask();
    submit(outer, 1);
    h.endSubmitMask();
    EXPECT_FLOAT_EQ(h.clipRect.xMin, 10);
    EXPECT_FLOAT_EQ(h.clipRect.xMax, 60);
    h.beginSubmitMask();
    submit(inner, 1);
    h.endSubmitMask();
    EXPECT_EQ(h.clipStack.size(), 3);
    EXPECT_FLOAT_EQ(h.clipRect.xMin, 40);
    EXPECT_FLOAT_EQ(h.clipRect.yMin, 10);
    EXPECT_FLOAT_EQ(h.clipRect.yMax, 50);
    h.disableMask();
    EXPECT_FLOAT_EQ(h.clipRect.xMin, 10);
    h.disableMask();
    EXPECT_FLOAT_EQ(h.clipRect.xMax, 100);
    // An unpaired end keeps the pass's own rectangle.
    h.disableMask();
    EXPECT_EQ(h.clipStack.size(), 1);
    EXPECT_FLOAT_EQ(h.clipRect.xMax, 100);
}

// A large quad under a small rectangular mask is replaced by the mask's
// rectangle brought back into the quad's own units; quads that reach into
// the clip are drawn as they are.
TEST_F(DeferredList, LargeQuadsUnderAMaskShrinkToTheClip) {
    auto drawUnder = [&](const Quad& q, const Matrix& m) {
        h.draws.clear();
        h.setClipRect(Rect{0, 100, 0, 100});
        h.state.matrix = Matrix();
        h.beginSubmitMask();
        Quad mask(20, 40, 30, 50);
        submit(mask, 1);
        h.endSubmitMask();
        h.draws.clear();
        h.state.matrix = m;
        submit(q, 2);
        h.flushAll();
        h.disableMask();
    };
    Matrix identity;
    drawUnder(Quad(0, 100, 0, 100), identity);
    ASSERT_EQ(h.draws.size(), 1u);
    EXPECT_EQ(h.draws[0].primitive.kind, DrawPrimitive::kTriangleStrip);
    EXPECT_EQ(h.draws[0].primitive.indices, nullptr);
    EXPECT_EQ(h.draws[0].coords, (std::vector<float>{20, 30, 40, 30, 20, 50, 40, 50}));

    Matrix scaled;
    scaled.m00 = 2;
    scaled.m11 = 2;
    scaled.m02 = -10;
    drawUnder(Quad(0, 100, 0, 100), scaled);
    ASSERT_EQ(h.draws.size(), 1u);
    EXPECT_EQ(h.draws[0].coords, (std::vector<float>{15, 15, 25, 15, 15, 25, 25, 25}));

    // A corner inside the clip: drawn unchanged.
    drawUnder(Quad(30, 100, 0, 100), identity);
    ASSERT_EQ(h.draws.size(), 1u);
    EXPECT_EQ(h.draws[0].primitive.kind, DrawPrimitive::kTriangleList);
    EXPECT_EQ(h.draws[0].coords.size(), 8u);
    EXPECT_FLOAT_EQ(h.draws[0].coords[0], 30);

    // A diamond whose bounding box covers the clip while the diamond itself
    // misses it: nothing may be painted there.
    const float diamond[8] = {0, -70, 70, 0, -70, 0, 0, 70};
    Matrix moved;
    moved.m02 = 80;
    moved.m12 = 90;
    drawUnder(Quad(diamond), moved);
    EXPECT_TRUE(h.draws.empty());
}

TEST_F(DeferredList, DeferredCharactersDrawTheirPrimitivesAtOnce) {
    static RecordingRenderHandler* handler;
    static Quad* inner;
    handler = &h;
    Quad innerQuad(0, 5, 0, 5);
    inner = &innerQuad;
    RenderDisplayHooks hooks;
    hooks.displayCharacter = [](Character*) {
        EXPECT_TRUE(handler->replaying);
        handler->state.color = 7;
        handler->submit(inner->primitive);
    };
    setRenderDisplayHooks(hooks);
    int dummy = 0;
    Quad a(0, 10, 0, 10), b(50, 60, 0, 10);
    submit(a, 1);
    DrawPrimitive character;
    character.kind = DrawPrimitive::kCharacter;
    character.character = reinterpret_cast<Character*>(&dummy);
    character.bounds = Rect{0, 100, 0, 100};
    h.state.color = 5;
    h.submit(character);
    submit(b, 2);
    EXPECT_EQ(h.mainList.runs.size(), 3);
    h.flushAll();
    EXPECT_EQ(drawnColors(), (std::vector<uint32_t>{1, 7, 2}));
    EXPECT_FALSE(h.replaying);
    EXPECT_EQ(h.state.color, 2u);  // the state before the replay
}

// A deferred character may bracket a mask of its own: the mask replays the
// main list while that list is being drawn. Each record is drawn once.
TEST_F(DeferredList, AMaskInsideADeferredCharacterDrawsEveryRecordOnce) {
    static RecordingRenderHandler* handler;
    handler = &h;
    RenderDisplayHooks hooks;
    hooks.displayCharacter = [](Character*) {
        Quad mask(0, 50, 0, 50), content(0, 100, 0, 100);
        handler->beginSubmitMask();
        handler->state.color = 8;
        handler->submit(mask.primitive);
        handler->endSubmitMask();
        handler->state.color = 9;
        handler->submit(content.primitive);
        handler->disableMask();
    };
    setRenderDisplayHooks(hooks);
    int dummy = 0;
    DrawPrimitive character;
    character.kind = DrawPrimitive::kCharacter;
    character.character = reinterpret_cast<Character*>(&dummy);
    character.bounds = Rect{0, 100, 0, 100};
    h.submit(character);
    Quad after(0, 10, 0, 10);
    for (uint32_t color = 1; color <= 40; ++color) {
        submit(after, color, 0x1000 * color);  // many runs: storage grows
    }
    h.flushAll();
    ASSERT_EQ(h.draws.size(), 42u);
    EXPECT_EQ(h.draws[0].fillColor, 8u);
    EXPECT_EQ(h.draws[1].fillColor, 9u);
    EXPECT_EQ(h.draws[41].fillBitmap, reinterpret_cast<BitmapInfo*>(uintptr_t{0x1000 * 40}));
    EXPECT_EQ(h.clipStack.size(), 1);
}

TEST_F(DeferredList, PerspectiveAndThe3DStack) {
    Matrix4 m;
    h.push3DMatrix(m, nullptr);
    const Point size = h.setPerspective(1024, 768, 90);
    EXPECT_FLOAT_EQ(h.focalLength, 1024.0f);
    EXPECT_NEAR(h.cosHalfFov, std::sqrt(0.5f), 1e-6);
    EXPECT_FLOAT_EQ(h.fieldOfView, 90);
    EXPECT_EQ(h.viewportWidth, 1024);
    EXPECT_EQ(size.y, 768.0f);
    EXPECT_TRUE(h.matrixStack3D.empty());
    EXPECT_TRUE(h.ownerStack3D.empty());
    EXPECT_FLOAT_EQ(h.clipRect.xMax, 1024);
    EXPECT_FLOAT_EQ(h.clipRect.yMax, 768);
    EXPECT_EQ(h.clipStack.size(), 1);  // untouched

    // While 3D is in use, records carry the top matrix and their screen
    // bounds come through the root's projection.
    RenderDisplayHooks hooks;
    hooks.projectPoint = [](Root*, float x, float y, float) { return Point{x * 2, y * 2}; };
    setRenderDisplayHooks(hooks);
    int root = 0;
    h.setProjectionRoot(reinterpret_cast<Root*>(&root));
    h.setFlatten3D(false);
    m.m[3] = 42;
    h.push3DMatrix(m, nullptr);
    Quad q(0, 10, 0, 10);
    submit(q, 1);
    ASSERT_EQ(h.mainList.records.size(), 1);
    EXPECT_EQ(h.mainList.records[0].state.has3D, 1);
    EXPECT_EQ(h.mainList.records[0].state.matrix3D.m[3], 42);
    EXPECT_FLOAT_EQ(h.mainList.runs[0].bounds.xMax, 20);
    h.pop3DMatrix();
    h.flushAll();
    EXPECT_TRUE(h.matrixStack3D.empty());  // pushed and popped around the draw
    EXPECT_EQ(h.draws.size(), 1u);
}

TEST_F(DeferredList, SnapsQuadsByTheSmallerCornerDistance) {
    h.pixelScaleY = 2;
    h.inversePixelScale = 0.5f;
    // x: the first corner 0.3 is 0.2 off its half pixel, the fourth 10.9
    // only 0.1; y: the first 0.375 is 0.125 off, the fourth 5.0625 0.0625.
    float c[8] = {0.3f, 0.375f, 10.9f, 0.375f, 0.3f, 5.0625f, 10.9f, 5.0625f};
    h.snapQuad(c, false);
    EXPECT_NEAR(c[0], 0.4f, 1e-5);
    EXPECT_NEAR(c[6], 11.0f, 1e-5);
    EXPECT_NEAR(c[1], 0.375f, 1e-5);  // y untouched
    h.snapQuad(c, true);
    EXPECT_NEAR(c[1], 0.3125f, 1e-5);
    EXPECT_NEAR(c[7], 5.0f, 1e-5);
    EXPECT_NEAR(c[2], 11.0f, 1e-5);
}

}  // namespace
}  // namespace swf
