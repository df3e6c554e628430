/*
 * Drives ObjectStateStore through its snapshot, save, load and clear calls, with a fake quest host
 * in place of the game's quests. A snapshot takes the host's two quest lists and registers the
 * quests that take part. A save then asks the host to write a quest's state into its record, and a
 * load hands those bytes back. The tests check both sides: the records and writers the store
 * exposes, and the state and read count the host keeps. A snapshot has to come before any save or
 * load, since both pass over a quest that is not registered.
 */
#include "object_state_store.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Quests whose state is a list of int32 values.
class FakeQuests : public IQuestStateHost {
public:
    std::vector<ListedQuest> first;
    std::vector<QuestKey> second;
    std::map<QuestKey, std::vector<int32_t>> state;
    std::map<QuestKey, int32_t> readVersion;
    int reads = 0;

    std::vector<ListedQuest> FirstQuestList() const override { return first; }
    std::vector<QuestKey> SecondQuestList() const override { return second; }
    // False means the host does not know the key. A known quest with an empty list returns true
    // without writing a byte, which is how a test gets an empty record.
    bool WriteQuestState(QuestKey key, MemStream& stream) override {
        auto found = state.find(key);
        if (found == state.end()) {
            return false;
        }
        for (int32_t value : found->second) {
            stream.WriteInt32(value);
        }
        return true;
    }
    void ReadQuestState(QuestKey key, MemStream& stream, int32_t version) override {
        ++reads;
        readVersion[key] = version;
        std::vector<int32_t>& values = state[key];
        values.clear();
        // The values carry no count, so the end of the stream ends the list: 12 bytes give three
        // values. The stream must therefore hold this quest's bytes and nothing after them.
        while (stream.Remaining() >= 4) {
            values.push_back(stream.ReadInt32());
        }
    }
};

constexpr QuestKey kActive = 0x1111'0000'0000'0001ull;
constexpr QuestKey kIdle = 0x1111'0000'0000'0002ull;
constexpr QuestKey kSide = 0x2222'0000'0000'0003ull;
constexpr QuestKey kUnlisted = 0x3333'0000'0000'0004ull;

class ObjectStateStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The number beside each key decides whether a quest of the first list takes part: 1
        // registers kActive, 0 leaves kIdle out. The second list has no such number. kUnlisted has
        // state but stands in neither list.
        quests.first = {{kActive, 1}, {kIdle, 0}};
        quests.second = {kSide};
        quests.state[kActive] = {7, 8, 9};
        quests.state[kIdle] = {5};
        quests.state[kSide] = {42};
        quests.state[kUnlisted] = {13};
    }

    FakeQuests quests;
    ObjectStateStore store;
};

TEST_F(ObjectStateStoreTest, SnapshotRegistersTakingPartQuestsOnly) {
    store.SnapshotQuestObjects(quests);
    EXPECT_NE(store.FindWriter(kActive), nullptr);
    EXPECT_NE(store.FindWriter(kSide), nullptr);
    EXPECT_EQ(store.FindWriter(kIdle), nullptr);
    EXPECT_EQ(store.FindRecord(kIdle), nullptr);
    const ObjectStateStore::Writer* writer = store.FindWriter(kActive);
    EXPECT_EQ(writer->versionToWrite, -1);
    EXPECT_FALSE(writer->reading);
    EXPECT_FALSE(writer->writing);
    EXPECT_EQ(writer->stream, nullptr);
}

