// Constants of the game's little-endian binary data shared by the stream that
// reads it and the writers in tools/ that make it.
#pragma once

#include <cstdint>

namespace binary_format {

// A table that carries a string dictionary begins with these four letters,
// the uint32 offset of the dictionary and a wide flag byte.
inline constexpr uint8_t kDictionaryMagic[4] = {'T', 'C', 'I', 'D'};
inline constexpr uint32_t kDictionaryHeaderSize = 9;

// Wide strings store one code unit per 4 bytes.
inline constexpr uint32_t kWideUnitBytes = 4;

// Some integer columns of the hero's combat tables are stored XOR-ed with this
// mask and read back through it. It only keeps the numbers from being read
// off with a hex viewer; it is obfuscation, not protection, and anyone with
// the program has it.
inline constexpr uint32_t kFieldMask = 0x5A3C96E1u;

}  // namespace binary_format
