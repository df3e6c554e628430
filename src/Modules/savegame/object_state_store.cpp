/*
 * Keeps one byte record per quest key in memory, next to a writer that holds the state of a save
 * or load in progress. SnapshotQuestObjects has to run first: it registers the writers, and a save
 * or load of an unregistered key does nothing. A save lets the host fill a temporary stream that
 * endWrite copies into the record; a load hands the host a stream made from that record.
 */
#include "object_state_store.h"

#include <utility>

void ObjectStateStore::SnapshotQuestObjects(const IQuestStateHost& host) {
    const auto take = [this](QuestKey key) {
        // The record is emptied even when the quest already has a writer, so state saved before
        // the snapshot is dropped.
        record(key) = Record{};
        if (mWriters.find(key) == mWriters.end()) {
            Writer writer;
            writer.key = key;
            mWriters.emplace(key, std::move(writer));
        }
    };
    for (const IQuestStateHost::ListedQuest& quest : host.FirstQuestList()) {
        if (quest.stateFlag != 0) {
            take(quest.key);
        }
    }
    for (QuestKey key : host.SecondQuestList()) {
        take(key);
    }
}

void ObjectStateStore::SaveObjectState(IQuestStateHost& host, QuestKey key) {
    auto found = mWriters.find(key);
    if (found == mWriters.end()) {
        return;
    }
    Writer& writer = found->second;
    MemStream* stream = beginWrite(writer, kWriteCapacity);
    if (stream == nullptr) {
        return;
    }
    // The host's result is not looked at. If nothing was written, endWrite leaves a count of 0 and
    // a later load does not call the host.
    host.WriteQuestState(key, *stream);
    endWrite(writer);
}

void ObjectStateStore::LoadObjectState(IQuestStateHost& host, QuestKey key) {
    auto found = mWriters.find(key);
    if (found == mWriters.end()) {
        return;
    }
    Writer& writer = found->second;
    if (MemStream* stream = beginRead(writer)) {
        host.ReadQuestState(key, *stream, writer.loadedVersion);
    }
    writer.reading = false;
    writer.stream.reset();
}

void ObjectStateStore::ClearObjectStates() {
    mRecords.clear();
    mWriters.clear();
}

// The pointer stays valid while other keys are added, as map nodes do not move, and ends with
// ClearObjectStates.
const ObjectStateStore::Record* ObjectStateStore::FindRecord(QuestKey key) const {
    auto found = mRecords.find(key);
    return found == mRecords.end() ? nullptr : &found->second;
}

const ObjectStateStore::Writer* ObjectStateStore::FindWriter(QuestKey key) const {
    auto found = mWriters.find(key);
    return found == mWriters.end() ? nullptr : &found->second;
}

MemStream* ObjectStateStore::beginWrite(Writer& writer, int32_t capacity) {
    // The flag is set while the host reads, so a save of the same quest from inside ReadQuestState
    // leaves the record alone.
    if (writer.reading) {
        return nullptr;
    }
    writer.writing = true;
    record(writer.key) = Record{};
    writer.stream = std::make_unique<MemStream>(capacity > 0 ? static_cast<uint64_t>(capacity) : 0);
    return writer.stream.get();
}

void ObjectStateStore::endWrite(Writer& writer) {
    Record& target = record(writer.key);
    writer.writing = false;
    target.count = writer.stream ? static_cast<int32_t>(writer.stream->Size()) : 0;
    if (target.count > 0) {
        target.bytes.assign(writer.stream->Data(), writer.stream->Data() + target.count);
    }
    // LoadObjectState hands this number back to the host; a writer registered by
    // SnapshotQuestObjects starts with -1.
    target.version = writer.versionToWrite;
    target.dirty = true;
    writer.stream.reset();
}

MemStream* ObjectStateStore::beginRead(Writer& writer) {
    if (writer.writing) {
        return nullptr;
    }
    const Record& source = record(writer.key);
    if (source.count == 0) {
        return nullptr;
    }
    writer.reading = true;
    writer.loadedVersion = source.version;
    // The record keeps its bytes: the quest reads a copy, so a quest that
    // reads badly cannot disturb what is stored.
    writer.stream = std::make_unique<MemStream>(source.bytes);
    return writer.stream.get();
}
