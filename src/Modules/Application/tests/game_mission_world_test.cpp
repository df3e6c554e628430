// The game's side of the mission flow on live objects: what a failure, a
// restart, a skip and the return to free roaming ask of the game's objects,
// hero, camera, HUD and cut-scenes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "combat.h"
#include "cutscene_manager.h"
#include "game_sound.h"
#include "worlds/game_quest_world.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "main_character.h"
#include "../../objects/tests/object_doubles.h"
#include "object_manager.h"
#include "player_camera.h"
#include "quest.h"
#include "quest_guide_arrow.h"
#include "quest_manager.h"
#include "quest_objects.h"
#include "settings_manager.h"
#include "sonmo_sound_manager.h"

namespace {

constexpr int32_t kQuestObjectType = 65007;
constexpr int32_t kPlainType = 140001;

class GameMissionRequests : public ::testing::Test {
protected:
    void SetUp() override {
        hero = dynamic_cast<CMainCharacter*>(objects.CreateObject(object_type::kPlayer));
        ASSERT_NE(hero, nullptr);
        InstallQuestWorld(quests);
        InstallMissionWorld(quests);
    }
    void TearDown() override {
        quests.SetMissionWorld(nullptr);
        objects.DestroyAllObjects();
        objects.FlushDeadObjects();
    }
    IMissionWorld& Mission() { return quests.MissionWorld(); }
    int32_t Traits(int32_t id) { return quests.World()->ObjectTraits(id); }
    CGameObject* Plain(int32_t id, const Vec3& at = Vec3(0.0f, 0.0f, 0.0f)) {
        auto object = std::make_unique<CGameObject>(kPlainType);
        object->id = id;
        object->position = at;
        return objects.RegisterObject(std::move(object));
    }
    CQuestObject* QuestObject(int32_t id) {
        auto object = std::make_unique<CQuestObject>(kQuestObjectType);
        object->id = id;
        return dynamic_cast<CQuestObject*>(objects.RegisterObject(std::move(object)));
    }
    // A side mission of two linked steps, "_A" then "_B", one count each.
    CQuest& AddTwoStepSideMission() {
        CLevelQuestRecord record;
        record.name = "SideMission003";
        record.kind = 1;
        record.objectiveLinking = 1;
        for (const char* name : {"SideMission003_A", "SideMission003_B"}) {
            CLevelQuestEntry entry;
            entry.objectiveName = name;
            entry.targetCount = 1;
            record.objectives.push_back(entry);
        }
        quests.AddQuest(record);
        return *quests.FindQuest(FixedString("SideMission003"));
    }

    CSettingsManager settings;
    CQuestManager quests;
    CGameObjectManager objects;
    CMainCharacter* hero = nullptr;
};

}  // namespace

// A failure's walk over the spawned objects: quest objects answer as such,
// and the mission-object flag the current objective set comes off. The flag
// belongs to the object, not to its id: an object destroyed and made anew
// under the same id starts without it.
TEST_F(GameMissionRequests, QuestObjectsAnswerAndTheMissionFlagComesOffItsObject) {
    CQuestObject* giver = QuestObject(8101);
    ASSERT_NE(giver, nullptr);
    const int32_t giverId = giver->id;
    ASSERT_NE(Plain(8102), nullptr);
    EXPECT_TRUE(Mission().IsQuestObject(giverId));
    EXPECT_FALSE(Mission().IsQuestObject(8102));
    EXPECT_FALSE(Mission().IsQuestObject(8199));  // names no object

    for (int32_t id : {giverId, 8102}) {
        EXPECT_EQ(Traits(id) & IQuestWorld::kObjectMission, 0) << id;
        quests.World()->FlagMissionObject(id);
        EXPECT_NE(Traits(id) & IQuestWorld::kObjectMission, 0) << id;
    }
    Mission().ClearMissionObjectFlag(giverId);
    EXPECT_EQ(Traits(giverId) & IQuestWorld::kObjectMission, 0);
    EXPECT_NE(Traits(8102) & IQuestWorld::kObjectMission, 0);

    quests.World()->FlagMissionObject(8199);  // no object to carry it
    EXPECT_FALSE(HasMissionObjectFlag(8199));
    Mission().DestroyObject(8102);
    objects.FlushDeadObjects();
    ASSERT_NE(Plain(8102), nullptr);
    EXPECT_EQ(Traits(8102) & IQuestWorld::kObjectMission, 0);
}

