// Streams that inflate to far more than they hold, for the readers' bounds:
// `head`, then `zeros` zero bytes, deflated at the best level without the
// zeros ever being held. Zeros deflate about a thousandfold, within every
// ratio check, so a few hundred kilobytes claim hundreds of megabytes.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vertix::test {

// A zlib stream; with `windowBits` -15 raw deflate (a zip entry's data).
inline std::vector<uint8_t> deflatedZeros(uint64_t zeros, int windowBits = MAX_WBITS,
                                          const std::vector<uint8_t>& head = {}) {
    std::vector<uint8_t> packed;
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return packed;
    }
    const std::vector<uint8_t> chunk(1 << 20, 0);
    std::vector<uint8_t> window(1 << 16);
    auto pack = [&](const uint8_t* data, size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        do {
            z.next_out = window.data();
            z.avail_out = static_cast<uInt>(window.size());
            deflate(&z, flush);
            packed.insert(packed.end(), window.data(), z.next_out);
        } while (z.avail_out == 0);
    };
    pack(head.data(), head.size(), zeros == 0 ? Z_FINISH : Z_NO_FLUSH);
    for (uint64_t left = zeros; left > 0;) {
        const uint64_t step = std::min<uint64_t>(left, chunk.size());
        left -= step;
        pack(chunk.data(), static_cast<size_t>(step), left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&z);
    return packed;
}

}  // namespace vertix::test
