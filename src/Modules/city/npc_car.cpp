/*
 * Moves a car along a list of points by counting whole units covered on the current segment and
 * placing the car there, with no physics in between. The points come from a waypoint chain
 * (StartRoute, RebuildPath) or from another car's path (FollowLeader); setting them restarts
 * progress at the first segment. Update then runs each frame: it settles the speed from ramps, the
 * hero's distance and docking, drives the path, holds back a second car and matches the sounds.
 * Cars refer to each other and to waypoints by id and look them up at each use, so an object that
 * is gone is simply not found.
 */
#include "npc_car.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "object_roles.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"
#include "object_services.h"
#include "path_node.h"
#include "vertix/logger.h"

namespace {

constexpr const char* kStolenEngineEvent = "ev_sfx_npc_car_stolen_aggro";
constexpr const char* kPoliceEngineEvent = "ev_sfx_npc_car_cop_aggro";
constexpr const char* kPoliceSirenEvent = "ev_sfx_npc_police_siren_1";
constexpr float kSoundDistance = 10000.0f;
// A police car stops this far short of its last point, without arriving.
constexpr float kPoliceStopDistance = 2400.0f;
// Any other car that no text set up stops below this distance from it.
constexpr float kArrivalDistance = 1001.0f;
constexpr int32_t kRollLifeMs = 2500;

// The unit vector along `v`; zero for a vector of zero length.
Vec3 UnitOrZero(const Vec3& v) {
    // Zero and non-finite lengths give the zero vector instead of a division that would spread NaN
    // into positions and headings.
    const float length = v.getLength();
    return length > 0.0f && std::isfinite(length) ? v / length : Vec3();
}

// The "|" fields of a text as whole numbers; false when a field is not one.
bool SplitIds(const std::string& text, std::vector<int32_t>& out) {
    out.clear();
    size_t start = 0;
    while (true) {
        const size_t end = text.find('|', start);
        const std::string field =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        char* stop = nullptr;
        const long value = std::strtol(field.c_str(), &stop, 10);
        // An empty field fails, so "7|12" gives 7 and 12 but "7|" and "" are refused. Success
        // therefore leaves at least one number in `out`, which SetupFromText relies on when it
        // reads parts[0].
        if (field.empty() || stop == field.c_str() || *stop != '\0' ||
            value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max()) {
            return false;
        }
        out.push_back(static_cast<int32_t>(value));
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

// Whether the hero hangs on a dock point that belongs to this car.
bool HeroDocksOn(int32_t carId) {
    // With no player the cast gives null as well, so one test covers both cases.
    const auto* hero = dynamic_cast<const IPerchingHero*>(CGameObject::Player());
    if (hero == nullptr) {
        return false;
    }
    int32_t owner = -1;
    return hero->GetPerchDock(&owner) != -1 && owner == carId;
}

}  // namespace

// The static_cast is valid only because IsNpcCar is asked first. Null for an id that is not live
// or is another kind of object, so callers must test the result.
CNpcCar* FindNpcCar(int32_t id) {
    CGameObject* object = FindLiveObject(id);
    return object != nullptr && object->IsNpcCar() ? static_cast<CNpcCar*>(object) : nullptr;
}

CNpcCar::CNpcCar(int32_t typeId) : CVehicle(typeId) {}

CNpcCar::~CNpcCar() {
    // The sounds are stopped by the names stored in Init, so those names must stay unchanged while
    // the car lives.
    StopSound(engineEvent);
    StopSound(sirenEvent);
}

// Converting an out-of-range float to int is undefined behaviour, so large values are clamped
// first. The comparison is made in double because float cannot hold 2147483647 exactly. NaN and
// both infinities give 0, not a limit: 12.9 gives 12, -12.9 gives -12, 3e9 gives 2147483647.
int32_t CNpcCar::WholeNumber(float value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double whole = std::trunc(static_cast<double>(value));
    if (whole >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (whole <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(whole);
}

// Keeps speeds whole while still stored as float; a non-finite speed becomes a standstill.
float CNpcCar::TruncateSpeed(float value) {
    return std::isfinite(value) ? std::trunc(value) : 0.0f;
}

void CNpcCar::Init() {
    direction = Vec3(0.0f, -1.0f, 0.0f);
    CVehicle::Init();
    if (motion != nullptr) {
        motion->SetSpeedAndAcceleration(0, 0);
    }
    const bool police = typeId == kPoliceType;
    engineEvent = police ? kPoliceEngineEvent : kStolenEngineEvent;
    sirenEvent = police ? kPoliceSirenEvent : "";
    // Both sounds start here whatever the speed; the first UpdateSounds that finds a player stops
    // them again if the car stands still.
    PlaySoundEvent(sirenEvent, "", 1, "", kSoundDistance);
    PlaySoundEvent(engineEvent, "", 1, "", kSoundDistance);
}

void CNpcCar::ApplyModelRecord(const ModelRecord& record) {
    // The model is the class's own: an NPC car takes no row of the vehicle
    // table.
    CGameObject::ApplyModelRecord(record);
}

// The target is stored even if its object is not live yet; only the heading then stays as it was.
// The heading is taken from the car's position at this moment, so the position has to be set
// first.
void CNpcCar::ApplyTargetRecord(int32_t objectId) {
    target = objectId;
    if (objectId == -1) {
        return;
    }
    if (const CGameObject* object = FindLiveObject(objectId)) {
        direction = UnitOrZero(object->position - position);
    }
}

int32_t CNpcCar::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                   const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 400:
            return WholeSpeed();
        case 399:
            // Stays 0 for a police car that halted short of its last point, as that stop does not
            // mark an arrival.
            return arrived ? 1 : 0;
        default:
            return CVehicle::EvaluateCondition(state, conditionId, arguments);
    }
}

void CNpcCar::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                            int32_t param3, const std::string& text) {
    switch (actionId) {
        case 454:
            mode = param1;
            return;
        case 455:
            farSpeed = param1;
            return;
        case 456:
            heroSpeedsOn = true;
            return;
        case 457:
            // Distances between these two limits leave the speed alone; see Update.
            nearSpeed = param1;
            nearDistance = param2;
            farDistance = param3;
            return;
        case 458:
            dockSpeed = param1;
            return;
        case 544:
            // The action gives milliseconds, the stop takes seconds: 1500 becomes 1.5.
            StartTimedStop(static_cast<float>(param1) * 0.001f);
            return;
        default:
            CVehicle::ExecuteAction(state, actionId, param1, param2, param3, text);
            return;
    }
}

// --- Set-up ---

void CNpcCar::SetPath(std::vector<Vec3> points) {
    path = std::move(points);
    // Segment and distance refer to the old points, so both start again with the new ones.
    segment = 0;
    segmentDistance = 0;
}

// The number of fields picks the set-up. "12|7|600" makes car 12 follow car 7 with a gap of 600;
// "12|40|55|800" sends car 12 along the chain from waypoint 40, with 55 as its last waypoint, at
// speed 800. Any other count only marks the car scripted, shows it and activates it.
CNpcCar* CNpcCar::SetupFromText(const std::string& text) {
    std::vector<int32_t> parts;
    if (!SplitIds(text, parts)) {
        // Mission texts are written by hand: say why the car stays hidden.
        vertix::logf(vertix::ELL_WARNING, "NPC car set-up \"%s\" is not numbers split by \"|\"",
                     text.c_str());
        return nullptr;
    }
    CNpcCar* car = FindNpcCar(parts[0]);
    if (car == nullptr) {
        return nullptr;
    }
    // A scripted car skips the kArrivalDistance stop in DriveAlongPath and runs to the end of its
    // path, unless it is a police car.
    car->scripted = true;
    if (parts.size() == 3) {
        car->FollowLeader(parts[1], parts[2]);
    } else if (parts.size() == 4) {
        car->target = parts[1];
        car->lastWaypoint = parts[2];
        car->speed = static_cast<float>(parts[3]);
        car->RebuildPath();
        // Clears a loop left by an earlier StartRoute, which would send the car round again
        // instead of letting it stop.
        car->loop = false;
    }
    car->SetVisible(true);
    car->active = 1;
    car->PlayWheelAnimation(false);
    return car;
}

void CNpcCar::SetupFromTextUnlessSkipped(int32_t* slot, const std::string& text, bool skip) {
    if (skip) {
        return;
    }
    CNpcCar* car = SetupFromText(text);
    // The slot keeps its former value when the set-up finds no car.
    if (slot != nullptr && car != nullptr) {
        *slot = car->id;
    }
}

// The pointer itself is kept, so the slot must outlive the registration, which ClearIdSlot or
// another call here ends.
void CNpcCar::RegisterIdSlot(int32_t* slot) {
    sIdSlot = slot;
    if (slot != nullptr) {
        *slot = -1;
    }
}

void CNpcCar::ClearIdSlot() {
    sIdSlot = nullptr;
}

void CNpcCar::RebuildPath() {
    // Beginning at the car's own position makes it drive from where it stands. If the target is
    // not live this is the only point, and Update does not drive a path of fewer than two.
    std::vector<Vec3> points{position};
    if (const CGameObject* first = FindLiveObject(target)) {
        CollectWaypointChain(*first, points, lastWaypoint);
    }
    SetPath(std::move(points));
}

void CNpcCar::StartRoute() {
    routeKind = 0;
    lastWaypoint = -1;
    arrived = false;
    scripted = true;
    speed = TruncateSpeed(static_cast<float>(drivingSpeed));
    acceleration = 0.0f;
    const CGameObject* first = FindLiveObject(target);
    if (first == nullptr) {
        ClearPath();
        speed = 0.0f;
        return;
    }
    std::vector<Vec3> nodes;
    CollectWaypointChain(*first, nodes, -1);
    // The chain stops at the first node met again; when its last node leads
    // back to the first, the route is a loop, driven from its first node
    // round and round. A chain that runs back into its middle ends there.
    const CGameObject* last = FindLiveObject(LastChainId(*first));
    const CGameObject* back = last != nullptr ? FindLiveObject(last->GetNextPathNodeId()) : nullptr;
    // Two nodes are required because a single node leading to itself would make a loop of no
    // length; such a car just drives to the node.
    loop = back == first && nodes.size() >= 2;
    std::vector<Vec3> points;
    if (loop) {
        points = std::move(nodes);
        // Repeating the first node gives the closing stretch: nodes A, B, C become A, B, C, A. The
        // car's own position is not in a loop, so its first driven frame puts it on the stretch
        // from A.
        points.push_back(back->position);
    } else {
        points.push_back(position);
        points.insert(points.end(), nodes.begin(), nodes.end());
    }
    SetPath(std::move(points));
    PlayWheelAnimation(false);
}

void CNpcCar::HoldSecondVehicle() {
    CNpcCar* second = secondVehicle != id ? FindNpcCar(secondVehicle) : nullptr;
    if (second == nullptr || second->Path().size() < 2 || second->arrived) {
        return;
    }
    // The follower waits while it is nearer the leader than the follow
    // value, so that the two never drive into each other on one route.
    const bool near = second->position.getDistanceFrom(position) <
                      static_cast<float>(secondVehicleValue);
    // Rewritten on every frame of this car, so it overrides other speeds given to the second one.
    // With a value of 1500, a distance of 1499 halts it and 1500 lets it drive.
    second->speed = near ? 0.0f : TruncateSpeed(static_cast<float>(second->drivingSpeed));
}

// Remembers visited ids so that a circular chain ends the walk. A, B, C leading back to B gives C;
// since C leads to B and not to A, StartRoute does not treat that chain as a loop.
int32_t CNpcCar::LastChainId(const CGameObject& first) {
    std::vector<int32_t> seen;
    const CGameObject* node = &first;
    int32_t last = first.id;
    while (node != nullptr && std::find(seen.begin(), seen.end(), node->id) == seen.end()) {
        seen.push_back(node->id);
        last = node->id;
        node = FindLiveObject(node->GetNextPathNodeId());
    }
    return last;
}

void CNpcCar::FollowLeader(int32_t leaderId, int32_t gap) {
    leader = leaderId;
    followGap = gap;
    const CNpcCar* lead = FindNpcCar(leaderId);
    if (lead == nullptr || lead == this) {
        return;
    }
    // Speed, target and path are copied once, so the leader must be set up before its follower;
    // later changes to the leader's route do not reach this car.
    speed = static_cast<float>(lead->WholeSpeed());
    target = lead->target;
    lastWaypoint = lead->lastWaypoint;
    std::vector<Vec3> points{position};
    BuildFollowPath(*lead, gap, points);
    SetPath(std::move(points));
    loop = false;
}

// Appends the leader's points with the end pulled back by the gap. For points at 0, 1000 and 3000
// on a line and a gap of 500, the follower gets 0, 1000 and 2500; with a gap of 2000 it gets 0 and
// 1000.
void CNpcCar::BuildFollowPath(const CNpcCar& lead, int32_t gap, std::vector<Vec3>& out) {
    const std::vector<Vec3>& p = lead.path;
    if (p.size() < 2) {
        return;
    }
    const size_t m = p.size() - 1;
    out.insert(out.end(), p.begin(), p.begin() + static_cast<std::ptrdiff_t>(m));
    const Vec3 last = p[m] - p[m - 1];
    // A gap as long as the last stretch or longer leaves the follower at
    // the leader's last point but one.
    if (static_cast<float>(gap) < last.getLength()) {
        out.push_back(p[m] - UnitOrZero(last) * static_cast<float>(gap));
    }
}

// --- Speed ---

void CNpcCar::StartTimedStop(float seconds) {
    // Written as a negated comparison so that NaN is caught too.
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) {
        // No time to brake in: rather than dividing by it, the car is
        // halted, and its next update ends the stop as any braking does
        // (its leader halting with it).
        speed = 0.0f;
        acceleration = -1.0f;
        return;
    }
    // Constant braking: speed 800 over 2 seconds gives -400. DriveAlongPath applies it each frame
    // and ends it once the speed reaches zero.
    acceleration = -speed / seconds;
    if (!std::isfinite(acceleration)) {
        speed = 0.0f;
        acceleration = -1.0f;
    }
}