// The marker's minimap marker comes off for good: the marker counts as not
// shown and has no kind, so its own update does not place it again. A
// marker without a kind is left as it is.
TEST_F(GameMissionRequests, TheMarkersMinimapMarkerComesOffAndStaysOff) {
    struct Case {
        int32_t kind;
        bool shownAfter;
        int32_t kindAfter;
    };
    const Case cases[] = {{5, false, -1}, {0, true, 0}, {-1, true, -1}};
    int32_t id = 8201;
    for (const Case& c : cases) {
        CQuestObject* marker = QuestObject(id);
        ASSERT_NE(marker, nullptr);
        marker->values[1] = c.kind;
        marker->markerShown = true;
        Mission().RemoveQuestMarker(marker->id);
        EXPECT_EQ(marker->markerShown, c.shownAfter) << c.kind;
        EXPECT_EQ(marker->MarkerKind(), c.kindAfter) << c.kind;
        ++id;
    }
    Mission().RemoveQuestMarker(8299);  // names no object
    ASSERT_NE(Plain(8298), nullptr);
    Mission().RemoveQuestMarker(8298);  // not a quest object
}

// A restorable quest's restart takes back the objects of the objectives it
// had finished: flag 2 off, no updates of their own, no mission flag. The
// object of the objective still open and one without a condition stay.
TEST_F(GameMissionRequests, ARestartTakesBackTheObjectsOfFinishedObjectives) {
    CQuest& quest = AddTwoStepSideMission();
    quest.GetObjective(FixedString("SideMission003_A"))->SetCount(1);
    struct Case {
        int32_t id;
        const char* condition;
        bool takenBack;
    };
    const Case cases[] = {
        {8301, "SideMission003_A", true},
        {8302, "SideMission003_B", false},
        {8303, nullptr, false},
    };
    for (const Case& c : cases) {
        CGameObject* object = Plain(c.id);
        ASSERT_NE(object, nullptr);
        if (c.condition != nullptr) {
            object->names[1] = FixedString(c.condition);
        }
        object->SetFlags(2, true);
        quests.World()->FlagMissionObject(c.id);
        quest.objects.push_back(c.id);
        EXPECT_EQ(Mission().ObjectConditionName(c.id), c.condition != nullptr ? c.condition : "");
    }
    quest.RemoveConditionObjects();
    for (const Case& c : cases) {
        CGameObject* object = objects.GetObject(c.id);
        ASSERT_NE(object, nullptr) << c.id;
        EXPECT_EQ(object->HasFlags(2), !c.takenBack) << c.id;
        EXPECT_EQ(object->active, c.takenBack ? 0 : 1) << c.id;
        EXPECT_EQ(HasMissionObjectFlag(c.id), !c.takenBack) << c.id;
    }
    EXPECT_EQ(Mission().ObjectConditionName(8399), "");
}

// The hero after a mission: out of its conversation, of a mission prop's
// walk and of its talk pose, its own requests kept; a retry puts it at the
// quest's marker, and a marker that is gone leaves it where it is.
TEST_F(GameMissionRequests, TheHeroLeavesTheMissionsHoldAndGoesToTheMarker) {
    struct Case {
        int32_t mode;
        int32_t after;
    };
    for (const Case& c : {Case{15, 0}, Case{8, 8}, Case{0, 0}}) {
        hero->talkState = 12;
        hero->behaviourMode = c.mode;
        Mission().ResetHeroState();
        EXPECT_EQ(hero->talkState, 0);
        EXPECT_EQ(hero->behaviourMode, c.after) << c.mode;
    }
    // The face-to-face pose of a quest's talk (mode 12) ends with the
    // mission; other modes are the hero's.
    for (const Case& c : {Case{12, 0}, Case{15, 15}, Case{8, 8}}) {
        hero->behaviourMode = c.mode;
        Mission().LeaveMissionPose();
        EXPECT_EQ(hero->behaviourMode, c.after) << c.mode;
    }
    hero->position = Vec3(10.0f, 20.0f, 0.0f);
    ASSERT_NE(Plain(8401, Vec3(500.0f, -300.0f, 0.0f)), nullptr);
    Mission().MoveHeroToMarker(8499);
    EXPECT_FLOAT_EQ(hero->position.x, 10.0f);
    Mission().MoveHeroToMarker(8401);
    EXPECT_FLOAT_EQ(hero->position.x, 500.0f);
    EXPECT_FLOAT_EQ(hero->position.y, -300.0f);
}

