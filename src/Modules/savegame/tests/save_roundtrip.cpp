// Two steps of one round trip, each in a process of its own:
//   save_roundtrip write DIR   empties DIR and stores every section in it
//   save_roundtrip read DIR    starts afresh over DIR, checks every section
//                              and removes DIR
// The exit code is 0 when the step did what it should.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "blob_save_section.h"
#include "note_section.h"
#include "plain_save_sections.h"
#include "section_packing.h"

namespace {

constexpr uint8_t kRoundTripDevice[16] = {4, 4, 2, 2, 1, 1, 0, 0, 8, 8, 6, 6, 5, 5, 3, 3};

std::unique_ptr<CSaveManager> startGame(const char* folder) {
    auto manager = std::make_unique<CSaveManager>(folder);
    InstallNoteSections(*manager);
    manager->InstallSection(std::make_unique<CBlobSaveSection>(*manager));
    manager->InstallSection(std::make_unique<CFlagsSaveSection>(*manager));
    manager->InstallSection(std::make_unique<CCounterSaveSection>(*manager));
    manager->InstallSection(std::make_unique<CPositionSaveSection>(*manager));
    manager->InstallSection(std::make_unique<CSocialSaveSection>(*manager));
    manager->ReloadOwnFiles();
    manager->Update(0);
    manager->Update(0);
    manager->Update(16);
    return manager;
}

// Sections whose game contents are in place; the others are note sections.
bool hasContents(int32_t index) {
    return index == SAVE_BLOB || index >= SAVE_FLAGS;
}

template <typename Section>
Section& contents(CSaveManager& manager, int32_t index) {
    return static_cast<Section&>(manager.Section(index));
}

void fillContents(CSaveManager& manager) {
    contents<CBlobSaveSection>(manager, SAVE_BLOB).FindOrCreate(17).blob->WriteInt32(-170);
    contents<CFlagsSaveSection>(manager, SAVE_FLAGS).flags = {false, true, false, true};
    auto& counter = contents<CCounterSaveSection>(manager, SAVE_COUNTER);
    counter.flag = true;
    counter.value = 1313;
    auto& position = contents<CPositionSaveSection>(manager, SAVE_POSITION);
    position.x = 14.5f;
    position.y = -1.0f;
    position.z = 0.25f;
    auto& social = contents<CSocialSaveSection>(manager, SAVE_SOCIAL);
    social.listA = {"ann"};
    social.listB = {"bob", "cy"};
    social.counter = 15;
    for (int32_t i = 0; i < SAVE_JSON; ++i) {
        if (hasContents(i)) {
            manager.Section(i).Save();
        }
    }
}

bool contentsCameBack(CSaveManager& manager) {
    bool same = true;
    const auto* blob = contents<CBlobSaveSection>(manager, SAVE_BLOB).Find(17);
    same = same && blob != nullptr && blob->blob->Size() == 4 && blob->blob->ReadInt32() == -170;
    same = same && contents<CFlagsSaveSection>(manager, SAVE_FLAGS).flags ==
                       std::array<bool, 4>{false, true, false, true};
    const auto& counter = contents<CCounterSaveSection>(manager, SAVE_COUNTER);
    same = same && counter.flag && counter.value == 1313;
    const auto& position = contents<CPositionSaveSection>(manager, SAVE_POSITION);
    same = same && position.x == 14.5f && position.y == -1.0f && position.z == 0.25f;
    const auto& social = contents<CSocialSaveSection>(manager, SAVE_SOCIAL);
    same = same && social.listA == std::vector<std::string>{"ann"} &&
           social.listB == std::vector<std::string>{"bob", "cy"} && social.counter == 15;
    return same;
}

std::string nameOf(int32_t index) {
    return std::string("section ") + SaveIndexName(index);
}

int write(const char* folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!std::filesystem::create_directories(folder, error)) {
        std::fprintf(stderr, "cannot make %s\n", folder);
        return 1;
    }
    auto manager = startGame(folder);
    manager->SetDecisionTaken(true);
    fillContents(*manager);
    for (int32_t i = 0; i < SAVE_JSON; ++i) {
        if (hasContents(i)) {
            continue;
        }
        auto& section = static_cast<CNoteSection&>(manager->Section(i));
        section.count = 1000 + i;
        section.name = nameOf(i);
        section.Save();
    }
    CSaveJsonSection& json = manager->JsonSection();
    json.SetValue("xp", 1234);
    json.UploadHold = true;
    json.Save();
    manager->Update(16);
    for (int32_t i = 0; i < SAVE_COUNT; ++i) {
        if (manager->Slot(i).dirty) {
            std::fprintf(stderr, "%s was not stored\n", nameOf(i).c_str());
            return 1;
        }
    }
    return 0;
}

int read(const char* folder) {
    auto manager = startGame(folder);
    int failures = 0;
    if (!contentsCameBack(*manager)) {
        std::fprintf(stderr,
                     "the blob, flags, counter, position or social section did not come back\n");
        ++failures;
    }
    for (int32_t i = 0; i < SAVE_JSON; ++i) {
        if (hasContents(i)) {
            continue;
        }
        const auto& section = static_cast<CNoteSection&>(manager->Section(i));
        if (section.count != 1000 + i || section.name != nameOf(i)) {
            std::fprintf(stderr, "%s read back %d \"%s\"\n", nameOf(i).c_str(), section.count,
                         section.name.c_str());
            ++failures;
        }
    }
    const CSaveJsonSection& json = manager->JsonSection();
    if (json.GetValue("xp") != Json::Value(1234) || !json.UploadHold || json.ForceUpload) {
        std::fprintf(stderr, "the key-value section did not come back\n");
        ++failures;
    }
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
    SetSaveDeviceIdentity(kRoundTripDevice);
    if (std::strcmp(argv[1], "write") == 0) {
        return write(argv[2]);
    }
    if (std::strcmp(argv[1], "read") == 0) {
        return read(argv[2]);
    }
    return 2;
}
