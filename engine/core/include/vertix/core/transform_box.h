// The axis-aligned box of a transformed axis-aligned box, shared by the
// world's collision shapes and the particle systems that simulate in their
// node's space.
#pragma once

namespace vertix::core {

// `box` is (min x, y, z, max x, y, z); `m` a column-major 4 x 4 matrix whose
// translation is m[12..14]. The result is the smallest box holding the
// transformed corners, written over `box`.
void TransformBox(const float m[16], float box[6]);

}  // namespace vertix::core
