// The graph actions of the HUD's panels, the minimap, tutorials, mail and
// collections, and of the NPC cars, the traffic and the trains.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "city_manager.h"
#include "city_objects.h"
#include "ambient_train.h"
#include "hero_library_objects.h"
#include "spawn_group.h"
#include "object_actions.h"
#include "road_network.h"
#include "traffic_manager.h"
#include "vehicle.h"
#include "world_action_doubles.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PanelActionTest : public WorldActionTest {};

struct WidgetCase {
    int32_t p1;
    int32_t p2;
    int32_t p3;
    std::vector<std::string> expected;
};

TEST_F(PanelActionTest, WidgetByIndexKeepsToTheTable) {
    const WidgetCase cases[] = {
        {73, 0, 0, {"menus.Hide 73 1"}},
        {73, 1, 0, {"menus.Show 73 1"}},
        {74, 1, 0, {}},
        {74, 0, 0, {}},
        {-1, 1, 0, {}},  // negative indexes are refused
        {-2147483647, 0, 0, {}},
        {27, 1, 0, {"panels.SetQuickTimeValues 27 10000 1", "menus.Show 27 1"}},
        {27, 0, 0, {"menus.Hide 27 1"}},
        {33, 1, 0, {"menus.Show 33 1", "panels.SetQuickTimeValues 33 15000 10"}},
        {30, 1, -1, {"menus.Show 30 1", "panels.SetQuickTimeValues 30 5 0"}},
        {30, 1, 8, {"menus.Show 30 1", "panels.SetQuickTimeValues 30 8 0"}},
        {30, 2, 8, {"menus.Hide 30 1"}},
        {0, 1, 0, {"menus.Show 0 1"}},
    };
    for (const WidgetCase& row : cases) {
        w.Act(624, row.p1, row.p2, row.p3);
        EXPECT_EQ(Take(), row.expected) << "widget " << row.p1 << " p2 " << row.p2;
    }
}

struct MailCase {
    const char* quest;
    int32_t p1;
    int32_t kind;
    int32_t time;
};

TEST_F(PanelActionTest, SideMissionMailKindNamesAndNumber) {
    const MailCase cases[] = {
        {"Side_GreyMoth_02", 0, 2, 3}, {"Mission072Terminal1", 5000, 2, 5000},
        {"Chase_LennoxHale", 1, 3, 1}, {"LennoxHale_GreyMoth", 0, 2, 3},
        {"RandomQuest27", -4, 0, 3},
    };
    for (const MailCase& row : cases) {
        w.JoinQuest(row.quest, false);
        w.Act(613, row.p1);
        const std::string self = std::to_string(w.self->id);
        EXPECT_THAT(
            Take(),
            ElementsAre(std::string("constants.GetEnumValue strID UI_") + row.quest + "_Mail_Name",
                        std::string("constants.GetEnumValue strID UI_") + row.quest + "_Mail_Text",
                        "menus.PostMailNotice " + self + " " + std::to_string(row.time) + " " +
                            std::to_string(row.kind) + " 510108 '' '' '' ''"))
            << row.quest;
    }
    w.Act(614, 0);
    EXPECT_THAT(Take(), ElementsAre("menus.RemoveMailNotice " + std::to_string(w.self->id)));
}

TEST_F(PanelActionTest, MailNameOfALongQuestIsCutToItsBuffer) {
    const std::string name(400, 'Q');
    w.JoinQuest(name, false);
    w.Act(613, 1);
    const TestLog log = Take();
    ASSERT_EQ(log.size(), 3u);
    // "UI_" and the name, cut so that the text and its zero fit 256 bytes.
    const std::string prefix = "constants.GetEnumValue strID ";
    EXPECT_EQ(log[0], prefix + "UI_" + name.substr(0, 252));
    EXPECT_EQ(log[1], prefix + "UI_" + name.substr(0, 252));
}

