// Triangle of three points in space.
#pragma once

#include "vertix/core/plane3d.h"
#include "vertix/core/vector3d.h"

namespace vertix::core {

template <class T>
struct triangle3d {
    vector3d<T> pointA;
    vector3d<T> pointB;
    vector3d<T> pointC;

    constexpr triangle3d() = default;
    constexpr triangle3d(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
        : pointA(a), pointB(b), pointC(c) {}

    constexpr bool operator==(const triangle3d&) const = default;

    // (B − A) × (C − A), not normalised; its length is twice the area.
    constexpr vector3d<T> getNormal() const {
        return (pointB - pointA).crossProduct(pointC - pointA);
    }

    // The triangle's plane: the unit normal (left zero for a degenerate
    // triangle) and d = −(normal · A).
    plane3d<T> getPlane() const {
        vector3d<T> n = getNormal();
        n.normalize();
        return {n, -n.dotProduct(pointA)};
    }
};

using triangle3df = triangle3d<float>;

static_assert(sizeof(triangle3d<float>) == 36);

}  // namespace vertix::core
