#include "ui/script/records.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace swf {

float Point::length() const {
    return finiteOrZero(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

void Matrix::setScaleRotation(double sx, double sy, double r) {
    const double c = std::cos(r);
    const double s = std::sin(r);
    m00 = finiteOrZero(sx * c);
    m01 = finiteOrZero(-sy * s);
    m10 = finiteOrZero(sx * s);
    m11 = finiteOrZero(sy * c);
}

double Matrix::determinant() const {
    return static_cast<double>(m00) * m11 - static_cast<double>(m01) * m10;
}

Matrix Matrix::inverse() const {
    Matrix out;
    const double d = determinant();
    if (d == 0.0) {
        out.m02 = finiteOrZero(-static_cast<double>(m02));
        out.m12 = finiteOrZero(-static_cast<double>(m12));
        return out;
    }
    out.m00 = finiteOrZero(m11 / d);
    out.m11 = finiteOrZero(m00 / d);
    out.m01 = finiteOrZero(-m01 / d);
    out.m10 = finiteOrZero(-m10 / d);
    out.m02 =
        finiteOrZero(-(static_cast<double>(out.m00) * m02 + static_cast<double>(out.m01) * m12));
    out.m12 =
        finiteOrZero(-(static_cast<double>(out.m10) * m02 + static_cast<double>(out.m11) * m12));
    return out;
}

double Matrix::rotation() const {
    const double a = determinant() < 0 ? -static_cast<double>(m00) : m00;
    return std::atan2(static_cast<double>(m10), a);
}

Rect Matrix::transform(const Rect& r) const {
    const Point corners[4] = {transform(r.xMin, r.yMin), transform(r.xMax, r.yMin),
                              transform(r.xMin, r.yMax), transform(r.xMax, r.yMax)};
    Rect out;
    out.xMin = out.xMax = corners[0].x;
    out.yMin = out.yMax = corners[0].y;
    for (const Point& p : corners) {
        out.xMin = std::min(out.xMin, p.x);
        out.xMax = std::max(out.xMax, p.x);
        out.yMin = std::min(out.yMin, p.y);
        out.yMax = std::max(out.yMax, p.y);
    }
    return out;
}

Matrix Matrix::interpolate(const Matrix& a, const Matrix& b, float t) {
    auto lerp = [t](float x, float y) {
        return finiteOrZero(x + (static_cast<double>(y) - x) * t);
    };
    Matrix m;
    m.m00 = lerp(a.m00, b.m00);
    m.m01 = lerp(a.m01, b.m01);
    m.m02 = lerp(a.m02, b.m02);
    m.m10 = lerp(a.m10, b.m10);
    m.m11 = lerp(a.m11, b.m11);
    m.m12 = lerp(a.m12, b.m12);
    return m;
}

Matrix Matrix::concatenate(const Matrix& o) const {
    Matrix m;
    m.m00 = finiteOrZero(static_cast<double>(m00) * o.m00 + static_cast<double>(m01) * o.m10);
    m.m01 = finiteOrZero(static_cast<double>(m00) * o.m01 + static_cast<double>(m01) * o.m11);
    m.m02 = finiteOrZero(static_cast<double>(m00) * o.m02 + static_cast<double>(m01) * o.m12 + m02);
    m.m10 = finiteOrZero(static_cast<double>(m10) * o.m00 + static_cast<double>(m11) * o.m10);
    m.m11 = finiteOrZero(static_cast<double>(m10) * o.m01 + static_cast<double>(m11) * o.m11);
    m.m12 = finiteOrZero(static_cast<double>(m10) * o.m02 + static_cast<double>(m11) * o.m12 + m12);
    return m;
}

void ColorTransform::concatenate(const ColorTransform& o) {
    rAdd = finiteOrZero(rAdd + static_cast<double>(rMul) * o.rAdd);
    gAdd = finiteOrZero(gAdd + static_cast<double>(gMul) * o.gAdd);
    bAdd = finiteOrZero(bAdd + static_cast<double>(bMul) * o.bAdd);
    aAdd = finiteOrZero(aAdd + static_cast<double>(aMul) * o.aAdd);
    rMul = finiteOrZero(static_cast<double>(o.rMul) * rMul);
    gMul = finiteOrZero(static_cast<double>(o.gMul) * gMul);
    bMul = finiteOrZero(static_cast<double>(o.bMul) * bMul);
    aMul = finiteOrZero(static_cast<double>(o.aMul) * aMul);
}

uint32_t ColorTransform::apply(uint32_t packed) const {
    auto channel = [](uint32_t value, float mul, float add) -> uint32_t {
        const double v = value * static_cast<double>(mul) + add;
        if (!(v > 0)) {
            return 0;
        }
        if (v > 255) {
            return 255;
        }
        return static_cast<uint32_t>(v);
    };
    const uint32_t r = channel(packed & 0xFF, rMul, rAdd);
    const uint32_t g = channel((packed >> 8) & 0xFF, gMul, gAdd);
    const uint32_t b = channel((packed >> 16) & 0xFF, bMul, bAdd);
    const uint32_t a = channel(packed >> 24, aMul, aAdd);
    return r | (g << 8) | (b << 16) | (a << 24);
}

void ColorTransform::clamp() {
    auto mul = [](float& v) { v = std::clamp(v, 0.0f, 1.0f); };
    auto add = [](float& v) { v = std::clamp(v, -255.0f, 255.0f); };
    mul(rMul);
    mul(gMul);
    mul(bMul);
    mul(aMul);
    add(rAdd);
    add(gAdd);
    add(bAdd);
    add(aAdd);
}

Rgba interpolateColor(const Rgba& a, const Rgba& b, float t) {
    auto lerp = [t](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(static_cast<int>(x + (static_cast<float>(y) - x) * t + 0.5f));
    };
    Rgba c;
    c.r = lerp(a.r, b.r);
    c.g = lerp(a.g, b.g);
    c.b = lerp(a.b, b.b);
    c.a = lerp(a.a, b.a);
    return c;
}

Rect interpolateRect(const Rect& a, const Rect& b, float t) {
    auto lerp = [t](float x, float y) {
        return finiteOrZero(x + (static_cast<double>(y) - x) * t);
    };
    Rect r;
    r.xMin = lerp(a.xMin, b.xMin);
    r.xMax = lerp(a.xMax, b.xMax);
    r.yMin = lerp(a.yMin, b.yMin);
    r.yMax = lerp(a.yMax, b.yMax);
    return r;
}

void Vector3::normalize() {
    const double len = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y +
                                 static_cast<double>(z) * z);
    if (len > 0) {
        x = finiteOrZero(x / len);
        y = finiteOrZero(y / len);
        z = finiteOrZero(z / len);
    }
}

Quaternion Quaternion::fromAxisAngle(float ax, float ay, float az, float degrees) {
    Quaternion q;
    const double sq =
        static_cast<double>(ax) * ax + static_cast<double>(ay) * ay + static_cast<double>(az) * az;
    if (sq > 1e-5) {
        const double h = degrees * 3.14159265358979323846 / 360.0;
        const double s = std::sin(h) / std::sqrt(sq);
        q.x = finiteOrZero(ax * s);
        q.y = finiteOrZero(ay * s);
        q.z = finiteOrZero(az * s);
        q.w = finiteOrZero(std::cos(h));
    }
    return q;
}

Matrix4 Matrix4::fromMatrix(const Matrix& a) {
    Matrix4 out;
    out.m[0] = a.m00;
    out.m[1] = a.m01;
    out.m[3] = a.m02;
    out.m[4] = a.m10;
    out.m[5] = a.m11;
    out.m[7] = a.m12;
    return out;
}

void Matrix4::translate(float x, float y, float z) {
    for (int row = 0; row < 4; ++row) {
        float* r = m + row * 4;
        r[3] = finiteOrZero(r[3] + static_cast<double>(r[0]) * x + static_cast<double>(r[1]) * y +
                            static_cast<double>(r[2]) * z);
    }
}

void Matrix4::rotate(const Quaternion& in) {
    double x = in.x, y = in.y, z = in.z, w = in.w;
    const double sq = x * x + y * y + z * z + w * w;
    if (sq > 1e-5) {
        const double inv = 1.0 / std::sqrt(sq);
        x *= inv;
        y *= inv;
        z *= inv;
        w *= inv;
    } else {
        x = y = z = 0;
        w = 1;
    }
    Matrix4 r;
    r.m[0] = finiteOrZero(1 - 2 * (y * y + z * z));
    r.m[1] = finiteOrZero(2 * (x * y - z * w));
    r.m[2] = finiteOrZero(2 * (x * z + y * w));
    r.m[4] = finiteOrZero(2 * (x * y + z * w));
    r.m[5] = finiteOrZero(1 - 2 * (x * x + z * z));
    r.m[6] = finiteOrZero(2 * (y * z - x * w));
    r.m[8] = finiteOrZero(2 * (x * z - y * w));
    r.m[9] = finiteOrZero(2 * (y * z + x * w));
    r.m[10] = finiteOrZero(1 - 2 * (x * x + y * y));
    *this = *this * r;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const {
    Matrix4 out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<double>(m[i * 4 + k]) * o.m[k * 4 + j];
            }
            out.m[i * 4 + j] = finiteOrZero(sum);
        }
    }
    return out;
}

