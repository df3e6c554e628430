// The game's route world: the city's road planner over the level's road
// graph, and the route list that keeps a street mission of kind 3 waiting.
#include <gtest/gtest.h>

#include "cross_level.h"
#include "game_route_world.h"

namespace {

TEST(GameQuestRouteWorld, PlansOverTheLevelsRoadsAndForgetsARouteOfAFreedGraph) {
    CGameQuestRouteWorld world;
    // No road graph yet: no route, nothing listed.
    EXPECT_TRUE(world.PlanRoute(11, 4).empty());
    EXPECT_FALSE(world.RouteListed());
    {
        CrossLevel cross("NSE", 1200.0f, "E");
        const std::vector<PlannedRoadNode> route = world.PlanRoute(cross.Outer('N')->id, 4);
        ASSERT_EQ(route.size(), 4u);
        EXPECT_FALSE(route[0].crossing);
        EXPECT_TRUE(route[2].crossing);
        EXPECT_FLOAT_EQ(route[2].x, 0.0f);
        EXPECT_FLOAT_EQ(route[2].y, 0.0f);
        EXPECT_TRUE(world.RouteListed());
        world.ClearPlannedRoute();
        EXPECT_FALSE(world.RouteListed());
        // From the end of the one-way arm nothing leads on: a route of one.
        EXPECT_EQ(world.PlanRoute(cross.Outer('E')->id, 4).size(), 1u);
        // A start that is no vertex of the graph.
        EXPECT_TRUE(world.PlanRoute(12345, 4).empty());
        EXPECT_FALSE(world.RouteListed());
        world.PlanRoute(cross.Outer('N')->id, 3);
        ASSERT_TRUE(world.RouteListed());
        // The level ends with the route still listed.
        CCityManager::Shutdown();
    }
    EXPECT_FALSE(world.RouteListed());
    RouteWayPoint point;
    EXPECT_FALSE(world.WayPoint(987654, point));
    CCityManager::Shutdown();
}

}  // namespace
