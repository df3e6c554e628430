// Points and rectangles of the stand-in OS's screens and views, in points
// (a point is `scale` pixels on a screen).
#pragma once

namespace platform {

struct Size {
    float width = 0.0f;
    float height = 0.0f;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    Size GetSize() const { return Size{width, height}; }
    bool Contains(float px, float py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

}  // namespace platform
