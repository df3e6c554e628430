/*
 * Owns the settings tables in an ordered map and answers reads through a flat hash index of raw
 * pointers into it. Loading, adopting, unloading and profile flattening change the map and then
 * rebuild the index, which a lookup relies on. A read goes from table to group to typed value, and
 * a miss at any step answers false. The free functions at the end read through the published
 * instance and turn a miss into a default and a single warning.
 */
#include "settings_manager.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "settings_ranges.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"

namespace {

// Not owned: the constructor sets it and the destructor clears it, so readers must expect null
// outside that span.
CSettingsManager* gInstance = nullptr;

}  // namespace

// Each name is also the file's base name. The order here is the order LoadAllTables follows.
const char* const CSettingsManager::kGameTables[17] = {
    "DeviceProfile",      "MCSettings",
    "EnemyForm",          "BossBrimlar",
    "BossParams",         "BossTempletData",
    "QuestLevelFiles",    "QuestConfig",
    "LevelSettings",      "PhyIters",
    "EconomySettings",    "MCCombatSettings",
    "RandomQuestConfig",  "TransportMissionServerAndClientID",
    "SoundSettings",      "CutSceneConfig",
    "CameraGlobalSetting"};

// The manager constructed last is the one published, even while an earlier one still lives.
CSettingsManager::CSettingsManager(vertix::io::CFileSystem* fileSystem) : mFileSystem(fileSystem) {
    gInstance = this;
}

CSettingsManager::~CSettingsManager() {
    // The index holds raw pointers into the tables, so it is emptied before they are destroyed.
    mTableIndex.clear();
    mTables.clear();
    // A later manager may have published itself since; its pointer must survive this one's end.
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

CSettingsManager* CSettingsManager::GetInstance() {
    return gInstance;
}

// Affects later loads only; tables already read stay as they are.
void CSettingsManager::SetFileSystem(vertix::io::CFileSystem* fileSystem) {
    mFileSystem = fileSystem;
}

void CSettingsManager::LoadTable(const char* name, bool reload) {
    if (name == nullptr) {
        return;
    }
    const FixedString128 tableName(name);
    if (mTables.count(tableName) != 0) {
        if (!reload) {
            return;
        }
        // Destroys the old table before the file is looked for, so pointers got earlier from
        // FindTable or FindBlock dangle after a reload.
        UnloadTable(name);
    }
    if (!mFileSystem) {
        return;
    }
    vertix::Ref<vertix::io::IReadFile> file =
        mFileSystem->createAndOpenFile((std::string(name) + ".xml").c_str());
    if (!file) {
        return;
    }
    auto table = std::make_unique<CParamGroupSet>();
    // Every number of the table is held to its range as it is read.
    table->LoadFromXml(file.get());
    // Reached only once the file has opened, so a missing file leaves no entry and lookups of the
    // name answer null.
    mTables[tableName] = std::move(table);
    reindexTables();
}

void CSettingsManager::UnloadTable(const char* name) {
    if (name != nullptr) {
        // Erasing a name that is not loaded changes nothing.
        mTables.erase(FixedString128(name));
        reindexTables();
    }
}

// A null table is ignored and leaves the one already installed in place; otherwise the replaced
// table is destroyed here.
void CSettingsManager::AdoptTable(const char* name, std::unique_ptr<CParamGroupSet> table) {
    if (name != nullptr && table) {
        mTables[FixedString128(name)] = std::move(table);
        reindexTables();
    }
}

void CSettingsManager::LoadAllTables() {
    for (const char* name : kGameTables) {
        LoadTable(name, true);
    }
}

void CSettingsManager::ApplyProfile(const char* table, const char* profile, const char* target) {
    if (table == nullptr || target == nullptr) {
        return;
    }
    // Makes the entry when the table was never loaded, so an empty table stays registered even if
    // no profile is found below.
    std::unique_ptr<CParamGroupSet>& entry = mTables[FixedString128(table)];
    if (!entry) {
        entry = std::make_unique<CParamGroupSet>();
    }
    // Must follow the filling of the entry: the index takes a null table pointer for a free slot.
    reindexTables();
    CParamGroupSet& set = *entry;
    const CParamBlock* start = profile != nullptr ? set.FindGroup(profile) : nullptr;
    if (start == nullptr) {
        start = set.FindGroup("ios_high");
    }
    if (start == nullptr) {
        return;
    }
    static const FixedString128 kInherit("Inherit");
    // The target is made before the chain is walked; a std::map keeps the
    // addresses of the other groups while it grows.
    CParamBlock& targetBlock = set.GetOrCreateGroup(target);
    // Runs from the chosen profile towards its most distant ancestor.
    std::vector<const CParamBlock*> chain{start};
    std::set<std::string> seen;
    while (true) {
        // A repeated parent name ends the walk, which stops cycles. With A inheriting B and B
        // inheriting A, the chain becomes A, B, A, and the second "B" breaks the loop.
        std::string parent;
        // Only a text names a parent: an "Inherit" of another kind ends the chain.
        if (!chain.back()->GetString(kInherit, parent) || !seen.insert(parent).second) {
            break;
        }
        // An unknown parent only cuts the chain short; the levels found so far are still merged.
        const CParamBlock* next = set.FindGroup(parent);
        if (next == nullptr) {
            break;
        }
        chain.push_back(next);
    }
    // Merges the most distant ancestor first and the chosen profile last: for "high" inheriting
    // "base", "base" goes in before "high".
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        // The target can itself be a link of the chain, and must not be merged into itself.
        if (*level != &targetBlock) {
            targetBlock.Merge(**level);
        }
    }
}

