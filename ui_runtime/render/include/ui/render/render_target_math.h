// The arithmetic of offscreen rendering: the 4x4 product the uv mapping of
// bitmap masks is built with, the size of a new post-process target, the
// camera used inside a target and the uv matrix of a bitmap-masked mesh.
// Engine 4x4 matrices are sixteen floats stored row by row with the
// translation in the fourth row.
#pragma once

#include <cstdint>

#include "ui/script/records.h"

namespace swf {

// out = X·U: row r of out is the sum over k of X[r][k] times row k of U.
// `out` may be either operand.
void MultiplyMatrix4(float out[16], const float U[16], const float X[16]);

// The smallest power of two that is at least `value` (1 for values below 1),
// capped at 1 << 30 so that hostile viewports cannot overflow.
int32_t nextPowerOfTwo(int64_t value);

// The three transformation states (projection, view, world) that map a
// width x height screen area at z = 0 exactly as the screen pass does, with
// the perspective of the given focal length and cosine of half the field of
// view for 3D-placed content.
void targetCamera(float width, float height, float focalLength, float cosHalfFov,
                  float projection[16], float view[16], float world[16]);

// The matrix that takes the content bitmap's texture coordinates into the
// mask bitmap's: mask rectangle and matrix, content rectangle and matrix.
// Entries that are not finite (a rectangle without area) are stored as 0.
void maskUvMatrix(const Rect& maskRect, const Rect& contentRect, const Matrix& maskMatrix,
                  const Matrix& contentMatrix, float out[16]);

}  // namespace swf
