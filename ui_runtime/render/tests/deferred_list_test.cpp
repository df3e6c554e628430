// The deferred draw lists of the render handler base: keys, runs, ordering,
// culling, masks' clip stack, the 3D stack and perspective, replay.
#include <gtest/gtest.h>

#include <cmath>

#include "recording_render_handler.h"

namespace swf {
namespace {

using test::RecordingRenderHandler;

// A quad (triangle list of 4 vertices, 6 indices) over a rectangle.
struct Quad {
    float coords[8];
    DrawPrimitive primitive;

    Quad(float x0, float x1, float y0, float y1) {
        const float c[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
        std::copy(c, c + 8, coords);
        primitive.kind = DrawPrimitive::kTriangleList;
        primitive.coords = coords;
        primitive.indices = kIndices;
        primitive.vertexCount = 4;
        primitive.indexCount = 6;
        primitive.bounds = Rect{x0, x1, y0, y1};
    }
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 1, 2, 3};
};

TEST(DeferredList, KeyIgnoresColourButNotBitmap) {
    RecordingRenderHandler h;
    h.setClipRect(Rect{0, 100, 0, 100});
    Quad a(0, 10, 0, 10), b(20, 30, 0, 10);
    h.state.color = 0xFF0000FFu;
    h.submit(a.primitive);
    h.state.color = 0xFF00FF00u;
    h.submit(b.primitive);
    ASSERT_EQ(h.mainList.runs.size(), 1);
    EXPECT_EQ(h.mainList.runs[0].count, 2);
    h.flushAll();
    ASSERT_EQ(h.draws.size(), 2u);
    EXPECT_EQ(h.draws[0].fillColor, 0xFF0000FFu);
    EXPECT_EQ(h.draws[1].fillColor, 0xFF00FF00u);
    EXPECT_EQ(h.mainList.records.size(), 0);
}

}  // namespace
}  // namespace swf
