#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arena_choice.h"
#include "arena_fixture.h"
#include "arena_tables.h"
#include "game_random.h"
#include "ruckvane_manager.h"

namespace {

CCsvTable TableOf(const std::string& text) {
    CCsvTable table(",", "\r\n");
    table.Parse(text);
    return table;
}

TEST(ArenaTables, CellNumbersReadAsAtoiButSaturate) {
    const struct {
        const char* cell;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"  -7", -7},
        {"+5", 5},
        {"2147483647", INT32_MAX},
        {"99999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999999", INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvInt(c.cell), c.value) << c.cell;
    }
}

TEST(ArenaTables, DifficultyCellOfCycleLevelAndWave) {
    // Every cell holds its own row * 100 + column.
    std::string text;
    for (int row = 0; row < 18; ++row) {
        text += "r";
        for (int column = 1; column < 30; ++column) {
            text += "," + std::to_string(row * 100 + column);
        }
        text += "\r\n";
    }
    const CCsvTable table = TableOf(text);
    const struct {
        int32_t cycle, level, wave, value;
    } cases[] = {
        {1, 1, 1, 201},   {1, 1, 4, 204},   {2, 1, 1, 301},
        {20, 2, 3, 1608}, {15, 3, 2, 1612}, {16, 1, 1, 1601},
        {1, 7, 1, 0},     {0, 1, 1, 101},   {INT32_MAX, INT32_MAX, INT32_MAX, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DifficultyCell(table, c.cycle, c.level, c.wave), c.value)
            << c.cycle << "/" << c.level << "/" << c.wave;
    }
}

TEST(ArenaTables, SpecialControlReadsGroupsOfTwelve) {
    // 25 fields: two groups; position 7 is not read, 11 is a letter.
    const std::string row2 = "c1,1,2,3,4,5,6,77,30,20,10,K,3,11,12,13,14,15,16,0,8,9,-1,g,70000";
    const CCsvTable table = TableOf("h\r\nh\r\n" + row2 + "\r\nc2,9\r\n");
    const auto rows = BuildSpecialControl(table);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 2u);
    const RuckvaneSpecialControl first{1, 2, 3, 4, 5, 6, 30, 20, 10, 'k', 3};
    EXPECT_EQ(rows[0][0], first);
    EXPECT_EQ(rows[0][1].formationA1, 11);
    EXPECT_EQ(rows[0][1].timeLimit3, -1);
    EXPECT_EQ(rows[0][1].guestCode, 'g');
    // 70000 kept in 16 bits.
    EXPECT_EQ(rows[0][1].guestIndex, static_cast<int16_t>(70000));
    // A short row gives its groups with empty cells as zeros.
    ASSERT_EQ(rows[1].size(), 2u);
    EXPECT_EQ(rows[1][0].formationA1, 9);
    EXPECT_EQ(rows[1][1], RuckvaneSpecialControl{});

    EXPECT_TRUE(BuildSpecialControl(TableOf("h\nh\n")).empty());
    // No line wider than 12 fields: rows without groups.
    const auto narrow = BuildSpecialControl(TableOf("h\nh\n1,2,3,4,5,6,7,8,9,10,11,12\n"));
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_TRUE(narrow[0].empty());
}

