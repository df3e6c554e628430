// Road closures on real road objects grown into the city's graph: segments
// and loops closed and opened again, circuits, the random route away from
// the player and its clearing, bad ids, and the traffic cars a closure
// strands.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cross_level.h"
#include "game_random.h"
#include "road_doubles.h"
#include "traffic_doubles.h"
#include "traffic_manager.h"

namespace {

// Three crossings on a north-south line, A (100) at the origin, D (200)
// 6000 north and G (300) 6000 south, each with arms 1000 out:
//   A: north 1, south 5, east 4, west 6;  D: north 7, south 2, east 3,
//   west 8;  G: north 9, south 10 (outer 20 beyond it).
// Roads 1-2 and 4-3 join A and D (a loop: A through 1 to D, back through
// 3), 5-9 joins A and G.
class ClosureLevel {
public:
    ClosureLevel() {
        Node(1, Vec3(0, 1000, 0), {100, 2});
        Node(5, Vec3(0, -1000, 0), {100, 9});
        Node(4, Vec3(1000, 0, 0), {100, 3});
        Node(6, Vec3(-1000, 0, 0), {100});
        Node(7, Vec3(0, 7000, 0), {200});
        Node(2, Vec3(0, 5000, 0), {200, 1});
        Node(3, Vec3(1000, 6000, 0), {200, 4});
        Node(8, Vec3(-1000, 6000, 0), {200});
        Node(9, Vec3(0, -5000, 0), {300, 5});
        Node(10, Vec3(0, -7000, 0), {300, 20});
        Node(20, Vec3(0, -9000, 0), {10});
        Crossing(100, Vec3(0, 0, 0), {1, 5, 4, 6});
        Crossing(200, Vec3(0, 6000, 0), {7, 2, 3, 8});
        Crossing(300, Vec3(0, -6000, 0), {9, 10, 0, 0});
        for (auto& [id, node] : nodes) {
            node->Activate();
        }
        for (auto& [id, crossing] : crossings) {
            crossing->Activate();
        }
        city().BuildRoadGraph();
    }

    static CCityManager& city() { return CCityManager::GetInstance(); }

    // Every closed flag and closed-turn set, by object id.
    std::map<int32_t, std::set<int32_t>> Closures() const {
        std::map<int32_t, std::set<int32_t>> out;
        for (const auto& [id, node] : nodes) {
            for (const CRoadNode* to : node->blockedNeighbours) {
                out[id].insert(to->id);
            }
        }
        for (const auto& [id, crossing] : crossings) {
            if (crossing->blocked) {
                out[id];
            }
        }
        return out;
    }

