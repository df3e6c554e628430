// How a streaming fuzz input carries several files: every file but the last
// is a u32 little-endian length and its bytes; the last takes the rest. The
// seed writer packs with Pack and the targets unpack with Unpack, so both
// follow one layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stream_fuzz {

inline std::vector<uint8_t> Pack(const std::vector<std::vector<uint8_t>>& files) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i + 1 < files.size()) {
            const uint32_t n = uint32_t(files[i].size());
            out.insert(out.end(),
                       {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
        }
        out.insert(out.end(), files[i].begin(), files[i].end());
    }
    return out;
}

// Splits `data` into `count` files; a length running past the input takes
// what is left.
inline std::vector<std::vector<uint8_t>> Unpack(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::vector<uint8_t>> files;
    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t n = size - pos;
        if (i + 1 < count) {
            if (size - pos < 4) {
                n = 0;
            } else {
                const uint32_t claimed = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 |
                                         uint32_t(data[pos + 2]) << 16 |
                                         uint32_t(data[pos + 3]) << 24;
                pos += 4;
                n = claimed < size - pos ? claimed : size - pos;
            }
        }
        files.emplace_back(data + pos, data + pos + n);
        pos += n;
    }
    return files;
}

}  // namespace stream_fuzz
