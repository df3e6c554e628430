/*
 * Follows quest records from a quest's counters to their files and back through the manager. A
 * record must be opened by name before it stores or loads; storing marks it, and a later tick or a
 * clear writes the file. Most tests end one manager and start another over the same folder, so
 * that what comes back was read from disk. The rest cover names that are refused, damaged files,
 * failed writes and a wipe of all progress.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "save_game.h"
#include "section_packing.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kRecordDevice[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A quest's progress as a few counters.
struct CountingQuest : ISavedQuest {
    std::vector<int32_t> counters;
    // Tells a load that was never made from one that was made with the skip flag set, as neither
    // changes the counters.
    int32_t loads = 0;
    int32_t lastSkip = -1;

    void Save(MemStream& out) const override {
        out.WriteInt32(static_cast<int32_t>(counters.size()));
        for (const int32_t value : counters) {
            out.WriteInt32(value);
        }
    }
    // The call is counted before the flag is looked at. A nonzero skip means there is nothing to
    // read, so the stream stays untouched and the counters keep their values.
    void Load(MemStream& in, int32_t skip) override {
        ++loads;
        lastSkip = skip;
        if (skip != 0) {
            return;
        }
        const int32_t count = in.ReadInt32();
        counters.clear();
        // The count comes from the stream, so a failed read ends the loop as well; a damaged count
        // cannot keep it running past the data.
        for (int32_t i = 0; i < count && !in.Failed(); ++i) {
            counters.push_back(in.ReadInt32());
        }
    }
};

class QuestRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mFolder = fs::temp_directory_path() / (std::string("questrec_") + info->name());
        // A run that was cut off may have left files here, and a leftover record would be read as
        // stored progress.
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        SetSaveDeviceIdentity(kRecordDevice);
    }
    void TearDown() override {
        fs::remove_all(mFolder);
        ClearSaveDeviceIdentity();
    }

    // A manager started as the game starts it: every section loaded.
    std::unique_ptr<CSaveManager> start() {
        auto manager = std::make_unique<CSaveManager>(mFolder.string());
        manager->SetClock([] { return int64_t{1700000000}; });
        manager->SetDecisionTaken(true);
        // The own files are read before the first tick. The two ticks of 0 then load the sections,
        // and the tick of 16 is the one after which AllLoaded holds.
        manager->ReloadOwnFiles();
        manager->Update(0);
        manager->Update(0);
        manager->Update(16);
        EXPECT_TRUE(manager->AllLoaded());
        return manager;
    }
    fs::path recordFile(const std::string& quest) const {
        return mFolder / ("ud_q_" + quest + ".sav");
    }

    fs::path mFolder;
};

TEST(QuestRecordNames, OnlyLettersDigitsAndUnderscoreMakeAFileName) {
    struct Case {
        std::string name;
        bool accepted;
    };
    // The length limit lies between the two long names: 128 characters pass, 129 do not. The name
    // with a zero byte is built with its length of 3, since a plain literal would end at the zero
    // and leave "a", which is accepted.
    const Case cases[] = {
        {"MainMission001", true},
        {"_side_9", true},
        {std::string(128, 'a'), true},
        {"", false},
        {std::string(129, 'a'), false},
        {"../Json", false},
        {"a/b", false},
        {"a.b", false},
        {"a b", false},
        {"q\xc3\xa9", false},
        {std::string("a\0b", 3), false},
        {"-x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSaveManager::IsQuestRecordName(c.name), c.accepted) << c.name;
    }
}

TEST_F(QuestRecordTest, StoredProgressComesBackInTheNextRun) {
    {
        auto manager = start();
        ASSERT_TRUE(manager->OpenQuestRecord("MainMission001"));
        CountingQuest quest;
        quest.counters = {3, 0, 7};
        manager->StoreQuest("MainMission001", quest);
        EXPECT_FALSE(fs::exists(recordFile("MainMission001")));  // written by the tick
        // The block ends after this tick and destroys the manager, so the second half of the test
        // has only the file to read from.
        manager->Update(16);
        ASSERT_TRUE(fs::exists(recordFile("MainMission001")));
    }
    // The file holds a section's document: masked JSON with a packed body.
    std::string text;
    ASSERT_TRUE(ReadSaveFile(recordFile("MainMission001").string(), text));
    EXPECT_NE(text.find("\"v\":0"), std::string::npos) << text;

    auto manager = start();
    ASSERT_TRUE(manager->OpenQuestRecord("MainMission001"));
    CountingQuest quest;
    manager->LoadQuestRecord("MainMission001", quest);
    EXPECT_EQ(quest.lastSkip, 0);
    EXPECT_EQ(quest.counters, (std::vector<int32_t>{3, 0, 7}));
    // Reading again (a second restart of the quest) gives the same progress.
    quest.counters.clear();
    manager->LoadQuestRecord("MainMission001", quest);
    EXPECT_EQ(quest.counters, (std::vector<int32_t>{3, 0, 7}));
}

TEST_F(QuestRecordTest, WithoutARecordNothingIsReadOrWritten) {
    auto manager = start();
    CountingQuest quest;
    quest.counters = {1};
    manager->StoreQuest("Unopened", quest);
    // Without an opened record the quest is not called at all, so even its load count stays 0.
    manager->LoadQuestRecord("Unopened", quest);
    manager->Update(16);
    EXPECT_EQ(quest.loads, 0);
    EXPECT_FALSE(fs::exists(recordFile("Unopened")));

    // A record with nothing stored passes the skip flag.
    ASSERT_TRUE(manager->OpenQuestRecord("Fresh"));
    manager->LoadQuestRecord("Fresh", quest);
    // Here the quest is called, but told to skip: it keeps the counter it had instead of being
    // emptied.
    EXPECT_EQ(quest.loads, 1);
    EXPECT_EQ(quest.lastSkip, 1);
    EXPECT_EQ(quest.counters, (std::vector<int32_t>{1}));

    // A refused name makes no record and no file outside the folder.
    EXPECT_FALSE(manager->OpenQuestRecord("../escape"));
    manager->StoreQuest("../escape", quest);
    manager->Update(16);
    EXPECT_FALSE(manager->HasQuestRecord("../escape"));
    EXPECT_FALSE(fs::exists(mFolder.parent_path() / "escape.sav"));
}

TEST_F(QuestRecordTest, ADamagedFileIsKeptAsideAndReadsAsNothingStored) {
    {
        // Written before the manager starts, so opening the record meets a file that was already
        // damaged.
        std::ofstream out(recordFile("Side_1"), std::ios::binary);
        out << "not a save file at all";
    }
    auto manager = start();
    ASSERT_TRUE(manager->OpenQuestRecord("Side_1"));
    CountingQuest quest;
    manager->LoadQuestRecord("Side_1", quest);
    EXPECT_EQ(quest.lastSkip, 1);
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(mFolder)) {
        kept = kept || entry.path().extension() == ".damaged";
    }
    EXPECT_TRUE(kept);
}

TEST_F(QuestRecordTest, AFailedWriteStaysMarkedAndIsTriedAgain) {
    auto manager = start();
    ASSERT_TRUE(manager->OpenQuestRecord("Q"));
    // A folder in the file's place makes the replacement fail, for root too.
    fs::create_directories(recordFile("Q") / "inside");
    CountingQuest quest;
    quest.counters = {2};
    manager->StoreQuest("Q", quest);
    manager->Update(16);
    ASSERT_TRUE(fs::is_directory(recordFile("Q")));
    for (const auto& entry : fs::directory_iterator(mFolder)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "temporary file left: " << entry.path();
    }

    fs::remove_all(recordFile("Q"));
    // No second StoreQuest comes before this tick: the mark left by the failed write is what makes
    // it write again.
    manager->Update(16);
    auto next = start();
    ASSERT_TRUE(next->OpenQuestRecord("Q"));
    CountingQuest read;
    next->LoadQuestRecord("Q", read);
    EXPECT_EQ(read.counters, (std::vector<int32_t>{2}));
}

TEST_F(QuestRecordTest, ClearingWritesWhatIsMarkedThenDropsEveryRecord) {
    {
        auto manager = start();
        ASSERT_TRUE(manager->OpenQuestRecord("A"));
        ASSERT_TRUE(manager->OpenQuestRecord("B"));
        CountingQuest quest;
        quest.counters = {5};
        manager->StoreQuest("A", quest);
        // Clearing has to write A first, or its counters would be lost with the record. B was
        // opened but never stored to, so it gets no file.
        manager->ClearQuestRecords();  // no tick ran in between
        EXPECT_EQ(manager->QuestRecordCount(), 0u);
        EXPECT_FALSE(manager->HasQuestRecord("A"));
        manager->LoadQuestRecord("A", quest);
        EXPECT_EQ(quest.loads, 0);
    }
    auto manager = start();
    ASSERT_TRUE(manager->OpenQuestRecord("A"));
    CountingQuest quest;
    manager->LoadQuestRecord("A", quest);
    EXPECT_EQ(quest.counters, (std::vector<int32_t>{5}));
    EXPECT_FALSE(fs::exists(recordFile("B")));
}

TEST_F(QuestRecordTest, AWipeOfTheProgressRemovesEveryQuestFile) {
    auto manager = start();
    CountingQuest quest;
    quest.counters = {4};
    for (const char* name : {"A", "B"}) {
        ASSERT_TRUE(manager->OpenQuestRecord(name));
        manager->StoreQuest(name, quest);
    }
    manager->Update(16);
    ASSERT_TRUE(fs::exists(recordFile("A")));
    manager->StoreQuest("B", quest);  // marked, never to be written
    // Files of the folder that are not quest records stay.
    { std::ofstream(mFolder / "ud_q_.sav") << "x"; }
    { std::ofstream(mFolder / "ud_q_A.sav.keep") << "x"; }

    manager->RequestReset(1);
    // Several ticks give the wipe time to finish, and would also show B coming back if its mark
    // outlived the wipe.
    for (int32_t i = 0; i < 6; ++i) {
        manager->Update(16);
    }
    EXPECT_EQ(manager->QuestRecordCount(), 0u);
    EXPECT_FALSE(fs::exists(recordFile("A")));
    EXPECT_FALSE(fs::exists(recordFile("B")));
    // The first name has no quest name between prefix and ending, the second has a further ending;
    // a looser match on the prefix alone would delete both.
    EXPECT_TRUE(fs::exists(mFolder / "ud_q_.sav"));
    EXPECT_TRUE(fs::exists(mFolder / "ud_q_A.sav.keep"));
    ASSERT_TRUE(manager->OpenQuestRecord("A"));
    CountingQuest read;
    manager->LoadQuestRecord("A", read);
    // The reopened record reports nothing stored, so the old progress did not stay behind in
    // memory either.
    EXPECT_EQ(read.lastSkip, 1);
}

}  // namespace
