// The hero's fights around its states: lock-on ranks and switches, combat
// entry, defeated enemies, post-combat settling, the instant dock offer and
// the fight steps of the hero's frame, on a hero of recording services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dock_doubles.h"
#include "enemy_objects.h"
#include "fight_doubles.h"
#include "game_camera.h"
#include "graph_instance.h"
#include "kqtools/graph_source.h"
#include "kqtools/graph_writer.h"
#include "object_manager.h"
#include "recording_host.h"
#include "time_scale.h"

namespace {

class EntrySuitSkills : public OwnedSkills {
public:
    int32_t SuitHealStep() const override { return healStep; }
    float SuitHealPercent() const override { return healPercent; }
    int32_t healStep = 0;
    float healPercent = 0.0f;
};

class HeroFightTest : public ::testing::Test {
protected:
    HeroFightTest() : menus(hud, w.world.log), hud(w.world.log) {
        ObjectServices& services = w.world.manager->Services();
        menus.hud = &w.hud;
        menus.top = &w.hud;
        services.menus = &menus;
        services.hud = &hud;
        services.combatSkills = &skills;
        AdoptFightSettings(w.settings);
        hero = static_cast<CMainCharacter*>(w.Fighter(object_type::kPlayer, Vec3(), 100.0f));
        hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
        w.hud.controls.Activate(10);
        static_cast<CRecordingGameCamera*>(CGameCamera::GetInstance())->ClearCalls();
        ResetTimeScale();
    }
    ~HeroFightTest() override { ResetTimeScale(); }

