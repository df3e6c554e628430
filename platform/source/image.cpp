#include "platform/image.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace platform {

uint32_t Image::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0;
    }
    size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    if (at + 4 > rgba.size()) {
        return 0;
    }
    return static_cast<uint32_t>(rgba[at]) | static_cast<uint32_t>(rgba[at + 1]) << 8 |
           static_cast<uint32_t>(rgba[at + 2]) << 16 | static_cast<uint32_t>(rgba[at + 3]) << 24;
}

void MakeOpaque(Image& image) {
    for (size_t at = 3; at < image.rgba.size(); at += 4) {
        image.rgba[at] = 255;
    }
}

namespace {

// libpng's description of an RGBA picture to write; false when the picture
// is empty or has fewer pixels than its size says.
bool DescribeForWriting(const Image& image, png_image& png) {
    if (image.Empty() || image.rgba.size() < static_cast<size_t>(image.width) *
                                                 static_cast<size_t>(image.height) * 4) {
        return false;
    }
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const Image& image) {
    png_image png;
    if (!DescribeForWriting(image, png)) {
        return false;
    }
    // Written under a temporary name first, so that a failed write never leaves
    // a truncated screenshot where a good one is expected.
    std::string temporary = path + ".part";
    if (png_image_write_to_file(&png, temporary.c_str(), 0, image.rgba.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "[platform] cannot write %s: %s\n", path.c_str(), png.message);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool EncodePng(const Image& image, std::vector<uint8_t>& bytes, bool fast) {
    bytes.clear();
    png_image png;
    if (!DescribeForWriting(image, png)) {
        return false;
    }
    if (fast)
        png.flags |= PNG_IMAGE_FLAG_FAST;
    // The first pass sizes the encoding, the second writes it.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr) == 0 ||
        size == 0) {
        return false;
    }
    bytes.resize(size);
    if (png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr) ==
        0) {
        bytes.clear();
        return false;
    }
    bytes.resize(size);
    return true;
}

bool ReadPng(const std::string& path, Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return false;
    }
    // A picture beyond this is not a screenshot of a phone; refusing it keeps a
    // hostile header from asking for gigabytes.
    if (png.width == 0 || png.height == 0 || png.width > 8192 || png.height > 8192) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    Image result;
    result.width = static_cast<int>(png.width);
    result.height = static_cast<int>(png.height);
    result.rgba.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, result.rgba.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return false;
    }
    image = std::move(result);
    return true;
}

}  // namespace platform
