#include "object_axes.h"

#include <cmath>

#include "vertix/core/matrix4.h"
#include "vertix/core/quaternion_from_matrix.h"

using vertix::core::CMatrix4;
using vertix::core::quaternion;
using vertix::core::vector3df;

namespace {

// Unit length in float arithmetic, one square root and one division; a zero
// vector stays zero.
void Normalise(vector3df& v) {
    const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (lengthSq != 0.0f) {
        const float inverse = 1.0f / std::sqrt(lengthSq);
        v.x *= inverse;
        v.y *= inverse;
        v.z *= inverse;
    }
}

}  // namespace

ObjectAxes AxesFromEuler(const vector3df& degrees) {
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    const double sx = std::sin(degrees.x * kRadians);
    const double cx = std::cos(degrees.x * kRadians);
    const double sy = std::sin(degrees.y * kRadians);
    const double cy = std::cos(degrees.y * kRadians);
    const double sz = std::sin(degrees.z * kRadians);
    const double cz = std::cos(degrees.z * kRadians);
    ObjectAxes axes;
    axes.forward =
        vector3df(static_cast<float>(sz * cx - cz * sy * sx),
                  static_cast<float>(-(sz * sy * sx + cz * cx)), static_cast<float>(-cy * sx));
    axes.up = vector3df(static_cast<float>(sz * sx + cz * sy * cx),
                        static_cast<float>(sz * sy * cx - cz * sx), static_cast<float>(cy * cx));
    return axes;
}

bool NearlyParallel(const vector3df& a, const vector3df& b) {
    return std::fabs(std::fabs(a.dotProduct(b)) - 1.0f) <= 1e-6f;
}

vector3df Orthonormalise(vector3df& forward, vector3df& up) {
    Normalise(forward);
    Normalise(up);
    if (NearlyParallel(forward, up)) {
        up.x += 0.5f;
        Normalise(up);
    }
    vector3df right = forward.crossProduct(up);
    Normalise(right);
    up = right.crossProduct(forward);
    Normalise(up);
    return right;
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

vector3df RotateByQuaternion(const quaternion& q, const vector3df& v) {
    // v + 2w(u × v) + 2u × (u × v), the expanded form of q v q*.
    const vector3df u(q.x, q.y, q.z);
    const vector3df t = u.crossProduct(v) * 2.0f;
    return v + t * q.w + u.crossProduct(t);
}

quaternion QuaternionSlerp(quaternion a, const quaternion& b, float t) {
    float cosine = a.dotProduct(b);
    if (cosine < 0.0f) {
        a = a * -1.0f;
        cosine = -cosine;
    }
    if (1.0f - cosine >= 0.05f) {
        const float theta = std::acos(cosine);
        const float inverseSine = 1.0f / std::sin(theta);
        return a * (std::sin((1.0f - t) * theta) * inverseSine) +
               b * (std::sin(t * theta) * inverseSine);
    }
    quaternion q = a + (b + a * -1.0f) * t;
    return q.normalize();
}
