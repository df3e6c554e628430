// The road graph grown from the level's crossings, its ground snap, and the
// continuation and lane queries the driving part uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "city_manager.h"
#include "cross_level.h"
#include "road_doubles.h"
#include "road_graph.h"

namespace {

TEST(RoadGraph, GrowsFromCrossingsOnlyAndLinksBothWays) {
    CrossLevel cross("NSEW");
    // A registered pair of nodes that no crossing reaches gets no vertex.
    CRoadNode* lonely = cross.level.AddNode(50, Vec3(9000, 0, 0), Road({51}));
    CRoadNode* other = cross.level.AddNode(51, Vec3(9500, 0, 0), Road({50}));
    lonely->Activate();
    other->Activate();
    CCityManager& city = CrossLevel::city();
    city.BuildRoadGraph();
    EXPECT_EQ(city.Vertices().size(), 9u);
    EXPECT_EQ(city.FindVertexByRoadNode(lonely), nullptr);
    EXPECT_EQ(city.FindVertexByRoadNode(nullptr), nullptr);

    RoadVertex* n = cross.V('N');
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->HasNeighbour(cross.J()));
    EXPECT_TRUE(n->HasNeighbour(cross.Outer('N')));
    EXPECT_TRUE(cross.Outer('N')->HasNeighbour(n));
    EXPECT_EQ(cross.J()->neighbours.size(), 4u);
    // The road objects point at their vertices.
    EXPECT_EQ(cross.nodes['N']->graphNode, n);
    EXPECT_EQ(cross.junction->graphNode, cross.J());
    EXPECT_EQ(city.FindVertexById(100), cross.J());
}

TEST(RoadGraph, ANodeBetweenTwoCrossingsLinksBothWithoutDuplicates) {
    RoadLevel level;
    CRoadNode* middle = level.AddNode(1, Vec3(2000, 0, 0), Road({100, 200}));
    CrossingRecord first;
    first.ids[0] = 1;
    CrossingRecord second;
    second.ids[0] = 1;
    CRoadCrossing* a = level.AddCrossing(100, Vec3(), first);
    CRoadCrossing* b = level.AddCrossing(200, Vec3(4000, 0, 0), second);
    middle->Activate();
    a->Activate();
    b->Activate();
    CCityManager& city = CCityManager::GetInstance();
    city.BuildRoadGraph();
    ASSERT_EQ(city.Vertices().size(), 3u);
    RoadVertex* m = city.FindVertexByRoadNode(middle);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->HasNeighbour(city.FindVertexByJunction(a)));
    EXPECT_TRUE(m->HasNeighbour(city.FindVertexByJunction(b)));
    EXPECT_EQ(m->neighbours.size(), 2u);
    EXPECT_TRUE(middle->twoWay);
}

TEST(RoadGraph, VerticesSnapToTheGroundExceptNoSnapNodes) {
    RoadLevel level;
    level.world.collision.groundZ = 40.0f;
    RoadNodeRecord bridge = Road({100});
    bridge.flagA = true;  // a bridge keeps its placed height
    CRoadNode* onBridge = level.AddNode(1, Vec3(0, 1000, 500), bridge);
    CRoadNode* street = level.AddNode(2, Vec3(0, -1000, 300), Road({100}));
    CrossingRecord record;
    record.ids = {1, 2, 0, 0, 0, 0, 0, 0};
    CRoadCrossing* crossing = level.AddCrossing(100, Vec3(0, 0, 300), record);
    onBridge->Activate();
    street->Activate();
    crossing->Activate();
    level.world.log.clear();
    CCityManager& city = CCityManager::GetInstance();
    city.BuildRoadGraph();
    EXPECT_EQ(city.FindVertexByRoadNode(onBridge)->position.z, 500.0f);
    EXPECT_EQ(city.FindVertexByRoadNode(street)->position.z, 40.0f);
    EXPECT_EQ(city.FindVertexByJunction(crossing)->position.z, 40.0f);
    // Straight down to -1000, group 1, mask 55; none for the bridge node.
    const auto rays = std::count_if(
        level.world.log.begin(), level.world.log.end(),
        [](const std::string& line) { return line.rfind("collision.RayTest", 0) == 0; });
    EXPECT_EQ(rays, 2);
    EXPECT_NE(std::find(level.world.log.begin(), level.world.log.end(),
                        "collision.RayTest (0,-1000,300) (0,-1000,-1000) 1 55"),
              level.world.log.end())
        << testing::PrintToString(level.world.log);

    // A missed ray keeps the placed height.
    level.world.collision.hasGround = false;
    city.BuildRoadGraph();
    EXPECT_EQ(city.FindVertexByRoadNode(street)->position.z, 300.0f);
}