TEST_F(PanelActionTest, MissionTextAndCountdown) {
    w.JoinQuest("Q1", false);
    w.Act(381, 0, 0, 0, "Line");     // no time limit, fixed
    w.Act(381, 4000, 1, 0, "Line");  // timed
    w.Act(383, 4000, 1, 0, "Line");  // always fixed
    w.Act(375, 0, 10, 20, "Sect|Key");
    w.Act(375, 0, 10, 20, "OnlyOne");
    w.Act(382, 0);
    doubles.countdownRemaining = 1000;
    w.Act(453, 5000, 3000);
    w.Act(453, 500, 3000);
    w.Act(453, 2147483647, 2147483647);  // the sum does not wrap
    doubles.travelTime = 2000;
    w.Act(518, 0);
    w.Act(518, 3);
    EXPECT_THAT(
        Take(),
        ElementsAre("panels.ShowMissionText Line -1 3", "panels.ShowMissionText Line 4000 2",
                    "panels.ShowMissionText Line 4000 3", "panels.ShowMissionText Key 10 20",
                    "panels.HideMissionText", "menus.StartCountdown 3000",
                    "menus.StartCountdown 1500", "menus.StartCountdown 2147483647",
                    "menus.StartCountdown 2000", "menus.StartCountdown 6000"));
}

TEST_F(PanelActionTest, TouchControlsOnlyOnTheIngameScreen) {
    CControlBtn& two = menus.ingame.controls[2];
    CControlBtn& five = menus.ingame.controls[5];
    two.enabled = 0;
    five.enabled = 0;
    w.Act(584, 5, 1);  // control 5 is no sound control
    EXPECT_EQ(five.enabled, 1);
    EXPECT_THAT(Take(), IsEmpty());
    w.Act(584, 2, 1);
    EXPECT_EQ(two.enabled, 1);
    EXPECT_THAT(Take(), ElementsAre("sound.Play ev_sfx_ui_interaction at (0,0,0) event '' 1 1"));
    w.Act(584, 2, 1);  // already enabled: no sound
    w.Act(584, 2, 0);
    EXPECT_EQ(two.enabled, 0);
    EXPECT_THAT(Take(), IsEmpty());

    w.Act(582, 0);
    EXPECT_EQ(menus.ingame.controls[8].enabled, 0);
    w.Act(583, 0);
    EXPECT_EQ(menus.ingame.controls[8].enabled, 1);
    w.Act(438, 3, 1);
    EXPECT_EQ(menus.ingame.controls[3].highlight, 1);
    w.Act(585, 0);
    w.Act(587, 4);
    w.Act(627, 9);
    EXPECT_EQ(menus.flags.turningArrowsOn, 1);
    EXPECT_EQ(menus.flags.turningArrowMode, 4);
    EXPECT_EQ(menus.flags.dailyGoalsFlag, 1);

    // Another screen on top: nothing changes, nothing crashes.
    menus.top = &menus.other;
    w.Act(438, 3, 0);
    w.Act(583, 0);
    w.Act(584, 99, 1);
    w.Act(586, 0);
    EXPECT_EQ(menus.ingame.controls[3].highlight, 1);
    EXPECT_EQ(menus.flags.turningArrowsOn, 1);
    menus.top = nullptr;
    w.Act(438, 3, 0);
    w.Act(627, 0);
    EXPECT_EQ(menus.flags.dailyGoalsFlag, 1);
}

TEST_F(PanelActionTest, TutorialFlagsStepsAndCollectibles) {
    w.Act(432, 0x5);
    EXPECT_EQ(progress.tutorialFlags, 0x5u);
    w.Act(660, 0x6);  // only bit 4 is set: it is cleared
    EXPECT_EQ(progress.tutorialFlags, 0x1u);
    w.Act(660, 0x8);                   // none set: nothing to save
    w.Act(659, 43);                    // skill 13 not learnt: the manager's step
    progress.skillStates[13] = 0x100;  // low byte 0
    w.Act(659, 43);
    progress.skillStates[13] = 0x101;
    w.Act(659, 43);
    EXPECT_EQ(progress.tutorialFlags, 0x41u);
    w.Act(659, 12);
    w.Act(660, -1);
    EXPECT_EQ(progress.tutorialFlags, 0u);
    w.Act(668, 0, 0, 0, "Comic_07");
    EXPECT_THAT(Take(),
                ElementsAre("tutorials.MarkForSave", "tutorials.MarkForSave", "tutorials.Update 43",
                            "tutorials.Update 43", "tutorials.MarkForSave", "tutorials.Update 12",
                            "collections.SetCollected Comic_07"));
}

