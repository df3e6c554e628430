// Writes the demo's particle sprites and UI pictures as PNG files, from a
// text source with one picture per line:
//
//   NAME.png SIZE
//   NAME.png panel WIDTH HEIGHT RRGGBBAA LABEL...
//
// A sprite is a white SIZE x SIZE soft dot: its alpha falls from 255 at the
// centre as (1 - r / R)^2, R being half the size, to 0 at the edge. A panel
// is a WIDTH x HEIGHT fill of the colour with the rest of the line as a
// white label centred on it, drawn by FreeType from the font given with
// --font (a label needs one). Blank lines and lines starting with '#' are
// skipped.
//
//   sprite_writer SOURCE.txt OUTDIR [--font FONT.ttf]
//
// Exit status 0 on success, 1 on a bad line or a file that cannot be
// written, 2 on usage.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "vertix/io/write_file.h"
#include "vertix/video/image.h"
#include "vertix/video/image_writer.h"
#include "vertix/video/pixel_format.h"

namespace {

using namespace vertix;

constexpr int kMaxSize = 1024;

bool WriteSoftDot(const std::string& path, int size) {
    Ref<video::CImage> image(new video::CImage(
        video::EPF_R8G8B8A8, core::dimension2d<uint32_t>(uint32_t(size), uint32_t(size))));
    const float radius = float(size) * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float r = std::hypot(float(x) + 0.5f - radius, float(y) + 0.5f - radius);
            const float fall = std::max(0.0f, 1.0f - r / radius);
            const float alpha = std::clamp(255.0f * fall * fall + 0.5f, 0.0f, 255.0f);
            image->setPixel(uint32_t(x), uint32_t(y),
                            video::SColor(255, 255, 255, static_cast<uint32_t>(alpha)));
        }
    }
    Ref<io::IWriteFile> out = io::createWriteFile(path.c_str(), false, false);
    const bool written = out && video::writeImageToFile(out.get(), image.get(), 0);
    if (out) {
        out->close();
    }
    return written;
}

bool WriteImage(const std::string& path, video::CImage* image) {
    Ref<io::IWriteFile> out = io::createWriteFile(path.c_str(), false, false);
    const bool written = out && video::writeImageToFile(out.get(), image, 0);
    if (out) {
        out->close();
    }
    return written;
}

// The label's glyphs blended in white over the fill, the line centred on
// the picture at a third of its height (never more than 48 pixels).
bool DrawLabel(video::CImage* image, int width, int height, const std::string& label,
               const char* fontPath) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return false;
    }
    bool ok = FT_New_Face(library, fontPath, 0, &face) == 0;
    const int pixels = std::clamp(height / 3, 4, 48);
    ok = ok && FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) == 0;
    // First the advance of the whole line, then the glyphs.
    int64_t advance = 0;
    for (size_t i = 0; ok && i < label.size(); ++i) {
        ok = FT_Load_Char(face, static_cast<unsigned char>(label[i]), FT_LOAD_DEFAULT) == 0;
        advance += ok ? face->glyph->advance.x >> 6 : 0;
    }
    int64_t penX = (width - advance) / 2;
    const int64_t baseline = height / 2 + pixels / 3;
    for (size_t i = 0; ok && i < label.size(); ++i) {
        ok = FT_Load_Char(face, static_cast<unsigned char>(label[i]), FT_LOAD_RENDER) == 0;
        if (!ok) {
            break;
        }
        const FT_GlyphSlot glyph = face->glyph;
        for (unsigned row = 0; row < glyph->bitmap.rows; ++row) {
            for (unsigned col = 0; col < glyph->bitmap.width; ++col) {
                const int64_t x = penX + glyph->bitmap_left + col;
                const int64_t y = baseline - glyph->bitmap_top + row;
                if (x < 0 || y < 0 || x >= width || y >= height) {
                    continue;
                }
                const uint32_t cover =
                    glyph->bitmap.buffer[int64_t(row) * glyph->bitmap.pitch + col];
                const video::SColor under = image->getPixel(uint32_t(x), uint32_t(y));
                const auto mix = [cover](uint32_t from) {
                    return (from * (255 - cover) + 255 * cover + 127) / 255;
                };
                image->setPixel(uint32_t(x), uint32_t(y),
                                video::SColor(mix(under.getRed()), mix(under.getGreen()),
                                              mix(under.getBlue()), mix(under.getAlpha())));
            }
        }
        penX += glyph->advance.x >> 6;
    }
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}

