// promo_images: draws the promotion overlay's and movie players' button
// pictures from their readable description (content/demo/promotion/images.txt,
// whose syntax its header describes) into PNG files under a folder.
//
//   promo_images DESCRIPTION OUT_DIR
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pictures are buttons: anything larger is a mistake in the description.
constexpr int kMaxSide = 1024;

// Pixels are stored row by row from the top, four bytes each, with colour not multiplied by alpha.
// In a picture 10 wide, pixel (2, 1) starts at byte (1 * 10 + 2) * 4 = 48.
struct SPicture {
    std::string path;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

bool ReadColour(std::istringstream& in, uint8_t colour[4]) {
    for (int i = 0; i < 4; ++i) {
        // Read as an int because a stream would take a uint8_t as a single character. A missing
        // number or one outside 0 to 255 makes the whole line fail.
        int value = -1;
        if (!(in >> value) || value < 0 || value > 255) {
            return false;
        }
        colour[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// Source-over blending of a colour at a coverage from 0 to 1.
void Blend(SPicture& picture, int x, int y, const uint8_t colour[4], double coverage) {
    // Pixels outside the picture are dropped, so a shape may hang over an edge. Zero or negative
    // coverage leaves the pixel as it was, which lets callers pass a plain distance formula.
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height || coverage <= 0.0) {
        return;
    }
    uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
    const double alpha = colour[3] / 255.0 * std::min(coverage, 1.0);
    const double under = pixel[3] / 255.0;
    // Dividing by the combined alpha keeps the stored colour unmultiplied. Opaque red 200 at
    // coverage 0.5 over opaque black gives alpha 1 and red 100. Over a fully transparent pixel it
    // gives red 200 and alpha 128, so no dark fringe appears.
    const double out = alpha + under * (1.0 - alpha);
    for (int c = 0; c < 3; ++c) {
        const double value =
            out > 0.0 ? (colour[c] * alpha + pixel[c] * under * (1.0 - alpha)) / out : 0.0;
        pixel[c] = static_cast<uint8_t>(std::lround(value));
    }
    pixel[3] = static_cast<uint8_t>(std::lround(out * 255.0));
}

double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    // This is the squared length, which is what the projection divides by. A segment whose ends
    // coincide has length 0, and t = 0 then makes the result the distance to that point.
    const double length = dx * dx + dy * dy;
    double t = length > 0.0 ? ((px - x0) * dx + (py - y0) * dy) / length : 0.0;
    // Clamping gives lines round ends. For the point (5, 3) and a segment from (0, 0) to (4, 0), t
    // is 20 / 16 = 1.25, clamped to 1, and the distance is measured to (4, 0).
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

bool Draw(SPicture& picture, const std::string& shape, std::istringstream& in) {
    uint8_t colour[4];
    if (shape == "fill") {
        if (!ReadColour(in, colour)) {
            return false;
        }
        // Overwrites the pixels, alpha included, instead of blending, so a fill wipes out the
        // shapes drawn before it.
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            std::copy(colour, colour + 4, &picture.rgba[i]);
        }
        return true;
    }
    if (shape == "disc") {
        double cx, cy, radius;
        if (!(in >> cx >> cy >> radius) || !ReadColour(in, colour)) {
            return false;
        }
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                // Distances are taken from pixel centres, hence the 0.5. Coverage falls from 1 to
                // 0 over one pixel at the rim: with radius 10 it is 1 at distance 9.5, 0.5 at 10
                // and 0 at 10.5.
                const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                Blend(picture, x, y, colour, radius + 0.5 - distance);
            }
        }
        return true;
    }
    if (shape == "line") {
        double x0, y0, x1, y1, width;
        if (!(in >> x0 >> y0 >> x1 >> y1 >> width) || !ReadColour(in, colour)) {
            return false;
        }
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const double distance = SegmentDistance(x + 0.5, y + 0.5, x0, y0, x1, y1);
                Blend(picture, x, y, colour, width / 2.0 + 0.5 - distance);
            }
        }
        return true;
    }
    if (shape == "box") {
        int x0, y0, x1, y1;
        if (!(in >> x0 >> y0 >> x1 >> y1) || !ReadColour(in, colour)) {
            return false;
        }
        // The right and bottom edges are excluded, so "0 0 4 2" paints 4 * 2 = 8 pixels. The
        // limits are clipped to the picture, and a box whose ends are equal or reversed paints
        // nothing.
        for (int y = std::max(y0, 0); y < std::min(y1, picture.height); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, picture.width); ++x) {
                Blend(picture, x, y, colour, 1.0);
            }
        }
        return true;
    }
    return false;
}

bool WritePng(const SPicture& picture, const std::filesystem::path& path) {
    std::error_code error;
    // The error is not checked here, because a folder that could not be made shows up when fopen
    // fails.
    std::filesystem::create_directories(path.parent_path(), error);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A failed png also leaves info null, so this branch covers both failures. The destroy call
    // accepts a null png.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        png_write_row(png, &picture.rgba[static_cast<size_t>(y) * picture.width * 4]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a late failure such as a full disk is caught
    // here.
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: promo_images DESCRIPTION OUT_DIR\n");
        return 2;
    }
    std::ifstream description(argv[1]);
    if (!description) {
        std::fprintf(stderr, "promo_images: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<SPicture> pictures;
    std::string line;
    int number = 0;
    while (std::getline(description, line)) {
        ++number;
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || word[0] == '#') {
            continue;
        }
        if (word == "image") {
            SPicture picture;
            // A leading "/" would make the path join in the write loop discard OUT_DIR, and ".."
            // could climb out of it, so both are refused. The path has at least one character once
            // it has been read, so path[0] exists.
            if (!(in >> picture.path >> picture.width >> picture.height) || picture.width < 1 ||
                picture.height < 1 || picture.width > kMaxSide || picture.height > kMaxSide ||
                picture.path.find("..") != std::string::npos || picture.path[0] == '/') {
                std::fprintf(stderr, "promo_images: %s:%d: bad image line\n", argv[1], number);
                return 1;
            }
            // All zeros means fully transparent, so areas that no shape touches stay see-through.
            picture.rgba.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
            pictures.push_back(std::move(picture));
        } else if (pictures.empty() || !Draw(pictures.back(), word, in)) {
            std::fprintf(stderr, "promo_images: %s:%d: bad shape line\n", argv[1], number);
            return 1;
        }
    }
    // Writing starts after the whole description has been read, so a bad line leaves no picture
    // files behind. A failed write stops the loop, but pictures already written remain.
    for (const SPicture& picture : pictures) {
        const std::filesystem::path path = std::filesystem::path(argv[2]) / picture.path;
        if (!WritePng(picture, path)) {
            std::fprintf(stderr, "promo_images: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
