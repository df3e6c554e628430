// Spawning around the player: density, the ring, removal, the spawn pass and
// its budget; the spawn table; traffic lights.
#include <gtest/gtest.h>

#include <cmath>

#include "attribute_records_city.h"
#include "city_manager.h"
#include "object_doubles.h"
#include "road_graph.h"
#include "road_network.h"
#include "traffic_doubles.h"
#include "traffic_light.h"
#include "traffic_manager.h"
#include "traffic_spawn_table.h"
#include "vertix/scene/camera_frustum.h"

namespace {

// A fresh manager takes one speed and height and must give the listed factors. Speed enters
// squared: at 505, (255025 - 10000) × 0.3 / 990000 adds 0.07425 to the base of 0.6. Height has its
// own factor, and at 5100 the blend is the even mean of both, 0.5 × 0.6 + 0.5 × 0.45 = 0.525.
TEST(TrafficDensity, FollowsThePlayersSpeedAndHeight) {
    struct Row {
        float speed;
        float z;
        // Expected speedFactor, heightFactor, viewBlend and density. A zero in f or r means that
        // the row does not check that value; d and b are checked in every row, so a zero in b is a
        // real expectation.
        float d, b, f, r;
    };
    const Row rows[] = {
        {0.0f, 0.0f, 0.6f, 0.0f, 0.6f, 0.45f},      // on foot on the ground
        {99.0f, -500.0f, 0.6f, 0.0f, 0.6f, 0.45f},  // below ground counts as ground
        {2000.0f, 0.0f, 0.9f, 0.0f, 0.9f, 0.9f},    // fast: f = 0.9 exactly
        {505.0f, 0.0f, 0.6f + (505.0f * 505.0f - 10000.0f) * 0.3f / 990000.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 10001.0f, 0.6f, 0.9f, 0.9f, 0.9f},
        {0.0f, 5100.0f, 0.6f, 0.45f, 0.6f * 0.5f + 0.5f * 0.45f, 0.0f},
    };
    for (const Row& row : rows) {
        CTrafficManager traffic;
        traffic.UpdateDensity(row.speed, row.z);
        EXPECT_NEAR(traffic.speedFactor, row.d, 1e-5f) << row.speed << " " << row.z;
        EXPECT_NEAR(traffic.heightFactor, row.b, 1e-5f) << row.speed << " " << row.z;
        if (row.f != 0.0f) {
            EXPECT_NEAR(traffic.viewBlend, row.f, 1e-5f) << row.speed << " " << row.z;
        }
        if (row.r != 0.0f) {
            EXPECT_NEAR(traffic.density, row.r, 1e-5f) << row.speed << " " << row.z;
        }
        // The bounds are checked for all rows, also for those that leave the exact density open.
        EXPECT_GE(traffic.density, 0.1f);
        EXPECT_LE(traffic.density, 1.0f);
    }
}

// A level with a spawn table and a straight two-way road north of the
// player: A (0, 3000), B (0, 6000), C (0, 9000).
class TrafficLevel : public testing::Test {
protected:
    // The order matters: the old city manager goes first so that no roads or cars of an earlier
    // test remain, the factory must be in place before the table is created, and the record handed
    // to the traffic manager needs the id that the created table has.
    TrafficLevel() {
        CCityManager::Shutdown();
        world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == CTrafficSpawnTable::kTypeId) {
                return std::make_unique<CTrafficSpawnTable>();
            }
            return std::make_unique<FakeCar>(typeId);
        });
        settings.deviceGroup->SetInt(FixedString128("Vehicle_BasicVehicleCount"), 3);
        table = static_cast<CTrafficSpawnTable*>(world.Create(CTrafficSpawnTable::kTypeId));
        CAttributeRecord831119443 record;
        // The first two values are the near and far radius of the ring, 2000 and 5000. The fifth
        // is the angle in degrees by which the ring widens with height, and the last is a
        // percentage that the table keeps as a fraction.
        record.floats = {2000.0f, 5000.0f, 0.0f, 0.0f, 60.0f, 50.0f};
        table->ApplyRecord(record);
        traffic.CopySettingsRecord({table->id, 0, 0, 0});
        traffic.Activate();
        city().StartLevel();
        for (int i = 0; i < 3; ++i) {
            nodes[i].position = Vec3(0.0f, 3000.0f * static_cast<float>(i + 1), 0.0f);
            nodes[i].id = 501 + i;
            // The city gets a pointer into the nodes array, so the nodes have to stay alive until
            // the city manager is shut down in the destructor.
            vertex[i] = city().AddVertex(&nodes[i], nullptr);
        }
        // Each link goes one way, so a two-way road needs a pair. A and C are dead ends whose only
        // neighbour is B.
        Link(0, 1);
        Link(1, 0);
        Link(1, 2);
        Link(2, 1);
        CurrentTrafficView() = TrafficView();
    }
    // The cars leave the streets while the city manager still exists. Both calls stand in the body
    // because the members, and with them the world and the nodes, are destroyed only after it. The
    // view is global and would otherwise carry its values into the next test.
    ~TrafficLevel() override {
        traffic.RemoveAllVehicles();
        CCityManager::Shutdown();
        CurrentTrafficView() = TrafficView();
    }
    static CCityManager& city() { return CCityManager::GetInstance(); }
    void Link(int a, int b) { vertex[a]->neighbours.push_back(vertex[b]); }
    // The vehicles are kept in a linked list, so this walks to the i-th one; i must be below the
    // list's size. The cast holds because the factory makes a FakeCar for every type id except
    // that of the spawn table.
    FakeCar* Car(size_t i) const {
        auto it = traffic.vehicles.begin();
        std::advance(it, static_cast<long>(i));
        return static_cast<FakeCar*>(*it);
    }

    // Members are destroyed in reverse order: the traffic manager goes before the world its cars
    // come from, and the settings outlive both.
    TrafficSettings settings;
    ObjectWorld world;
    CTrafficSpawnTable* table = nullptr;
    CTrafficManager traffic;
    CRoadNode nodes[3];
    RoadVertex* vertex[3] = {};
};

