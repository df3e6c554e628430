/*
 * Moves a train of linked cars along a chain of rail nodes and sends a hit to the hero when he
 * stands close ahead of a car. The head's Update calls MoveCar on the whole chain, while each
 * active car runs its own hit test. Cars come into view one by one at nodes whose section shows
 * them and vanish at the end of the chain. Once the last car has run out, the head calls Restart,
 * which lays the train out from the start node and waits again.
 */
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "city_manager.h"
#include "ambient_train.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"
#include "path_node.h"

namespace {

// The hit band in front of a car: reach, half width and the nearest point
// ahead, squared.
constexpr float kTrainReachSquared = 3700.0f * 3700.0f;
constexpr float kTrainSideSquared = 180.0f * 180.0f;
constexpr float kTrainAheadMin = 925.0f;
// The hero must stand within this band of heights around the car.
constexpr float kTrainBelow = 10.0f;
constexpr float kTrainAbove = 335.0f;
// A node chain whose nodes stand on top of each other would let one step
// pass them for ever.
constexpr int32_t kMaxNodesPerStep = 64;

// A vector too short to have a direction gives zero, which MoveCar takes as a sign to keep the old
// direction.
Vec3 flatUnit(const Vec3& v) {
    Vec3 flat(v.x, v.y, 0.0f);
    const float length = static_cast<float>(flat.getLength());
    return length > 1e-6f ? flat * (1.0f / length) : Vec3();
}

}  // namespace

CAmbientTrain::CAmbientTrain(int32_t typeId) : CGameObject(typeId) {}

CAmbientTrain::~CAmbientTrain() {
    // The traffic keeps heads by pointer: one destroyed with its level must
    // not stay in the list.
    if (CCityManager::HasInstance()) {
        CCityManager::GetInstance().RemoveTrain(this);
    }
}

void CAmbientTrain::Init() {
    CGameObject::Init();
    if (motion != nullptr) {
        motion->SetSpeedAndAcceleration(0, 0);
    }
    active = 0;
    SetVisible(false);
    SetFlags(kCollisionFlag, false);
    SetActiveState(1);
    carLength = kCarLength;
    waitMs = 0.0f;
    PlaySoundEvent("ev_sfx_amb_train_loop", std::string(), 1, std::string(), 6000.0f);
}

void CAmbientTrain::Activate() {
    CGameObject::Activate();
    // The record is used once and dropped, so a later activation keeps these values. Links that
    // find no fitting live object become -1, and a carLength of -1 leaves the length set in Init.
    if (train) {
        frontCarId = FindLiveObject(train->frontCarId) != nullptr ? train->frontCarId : -1;
        nextCarId = dynamic_cast<CAmbientTrain*>(FindLiveObject(train->nextCarId)) != nullptr
                        ? train->nextCarId
                        : -1;
        startNodeId = FindPathNode(train->startNodeId) != nullptr ? train->startNodeId : -1;
        restartDelay = static_cast<float>(train->restartDelay);
        baseSpeed = train->speed;
        if (train->carLength != -1.0f) {
            carLength = train->carLength;
        }
        train.reset();
    }
    if (IsHead()) {
        Restart();
        CCityManager::GetInstance().RegisterTrain(this);
    }
}

CGameObject* CAmbientTrain::FrontCar() const {
    // A car that names itself has no front car, which makes it a head.
    return frontCarId != id ? FindLiveObject(frontCarId) : nullptr;
}

CAmbientTrain* CAmbientTrain::NextCar() const {
    return nextCarId != id ? dynamic_cast<CAmbientTrain*>(FindLiveObject(nextCarId)) : nullptr;
}

std::vector<CAmbientTrain*> CAmbientTrain::Chain() {
    std::vector<CAmbientTrain*> cars;
    // Cars that name each other in a ring are taken once.
    std::unordered_set<CAmbientTrain*> seen;
    for (CAmbientTrain* car = this; car != nullptr && seen.insert(car).second;
         car = car->NextCar()) {
        cars.push_back(car);
    }
    return cars;
}

