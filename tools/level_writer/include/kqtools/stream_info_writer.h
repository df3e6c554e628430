// Writer of a streamed level's "stream_info.bin": the world box, the bytes of
// the scratch buffer handed to every streamer update and the record size of
// "batch_info.bin" (32 bytes, little-endian; layout in the game's
// streaming/stream_format.h).
#pragma once

#include <cstdint>
#include <vector>

namespace kqtools {

struct StreamInfo {
    // min x, y, z, max x, y, z.
    float worldBox[6] = {};
    uint32_t scratchSize = 0;
    uint32_t batchRecordSize = 0;
};

std::vector<uint8_t> writeStreamInfo(const StreamInfo& info);

}  // namespace kqtools