void CNpcCar::StartCatchUp(int32_t speedToMatch, int32_t durationMs, const CNpcCar& other,
                           int32_t gap) {
    // Also keeps the division by t * t below away from zero.
    if (durationMs <= 0) {
        return;
    }
    Vec3 u;
    if (const CGameObject* goal = FindLiveObject(target)) {
        u = UnitOrZero(goal->position - position);
    }
    // Only the separation along the line to the target counts, not a sideways offset. Without a
    // live target the direction is zero and so is this distance.
    const auto d = static_cast<float>(WholeNumber((position - other.position).dotProduct(u)));
    const float t = static_cast<float>(durationMs) * 0.001f;
    const auto closing = static_cast<float>(other.WholeSpeed() - WholeSpeed());
    // Solves distance = closing * t + a * t * t / 2 for a. With the cars 1000 apart, a gap of 200,
    // the other at 500, this one at 400 and 2 seconds: 2 * (800 + 100 * 2) / 4 = 500.
    acceleration = 2.0f * (std::fabs(d) - static_cast<float>(gap) + closing * t) / (t * t);
    if (!std::isfinite(acceleration)) {
        acceleration = 0.0f;
    }
    speedAfterRamp = speedToMatch;
    rampDuration = durationMs;
    // A plan that needs no change leaves a running ramp running.
    if (acceleration != 0.0f) {
        rampActive = true;
    }
    if (combat != nullptr) {
        combat->SetGraphFlag(true);
    }
}

