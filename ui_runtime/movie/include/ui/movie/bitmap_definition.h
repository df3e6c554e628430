// A bitmap character of a movie's dictionary and the readers of the tags that
// make one: the lossless tags (zlib-compressed colour-mapped, 16-bit and
// 32-bit pixels, decoded here), tag 200 (an image file the engine's texture
// loader reads later) and the JPEG tags, which give a placeholder because the
// runtime has no JPEG decoder. The movie owns the definition; AS3 classes
// bound to it make BitmapData objects that share it.
#pragma once

#include <cstdint>

#include "ui/movie/movie_stream.h"
#include "ui/render/bitmap_info.h"
#include "ui/script/containers.h"
#include "ui/script/image.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"

namespace swf {

class BitmapInfo;

// Two triangles over the four corners of a bitmap's rectangle, shared by the
// bitmap definition and the bitmap cache.
inline constexpr uint16_t kBitmapQuadIndices[6] = {0, 1, 2, 1, 2, 3};

class BitmapDefinition : public RefCounted {
public:
    // What the bitmap request to the render handler carries.
    enum Kind : int32_t { kAlphaImage = 1, kRgbImage = 2, kRgbaImage = 3, kFileBytes = 5 };
    static constexpr int32_t kCharacterClassId = 13;
    static constexpr int32_t kBitmapClassId = 37;

    // Owns the image; the logical size is the image's.
    BitmapDefinition(int32_t id, ImageRgba* image);
    // Owns the image (of any kind); the logical size is given.
    BitmapDefinition(int32_t id, Kind kind, ImageBase* image, int32_t width, int32_t height,
                     const char* label);
    ~BitmapDefinition() override;

    int32_t id() const { return id_; }
    Kind kind() const { return kind_; }
    // The decoded pixels as RGBA, or null for a placeholder or an image file.
    ImageRgba* image() const {
        return image_ && image_->kind == ImageBase::kRgba ? static_cast<ImageRgba*>(image_)
                                                          : nullptr;
    }
    ImageBase* anyImage() const { return image_; }
    // The image-file bytes of tag 200 (empty for the other kinds).
    ByteBuffer& fileBytes() { return fileBytes_; }
    const char* label() const { return label_; }
    // The size the bitmap occupies on the stage, in pixels.
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // True for the character and bitmap class ids.
    static bool is(int32_t classId) {
        return classId == kCharacterClassId || classId == kBitmapClassId;
    }
    // (0, width, 0, height) unless a rectangle was set.
    const Rect& getBound() const { return bound_; }
    void setBound(const Rect& bound);
    // Inside or on the edge of the bound.
    bool pointTest(float x, float y) const {
        return x >= bound_.xMin && x <= bound_.xMax && y >= bound_.yMin && y <= bound_.yMax;
    }
    // (xMin, yMin), (xMax, yMin), (xMin, yMax), (xMax, yMax) as x, y pairs.
    const float* corners() const { return corners_; }

    // The bitmap the renderer draws this definition with, made on first use
    // through the bitmap factory functions from a copy of the pixels, the
    // image file or the placeholder; its logical size is the definition's.
    // Null only when the copy cannot be allocated.
    BitmapInfo* bitmapInfo();

private:
    int32_t id_;
    Kind kind_;
    ImageBase* image_;
    int32_t width_;
    int32_t height_;
    const char* label_;
    ByteBuffer fileBytes_;
    RefPtr<BitmapInfo> bitmapInfo_;
    bool bitmapMadeWithHandler_ = false;
    Rect bound_;
    float corners_[8] = {};
};

// Gives the bitmap the host's engine texture of that name, when the host has
// one (exported and class-bound bitmaps): its logical size becomes what the
// host says, and a texture larger than the picture shows only the used part
// (uMax, vMax = used size / texture size).
void substituteHostTexture(const char* name, BitmapDefinition* bitmap);

// The placeholder of a bitmap that is not decoded: an 8 x 8 alpha image of
// full coverage standing for a bitmap of the given logical size.
BitmapDefinition* makePlaceholderBitmap(int32_t id, int32_t width, int32_t height);

// Reads the rest of a DefineBitsLossless (version 1) or DefineBitsLossless2
// (version 2) tag: colour-mapped, 16-bit and 32-bit pixels. A tag that ends
// after its header, `skipData`, and pixels that do not inflate (logged) give
// a placeholder of the declared size. Null, with a log line, for a header cut
// by the tag's end, an empty image, more pixels than kMaxBitmapPixels or an
// image that cannot be allocated.
//
// With `decodedPixels` (the pixels the movie decoded so far), a bitmap that
// would take the movies alive together past the pixel budget gets a
// placeholder of its declared size and a log line; the pixels decoded are
// added to the movie's count and to the total, which the movie's end gives
// back (giveBackMoviePixels). Forty full-sized bitmaps of zeros deflate to a
// few megabytes, and a script may load a movie many times over, so the
// budget bounds the movies' memory where the files' sizes cannot.
inline constexpr int64_t kMaxBitmapPixels = int64_t{4096} * 4096;
BitmapDefinition* readBitsLossless(MovieStream& stream, int32_t version, bool skipData = false,
                                   int64_t* decodedPixels = nullptr);

// The pixels all movies alive may hold decoded into bitmaps, together: a
// runtime setting the host derives from the device's memory, 32 Mpx (two of
// the largest bitmaps, 128 MB) unless set. 0 or less restores that default.
inline constexpr int64_t kDefaultMoviePixelBudget = int64_t{32} << 20;
void setMoviePixelBudget(int64_t pixels);
int64_t moviePixelBudget();
// What the movies alive hold of it, and a movie's pixels given back at its
// end.
int64_t liveMoviePixels();
void giveBackMoviePixels(int64_t pixels);

// Reads the rest of a tag 200: an image file, raw or zlib-compressed, kept
// as bytes for the texture loader. Null, with a log line, for a header cut
// by the tag's end, a raw length past the tag's end or a length over
// kMaxNativeBitmapBytes; an inflate failure gives a placeholder. A
// compressed file's buffer grows as its bytes inflate. With `decodedPixels`,
// the file is charged to the movie's pixel budget as for readBitsLossless
// (its bytes at four a pixel, and the pixels it declares).
inline constexpr int64_t kMaxNativeBitmapBytes = int64_t{64} << 20;
BitmapDefinition* readBitsNative(MovieStream& stream, int64_t* decodedPixels = nullptr);

// Reads the character id of a JPEG tag (6, 21 or 35) and gives a 1 x 1
// placeholder; unless `skipData`, says that JPEG data is not decoded.
BitmapDefinition* readBitsJpeg(MovieStream& stream, int32_t code, bool skipData);

// Any bitmap tag by code (6, 20, 21, 35, 36, 200); null for other codes.
// `decodedPixels` as for readBitsLossless.
BitmapDefinition* readBitmapTag(MovieStream& stream, int32_t code, bool skipData,
                                int64_t* decodedPixels = nullptr);

}  // namespace swf
