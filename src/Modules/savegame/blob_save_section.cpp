/*
 * Keeps one byte blob per object id and stores them as a count followed by each entry's id, length
 * and bytes. Load puts what it reads back through FindOrCreate, the same path that makes new
 * entries.
 */
#include "blob_save_section.h"

#include <vector>

namespace {
constexpr int32_t kBlobSectionVersion = 0;
constexpr int32_t kBlobSaveCapacity = 1024;
constexpr int32_t kNewBlobCapacity = 8;
}  // namespace

CBlobSaveSection::CBlobSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_BLOB, kBlobSectionVersion, manager.Section(SAVE_BLOB).IsOwnFile(),
                   false) {}

CBlobSaveSection::Entry& CBlobSaveSection::FindOrCreate(int32_t id) {
    Entry& entry = mEntries[id];
    // operator[] has just inserted an empty slot if the id was absent, so a null blob marks an
    // entry still to be set up.
    if (!entry.blob) {
        entry.id = id;
        entry.blob = std::make_shared<MemStream>(kNewBlobCapacity);
    }
    return entry;
}

const CBlobSaveSection::Entry* CBlobSaveSection::Find(int32_t id) const {
    // Unlike operator[], find inserts nothing, so a lookup adds no entry to the next save.
    auto found = mEntries.find(id);
    return found == mEntries.end() ? nullptr : &found->second;
}

void CBlobSaveSection::Save() {
    if (!BeginWrite(kBlobSaveCapacity)) {
        return;
    }
    MemStream& out = *Stream();
    out.WriteInt32(static_cast<int32_t>(mEntries.size()));
    for (auto& [id, entry] : mEntries) {
        out.WriteInt32(id);
        // An entry without bytes is still written, as id and 0, to match the count; Load then
        // skips it.
        const int32_t size = entry.blob ? static_cast<int32_t>(entry.blob->Size()) : 0;
        out.WriteInt32(size);
        if (size > 0) {
            out.WriteBytes(entry.blob->Data(), static_cast<uint64_t>(size));
            entry.blob->Seek(0);
        }
    }
    EndWrite();
}

void CBlobSaveSection::Load() {
    if (BeginRead() && LoadedVersion() == 0) {
        MemStream& in = *Stream();
        const int32_t count = in.ReadInt32();
        // Every entry takes at least its id and its length: a count beyond
        // what is left is damage, not a reason to loop on.
        if (count >= 0 && static_cast<uint64_t>(count) <= in.Remaining() / 8) {
            // With 20 bytes left, 20 / 8 allows a count of 2 at most.
            for (int32_t i = 0; i < count && !in.Failed(); ++i) {
                const int32_t id = in.ReadInt32();
                const int32_t size = in.ReadInt32();
                // Checked before the vector is allocated, so a damaged length cannot demand a huge
                // buffer. Entries already read stay.
                if (in.Failed() || (size > 0 && static_cast<uint64_t>(size) > in.Remaining())) {
                    break;
                }
                if (size <= 0) {
                    continue;
                }
                std::vector<uint8_t> bytes(static_cast<size_t>(size));
                in.ReadBytes(bytes.data(), bytes.size());
                MemStream& blob = *FindOrCreate(id).blob;
                blob.WriteBytes(bytes.data(), bytes.size());
                blob.Seek(0);
            }
        }
    }
    // Reached on every path, even when BeginRead fails or the data is damaged.
    EndLoad();
}
