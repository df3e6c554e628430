// Three-component vector (x, y, z): positions, directions and normals.
#pragma once

#include <cmath>

namespace vertix::core {

// Plain value type whose arithmetic works component by component and returns new vectors, while
// the compound operators and normalize change the object in place. Lengths and distances all
// reduce to getLengthSQ; the SQ forms skip the square root, which suits comparisons.
template <class T>
struct vector3d {
    T x{};
    T y{};
    T z{};

    constexpr vector3d() = default;
    constexpr vector3d(T nx, T ny, T nz) : x(nx), y(ny), z(nz) {}
    // Explicit, so a bare scalar never turns into a vector unnoticed.
    constexpr explicit vector3d(T n) : x(n), y(n), z(n) {}

    constexpr vector3d operator-() const { return {-x, -y, -z}; }
    constexpr vector3d operator+(const vector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr vector3d operator-(const vector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr vector3d operator*(const vector3d& o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr vector3d operator*(T s) const { return {x * s, y * s, z * s}; }
    constexpr vector3d operator/(T s) const { return {x / s, y / s, z / s}; }
    constexpr vector3d& operator+=(const vector3d& o) { return *this = *this + o; }
    constexpr vector3d& operator-=(const vector3d& o) { return *this = *this - o; }
    constexpr vector3d& operator*=(T s) { return *this = *this * s; }
    constexpr vector3d& operator/=(T s) { return *this = *this / s; }
    constexpr bool operator==(const vector3d&) const = default;

    // There is no range check: 0 gives x, 1 gives y, and any other index, negative ones included,
    // gives z.
    constexpr T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr T dotProduct(const vector3d& o) const { return x * o.x + y * o.y + z * o.z; }
    // Order matters, since swapping the operands flips the sign: (1,0,0) with (0,1,0) gives
    // (0,0,1).
    constexpr vector3d crossProduct(const vector3d& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    constexpr T getLengthSQ() const { return x * x + y * y + z * z; }
    // The squares are summed in T before widening, so a large sum can overflow first. With int the
    // root is truncated: (1,1,0) has sum 2 and length 1.
    T getLength() const { return static_cast<T>(std::sqrt(static_cast<double>(getLengthSQ()))); }
    constexpr T getDistanceFromSQ(const vector3d& o) const { return (*this - o).getLengthSQ(); }
    T getDistanceFrom(const vector3d& o) const { return (*this - o).getLength(); }

    // Scales to unit length; a zero vector stays zero.
    vector3d& normalize() {
        const T len = getLength();
        if (len != T(0)) {
            x /= len;
            y /= len;
            z /= len;
        }
        return *this;
    }
};

template <class T>
constexpr vector3d<T> operator*(T s, const vector3d<T>& v) {
    return v * s;
}

using vector3df = vector3d<float>;
using vector3di = vector3d<int>;

// Three tightly packed 4-byte components; an added member or a virtual method would break the
// build here.
static_assert(sizeof(vector3df) == 12 && sizeof(vector3di) == 12);

}  // namespace vertix::core
