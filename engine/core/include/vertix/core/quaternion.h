// Rotation quaternion (x, y, z, w), w the scalar part; identity (0, 0, 0, 1).
// Products follow Hamilton's rule.
#pragma once

#include <cmath>

#include "vertix/core/matrix4.h"
#include "vertix/core/vector3d.h"

namespace vertix::core {

class quaternion {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr quaternion() = default;
    constexpr quaternion(float nx, float ny, float nz, float nw) : x(nx), y(ny), z(nz), w(nw) {}

    constexpr bool operator==(const quaternion&) const = default;

    // Hamilton product: (w1 w2 − v1·v2, w1 v2 + w2 v1 + v1 × v2).
    constexpr quaternion operator*(const quaternion& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    constexpr quaternion operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr quaternion operator+(const quaternion& o) const {
        return {x + o.x, y + o.y, z + o.z, w + o.w};
    }

    constexpr float dotProduct(const quaternion& o) const {
        return x * o.x + y * o.y + z * o.z + w * o.w;
    }
    constexpr quaternion getConjugate() const { return {-x, -y, -z, w}; }
    constexpr quaternion& makeIdentity() { return *this = quaternion(); }
    constexpr bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }

    // Scales to unit length; a zero quaternion stays zero.
    quaternion& normalize() {
        const float n = x * x + y * y + z * z + w * w;
        if (n != 0.0f) {
            const float len = std::sqrt(n);
            x /= len;
            y /= len;
            z /= len;
            w /= len;
        }
        return *this;
    }

    // Rotation matrix of the quaternion as stored (no normalisation); rows are
    // the rotated axes, the translation is zero.
    constexpr CMatrix4<float> getMatrix() const {
        CMatrix4<float> m;
        m[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
        m[1] = 2.0f * x * y + 2.0f * w * z;
        m[2] = 2.0f * x * z - 2.0f * w * y;
        m[3] = 0.0f;
        m[4] = 2.0f * x * y - 2.0f * w * z;
        m[5] = 1.0f - 2.0f * x * x - 2.0f * z * z;
        m[6] = 2.0f * y * z + 2.0f * w * x;
        m[7] = 0.0f;
        m[8] = 2.0f * x * z + 2.0f * w * y;
        m[9] = 2.0f * y * z - 2.0f * w * x;
        m[10] = 1.0f - 2.0f * x * x - 2.0f * y * y;
        m[11] = 0.0f;
        m[12] = 0.0f;
        m[13] = 0.0f;
        m[14] = 0.0f;
        m[15] = 1.0f;
        return m;
    }
};

static_assert(sizeof(quaternion) == 16);

}  // namespace vertix::core