TEST(ArenaTables, MissingSpecialControlTakesTheLastRowAndRecord) {
    std::vector<std::vector<RuckvaneSpecialControl>> rows(2);
    rows[0].resize(2);
    rows[0][0].timeLimit1 = 1;
    rows[0][1].timeLimit1 = 2;
    rows[1].resize(1);
    rows[1][0].timeLimit1 = 3;
    const struct {
        int32_t cycle, level, limit;
    } cases[] = {{1, 1, 1}, {1, 2, 2}, {1, 9, 2}, {2, 1, 3}, {2, 5, 3}, {40, 1, 3}, {0, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(SpecialControlFor(rows, c.cycle, c.level).timeLimit1, c.limit)
            << c.cycle << "/" << c.level;
    }
    EXPECT_EQ(SpecialControlFor({}, 1, 1), RuckvaneSpecialControl{});
    EXPECT_EQ(SpecialControlFor({{}}, 1, 1), RuckvaneSpecialControl{});
}

TEST(ArenaTables, UnlockColumnsAddUpToTheChapter) {
    CFakeArenaWorld world;
    FillArenaTables(world);
    const struct {
        int32_t chapter;
        std::vector<int32_t> sites, props, anchors, bossTypes, enemyTypes;
    } cases[] = {
        {0, {}, {}, {}, {}, {}},
        {1, {101, 102}, {301}, {201, 202}, {40001, 40002}, {150001, 150002}},
        {2,
         {101, 102, 103},
         {301, 302},
         {201, 202, 203},
         {40001, 40002, 40003},
         {150001, 150002, 150003}},
        // Past the table's columns nothing more is added.
        {5,
         {101, 102, 103},
         {301, 302},
         {201, 202, 203},
         {40001, 40002, 40003},
         {150001, 150002, 150003}},
    };
    for (const auto& c : cases) {
        world.chapter = c.chapter;
        CRuckvaneManager manager(&world);
        manager.LoadTables();
        const SRuckvanePools& pools = manager.Pools();
        EXPECT_EQ(pools.sites, c.sites) << c.chapter;
        EXPECT_EQ(pools.props, c.props) << c.chapter;
        EXPECT_EQ(pools.anchors, c.anchors) << c.chapter;
        std::vector<int32_t> bosses, enemies;
        for (const auto& b : pools.bosses) {
            bosses.push_back(b.typeId);
        }
        for (const auto& e : pools.enemies) {
            enemies.push_back(e.typeId);
        }
        EXPECT_EQ(bosses, c.bossTypes) << c.chapter;
        EXPECT_EQ(enemies, c.enemyTypes) << c.chapter;
    }
}

TEST(ArenaTables, TemplatesTakeTheirColumnsAndUnknownBossesAreDropped) {
    CFakeArenaWorld world;
    FillArenaTables(world);
    // A boss key the boss table lacks, and an enemy key the enemy table lacks.
    std::string& unlock = world.tables[kRuckvaneUnlockFile];
    CCsvTable parsed = TableOf(unlock);
    std::string text;
    for (int32_t row = 0; row < parsed.RowCount(); ++row) {
        std::string second = parsed.GetCell(row, 2);
        if (row == 50) {
            second = "nobody";
        }
        if (row == 59) {
            second = "ghost";
        }
        text += "x," + parsed.GetCell(row, 1) + "," + second + "\n";
    }
    unlock = text;
    world.chapter = 2;
    CRuckvaneManager manager(&world);
    manager.LoadTables();
    const SRuckvanePools& pools = manager.Pools();
    ASSERT_EQ(pools.bosses.size(), 3u);
    EXPECT_EQ(pools.bosses[2], (RuckvaneBossTemplate{40003, 3000, 3000}));
    ASSERT_EQ(pools.enemies.size(), 4u);
    EXPECT_EQ(pools.enemies[1], (RuckvaneEnemyTemplate{150002, 200, 20, 200, 20}));
    EXPECT_EQ(pools.enemies[3], RuckvaneEnemyTemplate{});
}

TEST(ArenaTables, ListsEndAtTheirFirstEmptyCellAndAtAHundred) {
    // Sites in rows 1-5 with row 6 empty: five sites, the props of rows 7-8.
    std::vector<std::string> column(200);
    for (int row = 1; row <= 5; ++row) {
        column[row] = std::to_string(row);
    }
    column[7] = "70";
    column[8] = "80";
    auto build = [](const std::vector<std::string>& cells) {
        std::string text;
        for (const std::string& cell : cells) {
            text += "x," + cell + "\n";
        }
        SRuckvanePools pools;
        BuildUnlockPools(TableOf(text), TableOf(""), TableOf(""), 1, pools);
        return pools;
    };
    SRuckvanePools pools = build(column);
    EXPECT_EQ(pools.sites, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(pools.props, (std::vector<int32_t>{70, 80}));
    // Row 6 filled: the sites run on into the prop rows.
    column[6] = "6";
    pools = build(column);
    EXPECT_EQ(pools.sites, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 70, 80}));
    // A full column from row 58 reads a hundred enemy keys, no more.
    std::vector<std::string> full(260, "k");
    pools = build(full);
    EXPECT_EQ(pools.enemies.size(), 100u);
    EXPECT_EQ(pools.sites.size(), 100u);
}

