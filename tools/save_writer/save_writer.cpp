/*
 * Builds a game save folder from a JSON description in two steps. ParseSource checks the
 * description and fills a SaveSource; WriteSave then runs a CSaveManager on the Documents folder,
 * sets its sections from that source, has them stored and puts the device identity into Library.
 * Both answer false with error set on failure. The identity is in force for the manager's whole
 * life.
 */
#include "save_writer.h"

#include <json/value.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "game_save_sections.h"
#include "save_game.h"
#include "section_packing.h"

namespace save_writer {

namespace {

bool hexDigit(char c, uint8_t& out) {
    if (c >= '0' && c <= '9') {
        out = static_cast<uint8_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        out = static_cast<uint8_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        out = static_cast<uint8_t>(c - 'A' + 10);
    } else {
        return false;
    }
    return true;
}

// isInt64 comes before asInt64, which fails on a number too large for it. A whole number written
// as 5.0 passes, while null does not, so optional members are tested for null first.
bool intIn(const Json::Value& value, int64_t low, int64_t high) {
    return value.isIntegral() && value.isInt64() && value.asInt64() >= low &&
           value.asInt64() <= high;
}

bool writeBytes(const std::filesystem::path& path, const uint8_t* bytes, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    // fclose stands first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may fail only then.
    return std::fclose(file) == 0 && written;
}

}  // namespace

bool ParseSource(const std::string& text, SaveSource& source, std::string& error) {
    Json::Value root;
    if (!ParseSaveJson(text, root, false) || !root.isObject()) {
        error = "the description is no JSON object";
        return false;
    }
    const Json::Value& device = root["device"];
    if (!device.isString() || device.asString().size() != 32) {
        error = "\"device\" must be 32 hex digits";
        return false;
    }
    const std::string hex = device.asString();
    bool allZero = true;
    for (size_t i = 0; i < 16; ++i) {
        uint8_t high = 0;
        uint8_t low = 0;
        if (!hexDigit(hex[2 * i], high) || !hexDigit(hex[2 * i + 1], low)) {
            error = "\"device\" must be 32 hex digits";
            return false;
        }
        source.device[i] = static_cast<uint8_t>(high << 4 | low);
        allZero = allZero && source.device[i] == 0;
    }
    if (allZero) {
        // The client refuses an all-zero identity and would make its own.
        error = "\"device\" must not be all zeros";
        return false;
    }
    if (!intIn(root["time"], 1, INT32_MAX)) {
        error = "\"time\" must be seconds since 1970 within 32 bits";
        return false;
    }
    source.time = root["time"].asInt64();
    const Json::Value& language = root["profile"]["language"];
    if (!language.isNull() && !intIn(language, -1, 255)) {
        error = "\"profile\".\"language\" must be -1..255";
        return false;
    }
    source.language = language.isNull() ? -1 : language.asInt();
    const Json::Value& chapter = root["quest"]["chapter"];
    if (!chapter.isNull() && !intIn(chapter, 0, 1000)) {
        error = "\"quest\".\"chapter\" must be 0..1000";
        return false;
    }
    source.chapter = chapter.isNull() ? 0 : chapter.asInt();
    const Json::Value& values = root["values"];
    if (!values.isNull() && !values.isObject()) {
        error = "\"values\" must be an object";
        return false;
    }
    // Kept as text, which WriteSave parses again. Left-out values become an empty object, so the
    // defaults stand alone there.
    source.valuesJson = CompactSaveJson(values.isNull() ? Json::Value(Json::objectValue) : values);
    return true;
}

bool WriteSave(const SaveSource& source, const std::string& root, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path documents = fs::path(root) / "Documents";
    const fs::path library = fs::path(root) / "Library";
    std::error_code failed;
    // Whatever stands in Documents is removed first, so root must not point at a save worth
    // keeping. Library is kept.
    fs::remove_all(documents, failed);
    fs::create_directories(documents, failed);
    fs::create_directories(library, failed);
    if (failed) {
        error = "cannot make the folders under " + root + ": " + failed.message();
        return false;
    }
    Json::Value values;
    if (!ParseSaveJson(source.valuesJson, values, false) || !values.isObject()) {
        error = "the values are no JSON object";
        return false;
    }
    // Set before the manager is made and cleared after the block has destroyed it, so its
    // destructor still runs under this identity.
    SetSaveDeviceIdentity(source.device.data());
    bool stored = true;
    {
        auto manager = std::make_unique<CSaveManager>(documents.string());
        const int64_t time = source.time;
        manager->SetClock([time] { return time; });
        const GameSaveSections sections = InstallGameSections(*manager);
        manager->ReloadOwnFiles();
        manager->Update(0);
        manager->Update(0);
        manager->Update(16);
        manager->SetDecisionTaken(true);
        sections.profile->languageIndex = source.language;
        sections.quest->quests.chapter = source.chapter;
        // Covers the sections below SAVE_JSON; the JSON section is saved further down, once its
        // values are in.
        for (int32_t i = 0; i < SAVE_JSON; ++i) {
            manager->Section(i).Save();
        }
        CSaveJsonSection& json = manager->JsonSection();
        Json::Value document = CSaveJsonSection::DefaultDocument();
        for (const std::string& key : values.getMemberNames()) {
            // An object merges one level deep, so "_inventory" keeps the
            // goods a new game lists beside the ones given.
            if (values[key].isObject() && document[key].isObject()) {
                // A given '_inventory' of {"a": 1} sets only a, and its other defaults stay.
                // Anything deeper is replaced whole.
                for (const std::string& inner : values[key].getMemberNames()) {
                    document[key][inner] = values[key][inner];
                }
            } else {
                document[key] = values[key];
            }
        }
        for (const std::string& key : document.getMemberNames()) {
            // A '_ud' from the values ends here too: it gets into document but is not handed to
            // the section.
            if (key != "_ud") {
                json.SetValue(key, document[key]);
            }
        }
        json.Save();
        manager->Update(16);
        for (int32_t i = 0; i < SAVE_COUNT; ++i) {
            // Looked at only after the Update that follows the saves; a slot still dirty then
            // counts as not stored. With several, error names the last. A flag is set instead of
            // returning, so that the identity is cleared first.
            if (manager->Slot(i).dirty) {
                error = std::string("section ") + SaveIndexName(i) + " was not stored";
                stored = false;
            }
        }
    }
    ClearSaveDeviceIdentity();
    if (!stored) {
        return false;
    }
    // Comes last, so a save that was not stored gets no new identity file. The bytes are the ones
    // the manager worked under.
    if (!writeBytes(library / "NimbraDeviceIdentity.dat", source.device.data(),
                    source.device.size())) {
        error = "cannot write " + (library / "NimbraDeviceIdentity.dat").string();
        return false;
    }
    return true;
}

}  // namespace save_writer
