// The small rotation helpers of the motion component: rotating a vector by
// a quaternion (rows of its engine matrix are the rotated axes, as here),
// inverting one, and the rotation of a node's matrix.
#pragma once

#include <cmath>

#include "vertix/core/matrix4.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/quaternion_from_matrix.h"
#include "vertix/core/vector3d.h"

// q v q⁻¹ for a unit quaternion.
inline vertix::core::vector3df RotateVector(const vertix::core::quaternion& q,
                                            const vertix::core::vector3df& v) {
    const vertix::core::vector3df u(q.x, q.y, q.z);
    const vertix::core::vector3df t = u.crossProduct(v) * 2.0f;
    return v + t * q.w + u.crossProduct(t);
}

// The image of an axis under the rotation (the rotation normalised first).
inline vertix::core::vector3df AxisImage(vertix::core::quaternion q,
                                         const vertix::core::vector3df& axis) {
    q.normalize();
    return RotateVector(q, axis);
}

// False (and `inverse` untouched) for a rotation of length zero.
inline bool InvertRotation(const vertix::core::quaternion& q, vertix::core::quaternion& inverse) {
    const float lengthSq = q.dotProduct(q);
    if (!(lengthSq > 0.0f) || !std::isfinite(lengthSq)) {
        return false;
    }
    inverse = q.getConjugate() * (1.0f / lengthSq);
    return true;
}

// The rotation of a matrix whose rows are the images of the axes, its
// scale removed, as a unit quaternion.
inline vertix::core::quaternion RotationOfMatrix(const vertix::core::matrix4& m) {
    vertix::core::matrix4 rotation;
    for (int row = 0; row < 3; ++row) {
        const float length =
            std::sqrt(m(row, 0) * m(row, 0) + m(row, 1) * m(row, 1) + m(row, 2) * m(row, 2));
        for (int col = 0; col < 3; ++col) {
            rotation(row, col) = length > 0.0f ? m(row, col) / length : (row == col ? 1.0f : 0.0f);
        }
    }
    vertix::core::quaternion q = vertix::core::QuaternionFromMatrix(rotation);
    return q.normalize();
}