// A mission's start and failure take the hero's owned status flag 8 from
// whichever object holds it; the hero's other status bits and its object
// flag word (whose bit of that value is the collision group) stay.
TEST_F(GameMissionRequests, TheHerosOwnedFlagEightIsTakenFromItsOwner) {
    hero->SetStateFlags(0x8, 8451);
    hero->SetStateFlags(0x1, -1);
    hero->flags |= object_flags::kOwnCollisionGroup;
    ASSERT_TRUE(hero->TestFlags(0x8, 8451));
    Mission().ClearHeroFlag8();
    EXPECT_FALSE(hero->TestFlags(0x8, -1));
    EXPECT_EQ(hero->flagOwnerId, -1);
    EXPECT_TRUE(hero->TestFlags(0x1, -1));
    EXPECT_NE(hero->flags & object_flags::kOwnCollisionGroup, 0u);
}

// Back to free roaming: the player camera drops the mission's framing, the
// guide arrow lets go of its target and the countdown goes.
TEST_F(GameMissionRequests, FreeRoamingResetsTheCameraTheGuideArrowAndTheWidgets) {
    gamecam::CGameCamera& camera = gamecam::CGameCamera::GetInstance();
    camera.focus.target = 8501;
    Mission().ResetCamera();
    EXPECT_EQ(camera.focus.target, -1);

    auto* arrow = dynamic_cast<CQuestGuideArrow*>(objects.CreateObject(CQuestGuideArrow::kTypeId));
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(Plain(8502), nullptr);
    arrow->SetTarget(8502, 1, 0);
    CHudManager hud;
    hud.CreateWidgets(nullptr);
    CHudCountdown* countdown = hud.GetWidget22();
    ASSERT_NE(countdown, nullptr);
    countdown->Start(30000, 0);
    ASSERT_TRUE(countdown->IsVisible());
    Mission().ResetMissionWidgets();
    EXPECT_EQ(arrow->targetId, -1);
    EXPECT_EQ(arrow->pinned, 0);
    EXPECT_FALSE(countdown->IsVisible());

    countdown->Start(30000, 0);
    Mission().HideMissionWidgets();
    EXPECT_FALSE(countdown->IsVisible());

    // A skipped step shows the HUD's skip element.
    ASSERT_NE(hud.GetWidget(66), nullptr);
    ASSERT_FALSE(hud.GetWidget(66)->IsVisible());
    Mission().ShowSkipElement();
    EXPECT_TRUE(hud.GetWidget(66)->IsVisible());
}

// An id whose object is gone is dropped from the cut-scene manager, which
// may still hold it as a sequence object; other ids stay registered.
TEST_F(GameMissionRequests, AVanishedObjectLeavesTheCutsceneManager) {
    CCutsceneManager cutscenes;
    for (int32_t id : {8601, 8602}) {
        auto object = std::make_unique<CGameObject>(kPlainType);
        object->id = id;
        cutscenes.Register(std::move(object));
    }
    ASSERT_EQ(cutscenes.RegisteredCount(), 2u);
    Mission().RemoveCutsceneObject(8601);
    EXPECT_EQ(cutscenes.RegisteredCount(), 1u);
    Mission().RemoveCutsceneObject(8699);
    EXPECT_EQ(cutscenes.RegisteredCount(), 1u);
}

