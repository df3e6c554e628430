// The city's traffic switches, road links and trains, the chase set-up of
// the NPC-car manager, and the NPC car's speed ramp.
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

TEST_F(CityManagerTest, SwitchesTrafficAndCountsRebuilds) {
    CCityManager& city = CCityManager::GetInstance();
    city.ForwardToTraffic(1, 0);
    EXPECT_TRUE(city.VehicleSwitch());
    EXPECT_FALSE(city.PedestrianSwitch());
    city.ForwardToTraffic(0, 5);
    EXPECT_TRUE(city.PedestrianSwitch());

    // 1 clears only; 2 also rebuilds the vehicles or refills the pedestrians.
    city.ClearTrafficSwitch(1, 2);
    EXPECT_FALSE(city.VehicleSwitch());
    EXPECT_FALSE(city.PedestrianSwitch());
    EXPECT_EQ(city.VehicleRebuilds(), 0);
    EXPECT_EQ(city.PedestrianRefills(), 1);
    city.ForwardToTraffic(1, 1);
    city.ClearTrafficSwitch(2, 0);
    EXPECT_EQ(city.VehicleRebuilds(), 1);
    EXPECT_TRUE(city.PedestrianSwitch());
}

TEST_F(CityManagerTest, RoadLinksAreSwitchedAndPutBack) {
    CCityManager& city = CCityManager::GetInstance();
    city.SetRoadLink(1, 2, 3, 4, false);
    city.SetRoadLink(5, 6, 7, 8, true);
    city.SetRoadLink(1, 2, 3, 4, true);
    ASSERT_EQ(city.RoadLinks().size(), 2u);
    EXPECT_TRUE(city.RoadLinks().at({1, 2, 3, 4}));
    city.ResetRoadLinks();
    EXPECT_TRUE(city.RoadLinks().empty());
}

TEST_F(CityManagerTest, ShowsAndHidesTrainsByIdOrAll) {
    CAmbientTrain first(30008);
    CAmbientTrain second(30008);
    first.id = 501;
    second.id = 502;
    first.restartDelay = 4000.0f;
    second.restartDelay = 5000.0f;
    CCityManager& city = CCityManager::GetInstance();
    city.AddTrainHead(&first);
    city.AddTrainHead(&second);
    city.AddTrainHead(&second);

    // Hidden trains leave physics; shown ones take part and wait for their
    // run, still hidden.
    city.HideTrains(-1);
    EXPECT_EQ(first.active, 0);
    EXPECT_EQ(second.active, 0);
    city.ShowTrains(502);
    EXPECT_EQ(first.active, 0);
    EXPECT_EQ(second.active, 1);
    EXPECT_FALSE(second.IsVisible());
    EXPECT_EQ(second.waitMs, 5000.0f);
    city.ShowTrains(-1);
    EXPECT_EQ(first.active, 1);
    city.RemoveTrainHead(&first);
    city.HideTrains(-1);
    EXPECT_EQ(first.active, 1);
    EXPECT_EQ(second.active, 0);
}

TEST_F(CityManagerTest, ADestroyedTrainHeadLeavesTheList) {
    CCityManager& city = CCityManager::GetInstance();
    {
        CAmbientTrain head(30008);
        city.AddTrainHead(&head);
        ASSERT_EQ(city.TrainHeads().size(), 1u);
    }
    // Showing would reach the freed head if it were still listed.
    EXPECT_TRUE(city.TrainHeads().empty());
    city.ShowTrains(-1);
}

TEST_F(CityManagerTest, TrafficSpawnIsSetUpOnceWithItsLookUps) {
    TrafficSpawnValues values;
    values.values = {1, 2, 3, 4, 5, 6};
    values.lanes = {{7, 70, 700}, {8, 80, 800}, {7, 71, 701}};
    values.kinds = {{3, 30, {{"car.bdae", 0.5f}}, 300}};
    CCityManager& city = CCityManager::GetInstance();
    city.ApplyTrafficSpawnRecord(values);
    ASSERT_TRUE(city.TrafficSetUp());
    ASSERT_NE(city.FindLane(7), nullptr);
    // The first entry of an id wins.
    EXPECT_EQ(city.FindLane(7)->first, 70);
    EXPECT_EQ(city.FindLane(9), nullptr);
    ASSERT_NE(city.FindKind(3), nullptr);
    EXPECT_EQ(city.FindKind(3)->models.at(0).name, "car.bdae");

    TrafficSpawnValues later;
    later.values = {9, 9, 9, 9, 9, 9};
    city.ApplyTrafficSpawnRecord(later);
    EXPECT_EQ(city.TrafficSpawn().values[0], 1.0f);
    EXPECT_NE(city.FindLane(8), nullptr);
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

TEST(Vehicle, DrivingPartIsLinkedAndSwitchesToState1) {
    CWheeledVehicle vehicle(30003);
    EXPECT_TRUE(vehicle.IsVehicle());
    EXPECT_FALSE(vehicle.HasDriveObjects());
    vehicle.ApplyVehicleDrivingRecord(4, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_NE(vehicle.driving, nullptr);
    EXPECT_EQ(vehicle.driving->vehicle, &vehicle);
    EXPECT_EQ(vehicle.driving->kind, 4);
    EXPECT_EQ(vehicle.stateId, 1);

    vehicle.KeepVehicleClassRecord({1, 2, 3, 4});
    vehicle.KeepVehicleClassRecord({5, 6, 7, 8});
    EXPECT_EQ(vehicle.classValues->at(0), 1);
}

TEST(Vehicle, PoliceCarTakesTheTextOfItsRowInTheVehicleTable) {
    CCityManager::GetInstance().AddVehicleRow({30002, "police_siren"});
    CVehicle30002 police(30002);
    police.ApplyPoliceCarRecord("a", "b", {1.5f, 2.5f});
    ASSERT_NE(police.police, nullptr);
    EXPECT_EQ(police.police->rowText, "police_siren");
    CVehicle30004 other(30004);
    other.ApplyPoliceCarRecord("a", "b", {0, 0});
    EXPECT_EQ(other.police->rowText, "");
    CCityManager::Shutdown();
}

}  // namespace
