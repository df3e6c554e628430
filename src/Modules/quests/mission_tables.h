// The quest system's two kinds of binary table: the mission reward entries
// ("MainMissionReward.bin", "SideMissionReward.bin", "RandomMissionReward.bin"),
// read once into the quest manager's map, and the random-quest objectives
// ("RandomQuestConditionConfig.bin"), scanned whole for every objective a
// random quest sets up. Little-endian; a text is an int32 length and bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "fixed_string.h"

class CQuestObjective;
class MemStream;

struct CMissionRewardRecord {
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    std::string rewardText;
    int32_t value4 = 0;
};

using MissionRewardMap = std::map<FixedString, CMissionRewardRecord>;

namespace mission_tables {
constexpr const char* kMainRewards = "MainMissionReward.bin";
constexpr const char* kSideRewards = "SideMissionReward.bin";
constexpr const char* kRandomRewards = "RandomMissionReward.bin";
constexpr const char* kConditions = "RandomQuestConditionConfig.bin";
// The least bytes of one record (each int32 and each text's length): a
// count the bytes left cannot hold is damage, refused before any read.
constexpr uint64_t kRewardRecordBytes = 5 * 4;
constexpr uint64_t kSideRewardRecordBytes = 6 * 4;
constexpr uint64_t kConditionRecordBytes = 12 * 4;
}  // namespace mission_tables

// Reads one reward file's records into the map, a name already present
// being overwritten field by field; `leadingValue` for the side file's
// layout. A damaged file keeps the whole records before the damage and is
// reported under `name`; false then.
bool ReadMissionRewardTable(MemStream& in, bool leadingValue, const char* name,
                            MissionRewardMap& rewards);
// The three files in the order main, side, random, from the archives; a
// missing file is reported and read as empty.
void LoadMissionRewardTables(MissionRewardMap& rewards);

// Fills the objective (and the graph name) from every record of the
// condition named `condition`, so that the last one wins; no match leaves
// both as they were. False when the file is damaged (the records before the
// damage still count).
bool ScanRandomQuestConditions(MemStream& in, CQuestObjective& objective,
                               const std::string& condition, std::string& graphName);
void LoadRandomQuestConditions(CQuestObjective& objective, const std::string& condition,
                               std::string& graphName);
