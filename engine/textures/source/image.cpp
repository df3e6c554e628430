/*
 * Holds an image as rows of pitch_ bytes and converts single pixels between the stored format and
 * SColor. The constructors settle pitch, size and ownership of the buffer, and the pixel methods
 * rely on these to find a pixel at y * pitch_ + x * bytes per unit. Formats that the two switches
 * do not list read as SColor(0) and ignore writes.
 */
#include "vertix/video/image.h"

#include <cstring>

#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {

namespace {

// Repeats the top bits in the freed low bits so the full range is reached: 31 becomes 248 | 7 =
// 255, where a plain shift would stop at 248.
uint32_t widen5(uint32_t v) {
    return (v << 3) | (v >> 2);
}

uint32_t widen6(uint32_t v) {
    return (v << 2) | (v >> 4);
}

}  // namespace

CImage::CImage(uint32_t format, const core::dimension2d<uint32_t>& size)
    : size_(size), format_(format) {
    pitch_ = pixel_format::computePitch(format, size.width);
    dataSize_ = pitch_ * size.height;
    // At least one byte is allocated, so data_ is not null even for an empty image; the trailing
    // parentheses zero the pixels.
    data_ = new uint8_t[dataSize_ > 0 ? dataSize_ : 1]();
}

// With useMemory the image works directly on the caller's buffer, and deleteMemory decides who
// frees it; a buffer handed over must come from new[], as the destructor uses delete[]. Without
// useMemory the pixels are copied, deleteMemory has no effect and the caller keeps its buffer.
CImage::CImage(uint32_t format, const core::dimension2d<uint32_t>& size, uint8_t* data,
               bool useMemory, bool deleteMemory)
    : size_(size), format_(format), ownsData_(deleteMemory) {
    pitch_ = pixel_format::computePitch(format, size.width);
    dataSize_ = pitch_ * size.height;
    if (useMemory) {
        data_ = data;
        return;
    }
    data_ = new uint8_t[dataSize_ > 0 ? dataSize_ : 1]();
    if (data != nullptr) {
        std::memcpy(data_, data, dataSize_);
    }
    ownsData_ = true;
}

CImage::~CImage() {
    if (ownsData_) {
        delete[] data_;
    }
}

SColor CImage::getPixel(uint32_t x, uint32_t y) const {
    if (x >= size_.width || y >= size_.height || data_ == nullptr) {
        return SColor(0);
    }
    const uint32_t bytes = pixel_format::getDesc(format_).BytesPerUnit;
    const uint8_t* p = data_ + size_t(y) * pitch_ + size_t(x) * bytes;
    switch (format_) {
        case EPF_A8:
            return SColor(0, 0, 0, p[0]);
        case EPF_R5G6B5: {
            // 16-bit pixels are put together low byte first, whatever the byte order of the
            // machine; setPixel stores them the same way.
            const uint32_t v = p[0] | (p[1] << 8);
            return SColor(widen5(v >> 11), widen6((v >> 5) & 0x3F), widen5(v & 0x1F), 255);
        }
        case EPF_A1R5G5B5: {
            const uint32_t v = p[0] | (p[1] << 8);
            return SColor(widen5((v >> 10) & 0x1F), widen5((v >> 5) & 0x1F), widen5(v & 0x1F),
                          (v & 0x8000) ? 255 : 0);
        }
        case EPF_R8G8B8:
            return SColor(p[0], p[1], p[2], 255);
        case EPF_A8R8G8B8:
            return SColor(p[1], p[2], p[3], p[0]);
        case EPF_B8G8R8A8:
            return SColor(p[2], p[1], p[0], p[3]);
        case EPF_R8G8B8A8:
            return SColor(p[0], p[1], p[2], p[3]);
        default:
            return SColor(0);
    }
}

void CImage::setPixel(uint32_t x, uint32_t y, SColor c) {
    if (x >= size_.width || y >= size_.height || data_ == nullptr) {
        return;
    }
    const uint32_t bytes = pixel_format::getDesc(format_).BytesPerUnit;
    uint8_t* p = data_ + size_t(y) * pitch_ + size_t(x) * bytes;
    const uint32_t r = c.getRed(), g = c.getGreen(), b = c.getBlue(), a = c.getAlpha();
    auto store16 = [p](uint32_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    };
    auto store = [p](uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
        p[0] = static_cast<uint8_t>(b0);
        p[1] = static_cast<uint8_t>(b1);
        p[2] = static_cast<uint8_t>(b2);
        p[3] = static_cast<uint8_t>(b3);
    };
    switch (format_) {
        case EPF_A8:
            p[0] = static_cast<uint8_t>(a);
            break;
        case EPF_R5G6B5:
            // The low bits are cut off, not rounded: red 200 is stored as 25 and reads back as
            // 206.
            store16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            break;
        case EPF_A1R5G5B5:
            // Alpha keeps its top bit alone, so 128 and above read back as 255 and lower values as
            // 0.
            store16(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            break;
        case EPF_R8G8B8:
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
            break;
        case EPF_A8R8G8B8:
            store(a, r, g, b);
            break;
        case EPF_B8G8R8A8:
            store(b, g, r, a);
            break;
        case EPF_R8G8B8A8:
            store(r, g, b, a);
            break;
        default:
            break;
    }
}

}  // namespace vertix::video
