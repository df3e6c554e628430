/*
 * Decodes the two tables from a MemStream and searches them by id. Both readers let ReadTableCount
 * vet the row count before reserving memory, and the finders scan linearly, so the first of
 * several equal ids wins.
 */
#include "object_tables.h"

#include "mem_stream.h"

bool ReadTableCount(MemStream& stream, uint64_t minimumEntryBytes, uint64_t& count) {
    // Checked up front, so a missing count is refused without marking the stream failed.
    if (stream.Remaining() < 4) {
        return false;
    }
    const int32_t value = stream.ReadInt32();
    if (value < 0 || static_cast<uint64_t>(value) * minimumEntryBytes > stream.Remaining()) {
        return false;
    }
    count = static_cast<uint64_t>(value);
    return true;
}

bool ReadObjectNumbers(MemStream& stream, std::vector<ObjectNumber>& out) {
    out.clear();
    // A name's length, the id and the value: 12 bytes at the least.
    uint64_t count = 0;
    // With 30 bytes left after the count, 2 entries (24 bytes) pass and 3 (36 bytes) are refused.
    if (!ReadTableCount(stream, 12, count)) {
        return false;
    }
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        ObjectNumber entry;
        stream.ReadLengthString(entry.name);
        entry.id = stream.ReadInt32();
        entry.value = stream.ReadInt32();
        // Names vary in length, so the minimum-size check cannot rule out a cut inside an entry.
        if (stream.Failed()) {
            return false;
        }
        out.push_back(std::move(entry));
    }
    return true;
}

bool ReadDamageInfos(MemStream& stream, std::vector<ObjectDamageInfo>& out) {
    out.clear();
    uint64_t count = 0;
    if (!ReadTableCount(stream, ObjectDamageInfo::kEntryBytes, count)) {
        return false;
    }
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        ObjectDamageInfo entry;
        for (int32_t& column : entry.columns) {
            column = stream.ReadInt32();
        }
        out.push_back(entry);
    }
    // Rows have a fixed size and the count check covered them all, so a failure seen here was
    // marked before this call.
    return !stream.Failed();
}

const ObjectNumber* FindObjectNumber(const std::vector<ObjectNumber>& table, int32_t id) {
    for (const ObjectNumber& entry : table) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return table.empty() ? nullptr : &table.front();
}

const ObjectDamageInfo* FindDamageInfo(const std::vector<ObjectDamageInfo>& table, int32_t id) {
    for (const ObjectDamageInfo& entry : table) {
        if (entry.Id() == id) {
            return &entry;
        }
    }
    return table.empty() ? nullptr : &table.front();
}