// Before each step a skip completes, the step's quest objects stop; an
// object of a later step runs on.
TEST_F(GameMissionRequests, ASkippedStepStopsItsObjects) {
    CQuest& quest = AddTwoStepSideMission();
    quests.ActivateQuest(quest);
    struct Case {
        int32_t id;
        const char* objective;
        int32_t value;
        bool stopped;
    };
    const Case cases[] = {
        {8702, "SideMission003_A", 40007, true},
        {8703, "SideMission003_B", 40007, false},
    };
    std::vector<CQuestObject*> made;
    for (const Case& c : cases) {
        CQuestObject* object = QuestObject(c.id);
        ASSERT_NE(object, nullptr);
        object->questName = FixedString("SideMission003");
        object->secondName = FixedString(c.objective);
        object->last = c.value;
        made.push_back(object);
    }
    Mission().PrepareSkippedStep(quest);
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i]->timeBeforeSleep == 0, cases[i].stopped) << cases[i].id;
    }
}

namespace {

void PutInt(std::vector<uint8_t>& bytes, int32_t value) {
    uint8_t raw[4];
    std::memcpy(raw, &value, sizeof raw);
    bytes.insert(bytes.end(), raw, raw + sizeof raw);
}

void PutText(std::vector<uint8_t>& bytes, const std::string& text) {
    PutInt(bytes, static_cast<int32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

}  // namespace

// A quest's start and its finish or failure start and stop its tension in
// the sound manager's mission ambience, by the quest's name; a quest the
// table does not name starts none.
TEST_F(GameMissionRequests, TheQuestsTensionStartsAndStopsByItsName) {
    const bool made = SonmoSoundManager::GetInstance() == nullptr;
    CMissionAmbience& ambience = EnsureSoundManager().MissionAmbience();
    std::vector<uint8_t> table;
    PutInt(table, 1);
    for (int32_t value : {1200, -800, 0}) {
        PutInt(table, value);
    }
    PutText(table, "SideMission003");
    PutText(table, "amb_tension_loop");
    PutInt(table, 2500);
    PutText(table, CMissionAmbience::kTensionType);
    ASSERT_TRUE(ambience.ReadTable(table.data(), table.size()));
    Mission().StartTension("SideMission003");
    EXPECT_TRUE(ambience.IsActive("SideMission003"));
    Mission().StartTension("SideMission099");
    EXPECT_FALSE(ambience.IsActive("SideMission099"));
    Mission().StopTension("SideMission003");
    EXPECT_FALSE(ambience.IsActive("SideMission003"));
    ambience.ReadTable(nullptr, 0);
    if (made) {
        DestroySoundManager();
    }
}

// An effect object activated by each start or showing of its quest runs
// again with its own effects on, once: a visual effect still showing is not
// spawned again, and a looping model effect is replaced, not stacked.
TEST_F(GameMissionRequests, ActivatingAnEffectObjectTwiceStacksNoEffect) {
    TestLog log;
    RecordingEffects effects(log);
    IVisualEffectManager* before = objects.Services().effects;
    objects.Services().effects = &effects;
    struct Case {
        int32_t id;
        const char* visual;
        const char* model;
    };
    for (const Case& c : {Case{8801, "glow", ""}, Case{8802, "", "spark_loop"},
                          Case{8803, "glow", "spark_loop"}}) {
        CGameObject* object = Plain(c.id);
        ASSERT_NE(object, nullptr);
        object->firstAmbientEffect = c.visual;
        object->secondAmbientEffect = c.model;
        object->active = 0;
        log.clear();
        Mission().ActivateEffectObject(c.id);
        Mission().ActivateEffectObject(c.id);
        EXPECT_EQ(object->active, 1) << c.id;
        size_t spawned = 0;
        size_t stopped = 0;
        for (const std::string& line : log) {
            spawned += line.rfind("effects.Spawn", 0) == 0 ? 1 : 0;
            stopped += line.rfind("effects.Stop", 0) == 0 ? 1 : 0;
        }
        const size_t own = (c.visual[0] != 0 ? 1u : 0u) + (c.model[0] != 0 ? 1u : 0u);
        // With a visual effect the second call does nothing; a model effect
        // alone is stopped before it plays again.
        EXPECT_EQ(spawned - stopped, own) << c.id;
        if (c.visual[0] != 0) {
            EXPECT_EQ(spawned, own) << c.id;
            EXPECT_TRUE(object->HasEffect(c.visual)) << c.id;
        }
    }
    Mission().ActivateEffectObject(8899);  // names no object
    objects.DestroyAllObjects();
    objects.FlushDeadObjects();
    objects.Services().effects = before;
}