// A world without the progress record (the level's) still enters the
// graphs' tutorial steps; the flag actions have no word to change.
TEST_F(PanelActionTest, WithoutTheProgressRecordOnlyTheStepsReachTheTutorial) {
    w.world.manager->Services().progress = nullptr;
    w.Act(432, 0x5);
    w.Act(660, -1);
    w.Act(659, 43);
    w.Act(659, 53);
    EXPECT_THAT(Take(), ElementsAre("tutorials.Update 43", "tutorials.Update 53"));
    EXPECT_EQ(progress.tutorialFlags, 0u);
}

TEST_F(PanelActionTest, MiniMapTargetFromTheQuest) {
    const std::string other = std::to_string(w.other->id);
    // No quest: the object itself; kind 0 reads as a main-line target.
    w.Act(554, w.other->id, 0, 0);
    QuestState& quest = w.JoinQuest("Rnd", true);
    quest.kind = 1;
    quest.targetId = 4444;
    quest.destinationObjectId = 5555;
    w.Act(554, w.other->id, 0, 1);
    w.Act(554, w.other->id, 0, 0);
    // -1: the object of the last entry's class.
    quest.kind = 0;
    doubles.groupClasses = {"NoSuchClass", "AlsoMissing"};
    w.Act(554, -1, 0);
    w.Act(555, 0);
    EXPECT_THAT(Take(),
                ElementsAre("panels.SetTrackedTarget " + other + " 1 1",
                            "panels.SetTrackedTarget 5555 0 1", "panels.SetTrackedTarget 4444 0 1",
                            "panels.SetTrackedTarget -1 1 1", "panels.ClearTrackedTarget"));

    doubles.thiefId = 777;
    w.Act(537, 1);
    w.Act(537, w.other->id);
    w.Act(538, 0);
    EXPECT_THAT(Take(), ElementsAre("panels.SetTrackedTarget 777 0 0",
                                    "panels.SetTrackedTarget " + other + " 0 1",
                                    "panels.SetTrackedTarget -1 0 0"));
}

TEST_F(PanelActionTest, MiniMapMarkersAreasAndLight) {
    w.JoinQuest("Plain", false);
    const std::string self = std::to_string(w.self->id);
    const std::string other = std::to_string(w.other->id);
    w.Act(566, -1, 3, 0, "Talk");
    w.Act(566, w.other->id, 4, 0, "Fight");
    w.Act(567, w.other->id, 4);
    w.Act(567, 99999999, 4);  // absent: nothing
    doubles.questGiverId = w.other->id;
    w.other->names[2] = FixedString("GiverQuest");
    doubles.markerKinds["GiverQuest"] = 6;
    w.Act(568, 0);
    w.Act(516, w.other->id, 300);
    w.Act(517, w.other->id, 400, 9);
    w.Act(514, 0);
    w.Act(515, 0);
    w.Act(625, 0);
    w.Act(626, 0);
    EXPECT_THAT(Take(), ElementsAre("minimap.SetObjectMarker " + self + " 3 Plain Talk 0",
                                    "minimap.SetObjectMarker " + other + " 4 Plain Fight 0",
                                    "panels.RemoveMiniMapMarker " + other + " 4 Plain",
                                    "panels.RemoveMiniMapMarker " + other + " 6 Plain",
                                    "panels.ShowMiniMapArea 1 (50,0,0) 300 0",
                                    "panels.ShowMiniMapArea 2 (50,0,0) 400 9",
                                    "panels.HideMiniMapArea 1", "panels.HideMiniMapArea 2",
                                    "panels.SetMiniMapLight 0", "panels.SetMiniMapLight 1"));

    // A quest character's marker moves to the new kind.
    w.other->names[0] = FixedString("ObjQuest");
    w.other->names[1] = FixedString("ObjName");
    w.other->markerKind = 2;
    w.Act(386, w.other->id, 7);
    EXPECT_EQ(w.other->markerKind, 7);
    EXPECT_THAT(Take(), ElementsAre("panels.RemoveMiniMapMarker " + other + " 2 ObjQuest",
                                    "minimap.SetObjectMarker " + other + " 7 ObjQuest ObjName 0"));
}

