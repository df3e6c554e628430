// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kqtools/table_compile.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

void giverAnswerSeeds() {
    seed("empty", "");
    seed("accepted", "42|2|1");
    seed("declined", "42|1|0");
    seed("short", "42|2");
    seed("long-id", "99999999999|1|1");
}

// A quest's save record for a quest of two objectives (the first byte is
// the objective count), a record whose used-id count lies, and the manager's
// save section in versions 1 and 3 (the first byte 0x80 | version).
void questLoadSeeds() {
    const std::string record("\x02\x01\x00\x01\x01" "\x60\xea\x00\x00" "\x00\x00\x00\x00"
                             "\x01\x00\x00\x00" "\x0c\x00\x00\x00" "\x02\x00\x00\x00"
                             "\x01\x00\x00\x00" "\x00\x00\x00\x00",
                             33);
    seed("record.bin", record);
    std::string lying = record;
    lying[13] = '\x7f';
    seed("lying_count.bin", lying);
    seed("section_v3.bin", std::string("\x83\x04\x00\x00\x00\x09\x00\x00\x00", 9));
    seed("section_v1.bin", std::string(1, '\x81') + std::string(16, '\x01') + "\x01\x00" +
                               std::string(12, '\x02'));
}

// The scripted state's node texts: modes, points and near misses.
void scriptedModeSeeds() {
    seed("point.txt", "1.5;-2;300");
    seed("two_parts.txt", "1;2");
    seed("four_parts.txt", "1;2;3;4");
    seed("empty_parts.txt", ";;");
    seed("mode.txt", "npc_move");
}

void passengerListSeeds() {
    seed("two.txt", "130011,130012");
    seed("stops_at_zero.txt", "5,0,6");
    seed("spaces_and_signs.txt", " 12, -3,+4");
    seed("past_int.txt", "99999999999,4294967297");
    seed("trailing_comma.txt", "8,");
}

// Each reply decoder's own reply behind its selector byte.
void questReplySeeds() {
    seed("sync.json", std::string(1, '\x00') +
                          R"({"mm":1,"sm":[3],"ban_ch7":7,"recover_hp":150,"finish_ch8":null})");
    seed("finish.json", std::string(1, '\x01') +
                            R"({"itm":{"4":2},"xp":150,"dailyCount":1,"missionCount":[1,0,0],)"
                            R"("chapter":"ch1","nextMission":{"sm":[3],"finish_ch8":null}})");
    seed("fail.json", std::string(1, '\x02') + R"({"chapter":"c","xp":"x"})");
    seed("rating.json", std::string(1, '\x03') + R"({"like":10,"dlike":3,"result":1})");
    seed("daily.json", std::string(1, '\x04') + R"({"cash":1500})");
    seed("user_data.json", std::string(1, '\x05') + R"({"_ca":"ch3","_mfc":1,"_mic":[2,3,4]})");
}

// The quest system's four tables behind fuzz_mission_tables' selector byte,
// each also behind a count of 0x7FFFFFFF.
void missionTableSeeds() {
    const struct {
        const char* name;
        uint8_t selector;
    } tables[] = {{"MainMissionReward", 0},
                  {"SideMissionReward", 1},
                  {"RandomMissionReward", 2},
                  {"RandomQuestConditionConfig", 3}};
    for (const auto& table : tables) {
        kqtools::TableLayout layout;
        std::string error;
        Bytes bytes;
        if (!kqtools::ParseTableLayout(
                readSourceText(std::string(KQ_TABLE_LAYOUTS "/") + table.name + ".layout"), layout,
                error) ||
            !kqtools::CompileTable(
                layout, readSourceText(std::string(KQ_DEMO_TABLES "/") + table.name + ".table"),
                bytes, error)) {
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", table.name, error.c_str());
            gOk = false;
            return;
        }
        bytes.insert(bytes.begin(), table.selector);
        seed(std::string(table.name), bytes);
        bytes[1] = bytes[2] = bytes[3] = 0xFF;
        bytes[4] = 0x7F;
        seed(std::string(table.name) + "_huge_count", bytes);
    }
}

// The random-quest pool behind fuzz_random_quests' selector byte: the demo's
// definitions (also behind a count of 0x7FFFFFFF), id lists and line ids.
void randomQuestSeeds() {
    kqtools::TableLayout layout;
    std::string error;
    Bytes bytes;
    if (!kqtools::ParseTableLayout(
            readSourceText(std::string(KQ_TABLE_LAYOUTS "/") + "RandomQuestConStructConfig.layout"),
            layout, error) ||
        !kqtools::CompileTable(
            layout,
            readSourceText(std::string(KQ_DEMO_TABLES "/") + "RandomQuestConStructConfig.table"),
            bytes, error)) {
        std::fprintf(stderr, "fuzz_seeds: RandomQuestConStructConfig: %s\n", error.c_str());
        gOk = false;
        return;
    }
    bytes.insert(bytes.begin(), 0);
    seed("definitions", bytes);
    bytes[1] = bytes[2] = bytes[3] = 0xFF;
    bytes[4] = 0x7F;
    seed("definitions_huge_count", bytes);
    // A camp quest whose count parameter is 0: set up with nothing to do.
    Bytes empty;
    if (!kqtools::CompileTable(
            layout,
            "\"DefeatCampEnemy\" \"\" \"\" 1 \"UI_RQ_Camp_Desc\" 0 0 0 \"UI_RQ_Failed\" "
            "\"UI_RQ_Camp\" 0 0 \"65102,65104\" \"\" \"RandomQuest2_DefeatCampEnemy\" 1 2 0 \"\" 0 0 0 "
            "\"RANDOM_QUEST\" \"UI_RQ_Done\" \"UI_RQ_Camp_Title\" \"\"\n",
            empty, error)) {
        std::fprintf(stderr, "fuzz_seeds: empty camp quest: %s\n", error.c_str());
        gOk = false;
        return;
    }
    empty.insert(empty.begin(), 0);
    seed("camp_without_count", empty);
    seed("places", std::string("\x01" "65101,0,65103", 14));
    seed("way_points", std::string("\x01" "12|15|0|18", 11));
    seed("line_id", std::string("\x0e" "RANDOM_QUEST_Random_DefeatEnemy_001_A_1500_200"));
}

}  // namespace

std::span<const Target> gameQuestsSeeds() {
    static const Target targets[] = {
        {"fuzz_giver_answer", giverAnswerSeeds},
        {"fuzz_quest_load", questLoadSeeds},
        {"fuzz_quest_replies", questReplySeeds},
        {"fuzz_scripted_mode", scriptedModeSeeds},
        {"fuzz_passenger_list", passengerListSeeds},
        {"fuzz_mission_tables", missionTableSeeds},
        {"fuzz_random_quests", randomQuestSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
