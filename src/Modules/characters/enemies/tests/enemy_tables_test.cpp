// The seven enemy tables as table_compile writes them from the demo's
// sources, damaged bytes, the lookups and the chapter scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "enemy_table_fixture.h"
#include "enemy_tables.h"
#include "mem_stream.h"

namespace {

void Put32(std::vector<uint8_t>& out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

// The street enemies' rows; the bosses add rows of their own after them.
size_t StreetRows(const std::vector<EnemyDataRecord>& rows) {
    return static_cast<size_t>(std::count_if(rows.begin(), rows.end(), [](const auto& row) {
        const int32_t type = row.TypeId();
        return !(type >= 40013 && type <= 40062) && type != 120013 && type != 120014 &&
               type != 150004;
    }));
}

TEST(EnemyTables, DemoTablesLoadWithTheirKeysAndLookups) {
    EnemyDataTables tables;
    FillDemoEnemyTables(tables);
    ASSERT_EQ(StreetRows(tables.enemies), 5u);
    EXPECT_EQ(EnemyDataTables::Instance(), &tables);

    const EnemyDataRecord* guarded = tables.FindEnemyData(150005);
    ASSERT_NE(guarded, nullptr);
    EXPECT_EQ(guarded->Int(enemy_field::kHasGuard), 1);
    EXPECT_EQ(guarded->Text(enemy_field::kGuardNodes), "shield|shield_strap");
    EXPECT_EQ(guarded->Text(enemy_field::kStartEffects), "n-f-l-vfx_enemy_aura.bdae|Bip001");
    EXPECT_EQ(guarded->Text(enemy_field::kGuardBreakAnimation), "combat_guard_break");
    EXPECT_EQ(tables.FindEnemyData(12345), nullptr);

    // Speed index 0-7 reads fields 62, 65, 63, 64, 61, 57, 54, 30; the street
    // enemy's sources list them so that the index order is ascending.
    const EnemyDataRecord* street = tables.FindEnemyData(40000);
    ASSERT_NE(street, nullptr);
    const int32_t expected[8] = {0, 80, 150, 220, 300, 400, 500, 600};
    for (int32_t index = 0; index < 8; ++index) {
        EXPECT_EQ(street->Speed(index), expected[index]) << "speed index " << index;
    }
    EXPECT_EQ(street->Speed(8), 0);

    // Skill 7's steps are stored 3, 1, 2 and come back 1, 2, 3.
    std::vector<const CBossStepRecord*> steps;
    tables.FindSkillSteps(7, steps);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0]->Text(3), "step_a");
    EXPECT_EQ(steps[1]->Text(3), "step_b");
    EXPECT_EQ(steps[2]->Text(3), "step_c");

    std::vector<const CBossSkillRecord*> skills;
    tables.FindBossSkills(40013, skills);
    ASSERT_EQ(skills.size(), 2u);
    EXPECT_EQ(skills[0]->SkillId(), 7);
    EXPECT_EQ(skills[1]->Text(2), "boss_attack_slam.graphml");
    ASSERT_NE(tables.FindBossData(40013), nullptr);
    EXPECT_EQ(tables.FindBossData(40013)->PriorityChance(), 30);
    ASSERT_NE(tables.FindPreload(40013), nullptr);
    EXPECT_EQ(tables.FindPreload(40013)->Effects(), "vfx_boss_charge.bdae;vfx_boss_slam.bdae");

    // The hurt row is the first (kind, sub-kind) match; a pair with no row
    // gives no reaction.
    const HurtDataRecord* light = tables.FindHurtData(4, 1);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Text(hurt_field::kAnimation), "combat_hurt_light");
    ASSERT_NE(tables.FindHurtData(29, 1), nullptr);
    EXPECT_EQ(tables.FindHurtData(29, 1)->Text(hurt_field::kAnimation), "combat_hurt_bind");
    EXPECT_EQ(tables.FindHurtData(2, 1), nullptr);
    // Every reaction code of the hero's strikes, with and without the
    // attack switch, reaches a row that keeps the hurt kind the combat
    // component set (kind 1 returns before the lookup, so rows keyed on it
    // would never play).
    for (int32_t kind : {3, 4}) {
        for (int32_t reaction : {1, 2, 3}) {
            const HurtDataRecord* row = tables.FindHurtData(kind, reaction);
            ASSERT_NE(row, nullptr) << kind << "/" << reaction;
            EXPECT_EQ(row->Int(hurt_field::kNewHurtKind), 0) << kind << "/" << reaction;
        }
    }
}

TEST(EnemyTables, TheFirstRecordOfATypeWinsAndTheInstanceClearsOnDestruction) {
    {
        EnemyDataTables tables;
        // The shield carrier's row again, first in the file and with other
        // hit points.
        MemStream once(WriteEnemyTable("EnemyData"));
        std::vector<EnemyDataRecord> first;
        std::string error;
        ASSERT_TRUE(ReadEnemyDataRecords(once, "EnemyData.bin", first, error)) << error;
        tables.enemies = first;
        tables.enemies.insert(tables.enemies.begin(), first[1]);
        tables.enemies.front().SetInt(enemy_field::kHpMax, 999);
        ASSERT_NE(tables.FindEnemyData(150005), nullptr);
        EXPECT_EQ(tables.FindEnemyData(150005)->Int(enemy_field::kHpMax), 999);
    }
    EXPECT_EQ(EnemyDataTables::Instance(), nullptr);
}

