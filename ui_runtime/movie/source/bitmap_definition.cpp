#include "ui/movie/bitmap_definition.h"

#include <zlib.h>

#include <cstring>

#include "ui/script/containers.h"
#include "ui/script/host.h"

namespace swf {

namespace {

constexpr int32_t kMaxSide = 4096;
constexpr uint8_t kColourMapped = 3;
constexpr uint8_t kDirect32 = 5;

}  // namespace

BitmapDefinition::~BitmapDefinition() {
    delete image_;
}

BitmapDefinition* readBitsLossless(MovieStream& stream, int32_t version) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const int32_t id = stream.readU16();
    const uint8_t format = stream.readU8();
    const int32_t width = stream.readU16();
    const int32_t height = stream.readU16();
    const int32_t colours = format == kColourMapped ? stream.readU8() + 1 : 0;
    if (stream.overruns() != overruns) {
        logError("error: bitmap at %d is cut by its tag's end\n", start);
        return nullptr;
    }
    if (format != kColourMapped && format != kDirect32) {
        logError("error: bitmap %d of format %d is not read\n", id, format);
        return nullptr;
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        logError("error: bitmap %d of %dx%d pixels is refused\n", id, width, height);
        return nullptr;
    }
    // Colour-mapped rows are padded to 4 bytes; the table's entries are RGB
    // (version 1) or RGBA (version 2).
    const int32_t entry = version == 2 ? 4 : 3;
    const int64_t rowBytes = format == kColourMapped ? (width + 3) / 4 * 4 : 4 * width;
    const int64_t expected = static_cast<int64_t>(colours) * entry + rowBytes * height;
    const int64_t packed = static_cast<int64_t>(stream.tagEnd()) - stream.position();
    ByteBuffer input;
    ByteBuffer output;
    input.resize(static_cast<int32_t>(packed > 0 ? packed : 0));
    output.resize(static_cast<int32_t>(expected));
    uLongf produced = static_cast<uLongf>(expected);
    if (packed <= 0 || !stream.readBytes(input.data(), input.size()) ||
        uncompress(output.data(), &produced, input.data(), static_cast<uLong>(input.size())) !=
            Z_OK ||
        static_cast<int64_t>(produced) != expected) {
        logError("error: bitmap %d: its data does not inflate to %lld bytes\n", id,
                 static_cast<long long>(expected));
        return nullptr;
    }
    ImageRgba* image = ImageRgba::create(width, height);
    if (image == nullptr) {
        return nullptr;
    }
    const uint8_t* table = output.data();
    const uint8_t* pixels = output.data() + static_cast<int64_t>(colours) * entry;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + rowBytes * y;
        for (int32_t x = 0; x < width; ++x) {
            if (format == kColourMapped) {
                const int32_t index = row[x];
                if (index >= colours) {
                    image->setPixel(x, y, 0, 0, 0, 0);
                    continue;
                }
                const uint8_t* c = table + static_cast<int64_t>(index) * entry;
                image->setPixel(x, y, c[0], c[1], c[2], version == 2 ? c[3] : 255);
            } else {
                // A, R, G, B; version 1 leaves the first byte unused.
                const uint8_t* p = row + 4 * x;
                image->setPixel(x, y, p[1], p[2], p[3], version == 2 ? p[0] : 255);
            }
        }
    }
    return new BitmapDefinition(id, image);
}

}  // namespace swf