void CNpcCar::UpdateSpeedRamp(int32_t ms) {
    speed = TruncateSpeed(speed + acceleration * 0.001f * static_cast<float>(ms));
    rampElapsed += ms;
    if (rampElapsed > rampDuration) {
        rampActive = false;
        // The planned speed is set outright, so rounding during the ramp does not carry over. The
        // acceleration is cleared too, or DriveAlongPath would go on applying it.
        speed = static_cast<float>(speedAfterRamp);
        rampElapsed = 0;
        acceleration = 0.0f;
        if (combat != nullptr) {
            combat->SetGraphFlag(false);
        }
    }
}

// --- The frame ---

void CNpcCar::Update(int32_t ms) {
    lastFrameMs = ms;
    if (rampActive) {
        UpdateSpeedRamp(ms);
    }
    const CGameObject* hero = Player();
    if (heroSpeedsOn && hero != nullptr) {
        const int32_t r = WholeNumber(GetDistanceTo(*hero));
        // With limits of 1000 and 3000, a hero at 900 gives nearSpeed, at 3100 farSpeed, and at
        // 2000 the car keeps its present speed. This comes after the ramp and so overrides it.
        if (r < nearDistance) {
            speed = static_cast<float>(nearSpeed);
        } else if (r > farDistance) {
            speed = static_cast<float>(farSpeed);
        }
    }
    // A dockSpeed of 0 turns this off. The docked flag makes the change happen once, on the first
    // frame the hero hangs on, rather than on every frame.
    if (!docked && dockSpeed != 0 && HeroDocksOn(id)) {
        speed = static_cast<float>(dockSpeed);
        docked = true;
    }
    UpdateWheelAnimation();
    if (path.size() >= 2 && HasFlags(object_flags::kVisible) && active != 0 && !stateDriven) {
        DriveAlongPath(ms);
    }
    // Cleared every frame, so whatever moves the car in place of its path must set the flag again
    // before each update.
    stateDriven = false;
    if (secondVehicle != -1) {
        HoldSecondVehicle();
    }
    // Calls CGameObject's update directly, so anything CVehicle might add to it is bypassed.
    CGameObject::Update(ms);
    UpdateSounds();
}

