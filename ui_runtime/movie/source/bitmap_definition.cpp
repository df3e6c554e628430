#include "ui/movie/bitmap_definition.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "ui/render/bitmap_info.h"
#include "ui/render/render_handler.h"
#include "ui/script/host.h"
#include "vertix/video/texture.h"

namespace swf {

namespace {

constexpr uint8_t kColourMapped = 3;
constexpr uint8_t kDirect16 = 4;
constexpr uint8_t kDirect32 = 5;
constexpr int32_t kDefineBits = 6;
constexpr int32_t kDefineBitsLossless = 20;
constexpr int32_t kDefineBitsJpeg2 = 21;
constexpr int32_t kDefineBitsJpeg3 = 35;
constexpr int32_t kDefineBitsLossless2 = 36;
constexpr int32_t kDefineBitsNative = 200;

// Reads up to `capacity` of the tag's remaining bytes into `piece`,
// answering how many came. Byte by byte, so that a file ending inside the
// tag still gives every byte it holds.
int32_t readTagPiece(MovieStream& stream, uint8_t* piece, int32_t capacity) {
    const int64_t left = int64_t{stream.tagEnd()} - stream.position();
    const int32_t want = static_cast<int32_t>(left < capacity ? left : capacity);
    const int32_t overruns = stream.overruns();
    int32_t count = 0;
    while (count < want) {
        const uint8_t byte = stream.readU8();
        if (stream.overruns() != overruns) {
            break;
        }
        piece[count++] = byte;
    }
    return count;
}

// Inflates the rest of the tag into exactly `size` bytes at `out`. Bytes
// after the image's end are ignored; a damaged or short stream is an error.
// The input goes through in small pieces: a tag's length may promise far
// more than the file holds, so nothing is allocated by it.
bool inflateTagRest(MovieStream& stream, uint8_t* out, int64_t size) {
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    z.next_out = out;
    z.avail_out = static_cast<uInt>(size);
    uint8_t piece[4096];
    int result = Z_OK;
    while (z.avail_out > 0 && result == Z_OK) {
        const int32_t count = readTagPiece(stream, piece, static_cast<int32_t>(sizeof(piece)));
        if (count == 0) {
            break;
        }
        z.next_in = piece;
        z.avail_in = static_cast<uInt>(count);
        while (z.avail_in > 0 && z.avail_out > 0 && result == Z_OK) {
            result = inflate(&z, Z_NO_FLUSH);
        }
    }
    inflateEnd(&z);
    return z.avail_out == 0 && (result == Z_OK || result == Z_STREAM_END);
}

// Inflates the rest of the tag into `out` until `size` bytes came out. The
// buffer grows by the bytes that really inflate (doubling its capacity, never
// past `size`), so a declared size alone allocates nothing.
bool inflateTagRestGrowing(MovieStream& stream, ByteBuffer& out, int64_t size) {
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    std::vector<uint8_t> chunk(size_t{1} << 16);
    uint8_t piece[4096];
    int64_t produced = 0;
    int result = Z_OK;
    bool full = false;  // the last call filled the chunk: more may be pending
    while (produced < size && result == Z_OK) {
        const int32_t count = readTagPiece(stream, piece, static_cast<int32_t>(sizeof(piece)));
        if (count == 0 && !full) {
            break;
        }
        z.next_in = piece;
        z.avail_in = static_cast<uInt>(count);
        while ((z.avail_in > 0 || full) && produced < size && result == Z_OK) {
            const int64_t room = std::min<int64_t>(size - produced, int64_t(chunk.size()));
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(room);
            const int r = inflate(&z, Z_NO_FLUSH);
            const int64_t got = room - z.avail_out;
            full = z.avail_out == 0;
            if (got > 0) {
                const int32_t at = out.size();
                if (at + got > out.capacity()) {
                    out.reserve(static_cast<int32_t>(
                        std::min<int64_t>(size, std::max<int64_t>(2 * int64_t(out.capacity()),
                                                                  at + got))));
                }
                out.resize(static_cast<int32_t>(at + got));
                std::memcpy(out.data() + at, chunk.data(), static_cast<size_t>(got));
                produced += got;
            }
            if (r == Z_BUF_ERROR) {
                // No progress: more input is needed, or nothing is pending.
                full = false;
                break;
            }
            result = r;
        }
    }
    inflateEnd(&z);
    return produced == size && (result == Z_OK || result == Z_STREAM_END);
}

int64_t gMoviePixelBudget = kDefaultMoviePixelBudget;
// The pixels the movies alive decoded, together: a movie may be read on a
// loader thread while another ends on the main one.
std::atomic<int64_t> gLiveMoviePixels{0};

// Charges `pixels` to a movie's count and to the total of all movies, or
// refuses them when the total would pass the budget.
bool chargeMoviePixels(int64_t* decodedPixels, int64_t pixels) {
    int64_t live = gLiveMoviePixels.load(std::memory_order_relaxed);
    do {
        if (pixels > gMoviePixelBudget - live) {
            return false;
        }
    } while (
        !gLiveMoviePixels.compare_exchange_weak(live, live + pixels, std::memory_order_relaxed));
    *decodedPixels += pixels;
    return true;
}

// Straight colour from premultiplied colour; a pixel lighter than its alpha
// allows would wrap past 8 bits, so it is held at 255.
uint8_t unpremultiply(uint8_t c, uint8_t a) {
    const uint32_t v = uint32_t{c} * 255u / a;
    return static_cast<uint8_t>(v > 255u ? 255u : v);
}

// The straight colour of every premultiplied colour (low byte) under every
// alpha (high byte), made once: a 32-bit bitmap's pixels are turned by
// look-ups rather than three divisions each. Alpha 0 gives 0 throughout, and
// alpha 255 gives the colour itself.
const uint8_t* straightColours() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> made(256 * 256, 0);
        for (uint32_t a = 1; a < 256; ++a) {
            for (uint32_t c = 0; c < 256; ++c) {
                made[a * 256 + c] = unpremultiply(static_cast<uint8_t>(c), static_cast<uint8_t>(a));
            }
        }
        return made;
    }();
    return table.data();
}

