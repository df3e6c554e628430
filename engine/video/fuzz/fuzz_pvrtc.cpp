// Decodes arbitrary bytes as PVRTC: the first byte picks the variant and the
// image sides, the rest is the compressed data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vertix/video/pvrtc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const int twoBpp = data[0] & 1;
    const int width = 1 << ((data[0] >> 1) & 7);
    const int height = 1 << ((data[0] >> 4) & 7);
    // An exact copy, so that any read past the input is caught.
    std::vector<uint8_t> input(data + 1, data + size);
    std::vector<uint8_t> output(static_cast<size_t>(width) * height * 4);
    vertix::video::decompressPVRTC(input.data(), input.size(), twoBpp, width, height,
                                   output.data());
    return 0;
}
