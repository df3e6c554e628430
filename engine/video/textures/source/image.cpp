/*
 * Holds a block of pixels in one format, with an optional table of smaller mip levels, and reads,
 * writes, fills, copies and resamples it. Each constructor sets format and size first, then
 * derives the pitch, checks the size limit and only then allocates or adopts memory; an image over
 * the limit ends up empty, with null data. Two flags, one for the data block and one for separate
 * level blocks, tell releaseData what to free. Copies between formats go through
 * pixel_format::convert, while PVRTC data is moved block by block.
 */
#include "vertix/video/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "vertix/video/pixel_conversion.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/pixel_routines.h"

namespace vertix::video {

namespace {

// Repeats the top bits in the freed low bits so that the full range is reached: 31 becomes 248 | 7
// = 255 and 16 becomes 128 | 4 = 132. A bare shift would leave white at 248.
uint32_t widen5(uint32_t v) {
    return (v << 3) | (v >> 2);
}

// The same for six bits: 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130.
uint32_t widen6(uint32_t v) {
    return (v << 2) | (v >> 4);
}

}  // namespace

CImage::CImage(uint32_t format, const core::dimension2d<uint32_t>& size)
    : size_(size), format_(format) {
    setUp();
}

// With useMemory the image works directly on the caller's block, which must hold the whole top
// level and, with deleteMemory, must come from new[]. Without useMemory the pixels are copied,
// deleteMemory has no effect, and null data leaves zeroed pixels.
CImage::CImage(uint32_t format, const core::dimension2d<uint32_t>& size, uint8_t* data,
               bool useMemory, bool deleteMemory)
    : size_(size), format_(format), ownsData_(deleteMemory) {
    pitch_ = pixel_format::computePitch(format, size.width);
    if (!sizeFits()) {
        // The caller has handed the block over, so it must be freed here: data_ never receives the
        // pointer and the destructor would find nothing to delete.
        if (useMemory && deleteMemory) {
            delete[] data;
        }
        makeEmpty();
        return;
    }
    dataSize_ = topLevelSize();
    if (useMemory) {
        data_ = data;
        return;
    }
    // At least one byte is allocated, so an image of zero size still gets a non-null pointer,
    // unlike one over the size limit.
    data_ = new uint8_t[dataSize_ > 0 ? dataSize_ : 1]();
    if (data != nullptr) {
        std::memcpy(data_, data, dataSize_);
    }
    ownsData_ = true;
}

// dataSize covers the whole block, the top level followed by the smaller ones; 0 stands for the
// top level alone. When the data is copied, that many bytes must be readable.
CImage::CImage(uint32_t format, const core::dimension2d<uint32_t>& size, uint8_t* data,
               uint32_t dataSize, uint32_t mipLevelCount, bool useMemory, bool deleteMemory)
    : size_(size), format_(format), ownsData_(deleteMemory) {
    pitch_ = pixel_format::computePitch(format, size.width);
    if (!sizeFits() || uint64_t(dataSize) > pixel_format::kMaxImageBytes) {
        if (useMemory && deleteMemory) {
            delete[] data;
        }
        makeEmpty();
        return;
    }
    dataSize_ = dataSize != 0 ? dataSize : topLevelSize();
    if (useMemory) {
        data_ = data;
    } else {
        data_ = new uint8_t[dataSize_ > 0 ? dataSize_ : 1]();
        if (data != nullptr) {
            std::memcpy(data_, data, dataSize_);
        }
        ownsData_ = true;
    }
    if (mipLevelCount == 0) {
        return;
    }
    hasMipMaps_ = true;
    mipLevelCount_ = mipLevelCount;
    // These entries point into data_ and must not be deleted one by one, so ownLevelBlocks_ is not
    // set here.
    levels_ = new uint8_t*[mipLevelCount + 1]();
    // With level sizes of 64, 16 and 4 bytes, level 1 starts at 64 and level 2 at 80. The sum is
    // kept in 64 bits so that it does not wrap back into the block.
    uint64_t offset = pixel_format::computeLevelSize(format, size.width, size.height, 0, false);
    for (uint32_t k = 1; k <= mipLevelCount; ++k) {
        // A level that would start beyond the block is left out (null): a
        // short block never hands out pointers past its end.
        levels_[k - 1] = offset < dataSize_ ? data_ + offset : nullptr;
        offset += pixel_format::computeLevelSize(format, size.width, size.height, k, false);
    }
}

// Copies the size and the mipmap flag before setUp, which allocates from them, then converts the
// source's top level into the new block. Smaller levels are not converted and hold the fill bytes
// of setUp. A null source gives an image of zero size in the requested format.
CImage::CImage(uint32_t format, const CImage* source) : format_(format) {
    if (source == nullptr) {
        format_ = format;
        size_ = {0, 0};
        setUp();
        return;
    }
    size_ = source->size_;
    hasMipMaps_ = source->hasMipMaps_;
    setUp();
    if (!pixel_format::convert(source->format_, source->data_, source->pitch_, format_, data_,
                               pitch_, size_.width, size_.height, false, 0)) {
        // The order matters: makeEmpty overwrites the pointers and the ownership flag without
        // freeing anything.
        releaseData();
        makeEmpty();
    }
}

// Works in 64 bits because a size can pass 32: 65536 × 65536 pixels of four bytes are 2^34 bytes.
// Reads format_ and size_, so both must be set before the call.
bool CImage::sizeFits() const {
    return pixel_format::computeImageSize64(format_, size_.width, size_.height) <=
           pixel_format::kMaxImageBytes;
}

// Needs pitch_ to be set and sizeFits to have passed, as the result has only 32 bits.
uint32_t CImage::topLevelSize() const {
    // Block formats hold a row of blocks per pitch: the block is the image
    // size rule's, not pitch × height, which would be four times the data of
    // a 4 × 4 block format.
    if (size_.width == 0 || size_.height == 0) {
        return 0;
    }
    return pixel_format::isCompressed(format_)
               ? uint32_t(pixel_format::computeImageSize64(format_, size_.width, size_.height))
               : pitch_ * size_.height;
}

// The state of a refused image. Its zero size makes getPixel and setPixel reject every coordinate,
// and its null data stops the fill and copy methods.
void CImage::makeEmpty() {
    format_ = EPF_UNKNOWN;
    size_ = {0, 0};
    pitch_ = 0;
    dataSize_ = 0;
    hasMipMaps_ = false;
    mipLevelCount_ = 0;
    levels_ = nullptr;
    data_ = nullptr;
    ownsData_ = false;
}

// Completes an image from format_, size_ and hasMipMaps_. A data size, data block or level table
// that is already there is kept.
void CImage::setUp() {
    pitch_ = pixel_format::computePitch(format_, size_.width);
    if (!sizeFits()) {
        makeEmpty();
        return;
    }
    if (dataSize_ == 0) {
        dataSize_ = topLevelSize();
    }
    if (data_ == nullptr) {
        data_ = new uint8_t[dataSize_ > 0 ? dataSize_ : 1]();
        ownsData_ = true;
    }
    if (!hasMipMaps_ || levels_ != nullptr) {
        return;
    }
    uint32_t w = size_.width;
    uint32_t h = size_.height;
    uint32_t count = 0;
    // Counts the halvings until both sides are 1; a side that gets there first stays at 1. 8 × 2
    // gives 4 × 1, 2 × 1 and 1 × 1, so count is 3.
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : w;
        h = h > 1 ? h / 2 : h;
        ++count;
    }
    mipLevelCount_ = count;
    // Each level gets a block of its own here, which releaseData frees one by one until it meets
    // the null entry at the end of the table.
    ownLevelBlocks_ = true;
    levels_ = new uint8_t*[count + 1]();
    // The description is looked up only for formats below EPF_UNKNOWN; with 0 bytes per unit the
    // levels shrink to the one-byte minimum.
    const uint32_t bytes = format_ < EPF_UNKNOWN ? pixel_format::getDesc(format_).BytesPerUnit : 0;
    w = size_.width;
    h = size_.height;
    for (uint32_t k = 1; k <= count; ++k) {
        w = w > 1 ? w / 2 : w;
        h = h > 1 ? h / 2 : h;
        const size_t levelBytes = size_t(w) * h * bytes;
        levels_[k - 1] = new uint8_t[levelBytes > 0 ? levelBytes : 1];
        // The fill byte grows by 15 per level and wraps at 256: level 1 holds 0, level 2 holds 15,
        // and level 19 holds 270 & 255 = 14.
        std::memset(levels_[k - 1], int((15 * (k - 1)) & 0xFF), levelBytes);
    }
}