// Four pixels of A, R, G, B made R, G, B, A in place: without alpha the
// first byte is not alpha and the pixels are opaque; with it, four opaque
// pixels only move their bytes and the others take their straight colour
// from the table. The bytes move through local copies, four pixels a step:
// a large bitmap is read whenever its movie is, and this is where its time
// goes.
template <bool kAlpha>
void straightenFour(uint8_t* p, const uint8_t* straight) {
    uint8_t in[16];
    uint8_t out[16];
    std::memcpy(in, p, sizeof(in));
    if (!kAlpha || (in[0] & in[4] & in[8] & in[12]) == 255) {
        for (int32_t i = 0; i < 16; i += 4) {
            out[i] = in[i + 1];
            out[i + 1] = in[i + 2];
            out[i + 2] = in[i + 3];
            out[i + 3] = kAlpha ? in[i] : 255;
        }
    } else {
        for (int32_t i = 0; i < 16; i += 4) {
            const uint8_t* const row = straight + size_t{in[i]} * 256;
            out[i] = row[in[i + 1]];
            out[i + 1] = row[in[i + 2]];
            out[i + 2] = row[in[i + 3]];
            out[i + 3] = in[i];
        }
    }
    std::memcpy(p, out, sizeof(out));
}

template <bool kAlpha>
void straightenPixels(uint8_t* p, int64_t count) {
    const uint8_t* const straight = straightColours();
    const int64_t whole = count - count % 4;
    for (int64_t i = 0; i < whole; i += 4) {
        straightenFour<kAlpha>(p + i * 4, straight);
    }
    // The last pixels through a block of four whose rest is clear.
    if (const int64_t left = count - whole; left > 0) {
        uint8_t last[16] = {};
        std::memcpy(last, p + whole * 4, static_cast<size_t>(left * 4));
        straightenFour<kAlpha>(last, straight);
        std::memcpy(p + whole * 4, last, static_cast<size_t>(left * 4));
    }
}

}  // namespace

