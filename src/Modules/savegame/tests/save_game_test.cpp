/*
 * Tests the save manager as a whole, from a section's fields to the files in a folder and back. A
 * section's Save packs it into its slot and marks the slot dirty, a tick writes dirty slots, and a
 * newly started manager reads the files again. Note sections stand at the indexes below the
 * key-value section; some have their own file, others travel inside the key-value file. Around
 * that path the tests set what can disturb it: no device identity, an open cloud decision, a
 * killed process, old versions, damaged files, a full disk and coin counts out of range.
 */
#include "save_game.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "note_section.h"
#include "section_packing.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kSaveDevice[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// Gives the bytes as they lie on disk, still masked, so copies can be compared exactly. A file
// that cannot be opened gives an empty string, not an error.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order follows the directory iterator, which promises none, so callers must not expect a
// certain file first.
std::vector<fs::path> damagedCopies(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".damaged") {
            found.push_back(entry.path());
        }
    }
    return found;
}

class SaveGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any manager starts, because the key-value file can be neither read nor packed
        // without it.
        SetSaveDeviceIdentity(kSaveDevice);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mFolder = fs::temp_directory_path() / (std::string("savegame_") + info->name());
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
    }
    void TearDown() override {
        fs::remove_all(mFolder);
        ClearSaveDeviceIdentity();
    }

    // A manager over the folder with note sections in place of the game's
    // contents, started as the game starts it.
    std::unique_ptr<CSaveManager> start(bool decision = true) {
        auto manager = std::make_unique<CSaveManager>(mFolder.string());
        manager->SetClock([] { return int64_t{1700000000}; });
        manager->SetDecisionTaken(decision);
        // The note sections go in before the files are read, so that the loads of the first ticks
        // reach them.
        InstallNoteSections(*manager);
        manager->ReloadOwnFiles();
        manager->Update(0);
        manager->Update(0);
        // Start-up's two ticks load every section; the first frame's tick
        // finds them all loaded.
        EXPECT_FALSE(manager->AllLoaded());
        manager->Update(16);
        EXPECT_TRUE(manager->AllLoaded());
        return manager;
    }
    // The cast holds only for indexes below SAVE_JSON, where start() puts note sections. The
    // reference lives no longer than the manager.
    static CNoteSection& note(CSaveManager& manager, int32_t index) {
        return static_cast<CNoteSection&>(manager.Section(index));
    }

    fs::path mFolder;
};

TEST(SaveStreamTest, CountsAreCheckedAgainstTheBytesLeft) {
    struct Case {
        const char* what;
        int32_t count;
        size_t bytesAfter;
    };
    // Each count is followed by 8 bytes: -1 is below zero, 9 is one byte too many, and 0x7fffffff
    // would ask for about 2 GB if it were believed.
    for (const Case& c :
         {Case{"negative", -1, 8}, Case{"beyond", 9, 8}, Case{"huge", 0x7fffffff, 8}}) {
        MemStream writer(16);
        writer.WriteInt32(c.count);
        writer.WriteBytes(std::string(c.bytesAfter, 'x').data(), c.bytesAfter);
        // The size is taken before Detach gives the buffer away.
        const uint64_t size = writer.Size();
        MemStream reader(writer.Detach(), size, true);
        EXPECT_EQ(reader.ReadLengthString(), "") << c.what;
        EXPECT_TRUE(reader.Failed()) << c.what;
        // The 8 bytes after the count are still unread, and 'x' is 0x78, so a working read would
        // give 0x78787878. Zero shows that a failed stream stays failed.
        EXPECT_EQ(reader.ReadInt32(), 0) << c.what;
    }
    MemStream writer(4);
    // These writes make 19 bytes: a length of 4, three letters, 8 for the int64 and 4 for the
    // float. That is more than the 4 the stream was made with, so it has to grow.
    writer.WriteString("abc");
    writer.WriteInt64(-5);
    writer.WriteFloat(2.5f);
    const uint64_t size = writer.Size();
    MemStream reader(writer.Detach(), size, true);
    EXPECT_EQ(reader.ReadLengthString(), "abc");
    EXPECT_EQ(reader.ReadInt64(), -5);
    EXPECT_EQ(reader.ReadFloat(), 2.5f);
    EXPECT_FALSE(reader.Failed());
    // The reads above used up the stream exactly without failing; one byte more gives 0 and sets
    // the failure.
    EXPECT_EQ(reader.ReadS8(), 0);
    EXPECT_TRUE(reader.Failed());
}