TEST_F(TrafficLevel, SpawnsOneVehiclePerUpdateHeadingForThePlayer) {
    traffic.TrafficUpdate();
    ASSERT_EQ(traffic.vehicles.size(), 1u);
    FakeCar* car = Car(0);
    // Only A lies in the ring; the player stands behind A's edge to B, so
    // the car drives B -> A towards the player.
    EXPECT_EQ(car->from, vertex[1]);
    EXPECT_EQ(car->to, vertex[0]);
    EXPECT_EQ(car->position.x, 0.0f);
    // The distance from A along the edge towards B, which is how far the car has to drive before
    // it reaches A.
    const float gap = car->position.y - 3000.0f;
    // One or two spacings of 900 to 1000 from A.
    EXPECT_TRUE((gap > 900.0f && gap <= 1000.0f) || (gap > 1800.0f && gap <= 2000.0f)) << gap;
    EXPECT_EQ(city().ActiveVehicles().size(), 1u);

    // With the first one this makes four updates against a budget of three, so at least one has to
    // pass without a spawn. The check is an upper bound, since an update may also add nothing
    // earlier.
    traffic.TrafficUpdate();
    traffic.TrafficUpdate();
    traffic.TrafficUpdate();
    // The budget of the device is 3; spawns stop there, and no two cars
    // share a spot on one edge.
    EXPECT_LE(traffic.vehicles.size(), 3u);
    for (size_t i = 0; i < traffic.vehicles.size(); ++i) {
        for (size_t j = i + 1; j < traffic.vehicles.size(); ++j) {
            EXPECT_NE(Car(i)->position, Car(j)->position);
        }
    }
}

// The same ring and the same edge as for a standing player, but at speed 801 the direction turns
// round: the car drives from A to B, away from the player's starting point.
TEST_F(TrafficLevel, AFastPlayerGetsVehiclesAlongTheEdge) {
    CurrentTrafficView().playerSpeed = 801.0f;
    traffic.TrafficUpdate();
    ASSERT_EQ(traffic.vehicles.size(), 1u);
    EXPECT_EQ(Car(0)->from, vertex[0]);
    EXPECT_EQ(Car(0)->to, vertex[1]);
}