// The pointer table belongs to the image in any case, the blocks only when the flags say so. Both
// pointers are cleared, so a second call frees nothing twice, but size and format stay as they
// were.
void CImage::releaseData() {
    if (ownsData_) {
        delete[] data_;
        if (levels_ != nullptr && ownLevelBlocks_) {
            for (uint32_t k = 0; levels_[k] != nullptr; ++k) {
                delete[] levels_[k];
            }
        }
    }
    delete[] levels_;
    levels_ = nullptr;
    data_ = nullptr;
}

CImage::~CImage() {
    releaseData();
}

// Level k lies at index k - 1. The result is null past the last level and also for a level that a
// short block could not hold, so callers must test it.
uint8_t* CImage::getLevelData(uint32_t level) {
    if (level == 0) {
        return data_;
    }
    return (levels_ != nullptr && level <= mipLevelCount_) ? levels_[level - 1] : nullptr;
}

const uint8_t* CImage::getLevelData(uint32_t level) const {
    // The cast reuses the lookup above, which changes no member.
    return const_cast<CImage*>(this)->getLevelData(level);
}

// Shifting a 32-bit value by 32 or more is undefined, hence the test. The width is halved rounding
// down and stays at least 1: 10 gives 2 at level 2 and 1 at level 5.
uint32_t CImage::levelWidth(uint32_t level) const {
    const uint32_t w = level < 32 ? size_.width >> level : 0;
    return w > 0 ? w : 1;
}