    RoadLevel level;
    std::map<int32_t, CRoadNode*> nodes;
    std::map<int32_t, CRoadCrossing*> crossings;

private:
    void Node(int32_t id, const Vec3& at, std::initializer_list<int32_t> links) {
        nodes[id] = level.AddNode(id, at, Road(links));
    }
    void Crossing(int32_t id, const Vec3& at, const std::array<int32_t, 4>& arms) {
        CrossingRecord record;
        for (size_t i = 0; i < 4; ++i) {
            record.ids[i] = arms[i];
        }
        crossings[id] = level.AddCrossing(id, at, record);
    }
};

using Closed = std::map<int32_t, std::set<int32_t>>;

// A traffic car on a leg, closed when its road nodes say so.
class LegCar : public FakeCar {
public:
    bool IsCurrentLegClosed() const override {
        return from != nullptr && to != nullptr && from->roadNode != nullptr &&
               to->roadNode != nullptr && from->roadNode->blockedNeighbours.count(to->roadNode);
    }
};

class RoadClosureTest : public ::testing::Test {
protected:
    ~RoadClosureTest() override { CCityManager::Shutdown(); }
    ClosureLevel w;
};

TEST_F(RoadClosureTest, ALoopClosedThenOpenedLeavesEverythingAsBefore) {
    CCityManager& city = ClosureLevel::city();
    // A closure made before stays through the loop's close and open.
    w.nodes[6]->blockedNeighbours.insert(w.nodes[5]);
    const Closed before = w.Closures();
    city.CloseLoop(100, 1, 3, 200, true);
    // Out of A through 1 (no other arm of A may turn into 1), along 1-2 to
    // D; out of D through 3 (no other arm of D into 3), along 3-4 to A.
    const Closed loop = {{100, {}}, {200, {}}, {5, {1}}, {4, {1}}, {6, {1, 5}},
                         {1, {2}},  {7, {3}},  {2, {3}}, {8, {3}}, {3, {4}}};
    EXPECT_EQ(w.Closures(), loop);
    city.CloseLoop(100, 1, 3, 200, false);
    EXPECT_EQ(w.Closures(), before);
}

TEST_F(RoadClosureTest, ASegmentGoesStraightThroughCrossingsUntilItsEndOrNoContinuation) {
    CCityManager& city = ClosureLevel::city();
    // D south through 2 and 1, straight across A into 5, on to 9: its end.
    city.CloseSegment(200, 2, 9, true);
    // Crossing A is passed straight: no other arm of A may turn into 5.
    const Closed toNine = {{200, {}}, {100, {}}, {7, {2}}, {3, {2}}, {8, {2}},
                           {2, {1}},  {1, {5}},  {4, {5}}, {6, {5}}, {5, {9}}};
    EXPECT_EQ(w.Closures(), toNine);
    city.CloseSegment(200, 2, 9, false);
    EXPECT_TRUE(w.Closures().empty());
    // An end that is not on the way (D's west arm): the walk goes on
    // through G and stops at the outer node 20, which leads nowhere.
    city.CloseSegment(200, 2, 8, true);
    const Closed throughG = {{200, {}}, {100, {}}, {300, {}}, {7, {2}}, {3, {2}},
                             {8, {2}},  {2, {1}},  {1, {5}},  {4, {5}}, {6, {5}},
                             {5, {9}},  {9, {10}}, {10, {20}}};
    EXPECT_EQ(w.Closures(), throughG);
}

TEST_F(RoadClosureTest, BadIdsCloseNothing) {
    CCityManager& city = ClosureLevel::city();
    const struct {
        std::array<int32_t, 4> loop;
    } loops[] = {{{-1, -1, -1, -1}},
                 {{100, 1, 3, 999}},
                 {{100, 999, 3, 200}},
                 {{1, 2, 3, 200}},
                 {{100, 1, 3, 4}}};
    for (const auto& c : loops) {
        city.CloseLoop(c.loop[0], c.loop[1], c.loop[2], c.loop[3], true);
        EXPECT_TRUE(w.Closures().empty()) << c.loop[0] << " " << c.loop[3];
    }
    city.CloseSegment(1, 2, 200, true);
    city.CloseSegment(100, 1, 999, true);
    city.ApplyRoute({1, 100, 2}, true);
    city.ApplyRoute({100, 1, 999}, true);
    city.BuildClosedRoute(999, 1, 5);
    city.BuildClosedRoute(1, 2, 5);
    city.CloseRouteAwayFromPlayer(5, 5);
    EXPECT_TRUE(w.Closures().empty());
    EXPECT_TRUE(city.ScriptedRoute().empty());
}

TEST_F(RoadClosureTest, ACircuitClosesBackOnItsFirstCrossing) {
    CCityManager& city = ClosureLevel::city();
    const Closed before = w.Closures();
    city.ApplyRoute({100, 1, 2, 200, 3, 4}, true);
    // The same as the loop: A through 1 to D, D through 3 back to A.
    const Closed loop = {{100, {}}, {200, {}}, {5, {1}}, {4, {1}}, {6, {1}},
                         {1, {2}},  {7, {3}},  {2, {3}}, {8, {3}}, {3, {4}}};
    EXPECT_EQ(w.Closures(), loop);
    city.ApplyRoute({100, 1, 2, 200, 3, 4}, false);
    EXPECT_EQ(w.Closures(), before);
}

TEST_F(RoadClosureTest, RoutesOfCountOneAndTwo) {
    CCityManager& city = ClosureLevel::city();
    city.BuildClosedRoute(100, 1, 1);
    EXPECT_EQ(w.Closures(), (Closed{{100, {}}}));
    ASSERT_EQ(city.ScriptedRoute().size(), 1u);
    EXPECT_EQ(city.ScriptedRoute().front()->id, 100);
    city.ClearRoute();
    EXPECT_TRUE(w.Closures().empty());

    city.BuildClosedRoute(100, 1, 2);
    EXPECT_EQ(w.Closures(), (Closed{{100, {}}, {5, {1}}, {4, {1}}, {6, {1}}}));
    std::vector<int32_t> ids;
    for (const RoadVertex* v : city.ScriptedRoute()) {
        ids.push_back(v->id);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{100, 1}));
    city.ClearRoute();
    EXPECT_TRUE(w.Closures().empty());
    EXPECT_TRUE(city.ScriptedRoute().empty());
}