void CAmbientTrain::PlaceAt(const Vec3& point) {
    lastPosition = point;
    CGameObject::PlaceAt(point);
}

void CAmbientTrain::Restart(float newSpeed, float delay) {
    if (!IsHead()) {
        return;
    }
    active = 1;
    SetVisible(false);
    SetFlags(kCollisionFlag, false);
    waitMs = delay == -1.0f ? restartDelay : delay;
    speed = newSpeed == -1.0f ? baseSpeed : newSpeed;
    if (const CPathNode* start = FindPathNode(startNodeId)) {
        PlaceAt(start->position);
        if (const CPathNode* next = FindPathNode(start->successorId)) {
            direction = flatUnit(next->position - start->position);
            FaceDirection(direction, 0);
        }
    }
    std::vector<CAmbientTrain*> cars = Chain();
    // Front to back, since each car is placed from the position and heading of the one before it.
    for (size_t i = 1; i < cars.size(); ++i) {
        cars[i - 1]->follow(*cars[i], false);
    }
    for (CAmbientTrain* car : cars) {
        // Every car aims for the start node first: the cars laid out behind it get there later
        // than the head, so each passes the same nodes in its own time.
        car->SetCurrentNode(startNodeId);
    }
}

void CAmbientTrain::follow(CAmbientTrain& car, bool keepFlags) {
    if (!keepFlags) {
        car.active = active;
        car.SetVisible(IsVisible());
        car.SetFlags(kCollisionFlag, HasFlags(kCollisionFlag));
    }
    // Behind this car: its facing points the way the train runs.
    const Vec3 heading = GetPlanarHeading();
    // The gap is half of both lengths, as positions are car middles: 1850 and 1000 give 1425.
    car.PlaceAt(position - heading * ((carLength + car.carLength) * 0.5f));
    car.FaceDirection(heading, 0);
    car.direction = direction;
    car.speed = speed;
}

void CAmbientTrain::Show() {
    Restart();
    for (CAmbientTrain* car : Chain()) {
        car->active = 1;
        car->SetVisible(false);
        car->SetFlags(kCollisionFlag, false);
    }
}

void CAmbientTrain::Hide() {
    Restart();
    // Must come after Restart, which sets a head's active back to 1; with 0, Update returns at
    // once.
    for (CAmbientTrain* car : Chain()) {
        car->active = 0;
        car->SetVisible(false);
        car->SetFlags(kCollisionFlag, false);
    }
}

void CAmbientTrain::Update(int32_t dt) {
    if (active == 0) {
        return;
    }
    CGameObject::Update(dt);
    if (waitMs > 0.0f) {
        waitMs -= static_cast<float>(dt);
    }
    HitHero(dt);
    if (IsHead() && waitMs <= 0.0f) {
        std::vector<CAmbientTrain*> cars = Chain();
        for (CAmbientTrain* car : cars) {
            car->MoveCar(dt);
        }
        // Chain holds at least this car, so back() is valid. Cars past the last node run on unseen
        // until the last car has passed it too.
        if (cars.back()->linkedObjectId == -1) {
            Restart();
        }
    }
    ApplyMovement();
}

void CAmbientTrain::arrive(const CPathNode* successor) {
    if (successor == nullptr) {
        SetVisible(false);
        SetFlags(kCollisionFlag, false);
        SetCurrentNode(-1);
        return;
    }
    // Other nodes leave visibility and collision as they are, so a shown car stays shown until the
    // chain ends.
    if (successor->hasSection && successor->sectionFirst == 1) {
        active = 1;
        SetVisible(true);
        // Only exactly 1 turns the collision on.
        SetFlags(kCollisionFlag, successor->sectionValue == 1.0f);
    }
    SetCurrentNode(successor->id);
}

