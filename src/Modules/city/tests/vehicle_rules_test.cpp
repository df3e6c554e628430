// The traffic rules: the junction conflict table, the lane test, car
// following, turns, stop lines and the deadlock release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "object_doubles.h"
#include "vehicle_fixture.h"
#include "vehicle_rules.h"

namespace {

using traffic_rules::Lerp;
using traffic_rules::StopDeceleration;

class VehicleRulesTest : public ::testing::Test, public TrafficFixture {
public:
    // A four-arm crossing at the origin; arms south, east, north, west in
    // rotational order, each two-way with one lane per direction.
    void BuildCrossing() {
        south = Road(0, -1000, 0, 2, true);
        east = Road(1000, 0, 0, 2, true);
        north = Road(0, 1000, 0, 2, true);
        west = Road(-1000, 0, 0, 2, true);
        crossing = Crossing(0, 0, {south, east, north, west});
    }
    // Puts a car's route window on a turn from `entry` to `exit` through the
    // crossing with turn code `turn` and exit lane `lane`.
    void Through(CVehicle* car, RoadVertex* entry, RoadVertex* exit, int32_t turn, int32_t lane) {
        CVehicleDriver* d = car->GetDrivingPart();
        d->route[1].node = entry;
        d->route[1].kind = kTurnAlongRoad;
        d->route[2].node = exit;
        d->route[2].kind = turn;
        d->route[2].lane = lane;
        d->route[2].junctionLink = crossing;
        d->currentStep = 2;
    }
    RoadVertex* south = nullptr;
    RoadVertex* east = nullptr;
    RoadVertex* north = nullptr;
    RoadVertex* west = nullptr;
    RoadVertex* crossing = nullptr;
};

TEST(TrafficRuleHelpers, LerpAndStopDeceleration) {
    const struct {
        float a, x0, b, x1, x, out;
    } cases[] = {
        {10, 5, 50, 30, 4, 10},     {10, 5, 50, 30, 31, 50},   {10, 5, 50, 30, 17.5f, 30},
        {10, 5, 10, 30, 17.5f, 10}, {10, 5, 50, 5, 17.5f, 10},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Lerp(c.a, c.x0, c.b, c.x1, c.x), c.out);
    }
    // 36 km/h is 1000 units a second: stopping within 500 needs 1000.
    EXPECT_NEAR(StopDeceleration(36.0f, 500.0f), 1000.0f, 0.1f);
    // No room left: the divisor becomes -0.1 and the request a stop.
    EXPECT_LT(StopDeceleration(36.0f, 0.0f), 0.0f);
    EXPECT_NEAR(StopDeceleration(36.0f, 4e-7f), -1e7f, 10.0f);
}

