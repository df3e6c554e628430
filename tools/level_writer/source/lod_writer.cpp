/*
 * Turns LOD sources into bytes: a run of selector records, and a table with a data file for the
 * groups. buildLodFiles goes over the groups twice, first adding up lodHeaderBytes to learn where
 * the headers end, then writing headers that already hold the offsets of item bytes still being
 * collected. The sums and the writes must therefore agree byte for byte.
 */
#include "kqtools/lod_writer.h"

#include "kqtools/binary_writer.h"
#include "streaming/lod_format.h"

namespace kqtools {

namespace sf = kqgame::streaming;

std::vector<uint8_t> buildLodSelectors(const std::vector<LodSelectorRecord>& records) {
    BinaryWriter out;
    for (const LodSelectorRecord& record : records) {
        out.Int32(int32_t(record.kind));
        // Two thresholds give a count of 3, followed by two threshold floats and two hysteresis
        // floats.
        out.Int32(int32_t(record.thresholds.size() + 1));
        for (float v : record.thresholds) {
            out.Float(v);
        }
        // Missing hysteresis values become 0 and surplus ones are dropped, so this run is as long
        // as the thresholds.
        for (size_t i = 0; i < record.thresholds.size(); ++i) {
            out.Float(i < record.hysteresis.size() ? record.hysteresis[i] : 0.0f);
        }
        out.LengthString(record.name);
    }
    return out.Take();
}

namespace {

// Must change together with the header fields written in buildLodFiles. The 8 per level covers its
// item count and skip count.
uint64_t lodHeaderBytes(const LodGroupSource& group) {
    uint64_t bytes = sf::kLodHeaderFixedBytes + group.padding;
    for (const std::vector<LodItem>& level : group.levels) {
        bytes += 8 + uint64_t(level.size()) * sf::kLodItemBytes + group.skip;
    }
    return bytes;
}

}  // namespace

LodFiles buildLodFiles(const std::vector<LodGroupSource>& groups,
                       const std::vector<uint32_t>& objectMap) {
    // Headers first and together, so that the reader merges their reads; the
    // item bytes follow in header order.
    uint64_t headersEnd = 0;
    for (const LodGroupSource& group : groups) {
        headersEnd += lodHeaderBytes(group);
    }
    BinaryWriter table;
    BinaryWriter data;
    std::vector<uint8_t> payload;
    table.Int32(int32_t(groups.size()));
    for (const LodGroupSource& group : groups) {
        table.Int32(int32_t(data.Size()));
        table.Int32(int32_t(lodHeaderBytes(group)));
        data.Int32(int32_t(group.selector));
        for (float v : group.box) {
            data.Float(v);
        }
        data.Int32(int32_t(group.levels.size()));
        data.Int32(int32_t(group.padding));
        data.Bytes(std::vector<uint8_t>(group.padding, 0xCD).data(), group.padding);
        for (const std::vector<LodItem>& level : group.levels) {
            data.Int32(int32_t(level.size()));
            for (const LodItem& item : level) {
                data.Int32(int32_t(item.objectIndex));
                data.Int32(int32_t(item.batchKey));
                for (float v : item.box) {
                    data.Float(v);
                }
                // With headersEnd 200 and a first item of 112 bytes, the first two offsets are 200
                // and 312. The item's three parts share this offset, so they must be appended in
                // the order of their sizes.
                data.Int32(int32_t(headersEnd + payload.size()));
                data.Int32(int32_t(item.lead.size()));
                data.Int32(int32_t(item.vertices.size()));
                data.Int32(int32_t(item.indices.size()));
                data.U8(uint8_t(item.word));
                data.U8(uint8_t(item.word >> 8));
                payload.insert(payload.end(), item.lead.begin(), item.lead.end());
                payload.insert(payload.end(), item.vertices.begin(), item.vertices.end());
                payload.insert(payload.end(), item.indices.begin(), item.indices.end());
            }
            data.Int32(int32_t(group.skip));
            data.Bytes(std::vector<uint8_t>(group.skip, 0xEE).data(), group.skip);
        }
    }
    table.Int32(int32_t(objectMap.size()));
    for (uint32_t g : objectMap) {
        table.Int32(int32_t(g));
    }
    data.Bytes(payload.data(), payload.size());
    return {table.Take(), data.Take()};
}

}  // namespace kqtools
