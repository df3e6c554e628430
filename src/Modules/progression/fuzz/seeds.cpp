// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kqtools/binary_writer.h"
#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

// The skill and suit tables behind fuzz_skill_suit_tables' selector byte:
// the demo's six compiled tables, hand-written sequence and group records,
// and each behind a count of 0x7FFFFFFF.
void skillSuitTableSeeds() {
    const struct {
        const char* name;
        uint8_t selector;
    } tables[] = {{"SkillData", 0},         {"SkillSolutionData", 1}, {"GameObjectSkill", 2},
                  {"GameObjectSkillGroup", 3}, {"MCSkillData", 4},       {"MCSuitInfo", 5}};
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
    kqtools::BinaryWriter sequences;
    sequences.U8(2);
    sequences.Int32(1);
    for (int32_t v : {0, 11, 15, 14, 12, 13, 40}) {
        sequences.Int32(v);
    }
    sequences.LengthString("sequence");
    sequences.Int32(250);  // the start delay after the record's fields
    seed("sequence", sequences.Data());
    kqtools::BinaryWriter groups;
    groups.U8(3);
    groups.Int32(1);
    for (int32_t v = 0; v < 13; ++v) {
        groups.Int32(v == 3 ? 23 : v);
    }
    seed("group", groups.Data());
}

// "ItemData.xml" with the save's key map after a NUL: the demo's catalogue
// with stock in both documents, and a large catalogue of many long items.
void itemDataSeeds() {
    const std::string demo = readSourceText(KQ_DEMO_CONTENT "/ItemData.xml");
    const std::string keyMap =
        R"({"_inventory":{"Iap_item":2,"Iap_hp":0,"coins":120,"Package_BA":1},)"
        R"("_go":{"Battery":3,"Sense_Amplifier":-3,"10":1}})";
    std::string withStock = demo;
    withStock.push_back('\0');
    withStock += keyMap;
    seed("demo", withStock.data(), withStock.size());
    std::string large = "<Items>";
    for (int i = 0; i < 400; ++i) {
        const std::string name = "Item_" + std::to_string(i) + std::string(100, 'x');
        large += "<Item name=\"" + name + "\"><category name=\"OffLine\"/><id name=\"" +
                 std::to_string(i) + "\"/><effect name=\"Booster\" num=\"1\" time=\"2\"/>" +
                 "<ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>";
    }
    large += "</Items>";
    large.push_back('\0');
    large += keyMap;
    seed("large", large.data(), large.size());
}

// "Constants.bin": the demo's, its count as large as an int32 holds, and a
// large file of many enumerations with long names (the sizes where a reader
// that allocates by count shows itself).
void namedEnumSeeds() {
    kqtools::TableLayout layout;
    if (!demoTableAndHugeCount("Constants", layout)) {
        return;
    }
    std::string source;
    for (int e = 0; e < 64; ++e) {
        source += "Enum" + std::to_string(e) + " {";
        for (int v = 0; v < 96; ++v) {
            source += " " + std::string(200, static_cast<char>('a' + v % 26)) + std::to_string(v) +
                      " " + std::to_string(v * 7 - 900);
        }
        source += " }\n";
    }
    Bytes bytes;
    std::string error;
    if (!kqtools::CompileTable(layout, source, bytes, error)) {
        std::fprintf(stderr, "fuzz_seeds: large constants: %s\n", error.c_str());
        gOk = false;
        return;
    }
    seed("large", bytes);
    // A random quest's dialogue rows with a wide gap between its Start and
    // End rows: a walk of every value between them is 2^31 look-ups.
    Bytes gap;
    if (!kqtools::CompileTable(layout,
                               "strID { RANDOM_QUEST_Random_Kill_001_Start 1"
                               " RANDOM_QUEST_Random_Kill_001_L1_2000_500 7"
                               " RANDOM_QUEST_Random_Kill_001_End 2147483647 }\n",
                               gap, error)) {
        std::fprintf(stderr, "fuzz_seeds: dialogue gap: %s\n", error.c_str());
        gOk = false;
        return;
    }
    seed("dialogue_gap", gap);
}

// fuzz_reward_grants' input: mode, flags (apply, suit boost, mission kind,
// daily drop), the list's byte count, the list (id, count, name length,
// name) and the saved key map. A mission's payout of cash, a shard and a
// store item; a boosted daily drop with its bonus id; and a full list of
// counts at the ends of their range.
void rewardGrantSeeds() {
    struct Entry {
        int32_t id;
        int32_t count;
        const char* name;
    };
    const auto input = [](uint8_t mode, uint8_t flags, const std::vector<Entry>& entries,
                          const std::string& keyMap) {
        kqtools::BinaryWriter list;
        for (const Entry& e : entries) {
            list.Int32(e.id);
            list.Int32(e.count);
            list.U8(static_cast<uint8_t>(std::strlen(e.name)));
            list.Bytes(e.name, std::strlen(e.name));
        }
        kqtools::BinaryWriter out;
        out.U8(mode);
        out.U8(flags);
        out.U8(static_cast<uint8_t>(std::min<size_t>(list.Size(), 255)));
        out.Bytes(list.Data().data(), std::min<size_t>(list.Size(), 255));
        out.Bytes(keyMap.data(), keyMap.size());
        return out.Take();
    };
    const std::string keyMap = R"({"_inventory":{"Iap_item":1,"coins":700},"_go":{"10":1}})";
    seed("mission", input(0, 0x01, {{81, 500, "Cash"}, {10, 1, "Shard"}, {3, 1, "Bat"}}, keyMap));
    seed("daily_boosted", input(1, 0x0b, {{30, 2, "Lucky"}, {81, 100, "Cash"}, {9, 1, ""}}, "{}"));
    std::vector<Entry> extremes;
    for (int32_t i = 0; i < 16; ++i) {
        extremes.push_back({i % 2 == 0 ? 81 : 10, i % 3 == 0 ? INT32_MAX : INT32_MIN, "x"});
    }
    seed("extreme_counts", input(2, 0x03, extremes, keyMap));
}

}  // namespace

std::span<const Target> gameProgressionSeeds() {
    static const Target targets[] = {
        {"fuzz_named_enums", namedEnumSeeds},
        {"fuzz_item_data", itemDataSeeds},
        {"fuzz_skill_suit_tables", skillSuitTableSeeds},
        {"fuzz_reward_grants", rewardGrantSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