void CAmbientTrain::MoveCar(int32_t ms) {
    // speed is in units per second: 100 ms at 3000 give 300 units. A node 120 ahead uses up 120 of
    // them, and the other 180 go toward its successor. The height is left alone.
    float distance = static_cast<float>(ms) * 0.001f * speed;
    Vec3 at = position;
    for (int32_t passed = 0;; ++passed) {
        const CPathNode* target = FindPathNode(linkedObjectId);
        if (target == nullptr) {
            at += direction * distance;
            break;
        }
        const Vec3 to(target->position.x - at.x, target->position.y - at.y, 0.0f);
        const float left = static_cast<float>(to.getLength());
        if (left > distance || passed >= kMaxNodesPerStep) {
            if (left > 1e-6f) {
                at += to * (distance / left);
            }
            break;
        }
        at.x = target->position.x;
        at.y = target->position.y;
        distance -= left;
        arrive(FindPathNode(target->successorId));
    }
    if (const CPathNode* target = FindPathNode(linkedObjectId)) {
        const Vec3 toward = flatUnit(target->position - at);
        if (toward.getLengthSQ() > 0.0f) {
            direction = toward;
            SetOrientation(direction, Vec3(0.0f, 0.0f, 1.0f), 0);
        }
    }
    PlaceAt(at);
}

void CAmbientTrain::HitHero(int32_t ms) {
    // Cars behind a head that still waits hidden at the start hit nobody.
    const CAmbientTrain* head = this;
    std::unordered_set<const CAmbientTrain*> seen{this};
    // Climbs to the front of the train, whose waitMs holds for the cars behind it; seen ends the
    // climb when the links form a ring.
    while (auto* front = dynamic_cast<const CAmbientTrain*>(head->FrontCar())) {
        if (!seen.insert(front).second) {
            break;
        }
        head = front;
    }
    CGameObject* hero = Player();
    if (waitMs > 0.0f || head->waitMs > 0.0f || hero == nullptr || hero->combat == nullptr) {
        return;
    }
    if (hero->position.z < position.z - kTrainBelow ||
        hero->position.z > position.z + kTrainAbove) {
        return;
    }
    // A hero riding this car or one linked directly to it is not hit.
    const int32_t rides = hero->carrierId;
    if (rides != -1 && (rides == id || rides == nextCarId || rides == frontCarId)) {
        return;
    }
    const float hx = hero->position.x - position.x;
    const float hy = hero->position.y - position.y;
    const float lengthSquared = hx * hx + hy * hy;
    if (lengthSquared > kTrainReachSquared || lengthSquared <= 0.0f) {
        return;
    }
    const float length = std::sqrt(lengthSquared);
    // Cosine of the angle between the travel direction, a unit vector, and the way to the hero.
    // Rounding could lift it above 1 and make 1 - c * c negative, hence the cap; the negated test
    // below also turns away a NaN.
    const float c = std::min((hx * direction.x + hy * direction.y) / length, 1.0f);
    if (!(c >= 0.0f)) {
        return;
    }
    // The squared distance to the side: a hero 1000 ahead and 150 aside gives 22500, under the
    // limit of 32400, and is still in the band.
    if (lengthSquared * (1.0f - c * c) > kTrainSideSquared) {
        return;
    }
    const float aheadSquared = lengthSquared * c * c;
    // The band begins at half of kCarLength and is two steps deep, so at a steady frame time a car
    // does not step over a standing hero: 33 ms at 3000 make a step of 99 and a reach of 925 + 198
    // = 1123.
    const float reach = kTrainAheadMin + static_cast<float>(ms) * 0.002f * speed;
    if (aheadSquared < kTrainAheadMin * kTrainAheadMin || aheadSquared > reach * reach) {
        return;
    }
    HitRecord hit;
    hit.damage = 0;
    hit.hitKind = 11;
    hit.secondDamage = 0;
    hit.targetId = hero->id;
    hit.attackerId = id;
    // The three tuning values: the area the hit may reach, its opening and
    // how far it throws the hero.
    hit.areaRadius = 10000.0f;
    hit.areaAngle = 180.0f;
    hit.knockBack = 760.0f;
    hit.origin = position;
    // The hit points along the car's heading, not from the car toward the hero.
    hit.direction = GetPlanarHeading();
    hero->combat->ApplyHit(hit);
}
