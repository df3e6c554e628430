/*
 * Writes the world box floats, then two sizes as 32-bit integers, with no count or tag in front.
 */
#include "kqtools/stream_info_writer.h"

#include "kqtools/binary_writer.h"

namespace kqtools {

std::vector<uint8_t> writeStreamInfo(const StreamInfo& info) {
    BinaryWriter w;
    for (float f : info.worldBox) {
        w.Float(f);
    }
    w.Int32(static_cast<int32_t>(info.scratchSize));
    w.Int32(static_cast<int32_t>(info.batchRecordSize));
    return w.Take();
}

}  // namespace kqtools
