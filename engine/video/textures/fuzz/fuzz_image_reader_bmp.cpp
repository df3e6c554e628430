// Fuzzes the BMP reader: signature, header, texture load and whole-file image.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "picture_reader_fuzz.h"

namespace {

// The BMP reader lets through headers far larger than their data: run-length
// pictures of up to 16,384 pixels a byte, and rows of no pixels at any
// height, whose rows are still walked one by one. Decoding those at full
// size, three times an input, held this target to tens of inputs a second.
// Every header is still read at any size, through the reader's own size
// checks, and loaded into a texture of another size; the decodes at the
// header's own size run for pictures of up to this many pixels (an empty row
// or column counts as one), 512 x 512, which every layout and compression of
// the reader reaches.
constexpr uint64_t kMaxDecodedPixels = uint64_t(1) << 18;

uint64_t bmpHeaderPixels(const uint8_t* data, size_t size) {
    if (size < 26) {
        return 0;
    }
    auto field = [&](size_t at) {
        return int64_t(int32_t(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                               uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24));
    };
    const uint64_t width = uint64_t(std::max<int64_t>(std::llabs(field(18)), 1));
    const uint64_t height = uint64_t(std::max<int64_t>(std::llabs(field(22)), 1));
    return width * height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vertix::video::fuzz::runPictureReader(vertix::video::createImageReaderBMP(), data, size,
                                                 "fuzz.bmp",
                                                 bmpHeaderPixels(data, size) <= kMaxDecodedPixels);
}