    // An engaged enemy that may be locked on to.
    CEnemy* Enemy(const Vec3& where, float hp = 100.0f) {
        auto* enemy = static_cast<CEnemy*>(w.Fighter(150001, where, hp));
        enemy->flags |= 0xC0;
        hero->AddEngagedEnemy(*enemy);
        return enemy;
    }
    void Lift(CGameObject& object) {
        object.motion = std::make_unique<CMotionComponent>(&object);
        object.motion->falling = true;
    }
    CGameObject* Target() { return hero->combat->GetTarget(); }
    std::vector<std::string> CameraCalls() {
        return static_cast<CRecordingGameCamera*>(CGameCamera::GetInstance())->Calls();
    }
    bool Logged(const std::string& line) const {
        const TestLog& log = w.world.log;
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    HeroWorld w;
    FightMenus menus;
    FightHud hud;
    EntrySuitSkills skills;
    CMainCharacter* hero = nullptr;
};

// --- Lock-on ---

TEST_F(HeroFightTest, RanksComeBeforeDistancesAndThePriorDistanceDropsARank) {
    const float ahead[2] = {0.0f, 1.0f};
    // Straight ahead at exactly the priority distance keeps rank 1 and beats
    // a much nearer enemy at 60 degrees (rank 2).
    CEnemy* front = Enemy(Vec3(0, 600, 0));
    CEnemy* side = Enemy(Vec3(100 * std::sin(1.0471976f), 100 * std::cos(1.0471976f), 0));
    EXPECT_EQ(hero->FindLockTarget(false, false, ahead, 600.0f, 180.0f, 100000.0f), front);
    // A little beyond, it falls to rank 2 and the nearer one wins.
    front->position.y = 601.0f;
    EXPECT_EQ(hero->FindLockTarget(false, false, ahead, 600.0f, 180.0f, 100000.0f), side);
    // The cone: at 50 degrees neither the one at 60 nor the one ahead past
    // the distance limit is a candidate.
    EXPECT_EQ(hero->FindLockTarget(false, false, ahead, 600.0f, 50.0f, 600.0f), nullptr);
}

TEST_F(HeroFightTest, ADotOfExactlyTheRankOneBoundaryIsRankTwo) {
    const float east[2] = {1.0f, 0.0f};
    // (100, 100) normalised has exactly the single-precision cos 45°.
    CEnemy* diagonal = Enemy(Vec3(100, 100, 0));
    CEnemy* beside = Enemy(Vec3(0, 60, 0));  // dot 0: rank 2, and nearer
    EXPECT_EQ(hero->FindLockTarget(false, false, east, 1000.0f, 180.0f, 100000.0f), beside);
    diagonal->position = Vec3(100, 99, 0);  // just inside 45°: rank 1
    EXPECT_EQ(hero->FindLockTarget(false, false, east, 1000.0f, 180.0f, 100000.0f), diagonal);
}

TEST_F(HeroFightTest, EnemiesOutsideTheFightOrHiddenAreNoCandidates) {
    const float ahead[2] = {0.0f, 1.0f};
    struct Case {
        const char* name;
        uint32_t flags;
        uint64_t status;
        bool air;
    };
    const Case cases[] = {
        {"no combat flag", 0x80, 0, false},
        {"no lock flag", 0x40, 0, false},
        {"status hides it", 0xC0, 0x2, false},
        {"in the air for a ground search", 0xC0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnemy* enemy = Enemy(Vec3(0, 300, 0));
        enemy->flags = c.flags;
        enemy->stateFlags = c.status;
        if (c.air) {
            Lift(*enemy);
        }
        EXPECT_EQ(hero->FindLockTarget(false, false, ahead, 600.0f, 180.0f, 100000.0f), nullptr);
        hero->RemoveEngagedEnemy(*enemy);
    }
    // An enemy in the air straight above is steeper than any angle below 90.
    CEnemy* above = Enemy(Vec3(0, 0, 500));
    Lift(*above);
    EXPECT_EQ(hero->FindLockTarget(false, true, ahead, 900.0f, 180.0f, 100000.0f), nullptr);
    above->position = Vec3(0, 500, 100);
    EXPECT_EQ(hero->FindLockTarget(false, true, ahead, 900.0f, 180.0f, 100000.0f), above);
}

TEST_F(HeroFightTest, TheBestTargetPrefersTheGroundOnATie) {
    const float ahead[2] = {0.0f, 1.0f};
    CEnemy* ground = Enemy(Vec3(0, 400, 0));
    CEnemy* air = Enemy(Vec3(0, 400, 0));
    Lift(*air);
    EXPECT_EQ(hero->FindBestLockTarget(false, ahead), ground);
    air->position.y = 399.0f;
    EXPECT_EQ(hero->FindBestLockTarget(false, ahead), air);
}

TEST_F(HeroFightTest, LockOnKeepsAKeptTargetInCombatAndClearsWithoutEnemies) {
    hero->UpdateLockOn(16);
    EXPECT_EQ(Target(), nullptr);
    CEnemy* far = Enemy(Vec3(0, 900, 0));
    hero->UpdateLockOn(16);
    EXPECT_EQ(Target(), far);
    // A nearer enemy ahead does not take a kept lock in combat.
    hero->stateFlags |= 0x1;
    hero->keepLockTarget = true;
    CEnemy* near = Enemy(Vec3(0, 200, 0));
    hero->UpdateLockOn(16);
    EXPECT_EQ(Target(), far);
    hero->keepLockTarget = false;
    hero->UpdateLockOn(16);
    EXPECT_EQ(Target(), near);
    EXPECT_FALSE(hero->lockTargetChanged);
    // A new target in the air is framed by the camera.
    Lift(*far);
    hero->RemoveEngagedEnemy(*near);
    hero->UpdateLockOn(16);
    EXPECT_EQ(Target(), far);
    const auto calls = CameraCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(),
              "FocusOnTarget(" + std::to_string(far->id) + ",3000,1,0,0,1500,360,0,0,0.5)");
}

TEST_F(HeroFightTest, ASwitchGestureTakesTheEnemyThePadPointsTo) {
    hero->combatInfos = {CombatInfo(5, 0, 0, 0, 0)};
    hero->combatInfos[0].allowLockSwitch = 1;
    hero->currentCombatInfoId = 5;
    hero->hitLanded = true;
    hero->switchWindow = 1;
    hero->stateFlags |= 0x1;
    hero->keepLockTarget = true;
    w.world.camera.position = Vec3(0, -600, 150);
    w.world.camera.target = Vec3(0, 400, 150);
    CEnemy* front = Enemy(Vec3(0, 300, 0));
    CEnemy* right = Enemy(Vec3(800, 0, 0));
    hero->UpdateLockOn(16);
    ASSERT_EQ(Target(), front);
    // Layout 0 switches with "Rbt.Near" (12) while the pad pushes right.
    CControlBtn* pad = w.hud.controls.GetControl(8);
    ASSERT_NE(pad, nullptr);
    w.hud.controls.PushPad(1.0f, 0.0f);
    w.Hold(12, 0);
    EXPECT_TRUE(hero->IsLockSwitchGesture());
    hero->UpdateLockOn(16);
    EXPECT_EQ(Target(), right);
    EXPECT_TRUE(hero->lockTargetChanged);
    // Pushed left, the switch cone is empty: the default choice runs and
    // keeps the kept target.
    w.hud.controls.PushPad(-1.0f, 0.0f);
    w.hud.controls.Update(16);
    ASSERT_TRUE(hero->IsLockSwitchGesture());
    hero->UpdateLockOn(16);
    EXPECT_EQ(Target(), right);
    EXPECT_FALSE(hero->lockTargetChanged);
    // Layout 1 asks for "Rbt.Counter" instead.
    menus.flags.controlLayout = 1;
    EXPECT_FALSE(hero->IsLockSwitchGesture());
}

// --- Combat entry and defeated enemies ---

TEST_F(HeroFightTest, EnteringAFightStartsTheMusicAndMarksTheEnemiesOnce) {
    CEnemy* enemy = Enemy(Vec3(0, 500, 0));
    w.CombatOf(*hero).SetTarget(enemy->id);
    hero->battleStats.battleStatB = 7;
    hero->EnterCombat(false);
    EXPECT_EQ(hero->stateFlags & 0x1u, 0x1u);
    EXPECT_TRUE(hero->combatJustStarted);
    EXPECT_EQ(hero->abilityMask & 0x20u, 0u);
    EXPECT_EQ(hero->battleStats.battleStatB, 0);
    EXPECT_EQ(hero->combatEntryKind, 1);
    EXPECT_TRUE(w.quests.fightFlag);
    EXPECT_TRUE(Logged("sound.Play EV_VO_DURUDUVER_BATTLETAUNT at (0,0,0) event '' 1 1"));
    EXPECT_TRUE(Logged("sound.Play ev_m_action_street at (0,0,0) event '' 1 1"));
    EXPECT_TRUE(Logged("minimap.SetObjectMarker " + std::to_string(enemy->id) + " 29 '' '' 0"));
    // A second entry changes nothing.
    hero->battleStats.battleStatB = 7;
    const size_t logged = w.world.log.size();
    hero->EnterCombat(true);
    EXPECT_EQ(hero->battleStats.battleStatB, 7);
    EXPECT_EQ(w.world.log.size(), logged);
}

TEST_F(HeroFightTest, EntryKindFollowsForceAirAndTheNearDistance) {
    ObjectNumber near;
    near.id = 31;
    near.value = 400;
    w.world.manager->Numbers().push_back(near);
    struct Case {
        const char* name;
        float distance;
        bool air;
        bool forced;
        bool menuOnTop;
        int32_t kind;
        bool entered;
    };
    const Case cases[] = {
        {"exactly at the near distance", 400.0f, false, false, false, 1, true},
        {"one step nearer", 399.0f, false, false, false, 2, true},
        {"in the air", 2000.0f, true, false, false, 2, true},
        {"forced", 100.0f, false, true, false, 0, true},
        {"a menu on top", 100.0f, false, false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hero->stateFlags = 0;
        hero->combatEntryKind = 0;
        CEnemy* enemy = Enemy(Vec3(0, c.distance, 0));
        if (c.air) {
            Lift(*enemy);
        }
        w.CombatOf(*hero).SetTarget(enemy->id);
        TestHudScreen menu;
        menu.screenType = 7;
        menus.top = c.menuOnTop ? static_cast<IGameScreen*>(&menu) : &w.hud;
        hero->EnterCombat(c.forced);
        EXPECT_EQ((hero->stateFlags & 0x1u) != 0, c.entered);
        EXPECT_EQ(hero->combatEntryKind, c.kind);
        EXPECT_EQ(hero->targetInAirAtEntry, c.air);
        menus.top = &w.hud;
        hero->RemoveEngagedEnemy(*enemy);
    }
}

TEST_F(HeroFightTest, ADefeatedTargetWaitsForTheFinishingCallAndCountsOnce) {
    hero->combatInfos = {CombatInfo(9, 0, 0, 0, 0)};
    hero->combatInfos[0].killTrophyKind = 2;
    hero->lastHitAttackId = 9;
    CEnemy* target = Enemy(Vec3(0, 300, 0), 0.0f);
    CEnemy* other = Enemy(Vec3(0, 500, 0), 0.0f);
    CEnemy* alive = Enemy(Vec3(0, 700, 0), 10.0f);
    w.CombatOf(*hero).SetTarget(target->id);
    hero->defeatedEnemyIds = {target->id, other->id, alive->id, 987654};
    w.world.log.clear();
    hero->ProcessDefeatedEnemies(false);
    // Without the target: the kind's trophy first, then the defeat.
    EXPECT_EQ(w.world.log, (TestLog{"trophy 14 1 add", "trophy 11 1 add"}));
    EXPECT_EQ(hero->defeatedEnemyIds, std::set<int32_t>{target->id});
    EXPECT_EQ(other->defeated, 1);
    EXPECT_EQ(hero->engagedEnemies.count(other), 0u);
    EXPECT_EQ(hero->defeatedCount, 1u);
    // With it: the defeat first; the lock moves on to the enemy left.
    w.world.log.clear();
    hero->ProcessDefeatedEnemies(true);
    EXPECT_EQ(w.world.log, (TestLog{"trophy 11 1 add", "trophy 14 1 add"}));
    EXPECT_TRUE(hero->defeatedEnemyIds.empty());
    EXPECT_EQ(hero->defeatedCount, 2u);
    EXPECT_EQ(Target(), alive);
    EXPECT_EQ(alive->engaged, 1);
}

TEST_F(HeroFightTest, ADestroyedEnemyLeavesTheFight) {
    CEnemy* enemy = Enemy(Vec3(0, 300, 0));
    ASSERT_EQ(hero->engagedEnemies.size(), 1u);
    w.world.manager->DestroyObject(enemy->id);
    w.world.manager->FlushDeadObjects();
    EXPECT_TRUE(hero->engagedEnemies.empty());
}

TEST_F(HeroFightTest, EnemiesJoinTheFightWithinTheirSearchRangeUntilDefeated) {
    CGameObject* enemy = w.Fighter(150001, Vec3(0, 1500, 0), 100.0f);
    const auto frame = [this] {
        w.world.manager->BeginFrame();
        w.world.manager->UpdateObjects(16);
        w.world.manager->EndFrame();
    };
    // The range plus 500 is still in; a unit beyond is out.
    frame();
    EXPECT_EQ(hero->engagedEnemies.count(enemy), 1u);
    enemy->position.y = 1501.0f;
    frame();
    EXPECT_EQ(hero->engagedEnemies.count(enemy), 0u);
    // In the air the air range counts; a defeated enemy leaves whatever its
    // distance.
    Lift(*enemy);
    frame();
    EXPECT_EQ(hero->engagedEnemies.count(enemy), 1u);
    enemy->defeated = 1;
    frame();
    EXPECT_EQ(hero->engagedEnemies.count(enemy), 0u);
}

// --- Post-combat ---

TEST_F(HeroFightTest, PostCombatPaysHalfTheComboIntoTheSavedInventory) {
    struct Case {
        int32_t combo;
        int32_t paid;
        int32_t shownCount;
    };
    const Case cases[] = {{1, 0, 1}, {7, 3, 7}, {1500, 499, 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combo);
        w.quests.fightCoinCounter = 0;
        hero->stateFlags |= 0x1;
        hero->battleStats.battleStatC = c.combo;
        hud.widgets[0].visible = 1;
        hud.widgets[62].visible = 0;
        w.world.log.clear();
        hero->PostCombat();
        EXPECT_EQ(hero->stateFlags & 0x1u, 0u);
        EXPECT_EQ(w.quests.fightCoinCounter, c.paid);
        EXPECT_EQ(hud.widgets[62].visible, c.combo >= 2 ? 1 : 0);
        EXPECT_EQ(hud.widgets[0].visible, 0);
        if (c.combo >= 2) {
            EXPECT_TRUE(Logged("hud.ComboReward " + std::to_string(c.shownCount) + " " +
                               std::to_string(c.paid)));
        }
    }
}

TEST_F(HeroFightTest, PostCombatHealsByStepsAndRewardsOnlyFightsLongerThanFiveSeconds) {
    skills.healStep = 10;
    skills.healPercent = 5.0f;
    CCharacterCombat& own = w.CombatOf(*hero);
    own.maxHp = 200.0f;
    own.hp = 50.0f;
    hero->finishBossKind = 1;
    struct Case {
        int32_t count;
        int32_t timeMs;
        float hp;
        bool trophy;
    };
    // Below the step no heal; twice the step heals 2 × 5 % of 200.
    const Case cases[] = {{9, 5000, 50.0f, false}, {20, 5001, 70.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        own.hp = 50.0f;
        hero->finishBossKind = 1;
        hero->battleStats.battleStatB = c.count;
        hero->battleStats.battleTimeMs = c.timeMs;
        hero->battleStats.battleDamageTaken = 0.0f;
        hero->stateFlags |= 0x1;
        w.world.log.clear();
        hero->PostCombat();
        EXPECT_FLOAT_EQ(own.hp, c.hp);
        EXPECT_EQ(Logged("trophy 73 1 add"), c.trophy);
        EXPECT_EQ(hero->finishBossKind, 0);
        EXPECT_EQ(w.quests.bestFightCount, std::max(9, c.count));
    }
    EXPECT_EQ(CameraCalls().back(), "BlendToUpAxis(0,0,1,1,0.5)");
}

TEST_F(HeroFightTest, PostCombatStopsTheMusicForALiveTargetAndClosesForADeadOne) {
    CEnemy* enemy = Enemy(Vec3(0, 300, 0));
    w.CombatOf(*hero).SetTarget(enemy->id);
    hero->EnterCombat(false);
    hero->lastCombatTargetId = enemy->id;
    const SoundEmitterHandle music = hero->voiceEmitter;
    ASSERT_TRUE(music.IsValid());
    hero->PostCombat();
    EXPECT_TRUE(Logged("sound.Stop " + std::to_string(music.id)));
    EXPECT_EQ(hero->voiceEmitter, music);

    hero->stateFlags |= 0x1;
    w.CombatOf(*enemy).hp = 0.0f;
    w.world.log.clear();
    hero->PostCombat();
    EXPECT_TRUE(Logged("sound.Play EV_VO_DURUDUVER_POSTCOMBAT at (0,0,0) event '' 1 1"));
    EXPECT_TRUE(Logged("sound.SendState " + std::to_string(music.id) + " state1"));
    EXPECT_TRUE(Logged("sound.SendState " + std::to_string(music.id) + " outro"));
    EXPECT_FALSE(hero->voiceEmitter.IsValid());
}

// --- The instant dock ---

TEST_F(HeroFightTest, TheInstantDockKeepsARequestedPointAndOffersNothingWhileRefused) {
    hero->dockMoveTargetId = 42;
    hero->dockCandidates = {1, 2};
    hero->SetVariableString(ScriptVarName("InstantAction"), "ToDockPoint");
    hero->UpdateInstantDock();
    EXPECT_TRUE(hero->dockCandidates.empty());
    EXPECT_EQ(hero->dockMoveTargetId, 42);
    // A sense icon on screen (or no graph) refuses: nothing is offered.
    hero->SetVariableString(ScriptVarName("InstantAction"), "");
    hero->senseIconTimeMs = 1;
    hero->UpdateInstantDock();
    EXPECT_EQ(hero->dockMoveTargetId, -1);
}

// A node whose first transition asks the dock check, left after 200 ms for
// a grapple flight (23) that asks it too.
constexpr const char* kDockGraph = R"(
state perch
    type 13
    when cond(111) -> flight
    when ms >= 200 -> flight
end
state flight
    type 23
    when cond(111) -> perch
end
)";

TEST_F(HeroFightTest, TheInstantDockOffersPointsFromFiveHundredAwayAndBeyondAFlight) {
    auto level = std::make_unique<CParamGroupSet>();
    CParamBlock& grid = level->GetOrCreateGroup("Grid");
    grid.SetFloat(FixedString128("StartX"), -5000.0f);
    grid.SetFloat(FixedString128("StartY"), -5000.0f);
    grid.SetFloat(FixedString128("EndX"), 5000.0f);
    grid.SetFloat(FixedString128("EndY"), 5000.0f);
    grid.SetFloat(FixedString128("Size"), 1000.0f);
    w.settings.AdoptTable("LevelSettings", std::move(level));
    w.settings.FindTable(FixedString128("MCSettings"))
        ->GetOrCreateGroup("Dock")
        .SetFloat(FixedString128("MaxGrabHeliDist"), 5000.0f);
    DockHero dockHero;
    DockView view;
    CDockManager docks;
    docks.SetHero(&dockHero);
    docks.SetView(&view);
    w.world.collision.hasGround = false;
    // The camera looks along +y from the hero's eye.
    view.pose.position = Vec3(0, -10, CDockManager::kEyeHeight);
    view.pose.target = Vec3(0, 100, CDockManager::kEyeHeight);
    view.pose.nodeCentre = view.pose.position;
    // Level with the eye once the manager lifts them, straight ahead.
    const float z = CDockManager::kEyeHeight - 20.0f;
    auto add = [&docks](int32_t id, float y, float z) {
        auto point = std::make_unique<CDockPoint>();
        point->id = id;
        point->SetPosition(Vec3(0, y, z));
        docks.AddDockPoint(std::move(point));
    };
    add(1, 499.0f, z);
    add(2, 500.0f, z);
    // Point 5 is sqrt(1200² + 200²) = 1216.55 from the hero's feet.
    add(3, 1716.0f, z);
    add(4, 1717.0f, z);
    add(5, 1200.0f, z);

    kqtools::GraphSource source;
    std::string error;
    ASSERT_TRUE(kqtools::CompileGraphSource(kDockGraph, source, error)) << error;
    GraphFiles files;
    files.Add("dock.graphml", kqtools::WriteGraphFile(source));
    hero->ApplyGraphRecord(GraphRecord{{"dock.graphml"}, true});
    ASSERT_NE(hero->graph, nullptr);
    hero->Update(16);
    ASSERT_EQ(hero->CurrentLeafType(), 13);

    // List mode offers every qualifying point; 499 away is too near.
    hero->dockAssist2 = 1;
    hero->UpdateInstantDock();
    ASSERT_FALSE(hero->dockCandidates.empty());
    EXPECT_EQ(std::count(hero->dockCandidates.begin(), hero->dockCandidates.end(), 1), 0);
    EXPECT_EQ(std::count(hero->dockCandidates.begin(), hero->dockCandidates.end(), 2), 1);
    EXPECT_EQ(hero->dockMoveTargetId, hero->dockCandidates.front());
    // Without list mode at most one point.
    hero->dockAssist2 = 0;
    hero->UpdateInstantDock();
    EXPECT_EQ(hero->dockCandidates.size(), 1u);

    // Flying to point 5, only points 500 beyond it count.
    hero->dockAssist2 = 1;
    hero->dockAtId = 5;
    for (int32_t frame = 0; frame < 15 && hero->CurrentLeafType() != 23; ++frame) {
        hero->Update(16);
    }
    ASSERT_EQ(hero->CurrentLeafType(), 23);
    hero->UpdateInstantDock();
    EXPECT_EQ(hero->dockCandidates, std::vector<int32_t>{4});
    // A graph that never asks the dock check first offers nothing.
    hero->graph.reset();
    hero->UpdateInstantDock();
    EXPECT_TRUE(hero->dockCandidates.empty());
    EXPECT_EQ(hero->dockMoveTargetId, -1);
}

// --- The frame ---

TEST_F(HeroFightTest, TheAttackButtonEntersAFightWithTheBestTargetKept) {
    CEnemy* enemy = Enemy(Vec3(0, 400, 0));
    w.Tap(10, 0);
    hero->Update(16);
    EXPECT_EQ(hero->stateFlags & 0x1u, 0x1u);
    EXPECT_EQ(Target(), enemy);
    EXPECT_TRUE(hero->keepLockTarget);
    EXPECT_TRUE(Logged("effects.RadialBlur off -1.000000"));
    // Once no enemy is engaged the frame settles the fight.
    hero->RemoveEngagedEnemy(*enemy);
    hero->Update(16);
    EXPECT_EQ(hero->stateFlags & 0x1u, 0u);
}

TEST_F(HeroFightTest, ATapWithNoEnemyEntersAFightWithoutATarget) {
    hero->autoCombatExitOff = true;
    w.Tap(10, 0);
    hero->Update(16);
    EXPECT_EQ(hero->stateFlags & 0x1u, 0x1u);
    EXPECT_EQ(Target(), nullptr);
    EXPECT_EQ(hero->combatEntryKind, 0);
}

TEST_F(HeroFightTest, TheEnemyFoundEffectWaitsForItsIntervalAndANewlyFoundEnemy) {
    int64_t clock = 5000;
    class ClockScreen : public TestHudScreen {
    public:
        int64_t GetClockMs() const override { return *now; }
        int64_t* now = nullptr;
    } screen;
    screen.now = &clock;
    menus.top = &screen;
    menus.hud = &w.hud;
    hero->lastEnemySenseTimeMs = 4000;
    CEnemy* enemy = Enemy(Vec3(0, 400, 0));
    enemy->screenRect[0] = 11;
    enemy->screenRect[2] = 20;
    enemy->screenRect[1] = -3;
    enemy->screenRect[3] = 0;
    // An equal difference does not fire.
    hero->Update(16);
    EXPECT_EQ(GetTimeScalePercent(), 0);
    EXPECT_FALSE(Logged("effects.RadialBlurCenter 15 -1"));
    hero->hadEngagedEnemies = false;
    clock = 5001;
    hero->Update(16);
    EXPECT_EQ(GetTimeScalePercent(), 30);
    EXPECT_TRUE(Logged("effects.RadialBlurCenter 15 -1"));
    EXPECT_TRUE(Logged("sound.Play ev_sfx_mc_tarrow_sense at (0,0,0) event '' 0 0"));
    // The slow motion's length stands for the icon kind: none shows.
    EXPECT_EQ(hero->senseIcon, -1);
    EXPECT_EQ(hero->lastEnemySenseTimeMs, 5001);
    EXPECT_EQ(hud.widgets[32].visible, 1);
    // The enemy stays engaged: no second effect, however late.
    ResetTimeScale();
    clock = 90000;
    hero->Update(16);
    EXPECT_EQ(GetTimeScalePercent(), 0);
    // Lost, the reticle goes; found again, the effect plays again.
    hero->RemoveEngagedEnemy(*enemy);
    hero->Update(16);
    EXPECT_EQ(hud.widgets[32].visible, 0);
    hero->AddEngagedEnemy(*enemy);
    hero->Update(16);
    EXPECT_EQ(GetTimeScalePercent(), 30);
}

TEST_F(HeroFightTest, TheSenseIconCountsDownInRealTime) {
    static int32_t realMs = 0;
    w.world.manager->Services().realFrameTimeMs = [] { return realMs; };
    hero->ShowSenseIcon(1, 150);
    // Slow motion shrinks the frame time to 4 ms, not the real one.
    realMs = 100;
    hero->Update(4);
    EXPECT_EQ(hero->senseIconTimeMs, 50);
    hero->Update(4);
    EXPECT_EQ(hero->senseIconTimeMs, 0);
    // A real frame beyond the clamp counts as 100.
    hero->ShowSenseIcon(1, 500);
    realMs = 5000;
    hero->Update(4);
    EXPECT_EQ(hero->senseIconTimeMs, 400);
}

TEST_F(HeroFightTest, LowHealthWarnsBelowTwentyPercentAndCountsBelowTen) {
    CCharacterCombat& own = w.CombatOf(*hero);
    own.maxHp = 100.0f;
    hero->stateFlags |= 0x1;
    hero->autoCombatExitOff = true;
    own.hp = 20.0f;
    hero->Update(16);
    EXPECT_EQ(hud.widgets[2].widgetFlagA, 0);
    EXPECT_EQ(hud.widgets[65].visible, 1);
    own.hp = 19.0f;
    hero->Update(16);
    EXPECT_EQ(hud.widgets[2].widgetFlagA, 1);
    EXPECT_TRUE(Logged("sound.Play ev_sfx_low_hp_warning at (0,0,0) event '' 0 0"));
    // At exactly 10 % the time is reset; below it counts for trophy 20.
    own.hp = 10.0f;
    hero->lowHpTimeMs = 900;
    hero->Update(16);
    EXPECT_EQ(hero->lowHpTimeMs, 0);
    own.hp = 9.0f;
    hero->lowHpTimeMs = 990;
    hero->Update(16);
    EXPECT_EQ(hero->lowHpTimeMs, 1006);
    EXPECT_TRUE(Logged("trophy 20 1 set"));
}

// --- Time scales ---

TEST(ObjectTimeScale, ASlowObjectCarriesTheFractionOfItsFrameTime) {
    ObjectWorld world;
    CGameObject* object = world.Create(150001);
    object->timeScale = 4;
    int64_t total = 0;
    for (int32_t frame = 0; frame < 25; ++frame) {
        world.manager->BeginFrame();
        world.manager->UpdateObjects(16);
        total += object->scaledFrameTime;
        world.manager->EndFrame();
    }
    // 4 % of 400 ms is 16 ms, where truncating every frame gave 0.
    EXPECT_EQ(total, 16);
    object->timeScale = 100;
    world.manager->BeginFrame();
    world.manager->UpdateObjects(16);
    EXPECT_EQ(object->scaledFrameTime, 16);
    world.manager->EndFrame();
}

}  // namespace