bool WritePanel(const std::string& path, int width, int height, uint32_t rgba,
                const std::string& label, const char* fontPath) {
    Ref<video::CImage> image(new video::CImage(
        video::EPF_R8G8B8A8, core::dimension2d<uint32_t>(uint32_t(width), uint32_t(height))));
    const video::SColor fill(rgba >> 24, (rgba >> 16) & 0xffu, (rgba >> 8) & 0xffu, rgba & 0xffu);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image->setPixel(uint32_t(x), uint32_t(y), fill);
        }
    }
    if (!label.empty() &&
        (fontPath == nullptr || !DrawLabel(image.get(), width, height, label, fontPath))) {
        std::fprintf(stderr, "sprite_writer: %s: cannot draw its label with %s\n", path.c_str(),
                     fontPath != nullptr ? fontPath : "no font (--font)");
        return false;
    }
    return WriteImage(path, image.get());
}

}  // namespace

int main(int argc, char** argv) {
    const char* fontPath = nullptr;
    if (argc == 5 && std::strcmp(argv[3], "--font") == 0) {
        fontPath = argv[4];
    } else if (argc != 3) {
        std::fprintf(stderr, "usage: sprite_writer SOURCE.txt OUTDIR [--font FONT.ttf]\n");
        return 2;
    }
    FILE* source = std::fopen(argv[1], "r");
    if (source == nullptr) {
        std::fprintf(stderr, "sprite_writer: cannot open %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    char line[512];
    int number = 0;
    while (status == 0 && std::fgets(line, sizeof line, source) != nullptr) {
        ++number;
        const char* start = line + std::strspn(line, " \t");
        if (*start == '#' || *start == '\n' || *start == '\r' || *start == '\0') {
            continue;
        }
        char name[256];
        int size = 0;
        int width = 0;
        int height = 0;
        unsigned rgba = 0;
        int labelAt = 0;
        if (std::sscanf(start, "%255s panel %d %d %8x %n", name, &width, &height, &rgba,
                        &labelAt) == 4) {
            std::string label = start + labelAt;
            while (!label.empty() && (label.back() == '\n' || label.back() == '\r' ||
                                      label.back() == ' ' || label.back() == '\t')) {
                label.pop_back();
            }
            if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize ||
                std::strchr(name, '/') != nullptr) {
                std::fprintf(stderr,
                             "sprite_writer: %s:%d: expected NAME.png panel WIDTH HEIGHT "
                             "RRGGBBAA LABEL (sizes 1..%d)\n",
                             argv[1], number, kMaxSize);
                status = 1;
            } else if (!WritePanel(std::string(argv[2]) + "/" + name, width, height, rgba, label,
                                   fontPath)) {
                std::fprintf(stderr, "sprite_writer: cannot write %s/%s\n", argv[2], name);
                status = 1;
            }
            continue;
        }
        if (std::sscanf(start, "%255s %d", name, &size) != 2 || size < 1 || size > kMaxSize ||
            std::strchr(name, '/') != nullptr) {
            std::fprintf(stderr, "sprite_writer: %s:%d: expected NAME.png SIZE (1..%d)\n", argv[1],
                         number, kMaxSize);
            status = 1;
        } else if (!WriteSoftDot(std::string(argv[2]) + "/" + name, size)) {
            std::fprintf(stderr, "sprite_writer: cannot write %s/%s\n", argv[2], name);
            status = 1;
        }
    }
    std::fclose(source);
    return status;
}
