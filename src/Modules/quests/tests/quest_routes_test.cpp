/*
 * Checks quest routes at two levels: planning functions that turn points into linked,
 * sideways-shifted nodes, and builders that read settings, create those nodes in a world and start
 * vehicles on them. A scripted world double feeds the builders and keeps what they create, so the
 * tests compare ids, links and speeds afterwards. The planning functions need no world and are
 * checked on coordinates alone. A last group walks a chain of linked ids and asks which
 * checkpoints on it have been passed.
 */
#include "quest_routes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quest.h"
#include "quest_fixture.h"

namespace {

// A road planner that answers a script of route lengths, and records the
// nodes, vehicles and end objects the builders make.
struct RouteWorld : IQuestRouteWorld {
    // The lookup goes by key alone and ignores the first argument. A missing key returns false and
    // leaves value untouched, so the caller keeps whatever it had there.
    bool SettingText(const std::string&, const char* key, std::string& value) override {
        auto found = texts.find(key);
        if (found == texts.end()) {
            return false;
        }
        value = found->second;
        return true;
    }
    bool SettingInt(const std::string&, const char* key, int32_t& value) override {
        auto found = ints.find(key);
        if (found == ints.end()) {
            return false;
        }
        value = found->second;
        return true;
    }
    bool WayPoint(int32_t id, RouteWayPoint& point) override {
        auto found = wayPoints.find(id);
        if (found == wayPoints.end()) {
            return false;
        }
        point = found->second;
        return true;
    }
    // Each call uses up one scripted length and answers that many nodes, 1000 apart along x: a
    // length of 6 gives x from 0 to 5000. Once the script runs out the route is empty, but the
    // start is still recorded, so starts also counts the attempts.
    std::vector<PlannedRoadNode> PlanRoute(int32_t start, int32_t) override {
        starts.push_back(start);
        const size_t length = lengths.empty() ? 0 : lengths.front();
        if (!lengths.empty()) {
            lengths.erase(lengths.begin());
        }
        std::vector<PlannedRoadNode> route(length);
        for (size_t i = 0; i < length; ++i) {
            route[i].x = 1000.0f * static_cast<float>(i);
        }
        return route;
    }
    void ClearPlannedRoute() override { ++clears; }
    void SetWayPoints(const std::vector<int32_t>& ids) override { given = ids; }
    // The node is stored before the id is formed, so the first id is 501 and the second 502. The
    // expected links and object lists below depend on this numbering.
    int32_t CreateRouteNode(const RouteNodePlan& node) override {
        nodes.push_back(node);
        return 500 + static_cast<int32_t>(nodes.size());
    }
    // A second link from the same node replaces the first, so the map holds the final links rather
    // than a history.
    void LinkRouteNode(int32_t node, int32_t next) override { links[node] = next; }
    // Only ids placed in vehicles have a position; for others the call fails and leaves the
    // coordinates alone.
    bool VehiclePosition(int32_t id, float& x, float& y, float& z) override {
        if (vehicles.count(id) == 0) {
            return false;
        }
        x = y = 0;
        z = 40;
        return true;
    }
    void StartVehicle(int32_t vehicle, const std::string&, int32_t next, int32_t speed, bool,
                      const float*, const float*) override {
        started.push_back({vehicle, next, speed});
    }
    void SetSecondVehicle(int32_t vehicle, int32_t second, int32_t value) override {
        seconds.push_back({vehicle, second, value});
    }
    // Keeps the type and the x coordinate cut to a whole number, which is enough to tell where
    // along the straight test route the object stands.
    int32_t CreateEndObject(int32_t type, const float* at, const float*) override {
        ends.push_back({type, static_cast<int32_t>(at[0])});
        return 800 + static_cast<int32_t>(ends.size());
    }

    std::map<std::string, std::string> texts;
    std::map<std::string, int32_t> ints;
    std::map<int32_t, RouteWayPoint> wayPoints;
    std::vector<size_t> lengths;
    std::vector<int32_t> starts;
    int32_t clears = 0;
    std::vector<int32_t> given;
    std::vector<RouteNodePlan> nodes;
    std::map<int32_t, int32_t> links;
    std::set<int32_t> vehicles;
    std::vector<std::vector<int32_t>> started;
    std::vector<std::vector<int32_t>> seconds;
    std::vector<std::pair<int32_t, int32_t>> ends;
};

class QuestRoutes : public ::testing::Test {
protected:
    QuestRoutes() {
        AdoptQuestSettings(settings, {});
        quest.name = "Chase";
    }
    CSettingsManager settings;
    CQuest quest;
    RouteWorld world;
};

}  // namespace

