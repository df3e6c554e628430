// The rotation part of a 4×4 matrix as a unit quaternion, by the trace
// method. Shared by the engine's matrix attributes and the game's object
// code, which must agree on the result to the last bit: all arithmetic is
// in 32-bit floats, and only elements 0-2, 4-6 and 8-10 are read.
#pragma once

#include <cmath>

#include "vertix/core/matrix4.h"
#include "vertix/core/quaternion.h"

namespace vertix::core {

inline quaternion QuaternionFromMatrix(const CMatrix4<float>& m) {
    float x;
    float y;
    float z;
    float w;
    const float t = m[0] + m[5] + m[10];
    if (t > 0.0f) {
        const float s = std::sqrt(t + 1.0f);
        const float h = 0.5f / s;
        x = (m[9] - m[6]) * h;
        y = (m[2] - m[8]) * h;
        z = (m[4] - m[1]) * h;
        w = 0.5f * s;
    } else if (m[0] > m[5] && m[0] > m[10]) {
        const float s = std::sqrt(1.0f + m[0] - m[5] - m[10]);
        const float h = 0.5f / s;
        x = 0.5f * s;
        y = (m[4] + m[1]) * h;
        z = (m[2] + m[8]) * h;
        w = (m[9] - m[6]) * h;
    } else if (m[5] > m[10]) {
        const float s = std::sqrt(1.0f + m[5] - m[10] - m[0]);
        const float h = 0.5f / s;
        x = (m[4] + m[1]) * h;
        y = 0.5f * s;
        z = (m[9] + m[6]) * h;
        w = (m[2] - m[8]) * h;
    } else {
        const float s = std::sqrt(1.0f + m[10] - m[5] - m[0]);
        const float h = 0.5f / s;
        x = (m[2] + m[8]) * h;
        y = (m[9] + m[6]) * h;
        z = 0.5f * s;
        w = (m[4] - m[1]) * h;
    }
    quaternion q(-x, -y, -z, w);
    return q.normalize();
}

}  // namespace vertix::core
