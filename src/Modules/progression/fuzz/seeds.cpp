// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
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

}  // namespace

std::span<const Target> gameProgressionSeeds() {
    static const Target targets[] = {
        {"fuzz_named_enums", namedEnumSeeds},
        {"fuzz_item_data", itemDataSeeds},
        {"fuzz_skill_suit_tables", skillSuitTableSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