TEST_F(PanelActionTest, GangWarCounterFromTheQuestOrTheValues) {
    QuestState& quest = w.JoinQuest("War", false);
    quest.timeLimit = 90000;
    quest.groupObjects = {1, 2, 3, 4, 5, 6};
    w.Act(522, 0);
    w.Act(522, 1000, 2, 3);
    w.Act(523, 0);
    w.Act(495, 0, 3);
    w.Act(495, 1, 3);
    w.Act(473, 1);
    w.Act(473, 0);
    w.Act(474, 1);
    w.Act(463, 4);
    EXPECT_THAT(Take(), ElementsAre("menus.StartGangWarCounter 90000 0 6",
                                    "menus.StartGangWarCounter 1000 2 3", "menus.Hide 51 1",
                                    "menus.Hide 56 1", "panels.SetBossBarStyle 3",
                                    "menus.Show 47 1", "menus.Hide 47 1",
                                    "panels.SetPhotoHighlight 1", "panels.ShowRatingMissBar 4"));
}

// --- NPC cars, traffic and trains ---

class TrafficActionTest : public WorldActionTest {
protected:
    ~TrafficActionTest() override {
        ClearDeferredRoadLinks();
        CCityManager::Shutdown();
        CNpcCar::ClearIdSlot();
    }
    CNpcCar* Car(const Vec3& position = Vec3()) {
        return static_cast<CNpcCar*>(w.world.Create(130000, position));
    }
    static std::string Pair(const CGameObject* a, const CGameObject* b) {
        return std::to_string(a->id) + "|" + std::to_string(b->id);
    }
};

// What each car action writes, on a car and (where named by id) on an
// object that is no NPC car, which must stay untouched.
TEST_F(TrafficActionTest, CarActionsWriteTheirFields) {
    struct Case {
        int32_t id;
        int32_t p2;
        int32_t p3;
        bool (*check)(const CNpcCar&);
        const char* what;
    };
    const Case cases[] = {
        {459, 1, 0, [](const CNpcCar& c) { return c.heroSpeedsOn; }, "hero speeds on"},
        {461, 1, 0, [](const CNpcCar& c) { return c.orientAlongPath; }, "orient kept on"},
        {461, 2, 0, [](const CNpcCar& c) { return !c.orientAlongPath; }, "orient off"},
        {545, 0, 1, [](const CNpcCar& c) { return c.rampActive; }, "ramp on"},
        {548, 420, 0, [](const CNpcCar& c) { return c.speed == 420.0f; }, "speed"},
        {550, 0, 0, [](const CNpcCar& c) { return c.docked; }, "docked"},
    };
    for (const Case& row : cases) {
        CNpcCar* car = Car();
        w.Act(row.id, car->id, row.p2, row.p3);
        EXPECT_TRUE(row.check(*car)) << row.what;
        // An object that is no car is left alone (and nothing breaks).
        w.Act(row.id, w.other->id, row.p2, row.p3);
    }
    CNpcCar* car = Car();
    w.Act(459, car->id, 1);
    w.Act(459, car->id, 0);
    EXPECT_FALSE(car->heroSpeedsOn);
}

TEST_F(TrafficActionTest, ExplosionModeGoesToEveryListedCar) {
    CNpcCar* a = Car();
    CNpcCar* b = Car();
    CNpcCar* c = Car();
    w.Act(398, 2, 0, 0, std::to_string(a->id) + "," + std::to_string(c->id));
    EXPECT_EQ(a->explosionMode, 2);
    EXPECT_EQ(b->explosionMode, 0);
    EXPECT_EQ(c->explosionMode, 2);
}