uint32_t CImage::levelHeight(uint32_t level) const {
    const uint32_t h = level < 32 ? size_.height >> level : 0;
    return h > 0 ? h : 1;
}

// Reads the top level. Coordinates outside the image and formats without a case both give
// SColor(0), which a caller cannot tell from a stored pixel of that value.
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
            // 16-bit pixels are assembled low byte first, whatever the host's byte order. Bytes 00
            // F8 make 0xF800: red is 31, widened to 255, with no green or blue.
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
            // The 32-bit formats are named in the order of their bytes in memory, so alpha is byte
            // 0 here; the 16-bit names run from the highest bit down.
            return SColor(p[1], p[2], p[3], p[0]);
        case EPF_B8G8R8A8:
            return SColor(p[2], p[1], p[0], p[3]);
        case EPF_R8G8B8A8:
            return SColor(p[0], p[1], p[2], p[3]);
        default:
            return SColor(0);
    }
}

// Mirrors the layouts of getPixel. Narrow channels drop their low bits without rounding: red 200
// is stored in five bits as 25 and reads back as 206.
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
            store16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            break;
        case EPF_A1R5G5B5:
            // Alpha keeps only its top bit: 128 and above become opaque, anything lower
            // transparent.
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

// Builds one four-byte pattern and repeats it over dataSize_ bytes, row padding included. Levels
// inside that block are overwritten too, separately allocated ones are not. A format without a
// case leaves the image unchanged.
void CImage::fill(SColor color) {
    const uint32_t r = color.getRed(), g = color.getGreen(), b = color.getBlue(),
                   a = color.getAlpha();
    uint32_t word;
    switch (format_) {
        case EPF_R5G6B5:
            word = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            // One word carries two pixels: 0xF800 becomes 0xF800F800.
            word |= word << 16;
            break;
        case EPF_A1R5G5B5:
            word = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            word |= word << 16;
            break;
        case EPF_A8R8G8B8:
            // memcpy writes the word in host order, so on a little-endian machine the lowest byte
            // lands first and memory reads a, r, g, b, as setPixel stores it.
            word = a | (r << 8) | (g << 16) | (b << 24);
            break;
        case EPF_B8G8R8A8:
            word = b | (g << 8) | (r << 16) | (a << 24);
            break;
        case EPF_R8G8B8A8:
            word = r | (g << 8) | (b << 16) | (a << 24);
            break;
        default:
            return;
    }
    if (data_ == nullptr) {
        return;
    }
    for (uint32_t i = 0; i + 4 <= dataSize_; i += 4) {
        std::memcpy(data_ + i, &word, 4);
    }
}

