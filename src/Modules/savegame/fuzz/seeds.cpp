// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game_save_sections.h"
#include "section_packing.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Packed section texts (empty, small, device-bound) and save files holding
// a document with a packed text.
void packedSaveSeeds() {
    const uint8_t device[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    SetSaveDeviceIdentity(device);
    const Bytes raw = pattern(300, 41);
    std::string empty;
    std::string small;
    std::string bound;
    PackSectionBytes(nullptr, 0, false, empty, 1700000000);
    PackSectionBytes(raw.data(), static_cast<int32_t>(raw.size()), false, small, 1700000000);
    PackSectionBytes(raw.data(), 40, true, bound, 1700000000);
    ClearSaveDeviceIdentity();
    seed("empty.txt", empty);
    seed("small.txt", small);
    seed("bound.txt", bound);
    seed("ud_Quests.sav", BuildSaveFileBytes("{\"b\":\"" + small + "\",\"t\":5,\"v\":2}"));
    seed("ud_raw.sav", BuildSaveFileBytes(small));
}

// Section streams and documents: the key-value section's stream (the default
// document, then its two flags), that document as a text with an embedded
// section's document, and a section document of its own.
void saveSectionSeeds() {
    Json::Value document = CSaveJsonSection::DefaultDocument();
    const std::string section =
        R"({"b":"QUJDREVGR0hJSktMTU5PUA==","t":"20240101 00:00:00 GMT","v":1})";
    document["_ud"]["ud_Sky"] = section;
    MemStream stream(4096);
    stream.WriteString(CompactSaveJson(document));
    stream.WriteBool(true);
    stream.WriteBool(false);
    seed("json_section.bin", stream.Data(), stream.Size());
    seed("document.json", CompactSaveJson(document));
    seed("section.json", section);

    // Every game section's stream as the section writes it, led by the byte
    // that picks its version (version + 1), current and older forms.
    CSaveManager manager("/nonexistent/fuzz-seeds");
    const GameSaveSections sections = InstallGameSections(manager);
    sections.profile->collectionLists[2].values = {5, 6};
    sections.sky->skyTextureName = "sky_day";
    sections.blob->FindOrCreate(3).blob->WriteInt32(33);
    sections.trophy->trophies.points = 10;
    sections.playTime->text = "t";
    sections.quest->quests.chapter = 1;
    sections.fogMap->fogMap.cells = {1, 2, 3};
    sections.social->listB = {"bo"};
    const auto sectionSeed = [&manager](int32_t index) {
        manager.Section(index).Save();
        std::vector<uint8_t> bytes;
        UnpackSectionBytes(manager.Slot(index).text, false, bytes);
        bytes.insert(bytes.begin(), static_cast<uint8_t>(manager.Slot(index).version + 1));
        seed(std::string("stream_") + SaveIndexName(index) + "_v" +
                 std::to_string(manager.Slot(index).version) + ".bin",
             bytes);
    };
    for (int32_t i = 0; i < SAVE_JSON; ++i) {
        sectionSeed(i);
    }
    for (const auto& [index, version] :
         {std::pair{SAVE_PROFILE, 3}, std::pair{SAVE_PROFILE, 6}, std::pair{SAVE_PLAYTIME, 0},
          std::pair{SAVE_FLAGS, 0}, std::pair{SAVE_SOCIAL, 0}}) {
        manager.Section(index).ForceWriteVersion(version);
        sectionSeed(index);
    }
}

// Upload answers and key-value documents as the server keeps them, each led
// by the byte that picks the path of fuzz_save_cloud (even: an upload answer
// with the result code in bits 1-2; odd: the server's copy, or with bit 1
// the credit journal's stored file).
void saveCloudSeeds() {
    const auto withPath = [](uint8_t path, const std::string& text) {
        return std::string(1, static_cast<char>(path)) + text;
    };
    Json::Value answer(Json::objectValue);
    answer["time_zone"] = 8;
    seed("answer_ok.json", withPath(0, CompactSaveJson(answer)));
    seed("answer_failed.json", withPath(4, "{}"));
    seed("answer_login.json", withPath(6, "null"));
    Json::Value document = CSaveJsonSection::DefaultDocument();
    seed("server_default.json", withPath(1, CompactSaveJson(document)));
    document["_ca"] = "ch12";
    document["xp"] = 4200;
    document["_tz"] = 2;
    document["_inventory"]["coins"] = 12000000;
    document["_ud"]["ud_Trophy"] = R"({"b":"QUJDREVGR0hJSktMTU5PUA==","t":"x","v":0})";
    document["_ud"]["ud_Sky"] = "not a document";
    seed("server_progress.json", withPath(1, CompactSaveJson(document)));
    seed("server_not_object.json", withPath(1, "[1,2,3]"));
    seed("journal.json",
         withPath(3, R"({"credits":[{"tx":"1000000001","item":"coins","quantity":500},7]})"));
}

}  // namespace

std::span<const Target> gameSavegameSeeds() {
    static const Target targets[] = {
        {"fuzz_packed_save", packedSaveSeeds},
        {"fuzz_save_sections", saveSectionSeeds},
        {"fuzz_save_cloud", saveCloudSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