struct ExitCase {
    const char* arms;
    const char* candidates;
    int32_t lane;
    float roadWidth;  // 1200: two lanes a direction; 1800: three
    bool fullAI;
    bool turnAcrossTaken;
    const char* expected;
};

class JunctionExits : public testing::TestWithParam<ExitCase> {};

TEST_P(JunctionExits, FollowTheLaneRules) {
    const ExitCase& c = GetParam();
    CrossLevel cross(c.arms, c.roadWidth);
    SetVehicleFullAI(c.fullAI);
    CGameObject car(30003);
    if (c.turnAcrossTaken) {
        RouteStep across;
        across.kind = RouteStep::kTurnAcross;
        across.junctionLink = cross.junction->graphNode;
        cross.junction->RegisterVehicle(&car, &across);
    }
    std::vector<RoadVertex*> candidates;
    for (char name : std::string(c.candidates)) {
        candidates.push_back(name == 'o' ? cross.Outer('S') : cross.V(name));
    }
    std::vector<JunctionExit> exits;
    cross.J()->ClassifyJunctionExits(candidates, exits, cross.V('N'), c.lane);
    std::ostringstream got;
    for (const JunctionExit& exit : exits) {
        const bool outer = cross.outer.count('S') != 0 && exit.vertex == cross.Outer('S');
        got << (outer ? 'o' : cross.NameOf(exit.vertex)) << exit.turn << ' ';
    }
    EXPECT_EQ(got.str(), c.expected);
    SetVehicleFullAI(false);
}

INSTANTIATE_TEST_SUITE_P(RoadGraph, JunctionExits,
                         testing::Values(
                             // Lane 0 may turn right beside straight on.
                             ExitCase{"NSEW", "WSE", 0, 1200, false, false, "S2 W1 "},
                             // The last lane goes straight; the left turn needs full AI and room.
                             ExitCase{"NSEW", "WSE", 1, 1200, false, false, "S2 "},
                             ExitCase{"NSEW", "WSE", 1, 1200, true, false, "S2 E3 "},
                             ExitCase{"NSEW", "WSE", 1, 1200, true, true, "S2 "},
                             // The middle of three lanes neither turns right nor left.
                             ExitCase{"NSEW", "WSE", 1, 1800, true, false, "S2 "},
                             // Without full AI a left turn only when nothing else is offered.
                             ExitCase{"NSEW", "E", 1, 1200, false, false, "E3 "},
                             ExitCase{"NSEW", "WE", 1, 1200, false, false, "W1 "},
                             // A two-arm crossing is straight whichever way it bends.
                             ExitCase{"NE", "E", 0, 1200, false, false, "E2 "},
                             // A candidate that is no arm of the crossing keeps code -1.
                             ExitCase{"NSEW", "So", 0, 1200, false, false, "S2 o-1 "}));