// sourceRect is in pixels of this image, position and clip in pixels of the target's level. The
// rectangle is trimmed side by side before any address is computed, and a copy that cannot be done
// is dropped without a report. PVRTC data is read from the same level of this image, other formats
// from its top level.
void CImage::copyTo(CImage* target, const core::vector2d<int32_t>& position,
                    const core::rect<int32_t>& sourceRect, const core::rect<int32_t>* clip,
                    uint32_t level) const {
    if (target == nullptr || level > target->mipLevelCount_ || data_ == nullptr) {
        return;
    }
    uint8_t* targetData = target->getLevelData(level);
    if (targetData == nullptr) {
        return;
    }
    const int32_t levelW = int32_t(target->levelWidth(level));
    const int32_t levelH = int32_t(target->levelHeight(level));
    const core::rect<int32_t> bounds = clip ? *clip : core::rect<int32_t>(0, 0, levelW, levelH);
    int32_t px = position.x;
    int32_t py = position.y;
    core::rect<int32_t> from = sourceRect;
    if (px > bounds.lowerRightCorner.x || py > bounds.lowerRightCorner.y) {
        return;
    }
    // What is cut off on the left is skipped in the source as well: a position of -3 against a
    // bound of 0 moves the source corner 3 pixels right, so the remaining pixels keep their place.
    if (px < bounds.upperLeftCorner.x) {
        from.upperLeftCorner.x += bounds.upperLeftCorner.x - px;
        px = bounds.upperLeftCorner.x;
    }
    if (py < bounds.upperLeftCorner.y) {
        from.upperLeftCorner.y += bounds.upperLeftCorner.y - py;
        py = bounds.upperLeftCorner.y;
    }
    // With px 6, a width of 4 and a bound of 8, two columns remain.
    if (px + from.getWidth() > bounds.lowerRightCorner.x) {
        from.lowerRightCorner.x = from.upperLeftCorner.x + (bounds.lowerRightCorner.x - px);
    }
    if (py + from.getHeight() > bounds.lowerRightCorner.y) {
        from.lowerRightCorner.y = from.upperLeftCorner.y + (bounds.lowerRightCorner.y - py);
    }
    // Neither side may be touched outside its pixels, whatever the caller's
    // rectangles say: the source is cut to this image, the target to the level.
    if (from.upperLeftCorner.x < 0) {
        // The target moves along with the source corner: a corner of -2 and px 5 become 0 and 7.
        px -= from.upperLeftCorner.x;
        from.upperLeftCorner.x = 0;
    }
    if (from.upperLeftCorner.y < 0) {
        py -= from.upperLeftCorner.y;
        from.upperLeftCorner.y = 0;
    }
    // Only a clip rectangle that itself starts below 0 can leave a negative position here.
    if (px < 0 || py < 0) {
        return;
    }
    from.lowerRightCorner.x = std::min(from.lowerRightCorner.x, int32_t(size_.width));
    from.lowerRightCorner.y = std::min(from.lowerRightCorner.y, int32_t(size_.height));
    // The clip rectangle may be larger than the level, so the size is limited again by the room
    // after px: a level 16 wide with px 12 takes 4 columns. A position past the edge gives a size
    // of 0 or less, caught below.
    from.lowerRightCorner.x =
        std::min(from.lowerRightCorner.x, from.upperLeftCorner.x + levelW - px);
    from.lowerRightCorner.y =
        std::min(from.lowerRightCorner.y, from.upperLeftCorner.y + levelH - py);
    const int32_t width = from.getWidth();
    const int32_t height = from.getHeight();
    if (width <= 0 || height <= 0) {
        return;
    }
    // The range test relies on the PVRTC formats standing in one unbroken run of the enumeration.
    const bool pvrtc = format_ >= EPF_COMPRESSED_RGB_PVRTC_2BPP &&
                       format_ <= EPF_COMPRESSED_SRGB_ALPHA_PVRTC2_4BPP;
    if (!pvrtc) {
        if (pixel_format::isCompressed(format_) || pixel_format::isCompressed(target->format_)) {
            // Rectangles of block formats are not addressable by pixel.
            if (format_ != target->format_ || from.upperLeftCorner.x || from.upperLeftCorner.y ||
                px || py) {
                return;
            }
        }
        const uint32_t bytes = pixel_format::getDesc(format_).BytesPerUnit;
        const uint32_t targetBytes = pixel_format::getDesc(target->format_).BytesPerUnit;
        // The target's pitch_ describes its top level, so the pitch of the chosen level is
        // computed from that level's width.
        const uint32_t targetPitch = pixel_format::computePitch(target->format_, uint32_t(levelW));
        const uint8_t* s = data_ + size_t(from.upperLeftCorner.y) * pitch_ +
                           size_t(from.upperLeftCorner.x) * bytes;
        uint8_t* d = targetData + size_t(py) * targetPitch + size_t(px) * targetBytes;
        pixel_format::convert(format_, s, pitch_, target->format_, d, targetPitch, uint32_t(width),
                              uint32_t(height), false, 0);
        return;
    }
    if (target->format_ != format_) {
        return;
    }
    const SPixelFormatDesc& desc = pixel_format::getDesc(format_);
    const int32_t bw = desc.BlockWidth;
    const int32_t bh = desc.BlockHeight;
    // Pixel edges are widened to whole blocks, the start rounded down and the end up. With blocks
    // 4 wide, pixels 5 up to 9 give left 1 and right (9 + 3) / 4 = 3, so blocks 1 and 2 are
    // copied.
    const int32_t left = from.upperLeftCorner.x / bw;
    const int32_t top = from.upperLeftCorner.y / bh;
    const int32_t right = (from.lowerRightCorner.x + bw - 1) / bw;
    const int32_t bottom = (from.lowerRightCorner.y + bh - 1) / bh;
    const uint32_t sourceGridW = (size_.width + bw - 1) / bw;
    const uint32_t sourceGridH = (size_.height + bh - 1) / bh;
    const uint32_t targetGridW = (target->size_.width + bw - 1) / bw;
    const uint32_t targetGridH = (target->size_.height + bh - 1) / bh;
    const uint8_t* sourceLevel = getLevelData(level);
    if (sourceLevel == nullptr) {
        return;
    }
    const uint64_t sourceBytes = level == 0 ? dataSize_
                                            : pixel_format::computeLevelSize(
                                                  format_, size_.width, size_.height, level, false);
    const uint64_t targetBytes =
        level == 0 ? target->dataSize_
                   : pixel_format::computeLevelSize(target->format_, target->size_.width,
                                                    target->size_.height, level, false);
    for (int32_t r = 0; r < bottom - top; ++r) {
        for (int32_t c = 0; c < right - left; ++c) {
            // Neighbouring blocks of the grid need not be neighbours in memory, so each one is
            // located and copied alone. A block takes 8 bytes, and the 64-bit product cannot wrap
            // before the bounds test.
            const uint64_t s = uint64_t(getSwizzledIndex(sourceGridW, sourceGridH,
                                                         uint32_t(left + c), uint32_t(top + r))) *
                               8;
            const uint64_t d =
                uint64_t(getSwizzledIndex(targetGridW, targetGridH, uint32_t(px / bw + c),
                                          uint32_t(py / bh + r))) *
                8;
            // Blocks whose place lies outside either level are skipped.
            if (s + 8 <= sourceBytes && d + 8 <= targetBytes) {
                std::memcpy(targetData + d, sourceLevel + s, 8);
            }
        }
    }
}

