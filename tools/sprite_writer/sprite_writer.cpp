// Writes the demo's particle sprites as PNG files, from a text source with
// one sprite per line:
//
//   NAME.png SIZE
//
// Each sprite is a white SIZE x SIZE soft dot: its alpha falls from 255 at
// the centre as (1 - r / R)^2, R being half the size, to 0 at the edge.
// Blank lines and lines starting with '#' are skipped.
//
//   sprite_writer SOURCE.txt OUTDIR
//
// Exit status 0 on success, 1 on a bad line or a file that cannot be
// written, 2 on usage.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sprite_writer SOURCE.txt OUTDIR\n");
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
