// Plane (normal x, y, z, distance d): the points p with normal · p + d = 0.
// The default plane has normal (0, 1, 0) through the origin, with d = −0.0
// as the engine has always written it.
#pragma once

#include "vertix/core/vector3d.h"

namespace vertix::core {

template <class T>
struct plane3d {
    vector3d<T> normal{T(0), T(1), T(0)};
    T d = -T(0);

    constexpr plane3d() = default;
    constexpr plane3d(const vector3d<T>& n, T dist) : normal(n), d(dist) {}
    constexpr plane3d(T nx, T ny, T nz, T dist) : normal(nx, ny, nz), d(dist) {}
    // The plane with this normal through the point.
    constexpr plane3d(const vector3d<T>& point, const vector3d<T>& n)
        : normal(n), d(-point.dotProduct(n)) {}

    constexpr bool operator==(const plane3d&) const = default;

    constexpr T getDistanceTo(const vector3d<T>& p) const { return normal.dotProduct(p) + d; }
    constexpr vector3d<T> getMemberPoint() const { return normal * -d; }
};

using plane3df = plane3d<float>;

static_assert(sizeof(plane3d<float>) == 16);

}  // namespace vertix::core
