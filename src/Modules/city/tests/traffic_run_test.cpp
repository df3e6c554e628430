// A seeded headless minute of traffic at one lit crossing: the traffic
// manager spawns real cars around a standing player, the crossing runs its
// phases, and every car drives, follows and stops on its own. The cars'
// positions and modes each second are those of the golden CSV
// (VERTIX_WRITE_GOLDEN=1 takes a new one); cars on one lane never touch, no
// car drives into the crossing while its arm shows red, and the tracks are
// drawn to traffic_run_tracks.png in the working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "attribute_records_city.h"
#include "cross_level.h"
#include "game_random.h"
#include "platform/image.h"
#include "traffic_doubles.h"
#include "traffic_manager.h"
#include "traffic_spawn_table.h"
#include "vehicle.h"
#include "vehicle_driving.h"
#include "vehicle_fixture.h"
#include "vehicle_motion.h"

#ifndef KQ_CITY_TEST_DATA
#define KQ_CITY_TEST_DATA "."
#endif

namespace {

constexpr int32_t kFrameMs = 33;
constexpr int32_t kRunMs = 60000;

TEST(TrafficRun, AMinuteAtALitCrossing) {
    TrafficSettings settings;
    settings.deviceGroup->SetInt(FixedString128("Vehicle_BasicVehicleCount"), 6);
    CCityManager::Shutdown();
    std::srand(1);
    SeedGameRand(7);
    CrossLevel cross("NSEW", 1200.0f, "", true);
    SetTrafficHasSemaphore(true);
    SetVehicleFullAI(true);
    CVehicleMotion::SetSpeedFactor(10.0f);
    cross.junction->cycleMs = 12000;
    cross.junction->ResetPhases();
    cross.level.world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        if (typeId == CTrafficSpawnTable::kTypeId) {
            return std::make_unique<CTrafficSpawnTable>();
        }
        return MakeTrafficCar(typeId, 40.0f);
    });
    CTrafficManager traffic;
    StartCrossTraffic(cross, traffic);
    CCityManager& city = CCityManager::GetInstance();
    TrafficView& view = CurrentTrafficView();
    view.playerPosition = Vec3(600, 600, 0);

    struct Seen {
        float distance = 0.0f;
        bool wasRed = false;
    };
    std::map<const CVehicle*, Seen> seen;
    std::ostringstream csv;
    csv << "ms,id,x,y,mode\n";
    platform::Image tracks;
    tracks.width = 256;
    tracks.height = 256;
    tracks.rgba.assign(256 * 256 * 4, 255);
    int32_t spawned = 0;
    int32_t stoppedAtRed = 0;
    for (int32_t ms = kFrameMs; ms <= kRunMs; ms += kFrameMs) {
        city.Update(kFrameMs);
        cross.junction->Update(kFrameMs);
        std::vector<CVehicle*> cars;
        for (ITrafficVehicle* vehicle : city.ActiveVehicles()) {
            if (CVehicle* car = vehicle->AsVehicle()) {
                car->UpdateParts(kFrameMs);
                cars.push_back(car);
            }
        }
        spawned = std::max(spawned, static_cast<int32_t>(cars.size()));
        for (size_t i = 0; i < cars.size(); ++i) {
            const CVehicleDriver* a = cars[i]->GetDrivingPart();
            const Vec3 p = cars[i]->GetMotionPart()->position;
            // Cars on one leg keep their bodies apart.
            for (size_t j = i + 1; j < cars.size(); ++j) {
                const CVehicleDriver* b = cars[j]->GetDrivingPart();
                const RoadVertex* from = a->PreviousVertex();
                const RoadVertex* to = a->CurrentVertex();
                if (from == nullptr || !cars[j]->IsOnLeg(from, to) || !cars[i]->IsOnLeg(from, to) ||
                    a->Step(a->currentStep)->lane != b->Step(b->currentStep)->lane) {
                    continue;
                }
                const Vec3 q = cars[j]->GetMotionPart()->position;
                const float gap = static_cast<float>((p - q).getLength());
                EXPECT_GT(gap, a->halfLength + b->halfLength)
                    << "cars " << cars[i]->id << " and " << cars[j]->id << " at " << ms << " ms";
            }
            // No car crosses its arm's stop line inwards while the arm is red.
            const float d = std::sqrt(p.x * p.x + p.y * p.y);
            const bool northSouth = std::fabs(p.y) > std::fabs(p.x);
            const bool red = (northSouth ? cross.junction->phaseA : cross.junction->phaseB) ==
                             CRoadCrossing::kRed;
            auto [it, added] = seen.emplace(cars[i], Seen{d, red});
            if (!added) {
                if (red && it->second.wasRed && it->second.distance >= 1000.0f && d < 1000.0f) {
                    ADD_FAILURE() << "car " << cars[i]->id << " ran the red light at " << ms
                                  << " ms";
                }
                if (red && d >= 1000.0f && d < 1300.0f && a->mode != CVehicleDriver::kIdle &&
                    cars[i]->GetMotionPart()->speed < 1.0f) {
                    ++stoppedAtRed;
                }
                it->second = Seen{d, red};
            }
            const int px = static_cast<int>((p.x + 3200.0f) / 25.0f);
            const int py = static_cast<int>((3200.0f - p.y) / 25.0f);
            if (px >= 0 && px < 256 && py >= 0 && py < 256) {
                uint8_t* pixel = &tracks.rgba[static_cast<size_t>(py * 256 + px) * 4];
                pixel[0] = static_cast<uint8_t>(40 * (cars[i]->id % 6));
                pixel[1] = 0;
                pixel[2] = red ? 200 : 0;
            }
            if (ms % 990 == 0) {
                char line[96];
                std::snprintf(line, sizeof line, "%d,%d,%.0f,%.0f,%d\n", ms, cars[i]->id,
                              double(p.x), double(p.y), a->mode);
                csv << line;
            }
        }
    }
    EXPECT_GT(spawned, 0);
    EXPECT_GT(stoppedAtRed, 0) << "no car waited at a red light";
    EXPECT_TRUE(platform::WritePng("traffic_run_tracks.png", tracks));

    const std::string golden = std::string(KQ_CITY_TEST_DATA) + "/traffic_run.csv";
    if (const char* write = std::getenv("VERTIX_WRITE_GOLDEN");
        write != nullptr && std::string(write) == "1") {
        std::ofstream(golden) << csv.str();
    }
    std::ifstream in(golden);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(csv.str(), expected.str());

    traffic.RemoveAllVehicles();
    CVehicleMotion::ForgetSpeedFactor();
    SetTrafficHasSemaphore(false);
    SetVehicleFullAI(false);
    CurrentTrafficView() = TrafficView();
}

