// A plain RGBA picture and its PNG file, for screenshots of what a view presented.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows from the top, 4 bytes a pixel

    bool Empty() const { return width <= 0 || height <= 0; }
    // The pixel at (x, y) from the top left as 0xAABBGGRR, 0 outside the picture.
    uint32_t Pixel(int x, int y) const;
};

// Sets every pixel's alpha to 255, the colours as they are. A presented
// frame's alpha is whatever the last blend left there (a fade lowers it),
// while the screen shows the colours opaque: a picture of the screen must
// not carry it, or a viewer shows it washed out over its background.
void MakeOpaque(Image& image);

// Writes an 8-bit RGBA PNG; false (and no file left behind) on failure.
bool WritePng(const std::string& path, const Image& image);

// Encodes an 8-bit RGBA PNG in memory, with libpng's default compression or,
// `fast`, its quickest; false for an empty picture or a failed encoding.
bool EncodePng(const Image& image, std::vector<uint8_t>& bytes, bool fast = false);

// Reads an 8-bit RGB or RGBA PNG back (other kinds are converted); false on a
// file that is not a readable PNG.
bool ReadPng(const std::string& path, Image& image);

}  // namespace platform
