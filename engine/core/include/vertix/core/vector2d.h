// Two-component vector: a plain pair of 32-bit numbers (x, y), used for
// texture coordinates, screen points and integer offsets.
#pragma once

#include <cmath>

namespace vertix::core {

// Componentwise arithmetic on a pair that starts as (0, 0). The compound operators go through the
// binary ones, and normalize() builds on getLength(), which builds on getLengthSQ().
template <class T>
struct vector2d {
    T x{};
    T y{};

    constexpr vector2d() = default;
    constexpr vector2d(T nx, T ny) : x(nx), y(ny) {}
    // Explicit, so that a lone number can't silently become a vector, as in v + 1.
    constexpr explicit vector2d(T n) : x(n), y(n) {}

    constexpr vector2d operator-() const { return {-x, -y}; }
    constexpr vector2d operator+(const vector2d& o) const { return {x + o.x, y + o.y}; }
    constexpr vector2d operator-(const vector2d& o) const { return {x - o.x, y - o.y}; }
    constexpr vector2d operator*(const vector2d& o) const { return {x * o.x, y * o.y}; }
    constexpr vector2d operator*(T s) const { return {x * s, y * s}; }
    // With an integer T each quotient truncates toward zero: (7, -7) / 2 gives (3, -3).
    constexpr vector2d operator/(T s) const { return {x / s, y / s}; }
    constexpr vector2d& operator+=(const vector2d& o) { return *this = *this + o; }
    constexpr vector2d& operator-=(const vector2d& o) { return *this = *this - o; }
    constexpr vector2d& operator*=(T s) { return *this = *this * s; }
    constexpr vector2d& operator/=(T s) { return *this = *this / s; }
    constexpr bool operator==(const vector2d&) const = default;

    constexpr T dotProduct(const vector2d& o) const { return x * o.x + y * o.y; }
    constexpr T getLengthSQ() const { return x * x + y * y; }
    // The squares are summed in T and only the root is taken in double; an integer T drops the
    // fraction, so (2, 2) has length 2.
    T getLength() const { return static_cast<T>(std::sqrt(static_cast<double>(getLengthSQ()))); }

    // Scales to unit length; a zero vector stays zero.
    vector2d& normalize() {
        // Read once before x changes, since both divisions need the original length: (3, 4) has
        // length 5 and becomes (0.6, 0.8) in floats.
        const T len = getLength();
        if (len != T(0)) {
            x /= len;
            y /= len;
        }
        return *this;
    }
};

// T is deduced from both arguments, so a vector2df needs 2.0f * v; 2 * v doesn't compile, though v
// * 2 does.
template <class T>
constexpr vector2d<T> operator*(T s, const vector2d<T>& v) {
    return v * s;
}

using vector2df = vector2d<float>;
using vector2di = vector2d<int>;

static_assert(sizeof(vector2df) == 8 && sizeof(vector2di) == 8);

}  // namespace vertix::core
