/*
 * Sets up and traces the level's traffic run. GateDemoTraffic stands apart from the class and
 * keeps no state: it compares the hero's position with the crossings' bounds and passes the result
 * to the city manager. CDemoTraffic places the hero and starts the chase in Start, then Update
 * polls the object manager, the city and the sound service. Each polled value is compared with the
 * member that holds its last reported one, and a line is printed only on a difference, so a quiet
 * frame prints nothing.
 */
#include "demo_traffic.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "city_manager.h"
#include "game_object.h"
#include "game_sound.h"
#include "kqf/console.h"
#include "npc_car.h"
#include "object_manager.h"
#include "pedestrian.h"
#include "road_network.h"
#include "traffic_manager.h"
#include "vehicle.h"
#include "vehicle_driving.h"
#include "vehicle_police.h"

void GateDemoTraffic() {
    if (!CCityManager::HasInstance()) {
        return;
    }
    CCityManager& city = CCityManager::GetInstance();
    const CGameObject* hero = CGameObject::Player();
    // Without crossings there are no bounds to test, so traffic is left as it is, neither started
    // nor stopped.
    if (city.Junctions().empty() || hero == nullptr) {
        return;
    }
    // The bounds start inside out so that the first crossing sets all four; the check above
    // guarantees that there is one.
    float minX = 1e30f;
    float minY = 1e30f;
    float maxX = -1e30f;
    float maxY = -1e30f;
    for (const CRoadCrossing* junction : city.Junctions()) {
        minX = std::min(minX, junction->position.x);
        minY = std::min(minY, junction->position.y);
        maxX = std::max(maxX, junction->position.x);
        maxY = std::max(maxY, junction->position.y);
    }
    // The margin widens the box on every side: crossings from x 11000 to 14000 would let the hero
    // in from 10000 to 15000, edges included. Height plays no part.
    const float m = CDemoTraffic::kGateMargin;
    const Vec3& at = hero->position;
    const bool inside =
        at.x >= minX - m && at.x <= maxX + m && at.y >= minY - m && at.y <= maxY + m;
    if (inside) {
        city.ForwardToTraffic(1, 1);
    } else {
        city.ForwardStopToTraffic(1, 1);
    }
}

// Moves the hero before any car's graph is switched on. Only x and y change; the hero keeps the
// height the level gave it.
void CDemoTraffic::Start(CGameObjectManager& objects) {
    CGameObject* hero = objects.GetPlayer();
    if (hero == nullptr) {
        kqf::Console::Println("[traffic] the level has no hero: there is no traffic run");
        return;
    }
    if (mChaseView) {
        hero->SetPosition(Vec3(kChaseX, kChaseY, hero->position.z));
        kqf::Console::Println("[traffic] the hero starts by the chase's street at (%.0f, %.0f)",
                              double(kChaseX), double(kChaseY));
    } else {
        hero->SetPosition(Vec3(kStartX, kStartY, hero->position.z));
        kqf::Console::Println("[traffic] the hero starts among the crossings at (%.0f, %.0f)",
                              double(kStartX), double(kStartY));
    }
    // The chase's graph runs in this run only: its state entries draw on the
    // game's random numbers, which the level's other runs repeat. Cars placed
    // off (a street mission's, until its set-up switches them on) are not
    // the chase's.
    for (const auto& [id, object] : objects.Grid().objects) {
        if (object == nullptr || object->active == 0) {
            continue;
        }
        if (object->typeId == CNpcCar::kPoliceType) {
            // The box car's paint tells the police car from the stolen one.
            object->SetColor(0.15f, 0.3f, 0.9f);
        }
        // The flag only lets the graph run; the set-off itself is noticed later by TraceChase,
        // once the car has a path.
        if (object->IsNpcCar() && object->graph != nullptr) {
            object->SetFlags(object_flags::kRunGraph, true);
            kqf::Console::Println("[traffic] NPC car %d starts the chase", id);
        }
    }
}

namespace {

// What the chase trace tells apart: 0 waiting hidden, 1 driving, 2 arrived,
// 3 stopped without arriving.
int32_t ChaseState(const CNpcCar& car) {
    if (car.arrived) {
        return 2;
    }
    if (car.Path().size() >= 2) {
        return 1;
    }
    return car.HasFlags(object_flags::kVisible) ? 3 : 0;
}

}  // namespace

void CDemoTraffic::TraceChase(CGameObjectManager& objects, uint32_t frame) {
    for (const auto& [id, object] : objects.Grid().objects) {
        if (object == nullptr || !object->IsNpcCar()) {
            continue;
        }
        const auto& car = static_cast<const CNpcCar&>(*object);
        const int32_t state = ChaseState(car);
        // emplace leaves an existing entry alone, so `it` still holds the previous state for the
        // comparison. A car seen for the first time always passes on to the switch, where state 0
        // is recorded without a line.
        auto [it, added] = mChase.emplace(id, state);
        if (!added && it->second == state) {
            continue;
        }
        it->second = state;
        const Vec3& at = car.position;
        switch (state) {
            case 1:
                kqf::Console::Println(
                    "[traffic] frame %u: NPC car %d sets off from (%.0f, %.0f) at %d along %zu "
                    "points",
                    frame, id, double(at.x), double(at.y), car.WholeSpeed(), car.Path().size());
                break;
            case 2:
                kqf::Console::Println("[traffic] frame %u: NPC car %d arrives at (%.0f, %.0f)",
                                      frame, id, double(at.x), double(at.y));
                break;
            case 3:
                kqf::Console::Println(
                    "[traffic] frame %u: NPC car %d stops at (%.0f, %.0f) without arriving", frame,
                    id, double(at.x), double(at.y));
                break;
            default:
                break;
        }
    }
}

