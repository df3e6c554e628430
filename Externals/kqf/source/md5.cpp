/*
 * Computes MD5 digests, either over text given at construction or piece by piece. The text
 * constructor runs Init, Update and Finalize in one go; otherwise callers feed Update as often as
 * needed, then call Finalize before HexDigest. Update keeps an unfinished block in buffer between
 * calls and hands whole blocks to Transform, which mixes them into state. Finalize sends the
 * padding and length through Update as well, and once finalized is set, further Update and
 * Finalize calls do nothing.
 */
#include "kqf/md5.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace kqf {
namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must lie between 1 and 31, because n = 0 would shift right by 32, which is undefined for a
// 32-bit value. The shifts in kShift run from 4 to 23.
uint32_t RotateLeft(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

}  // namespace

MD5::MD5() {
    Init();
}

MD5::MD5(const char* text) {
    Init();
    Update(text, std::strlen(text));
    Finalize();
}

void MD5::Init() {
    finalized = false;
    std::memset(buffer, 0, sizeof buffer);
    count[0] = count[1] = 0;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    std::memset(digest, 0, sizeof digest);
}

namespace {

// Step I of the 64, its round function, message word, constant and shift
// all chosen at compile time: no step asks which round it is in.
template <int I>
inline void Md5Step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t m[16]) {
    uint32_t f = 0;
    int g = 0;
    if constexpr (I < 16) {
        f = (b & c) | (~b & d);
        g = I;
    } else if constexpr (I < 32) {
        f = (d & b) | (~d & c);
        // Each round visits all 16 words in its own order. Here step 16 reads word 81 % 16 = 1 and
        // step 17 reads word 86 % 16 = 6.
        g = (5 * I + 1) % 16;
    } else if constexpr (I < 48) {
        f = b ^ c ^ d;
        g = (3 * I + 5) % 16;
    } else {
        f = c ^ (b | ~d);
        g = (7 * I) % 16;
    }
    // The order matters: d is saved before it is overwritten, c takes the old b, and the new b
    // still needs the old a, so a is assigned last.
    const uint32_t next = d;
    d = c;
    c = b;
    b = b + RotateLeft(a + f + kSine[I] + m[g], kShift[I]);
    a = next;
}

template <int... I>
inline void Md5Steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t m[16],
                     std::integer_sequence<int, I...>) {
    (Md5Step<I>(a, b, c, d, m), ...);
}

}  // namespace

// The steps run on copies, and the result is added to the incoming state, so each block's outcome
// depends on all blocks before it.
void Md5Rounds(uint32_t state[4], const uint32_t m[16]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    Md5Steps(a, b, c, d, m, std::make_integer_sequence<int, 64>{});
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5::Transform(const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Words are assembled from bytes, lowest first, so the result does not depend on the
        // host's byte order or on block's alignment. Bytes 01 02 03 04 give 0x04030201.
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    }
    Md5Rounds(state, m);
}

void MD5::Update(const void* bytes, size_t length) {
    if (finalized) {
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // count is a 64-bit total of bits, low half first. After 70 bytes count[0] is 560, and (560 >>
    // 3) & 63 = 6 bytes are waiting in buffer.
    size_t index = (count[0] >> 3) & 63;
    const uint64_t bits = uint64_t(length) << 3;
    const uint32_t low = count[0] + uint32_t(bits);
    // An unsigned sum smaller than one of its operands has wrapped, so a carry goes into the high
    // half.
    count[1] += uint32_t(bits >> 32) + (low < count[0] ? 1 : 0);
    count[0] = low;

    size_t i = 0;
    const size_t room = 64 - index;
    if (length >= room) {
        std::memcpy(buffer + index, in, room);
        Transform(buffer);
        // Runs only while a full 64-byte block remains; these blocks are read straight from the
        // input without passing through buffer.
        for (i = room; i + 63 < length; i += 64) {
            Transform(in + i);
        }
        index = 0;
    }
    if (length > i) {
        std::memcpy(buffer + index, in + i, length - i);
    }
}

void MD5::Finalize() {
    if (finalized) {
        return;
    }
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        // The length is captured before padding, since Update adds the padding to count too.
        bits[i] = uint8_t(count[0] >> (8 * i));
        bits[i + 4] = uint8_t(count[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    const size_t index = (count[0] >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. With index 3 the padding is
    // 53 bytes and one block results; with index 60 it is also 60, and 60 + 60 + 8 = 128 fills two
    // blocks.
    const size_t padLen = index < 56 ? 56 - index : 120 - index;
    Update(kPadding, padLen);
    Update(bits, 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[i * 4 + j] = uint8_t(state[i] >> (8 * j));
        }
    }
    std::memset(buffer, 0, sizeof buffer);
    count[0] = count[1] = 0;
    // Set last, because the two Update calls above would otherwise return without doing anything.
    finalized = true;
}

std::string MD5::HexDigest() const {
    if (!finalized) {
        return std::string();
    }
    // Holds 32 digits plus the terminator written by the last snprintf.
    char text[33];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(text + i * 2, 3, "%02x", digest[i]);
    }
    return std::string(text, 32);
}

std::string MD5Hex(const char* text) {
    return MD5(text).HexDigest();
}

}  // namespace kqf