BitmapDefinition::BitmapDefinition(int32_t id, ImageRgba* image)
    : BitmapDefinition(id, kRgbaImage, image, image ? image->width : 0, image ? image->height : 0,
                       "RGBA") {}

BitmapDefinition::BitmapDefinition(int32_t id, Kind kind, ImageBase* image, int32_t width,
                                   int32_t height, const char* label)
    : id_(id), kind_(kind), image_(image), width_(width), height_(height), label_(label) {
    Rect bound;
    bound.xMax = static_cast<float>(width);
    bound.yMax = static_cast<float>(height);
    setBound(bound);
}

BitmapDefinition::~BitmapDefinition() {
    delete image_;
}

void substituteHostTexture(const char* name, BitmapDefinition* bitmap) {
    HostInterface* host = hostInterface();
    if (host == nullptr || bitmap == nullptr || name == nullptr) {
        return;
    }
    BitmapInfo* info = bitmap->bitmapInfo();
    if (info == nullptr) {
        return;
    }
    BitmapTextureSize size;
    size.width = info->width;
    size.height = info->height;
    vertix::video::ITexture* texture = host->getBitmapTexture(name, size);
    if (texture == nullptr) {
        return;
    }
    info->width = size.width;
    info->height = size.height;
    info->setTexture(texture);
    const int32_t textureWidth = info->getWidth();
    const int32_t textureHeight = info->getHeight();
    // A texture without size would divide by zero: the whole texture is used.
    if (textureWidth > 0 && textureHeight > 0) {
        const float sx = static_cast<float>(size.usedWidth) / static_cast<float>(textureWidth);
        const float sy = static_cast<float>(size.usedHeight) / static_cast<float>(textureHeight);
        if (sx > 0 && sy > 0) {
            info->uMax = sx;
            info->vMax = sy;
        }
    }
    texture->drop();
}

void BitmapDefinition::setBound(const Rect& bound) {
    bound_ = bound;
    const float c[8] = {bound.xMin, bound.yMin, bound.xMax, bound.yMin,
                        bound.xMin, bound.yMax, bound.xMax, bound.yMax};
    std::memcpy(corners_, c, sizeof(corners_));
}

BitmapInfo* BitmapDefinition::bitmapInfo() {
    // A bitmap made before the render handler existed has no texture side;
    // it is made again once there is a handler to give it one.
    if (bitmapInfo_ && (bitmapMadeWithHandler_ || renderHandler() == nullptr)) {
        return bitmapInfo_.get();
    }
    bitmapMadeWithHandler_ = renderHandler() != nullptr;
    BitmapInfo* made = nullptr;
    if (kind_ == kFileBytes) {
        made = createFileBitmap(width_, height_, fileBytes_, label_);
    } else if (ImageRgba* rgba = image()) {
        // The definition keeps its pixels for the script's BitmapData; the
        // renderer gets a copy it may hand to the engine and free.
        ImageRgba* copy = ImageRgba::create(rgba->width, rgba->height);
        if (copy == nullptr || copy->data == nullptr) {
            delete copy;
            return nullptr;
        }
        std::memcpy(copy->data, rgba->data,
                    static_cast<size_t>(static_cast<int64_t>(rgba->pitch) * rgba->height));
        made = createRGBABitmap(copy, label_);
        if (made != nullptr) {
            made->width = width_;
            made->height = height_;
        }
    } else {
        made = swf::makePlaceholderBitmap(width_, height_);
    }
    bitmapInfo_ = made;
    return bitmapInfo_.get();
}

BitmapDefinition* makePlaceholderBitmap(int32_t id, int32_t width, int32_t height) {
    ImageAlpha* image = ImageAlpha::create(8, 8);
    if (image != nullptr && image->data != nullptr) {
        std::memset(image->data, 255, 64);
    }
    return new BitmapDefinition(id, BitmapDefinition::kAlphaImage, image, width, height,
                                "Placeholder");
}

void giveBackMoviePixels(int64_t pixels) {
    if (pixels > 0) {
        gLiveMoviePixels.fetch_sub(pixels, std::memory_order_relaxed);
    }
}

int64_t liveMoviePixels() {
    return gLiveMoviePixels.load(std::memory_order_relaxed);
}

