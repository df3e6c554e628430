// Writes the demo's particle sprites and UI pictures as PNG files (or in
// another format the engine writes, chosen by the name's extension: the
// guide arrow's icons are TGA), from a text source with one picture per line:
//
//   NAME.png SIZE
//   NAME.png panel WIDTH HEIGHT RRGGBBAA LABEL...
//   NAME.png city WIDTH HEIGHT CITY.txt
//   NAME.png icon SIZE RRGGBBAA SHAPE...
//
// A sprite is a white SIZE x SIZE soft dot: its alpha falls from 255 at the
// centre as (1 - r / R)^2, R being half the size, to 0 at the edge. A panel
// is a WIDTH x HEIGHT fill of the colour with the rest of the line as a
// white label centred on it, drawn by FreeType from the font given with
// --font (a label needs one). A city is the street map of a box-city source
// (kqtools/box_city.h; its path relative to the list's folder) seen from
// above over the whole block grid, north (the world's smallest y) at the
// top: light streets with a thin line down their middle, each block's
// footprint in its colour with a darker edge and a lighter roof, the open
// squares green and the props dark; the picture's corner is the street's
// colour. An icon is a SIZE x SIZE picture filled with the colour (a clear
// one leaves it see-through) with its shapes drawn over it in order, each
// blended over what lies under it and smoothed by 4 x 4 samples a pixel:
//
//   disc CX CY R RRGGBBAA            a filled circle
//   ring CX CY R WIDTH RRGGBBAA      a circle's outline, WIDTH across
//   box X Y W H RRGGBBAA             a filled rectangle
//   tri X1 Y1 X2 Y2 X3 Y3 RRGGBBAA   a filled triangle
//
// in the icon's pixels (y down, fractions allowed). Blank lines and lines
// starting with '#' are skipped.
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
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "kqtools/box_city.h"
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

// One shape of an icon: the kind's numbers and its colour.
struct IconShape {
    enum Kind { kDisc, kRing, kBox, kTri } kind = kDisc;
    float v[6] = {};
    uint32_t rgba = 0;
};

// Whether the point lies inside the shape.
bool IconCovers(const IconShape& shape, float x, float y) {
    const float* v = shape.v;
    switch (shape.kind) {
        case IconShape::kDisc:
            return std::hypot(x - v[0], y - v[1]) <= v[2];
        case IconShape::kRing: {
            const float r = std::hypot(x - v[0], y - v[1]);
            return r <= v[2] + v[3] * 0.5f && r >= v[2] - v[3] * 0.5f;
        }
        case IconShape::kBox:
            return x >= v[0] && x <= v[0] + v[2] && y >= v[1] && y <= v[1] + v[3];
        case IconShape::kTri: {
            const auto side = [&](int a, int b) {
                return (v[b * 2] - v[a * 2]) * (y - v[a * 2 + 1]) -
                       (v[b * 2 + 1] - v[a * 2 + 1]) * (x - v[a * 2]);
            };
            const float d0 = side(0, 1), d1 = side(1, 2), d2 = side(2, 0);
            return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
        }
    }
    return false;
}

// Reads the shapes after the fill colour; false with the reason on a word
// that is no shape or a shape missing its numbers.
bool ParseIconShapes(const char* text, std::vector<IconShape>& shapes, std::string& error) {
    char kind[16];
    int used = 0;
    while (std::sscanf(text, " %15s%n", kind, &used) == 1) {
        text += used;
        IconShape shape;
        int count = 0;
        if (std::strcmp(kind, "disc") == 0) {
            shape.kind = IconShape::kDisc, count = 3;
        } else if (std::strcmp(kind, "ring") == 0) {
            shape.kind = IconShape::kRing, count = 4;
        } else if (std::strcmp(kind, "box") == 0) {
            shape.kind = IconShape::kBox, count = 4;
        } else if (std::strcmp(kind, "tri") == 0) {
            shape.kind = IconShape::kTri, count = 6;
        } else {
            error = std::string("no shape \"") + kind + "\" (disc, ring, box or tri)";
            return false;
        }
        for (int i = 0; i < count; ++i) {
            if (std::sscanf(text, " %f%n", &shape.v[i], &used) != 1 || !std::isfinite(shape.v[i]) ||
                std::fabs(shape.v[i]) > float(kMaxSize)) {
                error = std::string(kind) + " needs " + std::to_string(count) +
                        " numbers (within the picture's size) and a colour";
                return false;
            }
            text += used;
        }
        unsigned rgba = 0;
        if (std::sscanf(text, " %8x%n", &rgba, &used) != 1) {
            error = std::string(kind) + " needs its colour RRGGBBAA";
            return false;
        }
        text += used;
        shape.rgba = rgba;
        shapes.push_back(shape);
    }
    if (shapes.empty()) {
        error = "an icon needs a shape";
        return false;
    }
    return true;
}

