// The engine's 4×4 matrix: 16 numbers in storage order, row-major for row
// vectors. Rows 0 to 2 hold the transformed axes, row 3 (elements 12, 13, 14)
// the translation; a point p becomes p.x·row0 + p.y·row1 + p.z·row2 + row3.
//
// Composition: `a * b` is the transform that applies b first and then a
// (element 4c + r of the product is the sum over k of a[4k + r] · b[4c + k]).
// Written as row-major algebra this is b × a, so "transform A followed by
// transform B" is `B * A` in code; projection * view * world takes object
// space to clip space.
#pragma once

#include <cmath>

#include "vertix/core/vector3d.h"
#include "vertix/core/vector4d.h"

namespace vertix::core {

template <class T>
class CMatrix4 {
public:
    // A new matrix is the identity.
    constexpr CMatrix4() { makeIdentity(); }
    // Copies 16 numbers in storage order.
    constexpr explicit CMatrix4(const T* values) {
        for (int i = 0; i < 16; ++i) {
            m[i] = values[i];
        }
    }

    constexpr T& operator[](int i) { return m[i]; }
    constexpr const T& operator[](int i) const { return m[i]; }
    // Element at (row, column) of the row-major layout.
    constexpr T& operator()(int row, int col) { return m[row * 4 + col]; }
    constexpr const T& operator()(int row, int col) const { return m[row * 4 + col]; }
    constexpr T* pointer() { return m; }
    constexpr const T* pointer() const { return m; }

    constexpr bool operator==(const CMatrix4& o) const {
        for (int i = 0; i < 16; ++i) {
            if (m[i] != o.m[i]) {
                return false;
            }
        }
        return true;
    }

    constexpr CMatrix4& makeIdentity() {
        for (int i = 0; i < 16; ++i) {
            m[i] = (i % 5 == 0) ? T(1) : T(0);
        }
        return *this;
    }

    constexpr bool isIdentity() const { return *this == CMatrix4(); }

    // Applies `other` first, then this (see the header comment).
    constexpr CMatrix4 operator*(const CMatrix4& other) const {
        CMatrix4 r;
        for (int c = 0; c < 4; ++c) {
            for (int row = 0; row < 4; ++row) {
                T sum = T(0);
                for (int k = 0; k < 4; ++k) {
                    sum += m[4 * k + row] * other.m[4 * c + k];
                }
                r.m[4 * c + row] = sum;
            }
        }
        return r;
    }
    constexpr CMatrix4& operator*=(const CMatrix4& other) { return *this = *this * other; }

    constexpr vector3d<T> getTranslation() const { return {m[12], m[13], m[14]}; }
    constexpr CMatrix4& setTranslation(const vector3d<T>& t) {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
        return *this;
    }

    // Point transform of a row vector with w = 1; the fourth column is not read.
    constexpr vector3d<T> transformVect(const vector3d<T>& v) const {
        return {v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12],
                v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
                v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]};
    }
    // Direction transform: the upper 3×3 only.
    constexpr vector3d<T> rotateVect(const vector3d<T>& v) const {
        return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                v.x * m[2] + v.y * m[6] + v.z * m[10]};
    }
    // Full homogeneous transform of a row vector.
    constexpr vector4d<T> transformVect(const vector4d<T>& v) const {
        vector4d<T> r;
        r.x = v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12];
        r.y = v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13];
        r.z = v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14];
        r.w = v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15];
        return r;
    }

    constexpr CMatrix4 getTransposed() const {
        CMatrix4 t;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                t.m[c * 4 + r] = m[r * 4 + c];
            }
        }
        return t;
    }

    // General inverse by cofactors, the determinant accumulated in double.
    // Answers false and leaves `out` untouched when |determinant| <= 1e-8.
    bool getInverse(CMatrix4& out) const {
        double a[16];
        for (int i = 0; i < 16; ++i) {
            a[i] = static_cast<double>(m[i]);
        }
        double inv[16];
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
        inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
                 a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
        inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
                 a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
        inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
                  a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
        inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
                  a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
        inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
                 a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
        inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
                 a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
        inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
                  a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
        inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
                  a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
        const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
        if (std::fabs(det) <= 1e-8) {
            return false;
        }
        const double f = 1.0 / det;
        for (int i = 0; i < 16; ++i) {
            out.m[i] = static_cast<T>(inv[i] * f);
        }
        return true;
    }

    // Inverts in place; on failure the matrix is unchanged.
    bool makeInverse() { return getInverse(*this); }

private:
    T m[16];
};

using matrix4 = CMatrix4<float>;

static_assert(sizeof(CMatrix4<float>) == 64);

}  // namespace vertix::core
