// Bounding boxes over ranges of a vertex attribute stream (normally the
// positions): in the stream's own coordinates for any value type, and for
// float positions transformed by a matrix.
#pragma once

#include <cstdint>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"

namespace vertix::core {

// Box over `count` elements starting at `first`, `stride` bytes apart, of
// which the first min(components, 3) are read (missing ones count as 0).
// Comparisons use the stream's own type (`vertix::video::E_VERTEX_VALUE_TYPE`);
// an empty range gives an all-zero box and an unknown type writes nothing.
void computeStreamBounds(const void* first, uint32_t valueType, uint32_t components,
                         uint32_t stride, uint32_t count, aabbox3d<float>& box);

// Box over float positions transformed by `matrix` (row vectors, row 3 the
// translation). Only float streams (type 6) are handled; for any other type
// the box is left as it was.
void computeTransformedStreamBounds(const void* first, uint32_t valueType, uint32_t components,
                                    uint32_t stride, uint32_t count, aabbox3d<float>& box,
                                    const CMatrix4<float>& matrix);

}  // namespace vertix::core
