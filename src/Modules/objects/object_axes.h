// The orientation arithmetic of game objects: placement angles to axes, the
// orthonormal frame (forward, up, right = forward × up), the frame's rotation
// quaternion and the interpolation that blends two frames. Pure functions, so
// that the object code, the cameras and the benchmarks share one result.
#pragma once

#include <cmath>

#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"

// The frame every object starts with: facing -y, z up.
inline constexpr vertix::core::vector3df kDefaultForward{0.0f, -1.0f, 0.0f};
inline constexpr vertix::core::vector3df kDefaultUp{0.0f, 0.0f, 1.0f};
inline constexpr vertix::core::vector3df kDefaultRight{-1.0f, 0.0f, 0.0f};

struct ObjectAxes {
    vertix::core::vector3df forward;
    vertix::core::vector3df up;
};

// The default forward and up turned by Rz·Ry·Rx of the placement angles
// (degrees). The sines and cosines are taken in double precision.
ObjectAxes AxesFromEuler(const vertix::core::vector3df& degrees);

// True when the two unit vectors are parallel or opposed (|a·b| within 1e-6
// of 1), where their cross product carries no direction.
inline bool NearlyParallel(const vertix::core::vector3df& a, const vertix::core::vector3df& b) {
    return std::fabs(std::fabs(a.dotProduct(b)) - 1.0f) <= 1e-6f;
}

// Unit length in float arithmetic, one square root and one division; a zero
// vector stays zero.
inline void NormaliseAxis(vertix::core::vector3df& v) {
    const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (lengthSq != 0.0f) {
        const float inverse = 1.0f / std::sqrt(lengthSq);
        v.x *= inverse;
        v.y *= inverse;
        v.z *= inverse;
    }
}

// Makes forward and up unit length and perpendicular and answers right =
// forward × up. An up parallel to forward is first nudged by 0.5 along x
// (then along y, for an up along x) so that the frame still has a right axis.
inline vertix::core::vector3df Orthonormalise(vertix::core::vector3df& forward,
                                              vertix::core::vector3df& up) {
    NormaliseAxis(forward);
    NormaliseAxis(up);
    if (NearlyParallel(forward, up)) {
        up.x += 0.5f;
        NormaliseAxis(up);
        // An up along x is still parallel after that: lean it along y.
        if (NearlyParallel(forward, up)) {
            up.y += 0.5f;
            NormaliseAxis(up);
        }
    }
    vertix::core::vector3df right = forward.crossProduct(up);
    NormaliseAxis(right);
    up = right.crossProduct(forward);
    NormaliseAxis(up);
    return right;
}

// The rotation that takes the default frame to (forward, up, right): the
// quaternion of the matrix whose rows are -right, -forward and up.
vertix::core::quaternion QuaternionFromAxes(const vertix::core::vector3df& forward,
                                            const vertix::core::vector3df& up,
                                            const vertix::core::vector3df& right);

// The same for a pair whose right axis is not known yet (orthonormalised
// first, on copies).
vertix::core::quaternion QuaternionFromPair(const vertix::core::vector3df& forward,
                                            const vertix::core::vector3df& up);

// Rotates v by the unit quaternion q (q v q*).
inline vertix::core::vector3df RotateByQuaternion(const vertix::core::quaternion& q,
                                                  const vertix::core::vector3df& v) {
    // v + 2w(u × v) + 2u × (u × v), the expanded form of q v q*.
    const vertix::core::vector3df u(q.x, q.y, q.z);
    const vertix::core::vector3df t = u.crossProduct(v) * 2.0f;
    return v + t * q.w + u.crossProduct(t);
}

// Interpolation along the shorter arc; close quaternions (1 - a·b below
// 0.05) are blended linearly and normalised, where the spherical form would
// divide by a vanishing sine.
vertix::core::quaternion QuaternionSlerp(vertix::core::quaternion a,
                                         const vertix::core::quaternion& b, float t);
