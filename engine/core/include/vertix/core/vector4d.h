// Four-component vector (x, y, z, w): homogeneous points, shader float4
// values and colours handled as plain numbers.
#pragma once

#include <cmath>

#include "vertix/core/vector3d.h"

namespace vertix::core {

// Four-component counterpart of vector3d, with the same by-value arithmetic and in-place compound
// operators. Here w is an ordinary fourth component in every operation, so sums, products and
// lengths include it.
template <class T>
struct vector4d {
    T x{};
    T y{};
    T z{};
    T w{};

    constexpr vector4d() = default;
    constexpr vector4d(T nx, T ny, T nz, T nw) : x(nx), y(ny), z(nz), w(nw) {}
    constexpr vector4d(const vector3d<T>& v, T nw) : x(v.x), y(v.y), z(v.z), w(nw) {}

    constexpr vector4d operator-() const { return {-x, -y, -z, -w}; }
    constexpr vector4d operator+(const vector4d& o) const {
        return {x + o.x, y + o.y, z + o.z, w + o.w};
    }
    constexpr vector4d operator-(const vector4d& o) const {
        return {x - o.x, y - o.y, z - o.z, w - o.w};
    }
    constexpr vector4d operator*(const vector4d& o) const {
        return {x * o.x, y * o.y, z * o.z, w * o.w};
    }
    constexpr vector4d operator*(T s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr vector4d operator/(T s) const { return {x / s, y / s, z / s, w / s}; }
    // The right side is fully computed into a temporary before the assignment, so passing the
    // vector itself as the operand works.
    constexpr vector4d& operator+=(const vector4d& o) { return *this = *this + o; }
    constexpr vector4d& operator-=(const vector4d& o) { return *this = *this - o; }
    constexpr vector4d& operator*=(T s) { return *this = *this * s; }
    constexpr bool operator==(const vector4d&) const = default;

    constexpr T dotProduct(const vector4d& o) const {
        return x * o.x + y * o.y + z * o.z + w * o.w;
    }
    // Includes w: (0,3,4,1) gives 0 + 9 + 16 + 1 = 26, not 25.
    constexpr T getLengthSQ() const { return dotProduct(*this); }
    T getLength() const { return static_cast<T>(std::sqrt(static_cast<double>(getLengthSQ()))); }
    // Drops w without dividing by it: (2,4,6,2) gives (2,4,6). A caller that needs the projected
    // point must divide by w itself.
    constexpr vector3d<T> getXYZ() const { return {x, y, z}; }
};

using vector4df = vector4d<float>;
using vector4di = vector4d<int>;

// Holds the layout to four packed 4-byte values, without padding.
static_assert(sizeof(vector4df) == 16 && sizeof(vector4di) == 16);

}  // namespace vertix::core
