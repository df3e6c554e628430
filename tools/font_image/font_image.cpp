// Writes a bitmap-font image for the engine's GUI font from a TrueType font:
// the printable ASCII characters 32 to 126, each in a cell of one band,
// marked by an upper-left and a lower-right corner pixel, with the three
// marker colours sampled from the first pixels of the top row (the layout
// CGUIFont::loadTexture scans). Glyphs are white, their coverage kept as
// alpha.
//
//   font_image FONT.ttf PIXELS OUT.png
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/image.h"

namespace {

// R, G, B, A bytes of the three marker colours.
constexpr uint8_t kUpperLeft[4] = {255, 0, 0, 255};
constexpr uint8_t kLowerRight[4] = {0, 0, 255, 255};
constexpr uint8_t kBackground[4] = {0, 255, 0, 255};
constexpr int kFirst = 32;
constexpr int kLast = 126;

void put(platform::Image& image, int x, int y, const uint8_t rgba[4]) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return;
    }
    std::memcpy(&image.rgba[(static_cast<size_t>(y) * image.width + x) * 4], rgba, 4);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: font_image FONT.ttf PIXELS OUT.png\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long pixels = std::strtol(argv[2], &end, 10);
    if (errno != 0 || *end != '\0' || pixels < 6 || pixels > 64) {
        std::fprintf(stderr, "font_image: PIXELS must be 6 to 64\n");
        return 2;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) {
        std::fprintf(stderr, "font_image: cannot read %s\n", argv[1]);
        return 1;
    }
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
    int advance = 0;
    for (int c = kFirst; c <= kLast; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) == 0) {
            const int a = static_cast<int>(face->glyph->advance.x >> 6);
            advance = a > advance ? a : advance;
        }
    }
    // A cell holds a glyph below its marker row and right of nothing; the
    // lower-right marker sits one past the cell, so cells leave a column.
    const int cellWidth = advance + 1;
    const int cellHeight = ascender + descender + 1;
    const int step = cellWidth + 1;
    const int cells = kLast - kFirst + 1;
    platform::Image image;
    image.width = cells * step + 1;
    image.height = cellHeight + 1;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            put(image, x, y, kBackground);
        }
    }
    for (int k = 0; k < cells; ++k) {
        const int x0 = k * step;
        if (FT_Load_Char(face, static_cast<FT_ULong>(kFirst + k), FT_LOAD_RENDER) == 0) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const int left = face->glyph->bitmap_left;
            const int top = 1 + ascender - face->glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    const uint8_t coverage = bitmap.buffer[row * bitmap.pitch + column];
                    const int x = x0 + left + static_cast<int>(column);
                    const int y = top + static_cast<int>(row);
                    // Ink stays inside the cell, clear of its marker row.
                    if (coverage == 0 || x < x0 || x >= x0 + cellWidth - 1 || y < 1 ||
                        y >= cellHeight) {
                        continue;
                    }
                    const uint8_t ink[4] = {255, 255, 255, coverage};
                    put(image, x, y, ink);
                }
            }
        }
        put(image, x0, 0, kUpperLeft);
        put(image, x0 + cellWidth, cellHeight, kLowerRight);
    }
    put(image, 1, 0, kLowerRight);
    put(image, 2, 0, kBackground);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!platform::WritePng(argv[3], image)) {
        std::fprintf(stderr, "font_image: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
