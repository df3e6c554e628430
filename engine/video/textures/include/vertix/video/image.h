// A picture in main memory: one block of pixels in one pixel format (the top
// level; chains of smaller levels come with the image readers). Screenshots,
// image readers and the texture manager hand images out with one reference.
#pragma once

#include <cstdint>

#include "vertix/core/dimension2d.h"
#include "vertix/core/rect.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"
#include "vertix/video/pixel_format.h"

namespace vertix::video {

class CImage : public IRefCounted {
public:
    // Every constructor makes an empty image (EPF_UNKNOWN, size 0, no
    // pixels) when the top level would be larger than
    // pixel_format::kMaxImageBytes; callers that size images from files
    // check pixel_format::isImageSizeAllowed first.
    // A new block for width × height pixels of the format (zeroed), owned.
    CImage(uint32_t format, const core::dimension2d<uint32_t>& size);
    // Over given pixels: with `useMemory` the image adopts `data` itself
    // (freed with delete[] when `deleteMemory`), otherwise it copies pitch ×
    // height bytes and owns the copy.
    CImage(uint32_t format, const core::dimension2d<uint32_t>& size, uint8_t* data, bool useMemory,
           bool deleteMemory);
    // Over a block holding the top level followed by `mipLevelCount` smaller
    // levels (each the level-size rule's bytes), adopted or copied as above.
    // A data size of 0 means pitch × height.
    CImage(uint32_t format, const core::dimension2d<uint32_t>& size, uint8_t* data,
           uint32_t dataSize, uint32_t mipLevelCount, bool useMemory, bool deleteMemory);
    // A copy of `source`'s top level converted into `format`, with a fresh
    // level chain of its own when the source has levels. Empty (EPF_UNKNOWN,
    // no pixels, size 0) when the conversion refuses the pair of formats;
    // without a source, an empty image of `format`.
    CImage(uint32_t format, const CImage* source);
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    uint8_t* getData() { return data_; }
    const uint8_t* getData() const { return data_; }
    const core::dimension2d<uint32_t>& getDimension() const { return size_; }
    uint32_t getPitch() const { return pitch_; }
    uint32_t getDataSize() const { return dataSize_; }
    uint32_t getPixelFormat() const { return format_; }
    bool hasMipMaps() const { return hasMipMaps_; }
    // Levels below the top level.
    uint32_t getMipLevelCount() const { return mipLevelCount_; }
    // Level 0 is the top level; null beyond the last level.
    uint8_t* getLevelData(uint32_t level);
    const uint8_t* getLevelData(uint32_t level) const;

    // Reads and writes of one pixel for A8, R5G6B5, A1R5G5B5, R8G8B8,
    // A8R8G8B8, B8G8R8A8 and R8G8B8A8: outside the image or in another
    // format a read answers 0 and a write does nothing.
    SColor getPixel(uint32_t x, uint32_t y) const;
    void setPixel(uint32_t x, uint32_t y, SColor color);

    // Writes the colour over the whole pixel block (levels inside the block
    // included) for R5G6B5, A1R5G5B5, A8R8G8B8, B8G8R8A8 and R8G8B8A8; other
    // formats are left alone.
    void fill(SColor color);

    // Copies the source rectangle (x0, y0)-(x1, y1) of this image to
    // `position` in level `level` of `target`, clipped to `clip` (or to the
    // level), converting the pixels into the target's format.
    void copyTo(CImage* target, const core::vector2d<int32_t>& position,
                const core::rect<int32_t>& sourceRect, const core::rect<int32_t>* clip = nullptr,
                uint32_t level = 0) const;
    // Writes this image into foreign memory of another size and format,
    // resampling by area-weighted averages; `bias` is added before dividing.
    void copyToScaling(void* target, uint32_t width, uint32_t height, uint32_t format,
                       uint32_t pitch = 0, int32_t bias = 0) const;
    void copyToScaling(CImage* target, uint32_t pitch = 0) const;

protected:
    ~CImage() override;

private:
    // Pitch, data size, pixel block and (with mip maps) a level chain of the
    // image's own blocks.
    void setUp();
    void releaseData();
    // False when the top level's block would pass the engine's largest
    // image (pixel_format::kMaxImageBytes): such an image is made empty.
    bool sizeFits() const;
    uint32_t topLevelSize() const;
    // No format, no size, no pixels.
    void makeEmpty();
    // The pitch and size of level `level` (0: the top level).
    uint32_t levelWidth(uint32_t level) const;
    uint32_t levelHeight(uint32_t level) const;

    uint8_t* data_ = nullptr;
    // Levels 1..n, then a null entry; absent without mip maps.
    uint8_t** levels_ = nullptr;
    core::dimension2d<uint32_t> size_;
    uint32_t pitch_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t format_;
    uint32_t mipLevelCount_ = 0;
    bool hasMipMaps_ = false;
    bool ownsData_ = true;
    // The levels are blocks of their own (not inside the pixel block).
    bool ownLevelBlocks_ = false;
};

}  // namespace vertix::video
