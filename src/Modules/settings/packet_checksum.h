// The 32-bit checksum the online request packets carry over their body. The
// server computes the same combination, so it is reproduced exactly: the
// table of the reflected CRC-32 (polynomial 0xEDB88320) driven by a
// left-shifting update, starting from 0xFFFFFFFF, with no final inversion.
// It is therefore neither the common CRC-32 nor its MPEG-2 variant ("abc"
// gives 0xFE24BBFD, "123456789" 0x3BF12F4F, nothing 0xFFFFFFFF).
#pragma once

#include <cstdint>

class CrcContext {
public:
    // Init has run.
    CrcContext() { Init(); }
    // Back to 0xFFFFFFFF.
    void Init() { mValue = 0xFFFFFFFFu; }
    // Runs the bytes through; a length of 0 or less changes nothing.
    // Answers the value so far.
    uint32_t Update(const void* bytes, int32_t length);
    uint32_t Value() const { return mValue; }
    // Entry `index` (0-255) of the byte table.
    static uint32_t TableEntry(int32_t index);

private:
    uint32_t mValue = 0xFFFFFFFFu;
};

// The checksum of a packet body.
uint32_t PacketChecksum(const void* bytes, int32_t length);