TEST(ArenaTables, LoadingTwiceGivesTheSameTablesAndZeroesTheMatch) {
    CFakeArenaWorld world;
    FillArenaTables(world);
    world.tables[kRuckvaneSpecialFile] =
        "h\nh\nc1,1,2,3,4,5,6,0,30,20,10,g,3\nc2,1,2,3,4,5,6,0,0,0,0,,0\n";
    CRuckvaneManager manager(&world);
    EXPECT_EQ(manager.GetScore(), -1);
    EXPECT_EQ(manager.GetKills(), -1);
    EXPECT_FALSE(manager.TablesLoaded());
    manager.LoadTables();
    const SRuckvanePools once = manager.Pools();
    manager.LoadTables();
    EXPECT_EQ(manager.Pools(), once);
    EXPECT_EQ(manager.GetScore(), 0);
    EXPECT_EQ(manager.GetKills(), 0);
    EXPECT_TRUE(manager.TablesLoaded());
    EXPECT_TRUE(manager.GuestBossesEnabled());
    EXPECT_EQ(manager.WavesPerLevel(), 4);
    EXPECT_EQ(manager.GetSpecialControl(1, 1).guestCode, 'g');
    EXPECT_EQ(manager.GetBossForLevel(2).typeId, 40001);
    EXPECT_EQ(manager.GetBossForLevel(4).typeId, 40003);
    EXPECT_EQ(manager.GetBossForLevel(5), RuckvaneBossTemplate{});
    EXPECT_EQ(manager.GetBossForLevel(1), RuckvaneBossTemplate{});
    // The difficulty table was read once, at construction.
    world.tables[kRuckvaneDifficultyFile] = "";
    manager.LoadTables();
    EXPECT_EQ(manager.GetDifficultyValue(1, 1, 1), 101);
}

// Tables that unlock nothing to fight (an empty enemy pool, or enemies of
// no template, and no bosses) are damaged: refused with a line in the log,
// and a match on them does not start, rather than every wave clearing at
// once and the trophy climbing without a fight.
TEST(ArenaTables, TablesWithNothingToFightAreRefusedAndNoMatchStarts) {
    for (const char* enemies : {"Key,Template,Total HP,Base DMG,Difficulty\n",
                                "Key,Template,Total HP,Base DMG,Difficulty\nthug,0,100,10,10\n"}) {
        CFakeArenaWorld world;
        FillArenaTables(world);
        world.tables[kRuckvaneEnemyFile] = enemies;
        world.tables[kRuckvaneBossFile] = "Key,Template,Total HP\n";
        CRuckvaneManager manager(&world);
        manager.LoadTables();
        EXPECT_FALSE(manager.TablesLoaded());
        ASSERT_FALSE(world.lines.empty());
        EXPECT_NE(world.lines.back().find("arena tables refused"), std::string::npos)
            << world.lines.back();
        manager.StartMatch();
        EXPECT_FALSE(manager.IsActive());
        manager.Update(1000);
        EXPECT_EQ(manager.GetKills(), 0);
    }
    // Bosses alone are something to fight.
    CFakeArenaWorld world;
    FillArenaTables(world);
    world.tables[kRuckvaneEnemyFile] = "Key,Template,Total HP,Base DMG,Difficulty\n";
    CRuckvaneManager manager(&world);
    manager.LoadTables();
    EXPECT_TRUE(manager.TablesLoaded());
}