TEST_F(TrafficLevel, ANewVehicleTakesTheMeanSpeedOfItsNeighboursOnTheEdge) {
    FakeCar ahead;
    FakeCar behind;
    // Both cars are put on the leg from A to B, so that IsOnLeg answers true for them and they
    // count as neighbours of a car spawned there.
    for (FakeCar* other : {&ahead, &behind}) {
        other->from = vertex[0];
        other->to = vertex[1];
        city().AddActiveVehicle(other);
    }
    ahead.position = Vec3(0, 5000, 0);
    ahead.speed = 40.0f;
    behind.position = Vec3(0, 3100, 0);
    behind.speed = 20.0f;
    // The new car at 4000 lies between 3100 and 5000, so it starts with (20 + 40) / 2 = 30.
    ASSERT_TRUE(traffic.SpawnVehicle(vertex[0], vertex[1], Vec3(0, 4000, 0)));
    EXPECT_FLOAT_EQ(static_cast<FakeCar*>(traffic.vehicles.back())->speed, 30.0f);
    // Alone ahead of every car, it takes the speed of the one behind.
    ASSERT_TRUE(traffic.SpawnVehicle(vertex[0], vertex[1], Vec3(0, 5500, 0)));
    // At 5500 the nearest car behind is the one at 5000 with speed 40, not the slower ones at 4000
    // and 3100.
    EXPECT_FLOAT_EQ(static_cast<FakeCar*>(traffic.vehicles.back())->speed, 40.0f);
    // The city's list holds plain pointers and these two cars live on the stack, so they must be
    // taken out before the test returns.
    city().RemoveActiveVehicle(&behind);
    city().RemoveActiveVehicle(&ahead);

    // A vehicle without a driving part is put at the point.
    FakeCar* idle = static_cast<FakeCar*>(world.Create(30003));
    // AssignRoute now returns false and leaves the position alone, so the spawn itself has to
    // place the car. Its x of 7 lies off the road's line, which shows that the point is used as
    // given.
    idle->drives = false;
    city().Pool().Release(idle);
    ASSERT_TRUE(traffic.SpawnVehicle(vertex[0], vertex[1], Vec3(7, 4200, 0)));
    EXPECT_EQ(traffic.vehicles.back(), idle);
    EXPECT_EQ(idle->position, Vec3(7, 4200, 0));
}

TEST_F(TrafficLevel, RemovalRadiusShrinksBehindTheCamera) {
    TrafficView& view = CurrentTrafficView();
    view.hasCamera = true;
    view.cameraTarget = Vec3(0, 100, 0);
    // Spawning is switched off so that the list holds only the car each row puts there; removal
    // goes on working.
    traffic.Disable(1, 0);
    // On foot f = 0.6: behind the camera cars go beyond 5000 × 0.4.
    struct Row {
        Vec3 where;
        bool removed;
    };
    // The camera looks along +y, so negative y is behind it. The limit there is 2000, between 1900
    // and 2100; ahead it is the full far radius of 5000, between 4900 and 5100.
    const Row rows[] = {{Vec3(0, -1900, 0), false},
                        {Vec3(0, -2100, 0), true},
                        {Vec3(0, 4900, 0), false},
                        {Vec3(0, 5100, 0), true}};
    for (const Row& row : rows) {
        // Acquire also enters the car in the list it is given. The city's active list is separate
        // and is filled by hand below, so that the update has to clear both.
        ITrafficVehicle* car = city().Pool().Acquire(30003, &traffic.vehicles);
        ASSERT_NE(car, nullptr);
        car->TrafficObject().position = row.where;
        city().AddActiveVehicle(car);
        traffic.TrafficUpdate();
        EXPECT_EQ(traffic.vehicles.empty(), row.removed) << row.where.y;
        EXPECT_EQ(city().ActiveVehicles().empty(), row.removed) << row.where.y;
        traffic.RemoveAllVehicles();
    }
    // With vehicle traffic off nothing spawned, but a car on a closed leg
    // still goes.
    FakeCar* closed = static_cast<FakeCar*>(city().Pool().Acquire(30003, &traffic.vehicles));
    // At 100 units the car is well inside both radii, so the closed leg alone is the reason for
    // its removal.
    closed->position = Vec3(0, 100, 0);
    closed->legClosed = true;
    traffic.TrafficUpdate();
    EXPECT_TRUE(traffic.vehicles.empty());
}

TEST_F(TrafficLevel, DisableOneStopsSpawningAndTwoRemovesTheCars) {
    traffic.TrafficUpdate();
    ASSERT_EQ(traffic.vehicles.size(), 1u);
    traffic.Disable(1, 0);
    traffic.TrafficUpdate();
    EXPECT_EQ(traffic.vehicles.size(), 1u);
    // Unlike level 1, which leaves the cars driving, level 2 takes effect within the call, before
    // any further update.
    traffic.Disable(2, 0);
    EXPECT_TRUE(traffic.vehicles.empty());
    EXPECT_TRUE(city().ActiveVehicles().empty());
    // Enabling level 1 is enough to spawn again, even though level 2 was the last one disabled.
    traffic.Enable(1, 0);
    traffic.TrafficUpdate();
    EXPECT_EQ(traffic.vehicles.size(), 1u);
}

