/*
 * Switches the city's traffic by where the hero stands, and logs what the traffic does as changes
 * rather than as a line per frame. The gate keeps no state: it works out the crossings' bounds
 * afresh on each call and forwards either the on or the off request to the city. The run object
 * places the hero once, then compares the city's counts and phases with those it last printed.
 * Without a city, both the gate and the update do nothing.
 */
#include "demo_traffic.h"

#include <algorithm>
#include <cmath>

#include "city_manager.h"
#include "game_object.h"
#include "kqf/console.h"
#include "object_manager.h"
#include "pedestrian.h"
#include "road_network.h"
#include "traffic_manager.h"

void GateDemoTraffic() {
    if (!CCityManager::HasInstance()) {
        return;
    }
    CCityManager& city = CCityManager::GetInstance();
    const CGameObject* hero = CGameObject::Player();
    // With no crossings or no hero the traffic switch stays as it was; nothing is forwarded either
    // way.
    if (city.Junctions().empty() || hero == nullptr) {
        return;
    }
    // Inverted start values, so the first crossing sets all four bounds.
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
    const float m = CDemoTraffic::kGateMargin;
    const Vec3& at = hero->position;
    // Edges count as inside: crossings at x 12000 and 13000 admit the hero from 11000 to 14000.
    const bool inside =
        at.x >= minX - m && at.x <= maxX + m && at.y >= minY - m && at.y <= maxY + m;
    if (inside) {
        city.ForwardToTraffic(1, 1);
    } else {
        city.ForwardStopToTraffic(1, 1);
    }
}

void CDemoTraffic::Start(CGameObjectManager& objects) {
    CGameObject* hero = objects.GetPlayer();
    if (hero == nullptr) {
        kqf::Console::Println("[traffic] the level has no hero: there is no traffic run");
        return;
    }
    // Height is kept from the level; only x and y change.
    hero->SetPosition(Vec3(kStartX, kStartY, hero->position.z));
    kqf::Console::Println("[traffic] the hero starts among the crossings at (%.0f, %.0f)",
                          double(kStartX), double(kStartY));
}

void CDemoTraffic::Update(uint32_t frame) {
    if (!CCityManager::HasInstance()) {
        return;
    }
    CCityManager& city = CCityManager::GetInstance();
    const int32_t cars = static_cast<int32_t>(city.ActiveVehicles().size());
    // The last count starts at 0, so nothing is printed until a car exists.
    if (cars != mCars) {
        kqf::Console::Println("[traffic] frame %u: %d cars driving", frame, cars);
        mCars = cars;
    }
    const CPedestrianManager& pedestrians = city.Pedestrians();
    const auto [walkersWanted, standersWanted] = pedestrians.GetTargetCounts();
    const std::array<int32_t, 5> people{static_cast<int32_t>(pedestrians.Walkers().size()),
                                        static_cast<int32_t>(pedestrians.Standers().size()),
                                        walkersWanted, standersWanted,
                                        CPedestrian::ConstructedCount()};
    // The stored values start at -1, which no list size equals, so the first update always prints.
    if (people != mPedestrians) {
        mPedestrians = people;
        kqf::Console::Println(
            "[pedestrians] frame %u: %d walkers, %d standers (targets %d, %d), %d made", frame,
            people[0], people[1], people[2], people[3], people[4]);
    }
    for (const CRoadCrossing* junction : city.Junctions()) {
        const std::pair<int32_t, int32_t> phases{junction->phaseA, junction->phaseB};
        auto [it, added] = mPhases.emplace(junction->id, phases);
        // A new crossing needs the added flag: emplace has just stored these same phases, so
        // comparing them alone would find no change.
        if (added || it->second != phases) {
            it->second = phases;
            kqf::Console::Println("[traffic] frame %u: crossing %d phases %d %d", frame,
                                  junction->id, phases.first, phases.second);
        }
    }
}