TEST_F(RoadClosureTest, ALongRouteIsRecordedAndClearRouteOpensAllOfIt) {
    CCityManager& city = ClosureLevel::city();
    city.BuildClosedRoute(200, 2, 12);
    std::vector<int32_t> ids;
    for (const RoadVertex* v : city.ScriptedRoute()) {
        ids.push_back(v->id);
    }
    // From D down 2 and 1 to A; beyond A the route picks its own way.
    ASSERT_GE(ids.size(), 5u);
    EXPECT_EQ((std::vector<int32_t>(ids.begin(), ids.begin() + 4)),
              (std::vector<int32_t>{200, 2, 1, 100}));
    EXPECT_TRUE(w.crossings[200]->blocked);
    EXPECT_TRUE(w.crossings[100]->blocked);
    city.ClearRoute();
    EXPECT_TRUE(w.Closures().empty()) << "no crossing or turn stays closed";
    EXPECT_TRUE(city.ScriptedRoute().empty());
}

// A route never turns the same way at two crossings in a row while the
// crossing offers another exit; with one exit left it takes it.
TEST(RoadClosureGrid, NoSameTurnTwiceWhenThereIsAChoice) {
    // A grid of crossings 4000 apart, three by three, so every route has
    // choices; every road between two crossings is one node in the middle.
    RoadLevel grid;
    std::map<int32_t, CRoadNode*> nodes;
    std::vector<CRoadCrossing*> crossings;
    auto crossingId = [](int x, int y) { return 1000 + x * 10 + y; };
    // Road node ids: 2000 + ... for the east-west ones, 3000 + ... for the
    // north-south ones; each links its two crossings.
    std::map<int32_t, std::array<int32_t, 4>> arms;
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) {
            arms[crossingId(x, y)] = {0, 0, 0, 0};
        }
    }
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) {
            if (x < 2) {
                const int32_t id = 2000 + x * 10 + y;
                nodes[id] = grid.AddNode(id, Vec3(x * 4000.0f + 2000.0f, y * 4000.0f, 0),
                                         Road({crossingId(x, y), crossingId(x + 1, y)}));
                arms[crossingId(x, y)][2] = id;      // east arm
                arms[crossingId(x + 1, y)][3] = id;  // west arm
            }
            if (y < 2) {
                const int32_t id = 3000 + x * 10 + y;
                nodes[id] = grid.AddNode(id, Vec3(x * 4000.0f, y * 4000.0f + 2000.0f, 0),
                                         Road({crossingId(x, y), crossingId(x, y + 1)}));
                arms[crossingId(x, y)][0] = id;      // north arm
                arms[crossingId(x, y + 1)][1] = id;  // south arm
            }
        }
    }
    for (const auto& [id, four] : arms) {
        CrossingRecord record;
        for (size_t i = 0; i < 4; ++i) {
            record.ids[i] = four[i];
        }
        const int32_t x = (id - 1000) / 10;
        const int32_t y = (id - 1000) % 10;
        crossings.push_back(grid.AddCrossing(id, Vec3(x * 4000.0f, y * 4000.0f, 0), record));
    }
    for (auto& [id, node] : nodes) {
        node->Activate();
    }
    for (CRoadCrossing* crossing : crossings) {
        crossing->Activate();
    }
    CCityManager& city = CCityManager::GetInstance();
    city.BuildRoadGraph();

    int32_t turnsSeen = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SeedGameRand(seed);
        city.BuildClosedRoute(crossingId(1, 1), 3011, 9);
        const std::vector<const RoadVertex*> route(city.ScriptedRoute().begin(),
                                                   city.ScriptedRoute().end());
        // Turn class at each crossing passed through (entry, crossing, exit).
        int32_t last = -1;
        for (size_t i = 1; i + 1 < route.size(); ++i) {
            if (!route[i]->IsJunction()) {
                continue;
            }
            int32_t exits = 0;
            const int32_t turn = route[i]->junction->GetTurnKind(route[i - 1]->roadNode,
                                                                 route[i + 1]->roadNode, exits);
            ASSERT_NE(turn, -1);
            if (turn == 1 || turn == 3) {
                ++turnsSeen;
                EXPECT_NE(turn, last) << "seed " << seed << " at crossing " << route[i]->id;
                last = turn;
            }
        }
        city.ClearRoute();
        for (const auto& [id, node] : nodes) {
            EXPECT_TRUE(node->blockedNeighbours.empty()) << id;
        }
        for (const CRoadCrossing* crossing : crossings) {
            EXPECT_FALSE(crossing->blocked) << crossing->id;
        }
    }
    EXPECT_GT(turnsSeen, 10) << "the routes hardly turned: the check saw nothing";
}