TEST_F(TrafficActionTest, CarOwnActionsSetTheirValues) {
    CNpcCar* car = Car();
    car->ExecuteAction(nullptr, 454, 7, 0, 0, "");
    car->ExecuteAction(nullptr, 455, 900, 0, 0, "");
    car->ExecuteAction(nullptr, 456, 0, 0, 0, "");
    car->ExecuteAction(nullptr, 457, 300, 1000, 4000, "");
    car->ExecuteAction(nullptr, 458, 1500, 0, 0, "");
    EXPECT_EQ(car->mode, 7);
    EXPECT_EQ(car->farSpeed, 900);
    EXPECT_TRUE(car->heroSpeedsOn);
    EXPECT_EQ(car->nearSpeed, 300);
    EXPECT_EQ(car->nearDistance, 1000);
    EXPECT_EQ(car->farDistance, 4000);
    EXPECT_EQ(car->dockSpeed, 1500);
}

TEST_F(TrafficActionTest, PlaceBesideNeedsBothCars) {
    CNpcCar* a = Car(Vec3(0, 0, 0));
    CNpcCar* b = Car(Vec3(30, 500, 0));
    a->direction = Vec3(0, 1, 0);
    w.Act(547, 100, 250, 0, std::to_string(a->id));  // one field: both -1
    ExpectVecNear(a->position, Vec3(0, 0, 0));
    w.Act(547, 100, 250, 0, std::to_string(a->id) + "|" + std::to_string(w.other->id));
    ExpectVecNear(a->position, Vec3(0, 0, 0));
    w.Act(547, 100, 250, 0, Pair(a, b));
    ExpectVecNear(a->position, Vec3(0, 400, 0));
    EXPECT_EQ(a->speed, 250.0f);
}

// Action 544 on the car itself and 546 by id: the deceleration that halts
// the car in the time; a time below 0 (and 0 for 544) halts it at once and
// never divides by it; 546 with 0 leaves the car as it was.
TEST_F(TrafficActionTest, TimedStopsBrakeInTheTimeOrHaltWithoutOne) {
    struct Case {
        bool byId;
        int32_t ms;
        float acceleration;
        float speed;
    };
    const Case cases[] = {
        {false, 2000, -500.0f, 1000.0f}, {true, 2000, -500.0f, 1000.0f},
        {true, 4000, -250.0f, 1000.0f},  {false, 0, -1.0f, 0.0f},
        {false, -1, -1.0f, 0.0f},        {true, 0, 30.0f, 1000.0f},
        {true, -1, -1.0f, 0.0f},
    };
    for (const Case& row : cases) {
        CNpcCar* car = Car();
        car->speed = 1000.0f;
        car->acceleration = 30.0f;
        if (row.byId) {
            w.Act(546, car->id, row.ms);
        } else {
            car->ExecuteAction(nullptr, 544, row.ms, 0, 0, "");
        }
        EXPECT_FLOAT_EQ(car->acceleration, row.acceleration) << row.ms;
        EXPECT_EQ(car->speed, row.speed) << row.ms;
        EXPECT_TRUE(std::isfinite(car->acceleration));
    }
}

// The graph actions that end an object, 9 (lifetime 0, freed when the frame
// ends) and 476 (removal once its list is dead), end a traffic car: it
// leaves the traffic manager's list and the city's active list with it.
TEST_F(TrafficActionTest, ActionsThatEndATrafficCarTakeItOffTheStreets) {
    auto* traffic = dynamic_cast<CTrafficManager*>(w.world.Create(CTrafficManager::kTypeId));
    ASSERT_NE(traffic, nullptr);
    CCityManager& city = CCityManager::GetInstance();
    city.SetTrafficManager(traffic);
    for (int32_t action : {9, 476}) {
        auto* car = dynamic_cast<CVehicle*>(w.world.Create(CCityManager::kPooledVehicleType));
        ASSERT_NE(car, nullptr);
        car->Spawn();
        traffic->vehicles.push_back(car);
        city.AddActiveVehicle(car);
        const int32_t id = car->id;
        w.world.manager->BeginFrame();
        if (action == 9) {
            w.Act(9, 0, id);
        } else {
            w.Act(476, id, 0, 0, "");
        }
        w.world.manager->EndFrame();
        EXPECT_EQ(w.world.manager->GetObject(id), nullptr) << action;
        EXPECT_TRUE(traffic->vehicles.empty()) << action;
        EXPECT_TRUE(city.ActiveVehicles().empty()) << action;
    }
}

