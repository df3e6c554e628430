// The 32-bit checksum the online request packets carry over their body. The
// server computes the same combination, so it is reproduced exactly: the
// table of the reflected CRC-32 with a left-shifting update and no final
// inversion. It is therefore neither the common CRC-32 nor its MPEG-2
// variant ("abc" gives 0xFE24BBFD, "123456789" 0x3BF12F4F, nothing
// 0xFFFFFFFF).
#pragma once

#include <cstdint>

class CrcContext {
public:
    // Init has run.
    CrcContext() { Init(); }
    void Init();
    // Runs the bytes through; a length of 0 or less changes nothing.
    // Answers the value so far.
    uint32_t Update(const void* bytes, int32_t length);
    uint32_t Value() const { return static_cast<uint32_t>(mValue); }
    uint32_t TableEntry(int32_t index) const { return static_cast<uint32_t>(mTable[index & 255]); }

private:
    uint64_t mValue = 0;
    uint64_t mTable[256] = {};
};

// The checksum of a packet body.
uint32_t PacketChecksum(const void* bytes, int32_t length);