namespace {

// The adjugate of a 4x4 matrix into inv; answers the determinant.
double adjugate4(const float* a, double* inv) {
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

Matrix4 Matrix4::inverse() const {
    double inv[16];
    const double det = adjugate4(m, inv);
    Matrix4 out;
    for (int i = 0; i < 16; ++i) {
        out.m[i] = finiteOrZero(inv[i] / det);
    }
    return out;
}

bool Matrix4::getInverse(Matrix4& out) const {
    double inv[16];
    const double det = adjugate4(m, inv);
    // Relative to the matrix's size: a scene node scaled to millimetres is
    // still invertible, a flattened one is not.
    double scale = 0;
    for (float v : m) {
        scale = std::max(scale, std::fabs(static_cast<double>(v)));
    }
    if (!std::isfinite(det) || scale == 0 ||
        std::fabs(det) <= 1e-12 * scale * scale * scale * scale) {
        return false;
    }
    for (int i = 0; i < 16; ++i) {
        const double v = inv[i] / det;
        if (!std::isfinite(v)) {
            return false;
        }
        out.m[i] = static_cast<float>(v);
    }
    return true;
}

bool Triangle3::intersectLine(const Vector3& start, const Vector3& direction, Vector3& out) const {
    // Moller-Trumbore on the whole line: the caller bounds the hit by its
    // segment.
    const double e1[3] = {static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y,
                          static_cast<double>(b.z) - a.z};
    const double e2[3] = {static_cast<double>(c.x) - a.x, static_cast<double>(c.y) - a.y,
                          static_cast<double>(c.z) - a.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                         d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (!(std::fabs(det) > 1e-12)) {
        return false;  // parallel to the plane, or a degenerate triangle
    }
    const double s[3] = {static_cast<double>(start.x) - a.x, static_cast<double>(start.y) - a.y,
                         static_cast<double>(start.z) - a.z};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    if (u < 0 || u > 1) {
        return false;
    }
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                         s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    if (v < 0 || u + v > 1) {
        return false;
    }
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    out.x = finiteOrZero(start.x + t * d[0]);
    out.y = finiteOrZero(start.y + t * d[1]);
    out.z = finiteOrZero(start.z + t * d[2]);
    return true;
}

}  // namespace swf
