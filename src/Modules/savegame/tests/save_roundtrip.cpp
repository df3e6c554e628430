// Two steps of one round trip, each in a process of its own:
//   save_roundtrip write DIR   empties DIR and stores every section in it
//   save_roundtrip read DIR    starts afresh over DIR, checks every section
//                              and removes DIR
// The exit code is 0 when the step did what it should.
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game_save_sections.h"
#include "section_packing.h"
#include "started_game.h"

namespace {

// A text packed for one device unpacks only under the same identity, so both processes must set
// exactly these bytes.
constexpr uint8_t kRoundTripDevice[16] = {4, 4, 2, 2, 1, 1, 0, 0, 8, 8, 6, 6, 5, 5, 3, 3};

// Both steps start through this function, so the reader sets up its sections just as the writer
// did. The caller owns the returned manager; whatever sections held before is overwritten.
std::unique_ptr<CSaveManager> startGame(const char* folder, GameSaveSections& sections) {
    auto manager = std::make_unique<CSaveManager>(folder);
    sections = StartGameSections(*manager);
    return manager;
}

// contentsMissing compares against the same literals, so a value changed here must change there
// too. Each should differ from what a fresh start gives, or a section that was not loaded would
// pass as restored.
void fillContents(const GameSaveSections& s) {
    s.profile->languageIndex = 2;
    s.profile->socialStampA = 100;
    s.profile->dailyStamp = 1700000000123;
    s.profile->collectionLists[3].values = {3, 1, 4};
    s.profile->arenaModeFlag = true;
    s.profile->dailyQuestValues[28] = 28;
    s.sky->skyTextureName = "sky_dusk";
    s.sky->startFlag = false;
    s.blob->FindOrCreate(17).blob->WriteInt32(-170);
    s.skills->skills.counter = 6;
    s.skills->heroStat = 420;
    s.trophy->trophies.points = 55;
    s.trophy->trophies.trophies[40].tiers[1] = true;
    s.playTime->playTimeSeconds = 7200;
    s.playTime->text = "unreported";
    // Quarters and eighths such as 0.25 and 0.875 are exact in binary, which lets the reader
    // compare floats with ==.
    s.playTime->volumes.volumes[1] = 0.25f;
    s.quest->quests.chapter = 3;
    s.quest->quests.storyFinished = 1;
    s.options->cameraSensitivity = 0.875f;
    s.options->FindButtonLayout(12).currentX = -40;
    s.tutorial->tutorial.bits = 0x51;
    s.fogMap->fogMap.cells = {9, 8, 7};
    s.flags->flags = {false, true, false, true};
    s.counter->flag = true;
    s.counter->value = 1313;
    s.position->x = 14.5f;
    s.position->y = -1.0f;
    s.position->z = 0.25f;
    s.social->listA = {"ann"};
    s.social->listB = {"bob", "cy"};
    s.social->counter = 15;
}

// Names of the sections whose contents did not come back.
std::string contentsMissing(const GameSaveSections& s) {
    std::string missing;
    // Appends a space and the section's name, and goes on after a mismatch, so one run reports
    // each lost section. An empty result means that everything matched.
    const auto check = [&missing](bool same, int32_t index) {
        if (!same) {
            missing += std::string(" ") + SaveIndexName(index);
        }
    };
    const auto& p = *s.profile;
    // dailyQuestValues[1] is not set by fillContents: it must still be -1, which shows that
    // storing entry 28 left its neighbours alone.
    check(p.languageIndex == 2 && p.socialStampA == 100 && p.dailyStamp == 1700000000123 &&
              p.collectionLists[3].values == std::vector<int32_t>{3, 1, 4} && p.arenaModeFlag &&
              p.dailyQuestValues[28] == 28 && p.dailyQuestValues[1] == -1,
          SAVE_PROFILE);
    check(s.sky->skyTextureName == "sky_dusk" && !s.sky->startFlag, SAVE_SKY);
    // Find, not FindOrCreate, so that a lost entry shows up as null instead of being made anew.
    // The null test must stay first, as the rest dereferences the entry.
    const auto* blob = s.blob->Find(17);
    check(blob != nullptr && blob->blob->Size() == 4 && blob->blob->ReadInt32() == -170, SAVE_BLOB);
    check(s.skills->skills.counter == 6 && s.skills->heroStat == 420, SAVE_SKILLS);
    check(s.trophy->loaded && s.trophy->trophies.points == 55 &&
              s.trophy->trophies.trophies[40].tiers[1],
          SAVE_TROPHY);
    check(s.playTime->playTimeSeconds == 7200 && s.playTime->text == "unreported" &&
              s.playTime->volumes.volumes[1] == 0.25f,
          SAVE_PLAYTIME);
    check(s.quest->quests.chapter == 3 && s.quest->quests.storyFinished == 1, SAVE_QUEST);
    check(s.options->cameraSensitivity == 0.875f && s.options->FindButtonLayout(12).currentX == -40,
          SAVE_OPTIONS);
    check(s.tutorial->tutorial.bits == 0x51, SAVE_TUTORIAL);
    check(s.fogMap->fogMap.cells == std::vector<int32_t>{9, 8, 7}, SAVE_FOGMAP);
    check(s.flags->flags == std::array<bool, 4>{false, true, false, true}, SAVE_FLAGS);
    check(s.counter->flag && s.counter->value == 1313, SAVE_COUNTER);
    check(s.position->x == 14.5f && s.position->y == -1.0f && s.position->z == 0.25f,
          SAVE_POSITION);
    check(s.social->listA == std::vector<std::string>{"ann"} &&
              s.social->listB == std::vector<std::string>{"bob", "cy"} && s.social->counter == 15,
          SAVE_SOCIAL);
    return missing;
}

std::string nameOf(int32_t index) {
    return std::string("section ") + SaveIndexName(index);
}

int write(const char* folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    // create_directories returns false for a folder that already exists, so this also catches a
    // DIR that could not be emptied above.
    if (!std::filesystem::create_directories(folder, error)) {
        std::fprintf(stderr, "cannot make %s\n", folder);
        return 1;
    }
    GameSaveSections sections;
    auto manager = startGame(folder, sections);
    manager->SetDecisionTaken(true);
    fillContents(sections);
    // The key-value section sits at SAVE_JSON and is filled and saved on its own below, so the
    // loop stops before it.
    for (int32_t i = 0; i < SAVE_JSON; ++i) {
        manager->Section(i).Save();
    }
    CSaveJsonSection& json = manager->JsonSection();
    json.SetValue("xp", 1234);
    json.UploadHold = true;
    json.Save();
    manager->Update(16);
    // Runs after Update and up to SAVE_COUNT, so it covers the key-value section as well. A slot
    // still dirty here counts as not stored, and the first one found ends the step.
    for (int32_t i = 0; i < SAVE_COUNT; ++i) {
        if (manager->Slot(i).dirty) {
            std::fprintf(stderr, "%s was not stored\n", nameOf(i).c_str());
            return 1;
        }
    }
    return 0;
}

int read(const char* folder) {
    GameSaveSections sections;
    auto manager = startGame(folder, sections);
    int failures = 0;
    const std::string missing = contentsMissing(sections);
    if (!missing.empty()) {
        std::fprintf(stderr, "these sections did not come back:%s\n", missing.c_str());
        ++failures;
    }
    const CSaveJsonSection& json = manager->JsonSection();
    // ForceUpload was not set by the writer, so it has to come back false while UploadHold comes
    // back true.
    if (json.GetValue("xp") != Json::Value(1234) || !json.UploadHold || json.ForceUpload) {
        std::fprintf(stderr, "the key-value section did not come back\n");
        ++failures;
    }
    // The manager is destroyed before the folder is removed, so nothing its destructor does can
    // touch the folder afterwards. The folder goes even when a check failed, and an error in
    // removing it does not change the exit code.
    manager.reset();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: save_roundtrip write|read DIR\n");
        return 2;
    }
    // Must come before either step, because starting the game may already unpack device-bound
    // sections.
    SetSaveDeviceIdentity(kRoundTripDevice);
    if (std::strcmp(argv[1], "write") == 0) {
        return write(argv[2]);
    }
    if (std::strcmp(argv[1], "read") == 0) {
        return read(argv[2]);
    }
    // An unknown step ends with 2, like a wrong argument count, which sets misuse apart from a
    // failed step's 1.
    return 2;
}
