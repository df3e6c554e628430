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

#include "note_section.h"
#include "section_packing.h"

namespace {

constexpr uint8_t kRoundTripDevice[16] = {4, 4, 2, 2, 1, 1, 0, 0, 8, 8, 6, 6, 5, 5, 3, 3};

std::unique_ptr<CSaveManager> startGame(const char* folder) {
    auto manager = std::make_unique<CSaveManager>(folder);
    InstallNoteSections(*manager);
    manager->ReloadOwnFiles();
    manager->Update(0);
    manager->Update(0);
    manager->Update(16);
    return manager;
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
    for (int32_t i = 0; i < SAVE_JSON; ++i) {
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
    for (int32_t i = 0; i < SAVE_JSON; ++i) {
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
