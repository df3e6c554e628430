/*
 * Sets up road nodes and crossings from their records on first activation, and then runs each
 * crossing's lights and turn classes. Links arrive as ids and are resolved once, so an object that
 * is not active at that moment is left out. A crossing sorts its arms into a ring, and GetTurnKind
 * reads turn classes from the distance between two slots. Update drives Tick, which moves the two
 * axes through their phases and pushes them to the light objects. Vehicles register their step at
 * a crossing, and CanTurnAcross counts those steps to limit turns across.
 */
#include "road_network.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "city_manager.h"
#include "object_axes.h"
#include "object_manager.h"
#include "traffic_light.h"
#include "vertix/logger.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A live, active object of the level by id; null for ids of 0 or less.
CGameObject* activeObjectById(int32_t id) {
    if (id <= 0) {
        return nullptr;
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* object = manager != nullptr ? manager->GetObject(id) : nullptr;
    return object != nullptr && object->active != 0 ? object : nullptr;
}

// The integer part of a record width; widths no int holds count as 0.
int64_t wholeUnits(float value) {
    // Tested before the cast, because converting a NaN or an infinity to an integer is undefined.
    if (!std::isfinite(value) || std::fabs(value) >= 2e9f) {
        return 0;
    }
    return static_cast<int64_t>(value);
}

// The counter-clockwise angle from p to q in the ground plane, in [0, 2 pi).
double ccwAngle(const Vec3& p, const Vec3& q) {
    double a = std::atan2(static_cast<double>(p.x) * q.y - static_cast<double>(p.y) * q.x,
                          static_cast<double>(p.x) * q.x + static_cast<double>(p.y) * q.y);
    // atan2 gives angles from -pi to pi, so a quarter turn clockwise, -pi/2, becomes 3 pi/2.
    if (a < 0.0) {
        a += kTwoPi;
    }
    // A tiny negative angle plus 2 pi can round to 2 pi itself, which is outside the range.
    return a >= kTwoPi ? 0.0 : a;
}

Vec3 planarUnit(const Vec3& v) {
    // Height is dropped before normalising, so a slope does not shorten the direction in the
    // plane.
    Vec3 flat(v.x, v.y, 0.0f);
    NormaliseAxis(flat);
    return flat;
}

}  // namespace

// --- Road nodes ---

void CRoadNode::SetRecord(const RoadNodeRecord& newRecord) {
    // A second record is ignored while the first is still held.
    if (record == nullptr) {
        record = std::make_unique<RoadNodeRecord>(newRecord);
    }
}

void CRoadNode::Activate() {
    CGameObject::Activate();
    // Links are inserted, not replaced, so a second setup would list them twice.
    if (!setUpDone) {
        setUp();
    }
}

void CRoadNode::setUp() {
    ownId = id;
    ownPosition = position;
    const RoadNodeRecord values = record != nullptr ? *record : RoadNodeRecord();
    roadWidth = values.roadWidth;
    laneWidth = values.laneWidth;
    medianWidth = values.medianWidth;
    // A lane width under one unit, or a negative width, makes no lanes; a
    // count past kMaxLanes is a damaged record and makes none either.
    const int64_t lane = wholeUnits(values.laneWidth);
    // The lane width is a half-width, so a lane takes twice its whole part. A road of 18.9 with a
    // lane width of 3.5 gives 18 / 6 = 3 lanes.
    const int64_t lanes = lane > 0 ? wholeUnits(values.roadWidth) / (2 * lane) : 0;
    laneCount = lanes > 0 && lanes <= kMaxLanes ? static_cast<int32_t>(lanes) : 0;
    if (lanes > kMaxLanes) {
        vertix::logf(vertix::ELL_ERROR, "road node %d: %lld lanes refused", id,
                     static_cast<long long>(lanes));
    }
    fourthValue = -std::fabs(values.fourthValue);
    flagA = values.flagA;
    flagB = values.flagB;

    // Inserting at the front reverses the record's order: ids 5 and 8 end up as 8, 5. The graph
    // copies this order, and NextStraight takes the first fitting link.
    for (int32_t linkId : values.linkIds) {
        CGameObject* linked = activeObjectById(linkId);
        if (linked == nullptr) {
            continue;
        }
        if (auto* crossing = dynamic_cast<CRoadCrossing*>(linked)) {
            crossings.insert(crossings.begin(), crossing);
        } else if (auto* node = dynamic_cast<CRoadNode*>(linked)) {
            neighbours.insert(neighbours.begin(), node);
        }
    }
    associated = activeObjectById(values.associatedId);
    // Needs the neighbour list filled above.
    UpdateTwoWay();
    if (active != 0) {
        CCityManager::GetInstance().RegisterRoadNode(this);
    }
    OnSetUpDone();
    // From here on a neighbour's UpdateTwoWay finds this node's links in `neighbours` instead of
    // in the record.
    record.reset();
    setUpDone = true;
}

