// The arena's configuration: the five comma-separated tables of an event
// read into the pools a match draws from. Built from table objects that the
// caller loads, so that the same code serves the game, its tests and the
// fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "csv_table.h"

// An enemy a wave can hold, in the order of the enemy table's columns
// "Template", "Total HP", "Base DMG", "Total HP" (its points) and
// "Difficulty".
struct RuckvaneEnemyTemplate {
    int32_t typeId = 0;
    int32_t hitPoints = 0;
    int32_t damage = 0;
    int32_t points = 0;
    int32_t difficulty = 0;
    bool operator==(const RuckvaneEnemyTemplate&) const = default;
};

// A level's boss: "Template", "Total HP" and "Total HP" again as its points.
struct RuckvaneBossTemplate {
    int32_t typeId = 0;
    int32_t hitPoints = 0;
    int32_t points = 0;
    bool operator==(const RuckvaneBossTemplate&) const = default;
};

// One level's control values of one cycle; the fields are 16-bit in the
// table's own sense (the guest code is a lower-case letter's value).
struct RuckvaneSpecialControl {
    int16_t formationA1 = 0;
    int16_t formationB1 = 0;
    int16_t formationA2 = 0;
    int16_t formationB2 = 0;
    int16_t formationA3 = 0;
    int16_t formationB3 = 0;
    int16_t timeLimit1 = 0;
    int16_t timeLimit2 = 0;
    int16_t timeLimit3 = 0;
    int16_t guestCode = 0;
    int16_t guestIndex = 0;
    bool operator==(const RuckvaneSpecialControl&) const = default;
};

inline constexpr const char* kRuckvaneDifficultyFile = "RuckvaneDifficultyConfig.csv";
inline constexpr const char* kRuckvaneUnlockFile = "RuckvaneUnlockConfig.csv";
inline constexpr const char* kRuckvaneEnemyFile = "RuckvaneEnemyConfig.csv";
inline constexpr const char* kRuckvaneBossFile = "RuckvaneBossConfig.csv";
inline constexpr const char* kRuckvaneSpecialFile = "RuckvaneSpecialControl.csv";

// The first row of each list in a chapter's column of the unlock table, and
// the most cells one list reads.
inline constexpr int32_t kUnlockSiteRow = 1;
inline constexpr int32_t kUnlockPropRow = 7;
inline constexpr int32_t kUnlockAnchorRow = 13;
inline constexpr int32_t kUnlockBossRow = 49;
inline constexpr int32_t kUnlockEnemyRow = 58;
inline constexpr int32_t kUnlockListMax = 100;
// Special-control columns per level.
inline constexpr int32_t kSpecialGroupWidth = 12;

// A cell's number as atoi reads it (leading blanks, a sign, digits; 0 when
// there are none), but saturated at the 32-bit limits instead of undefined
// past them.
int32_t CsvInt(const std::string& cell);

// The pools of one load.
struct SRuckvanePools {
    std::vector<RuckvaneEnemyTemplate> enemies;
    std::vector<RuckvaneBossTemplate> bosses;
    std::vector<int32_t> sites;
    std::vector<int32_t> props;
    std::vector<int32_t> anchors;
    // Row 0 is cycle 1; entry 0 of a row is level 1.
    std::vector<std::vector<RuckvaneSpecialControl>> special;
    bool operator==(const SRuckvanePools&) const = default;
};

// The special-control rows of the table.
std::vector<std::vector<RuckvaneSpecialControl>> BuildSpecialControl(const CCsvTable& table);
// Appends what chapters 1..chapter of the unlock table add, looking their
// keys up in the enemy and boss tables.
void BuildUnlockPools(const CCsvTable& unlock, const CCsvTable& enemies, const CCsvTable& bosses,
                      int32_t chapter, SRuckvanePools& pools);
// True when the pools hold an enemy that can be made or a boss.
bool PoolsHaveAFight(const SRuckvanePools& pools);
// The first chapter after `chapter` whose column of the unlock table adds
// something to fight; 0 when no later column does.
int32_t FirstChapterWithAFight(const CCsvTable& unlock, const CCsvTable& enemies,
                               const CCsvTable& bosses, int32_t chapter);
// The difficulty cell of (cycle, level, wave), all from 1; 0 when missing.
int32_t DifficultyCell(const CCsvTable& table, int32_t cycle, int32_t level, int32_t wave);
// The record of (cycle, level); a cycle or level past the table takes the
// last row or record, and an empty table gives zeros.
RuckvaneSpecialControl SpecialControlFor(
    const std::vector<std::vector<RuckvaneSpecialControl>>& rows, int32_t cycle, int32_t level);
