#include "sound_writer/zwvs_writer.h"

#include <cstring>

namespace sound_writer {

namespace {

void PutLittle32(std::vector<uint8_t>* out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out->push_back(static_cast<uint8_t>(value >> shift));
    }
}

}  // namespace

void AppendZwvsChunk(std::vector<uint8_t>* out, const char* tag,
                     const std::vector<uint8_t>& payload) {
    out->insert(out->end(), tag, tag + 4);
    PutLittle32(out, static_cast<uint32_t>(payload.size()));
    out->insert(out->end(), payload.begin(), payload.end());
}

std::vector<uint8_t> WriteZwvs(const ZwvsPackage& package) {
    std::vector<uint8_t> out;
    const uint32_t header = static_cast<uint32_t>(
        package.claimedHeaderSize >= 0 ? package.claimedHeaderSize : 24 + package.chunks.size());
    out.insert(out.end(), {'Z', 'w', 'v', 's'});
    PutLittle32(&out, 16);
    char version[8] = {};
    std::strncpy(version, package.version.c_str(), sizeof version);
    out.insert(out.end(), version, version + 8);
    PutLittle32(&out, header);
    PutLittle32(&out, 0);
    out.insert(out.end(), package.chunks.begin(), package.chunks.end());
    out.insert(out.end(), package.segmentData.begin(), package.segmentData.end());
    return out;
}

}  // namespace sound_writer
