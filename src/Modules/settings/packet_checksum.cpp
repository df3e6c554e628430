/*
 * Runs bytes through a table-driven checksum whose running value lives in a small context object.
 * Feeding a body in several pieces gives the same value as feeding it at once, since nothing but
 * that value carries over between calls. The one-shot function uses a fresh context, so it always
 * starts from the initial value.
 */
#include "packet_checksum.h"

namespace {

// Table 0 is the byte table; table k advances a byte k more steps, so that
// eight bytes are taken per round (the update is linear, so the bytes'
// contributions add up). Built once, read by every thread.
struct SliceTables {
    uint32_t t[8][256];

    SliceTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t entry = i;
            for (int bit = 0; bit < 8; ++bit) {
                entry = (entry & 1u) != 0 ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
            }
            t[0][i] = entry;
        }
        for (int k = 1; k < 8; ++k) {
            for (uint32_t i = 0; i < 256; ++i) {
                const uint32_t previous = t[k - 1][i];
                // This is the single-byte update applied to a zero byte, so table k holds what a
                // byte contributes after k further bytes.
                t[k][i] = (previous << 8) ^ t[0][previous >> 24];
            }
        }
    }
};

const SliceTables& sliceTables() {
    static const SliceTables tables;
    return tables;
}

uint32_t bigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

}  // namespace

uint32_t CrcContext::TableEntry(int32_t index) {
    return sliceTables().t[0][index & 255];
}

uint32_t CrcContext::Update(const void* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) {
        return mValue;
    }
    const SliceTables& s = sliceTables();
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t value = mValue;
    int32_t left = length;
    for (; left >= 8; left -= 8, p += 8) {
        // The old value is folded into the first four bytes only, because four steps shift it out
        // completely. The first byte has seven more to follow and uses table 7, the last uses
        // table 0.
        const uint32_t hi = value ^ bigEndian32(p);
        const uint32_t lo = bigEndian32(p + 4);
        value = s.t[7][hi >> 24] ^ s.t[6][(hi >> 16) & 255] ^ s.t[5][(hi >> 8) & 255] ^
                s.t[4][hi & 255] ^ s.t[3][lo >> 24] ^ s.t[2][(lo >> 16) & 255] ^
                s.t[1][(lo >> 8) & 255] ^ s.t[0][lo & 255];
    }
    for (; left > 0; --left, ++p) {
        value = s.t[0][(value >> 24) ^ *p] ^ (value << 8);
    }
    mValue = value;
    return value;
}

uint32_t PacketChecksum(const void* bytes, int32_t length) {
    CrcContext context;
    return context.Update(bytes, length);
}