TEST(SaveJsonTest, DeepNestingIsRefusedAndNullMembersArePruned) {
    Json::Value value;
    // A parser that calls itself for each bracket would run out of stack on 100000 of them, so the
    // depth has to be limited.
    EXPECT_FALSE(ParseSaveJson(std::string(100000, '['), value, false));
    EXPECT_TRUE(value.isNull());
    // Brackets inside a string are text and do not count as nesting.
    EXPECT_TRUE(ParseSaveJson("\"[[[[\"", value, false));

    ASSERT_TRUE(ParseSaveJson(R"({"a":null,"b":{"c":null,"d":1},"e":[null]})", value, true));
    // True means something was removed, so the second call below returns false. The null in the
    // array stays, as removing it would shift the elements after it.
    EXPECT_TRUE(PruneNullMembers(value));
    EXPECT_EQ(CompactSaveJson(value), R"({"b":{"d":1},"e":[null]})");
    EXPECT_FALSE(PruneNullMembers(value));
}

TEST(SaveJsonTest, DocumentTimeIsUtc) {
    // 1700000000 is 19675 whole days and 80000 seconds, and 80000 seconds are 22 hours, 13 minutes
    // and 20 seconds.
    EXPECT_EQ(CSaveSection::FormatDocumentTime(1700000000), "20231114 22:13:20 GMT");
}

TEST_F(SaveGameTest, EverySectionKindRoundTripsThroughItsFiles) {
    {
        auto manager = start();
        note(*manager, SAVE_PLAYTIME).count = 11;
        note(*manager, SAVE_PLAYTIME).name = "own";
        note(*manager, SAVE_PLAYTIME).Save();
        note(*manager, SAVE_PROFILE).count = 22;
        note(*manager, SAVE_PROFILE).name = "embedded";
        note(*manager, SAVE_PROFILE).Save();
        CSaveJsonSection& json = manager->JsonSection();
        json.SetValue("xp", 42);
        json.UploadHold = true;
        json.ForceUpload = true;
        json.Save();
        manager->Update(16);
        EXPECT_FALSE(manager->Slot(SAVE_PLAYTIME).dirty);
        EXPECT_FALSE(manager->Slot(SAVE_JSON).dirty);
    }
    EXPECT_TRUE(fs::exists(mFolder / "ud_PlayTime.sav"));
    EXPECT_TRUE(fs::exists(mFolder / "ud_Json.sav"));
    // Profile has no file of its own; its values can only come back out of the key-value file.
    EXPECT_FALSE(fs::exists(mFolder / "ud_Profile.sav"));

    // An open decision holds back writing, not reading, so this start still finds everything.
    auto manager = start(false);
    EXPECT_TRUE(manager->KeyFileExisted());
    EXPECT_TRUE(manager->PlayTimeFileExisted());
    EXPECT_EQ(note(*manager, SAVE_PLAYTIME).count, 11);
    EXPECT_EQ(note(*manager, SAVE_PLAYTIME).name, "own");
    EXPECT_EQ(note(*manager, SAVE_PROFILE).count, 22);
    EXPECT_EQ(note(*manager, SAVE_PROFILE).name, "embedded");
    CSaveJsonSection& json = manager->JsonSection();
    EXPECT_EQ(json.GetValue("xp"), Json::Value(42));
    // The test never touched the inventory: 700 is the starting balance, stored and read back with
    // the rest.
    EXPECT_EQ(json.GetValue("_inventory")["coins"], Json::Value(700));
    EXPECT_TRUE(json.UploadHold);
    EXPECT_TRUE(json.ForceUpload);
    EXPECT_TRUE(damagedCopies(mFolder).empty());
}

