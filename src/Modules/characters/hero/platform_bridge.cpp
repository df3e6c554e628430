#include "platform_bridge.h"

#include <algorithm>
#include <cmath>

#include "platform/screen.h"

void GetScreenSizeLandscape(int32_t& larger, int32_t& smaller) {
    const platform::Screen& screen = platform::Screen::Main();
    const platform::Rect bounds = screen.Bounds();
    // Points times scale, both range-checked by the screen, stay far below
    // the int range.
    const auto width = static_cast<int32_t>(std::lround(bounds.width * screen.Scale()));
    const auto height = static_cast<int32_t>(std::lround(bounds.height * screen.Scale()));
    larger = std::max(width, height);
    smaller = std::min(width, height);
}
