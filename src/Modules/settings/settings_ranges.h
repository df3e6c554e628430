// The range every numeric settings value is read through. A table's values
// size pools, per-frame work and the camera; a value outside its range is
// clamped to it when the table is read, with one line naming the field, the
// value given and the value used, so that no reader sees a count no frame
// can take or a float that is no number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CParamGroupSet;

enum class SettingType : uint8_t { kInt, kFloat };

// One row of the range table. A row without a group holds in every group of
// its table (the device profile's groups are profiles, flattened into one);
// the two rows of table "*" hold for every value no other row names.
struct SSettingRange {
    const char* table;
    const char* group;  // null: any group
    const char* key;    // null: any key of the table
    SettingType type;
    double min;
    double max;
    // Used for a NaN, which has no side of the range to be clamped to.
    double fallback;
};

// Every row, the two catch-all rows last.
const SSettingRange* SettingRangeRows(size_t* count);

// The row that holds for the value: a row naming the table, group and key,
// else one naming the table and key in any group, else the catch-all of the
// type.
const SSettingRange& FindSettingRange(const char* table, const char* group, const char* key,
                                      SettingType type);

// The value the reader uses for `value`: itself inside the range, the nearer
// end outside it (an infinity included), the row's fallback for a NaN; an
// int row's value is whole. `outside` says whether it was clamped.
double ClampSetting(const SSettingRange& row, double value, bool* outside);

// The table a settings file's values are ranged by: its name without the
// folders and the extension ("settings/LightManager.xml": "LightManager").
std::string SettingsTableName(const char* fileName);

// Clamps every int, float and vector component of every group of `set`, the
// table `table`, printing one line for each value changed unless `report` is
// false. Returns how many were.
int32_t ApplySettingRanges(const char* table, CParamGroupSet& set, bool report = true);
