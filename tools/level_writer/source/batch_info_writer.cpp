/*
 * Serialises batch descriptions into records of one common size. writeBatchRecord checks a single
 * description and turns it into unpadded bytes; writeBatchInfo runs it over the batches, finds the
 * largest result and only then lays the records out behind a zeroed header. The caller has to pass
 * the returned record size on, since nothing in these bytes states it.
 */
#include "kqtools/batch_info_writer.h"

#include <algorithm>
#include <cstring>

#include "kqtools/binary_writer.h"
#include "streaming/stream_format.h"

namespace kqtools {

namespace {

constexpr uint32_t kMaxStreams = 30;
constexpr uint16_t kFirstTexcoord = 1;
constexpr uint16_t kLastTexcoord = 14;

void u16(BinaryWriter& out, uint16_t v) {
    out.U8(static_cast<uint8_t>(v));
    out.U8(static_cast<uint8_t>(v >> 8));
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
    // The technique count is stored in a single byte, so 256 would be written as 0.
    if (batch.passStates.size() > 255) {
        return fail(error, "more than 255 techniques with pass states");
    }
    // The product is taken in 64 bits: 0x10000000 vertices of 16 bytes would wrap to 0 in 32 bits
    // and match an empty buffer.
    const uint64_t stride = batch.streams[0].stride;
    if (uint64_t(batch.vertexCount) * stride != batch.vertexData.size()) {
        return fail(error, "vertex data does not match the vertex count");
    }
    // Index type 2 means 4-byte indices and any other value counts as 2-byte, so type 1 with 6
    // indices needs 12 bytes of data.
    const uint64_t indexSize = batch.indexInfo[1] == 2 ? 4 : 2;
    if (uint64_t(batch.indexInfo[2]) * indexSize != batch.indexData.size()) {
        return fail(error, "index data does not match the index count");
    }
    BinaryWriter w;
    u16(w, batch.materialId);
    w.U8(static_cast<uint8_t>(batch.passStates.size()));
    for (const auto& technique : batch.passStates) {
        for (const auto& pass : technique) {
            w.Bytes(pass.data(), pass.size());
        }
    }
    w.U8(0);
    w.Int32(static_cast<int32_t>(batch.streams.size()));
    uint32_t texcoordSets = 0;
    for (const BatchVertexStream& s : batch.streams) {
        w.Int32(static_cast<int32_t>(s.offset));
        u16(w, s.attribute);
        w.U8(s.type);
        w.U8(s.count);
        w.U8(s.extra);
        w.U8(0);
        u16(w, s.stride);
        if (s.attribute >= kFirstTexcoord && s.attribute <= kLastTexcoord) {
            ++texcoordSets;
        }
    }
    // One group for the position plus one per texture coordinate stream, so two such streams give
    // 18 floats. Surplus values in the description are not written.
    const size_t floats = (texcoordSets + 1) * 6;
    for (size_t i = 0; i < floats; ++i) {
        w.Float(i < batch.dequantization.size() ? batch.dequantization[i] : 0.0f);
    }
    w.Int32(static_cast<int32_t>(batch.vertexCount));
    w.Bytes(batch.vertexData.data(), batch.vertexData.size());
    for (uint32_t v : batch.indexInfo) {
        w.Int32(static_cast<int32_t>(v));
    }
    w.Bytes(batch.indexData.data(), batch.indexData.size());
    out = w.Take();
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
    // Reached only once all records are built, so a failure leaves recordSize and out as they
    // were. With no batches the size is minRecordSize.
    recordSize = static_cast<uint32_t>(largest);
    out.assign(stream_format::kBatchInfoHeaderBytes, 0);
    for (const std::vector<uint8_t>& r : records) {
        out.insert(out.end(), r.begin(), r.end());
        out.resize(out.size() + (largest - r.size()), 0);
    }
    return true;
}

BatchDescription makePositionColourBatch(uint16_t materialId) {
    // Value types as the engine numbers them: 6 float, 1 unsigned byte.
    BatchDescription b;
    b.materialId = materialId;
    // Both streams share the 16-byte stride: position fills bytes 0-11, colour 12-15. The unpadded
    // record is 84 bytes: 8 through the stream count, 24 of streams, 24 of floats, 4 of vertex
    // count and 24 of index description.
    b.streams.push_back({0, 0, 6, 3, 0, 16});
    b.streams.push_back({12, 16, 1, 4, 0, 16});
    b.dequantization = {1, 1, 1, 0, 0, 0};
    return b;
}

}  // namespace kqtools