// The catch-up of car a with car b: with d = a's offset from b along the
// line to a's target (whole), t = the time in seconds and both speeds
// whole, acceleration = 2 (|d| - gap + (vb - va) t) / t^2.
TEST_F(TrafficActionTest, CatchUpPlansTheRamp) {
    CGameObject* goal = w.world.Create(30000, Vec3(0, 10000, 0));
    struct Case {
        float ay;
        float by;
        float va;
        float vb;
        int32_t ms;
        int32_t gap;
        float acceleration;
        bool planned;
    };
    const Case cases[] = {
        // d = -300.5 -> -300, t = 2: 2 (300 - 50 + 200 x 2) / 4.
        {0.0f, 300.5f, 400.7f, 600.9f, 2000, 50, 325.0f, true},
        // a ahead of b by 1000, both 500, t = 1: 2 (1000 - 200) / 1.
        {1000.0f, 0.0f, 500.0f, 500.0f, 1000, 200, 1600.0f, true},
        // Already at the gap and level: no change, the ramp stays off.
        {200.0f, 0.0f, 500.0f, 500.0f, 1000, 200, 0.0f, false},
        // No time, or -1 for either number: nothing is planned.
        {0.0f, 300.0f, 400.0f, 600.0f, 0, 50, 0.0f, false},
        {0.0f, 300.0f, 400.0f, 600.0f, -1, 50, 0.0f, false},
        {0.0f, 300.0f, 400.0f, 600.0f, 2000, -1, 0.0f, false},
    };
    for (const Case& row : cases) {
        CNpcCar* a = Car(Vec3(0, row.ay, 0));
        CNpcCar* b = Car(Vec3(0, row.by, 0));
        a->target = goal->id;
        a->speed = row.va;
        b->speed = row.vb;
        a->rampElapsed = 123;
        w.WithCombat(a);
        w.Act(549, row.ms, row.gap, 0, Pair(a, b));
        EXPECT_FLOAT_EQ(a->acceleration, row.acceleration) << row.ms << " " << row.gap;
        EXPECT_EQ(a->rampActive, row.planned) << row.ms << " " << row.gap;
        // The planned ramp ends at b's whole speed after the time; the time
        // already run is kept.
        if (row.ms > 0 && row.gap != -1) {
            EXPECT_EQ(a->speedAfterRamp, static_cast<int32_t>(row.vb));
            EXPECT_EQ(a->rampDuration, row.ms);
            EXPECT_EQ(a->combat->graphFlag, 1);
        } else {
            EXPECT_EQ(a->rampDuration, 0);
            EXPECT_EQ(a->combat->graphFlag, 0);
        }
        EXPECT_EQ(a->rampElapsed, 123);
    }
}

// A pooled car that only records whether it is out of the pool.
class PooledCar : public CGameObject, public ITrafficVehicle {
public:
    PooledCar() : CGameObject(30003) {}
    bool IsVehicle() const override { return true; }
    CGameObject& TrafficObject() override { return *this; }
    void Spawn() override { out = true; }
    void Despawn() override { out = false; }
    Vec3 TrafficPosition() const override { return position; }
    float TrafficSpeed() const override { return 0.0f; }
    bool IsOnLeg(const RoadVertex*, const RoadVertex*) const override { return false; }
    bool IsCurrentLegClosed() const override { return false; }
    bool AssignRoute(RoadVertex*, RoadVertex*, const Vec3&, float) override { return false; }
    bool out = false;
};

