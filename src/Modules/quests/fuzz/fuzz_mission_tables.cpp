// The quest system's four binary tables from outside bytes: the first byte
// picks the main, side or random reward layout or the condition file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mem_stream.h"
#include "mission_tables.h"
#include "quest.h"
#include "settings_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no selector.
    if (size == 0) {
        return 0;
    }
    static CSettingsManager settings;
    std::vector<uint8_t> bytes(data + 1, data + size);
    MemStream in(bytes);
    // Remainders 0 to 2 read a reward table, with the flag set only for 1; 3 scans the conditions.
    // A first byte of 7 gives 3.
    const uint8_t selector = data[0] % 4;
    if (selector < 3) {
        MissionRewardMap rewards;
        ReadMissionRewardTable(in, selector == 1, "fuzz", rewards);
        // Reading the strings of each record lets a memory checker notice a broken one.
        for (const auto& [name, record] : rewards) {
            (void)name.c_str();
            (void)record.rewardText.size();
        }
        return 0;
    }
    // Set up once and kept, so the objective carries what earlier inputs wrote into later ones.
    static CQuest quest;
    static bool made = false;
    if (!made) {
        CLevelQuestRecord record;
        record.name = "RQ";
        record.textSection = "QUEST_RQ";
        record.kind = 3;
        record.objectiveLinking = 1;
        CLevelQuestEntry entry;
        entry.objectiveName = "Start";
        entry.targetCount = 1;
        record.objectives.push_back(entry);
        quest.Setup(record);
        made = true;
    }
    std::string graph;
    ScanRandomQuestConditions(in, *quest.Objectives()[0], "RQ_BeatThugs", graph);
    return 0;
}
