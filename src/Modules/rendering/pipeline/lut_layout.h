// How the colour look-up table the final compose samples is laid out, shared
// by the light manager, the tool that writes the day-time tables and the
// compose shader: 32 slices of blue side by side, each 16 texels of red
// across and 16 of green down, so 512 × 16 texels of RGB.
#pragma once

#include <cstdint>

namespace lut {

constexpr uint32_t kWidth = 512;
constexpr uint32_t kHeight = 16;
constexpr uint32_t kSliceWidth = 16;
constexpr uint32_t kSlices = kWidth / kSliceWidth;

// The colour the neutral table holds at texel (x, y), in 0..255 per channel.
inline void IdentityTexel(uint32_t x, uint32_t y, uint8_t rgb[3]) {
    const uint32_t red = x % kSliceWidth;
    const uint32_t blue = x / kSliceWidth;
    rgb[0] = static_cast<uint8_t>(red * 255u / (kSliceWidth - 1));
    rgb[1] = static_cast<uint8_t>(y * 255u / (kHeight - 1));
    rgb[2] = static_cast<uint8_t>(blue * 255u / (kSlices - 1));
}

}  // namespace lut
