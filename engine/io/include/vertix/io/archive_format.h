// Constants of the archive and manifest formats, shared by the readers in this
// library and by the writers in tools/. A value changed here changes what both
// sides speak, so archives written before the change no longer open.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vertix::io::format {

// PAK archives: a 12-byte header (tag, directory offset, directory length) and
// a directory of 64-byte records (56 name bytes, data offset, data length).
inline constexpr char kPakTag[4] = {'P', 'A', 'C', 'K'};
inline constexpr size_t kPakHeaderSize = 12;
inline constexpr size_t kPakRecordSize = 64;
inline constexpr size_t kPakNameSize = 56;

// Zip archives.
inline constexpr uint32_t kZipLocalSignature = 0x04034B50;
inline constexpr uint32_t kZipCentralSignature = 0x02014B50;
inline constexpr uint32_t kZipEndSignature = 0x06054B50;
inline constexpr uint32_t kZipDescriptorSignature = 0x08074B50;
inline constexpr size_t kZipLocalHeaderSize = 30;
inline constexpr size_t kZipCentralRecordSize = 46;
inline constexpr size_t kZipEndRecordSize = 22;
// The archive comment that may follow the end record, at most this long.
inline constexpr size_t kZipMaxCommentLength = 65535;
inline constexpr uint16_t kZipMethodStored = 0;
inline constexpr uint16_t kZipMethodDeflated = 8;
// General-purpose flag: sizes and CRC-32 follow the data in a descriptor.
inline constexpr uint16_t kZipFlagDataDescriptor = 0x0008;
// The longest entry name the reader keeps (its name buffer holds 1024 bytes).
inline constexpr size_t kZipMaxNameLength = 1023;

// The masked variant: its own header signatures, every other header field
// XORed with a 16-bit or 32-bit mask, name bytes with the name mask, and the
// data of entries of at most kZipMaskedDataLimit bytes with the data mask.
inline constexpr uint32_t kZipMaskedLocalSignature = 0x8BADF00D;
inline constexpr uint32_t kZipMaskedCentralSignature = 0xF00D8BAD;
inline constexpr uint16_t kZipMask16 = 0x5A3C;
inline constexpr uint32_t kZipMask32 = 0xC3A5E17Bu;
inline constexpr uint8_t kZipNameMask = 0x6B;
inline constexpr uint8_t kZipDataMask = 0xD4;
inline constexpr uint32_t kZipMaskedDataLimit = 4096;

// Checksum manifests end with this text once unscrambled.
inline constexpr char kManifestEndMarker[] = "c|-|3k";
inline constexpr size_t kManifestEndMarkerSize = sizeof(kManifestEndMarker) - 1;
static_assert(kManifestEndMarkerSize == 6);

// The manifest scrambler's running value after restoring `plain` at
// `position`. It mixes the key, the byte itself, the position modulo 3 and
// the mean of the last three plain bytes, so a wrong key derails every byte
// after the first difference.
inline uint8_t nextManifestRunning(uint8_t running, int32_t key, uint8_t plain, size_t position,
                                   uint32_t meanOfLastThree) {
    const uint32_t k = static_cast<uint32_t>(key);
    const uint32_t keyMix = (k ^ (k >> 8) ^ (k >> 16) ^ (k >> 24)) & 0xFFu;
    const uint32_t phase = static_cast<uint32_t>(position % 3);
    uint32_t next = running * 31u + keyMix + plain * 7u + (phase + 1) * 13u + meanOfLastThree;
    next ^= k >> (phase * 8);
    return static_cast<uint8_t>(next & 0xFFu);
}

// Scrambles (`scramble` true) or restores the bytes of a manifest in place.
inline void scrambleManifest(uint8_t* data, size_t length, int32_t key, bool scramble) {
    uint8_t running = static_cast<uint8_t>(static_cast<uint32_t>(key) & 0xFFu);
    uint8_t last[3] = {0, 0, 0};
    for (size_t i = 0; i < length; ++i) {
        uint8_t plain;
        if (scramble) {
            plain = data[i];
            data[i] = static_cast<uint8_t>(plain + running);
        } else {
            plain = static_cast<uint8_t>(data[i] - running);
            data[i] = plain;
        }
        last[i % 3] = plain;
        const uint32_t mean = (uint32_t{last[0]} + last[1] + last[2]) / 3;
        running = nextManifestRunning(running, key, plain, i, mean);
    }
}

}  // namespace vertix::io::format
