/*
 * Loads a grid of cells, each listing the records it needs, and on each Update keeps the objects
 * of cells near a focus point present in a sink. Load checks both files completely, which lets the
 * later passes walk the cell lists without error paths. Update marks the cells around the new
 * focus, unmarks those around the previous one, requests unserved cells near the focus and reads
 * the queued records in merged runs. The passes share one state word per cell, holding a mark
 * count plus a requested and a retry bit. The order of those steps matters, because an object is
 * removed when its cell's mark count falls to zero.
 */
#include "streaming/bih_streamer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kqf/thread.h"
#include "streaming/batch_streamer.h"
#include "streaming/bih_format.h"
#include "streaming/stream_bytes.h"
#include "vertix/logger.h"

namespace sf = kqgame::streaming;

namespace {

// Decodes one gap at `pos` of a list that ends at `end`; false when its
// escape runs past the end.
bool decodeBihGap(const uint8_t* lists, uint64_t end, uint64_t& pos, uint32_t& gap) {
    // Worked cases: 05 gives gap 5 and advances 1 byte; FF 01 2C gives 300 and advances 3; FF FF
    // FF 00 01 00 00 gives 65536 and advances 7. On failure neither pos nor gap is changed.
    if (pos >= end) {
        return false;
    }
    if (lists[pos] != sf::kBihGapEscape) {
        gap = lists[pos];
        pos += 1;
        return true;
    }
    if (pos + 3 > end) {
        return false;
    }
    const uint8_t b1 = lists[pos + 1], b2 = lists[pos + 2];
    if (b1 != sf::kBihGapEscape || b2 != sf::kBihGapEscape) {
        gap = uint32_t(b1) << 8 | b2;
        pos += 3;
        return true;
    }
    if (pos + 7 > end) {
        return false;
    }
    const uint8_t* p = lists + pos + 3;
    gap = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    pos += 7;
    return true;
}

}  // namespace

std::unique_ptr<CBihStreamer> CBihStreamer::Create(vertix::io::IReadFile* structFile,
                                                   vertix::io::IReadFile* dataFile,
                                                   std::string* error) {
    // The object becomes visible to the caller only after a complete Load; on failure it is
    // destroyed here with whatever tables it had already filled.
    std::unique_ptr<CBihStreamer> streamer(new CBihStreamer());
    if (!streamer->Load(structFile, dataFile, error)) {
        return nullptr;
    }
    return streamer;
}

CBihStreamer::~CBihStreamer() = default;

