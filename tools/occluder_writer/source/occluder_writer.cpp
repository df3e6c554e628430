/*
 * Builds an occluder file in memory: the header takes 12 bytes and each record adds 8 corners of 3
 * floats, 96 bytes, so two records give 204.
 */
#include "kqtools/occluder_writer.h"

#include <cstring>

#include "occluder_format.h"

namespace kqtools {
namespace {

void putU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void putFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits = 0;
    // Copies the float's bits unchanged; putU32 then splits them by shifting, so the byte order
    // does not depend on the host.
    std::memcpy(&bits, &value, 4);
    putU32(out, bits);
}

}  // namespace

OccluderRecord occluderFromBox(const std::array<float, 3>& min, const std::array<float, 3>& max) {
    OccluderRecord record;
    // One end at min z, in order around it; the other end at max z.
    const float x[4] = {min[0], max[0], max[0], min[0]};
    const float y[4] = {min[1], min[1], max[1], max[1]};
    for (int i = 0; i < 4; ++i) {
        // Corners i and i + 4 share x and y and differ only in z, which makes them the opposite
        // pairs that the record asks for.
        record.corners[i] = {x[i], y[i], min[2]};
        record.corners[i + 4] = {x[i], y[i], max[2]};
    }
    return record;
}

std::vector<uint8_t> buildOccluderFile(const std::vector<OccluderRecord>& records) {
    std::vector<uint8_t> out(occluder_format::kMagic, occluder_format::kMagic + 4);
    putU32(out, occluder_format::kVersion);
    putU32(out, static_cast<uint32_t>(records.size()));
    for (const OccluderRecord& record : records) {
        for (const auto& corner : record.corners) {
            for (float value : corner) {
                putFloat(out, value);
            }
        }
    }
    return out;
}

}  // namespace kqtools