void CDemoTraffic::Update(uint32_t frame) {
    // The chase is traced ahead of the city check, so its lines appear even when there is no city
    // manager.
    if (CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
        TraceChase(*objects, frame);
    }
    if (!CCityManager::HasInstance()) {
        return;
    }
    CCityManager& city = CCityManager::GetInstance();
    const int32_t cars = static_cast<int32_t>(city.ActiveVehicles().size());
    // mCars starts at 0, so a run prints nothing here until the first car drives.
    if (cars != mCars) {
        kqf::Console::Println("[traffic] frame %u: %d cars driving", frame, cars);
        mCars = cars;
    }
    // A car waits at red when the light ahead of its leg shows red and it
    // has come to rest before the line.
    int32_t waiting = 0;
    for (ITrafficVehicle* vehicle : city.ActiveVehicles()) {
        const CVehicle* car = vehicle->AsVehicle();
        const CVehicleDriver* driver = car != nullptr ? car->driving.get() : nullptr;
        // Only the last decimal digit of the stop code counts: 2 and 12 both match, 21 does not. A
        // vehicle without a CVehicle or a driver is never counted.
        if (driver != nullptr && driver->stopCode % 10 == 2 && vehicle->TrafficSpeed() < 1.0f) {
            ++waiting;
        }
    }
    if (waiting != mWaiting) {
        kqf::Console::Println("[traffic] frame %u: %d cars wait at red lights", frame, waiting);
        mWaiting = waiting;
    }
    const CPedestrianManager& pedestrians = city.Pedestrians();
    const auto [walkersWanted, standersWanted] = pedestrians.GetTargetCounts();
    const std::array<int32_t, 5> people{static_cast<int32_t>(pedestrians.Walkers().size()),
                                        static_cast<int32_t>(pedestrians.Standers().size()),
                                        walkersWanted, standersWanted,
                                        CPedestrian::ConstructedCount()};
    // The five numbers are compared as one, so a change in any of them prints them all. The stored
    // values start at -1, which no list size can equal, so the first frame prints even when nobody
    // is about.
    if (people != mPedestrians) {
        mPedestrians = people;
        kqf::Console::Println(
            "[pedestrians] frame %u: %d walkers, %d standers (targets %d, %d), %d made", frame,
            people[0], people[1], people[2], people[3], people[4]);
    }
    for (const CRoadCrossing* junction : city.Junctions()) {
        const std::pair<int32_t, int32_t> phases{junction->phaseA, junction->phaseB};
        auto [it, added] = mPhases.emplace(junction->id, phases);
        // A crossing's first sighting also prints, which gives the trace its starting phases.
        if (added || it->second != phases) {
            it->second = phases;
            kqf::Console::Println("[traffic] frame %u: crossing %d phases %d %d", frame,
                                  junction->id, phases.first, phases.second);
        }
    }
    reportEngineLoops(frame);
}

void CDemoTraffic::reportEngineLoops(uint32_t frame) {
    const CGameSound* sound = CGameSound::GetInstance();
    // Returning here keeps mLoops untouched, so no engine is reported as stopped merely because
    // the sound service is absent or another one.
    if (sound == nullptr || CGameObject::Services().sound != sound) {
        return;
    }
    std::map<int32_t, std::pair<int32_t, std::string>> now;
    for (const auto& [car, handle] : EngineSoundRegistry()) {
        const CGameSound::KeptEmitter* emitter = sound->Find(handle);
        // A registered handle whose emitter can't be found is left out of `now`, so the loop below
        // reports that car's engine as stopped.
        if (emitter == nullptr) {
            continue;
        }
        now[car] = {handle.id, emitter->state};
        const auto before = mLoops.find(car);
        // A new handle counts as a new loop: if car 7 goes from handle 12 to 15, it prints "plays"
        // again, with no stop line between. With the same handle, only a changed state prints.
        if (before == mLoops.end() || before->second.first != handle.id) {
            kqf::Console::Println("[traffic] frame %u: car %d plays %s (%s)", frame, car,
                                  emitter->name.c_str(), emitter->state.c_str());
        } else if (before->second.second != emitter->state) {
            kqf::Console::Println("[traffic] frame %u: car %d engine %s", frame, car,
                                  emitter->state.c_str());
        }
    }
    for (const auto& [car, loop] : mLoops) {
        if (now.count(car) == 0) {
            kqf::Console::Println("[traffic] frame %u: car %d engine stops", frame, car);
        }
    }
    // Replaced last, since both loops above compare against the previous frame's map.
    mLoops = std::move(now);
}