bool CBihStreamer::Load(vertix::io::IReadFile* structFile, vertix::io::IReadFile* dataFile,
                        std::string* error) {
    if (structFile == nullptr || dataFile == nullptr) {
        streambytes::SetError(error, "bih: a streaming file is missing");
        return false;
    }
    // The grid file: header, list starts, list area; read whole.
    const int64_t structSize = structFile->getSize();
    if (structSize < int64_t(sf::kBihStructHeaderBytes) || structSize > int64_t(UINT32_MAX)) {
        streambytes::SetError(error, "bih_struct.bin: truncated or too large");
        return false;
    }
    // An inflated member is read where it lies: a copy of it would hold
    // the file twice while the tables below are made from it.
    std::vector<uint8_t> copy;
    const uint8_t* bytes = structFile->isMemoryFile()
                               ? static_cast<const uint8_t*>(structFile->getMemory(nullptr))
                               : nullptr;
    if (bytes == nullptr) {
        copy.resize(static_cast<size_t>(structSize));
        if (!streambytes::ReadAt(structFile, 0, copy.data(), copy.size())) {
            streambytes::SetError(error, "bih_struct.bin: read failed");
            return false;
        }
        bytes = copy.data();
    }
    // The three minimums come first, then the three maximums, so axis a spans gridBox_[a] to
    // gridBox_[a + 3].
    for (int i = 0; i < 6; ++i) {
        gridBox_[i] = streambytes::F32(&bytes[size_t(i) * 4]);
    }
    uint64_t cells = 1;
    for (int a = 0; a < 3; ++a) {
        cellCounts_[a] = int32_t(streambytes::U32(&bytes[24 + size_t(a) * 4]));
        if (cellCounts_[a] <= 0) {
            streambytes::SetError(error, "bih_struct.bin: a cell count is not positive");
            return false;
        }
        // Each cell needs four bytes of list start, so the file bounds the product.
        cells *= uint64_t(cellCounts_[a]);
        // Checked after each factor, so the running product is at most 32 bits wide before the
        // next multiplication by a 31-bit count and cannot overflow 64 bits.
        if (cells > uint64_t(structSize)) {
            streambytes::SetError(error, "bih_struct.bin: more cells than the file can list");
            return false;
        }
    }
    // There is one start more than there are cells, so that list c always ends at start c + 1. A
    // grid of 2 x 2 x 1 cells has 5 starts, and its list area begins at byte 36 + 20 = 56.
    const uint64_t startsEnd = sf::kBihStructHeaderBytes + (cells + 1) * 4;
    if (startsEnd > uint64_t(structSize)) {
        streambytes::SetError(error, "bih_struct.bin: list starts past the end of the file");
        return false;
    }
    cellListStarts_.resize(size_t(cells + 1));
    for (uint64_t c = 0; c <= cells; ++c) {
        cellListStarts_[size_t(c)] = streambytes::U32(&bytes[sf::kBihStructHeaderBytes + c * 4]);
    }
    // The list area is copied into the member, as are the box and the starts above, so nothing
    // refers to the grid file's memory once Load returns.
    cellLists_.assign(bytes + startsEnd, bytes + structSize);
    for (uint64_t c = 0; c < cells; ++c) {
        if (cellListStarts_[size_t(c)] > cellListStarts_[size_t(c + 1)]) {
            streambytes::SetError(error, "bih_struct.bin: cell list starts decrease");
            return false;
        }
    }
    // As the starts never decrease, this single test of the last one bounds them all.
    if (cellListStarts_[size_t(cells)] > cellLists_.size()) {
        streambytes::SetError(error, "bih_struct.bin: a cell list runs past the list area");
        return false;
    }

    // The data file's record table.
    const int64_t dataSize = dataFile->getSize();
    uint8_t head[4];
    if (dataSize < int64_t(sf::kBihDataHeaderBytes) || !streambytes::ReadAt(dataFile, 0, head, 4)) {
        streambytes::SetError(error, "bih_data.bin: truncated");
        return false;
    }
    recordCount_ = streambytes::U32(head);
    const uint64_t tableBytes = uint64_t(recordCount_) * sf::kBihRecordEntryBytes;
    // Tested before the table is allocated, so a huge record count is refused by the file's size
    // and does not lead to a huge allocation.
    if (sf::kBihDataHeaderBytes + tableBytes > uint64_t(dataSize)) {
        streambytes::SetError(error, "bih_data.bin: record table past the end of the file");
        return false;
    }
    std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
    if (!streambytes::ReadAt(dataFile, sf::kBihDataHeaderBytes, table.data(), tableBytes)) {
        streambytes::SetError(error, "bih_data.bin: read failed");
        return false;
    }
    recordTable_.resize(recordCount_);
    for (uint32_t r = 0; r < recordCount_; ++r) {
        const uint8_t* e = &table[size_t(r) * sf::kBihRecordEntryBytes];
        SRecordEntry& entry = recordTable_[r];
        entry = {streambytes::U32(e), streambytes::U32(e + 4), streambytes::U32(e + 8)};
        // Summed in 64 bits, since offset plus size may exceed 32 bits and would wrap to a small,
        // passing value.
        if (uint64_t(entry.offset) + entry.size > uint64_t(dataSize)) {
            streambytes::SetError(error, "bih_data.bin: a record lies outside the file");
            return false;
        }
    }

    // Every list decodes within its bounds to increasing records of the table,
    // so that the passes can walk them without checks.
    for (uint64_t c = 0; c < cells; ++c) {
        uint64_t pos = cellListStarts_[size_t(c)];
        const uint64_t end = cellListStarts_[size_t(c + 1)];
        uint64_t record = 0;
        bool first = true;
        while (pos < end) {
            uint32_t gap = 0;
            if (!decodeBihGap(cellLists_.data(), end, pos, gap)) {
                streambytes::SetError(error, "bih_struct.bin: a cell list runs past its end");
                return false;
            }
            // The first gap is the record number itself; later gaps count the records skipped, so
            // gaps 4, 0, 2 give records 4, 5, 8. A list therefore cannot name a record twice. The
            // sum is 64 bits wide here so that a large gap fails the test below instead of
            // wrapping round to a valid number.
            record = first ? gap : record + 1 + gap;
            first = false;
            if (record >= recordCount_) {
                streambytes::SetError(error,
                                      "bih_struct.bin: a cell lists a record beyond the table");
                return false;
            }
        }
    }
    cellStates_.assign(size_t(cells), 0);
    reportedBad_.assign(recordCount_, 0);
    dataFile_ = dataFile;
    return true;
}

