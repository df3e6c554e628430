/*
 * Moves small groups of fields to and from the save slots through the BeginWrite/EndWrite and
 * BeginRead/EndLoad pairs of CSaveSection. The stream carries no field tags, so each Load has to
 * read in the order its Save wrote, and the version tells which later fields are present. Unless a
 * save is under way, BeginRead calls Reset before anything is read, so what a load does not fill
 * stays as Reset left it. EndLoad runs even when BeginRead fails, because the loading flag may
 * already be raised.
 */
#include "plain_save_sections.h"

namespace {

// Asks the section the manager holds now, so a section about to replace it is stored in the same
// place. The manager must already have a section at this index.
bool ownFileOf(CSaveManager& manager, int32_t index) {
    return manager.Section(index).IsOwnFile();
}

void writeNames(MemStream& out, const std::vector<std::string>& names) {
    out.WriteInt32(static_cast<int32_t>(names.size()));
    for (const std::string& name : names) {
        out.WriteString(name);
    }
}

// Every name takes at least its length word, so a count beyond a quarter of
// the bytes left is damage; false then, with `names` holding what was read.
bool readNames(MemStream& in, std::vector<std::string>& names) {
    names.clear();
    const int32_t count = in.ReadInt32();
    // With 8 bytes left a count of 2 passes and 3 is refused, before any name is read.
    if (in.Failed() || count < 0 || static_cast<uint64_t>(count) > in.Remaining() / 4) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::string name = in.ReadLengthString();
        if (in.Failed()) {
            return false;
        }
        names.push_back(std::move(name));
    }
    return true;
}

}  // namespace

CFlagsSaveSection::CFlagsSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_FLAGS, 1, ownFileOf(manager, SAVE_FLAGS), false) {}

void CFlagsSaveSection::Save() {
    if (!BeginWrite(16)) {
        return;
    }
    // Version 0 stored three flags; a forced older version writes its form.
    const size_t stored = Version() >= 1 ? flags.size() : 3;
    for (size_t i = 0; i < stored; ++i) {
        Stream()->WriteBool(flags[i]);
    }
    EndWrite();
}

void CFlagsSaveSection::Load() {
    if (BeginRead() && LoadedVersion() >= 0) {
        MemStream& in = *Stream();
        flags[0] = in.ReadBool();
        flags[1] = in.ReadBool();
        flags[2] = in.ReadBool();
        // A version 0 stream ends after three flags, so the fourth keeps the false that Reset gave
        // it.
        if (LoadedVersion() >= 1) {
            flags[3] = in.ReadBool();
        }
    }
    EndLoad();
}

CCounterSaveSection::CCounterSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_COUNTER, 0, ownFileOf(manager, SAVE_COUNTER), false) {}

void CCounterSaveSection::Save() {
    if (!BeginWrite(16)) {
        return;
    }
    Stream()->WriteBool(flag);
    Stream()->WriteInt32(value);
    EndWrite();
}

void CCounterSaveSection::Load() {
    // A stream of another version is left unread. Reset does nothing in this section, so both
    // fields then keep what they held.
    if (BeginRead() && LoadedVersion() == 0) {
        const bool readFlag = Stream()->ReadBool();
        const int32_t readValue = Stream()->ReadInt32();
        // The fields survive a load that brings nothing whole.
        if (!Stream()->Failed()) {
            flag = readFlag;
            value = readValue;
        }
    }
    EndLoad();
}

CPositionSaveSection::CPositionSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_POSITION, 0, ownFileOf(manager, SAVE_POSITION), false) {}

void CPositionSaveSection::Reset() {
    x = kDefaultX;
    y = kDefaultY;
    z = kDefaultZ;
}

void CPositionSaveSection::Save() {
    if (!BeginWrite(16)) {
        return;
    }
    Stream()->WriteFloat(x);
    Stream()->WriteFloat(y);
    Stream()->WriteFloat(z);
    EndWrite();
}

void CPositionSaveSection::Load() {
    if (BeginRead()) {
        MemStream& in = *Stream();
        // All three are read before one is taken, so the position cannot mix stored and default
        // coordinates.
        const float readX = in.ReadFloat();
        const float readY = in.ReadFloat();
        const float readZ = in.ReadFloat();
        // A cut stream would put the hero at a made-up place: keep the default.
        if (!in.Failed()) {
            x = readX;
            y = readY;
            z = readZ;
        }
    }
    EndLoad();
}

CSocialSaveSection::CSocialSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_SOCIAL, 1, ownFileOf(manager, SAVE_SOCIAL), false) {}

void CSocialSaveSection::Reset() {
    listA.clear();
    listB.clear();
    counter = 0;
}

void CSocialSaveSection::Save() {
    if (!BeginWrite(256)) {
        return;
    }
    writeNames(*Stream(), listA);
    if (Version() >= 1) {
        writeNames(*Stream(), listB);
        Stream()->WriteInt32(counter);
    }
    EndWrite();
}

void CSocialSaveSection::Load() {
    if (BeginRead()) {
        MemStream& in = *Stream();
        // The chain stops at the first part that is missing or broken: a version 0 stream fills
        // list A alone, and a damaged list A leaves list B and the counter at their Reset values.
        if (readNames(in, listA) && LoadedVersion() >= 1 && readNames(in, listB)) {
            counter = in.ReadInt32();
        }
    }
    EndLoad();
}
