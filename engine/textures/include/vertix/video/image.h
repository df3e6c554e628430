// A picture in main memory: one block of pixels in one pixel format (the top
// level; chains of smaller levels come with the image readers). Screenshots,
// image readers and the texture manager hand images out with one reference.
#pragma once

#include <cstdint>

#include "vertix/core/dimension2d.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"
#include "vertix/video/pixel_format.h"

namespace vertix::video {

class CImage : public IRefCounted {
public:
    // A new block for width × height pixels of the format (zeroed), owned.
    CImage(uint32_t format, const core::dimension2d<uint32_t>& size);
    // Over given pixels: with `useMemory` the image adopts `data` itself
    // (freed with delete[] when `deleteMemory`), otherwise it copies pitch ×
    // height bytes and owns the copy.
    CImage(uint32_t format, const core::dimension2d<uint32_t>& size, uint8_t* data, bool useMemory,
           bool deleteMemory);
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    uint8_t* getData() { return data_; }
    const uint8_t* getData() const { return data_; }
    const core::dimension2d<uint32_t>& getDimension() const { return size_; }
    uint32_t getPitch() const { return pitch_; }
    uint32_t getDataSize() const { return dataSize_; }
    uint32_t getPixelFormat() const { return format_; }

    // Reads and writes of one pixel for A8, R5G6B5, A1R5G5B5, R8G8B8,
    // A8R8G8B8, B8G8R8A8 and R8G8B8A8: outside the image or in another
    // format a read answers 0 and a write does nothing.
    SColor getPixel(uint32_t x, uint32_t y) const;
    void setPixel(uint32_t x, uint32_t y, SColor color);

protected:
    ~CImage() override;

private:
    uint8_t* data_ = nullptr;
    core::dimension2d<uint32_t> size_;
    uint32_t pitch_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t format_;
    bool ownsData_ = true;
};

}  // namespace vertix::video
