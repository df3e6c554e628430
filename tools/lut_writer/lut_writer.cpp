// Writes the colour look-up tables of the day-time keys as PNG files, from a
// text source with one table per line:
//
//   NAME.png RED GREEN BLUE [SATURATION]
//
// Each table is the neutral one (lut_layout.h) with every colour's channels
// scaled by RED, GREEN and BLUE and its saturation by SATURATION (default 1),
// clamped to 0..255. Blank lines and lines starting with '#' are skipped.
//
//   lut_writer SOURCE.txt OUTDIR
//
// Exit status 0 on success, 1 on a bad line or a file that cannot be
// written, 2 on usage.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "lut_layout.h"
#include "vertix/io/write_file.h"
#include "vertix/video/image.h"
#include "vertix/video/image_writer.h"
#include "vertix/video/pixel_format.h"

namespace {

using namespace vertix;

uint8_t ToByte(float value) {
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

bool WriteTable(const std::string& path, const float gain[3], float saturation) {
    Ref<video::CImage> image(new video::CImage(
        video::EPF_R8G8B8, core::dimension2d<uint32_t>(lut::kWidth, lut::kHeight)));
    for (uint32_t y = 0; y < lut::kHeight; ++y) {
        for (uint32_t x = 0; x < lut::kWidth; ++x) {
            uint8_t rgb[3];
            lut::IdentityTexel(x, y, rgb);
            float c[3];
            for (int i = 0; i < 3; ++i) {
                c[i] = float(rgb[i]) * gain[i];
            }
            const float grey = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
            const video::SColor color(ToByte(grey + (c[0] - grey) * saturation),
                                      ToByte(grey + (c[1] - grey) * saturation),
                                      ToByte(grey + (c[2] - grey) * saturation), 255);
            image->setPixel(x, y, color);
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
        std::fprintf(stderr, "usage: lut_writer SOURCE.txt OUTDIR\n");
        return 2;
    }
    FILE* source = std::fopen(argv[1], "r");
    if (source == nullptr) {
        std::fprintf(stderr, "lut_writer: cannot open %s\n", argv[1]);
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
        float gain[3] = {1.0f, 1.0f, 1.0f};
        float saturation = 1.0f;
        const int fields = std::sscanf(start, "%255s %f %f %f %f", name, &gain[0], &gain[1],
                                       &gain[2], &saturation);
        if (fields < 4 || std::strchr(name, '/') != nullptr) {
            std::fprintf(stderr, "lut_writer: %s:%d: expected NAME.png RED GREEN BLUE\n", argv[1],
                         number);
            status = 1;
        } else if (!WriteTable(std::string(argv[2]) + "/" + name, gain, saturation)) {
            std::fprintf(stderr, "lut_writer: cannot write %s/%s\n", argv[2], name);
            status = 1;
        }
    }
    std::fclose(source);
    return status;
}