// Visits the records of a cell in increasing order. The cell must be inside the grid. The
// decoder's result is ignored and 32 bits suffice for the record, because Load has already walked
// this same list and rejected bad ones.
template <typename F>
void CBihStreamer::ForEachRecord(uint32_t cell, F&& visit) const {
    uint64_t pos = cellListStarts_[cell];
    const uint64_t end = cellListStarts_[size_t(cell) + 1];
    uint32_t record = 0;
    bool first = true;
    while (pos < end) {
        uint32_t gap = 0;
        decodeBihGap(cellLists_.data(), end, pos, gap);
        record = first ? gap : record + 1 + gap;
        first = false;
        visit(record);
    }
}

std::vector<uint32_t> CBihStreamer::CellRecords(uint32_t cell) const {
    std::vector<uint32_t> records;
    if (cell < cellStates_.size()) {
        ForEachRecord(cell, [&](uint32_t r) { records.push_back(r); });
    }
    return records;
}

uint32_t CBihStreamer::GetTypeTag() const {
    return sf::kBihStreamerTag;
}

void CBihStreamer::RequestAbort() {
    if (updating_) {
        abortRequested_ = 1;
    }
}

// Clears every mark and request without telling the sink to remove anything. The zero radius makes
// the next Update skip UnmarkCells, which would otherwise release cells around a focus whose marks
// are gone.
void CBihStreamer::Reset() {
    std::fill(cellStates_.begin(), cellStates_.end(), uint16_t(0));
    lastRadius_ = 0;
}

void CBihStreamer::SetFocus(float x, float y, float z, float radiusAdd, float radiusSafe) {
    focus_[0] = x;
    focus_[1] = y;
    focus_[2] = z;
    radiusAdd_ = radiusAdd;
    // The safe radius is never below the add radius, so a cell that gets requested is also marked.
    // Without its mark, ReleaseCell would return early and the cell's objects would never be
    // removed.
    radiusSafe_ = std::max(radiusSafe, radiusAdd);
}

int64_t CBihStreamer::CellIndex(int64_t x, int64_t y, int64_t z) const {
    if (x < 0 || y < 0 || z < 0 || x >= cellCounts_[0] || y >= cellCounts_[1] ||
        z >= cellCounts_[2]) {
        return -1;
    }
    // x runs fastest, then y, then z: with counts 4, 3, 2 the cell (1, 2, 1) has index 1 + 4 * (2
    // + 3 * 1) = 21.
    return x + int64_t(cellCounts_[0]) * (y + int64_t(cellCounts_[1]) * z);
}

// Turns a point and radius into a box of cells to scan. On an axis from 0 to 100 with 10 cells,
// point 37 and radius 25 give cell 3, a radius of ceil(2.5) = 3 cells, and the range 0 to 5. A
// point outside the grid is pinned to the border cell.
CBihStreamer::SSpan CBihStreamer::SpanAround(const float point[3], float radius) const {
    SSpan span{};
    span.radiusSquared = radius * radius;
    for (int a = 0; a < 3; ++a) {
        const int64_t n = cellCounts_[a];
        const double extent = double(gridBox_[a + 3]) - double(gridBox_[a]);
        const double size = extent / double(n);
        // Comparisons written so that NaN lands on cell 0 / the whole axis.
        double c = size != 0 ? (double(point[a]) - double(gridBox_[a])) / size : 0.0;
        c = c >= 0 ? std::min(std::floor(c), double(n - 1)) : 0.0;
        span.cell[a] = int64_t(c);
        double r = extent > 0 ? std::ceil(double(n) * double(radius) / extent) : double(n);
        // At least one cell, so that even a zero radius leaves RequestCells one ring to walk, the
        // focus cell itself.
        r = r >= 1 ? std::min(r, double(n)) : 1.0;
        span.radius[a] = int64_t(r);
        span.first[a] = std::clamp<int64_t>(span.cell[a] - span.radius[a], 0, n);
        // The upper clamp is n, one past the last cell; CellIndex answers -1 there, and the
        // callers skip it.
        span.last[a] = std::clamp<int64_t>(span.cell[a] + span.radius[a] - 1, 0, n);
    }
    return span;
}

