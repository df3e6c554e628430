// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "kqtools/batch_info_writer.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// The vertex-layout block of a streamed batch as the level writer writes
// it: its record without the material index and the (empty) list of
// techniques in front.
void layoutSeed(const std::string& name, const kqtools::BatchDescription& batch) {
    Bytes record;
    if (!kqtools::writeBatchRecord(batch, record) || record.size() < 3) {
        gOk = false;
        return;
    }
    seed(name, Bytes(record.begin() + 3, record.end()));
}

// The city's position and colour batch; a quantised one with two texture
// coordinate sets, vertices and 16-bit indices; one with 32-bit indices; and
// one with the most streams a layout holds (position, every texture
// coordinate set, normal, colours and the rest), the end of the count's range.
void vertexLayoutSeeds() {
    layoutSeed("position-colour", kqtools::makePositionColourBatch(3));

    kqtools::BatchDescription quantised;
    quantised.streams = {{0, 0, 2, 3, 0, 20}, {8, 1, 2, 2, 0, 20}, {12, 2, 6, 0, 0, 20},
                         {16, 16, 1, 4, 5, 20}};
    quantised.dequantization = {0.5f, 0.5f, 0.5f, 1, 2, 3, 1, 1, 1, 0, 0, 0, 2, 2, 2, 0, 0, 0};
    quantised.vertexCount = 3;
    quantised.vertexData = pattern(60, 7);
    quantised.indexInfo[2] = 3;
    quantised.indexData = {0, 0, 1, 0, 2, 0};
    layoutSeed("quantised-indexed", quantised);

    kqtools::BatchDescription wide = quantised;
    wide.indexInfo[1] = 2;
    wide.indexData = {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    layoutSeed("indices-32bit", wide);

    kqtools::BatchDescription most;
    for (uint16_t attribute = 0; attribute < 30; ++attribute) {
        most.streams.push_back({uint32_t(attribute) * 4, attribute, 6, 1, 0, 120});
    }
    most.dequantization.assign(6 * 15, 1.0f);
    most.vertexCount = 1;
    most.vertexData = pattern(120, 11);
    layoutSeed("thirty-streams", most);
}

// Little-endian values of a visibility-set record, as fuzz_pvs_query reads
// it: the table offsets and counts, then the block.
struct PvsRecord {
    template <class T>
    void put(Bytes& to, T value) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        to.insert(to.end(), raw, raw + sizeof(T));
    }
    void floats(std::initializer_list<float> values) {
        for (float f : values) put(block, f);
    }
    void words(std::initializer_list<int32_t> values) {
        for (int32_t v : values) put(block, v);
    }
    uint16_t here() const { return uint16_t(block.size()); }

    Bytes header;
    Bytes block;
};

uint64_t instance(uint64_t row, uint64_t id, uint64_t dependencies) {
    return (row << 60) | (id << 40) | (dependencies << 20);
}

// A block over the target's cube of side 32 and its 64 objects: a k-d tree
// split at x = 0 into two cells, the first with one view cell, the second
// with two and a face grid on its +x face; visibility lists of plain ids,
// of a reference to another list and ids past a gap; a dependency list;
// instances in the target's three rows. A second record has every count and offset at the
// top of its range.
void pvsSeeds() {
    PvsRecord r;
    const uint16_t tree = r.here();
    r.words({(1 << 2) | 0});
    r.floats({0.0f});
    r.words({3, 0, 3, 1});
    const uint16_t cells = r.here();
    for (const auto& [first, count, grid] : {std::tuple{0, 1, 0xFFFF}, std::tuple{1, 2, 0}}) {
        r.words({first});
        r.put<uint16_t>(r.block, uint16_t(count));
        r.put<uint16_t>(r.block, uint16_t(grid));
    }
    const uint16_t viewCells = r.here();
    r.floats({-16, -16, -16, 0, 16, 16, -8, 0, 0});
    r.words({0, 0, 0});
    r.floats({0, -16, -16, 16, 16, 0, 8, 0, -8});
    r.words({1, 0, 0});
    r.floats({0, -16, 0, 16, 16, 16, 8, 0, 8});
    r.words({2, 0, 0});
    const uint16_t grids = r.here();
    r.floats({0, -16, -16, 16, 16, 16});
    r.words({15, 0, 15, 15, 15, 15});
    const uint16_t gridData = r.here();
    r.block.insert(r.block.end(), {0, 1, 2, 0, 0, 0, 0x81, 1, 0, 0, 0, 2, 0, 1, 0x81, 0, 0, 2});
    const uint16_t lists = r.here();
    const int32_t listData = lists + 12;
    r.words({listData, listData + 4, listData + 12});
    r.block.insert(r.block.end(), {0, 1, 2, 0, 0x80, 0x00, 0, 30, 0x05, 0x00, 1, 0, 0, 6, 0});
    const uint16_t dependencies = r.here();
    r.words({dependencies + 8, dependencies + 20, 2, 40, 41, 0});
    const uint16_t instances = r.here();
    for (uint64_t i = 0; i < 64; ++i) {
        r.put<uint64_t>(r.block, instance(i % 3, (i % 3) * 32 + i % 32, i % 2));
    }

    const auto header = [&](uint8_t cellCount, uint8_t viewCellCount, uint8_t gridCount,
                            uint8_t dependencyCount, uint8_t instanceCount) {
        Bytes h;
        r.put<uint16_t>(h, tree);
        r.put<uint16_t>(h, cells);
        h.push_back(cellCount);
        r.put<uint16_t>(h, viewCells);
        h.push_back(viewCellCount);
        r.put<uint16_t>(h, grids);
        h.push_back(gridCount);
        r.put<int16_t>(h, int16_t(gridData));
        r.put<uint16_t>(h, lists);
        r.put<uint16_t>(h, dependencies);
        h.push_back(dependencyCount);
        r.put<uint16_t>(h, instances);
        h.push_back(instanceCount);
        h.insert(h.end(), r.block.begin(), r.block.end());
        return h;
    };
    seed("two-cells.bin", header(2, 3, 1, 2, 64));
    seed("counts-at-top.bin", header(255, 255, 255, 255, 255));
    Bytes ends(21, 0xFF);
    ends[12] = 0x7F;  // the face grid data's signed offset at its top
    ends.insert(ends.end(), r.block.begin(), r.block.end());
    seed("offsets-at-top.bin", ends);
}

}  // namespace

std::span<const Target> engineSceneSeeds() {
    static const Target targets[] = {
        {"fuzz_vertex_layout", vertexLayoutSeeds},
        {"fuzz_pvs_query", pvsSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
