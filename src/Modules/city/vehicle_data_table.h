// The process-wide table of car variants, "VehicleData.bin": each row names a
// model, six body colours, a weight for random choices and the text the
// police part takes. Read once per level by the city manager and shared by
// every vehicle; game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class MemStream;

struct VehicleDataEntry {
    // Each "r,g,b" with three numbers in [0, 1].
    std::array<std::string, 6> colours;
    std::string model;
    int32_t weight = 0;
    std::string policeText;
};

class VehicleDataTable {
public:
    static constexpr const char* kFileName = "VehicleData.bin";
    // Six colours, the model and the police text (an int32 length each) and
    // the weight: the least a row can take, which bounds the row count a
    // file may claim before anything is allocated for it.
    static constexpr uint64_t kMinRowBytes = 8 * 4 + 4;

    static VehicleDataTable& Instance();

    // Reads "VehicleData.bin" through the game's file system when the table
    // has no rows. A missing, empty or damaged file is reported once (until
    // the next Clear); the rows read whole before the damage are kept.
    void Load();
    // Replaces the rows with those of the stream; false when the stream is
    // damaged (the whole rows before the damage are kept).
    bool Read(MemStream& stream);
    void Clear();

    // The variant for a new vehicle: the first unused row (then marked
    // used); once every row is used, the first row whose weight range
    // [c, c + weight] holds r, else row 0. -1 when the table is empty.
    int32_t ChooseRow(int32_t r);

    bool Empty() const { return mRows.empty(); }
    const std::vector<VehicleDataEntry>& Rows() const { return mRows; }
    const VehicleDataEntry* Row(int32_t index) const;
    // The sum of the weights, held within what the random source can draw
    // (negative weights count as 0 so that the sum never shrinks below 0).
    int32_t WeightSum() const;

private:
    std::vector<VehicleDataEntry> mRows;
    std::vector<int32_t> mUsed;
    int64_t mWeightSum = 0;
    bool mReported = false;
};