void setMoviePixelBudget(int64_t pixels) {
    gMoviePixelBudget = pixels > 0 ? pixels : kDefaultMoviePixelBudget;
}

int64_t moviePixelBudget() {
    return gMoviePixelBudget;
}

BitmapDefinition* readBitsLossless(MovieStream& stream, int32_t version, bool skipData,
                                   int64_t* decodedPixels) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const int32_t id = stream.readU16();
    const uint8_t format = stream.readU8();
    const int32_t width = stream.readU16();
    const int32_t height = stream.readU16();
    if (stream.overruns() != overruns) {
        logError("error: bitmap at %d is cut by its tag's end\n", start);
        return nullptr;
    }
    if (skipData || stream.position() >= stream.tagEnd()) {
        return makePlaceholderBitmap(id, width, height);
    }
    // Bounded before anything is allocated: the header alone may ask for
    // 65535 x 65535 pixels.
    const int64_t pixels = int64_t{width} * height;
    if (pixels < 1 || pixels > kMaxBitmapPixels) {
        logError("error: bitmap %d of %dx%d pixels is refused\n", id, width, height);
        return nullptr;
    }
    if (decodedPixels != nullptr && !chargeMoviePixels(decodedPixels, pixels)) {
        logError(
            "error: bitmap %d of %dx%d pixels would pass the budget of %lld decoded pixels "
            "the movies alive share; it shows a placeholder\n",
            id, width, height, static_cast<long long>(gMoviePixelBudget));
        return makePlaceholderBitmap(id, width, height);
    }
    const int32_t colours = format == kColourMapped ? stream.readU8() + 1 : 0;
    ImageRgba* image = ImageRgba::create(width, height);
    if (image == nullptr || image->data == nullptr) {
        delete image;
        logError("error: bitmap %d of %dx%d pixels cannot be allocated\n", id, width, height);
        return nullptr;
    }
    std::memset(image->data, 0, static_cast<size_t>(image->pitch) * height);
    const bool alpha = version == 2;
    bool inflated = true;
    if (format == kDirect32) {
        // Inflated straight into the rows (4 bytes a pixel either way), then
        // turned from A, R, G, B into R, G, B, A in place: version 2 makes
        // the colour straight (a clear pixel is all zeros), version 1 has no
        // alpha and is opaque.
        inflated = inflateTagRest(stream, image->data, pixels * 4);
        if (inflated && alpha) {
            straightenPixels<true>(image->data, pixels);
        } else if (inflated) {
            straightenPixels<false>(image->data, pixels);
        }
    } else if (format == kColourMapped || format == kDirect16) {
        // Rows of index bytes or 16-bit pixels, each padded to 4 bytes; the
        // colour table (RGB, or RGBA for version 2) comes first.
        const int32_t entry = alpha ? 4 : 3;
        const int64_t rowBytes =
            ((format == kColourMapped ? int64_t{width} : int64_t{width} * 2) + 3) & ~int64_t{3};
        const int64_t tableBytes = int64_t{colours} * entry;
        ByteBuffer buffer;
        buffer.resize(static_cast<int32_t>(tableBytes + rowBytes * height));
        inflated = inflateTagRest(stream, buffer.data(), buffer.size());
        const uint8_t* table = buffer.data();
        for (int32_t y = 0; inflated && y < height; ++y) {
            const uint8_t* row = buffer.data() + tableBytes + rowBytes * y;
            for (int32_t x = 0; x < width; ++x) {
                if (format == kColourMapped) {
                    // An index past the table reads transparent rather than
                    // whatever follows the table.
                    const int32_t index = row[x];
                    if (index >= colours) {
                        image->setPixel(x, y, 0, 0, 0, 0);
                        continue;
                    }
                    const uint8_t* c = table + int64_t{index} * entry;
                    image->setPixel(x, y, c[0], c[1], c[2], alpha ? c[3] : 255);
                } else {
                    const uint32_t v = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
                    image->setPixel(x, y, static_cast<uint8_t>((v >> 11) << 3),
                                    static_cast<uint8_t>(((v >> 5) & 0x3F) << 2),
                                    static_cast<uint8_t>((v & 0x1F) << 3), 255);
                }
            }
        }
    } else {
        logError("error: bitmap %d of format %d has no pixels read\n", id, format);
    }
    if (!inflated) {
        delete image;
        logError("error: bitmap %d: its pixels do not inflate\n", id);
        return makePlaceholderBitmap(id, width, height);
    }
    return new BitmapDefinition(id,
                                alpha ? BitmapDefinition::kRgbaImage : BitmapDefinition::kRgbImage,
                                image, width, height, alpha ? "RGBA" : "RGB");
}

