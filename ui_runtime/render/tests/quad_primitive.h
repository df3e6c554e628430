// A rectangle as the primitive display code submits: its four corners
// written into storage the caller keeps until the list replays.
#pragma once

#include "ui/render/render_handler.h"

namespace swf::test {

inline constexpr uint16_t kQuadPrimitiveIndices[6] = {0, 1, 2, 1, 2, 3};

inline DrawPrimitive quadPrimitive(float corners[8], const Rect& b) {
    const float c[8] = {b.xMin, b.yMin, b.xMax, b.yMin, b.xMin, b.yMax, b.xMax, b.yMax};
    for (int i = 0; i < 8; ++i) {
        corners[i] = c[i];
    }
    DrawPrimitive p;
    p.kind = DrawPrimitive::kTriangleList;
    p.coords = corners;
    p.indices = kQuadPrimitiveIndices;
    p.vertexCount = 4;
    p.indexCount = 6;
    p.bounds = b;
    return p;
}

}  // namespace swf::test
