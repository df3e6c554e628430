// Road nodes' lanes and two-way decision, crossings' ring order, turn kinds,
// light phases and vehicle registry, on objects of a recording level.
#include "road_network.h"

#include <gtest/gtest.h>

#include <list>

#include "road_doubles.h"
#include "settings_manager.h"

namespace {

RoadNodeRecord Lanes(float road, float lane, float median = 0.0f) {
    RoadNodeRecord record;
    record.roadWidth = road;
    record.laneWidth = lane;
    record.medianWidth = median;
    return record;
}

// The slots after the list keep the record's default. std::copy does not check the target's size,
// so the list must not be longer than linkIds.
RoadNodeRecord Links(std::initializer_list<int32_t> ids) {
    RoadNodeRecord record;
    std::copy(ids.begin(), ids.end(), record.linkIds.begin());
    return record;
}

// The lane width is cut to whole units before the division: 1000.9 over 250.9 gives 500 / 250 = 2,
// where 500.45 / 250.9 would give 1. A lane of 0.9 is thus cut to 0 and has to yield no lanes
// instead of a division by zero. The last row asks for 100000 / 2 / 1 = 50000 lanes.
TEST(RoadNode, LaneCountIsHalfTheRoadOverTheLaneInWholeUnits) {
    struct Case {
        float road;
        float lane;
        int32_t lanes;
    };
    const Case cases[] = {
        {1200.0f, 150.0f, 4}, {600.0f, 150.0f, 2}, {1000.0f, 300.0f, 1},  {600.0f, 149.9f, 2},
        {1000.9f, 250.9f, 2}, {1000.0f, 0.9f, 0},  {1000.0f, -150.0f, 0}, {-600.0f, 150.0f, 0},
        {1e30f, 150.0f, 0},   {NAN, 150.0f, 0},    {100000.0f, 1.0f, 0},  // past the lane limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.road << " / " << c.lane);
        RoadLevel level;
        RoadNodeRecord record = Lanes(c.road, c.lane);
        record.fourthValue = 7.5f;
        CRoadNode* node = level.AddNode(20000001, Vec3(), record);
        node->Activate();
        EXPECT_EQ(node->laneCount, c.lanes);
        EXPECT_EQ(node->fourthValue, -7.5f);
        // Activate drops the record once the node has taken its values, so later code must read
        // the node's own fields.
        EXPECT_EQ(node->record, nullptr);
        EXPECT_TRUE(node->setUpDone);
        // No lanes, no lane points.
        node->BuildLanePoints(nullptr, CRouteNode{Vec3(0, -1000, 0)});
        EXPECT_EQ(node->lanePoints.size(), static_cast<size_t>(c.lanes));
    }
}

// Points run from the far left to the far right as arriving traffic sees them. The offsets are
// half the median, 50, plus one and three lane widths of 150: 200 and 500 on either side. The
// height 30 is the node's own; the graph node and the incoming position both lie at 0.
TEST(RoadNode, LanePointsLieAcrossTheRoadAndEachLinkGetsItsOwnEntries) {
    RoadLevel level;
    CRoadNode* node = level.AddNode(20000001, Vec3(0, 0, 30), Lanes(1200, 150, 100));
    node->Activate();
    ASSERT_EQ(node->laneCount, 4);
    CRouteNode graphNode{Vec3(0, 0, 0)};
    // Arriving northwards: the left normal points west.
    node->BuildLanePoints(&graphNode, CRouteNode{Vec3(0, -1000, 0)});
    EXPECT_EQ(node->graphNode, &graphNode);
    EXPECT_EQ(node->incomingPosition, Vec3(0, -1000, 0));
    const std::vector<Vec3> north = {Vec3(-500, 0, 30), Vec3(-200, 0, 30), Vec3(200, 0, 30),
                                     Vec3(500, 0, 30)};
    EXPECT_EQ(node->lanePoints, north);
    // Arriving westwards: the normal points south; the first link's points stay.
    node->BuildLanePoints(&graphNode, CRouteNode{Vec3(1000, 0, 0)});
    // A call appends its points instead of replacing the earlier ones, so with 4 lanes the second
    // link's points start at index 4.
    ASSERT_EQ(node->lanePoints.size(), 8u);
    EXPECT_EQ(std::vector<Vec3>(node->lanePoints.begin(), node->lanePoints.begin() + 4), north);
    EXPECT_EQ(std::vector<Vec3>(node->lanePoints.begin() + 4, node->lanePoints.end()),
              (std::vector<Vec3>{Vec3(0, -500, 30), Vec3(0, -200, 30), Vec3(0, 200, 30),
                                 Vec3(0, 500, 30)}));
}

// Activate looks the ids up among the registered objects and sorts the hits into nodes and
// crossings. The targets are therefore registered, and one of them made inactive, before a
// activates. The ids 0 and -5 are skipped.
TEST(RoadNode, LinksResolveToLiveActiveNodesAndCrossingsOnly) {
    RoadLevel level;
    CRoadNode* a = level.AddNode(20000001, Vec3(), Links({20000002, 20000003, 20000004, 0, -5}));
    CRoadNode* b = level.AddNode(20000002, Vec3());
    CRoadNode* off = level.AddNode(20000003, Vec3());
    off->active = 0;
    CRoadCrossing* crossing = level.AddCrossing(20000004, Vec3(), CrossingRecord());
    a->Activate();
    EXPECT_EQ(a->neighbours, (std::vector<CRoadNode*>{b}));
    EXPECT_EQ(a->crossings, (std::vector<CRoadCrossing*>{crossing}));
    b->Activate();
    off->Activate();
    // Registrations are prepended; the inactive node is set up but not listed.
    EXPECT_EQ(CCityManager::GetInstance().RoadNodes(), (std::list<CRoadNode*>{b, a}));
}

// Activation drops a node's record, so the link back has to be looked for in two places: in the
// neighbour's record while that node still waits, and in its neighbour list once it is set up.
// Activating a and then b covers one case each.
TEST(RoadNode, TwoWayWhenANeighbourLinksBack) {
    {
        RoadLevel level;
        CRoadNode* a = level.AddNode(20000001, Vec3(), Links({20000002}));
        CRoadNode* b = level.AddNode(20000002, Vec3(), Links({20000001}));
        a->Activate();  // b still holds its record
        b->Activate();  // a's neighbour list holds b
        EXPECT_TRUE(a->twoWay);
        EXPECT_TRUE(b->twoWay);
    }
    {
        RoadLevel level;
        CRoadNode* a = level.AddNode(20000001, Vec3(), Links({20000002}));
        CRoadNode* b = level.AddNode(20000002, Vec3());
        a->Activate();
        b->Activate();
        EXPECT_FALSE(a->twoWay);
        EXPECT_FALSE(b->twoWay);
    }
    {
        RoadLevel level;  // no neighbour nodes: two crossings make it two-way
        CRoadNode* a = level.AddNode(20000001, Vec3(), Links({20000002, 20000003}));
        level.AddCrossing(20000002, Vec3(), CrossingRecord());
        level.AddCrossing(20000003, Vec3(), CrossingRecord());
        a->Activate();
        EXPECT_TRUE(a->twoWay);
        // The flag is stored, so a change to the lists shows only after UpdateTwoWay. One crossing
        // alone is not enough.
        a->crossings.pop_back();
        a->UpdateTwoWay();
        EXPECT_FALSE(a->twoWay);
    }
}

// A crossing at the origin with roads north, south (axis A), east, west
// (axis B) and a light per road.
class Crossing : public testing::Test {
protected:
    Crossing() {
        north = level.AddNode(20000001, Vec3(0, 1000, 0));
        south = level.AddNode(20000002, Vec3(0, -1000, 0));
        east = level.AddNode(20000003, Vec3(1000, 0, 0));
        west = level.AddNode(20000004, Vec3(-1000, 0, 0));
        elsewhere = level.AddNode(20000005, Vec3(5000, 0, 0));
        for (int32_t i = 0; i < 4; ++i) {
            lights[i] = level.AddLight(20000011 + i);
        }
    }

