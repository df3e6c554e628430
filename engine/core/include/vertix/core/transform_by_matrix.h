// Composition of two transforms in the engine's row-vector convention, shared
// by the render code and the geometry batching.
#pragma once

#include "vertix/core/matrix4.h"

// The product b × a in row-major algebra: applying the result applies `b`
// first, then `a`.
inline vertix::core::CMatrix4<float> TransformByMatrix4x3(const vertix::core::CMatrix4<float>& a,
                                                          const vertix::core::CMatrix4<float>& b) {
    return a * b;
}
