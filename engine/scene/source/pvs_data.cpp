/*
 * Answers which objects can be seen from a viewpoint, using precomputed visibility stored in one
 * byte block. updateViewpoint finds the cell holding the position by walking a split tree, picks a
 * view cell within it and decodes that cell's list into a bit set of object ids. isObjectVisible
 * then builds, on first need, a bit set per row from those ids and tests against it. Decoded state
 * lives in the query, while the data object is only read. A mutex-guarded collection shares data
 * objects by name.
 */
#include "vertix/scene/pvs_data.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "vertix/core/heap.h"

namespace vertix::scene {

// --- data ---

void CPVSData::setData(std::vector<uint8_t> block, const SPVSLayout& layout,
                       SPVSObjectTable objects) {
    block_ = std::move(block);
    layout_ = layout;
    objects_ = std::move(objects);
}

bool CPVSData::readBytes(int64_t offset, void* out, uint32_t size) const {
    // The second test keeps the subtraction in the third from wrapping. In a block of 100 bytes,
    // offset 96 with size 8 fails because only 4 bytes remain, and out is left untouched.
    if (offset < 0 || uint64_t(offset) > block_.size() || size > block_.size() - uint64_t(offset)) {
        return false;
    }
    if (size != 0) {
        std::memcpy(out, block_.data() + offset, size);
    }
    return true;
}

namespace {

constexpr float kPvsEpsilon = 1e-6f;
constexpr uint32_t kPvsIdBits = 0x10000;  // decoded ids are 16 bits wide

float pvsAxis(const core::vector3df& v, uint32_t axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// A box is stored as minimum x, y, z followed by maximum x, y, z, and points on its faces count as
// inside.
bool pvsBoxHolds(const float* box, const core::vector3df& p) {
    return p.x >= box[0] && p.y >= box[1] && p.z >= box[2] && p.x <= box[3] && p.y <= box[4] &&
           p.z <= box[5];
}

bool pvsTestBit(const std::vector<uint32_t>& bits, uint64_t index) {
    // Word index >> 5, bit index & 31: index 37 is bit 5 of word 1. An index past the end reads as
    // clear.
    return (index >> 5) < bits.size() && ((bits[index >> 5] >> (index & 31)) & 1u) != 0;
}

// Sets the bit; answers true when it was clear (and lies in the set).
bool pvsSetBit(std::vector<uint32_t>& bits, uint64_t index) {
    if ((index >> 5) >= bits.size() || pvsTestBit(bits, index)) {
        return false;
    }
    bits[index >> 5] |= 1u << (index & 31);
    return true;
}

// An 8-byte table record: the first view cell, the end of the view cell range (exclusive) and the
// face grid number at byte 6, where 0xFFFF means no grid.
struct SPvsCell {
    int32_t firstViewCell;
    uint16_t endViewCell;
    uint16_t faceGrid;
};

bool pvsReadCell(const CPVSData& data, int32_t cell, SPvsCell& out) {
    const SPVSLayout& l = data.getLayout();
    if (cell < 0 || uint32_t(cell) >= l.cellCount) {
        return false;
    }
    const int64_t at = int64_t(l.cellTableOffset) + int64_t(cell) * 8;
    return data.readValue(at, out.firstViewCell) && data.readValue(at + 4, out.endViewCell) &&
           data.readValue(at + 6, out.faceGrid);
}

// Reads the view cell's box and reference point (9 floats).
bool pvsReadViewCell(const CPVSData& data, int64_t viewCell, float* out) {
    const SPVSLayout& l = data.getLayout();
    if (viewCell < 0 || uint64_t(viewCell) >= l.viewCellCount) {
        return false;
    }
    // Records are 48 bytes apart, but only the first 36 are read: six floats of box, then three of
    // reference point.
    return data.readBytes(int64_t(l.viewCellTableOffset) + viewCell * 48, out, 36);
}

// The low 7 bits of last are the final index the run covers; its top bit marks the end of the
// list.
struct SPvsRun {
    uint16_t value;
    uint8_t first;
    uint8_t last;
};

// Scans a run list from `at` for the run covering `index`: the first run whose
// last index is >= index decides. Null result (false) for a miss.
bool pvsFindRun(const CPVSData& data, int64_t at, uint32_t maxRuns, int32_t index, SPvsRun& out) {
    for (uint32_t i = 0; i < maxRuns; ++i, at += 4) {
        SPvsRun run;
        if (!data.readValue(at, run.value) || !data.readValue(at + 2, run.first) ||
            !data.readValue(at + 3, run.last)) {
            return false;
        }
        const int32_t last = run.last & 0x7F;
        // Runs must be sorted by index. With runs 0 to 3 and 6 to 9, index 4 stops at the second
        // run, whose last index 9 is large enough, and misses because 4 is below 6.
        if (last >= index) {
            out = run;
            return index >= run.first;
        }
        if (run.last & 0x80) {
            return false;
        }
    }
    return false;
}

// Maps a position between lo and hi to a grid line. With resolution 8 and a range of 0 to 4, a hit
// at 3 gives 6, and a hit at 4 gives 8, which is clamped to 7.
int32_t pvsGridIndex(uint8_t resolution, float hit, float lo, float hi) {
    float f = float(resolution) * (hit - lo) / (hi - lo);
    const float top = resolution > 0 ? float(resolution - 1) : 0.0f;
    // Not-a-number (a flat box) and out-of-range positions clamp to the grid.
    if (!(f >= 0.0f)) {
        f = 0.0f;
    }
    if (f > top) {
        f = top;
    }
    return int32_t(f);
}

}  // namespace

int32_t findCell(const CPVSData& data, const core::vector3df& p) {
    const SPVSLayout& l = data.getLayout();
    // Written as a negated test so that a position with a not-a-number coordinate is rejected as
    // well.
    if (!l.treePresent || !(p.x >= l.boundsMin.x && p.y >= l.boundsMin.y && p.z >= l.boundsMin.z &&
                            p.x <= l.boundsMax.x && p.y <= l.boundsMax.y && p.z <= l.boundsMax.z)) {
        return -1;
    }
    int64_t node = l.treeRootOffset;
    // A well-formed walk visits each node at most once.
    const uint64_t maxSteps = data.getBlock().size() / 8 + 1;
    for (uint64_t step = 0; step < maxSteps; ++step) {
        int32_t word = 0;
        if (!data.readValue(node, word)) {
            return -1;
        }
        // A word of exactly 3 is a leaf with the cell index in the next four bytes. Low bits of 3
        // with anything above them are neither leaf nor split and end the walk.
        if (word == 3) {
            int32_t cell = -1;
            return data.readValue(node + 4, cell) ? cell : -1;
        }
        float split = 0.0f;
        if (!data.readValue(node + 4, split) || (word & 3) == 3) {
            return -1;
        }
        // The low two bits name the split axis and the rest is the distance to the first child in
        // 8-byte nodes. Word 21 means axis y and distance 5; a y above the split takes the
        // neighbour at 6, which is 48 bytes on. A point on the plane takes the first child.
        const int64_t child = int64_t(word >> 2) + (pvsAxis(p, uint32_t(word & 3)) > split ? 1 : 0);
        node += child * 8;
    }
    return -1;
}

// Tries three ways in turn: a cell without a face grid uses its first view cell, a direction near
// zero picks the nearest reference point, and otherwise a ray to the cell's box is looked up in
// the grid of the face it hits. A miss gives -1.
int32_t selectViewCell(const CPVSData& data, int32_t cellIndex, const core::vector3df& position,
                       const core::vector3df& direction, const core::vector3df& previous) {
    SPvsCell cell;
    if (!pvsReadCell(data, cellIndex, cell)) {
        return -1;
    }
    if (cell.faceGrid == 0xFFFF) {
        return cell.firstViewCell;
    }
    core::vector3df dir = direction;
    // The direction (0, 0, infinity) is a marker asking for one derived from movement. The result
    // points from the position back to the previous one, and is zero if the viewer has not moved,
    // which leads to the nearest-point search.
    if (dir.x == 0.0f && dir.y == 0.0f && dir.z == std::numeric_limits<float>::infinity()) {
        dir = core::vector3df(previous.x - position.x, previous.y - position.y,
                              previous.z - position.z);
    }
    if (std::fabs(dir.x) <= kPvsEpsilon && std::fabs(dir.y) <= kPvsEpsilon &&
        std::fabs(dir.z) <= kPvsEpsilon) {
        int32_t best = -1;
        float bestDistance = 0.0f;
        for (int64_t v = cell.firstViewCell; v < int64_t(cell.endViewCell); ++v) {
            float vc[9];
            if (!pvsReadViewCell(data, v, vc)) {
                break;
            }
            // Only view cells whose box holds the position compete. Squared distances suffice for
            // comparing, and on a tie the earlier cell stays.
            if (!pvsBoxHolds(vc, position)) {
                continue;
            }
            const float dx = vc[6] - position.x;
            const float dy = vc[7] - position.y;
            const float dz = vc[8] - position.z;
            const float d = dx * dx + dy * dy + dz * dz;
            if (best < 0 || d < bestDistance) {
                best = int32_t(v);
                bestDistance = d;
            }
        }
        return best;
    }
    const SPVSLayout& l = data.getLayout();
    if (cell.faceGrid >= l.faceGridCount) {
        return -1;
    }
    const int64_t grid = int64_t(l.faceGridTableOffset) + int64_t(cell.faceGrid) * 48;
    float box[6];
    int32_t faces[6];
    if (!data.readBytes(grid, box, 24) || !data.readBytes(grid + 24, faces, 24)) {
        return -1;
    }
    float bestT = FLT_MAX;
    int32_t face = -1;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const float c = pvsAxis(dir, axis);
        // Skips axes the ray runs nearly parallel to, which would divide by almost zero; the
        // negated form also skips not-a-number.
        if (!(std::fabs(c) > kPvsEpsilon)) {
            continue;
        }
        const float side = c >= 0.0f ? box[3 + axis] : box[axis];
        const float t = (side - pvsAxis(position, axis)) / c;
        if (t < bestT) {
            bestT = t;
            // Faces are numbered two per axis, the minimum side first: a ray leaving through the
            // maximum y side gives 2 * 1 + 1 = 3.
            face = int32_t(2 * axis + (c >= 0.0f ? 1 : 0));
        }
    }
    if (face < 0) {
        return -1;
    }
    const core::vector3df hit(position.x + bestT * dir.x, position.y + bestT * dir.y,
                              position.z + bestT * dir.z);
    const int64_t faceAt = int64_t(l.faceGridDataOffset) + faces[face];
    // Three bytes: whether to swap rows and columns, the number of row runs, and the grid
    // resolution used for both directions.
    uint8_t header[3];
    if (!data.readBytes(faceAt, header, 3)) {
        return -1;
    }
    const uint32_t axis = uint32_t(face) / 2;
    // Rows and columns follow the two axes after the face's own: an x face has rows along y and
    // columns along z, unless the header swaps them.
    uint32_t rowAxis = (axis + 1) % 3;
    uint32_t columnAxis = (axis + 2) % 3;
    if (header[0] == 1) {
        std::swap(rowAxis, columnAxis);
    }
    const uint8_t resolution = header[2];
    const int32_t row =
        pvsGridIndex(resolution, pvsAxis(hit, rowAxis), box[rowAxis], box[3 + rowAxis]);
    const int32_t column =
        pvsGridIndex(resolution, pvsAxis(hit, columnAxis), box[columnAxis], box[3 + columnAxis]);
    const uint8_t rowRuns = header[1];
    if (rowRuns == 0) {
        return -1;
    }
    // Row runs start right after the header, and column runs follow them. A row run's value counts
    // 4-byte column runs from rowsEnd, so rows with the same contents can share one column list.
    const int64_t rowsAt = faceAt + 3;
    const int64_t rowsEnd = rowsAt + int64_t(rowRuns) * 4;
    SPvsRun run;
    if (!pvsFindRun(data, rowsAt, rowRuns, row, run)) {
        return -1;
    }
    // Column lists have no count: their last run is flagged, and a 7-bit index
    // allows at most 128 runs.
    if (!pvsFindRun(data, rowsEnd + int64_t(run.value) * 4, 128, column, run)) {
        return -1;
    }
    if (run.value == 0xFFFF || run.value == 0) {
        return -1;
    }
    // Stored values start at 1 because 0 means no view cell: value 3 in a cell whose first view
    // cell is 40 gives 42.
    return int32_t(int64_t(cell.firstViewCell) + run.value - 1);
}

// --- queries ---

SPVSQuery::SPVSQuery(CPVSData* d)
    : data(d),
      visibleIds(kPvsIdBits / 32, 0u),
      lastPosition(std::numeric_limits<float>::infinity()),
      lastDirection(0.0f, 0.0f, 0.0f) {}

namespace {

void pvsResetQuery(SPVSQuery& q) {
    std::fill(q.visibleIds.begin(), q.visibleIds.end(), 0u);
    q.instancesBuilt = false;
    q.visibleInstances.clear();
    q.visibleInstanceCount = 0;
    // Rows are only marked stale here; pvsBuildRow refills their arrays when a row is next asked
    // for.
    for (SPVSQuery::SRowState& r : q.rows) {
        r.built = false;
    }
}

// Decodes the list of view cell `v` and of every view cell it references.
void pvsDecode(SPVSQuery& q, int32_t v) {
    const CPVSData& data = *q.data;
    const SPVSLayout& l = data.getLayout();
    const SPVSObjectTable& objects = data.getObjects();
    // At least one entry, so a stack size of zero in the table still gives usable storage.
    const uint32_t capacity = std::max<uint32_t>(objects.stackSize, 1);
    core::SScopedProcessArray<uint16_t> scratch(capacity);
    std::vector<uint16_t> fallback;
    uint16_t* stack = scratch.get();
    // Falls back to an ordinary vector when the scratch allocation yields nothing.
    if (stack == nullptr) {
        fallback.resize(capacity);
        stack = fallback.data();
    }
    // A list may reference a cell already decoded (or itself): each cell is
    // decoded once, so cyclic references end and no id is counted twice.
    std::vector<uint32_t> done((l.viewCellCount + 31) / 32 + 1, 0u);
    uint32_t depth = 0;
    int64_t current = v;
    for (;;) {
        if (current >= 0 && uint64_t(current) < l.viewCellCount &&
            pvsSetBit(done, uint64_t(current))) {
            int32_t listOffset = 0;
            int64_t at = -1;
            if (data.readValue(int64_t(l.visibilityListOffset) + current * 4, listOffset)) {
                at = listOffset;
            }
            uint8_t b = 0;
            // References: two bytes each, ended by a zero byte.
            while (at >= 0 && data.readValue(at, b) && b != 0) {
                uint8_t low = 0;
                if (!data.readValue(at + 1, low)) {
                    at = -1;
                    break;
                }
                at += 2;
                if (depth < capacity) {
                    // The top bit of the first byte is dropped, which lets cells below 256 have a
                    // nonzero first byte: 0x80 0x05 is cell 5 and 0x81 0x05 is cell 261.
                    stack[depth++] = uint16_t(((b & 0x7F) << 8) | low);
                }
            }
            if (at >= 0 && b == 0) {
                ++at;
                // Ids are stored as gaps from the previous id. Starting at 0xFFFF lets a gap of 1
                // wrap to id 0.
                uint16_t id = 0xFFFF;
                while (data.readValue(at, b) && b != 0) {
                    ++at;
                    // 255 announces a two-byte gap, low byte first. The bytes 1, 4, 255, 0x2C,
                    // 0x01 decode to ids 0, 4 and 304.
                    if (b == 255) {
                        uint8_t gap[2];
                        if (!data.readBytes(at, gap, 2)) {
                            break;
                        }
                        at += 2;
                        id = uint16_t(id + (gap[0] | (gap[1] << 8)));
                    } else {
                        id = uint16_t(id + b);
                    }
                    // Only a newly set id adds its instances, so an id found in several lists
                    // counts once. Ids beyond the object table keep their bit but add nothing.
                    if (pvsSetBit(q.visibleIds, id) && id < objects.objects.size()) {
                        q.visibleInstanceCount += std::max(objects.objects[id].instanceCount, 0);
                    }
                }
            }
        }
        if (depth == 0) {
            break;
        }
        current = stack[--depth];
    }
}

// Expands visible object ids into instances by following the chain from firstInstance through
// nextInstance until a negative index. Needs pvsDecode to have filled visibleIds first.
void pvsBuildInstances(SPVSQuery& q) {
    const SPVSObjectTable& objects = q.data->getObjects();
    q.visibleInstances.clear();
    for (uint32_t id = 0; id < kPvsIdBits && id < objects.objects.size(); ++id) {
        if (!pvsTestBit(q.visibleIds, id)) {
            continue;
        }
        int32_t instance = objects.objects[id].firstInstance;
        // A damaged chain may loop: it is followed at most once per instance.
        for (size_t steps = 0; instance >= 0 && steps <= objects.nextInstance.size(); ++steps) {
            q.visibleInstances.push_back(instance);
            if (size_t(instance) >= objects.nextInstance.size()) {
                break;
            }
            instance = objects.nextInstance[instance];
        }
    }
    q.instancesBuilt = true;
}

void pvsAddRowId(SPVSQuery::SRowState& r, uint64_t id) {
    // The bit set filters duplicates, so ids holds each id once in order of first arrival; ids
    // past the row's last id are dropped.
    if (id < r.bitCount && pvsSetBit(r.bits, id)) {
        r.ids.push_back(uint32_t(id));
    }
}

// Collects the ids visible in one row from the decoded instances, building the instance list first
// if needed. The row must exist in the object table, which isObjectVisible checks beforehand.
void pvsBuildRow(SPVSQuery& q, uint32_t row) {
    const CPVSData& data = *q.data;
    const SPVSLayout& l = data.getLayout();
    const SPVSRow& info = data.getObjects().rows[row];
    if (!q.instancesBuilt) {
        pvsBuildInstances(q);
    }
    if (q.rows.size() <= row) {
        q.rows.resize(row + 1);
    }
    // Taken only after the resize, which may move the elements.
    SPVSQuery::SRowState& r = q.rows[row];
    r.bitCount = info.lastId + 1;
    r.bits.assign((uint64_t(r.bitCount) + 31) / 32, 0u);
    r.ids.clear();
    const size_t count =
        std::min(q.visibleInstances.size(), size_t(std::max(q.visibleInstanceCount, 0)));
    for (size_t i = 0; i < count; ++i) {
        const int32_t instance = q.visibleInstances[i];
        uint64_t descriptor = 0;
        if (instance < 0 || uint32_t(instance) >= l.instanceCount ||
            !data.readValue(int64_t(l.instanceTableOffset) + int64_t(instance) * 8, descriptor)) {
            continue;
        }
        // The descriptor packs the row in its top 4 bits, then 20 bits of id and 20 bits of
        // dependency list. 0x2000070000300000 is row 2, id 7, list 3. An id of 0xFFFFF marks an
        // instance without one.
        const uint32_t instanceRow = uint32_t(descriptor >> 60);
        const uint32_t id = uint32_t(descriptor >> 40) & 0xFFFFF;
        const uint32_t list = uint32_t(descriptor >> 20) & 0xFFFFF;
        if (instanceRow != row || id == 0xFFFFF) {
            continue;
        }
        // Added before the dependency list is read, so an instance with a missing or unreadable
        // list still counts as visible itself.
        pvsAddRowId(r, id);
        int32_t listOffset = 0;
        int32_t dependencies = 0;
        if (list >= l.dependencyListCount ||
            !data.readValue(int64_t(l.dependencyListOffset) + int64_t(list) * 4, listOffset) ||
            !data.readValue(int64_t(listOffset), dependencies)) {
            continue;
        }
        // The list is a count followed by that many 4-byte ids, which join the same row; a failed
        // read keeps the ids gathered so far.
        for (int32_t k = 0; k < dependencies; ++k) {
            uint32_t dependency = 0;
            if (!data.readValue(int64_t(listOffset) + 4 + int64_t(k) * 4, dependency)) {
                break;
            }
            pvsAddRowId(r, dependency);
        }
    }
    r.built = true;
}

}  // namespace

// Must run before isObjectVisible for its answers to match the viewpoint. The expensive decoding
// happens only when the position enters another cell, and the return value tells the caller
// whether the visible set changed.
uint32_t updateViewpoint(SPVSQuery& q, const core::vector3df& position,
                         const core::vector3df& direction) {
    if (!q.data) {
        return EPVSU_NOTHING_KNOWN;
    }
    const auto known = [&q]() {
        return q.currentViewCell != -1 ? uint32_t(EPVSU_SAME_CELL) : uint32_t(EPVSU_NOTHING_KNOWN);
    };
    if (position == q.lastPosition && direction == q.lastDirection) {
        return known();
    }
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite last position marks a query not used before; taking the current position instead
    // makes the first movement zero.
    if (q.lastPosition.x == inf && q.lastPosition.y == inf && q.lastPosition.z == inf) {
        q.lastPosition = position;
    }
    const core::vector3df previous = q.lastPosition;
    q.lastPosition = position;
    q.lastDirection = direction;
    const int32_t cell = findCell(*q.data, position);
    // Turning or moving within one cell keeps the view cell chosen on entering it.
    if (cell == q.currentCell) {
        return known();
    }
    const int32_t v = cell < 0 ? -1 : selectViewCell(*q.data, cell, position, direction, previous);
    q.currentCell = cell;
    q.currentViewCell = v;
    // pvsDecode only adds bits and counts, so the old set must be cleared first. This also runs
    // when no view cell was found, leaving the set empty.
    pvsResetQuery(q);
    if (v == -1) {
        return EPVSU_NOTHING_KNOWN;
    }
    pvsDecode(q, v);
    return EPVSU_NEW_VIEW_CELL;
}

bool isObjectVisible(SPVSQuery& q, uint32_t id, uint32_t row) {
    if (!q.data) {
        return false;
    }
    const SPVSObjectTable& objects = q.data->getObjects();
    if (row < objects.firstRow || row > objects.lastRow || row >= objects.rows.size()) {
        return false;
    }
    // Built on first use after each change of view cell, so rows nobody asks about cost nothing.
    if (row >= q.rows.size() || !q.rows[row].built) {
        pvsBuildRow(q, row);
    }
    const SPVSRow& info = objects.rows[row];
    // Ids outside the range the row covers are reported visible: with a range of 10 to 50, id 60
    // gives true.
    if (id < info.firstId || id > info.lastId) {
        return true;
    }
    // An object is hidden only if the row governs it and its bit is missing; ungoverned ids are
    // visible everywhere.
    return !pvsTestBit(info.governed, id) || pvsTestBit(q.rows[row].bits, id);
}

// --- collection ---

CPVSDataCollection::CPVSDataCollection(io::CFileSystem* fileSystem) : fileSystem_(fileSystem) {}

CPVSDataCollection::~CPVSDataCollection() = default;

bool CPVSDataCollection::add(CPVSData* data) {
    if (data == nullptr) {
        return false;
    }
    kqf::ScopedLock<kqf::Mutex> hold(mutex_);
    // A name already in use keeps its present entry and the call returns false.
    return entries_.emplace(data->getName(), Ref<CPVSData>(data)).second;
}

Ref<CPVSData> CPVSDataCollection::get(const char* name) {
    kqf::ScopedLock<kqf::Mutex> hold(mutex_);
    auto it = entries_.find(name ? name : "");
    // The reference is copied while the lock is held, so removeIfUnused cannot see the old count
    // in between.
    return it == entries_.end() ? nullptr : it->second;
}

bool CPVSDataCollection::removeIfUnused(const char* name) {
    kqf::ScopedLock<kqf::Mutex> hold(mutex_);
    auto it = entries_.find(name ? name : "");
    // A count of 1 means the collection holds the last reference. The lock keeps get from handing
    // out another one between this test and the erase.
    if (it == entries_.end() || it->second->getReferenceCount() != 1) {
        return false;
    }
    entries_.erase(it);
    return true;
}

uint32_t CPVSDataCollection::getCount() {
    kqf::ScopedLock<kqf::Mutex> hold(mutex_);
    return static_cast<uint32_t>(entries_.size());
}

}  // namespace vertix::scene
