// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "attribute_record_factory.h"
#include "kqtools/record_writer.h"
#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

// The enemy records of the demo's enemy classes, each behind the selector
// byte fuzz_enemy_attributes gives its type, plus a boss phase list that the
// demo does not carry.
void enemyAttributeSeeds() {
    const int32_t types[] = {2060237304, 380238348, 1218277555, 1727764585,
                             1777348170, 831843957, 1671943686, 218483211};
    kqtools::ObjlibSource source;
    if (!parseDemoObjlib(source)) {
        return;
    }
    auto selector = [&](int32_t typeId) {
        for (uint8_t i = 0; i < std::size(types); ++i) {
            if (types[i] == typeId) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    int32_t count = 0;
    for (const kqtools::ObjlibSource::Class& type : source.classes) {
        for (const kqtools::ObjlibSource::Attribute& attribute : type.attributes) {
            const int index =
                attribute.record != nullptr ? selector(attribute.record->TypeId()) : -1;
            if (index < 0) {
                continue;
            }
            kqtools::BinaryWriter out;
            out.U8(static_cast<uint8_t>(index));
            const Bytes body = kqtools::AttributeRecordBytes(*attribute.record);
            out.Bytes(body.data(), body.size());
            seed("enemy_" + std::to_string(count++), out.Data());
        }
    }
    std::unique_ptr<CAttributeRecord> phases = NewAttributeRecord(218483211);
    kqtools::FillAttributeRecord(*phases, 7, 3);
    kqtools::BinaryWriter out;
    out.U8(static_cast<uint8_t>(selector(218483211)));
    const Bytes body = kqtools::AttributeRecordBytes(*phases);
    out.Bytes(body.data(), body.size());
    seed("boss_phases", out.Data());
    if (count == 0) {
        std::fprintf(stderr, "fuzz_seeds: no enemy record in %s\n", KQ_DEMO_OBJLIB);
        gOk = false;
    }
}

// Boss phase lists for fuzz_boss_phase_list: short and long lists of rows,
// and the demo's web-boss route.
void bossPhaseListSeeds() {
    const std::pair<int, int> fills[] = {{7, 3}, {1, 40}, {5, 0}};
    for (const auto& [value, rows] : fills) {
        std::unique_ptr<CAttributeRecord> phases = NewAttributeRecord(218483211);
        kqtools::FillAttributeRecord(*phases, value, rows);
        seed("phases_" + std::to_string(value) + "_" + std::to_string(rows),
             kqtools::AttributeRecordBytes(*phases));
    }
    kqtools::ObjlibSource source;
    if (!parseDemoObjlib(source)) {
        return;
    }
    for (const kqtools::ObjlibSource::Class& type : source.classes) {
        for (const kqtools::ObjlibSource::Attribute& attribute : type.attributes) {
            if (attribute.record != nullptr && attribute.record->TypeId() == 218483211) {
                seed("demo_" + type.name, kqtools::AttributeRecordBytes(*attribute.record));
            }
        }
    }
}

// The seven enemy tables and the weapons table, in the order of
// fuzz_enemy_tables' selector.
void enemyTableSeeds() {
    const char* const tables[] = {"EnemyData",      "HurtData",     "EnemyBossSkill",
                                  "EnemySkillData", "BossData",     "DropItemRule",
                                  "BossPreLoadEffect", "EnemyWeapons"};
    demoTableSeeds(tables, 8);
}

// The demo's cast items as table_compile writes them, the same behind a
// count of 0x7FFFFFFF, and a record whose texts ask for a huge probe grid
// and a 2 GB graph name.
void skillCastItemSeeds() {
    kqtools::TableLayout layout;
    if (!demoTableAndHugeCount("SkillCastItems", layout)) {
        return;
    }
    std::string error;
    std::string row;
    for (char kind : std::string("tiittiitiiitiiiiitiiiiiiiiiiitttiiiit")) {
        row += kind == 't' ? "\"Sbase:1,0,0|len:1e30|Aevt_Die:x\" " : "-2147483648 ";
    }
    Bytes odd;
    if (kqtools::CompileTable(layout, row + "\n", odd, error)) {
        seed("odd_values", odd);
        // The first text's length made 2 GB.
        odd[4] = odd[5] = odd[6] = 0xFF;
        odd[7] = 0x7F;
        seed("huge_text", odd);
    }
}

// The screen-effect texts of each type and a cast item option text, behind
// fuzz_boss_texts' selector.
void bossTextSeeds() {
    const std::pair<char, std::string> texts[] = {
        {0, "1,0.5,300,2000,700"},
        {1, "255,10,20,30,400,100,50"},
        {2, "800,0.25"},
        {2, "2147483647,1e39"},
        {0, ",,,,"},
        {3, "Sbase:0,0,1|Ebase:0,0,1|len:680|colignoreobject|Aevt_Die:zone_fade"},
        {3, std::string(2048, '|') + "Sbase" + std::string(2048, ',')},
    };
    int index = 0;
    for (const auto& [selector, text] : texts) {
        seed("text" + std::to_string(index++), std::string(1, selector) + text);
    }
}

// The demo thug's attack-result rule and start-effect list, behind
// fuzz_enemy_result_rules' selector byte (even: result rules, odd: effect
// list), with rules of too few and too many parts and a long list.
void enemyResultRuleSeeds() {
    const std::pair<char, std::string> texts[] = {
        {0, "combat_attack_heavy|combat_attack_counter/h/n-n-n-vfx_enemy_hit_spark.bdae|Bip001_R_Hand"},
        {0, "a/h;b/x/y/z;|/h/;c//n-f-l-fx.bdae"},
        {1, "n-f-l-vfx_enemy_aura.bdae|Bip001;sp-f-l-vfx_heavy_steam.bdae|Bip001 Spine"},
        {1, "--;-;sp-;;x-y-z-a-b-c|d|e"},
        {1, std::string(4096, ';') + "sp-f-l-" + std::string(4096, '-')},
    };
    int index = 0;
    for (const auto& [selector, text] : texts) {
        seed("rules" + std::to_string(index++), std::string(1, selector) + text);
    }
}

}  // namespace

std::span<const Target> gameEnemiesSeeds() {
    static const Target targets[] = {
        {"fuzz_enemy_tables", enemyTableSeeds},
        {"fuzz_enemy_attributes", enemyAttributeSeeds},
        {"fuzz_boss_phase_list", bossPhaseListSeeds},
        {"fuzz_enemy_result_rules", enemyResultRuleSeeds},
        {"fuzz_skill_cast_items", skillCastItemSeeds},
        {"fuzz_boss_texts", bossTextSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
