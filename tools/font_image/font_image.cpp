// Writes a bitmap-font image for the engine's GUI font from a TrueType font:
// the printable ASCII characters 32 to 126, each in a cell of one band,
// marked by an upper-left and a lower-right corner pixel, with the three
// marker colours sampled from the first pixels of the top row (the layout
// CGUIFont::loadTexture scans). Glyphs are white, their coverage kept as
// alpha.
//
//   font_image FONT.ttf PIXELS OUT.png
//
// With --builtin it writes the engine's built-in font instead: a 128 x 128
// BMP of 4 bits per pixel and five palette colours (background, upper-left
// marker, lower-right marker, ink, half ink), 16 x 16 cells of 8 x 8 pixels
// with the markers at (8c, 8r) and (8c + 7, 8r + 7). Cells 0 to 94 hold the
// codes 32 to 126 from the TrueType font, cells 225 to 246 the skin's icons
// from an icon file (its syntax in content/engine/gui/builtin_icons.txt).
//
//   font_image --builtin FONT.ttf ICONS.txt OUT.bmp
//
// With --xml it writes an XML font description and its atlas: OUT.xml holds
// a "font" element of type "bitmap" with one "Texture" (index 0, the atlas
// by its base name) and one "c" per character with its rectangle in the
// atlas (r="left,top,right,bottom", right and bottom exclusive, the width
// the character's advance); the atlas OUT.png, beside it, a square power
// of two, has the codes 32 to 126 in 16 columns of cells one line high, white ink whose coverage is
// its alpha on a clear background.
//
//   font_image --xml FONT.ttf PIXELS OUT.xml
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kqtools/xml_text.h"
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

// Palette indexes of the built-in image.
enum : uint8_t {
    kBuiltInBackground,
    kBuiltInUpperLeft,
    kBuiltInLowerRight,
    kBuiltInInk,
    kBuiltInHalf
};
constexpr int kBuiltInSize = 128;
constexpr int kBuiltInCell = 8;

void putLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Draws a glyph's coverage into a cell, clear of its markers: seven columns
// from the cell's left edge, six rows below its marker row. The glyphs are
// rendered at 7 pixels and stand on the fifth of those rows: capitals fit
// whole, and descenders keep the sixth.
constexpr int kBuiltInGlyphPixels = 7;
void drawBuiltInGlyph(std::vector<uint8_t>& pixels, int cell, FT_Face face) {
    const int x0 = (cell % 16) * kBuiltInCell;
    const int y0 = (cell / 16) * kBuiltInCell;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int baseline = y0 + 6;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const uint8_t coverage = bitmap.buffer[row * bitmap.pitch + column];
            const int x = x0 + face->glyph->bitmap_left + static_cast<int>(column);
            const int y = baseline - face->glyph->bitmap_top + static_cast<int>(row);
            if (x < x0 || x > x0 + 6 || y < y0 + 1 || y > y0 + 6 || coverage < 64) {
                continue;
            }
            pixels[static_cast<size_t>(y) * kBuiltInSize + x] =
                coverage >= 160 ? kBuiltInInk : kBuiltInHalf;
        }
    }
}

bool readBuiltInIcons(const char* path, std::vector<uint8_t>& pixels) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "font_image: cannot read %s\n", path);
        return false;
    }
    std::string line;
    int cell = -1;
    int row = 0;
    int icons = 0;
    while (std::getline(in, line)) {
        if (line.empty() || (line[0] == '#' && line.size() != 7)) {
            continue;
        }
        if (line.rfind("icon ", 0) == 0) {
            cell = std::atoi(line.c_str() + 5);
            row = 0;
            if (cell < 95 || cell > 255) {
                std::fprintf(stderr, "font_image: icon cell %d is no free cell\n", cell);
                return false;
            }
            ++icons;
            continue;
        }
        if (cell < 0 || row >= 6 || line.size() != 7) {
            std::fprintf(stderr, "font_image: bad icon row \"%s\"\n", line.c_str());
            return false;
        }
        const int x0 = (cell % 16) * kBuiltInCell;
        const int y = (cell / 16) * kBuiltInCell + 1 + row;
        for (int i = 0; i < 7; ++i) {
            const uint8_t value = line[i] == '#'   ? kBuiltInInk
                                  : line[i] == '+' ? kBuiltInHalf
                                                   : kBuiltInBackground;
            pixels[static_cast<size_t>(y) * kBuiltInSize + x0 + i] = value;
        }
        ++row;
    }
    return icons > 0;
}

