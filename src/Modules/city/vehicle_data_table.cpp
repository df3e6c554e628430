/*
 * Reads the car variants and deals them out to new vehicles. Load fills the rows through Read,
 * ChooseRow picks an index, and vehicles keep that index and come back through Row for the texts.
 * The used marks run parallel to the rows, so both are filled and cleared together.
 */
#include "vehicle_data_table.h"

#include <limits>

#include "mem_stream.h"
#include "vertix/logger.h"

VehicleDataTable& VehicleDataTable::Instance() {
    static VehicleDataTable table;
    return table;
}

void VehicleDataTable::Clear() {
    mRows.clear();
    mUsed.clear();
    mWeightSum = 0;
    mReported = false;
}

// The pointer leads into the row vector and lasts only until the next Clear or Read, so callers
// should hold the index instead.
const VehicleDataEntry* VehicleDataTable::Row(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= mRows.size()) {
        return nullptr;
    }
    return &mRows[static_cast<size_t>(index)];
}

int32_t VehicleDataTable::WeightSum() const {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // Two rows of weight 2000000000 sum to 4000000000, which is returned as 2147483647.
    return static_cast<int32_t>(mWeightSum > kMax ? kMax : mWeightSum);
}

bool VehicleDataTable::Read(MemStream& stream) {
    mRows.clear();
    mUsed.clear();
    mWeightSum = 0;
    const int32_t count = stream.ReadInt32();
    if (stream.Failed() || count < 0) {
        return false;
    }
    // A damaged count must not reserve gigabytes: every row takes at least
    // kMinRowBytes, so the bytes left bound how many rows can follow.
    const bool countFits = static_cast<uint64_t>(count) <= stream.Remaining() / kMinRowBytes;
    // With 100 bytes left at most 100 / 36 = 2 rows can follow. A count of 5 then reads up to two
    // rows and still returns false, because the count did not fit.
    const uint64_t rows =
        countFits ? static_cast<uint64_t>(count) : stream.Remaining() / kMinRowBytes;
    mRows.reserve(rows);
    for (uint64_t i = 0; i < rows; ++i) {
        VehicleDataEntry entry;
        for (std::string& colour : entry.colours) {
            stream.ReadLengthString(colour);
        }
        stream.ReadLengthString(entry.model);
        entry.weight = stream.ReadInt32();
        stream.ReadLengthString(entry.policeText);
        // Checked before the row is added, so a row cut short is dropped whole and its weight
        // stays out of the sum.
        if (stream.Failed()) {
            return false;
        }
        mWeightSum += entry.weight > 0 ? entry.weight : 0;
        mRows.push_back(std::move(entry));
        mUsed.push_back(0);
    }
    return countFits;
}

void VehicleDataTable::Load() {
    // A table without rows is tried again on each call; mReported is what keeps the log to one
    // message.
    if (!mRows.empty()) {
        return;
    }
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(kFileName, true);
    bool ok = stream != nullptr && Read(*stream);
    // A file that reads correctly but holds no rows counts as a failure, since there is nothing to
    // dress a car from.
    if (ok && mRows.empty()) {
        ok = false;
    }
    if (!ok && !mReported) {
        // One report per level is enough to find the missing table. Without
        // rows vehicles keep their class's own model; the whole rows read
        // before damage stay in use.
        mReported = true;
        if (stream == nullptr) {
            vertix::logf(vertix::ELL_ERROR,
                         "VehicleData.bin: cannot be opened; vehicles keep their class models");
        } else if (mRows.empty()) {
            vertix::logf(vertix::ELL_ERROR,
                         "VehicleData.bin: empty or damaged; vehicles keep their class models");
        } else {
            vertix::logf(vertix::ELL_ERROR, "VehicleData.bin: damaged; %zu row%s kept",
                         mRows.size(), mRows.size() == 1 ? "" : "s");
        }
    }
}

// A used mark is not given back when a car goes away; only Clear and Read reset the marks.
int32_t VehicleDataTable::ChooseRow(int32_t r) {
    if (mRows.empty()) {
        return -1;
    }
    for (size_t i = 0; i < mUsed.size(); ++i) {
        if (mUsed[i] == 0) {
            mUsed[i] = 1;
            return static_cast<int32_t>(i);
        }
    }
    int64_t c = 0;
    for (size_t i = 0; i < mRows.size(); ++i) {
        const int64_t w = mRows[i].weight;
        // With weights 2 and 3, row 0 covers 0 to 2 and row 1 covers 2 to 5. A draw of 4 picks row
        // 1, and the shared bound 2 goes to row 0 because it is tested first.
        if (c <= r && r <= c + w) {
            return static_cast<int32_t>(i);
        }
        c += w;
    }
    return 0;
}
