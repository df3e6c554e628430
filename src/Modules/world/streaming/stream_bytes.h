// Little-endian field loads and exact reads for the streamers' file readers.
// The files are read byte by byte (nothing is aligned), and a read that
// returns fewer bytes than asked is a failure, never a partial success.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "vertix/io/read_file.h"

namespace streambytes {

// Logged when a read does not fit the buffer meant for it and gets a
// separate allocation instead.
inline constexpr char kBufferWarning[] =
    "PERFORMANCE WARNING [Lod streaming] : consider growing the streaming thread's process "
    "buffer heap so that disk read are buffered properly";

inline void SetError(std::string* error, const char* text) {
    if (error != nullptr) {
        *error = text;
    }
}

inline uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline float F32(const uint8_t* p) {
    const uint32_t bits = U32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Reads exactly `size` bytes at `offset`; false on a seek failure or a short read.
inline bool ReadAt(vertix::io::IReadFile* file, uint64_t offset, uint8_t* out, uint64_t size) {
    if (file == nullptr || offset > uint64_t(INT64_MAX) || !file->seek(int64_t(offset), false)) {
        return false;
    }
    while (size > 0) {
        const uint32_t step = size > 0x40000000u ? 0x40000000u : uint32_t(size);
        const int32_t got = file->read(out, step);
        if (got <= 0 || uint32_t(got) > step) {
            return false;
        }
        out += got;
        size -= uint32_t(got);
    }
    return true;
}

}  // namespace streambytes