void CNpcCar::StopOnPath(bool markArrived) {
    speed = 0.0f;
    if (markArrived) {
        arrived = true;
    }
    PlayWheelAnimation(true);
    // Emptying the path is what keeps Update from driving on. Callers must return at once, as
    // their point count and indices no longer fit.
    ClearPath();
}

void CNpcCar::DriveAlongPath(int32_t ms) {
    const float dt = static_cast<float>(ms);
    if (acceleration != 0.0f) {
        if (speed <= 0.0f) {
            speed = 0.0f;
            acceleration = 0.0f;
            // When braking ends, the car that this one follows is halted as well; the test keeps a
            // car that names itself as leader out of the lookup.
            if (leader != id) {
                if (CNpcCar* lead = FindNpcCar(leader)) {
                    lead->speed = 0.0f;
                }
            }
        } else {
            // Truncation makes braking slightly stronger: 800 at -400 for 16 ms is 793.6, stored
            // as 793.
            speed = TruncateSpeed(speed + acceleration * dt * 0.001f);
        }
    }
    const size_t n = path.size();
    if (static_cast<size_t>(segment) + 1 < n) {
        // Whole units only: 100 covered at speed 600 for 16 ms gives 109.6, kept as 109.
        segmentDistance = WholeNumber(static_cast<float>(segmentDistance) + speed * 0.001f * dt);
        const float length =
            (path[static_cast<size_t>(segment) + 1] - path[static_cast<size_t>(segment)])
                .getLength();
        // At most one segment is finished per frame, and the distance beyond its end is dropped
        // rather than carried into the next one.
        if (static_cast<float>(segmentDistance) >= length) {
            ++segment;
            segmentDistance = 0;
        }
    }
    // Measured from the position of the previous frame, since the car is moved further down.
    const int32_t e = WholeNumber(position.getDistanceFrom(path[n - 1]));
    if (typeId == kPoliceType) {
        if (static_cast<float>(e) <= kPoliceStopDistance && !loop) {
            StopOnPath(false);
            return;
        }
    } else if (static_cast<float>(e) < kArrivalDistance && !loop && !scripted) {
        StopOnPath(true);
        return;
    }
    // With three points there are two segments, 0 and 1, so reaching 2 means the path is done.
    // This must come before the lookup of segment + 1 below, which would otherwise read past the
    // end.
    if (segment < 0 || static_cast<size_t>(segment) >= n - 1) {
        if (!loop) {
            StopOnPath(true);
            return;
        }
        segment = 0;
        segmentDistance = 0;
    }
    const Vec3& from = path[static_cast<size_t>(segment)];
    const Vec3 d = UnitOrZero(path[static_cast<size_t>(segment) + 1] - from);
    // Computed afresh from the segment's start, so errors do not add up and a position set from
    // elsewhere is overwritten. A segment of no length gives a zero direction and leaves the car
    // on its start point.
    SetPosition(from + d * static_cast<float>(segmentDistance));
    if (orientAlongPath) {
        // The height difference is left out of the heading, so the car stays level on slopes.
        SetOrientation(Vec3(d.x, d.y, 0.0f), Vec3(0.0f, 0.0f, 1.0f), 200);
    }
    ApplyMovement();
}

