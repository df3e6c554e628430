/*
 * Turns placement angles into a forward and up pair, frames into rotation quaternions, and blends
 * two quaternions. QuaternionFromPair derives the missing right axis and hands the frame to
 * QuaternionFromAxes, which expects perpendicular unit axes and does not check them. No state is
 * kept between calls.
 */
#include "object_axes.h"

#include <cmath>

#include "vertix/core/matrix4.h"
#include "vertix/core/quaternion_from_matrix.h"

using vertix::core::CMatrix4;
using vertix::core::quaternion;
using vertix::core::vector3df;

ObjectAxes AxesFromEuler(const vector3df& degrees) {
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    // glibc's sincos gives the values of sin and cos in one call.
    double sx, cx, sy, cy, sz, cz;
    ::sincos(degrees.x * kRadians, &sx, &cx);
    ::sincos(degrees.y * kRadians, &sy, &cy);
    ::sincos(degrees.z * kRadians, &sz, &cz);
    ObjectAxes axes;
    // With x = 90 and the rest 0, forward becomes (0, 0, -1) and up (0, -1, 0).
    axes.forward =
        vector3df(static_cast<float>(sz * cx - cz * sy * sx),
                  static_cast<float>(-(sz * sy * sx + cz * cx)), static_cast<float>(-cy * sx));
    axes.up = vector3df(static_cast<float>(sz * sx + cz * sy * cx),
                        static_cast<float>(sz * sy * cx - cz * sx), static_cast<float>(cy * cx));
    return axes;
}

quaternion QuaternionFromAxes(const vector3df& forward, const vector3df& up,
                              const vector3df& right) {
    // The engine's matrices keep the image of each basis vector in a row; the
    // default frame (right -x, forward -y, up z) therefore maps to identity.
    CMatrix4<float> m;
    m[0] = -right.x;
    m[1] = -right.y;
    m[2] = -right.z;
    m[4] = -forward.x;
    m[5] = -forward.y;
    m[6] = -forward.z;
    m[8] = up.x;
    m[9] = up.y;
    m[10] = up.z;
    return vertix::core::QuaternionFromMatrix(m);
}

quaternion QuaternionFromPair(const vector3df& forward, const vector3df& up) {
    vector3df f = forward;
    vector3df u = up;
    const vector3df r = Orthonormalise(f, u);
    return QuaternionFromAxes(f, u, r);
}

quaternion QuaternionSlerp(quaternion a, const quaternion& b, float t) {
    float cosine = a.dotProduct(b);
    // q and -q are the same rotation; flipping a takes the shorter arc, so t = 0 then yields -a.
    if (cosine < 0.0f) {
        a = a * -1.0f;
        cosine = -cosine;
    }
    // A cosine rounded above 1 fails this test too, so acos never receives it.
    if (1.0f - cosine >= 0.05f) {
        const float theta = std::acos(cosine);
        const float inverseSine = 1.0f / std::sin(theta);
        return a * (std::sin((1.0f - t) * theta) * inverseSine) +
               b * (std::sin(t * theta) * inverseSine);
    }
    // The straight blend falls inside the unit sphere: at cosine 0.96 and t = 0.5 its length is
    // about 0.99.
    quaternion q = a + (b + a * -1.0f) * t;
    return q.normalize();
}
