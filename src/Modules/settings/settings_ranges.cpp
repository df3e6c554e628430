#include "settings_ranges.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "fixed_string128.h"
#include "kqf/console.h"
#include "param_block.h"
#include "param_group_set.h"

namespace {

constexpr double kIntMin = -2147483648.0;
constexpr double kIntMax = 2147483647.0;
// No place, distance or speed of the world is near this (the shipped tables
// reach 160,000); past it a product of two values leaves a float's precision
// and a square leaves its range.
constexpr double kFloatReach = 1.0e6;

constexpr SettingType kInt = SettingType::kInt;
constexpr SettingType kFloat = SettingType::kFloat;

// The values that size memory, work or the camera. Each range is what its
// reader can take in one frame and on the smallest device, with the shipped
// value inside it.
const SSettingRange kRows[] = {
    // The frame limiter counts up to its longest step: a longer limit holds
    // the frame for ever; 0 means none.
    {"DeviceProfile", nullptr, "FPSLimit", kInt, 0, 100, 0},
    // Each pool alone within the 256 MiB both may take (the streaming set-up
    // checks them together): 256 vertex units of 1 MiB, 1024 index units of
    // 256 KiB.
    {"DeviceProfile", nullptr, "Streaming_VertexBuffer", kInt, 0, 256, 6},
    {"DeviceProfile", nullptr, "Streaming_IndexBuffer", kInt, 0, 1024, 8},
    // Vehicles are made whole when the level starts (about 18 KB and 0.2 ms
    // each); the traffic makes what it drives on demand.
    {"DeviceProfile", nullptr, "Vehicle_VehiclePoolCount", kInt, 0, 128, 0},
    {"DeviceProfile", nullptr, "Vehicle_BasicVehicleCount", kInt, 0, 128, 24},
    {"DeviceProfile", nullptr, "NPC_PedestrianPoolSize", kInt, 0, 256, 40},
    // The camera: the field of view scaled by the factor, the offset pulled
    // back by (4 f - 4) times the amount; beyond these the street leaves the
    // picture.
    {"DeviceProfile", nullptr, "FovReductionFactorGround", kFloat, 0.5, 1.5, 1},
    {"DeviceProfile", nullptr, "FovReductionFactorAir", kFloat, 0.5, 1.5, 1},
    {"DeviceProfile", nullptr, "FovReductionMoveBackAmount", kFloat, 0, 400, 80},
    // Ratios of the banks' voices and of the particles the effects make.
    {"DeviceProfile", nullptr, "SonmoMaxPlaybacksRatio", kFloat, 0, 8, 1},
    {"DeviceProfile", nullptr, "QJ_Ratio", kFloat, 0, 8, 1},
    // The fog's cell edge; the fog itself bounds the cells its map makes.
    {"LevelSettings", "FogOfWar", "UnitSize", kFloat, 1, kFloatReach, 250},
    {"LevelSettings", "FogOfWar", "GridSize", kFloat, 1, kFloatReach, 2000},
    {"LevelSettings", "FogOfWar", "MCUnlockDistMin", kFloat, 0, 100000, 1500},
    {"LevelSettings", "FogOfWar", "MCUnlockDistMax", kFloat, 0, 100000, 1500},
    // Pedestrians: the interval between spawns (ms), and how many a district
    // keeps walking and standing, each beside the pool that holds them.
    {"LevelSettings", "NPC", "NpcSpawnInterval", kInt, 0, 600000, 1000},
    {"LevelSettings", "NPC", "NpcSpawnRadius", kInt, 0, 1000000, 700},
    {"LevelSettings", "NPC", "NpcKillRadius", kInt, 0, 1000000, 4000},
    {"LevelSettings", "Default", "PedestrianDensity", kInt, 0, 256, 40},
    {"PedestrianArea", nullptr, "WalkNum", kInt, 0, 64, 0},
    {"PedestrianArea", nullptr, "StandNum", kInt, 0, 64, 0},
    // Passes of the character controller for each character at each update
    // (a stuck character runs all of them), and the world solver's.
    {"PhyIters", nullptr, "Penetration", kInt, 0, 16, 0},
    {"PhyIters", nullptr, "DownPenetration", kInt, 0, 16, 0},
    {"PhyIters", nullptr, "Move", kInt, 0, 16, 1},
    {"PhyIters", "Default", "SolverIterations", kInt, 1, 64, 6},
    {"PhyIters", "Default", "SubSteps", kInt, 0, 16, 2},
    // The texture policies (read by the texture manager's policy): the
    // texture budget in MiB (0 or less: the policy's default of 64), which
    // the memory plan takes from the stage before every other share, so at
    // most what leaves the other shares their floors on the stage of each
    // policy (768 and 400 MiB: docs/budgets.md); the mip levels skipped or kept for a
    // substitute (a chain has at most 16), the sampler's anisotropy and the
    // streaming distance.
    {"TexturePolicy", nullptr, "MemoryPoolSize", kInt, kIntMin, 384, 96},
    {"TexturePolicyLow", nullptr, "MemoryPoolSize", kInt, kIntMin, 96, 48},
    {"TexturePolicy", nullptr, "MipmapCountToSkip", kInt, 0, 15, 0},
    {"TexturePolicyLow", nullptr, "MipmapCountToSkip", kInt, 0, 15, 1},
    {"TexturePolicy", nullptr, "MipmapCountForSubstitute", kInt, 0, 15, 2},
    {"TexturePolicyLow", nullptr, "MipmapCountForSubstitute", kInt, 0, 15, 2},
    {"TexturePolicy", nullptr, "Anisotropy", kFloat, 1, 16, 1},
    {"TexturePolicyLow", nullptr, "Anisotropy", kFloat, 1, 16, 1},
    {"TexturePolicy", nullptr, "TextureDistanceThreshold", kInt, 0, 1000000, 60000},
    {"TexturePolicyLow", nullptr, "TextureDistanceThreshold", kInt, 0, 1000000, 30000},
    // The compositor's passes: a blur's target in pixels (each side made
    // as a render target) and a pass's drawn rectangle, both within the
    // largest render target's side. (A blur's downscaling step is refused
    // by the compositor itself outside 1 to 31, the pass with it.)
    {"Compositor", nullptr, "TargetSize", kFloat, 1, 4096, 64},
    {"Compositor", nullptr, "RenderSize", kFloat, -32768, 32768, 0},
    // The light manager's times of day: the sun's intensity scales every
    // lit colour; its angles are degrees.
    {"LightManager", nullptr, "SunIntensity", kFloat, 0, 16, 1},
    {"LightManager", nullptr, "SunAngle", kFloat, -360, 360, 45},
    {"LightManager", nullptr, "SunAnglePhi", kFloat, -360, 360, 180},
    // Every other value: an int as it comes, a float finite and within the
    // world's reach.
    {"*", nullptr, nullptr, kInt, kIntMin, kIntMax, 0},
    {"*", nullptr, nullptr, kFloat, -kFloatReach, kFloatReach, 0},
};

constexpr size_t kRowCount = std::size(kRows);

bool Same(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// "FPSLimit", "FogOfWar/UnitSize": the group is named unless the value sits
// outside any.
std::string FieldName(const char* group, const char* key) {
    if (group == nullptr || group[0] == '\0' || std::strcmp(group, "__UNGROUPED__") == 0) {
        return key;
    }
    return std::string(group) + "/" + key;
}

void Report(const char* table, const char* group, const char* key, const SSettingRange& row,
            double given, double used) {
    const std::string field = FieldName(group, key);
    const char* what = std::strcmp(table, "DeviceProfile") == 0 ? "device profile" : table;
    if (row.type == kInt) {
        kqf::Console::Println("[settings] %s %s %.0f is outside %.0f to %.0f: %.0f is used", what,
                              field.c_str(), given, row.min, row.max, used);
    } else {
        kqf::Console::Println("[settings] %s %s %g is outside %g to %g: %g is used", what,
                              field.c_str(), given, row.min, row.max, used);
    }
}

}  // namespace

std::string SettingsTableName(const char* fileName) {
    std::string name = fileName != nullptr ? fileName : "";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

const SSettingRange* SettingRangeRows(size_t* count) {
    if (count != nullptr) {
        *count = kRowCount;
    }
    return kRows;
}

const SSettingRange& FindSettingRange(const char* table, const char* group, const char* key,
                                      SettingType type) {
    const SSettingRange* anyGroup = nullptr;
    for (size_t i = 0; i + 2 < kRowCount; ++i) {
        const SSettingRange& row = kRows[i];
        if (row.type != type || !Same(row.table, table) || !Same(row.key, key)) {
            continue;
        }
        if (row.group == nullptr) {
            anyGroup = &row;
        } else if (Same(row.group, group)) {
            return row;
        }
    }
    if (anyGroup != nullptr) {
        return *anyGroup;
    }
    return type == kInt ? kRows[kRowCount - 2] : kRows[kRowCount - 1];
}

double ClampSetting(const SSettingRange& row, double value, bool* outside) {
    double used = value;
    if (std::isnan(value)) {
        used = row.fallback;
    } else if (value < row.min) {
        used = row.min;
    } else if (value > row.max) {
        used = row.max;
    }
    if (row.type == kInt) {
        used = std::trunc(used);
    }
    if (outside != nullptr) {
        // A NaN compares unequal to everything, itself included.
        *outside = !(used == value);
    }
    return used;
}

int32_t ApplySettingRanges(const char* table, CParamGroupSet& set, bool report) {
    if (table == nullptr) {
        return 0;
    }
    int32_t changed = 0;
    for (const auto& entry : std::as_const(set).Groups()) {
        const char* group = entry.first.c_str();
        CParamBlock* block = set.FindGroup(entry.first);
        if (block == nullptr) {
            continue;
        }
        for (const auto& [key, offset] : block->Keys()) {
            const uint32_t type = block->TypeAt(offset);
            uint8_t* payload = block->PayloadAt(offset);
            const char* name = key.c_str();
            if (type == kParamInt) {
                int32_t value = 0;
                std::memcpy(&value, payload, sizeof(value));
                const SSettingRange& row = FindSettingRange(table, group, name, kInt);
                bool outside = false;
                const double used = ClampSetting(row, value, &outside);
                if (outside) {
                    const int32_t whole = static_cast<int32_t>(used);
                    std::memcpy(payload, &whole, sizeof(whole));
                    if (report) {
                        Report(table, group, name, row, value, used);
                    }
                    ++changed;
                }
                continue;
            }
            int components = 0;
            if (type == kParamFloat) {
                components = 1;
            } else if (type == kParamVector2d) {
                components = 2;
            } else if (type == kParamVector3d) {
                components = 3;
            } else if (type == kParamVector4d) {
                components = 4;
            }
            for (int k = 0; k < components; ++k) {
                float value = 0.0f;
                std::memcpy(&value, payload + 4 * k, sizeof(value));
                const SSettingRange& row = FindSettingRange(table, group, name, kFloat);
                bool outside = false;
                const double used = ClampSetting(row, value, &outside);
                if (outside) {
                    const float narrowed = static_cast<float>(used);
                    std::memcpy(payload + 4 * k, &narrowed, sizeof(narrowed));
                    if (report) {
                        Report(table, group, name, row, value, used);
                    }
                    ++changed;
                }
            }
        }
    }
    return changed;
}