// The key-value section is bound to the device: before the device identity
// exists it can be neither read nor packed. Such a run stores what it can and
// leaves the key-value file as the last run with the identity wrote it; the
// next run with the identity finds that run's progress and goes on from it.
TEST_F(SaveGameTest, ARunWithoutTheDeviceIdentityLeavesTheKeyValueFileAlone) {
    const fs::path keyFile = mFolder / "ud_Json.sav";
    // Gives each of the three storage kinds its own number, so a later run can tell which of them
    // was kept: xp in the key-value section, embedded in Profile, own in PlayTime.
    const auto store = [](CSaveManager& manager, int32_t xp, int32_t embedded, int32_t own) {
        manager.JsonSection().SetValue("xp", xp);
        manager.JsonSection().Save();
        note(manager, SAVE_PROFILE).count = embedded;
        note(manager, SAVE_PROFILE).Save();
        note(manager, SAVE_PLAYTIME).count = own;
        note(manager, SAVE_PLAYTIME).Save();
        manager.Update(16);
        manager.Update(16);
    };
    {
        auto manager = start();
        store(*manager, 42, 22, 11);
    }
    const std::string stored = readAll(keyFile);
    // readAll gives an empty string for a missing file, so without this check the comparison
    // further down could match nothing with nothing.
    ASSERT_FALSE(stored.empty());

    ClearSaveDeviceIdentity();
    {
        auto manager = start();
        // The key-value document and the sections embedded in it cannot be
        // read here; the own file of a section that is not bound can.
        EXPECT_EQ(manager->JsonSection().GetValue("xp"), Json::Value(0));
        EXPECT_EQ(note(*manager, SAVE_PROFILE).count, -1);
        EXPECT_EQ(note(*manager, SAVE_PLAYTIME).count, 11);
        store(*manager, 99, 33, 12);
        // The slot is not left dirty, although its file was not written: this run does not go on
        // trying at every tick.
        EXPECT_FALSE(manager->Slot(SAVE_JSON).dirty);
    }
    // Compared inside EXPECT_TRUE so that a mismatch does not print the masked bytes.
    EXPECT_TRUE(readAll(keyFile) == stored) << "the key-value file was replaced";

    SetSaveDeviceIdentity(kSaveDevice);
    // Run 3 finds 42 and 22 from the first run, as 99 and 33 were never written, but 12 in
    // PlayTime, whose file the second run could store. It then stores 43, 23 and 13, which run 4
    // expects through run - 3 = 1.
    for (int run = 3; run <= 4; ++run) {
        SCOPED_TRACE(run);
        auto manager = start();
        EXPECT_EQ(manager->JsonSection().GetValue("xp"), Json::Value(42 + run - 3));
        EXPECT_EQ(note(*manager, SAVE_PROFILE).count, 22 + run - 3);
        EXPECT_EQ(note(*manager, SAVE_PLAYTIME).count, 12 + run - 3);
        store(*manager, 43, 23, 13);
    }
}

TEST_F(SaveGameTest, AFirstRunWithoutTheDeviceIdentityCreatesNoKeyValueFile) {
    ClearSaveDeviceIdentity();
    {
        auto manager = start();
        manager->JsonSection().SetValue("xp", 7);
        manager->JsonSection().Save();
        manager->Update(16);
        // A reset touches the key-value section as well, and must not bring its file into being
        // either.
        manager->RequestReset(0);
        manager->Update(16);
    }
    EXPECT_FALSE(fs::exists(mFolder / "ud_Json.sav"));
    // Shows that ticks did write in this run, so the missing key-value file is no accident of
    // nothing being stored.
    EXPECT_TRUE(fs::exists(mFolder / "ud_PlayTime.sav"));

    SetSaveDeviceIdentity(kSaveDevice);
    {
        auto manager = start();
        manager->JsonSection().SetValue("xp", 8);
        manager->JsonSection().Save();
        manager->Update(16);
    }
    auto manager = start();
    EXPECT_EQ(manager->JsonSection().GetValue("xp"), Json::Value(8));
}

