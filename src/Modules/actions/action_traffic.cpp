// Graph actions of the chase missions' NPC cars, the city's traffic, road
// closures and road links, its pedestrians and the ambient trains.

#include "action_bodies.h"
#include "city_manager.h"
#include "city_objects.h"
#include "deferred_city_request.h"
#include "main_character.h"
#include "npc_car.h"
#include "object_actions.h"
#include "object_components.h"

namespace {

// The NPC car of an object id; null for any other object.
CNpcCar* CarById(int32_t id) {
    return id < 1 ? nullptr : FindNpcCar(id);
}

// The car ids a and b of a two-field text; -1 both with fewer fields.
void TwoCarIds(const std::string& text, int32_t& a, int32_t& b) {
    const std::vector<int32_t> ids = action::ListInts(text, '|');
    a = ids.size() >= 2 ? ids[0] : -1;
    b = ids.size() >= 2 ? ids[1] : -1;
}

// The four vertex ids of a loop or link text; -1 each unless there are
// four.
std::array<int32_t, 4> RoadLinkIds(const std::string& text) {
    const std::vector<int32_t> ids = action::ListInts(text, '|');
    if (ids.size() < 4) {
        return {-1, -1, -1, -1};
    }
    return {ids[0], ids[1], ids[2], ids[3]};
}

// Car a moves along its own line of travel to the point nearest car b
// pulled back by `back`, and takes the speed.
void PlaceBeside(CNpcCar& a, const CNpcCar& b, int32_t back, int32_t speed) {
    const Vec3& p = a.position;
    const Vec3& u = a.direction;
    const Vec3& q = b.position;
    const auto s = static_cast<float>(back);
    const float t =
        u.x * (q.x - s * u.x - p.x) + u.y * (q.y - s * u.y - p.y) + u.z * (q.z - s * u.z - p.z);
    a.PlaceAt(p + u * t);
    a.speed = static_cast<float>(speed);
}

void TrafficAction(const ActionCall& c) {
    const int32_t p1 = c.p1;
    const int32_t p2 = c.p2;
    switch (c.id) {
        case 397:
            if (p1 == 0) {
                CNpcCar::SetupFromTextUnlessSkipped(CNpcCar::RegisteredIdSlot(), c.text, false);
            }
            return;
        case 459:
            if (CNpcCar* car = CarById(p1)) {
                car->heroSpeedsOn = p2 != 0;
            }
            return;
        case 461:
            if (CNpcCar* car = CarById(QuestTargetOr(c.self, p1))) {
                car->orientAlongPath = p2 == 1;
            }
            return;
        case 472:
            CCityManager::GetInstance().ClearRoute();
            return;
        case 545:
            if (CNpcCar* car = CarById(p1)) {
                car->rampActive = c.p3 == 1;
            }
            return;
        case 546:
            // No time at all is no stop: the car keeps its speed and ramp.
            if (p2 == 0) {
                return;
            }
            if (CNpcCar* car = CarById(QuestTargetOr(c.self, p1))) {
                car->StartTimedStop(static_cast<float>(p2) * 0.001f);
            }
            return;
        case 547: {
            int32_t a = -1;
            int32_t b = -1;
            TwoCarIds(c.text, a, b);
            CNpcCar* first = CarById(a);
            CNpcCar* second = CarById(b);
            if (first != nullptr && second != nullptr) {
                PlaceBeside(*first, *second, p1, p2);
            }
            return;
        }
        case 548:
            if (CNpcCar* car = CarById(p1)) {
                car->speed = static_cast<float>(p2);
            }
            return;
        case 549: {
            int32_t a = -1;
            int32_t b = -1;
            TwoCarIds(c.text, a, b);
            CNpcCar* first = CarById(a);
            CNpcCar* second = CarById(b);
            if (first == nullptr || second == nullptr || p1 == -1 || p2 == -1) {
                return;
            }
            first->StartCatchUp(second->WholeSpeed(), p1, *second, p2);
            return;
        }
        case 550:
            if (CNpcCar* car = CarById(p1)) {
                car->docked = true;
            }
            return;
        case 572:
            CCityManager::GetInstance().ForwardToTraffic(1, 0);
            return;
        case 573:
            CCityManager::GetInstance().ForwardStopToTraffic(2, 0);
            return;
        case 574:
        case 575: {
            const std::array<int32_t, 4> n = RoadLinkIds(c.text);
            CCityManager::GetInstance().CloseLoop(n[0], n[1], n[2], n[3], c.id == 574);
            return;
        }
        case 576:
            if (CGameObject* hero = HeroObject()) {
                RegisterDeferredCityRequest(DeferredCityRequests(), RoadLinkIds(c.text), p1,
                                            hero->position);
            }
            return;
        case 577:
            CCityManager::GetInstance().ForwardToTraffic(0, 1);
            return;
        case 578:
            CCityManager::GetInstance().ForwardStopToTraffic(0, 2);
            return;
        case 686:
            CCityManager::GetInstance().SetTrainsRunning(p1, true);
            return;
        case 687:
            CCityManager::GetInstance().SetTrainsRunning(p1, false);
            return;
        default:
            return;
    }
}

}  // namespace

void RegisterTrafficActions(CActionTable& table) {
    table.Register({397, 459, 461, 472, 545, 546, 547, 548, 549, 550, 572, 573, 574, 575, 576, 577,
                    578, 686, 687},
                   TrafficAction);
}

void UpdateDeferredRoadLinks() {
    if (CGameObject* hero = HeroObject()) {
        UpdateDeferredCityRequests(DeferredCityRequests(), hero->position);
    }
}

void ClearDeferredRoadLinks() {
    DeferredCityRequests().Clear();
}