// A lit crossing with its traffic running around a standing player (as
// the minute above, with two cars waiting in the pool at the start) and
// its frame: the city, the crossing and the cars' parts.
class CrossTraffic {
public:
    CrossTraffic() : cross(MakeCross(settings)) {
        SetTrafficHasSemaphore(true);
        SetVehicleFullAI(true);
        CVehicleMotion::SetSpeedFactor(10.0f);
        cross.junction->cycleMs = 12000;
        cross.junction->ResetPhases();
        objects().SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == CTrafficSpawnTable::kTypeId) {
                return std::make_unique<CTrafficSpawnTable>();
            }
            return MakeTrafficCar(typeId, 40.0f);
        });
        traffic = std::make_unique<CTrafficManager>();
        StartCrossTraffic(cross, *traffic);
        CurrentTrafficView().playerPosition = Vec3(600, 600, 0);
    }
    ~CrossTraffic() {
        traffic.reset();
        CVehicleMotion::ForgetSpeedFactor();
        SetTrafficHasSemaphore(false);
        SetVehicleFullAI(false);
        CurrentTrafficView() = TrafficView();
    }
    static CCityManager& city() { return CCityManager::GetInstance(); }
    CGameObjectManager& objects() { return *cross.level.world.manager; }
    void Frame() {
        city().Update(kFrameMs);
        cross.junction->Update(kFrameMs);
        for (ITrafficVehicle* vehicle : city().ActiveVehicles()) {
            if (CVehicle* car = vehicle->AsVehicle()) {
                car->UpdateParts(kFrameMs);
            }
        }
    }
    // Whether any of the city's lists, the traffic manager's or the
    // crossing's registry still holds the car.
    bool Listed(const CVehicle* car) const {
        const auto* vehicle = static_cast<const ITrafficVehicle*>(car);
        auto holds = [vehicle](const std::list<ITrafficVehicle*>& list) {
            return std::find(list.begin(), list.end(), vehicle) != list.end();
        };
        const bool registered = std::any_of(
            cross.junction->registry.begin(), cross.junction->registry.end(),
            [car](const CRoadCrossing::Registration& entry) { return entry.vehicle == car; });
        return holds(city().ActiveVehicles()) || holds(city().Pool().Idle()) ||
               (traffic != nullptr && holds(traffic->vehicles)) || registered;
    }

    TrafficSettings settings;
    CrossLevel cross;
    std::unique_ptr<CTrafficManager> traffic;

