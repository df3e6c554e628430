/*
 * Writes small game records to a stream as bare values and reads them back. The records do not
 * store their own version, so the caller passes it to the loads that depend on it. The loads
 * gather values first and test the stream before changing the record, which lets a run of reads go
 * unchecked until its end. Where a stored count decides how much to read, it is held against the
 * bytes left before the loop starts.
 */
#include "save_records.h"

#include <cstring>

namespace {

// Bytes of one stored trophy: index, progress, three tier flags.
constexpr int32_t kStoredTrophyBytes = 4 + 4 + 3;

// The counts of int32 values of the older quest records: a fixed run, then
// one value more.
int32_t olderQuestValueCount(int32_t version) {
    // Versions 0, 1 and 2 give 8, 9 and 5 values; any other version gives -1, which Load refuses
    // before reading anything.
    switch (version) {
        case 0:
            return 8;
        case 1:
            return 8 + 1;
        case 2:
            return 4 + 1;
        default:
            return -1;
    }
}

}  // namespace

void SkillRecord::Save(MemStream& out) const {
    out.WriteInt32(counter);
}

bool SkillRecord::Load(MemStream& in) {
    const int32_t read = in.ReadInt32();
    if (in.Failed()) {
        return false;
    }
    counter = read;
    return true;
}

void TrophyRecord::Save(MemStream& out) const {
    out.WriteInt32(points);
    out.WriteInt32(kTrophyCount);
    for (int32_t i = 0; i < kTrophyCount; ++i) {
        const Trophy& trophy = trophies[static_cast<size_t>(i)];
        out.WriteInt32(i);
        out.WriteInt32(trophy.progress);
        for (bool tier : trophy.tiers) {
            out.WriteBool(tier);
        }
    }
}

bool TrophyRecord::Load(MemStream& in, int32_t version) {
    if (version != 0) {
        return false;
    }
    // The scratch copy starts from the current record, so a shorter stored table leaves the rest
    // as it was: with 50 entries, trophies 50 to 83 keep their present values.
    TrophyRecord read = *this;
    read.points = in.ReadInt32();
    const int32_t count = in.ReadInt32();
    if (in.Failed()) {
        return false;
    }
    if (count <= 0) {
        // The points just read are dropped, while the trophies keep their present values.
        points = 0;
        return true;
    }
    // Dividing the bytes left avoids a product that could overflow. At 11 bytes an entry, 84
    // entries need 924 bytes; with 923 left the division gives 83 and the load is refused.
    if (static_cast<uint64_t>(count) > in.Remaining() / kStoredTrophyBytes) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The stored index is read only to move past its four bytes.
        in.ReadInt32();
        Trophy trophy;
        trophy.progress = in.ReadInt32();
        for (bool& tier : trophy.tiers) {
            tier = in.ReadBool();
        }
        // A table of a later build may list more trophies than this one has.
        if (i < kTrophyCount) {
            read.trophies[static_cast<size_t>(i)] = trophy;
        }
    }
    if (in.Failed()) {
        return false;
    }
    *this = read;
    return true;
}

// The match is exact in case: "MUSIC" gives 1 and "Music" gives -1. The fifth volume has no name
// here and cannot be reached through this lookup.
int32_t SoundVolumes::GroupIndex(const char* group) {
    static constexpr const char* kGroups[] = {"SFX", "MUSIC", "VO", "master"};
    if (group == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < 4; ++i) {
        if (std::strcmp(group, kGroups[i]) == 0) {
            return i;
        }
    }
    return -1;
}

void SoundVolumes::Save(MemStream& out) const {
    for (float volume : volumes) {
        out.WriteFloat(volume);
    }
}

bool SoundVolumes::Load(MemStream& in) {
    std::array<float, kGroupCount> read{};
    for (float& volume : read) {
        volume = in.ReadFloat();
    }
    if (in.Failed()) {
        return false;
    }
    volumes = read;
    return true;
}

// Writes only the two counters; olderForm does not go into the stream.
void QuestRecord::Save(MemStream& out) const {
    out.WriteInt32(chapter);
    out.WriteInt32(storyFinished);
}

bool QuestRecord::Load(MemStream& in, int32_t version) {
    // Starting from an empty record means an older version leaves both counters at 0, so
    // HasChapter answers false until something sets the chapter.
    QuestRecord read;
    if (version == kVersion) {
        read.chapter = in.ReadInt32();
        read.storyFinished = in.ReadInt32();
    } else {
        const int32_t count = olderQuestValueCount(version);
        if (count < 0) {
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            read.olderForm.push_back(in.ReadInt32());
        }
    }
    if (in.Failed()) {
        return false;
    }
    *this = std::move(read);
    return true;
}

void TutorialRecord::Save(MemStream& out) const {
    out.WriteInt32(bits);
}

bool TutorialRecord::Load(MemStream& in, int32_t version, bool hasChapter) {
    // Success is answered without reading anything, so the stream position does not move in this
    // case.
    if (version != 0 || !hasChapter) {
        bits = 0;
        return true;
    }
    const int32_t read = in.ReadInt32();
    if (in.Failed()) {
        return false;
    }
    bits = read;
    return true;
}

void FogMapRecord::Save(MemStream& out) const {
    out.WriteInt32(static_cast<int32_t>(cells.size()));
    for (int32_t cell : cells) {
        out.WriteInt32(cell);
    }
}

bool FogMapRecord::Load(MemStream& in, int32_t version) {
    if (version != 0) {
        return false;
    }
    const int32_t count = in.ReadInt32();
    // The count is checked before the list grows to it.
    if (in.Failed() || count < 0 || static_cast<uint64_t>(count) > in.Remaining() / 4) {
        return false;
    }
    // The check above guarantees four bytes for each cell, so the loop needs no failure test after
    // it. A count of 3 needs 12 bytes, and a count of 0 gives an empty list.
    std::vector<int32_t> read(static_cast<size_t>(count));
    for (int32_t& cell : read) {
        cell = in.ReadInt32();
    }
    cells = std::move(read);
    return true;
}
