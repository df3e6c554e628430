#include "ui/script/image.h"

#include <cstddef>
#include <new>

#include "ui/script/memory.h"

namespace swf {

namespace {

// Whether a pitch x height buffer fits 31 bits, in 64-bit arithmetic.
bool fits(int64_t width, int64_t height, int64_t pitch) {
    return width >= 0 && height >= 0 && pitch >= 0 && pitch * height <= 0x7FFFFFFF;
}

}  // namespace

void* ImageBase::operator new(size_t size) {
    return swfNew(size);
}
void ImageBase::operator delete(void* block) {
    swfFree(block, 0);
}

ImageBase::ImageBase(Kind k, int32_t w, int32_t h, int32_t p)
    : kind(k), width(w), height(h), pitch(p) {
    data = static_cast<uint8_t*>(swfAllocSmall(static_cast<size_t>(p) * static_cast<size_t>(h)));
}

ImageBase::~ImageBase() {
    swfFree(data, static_cast<size_t>(pitch) * static_cast<size_t>(height));
}

int32_t rgbPitch(int32_t width) {
    return static_cast<int32_t>((static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3});
}

ImageRgb* ImageRgb::create(int32_t width, int32_t height) {
    const int64_t pitch = (static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3};
    if (!fits(width, height, pitch)) {
        return nullptr;
    }
    return new ImageRgb(width, height, static_cast<int32_t>(pitch));
}

ImageRgba* ImageRgba::create(int32_t width, int32_t height) {
    if (!fits(width, height, static_cast<int64_t>(width) * 4)) {
        return nullptr;
    }
    return new ImageRgba(width, height);
}

ImageRgba* ImageRgba::createIn(void* storage, int32_t width, int32_t height) {
    if (storage == nullptr || !fits(width, height, static_cast<int64_t>(width) * 4)) {
        return nullptr;
    }
    return ::new (storage) ImageRgba(width, height);
}

void ImageRgba::setPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = row(y) + 4 * x;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

ImageAlpha* ImageAlpha::create(int32_t width, int32_t height) {
    if (!fits(width, height, width)) {
        return nullptr;
    }
    return new ImageAlpha(width, height);
}

}  // namespace swf