// Who yields at a crossing, by the other car's arm (c: 1 next, 2 opposite,
// 3 previous), its turn b and mine a; equal exits compare lanes.
TEST_F(VehicleRulesTest, JunctionConflictTable) {
    BuildCrossing();
    CVehicle* me = Car();
    CVehicle* other = Car();
    RoadVertex* arms[4] = {south, east, north, west};
    const struct {
        int c, b, a;
        bool sameExit;
        int myLane, otherLane;
        bool yield;
    } cases[] = {
        {2, 1, 1, false, 0, 0, false}, {2, 2, 2, false, 0, 0, false}, {2, 2, 1, false, 0, 0, false},
        {2, 3, 1, false, 0, 0, true},  {2, 3, 1, true, 0, 1, false},  {2, 3, 1, true, 1, 1, true},
        {2, 3, 2, false, 0, 0, true},  {2, 1, 3, true, 1, 0, false},  {2, 1, 3, true, 0, 0, true},
        {2, 2, 3, false, 0, 0, true},  {2, 3, 3, false, 0, 0, true},  {1, 3, 1, false, 0, 0, false},
        {3, 3, 1, false, 0, 0, false}, {1, 3, 3, false, 0, 0, true},  {3, 3, 3, false, 0, 0, true},
        {1, 3, 2, true, 0, 1, true},   {3, 3, 2, true, 0, 1, false},  {3, 3, 2, false, 0, 1, true},
        {1, 2, 1, true, 0, 1, false},  {3, 2, 1, true, 1, 0, true},   {1, 2, 2, false, 0, 0, true},
        {3, 2, 3, false, 0, 0, true},  {1, 1, 1, false, 0, 0, false}, {3, 1, 3, false, 0, 0, false},
        {1, 1, 2, true, 1, 0, false},  {1, 1, 2, true, 0, 0, true},   {3, 1, 2, false, 0, 0, false},
    };
    for (const auto& t : cases) {
        // I come from the south; the other car from the arm t.c after mine.
        RoadVertex* otherEntry = arms[t.c];
        RoadVertex* myExit = arms[(t.a) % 4];
        RoadVertex* otherExit = t.sameExit ? myExit : arms[(t.c + t.b) % 4];
        if (!t.sameExit && otherExit == myExit) {
            otherExit = arms[(t.c + t.b + 1) % 4] == otherEntry ? arms[(t.c + t.b + 2) % 4]
                                                                : arms[(t.c + t.b + 1) % 4];
        }
        Through(me, south, myExit, t.a, t.myLane);
        Through(other, otherEntry, otherExit, t.b, t.otherLane);
        int32_t turn = 0;
        int32_t relation = 0;
        EXPECT_EQ(
            me->GetDrivingPart()->MustYieldAtJunction(*other->GetDrivingPart(), turn, relation),
            t.yield)
            << "c " << t.c << " b " << t.b << " a " << t.a << " same exit " << t.sameExit;
        EXPECT_EQ(relation, t.c);
        EXPECT_EQ(turn, t.b);
    }
    // Entering from the same arm, or through different crossings: no
    // conflict.
    Through(me, south, north, 2, 0);
    Through(other, south, east, 1, 0);
    int32_t turn = 0;
    int32_t relation = 0;
    EXPECT_FALSE(
        me->GetDrivingPart()->MustYieldAtJunction(*other->GetDrivingPart(), turn, relation));
}

// The lane test: a car on my leg and lane blocks me, one coming the other
// way on my road does not, and two stopped cars waiting on each other at a
// merge let the inner one's partner go.
TEST_F(VehicleRulesTest, LaneTestAndTheDeadlockRelease) {
    BuildCrossing();
    CVehicle* me = Car();
    CVehicle* other = Car();
    CVehicleDriver* mine = me->GetDrivingPart();
    CVehicleDriver* theirs = other->GetDrivingPart();
    Through(me, south, north, 2, 0);
    Through(other, south, north, 2, 0);
    mine->route[1].lane = 0;
    theirs->route[1].lane = 0;
    EXPECT_TRUE(mine->IsBlockedBy(*other));

    // Oncoming: the other car drives from my target toward my origin.
    Through(other, north, south, 2, 0);
    EXPECT_FALSE(mine->IsBlockedBy(*other));

    // Both turn right from the south into the east's lane 0, from entry
    // lanes 0 (me) and 1, each stopped behind the other.
    Through(me, south, east, 1, 0);
    Through(other, south, east, 1, 0);
    mine->route[1].lane = 0;
    theirs->route[1].lane = 1;
    mine->route[2].lateral = theirs->route[2].lateral = Vec3(0, -1, 0);
    mine->vehicleAhead = other;
    theirs->vehicleAhead = me;
    me->GetMotionPart()->speed = 0.0f;
    other->GetMotionPart()->speed = 0.0f;
    me->GetMotionPart()->throttle = 0.0f;
    EXPECT_FALSE(mine->IsBlockedBy(*other));
    EXPECT_EQ(me->GetMotionPart()->throttle, 1.0f);
    other->GetMotionPart()->throttle = 0.0f;
    EXPECT_TRUE(theirs->IsBlockedBy(*me));
    EXPECT_EQ(other->GetMotionPart()->throttle, 0.0f);
}