TEST_F(TrafficLevel, WithoutASpawnTableNoVehicleComesOrGoes) {
    traffic.settingsObjects.clear();
    traffic.TrafficUpdate();
    EXPECT_TRUE(traffic.vehicles.empty());
    ITrafficVehicle* far = city().Pool().Acquire(30003, &traffic.vehicles);
    // Far beyond the outer radius of 5000, this car would be removed if a table supplied the
    // radii.
    far->TrafficObject().position = Vec3(0, 90000, 0);
    traffic.TrafficUpdate();
    EXPECT_EQ(traffic.vehicles.size(), 1u);
}

TEST_F(TrafficLevel, TheRingWidensWithHeight) {
    CurrentTrafficView().playerPosition = Vec3(0, 0, -4000);
    traffic.TrafficUpdate();
    float inner = 0.0f;
    float outer = 0.0f;
    traffic.RingRadii(inner, outer);
    // tan(60 π / 360) × |z| × max(tilt 1, 0.7).
    const float e = static_cast<float>(std::tan(60.0 * 3.14159265358979 / 360.0)) * 4000.0f;
    EXPECT_NEAR(inner, 2000.0f + e, 0.01f);
    EXPECT_NEAR(outer, 5000.0f + e, 0.01f);
    // A camera looking straight down counts as tilt 0.7.
    TrafficView& view = CurrentTrafficView();
    view.hasCamera = true;
    view.cameraPosition = Vec3(0, 0, 1000);
    view.cameraTarget = Vec3(0, 0, 0);
    traffic.TrafficUpdate();
    traffic.RingRadii(inner, outer);
    // The view straight down has no horizontal part, so the lower bound of 0.7 applies: 5000 +
    // 1617 = 6617.
    EXPECT_NEAR(outer, 5000.0f + 0.7f * e, 0.01f);
}

TEST_F(TrafficLevel, DynamicCountAddsBySpeedAndHeightUpToTheBudgetEach) {
    struct Row {
        int32_t basic;
        float speed;
        float z;
        int32_t budget;
    };
    // Height 5000 adds 5 and speed 900 adds 3, whatever the sign of the speed. Each addition is
    // capped by the basic count: 3 + min(5, 3) = 6, and a basic count of 0 stays 0 however fast or
    // high the player is.
    const Row rows[] = {
        {3, 0.0f, 0.0f, 3},     {12, 0.0f, 5000.0f, 17}, {3, 0.0f, 5000.0f, 6},
        {12, 900.0f, 0.0f, 15}, {12, -900.0f, 0.0f, 15}, {0, 5000.0f, 90000.0f, 0},
    };
    for (const Row& row : rows) {
        settings.deviceGroup->SetBool(FixedString128("Vehicle_IsDynamicCount"), true);
        // The city manager is made anew after the flag is set, so each row starts from one created
        // with dynamic counting already on.
        CCityManager::Shutdown();
        city();
        table->vehicleBudget = row.basic;
        CurrentTrafficView().playerSpeed = row.speed;
        // The height is set directly instead of through an update, which would also spawn cars.
        traffic.height = std::fabs(row.z);
        EXPECT_EQ(traffic.CurrentBudget(), row.budget) << row.basic << " " << row.z;
    }
}

TEST(TrafficSpawnTable, BudgetComesFromTheDeviceAndCategoriesAddUp) {
    TrafficSettings settings;
    settings.deviceGroup->SetInt(FixedString128("Vehicle_BasicVehicleCount"), 12);
    CAttributeRecord831119443 record;
    record.floats = {1000.0f, 4000.0f, 3.0f, 4.0f, 90.0f, 25.0f};
    CTrafficTriple cars;
    cars.values = {1, 30, 99};
    CTrafficTriple more;
    more.values = {1, 10, 0};
    record.triples = {cars, more};
    CTrafficGroup kind;
    // Both groups share the key 5, so their counts and weights add up: 2147483647 + 5 has to stop
    // at the largest int32_t, and the weights give 2 × (0.25 + 0.5) = 1.5.
    kind.firstValue = 5;
    kind.secondValue = 2147483647;
    kind.entries = {CTrafficNameWeight{{}, "car.bdae", 0.25f},
                    CTrafficNameWeight{{}, "van.bdae", 0.5f}};
    kind.lastValue = 1;
    CTrafficGroup again = kind;
    again.secondValue = 5;
    record.groups = {kind, again};
    CTrafficSpawnTable table;
    table.ApplyRecord(record);
    EXPECT_EQ(table.GetCount(-1), 12);
    // The two triples with key 1 add their second values, 30 + 10; the third value does not enter
    // the count.
    EXPECT_EQ(table.GetCount(1), 40);
    EXPECT_EQ(table.GetCount(8), 0);
    // Asking for an unknown category gives 0 but also leaves an entry for it in the map.
    EXPECT_EQ(table.categoryCounts.count(8), 1u);
    EXPECT_EQ(table.farRadiusSquared, 16000000.0f);
    EXPECT_FLOAT_EQ(table.fraction, 0.25f);
    // Counts from the file saturate rather than wrap.
    EXPECT_EQ(table.kindCounts.at(5), 2147483647);
    EXPECT_EQ(table.kindTotal, 2147483647);
    EXPECT_FLOAT_EQ(table.kindWeights.at(5), 1.5f);
    // Both groups name the same two models, and the list holds two entries, not four.
    ASSERT_EQ(table.kindModels.at(5).at(1).size(), 2u);

    CAttributeRecord831119443 later;
    later.floats = {9, 9, 9, 9, 9, 9};
    // A second record does not replace the first: the near radius stays 1000 instead of becoming
    // 9.
    table.ApplyRecord(later);
    EXPECT_EQ(table.nearRadius, 1000.0f);
}

