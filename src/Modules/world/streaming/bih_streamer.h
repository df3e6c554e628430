// The cell-grid streamer: decides which base objects of the streamed city are
// resident around the focus point and reads them from "bih_data.bin". The
// city is a regular grid of cells, each listing the records that touch it.
// Every pass marks the cells of the kept region, releases the cells that fell
// out of it, requests the cells within the load radius nearest first and
// reads the missing records of the requested cells in file order, handing
// each to the batch streamer, which owns the objects and their use counts.
// Owned by the world's stream set; updated by the batch streamer's task.
#pragma once

#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "streaming/world_streamer.h"
#include "vertix/io/read_file.h"

struct SStreamObjectDescriptor;

class CBihStreamer : public IWorldStreamer, public IStreamObjectSource {
public:
    struct SRecordEntry {
        uint32_t offset;
        uint32_t size;
        uint32_t batchKey;
    };

    // Reads "bih_struct.bin" whole and the record table of "bih_data.bin"
    // (which stays open). Null, with the reason in `error`, when either is
    // truncated or inconsistent: a count that is not positive, list starts
    // that decrease or run past the list area, a cell list whose gaps run
    // past its end or name a record beyond the table, or a table entry that
    // lies outside the data file.
    static std::unique_ptr<CBihStreamer> Create(vertix::io::IReadFile* structFile,
                                                vertix::io::IReadFile* dataFile,
                                                std::string* error = nullptr);
    ~CBihStreamer() override;

    // ---- IWorldStreamer
    void SetObjectSink(IStreamObjectSink* sink) override { objectSink_ = sink; }
    void Update(uint8_t* scratch, uint32_t scratchSize) override;
    void RequestAbort() override;
    uint32_t GetTypeTag() const override;
    void Reset() override;
    uint32_t GetObjectCount() const override { return recordCount_; }
    void SetPaced(int32_t paced) override { paced_ = paced; }
    int32_t IsCellStreamer() const { return 1; }

    // Handed in by the main thread while no update is queued or running. A
    // keep radius below the load radius is raised to it, so that the unmark
    // pass (which uses the larger of the two) only removes marks it added.
    void SetFocus(float x, float y, float z, float radiusAdd, float radiusSafe);

    // ---- state, for the world's diagnostics and the tests
    bool IsComplete() const { return complete_ != 0; }
    int32_t GetCellCount(int axis) const { return cellCounts_[axis]; }
    const float* GetGridBox() const { return gridBox_; }
    uint32_t GetTotalCellCount() const { return uint32_t(cellStates_.size()); }
    uint16_t GetCellState(uint32_t cell) const { return cellStates_[cell]; }
    // The cell of grid coordinates (x, y, z), or -1 outside the grid.
    int64_t CellIndex(int64_t x, int64_t y, int64_t z) const;
    // The records a cell lists, in increasing order.
    std::vector<uint32_t> CellRecords(uint32_t cell) const;
    const SRecordEntry& GetRecordEntry(uint32_t record) const { return recordTable_[record]; }

private:
    struct SRead {
        uint64_t offset;
        uint64_t size;
        uint32_t record;
        uint32_t cell;
        // The heap's top is its smallest offset; equal offsets keep one
        // record's requests together.
        bool operator>(const SRead& other) const {
            return offset != other.offset ? offset > other.offset : record > other.record;
        }
    };
    // The cells around a point within a radius, per axis: the point's cell,
    // the index span (inclusive, inside the grid) and the squared radius.
    struct SSpan {
        int64_t cell[3];
        int64_t first[3];
        int64_t last[3];
        int64_t radius[3];
        float radiusSquared;
    };

    CBihStreamer() = default;
    bool Load(vertix::io::IReadFile* structFile, vertix::io::IReadFile* dataFile,
              std::string* error);

    SSpan SpanAround(const float point[3], float radius) const;
    bool WithinSpan(const SSpan& span, int64_t x, int64_t y, int64_t z) const;
    // Calls `visit` (cell index) for every grid cell of the span within its radius.
    template <typename F>
    void ForEachCellAround(const SSpan& span, F&& visit) const;
    void MarkCells();
    void UnmarkCells();
    void ReleaseCell(uint32_t cell);
    void RequestCells();
    void RequestCell(const SSpan& span, int64_t x, int64_t y, int64_t z);
    void QueueCellRecords(uint32_t cell, int32_t count);
    void ReadRecords(uint8_t* scratch, uint32_t scratchSize);
    // Creates the object of `record` from its bytes; false when the batch
    // streamer refuses it or the record is malformed.
    bool CreateObject(uint32_t record, const uint8_t* bytes, uint64_t size);
    // Calls `visit` for every record of a cell's list (checked at load).
    template <typename F>
    void ForEachRecord(uint32_t cell, F&& visit) const;

    uint8_t complete_ = 1;
    int32_t paced_ = 0;
    vertix::Ref<vertix::io::IReadFile> dataFile_;
    IStreamObjectSink* objectSink_ = nullptr;
    float gridBox_[6] = {};
    int32_t cellCounts_[3] = {};
    uint8_t updating_ = 0;
    uint8_t abortRequested_ = 0;
    uint32_t recordCount_ = 0;
    std::vector<uint32_t> cellListStarts_;
    std::vector<uint8_t> cellLists_;
    std::vector<uint16_t> cellStates_;
    std::vector<SRecordEntry> recordTable_;
    float lastRadius_ = 0;
    float radiusAdd_ = 0;
    float radiusSafe_ = 0;
    float focus_[3] = {};
    float lastFocus_[3] = {};
    std::priority_queue<SRead, std::vector<SRead>, std::greater<SRead>> recordReads_;
    // Records found malformed when read: reported once, then refused quietly.
    std::vector<uint8_t> reportedBad_;
};
