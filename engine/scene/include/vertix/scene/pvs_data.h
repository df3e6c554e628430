// Precomputed visibility of a static world (potentially-visible sets) and the
// engine device's collection of loaded sets.
//
// The world is divided into cells found through a k-d tree; each cell into
// view cells, chosen by position or by where the view ray leaves the cell;
// each view cell lists the objects that can be seen from it. A query follows
// one viewpoint: when it enters another cell it decodes the view cell's list,
// and then answers in constant time whether object n of row r may be drawn.
//
// Everything the queries read lies in one block addressed by byte offsets
// (see SPVSLayout); every read is checked against the block, so a damaged
// block gives "nothing known" answers, never a read outside it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kqf/lock.h"
#include "vertix/core/vector3d.h"
#include "vertix/io/file_system.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {

// Where the tables lie in the block (byte offsets from its start) and how
// many records each holds.
//
// k-d tree nodes (8 bytes): a word and a float split. Word 3 marks a leaf whose
// second field is the cell (i32). Otherwise bits 0-1 are the axis and the word
// shifted right arithmetically by 2 the distance in nodes to the first child;
// the second child follows the first.
// Cells (8 bytes): i32 first view cell, u16 end view cell, u16 face grid
// (0xffff: exactly one view cell, the first).
// View cells (48 bytes): min, max, reference point (3 floats each), 12 bytes.
// Face grids (48 bytes): the cell's box, then six i32 offsets from
// faceGridDataOffset of the faces -x, +x, -y, +y, -z, +z.
// Face data: u8 axis order, u8 row-run count, u8 resolution, row runs, column
// runs. A run: u16 value, u8 first, u8 last (low 7 bits; bit 7 on a list's
// last run). A row run's value is the offset in 4-byte units from the end of
// the row runs to its column runs; a column run's value is the view cell
// within the cell plus one (0xffff: none).
// Visibility lists: one i32 offset per view cell to its byte stream.
// Dependency lists: one i32 offset per list to (i32 count, count × u32 ids).
// Instance descriptors: u64 per instance: bits 60-63 row, 40-59 object id
// (0xfffff: none), 20-39 dependency list.
struct SPVSLayout {
    int32_t treeRootOffset = 0;
    bool treePresent = false;
    core::vector3df boundsMin;
    core::vector3df boundsMax;
    int32_t cellTableOffset = 0;
    uint32_t cellCount = 0;
    int32_t viewCellTableOffset = 0;
    uint32_t viewCellCount = 0;
    int32_t faceGridTableOffset = 0;
    uint32_t faceGridCount = 0;
    int32_t faceGridDataOffset = 0;
    int32_t visibilityListOffset = 0;
    int32_t dependencyListOffset = 0;
    uint32_t dependencyListCount = 0;
    int32_t instanceTableOffset = 0;
    uint32_t instanceCount = 0;
};

// One row of objects: the id range and which of its ids the sets govern
// (bit per id, indexed by the id itself).
struct SPVSRow {
    uint32_t firstId = 0;
    uint32_t lastId = 0;
    std::vector<uint32_t> governed;
};

struct SPVSObjectTable {
    struct SObject {
        int32_t firstInstance = -1;
        int32_t instanceCount = 0;
    };
    std::vector<SObject> objects;       // by object id
    std::vector<int32_t> nextInstance;  // by instance; -1 ends a chain
    uint32_t stackSize = 16;            // view cells one decoding may hold
    uint32_t firstRow = 0;
    uint32_t lastRow = 0;
    std::vector<SPVSRow> rows;  // by row number; firstRow..lastRow are used
};

// One loaded set of visibility data. Counted; the collection holds one reference.
class CPVSData : public IRefCounted {
public:
    explicit CPVSData(const char* name) : name_(name ? name : "") {}
    const std::string& getName() const { return name_; }

    // Takes the block the queries read, its layout and the object table.
    void setData(std::vector<uint8_t> block, const SPVSLayout& layout, SPVSObjectTable objects);

    const std::vector<uint8_t>& getBlock() const { return block_; }
    const SPVSLayout& getLayout() const { return layout_; }
    const SPVSObjectTable& getObjects() const { return objects_; }

    // Checked reads: false when [offset, offset + size) is not in the block.
    bool readBytes(int64_t offset, void* out, uint32_t size) const;
    template <class T>
    bool readValue(int64_t offset, T& out) const {
        return readBytes(offset, &out, sizeof(T));
    }

private:
    std::string name_;
    std::vector<uint8_t> block_;
    SPVSLayout layout_;
    SPVSObjectTable objects_;
};

// The state of one viewpoint, owned by its user.
struct SPVSQuery {
    explicit SPVSQuery(CPVSData* data = nullptr);

    struct SRowState {
        bool built = false;
        std::vector<uint32_t> ids;
        std::vector<uint32_t> bits;
        uint32_t bitCount = 0;
    };

    Ref<CPVSData> data;
    std::vector<uint32_t> visibleIds;  // bit per decoded object id
    core::vector3df lastPosition;
    core::vector3df lastDirection;
    int32_t currentCell = -1;
    int32_t currentViewCell = -1;
    bool instancesBuilt = false;
    std::vector<int32_t> visibleInstances;
    int32_t visibleInstanceCount = 0;
    std::vector<SRowState> rows;  // by row number
};

enum E_PVS_UPDATE : uint32_t {
    EPVSU_NOTHING_KNOWN = 0,
    EPVSU_NEW_VIEW_CELL = 1,
    EPVSU_SAME_CELL = 2,
};

// Moves the query to `position`. A direction of (0, 0, +infinity) is unknown:
// the way from the new position back to the previous one is used instead.
uint32_t updateViewpoint(SPVSQuery& query, const core::vector3df& position,
                         const core::vector3df& direction);
// Whether object `id` of `row` may be drawn from the query's viewpoint.
bool isObjectVisible(SPVSQuery& query, uint32_t id, uint32_t row);
// The view cell of `cell` for the viewpoint, -1 when there is none.
int32_t selectViewCell(const CPVSData& data, int32_t cell, const core::vector3df& position,
                       const core::vector3df& direction, const core::vector3df& previous);
// The cell holding `position`, -1 outside the bounds or without a tree.
int32_t findCell(const CPVSData& data, const core::vector3df& position);

class CPVSDataCollection {
public:
    // Keeps a reference to the file system the data is read through.
    explicit CPVSDataCollection(io::CFileSystem* fileSystem);
    ~CPVSDataCollection();
    CPVSDataCollection(const CPVSDataCollection&) = delete;
    CPVSDataCollection& operator=(const CPVSDataCollection&) = delete;

    // Registers `data` under its name; false when the name is taken or data is null.
    bool add(CPVSData* data);
    // A new reference to the entry, or empty.
    Ref<CPVSData> get(const char* name);
    // Drops the collection's reference when nobody else holds the entry.
    bool removeIfUnused(const char* name);
    uint32_t getCount();

    io::CFileSystem* getFileSystem() const { return fileSystem_.get(); }

private:
    Ref<io::CFileSystem> fileSystem_;
    kqf::Mutex mutex_;
    std::map<std::string, Ref<CPVSData>> entries_;
};

}  // namespace vertix::scene