    // Takes the roads as A1, A2, B1, B2 and puts the light ids behind them in the same order. An
    // id of 0 or -1 stands for a missing road. The counter gives each crossing a fresh id, so a
    // test can make several, which then share the four lights.
    CRoadCrossing* Make(std::array<int32_t, 4> roads, int32_t seconds = 20) {
        CrossingRecord record;
        for (size_t i = 0; i < 4; ++i) {
            record.ids[i] = roads[i];
            record.ids[4 + i] = 20000011 + static_cast<int32_t>(i);
        }
        record.cycleSeconds = seconds;
        CRoadCrossing* crossing = level.AddCrossing(20000100 + made++, Vec3(), record);
        crossing->Activate();
        return crossing;
    }

    // States in the order A1, A2, B1, B2: 0 is green, 1 yellow and 2 red.
    std::vector<int32_t> Phases() const {
        std::vector<int32_t> states;
        for (const CTrafficLight* light : lights) {
            states.push_back(light->GetLightState());
        }
        return states;
    }

    RoadLevel level;
    CRoadNode* north = nullptr;
    CRoadNode* south = nullptr;
    CRoadNode* east = nullptr;
    CRoadNode* west = nullptr;
    CRoadNode* elsewhere = nullptr;
    CTrafficLight* lights[4] = {};
    int32_t made = 0;
};

// Axis A takes ring slots 0 and 2; the roads of axis B go to slots 1 and 3 by their angle, so west
// comes first here although the record names east first.
TEST_F(Crossing, RingRunsCounterClockwiseSoTheSecondRoadIsOnTheRight) {
    CRoadCrossing* crossing = Make({20000001, 20000002, 20000003, 20000004});
    // Arriving from the north (heading south), the right hand points west.
    EXPECT_EQ(crossing->ring, (std::array<CRoadNode*, 4>{north, west, south, east}));
    EXPECT_EQ(crossing->GetRoadList(), (std::vector<CRoadNode*>{west, east, south, north}));
    struct Case {
        CRoadNode* entry;
        CRoadNode* exit;
        int32_t kind;
    };
    // The kind is the number of ring slots from entry to exit, modulo 4: east to north is (0 - 3)
    // mod 4 = 1, west to north (0 - 1) mod 4 = 3. The same road twice, a road outside the ring or
    // null gives -1.
    const Case cases[] = {
        {north, west, 1},       {north, south, 2},    {north, east, 3},     {east, north, 1},
        {east, west, 2},        {west, north, 3},     {north, north, -1},   {north, elsewhere, -1},
        {elsewhere, north, -1}, {nullptr, north, -1}, {north, nullptr, -1},
    };
    for (const Case& c : cases) {
        // Starts at a wrong value to show that the exit count is written even when the kind is -1.
        int32_t exits = -1;
        EXPECT_EQ(crossing->GetTurnKind(c.entry, c.exit, exits), c.kind);
        EXPECT_EQ(exits, 3);
    }
}

TEST_F(Crossing, FewerApproachesKeepTheirPlacesAndGoStraight) {
    // Axis B's first road missing: r1 := B2, and the angle test may move it.
    CRoadCrossing* three = Make({20000001, 20000002, 0, 20000004});
    EXPECT_EQ(three->ring, (std::array<CRoadNode*, 4>{north, west, south, nullptr}));
    int32_t exits = 0;
    EXPECT_EQ(three->GetTurnKind(north, west, exits), 1);
    EXPECT_EQ(exits, 2);
    CRoadCrossing* other = Make({20000001, 20000002, 0, 20000003});
    EXPECT_EQ(other->ring, (std::array<CRoadNode*, 4>{north, nullptr, south, east}));
    // An empty slot still counts as a step, so this turn keeps kind 3 although the crossing has
    // only two exits.
    EXPECT_EQ(other->GetTurnKind(north, east, exits), 3);
    // Axis A missing: the ring starts on axis B.
    CRoadCrossing* two = Make({0, -1, 20000003, 20000004});
    EXPECT_EQ(two->ring, (std::array<CRoadNode*, 4>{east, nullptr, west, nullptr}));
    EXPECT_EQ(two->GetTurnKind(east, west, exits), 2);
    EXPECT_EQ(exits, 1);
    CRoadCrossing* none = Make({0, 0, 0, 0});
    EXPECT_EQ(none->GetTurnKind(north, south, exits), -1);
    // The count is the roads present less the one of arrival, but stops at 0 when there are none.
    EXPECT_EQ(exits, 0);
}

// With a 20 s cycle, green lasts until a countdown of 20000 - 5000 = 15000 ms falls below zero.
// The axes swap when the whole 20000 are used up: 15000 + 1 + 4999. Each axis gets its own 20 s,
// so a full round takes 40 s.
TEST_F(Crossing, LightsRunGreenYellowRedWithFiveSecondsOfYellow) {
    CRoadCrossing* crossing = Make({20000001, 20000002, 20000003, 20000004}, 20);
    EXPECT_EQ(Phases(), (std::vector<int32_t>{0, 0, 2, 2}));
    crossing->Update(15000);
    EXPECT_EQ(Phases(), (std::vector<int32_t>{0, 0, 2, 2}));  // countdown exactly 0
    crossing->Update(1);
    EXPECT_EQ(Phases(), (std::vector<int32_t>{1, 1, 2, 2}));
    crossing->Update(4999);
    EXPECT_EQ(Phases(), (std::vector<int32_t>{2, 2, 0, 0}));
    crossing->Update(15001);
    EXPECT_EQ(Phases(), (std::vector<int32_t>{2, 2, 1, 1}));
    crossing->Update(4999);
    EXPECT_EQ(Phases(), (std::vector<int32_t>{0, 0, 2, 2}));
    crossing->paused = true;
    crossing->Update(100000);
    EXPECT_EQ(Phases(), (std::vector<int32_t>{0, 0, 2, 2}));
}

TEST_F(Crossing, ShortCycleTurnsYellowOnTheFirstTick) {
    // 5 s leaves 5000 - 5000 = 0 ms of green and 3 s leaves -2000, so a single millisecond ends
    // the green in both.
    for (int32_t seconds : {5, 3}) {
        CRoadCrossing* crossing = Make({20000001, 20000002, 20000003, 20000004}, seconds);
        crossing->Update(1);
        EXPECT_EQ(Phases(), (std::vector<int32_t>{1, 1, 2, 2})) << seconds;
    }
}

TEST_F(Crossing, HugeCycleLengthDoesNotOverflow) {
    // 2000000000 s would be 2000000000000 ms, far beyond 32 bits, so the length is held at the
    // largest int32_t.
    CRoadCrossing* crossing = Make({20000001, 20000002, 20000003, 20000004}, 2000000000);
    EXPECT_EQ(crossing->cycleMs, 2147483647);
    crossing->Update(1000);
    EXPECT_EQ(Phases(), (std::vector<int32_t>{0, 0, 2, 2}));
}

TEST_F(Crossing, WithoutTrafficLightsTheCrossingIsSwitchedOffAndNeverChanges) {
    CSettingsManager settings;
    auto table = std::make_unique<CParamGroupSet>();
    table->GetOrCreateGroup("Device").SetBool(FixedString128("Traffic_HasSemaphore"), false);
    settings.AdoptTable("DeviceProfile", std::move(table));
    // The fixture has already created the city manager with its lights on. The new settings count
    // only for a fresh instance, so the table must be in place before the crossing is made.
    CCityManager::Shutdown();  // read again
    CRoadCrossing* crossing = Make({20000001, 20000002, 20000003, 20000004}, 1);
    EXPECT_EQ(crossing->stateId, 0);
    for (int i = 0; i < 10; ++i) {
        crossing->Update(1000);
    }
    EXPECT_EQ(Phases(), (std::vector<int32_t>{0, 0, 2, 2}));
}

TEST_F(Crossing, OneVehicleAtATimeTurnsAcross) {
    CRoadCrossing* crossing = Make({20000001, 20000002, 20000003, 20000004});
    CRouteNode here;
    CRouteNode there;
    crossing->SetGraphNode(&here);
    CGameObject* car1 = level.world.Create(70002);
    CGameObject* car2 = level.world.Create(70002);
    // A step turning through a crossing names the crossing's node as the
    // junction it passes.
    auto through = [](int32_t kind, const CRouteNode* junction) {
        RouteStep step;
        step.kind = kind;
        step.junctionLink = junction;
        return step;
    };
    const RouteStep across = through(RouteStep::kTurnAcross, &here);
    const RouteStep straight = through(2, &here);
    const RouteStep acrossElsewhere = through(RouteStep::kTurnAcross, &there);
    EXPECT_TRUE(crossing->CanTurnAcross());
    crossing->RegisterVehicle(car1, &across);
    crossing->RegisterVehicle(car1, &straight);  // replaces the first
    ASSERT_EQ(crossing->registry.size(), 1u);
    EXPECT_EQ(crossing->registry[0].step.kind, 2);
    crossing->RegisterVehicle(car2, &acrossElsewhere);
    crossing->RegisterVehicle(nullptr, &across);
    crossing->RegisterVehicle(car2, nullptr);
    EXPECT_TRUE(crossing->CanTurnAcross());
    crossing->RegisterVehicle(car1, &across);
    // Registering does not refuse a second car that turns across; callers have to ask
    // CanTurnAcross first. Both cars block the crossing, so it stays closed until the last one is
    // unregistered.
    crossing->RegisterVehicle(car2, &across);
    EXPECT_FALSE(crossing->CanTurnAcross());
    crossing->UnregisterVehicle(car1);
    EXPECT_FALSE(crossing->CanTurnAcross());
    crossing->UnregisterVehicle(car2);
    EXPECT_TRUE(crossing->CanTurnAcross());
    EXPECT_TRUE(crossing->registry.empty());
    // A reset empties the registry and starts the cycle over.
    crossing->RegisterVehicle(car1, &across);
    // 16000 ms is past the 15000 of green, so Reset has a yellow phase and a shortened timer to
    // undo.
    crossing->Update(16000);
    crossing->Reset();
    EXPECT_TRUE(crossing->registry.empty());
    EXPECT_EQ(Phases(), (std::vector<int32_t>{0, 0, 2, 2}));
    EXPECT_EQ(crossing->timer, 20000);
}

}  // namespace
