// The hero's three combat tables: "MCCombatInfo.bin" (one record per hero
// attack), "MCCombatHurtInfo.bin" (one record per hit kind the hero can
// suffer) and "MCHurtEnemyEffect.bin" (the hurt-effect texts of each enemy
// class). Each file is an int32 record count, then the records back to back;
// ints are little-endian int32, texts an int32 byte length and the bytes, and
// the masked columns of MCCombatInfo are stored XOR-ed with
// binary_format::kFieldMask. The hero owns the vectors; records keep the
// file's column order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class MemStream;

// One hero attack (41 columns).
struct MCCombatInfo {
    std::string name;            // 1
    int32_t shakeOnHit = 0;      // 2
    int32_t attackClass = 0;     // 3
    int32_t superEnergy = 0;     // 4
    int32_t comboHits = 0;       // 5, masked
    int32_t arc = 0;             // 6, masked
    int32_t killTrophyKind = 0;  // 7
    int32_t damage = 0;          // 8, masked
    int32_t height = 0;          // 9
    int32_t soundClass = 0;      // 10
    int32_t range = 0;           // 11, masked
    int32_t rangeShape = 0;      // 12
    std::string fovValues;       // 13: integers separated by '|'
    std::string fovTimes;        // 14: ms, the same form
    int32_t col15 = 0;
    int32_t col16 = 0;
    int32_t breaksGuard = 0;  // 17
    int32_t col18 = 0;
    int32_t col19 = 0;  // kept, unused
    int32_t col20 = 0;
    int32_t col21 = 0;             // kept, unused
    int32_t col22 = 0;             // kept, unused
    int32_t moveParam = 0;         // 23
    int32_t moveMode = 0;          // 24: -1 leaves the motion alone
    int32_t noApproach = 0;        // 25
    std::string boneName;          // 26
    int32_t hurtDistance = 0;      // 27
    int32_t reactionCode = 0;      // 28
    int32_t hitKind = 0;           // 29
    int32_t combatId = 0;          // 30: the attack id records are found by
    int32_t combatFlag = 0;        // 31
    int32_t allowLockSwitch = 0;   // 32
    std::string leftLineBone;      // 33
    std::string rightLineBone;     // 34
    int32_t approachDistance = 0;  // 35
    int32_t singleTarget = 0;      // 36
    int32_t shakeStrength2 = 0;    // 37
    int32_t shakeStrength1 = 0;    // 38
    int32_t shakeTimeMs = 0;       // 39
    std::string cameraAnimName;    // 40
    int32_t reactionFactor = 0;    // 41
};

// One hurt reaction of the hero (6 columns; the key is the last).
struct MCCombatHurtInfo {
    int32_t verticalAccel = 0;
    int32_t verticalLaunchSpeed = 0;
    std::string clipName;
    int32_t speed = 0;  // negative: backward
    std::string soundEvent;
    int32_t hitKind = 0;
};

// The hurt-effect texts of one enemy class: 47 texts, an int, the class name.
struct MCHurtEnemyEffect {
    static constexpr size_t kEffectCount = 47;
    std::array<std::string, kEffectCount> effects;
    int32_t value = 0;
    std::string className;
};

// Each replaces `out` with the table read from `stream`. A record count that
// is negative or that the bytes left cannot hold refuses the whole table
// before anything is reserved; a record cut short or holding a text length
// that is negative or runs past the end is dropped with every record after
// it, the whole records before it kept. On either, false with an error that
// names `fileName` in `error`.
bool ReadCombatInfos(MemStream& stream, const char* fileName, std::vector<MCCombatInfo>& out,
                     std::string& error);
bool ReadCombatHurtInfos(MemStream& stream, const char* fileName,
                         std::vector<MCCombatHurtInfo>& out, std::string& error);
bool ReadHurtEnemyEffects(MemStream& stream, const char* fileName,
                          std::vector<MCHurtEnemyEffect>& out, std::string& error);

// The first record with the id (column 30) or hit kind, else the first
// record; null for an empty table, which callers then skip.
const MCCombatInfo* FindCombatInfoIn(const std::vector<MCCombatInfo>& table, int32_t id);
const MCCombatHurtInfo* FindCombatHurtInfoIn(const std::vector<MCCombatHurtInfo>& table,
                                             int32_t key);
