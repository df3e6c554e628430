// A test section with one field behind a version gate (version 1 added the
// name), standing in for the game's section contents.
#pragma once

#include <string>

#include "save_game.h"

class CNoteSection : public CSaveSection {
public:
    CNoteSection(CSaveManager& manager, int32_t index, bool ownFile)
        : CSaveSection(manager, index, 1, ownFile, false) {}
    void Reset() override {
        count = -1;
        name = "default";
    }
    void Clear() override { Reset(); }
    void Save() override {
        if (!BeginWrite(64)) {
            return;
        }
        Stream()->WriteInt32(count);
        if (Version() >= 1) {
            Stream()->WriteString(name);
        }
        EndWrite();
    }
    void Load() override {
        if (BeginRead()) {
            count = Stream()->ReadInt32();
            if (LoadedVersion() >= 1) {
                name = Stream()->ReadLengthString();
            }
        }
        EndLoad();
    }
    int32_t count = -1;
    std::string name = "default";
};

// Puts a note section at every index below the key-value section, with the
// storage kind the manager gives that index.
inline void InstallNoteSections(CSaveManager& manager) {
    for (int32_t i = 0; i < SAVE_JSON; ++i) {
        const bool ownFile = manager.Section(i).IsOwnFile();
        manager.InstallSection(std::make_unique<CNoteSection>(manager, i, ownFile));
    }
}
