// The fixed values of the scrambled-data container: the generator's taps, the
// order of the base alphabet and the masks that seed the process generator.
// Containers decode only with the values they were encoded with, so these
// never change.
#pragma once

#include <cstdint>

namespace kqwebtools::scramble {

// Parity taps: of the first register's lowest byte, and of the second
// register's top seven bits (bits 25 to 31). Each set holds the bit its
// register shifts out, so that a step loses nothing and no register ever
// decays to zero.
inline constexpr uint32_t kFirstTaps = 0xB5u;
inline constexpr uint32_t kSecondTaps = 0xD2000000u;

// The 66 characters that stand unescaped in a URL, in the shuffle's order.
inline constexpr char kBaseAlphabet[] =
    "q7M~kE2zUa-Xp9DfLw0Rj.hC5tNb_Oy3VgIs8YcPm1KiZ6xAu4GeWoJdTlSrBnFvHQ";
static_assert(sizeof kBaseAlphabet == 67, "66 characters and the terminating zero");

// ANDed with the time in seconds when the process generator first runs.
inline constexpr uint32_t kFirstSeedMask = 0x5AC3E96Du;
inline constexpr uint32_t kSecondSeedMask = 0xC6A93B57u;

}  // namespace kqwebtools::scramble
