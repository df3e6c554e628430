// The game's settings tables: every tuning value is read by (table, group,
// key) with the caller's own default, which stays in force when the table
// lacks the value. Tables are XML files named after the table, read once at
// start-up through the engine file system; the device's profile is then
// flattened into the group "Device" of "DeviceProfile".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixed_string128.h"
#include "param_group_set.h"
#include "vertix/ref_counted.h"

namespace vertix::io {
class CFileSystem;
}

class CSettingsManager {
public:
    // Publishes the instance. Tables are opened through `fileSystem` (may be
    // null: no table loads until one is set).
    explicit CSettingsManager(vertix::io::CFileSystem* fileSystem = nullptr);
    // Destroys every table and clears the instance.
    ~CSettingsManager();
    CSettingsManager(const CSettingsManager&) = delete;
    CSettingsManager& operator=(const CSettingsManager&) = delete;

    static CSettingsManager* GetInstance();

    void SetFileSystem(vertix::io::CFileSystem* fileSystem);

    // Reads "<name>.xml". Without `reload` a loaded table is kept as it is;
    // with it the table is dropped first (and stays absent when the file is
    // missing).
    void LoadTable(const char* name, bool reload);
    void UnloadTable(const char* name);
    // Installs a table filled elsewhere under the name, replacing one loaded.
    void AdoptTable(const char* name, std::unique_ptr<CParamGroupSet> table);
    // The seventeen game tables, in their load order, each with reload.
    void LoadAllTables();
    // Flattens the profile group (or "ios_high") and its "Inherit" chain into
    // the target group of the table.
    void ApplyProfile(const char* table, const char* profile, const char* target);

    bool GetInt(const char* group, const FixedString128& key, int32_t& value,
                const FixedString128& table) const;
    bool GetFloat(const char* group, const FixedString128& key, float& value,
                  const FixedString128& table) const;
    bool GetBool(const char* group, const FixedString128& key, bool& value,
                 const FixedString128& table) const;
    // Only a text value is copied: another kind answers false.
    bool GetString(const char* group, const FixedString128& key, std::string& value,
                   const FixedString128& table) const;

    size_t TableCount() const { return mTables.size(); }
    CParamGroupSet* FindTable(const FixedString128& table);
    const CParamGroupSet* FindTable(const FixedString128& table) const;
    const CParamBlock* FindBlock(const char* group, const FixedString128& table) const;

    // The names of the game tables in load order.
    static const char* const kGameTables[17];

private:
    struct TableSlot {
        FixedString128 name;
        CParamGroupSet* table = nullptr;
    };
    // Called after every change to mTables.
    void reindexTables();

    vertix::Ref<vertix::io::CFileSystem> mFileSystem;
    std::map<FixedString128, std::unique_ptr<CParamGroupSet>> mTables;
    // The tables by their name's hash, open-addressed and at most a quarter
    // full: every settings read starts here, and a probe is cheaper than a
    // walk down the map's nodes.
    std::vector<TableSlot> mTableIndex;
};

// Values of the group "Device" of "DeviceProfile", or the default.
// Names a settings key that a table lacks in one warning per run and key;
// the caller's default then applies. Safe from any thread.
void WarnMissingKeyOnce(const char* table, const char* group, const FixedString128& key);

// A key the data must hold (read without a caller default): when the table,
// group or key is missing it is named once and 0 (or "") applies.
int32_t RequiredSettingInt(const char* table, const char* group, const char* key);
float RequiredSettingFloat(const char* table, const char* group, const char* key);
std::string RequiredSettingString(const char* table, const char* group, const char* key);
bool RequiredSettingBool(const char* table, const char* group, const char* key);

int32_t GetDeviceProfileInt(const FixedString128& key, int32_t fallback);
float GetDeviceProfileFloat(const FixedString128& key, float fallback);
bool GetDeviceProfileBool(const FixedString128& key, bool fallback);
std::string GetDeviceProfileString(const FixedString128& key, const std::string& fallback);
