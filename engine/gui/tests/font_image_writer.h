// Writes small bitmap-font images for tests: character cells side by side in
// bands stacked top to bottom, each marked by an upper-left and a lower-right corner pixel, the
// three colour samples in the first pixels of the top row. Glyphs are given
// as rows of '#' (ink) and '.' (background).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/video/image.h"
#include "vertix/video/pixel_format.h"

namespace vertix::test {

// R8G8B8A8 values as 32-bit little-endian words (0xAABBGGRR).
inline constexpr uint32_t kFontUpperLeft = 0xFF0000FFu;   // red
inline constexpr uint32_t kFontLowerRight = 0xFFFF0000u;  // blue
inline constexpr uint32_t kFontBackground = 0xFF00FF00u;  // green
inline constexpr uint32_t kFontInk = 0xFFFFFFFFu;

struct SFontImageSpec {
    // Cell size; each cell's rectangle is width × height, the glyph drawn
    // from its second row on (the first holds the upper-left marker).
    uint32_t cellWidth = 4;
    uint32_t cellHeight = 6;
    // Cells for the characters first .. last (first must be 32 for the
    // cell order to give the codes).
    uint32_t first = 32;
    uint32_t last = 90;
    // Glyphs by character; missing printable ones get a hollow box.
    std::map<wchar_t, std::vector<std::string>> glyphs;
    // Extra upper-left or lower-right markers, for broken images: pixel
    // positions (x, y) after the band.
    uint32_t extraUpperLeft = 0;
    uint32_t extraLowerRight = 0;
    // Cells per band; 0 puts every cell in one band.
    uint32_t cellsPerBand = 0;
    // The pixel format of the written image (drawn as R8G8B8A8, then
    // converted: EPF_R5G5B5A1, EPF_A1R5G5B5 and EPF_R5G6B5 give 16-bit ones).
    video::E_PIXEL_FORMAT format = video::EPF_R8G8B8A8;
    // Pixel 0's upper-left marker written fully transparent, the other
    // markers staying opaque.
    bool transparentFirstMarker = false;
};

// A band is one pixel higher than a cell (the lower-right markers sit below
// it) and leaves a column between cells; the extra markers follow the last
// band's cells.
inline Ref<video::CImage> writeFontImage(const SFontImageSpec& spec) {
    const uint32_t cells = spec.last - spec.first + 1;
    const uint32_t perBand =
        spec.cellsPerBand == 0 || spec.cellsPerBand > cells ? cells : spec.cellsPerBand;
    const uint32_t bands = (cells + perBand - 1) / perBand;
    const uint32_t inLastBand = cells - (bands - 1) * perBand;
    const uint32_t step = spec.cellWidth + 1;
    const uint32_t bandHeight = spec.cellHeight + 1;
    const uint32_t tail = inLastBand * step + 2 * (spec.extraUpperLeft + spec.extraLowerRight);
    const uint32_t width = (tail > perBand * step ? tail : perBand * step) + 1;
    const uint32_t height = bands * bandHeight;
    Ref<video::CImage> image(
        new video::CImage(video::EPF_R8G8B8A8, core::dimension2d<uint32_t>(width, height)));
    auto* pixels = reinterpret_cast<uint32_t*>(image->getData());
    const uint32_t pitch = image->getPitch() / 4;
    for (uint32_t i = 0; i < pitch * height; ++i) {
        pixels[i] = kFontBackground;
    }
    for (uint32_t k = 0; k < cells; ++k) {
        const uint32_t origin = (k % perBand) * step + (k / perBand) * bandHeight * pitch;
        const wchar_t c = static_cast<wchar_t>(spec.first + k);
        auto found = spec.glyphs.find(c);
        for (uint32_t y = 1; y < spec.cellHeight; ++y) {
            for (uint32_t x = 0; x + 1 < spec.cellWidth; ++x) {
                bool ink = false;
                if (found != spec.glyphs.end()) {
                    const std::vector<std::string>& rows = found->second;
                    ink = y - 1 < rows.size() && x < rows[y - 1].size() && rows[y - 1][x] == '#';
                } else if (c != L' ') {
                    ink = y == 1 || y + 1 == spec.cellHeight || x == 0 || x + 2 == spec.cellWidth;
                }
                if (ink) {
                    pixels[y * pitch + origin + x] = kFontInk;
                }
            }
        }
        pixels[origin] = kFontUpperLeft;
        pixels[spec.cellHeight * pitch + origin + spec.cellWidth] = kFontLowerRight;
    }
    // The first cell's top row holds the other two samples.
    pixels[1] = kFontLowerRight;
    pixels[2] = kFontBackground;
    if (spec.transparentFirstMarker) {
        pixels[0] = kFontUpperLeft & 0x00FFFFFFu;
    }
    uint32_t x = (bands - 1) * bandHeight * pitch + inLastBand * step;
    for (uint32_t i = 0; i < spec.extraUpperLeft; ++i, x += 2) {
        pixels[x] = kFontUpperLeft;
    }
    for (uint32_t i = 0; i < spec.extraLowerRight; ++i, x += 2) {
        pixels[spec.cellHeight * pitch + x] = kFontLowerRight;
    }
    if (spec.format != video::EPF_R8G8B8A8) {
        return Ref<video::CImage>(new video::CImage(spec.format, image.get()));
    }
    return image;
}

}  // namespace vertix::test
