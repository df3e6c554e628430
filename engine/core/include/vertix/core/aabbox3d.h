// Axis-aligned bounding box (minimum x, y, z, maximum x, y, z). A new box is
// empty: its minimum is +FLT_MAX and its maximum −FLT_MAX, so that the first
// added point sets both corners.
#pragma once

#include <limits>

#include "vertix/core/vector3d.h"

namespace vertix::core {

template <class T>
struct aabbox3d {
    vector3d<T> minEdge{std::numeric_limits<T>::max()};
    vector3d<T> maxEdge{std::numeric_limits<T>::lowest()};

    constexpr aabbox3d() = default;
    constexpr aabbox3d(const vector3d<T>& mn, const vector3d<T>& mx) : minEdge(mn), maxEdge(mx) {}
    constexpr explicit aabbox3d(const vector3d<T>& p) : minEdge(p), maxEdge(p) {}
    constexpr aabbox3d(T minx, T miny, T minz, T maxx, T maxy, T maxz)
        : minEdge(minx, miny, minz), maxEdge(maxx, maxy, maxz) {}

    constexpr bool operator==(const aabbox3d&) const = default;

    constexpr void reset(const vector3d<T>& p) { minEdge = maxEdge = p; }
    constexpr void reset(const aabbox3d& b) { *this = b; }
    constexpr void makeEmpty() { *this = aabbox3d(); }

    // True while the box has not received a point (minimum above maximum on any axis).
    constexpr bool isEmpty() const {
        return minEdge.x > maxEdge.x || minEdge.y > maxEdge.y || minEdge.z > maxEdge.z;
    }

    constexpr void addInternalPoint(const vector3d<T>& p) {
        if (p.x < minEdge.x)
            minEdge.x = p.x;
        if (p.y < minEdge.y)
            minEdge.y = p.y;
        if (p.z < minEdge.z)
            minEdge.z = p.z;
        if (p.x > maxEdge.x)
            maxEdge.x = p.x;
        if (p.y > maxEdge.y)
            maxEdge.y = p.y;
        if (p.z > maxEdge.z)
            maxEdge.z = p.z;
    }
    constexpr void addInternalBox(const aabbox3d& b) {
        if (b.isEmpty()) {
            return;
        }
        addInternalPoint(b.minEdge);
        addInternalPoint(b.maxEdge);
    }

    // Bounds inclusive.
    constexpr bool isPointInside(const vector3d<T>& p) const {
        return p.x >= minEdge.x && p.x <= maxEdge.x && p.y >= minEdge.y && p.y <= maxEdge.y &&
               p.z >= minEdge.z && p.z <= maxEdge.z;
    }
    constexpr bool intersectsWithBox(const aabbox3d& o) const {
        return minEdge.x <= o.maxEdge.x && minEdge.y <= o.maxEdge.y && minEdge.z <= o.maxEdge.z &&
               maxEdge.x >= o.minEdge.x && maxEdge.y >= o.minEdge.y && maxEdge.z >= o.minEdge.z;
    }

    constexpr vector3d<T> getCenter() const { return (minEdge + maxEdge) / T(2); }
    constexpr vector3d<T> getExtent() const { return maxEdge - minEdge; }
};

using aabbox3df = aabbox3d<float>;

static_assert(sizeof(aabbox3d<float>) == 24);

}  // namespace vertix::core
