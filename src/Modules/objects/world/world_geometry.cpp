#include "world_geometry.h"

#include <algorithm>
#include <cmath>

using vertix::core::matrix4;
using vertix::core::vector3df;

bool InvertMatrix4(const matrix4& m, matrix4& out) {
    // The 2×2 determinants of the upper two rows (s) and the lower two (c),
    // the usual Laplace expansion of a 4×4 along row pairs.
    const float s0 = m[0] * m[5] - m[4] * m[1];
    const float s1 = m[0] * m[6] - m[4] * m[2];
    const float s2 = m[0] * m[7] - m[4] * m[3];
    const float s3 = m[1] * m[6] - m[5] * m[2];
    const float s4 = m[1] * m[7] - m[5] * m[3];
    const float s5 = m[2] * m[7] - m[6] * m[3];
    const float c5 = m[10] * m[15] - m[14] * m[11];
    const float c4 = m[9] * m[15] - m[13] * m[11];
    const float c3 = m[9] * m[14] - m[13] * m[10];
    const float c2 = m[8] * m[15] - m[12] * m[11];
    const float c1 = m[8] * m[14] - m[12] * m[10];
    const float c0 = m[8] * m[13] - m[12] * m[9];

    // Products of nearly equal pairs cancel badly in single precision, so the
    // determinant that decides singularity is summed in double.
    const double det = static_cast<double>(s0) * c5 - static_cast<double>(s1) * c4 +
                       static_cast<double>(s2) * c3 + static_cast<double>(s3) * c2 -
                       static_cast<double>(s4) * c1 + static_cast<double>(s5) * c0;
    if (std::fabs(det) <= 1e-8) {
        return false;
    }
    const float f = static_cast<float>(1.0 / det);

    float r[16];
    r[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * f;
    r[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * f;
    r[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * f;
    r[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * f;
    r[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * f;
    r[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * f;
    r[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * f;
    r[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * f;
    r[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * f;
    r[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * f;
    r[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * f;
    r[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * f;
    r[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * f;
    r[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * f;
    r[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * f;
    r[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * f;
    for (int i = 0; i < 16; ++i) {
        out[i] = r[i];
    }
    return true;
}

vector3df MatrixToEulerDegrees(const matrix4& m) {
    constexpr double kToDegrees = 180.0 / 3.14159265358979323846;
    const double sinY = std::fmax(-1.0, std::fmin(1.0, static_cast<double>(m[2])));
    const double y = std::asin(sinY);
    const double c = std::cos(-y);
    double x = 0.0;
    double z = 0.0;
    if (std::fabs(c) > 1e-8) {
        x = std::atan2(m[6] / c, m[10] / c);
        z = std::atan2(m[1] / c, m[0] / c);
    } else {
        // Gimbal lock: the x and z turns share one axis, so z takes it all.
        z = std::atan2(-static_cast<double>(m[4]), static_cast<double>(m[5]));
    }
    double angles[3] = {x * kToDegrees, -y * kToDegrees, z * kToDegrees};
    for (double& a : angles) {
        if (a < 0.0) {
            a += 360.0;
        }
    }
    return vector3df(static_cast<float>(angles[0]), static_cast<float>(angles[1]),
                     static_cast<float>(angles[2]));
}

bool IntersectSegmentBox(const vertix::core::aabbox3df& box, const vector3df& start,
                         const vector3df& end, float& entry, float& exit) {
    const float s[3] = {start.x, start.y, start.z};
    const float e[3] = {end.x, end.y, end.z};
    const float lo[3] = {box.minEdge.x, box.minEdge.y, box.minEdge.z};
    const float hi[3] = {box.maxEdge.x, box.maxEdge.y, box.maxEdge.z};
    float first = 0.0f;
    float last = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float a = lo[axis];
        const float b = hi[axis];
        const float from = s[axis];
        const float to = e[axis];
        if (from < to ? (to < a || from > b) : (from < a || to > b)) {
            return false;
        }
        // An end inside the slab pins its parameter, so a segment along the
        // slab (from == to, both inside) never divides by its zero extent.
        const bool startInside = from >= a && from <= b;
        const bool endInside = to >= a && to <= b;
        float enter = 0.0f;
        float leave = 1.0f;
        if (!startInside) {
            enter = ((from < to ? a : b) - from) / (to - from);
        }
        if (!endInside) {
            leave = ((from < to ? b : a) - from) / (to - from);
        }
        first = std::max(first, enter);
        last = std::min(last, leave);
        if (first > last) {
            return false;
        }
    }
    entry = first;
    exit = last;
    return true;
}

float SegmentDistance(const vector3df& p0, const vector3df& p1, const vector3df& q0,
                      const vector3df& q1) {
    constexpr float kEpsilon = 1e-8f;
    const vector3df d1 = p1 - p0;
    const vector3df d2 = q1 - q0;
    const vector3df r = p0 - q0;
    const float a = d1.dotProduct(d1);
    const float e = d2.dotProduct(d2);
    const float b = d1.dotProduct(d2);
    const float c = d1.dotProduct(r);
    const float f = d2.dotProduct(r);
    // A second segment that is a point would pin the first parameter at 0
    // below (its denominator is 0 as for parallel segments), measuring from
    // the first segment's start instead of its nearest point.
    if (e < kEpsilon) {
        const float s = a < kEpsilon ? 0.0f : std::clamp(-c / a, 0.0f, 1.0f);
        return ((p0 + d1 * s) - q0).getLength();
    }
    float denominator = a * e - b * b;
    float sNumerator = 0.0f;
    if (denominator < kEpsilon) {
        // Parallel: any point of the first segment will do; take its start.
        denominator = 1.0f;
    } else {
        sNumerator = std::clamp(b * f - c * e, 0.0f, denominator);
    }
    float tNumerator = b * sNumerator + f * denominator;
    float tDenominator = e * denominator;
    // Clamp t; where it is clamped, s is found again for that end of the
    // second segment.
    if (tNumerator < 0.0f) {
        tNumerator = 0.0f;
        sNumerator = std::clamp(-c, 0.0f, a);
        denominator = a;
    } else if (tNumerator > tDenominator) {
        tNumerator = tDenominator;
        sNumerator = std::clamp(b - c, 0.0f, a);
        denominator = a;
    }
    const float sParam = std::fabs(sNumerator) < kEpsilon ? 0.0f : sNumerator / denominator;
    const float tParam = std::fabs(tNumerator) < kEpsilon ? 0.0f : tNumerator / tDenominator;
    const vector3df gap = (p0 + d1 * sParam) - (q0 + d2 * tParam);
    return gap.getLength();
}