private:
    static CrossLevel MakeCross(TrafficSettings& settings) {
        settings.deviceGroup->SetInt(FixedString128("Vehicle_BasicVehicleCount"), 6);
        settings.deviceGroup->SetInt(FixedString128("Vehicle_VehiclePoolCount"), 2);
        CCityManager::Shutdown();
        std::srand(1);
        SeedGameRand(7);
        return CrossLevel("NSEW", 1200.0f, "", true);
    }
};

// The object manager ends a car however the game asks it to (a graph's
// removal at once or during the frame, a lifetime run out at the frame's
// end), a waiting one or one driving through the crossing: the car leaves
// every list, and the traffic runs on without it.
TEST(TrafficRun, ACarTheObjectManagerEndsLeavesTheStreets) {
    enum class Ending { kAtOnce, kDuringAFrame, kLifetimeOver, kWaitingInThePool };
    for (Ending ending : {Ending::kAtOnce, Ending::kDuringAFrame, Ending::kLifetimeOver,
                          Ending::kWaitingInThePool}) {
        CrossTraffic run;
        CCityManager& city = CrossTraffic::city();
        CVehicle* car = nullptr;
        if (ending == Ending::kWaitingInThePool) {
            ASSERT_FALSE(city.Pool().Idle().empty());
            car = city.Pool().Idle().front()->AsVehicle();
        } else {
            for (int frame = 0; frame < 3000 && car == nullptr; ++frame) {
                run.Frame();
                if (!run.cross.junction->registry.empty()) {
                    car = dynamic_cast<CVehicle*>(run.cross.junction->registry.front().vehicle);
                }
            }
        }
        ASSERT_NE(car, nullptr) << static_cast<int>(ending);
        ASSERT_TRUE(run.Listed(car));
        const int32_t id = car->id;
        CGameObjectManager& objects = run.objects();
        switch (ending) {
            case Ending::kAtOnce:
            case Ending::kWaitingInThePool:
                objects.DestroyObject(id);
                break;
            case Ending::kDuringAFrame:
                objects.BeginFrame();
                objects.DestroyObject(id);
                objects.EndFrame();
                break;
            case Ending::kLifetimeOver:
                car->SetLifetime(0);
                objects.BeginFrame();
                objects.EndFrame();
                break;
        }
        ASSERT_EQ(objects.GetObject(id), nullptr);
        EXPECT_FALSE(run.Listed(car)) << static_cast<int>(ending);
        size_t most = 0;
        for (int frame = 0; frame < 600; ++frame) {
            run.Frame();
            most = std::max(most, city.ActiveVehicles().size());
        }
        EXPECT_GT(most, 0u) << "the traffic stopped";
    }
}

// A traffic manager that ends gives its cars back to the pool: none stays
// in the streets with no one to remove it.
TEST(TrafficRun, ATrafficManagerThatEndsGivesItsCarsBack) {
    CrossTraffic run;
    CCityManager& city = CrossTraffic::city();
    for (int frame = 0; frame < 3000 && run.cross.junction->registry.empty(); ++frame) {
        run.Frame();
    }
    ASSERT_FALSE(run.cross.junction->registry.empty());
    std::vector<CVehicle*> cars;
    for (ITrafficVehicle* vehicle : run.traffic->vehicles) {
        cars.push_back(vehicle->AsVehicle());
    }
    ASSERT_FALSE(cars.empty());
    run.traffic.reset();
    EXPECT_EQ(city.GetTrafficManager(), nullptr);
    EXPECT_TRUE(city.ActiveVehicles().empty());
    EXPECT_TRUE(run.cross.junction->registry.empty());
    for (CVehicle* car : cars) {
        const auto& idle = city.Pool().Idle();
        EXPECT_NE(std::find(idle.begin(), idle.end(), car), idle.end()) << car->id;
        EXPECT_FALSE(car->spawned) << car->id;
        EXPECT_FALSE(car->IsVisible()) << car->id;
    }
    for (int frame = 0; frame < 100; ++frame) {
        run.Frame();
    }
    EXPECT_TRUE(city.ActiveVehicles().empty());
}

}  // namespace
