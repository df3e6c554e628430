#include "kqtools/stream_info_writer.h"

#include <cstring>

#include "streaming/stream_format.h"

namespace kqtools {

std::vector<uint8_t> writeStreamInfo(const StreamInfo& info) {
    std::vector<uint8_t> out(stream_format::kStreamInfoBytes, 0);
    // Little-endian on every platform we build for; floats as IEEE words.
    std::memcpy(out.data(), info.worldBox, 24);
    std::memcpy(out.data() + 24, &info.scratchSize, 4);
    std::memcpy(out.data() + 28, &info.batchRecordSize, 4);
    return out;
}

}  // namespace kqtools