TEST_F(ObjectStateStoreTest, SuspendAndResumeRestoresTheState) {
    store.SnapshotQuestObjects(quests);
    store.SaveObjectState(quests, kActive);
    const ObjectStateStore::Record* stored = store.FindRecord(kActive);
    ASSERT_NE(stored, nullptr);
    // Three int32 values of 4 bytes each make 12.
    EXPECT_EQ(stored->count, 12);
    EXPECT_EQ(stored->bytes.size(), 12u);
    EXPECT_EQ(stored->version, -1);
    EXPECT_TRUE(stored->dirty);
    EXPECT_EQ(store.FindWriter(kActive)->stream, nullptr);

    // Overwritten so that only the load can bring 7, 8, 9 back.
    quests.state[kActive] = {0};
    store.LoadObjectState(quests, kActive);
    EXPECT_EQ(quests.state[kActive], (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(quests.readVersion[kActive], -1);
    EXPECT_FALSE(store.FindWriter(kActive)->reading);
    EXPECT_EQ(store.FindWriter(kActive)->stream, nullptr);
    // The record keeps its bytes: a second resume reads the same state.
    quests.state[kActive] = {0};
    store.LoadObjectState(quests, kActive);
    EXPECT_EQ(quests.state[kActive], (std::vector<int32_t>{7, 8, 9}));
}

TEST_F(ObjectStateStoreTest, UnregisteredQuestsAreLeftAlone) {
    store.SnapshotQuestObjects(quests);
    store.SaveObjectState(quests, kUnlisted);
    store.SaveObjectState(quests, kIdle);
    EXPECT_EQ(store.FindRecord(kUnlisted), nullptr);
    EXPECT_EQ(store.FindRecord(kIdle), nullptr);
    store.LoadObjectState(quests, kUnlisted);
    EXPECT_EQ(quests.reads, 0);
}

TEST_F(ObjectStateStoreTest, EmptyRecordLeavesTheQuestUntouched) {
    store.SnapshotQuestObjects(quests);
    store.LoadObjectState(quests, kSide);
    EXPECT_EQ(quests.reads, 0);
    EXPECT_EQ(quests.state[kSide], (std::vector<int32_t>{42}));
    EXPECT_FALSE(store.FindWriter(kSide)->reading);

    // A quest that writes nothing leaves an empty record: nothing to read.
    quests.state[kSide].clear();
    store.SaveObjectState(quests, kSide);
    EXPECT_EQ(store.FindRecord(kSide)->count, 0);
    // Saving marks the record dirty even with no bytes in it; the load below still skips the read,
    // so the byte count decides and not the mark.
    EXPECT_TRUE(store.FindRecord(kSide)->dirty);
    store.LoadObjectState(quests, kSide);
    EXPECT_EQ(quests.reads, 0);
}

TEST_F(ObjectStateStoreTest, SecondSnapshotEmptiesTheRecordsAgain) {
    store.SnapshotQuestObjects(quests);
    store.SaveObjectState(quests, kActive);
    store.SaveObjectState(quests, kSide);
    store.SnapshotQuestObjects(quests);
    for (QuestKey key : {kActive, kSide}) {
        const ObjectStateStore::Record* emptied = store.FindRecord(key);
        // The second snapshot keeps both quests registered: their records are still found, but
        // hold nothing.
        ASSERT_NE(emptied, nullptr);
        EXPECT_EQ(emptied->count, 0);
        EXPECT_TRUE(emptied->bytes.empty());
        EXPECT_FALSE(emptied->dirty);
    }
    store.LoadObjectState(quests, kActive);
    EXPECT_EQ(quests.reads, 0);
}

TEST_F(ObjectStateStoreTest, ClearForgetsQuestsUntilTheNextSnapshot) {
    store.SnapshotQuestObjects(quests);
    store.SaveObjectState(quests, kActive);
    store.ClearObjectStates();
    EXPECT_EQ(store.FindRecord(kActive), nullptr);
    EXPECT_EQ(store.FindWriter(kActive), nullptr);
    // The host still has the quest's state, but without a registration this save must not create a
    // record.
    store.SaveObjectState(quests, kActive);
    EXPECT_EQ(store.FindRecord(kActive), nullptr);
    store.SnapshotQuestObjects(quests);
    store.SaveObjectState(quests, kActive);
    EXPECT_EQ(store.FindRecord(kActive)->count, 12);
}

}  // namespace