// Car following on one lane: a leader inside the standstill distance stops
// the follower at once; one far ahead only caps its speed; a car behind is
// never the vehicle ahead.
TEST_F(VehicleRulesTest, FollowsTheCarAhead) {
    RoadVertex* a = Road(0, 0);
    RoadVertex* b = Road(0, 10000);
    Link(a, b);
    CVehicle* follower = Car();
    CVehicle* leader = Car();
    follower->GetDrivingPart()->AssignRoute(a, b, a->position, 40.0f);
    leader->GetDrivingPart()->AssignRoute(a, b, a->position + Vec3(0, 600, 0), 10.0f);
    Activate(follower);
    Activate(leader);
    CVehicleDriver* driver = follower->GetDrivingPart();
    CVehicleMotion* motion = follower->GetMotionPart();
    motion->settings.brake = 0.0f;
    driver->UpdateTraffic();
    EXPECT_EQ(driver->vehicleAhead, leader);
    EXPECT_EQ(driver->speedLimit, 0.0f);
    EXPECT_EQ(motion->settings.brake, -1.0f);

    leader->GetMotionPart()->position = Vec3(0, 2000, 0);
    motion->settings.brake = 0.0f;
    driver->UpdateTraffic();
    EXPECT_EQ(driver->vehicleAhead, leader);
    EXPECT_GT(driver->speedLimit, 0.0f);
    EXPECT_LE(driver->speedLimit, 10.0f);
    EXPECT_GE(motion->settings.brake, 0.0f);

    CVehicleDriver* front = leader->GetDrivingPart();
    front->UpdateTraffic();
    EXPECT_EQ(front->vehicleAhead, nullptr);
}

// A car exactly abreast on a parallel heading is the vehicle ahead while the
// two bodies overlap across the road (half widths 100 + 100).
TEST_F(VehicleRulesTest, ACarAbreastCountsWhileTheBodiesOverlap) {
    const struct {
        float apart;
        bool ahead;
    } cases[] = {{150.0f, true}, {200.0f, true}, {201.0f, false}, {-150.0f, true}};
    for (const auto& c : cases) {
        CVehicle* me = Car();
        CVehicle* other = Car();
        Activate(me);
        Activate(other);
        me->GetMotionPart()->SetPose(Vec3(0, 0, 0), Vec3(), true);
        other->GetMotionPart()->SetPose(Vec3(c.apart, 0, 0), Vec3(), true);
        CVehicleDriver::TrafficScan scan;
        me->GetDrivingPart()->ScanTraffic(scan);
        EXPECT_EQ(me->GetDrivingPart()->vehicleAhead == other, c.ahead) << c.apart;
        CCityManager::GetInstance().RemoveActiveVehicle(me);
        CCityManager::GetInstance().RemoveActiveVehicle(other);
    }
}

// The scan follows the cars as they join and leave the traffic, by every
// way out (removal from the active list, the end of the car's object), and
// a car's new motion part; of two cars at the same distance it keeps the
// one that joined first.
TEST_F(VehicleRulesTest, TheScanFollowsCarsJoiningAndLeavingInTheirOrder) {
    CCityManager& city = CCityManager::GetInstance();
    CVehicle* me = Car();
    CVehicle* left = Car();
    CVehicle* right = Car();
    me->GetMotionPart()->SetPose(Vec3(0, 0, 0), Vec3(), true);
    left->GetMotionPart()->SetPose(Vec3(-50, 600, 0), Vec3(), true);
    right->GetMotionPart()->SetPose(Vec3(50, 600, 0), Vec3(), true);
    const auto ahead = [me] {
        CVehicleDriver::TrafficScan scan;
        me->GetDrivingPart()->ScanTraffic(scan);
        return me->GetDrivingPart()->vehicleAhead;
    };
    Activate(me);
    Activate(left);
    Activate(right);
    EXPECT_EQ(ahead(), left);
    // A new motion part of an active car is what the scan reads: the left
    // car's new one stands behind.
    left->CreateMotionPart({32.0f, 60.0f, 0.0f, 800.0f, 0.0f});
    left->GetMotionPart()->SetPose(Vec3(-50, -600, 0), Vec3(), true);
    EXPECT_EQ(ahead(), right);
    left->GetMotionPart()->SetPose(Vec3(-50, 600, 0), Vec3(), true);
    EXPECT_EQ(ahead(), left);
    city.RemoveActiveVehicle(left);
    EXPECT_EQ(ahead(), right);
    Activate(left);  // now behind the right one in the list
    EXPECT_EQ(ahead(), right);
    // The right car's object ends while it drives: the city forgets it.
    cars.erase(cars.begin() + 2);
    EXPECT_EQ(ahead(), left);
    city.RemoveActiveVehicle(left);
    EXPECT_EQ(ahead(), nullptr);
}

