// Test helpers for section streams: a section that stores whatever bytes a
// test gives it (at any index and version), the unpacked bytes of a slot,
// and a fixture whose manager holds the sections a test installs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "save_game.h"
#include "section_packing.h"

class CRawSection : public CSaveSection {
public:
    CRawSection(CSaveManager& manager, int32_t index, int32_t version,
                std::function<void(MemStream&)> write)
        : CSaveSection(manager, index, version, manager.Section(index).IsOwnFile(), false),
          mWrite(std::move(write)) {}
    void Save() override {
        if (BeginWrite(64)) {
            mWrite(*Stream());
            EndWrite();
        }
    }

private:
    std::function<void(MemStream&)> mWrite;
};

// Stores the stream `write` makes in the slot of `index` as `version` wrote
// it; the section installed there before is replaced.
inline void StoreRawStream(CSaveManager& manager, int32_t index, int32_t version,
                           std::function<void(MemStream&)> write) {
    auto raw = std::make_unique<CRawSection>(manager, index, version, std::move(write));
    CRawSection& section = *raw;
    manager.InstallSection(std::move(raw));
    section.Save();
}

inline void StoreRawBytes(CSaveManager& manager, int32_t index, int32_t version,
                          const std::vector<uint8_t>& bytes) {
    StoreRawStream(manager, index, version,
                   [&bytes](MemStream& out) { out.WriteBytes(bytes.data(), bytes.size()); });
}

// The raw bytes a slot holds (empty when it does not unpack).
inline std::vector<uint8_t> SlotBytes(CSaveManager& manager, int32_t index) {
    std::vector<uint8_t> bytes;
    UnpackSectionBytes(manager.Slot(index).text, false, bytes);
    return bytes;
}

// A manager over a folder below the working directory that nothing here
// reaches (the manager is never ticked), and the sections installed in it.
class SaveSectionTest : public ::testing::Test {
protected:
    explicit SaveSectionTest(const char* unusedFolder)
        : manager((std::filesystem::current_path() / unusedFolder).string()) {}

    template <typename Section>
    Section& install() {
        auto section = std::make_unique<Section>(manager);
        Section& installed = *section;
        manager.InstallSection(std::move(section));
        return installed;
    }

    CSaveManager manager;
};