// Damaged files: each is refused with the file and the record named, keeping
// the whole records before the damage.
TEST(EnemyTables, DamagedFilesAreRefusedNamingFileAndRecord) {
    // One boss's row: the demo's table holds a row per boss.
    const std::vector<uint8_t> good =
        WriteEnemyTable("BossPreLoadEffect", "40013 \"vfx_boss_charge.bdae\"\n");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t kept;
        const char* message;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b;
        Put32(b, -1);
        cases.push_back({"negative count", b, 0, "BossPreLoadEffect.bin: the record count"});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 0x7fffffff);
        Put32(b, 40013);
        Put32(b, 0);
        cases.push_back({"count past the bytes", b, 0, "BossPreLoadEffect.bin: the record count"});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 2);
        Put32(b, 1);
        Put32(b, 0);
        Put32(b, 2);
        Put32(b, -5);
        cases.push_back({"negative text", b, 1, "BossPreLoadEffect.bin: record 1"});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 1);
        Put32(b, 40013);
        Put32(b, 1000);
        b.push_back('x');
        cases.push_back({"overlong text", b, 0, "BossPreLoadEffect.bin: record 0"});
    }
    {
        std::vector<uint8_t> b = good;
        b.resize(b.size() - 3);
        cases.push_back({"truncated record", b, 0, "BossPreLoadEffect.bin: record 0"});
    }
    for (const Case& c : cases) {
        MemStream stream(c.bytes);
        std::vector<BossPreloadEffectRecord> out;
        std::string error;
        EXPECT_FALSE(ReadBossPreloadRecords(stream, "BossPreLoadEffect.bin", out, error)) << c.what;
        EXPECT_EQ(out.size(), c.kept) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }

    // A count of 0 is a valid, empty table.
    std::vector<uint8_t> empty;
    Put32(empty, 0);
    MemStream stream(empty);
    std::vector<BossPreloadEffectRecord> out;
    std::string error;
    EXPECT_TRUE(ReadBossPreloadRecords(stream, "BossPreLoadEffect.bin", out, error));
    EXPECT_TRUE(out.empty());
}

TEST(EnemyTables, ChapterScalingInSinglePrecisionWithTheBound) {
    EnemyDataRecord record;
    record.SetInt(enemy_field::kHpMax, 200);
    record.SetInt(enemy_field::kHpAdd, 20);
    record.SetInt(enemy_field::kAttackPowerBase, 30);
    record.SetInt(enemy_field::kAttackPowerAdd, 8);
    record.SetInt(enemy_field::kGuardBase, 50);
    record.SetInt(enemy_field::kGuardAdd, 10);
    struct Case {
        float chapterParam;
        int32_t chapter;
        int32_t hp;
        int32_t ap;
        int32_t guard;
    };
    const Case cases[] = {
        // At chapter == ChapterParam the bound makes hit points exactly HP max.
        {10.0f, 10, 200, 38, 60},
        // Before the story starts only the additions remain.
        {10.0f, 0, 20, 8, 10},
        // r = 0.25, exponent 0.5: 200 * 0.5 + 20, 30 * 0.5 + 8, 50 * 0.5 + 10.
        {8.0f, 2, 120, 23, 35},
        // ChapterParam 0 means no scaling rather than a division by zero.
        {0.0f, 3, 200, 38, 60},
        {0.0f, 0, 200, 38, 60},
    };
    for (const Case& c : cases) {
        EnemyDataTables tables;
        tables.chapterParam = c.chapterParam;
        tables.hpParam = 0.5f;
        tables.apParam = 0.5f;
        tables.defParam = 0.5f;
        EXPECT_EQ(tables.ScaleHitPoints(record, c.chapter), c.hp)
            << c.chapterParam << "/" << c.chapter;
        EXPECT_EQ(tables.ScaleAttackPower(record, c.chapter), c.ap)
            << c.chapterParam << "/" << c.chapter;
        EXPECT_EQ(tables.ScaleGuardPoints(record, c.chapter), c.guard)
            << c.chapterParam << "/" << c.chapter;
    }
}

// The whole load through the file system, a missing file logged by name, and
// the factors from the settings.
TEST_F(EnemyTableFiles, LoadReadsEverySevenFilesAndTheFactors) {
    AddDemoTables();
    UseFactors(10.0f, 0.5f, 0.75f, 1.0f);
    EnemyDataTables tables;
    EXPECT_TRUE(LoadEnemyTables(tables));
    EXPECT_EQ(StreetRows(tables.enemies), 5u);
    EXPECT_EQ(tables.hurts.size(), 7u);
    // The boss tables hold a block per boss; the first boss's block is
    // counted here.
    auto countOf = [](const auto& records, auto test) {
        return std::count_if(records.begin(), records.end(), test);
    };
    EXPECT_EQ(countOf(tables.bossSkills, [](const auto& r) { return r.BossTypeId() == 40013; }), 2);
    EXPECT_EQ(
        countOf(tables.steps, [](const auto& r) { return r.SkillId() == 7 || r.SkillId() == 8; }),
        4);
    EXPECT_EQ(tables.bosses.front().TypeId(), 40013);
    EXPECT_EQ(tables.dropRules.size(), 1u);
    EXPECT_EQ(tables.preloads.front().Int(1), 40013);
    EXPECT_EQ(tables.chapterParam, 10.0f);
    EXPECT_EQ(tables.apParam, 0.75f);
    EXPECT_EQ(tables.steps.front().StepOrder(), 1);
}

TEST_F(EnemyTableFiles, AMissingFileIsLoggedAndTheOthersStillLoad) {
    AddDemoTables("HurtData");
    EnemyDataTables tables;
    EXPECT_FALSE(LoadEnemyTables(tables));
    EXPECT_EQ(StreetRows(tables.enemies), 5u);
    EXPECT_TRUE(tables.hurts.empty());
    EXPECT_FALSE(tables.preloads.empty());
    EXPECT_TRUE(Logged("HurtData.bin cannot be opened"));
    // Without the settings the factors stay 1.
    EXPECT_EQ(tables.chapterParam, 1.0f);
}

}  // namespace