TEST(RoadGraph, ChooseNextSkipsOneWayEntriesAndTheBarredRoad) {
    // E is a one-way road leading into the crossing: its vertex lists the
    // crossing, so it is never an exit. W is barred from N.
    CrossLevel cross("NSEW");
    CCityManager& city = CrossLevel::city();
    cross.nodes['E']->twoWay = false;
    cross.nodes['N']->associated = cross.nodes['W'];
    SetVehicleFullAI(true);
    std::map<char, int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        RouteChoice choice;
        // Arriving at N from its outer node, on the last lane.
        RoadVertex* next = cross.V('N')->ChooseNext(cross.Outer('N'), 1, 1, &choice);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(choice.vertex, next);
        EXPECT_EQ(choice.junction, cross.J());
        ++seen[cross.NameOf(next)];
    }
    EXPECT_EQ(seen.count('E'), 0u);
    EXPECT_EQ(seen.count('W'), 0u);
    EXPECT_GT(seen['S'], 0);
    SetVehicleFullAI(false);
    (void)city;

    // Coming from the crossing, the drive does not run back through it.
    RouteChoice untouched;
    untouched.turn = 77;
    EXPECT_EQ(cross.V('S')->ChooseNext(cross.J(), 1, 0, &untouched), cross.Outer('S'));
    EXPECT_EQ(untouched.turn, kTurnAlongRoad);
    // Without a previous vertex any neighbour, and the choice stays unwritten.
    untouched.turn = 77;
    RoadVertex* any = cross.V('N')->ChooseNext(nullptr, 1, 0, &untouched);
    EXPECT_TRUE(cross.V('N')->HasNeighbour(any));
    EXPECT_EQ(untouched.turn, 77);
    // A mask no vertex has leaves nothing.
    EXPECT_EQ(cross.V('N')->ChooseNext(cross.Outer('N'), 2, 0, &untouched), nullptr);
    EXPECT_EQ(untouched.turn, 77);
}

TEST(RoadGraph, NextStraightCrossesTheCrossing) {
    CrossLevel cross("NSEW");
    EXPECT_EQ(cross.J()->NextStraight(cross.V('N')), cross.V('S'));
    EXPECT_EQ(cross.J()->NextStraight(cross.V('E')), cross.V('W'));
    // On a road the first neighbour other than where the drive came from.
    EXPECT_EQ(cross.V('N')->NextStraight(cross.Outer('N')), cross.J());
    EXPECT_EQ(cross.V('N')->FindJunctionNeighbour(nullptr), cross.J());
    EXPECT_EQ(cross.V('N')->FindJunctionNeighbour(cross.V('N')), nullptr);
}

TEST(RoadGraph, LanePointsLieEitherSideOfTheMedian) {
    RoadVertex vertex;
    CRoadNode node;
    node.medianWidth = 100.0f;
    vertex.roadNode = &node;
    vertex.position = Vec3(1000, 2000, 30);
    std::vector<Vec3> points;
    Vec3 direction;
    // Northward travel: the normal is (-1, 0).
    vertex.GetLanePoints(Vec3(0, 0, 0), Vec3(0, 1000, 0), 1, points, direction, 150.0f);
    EXPECT_EQ(direction, Vec3(-1, 0, 0));
    EXPECT_EQ(points, (std::vector<Vec3>{Vec3(1050, 2000, 30)}));
    points.clear();
    vertex.GetLanePoints(Vec3(0, 0, 0), Vec3(0, 1000, 0), 4, points, direction, 150.0f);
    EXPECT_EQ(points, (std::vector<Vec3>{Vec3(500, 2000, 30), Vec3(800, 2000, 30),
                                         Vec3(1200, 2000, 30), Vec3(1500, 2000, 30)}));
    // Travel of no length keeps the raw zero normal instead of dividing by 0.
    points.clear();
    vertex.GetLanePoints(Vec3(5, 5, 0), Vec3(5, 5, 0), 2, points, direction, 150.0f);
    EXPECT_EQ(direction, Vec3());
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], Vec3(1000, 2000, 30));
}

TEST(RoadGraph, RandomBelowZeroIsZero) {
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomBelow(-3), 0);
    for (int i = 0; i < 50; ++i) {
        const int32_t value = RandomBelow(7);
        EXPECT_GE(value, 0);
        EXPECT_LT(value, 7);
    }
}

}  // namespace
