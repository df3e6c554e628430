// The driving part on a hand-built road graph: routes, the path through a
// crossing, progress, steering, ramps and junction registrations.
#include <gtest/gtest.h>

#include <cmath>

#include "vehicle_fixture.h"

namespace {

class VehicleDrivingTest : public ::testing::Test, public TrafficFixture {};

TEST_F(VehicleDrivingTest, FourSegmentsAndDefaultSizesWhateverTheRecord) {
    CVehicle* car = Car();
    VehicleDriverSettings record;
    record.segmentCount = 7;
    car->GetDrivingPart()->Setup(record);
    car->GetDrivingPart()->Reset();
    EXPECT_EQ(car->GetDrivingPart()->settings.segmentCount, 4);
    EXPECT_EQ(car->GetDrivingPart()->halfWidth, 100.0f);
    EXPECT_EQ(car->GetDrivingPart()->halfLength, 270.0f);
    EXPECT_EQ(car->GetDrivingPart()->mode, CVehicleDriver::kIdle);
}

// A route along one-way roads: a straight path of four segments, the next
// step chosen ahead, driving on to the last node, where the car stops
// driving its route.
TEST_F(VehicleDrivingTest, DrivesAStraightRouteToItsEnd) {
    RoadVertex* a = Road(0, 0);
    RoadVertex* b = Road(0, 1000);
    RoadVertex* c = Road(0, 2000);
    Link(a, b);
    Link(b, c);
    CVehicle* car = Car();
    CVehicleDriver* driver = car->GetDrivingPart();
    driver->AssignRoute(a, b, a->position, 0.0f);
    EXPECT_EQ(driver->mode, CVehicleDriver::kDriving);
    EXPECT_EQ(driver->StepVertex(3), c);
    EXPECT_EQ(driver->route[3].kind, kTurnAlongRoad);
    for (int i = 0; i <= 4; ++i) {
        EXPECT_NEAR(driver->path[static_cast<size_t>(i)].y, 250.0f * static_cast<float>(i), 1e-3f);
        EXPECT_NEAR(driver->path[static_cast<size_t>(i)].x, 0.0f, 1e-3f);
    }
    EXPECT_EQ(driver->progress, 1);

    // The last leg: no successor, so step 3 stays empty while driving.
    CVehicle* last = Car();
    last->GetDrivingPart()->AssignRoute(b, c, b->position, 0.0f);
    EXPECT_EQ(last->GetDrivingPart()->mode, CVehicleDriver::kDriving);
    EXPECT_EQ(last->GetDrivingPart()->StepVertex(3), nullptr);

    RunFrames(1500);
    EXPECT_EQ(driver->mode, CVehicleDriver::kStopping);
    EXPECT_GT(car->GetMotionPart()->position.y, 1500.0f);
    EXPECT_NEAR(car->GetMotionPart()->position.x, 0.0f, 5.0f);
}

// The bracket of FindNearestPathPoint on a straight path of points every
// 250 units.
TEST_F(VehicleDrivingTest, NearestPathPointBracket) {
    CVehicleDriver* driver = Car()->GetDrivingPart();
    for (int i = 0; i <= 4; ++i) {
        driver->path[static_cast<size_t>(i)] = Vec3(0, 250.0f * static_cast<float>(i), 0);
    }
    const struct {
        Vec3 p;
        int32_t lower;
        int32_t upper;
    } cases[] = {
        {Vec3(0, 0, 0), 0, 1},    {Vec3(0, 100, 0), 0, 1},  {Vec3(0, 240, 0), 0, 1},
        {Vec3(0, 260, 0), 1, 2},  {Vec3(50, 500, 0), 2, 3}, {Vec3(0, 1000, 0), 4, 4},
        {Vec3(0, 1100, 0), 4, 4}, {Vec3(0, -300, 0), 0, 1},
    };
    for (const auto& c : cases) {
        int32_t lower = -1;
        int32_t upper = -1;
        driver->FindNearestPathPoint(c.p, lower, upper);
        EXPECT_EQ(lower, c.lower) << c.p.y;
        EXPECT_EQ(upper, c.upper) << c.p.y;
    }
}

// The car starts facing along its road: yaw = atan2(-hx, hy).
TEST_F(VehicleDrivingTest, StartsFacingAlongTheRoad) {
    const struct {
        Vec3 to;
    } cases[] = {{Vec3(1000, 0, 0)}, {Vec3(0, -1000, 0)}, {Vec3(-700, 700, 0)}};
    for (const auto& c : cases) {
        RoadVertex* a = Road(0, 0);
        RoadVertex* b = Road(c.to.x, c.to.y);
        Link(a, b);
        CVehicle* car = Car();
        car->GetDrivingPart()->AssignRoute(a, b, a->position, 0.0f);
        Vec3 expected = c.to;
        expected.normalize();
        EXPECT_NEAR((car->GetMotionPart()->Forward() - expected).getLength(), 0.0f, 1e-4f);
        EXPECT_NEAR((car->forward - expected).getLength(), 0.0f, 1e-3f);
    }
}

// The heading follows a ramp only beyond 9 units of rise; the road height
// grows linearly along a ramp and with the square of the distance on a
// gentle slope.
TEST_F(VehicleDrivingTest, RampsTiltTheHeadingAndLiftTheRoad) {
    const struct {
        float rise;
        bool alongRamp;
        float heightAtHalf;
    } cases[] = {
        {10.0f, true, 5.0f}, {9.0f, false, 2.25f}, {-10.0f, true, -5.0f}, {0.0f, false, 0.0f}};
    for (const auto& c : cases) {
        RoadVertex* a = Road(0, 0, 0);
        RoadVertex* b = Road(0, 1000, c.rise);
        Link(a, b);
        CVehicle* car = Car();
        CVehicleDriver* driver = car->GetDrivingPart();
        driver->AssignRoute(a, b, a->position, 0.0f);
        car->GetMotionPart()->position = Vec3(0, 500, 0);
        driver->UpdateDriving();
        if (c.alongRamp) {
            EXPECT_NEAR(driver->heading.z, c.rise / std::sqrt(1000.0f * 1000.0f + c.rise * c.rise),
                        1e-5f)
                << c.rise;
        } else {
            EXPECT_EQ(driver->heading.z, 0.0f) << c.rise;
        }
        EXPECT_NEAR(driver->roadHeight, c.heightAtHalf, 1e-3f) << c.rise;
    }
}

// A lane carried onto a road with fewer lanes becomes its last lane.
TEST_F(VehicleDrivingTest, StartingLaneIsClampedOntoTheNextRoad) {
    bool sawClamp = false;
    for (unsigned seed = 1; seed < 40; ++seed) {
        SeedGameRand(seed);
        RoadVertex* a = Road(0, 0, 0, 6, true);
        RoadVertex* b = Road(0, 1000, 0, 2, true);
        Link(a, b);
        CVehicle* car = Car();
        CVehicleDriver* driver = car->GetDrivingPart();
        driver->AssignRoute(a, b, a->position, 0.0f);
        const int32_t lane = driver->route[1].lane;
        ASSERT_GE(lane, 0);
        ASSERT_LT(lane, 3);
        EXPECT_EQ(driver->route[2].lane, std::min(lane, 0));
        sawClamp = sawClamp || lane > 0;
    }
    EXPECT_TRUE(sawClamp);
}

// Through a crossing the leg is a Catmull-Rom curve whose outer control
// points lie 2.5 leg lengths back along the road in and ahead along the
// road out; the crossing holds the car's registration until the car is on
// the road beyond its exit.
TEST_F(VehicleDrivingTest, CrossingLegFollowsTheCurveAndReleasesTheCrossing) {
    RoadVertex* a = Road(0, 0, 0, 2, true);
    RoadVertex* s = Road(0, 500, 0, 2, true);
    RoadVertex* e = Road(500, 1000, 0, 2, true);
    RoadVertex* f = Road(1500, 1000, 0, 2, true);
    RoadVertex* g = Road(2500, 1000, 0, 2, true);
    RoadVertex* x = Crossing(0, 1000, {s, e});
    Link(a, s);
    Link(e, f);
    Link(f, g);
    CVehicle* car = Car();
    CVehicleDriver* driver = car->GetDrivingPart();
    driver->AssignRoute(a, s, a->position, 0.0f);
    ASSERT_EQ(driver->StepVertex(3), e);
    EXPECT_EQ(driver->route[3].kind, 2);
    EXPECT_EQ(driver->route[3].junctionLink, x);
    EXPECT_EQ(x->junction->registry.size(), 1u);
    // The lanes on the right of the travel.
    EXPECT_NEAR((driver->route[2].lanePoint - Vec3(150, 500, 0)).getLength(), 0.0f, 1e-3f);
    EXPECT_NEAR((driver->route[3].lanePoint - Vec3(500, 850, 0)).getLength(), 0.0f, 1e-3f);

    driver->AdvanceRoute(nullptr);
    EXPECT_TRUE(driver->twoLegs);
    const Vec3 p1 = driver->route[1].lanePoint;
    const Vec3 p2 = driver->route[2].lanePoint;
    const float d = (p2 - p1).getLength();
    const Vec3 p0 = p1 + Vec3(0, -1, 0) * (2.5f * d);
    ASSERT_EQ(driver->StepVertex(3), f);
    const Vec3 p3 = p2 + Vec3(1, 0, 0) * (2.5f * d);
    for (int i = 1; i < 4; ++i) {
        const float t = static_cast<float>(i) / 4.0f;
        const Vec3 expected =
            (p0 * (-t * t * t + 2 * t * t - t) + p1 * (3 * t * t * t - 5 * t * t + 2) +
             p2 * (-3 * t * t * t + 4 * t * t + t) + p3 * (t * t * t - t * t)) *
            0.5f;
        EXPECT_NEAR((driver->path[static_cast<size_t>(4 + i)] - expected).getLength(), 0.0f, 1e-2f)
            << i;
    }
    EXPECT_NEAR((driver->path[8] - p2).getLength(), 0.0f, 1e-3f);
    EXPECT_EQ(driver->mode, CVehicleDriver::kDriving);
    EXPECT_EQ(x->junction->registry.size(), 1u);

    int frames = 0;
    while (car->GetMotionPart()->position.x < 1100.0f && frames < 3000) {
        RunFrames(1);
        ++frames;
    }
    ASSERT_LT(frames, 3000);
    EXPECT_TRUE(x->junction->registry.empty());
    EXPECT_NEAR(car->GetMotionPart()->position.y, 850.0f, 40.0f);
}

// Steering points at the look-ahead point: left is positive, right
// negative, none on a straight path.
TEST_F(VehicleDrivingTest, SteersTowardTheLookAheadPoint) {
    RoadVertex* a = Road(0, 0);
    RoadVertex* b = Road(0, 5000);
    Link(a, b);
    CVehicle* car = Car();
    CVehicleDriver* driver = car->GetDrivingPart();
    driver->AssignRoute(a, b, a->position, 0.0f);
    EXPECT_EQ(driver->ComputeSteering(), 0.0f);
    car->GetMotionPart()->position = Vec3(100, 1000, 0);
    EXPECT_GT(driver->ComputeSteering(), 0.0f);
    car->GetMotionPart()->position = Vec3(-100, 1000, 0);
    EXPECT_LT(driver->ComputeSteering(), 0.0f);
}

// Back to the pool a car gives up its crossing registrations, silences its
// police part and hides; taken out again it starts idle, shown and active.
TEST_F(VehicleDrivingTest, DespawnReleasesTheCrossingAndSpawnResets) {
    RoadVertex* a = Road(0, 0, 0, 2, true);
    RoadVertex* s = Road(0, 500, 0, 2, true);
    RoadVertex* e = Road(500, 1000, 0, 2, true);
    RoadVertex* x = Crossing(0, 1000, {s, e});
    Link(a, s);
    CVehicle* car = Car();
    car->GetDrivingPart()->AssignRoute(a, s, a->position, 30.0f);
    ASSERT_EQ(x->junction->registry.size(), 1u);
    EXPECT_EQ(car->GetPolicePart()->state, 1);
    car->Despawn();
    EXPECT_TRUE(x->junction->registry.empty());
    EXPECT_EQ(car->GetPolicePart()->state, 0);
    EXPECT_EQ(car->active, 0);
    car->Spawn();
    EXPECT_EQ(car->active, 1);
    EXPECT_TRUE(car->GetPolicePart()->enabled);
    EXPECT_EQ(car->GetDrivingPart()->mode, CVehicleDriver::kIdle);
    EXPECT_EQ(car->GetDrivingPart()->progress, -1);
    EXPECT_EQ(car->GetMotionPart()->speed, 0.0f);
}

}  // namespace
