/*
 * Plays whole arena matches against a fake world and checks what the manager and its director do
 * to it. A test fills or replaces the world's table texts, calls StartMatch or LoadTables so that
 * they are read, and then drives time by hand through Update. Level starts, banners and spawns
 * wait in the director's step queue, so a wave stands in the world only after enough frames have
 * passed. Reporting the kills of a wave moves the match on and queues the next steps. The results
 * are read back from the fake's recorded calls, log lines and objects, which pile up until a test
 * clears them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "arena_fixture.h"
#include "game_random.h"
#include "ruckvane_manager.h"

namespace {

class ArenaMatch : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes the random draws of sites and enemies the same on each run.
        SeedGameRand(11);
        FillArenaTables(world);
        PlaceArenaObjects(world);
        // The manager is built last and keeps a pointer to the world. The tables are read when a
        // match starts, not here, so a test may still replace a table text before it calls
        // StartMatch.
        manager = std::make_unique<CRuckvaneManager>(&world);
    }
    // Frames of `ms` until the queue is empty (at most `frames`).
    void RunQueue(int32_t ms = 100, int32_t frames = 1000) {
        // The frame limit ends the loop when a queue never drains, so a stalled match fails a
        // later check and does not hang the test.
        for (int32_t n = 0; n < frames && !manager->Director().Steps().empty(); ++n) {
            manager->Update(ms);
        }
    }
    // Reports each living enemy as killed. Live is asked once, before the first kill, and the last
    // kill only queues the next wave. Its enemies do not exist until RunQueue is called, so one
    // call clears exactly one wave.
    void KillWave() {
        for (int32_t id : world.Live(*manager)) {
            manager->OnEnemyKilled(id);
        }
    }
    // The log lines that begin with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : world.lines) {
            // With a start position of 0, rfind can match only at index 0, so this is a test for a
            // prefix and a match further inside the line does not count.
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    // The order of these two members matters: they are destroyed in reverse, so the manager goes
    // before the world that it points to.
    CFakeArenaWorld world;
    std::unique_ptr<CRuckvaneManager> manager;
};

TEST_F(ArenaMatch, AWholeCycleRunsLevelsWavesAndBossesThenStartsTheNext) {
    manager->StartMatch();
    std::vector<std::string> stages;
    // One cycle takes 3 + 4 + 4 + 4 = 15 rounds. The kill that clears 1-4-4 raises the cycle to 2
    // at once and ends the loop, so nothing of cycle 2 gets into the list. The limit of 40 only
    // stops a match that no longer moves on.
    for (int round = 0; round < 40 && manager->Cycle() < 2; ++round) {
        RunQueue();
        stages.push_back(std::to_string(manager->Cycle()) + "-" + std::to_string(manager->Level()) +
                         "-" + std::to_string(manager->Wave()));
        // This has to be an ASSERT: with no enemy alive KillWave would do nothing, and the
        // remaining rounds would repeat the same stage.
        ASSERT_FALSE(world.Live(*manager).empty()) << stages.back();
        KillWave();
    }
    const std::vector<std::string> expected = {
        "1-1-1", "1-1-2", "1-1-3",           // level 1 has no boss
        "1-2-1", "1-2-2", "1-2-3", "1-2-4",  // boss template 1
        "1-3-1", "1-3-2", "1-3-3", "1-3-4",  // 2
        "1-4-1", "1-4-2", "1-4-3", "1-4-4",  // 3
    };
    EXPECT_EQ(stages, expected);
    // No frame has run since the last kill, so the stage moves on inside the kill itself and not
    // in a queued step.
    EXPECT_EQ(manager->Cycle(), 2);
    EXPECT_EQ(manager->Level(), 1);
    EXPECT_EQ(manager->Wave(), 1);
    EXPECT_EQ(world.trophies[27], 1);
    const std::vector<std::string> bosses = Lines("boss ");
    ASSERT_EQ(bosses.size(), 3u);
    EXPECT_EQ(bosses[0], "boss 40001 of level 1-2 hit points 1000");
    EXPECT_EQ(bosses[2], "boss 40003 of level 1-4 hit points 3000");
    // Every level but the first moved the hero to another site.
    const std::vector<std::string> levels = Lines("level ");
    // Four levels of cycle 1 and the first of cycle 2, whose line is written as soon as the last
    // boss falls.
    ASSERT_EQ(levels.size(), 5u);
    for (size_t i = 1; i < levels.size(); ++i) {
        // Only neighbouring levels are compared, from the word "site" to the end of the line. A
        // site may come back later in the cycle, but not twice in a row.
        EXPECT_NE(levels[i].substr(levels[i].find("site")),
                  levels[i - 1].substr(levels[i - 1].find("site")));
    }
    // The score is the sum of the multiplied points, shown on widget 50.
    EXPECT_GT(manager->GetScore(), 0);
    EXPECT_TRUE(world.Called("score " + std::to_string(manager->GetScore())));
    // The second cycle's bosses have twice the hit points.
    for (int round = 0; round < 10 && Lines("boss ").size() < 4; ++round) {
        RunQueue();
        KillWave();
    }
    EXPECT_EQ(Lines("boss ").back(), "boss 40001 of level 2-2 hit points 2000");
}

TEST_F(ArenaMatch, StartMatchSetsTheHeroAndHudUpInOrder) {
    // Nine bits are set. The match clears bits 3 to 7, the mask 0xF8, which leaves 0x107, and the
    // call list below shows it in decimal as 263.
    world.abilityFlags = 0x1FF;
    // A boost's index maps to an effect number 9 higher: 0 gives effect 9 and 2 gives effect 11.
    // Index 1 is left out, so effect 10 must not show up.
    manager->SetPendingBoost(0);
    manager->SetPendingBoost(2);
    EXPECT_TRUE(manager->HasPendingBoost(0));
    EXPECT_FALSE(manager->HasPendingBoost(1));
    EXPECT_FALSE(manager->HasPendingBoost(3));
    manager->StartMatch();
    EXPECT_TRUE(manager->IsActive());
    EXPECT_EQ(world.abilityFlags, 0x107);
    const std::vector<std::string> order = {
        "ambience 1",     "city 2 2",      "quest arena 1", "flags 263",    "visible 301 1",
        "outside byte 0", "score 0",       "widget 29 0",   "arena byte 1", "widget 59 1",
        "type 100000 0",  "stop hero",     "clear targets", "hero hp 800",  "widget 10 0",
        "recompute max",  "effect 9 1000", "effect 11 1000"};
    // Starting from -1 lets the first call stand at index 0. The strict comparison then demands
    // that each call comes after the one before it, while other calls may lie between them.
    int32_t previous = -1;
    for (const std::string& call : order) {
        const int32_t at = world.IndexOf(call);
        EXPECT_GT(at, previous) << call;
        previous = at;
    }
    EXPECT_FALSE(world.Called("effect 10 1000"));
    EXPECT_FALSE(manager->HasPendingBoost(0));
    // A boost is used once: the next match does not apply it again.
    manager->EndMatch();
    // The first match's calls would still hold "effect 9 1000", so they are dropped before the
    // second start is judged.
    world.calls.clear();
    manager->StartMatch();
    EXPECT_FALSE(world.Called("effect 9 1000"));

    manager->EndMatch();
    EXPECT_FALSE(manager->IsActive());
    // After two starts and two ends the flags are 0x1FF again. Had the second start taken the
    // reduced 0x107 for the hero's own value, it would show here.
    EXPECT_EQ(world.abilityFlags, 0x1FF);
    // The hero is back where it stood before the match, although a level start moves it to a site.
    EXPECT_FLOAT_EQ(world.hero.x, 1.0f);
    EXPECT_FLOAT_EQ(world.hero.y, 2.0f);
    for (const char* call :
         {"ambience 0", "city 1 1", "quest arena 0", "visible 301 0", "outside byte 1",
          "widget 50 0", "widget 29 1", "arena byte 0", "widget 59 0", "type 100000 1",
          "remove effect 9", "remove effect 6", "remove value color"}) {
        EXPECT_TRUE(world.Called(call)) << call;
    }
    EXPECT_EQ(manager->Cycle(), 0);
    EXPECT_EQ(manager->Director().Cycle(), 0);
    // Nothing of the ended match is left to run.
    EXPECT_TRUE(manager->Director().Steps().empty());
    EXPECT_TRUE(world.Live(*manager).empty());
}

TEST_F(ArenaMatch, KillsScoreWithTheStimulantBonus) {
    // Effect 6 (red) adds 30 percent and effect 5 (blue) 10 percent. The two are added before they
    // are applied: 1000 points give 1400, not the 1430 of 1.3 times 1.1. Fractions are cut off, so
    // 7 points with both give 9.8 and count as 9.
    const struct {
        bool red, blue;
        int32_t points, score;
    } cases[] = {
        {false, false, 1000, 1000}, {true, false, 1000, 1300}, {false, true, 1000, 1100},
        {true, true, 1000, 1400},   {true, true, 7, 9},        {true, false, INT32_MAX, INT32_MAX},
    };
    for (const auto& c : cases) {
        manager->StartMatch();
        RunQueue();
        // Effects stay in the fake world from one case to the next, so each case starts from none
        // and sets only its own.
        world.effects.clear();
        if (c.red) {
            world.effects.insert(6);
        }
        if (c.blue) {
            world.effects.insert(5);
        }
        // Only one enemy of the wave is killed, so the score holds the points of a single kill.
        // The kill count of 1 in each case also shows that it starts again with each match.
        const int32_t id = world.Live(*manager).front();
        world.objects[id].points = c.points;
        manager->OnEnemyKilled(id);
        EXPECT_EQ(manager->GetScore(), c.score) << c.points << c.red << c.blue;
        EXPECT_EQ(manager->GetKills(), 1);
        manager->EndMatch();
    }
    // The score saturates instead of wrapping.
    manager->StartMatch();
    RunQueue();
    // The first kill alone brings the score to INT32_MAX, and the others are then added to a score
    // that is already full.
    for (int32_t id : world.Live(*manager)) {
        world.objects[id].points = INT32_MAX;
    }
    KillWave();
    EXPECT_EQ(manager->GetScore(), INT32_MAX);
}

// The id has to leave the wave even when its object is gone, because a wave ends when its list is
// empty. No kill is counted, since there is no object left to take points from.
TEST_F(ArenaMatch, AKillOfAnObjectThatIsGoneOnlyLeavesTheWave) {
    manager->StartMatch();
    RunQueue();
    const std::vector<int32_t> live = world.Live(*manager);
    world.objects[live[0]].expired = true;
    manager->OnEnemyKilled(live[0]);
    EXPECT_EQ(manager->GetKills(), 0);
    EXPECT_EQ(manager->Director().WaveEnemies().size(), live.size() - 1);
}

TEST_F(ArenaMatch, StepsRunOnePerFrameEachAfterItsDelay) {
    manager->StartMatch();
    CRuckvaneDirector& director = manager->Director();
    // Level 1-1: tutorial 2000, HUD 101, wait 3000, level start 0, banner
    // 2000, wait 2000, wave 0.
    ASSERT_EQ(director.Steps().size(), 7u);
    int32_t frames = 0;
    auto frame = [&](int32_t ms) {
        manager->Update(ms);
        ++frames;
    };
    // 1999 + 1 reaches the tutorial's 2000 ms exactly. The frame that reaches the delay runs the
    // step.
    frame(1999);
    EXPECT_FALSE(world.Called("tutorial 65"));
    frame(1);
    EXPECT_TRUE(world.Called("tutorial 65"));
    EXPECT_FALSE(director.IsReady());
    // The queue waits while the tip shows, and the frame that finds it gone
    // runs nothing yet.
    world.tipShowing = true;
    // Each of these frames is far longer than the HUD step's 101 ms. That the count stays at 6
    // shows that time spent waiting on the tip is not credited to the next step.
    frame(5000);
    frame(5000);
    EXPECT_EQ(director.Steps().size(), 6u);
    world.tipShowing = false;
    frame(5000);
    EXPECT_TRUE(director.IsReady());
    EXPECT_FALSE(world.Called("widget 35 1"));
    // The HUD step's delay counts from the frame the queue went on again.
    frame(100);
    EXPECT_FALSE(world.Called("widget 35 1"));
    frame(1);
    EXPECT_TRUE(world.Called("widget 35 1"));
    // This frame completes the 3000 ms wait and is used up by it, since a frame runs one step at
    // most.
    frame(3000);
    // A zero delay behind it still waits for the next frame.
    EXPECT_FALSE(world.Called("level 1 1"));
    frame(0);
    EXPECT_TRUE(world.Called("level 1 1"));
    // Four of the seven steps are done: tutorial, HUD, wait and level start. The banner, the
    // second wait and the wave remain.
    EXPECT_EQ(director.Steps().size(), 3u);
    frame(2000);
    EXPECT_TRUE(world.Called("banner Wave 1"));
    frame(2000);
    EXPECT_TRUE(world.Live(*manager).empty());
    frame(0);
    EXPECT_FALSE(world.Live(*manager).empty());
    EXPECT_TRUE(director.Steps().empty());
}

TEST_F(ArenaMatch, LevelStartPassesTheFirstRecordsFormations) {
    // Two header lines come before the records. The six cells after "c1" alternate between the two
    // formations: 11, 12 and 13 go to A, 21, 22 and 23 to B. The numbers 2, 4 and 9999 in the
    // expected arrays are not in the table.
    world.tables[kRuckvaneSpecialFile] =
        "h\nh\nc1,11,21,12,22,13,23,0,0,0,0,,0,91,92,93,94,95,96\nc2,1,1,1,1,1,1\n";
    manager->StartMatch();
    RunQueue();
    EXPECT_EQ(std::vector<int32_t>(world.attackersA, world.attackersA + 6),
              (std::vector<int32_t>{2, 11, 4, 12, 9999, 13}));
    EXPECT_EQ(std::vector<int32_t>(world.attackersB, world.attackersB + 6),
              (std::vector<int32_t>{2, 21, 4, 22, 9999, 23}));
    // Later levels still pass cycle 1, level 1's.
    KillWave();
    RunQueue();
    KillWave();
    RunQueue();
    KillWave();
    RunQueue();
    EXPECT_EQ(manager->Level(), 2);
    // The cells 91 to 96 and the row of ones are there to be noticed: if a later level read other
    // cells than the first six, this value would no longer be 11.
    EXPECT_EQ(world.attackersA[1], 11);
}

TEST_F(ArenaMatch, TimeLimitsAddToTheCountdownWhichOnlyTheWaveTimerRuns) {
    // Level 1-1 brings a guest boss and limits 30, 20 and 10.
    world.tables[kRuckvaneSpecialFile] = "h\nh\nc1,0,0,0,0,0,0,0,30,20,10,E,1\n";
    manager->StartMatch();
    RunQueue(100);
    // The table gives limits in seconds and the countdown runs in milliseconds, so 30 becomes
    // 30000.
    EXPECT_TRUE(world.Called("countdown 30000"));
    EXPECT_TRUE(manager->IsWaveTimerRunning());
    // Wave 1 is cleared with 12 s left: wave 2's 20 s are added.
    world.countdown = 12000;
    KillWave();
    // 12000 + 20000. The time is added by the kill that clears the wave, before any frame of the
    // next one has run.
    EXPECT_EQ(world.countdown, 32000);
    EXPECT_TRUE(manager->IsWaveTimerRunning());
    RunQueue();
    KillWave();
    // 32000 + 10000. The fake's countdown does not tick by itself, so the frames in RunQueue took
    // nothing off it.
    EXPECT_EQ(world.countdown, 42000);
    // The end of a running countdown brings the hero down.
    world.countdown = 0;
    // One short frame is enough, as the end of the countdown is noticed in Update and not by a
    // queued step.
    manager->Update(16);
    EXPECT_FALSE(manager->IsWaveTimerRunning());
    EXPECT_EQ(world.heroHitPoints, 0);
    EXPECT_TRUE(world.Called("bar 21 0"));
    EXPECT_TRUE(manager->IsTimedOut());
}

// The table differs from the one above only in its last two cells, which name no guest boss. The
// added time still reaches the world, but with no wave timer running a countdown of 0 neither
// times the match out nor harms the hero.
TEST_F(ArenaMatch, WithoutAGuestBossTheCountdownsOfLaterWavesChangeNothing) {
    world.tables[kRuckvaneSpecialFile] = "h\nh\nc1,0,0,0,0,0,0,0,30,20,10,,0\n";
    manager->StartMatch();
    RunQueue();
    EXPECT_FALSE(manager->IsWaveTimerRunning());
    KillWave();
    EXPECT_TRUE(world.Called("countdown +20000"));
    world.countdown = 0;
    manager->Update(16);
    EXPECT_FALSE(manager->IsTimedOut());
    EXPECT_EQ(world.heroHitPoints, 800);
}

TEST_F(ArenaMatch, GuestBossFamiliesAndTheirFraming) {
    // The raise is added to the guest's height and the frame is the first number of the camera
    // call. Index 0, index 6 and the unknown letter "x" give no guest, and the match starts
    // without one.
    const struct {
        const char* code;
        int32_t index, type;
        int32_t raise, frame;
    } cases[] = {
        {"e", 1, 40033, 0, 300}, {"E", 3, 40042, 0, 300}, {"g", 3, 40046, 200, 400},
        {"k", 5, 40052, 0, 200}, {"v", 2, 40037, 0, 200}, {"v", 0, 0, 0, 0},
        {"g", 6, 0, 0, 0},       {"x", 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        world.calls.clear();
        world.tables[kRuckvaneSpecialFile] = std::string("h\nh\nc1,0,0,0,0,0,0,0,0,0,0,") + c.code +
                                             "," + std::to_string(c.index) + "\n";
        manager->StartMatch();
        // The guest is already there when StartMatch returns. Only its camera look and its fight
        // wait in the queue.
        const int32_t guest = manager->Director().GuestBossId();
        if (c.type == 0) {
            EXPECT_EQ(guest, 0) << c.code << c.index;
            manager->EndMatch();
            continue;
        }
        ASSERT_NE(guest, 0) << c.code << c.index;
        EXPECT_EQ(world.objects[guest].type, c.type);
        // The anchor of the chosen site, raised for the "g" family.
        SArenaVec anchor;
        const SArenaVec site = manager->Director().SitePosition();
        // The anchor's object id comes from the site's x coordinate: thousands cut down to a whole
        // number, plus 200. A site at x 3000 would have its anchor in object 203.
        world.ObjectPosition(static_cast<int32_t>(site.x / 1000.0f) + 200, anchor);
        EXPECT_FLOAT_EQ(world.objects[guest].position.x, anchor.x);
        EXPECT_FLOAT_EQ(world.objects[guest].position.z, anchor.z + c.raise);
        EXPECT_TRUE(world.Called("turn " + std::to_string(guest)));
        RunQueue();
        EXPECT_TRUE(world.Called("look " + std::to_string(c.frame) + " 300 2000 500"));
        EXPECT_TRUE(world.Called("guest fight " + std::to_string(guest)));
        // The look opens a cutscene, and by the time the queue is empty it has to be closed again,
        // or the player would stay locked in it.
        EXPECT_EQ(world.cutscene, 0);
        manager->EndMatch();
        EXPECT_TRUE(world.objects[guest].expired);
    }
}

TEST_F(ArenaMatch, EnemiesRingTheSiteAndTheBossStandsAhead) {
    // The sites are drawn from the tables, so these are loaded before a stage is set. No match is
    // started, which keeps the spawns below free of queued steps.
    manager->LoadTables();
    CRuckvaneDirector& director = manager->Director();
    director.SetStage(1, 1, 1);
    const SArenaVec site = director.SitePosition();
    world.forwardX = 1.0f;
    world.forwardY = 0.0f;
    for (int32_t k = 0; k < 5; ++k) {
        const int32_t id = director.SpawnEnemy({150001, 10, 2, 3, 4}, k);
        const SFakeObject& o = world.objects[id];
        // The five places are 50 degrees apart, at -100, -50, 0, 50 and 100 degrees from the
        // hero's facing, 800 units from the site. Place 2 is therefore straight ahead.
        const float angle = static_cast<float>(k * 50 - 100) * 3.14159265f / 180.0f;
        EXPECT_NEAR(o.position.x - site.x, 800.0f * std::cos(angle), 0.01f) << k;
        EXPECT_NEAR(o.position.y - site.y, 800.0f * std::sin(angle), 0.01f) << k;
        EXPECT_EQ(o.hitPoints, 10);
        EXPECT_EQ(o.damage, 2);
        EXPECT_EQ(o.points, 3);
        EXPECT_TRUE(o.scripted);
        EXPECT_FLOAT_EQ(o.radius, 999999.0f);
        EXPECT_FLOAT_EQ(o.range, 99999.0f);
    }
    // Facing +y turns the ring with it.
    world.forwardX = 0.0f;
    // The facing has length 2 on purpose. The enemy still stands 800 away and not 1600, so only
    // the direction counts.
    world.forwardY = 2.0f;
    const SFakeObject& turned = world.objects[director.SpawnEnemy({150001, 1, 1, 1, 1}, 2)];
    EXPECT_NEAR(turned.position.y - site.y, 800.0f, 0.01f);
    world.forwardX = 1.0f;
    world.forwardY = 0.0f;
    // Each boss stands 500 units ahead of the site. Type 40022 is raised by 200, and type 120013
    // is visible at once while the other two are spawned hidden.
    const struct {
        int32_t type;
        float z;
        bool visible;
    } bosses[] = {{40001, 0.0f, false}, {40022, 200.0f, false}, {120013, 0.0f, true}};
    for (const auto& b : bosses) {
        const SFakeObject& boss = world.objects[director.SpawnBoss({b.type, 100, 50})];
        EXPECT_NEAR(boss.position.x - site.x, 500.0f, 0.01f) << b.type;
        EXPECT_NEAR(boss.position.z - site.z, b.z, 0.01f) << b.type;
        EXPECT_EQ(boss.visible, b.visible) << b.type;
        EXPECT_EQ(boss.hitPoints, 100);
        EXPECT_EQ(boss.points, 50);
    }
}

TEST_F(ArenaMatch, TheBossWaveShowsItsBossAndActivatesItLater) {
    manager->StartMatch();
    // Three waves of level 1 and three of level 2, which leaves the match at the boss wave with
    // its steps queued but not yet run.
    for (int n = 0; n < 6; ++n) {
        RunQueue();
        KillWave();
    }
    // Wave 4 of level 2 is queued: banner, spawn 2000 ms later, activation
    // 2000 ms after that.
    EXPECT_EQ(manager->Wave(), 4);
    world.calls.clear();
    // The banner has no delay of its own, so a frame of 0 ms runs it.
    manager->Update(0);
    EXPECT_TRUE(world.Called("banner UI_Arena_Boss_Coming"));
    manager->Update(2000);
    ASSERT_EQ(world.Live(*manager).size(), 1u);
    const int32_t boss = world.Live(*manager).front();
    EXPECT_EQ(world.cutscene, 9);
    EXPECT_TRUE(world.Called("update " + std::to_string(boss) + " 30"));
    EXPECT_FALSE(world.objects[boss].behaviour);
    // SpawnBoss leaves this boss hidden, so it is the spawn step that shows it. Its behaviour
    // stays off while the camera looks at it.
    EXPECT_TRUE(world.objects[boss].visible);
    EXPECT_TRUE(world.Called("look 100 300 2200 500"));
    manager->Update(1999);
    EXPECT_FALSE(world.objects[boss].behaviour);
    manager->Update(1);
    EXPECT_TRUE(world.objects[boss].behaviour);
    // The step that activates the boss also ends the cutscene, so the fight and the player's
    // control begin together.
    EXPECT_EQ(world.cutscene, 0);
}

TEST_F(ArenaMatch, WavesAreSizedAndScaledFromTheirDifficulty) {
    // Hit points are ten times the difficulty in each row, which lets the checks below work out
    // both from one base number.
    world.tables[kRuckvaneEnemyFile] =
        "Key,Template,Total HP,Base DMG,Difficulty\nthug,150001,100,10,10\n"
        "brute,150002,200,20,20\ntank,150003,400,40,40\n";
    manager->LoadTables();
    // Difficulties 10 and 40, D 120: 3 to 5 enemies; with 4 the share is
    // 30, so difficulty 10 is tripled and difficulty 40 stays at 1.
    bool sawFour = false;
    for (uint32_t seed = 1; seed < 60; ++seed) {
        SeedGameRand(seed);
        const auto wave = manager->BuildWave(120, 100);
        ASSERT_GE(wave.size(), 3u);
        ASSERT_LE(wave.size(), 5u);
        for (const auto& entry : wave) {
            const int32_t share = 120 / static_cast<int32_t>(wave.size());
            const int32_t base = entry.typeId == 150001 ? 10 : entry.typeId == 150002 ? 20 : 40;
            // The difficulty wanted is shared evenly, and each template is multiplied by how often
            // it fits into its share. With five entries the share is 24: difficulty 10 is doubled,
            // 20 stays at 1, and 40 would fit 0 times and is raised to 1.
            const int32_t m = std::max(1, share / base);
            EXPECT_EQ(entry.difficulty, base * m);
            EXPECT_EQ(entry.hitPoints, base * 10 * m);
            EXPECT_EQ(entry.points, entry.hitPoints);
            if (wave.size() == 4 && base == 10) {
                EXPECT_EQ(m, 3);
                sawFour = true;
            }
            if (wave.size() == 4 && base == 40) {
                EXPECT_EQ(m, 1);
            }
        }
    }
    // The check of the tripled entry sits behind a condition. Without this flag the test would
    // pass even if no seed gave a wave of four with an easy enemy in it.
    EXPECT_TRUE(sawFour);
    // A very large D: five enemies, never more than 100 times a template.
    for (const auto& entry : manager->BuildWave(INT32_MAX, 100)) {
        // Shared among five, INT32_MAX still gives each entry over 429 million, so without the
        // limit of 100 the multiple would run into the millions.
        EXPECT_LE(entry.difficulty, entry.typeId == 150001   ? 1000
                                    : entry.typeId == 150002 ? 2000
                                                             : 4000);
    }
    EXPECT_EQ(manager->BuildWave(INT32_MAX, 100).size(), 5u);
    // D 0 (a missing cell): three entries at their templates.
    const auto empty = manager->BuildWave(0, 100);
    ASSERT_EQ(empty.size(), 3u);
    for (const auto& entry : empty) {
        // A share of 0 fits 0 times into each template and is raised to 1, so 40, the hardest
        // template's own difficulty, is the most that can come out.
        EXPECT_LE(entry.difficulty, 40);
    }
}

TEST_F(ArenaMatch, WaveEdgeCases) {
    // Out of order (last easier than first): lo 5 above hi 3 gives 5.
    world.tables[kRuckvaneEnemyFile] =
        "Key,Template,Total HP,Base DMG,Difficulty\nthug,150001,100,10,1000\n"
        "brute,150002,200,20,0\ntank,150003,400,40,1\n";
    // LoadTables follows each change of the text, so that BuildWave draws from the new rows.
    manager->LoadTables();
    EXPECT_EQ(manager->BuildWave(100000, 100).size(), 5u);
    // Zero difficulties divide to 0; negative ones still give at least
    // the template.
    world.tables[kRuckvaneEnemyFile] =
        "Key,Template,Total HP,Base DMG,Difficulty\nthug,150001,100,10,0\n"
        "brute,150002,2000000000,20,-3\ntank,150003,400,40,0\n";
    manager->LoadTables();
    // With three entries the share is -300, and -300 / -3 is a multiple of 100. Applied to
    // 2000000000 hit points that passes the int range, and the result must not turn negative.
    for (const auto& entry : manager->BuildWave(-900, 100)) {
        EXPECT_GT(entry.hitPoints, 0);
    }
    // Hit points past the int range saturate.
    world.tables[kRuckvaneEnemyFile] =
        "Key,Template,Total HP,Base DMG,Difficulty\nthug,150001,2000000000,10,1\n"
        "brute,150002,2000000000,20,1\ntank,150003,2000000000,40,1\n";
    manager->LoadTables();
    // With at most five entries the share is 2000 or more, so each template is multiplied, and
    // twice 2000000000 is already past INT32_MAX.
    for (const auto& entry : manager->BuildWave(10000, 100)) {
        EXPECT_EQ(entry.hitPoints, INT32_MAX);
    }
    // Two 150004 drawn into one wave: the second becomes 150009.
    world.tables[kRuckvaneEnemyFile] =
        "Key,Template,Total HP,Base DMG,Difficulty\nthug,150004,100,10,10\n"
        "brute,150004,100,10,10\ntank,150004,100,10,10\n";
    // The replacement is checked on spawned objects, so this part plays a match. As the three rows
    // name the same type, any draw gives duplicates: the first keeps its type and each later one
    // is changed.
    manager->StartMatch();
    RunQueue();
    std::vector<int32_t> types;
    for (int32_t id : world.Live(*manager)) {
        types.push_back(world.objects[id].type);
    }
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], 150004);
    for (size_t i = 1; i < types.size(); ++i) {
        EXPECT_EQ(types[i], 150009);
    }
}

TEST_F(ArenaMatch, EmptyPoolsNeitherDivideByZeroNorStall) {
    // No sites: the hero fights where it stands.
    std::string unlock;
    // Only row 58 has a name in its second cell. That leaves one enemy to fight and no site to
    // fight at.
    for (int row = 0; row < 70; ++row) {
        unlock += std::string("x,") + (row == 58 ? "thug" : "") + ",\n";
    }
    world.tables[kRuckvaneUnlockFile] = unlock;
    manager->StartMatch();
    ASSERT_TRUE(manager->IsActive());
    for (int n = 0; n < 40; ++n) {
        manager->Update(1000);
    }
    EXPECT_FLOAT_EQ(world.hero.x, 1.0f);
    bool logged = false;
    for (const std::string& line : world.lines) {
        logged |= line.find("without a site") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    manager->EndMatch();
    // No enemies either: the tables are refused and no match starts, so no
    // cycle closes without a fight.
    world.tables[kRuckvaneUnlockFile] = "";
    // With no enemies a wave would be cleared the moment it began, and the match would race
    // through its levels. StartMatch leaves the arena inactive, and the 400 frames show that
    // nothing moves afterwards.
    manager->StartMatch();
    EXPECT_FALSE(manager->IsActive());
    for (int n = 0; n < 400; ++n) {
        manager->Update(1000);
    }
    EXPECT_LE(manager->Cycle(), 1);
}

TEST_F(ArenaMatch, ResetProgressDropsTheWaveAndItsSteps) {
    manager->StartMatch();
    RunQueue();
    const std::vector<int32_t> live = world.Live(*manager);
    ASSERT_FALSE(live.empty());
    // Besides setting the stage back, this removes the living enemies and the queued steps. Either
    // one left behind would carry on into the next match.
    manager->ResetProgress();
    EXPECT_EQ(manager->Cycle(), 0);
    EXPECT_TRUE(world.objects[live[0]].expired);
    EXPECT_TRUE(manager->Director().Steps().empty());
}

TEST_F(ArenaMatch, ARetryInTheMiddleOfLevelOneBeginsTheLevelAgain) {
    manager->StartMatch();
    RunQueue();
    KillWave();
    ASSERT_EQ(manager->Director().Wave(), 2);
    world.lines.clear();
    world.calls.clear();
    // Started again with no EndMatch in between, while wave 2's steps are still queued. These must
    // go, or wave 2 would be spawned on top of the new wave 1.
    manager->StartMatch();
    // A new level start: a site, the level widget and wave 1's banner.
    EXPECT_EQ(Lines("level 1-1 at site").size(), 1u);
    RunQueue();
    EXPECT_TRUE(world.Called("level 1 1"));
    EXPECT_EQ(manager->Director().Wave(), 1);
    EXPECT_FALSE(world.Live(*manager).empty());
}

TEST_F(ArenaMatch, WhoMayEnterTheArena) {
    // Without a HUD the answer is yes whatever else is set, which the first case shows with
    // everything against it. With one, the hero must exist, and the node type, a blocking quest or
    // a running cutscene can each refuse.
    const struct {
        bool hud, hero;
        int32_t node;
        bool questBlocks;
        int32_t cutscene;
        bool can;
    } cases[] = {
        {false, false, -1, true, 3, true}, {true, false, 1, false, 0, false},
        {true, true, -1, false, 0, false}, {true, true, 1, false, 0, true},
        {true, true, 50, false, 0, true},  {true, true, 18, false, 0, false},
        {true, true, 32, true, 0, false},  {true, true, 13, false, 9, false},
        {true, true, 26, false, 0, true},  {true, true, 30, false, 0, false},
    };
    for (const auto& c : cases) {
        world.hasHud = c.hud;
        world.hasHero = c.hero;
        world.nodeType = c.node;
        world.questBlocks = c.questBlocks;
        world.cutscene = c.cutscene;
        EXPECT_EQ(manager->CanEnterArena(), c.can) << c.hud << c.hero << c.node;
    }
    for (int32_t chapter : {0, 1, 2, 3}) {
        world.chapter = chapter;
        // Chapters 0 and 1 keep the arena locked, and it opens from chapter 2 on.
        EXPECT_EQ(manager->IsArenaLocked(), chapter < 2);
    }
}

TEST_F(ArenaMatch, ARequestedStartBeginsOnTheWorldStep) {
    // The request only sets a flag. The match begins when UpdateStartRequest next runs, and that
    // call also clears the flag, so one request starts one match.
    manager->RequestStart(true);
    EXPECT_TRUE(manager->IsStartRequested());
    EXPECT_FALSE(manager->IsActive());
    manager->UpdateStartRequest();
    EXPECT_FALSE(manager->IsStartRequested());
    EXPECT_TRUE(manager->IsActive());
    // The update does nothing outside a match.
    manager->EndMatch();
    world.calls.clear();
    manager->Update(100000);
    EXPECT_TRUE(world.calls.empty());
}

}  // namespace
