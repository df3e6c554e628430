// Turns a range of strip, fan, list or quad primitives into a plain triangle
// list of 16-bit or 32-bit indices, so that geometry of different primitive
// types can be merged into one indexed batch.
#pragma once

#include <cstdint>

namespace vertix::video {

// Converts primitives [first, end) of an index array (E_INDEX_TYPE: 0 8-bit,
// 1 16-bit, 2 32-bit) that starts at the stream's first index. Each triangle
// is three T values, `stride` bytes after the previous one; every index gets
// `baseVertex` added. Answers the pointer past the last index written: `out`
// itself when nothing was written (an empty range, an unknown primitive or
// index type, or, in the 16-bit forms, a range with an index plus base above
// 65535, which is refused whole rather than wrapped). The caller makes sure
// the source holds the indices of primitives up to `end`.
uint16_t* unpackTriangles(uint32_t primitiveType, uint32_t first, uint32_t end, uint32_t indexType,
                          const void* indices, uint16_t* out, uint32_t stride, uint32_t baseVertex);
uint32_t* unpackTriangles(uint32_t primitiveType, uint32_t first, uint32_t end, uint32_t indexType,
                          const void* indices, uint32_t* out, uint32_t stride, uint32_t baseVertex);

// The same for primitives that use the vertices in order (vertex n has index
// n). This form has no quad list.
uint16_t* unpackTriangles(uint32_t primitiveType, uint32_t first, uint32_t end, uint16_t* out,
                          uint32_t stride, uint32_t baseVertex);
uint32_t* unpackTriangles(uint32_t primitiveType, uint32_t first, uint32_t end, uint32_t* out,
                          uint32_t stride, uint32_t baseVertex);

}  // namespace vertix::video