// Distance is measured from the focus's cell, not from the exact point, so moving the focus within
// one cell selects the same cells. With cells of size 10 and radius 25, an offset of (2, 1) gives
// 500 against 625 and is inside, while (2, 2) gives 800 and is outside.
bool CBihStreamer::WithinSpan(const SSpan& span, int64_t x, int64_t y, int64_t z) const {
    const int64_t at[3] = {x, y, z};
    float d2 = 0;
    for (int a = 0; a < 3; ++a) {
        const float size = (gridBox_[a + 3] - gridBox_[a]) / float(cellCounts_[a]);
        const float d = (float(at[a]) - float(span.cell[a])) * size;
        d2 += d * d;
    }
    return d2 <= span.radiusSquared;
}

// Visits each accepted cell exactly once, which the mark counts rely on: a double visit would add
// or remove two marks.
template <typename F>
void CBihStreamer::ForEachCellAround(const SSpan& span, F&& visit) const {
    for (int64_t z = span.first[2]; z <= span.last[2]; ++z) {
        for (int64_t y = span.first[1]; y <= span.last[1]; ++y) {
            for (int64_t x = span.first[0]; x <= span.last[0]; ++x) {
                const int64_t cell = CellIndex(x, y, z);
                if (cell >= 0 && WithinSpan(span, x, y, z)) {
                    visit(uint32_t(cell));
                }
            }
        }
    }
}

void CBihStreamer::MarkCells() {
    ForEachCellAround(SpanAround(focus_, radiusSafe_), [&](uint32_t cell) {
        uint16_t& state = cellStates_[cell];
        // The count stops at its maximum, because one more increment would carry from 0x3FFF into
        // 0x4000, the retry bit.
        if ((state & sf::kBihCellMarkMask) != sf::kBihCellMarkMask) {
            ++state;
        }
    });
}

void CBihStreamer::UnmarkCells() {
    // Must select the very cells the previous Update marked. It does because lastRadius_ holds the
    // safe radius used then, and the selection depends on nothing but focus, radius and the fixed
    // grid.
    ForEachCellAround(SpanAround(lastFocus_, lastRadius_),
                      [&](uint32_t cell) { ReleaseCell(cell); });
}

void CBihStreamer::ReleaseCell(uint32_t cell) {
    uint16_t& state = cellStates_[cell];
    // A cell that no region marked has nothing to release.
    if ((state & sf::kBihCellMarkMask) == 0) {
        return;
    }
    --state;
    // Only a cell that was requested, or is waiting for a retry, has touched the sink's objects,
    // so a cell that was merely marked is left alone. Zeroing the state lets the cell be requested
    // afresh when the focus returns.
    if ((state & sf::kBihCellMarkMask) == 0 &&
        (state & (sf::kBihCellRetry | sf::kBihCellRequested)) != 0) {
        ForEachRecord(cell, [&](uint32_t r) { objectSink_->RemoveObject(int32_t(r), 0); });
        state = 0;
    }
}