// One neighbour that links back is enough. A neighbour that is not set up yet has no resolved
// links, so its record is searched for this id; one already set up has dropped its record and is
// searched by pointer. A node with no road neighbours counts as two-way when it joins at least two
// crossings.
void CRoadNode::UpdateTwoWay() {
    twoWay = false;
    if (neighbours.empty()) {
        twoWay = crossings.size() >= 2;
        return;
    }
    for (const CRoadNode* neighbour : neighbours) {
        if (id > 0 && neighbour->record != nullptr &&
            std::find(neighbour->record->linkIds.begin(), neighbour->record->linkIds.end(), id) !=
                neighbour->record->linkIds.end()) {
            twoWay = true;
            return;
        }
        if (std::find(neighbour->neighbours.begin(), neighbour->neighbours.end(), this) !=
            neighbour->neighbours.end()) {
            twoWay = true;
            return;
        }
    }
}

void CRoadNode::BuildLanePoints(CRouteNode* node, const CRouteNode& from) {
    // Set ahead of the lane test, so a node without lanes still knows its vertex.
    graphNode = node;
    incomingPosition = from.position;
    const int32_t lanes = laneCount;
    if (lanes <= 0) {
        return;
    }
    // The left normal of the direction of travel into this node.
    Vec3 normal(-(ownPosition.y - from.position.y), ownPosition.x - from.position.x, 0.0f);
    NormaliseAxis(normal);
    // Each link gets lane entries of its own after those of earlier links.
    const size_t first = lanePoints.size();
    lanePoints.resize(first + static_cast<size_t>(lanes), Vec3());
    const float w = laneWidth;
    // Starts at the centre of the outermost left lane; the loop steps right by a full lane and
    // skips the median at the halfway lane. With 2 lanes, a half-width of 2 and a median of 2, the
    // offsets are 3 and 3 - (4 + 2) = -3.
    const Vec3 base =
        ownPosition + normal * ((static_cast<float>(lanes - 1)) * w + medianWidth / 2);
    const int32_t half = lanes / 2;
    for (int32_t i = 0; i < lanes; ++i) {
        float along = 2.0f * static_cast<float>(i) * w;
        if (i >= half) {
            along += medianWidth;
        }
        Vec3 point = base - normal * along;
        point.z = ownPosition.z;
        lanePoints[first + static_cast<size_t>(i)] = point;
    }
}

// --- Crossings ---

void CRoadCrossing::SetRecord(const CrossingRecord& newRecord) {
    if (record == nullptr) {
        record = std::make_unique<CrossingRecord>(newRecord);
        SetActiveState(1);
    }
}

CRoadCrossing::~CRoadCrossing() {
    // The manager keeps plain pointers to crossings, so a destroyed one has to leave its list, if
    // there is still a manager.
    if (CCityManager::HasInstance()) {
        CCityManager::GetInstance().ForgetJunction(this);
    }
}

void CRoadCrossing::Activate() {
    CGameObject::Activate();
    if (!setUpDone) {
        setUp();
    }
}