TEST(TrafficLight, WithoutSemaphoresItHidesAndStaysInactive) {
    ObjectWorld world;
    // The semaphore flag is global. Each half sets it before Activate, which reads it, and the
    // test ends with it off for the tests that follow.
    SetTrafficHasSemaphore(false);
    CTrafficLight light;
    light.SetVisible(true);
    light.active = 1;
    light.Activate();
    EXPECT_FALSE(light.IsVisible());
    EXPECT_EQ(light.active, 0);

    SetTrafficHasSemaphore(true);
    CTrafficLight lit;
    lit.SetVisible(true);
    lit.active = 1;
    lit.Activate();
    EXPECT_EQ(lit.active, 1);
    // Without a model or a camera a visible light is drawn.
    EXPECT_TRUE(lit.IsVisible());
    SetTrafficHasSemaphore(false);
}

TEST(TrafficLight, StateRecordStoresWithoutPlayingAndOddStatesShowNothing) {
    ObjectWorld world;
    CTrafficLight light;
    light.ApplyStateRecord(2);
    EXPECT_EQ(light.GetLightState(), 2);
    // A state outside the usual ones is kept as given, neither clamped nor refused.
    light.SetState(7);
    EXPECT_EQ(light.GetLightState(), 7);
    ModelRecord none;
    light.ApplyModelRecord(none);
    EXPECT_EQ(light.modelFileName, "box.bdae");
}

TEST(TrafficLight, FarLightsAreNotDrawnEvenInView) {
    vertix::scene::SCameraFrustum everything;
    everything.boundingBox =
        vertix::core::aabbox3df(Vec3(-1e6f, -1e6f, -1e6f), Vec3(1e6f, 1e6f, 1e6f));
    // A point is inside a plane where normal · point + d is negative. With d at -2000000 that
    // holds for every position used here, so only the distance limits decide in the first part.
    for (auto& plane : everything.planes) {
        plane.normal = Vec3(0, 0, 1);
        plane.d = -2e6f;
    }
    const vertix::core::aabbox3df box(Vec3(-10, -10, 0), Vec3(10, 10, 300));
    const Vec3 eye(0, 0, 0);
    struct Row {
        Vec3 where;
        bool drawn;
    };
    // The limits are separate: 6000 in the ground plane and 10000 in height, the latter still
    // drawn. The last row is within 6000 on each axis but about 6000.5 away on the diagonal, so
    // the ground distance is a true length.
    const Row rows[] = {{Vec3(5999, 0, 0), true},
                        {Vec3(6001, 0, 0), false},
                        {Vec3(0, 0, 10000), true},
                        {Vec3(0, 0, 10001), false},
                        {Vec3(4243, 4243, 0), false}};
    for (const Row& row : rows) {
        EXPECT_EQ(CTrafficLight::VisibleFrom(row.where, box, eye, everything), row.drawn)
            << row.where.x << " " << row.where.z;
    }
    // Inside the distance but beyond one plane of the view.
    vertix::scene::SCameraFrustum ahead = everything;
    // This plane keeps positive y inside: at y = 500 the sum is -500, at y = -500 it is +500 and
    // the light is outside.
    ahead.planes[0].normal = Vec3(0, -1, 0);
    ahead.planes[0].d = 0.0f;
    EXPECT_FALSE(CTrafficLight::VisibleFrom(Vec3(0, -500, 0), box, eye, ahead));
    EXPECT_TRUE(CTrafficLight::VisibleFrom(Vec3(0, 500, 0), box, eye, ahead));
}

}  // namespace