// Followers on one lane behind a slow leader never touch, over a long run.
TEST_F(VehicleRulesTest, FollowersOnOneLaneNeverTouch) {
    RoadVertex* a = Road(0, 0);
    RoadVertex* b = Road(0, 40000);
    Link(a, b);
    CVehicle* leader = Car(20.0f);
    leader->GetDrivingPart()->AssignRoute(a, b, a->position + Vec3(0, 2500, 0), 20.0f);
    Activate(leader);
    std::vector<CVehicle*> line = {leader};
    for (int i = 1; i < 4; ++i) {
        CVehicle* car = Car(60.0f);
        car->GetDrivingPart()->AssignRoute(a, b, a->position + Vec3(0, 2500.0f - 800.0f * i, 0),
                                           50.0f);
        Activate(car);
        line.push_back(car);
    }
    for (int frame = 0; frame < 1500; ++frame) {
        RunFrames(1);
        for (size_t i = 1; i < line.size(); ++i) {
            const float gap =
                line[i - 1]->GetMotionPart()->position.y - line[i]->GetMotionPart()->position.y;
            ASSERT_GT(gap, 2.0f * 270.0f) << "frame " << frame << " car " << i;
        }
    }
}

// Through a crossing the speed is held to two thirds of the top speed,
// shedding the excess within 500 units; a stopping car is braked firmly at
// the end.
TEST_F(VehicleRulesTest, TurnSpeedAndMinimumBrake) {
    CVehicle* car = Car(60.0f);
    CVehicleDriver* driver = car->GetDrivingPart();
    CVehicleMotion* motion = car->GetMotionPart();
    driver->currentStep = 2;
    driver->route[2].kind = 1;
    motion->speed = 50.0f;
    motion->settings.brake = 0.0f;
    driver->UpdateTraffic();
    const auto w = static_cast<float>(60.0 * 0.666);
    EXPECT_EQ(driver->speedLimit, w);
    EXPECT_NEAR(motion->settings.brake, (50.0f - w) * (50.0f - w) * 0.771605f, 1e-3f);

    driver->route[2].kind = kTurnAlongRoad;
    driver->mode = CVehicleDriver::kStopping;
    motion->speed = 0.2f;
    motion->settings.brake = 0.5f;
    driver->UpdateTraffic();
    EXPECT_EQ(driver->speedLimit, 0.0f);
    EXPECT_EQ(motion->settings.brake, 0.5f);
    driver->stopCode = 10;
    driver->mode = CVehicleDriver::kDriving;
}

