// The graph actions that reach the hero, the camera, the screen's effects,
// the time scale and the weather, run through the objects' own dispatch
// against recording services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "city_objects.h"
#include "combat.h"
#include "enemy_objects.h"
#include "graph_instance.h"
#include "kqtools/graph_source.h"
#include "kqtools/graph_writer.h"
#include "motion_component.h"
#include "param_group_set.h"
#include "recording_host.h"
#include "settings_manager.h"
#include "state_graph.h"
#include "world_action_doubles.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A settings table of one group of float values.
void AdoptFloats(CSettingsManager& settings, const char* table, const char* group,
                 std::initializer_list<std::pair<const char*, float>> values) {
    auto set = std::make_unique<CParamGroupSet>();
    CParamBlock& block = set->GetOrCreateGroup(group);
    for (const auto& [key, value] : values) {
        block.SetFloat(FixedString128(key), value);
    }
    // Ownership of the filled table passes to the settings manager, and set is null from here on.
    settings.AdoptTable(table, std::move(set));
}

class HeroActionTest : public WorldActionTest {
protected:
    // The destructor's body runs before the members are destroyed, so the cached graphs go while
    // files still exists. The next test then cannot meet a graph left over from this one.
    ~HeroActionTest() override { ClearStateGraphCache(); }
    CMainCharacter& Hero() { return *w.hero; }
    GraphFiles files;
};

TEST_F(HeroActionTest, InstantActionsQueueTheirNamesAndSwitchTheMode) {
    w.Act(337, 0);
    EXPECT_EQ(Hero().GetVariableText(ScriptVarName("InstantAction")), "ToDive");
    EXPECT_EQ(Hero().behaviourMode, 6);

    Hero().behaviourMode = 0;
    // Action 352 stores the id as given, though no object has the id 777, while 354 further down
    // looks the object up first and refuses 4242.
    w.Act(352, 777);  // the target alone: nothing queued
    EXPECT_EQ(Hero().pullTargetId, 777);
    EXPECT_EQ(Hero().behaviourMode, 0);

    w.Act(354, -1);  // -1: nothing at all
    EXPECT_EQ(Hero().pullTargetId, 777);
    EXPECT_EQ(Hero().behaviourMode, 0);

    w.Act(354, 4242);  // no such object: refused
    EXPECT_EQ(Hero().pullTargetId, 777);
    EXPECT_EQ(Hero().behaviourMode, 0);

    w.Act(354, w.other->id);
    EXPECT_EQ(Hero().pullTargetId, w.other->id);
    EXPECT_EQ(Hero().GetVariableText(ScriptVarName("InstantAction")), "WebDrag");
    EXPECT_EQ(Hero().behaviourMode, 6);
}

// Each row: the action, its p1 and p2, the field it writes and the value.
struct HeroFieldCase {
    int32_t id;
    int32_t p1;
    int32_t p2;
    const char* field;
    double expected;
};

// Reading the fields by name lets one loop check rows of different types. An unknown name makes
// at() throw, so a typing error in a row fails the test and cannot pass as 0. Two entries pack two
// fields into one number: a dockAssist of 11 means that both are 1.
double HeroField(const CMainCharacter& hero, const std::string& field) {
    const std::map<std::string, std::function<double()>> fields = {
        {"graphSwitch", [&] { return hero.graphSwitch; }},
        {"dockLimit", [&] { return hero.dockLimit; }},
        {"dockAssist", [&] { return hero.dockAssist + hero.dockAssist2 * 10; }},
        {"switchA", [&] { return hero.switchA; }},
        {"dockTurnBoost", [&] { return hero.dockTurnBoost; }},
        {"controlBits", [&] { return hero.controlBits; }},
        {"switchB", [&] { return hero.switchB; }},
        {"switchC", [&] { return hero.switchC; }},
        {"longValue", [&] { return static_cast<double>(hero.longValue); }},
        {"switchD", [&] { return hero.switchD; }},
        {"switchE", [&] { return hero.switchE; }},
        {"tug", [&] { return hero.chaseLane * 1000 + hero.tugDrift; }},
    };
    return fields.at(field)();
}

