#include "kqtools/batch_info_writer.h"

#include <algorithm>
#include <cstring>

#include "streaming/stream_format.h"

namespace kqtools {

namespace {

constexpr uint32_t kMaxStreams = 30;
constexpr uint16_t kFirstTexcoord = 1;
constexpr uint16_t kLastTexcoord = 14;

void put(std::vector<uint8_t>& out, const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}
void u8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
void u16(std::vector<uint8_t>& out, uint16_t v) {
    put(out, &v, 2);
}
void u32(std::vector<uint8_t>& out, uint32_t v) {
    put(out, &v, 4);
}

bool fail(std::string* error, const char* text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

}  // namespace

bool writeBatchRecord(const BatchDescription& batch, std::vector<uint8_t>& out,
                      std::string* error) {
    out.clear();
    if (batch.streams.empty() || batch.streams.size() > kMaxStreams) {
        return fail(error, "a batch needs 1 to 30 vertex streams");
    }
    if (batch.passStates.size() > 255) {
        return fail(error, "more than 255 techniques with pass states");
    }
    const uint64_t stride = batch.streams[0].stride;
    if (uint64_t(batch.vertexCount) * stride != batch.vertexData.size()) {
        return fail(error, "vertex data does not match the vertex count");
    }
    const uint64_t indexSize = batch.indexInfo[1] == 2 ? 4 : 2;
    if (uint64_t(batch.indexInfo[2]) * indexSize != batch.indexData.size()) {
        return fail(error, "index data does not match the index count");
    }
    u16(out, batch.materialId);
    u8(out, static_cast<uint8_t>(batch.passStates.size()));
    for (const auto& technique : batch.passStates) {
        for (const auto& pass : technique) {
            put(out, pass.data(), pass.size());
        }
    }
    u8(out, 0);
    u32(out, static_cast<uint32_t>(batch.streams.size()));
    uint32_t texcoordSets = 0;
    for (const BatchVertexStream& s : batch.streams) {
        u32(out, s.offset);
        u16(out, s.attribute);
        u8(out, s.type);
        u8(out, s.count);
        u8(out, s.extra);
        u8(out, 0);
        u16(out, s.stride);
        if (s.attribute >= kFirstTexcoord && s.attribute <= kLastTexcoord) {
            ++texcoordSets;
        }
    }
    const size_t floats = (texcoordSets + 1) * 6;
    for (size_t i = 0; i < floats; ++i) {
        const float f = i < batch.dequantization.size() ? batch.dequantization[i] : 0.0f;
        put(out, &f, 4);
    }
    u32(out, batch.vertexCount);
    put(out, batch.vertexData.data(), batch.vertexData.size());
    for (uint32_t v : batch.indexInfo) {
        u32(out, v);
    }
    put(out, batch.indexData.data(), batch.indexData.size());
    return true;
}

bool writeBatchInfo(const std::vector<BatchDescription>& batches, std::vector<uint8_t>& out,
                    uint32_t& recordSize, uint32_t minRecordSize, std::string* error) {
    if (batches.size() > stream_format::kStatusBytes) {
        return fail(error, "more batches than the game has status bytes for (8190)");
    }
    std::vector<std::vector<uint8_t>> records(batches.size());
    size_t largest = minRecordSize;
    for (size_t i = 0; i < batches.size(); ++i) {
        if (!writeBatchRecord(batches[i], records[i], error)) {
            return false;
        }
        largest = std::max(largest, records[i].size());
    }
    recordSize = static_cast<uint32_t>(largest);
    out.assign(stream_format::kBatchInfoHeaderBytes, 0);
    for (const std::vector<uint8_t>& r : records) {
        put(out, r.data(), r.size());
        out.resize(out.size() + (largest - r.size()), 0);
    }
    return true;
}

BatchDescription makePositionColourBatch(uint16_t materialId) {
    // Value types as the engine numbers them: 6 float, 1 unsigned byte.
    BatchDescription b;
    b.materialId = materialId;
    b.streams.push_back({0, 0, 6, 3, 0, 16});
    b.streams.push_back({12, 16, 1, 4, 0, 16});
    b.dequantization = {1, 1, 1, 0, 0, 0};
    return b;
}

}  // namespace kqtools