bool WriteIcon(const std::string& path, int size, uint32_t fill,
               const std::vector<IconShape>& shapes) {
    Ref<video::CImage> image(new video::CImage(
        video::EPF_R8G8B8A8, core::dimension2d<uint32_t>(uint32_t(size), uint32_t(size))));
    constexpr int kSamples = 4;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Straight colour and alpha in 0..1, each shape laid over.
            float rgb[3] = {float(fill >> 24) / 255.0f, float((fill >> 16) & 0xffu) / 255.0f,
                            float((fill >> 8) & 0xffu) / 255.0f};
            float alpha = float(fill & 0xffu) / 255.0f;
            for (const IconShape& shape : shapes) {
                int covered = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        covered += IconCovers(shape, float(x) + (float(sx) + 0.5f) / kSamples,
                                              float(y) + (float(sy) + 0.5f) / kSamples)
                                       ? 1
                                       : 0;
                    }
                }
                const float a = float(shape.rgba & 0xffu) / 255.0f * float(covered) /
                                float(kSamples * kSamples);
                if (a <= 0.0f) {
                    continue;
                }
                const float out = a + alpha * (1.0f - a);
                const float top[3] = {float(shape.rgba >> 24) / 255.0f,
                                      float((shape.rgba >> 16) & 0xffu) / 255.0f,
                                      float((shape.rgba >> 8) & 0xffu) / 255.0f};
                for (int c = 0; c < 3; ++c) {
                    rgb[c] = (top[c] * a + rgb[c] * alpha * (1.0f - a)) / out;
                }
                alpha = out;
            }
            const auto byte = [](float v) {
                return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
            };
            image->setPixel(uint32_t(x), uint32_t(y),
                            video::SColor(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), byte(alpha)));
        }
    }
    return WriteImage(path, image.get());
}

// The map's colours, 0xRRGGBB; the streets' is the city's asphalt made
// lighter, as maps draw the streets brighter than what stands between them.
constexpr uint32_t kSquareColour = 0x508C3Cu;
constexpr uint32_t kLineColour = 0xE8D890u;
constexpr uint32_t kDefaultGround = 0x5A5A60u;

uint32_t Scale(uint32_t rgb, float factor) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float channel = float((rgb >> shift) & 0xffu) * factor + 0.5f;
        out |= uint32_t(std::clamp(channel, 0.0f, 255.0f)) << shift;
    }
    return out;
}

uint32_t Lighten(uint32_t rgb, float share) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float channel = float((rgb >> shift) & 0xffu);
        out |= uint32_t(channel + (255.0f - channel) * share + 0.5f) << shift;
    }
    return out;
}

// The colour of the city at a point of the plane; `pixelX` and `pixelY`
// are the size of one picture pixel in world units, which sets the width
// of the edges and of the middle line.
uint32_t CityColourAt(const kqtools::BoxCity& city, const std::vector<int32_t>& blockAt, float wx,
                      float wy, float pixelX, float pixelY) {
    for (const kqtools::BoxCityProp& prop : city.props) {
        if (std::fabs(wx - prop.x) <= prop.width * 0.5f &&
            std::fabs(wy - prop.y) <= prop.depth * 0.5f) {
            return Scale(prop.colour, 0.55f);
        }
    }
    const int32_t column = std::clamp(int32_t(std::floor(wx / city.pitch)), 0, city.columns - 1);
    const int32_t row = std::clamp(int32_t(std::floor(wy / city.pitch)), 0, city.rows - 1);
    const int32_t index = blockAt[size_t(row) * size_t(city.columns) + size_t(column)];
    if (index < 0) {
        return kSquareColour;
    }
    const kqtools::BoxCityBlock& block = city.blocks[size_t(index)];
    float cx = 0.0f;
    float cy = 0.0f;
    kqtools::BlockCentre(city, block, cx, cy);
    const float dx = std::fabs(wx - cx);
    const float dy = std::fabs(wy - cy);
    const float hw = block.width * 0.5f;
    const float hd = block.depth * 0.5f;
    if (dx <= hw && dy <= hd) {
        if (hw - dx < 1.5f * pixelX || hd - dy < 1.5f * pixelY) {
            return Scale(block.colour, 0.6f);
        }
        // The tower's top storey, as the finest level draws it.
        if (dx <= hw * 0.6f && dy <= hd * 0.6f) {
            return Lighten(block.colour, 0.25f);
        }
        return block.colour;
    }
    // The middle of a street is where two grid cells meet.
    const float toLineX = std::fabs(wx - std::round(wx / city.pitch) * city.pitch);
    const float toLineY = std::fabs(wy - std::round(wy / city.pitch) * city.pitch);
    if (toLineX < 0.75f * pixelX || toLineY < 0.75f * pixelY) {
        return kLineColour;
    }
    return Lighten(city.hasGround ? city.groundColour : kDefaultGround, 0.5f);
}

