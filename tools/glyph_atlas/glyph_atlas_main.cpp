// glyph_atlas [--archive ZIP | --folder DIR] [--width W --height H]
//             --font NAME --size N --text TEXT OUT.png
//
// Caches every character of TEXT in a fresh glyph atlas (256 x 128 unless
// given) from the bitmap font NAME at size N, as text rendering would, and
// writes the atlas's pixels as an RGBA PNG. The font is found through the
// runtime host's font resolver: NAME.fnt served by the archive or the
// folder (NAMEB.fnt, NAMEI.fnt, NAMEBI.fnt for bold and italic). Faults and
// the runtime's error lines go to stderr; exit status 1 when the font is
// missing or the PNG cannot be written.
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kqtools/zip_host_file.h"
#include "platform/image.h"
#include "ui/script/bitmap_font.h"
#include "ui/script/host.h"

namespace {

class AtlasHost final : public swf::HostInterface {
public:
    swf::HostFile* openFile(const char* path, const char*) override { return files.Open(path); }
    void log(int32_t level, const char* text) override {
        std::fprintf(level == 1 ? stderr : stdout, "%s", text);
    }
    bool resolveFont(const char* name, bool bold, bool italic, char* path, int32_t pathSize,
                     int32_t*) override {
        const std::string file =
            std::string(name) + (bold ? "B" : "") + (italic ? "I" : "") + ".fnt";
        swf::HostFile* probe = swf::openHostPath(file.c_str(), "rb");
        if (probe == nullptr) {
            return false;
        }
        delete probe;
        std::snprintf(path, static_cast<size_t>(pathSize), "%s", file.c_str());
        return true;
    }

    kqtools::MovieFiles files;
};

int usage() {
    std::fprintf(stderr,
                 "usage: glyph_atlas [--archive ZIP | --folder DIR] [--width W --height H] "
                 "--font NAME --size N --text TEXT OUT.png\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    AtlasHost host;
    const char* archivePath = nullptr;
    std::string font;
    std::string text;
    std::string out;
    long size = 0;
    long width = 256;
    long height = 128;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--archive") == 0 && more) {
            archivePath = argv[++i];
        } else if (std::strcmp(argv[i], "--folder") == 0 && more) {
            host.files.folder = argv[++i];
        } else if (std::strcmp(argv[i], "--font") == 0 && more) {
            font = argv[++i];
        } else if (std::strcmp(argv[i], "--size") == 0 && more) {
            size = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--text") == 0 && more) {
            text = argv[++i];
        } else if (std::strcmp(argv[i], "--width") == 0 && more) {
            width = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--height") == 0 && more) {
            height = std::strtol(argv[++i], nullptr, 10);
        } else if (argv[i][0] == '-' || !out.empty()) {
            return usage();
        } else {
            out = argv[i];
        }
    }
    if (font.empty() || out.empty() || size < 1 || size > 255 || width < 1 || width > 4096 ||
        height < 1 || height > 4096) {
        return usage();
    }
    if (archivePath != nullptr) {
        if (!host.files.OpenArchive(archivePath, "glyph_atlas")) {
            return 1;
        }
    }
    swf::setHostInterface(&host);
    swf::initBitmapFonts(static_cast<int32_t>(width), static_cast<int32_t>(height));
    swf::BitmapFontProvider* provider = swf::bitmapFontProvider();
    int status = 0;
    swf::BitmapFont* bitmapFont = provider->getFont(font.c_str(), false, false);
    if (bitmapFont == nullptr) {
        std::fprintf(stderr, "glyph_atlas: no bitmap font '%s'\n", font.c_str());
        status = 1;
    } else {
        const char* cursor = text.c_str();
        while (*cursor != '\0') {
            const uint32_t code = swf::utf8DecodeNext(&cursor);
            swf::Rect rect;
            provider->getGlyphRect(static_cast<int32_t>(code), bitmapFont,
                                   static_cast<int32_t>(size), rect);
        }
        swf::TextureCache* atlas = provider->glyphAtlas();
        platform::Image image;
        image.width = atlas->width();
        image.height = atlas->height();
        const uint8_t* pixels = atlas->pixels();
        image.rgba.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * 4);
        if (!platform::WritePng(out, image)) {
            status = 1;
        }
    }
    swf::shutdownBitmapFonts();
    swf::setHostInterface(nullptr);
    return status;
}