TEST(QuestRoutePlans, WayPointTokensEndAtTheFirstZero) {
    EXPECT_EQ(ParseWayPointIds("12|15|0|18"), (std::vector<int32_t>{12, 15}));
    // A token that does not read as a number ends the list just as a 0 does, so the 15 after it is
    // lost.
    EXPECT_EQ(ParseWayPointIds("x|15"), std::vector<int32_t>{});
    EXPECT_EQ(ParseWayPointIds(""), std::vector<int32_t>{});
    EXPECT_EQ(ParseWayPointIds("7"), std::vector<int32_t>{7});
    // A number too large for 32 bits also ends the list, and the valid 3 behind it is not reached.
    EXPECT_EQ(ParseWayPointIds("99999999999|3"), std::vector<int32_t>{});
}

// A loop east then back: the east-bound node moves right of its way (south,
// -y), the crossing stays, the last links to the first.
TEST(QuestRoutePlans, TheLoopKeepsToTheRightAndCloses) {
    const std::vector<RouteNodePlan> loop =
        PlanWayPointLoop({{0, 0, false, 100}, {1000, 0, true, 100}, {1000, 1000, false, 50}});
    ASSERT_EQ(loop.size(), 3u);
    EXPECT_EQ(loop[0].next, 1);
    EXPECT_EQ(loop[1].next, 2);
    EXPECT_EQ(loop[2].next, 0);
    EXPECT_FLOAT_EQ(loop[0].x, 0);
    EXPECT_FLOAT_EQ(loop[0].y, -100);
    EXPECT_FLOAT_EQ(loop[1].x, 1000);
    EXPECT_FLOAT_EQ(loop[1].y, 0);
    EXPECT_TRUE(loop[1].crossing);
    EXPECT_FLOAT_EQ(loop[0].z, 501.0f);
    // The third way point heads to the (moved) first node.
    EXPECT_NEAR(loop[2].x, 1000 + 50 * (-1100.0f / std::hypot(1000.0f, 1100.0f)), 0.01);
    EXPECT_TRUE(PlanWayPointLoop({}).empty());
    // A single way point is its own successor, so the loop still closes.
    EXPECT_EQ(PlanWayPointLoop({{5, 5, false, 10}})[0].next, 0);
}

// Sideways by L + W / 2 in whole units, to the right of the way travelled;
// a crossing takes the next road's width, or none as the last node.
TEST(QuestRoutePlans, RoadNodesMoveByTheLaneOffsetAndHalfTheWidth) {
    const std::vector<RouteNodePlan> route = PlanRoadRoute({{0, 0, false, 100, 7},
                                                            {1000, 0, false, 100, 7},
                                                            {2000, 0, true, 0, 0},
                                                            {3000, 0, false, 300, 40},
                                                            {4000, 0, true, 0, 99}},
                                                           40.0f);
    ASSERT_EQ(route.size(), 5u);
    // The first node stays on the road's own line although it has an offset of 100 and a width of
    // 7.
    EXPECT_FLOAT_EQ(route[0].y, 0);
    EXPECT_FLOAT_EQ(route[1].y, -103);  // 100 + 7 / 2, to the right of east
    EXPECT_FLOAT_EQ(route[2].y, -120);  // L 100 kept, W of the node after it: 40
    // 300 + 40 / 2, both taken from the node itself because it is no crossing.
    EXPECT_FLOAT_EQ(route[3].y, -320);
    // The offset of 300 is carried over from the node before, while this crossing's own width of
    // 99 is ignored.
    EXPECT_FLOAT_EQ(route[4].y, -300);  // the last crossing: W 0
    EXPECT_FLOAT_EQ(route[4].z, 40.0f);
    EXPECT_EQ(route[3].next, 4);
    EXPECT_EQ(route[4].next, -1);
    RouteEnds ends;
    ASSERT_TRUE(PlanRouteEnds(route, ends));
    // The back point lies 200 before the last node, measured along the final stretch: 4000 - 200 =
    // 3800. The stretch is slightly slanted, hence the tolerance.
    EXPECT_NEAR(ends.back[0], 3800, 0.1);
    // One node gives no direction to measure along, so no ends are planned.
    EXPECT_FALSE(PlanRouteEnds({route[0]}, ends));
}

TEST_F(QuestRoutes, TheWayPointBuilderLinksTheLoopAndStartsTheVehicle) {
    world.texts["WayPoint"] = "12|15|0|18";
    world.ints["VehicleVelocity"] = 900;
    world.wayPoints[12] = {0, 0, false, 0};
    world.wayPoints[15] = {1000, 0, false, 0};
    // This way point exists, but it stands after the 0 in the text and so must not appear in the
    // route.
    world.wayPoints[18] = {2000, 0, false, 0};
    world.vehicles = {7};
    SetupWayPointRoute(quest, world, 7);
    EXPECT_EQ(world.given, (std::vector<int32_t>{12, 15}));
    // The second node links back to the first, which closes the loop.
    EXPECT_EQ(world.links, (std::map<int32_t, int32_t>{{501, 502}, {502, 501}}));
    EXPECT_EQ(quest.objects, (std::vector<int32_t>{501, 502}));
    // The vehicle is sent to the first node created, at the speed read from the settings.
    EXPECT_EQ(world.started, (std::vector<std::vector<int32_t>>{{7, 501, 900}}));
    EXPECT_EQ(quest.targetId, 7);

    // One way point: a loop onto itself, the vehicle facing nowhere rather
    // than along a second node that is not there.
    RouteWorld single;
    single.texts["WayPoint"] = "12";
    single.wayPoints[12] = {0, 0, false, 0};
    single.vehicles = {7};
    SetupWayPointRoute(quest, single, 7);
    EXPECT_EQ(single.links, (std::map<int32_t, int32_t>{{501, 501}}));
    EXPECT_EQ(single.started.size(), 1u);
}

