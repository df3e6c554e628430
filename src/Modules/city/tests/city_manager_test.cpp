// The city manager's settings, level start, pool, active list, scene rule
// and view weights.
#include <gtest/gtest.h>

#include <vector>

#include "city_manager.h"
#include "object_doubles.h"
#include "traffic_doubles.h"
#include "traffic_manager.h"

namespace {

// Each test starts without a city manager, so the settings it writes must be in place before its
// first GetInstance call. The world's factory makes a FakeCar for whatever type it is asked, which
// is why the tests may cast pool vehicles to FakeCar.
class CityManagerLevel : public testing::Test {
protected:
    CityManagerLevel() {
        CCityManager::Shutdown();
        world.manager->SetFactory([this](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            // Recorded before the refusal, so `created` counts requests, not objects made.
            created.push_back(typeId);
            if (refuse) {
                return nullptr;
            }
            return std::make_unique<FakeCar>(typeId);
        });
    }
    ~CityManagerLevel() override {
        // The destructor body runs before the members are destroyed, so the manager goes while the
        // settings and the world still exist. The view is global and would otherwise carry its
        // camera into the next test.
        CCityManager::Shutdown();
        CurrentTrafficView() = TrafficView();
    }

    TrafficSettings settings;
    ObjectWorld world;
    std::vector<int32_t> created;
    bool refuse = false;
};

TEST_F(CityManagerLevel, ReadsTheDeviceAndLevelSettings) {
    settings.deviceGroup->SetBool(FixedString128("Vehicle_IsDynamicCount"), true);
    settings.deviceGroup->SetInt(FixedString128("Vehicle_VehiclePoolCount"), 7);
    settings.deviceGroup->SetBool(FixedString128("Traffic_HasSemaphore"), true);
    settings.deviceGroup->SetBool(FixedString128("Vehicle_FullAI"), true);
    settings.vehicleGroup->SetFloat(FixedString128("VehicleSpeedFactor"), 1.5f);
    settings.vehicleGroup->SetFloat(FixedString128("VehicleAnticipationFactor"), 0.5f);
    CCityManager& city = CCityManager::GetInstance();
    EXPECT_TRUE(city.DynamicCount());
    EXPECT_EQ(city.PoolSize(), 7);
    EXPECT_TRUE(TrafficHasSemaphore());
    EXPECT_TRUE(VehicleFullAI());
    EXPECT_EQ(city.SpeedFactor(), 1.5f);
    EXPECT_EQ(city.AnticipationFactor(), 0.5f);
}

TEST_F(CityManagerLevel, MissingSettingsTakeTheirDefaults) {
    // Both flags live outside the manager. Setting them first shows that creating the manager
    // overwrites them with the default, instead of merely finding them false.
    SetTrafficHasSemaphore(true);
    SetVehicleFullAI(true);
    CCityManager& city = CCityManager::GetInstance();
    EXPECT_FALSE(city.DynamicCount());
    EXPECT_EQ(city.PoolSize(), 0);
    EXPECT_FALSE(TrafficHasSemaphore());
    EXPECT_FALSE(VehicleFullAI());
    // Missing factors leave the vehicles' own speeds and distances.
    EXPECT_EQ(city.SpeedFactor(), 1.0f);
    EXPECT_EQ(city.AnticipationFactor(), 1.0f);
    EXPECT_EQ(city.UpdateCount(), 0);
    EXPECT_FALSE(city.LevelStarted());
}

// Pool size 3 means three factory requests for type 30003. The second StartLevel must add none, so
// the count stays at 3.
TEST_F(CityManagerLevel, StartLevelFillsThePoolOnce) {
    settings.deviceGroup->SetInt(FixedString128("Vehicle_VehiclePoolCount"), 3);
    CCityManager& city = CCityManager::GetInstance();
    city.StartLevel();
    EXPECT_EQ(created, (std::vector<int32_t>{30003, 30003, 30003}));
    ASSERT_EQ(city.Pool().Idle().size(), 3u);
    for (ITrafficVehicle* vehicle : city.Pool().Idle()) {
        // Idle vehicles exist as objects but are hidden and inactive until they are acquired.
        EXPECT_FALSE(vehicle->TrafficObject().IsVisible());
        EXPECT_EQ(vehicle->TrafficObject().active, 0);
    }
    EXPECT_TRUE(city.LevelStarted());
    city.StartLevel();
    EXPECT_EQ(created.size(), 3u);
}

TEST_F(CityManagerLevel, AnEmptyPoolMakesItsVehicleOnDemand) {
    CCityManager& city = CCityManager::GetInstance();
    city.StartLevel();
    EXPECT_TRUE(created.empty());
    std::list<ITrafficVehicle*> mine;
    // No pool size is set, so nothing is idle and Acquire has to go to the factory. The new car is
    // also entered in the list the caller passes.
    ITrafficVehicle* car = city.Pool().Acquire(30003, &mine);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(created, (std::vector<int32_t>{30003}));
    EXPECT_EQ(mine, (std::list<ITrafficVehicle*>{car}));
    EXPECT_EQ(static_cast<FakeCar*>(car)->spawns, 1);
    EXPECT_EQ(city.Pool().OutCount(car->TrafficObject().modelFileName), 1);
    // Empties the caller's list and returns its cars to the idle ones.
    city.Pool().ReleaseAll(mine);
    EXPECT_TRUE(mine.empty());
    EXPECT_FALSE(static_cast<FakeCar*>(car)->out);
    EXPECT_EQ(city.Pool().Idle().size(), 1u);
    // Released twice it is still listed once.
    city.Pool().Release(car);
    EXPECT_EQ(city.Pool().Idle().size(), 1u);
    // The idle car comes back without a new object.
    EXPECT_EQ(city.Pool().Acquire(30003, nullptr), car);
    EXPECT_EQ(created.size(), 1u);

    // The only car is out again at this point, so the pool needs the factory once more. Its
    // refusal must come back as null, with no null entry left in the caller's list.
    refuse = true;
    EXPECT_EQ(city.Pool().Acquire(30003, &mine), nullptr);
    EXPECT_TRUE(mine.empty());
}

// Adding `a` again neither duplicates it nor moves it behind `b`, and removing it a second time
// changes nothing.
TEST_F(CityManagerLevel, ActiveVehiclesAreListedOnce) {
    CCityManager& city = CCityManager::GetInstance();
    FakeCar a;
    FakeCar b;
    city.AddActiveVehicle(&a);
    city.AddActiveVehicle(&b);
    city.AddActiveVehicle(&a);
    EXPECT_EQ(city.ActiveVehicles(), (std::list<ITrafficVehicle*>{&a, &b}));
    city.RemoveActiveVehicle(&a);
    city.RemoveActiveVehicle(&a);
    EXPECT_EQ(city.ActiveVehicles(), (std::list<ITrafficVehicle*>{&b}));
}

// A quest that records how often its mission name was asked.
class RecordingQuest : public IQuestMission {
public:
    explicit RecordingQuest(std::string name) : name(std::move(name)) {}
    std::string GetMissionName() const override {
        ++asked;
        return name;
    }
    std::string name;
    // Mutable because GetMissionName is const but has to count its calls.
    mutable int32_t asked = 0;
};

// The mission name must match exactly: a shorter name, a longer one, another letter case and an
// empty name all leave the traffic alone.
TEST_F(CityManagerLevel, OnlyTheFirstStoryMissionPlaysItsScenesWithoutTraffic) {
    struct Row {
        const char* mission;
        bool quiet;
    };
    const Row rows[] = {{"story01_mission01", true},
                        {"story01_mission0", false},
                        {"story01_mission011", false},
                        {"STORY01_MISSION01", false},
                        {"", false}};
    for (const Row& row : rows) {
        CTrafficManager traffic;
        CCityManager& city = CCityManager::GetInstance();
        city.SetTrafficManager(&traffic);
        // Traffic is on with one spawned car, so a quiet scene has both a switch to turn off and a
        // vehicle to clear.
        traffic.vehiclesOn = 1;
        FakeCar car;
        car.Spawn();
        traffic.vehicles.push_back(&car);
        const RecordingQuest quest(row.mission);
        city.OnSceneStart(&quest);
        EXPECT_EQ(traffic.vehiclesOn, row.quiet ? 0 : 1) << row.mission;
        EXPECT_EQ(traffic.vehicles.empty(), row.quiet) << row.mission;
        city.OnSceneEnd(&quest);
        EXPECT_EQ(traffic.vehiclesOn, 1) << row.mission;
        // One question at the scene's start and one at its end. The start with a null quest comes
        // after this check and only has to return.
        EXPECT_EQ(quest.asked, 2) << row.mission;
        city.OnSceneStart(nullptr);
        // Gives the next row a new manager, and drops this one while the row's traffic manager and
        // car still exist.
        CCityManager::Shutdown();
    }
}

TEST_F(CityManagerLevel, ForwardingWithoutATrafficManagerDoesNothing) {
    CCityManager& city = CCityManager::GetInstance();
    city.ForwardToTraffic(1, 1);
    city.ForwardStopToTraffic(2, 2);
    {
        CTrafficManager traffic;
        city.SetTrafficManager(&traffic);
        CTrafficManager other;
        // Clearing names the manager to be removed; one that is not the current one leaves the
        // link as it is.
        city.ClearTrafficManager(&other);
        EXPECT_EQ(city.GetTrafficManager(), &traffic);
    }
    // The destroyed manager unlinked itself.
    EXPECT_EQ(city.GetTrafficManager(), nullptr);
}

TEST_F(CityManagerLevel, ViewWeightsFollowTheCamera) {
    CCityManager& city = CCityManager::GetInstance();
    TrafficView& view = CurrentTrafficView();
    view.hasCamera = true;
    view.cameraPosition = Vec3(0, 0, 0);
    view.cameraTarget = Vec3(0, 10, 0);
    CTrafficManager traffic;
    city.SetTrafficManager(&traffic);
    traffic.UpdateDensity(0.0f, 0.0f);  // on foot: blend 0.6, density 0.45
    struct Row {
        Vec3 point;
        float a;
        float b;
    };
    const Row rows[] = {
        {Vec3(0, 100, 0), 1.0f, 1.0f},           // straight ahead
        {Vec3(0, -100, 0), 0.4f, 0.4f * 0.45f},  // behind: 1 - f, and the density
        {Vec3(100, 0, 0), 0.7f, 0.7f * 0.725f},  // beside
        {Vec3(0, 0, 0), 1.0f, 1.0f},             // at the camera itself: ahead, not NaN
    };
    for (const Row& row : rows) {
        // The first weight is written even when it comes in negative; only the second uses its
        // incoming sign as a switch, and 0 counts as asked for.
        float a = -5.0f;
        float b = 0.0f;
        city.GetViewWeights(row.point, a, b);
        EXPECT_NEAR(a, row.a, 1e-5f) << row.point.x << " " << row.point.y;
        EXPECT_NEAR(b, row.b, 1e-5f) << row.point.x << " " << row.point.y;
        // A negative second weight is not asked for and stays as it came.
        float untouched = -1.0f;
        city.GetViewWeights(row.point, a, untouched);
        EXPECT_EQ(untouched, -1.0f);
    }
}

}  // namespace
