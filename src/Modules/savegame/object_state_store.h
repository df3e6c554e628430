#pragma once

// The in-memory store in which quests park their run-time state while they are
// suspended. Nothing here is packed, written to a file or uploaded: the store
// lasts as long as its owner.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mem_stream.h"

// A quest's interned name, compared by its 64-bit identity.
using QuestKey = uint64_t;

// What the store needs of the quest system.
class IQuestStateHost {
public:
    struct ListedQuest {
        QuestKey key = 0;
        // Quests of the first list take part only when this is non-zero.
        int32_t stateFlag = 0;
    };

    virtual ~IQuestStateHost() = default;
    virtual std::vector<ListedQuest> FirstQuestList() const = 0;
    virtual std::vector<QuestKey> SecondQuestList() const = 0;
    // False when no quest has that key.
    virtual bool WriteQuestState(QuestKey key, MemStream& stream) = 0;
    virtual void ReadQuestState(QuestKey key, MemStream& stream, int32_t version) = 0;
};

class ObjectStateStore {
public:
    static constexpr int32_t kWriteCapacity = 1024;

    struct Record {
        std::vector<uint8_t> bytes;
        int32_t count = 0;
        int32_t version = 0;
        bool dirty = false;
        std::string text;
    };

    struct Writer {
        std::unique_ptr<MemStream> stream;
        int32_t loadedVersion = 0;
        // -1 when the writer was created by a lookup.
        int32_t versionToWrite = -1;
        bool reading = false;
        bool writing = false;
        QuestKey key = 0;
    };

    // Empties (or creates) the record of every quest of the host's lists that
    // takes part and registers a writer for the quests that have none.
    void SnapshotQuestObjects(const IQuestStateHost& host);
    void SaveObjectState(IQuestStateHost& host, QuestKey key);
    void LoadObjectState(IQuestStateHost& host, QuestKey key);
    void ClearObjectStates();

    const Record* FindRecord(QuestKey key) const;
    const Writer* FindWriter(QuestKey key) const;

private:
    Record& record(QuestKey key) { return mRecords[key]; }
    MemStream* beginWrite(Writer& writer, int32_t capacity);
    void endWrite(Writer& writer);
    MemStream* beginRead(Writer& writer);

    std::map<QuestKey, Record> mRecords;
    std::map<QuestKey, Writer> mWriters;
};