// The stop line lies |o| before the node: a light turning yellow after the
// car passed it does not stop the car, a closed crossing does; far from the
// line nothing happens yet.
TEST_F(VehicleRulesTest, StopLineBeforeALightOrAClosedCrossing) {
    RoadVertex* a = Road(0, 0);
    RoadVertex* b = Road(0, 3000);
    Link(a, b);
    b->roadNode->fourthValue = -300.0f;
    const struct {
        int32_t stopCode;
        float y;
        float speed;
        bool stops;
        bool fullStop;
    } cases[] = {
        {1, 2800.0f, 30.0f, false, false},  // past the line on yellow
        {2, 2800.0f, 30.0f, false, false},  // past the line on red
        {10, 2800.0f, 30.0f, true, true},   // closed: stops anyway
        {2, 2200.0f, 30.0f, true, false},   // before the line, within reach
        {2, 1000.0f, 30.0f, false, false},  // too far to care yet
        {0, 2200.0f, 30.0f, false, false},  // green
    };
    for (const auto& c : cases) {
        CVehicle* car = Car(60.0f);
        CVehicleDriver* driver = car->GetDrivingPart();
        driver->AssignRoute(a, b, a->position, c.speed);
        CVehicleMotion* motion = car->GetMotionPart();
        motion->position = Vec3(0, c.y, 0);
        motion->speed = c.speed;
        motion->settings.brake = 0.0f;
        driver->stopCode = c.stopCode;
        driver->UpdateTraffic();
        EXPECT_EQ(driver->speedLimit == 0.0f, c.stops) << c.stopCode << " at " << c.y;
        EXPECT_EQ(motion->settings.brake < 0.0f, c.fullStop) << c.stopCode << " at " << c.y;
        if (c.stops && !c.fullStop) {
            // Brakes to stop its front (half length 270 plus 50) at the line.
            const float room = (3000.0f - c.y) - 300.0f - 320.0f;
            EXPECT_NEAR(motion->settings.brake, StopDeceleration(c.speed, room), 1.0f);
        }
    }
    // Creeping toward the line (under 10 units a second) the small request
    // becomes a firm 1, so the car comes to rest.
    CVehicle* car = Car(60.0f);
    car->GetDrivingPart()->AssignRoute(a, b, a->position, 0.2f);
    car->GetMotionPart()->position = Vec3(0, 2200, 0);
    car->GetMotionPart()->speed = 0.2f;
    car->GetMotionPart()->settings.brake = 0.0f;
    car->GetDrivingPart()->stopCode = 2;
    car->GetDrivingPart()->UpdateTraffic();
    EXPECT_EQ(car->GetMotionPart()->settings.brake, 1.0f);
}

// The hero in front within the attention radius makes the car honk and
// stop short of it; one above the height band (the car rides 2 above the
// road), or beside the cone, is ignored.
TEST_F(VehicleRulesTest, StopsAndHonksForTheHeroInFront) {
    ObjectWorld world;
    auto hero = std::make_unique<CGameObject>(70030);
    hero->id = kPlayerObjectId;
    CGameObject* player = world.manager->RegisterObject(std::move(hero));
    ASSERT_NE(player, nullptr);
    RoadVertex* a = Road(0, 0);
    RoadVertex* b = Road(0, 5000);
    Link(a, b);
    const struct {
        Vec3 hero;
        bool stops;
    } cases[] = {
        {Vec3(0, 400, 0), true},  {Vec3(0, 400, 199), true},  {Vec3(0, 400, 203), false},
        {Vec3(0, 600, 0), false}, {Vec3(390, 100, 0), false}, {Vec3(0, -300, 0), false},
    };
    for (const auto& c : cases) {
        CVehicle* car = Car();
        CVehicleDriver* driver = car->GetDrivingPart();
        driver->AssignRoute(a, b, a->position, 10.0f);
        player->position = c.hero;
        world.log.clear();
        car->GetMotionPart()->speed = 10.0f;
        car->GetMotionPart()->settings.brake = 0.0f;
        driver->UpdateTraffic();
        EXPECT_EQ(driver->speedLimit == 0.0f, c.stops)
            << c.hero.x << "," << c.hero.y << "," << c.hero.z;
        const bool honked = std::any_of(world.log.begin(), world.log.end(), [](const auto& line) {
            return line.rfind("sound.Play ev_amb_car_horn", 0) == 0;
        });
        EXPECT_EQ(honked, c.stops);
        if (c.stops) {
            const float room = (c.hero - car->GetMotionPart()->position).getLength() - 500.0f;
            EXPECT_NEAR(car->GetMotionPart()->settings.brake, StopDeceleration(10.0f, room), 0.5f);
        }
    }
}

