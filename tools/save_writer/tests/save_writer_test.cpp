/*
 * Takes a save through a round trip: a description is parsed, written into a scratch folder and
 * read back through CSaveManager and StartGameSections. The device identity is state shared by the
 * whole process, so a test that starts a game sets it before making the manager and clears it at
 * the end. The manager lives in an inner block, so it is gone before the identity changes or the
 * folder is removed. Further tests cut the key-value file short and give ParseSource descriptions
 * it must refuse.
 */
#include "save_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "game_save_sections.h"
#include "section_packing.h"
#include "started_game.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty text here, not a failure; the size checks after a
// read make that show.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Emptied on entry as well as on exit: a run stopped midway leaves its files behind, and they
// would be read as this run's save.
struct Folder {
    fs::path root;
    explicit Folder(const char* name) : root(fs::current_path() / name) { fs::remove_all(root); }
    ~Folder() { fs::remove_all(root); }
};

// EXPECT and not ASSERT, since gtest's fatal checks return without a value and cannot stand in a
// function that returns one.
save_writer::SaveSource pastPrologue() {
    save_writer::SaveSource source;
    std::string error;
    EXPECT_TRUE(save_writer::ParseSource(readText(KQ_PAST_PROLOGUE_SOURCE), source, error))
        << error;
    return source;
}

}  // namespace

// The shipped description, written and read back by the game's own start of
// the save game under the device identity the sandbox adopts.
TEST(SaveWriter, TheGameReadsThePastPrologueSaveAsItsOwn) {
    Folder folder("save_writer_past_prologue");
    const save_writer::SaveSource source = pastPrologue();
    std::string error;
    ASSERT_TRUE(save_writer::WriteSave(source, folder.root.string(), error)) << error;

    const std::string identity = readText(folder.root / "Library/NimbraDeviceIdentity.dat");
    // Fatal on purpose: the memcmp below reads 16 bytes whatever the text's length.
    ASSERT_EQ(identity.size(), 16u);
    EXPECT_EQ(0, std::memcmp(identity.data(), source.device.data(), 16));

    SetSaveDeviceIdentity(source.device.data());
    {
        CSaveManager manager((folder.root / "Documents").string());
        const GameSaveSections sections = StartGameSections(manager);
        EXPECT_TRUE(manager.KeyFileExisted());
        EXPECT_EQ(sections.profile->languageIndex, 0);
        EXPECT_EQ(sections.quest->quests.chapter, 1);
        const CSaveJsonSection& json = manager.JsonSection();
        EXPECT_EQ(json.GetValue("_boot_first_time"), Json::Value(0));
        EXPECT_EQ(json.GetValue("_ca"), Json::Value("ch1"));
        const Json::Value inventory = json.GetValue("_inventory");
        EXPECT_EQ(inventory["coins"], Json::Value(12500));
        EXPECT_EQ(inventory["Iap_item"], Json::Value(3));
        EXPECT_EQ(inventory["Package_BA"], Json::Value(1));
        // The goods a new game lists stay beside the ones given.
        EXPECT_EQ(inventory["Suit_Omb"], Json::Value(0));
        EXPECT_EQ(json.GetValue("_ver"), Json::Value(1));
    }
    // Another device reads nothing of the bound key-value section, nor the
    // sections embedded in it (the profile among them).
    const uint8_t other[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    SetSaveDeviceIdentity(other);
    {
        CSaveManager manager((folder.root / "Documents").string());
        const GameSaveSections sections = StartGameSections(manager);
        // The bound device read 0 above, so -1 shows that the profile did not come from this save.
        EXPECT_EQ(sections.profile->languageIndex, -1);
        EXPECT_NE(manager.JsonSection().GetValue("_ca"), Json::Value("ch1"));
    }
    ClearSaveDeviceIdentity();
}

// A key-value file cut inside its text (its length word then points past
// the end) reads as no document: nothing crashes and nothing is taken from
// it; the second copy after the text is never needed.
TEST(SaveWriter, ACutKeyValueFileReadsAsNoDocument) {
    Folder folder("save_writer_cut");
    const save_writer::SaveSource source = pastPrologue();
    std::string error;
    ASSERT_TRUE(save_writer::WriteSave(source, folder.root.string(), error)) << error;
    const fs::path file =
        folder.root / "Documents" / (std::string("ud_") + SaveIndexName(SAVE_JSON) + ".sav");
    const std::string whole = readText(file);
    ASSERT_GT(whole.size(), 8u);
    // After a four-byte length word the text stands twice, so half of the rest is one copy. A file
    // of 204 bytes has texts of 100 and textEnd 104.
    const size_t textEnd = 4 + (whole.size() - 4) / 2;
    const auto* bytes = reinterpret_cast<const uint8_t*>(whole.data());
    // 0 and 3 end before the length word is whole, 4 leaves that word alone, and the last two end
    // inside the first copy.
    for (const size_t keep : {size_t{0}, size_t{3}, size_t{4}, textEnd / 2, textEnd - 1}) {
        std::string text;
        ParseSaveFileBytes(bytes, keep, text);
        EXPECT_TRUE(text.empty()) << keep;
    }
    std::string text;
    // The counter-check: with the first copy whole and the second missing, the full text is read.
    ParseSaveFileBytes(bytes, textEnd, text);
    EXPECT_EQ(text.size(), textEnd - 4);

    // The game started over the cut file keeps a new game's values.
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(whole.data(), static_cast<std::streamsize>(textEnd / 2));
    }
    SetSaveDeviceIdentity(source.device.data());
    {
        CSaveManager manager((folder.root / "Documents").string());
        const GameSaveSections sections = StartGameSections(manager);
        EXPECT_EQ(sections.profile->languageIndex, -1);
        EXPECT_NE(manager.JsonSection().GetValue("_ca"), Json::Value("ch1"));
    }
    ClearSaveDeviceIdentity();
}

// Apart from the first two, each case is a well-formed object with one wrong or missing part, so a
// refusal points at that part. 4294967296 is 2^32, one more than 32 bits hold.
TEST(SaveWriter, RefusesABadDescription) {
    const std::string device = "\"device\": \"5eed0a11c0ffee00d15ea5e5a1ab0001\", ";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no json", "{ nope"},
        {"an array", "[1]"},
        {"short device", "{\"device\": \"5eed\", \"time\": 5}"},
        {"not hex", "{\"device\": \"zzed0a11c0ffee00d15ea5e5a1ab0001\", \"time\": 5}"},
        {"all zeros", "{\"device\": \"00000000000000000000000000000000\", \"time\": 5}"},
        {"no time", "{" + device + "\"values\": {}}"},
        {"time past 32 bits", "{" + device + "\"time\": 4294967296}"},
        {"language out of range", "{" + device + "\"time\": 5, \"profile\": {\"language\": 300}}"},
        {"chapter a text", "{" + device + "\"time\": 5, \"quest\": {\"chapter\": \"1\"}}"},
        {"values no object", "{" + device + "\"time\": 5, \"values\": [1]}"},
    };
    for (const auto& c : cases) {
        save_writer::SaveSource source;
        std::string error;
        EXPECT_FALSE(save_writer::ParseSource(c.text, source, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}