TEST_F(TrafficActionTest, TrafficActionsSwitchTheLinkedTrafficManager) {
    struct Row {
        int32_t action;
        int32_t startVehicles, startPedestrians;
        int32_t vehiclesOn, pedestriansOn;
        bool carRemoved;
    };
    const Row rows[] = {
        {572, 0, 0, 1, 0, false},  // vehicles on
        {573, 1, 1, 0, 1, true},   // vehicles off, every car back in the pool
        {577, 0, 0, 0, 1, false},  // pedestrians on
        {578, 1, 1, 1, 0, false},  // pedestrians off (and removed)
    };
    for (const Row& row : rows) {
        CTrafficManager traffic;
        CCityManager& city = CCityManager::GetInstance();
        city.SetTrafficManager(&traffic);
        traffic.vehiclesOn = row.startVehicles;
        traffic.pedestriansOn = row.startPedestrians;
        PooledCar car;
        car.Spawn();
        traffic.vehicles.push_back(&car);
        city.AddActiveVehicle(&car);
        w.Act(row.action, 0);
        EXPECT_EQ(traffic.vehiclesOn, row.vehiclesOn) << row.action;
        EXPECT_EQ(traffic.pedestriansOn, row.pedestriansOn) << row.action;
        EXPECT_EQ(!car.out, row.carRemoved) << row.action;
        EXPECT_EQ(city.ActiveVehicles().empty(), row.carRemoved) << row.action;
        city.RemoveActiveVehicle(&car);
        CCityManager::Shutdown();
    }
}

// Crossings 100 and 200 joined by the roads 1-2 and 4-3: the loop of
// 574 and 575 leaves 100 through 1 and comes back from 200 through 3; 472
// opens the scripted route.
TEST_F(TrafficActionTest, LoopsCloseAndOpenAndTheRouteIsCleared) {
    CCityManager& city = CCityManager::GetInstance();
    std::map<int32_t, CRoadNode*> n;
    const std::map<int32_t, std::pair<Vec3, std::array<int32_t, 5>>> roads = {
        {1, {Vec3(0, 1000, 0), {100, 2}}},
        {2, {Vec3(0, 5000, 0), {200, 1}}},
        {3, {Vec3(1000, 6000, 0), {200, 4}}},
        {4, {Vec3(1000, 0, 0), {100, 3}}}};
    for (const auto& [id, road] : roads) {
        auto node = std::make_unique<CRoadNode>();
        node->id = id;
        node->position = road.first;
        RoadNodeRecord record;
        record.linkIds = road.second;
        node->SetRecord(record);
        n[id] = static_cast<CRoadNode*>(w.world.manager->RegisterObject(std::move(node)));
    }
    std::map<int32_t, CRoadCrossing*> x;
    for (const auto& [id, arms] :
         std::map<int32_t, std::array<int32_t, 2>>{{100, {1, 4}}, {200, {2, 3}}}) {
        auto crossing = std::make_unique<CRoadCrossing>();
        crossing->id = id;
        crossing->position = Vec3(0, id == 100 ? 0.0f : 6000.0f, 0);
        CrossingRecord record;
        record.ids[0] = arms[0];
        record.ids[2] = arms[1];
        crossing->SetRecord(record);
        x[id] = static_cast<CRoadCrossing*>(w.world.manager->RegisterObject(std::move(crossing)));
    }
    for (auto& [id, node] : n) {
        node->Activate();
    }
    for (auto& [id, crossing] : x) {
        crossing->Activate();
    }
    city.BuildRoadGraph();
    auto closed = [&] {
        std::map<int32_t, std::set<int32_t>> out;
        for (const auto& [id, node] : n) {
            for (const CRoadNode* to : node->blockedNeighbours) {
                out[id].insert(to->id);
            }
        }
        for (const auto& [id, crossing] : x) {
            if (crossing->blocked) {
                out[id];
            }
        }
        return out;
    };
    w.Act(574, 0, 0, 0, "100|1|3");  // three fields: all -1, nothing to close
    EXPECT_TRUE(closed().empty());
    w.Act(574, 0, 0, 0, "100|1|3|200");
    const std::map<int32_t, std::set<int32_t>> loop = {{100, {}}, {200, {}}, {4, {1}},
                                                       {1, {2}},  {2, {3}},  {3, {4}}};
    EXPECT_EQ(closed(), loop);
    w.Act(575, 0, 0, 0, "100|1|3|200");
    EXPECT_TRUE(closed().empty());
    city.BuildClosedRoute(100, 1, 2);
    EXPECT_FALSE(closed().empty());
    w.Act(472, 0);
    EXPECT_TRUE(closed().empty());
    EXPECT_TRUE(city.ScriptedRoute().empty());
}

