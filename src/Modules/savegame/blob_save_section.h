#pragma once

// Section 4: persistent states of game objects, one byte blob per object id.

#include <cstdint>
#include <map>
#include <memory>

#include "mem_stream.h"
#include "save_game.h"

class CBlobSaveSection : public CSaveSection {
public:
    struct Entry {
        int32_t id = 0;
        std::shared_ptr<MemStream> blob;
    };

    explicit CBlobSaveSection(CSaveManager& manager);

    void Reset() override { mEntries.clear(); }
    void Save() override;
    void Load() override;
    void Clear() override { mEntries.clear(); }

    // The object's entry, created (with an empty blob) when absent.
    Entry& FindOrCreate(int32_t id);
    // Null when the object has no entry.
    const Entry* Find(int32_t id) const;
    const std::map<int32_t, Entry>& Entries() const { return mEntries; }

private:
    std::map<int32_t, Entry> mEntries;
};
