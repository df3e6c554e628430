// The road planner quest vehicles are routed with: shortest ways, routes of
// a given length, targets it cannot reach, and the route list outliving the
// graph it was planned over.
#include <gtest/gtest.h>

#include "cross_level.h"
#include "road_route_planner.h"

namespace {

// A small hand-linked graph: 1 - 2 - 3 - 4 both ways, a shortcut 1 -> 4
// one way, a branch 2 - 5, a one-way spur 3 -> 7, and 6 alone.
struct SmallGraph {
    SmallGraph() {
        for (int32_t id = 1; id <= 7; ++id) {
            auto vertex = std::make_unique<RoadVertex>();
            vertex->id = id;
            vertex->position = Vec3(100.0f * static_cast<float>(id), 0.0f, 0.0f);
            vertices.push_back(std::move(vertex));
        }
        Both(1, 2);
        Both(2, 3);
        Both(3, 4);
        One(1, 4);
        Both(2, 5);
        One(3, 7);
    }
    RoadVertex* V(int32_t id) const {
        for (const auto& vertex : vertices) {
            if (vertex->id == id) {
                return vertex.get();
            }
        }
        return nullptr;
    }
    void One(int32_t a, int32_t b) { V(a)->neighbours.push_back(V(b)); }
    void Both(int32_t a, int32_t b) {
        One(a, b);
        One(b, a);
    }
    RoadVertexList vertices;
};

using Ids = std::vector<int32_t>;

TEST(RoadRoutePlanner, FindsTheShortestWayAndNoneWhereThereIsNoWay) {
    SmallGraph graph;
    struct Case {
        int32_t start, target;
        Ids way;
    } cases[] = {
        {1, 4, {1, 4}},           // the one-way shortcut
        {4, 1, {4, 3, 2, 1}},     // not back along it
        {5, 4, {5, 2, 1, 4}},     // earlier-listed links win ties (2's first link is 1)
        {3, 3, {3}},              // already there
        {1, 7, {1, 2, 3, 7}},     // into the spur
        {7, 1, {}},               // out of it: unreachable
        {1, 6, {}},               // an island
        {1, 99, {}},              // no such vertex
        {99, 1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortestRoadPath(graph.vertices, c.start, c.target), c.way)
            << c.start << " to " << c.target;
    }
}

TEST(RoadRoutePlanner, PlansARouteOfTheAskedLengthOrTheLongestItCan) {
    SmallGraph graph;
    struct Case {
        int32_t start, count;
        Ids route;
    } cases[] = {
        {1, 1, {1}},
        {1, 2, {1, 2}},        // the first vertex one link away
        {1, 3, {1, 2, 3}},     // 1 -> 4 is a single link, so 4 is not 2 away
        {1, 4, {1, 2, 3, 7}},  // 3's link to 4 is known already; 7 is next
        {1, 20, {1, 2, 3, 7}}, // no vertex is farther: the longest
        {6, 5, {6}},           // the island is a route of one
        {1, 0, {}},
        {1, -3, {}},
        {99, 3, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlanRoadRouteIds(graph.vertices, c.start, c.count), c.route)
            << c.start << " x" << c.count;
    }
}

TEST(RoadRoutePlanner, TheRouteListOutlivesTheGraphItWasPlannedOver) {
    CPlannedRoadRoute route;
    {
        SmallGraph graph;
        const std::vector<RoadRouteNode> nodes = route.Plan(graph.vertices, 4, 3);
        ASSERT_EQ(nodes.size(), 3u);
        EXPECT_EQ(route.Ids(), (Ids{4, 3, 2}));
        EXPECT_FLOAT_EQ(nodes[1].position.x, 300.0f);
        // One vertex freed while listed: its node drops out.
        graph.vertices.remove_if([](const auto& v) { return v->id == 3; });
        graph.V(4)->neighbours.clear();
        EXPECT_EQ(route.Nodes(graph.vertices).size(), 2u);
    }
    // The whole graph freed: the ids stay listed (the city still counts a
    // route) but none resolves.
    EXPECT_FALSE(route.Empty());
    EXPECT_TRUE(route.Nodes({}).empty());
    SmallGraph again;
    EXPECT_TRUE(route.Plan(again.vertices, 6, 0).empty());
    EXPECT_TRUE(route.Empty());
    route.Plan(again.vertices, 1, 2);
    route.Clear();
    EXPECT_TRUE(route.Empty());
}

TEST(RoadRoutePlanner, ARouteOverTheLevelsCrossingTellsCrossingsFromRoadPoints) {
    CrossLevel cross("NSE", 1200.0f, "E");
    CCityManager& city = CrossLevel::city();
    const int32_t north = cross.Outer('N')->id;
    const int32_t east = cross.Outer('E')->id;
    const Ids way = ShortestRoadPath(city.Vertices(), north, east);
    ASSERT_EQ(way.size(), 5u);
    EXPECT_EQ(way[2], cross.J()->id);
    EXPECT_EQ(way[3], cross.V('E')->id);
    // The one-way arm leads out only: nothing comes back from its end.
    EXPECT_TRUE(ShortestRoadPath(city.Vertices(), east, north).empty());

    CPlannedRoadRoute route;
    const std::vector<RoadRouteNode> nodes = route.Plan(city.Vertices(), north, 3);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_FALSE(nodes[0].crossing);
    EXPECT_TRUE(nodes[2].crossing);
    EXPECT_GT(nodes[0].laneOffset, 0);
    EXPECT_GT(nodes[0].laneWidth, 0);
    EXPECT_EQ(nodes[2].laneWidth, 0);
    CCityManager::Shutdown();
}

}  // namespace
