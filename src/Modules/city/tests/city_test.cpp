// The train registry's lifetime, the chase set-up of the NPC-car manager,
// and the NPC car's speed ramp.
#include <gtest/gtest.h>

#include "city_manager.h"
#include "city_objects.h"
#include "library_objects.h"

namespace {

class CityManagerTest : public ::testing::Test {
protected:
    void TearDown() override {
        CCityManager::Shutdown();
        CNpcCarManager::Destroy();
    }
};

TEST_F(CityManagerTest, ADestroyedTrainHeadLeavesTheList) {
    CCityManager& city = CCityManager::GetInstance();
    {
        CAmbientTrain head(30008);
        ASSERT_TRUE(city.RegisterTrain(&head));
        ASSERT_EQ(city.Trains().size(), 1u);
    }
    // Starting would reach the freed head if it were still listed.
    EXPECT_TRUE(city.Trains().empty());
    EXPECT_FALSE(city.SetTrainsRunning(-1, true));
}

TEST_F(CityManagerTest, StartChaseIgnoresTextsThatAreNotNumbers) {
    // Without a manager or with a malformed text nothing happens.
    CNpcCarManager& cars = CNpcCarManager::GetInstance();
    for (const char* text : {"", "|", "abc|1|2", "12|x", "12||3"}) {
        cars.StartChase(text);
        EXPECT_EQ(cars.ChaseCarId(), -1) << text;
    }
}

TEST(NpcCar, BrakeWithinSetsTheRateAndTheRampStopsTheCar) {
    CNpcCar car(130000);
    car.speed = 1000.0f;
    car.BrakeWithin(2.0f);
    EXPECT_FLOAT_EQ(car.ramp.rate, -500.0f);
    // With the ramp off only the rate is stored.
    car.UpdateLogic(500);
    EXPECT_FLOAT_EQ(car.speed, 1000.0f);

    car.ramp.on = true;
    car.ramp.duration = 2000;
    car.ramp.finalSpeed = 0;
    car.UpdateLogic(1000);
    EXPECT_NEAR(car.speed, 500.0f, 0.01f);
    car.UpdateLogic(1000);
    EXPECT_NEAR(car.speed, 0.0f, 0.01f);
    EXPECT_TRUE(car.ramp.on);
    // The ramp ends once its elapsed time passes the duration.
    car.UpdateLogic(1);
    EXPECT_FALSE(car.ramp.on);
    EXPECT_EQ(car.ramp.rate, 0.0f);
    EXPECT_EQ(car.ramp.elapsed, 0);
}

TEST(NpcCar, BrakeWithinNoTimeLeavesTheSpeedFinite) {
    CNpcCar car(130000);
    car.speed = 800.0f;
    car.ramp.on = true;
    car.ramp.duration = 1000;
    car.BrakeWithin(0.0f);
    car.UpdateLogic(16);
    EXPECT_FLOAT_EQ(car.speed, 800.0f);
}

TEST(NpcCar, MatchSpeedPlansTheRampFromTheGap) {
    // Without a lane target the gap along the lane is 0:
    // rate = 2 (0 - offset + (vb - va) T) / T^2.
    CNpcCar car(130000);
    CNpcCar other(130000);
    car.speed = 1200.7f;
    car.MatchSpeed(1500, 2000, other, 100);
    EXPECT_TRUE(car.ramp.on);
    EXPECT_EQ(car.ramp.finalSpeed, 1500);
    EXPECT_EQ(car.ramp.duration, 2000);
    EXPECT_FLOAT_EQ(car.ramp.rate, 2.0f * (-100.0f + 300.0f * 2.0f) / 4.0f);

    // A plan that needs no change leaves the on flag as it was.
    CNpcCar level(130000);
    level.speed = 1000.0f;
    level.MatchSpeed(1000, 1000, other, 0);
    EXPECT_FALSE(level.ramp.on);
}

}  // namespace
