// avatar_writer: draws the players' profile pictures the social fakes serve
// (a head on a coloured square) from a readable list, as JPEG or PNG files
// by their extension, the two formats the networks hand out.
//
//   avatar_writer LIST OUT_DIR
//
// Each line of LIST that is not blank or a '#' comment reads
//   FILE SIDE BACK_R BACK_G BACK_B FACE_R FACE_G FACE_B
// FILE ends in ".jpg" or ".png"; SIDE is 8 to 512 pixels.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h wants size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMinSide = 8;
constexpr int kMaxSide = 512;

struct SAvatar {
    std::string file;
    int side = 0;
    int back[3] = {};
    int face[3] = {};
};

bool EndsWith(const std::string& text, const char* tail) {
    const std::string end(tail);
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// RGB rows: the background, a round head and shoulders below it.
std::vector<uint8_t> Draw(const SAvatar& avatar) {
    const int side = avatar.side;
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * static_cast<size_t>(side) * 3u);
    const double headX = side * 0.5, headY = side * 0.38, headR = side * 0.2;
    const double bodyY = side * 1.0, bodyR = side * 0.38;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double hx = x + 0.5 - headX, hy = y + 0.5 - headY;
            const double bx = x + 0.5 - headX, by = y + 0.5 - bodyY;
            const bool person =
                hx * hx + hy * hy <= headR * headR || bx * bx + by * by <= bodyR * bodyR;
            const int* colour = person ? avatar.face : avatar.back;
            uint8_t* pixel = &rgb[(static_cast<size_t>(y) * side + x) * 3u];
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uint8_t>(colour[c]);
        }
    }
    return rgb;
}

bool WriteJpeg(const std::string& path, int side, const std::vector<uint8_t>& rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(side);
    info.image_height = static_cast<JDIMENSION>(side);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(info.next_scanline) *
                                                  static_cast<size_t>(side) * 3u]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

bool WritePng(const std::string& path, int side, const std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(side);
    image.height = static_cast<png_uint_32>(side);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: avatar_writer LIST OUT_DIR\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::fprintf(stderr, "avatar_writer: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string out = argv[2];
    std::string line;
    int number = 0;
    int written = 0;
    while (std::getline(list, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        SAvatar avatar;
        fields >> avatar.file >> avatar.side >> avatar.back[0] >> avatar.back[1] >> avatar.back[2] >>
            avatar.face[0] >> avatar.face[1] >> avatar.face[2];
        bool good = !fields.fail() && InRange(avatar.side, kMinSide, kMaxSide) &&
                    avatar.file.find('/') == std::string::npos &&
                    (EndsWith(avatar.file, ".jpg") || EndsWith(avatar.file, ".png"));
        for (int c = 0; c < 3; ++c)
            good = good && InRange(avatar.back[c], 0, 255) && InRange(avatar.face[c], 0, 255);
        if (!good) {
            std::fprintf(stderr, "avatar_writer: %s:%d: want FILE(.jpg|.png) SIDE(%d-%d) R G B R G B\n",
                         argv[1], number, kMinSide, kMaxSide);
            return 1;
        }
        const std::vector<uint8_t> rgb = Draw(avatar);
        const std::string path = out + "/" + avatar.file;
        const bool saved = EndsWith(avatar.file, ".jpg") ? WriteJpeg(path, avatar.side, rgb)
                                                          : WritePng(path, avatar.side, rgb);
        if (!saved) {
            std::fprintf(stderr, "avatar_writer: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    if (written == 0) {
        std::fprintf(stderr, "avatar_writer: %s lists no picture\n", argv[1]);
        return 1;
    }
    return 0;
}
