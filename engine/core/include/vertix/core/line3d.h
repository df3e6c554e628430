// Line segment in space, from start to end. The default runs from (0, 0, 0)
// to (1, 1, 1).
#pragma once

#include "vertix/core/vector3d.h"

namespace vertix::core {

// Stores only the two endpoints and derives the rest on each call, with both lengths measured on
// the vector from getVector, so an endpoint can be changed without updating anything else.
template <class T>
struct line3d {
    vector3d<T> start{T(0), T(0), T(0)};
    vector3d<T> end{T(1), T(1), T(1)};

    constexpr line3d() = default;
    constexpr line3d(const vector3d<T>& s, const vector3d<T>& e) : start(s), end(e) {}
    constexpr line3d(T xa, T ya, T za, T xb, T yb, T zb) : start(xa, ya, za), end(xb, yb, zb) {}

    constexpr bool operator==(const line3d&) const = default;

    constexpr vector3d<T> getVector() const { return end - start; }
    // The endpoints are summed before halving, so each coordinate's sum must fit in T.
    constexpr vector3d<T> getMiddle() const { return (start + end) / T(2); }
    T getLength() const { return getVector().getLength(); }
    constexpr T getLengthSQ() const { return getVector().getLengthSQ(); }
};

// Two points of three 4-byte floats make 24 bytes; padding or an added field stops the build.
static_assert(sizeof(line3d<float>) == 24);

}  // namespace vertix::core
