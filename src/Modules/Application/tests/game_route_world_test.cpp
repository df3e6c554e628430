// The game's route world: the city's road planner over the level's road
// graph, and the route list that keeps a street mission of kind 3 waiting.
#include <gtest/gtest.h>

#include <memory>

#include "cross_level.h"
#include "worlds/game_route_world.h"
#include "npc_car.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "quest.h"
#include "road_network.h"
#include "settings_manager.h"
#include "waypoint.h"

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

// A quest car on a street mission's route: the way-points named in the
// settings become a closed loop of route nodes the car drives round once
// the quest lets it go; a planned route's follower keeps its distance.
class QuestCarRoute : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = std::make_unique<CParamGroupSet>();
        CParamBlock& group = config->GetOrCreateGroup("RandomQuest7_Chase");
        group.SetString(FixedString128("WayPoint"), "12|15|404|18");
        group.SetInt(FixedString128("VehicleVelocity"), 500);
        settings.AdoptTable("RandomQuestConfig", std::move(config));
        const Vec3 at[3] = {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}};
        const int32_t ids[3] = {12, 15, 18};
        for (int i = 0; i < 3; ++i) {
            auto point = std::make_unique<CGameObject>(30002);
            point->id = ids[i];
            point->position = at[i];
            objects.RegisterObject(std::move(point));
        }
        car = AddCar(700, Vec3(-3000, 0, 0));
        quest.name = "RandomQuest7_Chase";
    }
    void TearDown() override {
        objects.DestroyAllObjects();
        objects.FlushDeadObjects();
    }
    CNpcCar* AddCar(int32_t id, const Vec3& at) {
        auto made = std::make_unique<CNpcCar>(130008);
        made->id = id;
        made->position = at;
        return static_cast<CNpcCar*>(objects.RegisterObject(std::move(made)));
    }
    static void LetGo(CNpcCar& vehicle) {
        vehicle.SetVisible(true);
        vehicle.active = 1;
    }
    static void Drive(CNpcCar& vehicle, int frames) {
        for (int i = 0; i < frames; ++i) {
            vehicle.Update(100);
        }
    }
    // A chain of route nodes at the points, the last leading nowhere; their
    // ids in order.
    std::vector<int32_t> Chain(const std::vector<Vec3>& points) {
        std::vector<int32_t> ids;
        CWaypoint* previous = nullptr;
        for (const Vec3& at : points) {
            auto* node = dynamic_cast<CWaypoint*>(objects.CreateObject(40009));
            EXPECT_NE(node, nullptr);
            if (node == nullptr) {
                return {};
            }
            node->position = at;
            if (previous != nullptr) {
                previous->nextId = node->id;
            }
            ids.push_back(node->id);
            previous = node;
        }
        return ids;
    }

    CSettingsManager settings;
    CGameObjectManager objects;
    CGameQuestRouteWorld world;
    CQuest quest;
    CNpcCar* car = nullptr;
};