// Works outward from the focus cell ring by ring, so nearer cells are requested first.
void CBihStreamer::RequestCells() {
    const SSpan span = SpanAround(focus_, radiusAdd_);
    const int64_t rings = std::max({span.radius[0], span.radius[1], span.radius[2]});
    auto clampTo = [&](int a, int64_t v) { return std::clamp(v, span.first[a], span.last[a]); };
    const int64_t cx = span.cell[0], cy = span.cell[1], cz = span.cell[2];
    int64_t lastPause = kqf::GetMicroseconds();
    for (int64_t i = 0; i < rings; ++i) {
        // With pacing on, the loop sleeps once more than 1000 microseconds have passed since the
        // last pause. The clock is read between rings only, so a ring is never split.
        if (paced_ == 1) {
            const int64_t now = kqf::GetMicroseconds();
            if (now - lastPause > 1000) {
                kqf::Thread::Sleep(1);
                lastPause = kqf::GetMicroseconds();
            }
        }
        if (i == 0) {
            RequestCell(span, cx, cy, cz);
            continue;
        }
        // Clamping repeats border cells, and a repeated visit does nothing,
        // so each clamped range is walked once.
        for (int64_t z = clampTo(2, cz - i); z <= clampTo(2, cz + i); ++z) {
            const int64_t x0 = clampTo(0, cx - i), x1 = clampTo(0, cx + i);
            for (int64_t y = clampTo(1, cy - i); y <= clampTo(1, cy + i); ++y) {
                RequestCell(span, x0, y, z);
                RequestCell(span, x1, y, z);
            }
            const int64_t y0 = clampTo(1, cy - i), y1 = clampTo(1, cy + i);
            // The y loop has already covered both ends of these rows, so x starts and stops one
            // cell further in. Away from the borders, ring 2 makes 2 * 5 + 2 * 3 = 16 visits in a
            // layer, the rim of a 5 x 5 square.
            for (int64_t x = clampTo(0, cx - i + 1); x <= clampTo(0, cx + i - 1); ++x) {
                RequestCell(span, x, y0, z);
                RequestCell(span, x, y1, z);
            }
        }
    }
}

void CBihStreamer::RequestCell(const SSpan& span, int64_t x, int64_t y, int64_t z) {
    const int64_t cell = CellIndex(x, y, z);
    if (cell < 0 || !WithinSpan(span, x, y, z)) {
        return;
    }
    uint16_t& state = cellStates_[size_t(cell)];
    if ((state & sf::kBihCellRequested) != 0) {
        return;
    }
    // A retried cell passes a count of 0, so that objects it already counted on its first request
    // are not counted for it again; only its absent records are queued.
    QueueCellRecords(uint32_t(cell), (state & sf::kBihCellRetry) != 0 ? 0 : 1);
    // The mark count is kept: 0x4001 becomes 0x8001. The requested bit is set before anything is
    // read, and ReadRecords swaps it back to retry if a record fails.
    state = uint16_t((state & ~sf::kBihCellRetry) | sf::kBihCellRequested);
}

void CBihStreamer::QueueCellRecords(uint32_t cell, int32_t count) {
    ForEachRecord(cell, [&](uint32_t r) {
        const SRecordEntry& entry = recordTable_[r];
        objectSink_->LoadBatch(entry.batchKey);
        // False means the object must first be read from the file. Two cells sharing a new record
        // can both queue it in one pass, as objects are created only later in ReadRecords, which
        // merges such requests. The cell is kept with the read so that a failure can be traced
        // back to it.
        if (!objectSink_->AddToObjectCounter(int32_t(r), count)) {
            recordReads_.push({entry.offset, entry.size, r, cell});
        }
    });
}

bool CBihStreamer::CreateObject(uint32_t record, const uint8_t* bytes, uint64_t size) {
    // The size test comes first because the fields below lie inside the header. The lengths are
    // then summed in 64 bits: lead 3, vertices 320 and indices 60 need 47 + 3 + 320 + 60 = 430
    // bytes.
    bool good = size >= sf::kBihRecordHeaderBytes;
    uint32_t vertexBytes = 0, indexBytes = 0, lead = 0;
    if (good) {
        vertexBytes = streambytes::U32(bytes + sf::kBihRecordVertexBytesOffset);
        indexBytes = streambytes::U32(bytes + sf::kBihRecordIndexBytesOffset);
        lead = streambytes::U32(bytes + sf::kBihRecordLeadOffset);
        good = streambytes::U32(bytes + sf::kBihRecordObjectOffset) == record &&
               uint64_t(sf::kBihRecordHeaderBytes) + lead + vertexBytes + indexBytes <= size;
    }
    if (!good) {
        // A failed record may be requested again on later updates, so the flag limits the log to
        // one message per record.
        if (!reportedBad_[record]) {
            reportedBad_[record] = 1;
            vertix::logf(vertix::ELL_ERROR, "bih_data.bin: record %u is malformed", record);
        }
        return false;
    }
    SStreamObjectDescriptor descriptor;
    descriptor.objectIndex = int32_t(record);
    descriptor.batchKey = recordTable_[record].batchKey;
    for (int i = 0; i < 6; ++i) {
        descriptor.box[i] = streambytes::F32(bytes + sf::kBihRecordBoxOffset + i * 4);
    }
    descriptor.vertexBytes = vertexBytes;
    descriptor.indexBytes = indexBytes;
    descriptor.word = streambytes::U16(bytes + sf::kBihRecordWordOffset);
    descriptor.visible = bytes[sf::kBihRecordVisibilityOffset];
    const uint8_t* vertices = bytes + sf::kBihRecordHeaderBytes + lead;
    // Both pointers lead into the caller's buffer, which ReadRecords overwrites with its next run
    // or frees.
    return objectSink_->AddObject(descriptor, vertices, vertices + vertexBytes, 0);
}