// The rows show different ways of narrowing a parameter: 435 stores 1 for -3, 605 stores 0 for 2
// because it wants exactly 1, and 536 stores 0 for -1 but 1 for 0.
TEST_F(HeroActionTest, SwitchesAndLimitsAreStored) {
    const HeroFieldCase cases[] = {
        {385, 0, 0, "graphSwitch", 1},
        {384, 0, 0, "graphSwitch", 0},
        {422, 37, 0, "dockLimit", 37},
        {434, 5, 0, "dockAssist", 11},
        {434, 0, 0, "dockAssist", 0},
        {435, -3, 0, "switchA", 1},
        {436, 3000, 0, "dockTurnBoost", 1.5},
        {445, 0x30, 0, "controlBits", 0x31},  // the row before set bit 1
        {443, 0x11, 0, "controlBits", 0x20},
        {449, 0, 0, "switchB", 1},
        {450, 0, 0, "switchB", 0},
        {462, 2, 0, "switchC", 1},
        {468, -5, 0, "longValue", -5},
        {536, -1, 0, "switchD", 0},
        {536, 0, 0, "switchD", 1},
        {605, 2, 0, "switchE", 0},
        {605, 1, 0, "switchE", 1},
        {415, 0, 0, "tug", 0},
    };
    // The starting bit gives the mask rows something to keep: 0x1 with 0x30 set is 0x31, and
    // clearing 0x11 from that leaves 0x20. The hero is shared by the rows, so their order matters.
    Hero().controlBits = 0x1;
    Hero().chaseLane = 150;
    Hero().tugDrift = -4;
    for (const HeroFieldCase& row : cases) {
        w.Act(row.id, row.p1, row.p2);
        EXPECT_NEAR(HeroField(Hero(), row.field), row.expected, 1e-6)
            << "action " << row.id << " p1 " << row.p1;
    }
    // No service was called for any of them.
    EXPECT_THAT(Log(), IsEmpty());
}

TEST_F(HeroActionTest, DockGrabLimitsComeFromTheValueOrTheSettings) {
    // The manager is not handed to the world, so the action finds its table through the manager
    // being alive. It has to stay in scope until the last call.
    CSettingsManager settings;
    AdoptFloats(settings, "MCSettings", "Dock",
                {{"MaxGrabDist", 2500.0f}, {"MaxVerticalDist", 900.0f}});

    // 0 is a real limit and is stored as such. -1 is what asks for the two settings, and a value
    // such as 640 goes into both fields.
    w.Act(437, 0);
    EXPECT_EQ(Hero().maxGrabDist, 0.0f);
    EXPECT_EQ(Hero().maxVerticalDist, 0.0f);
    w.Act(437, -1);
    EXPECT_EQ(Hero().maxGrabDist, 2500.0f);
    EXPECT_EQ(Hero().maxVerticalDist, 900.0f);
    w.Act(437, 640);
    EXPECT_EQ(Hero().maxGrabDist, 640.0f);
    EXPECT_EQ(Hero().maxVerticalDist, 640.0f);
}

