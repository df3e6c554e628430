// Writes a ".fnt" bitmap font from a readable source: the glyphs of a range
// of code points of a TrueType font (Debian's fonts-dejavu-core), rendered
// by FreeType into cells of one size. Glyphs are white; their coverage is
// the alpha byte.
//
//   fnt_compile SOURCE.txt OUT.fnt
//   fnt_compile --malformed KIND OUT.fnt     (a damaged file for the tests)
//
// The source holds one "key value" pair a line ("#" starts a comment):
//   face DejaVuSans.ttf   the font file; a bare name is looked up in
//                         /usr/share/fonts/truetype/dejavu
//   pixels 16             the rendering size, also the design size
//   first 32              the first code point
//   count 95              how many code points
//   spacing 0             the advance base, added to every advance
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kqtools/fnt_writer.h"

namespace {

struct Source {
    std::string face;
    int pixels = 16;
    long first = 32;
    long count = 95;
    int spacing = 0;
};

bool readSource(const char* path, Source& source) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        std::fprintf(stderr, "fnt_compile: cannot open %s\n", path);
        return false;
    }
    char line[512];
    int number = 0;
    bool ok = true;
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        ++number;
        char key[64];
        char value[400];
        if (line[0] == '#' || std::sscanf(line, "%63s %399s", key, value) != 2) {
            continue;
        }
        if (std::strcmp(key, "face") == 0) {
            source.face = value;
        } else if (std::strcmp(key, "pixels") == 0) {
            source.pixels = std::atoi(value);
        } else if (std::strcmp(key, "first") == 0) {
            source.first = std::atol(value);
        } else if (std::strcmp(key, "count") == 0) {
            source.count = std::atol(value);
        } else if (std::strcmp(key, "spacing") == 0) {
            source.spacing = std::atoi(value);
        } else {
            std::fprintf(stderr, "fnt_compile: %s:%d: unknown key '%s'\n", path, number, key);
            ok = false;
        }
    }
    std::fclose(file);
    if (source.face.empty() || source.pixels < 4 || source.pixels > 256 || source.first < 0 ||
        source.count < 1 || source.count > 4096) {
        std::fprintf(stderr, "fnt_compile: %s needs a face, 4..256 pixels and 1..4096 glyphs\n",
                     path);
        ok = false;
    }
    return ok;
}

bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "fnt_compile: cannot write %s\n", path);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

int compile(const Source& source, const char* outPath) {
    std::string facePath = source.face;
    if (facePath.find('/') == std::string::npos) {
        facePath = "/usr/share/fonts/truetype/dejavu/" + facePath;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, facePath.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(source.pixels)) != 0) {
        std::fprintf(stderr, "fnt_compile: cannot load %s\n", facePath.c_str());
        return 1;
    }
    const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descender = static_cast<int>(face->size->metrics.descender >> 6);  // negative
    const int height = ascender - descender;

    // First pass: the cell width is the widest advance or ink extent.
    struct Rendered {
        int left = 0, top = 0, width = 0, rows = 0, advance = 0;
        std::vector<uint8_t> coverage;
    };
    std::vector<Rendered> rendered(static_cast<size_t>(source.count));
    int cellWidth = 1;
    for (long i = 0; i < source.count; ++i) {
        Rendered& r = rendered[static_cast<size_t>(i)];
        if (FT_Load_Char(face, static_cast<FT_ULong>(source.first + i), FT_LOAD_RENDER) != 0) {
            continue;
        }
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        r.left = std::max(0, face->glyph->bitmap_left);
        r.top = face->glyph->bitmap_top;
        r.width = static_cast<int>(bitmap.width);
        r.rows = static_cast<int>(bitmap.rows);
        r.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
        for (int y = 0; y < r.rows; ++y) {
            const uint8_t* row = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
            r.coverage.insert(r.coverage.end(), row, row + r.width);
        }
        cellWidth = std::max({cellWidth, r.advance, r.left + r.width});
    }

    kqtools::FntFont font;
    font.cellWidth = static_cast<uint32_t>(cellWidth);
    font.cellHeight = static_cast<uint32_t>(height);
    font.verticalOffset = ascender;
    font.designSize = static_cast<uint32_t>(source.pixels);
    font.advanceBase = source.spacing;
    font.firstCode = static_cast<uint32_t>(source.first);
    for (const Rendered& r : rendered) {
        kqtools::FntGlyph glyph;
        glyph.pixels.assign(static_cast<size_t>(cellWidth) * height, 0);
        int inkLeft = cellWidth;
        for (int y = 0; y < r.rows; ++y) {
            const int cy = ascender - r.top + y;
            for (int x = 0; x < r.width; ++x) {
                const int cx = r.left + x;
                const uint8_t a = r.coverage[static_cast<size_t>(y) * r.width + x];
                if (a == 0 || cx >= cellWidth || cy < 0 || cy >= height) {
                    continue;
                }
                glyph.pixels[static_cast<size_t>(cy) * cellWidth + cx] =
                    (static_cast<uint32_t>(a) << 24) | 0xFFFFFFu;
                inkLeft = std::min(inkLeft, cx);
            }
        }
        // Left is the first inked column; right is set so that the
        // reader's advance, right - left + 1 plus the spacing, is the
        // font's own advance.
        glyph.left = static_cast<int16_t>(inkLeft == cellWidth ? 0 : inkLeft);
        glyph.right = static_cast<int16_t>(glyph.left + r.advance - 1);
        font.glyphs.push_back(std::move(glyph));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return writeFile(outPath, kqtools::writeFnt(font)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--malformed") == 0) {
        std::vector<uint8_t> bytes;
        if (!kqtools::malformedFnt(argv[2], bytes)) {
            std::fprintf(stderr, "fnt_compile: unknown malformed kind '%s'\n", argv[2]);
            return 2;
        }
        return writeFile(argv[3], bytes) ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: fnt_compile SOURCE.txt OUT.fnt\n"
                     "       fnt_compile --malformed KIND OUT.fnt\n");
        return 2;
    }
    Source source;
    if (!readSource(argv[1], source)) {
        return 1;
    }
    return compile(source, argv[2]);
}