TEST_F(SaveGameTest, KeyValueFileWaitsForTheDecisionOnAFirstRun) {
    auto manager = start(false);
    // A start-up's own value leaves the game a new one, which the cloud's
    // copy may still replace unasked.
    manager->JsonSection().SetValue("_na", "Kay");
    manager->JsonSection().Save();
    // PlayTime has its own file and does not wait for the decision, so the same tick writes it.
    note(*manager, SAVE_PLAYTIME).count = 3;
    note(*manager, SAVE_PLAYTIME).Save();
    manager->Update(16);
    EXPECT_TRUE(fs::exists(mFolder / "ud_PlayTime.sav"));
    EXPECT_FALSE(fs::exists(mFolder / "ud_Json.sav"));
    // The held slot keeps its mark, so the value is delayed and not lost: the next tick after the
    // decision writes it without another Save.
    EXPECT_TRUE(manager->Slot(SAVE_JSON).dirty);

    manager->SetDecisionTaken(true);
    manager->Update(16);
    EXPECT_TRUE(fs::exists(mFolder / "ud_Json.sav"));
    EXPECT_FALSE(manager->Slot(SAVE_JSON).dirty);
}

// A first start that never settles its cloud check still keeps what was
// played: once play changed the new game, or the start went offline, the
// key-value file is stored at the tick's write, which a SIGKILL right after
// does not undo. The next start finds it without a "_tz", so the online
// session asks before a cloud copy replaces it.
TEST_F(SaveGameTest, AFirstStartStoresItsGameOncePlayedOrOffline) {
    struct Case {
        const char* what;
        const char* key;
        const char* value;
        bool offline;
        // Whether the key-value file is expected after the kill.
        bool stored;
    };
    const Case cases[] = {
        {"a start-up value only", "_na", R"("Kay")", false, false},
        {"a mission's payout", "_inventory", R"({"coins":1900,"Iap_item":5})", false, true},
        {"a booking", "_ca", R"("ch1")", false, true},
        {"an offline start", "_na", R"("Kay")", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has to be a first start, so no file of the case before may remain.
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        Json::Value value;
        ASSERT_TRUE(ParseSaveJson(c.value, value, false));
        // The run happens in a child process so that it can be killed for real. Failed
        // expectations in the child do not reach this process, which judges by the signal and by
        // the folder.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            auto manager = start(false);
            if (c.offline) {
                manager->ReleaseFirstWrite("the start runs offline");
            }
            manager->JsonSection().SetValue(c.key, value);
            manager->JsonSection().Save();
            manager->Update(16);
            // SIGKILL cannot be caught, so no destructor or exit handler gets the chance to store
            // anything: what is on disk was written by the tick. It also keeps the child from
            // running on into the rest of the tests.
            raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that crashed or ended in another way would leave a folder that proves nothing
        // about the tick.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_EQ(fs::exists(mFolder / "ud_Json.sav"), c.stored);
        auto manager = start(false);
        EXPECT_EQ(manager->KeyFileExisted(), c.stored);
        EXPECT_TRUE(manager->HasNoTimeZone());
        // Where nothing was stored, the key must hold something other than the value set in the
        // child.
        EXPECT_EQ(manager->JsonSection().GetValue(c.key) == value, c.stored);
    }
}

TEST_F(SaveGameTest, VersionGatesReadFilesOfOlderVersions) {
    struct Case {
        // The version the file is written with; the flags after it say which values must survive
        // at that version.
        int32_t version;
        bool hold;
        bool force;
        bool unanswered;
        bool answered;  // and the choice and its account
    };
    // Each text has a letter of its own, so two fields read in the wrong order would show.
    const std::string digest(kUploadDigestSize, 'A');
    const std::string answered(kUploadDigestSize, 'B');
    const std::string account(kUploadDigestSize, 'C');
    // Each row adds what its version brought: the hold at 1, the forced upload at 2, the
    // unanswered digest at 3, and at 4 the answered digest, the choice, its stamp and the account.
    // All of them are set before every save, so a value missing afterwards was left out by its
    // gate.
    for (const Case& c :
         {Case{0, false, false, false, false}, Case{1, true, false, false, false},
          Case{2, true, true, false, false}, Case{3, true, true, true, false},
          Case{4, true, true, true, true}}) {
        {
            auto manager = start();
            CSaveJsonSection& json = manager->JsonSection();
            json.ForceWriteVersion(c.version);
            json.UploadHold = true;
            json.ForceUpload = true;
            json.UnansweredUpload = digest;
            json.AnsweredUpload = answered;
            json.LocalChosen = true;
            json.ChosenOverStamp = "1798545600";
            json.UploadAccount = account;
            // Differs for each version, so a file left by the row before cannot pass for this one.
            json.SetValue("xp", c.version + 100);
            json.Save();
            auto& own = note(*manager, SAVE_PLAYTIME);
            // The note section's own gate asks for version 1 or later, so versions 2 to 4 read
            // like 1, and only version 0 falls back to the default name.
            own.ForceWriteVersion(c.version);
            own.count = c.version;
            own.name = "named";
            own.Save();
            manager->Update(16);
        }
        auto manager = start();
        const CSaveJsonSection& json = manager->JsonSection();
        EXPECT_EQ(json.GetValue("xp"), Json::Value(c.version + 100)) << c.version;
        EXPECT_EQ(json.UploadHold, c.hold) << c.version;
        EXPECT_EQ(json.ForceUpload, c.force) << c.version;
        EXPECT_EQ(json.UnansweredUpload, c.unanswered ? digest : std::string()) << c.version;
        EXPECT_EQ(json.AnsweredUpload, c.answered ? answered : std::string()) << c.version;
        EXPECT_EQ(json.LocalChosen, c.answered) << c.version;
        EXPECT_EQ(json.ChosenOverStamp, c.answered ? "1798545600" : "") << c.version;
        EXPECT_EQ(json.UploadAccount, c.answered ? account : std::string()) << c.version;
        EXPECT_EQ(note(*manager, SAVE_PLAYTIME).count, c.version);
        EXPECT_EQ(note(*manager, SAVE_PLAYTIME).name, c.version >= 1 ? "named" : "default");
    }
}

TEST_F(SaveGameTest, DamagedFilesAreKeptAsideBeforeTheNextSave) {
    // A save file whose text is not JSON, and one whose packed text does not
    // unpack: both come back as their defaults, and their bytes survive.
    ASSERT_TRUE(WriteSaveFile((mFolder / "ud_PlayTime.sav").string(), "{not json"));
    const std::string badPacked = R"({"v":1,"b":"QUJDREVGR0hJSktMTU5PUFFSU1RVVldY","t":"x"})";
    ASSERT_TRUE(WriteSaveFile((mFolder / "ud_Json.sav").string(), badPacked));
    // Taken before the start, as the save further down replaces both files.
    const std::string playTimeBytes = readAll(mFolder / "ud_PlayTime.sav");
    const std::string jsonBytes = readAll(mFolder / "ud_Json.sav");

    ::testing::internal::CaptureStderr();
    auto manager = start();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // One line for each copy kept, naming it and why its file did not read.
    const std::vector<fs::path> copies = damagedCopies(mFolder);
    ASSERT_EQ(copies.size(), 2u);
    for (const fs::path& path : copies) {
        const std::string line = "; the file is kept as " + path.string() + "\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // The first and the last match are the same place, so the line appears exactly once.
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    }
    EXPECT_NE(log.find("/ud_PlayTime.sav does not read (the PlayTime section: its document is "
                       "not JSON);"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("/ud_Json.sav does not read (the Json section: its packed bytes do not "
                       "unpack: damaged, or packed on another device);"),
              std::string::npos)
        << log;
    EXPECT_EQ(note(*manager, SAVE_PLAYTIME).count, -1);
    EXPECT_EQ(manager->JsonSection().GetValue("_ca"), Json::Value("ch0"));
    // Both sections now save their defaults over the damaged files, which is the moment the old
    // bytes would be lost without the copies.
    note(*manager, SAVE_PLAYTIME).count = 1;
    note(*manager, SAVE_PLAYTIME).Save();
    manager->JsonSection().Save();
    manager->Update(16);

    std::vector<std::string> kept;
    for (const fs::path& path : damagedCopies(mFolder)) {
        kept.push_back(readAll(path));
    }
    ASSERT_EQ(kept.size(), 2u);
    // The copies come in no fixed order, so either pairing is right.
    EXPECT_TRUE((kept[0] == playTimeBytes && kept[1] == jsonBytes) ||
                (kept[1] == playTimeBytes && kept[0] == jsonBytes));
    EXPECT_NE(readAll(mFolder / "ud_PlayTime.sav"), playTimeBytes);
}

TEST_F(SaveGameTest, UnparsableKeyValueTextEmptiesTheMapAndIsKeptAside) {
    // A stream whose JSON text does not parse, and one whose length runs past
    // its bytes.
    for (const bool longCount : {false, true}) {
        MemStream stream(32);
        if (longCount) {
            // The length claims 1000 bytes where 2 follow.
            stream.WriteInt32(1000);
            stream.WriteBytes("{}", 2);
        } else {
            stream.WriteString("{\"xp\":");
        }
        std::string packed;
        // The packing itself is valid, so the load gets through unpacking and fails only at the
        // text inside.
        ASSERT_TRUE(
            PackSectionBytes(stream.Data(), static_cast<int32_t>(stream.Size()), true, packed));
        Json::Value doc(Json::objectValue);
        doc["v"] = 2;
        doc["b"] = packed;
        doc["t"] = "";
        ASSERT_TRUE(WriteSaveFile((mFolder / "ud_Json.sav").string(), CompactSaveJson(doc)));

        auto manager = start();
        // Text that does not parse leaves no keys; a bad length keeps the
        // defaults.
        EXPECT_EQ(manager->JsonSection().GetValue("_ca").isNull(), !longCount);
        EXPECT_EQ(damagedCopies(mFolder).size(), 1u);
        // Removed so that the second round again counts exactly one copy.
        for (const fs::path& path : damagedCopies(mFolder)) {
            fs::remove(path);
        }
    }
}

TEST_F(SaveGameTest, AFailedWriteKeepsTheSlotDirty) {
    auto manager = start();
    // Without the folder the write has nowhere to go. The slot keeps its text, and once the folder
    // is back a tick stores it without another Save.
    fs::remove_all(mFolder);
    note(*manager, SAVE_PLAYTIME).count = 4;
    note(*manager, SAVE_PLAYTIME).Save();
    // The write is tried every frame (a full disk fails it the same way
    // each time): its cause is logged once, and the recovery once.
    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 30; ++frame) {
        manager->Update(16);
    }
    EXPECT_TRUE(manager->Slot(SAVE_PLAYTIME).dirty);
    fs::create_directories(mFolder);
    manager->Update(16);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(manager->Slot(SAVE_PLAYTIME).dirty);
    EXPECT_TRUE(fs::exists(mFolder / "ud_PlayTime.sav"));
    const auto count = [&log](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("[save] cannot store PlayTime: "), 1u) << log;
    EXPECT_EQ(count("[save] PlayTime is stored again\n"), 1u) << log;
    // A failure after the recovery is news again.
    fs::remove_all(mFolder);
    note(*manager, SAVE_PLAYTIME).Save();
    ::testing::internal::CaptureStderr();
    // Two failing ticks, so the check below can tell a message logged once from one repeated at
    // every try.
    manager->Update(16);
    manager->Update(16);
    const std::string again = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(again.find("[save] cannot store PlayTime: "), std::string::npos) << again;
    EXPECT_EQ(again.find("cannot store PlayTime"), again.rfind("cannot store PlayTime")) << again;
    fs::create_directories(mFolder);
}

// A write that fails for want of space (its temporary file is the full
// device here) marks the save out of space, which the game shows, until
// every store that failed so stores again; a missing folder is no full disk.
TEST_F(SaveGameTest, AWriteFailingForWantOfSpaceMarksTheSaveOutOfSpaceUntilItStores) {
    auto manager = start();
    // The file the manager writes before it replaces the real one. The test depends on this exact
    // name to put a link in its way.
    const fs::path temporary = mFolder / "ud_PlayTime.sav.tmp";
    ::testing::internal::CaptureStderr();
    note(*manager, SAVE_PLAYTIME).count = 4;
    note(*manager, SAVE_PLAYTIME).Save();
    // On Linux every write to /dev/full fails with "no space left on device", so following the
    // link acts like a full disk.
    fs::create_symlink("/dev/full", temporary);
    manager->Update(16);
    EXPECT_TRUE(manager->OutOfSpace());
    EXPECT_TRUE(manager->Slot(SAVE_PLAYTIME).dirty);
    // Still full on the next try: still out of space, logged once.
    if (!fs::is_symlink(fs::symlink_status(temporary))) {
        // Put back only if the failed try removed it. symlink_status looks at the link itself,
        // where status would follow it to the device.
        fs::create_symlink("/dev/full", temporary);
    }
    manager->Update(16);
    EXPECT_TRUE(manager->OutOfSpace());
    if (fs::is_symlink(fs::symlink_status(temporary))) {
        // With the link gone the next tick writes an ordinary temporary file and succeeds, which
        // must lift the mark.
        fs::remove(temporary);
    }
    manager->Update(16);
    EXPECT_FALSE(manager->OutOfSpace());
    EXPECT_FALSE(manager->Slot(SAVE_PLAYTIME).dirty);
    // Another cause of failure is only logged.
    fs::remove_all(mFolder);
    note(*manager, SAVE_PLAYTIME).Save();
    manager->Update(16);
    EXPECT_FALSE(manager->OutOfSpace());
    EXPECT_TRUE(manager->Slot(SAVE_PLAYTIME).dirty);
    fs::create_directories(mFolder);
    manager->Update(16);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const size_t full = log.find("(the disk is full)");
    EXPECT_NE(full, std::string::npos) << log;
    // Two ticks failed for want of space, but the cause is logged once; the later failure for the
    // missing folder must not carry this text.
    EXPECT_EQ(full, log.rfind("(the disk is full)")) << log;
}

TEST_F(SaveGameTest, ClearKeepsBoughtGoodsAndNullMembersAreDroppedOnLoad) {
    auto manager = start();
    CSaveJsonSection& json = manager->JsonSection();
    Json::Value inventory = json.GetValue("_inventory");
    inventory["Suit_Iro"] = 3;
    inventory["coins"] = 50;
    // Changed away from its starting value, so that the 5 after Clear shows it was put back; coins
    // go from 50 back to 700 in the same way. Only Suit_Iro keeps the count given here.
    inventory["Iap_item"] = 0;
    json.SetValue("_inventory", inventory);
    json.SetValue("_lba", Json::Value());
    json.Clear();
    const Json::Value after = json.GetValue("_inventory");
    EXPECT_EQ(after["Suit_Iro"], Json::Value(3));
    EXPECT_EQ(after["coins"], Json::Value(700));
    EXPECT_EQ(after["Iap_item"], Json::Value(5));

    json.SetValue("_lba", Json::Value());
    json.Save();
    // No tick lies between Save and Load: the section reads back its slot, so dropping the null
    // member does not depend on a file.
    json.Load();
    EXPECT_EQ(json.ToJson().isMember("_lba"), false);
    EXPECT_EQ(json.GetValue("_inventory")["Suit_Iro"], Json::Value(3));
}

TEST_F(SaveGameTest, SavesDuringALoadAreDropped) {
    auto manager = start();
    auto& section = note(*manager, SAVE_PLAYTIME);
    section.count = 9;
    section.Save();
    const std::string packed = manager->Slot(SAVE_PLAYTIME).text;
    // Raised by hand to stand for a load in progress. Save then returns without touching the slot,
    // so the text packed with count 9 stays and 10 exists only in the section.
    manager->LoadingFlag(SAVE_PLAYTIME).store(true);
    section.count = 10;
    section.Save();
    EXPECT_EQ(manager->Slot(SAVE_PLAYTIME).text, packed);
    manager->LoadingFlag(SAVE_PLAYTIME).store(false);
}

TEST_F(SaveGameTest, TheDocumentsCoinsLeadTheWalletBelowTheLimit) {
    auto manager = start();
    int32_t wallet = 0;
    std::vector<Json::Value> applied;
    manager->SetCoinWallet([&] { return wallet; }, [&](int32_t coins) { wallet = coins; });
    manager->SetUserDataListener([&](const Json::Value& doc) { applied.push_back(doc); });
    // The wallet starts at 0 and the document at 700. The tick copies the document's balance into
    // the wallet and not the other way round.
    manager->Update(16);
    EXPECT_EQ(wallet, 700);

    CSaveJsonSection& json = manager->JsonSection();
    Json::Value inventory = json.GetValue("_inventory");
    inventory["coins"] = 12000000;
    json.SetValue("_inventory", inventory);
    // Cleared by hand, so that the mark found after the tick can only come from cutting the
    // balance.
    manager->Slot(SAVE_JSON).dirty = false;
    manager->Update(16);
    EXPECT_EQ(wallet, 9999999);
    EXPECT_EQ(json.GetValue("_inventory")["coins"], Json::Value(9999999));
    EXPECT_TRUE(manager->Slot(SAVE_JSON).dirty);

    // Stored on the next tick, the cut balance is what a reload applies.
    manager->Update(16);
    manager->RequestSync();
    // The requested sync is carried out by the tick, which calls the listener once with the whole
    // document.
    manager->Update(16);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0]["_inventory"]["coins"], Json::Value(9999999));
}

