// Fuzzes the visibility-set queries: the input's first bytes choose the
// table offsets and counts, the rest is the block the queries read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "vertix/scene/pvs_data.h"

namespace {

// Takes a value from the front of the input and moves past it. When too few bytes remain it
// returns zero and consumes nothing, so a later, smaller read can still succeed. The copy avoids
// unaligned reads.
template <class T>
T take(const uint8_t*& data, size_t& size) {
    T value{};
    if (size >= sizeof(T)) {
        std::memcpy(&value, data, sizeof(T));
        data += sizeof(T);
        size -= sizeof(T);
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix;
    using namespace vertix::scene;
    SPVSLayout l;
    l.treePresent = true;
    l.boundsMin = core::vector3df(-16, -16, -16);
    l.boundsMax = core::vector3df(16, 16, 16);
    // The order and widths of these reads fix the input format, 21 bytes in all. Changing them
    // gives saved inputs a different meaning.
    l.treeRootOffset = take<uint16_t>(data, size);
    l.cellTableOffset = take<uint16_t>(data, size);
    l.cellCount = take<uint8_t>(data, size);
    l.viewCellTableOffset = take<uint16_t>(data, size);
    l.viewCellCount = take<uint8_t>(data, size);
    l.faceGridTableOffset = take<uint16_t>(data, size);
    l.faceGridCount = take<uint8_t>(data, size);
    // Signed, so this offset can also be negative.
    l.faceGridDataOffset = take<int16_t>(data, size);
    l.visibilityListOffset = take<uint16_t>(data, size);
    l.dependencyListOffset = take<uint16_t>(data, size);
    l.dependencyListCount = take<uint8_t>(data, size);
    l.instanceTableOffset = take<uint16_t>(data, size);
    l.instanceCount = take<uint8_t>(data, size);

    SPVSObjectTable t;
    t.objects.resize(64);
    t.nextInstance.resize(64);
    for (int32_t i = 0; i < 64; ++i) {
        t.objects[size_t(i)] = {i, 1 + (i & 1)};
        // Odd entries link to the next even one, which ends the chain: 63 leads to 0 and stops. No
        // chain loops.
        t.nextInstance[size_t(i)] = (i & 1) ? (i + 1) % 64 : -1;
    }
    t.stackSize = 8;
    t.firstRow = 0;
    t.lastRow = 2;
    t.rows.resize(3);
    for (uint32_t r = 0; r < 3; ++r) {
        t.rows[r].firstId = r * 32;
        t.rows[r].lastId = r * 32 + 31;
        t.rows[r].governed.assign(r + 2, 0xAAAAAAAAu);
    }
    Ref<CPVSData> pvs(new CPVSData("fuzz"));
    // The block is copied from what the reads left over. The table is moved, so t must not be used
    // afterwards.
    pvs->setData(std::vector<uint8_t>(data, data + size), l, std::move(t));

    const float inf = std::numeric_limits<float>::infinity();
    const core::vector3df points[] = {{-5, 0, 0}, {5, 1, -5}, {3, 7, 9}, {-12, -3, 15}};
    const core::vector3df directions[] = {{1, 0, 0}, {0, 0, 0}, {0, 0, inf}, {-1, 0.5f, 0.25f}};
    for (const core::vector3df& d : directions) {
        // One query serves all four points, so state from one viewpoint carries into the next.
        SPVSQuery q(pvs.get());
        for (const core::vector3df& p : points) {
            updateViewpoint(q, p, d);
            // Row 3 and ids above 95 lie outside the table built above, so lookups beyond its ends
            // are exercised too.
            for (uint32_t row = 0; row < 4; ++row) {
                for (uint32_t id = 0; id < 100; id += 3) {
                    isObjectVisible(q, id, row);
                }
            }
        }
    }
    return 0;
}