// The crossing actions by the partner's arm, its turn and mine: a full stop
// (and no push left) for a left turn across oncoming traffic, a smooth stop
// short of a crossing car when the full AI is on and the car near, and a
// full stop instead when the full AI is off.
TEST_F(VehicleRulesTest, CrossingActions) {
    BuildCrossing();
    const float kPi = 3.14159265f;
    const struct {
        const char* name;
        RoadVertex* VehicleRulesTest::*entry;
        RoadVertex* VehicleRulesTest::*exit;
        int32_t theirTurn;
        Vec3 at;
        float heading;  // the partner's yaw
        RoadVertex* VehicleRulesTest::*myExit;
        int32_t myTurn;
        bool fullAI;
        int expect;  // 0 nothing, 1 smooth, 2 full stop
    } cases[] = {
        {"crossing from the right, no full AI", &VehicleRulesTest::east, &VehicleRulesTest::west, 2,
         Vec3(800, 0, 0), kPi / 2, &VehicleRulesTest::north, 2, false, 2},
        {"crossing from the right, full AI", &VehicleRulesTest::east, &VehicleRulesTest::west, 2,
         Vec3(800, 0, 0), kPi / 2, &VehicleRulesTest::north, 2, true, 1},
        {"left turn across oncoming", &VehicleRulesTest::north, &VehicleRulesTest::west, 1,
         Vec3(0, 800, 0), kPi, &VehicleRulesTest::west, 3, true, 2},
        {"left turn, straight from the left", &VehicleRulesTest::west, &VehicleRulesTest::east, 2,
         Vec3(-800, 0, 0), -kPi / 2, &VehicleRulesTest::west, 3, false, 2},
        {"two right turns", &VehicleRulesTest::east, &VehicleRulesTest::north, 1, Vec3(800, 0, 0),
         kPi / 2, &VehicleRulesTest::east, 1, true, 0},
    };
    for (const auto& c : cases) {
        SetVehicleFullAI(c.fullAI);
        CVehicle* me = Car(60.0f);
        CVehicle* them = Car(60.0f);
        Activate(me);
        Activate(them);
        Through(me, south, this->*c.myExit, c.myTurn, 0);
        Through(them, this->*c.entry, this->*c.exit, c.theirTurn, 0);
        me->GetMotionPart()->SetPose(Vec3(0, -1000, 0), Vec3(), true);
        them->GetMotionPart()->SetPose(c.at, Vec3(0, 0, c.heading), true);
        me->GetMotionPart()->speed = 20.0f;
        me->GetMotionPart()->drivePush = Vec3(0, 5, 0);
        me->GetMotionPart()->settings.brake = 0.0f;
        me->inFront = true;
        me->GetDrivingPart()->UpdateTraffic();
        const float brake = me->GetMotionPart()->settings.brake;
        const float limit = me->GetDrivingPart()->speedLimit;
        switch (c.expect) {
            case 0:
                EXPECT_EQ(limit, 60.0f) << c.name;
                EXPECT_EQ(brake, 0.0f) << c.name;
                break;
            case 1: {
                // Within min(0.8 of the gap, 160 at 20 km/h).
                EXPECT_EQ(limit, 0.0f) << c.name;
                EXPECT_NEAR(brake, StopDeceleration(20.0f, 160.0f), 1.0f) << c.name;
                break;
            }
            default:
                EXPECT_EQ(limit, 0.0f) << c.name;
                EXPECT_EQ(brake, -1.0f) << c.name;
        }
        if (c.myTurn == 3 && c.theirTurn == 1) {
            EXPECT_EQ(me->GetMotionPart()->drivePush, Vec3()) << c.name;
        }
        CCityManager::GetInstance().RemoveActiveVehicle(me);
        CCityManager::GetInstance().RemoveActiveVehicle(them);
    }
    SetVehicleFullAI(false);
}

}  // namespace