int writeBuiltIn(const char* fontPath, const char* iconPath, const char* outPath) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kBuiltInSize) * kBuiltInSize,
                                kBuiltInBackground);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontPath, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, kBuiltInGlyphPixels) != 0) {
        std::fprintf(stderr, "font_image: cannot read %s\n", fontPath);
        return 1;
    }
    for (int c = 32; c <= 126; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) == 0) {
            drawBuiltInGlyph(pixels, c - 32, face);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!readBuiltInIcons(iconPath, pixels)) {
        return 1;
    }
    for (int cell = 0; cell < 256; ++cell) {
        const int x0 = (cell % 16) * kBuiltInCell;
        const int y0 = (cell / 16) * kBuiltInCell;
        pixels[static_cast<size_t>(y0) * kBuiltInSize + x0] = kBuiltInUpperLeft;
        pixels[static_cast<size_t>(y0 + 7) * kBuiltInSize + x0 + 7] = kBuiltInLowerRight;
    }
    // The colour samples: pixel 0 is the first upper-left marker already.
    pixels[1] = kBuiltInLowerRight;
    pixels[2] = kBuiltInBackground;

    // Five colours that stay distinct in 5 bits a channel.
    const uint8_t palette[5][3] = {
        {0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}, {128, 128, 128}};
    const uint32_t rowBytes = kBuiltInSize / 2;
    const uint32_t dataOffset = 14 + 40 + 5 * 4;
    const uint32_t fileSize = dataOffset + rowBytes * kBuiltInSize;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    putLittle(out, fileSize, 4);
    putLittle(out, 0, 4);
    putLittle(out, dataOffset, 4);
    putLittle(out, 40, 4);
    putLittle(out, kBuiltInSize, 4);
    putLittle(out, kBuiltInSize, 4);
    putLittle(out, 1, 2);
    putLittle(out, 4, 2);
    putLittle(out, 0, 4);
    putLittle(out, rowBytes * kBuiltInSize, 4);
    putLittle(out, 2835, 4);
    putLittle(out, 2835, 4);
    putLittle(out, 5, 4);
    putLittle(out, 5, 4);
    for (const auto& colour : palette) {
        out.push_back(colour[2]);
        out.push_back(colour[1]);
        out.push_back(colour[0]);
        out.push_back(0);
    }
    for (int y = kBuiltInSize - 1; y >= 0; --y) {
        for (int x = 0; x < kBuiltInSize; x += 2) {
            const size_t i = static_cast<size_t>(y) * kBuiltInSize + x;
            out.push_back(static_cast<uint8_t>(pixels[i] << 4 | pixels[i + 1]));
        }
    }
    FILE* file = std::fopen(outPath, "wb");
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "font_image: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

// The character as XML attribute text.
std::string xmlCharacter(int c) {
    return kqtools::XmlEscaped(std::string(1, static_cast<char>(c)));
}

int writeXml(const char* fontPath, long pixels, const std::string& xmlPath) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontPath, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) {
        std::fprintf(stderr, "font_image: cannot read %s\n", fontPath);
        return 1;
    }
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
    const int lineHeight = ascender + descender;
    int cellWidth = 1;
    for (int c = kFirst; c <= kLast; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) == 0) {
            const int a = static_cast<int>(face->glyph->advance.x >> 6);
            cellWidth = a > cellWidth ? a : cellWidth;
        }
    }
    constexpr int kColumns = 16;
    const int cells = kLast - kFirst + 1;
    platform::Image image;
    // A square power of two: every driver takes such a texture.
    const int used = std::max(kColumns * cellWidth, (cells + kColumns - 1) / kColumns * lineHeight);
    int side = 1;
    while (side < used) {
        side *= 2;
    }
    image.width = side;
    image.height = side;
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    const size_t slash = xmlPath.find_last_of('/');
    const size_t dot = xmlPath.find_last_of('.');
    const std::string stem =
        xmlPath.substr(0, dot != std::string::npos && (slash == std::string::npos || dot > slash)
                              ? dot
                              : xmlPath.size());
    const std::string pngPath = stem + ".png";
    const std::string pngName = slash == std::string::npos ? pngPath : pngPath.substr(slash + 1);
    std::string xml = "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n";
    xml += "  <Texture index=\"0\" filename=\"" + pngName + "\" hasAlpha=\"true\"/>\n";
    for (int k = 0; k < cells; ++k) {
        const int c = kFirst + k;
        const int x0 = (k % kColumns) * cellWidth;
        const int y0 = (k / kColumns) * lineHeight;
        int advance = cellWidth;
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) == 0) {
            advance = static_cast<int>(face->glyph->advance.x >> 6);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    const uint8_t coverage = bitmap.buffer[row * bitmap.pitch + column];
                    const int x = face->glyph->bitmap_left + static_cast<int>(column);
                    const int y = ascender - face->glyph->bitmap_top + static_cast<int>(row);
                    // Ink stays inside its cell.
                    if (coverage == 0 || x < 0 || x >= cellWidth || y < 0 || y >= lineHeight) {
                        continue;
                    }
                    const uint8_t ink[4] = {255, 255, 255, coverage};
                    put(image, x0 + x, y0 + y, ink);
                }
            }
        }
        if (advance < 1 || advance > cellWidth) {
            advance = cellWidth;
        }
        xml += "  <c c=\"" + xmlCharacter(c) + "\" r=\"" + std::to_string(x0) + "," +
               std::to_string(y0) + "," + std::to_string(x0 + advance) + "," +
               std::to_string(y0 + lineHeight) + "\"/>\n";
    }
    xml += "</font>\n";
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!platform::WritePng(pngPath.c_str(), image)) {
        std::fprintf(stderr, "font_image: cannot write %s\n", pngPath.c_str());
        return 1;
    }
    FILE* file = std::fopen(xmlPath.c_str(), "wb");
    if (file == nullptr || std::fwrite(xml.data(), 1, xml.size(), file) != xml.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "font_image: cannot write %s\n", xmlPath.c_str());
        return 1;
    }
    return 0;
}

bool readPixels(const char* text, long& pixels) {
    char* end = nullptr;
    errno = 0;
    pixels = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || pixels < 6 || pixels > 64) {
        std::fprintf(stderr, "font_image: PIXELS must be 6 to 64\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--builtin") == 0) {
        return writeBuiltIn(argv[2], argv[3], argv[4]);
    }
    long pixels = 0;
    if (argc == 5 && std::strcmp(argv[1], "--xml") == 0) {
        return readPixels(argv[3], pixels) ? writeXml(argv[2], pixels, argv[4]) : 2;
    }
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: font_image FONT.ttf PIXELS OUT.png\n"
                     "       font_image --xml FONT.ttf PIXELS OUT.xml\n"
                     "       font_image --builtin FONT.ttf ICONS.txt OUT.bmp\n");
        return 2;
    }
    if (!readPixels(argv[2], pixels)) {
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
