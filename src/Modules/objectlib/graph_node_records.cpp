/*
 * Turns a type number and a stream into a graph node record. CreateGraphNodeRecord picks a maker
 * from a compile-time table, then the record's virtual Read takes header, common body and type
 * extras in stream order. A failed read can leave a record half filled, so the factory drops it
 * and returns null.
 */
#include "graph_node_records.h"

#include <utility>

#include "mem_stream.h"

namespace {

// A count read from the data, refused when negative or when that many units of
// at least `unitBytes` cannot fit in what remains, so that no damaged count
// allocates more than the file could hold.
bool ReadCount(MemStream& stream, uint64_t unitBytes, int32_t& out) {
    out = stream.ReadInt32();
    // The sign test comes before the cast, which would turn a negative count into a huge unsigned
    // one. With 10 bytes left and 4-byte units, 2 passes and 3 fails.
    return !stream.ReadFailed() && out >= 0 &&
           static_cast<uint64_t>(out) * unitBytes <= stream.Remaining();
}

}  // namespace

bool CGraphNodeData::ReadHeader(MemStream& stream) {
    nodeType = stream.ReadInt32();
    subGraphKind = stream.ReadInt32();
    stream.ReadLengthString(subGraphFile);
    stream.ReadLengthString(label);
    stream.ReadLengthString(subGraphVariable);
    int32_t count = 0;
    // A transition holds at least its word count.
    if (!ReadCount(stream, 4, count)) {
        return false;
    }
    transitions.resize(static_cast<size_t>(count));
    for (auto& words : transitions) {
        int32_t wordCount = 0;
        if (!ReadCount(stream, 4, wordCount)) {
            return false;
        }
        words.resize(static_cast<size_t>(wordCount));
        for (int32_t& word : words) {
            word = stream.ReadInt32();
        }
    }
    return !stream.ReadFailed();
}

bool CGraphNodeCommon::Read(MemStream& stream) {
    if (!ReadHeader(stream)) {
        return false;
    }
    stream.ReadLengthString(animation);
    blendTimeMs = stream.ReadInt32();
    forceRestart = stream.ReadInt32();
    loop = stream.ReadInt32();
    actionParam1 = stream.ReadInt32();
    actionParam2 = stream.ReadInt32();
    actionParam3 = stream.ReadInt32();
    actionId = stream.ReadInt32();
    speed = stream.ReadFloat();
    stream.ReadLengthString(actionText);
    // The default ReadExtra returns true without looking at the stream, so the failure test after
    // it is what catches a truncated common body.
    return ReadExtra(stream) && !stream.ReadFailed();
}

namespace {

template <int32_t kType>
std::unique_ptr<CGraphNodeData> MakeRecord() {
    if constexpr (kType == 1) {
        return std::make_unique<CGraphNodeCommon>();
    } else {
        return std::make_unique<CGraphNodeType<kType>>();
    }
}

template <int32_t... kTypes>
constexpr auto MakeFactoryTable(std::integer_sequence<int32_t, kTypes...>) {
    // The sequence counts from 0, so slot 0 makes type 1 and slot 65 type 66.
    return std::array<std::unique_ptr<CGraphNodeData> (*)(), sizeof...(kTypes)>{
        &MakeRecord<kTypes + 1>...};
}

constexpr auto kFactories =
    MakeFactoryTable(std::make_integer_sequence<int32_t, graph_node_format::kLastNodeType>());

}  // namespace

std::unique_ptr<CGraphNodeData> CreateGraphNodeRecord(int32_t type, MemStream& stream) {
    if (type < graph_node_format::kFirstNodeType || type > graph_node_format::kLastNodeType) {
        return nullptr;
    }
    std::unique_ptr<CGraphNodeData> record = kFactories[type - 1]();
    // ReadHeader takes the type word from the stream itself, so a record stored under another type
    // is refused here.
    if (!record->Read(stream) || record->nodeType != type) {
        return nullptr;
    }
    return record;
}