bool WriteCityMap(const std::string& path, int width, int height, const std::string& cityPath) {
    kqtools::BoxCity city;
    std::string error;
    if (!kqtools::LoadBoxCity(cityPath, city, &error)) {
        std::fprintf(stderr, "sprite_writer: %s: %s\n", cityPath.c_str(), error.c_str());
        return false;
    }
    std::vector<int32_t> blockAt(size_t(city.columns) * size_t(city.rows), -1);
    for (size_t i = 0; i < city.blocks.size(); ++i) {
        const kqtools::BoxCityBlock& block = city.blocks[i];
        blockAt[size_t(block.row) * size_t(city.columns) + size_t(block.column)] = int32_t(i);
    }
    const float pixelX = float(city.columns) * city.pitch / float(width);
    const float pixelY = float(city.rows) * city.pitch / float(height);
    Ref<video::CImage> image(new video::CImage(
        video::EPF_R8G8B8A8, core::dimension2d<uint32_t>(uint32_t(width), uint32_t(height))));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = CityColourAt(city, blockAt, (float(x) + 0.5f) * pixelX,
                                              (float(y) + 0.5f) * pixelY, pixelX, pixelY);
            image->setPixel(uint32_t(x), uint32_t(y),
                            video::SColor(rgb >> 16, (rgb >> 8) & 0xffu, rgb & 0xffu, 255));
        }
    }
    return WriteImage(path, image.get());
}

// The folder of the list, where a city line's source path starts.
std::string FolderOf(const char* path) {
    const std::string text = path;
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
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
    char line[4096];
    int number = 0;
    while (status == 0 && std::fgets(line, sizeof line, source) != nullptr) {
        ++number;
        // A line longer than the buffer would be read as two pictures.
        if (std::strchr(line, '\n') == nullptr && !std::feof(source)) {
            std::fprintf(stderr, "sprite_writer: %s:%d: longer than %zu characters\n", argv[1],
                         number, sizeof line - 2);
            status = 1;
            break;
        }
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
        char cityFile[256];
        if (std::sscanf(start, "%255s city %d %d %255s", name, &width, &height, cityFile) == 4) {
            if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize ||
                std::strchr(name, '/') != nullptr) {
                std::fprintf(stderr,
                             "sprite_writer: %s:%d: expected NAME.png city WIDTH HEIGHT "
                             "CITY.txt (sizes 1..%d)\n",
                             argv[1], number, kMaxSize);
                status = 1;
            } else if (!WriteCityMap(std::string(argv[2]) + "/" + name, width, height,
                                     cityFile[0] == '/' ? std::string(cityFile)
                                                        : FolderOf(argv[1]) + cityFile)) {
                std::fprintf(stderr, "sprite_writer: cannot write %s/%s\n", argv[2], name);
                status = 1;
            }
            continue;
        }
        if (std::sscanf(start, "%255s icon %d %8x %n", name, &size, &rgba, &labelAt) == 3) {
            std::vector<IconShape> shapes;
            std::string problem;
            if (size < 1 || size > kMaxSize || std::strchr(name, '/') != nullptr) {
                problem = "expected NAME.png icon SIZE RRGGBBAA SHAPE... (size 1.." +
                          std::to_string(kMaxSize) + ")";
            } else {
                ParseIconShapes(start + labelAt, shapes, problem);
            }
            if (!problem.empty()) {
                std::fprintf(stderr, "sprite_writer: %s:%d: %s\n", argv[1], number,
                             problem.c_str());
                status = 1;
            } else if (!WriteIcon(std::string(argv[2]) + "/" + name, size, rgba, shapes)) {
                std::fprintf(stderr, "sprite_writer: cannot write %s/%s\n", argv[2], name);
                status = 1;
            }
            continue;
        }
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
