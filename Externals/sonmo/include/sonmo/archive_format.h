// The byte layouts of the sound archives, shared by the reader and the
// writers in tools/sound_writer. All integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sonmo::archive_format {

// The hashed archive: a 128-byte header, then whatever the offsets name.
constexpr char kHashedMagic[] = "Zowarch1";
constexpr char kHashedInfoMagic[] = "Zowinfo1";
constexpr int32_t kHashedHeaderSize = 128;
constexpr int32_t kNameTableFormat = 12;
constexpr int32_t kEntryCount = 16;
constexpr int32_t kNameBlockSize = 20;
constexpr int32_t kLastComponentTable = 24;
constexpr int32_t kWholeNameTable = 28;
constexpr int32_t kLastComponentNameOffsets = 32;
constexpr int32_t kWholeNameNameOffsets = 36;
constexpr int32_t kNameBlock = 40;
constexpr int32_t kSeed1 = 44;
constexpr int32_t kSeed2 = 48;
constexpr int32_t kInfoText = 60;
constexpr int32_t kInfoValue1 = 96;
constexpr int32_t kInfoValue2 = 100;
constexpr int32_t kInfoFlags = 104;
// An entry: u32 hash1, u32 hash2, u32 size, u32 offset from the archive's start.
constexpr int32_t kEntrySize = 16;

// The zip-style archive.
constexpr uint32_t kZipLocalSignature = 0x04034B50;
constexpr uint32_t kZipAltSignature = 0x05044C51;
constexpr int32_t kZipLocalHeaderSize = 30;
constexpr int32_t kZipDescriptorSize = 12;
constexpr uint16_t kZipDescriptorFlag = 0x0008;
// The end table: ... entries, then "ZET_" and u32 T (the table's size with
// these 8 bytes).
constexpr char kZipEndTableMagic[] = "ZET_";
constexpr int32_t kZipMaxNameLength = 1023;

// The folder archive's hash seeds.
constexpr uint32_t kFolderSeed1 = 444444444u;
constexpr uint32_t kFolderSeed2 = 314159265u;

}  // namespace sonmo::archive_format

namespace sonmo {

// MurmurHash2 (32-bit) over the name with 'A'..'Z' lower-cased, once with
// each seed: the 64-bit key (hash1, hash2) of an archived name.
struct NameHash {
    uint32_t hash1;
    uint32_t hash2;
};
NameHash HashPathNoCase(const char* text, size_t length, uint32_t seed1, uint32_t seed2);
uint32_t MurmurHash2NoCase(const char* text, size_t length, uint32_t seed);

}  // namespace sonmo