void CRoadCrossing::setUp() {
    ownId = id;
    ownPosition = position;
    graphWeight = 4.0f;
    const CrossingRecord values = record != nullptr ? *record : CrossingRecord();
    // Slots stay in place when an arm is missing, since the first two form axis A and the last two
    // axis B; `roads` holds just the arms found.
    CRoadNode* found[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        found[i] = dynamic_cast<CRoadNode*>(activeObjectById(values.ids[i]));
        if (found[i] != nullptr) {
            roads.insert(roads.begin(), found[i]);
        }
    }
    axisA = {found[0], found[1]};
    axisB = {found[2], found[3]};
    // Needs the crossing's own position and both axes set. It reads the arms' `position`, which
    // does not depend on their setup having run.
    OrderRing();
    for (size_t i = 0; i < 4; ++i) {
        const int32_t lightId = values.ids[4 + i];
        if (lightId > 0) {
            lightIds[i] = activeObjectById(lightId) != nullptr ? lightId : -1;
        }
    }
    // Multiplied in 64 bits and then clamped: 3,000,000 seconds would be 3,000,000,000 ms, more
    // than an int32_t holds.
    const int64_t cycle = int64_t{values.cycleSeconds} * 1000;
    cycleMs = static_cast<int32_t>(std::clamp<int64_t>(cycle, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()));
    yellowMs = kYellowMs;
    if (active != 0) {
        CCityManager::GetInstance().RegisterJunction(this);
    }
    Restart();
    record.reset();
    // Comes after the registration, which requires the crossing to be active; switching it off
    // earlier would keep it out of the road graph.
    if (!CCityManager::GetInstance().HasTrafficLights()) {
        SetActiveState(0);
    }
    setUpDone = true;
}

// Puts arms of the same axis two slots apart, so that slot distance tells the turn. With the
// crossing at the origin, axis A south and north and axis B east and west, the ring becomes south,
// east, north, west: from the south, east is class 1, north 2 and west 3.
void CRoadCrossing::OrderRing() {
    ring = {};
    CRoadNode* const order[4] = {axisA[0], axisA[1], axisB[0], axisB[1]};
    int32_t firstIndex = -1;
    for (int32_t i = 0; i < 4; ++i) {
        if (order[i] != nullptr) {
            firstIndex = i;
            break;
        }
    }
    if (firstIndex < 0) {
        return;
    }
    const bool onA = firstIndex < 2;
    const auto& own = onA ? axisA : axisB;
    const auto& other = onA ? axisB : axisA;
    ring[0] = order[firstIndex];
    ring[2] = own[0] == ring[0] ? own[1] : own[0];
    if (other[0] != nullptr) {
        ring[1] = other[0];
        ring[3] = other[1];
    } else if (other[1] != nullptr) {
        ring[1] = other[1];
    } else {
        // With a single axis there is no side arm to place. Past this point ring[1] is set, and
        // its position can be read.
        return;
    }
    // r1 must lie to the right of a vehicle arriving from r0: the
    // counter-clockwise angle from (crossing - r0) to (r1 - r0) past pi.
    const Vec3 p = planarUnit(ownPosition - ring[0]->position);
    const Vec3 q = planarUnit(ring[1]->position - ring[0]->position);
    const double a = ccwAngle(p, q);
    const double b = kTwoPi - a;
    // An angle of at most pi puts the arm on the left, so the side arms trade places. With three
    // arms this may move the gap from ring[3] to ring[1].
    if (a <= b) {
        std::swap(ring[1], ring[3]);
    }
}

void CRoadCrossing::showPhases() const {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (lightIds[i] == -1) {
            continue;
        }
        // Lights are looked up by id each time instead of being kept as pointers, so one that no
        // longer exists is just skipped.
        if (auto* light = dynamic_cast<CTrafficLight*>(manager->GetObject(lightIds[i]))) {
            light->SetState(i < 2 ? phaseA : phaseB);
        }
    }
}