TEST_F(QuestCarRoute, TheCarDrivesRoundTheLoopOfItsWayPointsOnceLetGo) {
    SetupWayPointRoute(quest, world, car->id);
    EXPECT_EQ(quest.targetId, car->id);
    EXPECT_EQ(world.WayPoints(), (std::vector<int32_t>{12, 15, 18}));  // 404 is no object
    // Placed at the first node, disabled, given the quest and the route.
    EXPECT_FLOAT_EQ(car->position.x, 0.0f);
    EXPECT_FLOAT_EQ(car->position.z, 501.0f);
    EXPECT_EQ(car->active, 0);
    EXPECT_EQ(car->questName, "RandomQuest7_Chase");
    EXPECT_EQ(car->QuestName(), "RandomQuest7_Chase");
    EXPECT_EQ(car->drivingSpeed, 500);
    ASSERT_TRUE(car->loop);
    ASSERT_EQ(car->Path().size(), 4u);  // three nodes and back to the first
    EXPECT_TRUE(car->Path().front() == car->Path().back());
    // Disabled, it waits where it stands.
    Drive(*car, 10);
    EXPECT_FLOAT_EQ(car->position.x, 0.0f);
    LetGo(*car);
    Drive(*car, 10);  // 500 units
    EXPECT_NEAR(car->position.x, 500.0f, 1.0f);
    EXPECT_NEAR(car->position.y, 0.0f, 1.0f);
    Drive(*car, 30);  // past the second node, up the third side
    EXPECT_NEAR(car->position.x, 1000.0f, 1.0f);
    EXPECT_GT(car->position.y, 900.0f);
    // 1000 + 1000 + 1414 units round: after 3600 it is back on the first side.
    Drive(*car, 32);
    EXPECT_FALSE(car->arrived);
    EXPECT_LT(car->position.x, 1000.0f);
    EXPECT_NEAR(car->position.y, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(car->speed, 500.0f);
}

// A road point among the way points moves its node half the median and
// half a lane to the right of the way on; other way points stay put.
TEST_F(QuestCarRoute, ARoadPointKeepsTheCarInItsNearLane) {
    objects.DestroyObject(15);
    objects.FlushDeadObjects();
    auto road = std::make_unique<CRoadNode>();
    road->id = 15;
    road->position = Vec3(1000, 0, 0);
    road->medianWidth = 100.0f;
    road->laneWidth = 300.0f;
    objects.RegisterObject(std::move(road));
    RouteWayPoint point;
    ASSERT_TRUE(world.WayPoint(15, point));
    EXPECT_FLOAT_EQ(point.laneOffset, 200.0f);
    ASSERT_TRUE(world.WayPoint(12, point));
    EXPECT_FLOAT_EQ(point.laneOffset, 0.0f);
    SetupWayPointRoute(quest, world, car->id);
    ASSERT_EQ(car->Path().size(), 4u);
    // On to (1000, 1000): the right of north is east.
    EXPECT_FLOAT_EQ(car->Path()[1].x, 1200.0f);
    EXPECT_FLOAT_EQ(car->Path()[1].y, 0.0f);
    EXPECT_FLOAT_EQ(car->Path()[0].x, 0.0f);
}

TEST_F(QuestCarRoute, AnOpenRouteEndsAtItsLastNodeAndTheFollowerKeepsItsDistance) {
    CNpcCar* second = AddCar(701, Vec3(0, 0, 0));
    car->position = Vec3(0, 0, 0);
    const std::vector<int32_t> nodes = Chain({{0, 0, 0}, {2000, 0, 0}, {2000, 1000, 0}});
    ASSERT_EQ(nodes.size(), 3u);
    world.StartVehicle(car->id, quest.name, nodes[0], 400, false, nullptr, nullptr);
    world.StartVehicle(second->id, quest.name, nodes[0], 400, false, nullptr, nullptr);
    world.SetSecondVehicle(car->id, second->id, 700);
    EXPECT_FALSE(car->loop);
    EXPECT_EQ(car->secondVehicle, second->id);
    for (CNpcCar* vehicle : {car, second}) {
        LetGo(*vehicle);
    }
    const auto both = [&](int frames) {
        bool apart = false;
        for (int i = 0; i < frames; ++i) {
            car->Update(100);
            second->Update(100);
            const float gap = car->position.getDistanceFrom(second->position);
            apart = apart || gap >= 700.0f;
            // Once the leader is the follow value ahead, the follower comes
            // no nearer than one frame's drive allows.
            if (apart) {
                EXPECT_GE(gap, 700.0f - 41.0f) << i;
            }
        }
    };
    both(25);
    EXPECT_NEAR(car->position.x, 960.0f, 1.0f);  // the first frame leaves its own spot
    EXPECT_GT(second->position.x, 100.0f);
    EXPECT_LT(second->position.x, 400.0f);
    // The leader to the end and no further (within the last frame's step):
    // stopped there, flagged arrived; the follower halts behind it.
    both(100);
    EXPECT_TRUE(car->arrived);
    EXPECT_FLOAT_EQ(car->speed, 0.0f);
    EXPECT_NEAR(car->position.x, 2000.0f, 1.0f);
    EXPECT_NEAR(car->position.y, 1000.0f, 41.0f);
    EXPECT_FALSE(second->arrived);
    EXPECT_FLOAT_EQ(second->speed, 0.0f);
}

TEST_F(QuestCarRoute, ARouteWithoutItsFirstNodeLeavesTheCarStanding) {
    world.StartVehicle(car->id, quest.name, 4444, 400, false, nullptr, nullptr);
    LetGo(*car);
    Drive(*car, 10);
    EXPECT_TRUE(car->Path().empty());
    EXPECT_FLOAT_EQ(car->position.x, -3000.0f);
    // A chain running back into its middle (A, B, C, B) is driven to C and
    // not round.
    const std::vector<int32_t> nodes = Chain({{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}});
    ASSERT_EQ(nodes.size(), 3u);
    world.LinkRouteNode(nodes[2], nodes[1]);
    world.LinkRouteNode(4444, nodes[0]);  // no such node: nothing happens
    car->position = Vec3(0, 0, 0);
    world.StartVehicle(car->id, quest.name, nodes[0], 1000, false, nullptr, nullptr);
    EXPECT_FALSE(car->loop);
    EXPECT_EQ(car->Path().size(), 4u);
    EXPECT_EQ(car->active, 0);  // started again, it waits to be let go again
    LetGo(*car);
    Drive(*car, 40);
    EXPECT_TRUE(car->arrived);
    EXPECT_NEAR(car->position.x, 1000.0f, 1.0f);
    EXPECT_NEAR(car->position.y, 1000.0f, 101.0f);
}

}  // namespace