// A stored count that is no 32-bit int (a copy from elsewhere) is a count
// all the same: kept within the limit and stored as an int, never read as an
// empty wallet; what the limit takes off is told, never cut silently.
TEST_F(SaveGameTest, AStoredCoinCountThatIsNoIntIsKeptWithinTheLimitAndTheCutIsTold) {
    auto manager = start();
    int32_t wallet = 0;
    std::vector<int64_t> cuts;
    manager->SetCoinWallet([&] { return wallet; }, [&](int32_t coins) { wallet = coins; });
    manager->SetCoinTrimListener([&](int64_t lost) { cuts.push_back(lost); });
    manager->Update(16);
    // One row for each form a count can take. A number in a string counts like the number, and a
    // fraction is dropped, so 2500.75 gives 2500 with no cut told. Text that is no number, and a
    // bool, give 0. Above the limit the difference is told: 12000000 - 9999999 = 2000001.
    const struct {
        const char* stored;
        int32_t kept;
        // 64 bits wide, because the first row loses 2990000001 coins, more than an int32 can hold.
        int64_t cut;  // 0: none told
    } rows[] = {
        {"3000000000", 9999999, 3000000000 - 9999999},
        {"\"700\"", 700, 0},
        {"\"12000000\"", 9999999, 2000001},
        {"2500.75", 2500, 0},
        {"12000000", 9999999, 2000001},
        {"\"seven\"", 0, 0},
        {"true", 0, 0},
    };
    CSaveJsonSection& json = manager->JsonSection();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        cuts.clear();
        // A balance that no row expects, so even a result of 0 must have been written by the tick.
        wallet = 1234;
        Json::Value stored;
        ASSERT_TRUE(Json::Reader().parse(row.stored, stored));
        Json::Value inventory = json.GetValue("_inventory");
        inventory["coins"] = stored;
        json.SetValue("_inventory", inventory);
        manager->Update(16);
        EXPECT_EQ(wallet, row.kept);
        EXPECT_EQ(json.GetValue("_inventory")["coins"], Json::Value(row.kept));
        // A cut is told exactly once, and a row without one must leave the list empty.
        EXPECT_EQ(cuts, row.cut != 0 ? std::vector<int64_t>{row.cut} : std::vector<int64_t>{});
    }
}

}  // namespace