namespace {

// The mask must be a power of two less one. The shift brings down the upper half of the product,
// and the mask keeps its low bits as the slot.
size_t TableSlotOf(const FixedString128& name, size_t mask) {
    return static_cast<size_t>(((name.First() ^ (name.Second() << 1)) * 0x9E3779B97F4A7C15ull) >>
                               32) &
           mask;
}

}  // namespace

// Rebuilds from nothing, since emptying a single slot could cut the probe path to a name stored
// beyond it.
void CSettingsManager::reindexTables() {
    // The size stays a power of two for the mask: 8 tables fit in 32 slots, 9 need 64, and 17 need
    // 128, as 17 * 4 is 68.
    size_t size = 32;
    while (size < mTables.size() * 4) {
        size *= 2;
    }
    mTableIndex.assign(size, TableSlot{});
    const size_t mask = size - 1;
    for (const auto& [name, table] : mTables) {
        size_t slot = TableSlotOf(name, mask);
        // Linear probing, wrapping at the end; the spare slots guarantee that a free one is found.
        while (mTableIndex[slot].table != nullptr) {
            slot = (slot + 1) & mask;
        }
        mTableIndex[slot] = {name, table.get()};
    }
}

const CParamGroupSet* CSettingsManager::FindTable(const FixedString128& table) const {
    // Nothing has been indexed yet, and a mask taken from size 0 would wrap round.
    if (mTableIndex.empty()) {
        return nullptr;
    }
    const size_t mask = mTableIndex.size() - 1;
    for (size_t slot = TableSlotOf(table, mask);; slot = (slot + 1) & mask) {
        const TableSlot& at = mTableIndex[slot];
        // A free slot proves the name absent and its null pointer is the answer, so one return
        // serves both outcomes. The index always keeps free slots, which is what ends this loop.
        if (at.table == nullptr || at.name == table) {
            return at.table;
        }
    }
}

CParamGroupSet* CSettingsManager::FindTable(const FixedString128& table) {
    // as_const selects the const overload; without it this function would call itself for ever.
    return const_cast<CParamGroupSet*>(std::as_const(*this).FindTable(table));
}

// The block belongs to its table, so the pointer lasts no longer than that table does.
const CParamBlock* CSettingsManager::FindBlock(const char* group,
                                               const FixedString128& table) const {
    const CParamGroupSet* set = FindTable(table);
    return set != nullptr && group != nullptr ? set->FindGroup(group) : nullptr;
}

// When the table or group is missing, `value` is left untouched; the device readers below count on
// this to keep their fallback.
bool CSettingsManager::GetInt(const char* group, const FixedString128& key, int32_t& value,
                              const FixedString128& table) const {
    const CParamBlock* block = FindBlock(group, table);
    return block != nullptr && block->GetInt(key, value);
}

bool CSettingsManager::GetFloat(const char* group, const FixedString128& key, float& value,
                                const FixedString128& table) const {
    const CParamBlock* block = FindBlock(group, table);
    return block != nullptr && block->GetFloat(key, value);
}

bool CSettingsManager::GetBool(const char* group, const FixedString128& key, bool& value,
                               const FixedString128& table) const {
    const CParamBlock* block = FindBlock(group, table);
    return block != nullptr && block->GetBool(key, value);
}