TEST_F(TrafficActionTest, DeferredRoadLinkFiresOnceWhenTheHeroLeaves) {
    CCityManager& city = CCityManager::GetInstance();
    w.hero->SetPosition(Vec3(100, 0, 0));
    w.Act(576, 500, 0, 0, "8|9|10|11");
    w.hero->SetPosition(Vec3(599, 0, 0));  // still inside the circle
    UpdateDeferredRoadLinks();
    EXPECT_TRUE(city.RoadLinks().empty());
    w.hero->SetPosition(Vec3(600, 0, 0));  // exactly on it is far enough
    UpdateDeferredRoadLinks();
    const std::map<std::array<int32_t, 4>, bool> expected = {{{8, 9, 10, 11}, false}};
    EXPECT_EQ(city.RoadLinks(), expected);
    // The record removed itself: a reset link is not switched again.
    city.ResetRoadLinks();
    UpdateDeferredRoadLinks();
    EXPECT_TRUE(city.RoadLinks().empty());
}

TEST_F(TrafficActionTest, TrainsStartAndStopByIdOrAll) {
    auto* first = static_cast<CAmbientTrain*>(w.world.Create(30008));
    auto* second = static_cast<CAmbientTrain*>(w.world.Create(30008));
    CCityManager& city = CCityManager::GetInstance();
    city.RemoveTrain(first);
    city.RemoveTrain(second);
    // Without a registered train nothing runs, even for every train.
    EXPECT_FALSE(city.SetTrainsRunning(-1, true));
    ASSERT_TRUE(city.RegisterTrain(first));
    ASSERT_TRUE(city.RegisterTrain(second));
    EXPECT_FALSE(city.RegisterTrain(second));
    EXPECT_FALSE(city.RegisterTrain(nullptr));
    // A car with a car in front of it is no head.
    auto* behind = static_cast<CAmbientTrain*>(w.world.Create(30008));
    city.RemoveTrain(behind);
    behind->frontCarId = first->id;
    EXPECT_FALSE(city.RegisterTrain(behind));
    // A restart makes a train wait its restart delay again.
    for (CAmbientTrain* train : {first, second}) {
        train->restartDelay = 800.0f;
        train->waitMs = 0.0f;
    }
    w.Act(687, -1);
    EXPECT_EQ(first->active, 0);
    EXPECT_EQ(second->active, 0);
    EXPECT_EQ(first->waitMs, 800.0f);
    first->waitMs = 0.0f;
    w.Act(686, second->id);
    EXPECT_EQ(first->active, 0);
    EXPECT_EQ(first->waitMs, 0.0f);
    EXPECT_EQ(second->active, 1);
    // An id no train has changes nothing.
    EXPECT_FALSE(city.SetTrainsRunning(second->id + 1000, false));
    EXPECT_EQ(second->active, 1);
    w.Act(686, -1);
    EXPECT_EQ(first->active, 1);
    EXPECT_EQ(first->waitMs, 800.0f);
    city.RemoveTrain(first);
    city.RemoveTrain(second);
}

TEST_F(TrafficActionTest, ChaseSetUpOnlyForZeroAndTheSlotGetsTheCar) {
    CNpcCar* car = Car();
    car->SetVisible(false);
    car->active = 0;
    int32_t slot = 55;
    CNpcCar::RegisterIdSlot(&slot);
    EXPECT_EQ(slot, -1);
    w.Act(397, 1, 0, 0, std::to_string(car->id));
    EXPECT_EQ(slot, -1);
    EXPECT_FALSE(car->scripted);
    w.Act(397, 0, 0, 0, std::to_string(car->id));
    EXPECT_EQ(slot, car->id);
    EXPECT_TRUE(car->scripted);
    EXPECT_TRUE(car->HasFlags(1));
    EXPECT_EQ(car->active, 1);
    // A text whose first field names no car leaves the slot as it was.
    w.Act(397, 0, 0, 0, std::to_string(w.other->id));
    w.Act(397, 0, 0, 0, "x|1");
    EXPECT_EQ(slot, car->id);
    CNpcCar::ClearIdSlot();
    CNpcCar* later = Car();
    w.Act(397, 0, 0, 0, std::to_string(later->id));
    EXPECT_EQ(slot, car->id);
}

}  // namespace
