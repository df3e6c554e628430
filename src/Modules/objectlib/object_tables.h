// The two small tables loaded beside the class library:
// "GameObjectAttributeNum.bin", named integer constants that object code looks
// up by id, and "ObjDamageInfo.bin", the damage descriptions the hit code
// looks up by the id in their column 10. Both are read through MemStream and
// held by value, in file order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mem_stream.h"

class ObjectNumber {
public:
    virtual ~ObjectNumber() = default;

    std::string name;
    int32_t id = 0;
    int32_t value = 0;
};

class ObjectDamageInfo {
public:
    static constexpr int32_t kColumns = 14;
    static constexpr int32_t kIdColumn = 10;
    static constexpr int32_t kEntryBytes = kColumns * 4;

    virtual ~ObjectDamageInfo() = default;
    int32_t Id() const { return columns[kIdColumn]; }

    std::array<int32_t, kColumns> columns{};
};

// The int32 row count of a binary table at the stream's position, refused
// (false) when it is negative or when even the smallest rows it announces
// (`minimumEntryBytes` each) would not fit in what remains.
bool ReadTableCount(MemStream& stream, uint64_t minimumEntryBytes, uint64_t& count);

// Each reads an int32 count and the entries into `out` (replacing what it
// held). A count that is negative or larger than the bytes left could hold
// refuses the whole table before anything is allocated; a table cut inside
// an entry keeps the whole entries before the cut. False on either, with
// `out` holding what was read.
bool ReadObjectNumbers(MemStream& stream, std::vector<ObjectNumber>& out);
bool ReadDamageInfos(MemStream& stream, std::vector<ObjectDamageInfo>& out);

// The first entry with the id, else the table's first entry; null only for
// an empty table.
const ObjectNumber* FindObjectNumber(const std::vector<ObjectNumber>& table, int32_t id);
const ObjectDamageInfo* FindDamageInfo(const std::vector<ObjectDamageInfo>& table, int32_t id);

// Reads a table of `count` records with `readOne` (stream, record) into
// `out`, replacing what it held. Each record takes at least `minBytes`
// (every int and every text length), so a count that is negative or that
// the bytes left cannot hold refuses the table before anything is reserved.
// A record cut short or holding a negative or overlong text length ends the
// read there, keeping the whole records before it. On either, false with an
// error naming `fileName` (and the record) in `error`.
template <typename Record, typename ReadOne>
bool ReadTableRecords(MemStream& stream, const char* fileName, uint64_t minBytes,
                      std::vector<Record>& out, std::string& error, ReadOne readOne) {
    out.clear();
    uint64_t count = 0;
    if (!ReadTableCount(stream, minBytes, count)) {
        error = std::string(fileName) + ": the record count does not fit the " +
                std::to_string(stream.Remaining()) + " bytes left";
        return false;
    }
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        Record record;
        readOne(stream, record);
        if (stream.Failed()) {
            error = std::string(fileName) + ": record " + std::to_string(i) +
                    " is cut short or holds a bad text length";
            return false;
        }
        out.push_back(std::move(record));
    }
    return true;
}
