// An axis-aligned rectangle given by its upper-left and lower-right corners
// (left, top, right, bottom). The lower-right corner is exclusive for the
// size: a rectangle from (0, 0) to (10, 5) is 10 wide and 5 high.
#pragma once

#include "vertix/core/dimension2d.h"
#include "vertix/core/vector2d.h"

namespace vertix::core {

template <class T>
struct rect {
    vector2d<T> upperLeftCorner;
    vector2d<T> lowerRightCorner;

    constexpr rect() = default;
    constexpr rect(T left, T top, T right, T bottom)
        : upperLeftCorner(left, top), lowerRightCorner(right, bottom) {}
    constexpr rect(const vector2d<T>& ul, const vector2d<T>& lr)
        : upperLeftCorner(ul), lowerRightCorner(lr) {}
    constexpr rect(const vector2d<T>& pos, const dimension2d<T>& size)
        : upperLeftCorner(pos), lowerRightCorner(pos.x + size.width, pos.y + size.height) {}

    constexpr bool operator==(const rect&) const = default;

    constexpr T getWidth() const { return lowerRightCorner.x - upperLeftCorner.x; }
    constexpr T getHeight() const { return lowerRightCorner.y - upperLeftCorner.y; }
    constexpr dimension2d<T> getSize() const { return {getWidth(), getHeight()}; }
    constexpr vector2d<T> getCenter() const {
        return {(upperLeftCorner.x + lowerRightCorner.x) / 2,
                (upperLeftCorner.y + lowerRightCorner.y) / 2};
    }
    constexpr bool isValid() const { return getWidth() >= 0 && getHeight() >= 0; }
    // Edges inclusive, as hit tests of the GUI expect.
    constexpr bool isPointInside(const vector2d<T>& p) const {
        return upperLeftCorner.x <= p.x && upperLeftCorner.y <= p.y && lowerRightCorner.x >= p.x &&
               lowerRightCorner.y >= p.y;
    }
    constexpr bool isRectCollided(const rect& o) const {
        return lowerRightCorner.y > o.upperLeftCorner.y &&
               upperLeftCorner.y < o.lowerRightCorner.y &&
               lowerRightCorner.x > o.upperLeftCorner.x && upperLeftCorner.x < o.lowerRightCorner.x;
    }
    constexpr rect operator+(const vector2d<T>& offset) const {
        return {upperLeftCorner + offset, lowerRightCorner + offset};
    }
};

static_assert(sizeof(rect<int>) == 16);

}  // namespace vertix::core