void CNpcCar::UpdateWheelAnimation() {
    const bool rolling = GetCurrentAnimationName() == "wheel_rote";
    if (rolling) {
        SetWheelSpinSpeed(2000.0f);
    }
    // The current animation's name serves as the state, so the animation is switched only on a
    // change between rolling and standing, not restarted every frame.
    if (!rolling && speed > 0.1f) {
        PlayWheelAnimation(false);
    } else if (rolling && speed < 0.1f) {
        PlayWheelAnimation(true);
    }
}

void CNpcCar::UpdateSounds() {
    if (Player() == nullptr) {
        return;
    }
    // The negated test also silences a car whose speed is NaN.
    if (!(speed >= 0.001f)) {
        StopSound(engineEvent);
        StopSound(sirenEvent);
        return;
    }
    PlaySoundEvent(sirenEvent, "", 1, "", kSoundDistance);
    PlaySoundEvent(engineEvent, "", 1, "", kSoundDistance);
    // Exactly 500 still counts as "idle".
    const char* state = speed > 500.0f ? "ride" : "idle";
    SetSoundState(engineEvent, state);
    SetSoundState(sirenEvent, state);
}

// --- Hits ---

void CNpcCar::OnHurt() {
    // Only modes 1 and 2 make a hit blow the car up.
    if (explosionMode != 1 && explosionMode != 2) {
        return;
    }
    Explode();
}

void CNpcCar::Explode() {
    if (combat != nullptr) {
        combat->combatValue = 0;
    }
    AttachEffect("car_explosive", false, "", false, Vec3());
    if (IGameCamera* camera = Services().gameCamera) {
        camera->Shake(1000, -1, -1, false);
    }
    // Mode 1 ends here with a sleep time of 0: no roll, smoke or explosion sound.
    if (explosionMode == 1) {
        SetSleepTime(0);
        return;
    }
    // A further hit during the roll repeats the blast effect and the shake but does not restart
    // the animation or its sleep time.
    if (GetCurrentAnimationName() == "roll") {
        return;
    }
    PlayAnimation("roll", true, true, 0);
    SetSleepTime(kRollLifeMs);
    AttachEffect("car_explosive_smoke", true, "car_body", true, Vec3());
    if (IObjectSoundManager* sound = Services().sound) {
        sound->PlaySound("ev_sfx_explosion_car", position, "", 1, 1);
    }
    speed = 0.0f;
}