void CRoadCrossing::ResetPhases() {
    phaseA = kGreen;
    phaseB = kRed;
    showPhases();
    timer = cycleMs;
    // `timer` runs to the next phase change and `countdown` to the yellow before it: with a cycle
    // of 10000 ms and a yellow of 2000 ms, yellow is due after 8000.
    countdown = cycleMs - yellowMs;
    paused = false;
    registry.clear();
}

void CRoadCrossing::Update(int32_t dt) {
    if (CCityManager::GetInstance().HasTrafficLights() && !paused) {
        Tick(dt);
    }
}

void CRoadCrossing::Tick(int32_t elapsedMs) {
    timer -= elapsedMs;
    countdown -= elapsedMs;
    // Checked before the countdown, because AdvancePhases refills both and so keeps the yellow
    // step from firing in the same tick under ordinary cycle lengths.
    if (timer <= 0) {
        AdvancePhases();
    }
    if (countdown < 0) {
        // Set to the time left in the phase, so it cannot drop below zero again before the timer
        // runs out.
        countdown = timer;
        if (phaseA == kGreen) {
            phaseA = kYellow;
            showPhases();
        } else if (phaseB == kGreen) {
            phaseB = kYellow;
            showPhases();
        }
    }
}

void CRoadCrossing::AdvancePhases() {
    phaseA = (phaseA + 1) % 3;
    phaseB = (phaseB + 1) % 3;
    showPhases();
    // Restarts in full: if a tick took the timer to -30, those 30 ms are not carried over.
    timer = cycleMs;
    countdown = cycleMs - yellowMs;
}

// Counts slots from entry to exit around the ring, empty ones included: entry 3 and exit 0 give
// class 1, since (3 + 1) % 4 is 0. An arm not in the ring, or an exit equal to the entry, gives
// -1, but exitCount is written even then.
int32_t CRoadCrossing::GetTurnKind(const CRoadNode* entry, const CRoadNode* exit,
                                   int32_t& exitCount) const {
    int32_t present = 0;
    int32_t be = -1;
    int32_t bx = -1;
    for (int32_t i = 0; i < 4; ++i) {
        if (ring[static_cast<size_t>(i)] == nullptr) {
            continue;
        }
        ++present;
        if (ring[static_cast<size_t>(i)] == entry) {
            be = i;
        }
        if (ring[static_cast<size_t>(i)] == exit && exit != entry) {
            bx = i;
        }
    }
    exitCount = present > 0 ? present - 1 : 0;
    if (be == -1 || bx == -1) {
        return -1;
    }
    // With two arms there is just one way on, so even a bend between neighbouring slots counts as
    // straight.
    if (present <= 2) {
        return 2;
    }
    for (int32_t kind = 1; kind <= 3; ++kind) {
        if (bx == (be + kind) % 4) {
            return kind;
        }
    }
    return -1;
}

void CRoadCrossing::RegisterVehicle(CGameObject* vehicle, const RouteStep* step) {
    if (vehicle == nullptr || step == nullptr) {
        return;
    }
    // Drops the vehicle's earlier entry, so it has one step here and CanTurnAcross does not count
    // it twice.
    UnregisterVehicle(vehicle);
    registry.push_back(Registration{vehicle, *step});
}

void CRoadCrossing::UnregisterVehicle(const CGameObject* vehicle) {
    registry.erase(
        std::remove_if(registry.begin(), registry.end(),
                       [vehicle](const Registration& r) { return r.vehicle == vehicle; }),
        registry.end());
}

// Only steps bound to this crossing's graph node count. A vehicle that asks while already
// registered for a turn across is counted itself.
bool CRoadCrossing::CanTurnAcross() const {
    int32_t count = 0;
    for (const Registration& entry : registry) {
        if (entry.vehicle != nullptr && entry.step.junctionLink == graphNode &&
            entry.step.kind == RouteStep::kTurnAcross) {
            ++count;
        }
    }
    return count < kTurnAcrossLimit;
}