// One very wide line beside many short ones: every row would get a record
// per group of the widest (300 x 300 here; a megabyte of them, billions).
// The table is damaged and read as none, with a line in the log.
TEST(ArenaTables, ASpecialTableAskingForTooManyRecordsIsIgnored) {
    CFakeArenaWorld world;
    FillArenaTables(world);
    std::string special = "h\nh\nc1" + std::string(12 * 300, ',') + "\n";
    for (int row = 0; row < 300; ++row) {
        special += "c,1\n";
    }
    world.tables[kRuckvaneSpecialFile] = special;
    CRuckvaneManager manager(&world);
    manager.LoadTables();
    EXPECT_TRUE(manager.Pools().special.empty());
    EXPECT_EQ(manager.GetSpecialControl(1, 1), RuckvaneSpecialControl{});
    bool logged = false;
    for (const std::string& line : world.lines) {
        logged |= line.find("damaged data") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST(ArenaTables, PickSiteNeverRepeatsTheLastSiteWhileThereIsAnother) {
    CFakeArenaWorld world;
    FillArenaTables(world);
    CRuckvaneManager manager(&world);
    manager.LoadTables();
    SeedGameRand(7);
    int32_t last = 0;
    for (int n = 0; n < 50; ++n) {
        int32_t anchor = 0;
        const int32_t site = manager.PickSite(anchor);
        EXPECT_NE(site, last);
        // The anchor belongs to the site by index.
        EXPECT_EQ(anchor, site + 100);
        last = site;
    }
    // A single site is used every time, after at most 1000 draws.
    world.chapter = 0;
    world.tables[kRuckvaneUnlockFile] = "x,x\nx,55\n";
    world.chapter = 1;
    manager.LoadTables();
    int32_t anchor = -1;
    EXPECT_EQ(manager.PickSite(anchor), 55);
    EXPECT_EQ(manager.PickSite(anchor), 55);
    EXPECT_EQ(anchor, 0);
    // No site at all.
    world.tables[kRuckvaneUnlockFile] = "";
    manager.LoadTables();
    EXPECT_EQ(manager.PickSite(anchor), 0);
}

TEST(ArenaChoice, WeightedIndex) {
    SeedGameRand(3);
    EXPECT_EQ(PickWeightedIndex(0), -1);
    EXPECT_EQ(PickWeightedIndex(-2), -1);
    EXPECT_EQ(PickWeightedIndex(3, 0, 0, 0), -1);
    // Negative weights count as nothing.
    EXPECT_EQ(PickWeightedIndex(2, -5, 5), 1);
    EXPECT_EQ(PickWeightedIndex(2, -5, 0), -1);
    for (int n = 0; n < 100; ++n) {
        EXPECT_EQ(PickWeightedIndex(3, 0, 5, 0), 1);
        EXPECT_EQ(PickWeightedIndex(1, 7), 0);
    }
    // With (1, 3) the first index is drawn for one value of r in four: the
    // next draw of the generator decides it.
    for (int n = 0; n < 200; ++n) {
        CGameRandom peek = GameRandomSource();
        const int32_t r = peek.Next() % 4 + 1;
        EXPECT_EQ(PickWeightedIndex(2, 1, 3), r == 1 ? 0 : 1);
    }
    // Sums past the int range do not overflow.
    EXPECT_NE(PickWeightedIndex(3, INT32_MAX, INT32_MAX, INT32_MAX), -1);
}

TEST(ArenaChoice, SecondsOfDayInLocalTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    const struct {
        int64_t seconds;
        int32_t ofDay;
    } cases[] = {{0, 0},
                 {3723, 3723},
                 {86399, 86399},
                 {86400 + 3723, 3723},
                 {1767229323, 3723}};  // 2026-01-01 01:02:03
    for (const auto& c : cases) {
        EXPECT_EQ(SecondsOfDay(c.seconds), c.ofDay) << c.seconds;
    }
    const int32_t now = GetServerSecondsOfDay();
    EXPECT_GE(now, 0);
    EXPECT_LT(now, 86400);
}

}  // namespace

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The pools in the form tests/arena_pools.py prints them.
std::string PoolsText(const CRuckvaneManager& manager) {
    const SRuckvanePools& pools = manager.Pools();
    std::string out;
    auto list = [&out](const char* name, const std::vector<std::vector<int32_t>>& entries) {
        out += name;
        out += ":";
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i != 0) {
                out += ";";
            }
            for (size_t k = 0; k < entries[i].size(); ++k) {
                out += (k != 0 ? " " : "") + std::to_string(entries[i][k]);
            }
        }
        out += "\n";
    };
    std::vector<std::vector<int32_t>> rows;
    for (const RuckvaneEnemyTemplate& e : pools.enemies) {
        rows.push_back({e.typeId, e.hitPoints, e.damage, e.points, e.difficulty});
    }
    list("enemies", rows);
    rows.clear();
    for (const RuckvaneBossTemplate& b : pools.bosses) {
        rows.push_back({b.typeId, b.hitPoints, b.points});
    }
    list("bosses", rows);
    for (const auto& [name, ids] :
         {std::pair{"sites", &pools.sites}, std::pair{"props", &pools.props},
          std::pair{"anchors", &pools.anchors}}) {
        rows.clear();
        for (int32_t id : *ids) {
            rows.push_back({id});
        }
        list(name, rows);
    }
    rows.clear();
    for (size_t r = 0; r < pools.special.size(); ++r) {
        for (size_t g = 0; g < pools.special[r].size(); ++g) {
            const RuckvaneSpecialControl& c = pools.special[r][g];
            rows.push_back({static_cast<int32_t>(r + 1), static_cast<int32_t>(g + 1), c.formationA1,
                            c.formationB1, c.formationA2, c.formationB2, c.formationA3,
                            c.formationB3, c.timeLimit1, c.timeLimit2, c.timeLimit3, c.guestCode,
                            c.guestIndex});
        }
    }
    list("special", rows);
    return out;
}

