// Placement and colour records: the 2x3 matrix, the colour transform, the
// rectangle, the RGBA colour, and the 4x4 matrix and quaternion of clips
// shown in 3D, with their arithmetic and the readers of the SWF records
// (MATRIX, CXFORM, CXFORMWITHALPHA, RECT, RGB, RGBA). Lengths are pixels:
// twips are divided by 20 when read. Every computed float goes through
// finiteOrZero, so no NaN or infinity is ever stored.
#pragma once

#include <cfloat>
#include <cstdint>

namespace swf {

// A value that is not finite as a 32-bit float (NaN, infinities, beyond
// +-3.4028235e38) becomes 0. Inline: every shape drawn transforms points.
inline float finiteOrZero(double value) {
    // NaN fails both comparisons.
    if (!(value >= -double{FLT_MAX} && value <= double{FLT_MAX})) {
        return 0.0f;
    }
    return static_cast<float>(value);
}

struct Rect {
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    // Empty bounds have a minimum above their maximum; carried through a
    // matrix their corners would span the whole plane.
    bool empty() const { return xMin > xMax || yMin > yMax; }
};

struct Point {
    float x = 0, y = 0;
    float length() const;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Matrix {
    // x' = m00 x + m01 y + m02; y' = m10 x + m11 y + m12
    float m00 = 1, m01 = 0, m02 = 0, m10 = 0, m11 = 1, m12 = 0;

    static Matrix identity() { return Matrix(); }
    void setScaleRotation(double sx, double sy, double radians);
    double determinant() const;
    Matrix inverse() const;
    // atan2(m10, m00), with m00 negated when the determinant is negative.
    double rotation() const;
    Point transform(float x, float y) const {
        Point p;
        p.x = finiteOrZero(static_cast<double>(m00) * x + static_cast<double>(m01) * y + m02);
        p.y = finiteOrZero(static_cast<double>(m10) * x + static_cast<double>(m11) * y + m12);
        return p;
    }
    Rect transform(const Rect& r) const;
    static Matrix interpolate(const Matrix& a, const Matrix& b, float t);
    // this * other (other applied first).
    Matrix concatenate(const Matrix& other) const;
};

struct ColorTransform {
    float rMul = 1, rAdd = 0, gMul = 1, gAdd = 0, bMul = 1, bAdd = 0, aMul = 1, aAdd = 0;

    static ColorTransform identity() { return ColorTransform(); }
    // Each channel: add = add + mul * other.add; mul = other.mul * mul.
    void concatenate(const ColorTransform& other);
    // Packed colour: red in the low byte, then green, blue, alpha.
    uint32_t apply(uint32_t packed) const;
    // Multiplies into [0, 1], adds into [-255, 255].
    void clamp();
};

Rgba interpolateColor(const Rgba& a, const Rgba& b, float t);
Rect interpolateRect(const Rect& a, const Rect& b, float t);

struct Vector3 {
    float x = 0, y = 0, z = 0;
    void normalize();
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    static Quaternion fromAxisAngle(float ax, float ay, float az, float degrees);
};

// Row-major; translation in the fourth column.
struct Matrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 fromMatrix(const Matrix& a);
    void translate(float x, float y, float z);
    void rotate(const Quaternion& q);
    Matrix4 operator*(const Matrix4& o) const;
    // The cofactor inverse; no guard against a zero determinant.
    Matrix4 inverse() const;
    // The inverse into `out` and true; false for a singular matrix, `out`
    // then left as it was.
    bool getInverse(Matrix4& out) const;
};

// A triangle in 3D.
struct Triangle3 {
    Vector3 a, b, c;
    // Where the line through `start` along `direction` (normalised) meets
    // the triangle, edges included; false when it misses or runs parallel.
    bool intersectLine(const Vector3& start, const Vector3& direction, Vector3& out) const;
};

// --- SWF record readers, over any bit stream with align(), readUInt(bits),
// readSInt(bits) and readU8() ---

template <class Stream>
bool readMatrix(Stream& s, Matrix& m) {
    s.align();
    m = Matrix();
    bool any = false;
    if (s.readUInt(1)) {
        const int n = static_cast<int>(s.readUInt(5));
        m.m00 = finiteOrZero(s.readSInt(n) / 65536.0);
        m.m11 = finiteOrZero(s.readSInt(n) / 65536.0);
        any = true;
    }
    if (s.readUInt(1)) {
        const int n = static_cast<int>(s.readUInt(5));
        m.m10 = finiteOrZero(s.readSInt(n) / 65536.0);
        m.m01 = finiteOrZero(s.readSInt(n) / 65536.0);
        any = true;
    }
    const int n = static_cast<int>(s.readUInt(5));
    m.m02 = finiteOrZero(s.readSInt(n) / 20.0);
    m.m12 = finiteOrZero(s.readSInt(n) / 20.0);
    return any || n > 0;
}

template <class Stream>
bool readColorTransform(Stream& s, ColorTransform& c, bool withAlpha) {
    s.align();
    c = ColorTransform();
    const bool hasAdd = s.readUInt(1) != 0;
    const bool hasMul = s.readUInt(1) != 0;
    const int n = static_cast<int>(s.readUInt(4));
    if (hasMul) {
        c.rMul = finiteOrZero(s.readSInt(n) / 256.0);
        c.gMul = finiteOrZero(s.readSInt(n) / 256.0);
        c.bMul = finiteOrZero(s.readSInt(n) / 256.0);
        if (withAlpha) {
            c.aMul = finiteOrZero(s.readSInt(n) / 256.0);
        }
    }
    if (hasAdd) {
        c.rAdd = finiteOrZero(s.readSInt(n));
        c.gAdd = finiteOrZero(s.readSInt(n));
        c.bAdd = finiteOrZero(s.readSInt(n));
        if (withAlpha) {
            c.aAdd = finiteOrZero(s.readSInt(n));
        }
    }
    return hasMul || hasAdd;
}

template <class Stream>
void readRect(Stream& s, Rect& r) {
    s.align();
    const int n = static_cast<int>(s.readUInt(5));
    r.xMin = finiteOrZero(s.readSInt(n) / 20.0);
    r.xMax = finiteOrZero(s.readSInt(n) / 20.0);
    r.yMin = finiteOrZero(s.readSInt(n) / 20.0);
    r.yMax = finiteOrZero(s.readSInt(n) / 20.0);
}

template <class Stream>
void readRgb(Stream& s, Rgba& c) {
    c.r = s.readU8();
    c.g = s.readU8();
    c.b = s.readU8();
    c.a = 255;
}

template <class Stream>
void readRgba(Stream& s, Rgba& c) {
    c.r = s.readU8();
    c.g = s.readU8();
    c.b = s.readU8();
    c.a = s.readU8();
}

// Shape tags above 22 carry RGBA, the older ones RGB.
template <class Stream>
void readShapeColor(Stream& s, int tagCode, Rgba& c) {
    if (tagCode > 22) {
        readRgba(s, c);
    } else {
        readRgb(s, c);
    }
}

}  // namespace swf