BitmapDefinition* readBitsNative(MovieStream& stream, int64_t* decodedPixels) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const int32_t id = stream.readU16();
    const int32_t width = stream.readU16();
    const int32_t height = stream.readU16();
    const bool compressed = stream.readU8() != 0;
    const int64_t length = stream.readU32();
    if (stream.overruns() != overruns) {
        logError("error: native bitmap at %d is cut by its tag's end\n", start);
        return nullptr;
    }
    // The length is checked before the buffer is made: a raw file cannot be
    // longer than what the tag holds, nor any file longer than the cap.
    const int64_t left = int64_t{stream.tagEnd()} - stream.position();
    if (length > kMaxNativeBitmapBytes || (!compressed && length > left)) {
        logError("error: native bitmap %d of %lld bytes does not fit its tag\n", id,
                 static_cast<long long>(length));
        return nullptr;
    }
    // A native file counts against the movie's budget as its bytes at four a
    // pixel, and again as the pixels it decodes to: both are held in memory.
    if (decodedPixels != nullptr) {
        const int64_t cost = int64_t{width} * height + (length + 3) / 4;
        if (!chargeMoviePixels(decodedPixels, cost)) {
            logError(
                "error: native bitmap %d of %lld bytes would pass the budget of %lld decoded "
                "pixels the movies alive share; it shows a placeholder\n",
                id, static_cast<long long>(length), static_cast<long long>(gMoviePixelBudget));
            return makePlaceholderBitmap(id, width, height);
        }
    }
    BitmapDefinition* bitmap =
        new BitmapDefinition(id, BitmapDefinition::kFileBytes, nullptr, width, height, "Native");
    ByteBuffer& bytes = bitmap->fileBytes();
    bool read = false;
    if (compressed) {
        read = inflateTagRestGrowing(stream, bytes, length);
    } else {
        bytes.resize(static_cast<int32_t>(length));
        read = stream.readBytes(bytes.data(), bytes.size());
    }
    if (!read) {
        delete bitmap;
        logError(compressed ? "error: native bitmap %d: its file does not inflate\n"
                            : "error: native bitmap %d: its file is cut short\n",
                 id);
        return makePlaceholderBitmap(id, width, height);
    }
    return bitmap;
}

BitmapDefinition* readBitsJpeg(MovieStream& stream, int32_t code, bool skipData) {
    const int32_t id = stream.readU16();
    if (code == kDefineBitsJpeg3) {
        stream.readU32();  // where the alpha plane starts: never used
    }
    if (!skipData) {
        logMessage(code == kDefineBitsJpeg3
                       ? "uiswf is not linked to jpeglib/zlib -- can't load jpeg/zipped image "
                         "data!\n"
                       : "uiswf is not linked to jpeglib -- can't load jpeg image data!\n");
    }
    return makePlaceholderBitmap(id, 1, 1);
}

BitmapDefinition* readBitmapTag(MovieStream& stream, int32_t code, bool skipData,
                                int64_t* decodedPixels) {
    switch (code) {
        case kDefineBits:
        case kDefineBitsJpeg2:
        case kDefineBitsJpeg3:
            return readBitsJpeg(stream, code, skipData);
        case kDefineBitsLossless:
            return readBitsLossless(stream, 1, skipData, decodedPixels);
        case kDefineBitsLossless2:
            return readBitsLossless(stream, 2, skipData, decodedPixels);
        case kDefineBitsNative:
            return readBitsNative(stream, decodedPixels);
        default:
            return nullptr;
    }
}

}  // namespace swf