bool CSettingsManager::GetString(const char* group, const FixedString128& key, std::string& value,
                                 const FixedString128& table) const {
    const CParamBlock* block = FindBlock(group, table);
    return block != nullptr && block->GetString(key, value);
}

namespace {

// Built on first use and kept, so that device reads do not hash the table's name again each time.
const FixedString128& DeviceProfileTable() {
    static const FixedString128 name("DeviceProfile");
    return name;
}

const char* DeviceGroup() {
    static const std::string name("Device");
    return name.c_str();
}

}  // namespace

// `table` and `group` must not be null, as both are read as C strings. The names warned about are
// never forgotten, so reloading a table does not bring a warning back.
void WarnMissingKeyOnce(const char* table, const char* group, const FixedString128& key) {
    static std::mutex mutex;
    static std::set<std::string> warned;
    std::lock_guard<std::mutex> lock(mutex);
    // Readers ask again every frame for a key a table lacks: the name is
    // built in one kept buffer, and the set copies it only the first time.
    static std::string id;
    // The line breaks keep the parts apart: "ab" with "c" and "a" with "bc" give different ids.
    // The buffer is shared by all callers, so it is touched only under the lock.
    id.assign(table).append(1, '\n').append(group).append(1, '\n').append(key.c_str());
    if (warned.insert(id).second) {
        vertix::logf(vertix::ELL_WARNING,
                     "settings: %s group %s has no \"%s\"; the default is used", table, group,
                     key.c_str());
    }
}

namespace {

// A key the device profile lacks is named once, as a warning: the caller's
// default is then in force for the rest of the run. Readers on loading
// threads may ask too, hence the lock.
void WarnMissingOnce(const FixedString128& key) {
    WarnMissingKeyOnce("DeviceProfile", "Device", key);
}

// `value` comes in holding the caller's fallback, and `get` picks the typed getter.
template <typename T>
void ReadDeviceValue(const FixedString128& key, T& value,
                     bool (CSettingsManager::*get)(const char*, const FixedString128&, T&,
                                                   const FixedString128&) const) {
    CSettingsManager* manager = CSettingsManager::GetInstance();
    // Without a manager the fallback applies silently, with no warning.
    if (manager != nullptr && !(manager->*get)(DeviceGroup(), key, value, DeviceProfileTable())) {
        WarnMissingOnce(key);
    }
}

}  // namespace

int32_t GetDeviceProfileInt(const FixedString128& key, int32_t fallback) {
    int32_t value = fallback;
    ReadDeviceValue(key, value, &CSettingsManager::GetInt);
    return value;
}

float GetDeviceProfileFloat(const FixedString128& key, float fallback) {
    float value = fallback;
    ReadDeviceValue(key, value, &CSettingsManager::GetFloat);
    return value;
}

bool GetDeviceProfileBool(const FixedString128& key, bool fallback) {
    bool value = fallback;
    ReadDeviceValue(key, value, &CSettingsManager::GetBool);
    return value;
}

std::string GetDeviceProfileString(const FixedString128& key, const std::string& fallback) {
    std::string value = fallback;
    ReadDeviceValue(key, value, &CSettingsManager::GetString);
    return value;
}

namespace {

// Unlike the device readers, this also warns when no manager exists. It builds the key and table
// names anew at each call.
template <typename T>
T RequiredSetting(const char* table, const char* group, const char* key,
                  bool (CSettingsManager::*get)(const char*, const FixedString128&, T&,
                                                const FixedString128&) const) {
    T value{};
    const CSettingsManager* manager = CSettingsManager::GetInstance();
    if (manager == nullptr ||
        !(manager->*get)(group, FixedString128(key), value, FixedString128(table))) {
        WarnMissingKeyOnce(table, group, FixedString128(key));
        // A fresh zero value rather than `value`, so the result does not depend on what a failed
        // getter left there.
        return T{};
    }
    return value;
}

}  // namespace

int32_t RequiredSettingInt(const char* table, const char* group, const char* key) {
    return RequiredSetting<int32_t>(table, group, key, &CSettingsManager::GetInt);
}

float RequiredSettingFloat(const char* table, const char* group, const char* key) {
    return RequiredSetting<float>(table, group, key, &CSettingsManager::GetFloat);
}

std::string RequiredSettingString(const char* table, const char* group, const char* key) {
    return RequiredSetting<std::string>(table, group, key, &CSettingsManager::GetString);
}

// A missing flag reads as false.
bool RequiredSettingBool(const char* table, const char* group, const char* key) {
    return RequiredSetting<bool>(table, group, key, &CSettingsManager::GetBool);
}