TEST_F(RoadClosureTest, TheRouteAwayFromThePlayerLeavesByTheFarArm) {
    CCityManager& city = ClosureLevel::city();
    auto hero = std::make_unique<CGameObject>(70030);
    hero->id = kPlayerObjectId;
    CGameObject* player = w.level.world.manager->RegisterObject(std::move(hero));
    ASSERT_NE(player, nullptr);
    const struct {
        Vec3 at;
        int32_t arm;
    } cases[] = {{Vec3(0, -3000, 0), 1},
                 {Vec3(0, 3000, 0), 5},
                 {Vec3(-3000, 100, 0), 4},
                 {Vec3(3000, 0, 0), 6}};
    for (const auto& c : cases) {
        player->position = c.at;
        city.CloseRouteAwayFromPlayer(100, 2);
        std::vector<int32_t> ids;
        for (const RoadVertex* v : city.ScriptedRoute()) {
            ids.push_back(v->id);
        }
        EXPECT_EQ(ids, (std::vector<int32_t>{100, c.arm})) << c.at.x << "," << c.at.y;
        city.ClearRoute();
    }
    // A no-route arm is never chosen: the next best one is.
    w.nodes[1]->flagB = true;
    player->position = Vec3(0, -3000, 0);
    city.CloseRouteAwayFromPlayer(100, 2);
    ASSERT_EQ(city.ScriptedRoute().size(), 2u);
    EXPECT_NE(city.ScriptedRoute().back()->id, 1);
    city.ClearRoute();
}

TEST_F(RoadClosureTest, ClosingRemovesTheCarsOnAClosedTurnAtOnceOpeningNone) {
    CCityManager& city = ClosureLevel::city();
    TrafficSettings settings;
    CTrafficManager traffic;
    city.SetTrafficManager(&traffic);
    LegCar onClosed;
    LegCar elsewhere;
    const RoadVertex* one = city.FindVertexById(1);
    const RoadVertex* two = city.FindVertexById(2);
    const RoadVertex* seven = city.FindVertexById(7);
    for (LegCar* car : {&onClosed, &elsewhere}) {
        car->Spawn();
        traffic.vehicles.push_back(car);
        city.AddActiveVehicle(car);
    }
    onClosed.from = one;
    onClosed.to = two;
    elsewhere.from = two;
    elsewhere.to = seven;
    city.CloseLoop(100, 1, 3, 200, true);
    EXPECT_FALSE(onClosed.out);
    EXPECT_TRUE(elsewhere.out);
    EXPECT_EQ(traffic.vehicles.size(), 1u);
    // Opening strands no one; a car on a turn closed by hand stays too.
    w.nodes[2]->blockedNeighbours.insert(w.nodes[7]);
    city.CloseLoop(100, 1, 3, 200, false);
    EXPECT_TRUE(elsewhere.out);
    city.RemoveActiveVehicle(&elsewhere);
    city.ClearTrafficManager(&traffic);
    traffic.vehicles.clear();
}

}  // namespace