// Empties the queue, joining neighbouring records into single reads. This relies on the queue
// yielding ascending offsets, as positions in the scratch are taken relative to the first record,
// and on equal records coming out one after another.
void CBihStreamer::ReadRecords(uint8_t* scratch, uint32_t scratchSize) {
    struct SGroup {
        uint32_t record;
        uint64_t offset;
        uint64_t size;
        int32_t requests;
        std::vector<uint32_t> cells;
    };
    std::vector<SGroup> groups;
    while (!recordReads_.empty()) {
        const SRead first = recordReads_.top();
        recordReads_.pop();
        if (first.size > scratchSize || scratch == nullptr) {
            vertix::log(streambytes::kBufferWarning, vertix::ELL_WARNING);
            // A record larger than the scratch gets a buffer of its own; a failed allocation gives
            // null and counts as a failed record instead of throwing.
            std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(first.size)]);
            const bool ok =
                buffer &&
                streambytes::ReadAt(dataFile_.get(), first.offset, buffer.get(), first.size) &&
                CreateObject(first.record, buffer.get(), first.size);
            complete_ &= uint8_t(ok);
            continue;
        }
        groups.clear();
        groups.push_back({first.record, first.offset, first.size, 1, {first.cell}});
        uint64_t end = first.offset + first.size;
        while (!recordReads_.empty()) {
            const SRead next = recordReads_.top();
            if (next.record == groups.back().record) {
                groups.back().requests += 1;
                groups.back().cells.push_back(next.cell);
            } else if (next.offset + next.size > first.offset + scratchSize) {
                break;
            } else {
                groups.push_back({next.record, next.offset, next.size, 1, {next.cell}});
                end = std::max(end, next.offset + next.size);
            }
            recordReads_.pop();
        }
        const bool readOk =
            streambytes::ReadAt(dataFile_.get(), first.offset, scratch, end - first.offset);
        for (const SGroup& group : groups) {
            const bool ok =
                readOk &&
                CreateObject(group.record, scratch + (group.offset - first.offset), group.size);
            // Creating the object accounts for one request, so a record wanted by three cells adds
            // 2 more here.
            if (ok && group.requests > 1) {
                objectSink_->AddToObjectCounter(int32_t(group.record), group.requests - 1);
            }
            if (!ok) {
                complete_ = 0;
                // Every cell that asked for the failed record goes from requested to retry, so a
                // later RequestCells queues it again. If the focus leaves first, ReleaseCell still
                // cleans up, since it accepts either bit.
                for (uint32_t cell : group.cells) {
                    cellStates_[cell] =
                        uint16_t((cellStates_[cell] & ~sf::kBihCellRequested) | sf::kBihCellRetry);
                }
            }
        }
    }
}

void CBihStreamer::Update(uint8_t* scratch, uint32_t scratchSize) {
    complete_ = 1;
    if (objectSink_ == nullptr) {
        return;
    }
    objectSink_->LoadAllBatches();
    updating_ = 1;
    objectSink_->ProcessQueues();
    // New marks go on before old ones come off, so a cell in both regions goes 1, 2, 1 and keeps
    // its objects. In the opposite order it would touch zero, and its objects would be removed and
    // read again.
    MarkCells();
    // A zero radius means no earlier region has been marked, as on the first Update or after
    // Reset.
    if (lastRadius_ > 0) {
        UnmarkCells();
        objectSink_->UnloadUnusedBatches();
    }
    RequestCells();
    // Remembered only after UnmarkCells has used the old values; the next Update needs these to
    // undo the marks made in this one.
    std::copy(focus_, focus_ + 3, lastFocus_);
    lastRadius_ = std::max(radiusAdd_, radiusSafe_);
    ReadRecords(scratch, scratchSize);
    objectSink_->UnloadUnusedBatches();
    updating_ = 0;
    abortRequested_ = 0;
}