// Resamples the top level by averaging the source area under each result pixel. The target must
// have room for height rows of pitch bytes, which cannot be checked here; a pitch of 0 selects the
// format's own pitch for the width.
void CImage::copyToScaling(void* target, uint32_t width, uint32_t height, uint32_t format,
                           uint32_t pitch, int32_t bias) const {
    // The resampling rows are four bytes a pixel, with 32-bit pitches.
    if (target == nullptr || width == 0 || height == 0 || data_ == nullptr ||
        format >= EPF_UNKNOWN || format_ >= EPF_UNKNOWN || uint64_t(width) * 4 > UINT32_MAX ||
        uint64_t(size_.width) * 4 > UINT32_MAX) {
        return;
    }
    if (pitch == 0) {
        pitch = pixel_format::computePitch(format, width);
    }
    uint8_t* out = static_cast<uint8_t*>(target);
    if (width == size_.width && height == size_.height && bias == 0) {
        pixel_format::convert(format_, data_, pitch_, format, out, pitch, width, height, false, 0);
        return;
    }
    // The averaging treats a pixel as four independent bytes. Formats whose channels share bytes
    // or have another width take a detour through EPF_R8G8B8A8.
    auto plain32 = [](uint32_t f) {
        const SPixelFormatDesc& d = pixel_format::getDesc(f);
        return !(d.Flags & EPFF_PACKED) && d.BitsPerPixel == 32 && !pixel_format::isCompressed(f);
    };
    uint32_t sourceFormat = format_;
    const uint8_t* source = data_;
    uint32_t sourcePitch = pitch_;
    std::unique_ptr<uint8_t[]> sourceCopy;
    if (!plain32(format_)) {
        sourceFormat = EPF_R8G8B8A8;
        sourcePitch = size_.width * 4;
        sourceCopy.reset(new uint8_t[size_t(sourcePitch) * size_.height + 1]);
        if (!pixel_format::convert(format_, data_, pitch_, EPF_R8G8B8A8, sourceCopy.get(),
                                   sourcePitch, size_.width, size_.height, false, 0)) {
            return;
        }
        source = sourceCopy.get();
    }
    uint32_t resultFormat = format;
    uint8_t* result = out;
    uint32_t resultPitch = pitch;
    std::unique_ptr<uint8_t[]> resultCopy;
    // The rows then go to a temporary block that is converted after the loops; otherwise they are
    // written straight into the target.
    if (!plain32(format)) {
        resultFormat = EPF_R8G8B8A8;
        resultPitch = width * 4;
        resultCopy.reset(new uint8_t[size_t(resultPitch) * height]);
        result = resultCopy.get();
    }
    const SPixelFormatDesc& sd = pixel_format::getDesc(sourceFormat);
    const SPixelFormatDesc& rd = pixel_format::getDesc(resultFormat);
    // For each result byte the source byte of its channel; 255: none feeds it.
    uint8_t map[4] = {255, 255, 255, 255};
    // From B8G8R8A8 to R8G8B8A8 the map becomes {2, 1, 0, 3}. A channel whose index is 4 or more
    // on either side is not linked.
    auto link = [&](int channel) {
        if (rd.ChannelIndex[channel] < 4 && sd.ChannelIndex[channel] < 4) {
            map[rd.ChannelIndex[channel]] = sd.ChannelIndex[channel];
        }
    };
    link(0);
    if (!(rd.Flags & EPFF_LUMINANCE)) {
        link(1);
        link(2);
    }
    // Without alpha on both sides the result's alpha byte stays unlinked and is written as 255,
    // opaque.
    if ((rd.Flags & EPFF_ALPHA) && (sd.Flags & EPFF_ALPHA)) {
        link(3);
    }
    // Source pixels per result pixel: 8 columns into 4 give a step of 2, 2 into 4 a step of 0.5,
    // where two result pixels share one source pixel.
    const float stepX = float(size_.width) / float(width);
    const float stepY = float(size_.height) / float(height);
    for (uint32_t i = 0; i < height; ++i) {
        const float y0 = float(i) * stepY;
        const float y1 = float(i + 1) * stepY;
        uint8_t* row = result + size_t(i) * resultPitch;
        for (uint32_t j = 0; j < width; ++j) {
            const float x0 = float(j) * stepX;
            const float x1 = float(j + 1) * stepX;
            float sums[4] = {0, 0, 0, 0};
            float total = 0.0f;
            // The small offset absorbs float rounding: a start of 2.99999 begins at row 3 instead
            // of taking in a sliver of row 2.
            for (uint32_t sy = uint32_t(std::floor(y0 + 0.0001f));
                 float(sy) < y1 && sy < size_.height; ++sy) {
                const float fy = std::min(float(sy + 1), y1) - std::max(float(sy), y0);
                const uint8_t* line = source + size_t(sy) * sourcePitch;
                for (uint32_t sx = uint32_t(std::floor(x0 + 0.0001f));
                     float(sx) < x1 && sx < size_.width; ++sx) {
                    // The weight is the overlapping area. Going from 3 columns to 2, the first
                    // result pixel takes column 0 with weight 1 and column 1 with 0.5 per full
                    // row; values 30 and 60 give (30 + 30) / 1.5 = 40.
                    const float weight =
                        fy * (std::min(float(sx + 1), x1) - std::max(float(sx), x0));
                    const uint8_t* p = line + size_t(sx) * 4;
                    for (int b = 0; b < 4; ++b) {
                        sums[b] += float(p[b]) * weight;
                    }
                    total += weight;
                }
            }
            for (int b = 0; b < 4; ++b) {
                int32_t value = 255;
                if (map[b] < 4 && total > 0.0f) {
                    // The bias joins the sum before the division, so its effect shrinks with the
                    // area: a bias of 8 over a total weight of 4 adds 2. It can push the value out
                    // of range either way, hence the clamp.
                    value = int32_t((sums[map[b]] + float(bias)) / total);
                }
                row[size_t(j) * 4 + b] = uint8_t(std::clamp(value, 0, 255));
            }
        }
    }
    if (resultCopy) {
        pixel_format::convert(EPF_R8G8B8A8, result, resultPitch, format, out, pitch, width, height,
                              false, 0);
    }
}

// Equal sizes take the clipped copy, where pitch plays no part. Otherwise pitch must describe the
// target's rows, or be 0 to have it derived from the target's format and width.
void CImage::copyToScaling(CImage* target, uint32_t pitch) const {
    if (target == nullptr) {
        return;
    }
    if (target->size_ == size_) {
        copyTo(target, core::vector2d<int32_t>(0, 0),
               core::rect<int32_t>(0, 0, int32_t(size_.width), int32_t(size_.height)), nullptr, 0);
        return;
    }
    copyToScaling(target->data_, target->size_.width, target->size_.height, target->format_, pitch,
                  0);
}

}  // namespace vertix::video
