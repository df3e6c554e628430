// The game's quest glue on a live hero: a fallen hero comes back at the
// nearest respawn point with part of its hit points and a revive heals it
// fully; the graphs' quest actions reach the quest manager's quests and the
// hero's talk state, and the level objects' catalogue is the manager's.
#include <gtest/gtest.h>

#include "wave_spawner.h"
#include "mission_prop.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "action_services.h"
#include "camera_service.h"
#include "battle_form.h"
#include "combat.h"
#include "enemy_objects.h"
#include "object_components.h"
#include "random_quest_generator.h"
#include "game_quest_actions.h"
#include "game_save_sections.h"
#include "game_trace.h"
#include "platform/review_prompt.h"
#include "platform/settings.h"
#include "worlds/game_quest_world.h"
#include "../../objects/tests/object_doubles.h"
#include "hud_boss_coming.h"
#include "hud_chapter.h"
#include "hud_combat_hooks.h"
#include "hud_combat_marks.h"
#include "hud_manager.h"
#include "npc_car.h"
#include "later_screens.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "plain_save_sections.h"
#include "quest_manager.h"
#include "quest_objects.h"
#include "quest_service.h"
#include "random_quest.h"
#include "save_game.h"
#include "settings_manager.h"
#include "system_popups.h"
#include "tutorial_manager.h"

namespace {

void AdoptGlueQuestSettings(CSettingsManager& settings) {
    auto config = std::make_unique<CParamGroupSet>();
    CParamBlock& arg = config->GetOrCreateGroup("QuestArg");
    arg.SetInt(FixedString128("TalkDis"), 300);
    arg.SetInt(FixedString128("LennoxHaleChaseMinDis"), 500);
    arg.SetInt(FixedString128("LennoxHaleChaseMaxDis"), 3000);
    arg.SetInt(FixedString128("ShowMission3DEffectDis"), 1000);
    arg.SetInt(FixedString128("BriefingShowTime"), 2500);
    settings.AdoptTable("QuestConfig", std::move(config));
}

std::unique_ptr<CRespawnPoint> GluePoint(int32_t id, const Vec3& at, const Vec3& forward) {
    auto point = std::make_unique<CRespawnPoint>(20005);
    point->id = id;
    point->position = at;
    point->forward = forward;
    return point;
}

class GameQuestGlue : public ::testing::Test {
protected:
    void SetUp() override {
        AdoptGlueQuestSettings(settings);
        hero = dynamic_cast<CMainCharacter*>(objects.CreateObject(object_type::kPlayer));
        ASSERT_NE(hero, nullptr);
        auto combat = std::make_unique<CCharacterCombat>(hero, nullptr);
        combat->maxHp = 200.0f;
        combat->SetHp(20.0f);
        hero->combat = std::move(combat);
        hero->position = Vec3(900.0f, 0.0f, 0.0f);
        InstallQuestWorld(quests);
    }
    void TearDown() override {
        objects.DestroyAllObjects();
        objects.FlushDeadObjects();
    }
    float HitPoints() const { return static_cast<CCharacterCombat*>(hero->combat.get())->hp; }
    // A main mission the player runs, as its giver's graph leaves it.
    CQuest& RunningQuest() {
        CLevelQuestRecord record;
        record.name = "MainMission001";
        record.kind = 0;
        record.objectiveLinking = 1;
        quests.AddQuest(record);
        CQuest& quest = *quests.FindQuest(FixedString("MainMission001"));
        quest.SetInProgress(true);
        quests.ActivateQuest(quest);
        quest.running = true;
        return quest;
    }

    CSettingsManager settings;
    CQuestManager quests;
    CGameObjectManager objects;
    CMainCharacter* hero = nullptr;
};

}  // namespace