// The demo's five tables read by the arena and by Python's csv module give
// the same pools, for each chapter the demo can be in.
TEST(ArenaContent, DemoTablesGiveThePoolsPythonReads) {
    const std::string dir = std::string(KQ_SOURCE_DIR) + "/content/demo/arena";
    for (int32_t chapter : {1, 2}) {
        CFakeArenaWorld world;
        world.chapter = chapter;
        for (const char* name : {kRuckvaneDifficultyFile, kRuckvaneUnlockFile, kRuckvaneEnemyFile,
                                 kRuckvaneBossFile, kRuckvaneSpecialFile}) {
            world.tables[name] = ReadFile(dir + "/" + name);
            ASSERT_FALSE(world.tables[name].empty()) << name;
        }
        CRuckvaneManager manager(&world);
        manager.LoadTables();
        const std::string command = "python3 " + std::string(KQ_SOURCE_DIR) +
                                    "/src/Modules/arena/tests/arena_pools.py " + dir + " " +
                                    std::to_string(chapter);
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string python;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            python.append(buffer, n);
        }
        ASSERT_EQ(pclose(pipe), 0) << command;
        EXPECT_EQ(PoolsText(manager), python) << "chapter " << chapter;
        // The demo's pools are what its run relies on: enemies in ascending
        // difficulty, two bosses by chapter 2 and a site for every anchor.
        for (size_t i = 1; i < manager.Pools().enemies.size(); ++i) {
            EXPECT_LE(manager.Pools().enemies[i - 1].difficulty,
                      manager.Pools().enemies[i].difficulty);
        }
        EXPECT_EQ(manager.Pools().sites.size(), manager.Pools().anchors.size());
        if (chapter == 2) {
            EXPECT_EQ(manager.Pools().bosses.size(), 2u);
            EXPECT_EQ(manager.GetSpecialControl(1, 2).guestCode, 'g');
            EXPECT_EQ(manager.GetDifficultyValue(1, 2, 4), 160);
        }
    }
}

// Tables whose fights come with a later chapter are not damaged: the demo's
// own open at chapter 1, so a level load at chapter 0 logs nothing, and a
// match asked for then does not start, with a line that says when it can.
TEST(ArenaTables, TablesWhoseFightsComeLaterAreKeptForTheirChapter) {
    const std::string dir = std::string(KQ_SOURCE_DIR) + "/content/demo/arena";
    CFakeArenaWorld demo;
    for (const char* name : {kRuckvaneDifficultyFile, kRuckvaneUnlockFile, kRuckvaneEnemyFile,
                             kRuckvaneBossFile, kRuckvaneSpecialFile}) {
        demo.tables[name] = ReadFile(dir + "/" + name);
        ASSERT_FALSE(demo.tables[name].empty()) << name;
    }
    // The fixture's tables with chapter 1's enemies and bosses taken out:
    // the first fight comes with chapter 2.
    CFakeArenaWorld later;
    FillArenaTables(later);
    later.tables[kRuckvaneEnemyFile] =
        "Key,Template,Total HP,Base DMG,Difficulty\nthug,0,100,10,10\ntank,150003,400,40,40\n";
    later.tables[kRuckvaneBossFile] = "Key,Template,Total HP\nboss_c,40003,3000\n";
    struct Case {
        const char* label;
        CFakeArenaWorld* world;
        int32_t waitsFor;
    };
    for (const Case& c : {Case{"demo", &demo, 1}, Case{"later", &later, 2}}) {
        SCOPED_TRACE(c.label);
        CFakeArenaWorld& world = *c.world;
        for (int32_t chapter = 0; chapter <= 2; ++chapter) {
            SCOPED_TRACE(chapter);
            world.chapter = chapter;
            world.lines.clear();
            CRuckvaneManager manager(&world);
            manager.LoadTables();
            EXPECT_EQ(manager.TablesLoaded(), chapter >= c.waitsFor);
            for (const std::string& line : world.lines) {
                EXPECT_EQ(line.find("damaged data"), std::string::npos) << line;
                EXPECT_EQ(line.find("refused"), std::string::npos) << line;
            }
            if (chapter < c.waitsFor) {
                manager.StartMatch();
                EXPECT_FALSE(manager.IsActive());
                ASSERT_FALSE(world.lines.empty());
                EXPECT_NE(world.lines.back().find("nothing to fight before chapter " +
                                                  std::to_string(c.waitsFor)),
                          std::string::npos)
                    << world.lines.back();
            }
        }
    }
}

}  // namespace
