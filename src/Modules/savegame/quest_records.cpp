// The per-quest records of the save game. Each quest's progress is one small
// file beside the section files, packed and masked as a section's document
// is, so that one quest's write never touches another quest's bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "save_game.h"
#include "section_packing.h"

// A name of 1 to 128 bytes passes when it holds only ASCII letters, digits and underscores, so
// "../x" is refused for its dots and slash. The ranges are spelled out, which makes the answer
// independent of the locale. WipeQuestRecords applies the same test to the names it finds on disk.
bool CSaveManager::IsQuestRecordName(const std::string& quest) {
    // The name becomes part of a path: anything that could leave the folder
    // or change what the file system makes of it is refused.
    if (quest.empty() || quest.size() > 128) {
        return false;
    }
    for (const char c : quest) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_') {
            return false;
        }
    }
    return true;
}

// The "q_" prefix keeps quest files apart from section files. WipeQuestRecords looks for it, so
// the two have to change together.
std::string CSaveManager::QuestRecordPath(const std::string& quest) const {
    return SaveFilePath(mSaveFolder, "q_" + quest);
}

// Has to come before StoreQuest and LoadQuestRecord, which ignore a quest that is not open. Only a
// refused name gives false: a missing or damaged file still leaves a record in memory, without
// stored progress, for the quest to fill.
bool CSaveManager::OpenQuestRecord(const std::string& quest) {
    if (!IsQuestRecordName(quest)) {
        std::fprintf(stderr, "[save] refused quest record name \"%s\"\n", quest.c_str());
        return false;
    }
    // The record in memory may be newer than its file, so an open quest is not read again.
    if (mQuestRecords.count(quest) != 0) {
        return true;
    }
    QuestSaveRecord record;
    const std::string path = QuestRecordPath(quest);
    std::string text;
    if (ReadSaveFile(path, text)) {
        Json::Value document;
        std::vector<uint8_t> bytes;
        // The object test has to come before the lookups, because JsonCpp does not accept a lookup
        // by name on an array or a number. A missing member comes back as null and fails its type
        // test.
        const bool read =
            ParseSaveJson(text, document, false) && document.isObject() && document["v"].isInt() &&
            document["b"].isString() &&
            UnpackSectionBytes(document["b"].asString(), false, bytes, kMaxSectionBytes) == 0;
        if (read) {
            record.bytes = std::move(bytes);
            record.skip = 0;
        } else {
            // The next store replaces the file: the damaged copy is kept aside
            // first, as for the sections.
            std::error_code error;
            const std::string aside =
                mSaveFolder + "/ud_q_" + quest + "." + std::to_string(Now()) + ".damaged";
            std::filesystem::copy_file(path, aside, std::filesystem::copy_options::skip_existing,
                                       error);
            std::fprintf(stderr, "[save] damaged quest record %s%s\n", path.c_str(),
                         error ? " (no copy kept)" : "");
        }
    }
    mQuestRecords.emplace(quest, std::move(record));
    return true;
}

bool CSaveManager::HasQuestRecord(const std::string& quest) const {
    return mQuestRecords.count(quest) != 0;
}

// Replaces the progress in memory only. The dirty flag makes the next WriteQuestRecords put it on
// disk, which Update calls each frame once the sections are loaded.
void CSaveManager::StoreQuest(const std::string& quest, const ISavedQuest& saved) {
    const auto found = mQuestRecords.find(quest);
    if (found == mQuestRecords.end()) {
        return;
    }
    MemStream stream(static_cast<uint64_t>(kQuestRecordCapacity));
    saved.Save(stream);
    QuestSaveRecord& record = found->second;
    record.bytes.assign(stream.Data(), stream.Data() + stream.Size());
    record.skip = 0;
    record.dirty = true;
}

// An open quest without stored progress gets a Load on an empty stream, so the quest has to cope
// with no bytes.
void CSaveManager::LoadQuestRecord(const std::string& quest, ISavedQuest& saved) {
    const auto found = mQuestRecords.find(quest);
    if (found == mQuestRecords.end()) {
        return;
    }
    // The stream lives only for the read; the record keeps its bytes, so a
    // quest that restarts again reads the same progress.
    MemStream stream(found->second.bytes);
    saved.Load(stream, found->second.skip);
}

void CSaveManager::ClearQuestRecords() {
    // Progress stored since the last write exists only in memory, so it is written before the
    // records are dropped.
    WriteQuestRecords();
    mQuestRecords.clear();
}

void CSaveManager::WipeQuestRecords() {
    // Dropped without writing: a dirty record left here would bring its file back at the next
    // WriteQuestRecords.
    mQuestRecords.clear();
    std::error_code error;
    std::filesystem::directory_iterator entries(mSaveFolder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        // The 9 is the prefix "ud_q_" (5) plus ".sav" (4). "ud_q_intro.sav" has 14 characters, so
        // the 5 from position 5 give "intro". Copies ending in ".damaged" do not match and stay.
        const bool questFile = name.size() > 9 && name.compare(0, 5, "ud_q_") == 0 &&
                               name.compare(name.size() - 4, 4, ".sav") == 0 &&
                               IsQuestRecordName(name.substr(5, name.size() - 9));
        std::error_code removeError;
        // remove also gives false, without an error, for a file that is already gone; only a real
        // failure is reported.
        if (questFile && !std::filesystem::remove(entries->path(), removeError) && removeError) {
            std::fprintf(stderr, "[save] cannot remove quest record %s: %s\n", name.c_str(),
                         removeError.message().c_str());
        }
    }
}

void CSaveManager::WriteQuestRecords() {
    for (auto& [quest, record] : mQuestRecords) {
        // A failed write leaves the record dirty, so the next call tries it again.
        if (record.dirty && writeQuestRecord(quest, record)) {
            record.dirty = false;
        }
    }
}

bool CSaveManager::writeQuestRecord(const std::string& quest, QuestSaveRecord& record) {
    std::string packed;
    // The size is tested before it is narrowed to 32 bits, where a larger one would turn into a
    // wrong length.
    if (record.bytes.size() > static_cast<size_t>(INT32_MAX) ||
        !PackSectionBytes(record.bytes.data(), static_cast<int32_t>(record.bytes.size()), false,
                          packed, Now())) {
        std::fprintf(stderr, "[save] cannot pack quest record %s\n", quest.c_str());
        return false;
    }
    Json::Value document(Json::objectValue);
    document["v"] = kQuestRecordVersion;
    document["b"] = packed;
    document["t"] = CSaveSection::FormatDocumentTime(Now());
    std::string error;
    errno = 0;
    if (!WriteSaveFile(QuestRecordPath(quest), CompactSaveJson(document), &error)) {
        // errno is copied at once, since building the strings below may change it.
        const int cause = errno;
        NoteStoreFailed("quest record " + quest, error, cause == ENOSPC || cause == EDQUOT);
        return false;
    }
    NoteStored("quest record " + quest);
    return true;
}