// Without a running quest a defeat (as the graphs report it) puts the hero
// at the nearest respawn point, facing its way, with 30 % of its maximum
// hit points added.
TEST_F(GameQuestGlue, AFallenHeroComesBackAtTheNearestPointWithAThirdOfItsHitPoints) {
    auto far = GluePoint(71, Vec3(5000.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    auto near = GluePoint(72, Vec3(1000.0f, 200.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    // The graphs' report of the defeat reaches the quest manager.
    GameActionHeroCare().ReviveHero();
    EXPECT_FLOAT_EQ(hero->position.x, 1000.0f);
    EXPECT_FLOAT_EQ(hero->position.y, 200.0f);
    EXPECT_NEAR(hero->forward.y, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(HitPoints(), 80.0f);
    // Turned down without a quest, the offer respawns the hero as well.
    hero->position = Vec3(4900.0f, 0.0f, 0.0f);
    quests.OnReviveClosed();
    EXPECT_FLOAT_EQ(hero->position.x, 5000.0f);
    EXPECT_FLOAT_EQ(HitPoints(), 140.0f);
}

// A level without respawn points keeps the fallen hero where it is, with
// its share of the hit points back.
TEST_F(GameQuestGlue, WithoutARespawnPointTheHeroGetsUpWhereItFell) {
    ASSERT_EQ(RespawnPointList::Count(), 0u);
    static_cast<CCharacterCombat*>(hero->combat.get())->SetHp(0.0f);
    quests.OnHeroDefeated();
    EXPECT_FLOAT_EQ(hero->position.x, 900.0f);
    EXPECT_FLOAT_EQ(HitPoints(), 60.0f);
}

// During a quest the defeat offers the revive instead of a respawn; a
// revive heals fully, and a refused one fails the quest.
TEST_F(GameQuestGlue, ADefeatDuringAQuestOffersTheReviveWhichHealsFully) {
    auto point = GluePoint(73, Vec3(1000.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    CQuest& quest = RunningQuest();
    quests.OnHeroDefeated();
    EXPECT_FLOAT_EQ(hero->position.x, 900.0f) << "no respawn while the revive is offered";
    EXPECT_FLOAT_EQ(HitPoints(), 20.0f);
    quests.OnRevived();
    EXPECT_FLOAT_EQ(HitPoints(), 200.0f);
    quests.OnReviveClosed();
    EXPECT_TRUE(quest.IsFailed());
    EXPECT_TRUE(quests.heroDied);
    EXPECT_FLOAT_EQ(hero->position.x, 900.0f);
}

// The quest talk takes the hero into talk state 12 only from none, turns
// the hero and the quest's target to each other, and the end of the
// dialogue brings the state back to 0; an inactive quest changes nothing.
TEST_F(GameQuestGlue, TheQuestTalkSetsAndEndsTheHerosTalkState) {
    IActionQuests& actions = GameActionQuests();
    actions.FaceHeroAndTarget("MainMission001", true);
    EXPECT_EQ(hero->talkState, 0) << "the quest is not active";

    CQuest& quest = RunningQuest();
    CGameObject* giver = objects.CreateObject(65007, ObjectClassRecords{});
    ASSERT_NE(giver, nullptr);
    giver->position = Vec3(900.0f, 500.0f, 0.0f);
    quest.targetId = giver->id;
    actions.FaceHeroAndTarget("MainMission001", true);
    EXPECT_EQ(hero->talkState, 12);
    EXPECT_NEAR(hero->forward.y, 1.0f, 1e-4f);
    EXPECT_NEAR(giver->forward.y, -1.0f, 1e-4f);
    actions.StartDialog("MainMission001", false);
    EXPECT_EQ(hero->talkState, 12) << "a talk already under way keeps its state";
    actions.EndDialog();
    EXPECT_EQ(hero->talkState, 0);
    actions.ContinueDialog("MainMission001");
    EXPECT_EQ(hero->talkState, 3);
    actions.EndDialogKeepCamera();
    EXPECT_EQ(hero->talkState, 0);
}

// The quest dialogue's camera: a dialogue start frames the quest's target
// beside the hero, a continued dialogue holds the camera by its flag, and
// the two ends clear the flag, the first also ending the framing.
TEST_F(GameQuestGlue, TheQuestDialogueFramesTheTargetAndFlagsTheCamera) {
    struct RecordingCamera : IGameCamera {
        void FrameObject(int32_t id, const vertix::core::vector3df& at, int32_t shot, float height,
                         float distance) override {
            calls.push_back("frame " + std::to_string(id) + " " + std::to_string(int(at.y)) + " " +
                            std::to_string(shot) + " " + std::to_string(int(height)) + " " +
                            std::to_string(int(distance)));
        }
        void SetDialogueFlag(bool on) override { calls.push_back(on ? "flag on" : "flag off"); }
        void EndDialogFraming(bool back, int32_t ms) override {
            calls.push_back("end " + std::to_string(back) + " " + std::to_string(ms));
        }
        std::vector<std::string> calls;
    } camera;
    objects.Services().gameCamera = &camera;
    IActionQuests& actions = GameActionQuests();
    CQuest& quest = RunningQuest();
    CGameObject* giver = objects.CreateObject(65007, ObjectClassRecords{});
    ASSERT_NE(giver, nullptr);
    giver->position = Vec3(900.0f, 500.0f, 0.0f);
    actions.StartDialog("MainMission001", false);
    EXPECT_TRUE(camera.calls.empty()) << "no target, nothing to frame";
    quest.targetId = giver->id;
    actions.StartDialog("MainMission001", false);
    actions.EndDialog();
    actions.ContinueDialog("MainMission001");
    actions.EndDialogKeepCamera();
    objects.Services().gameCamera = nullptr;
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"frame " + std::to_string(giver->id) +
                                                          " 500 0 120 200",
                                                      "flag off", "end 1 1000", "flag on",
                                                      "flag off"}));
}

// A name the quest manager holds is its quest, whose objectives and running
// flag the graphs then change; the story set up before the manager knew the
// name moves into the manager's quest once.
TEST_F(GameQuestGlue, TheLevelCatalogueIsTheQuestManagersOwn) {
    std::unique_ptr<CQuestService> catalogue = MakeGameQuestCatalogue();
    catalogue->GetQuest("MainMission001")->objectives["Bridge"].counter = 1;
    EXPECT_EQ(catalogue->GetRunningQuest(), nullptr);
    CQuest& quest = RunningQuest();
    QuestState* found = catalogue->FindQuest("MainMission001");
    EXPECT_EQ(found, static_cast<QuestState*>(&quest));
    EXPECT_EQ(quest.objectives["Bridge"].counter, 1);
    EXPECT_EQ(catalogue->GetRunningQuest(), static_cast<QuestState*>(&quest));
    quest.forbiddenAbilities = 4;
    uint32_t forbidden = 0;
    uint32_t forced = 0;
    EXPECT_TRUE(catalogue->GetAbilityMasks(forbidden, forced));
    EXPECT_EQ(forbidden, 4u) << "the running quest's restrictions reach the hero";
    EXPECT_TRUE(catalogue->quests.empty()) << "no entry of the name is left beside it";

    IActionMissions& missions = GameActionMissions();
    missions.SetRunning("MainMission001", false);
    EXPECT_FALSE(quest.running);
    EXPECT_EQ(catalogue->GetQuest("Unknown")->kind, 0) << "other names keep entries of their own";
    EXPECT_EQ(quests.FindQuest(FixedString("Unknown")), nullptr);
}

// The hero's consumables reach the quest manager's item counters and the
// running quest's, by the item's kind and name, as well as the objects' own
// record.
TEST_F(GameQuestGlue, TheHerosConsumablesCountInTheQuestManager) {
    std::unique_ptr<CQuestService> catalogue = MakeGameQuestCatalogue();
    CQuest& quest = RunningQuest();
    catalogue->AddItemUse(1, 2, "Potion");
    catalogue->AddItemUse(-1, 1, "Battery");
    EXPECT_EQ(quests.itemCounters[0], 2);
    EXPECT_EQ(quests.itemCounters[1], 1);
    EXPECT_EQ(quest.itemCounters[0], 2);
    EXPECT_EQ(quest.itemCounters[1], 1);
    EXPECT_EQ(catalogue->itemUseCounts[1], 2);
    EXPECT_EQ(catalogue->itemUseCounts.count(-1), 0u);
}

// The graphs' random-quest actions and condition 403 reach the pool's quest
// of the name; any other quest leaves them to the records.
TEST_F(GameQuestGlue, RandomQuestActionsReachThePoolsQuest) {
    RandomQuestRecord record;
    record.questName = "RandomQuest1_DefeatEnemy";
    record.objectiveNames[0] = "DefeatEnemy";
    record.objectiveCount = 1;
    auto owned = std::make_unique<CRandomQuest>(&quests.RandomQuests());
    owned->InitFromRecord(record);
    auto* quest = static_cast<CRandomQuest*>(quests.AdoptQuest(std::move(owned)));
    quests.RandomQuests().pool.insert("RandomQuest1_DefeatEnemy");

    IActionMissions& missions = GameActionMissions();
    EXPECT_TRUE(missions.RandomQuestAction("RandomQuest1_DefeatEnemy", 507, 12004, 77));
    EXPECT_EQ(quest->GetObjectCode(12004), 77);
    EXPECT_TRUE(missions.RandomQuestAction("RandomQuest1_DefeatEnemy", 513, 0, 0));
    EXPECT_EQ(quest->GetObjectCode(12004), -1);
    EXPECT_FALSE(missions.RandomQuestAction("MainMission001", 507, 12004, 77));
    EXPECT_FALSE(missions.RandomQuestAction("RandomQuest1_DefeatEnemy", 400, 0, 0));

    // The destination is an object near the hero at (900, 0, 0).
    auto spot = std::make_unique<CGameObject>(30000);
    spot->id = 5150;
    spot->position = Vec3(1000.0f, 0.0f, 0.0f);
    objects.RegisterObject(std::move(spot));
    quest->destinationId = 5150;
    EXPECT_EQ(missions.RandomQuestDestinationNear("RandomQuest1_DefeatEnemy", 101), 1);
    EXPECT_EQ(missions.RandomQuestDestinationNear("RandomQuest1_DefeatEnemy", 100), 0);
    EXPECT_EQ(missions.RandomQuestDestinationNear("MainMission001", 101), -1);
}

// The street missions' enemies take their camp side and formation, their
// quest commands, walks and targets; the NPC's formation is reset and
// joined once per enemy.
TEST_F(GameQuestGlue, TheRandomQuestsWorldCommandsTheEnemies) {
    LoadLevelRandomQuests(quests);
    IRandomQuestWorld& world = quests.RandomQuests().World();
    auto made = std::make_unique<CEnemy>(40000);
    made->id = 6100;
    made->combat = std::make_unique<CCombat>(made.get());
    auto* enemy = static_cast<CEnemy*>(objects.RegisterObject(std::move(made)));
    auto npcMade = std::make_unique<CGameObject>(65010);
    npcMade->id = 6200;
    npcMade->formation = std::make_unique<IBattleForm>();
    CGameObject* npc = objects.RegisterObject(std::move(npcMade));

    world.SetUpCampEnemy(6100, 2);
    EXPECT_EQ(enemy->campSide, 2);
    ASSERT_NE(enemy->formation, nullptr);
    EXPECT_EQ(enemy->formation->leader, enemy);

    EXPECT_EQ(world.EnemyQuestCommand(6100), 0);
    world.SetEnemyQuestCommand(6100, 3);
    EXPECT_EQ(world.EnemyQuestCommand(6100), 3);
    EXPECT_EQ(world.EnemyQuestCommand(6200), 0) << "no enemy";

    world.SendEnemyTo(6100, 100.0f, 200.0f, 5.0f, 0.0f, 1.0f);
    EXPECT_EQ(enemy->movementMode, 1);
    EXPECT_EQ(enemy->previousMovementMode, 0);
    EXPECT_EQ(enemy->moveDestination, Vec3(100.0f, 200.0f, 5.0f));
    EXPECT_EQ(enemy->moveTarget, Vec3(100.0f, 200.0f, 5.0f));

    world.SetCombatTarget(6100, hero->id);
    EXPECT_EQ(enemy->combat->target, hero);
    world.SetCombatTarget(6100, -1);
    EXPECT_EQ(enemy->combat->target, nullptr);

    world.JoinFormation(6200, 6100);
    world.JoinFormation(6200, 6100);
    world.JoinFormation(6200, 999);
    EXPECT_EQ(npc->formation->memberIds, std::vector<int32_t>{6100});
    world.ResetFormation(6200);
    EXPECT_TRUE(npc->formation->memberIds.empty());
}

// Switching a street mission's object on or off reaches its visible flag,
// its body and (when asked) the enabled byte its update runs on; the dead
// byte and the hit bit are read, the hit bit once; a colour comes from the
// quest settings by name; a pushed quest graph makes the object's graphs
// run.
TEST_F(GameQuestGlue, TheCampsGroupControllerIsItsWaveSpawner) {
    LoadLevelRandomQuests(quests);
    IRandomQuestWorld& world = quests.RandomQuests().World();
    auto made = std::make_unique<CWaveSpawner>(80001, 5, 4);
    made->id = 6199;
    auto* spawner = static_cast<CWaveSpawner*>(objects.RegisterObject(std::move(made)));
    auto thug = std::make_unique<CEnemy>(40000);
    thug->id = 6200;
    objects.RegisterObject(std::move(thug));
    auto other = std::make_unique<CGameObject>(80001);  // not a spawner
    other->id = 6201;
    CGameObject* plain = objects.RegisterObject(std::move(other));

    world.SetUpGroupController(spawner->id, 4000000, {40001, 40002});
    EXPECT_FLOAT_EQ(spawner->triggerRadiusSq, 4000000.0f);
    EXPECT_EQ(spawner->enemyTypes, (std::vector<int32_t>{40001, 40002}));
    world.AddControllerMember(spawner->id, 6200, false);
    world.AddControllerMember(spawner->id, 6200, false);  // listed once
    world.AddControllerMember(spawner->id, 999, false);   // no such member
    EXPECT_EQ(spawner->spawned, (std::vector<int32_t>{6200}));
    // Neither a plain object nor a missing id is touched.
    world.SetUpGroupController(plain->id, 1, {1});
    world.AddControllerMember(plain->id, 6200, false);
    world.SetUpGroupController(12345, 1, {1});
    world.PointTargetArrow(12345);
    world.PointTargetArrow(6200);
}

// The helicopter's target arrow is the HUD's widget 32: shown, pointed at
// the object in its red state 1, and left alone for an id naming nothing.
TEST_F(GameQuestGlue, TheTargetArrowIsShownOnTheStreetMissionsObject) {
    CHudManager widgets;
    widgets.CreateWidgets(nullptr);
    InstallHudCombatHooks();
    auto* aim = dynamic_cast<CHudAimWidget*>(widgets.GetWidget(32));
    ASSERT_NE(aim, nullptr);
    LoadLevelRandomQuests(quests);
    IRandomQuestWorld& world = quests.RandomQuests().World();
    auto chopper = std::make_unique<CGameObject>(120019);
    chopper->id = 6400;
    objects.RegisterObject(std::move(chopper));

    world.PointTargetArrow(12345);
    EXPECT_FALSE(aim->IsVisible());
    world.PointTargetArrow(6400);
    EXPECT_TRUE(aim->IsVisible());
    EXPECT_EQ(aim->GetTarget(), 6400);
    EXPECT_EQ(aim->GetMode(), 1);
    widgets.Update(33);
    EXPECT_TRUE(aim->IsVisible()) << "it follows the object while it is there";
    objects.DestroyObject(6400);
    objects.FlushDeadObjects();
    widgets.Update(33);
    EXPECT_EQ(aim->GetTarget(), -1) << "gone with its object";
    RemoveHudCombatHooks();
    widgets.DestroyWidgets();
}

// Action 535 puts the active quest's car on the closed loop of the way
// points its settings list; a quest that is not active builds nothing.
TEST_F(GameQuestGlue, TheWayPointActionPutsTheQuestsCarOnItsLoop) {
    auto config = std::make_unique<CParamGroupSet>();
    CParamBlock& group = config->GetOrCreateGroup("MainMission001");
    group.SetString(FixedString128("WayPoint"), "6501|6502|6503");
    group.SetInt(FixedString128("VehicleVelocity"), 450);
    settings.AdoptTable("RandomQuestConfig", std::move(config));
    const Vec3 at[3] = {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}};
    for (int32_t i = 0; i < 3; ++i) {
        auto point = std::make_unique<CGameObject>(30002);
        point->id = 6501 + i;
        point->position = at[i];
        objects.RegisterObject(std::move(point));
    }
    auto made = std::make_unique<CNpcCar>(130008);
    made->id = 6510;
    made->position = Vec3(-2000, 0, 0);
    auto* car = static_cast<CNpcCar*>(objects.RegisterObject(std::move(made)));

    GameActionMissions().SetWaypointObject("MainMission001", car->id);
    EXPECT_FLOAT_EQ(car->position.x, -2000.0f) << "no active quest of the name";
    CQuest& quest = RunningQuest();
    GameActionMissions().SetWaypointObject("MainMission001", car->id);
    EXPECT_EQ(quest.targetId, car->id);
    EXPECT_FLOAT_EQ(car->position.x, 0.0f);
    EXPECT_EQ(car->active, 0) << "left off for the quest to switch on";
    EXPECT_EQ(car->drivingSpeed, 450);
    ASSERT_EQ(car->Path().size(), 4u);  // three nodes and back to the first
    EXPECT_TRUE(car->loop);
}

// A street mission's marker belongs to the quest's objective both as an
// object (its tag names and minimap kind) and as a quest object (the quest
// name, objective name and marker kind its conditions and marker actions
// read); a plain object takes the first only.
TEST_F(GameQuestGlue, AStreetMissionsMarkerKnowsItsQuestAsAQuestObject) {
    LoadLevelRandomQuests(quests);
    IRandomQuestWorld& world = quests.RandomQuests().World();
    auto* marker = dynamic_cast<CQuestObject*>(objects.CreateObject(130002));
    ASSERT_NE(marker, nullptr);
    CGameObject* plain = objects.CreateObject(20001);
    ASSERT_NE(plain, nullptr);
    world.SetMarkerValues(marker->id, 7, "RandomQuest1_DefeatEnemy", "DefeatEnemy");
    world.SetMarkerValues(plain->id, 7, "RandomQuest1_DefeatEnemy", "DefeatEnemy");
    world.SetMarkerValues(12345, 7, "RandomQuest1_DefeatEnemy", "DefeatEnemy");
    for (const CGameObject* object : {static_cast<CGameObject*>(marker), plain}) {
        EXPECT_EQ(object->markerKind, 7);
        EXPECT_EQ(object->names[0], FixedString("RandomQuest1_DefeatEnemy"));
        EXPECT_EQ(object->names[1], FixedString("DefeatEnemy"));
    }
    EXPECT_EQ(marker->questName, FixedString("RandomQuest1_DefeatEnemy"));
    EXPECT_EQ(marker->secondName, FixedString("DefeatEnemy"));
    EXPECT_EQ(marker->MarkerKind(), 7);
    EXPECT_FALSE(marker->markerShown);
}

TEST_F(GameQuestGlue, TheGangFightListsItsMembersAndTakesTheirQuest) {
    LoadLevelRandomQuests(quests);
    IRandomQuestWorld& world = quests.RandomQuests().World();
    auto made = std::make_unique<CMissionProp>(140000);
    made->id = 6300;
    auto* fight = static_cast<CMissionProp*>(objects.RegisterObject(std::move(made)));
    for (int32_t id : {6301, 6302}) {
        auto thug = std::make_unique<CEnemy>(40000);
        thug->id = id;
        thug->names[2] = FixedString("RandomQuest3_GangWar");
        objects.RegisterObject(std::move(thug));
    }
    world.AddControllerMember(fight->id, 6301, false);
    EXPECT_TRUE(fight->QuestName().empty());
    world.AddControllerMember(fight->id, 6302, true);
    world.AddControllerMember(fight->id, 6302, true);  // listed once
    world.AddControllerMember(fight->id, 999, true);   // no such member
    world.AddControllerMember(999, 6301, true);        // no such fight
    EXPECT_EQ(fight->linkedIds, (std::vector<int32_t>{6301, 6302}));
    EXPECT_EQ(fight->QuestName(), "RandomQuest3_GangWar");
}

TEST_F(GameQuestGlue, TheRandomQuestsWorldSwitchesObjectsAndReadsTheirState) {
    settings.FindTable(FixedString128("QuestConfig"))
        ->GetOrCreateGroup("QuestArg")
        .SetInt(FixedString128("TestColourR"), 10);
    settings.FindTable(FixedString128("QuestConfig"))
        ->GetOrCreateGroup("QuestArg")
        .SetInt(FixedString128("TestColourB"), 30);
    LoadLevelRandomQuests(quests);
    IRandomQuestWorld& world = quests.RandomQuests().World();
    auto made = std::make_unique<CEnemy>(40000);
    made->id = 6100;
    made->combat = std::make_unique<CCharacterCombat>(made.get(), nullptr);
    made->motion = std::make_unique<CMotionComponent>(made.get());
    auto* enemy = static_cast<CEnemy*>(objects.RegisterObject(std::move(made)));

    world.SetEnabled(6100, false, false);
    EXPECT_FALSE(enemy->HasFlags(object_flags::kVisible));
    EXPECT_FALSE(enemy->motion->IsEnabled());
    EXPECT_EQ(enemy->active, 1) << "the byte only when asked";
    world.SetEnabled(6100, false, true);
    EXPECT_EQ(enemy->active, 0);
    world.SetEnabled(6100, true, true);
    EXPECT_TRUE(enemy->HasFlags(object_flags::kVisible));
    EXPECT_TRUE(enemy->motion->IsEnabled());
    EXPECT_EQ(enemy->active, 1);
    world.ClearEnabledByte(6100);
    EXPECT_EQ(enemy->active, 0);
    EXPECT_TRUE(enemy->HasFlags(object_flags::kVisible)) << "the byte alone";
    world.SetEnabled(999, true, true);  // no such object: nothing

    auto* combat = static_cast<CCharacterCombat*>(enemy->combat.get());
    EXPECT_FALSE(world.IsObjectDead(6100)) << "no hit points it never had";
    combat->maxHp = 20.0f;
    combat->SetHp(20.0f);
    EXPECT_FALSE(world.IsObjectDead(6100));
    combat->SetHp(0.0f);
    EXPECT_TRUE(world.IsObjectDead(6100)) << "beaten without the mark";
    combat->SetHp(20.0f);
    enemy->defeated = 1;
    EXPECT_TRUE(world.IsObjectDead(6100));
    EXPECT_FALSE(world.IsObjectDead(999));

    EXPECT_FALSE(world.TakeEnemyHit(6100));
    enemy->combat->SetHitFlag(1);
    EXPECT_TRUE(world.TakeEnemyHit(6100));
    EXPECT_FALSE(world.TakeEnemyHit(6100)) << "read once";

    world.SetObjectColour(6100, "TestColour");
    EXPECT_EQ(enemy->silhouetteOn, 1);
    EXPECT_EQ(enemy->silhouetteColour, 0xFF1E000Au) << "a missing channel is 0";
    EXPECT_FLOAT_EQ(enemy->silhouetteSize, 5.0f);

    EXPECT_FALSE(enemy->HasFlags(object_flags::kRunGraph));
    world.SetScriptGraph(6100, "");
    EXPECT_TRUE(enemy->HasFlags(object_flags::kRunGraph));

    enemy->motion->SetSpeed(300.0f);
    world.StopMotion(6100);
    EXPECT_EQ(enemy->motion->GetSpeed(), 0.0f);
    world.SetCarryTarget(999);
    EXPECT_EQ(hero->carryTargetId, -1) << "no such object";
    world.SetCarryTarget(6100);
    EXPECT_EQ(hero->carryTargetId, 6100);
}

// While a street mission runs, its engaged thugs whose graphs run walk to
// their key points; one that has not engaged stays where it stands, and so
// do the thugs of a street mission that is only offered.
TEST_F(GameQuestGlue, TheRunningStreetMissionsEngagedThugsCloseIn) {
    LoadLevelRandomQuests(quests);
    auto owned = std::make_unique<CRandomQuest>(&quests.RandomQuests());
    RandomQuestRecord record;
    record.questName = "RQ_Fight";
    record.objectiveNames[0] = "DefeatEnemy";
    record.objectiveCount = 1;
    owned->InitFromRecord(record);
    CRandomQuest* quest = owned.get();
    quests.ActivateQuest(*quests.AdoptQuest(std::move(owned)));
    auto makeThug = [this](int32_t id, bool engaged) {
        auto made = std::make_unique<CEnemy>(40000);
        made->id = id;
        made->motion = std::make_unique<CMotionComponent>(made.get());
        made->SetFlags(object_flags::kRunGraph, true);
        made->engaged = engaged ? 1 : 0;
        made->position = Vec3(0.0f, 0.0f, 0.0f);
        made->moveDestination = Vec3(0.0f, 1000.0f, 0.0f);
        made->keyPointMoveState = key_point_move::kToKeyPoint;
        return static_cast<CEnemy*>(objects.RegisterObject(std::move(made)));
    };
    CEnemy* engaged = makeThug(6100, true);
    CEnemy* waiting = makeThug(6101, false);
    quest->spawnedIds = {6100, 6101};
    UpdateGameStreetMissions(33);
    EXPECT_EQ(engaged->motion->GetSpeed(), 0.0f) << "offered, not running";
    quest->running = true;
    UpdateGameStreetMissions(33);
    EXPECT_GT(engaged->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(waiting->motion->GetSpeed(), 0.0f);
}

// The quick-time start takes its key from the list the graphs filled and
// puts the hero in talk state 4 only from none; an index outside the list
// does nothing.
TEST_F(GameQuestGlue, TheQuickTimeStartNeedsAKeyOfTheList) {
    std::unique_ptr<CQuestService> catalogue = MakeGameQuestCatalogue();
    objects.Services().quests = catalogue.get();
    IActionQuests& actions = GameActionQuests();
    actions.ShowHintByIndex(0, true);
    EXPECT_EQ(hero->talkState, 0) << "the list is empty";
    catalogue->extraObjects = {7, 9};
    actions.ShowHintByIndex(2, true);
    EXPECT_EQ(hero->talkState, 0) << "past the list's end";
    actions.ShowHintByIndex(1, false);
    EXPECT_EQ(hero->talkState, 0) << "not asked to";
    actions.ShowHintByIndex(1, true);
    EXPECT_EQ(hero->talkState, 4);
    objects.Services().quests = nullptr;
}

// The quick-time reset empties the key list the graphs filled, so a start
// after it finds no key; the bomb panel's cue runs without a sound engine
// or HUD and can be stopped twice.
TEST_F(GameQuestGlue, TheQuickTimeResetEmptiesTheKeyList) {
    std::unique_ptr<CQuestService> catalogue = MakeGameQuestCatalogue();
    objects.Services().quests = catalogue.get();
    IActionQuests& actions = GameActionQuests();
    catalogue->extraObjects = {7, 9};
    actions.ResetHintPanel();
    EXPECT_TRUE(catalogue->extraObjects.empty());
    actions.ShowHintByIndex(0, true);
    EXPECT_EQ(hero->talkState, 0);
    actions.PlayScriptCue(true);
    actions.PlayScriptCue(false);
    actions.PlayScriptCue(false);
    objects.Services().quests = nullptr;
}

// After a payout the respawn point nearest to the hero is the quests' saved
// start point and its position the save game's position record, stored at
// once; without a respawn point both stay as they were.
TEST_F(GameQuestGlue, APayoutSavesTheNearestRespawnPointAsTheStartPoint) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        std::filesystem::path(tmp != nullptr ? tmp : ".") / "quest_start_point";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CSaveManager save(folder.string());
    InstallGameSections(save);
    InstallMissionWorld(quests);
    auto& position = static_cast<CPositionSaveSection&>(save.Section(SAVE_POSITION));

    quests.MissionWorld().SaveStartPoint();
    EXPECT_EQ(quests.savedStartPoint, -1);
    EXPECT_FLOAT_EQ(position.x, CPositionSaveSection::kDefaultX);
    EXPECT_FALSE(save.Slot(SAVE_POSITION).dirty);
    EXPECT_FALSE(save.Slot(SAVE_QUEST).dirty);

    auto far = GluePoint(71, Vec3(5000.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    auto near = GluePoint(72, Vec3(1000.0f, 200.0f, 30.0f), Vec3(0.0f, 1.0f, 0.0f));
    quests.MissionWorld().SaveStartPoint();
    EXPECT_EQ(quests.savedStartPoint, 72);
    EXPECT_FLOAT_EQ(position.x, 1000.0f);
    EXPECT_FLOAT_EQ(position.y, 200.0f);
    EXPECT_FLOAT_EQ(position.z, 30.0f);
    EXPECT_TRUE(save.Slot(SAVE_POSITION).dirty) << "the record is stored, not only set";
    EXPECT_TRUE(save.Slot(SAVE_QUEST).dirty) << "the start point is stored with it";

    // A later level start puts the hero at the point the start point names,
    // facing its way; a start point the level no longer holds goes by the
    // position record, to the respawn point nearest to it.
    hero->position = Vec3(0.0f, 0.0f, 0.0f);
    quests.MissionWorld().PlaceHeroAtStartPoint(71);
    EXPECT_FLOAT_EQ(hero->position.x, 5000.0f);
    EXPECT_FLOAT_EQ(hero->respawnPosition.x, 5000.0f) << "his last safe position";
    hero->position = Vec3(0.0f, 0.0f, 0.0f);
    quests.MissionWorld().PlaceHeroAtStartPoint(4040);
    EXPECT_FLOAT_EQ(hero->position.x, 1000.0f);
    EXPECT_FLOAT_EQ(hero->position.y, 200.0f);
    quests.SetMissionWorld(nullptr);
}

// A quest's clean-up destroys its objects in the world while the guide
// arrow and the marker effect still hold their ids: each finds nothing more
// by the id, a carried object stays, and the level file's next load may
// make the same id anew (a retried mission's giver comes back).
TEST_F(GameQuestGlue, AClearedQuestsObjectsLeaveTheWorldWhileOthersStillListThem) {
    InstallMissionWorld(quests);
    CQuest& quest = RunningQuest();
    auto giver = std::make_unique<CQuestObject>(65007);
    giver->id = 312001;
    giver->values[2] = 1;
    giver->position = Vec3(1500.0f, 0.0f, 0.0f);
    objects.RegisterObject(std::move(giver));
    auto made = std::make_unique<CEnemy>(40000);
    made->id = 6100;
    made->combat = std::make_unique<CCharacterCombat>(made.get(), nullptr);
    objects.RegisterObject(std::move(made));
    auto carried = std::make_unique<CGameObject>(140022);
    carried->id = 6200;
    objects.RegisterObject(std::move(carried));
    for (int32_t id : {312001, 6100, 6200, 4444}) {  // 4444 names no object
        quest.AddObject(id);
    }
    ASSERT_EQ(quest.MarkerObject(), 312001);

    std::vector<int32_t> arrow;
    quests.guideArrow = [&arrow](int32_t marker, bool) { arrow.push_back(marker); };
    quest.running = false;
    quests.UpdateQuestGuide();
    ASSERT_EQ(arrow, std::vector<int32_t>({312001}));
    quests.World()->SetMarkerEffect(312001, true);

    quest.Reset();
    EXPECT_EQ(objects.GetObject(312001), nullptr);
    EXPECT_EQ(objects.GetObject(6100), nullptr);
    ASSERT_NE(objects.GetObject(6200), nullptr) << "a carried object outlives a plain clean-up";
    EXPECT_EQ(quest.objects, std::vector<int32_t>({6200}));
    float x = 0, y = 0, z = 0;
    EXPECT_FALSE(quests.World()->ObjectPosition(6100, x, y, z));
    EXPECT_EQ(quests.World()->ObjectTraits(312001), 0);
    quests.ActivateQuest(quest);
    quests.UpdateQuestGuide();
    EXPECT_EQ(arrow.size(), 1u) << "a giver that is gone is pointed at no more";
    quests.World()->SetMarkerEffect(312001, false);

    // The reload: the level's giver takes its id again.
    auto again = std::make_unique<CQuestObject>(65007);
    again->id = 312001;
    again->values[2] = 1;
    ASSERT_NE(objects.RegisterObject(std::move(again)), nullptr);
    quest.AddObject(312001);
    quests.UpdateQuestGuide();
    EXPECT_EQ(arrow.back(), 312001);

    quest.Reset();
    EXPECT_EQ(objects.GetObject(312001), nullptr);
    EXPECT_EQ(quest.objects, std::vector<int32_t>({6200}));
    quests.SetMissionWorld(nullptr);
}

// A level that starts in a chapter shows the HUD's chapter element with it
// and puts the boss-coming gauge in the chapter's style; the prologue's
// start leaves the element hidden, and once the server has reported
// the story finished a later start takes it away again.
TEST_F(GameQuestGlue, ALevelStartInAChapterShowsTheHudsChapterElement) {
    InstallMissionWorld(quests);
    CHudManager hud;
    hud.CreateWidgets(nullptr);
    CHudChapterWidget* element = hud.GetChapterWidget();
    ASSERT_NE(element, nullptr);

    quests.chapter = 0;
    quests.OnLevelStart();
    EXPECT_FALSE(element->IsVisible());
    quests.chapter = 2;
    quests.OnLevelStart();
    EXPECT_TRUE(element->IsVisible());
    EXPECT_EQ(element->GetChapter(), 2);
    auto* gauge = dynamic_cast<CHudBossComingGaugeWidget*>(hud.GetWidget(8));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetStyle(), 2) << "the chapter banner is the gauge's style";
    EXPECT_FALSE(gauge->IsVisible());
    quests.storyFinished = 1;
    quests.chapter = 8;
    quests.OnLevelStart();
    EXPECT_FALSE(element->IsVisible());

    hud.DestroyWidgets();
    quests.OnLevelStart();  // no element any more: nothing to reach
    quests.SetMissionWorld(nullptr);
}

// A payout's experience (the flow's progress requests) reaches the chapter
// element as its next and reward experience and the boss-coming gauge as
// its marker; a HUD without widgets takes nothing.
TEST_F(GameQuestGlue, APayoutGivesTheChapterElementItsNextAndRewardExperience) {
    InstallMissionWorld(quests);
    CHudManager hud;
    hud.CreateWidgets(nullptr);
    CHudChapterWidget* element = hud.GetChapterWidget();
    auto* gauge = dynamic_cast<CHudBossComingGaugeWidget*>(hud.GetWidget(8));
    ASSERT_NE(element, nullptr);
    ASSERT_NE(gauge, nullptr);

    quests.MissionWorld().SetProgressMarker(300);
    quests.MissionWorld().AddProgress(150);
    EXPECT_EQ(element->GetNextXp(), 300);
    EXPECT_EQ(element->GetRewardXp(), 150);
    EXPECT_EQ(gauge->GetMarkerValue(), 300);
    EXPECT_TRUE(gauge->IsMarkerVisible());
    quests.MissionWorld().SetProgressMarker(0);
    quests.MissionWorld().AddProgress(0);
    EXPECT_EQ(element->GetNextXp(), 0);
    EXPECT_EQ(element->GetRewardXp(), 0);

    hud.DestroyWidgets();
    quests.MissionWorld().SetProgressMarker(500);
    quests.MissionWorld().AddProgress(50);
    quests.SetMissionWorld(nullptr);
}

// A suspended quest's objects lose their named effect: the visual effect
// comes off; an object with only a model effect gets that effect's resting
// form (its file without the last five characters); a file too short for
// that and a vanished id are left alone.
TEST_F(GameQuestGlue, HidingAnObjectsEffectTakesItsVisualEffectOrRestsItsModelEffect) {
    InstallMissionWorld(quests);
    TestLog log;
    RecordingEffects effects(log);
    IVisualEffectManager* before = objects.Services().effects;
    objects.Services().effects = &effects;
    struct Case {
        int32_t id;
        const char* visual;
        const char* model;
        bool visualKept;
        const char* rested;
    };
    const Case cases[] = {
        {7101, "glow", "", false, nullptr},
        {7102, "glow", "spark_loop", false, nullptr},
        {7103, "", "spark_loop", false, "spark"},
        {7104, "", "loop", false, nullptr},
    };
    for (const Case& c : cases) {
        auto object = std::make_unique<CGameObject>(140001);
        object->id = c.id;
        object->firstAmbientEffect = c.visual;
        object->secondAmbientEffect = c.model;
        CGameObject* live = objects.RegisterObject(std::move(object));
        ASSERT_NE(live, nullptr);
        live->StartAmbientEffects(true);
        ASSERT_EQ(live->HasEffect("glow"), std::string(c.visual) == "glow");
        log.clear();
        quests.MissionWorld().HideObjectEffect(c.id);
        EXPECT_EQ(live->HasEffect("glow"), c.visualKept) << c.id;
        size_t spawned = 0;
        bool rested = false;
        for (const std::string& line : log) {
            if (line.rfind("effects.Spawn", 0) == 0) {
                ++spawned;
                rested = rested || (c.rested != nullptr &&
                                    line.find(std::string(" ") + c.rested + " ") != std::string::npos);
            }
        }
        EXPECT_EQ(spawned, c.rested != nullptr ? 1u : 0u) << c.id;
        EXPECT_EQ(rested, c.rested != nullptr) << c.id;
    }
    log.clear();
    quests.MissionWorld().HideObjectEffect(4444);  // names no object
    EXPECT_TRUE(log.empty());
    objects.DestroyAllObjects();
    objects.FlushDeadObjects();
    objects.Services().effects = before;
    quests.SetMissionWorld(nullptr);
}

namespace {

// A world whose top state is the in-game HUD, so that the steps run.
class TipWorld final : public ITutorialWorld {
public:
    int32_t TopMenuType() override { return 3; }
    void ShowPanel(uint32_t mask, bool shown) override {
        if (shown) {
            shownPanel = mask;
        }
    }
    void Freeze(int32_t ms) override { frozenMs = ms; }
    uint32_t shownPanel = 0;
    int32_t frozenMs = 0;
};

}  // namespace

// A plain level's graph services (no skill tutorial installed them) carry
// a graph's tutorial step (action 659) to the game's tutorial manager: here
// the stun tip starts with its panel and freeze.
TEST(GameLevelActions, AGraphsTutorialStepReachesTheTutorialManager) {
    CTutorialManager tutorial;
    TipWorld world;
    tutorial.SetWorld(&world);
    CGameObjectManager objects;
    ActionServices actions;
    InstallGameActions(actions);
    objects.Services().actions = &actions;
    objects.Services().menus = &CGameMenuService::Get();
    CGameObject* board = objects.CreateObject(99001);
    ASSERT_NE(board, nullptr);
    board->ExecuteAction(nullptr, 659, 63, 0, 0, "");
    EXPECT_EQ(tutorial.GetStep(), 63);
    EXPECT_TRUE(tutorial.IsActive());
    EXPECT_EQ(world.shownPanel, 0x10000u);
    EXPECT_GT(world.frozenMs, 0);
    objects.DestroyAllObjects();
    objects.FlushDeadObjects();
    tutorial.SetWorld(nullptr);
}

// The rate prompt asks a game never rated: where the system offers its
// review prompt that is shown and the save's rated flag set and stored, so
// no later payout (nor a restart) asks again; elsewhere the game's own box
// asks each time, its answer kept nowhere.
TEST_F(GameQuestGlue, TheRatePromptAsksUntilTheSystemsReviewPromptHasBeenShown) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        std::filesystem::path(tmp != nullptr ? tmp : ".") / "quest_rate_prompt";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CSaveManager save(folder.string());
    InstallGameSections(save);
    InstallMissionWorld(quests);
    auto& profile = static_cast<CProfileSaveSection&>(save.Section(SAVE_PROFILE));
    std::vector<std::string> lines;
    SetGameTraceSink([&lines](const std::string& line) { lines.push_back(line); });
    const auto boxes = [&lines] {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("[mission] confirm box", 0) == 0;
        });
    };
    platform::ResetStoreReviewRequests();

    platform::SetSetting("device.systemVersion", "10.2");
    ShowRateGamePrompt();
    ShowRateGamePrompt();
    EXPECT_EQ(boxes(), 2) << "the box comes back: its answer sets nothing";
    EXPECT_FALSE(profile.reviewAsked);
    EXPECT_FALSE(save.Slot(SAVE_PROFILE).dirty);
    EXPECT_EQ(platform::StoreReviewRequestCount(), 0u);

    platform::SetSetting("device.systemVersion", "10.3");
    ShowRateGamePrompt();
    EXPECT_EQ(platform::StoreReviewRequestCount(), 1u);
    EXPECT_EQ(boxes(), 2);
    EXPECT_TRUE(profile.reviewAsked);
    EXPECT_TRUE(save.Slot(SAVE_PROFILE).dirty) << "the flag is stored, not only set";

    ShowRateGamePrompt();
    platform::SetSetting("device.systemVersion", "10.2");
    ShowRateGamePrompt();
    EXPECT_EQ(platform::StoreReviewRequestCount(), 1u);
    EXPECT_EQ(boxes(), 2) << "a rated game is never asked again";

    // The boxes the prompt left open are closed (unanswered), so no later
    // test finds a popup on screen.
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        for (int i = 0; i < 4 && popups->IsShowing(); ++i) {
            popups->CloseConfirmBox(2);
        }
        EXPECT_FALSE(popups->IsShowing());
    }
    SetGameTraceSink(nullptr);
    platform::ClearSetting("device.systemVersion");
    quests.SetMissionWorld(nullptr);
}
