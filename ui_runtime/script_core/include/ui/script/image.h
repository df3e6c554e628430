// Plain pixel buffers that decoded bitmaps, gradient ramps and glyphs pass
// through before they become textures: RGB (rows padded to 4 bytes), RGBA
// and alpha-only. Pixels come from swfAllocSmall and are not cleared.
#pragma once

#include <cstdint>

namespace swf {

class ImageBase {
public:
    enum Kind : int32_t { kRgb = 1, kRgba = 2, kAlpha = 3 };

    static void* operator new(size_t size);
    static void operator delete(void* block);

    ImageBase(const ImageBase&) = delete;
    ImageBase& operator=(const ImageBase&) = delete;
    virtual ~ImageBase();

    uint8_t* row(int32_t y) { return data + static_cast<int64_t>(pitch) * y; }

    int32_t kind;
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;

protected:
    ImageBase(Kind k, int32_t w, int32_t h, int32_t p);
};

class ImageRgb final : public ImageBase {
public:
    // Null when a size is negative or the byte count would pass 31 bits.
    static ImageRgb* create(int32_t width, int32_t height);

private:
    ImageRgb(int32_t w, int32_t h, int32_t p) : ImageBase(kRgb, w, h, p) {}
};

class ImageRgba final : public ImageBase {
public:
    static ImageRgba* create(int32_t width, int32_t height);
    // The same for an image embedded in another object: constructed in
    // `storage` (sizeof(ImageRgba) bytes); null when the size is refused.
    // The owner destroys it with ~ImageRgba() and frees the storage itself.
    static ImageRgba* createIn(void* storage, int32_t width, int32_t height);
    void setPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

private:
    ImageRgba(int32_t w, int32_t h) : ImageBase(kRgba, w, h, w * 4) {}
};

class ImageAlpha final : public ImageBase {
public:
    static ImageAlpha* create(int32_t width, int32_t height);

private:
    ImageAlpha(int32_t w, int32_t h) : ImageBase(kAlpha, w, h, w) {}
};

// The RGB row pitch: width * 3 rounded up to a multiple of 4.
int32_t rgbPitch(int32_t width);

}  // namespace swf