// "NodeNumber" 20: five nodes are short (below 6), planned again; a third
// short answer is kept, and one node makes no end objects.
TEST_F(QuestRoutes, ThePlannerIsAskedAgainForShortRoutes) {
    world.texts["WayPoint"] = "33|1";
    world.ints["NodeNumber"] = 20;
    world.ints["VehicleVelocity"] = 700;
    world.vehicles = {7, 8};
    // The first answer of 5 is rejected and the second of 6 is just long enough, so there are two
    // plans with one clearing between them.
    world.lengths = {5, 6};
    SetupPlannedRoute(quest, world, 7, 8, "Convoy");
    EXPECT_EQ(world.starts, (std::vector<int32_t>{33, 33}));
    EXPECT_EQ(world.clears, 1);
    EXPECT_EQ(world.nodes.size(), 6u);
    EXPECT_EQ(world.started.size(), 2u);
    EXPECT_EQ(world.seconds, (std::vector<std::vector<int32_t>>{{7, 8, 700}}));
    // The six nodes end at x = 5000; the second object stands 200 before that, at 4800.
    EXPECT_EQ(world.ends,
              (std::vector<std::pair<int32_t, int32_t>>{{130021, 5000}, {130024, 4800}}));

    RouteWorld alone;
    alone.ints["NodeNumber"] = 20;
    // All three answers are short. The last one is kept as it is, so one node is created, not the
    // two of the longer second answer.
    alone.lengths = {1, 2, 1};
    SetupPlannedRoute(quest, alone, 7, 8, "Convoy");
    EXPECT_EQ(alone.starts.size(), 3u);
    EXPECT_EQ(alone.nodes.size(), 1u);
    EXPECT_TRUE(alone.ends.empty());
    EXPECT_TRUE(alone.started.empty());
}

namespace {

struct CheckpointChain : ICheckpointWorld {
    bool NextId(int32_t id, int32_t& next) override {
        auto found = links.find(id);
        if (found == links.end()) {
            return false;
        }
        next = found->second;
        return true;
    }
    // Odd ids count as checkpoints; even ones are links that the walk passes through without
    // listing.
    bool AcceptsCheckpoint(int32_t id, int32_t) override { return id % 2 == 1; }
    bool IsPassed(int32_t id) override { return passed.count(id) != 0; }
    std::map<int32_t, int32_t> links;
    std::set<int32_t> passed;
};

}  // namespace

// The chain 1 -> 2 -> 3 -> 5 -> (none) lists the odd ones; a chain that
// closes on itself ends at the first repeat.
TEST(QuestRouteCheckpoints, TheChainListsItsCheckpointsInOrder) {
    CheckpointChain chain;
    // 9 is odd but has no link of its own, and it is left out of the expected list.
    chain.links = {{1, 2}, {2, 3}, {3, 5}, {5, 9}};
    const std::vector<int32_t> list = CollectCheckpoints(chain, 1);
    EXPECT_EQ(list, (std::vector<int32_t>{1, 3, 5}));
    EXPECT_FALSE(AreAllCheckpointsPassed(chain, list));
    // Nothing comes before the first checkpoint, so it holds with none passed.
    EXPECT_TRUE(AreEarlierCheckpointsPassed(chain, list, 1));
    EXPECT_FALSE(AreEarlierCheckpointsPassed(chain, list, 3));
    // 4 is not on the list, and the answer is true even though no checkpoint has been passed.
    EXPECT_TRUE(AreEarlierCheckpointsPassed(chain, list, 4));
    chain.passed = {1, 3};
    EXPECT_TRUE(AreEarlierCheckpointsPassed(chain, list, 5));
    chain.passed.insert(5);
    EXPECT_TRUE(AreAllCheckpointsPassed(chain, list));
    // An empty list counts as fully passed.
    EXPECT_TRUE(AreAllCheckpointsPassed(chain, {}));
    // Closes the chain into 1, 2, 3, 5, 1. The walk has to stop on meeting 1 again, or it would
    // never end.
    chain.links[5] = 1;
    EXPECT_EQ(CollectCheckpoints(chain, 1), (std::vector<int32_t>{1, 3, 5}));
}