TEST_F(HeroActionTest, SelectPartSwitchesOnOnePartAtMost) {
    w.Act(520, 2, 77);
    EXPECT_EQ(Hero().partsOn, (std::array<uint8_t, 4>{0, 0, 1, 0}));
    EXPECT_EQ(Hero().partValue, 77);
    // The four parts have the indexes 0 to 3. With 4 or -1 no part matches, so the one that was on
    // goes off too, while p2 is stored regardless.
    w.Act(520, 4, 5);
    EXPECT_EQ(Hero().partsOn, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Hero().partValue, 5);
    w.Act(520, -1, 0);
    EXPECT_EQ(Hero().partsOn, (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(HeroActionTest, StatusFlagsGoThroughTheHeroController) {
    w.Act(444, 8, 1);
    w.Act(444, 24, 0);
    EXPECT_THAT(Take(), ElementsAre("hero.SetControlFlags 8 -1", "hero.ClearControlFlags 24 -1"));
}

TEST_F(HeroActionTest, HintKeepsTargetTextAndRange) {
    Hero().photoResult = 30;
    // A range of -1 becomes 5000, while the 1200 of the second call is taken as it is. The old
    // photoResult of 30 makes the reset to -1 visible.
    w.Act(475, 55, -1, 0, "Hint_Door");
    // The photo task takes the same values and clears the last result.
    EXPECT_EQ(Hero().photoTargetRef, 55);
    EXPECT_EQ(Hero().photoTargetName, "Hint_Door");
    EXPECT_EQ(Hero().photoMaxDistance, 5000.0f);
    EXPECT_EQ(Hero().photoResult, -1);
    EXPECT_EQ(Hero().hintTargetId, 55);
    EXPECT_EQ(Hero().hintText, "Hint_Door");
    EXPECT_EQ(Hero().hintRange, 5000.0f);
    EXPECT_EQ(Hero().hintCooldown, -1);
    w.Act(475, 56, 1200, 0, "Other");
    EXPECT_EQ(Hero().hintRange, 1200.0f);
    EXPECT_EQ(Hero().photoMaxDistance, 1200.0f);
}

TEST_F(HeroActionTest, DestinationMoveStopsShortOfTheObjectOrPassesTheHero) {
    // The hero at the origin, the object 1000 units along x.
    w.other->SetPosition(Vec3(1000, 0, 0));
    w.Act(616, w.other->id, -1);
    ExpectVecNear(Hero().destinationPoint, Vec3(1000, 0, 0));
    ExpectVecNear(Hero().destinationOrigin, Vec3(0, 0, 0));
    EXPECT_EQ(Hero().behaviourMode, 15);

    // The point lies on the line from the object to the hero, 300 short of the object: 1000 - 300
    // = 700. It is not held at the hero, so the next call gives 1000 - 1500 = -500.
    w.Act(616, w.other->id, 300);
    ExpectVecNear(Hero().destinationPoint, Vec3(700, 0, 0), 1e-3f);
    // Farther than the distance: beyond the hero.
    w.Act(616, w.other->id, 1500);
    ExpectVecNear(Hero().destinationPoint, Vec3(-500, 0, 0), 1e-3f);

    // In a random quest the reference is replaced by the quest's target.
    CGameObject* target = w.world.Create(30000, Vec3(0, 400, 0));
    QuestState& quest = w.JoinQuest("RandomChase", true);
    quest.targetId = target->id;
    // The same object is passed as in the first call, so the quest's target alone explains the new
    // point.
    w.Act(616, w.other->id, -1);
    ExpectVecNear(Hero().destinationPoint, Vec3(0, 400, 0));
}

TEST_F(HeroActionTest, ReviveUsesTheItemWhenArmedElseTheQuestManager) {
    // The item is tried first and logged with 0 because it is not armed, and the quest manager's
    // revive follows. With the item armed, that second call must not appear.
    w.Act(428, 0);
    EXPECT_THAT(Take(), ElementsAre("care.UseReviveItem 0", "care.ReviveHero"));

    doubles.reviveItemArmed = true;
    w.Act(428, 0);
    EXPECT_THAT(Take(), ElementsAre("care.UseReviveItem 1"));
}

// Actions 428, 465, 467 and 530 are the hero's own reset, engaged-enemy
// switches and finisher placement, run here as a graph's nodes run them.
TEST_F(HeroActionTest, GraphNodesReachTheHerosResetSwitchesAndFinisherPlacement) {
    CMainCharacter& hero = Hero();
    auto fighter = std::make_unique<CCharacterCombat>(&hero, nullptr);
    CCharacterCombat& combat = *fighter;
    hero.combat = std::move(fighter);
    // The reset takes bit 0 away and keeps bit 2, so 0x5 becomes 0x4. The two fields below also
    // start away from their reset values, 0 and -1.
    combat.hitFlags = 0x5;
    hero.scriptValue = 9;
    hero.senseIcon = 2;
    auto* boss = dynamic_cast<CBoss*>(w.world.Create(40013, Vec3(0, 0, 0)));
    ASSERT_NE(boss, nullptr);
    boss->battleRange = 300;
    combat.SetTarget(boss);
    hero.finishBossKind = 1;
    // The hero stands 50 from the boss, since 30 and 40 are the short sides of a 3-4-5 triangle.
    // The direction is therefore (0.6, 0.8), and 300 + 200 = 500 along it gives (300, 400).
    hero.SetPosition(Vec3(30, 40, 12));
    CGameObject* near = w.world.Create(30000, Vec3(70, 0, 0));
    hero.engagedEnemies = {w.other, near};
    // An object outside the fight keeps its switches.
    w.self->scriptFlagA = 0;

    // The four states run one action apiece, and the first three move on under a condition that is
    // simply true. The last has no way out, so the placement runs on entry and the graph rests
    // there.
    const char* text =
        "state reset\n    action 428\n    when true -> flag\nend\n"
        "state flag\n    action 465 1\n    when true -> still\nend\n"
        "state still\n    action 467 0\n    when true -> place\nend\n"
        "state place\n    action 530\nend\n";
    kqtools::GraphSource source;
    std::string error;
    ASSERT_TRUE(kqtools::CompileGraphSource(text, source, error)) << error;
    files.Add("hero_actions.graphml", kqtools::WriteGraphFile(source));
    hero.ApplyGraphRecord(GraphRecord{{"hero_actions.graphml"}, true});
    ASSERT_NE(hero.graph, nullptr);
    hero.graph->Start(true);
    // Six updates leave room for the three moves between states even at one move per update.
    for (int frame = 0; frame < 6; ++frame) {
        hero.graph->Update(16);
    }

    EXPECT_EQ(hero.scriptValue, 0);
    EXPECT_EQ(hero.senseIcon, -1);
    EXPECT_EQ(combat.hitFlags, 0x4);
    for (CGameObject* enemy : {w.other, near}) {
        EXPECT_EQ(enemy->scriptFlagA, 1);
        EXPECT_EQ(enemy->active, 0);
    }
    EXPECT_EQ(w.self->scriptFlagA, 0);
    EXPECT_NE(w.self->active, 0);
    // Along (0.6, 0.8) from the boss at its battle range + 200, z kept.
    ExpectVecNear(hero.finishAnchorPoint, Vec3(300, 400, 12), 1e-3f);
    EXPECT_NEAR(hero.position.x, 300.0f, 1e-3f);
    EXPECT_NEAR(hero.position.y, 400.0f, 1e-3f);
    // The list holds plain pointers to objects of the world, so it is emptied before the world
    // goes. The graph instance is released before the fixture's destructor clears the cache.
    hero.engagedEnemies.clear();
    hero.graph.reset();
}

TEST_F(HeroActionTest, PushBackSendsTheHeroAgainstItsFacing) {
    Hero().AttachComponent(std::make_unique<CMotionComponent>(w.hero));
    // The facing has a part along z on purpose. The push uses the horizontal part, (0,3), turned
    // round and scaled to length 1, which gives (0,-1,0).
    Hero().forward = Vec3(0, 3, 4);
    w.Act(610, 0, 750);
    EXPECT_EQ(Hero().motion->GetMaxSpeed(), 10000.0f);
    EXPECT_EQ(Hero().motion->GetSpeed(), 750.0f);
    ExpectVecNear(Hero().motion->GetMoveDirection(), Vec3(0, -1, 0));
}

// --- Camera, screen, time and weather ---

class ViewActionTest : public WorldActionTest {};

struct WeatherCase {
    int32_t preset;
    int32_t blend;
    std::vector<std::string> expected;
};

// Presets 1 to 4 have blends of their own. 0 and 5 lie outside that range and share one fallback,
// which also plays the storm sound. Blend times of 0 and -7 are replaced by 3000, while 10 is
// kept.
TEST_F(ViewActionTest, WeatherPresetsBlendTheirExactWords) {
    const char* kStorm = "sound.Play ev_sfx_weather_change_thunderstorm at (0,0,0) event '' 1 1";
    const WeatherCase cases[] = {
        {1, 500, {"screen.BlendColorPair1 0xFF6E0000 0xFF6E0000 500"}},
        {2,
         0,
         {"screen.BlendColorPair1 0xFF5A7A00 0xFFC87695 3000",
          "screen.BlendColorPair3 0x004E7600 0x003F5600 3000", "screen.BlendColor2 0x00040014 3000",
          "screen.BlendColor4 0x00005690 3000"}},
        {3,
         -7,
         {"screen.BlendColorPair1 0xFF565672 0xFFB13F23 3000",
          "screen.BlendColorPair3 0xFFFFFF10 0xFF7A626A 3000"}},
        {4,
         1200,
         {"screen.BlendColorPair1 0xFF565672 0xFFB13F23 1200",
          "screen.BlendColorPair3 0xFFFFFF10 0x00854700 1200", "screen.BlendColor2 0x00000014 1200",
          "screen.BlendColor4 0x002B6E00 1200"}},
        {0, 0, {"screen.BlendColorPair1 0xFF890081 0xFF6E0000 3000", kStorm}},
        {5, 10, {"screen.BlendColorPair1 0xFF890081 0xFF6E0000 10", kStorm}},
    };
    for (const WeatherCase& row : cases) {
        w.Act(527, row.preset, row.blend);
        EXPECT_EQ(Take(), row.expected) << "preset " << row.preset;
    }
}

TEST_F(ViewActionTest, ShakeAndFocusTakeTheirDefaults) {
    w.Act(326, -1, -1, -1);
    w.Act(326, 300, 50, 5, "1");
    w.Act(328, -1, 800, 40);  // empty text: distance 100, flag2 set, turn 0
    // The text carries the distance, the second flag and the turn: 250, 0 and 45 replace the
    // defaults 100, 1 and 0. Action 350 takes its time from p3, not p2, and logs a distance of 30.
    w.Act(329, w.other->id, 600, 0, "250|0|45");
    w.Act(350, w.other->id, 0, 900);
    w.Act(350, 99999999, 0, 900);  // absent: nothing
    const std::string self = std::to_string(w.self->id);
    const std::string other = std::to_string(w.other->id);
    EXPECT_THAT(Take(), ElementsAre("camera.Shake 700 1000 20 0", "camera.Shake 300 50 5 1",
                                    "camera.FocusOnTarget " + self + " 800 1 0 1 100 180 40 0 0.5",
                                    "camera.FocusOnTarget " + other + " 600 0 0 0 250 180 0 45 0.5",
                                    "camera.FocusOnTarget " + other + " 900 1 0 0 30 180 0 0 0.5"));
}

TEST_F(ViewActionTest, LookAtAnObjectOrAPointAboveIt) {
    // The number of fields picks the call. With one, the camera gets the object itself; with two,
    // it gets a point, here (50,0,0) raised by 120.
    w.Act(338, w.other->id, 2, 3, "7");
    w.Act(338, w.other->id, 2, 3, "7|120");
    w.Act(338, 99999999, 2, 3, "7|120");
    EXPECT_THAT(Take(), ElementsAre("camera.LookAtObject " + std::to_string(w.other->id) + " 2 3 7",
                                    "camera.LookAtPoint (50,0,120) 2 3 7"));
}

TEST_F(ViewActionTest, ViewDirectionFollowsCarsObjectsOrResets) {
    auto* car = static_cast<CNpcCar*>(w.world.Create(130000, Vec3(0, 0, 0)));
    car->direction = Vec3(0, 1, 0);
    w.other->forward = Vec3(0, 0, 2);
    Take();  // the car's engine starts with it
    // An id without an object resets the view. A car gives its direction field and also becomes
    // the chase target; the other object gives its facing, scaled to length 1, so (0,0,2) is
    // logged as (0,0,1).
    w.Act(358, 400, 0, 99999999);
    w.Act(358, 400, 0, car->id);
    w.Act(358, 400, 0, w.other->id);
    // The text chase_mission also drops the chase target, after the view is released. The second
    // text does the release alone.
    w.Act(359, 0, 0, 0, "chase_mission");
    w.Act(359, 0, 0, 0, "other");
    EXPECT_THAT(
        Take(),
        ElementsAre("camera.ResetViewDirection 400", "camera.SetViewDirection (0,1,0) 0 400",
                    "camera.SetChaseTarget 1 " + std::to_string(car->id),
                    "camera.SetViewDirection (0,0,1) 0 400", "camera.ReleaseViewDirection",
                    "camera.SetChaseTarget 0 -1", "camera.ReleaseViewDirection"));
}

TEST_F(ViewActionTest, ScreenBlendsTimeAndMarker) {
    // Negative times become 3000 in 528 and 529. Actions 531 and 532 divide their times by 1000,
    // so 1500 is passed on as 1.5 and 250 as 0.25, while 558 hands its 2000 on unchanged.
    w.Act(528, -1);
    w.Act(528, 250);
    w.Act(529, -5);
    w.Act(531, 1500, 3, 0, "Swirl");
    w.Act(532, 250);
    w.Act(558, 30, 2000);
    w.Act(592, 1, 0, 0, "sky_night");
    // p2 is turned into another number for the marker: -1 gives 1 and 4 gives 2.
    w.Act(655, w.other->id, -1);
    w.Act(655, w.other->id, 4);
    w.Act(655, 99999999, 4);
    w.Act(656, 0);
    const std::string other = std::to_string(w.other->id);
    EXPECT_THAT(
        Take(),
        ElementsAre("screen.StartTimedBlend 0 3000", "screen.StartTimedBlend 0 250",
                    "screen.RestoreColorPair3 3000", "screen.EnableTwist Swirl 1.5 3",
                    "screen.RestoreNormalCompose 0.25", "screen.SetTimeScale 30 2000 0",
                    "screen.SetSkyTexture sky_night 1", "screen.SetMissionMarker " + other + " 1 0",
                    "screen.SetMissionMarker " + other + " 2 0", "screen.ClearMissionMarker"));
}

TEST_F(ViewActionTest, MissionFinishTintReadsTheQuestConfiguration) {
    CSettingsManager settings;
    AdoptFloats(settings, "QuestConfig", "MissionFinishEffectColor",
                {{"R", 0.25f}, {"G", 0.5f}, {"B", 0.75f}, {"A", 1.0f}});
    w.Act(364, 0);
    w.Act(365, 0);
    EXPECT_THAT(Take(),
                ElementsAre("screen.SetVignetting 1", "screen.SetFinishTint 0.25 0.5 0.75 1",
                            "screen.SetVignetting 0"));
}

TEST_F(ViewActionTest, FocusEffectBlursAroundTheHeroAndSlowsTime) {
    w.hero->SetPosition(Vec3(300, 200, 0));
    // p1 is a percentage, so 50 becomes the blur factor 0.5. The time scale of 40 and its 1500 go
    // through as they are, and the text is read as a number.
    w.Act(619, 50, 40, 1500, "12");
    w.Act(620, 0);
    const Vec3 focus = w.hero->GetFocusPoint();
    EXPECT_THAT(
        Take(),
        ElementsAre("screen.SetTimeScale 40 1500 0", "effects.RadialBlur on 12.000000",
                    "effects.RadialBlurCenter " + std::to_string(static_cast<int32_t>(focus.x)) +
                        " " + std::to_string(static_cast<int32_t>(focus.y)),
                    "effects.RadialBlurFactor 0.500000", "effects.RadialBlur off -1.000000",
                    "screen.ResetTimeScale"));
}

TEST_F(ViewActionTest, GroundEffectLandsAheadOfTheHeroOnTheGround) {
    w.hero->SetPosition(Vec3(0, 0, 100));
    // The facing has length 2, so an effect placed 1000 away shows that it is normalised first.
    w.hero->forward = Vec3(2, 0, 0);
    w.world.collision.groundZ = 60.0f;
    w.self->firstAmbientEffect = "fx_own";
    for (const uint32_t seed : {1u, 2u, 3u, 5u}) {
        progress.random.Seed(seed);
        CGameRandom twin;
        twin.Seed(seed);
        // k is 0, 1 or 2. That gives 30 - 60 = -30, 30 - 30 = 0 or 30 - 20 = 10 degrees. The twin
        // has the same seed, so it foretells the draw that the action makes.
        const int32_t k = twin.Next() % 3;
        // 1000 ahead, turned left by 30 degrees, then right by 60 / (k + 1).
        const double angle = (30.0 - 60.0 / (k + 1)) * 3.14159265358979 / 180.0;
        const Vec3 expected(static_cast<float>(1000.0 * std::cos(angle)),
                            static_cast<float>(1000.0 * std::sin(angle)), 60.0f);
        w.Act(603, 90, 1000, 0, "fx_text");
        const TestLog log = Take();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_NE(log[0].find("collision.RayTest"), std::string::npos);
        EXPECT_NE(log[0].find(" 55 55"), std::string::npos);
        // The ray starts 1500 above the search height (100 - 90).
        EXPECT_NE(log[0].find(",1510) "), std::string::npos) << log[0];
        EXPECT_EQ(log[1].rfind("effects.Spawn visual fx_own at ", 0), 0u) << log[1];
        Vec3 placed;
        ASSERT_EQ(std::sscanf(log[1].c_str(), "effects.Spawn visual fx_own at (%f,%f,%f)",
                              &placed.x, &placed.y, &placed.z),
                  3);
        ExpectVecNear(placed, expected, 0.05f);
    }
    // Without ground the effect stays at the search height; p3 picks the text.
    w.world.collision.hasGround = false;
    // A zero facing gives no direction to go along, so the effect stays at the hero's x and y. Its
    // height is 100 - 90 = 10.
    w.hero->forward = Vec3(0, 0, 0);
    w.Act(603, 90, 1000, 1, "fx_text");
    EXPECT_EQ(Take().back(), "effects.Spawn visual fx_text at (0,0,10)");
}

}  // namespace
