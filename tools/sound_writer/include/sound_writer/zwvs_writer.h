// Writer of vehicle-sound packages (".zwvs"): the 24-byte magic chunk
// ("Zwvs", its length 16, the NUL-padded version text, the header size H
// and a reserved word), the header's further chunks as given, then the
// segments' bytes, whose offsets count from the end of the header area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_writer {

struct ZwvsPackage {
    std::string version = "0.1.0";
    // Chunks after the magic chunk, already laid out (tag, length, payload).
    std::vector<uint8_t> chunks;
    // The segments' bytes, one after another.
    std::vector<uint8_t> segmentData;
    // A header size other than the real one (-1: the real one).
    int64_t claimedHeaderSize = -1;
};

std::vector<uint8_t> WriteZwvs(const ZwvsPackage& package);

// One chunk: the four-character tag, the payload's length, the payload.
void AppendZwvsChunk(std::vector<uint8_t>* out, const char* tag,
                     const std::vector<uint8_t>& payload);

}  // namespace sound_writer
