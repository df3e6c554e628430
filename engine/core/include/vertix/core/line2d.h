// Line segment in the plane, from start to end. The default runs from (0, 0)
// to (1, 1).
#pragma once

#include "vertix/core/vector2d.h"

namespace vertix::core {

template <class T>
struct line2d {
    vector2d<T> start{T(0), T(0)};
    vector2d<T> end{T(1), T(1)};

    constexpr line2d() = default;
    constexpr line2d(const vector2d<T>& s, const vector2d<T>& e) : start(s), end(e) {}
    constexpr line2d(T xa, T ya, T xb, T yb) : start(xa, ya), end(xb, yb) {}

    constexpr bool operator==(const line2d&) const = default;

    constexpr vector2d<T> getVector() const { return end - start; }
    constexpr vector2d<T> getMiddle() const { return (start + end) / T(2); }
    T getLength() const { return getVector().getLength(); }
};

static_assert(sizeof(line2d<float>) == 16);

}  // namespace vertix::core
