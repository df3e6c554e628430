/*
 * Drives scripted objects for graph nodes: gunmen retreating, following a path or flanking,
 * passengers leaving a car, objects moving to, facing, chasing or circling another, and the hero
 * turned to a speaker. States are made from a node through the makers registered here. Enter
 * prepares the object, Update steers it by its motion component or by direct moves, and Exit of a
 * moving state mostly stops or settles it. The gunman states share one set of hooks, which must be
 * installed first because without them they find no points and do not steer. Flat direction and
 * wall-slide helpers serve several states.
 */
#include "quest_states.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "camera_service.h"
#include "graph_node_records.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"
#include "object_services.h"
#include "quest.h"
#include "quest_manager.h"
#include "scripted_state.h"

namespace {

const CGraphNodeCommon* Body(const CGraphNodeData* node) {
    // Null for a null node and for a node of another kind, so callers need a default of their own.
    return dynamic_cast<const CGraphNodeCommon*>(node);
}

// Index 1 and 2 select the first two parameters, and any other index reads the third. A node
// without the common body gives 0, which the constructors below then take as speed, id or
// reference.
int32_t NumericParam(const CGraphNodeData* node, int32_t index) {
    const CGraphNodeCommon* body = Body(node);
    if (body == nullptr) {
        return 0;
    }
    return index == 1 ? body->actionParam1 : index == 2 ? body->actionParam2 : body->actionParam3;
}

CGameObject* HostObject(IScriptHost& host) {
    return CGameObject::FromHost(&host);
}

void SetMotionSpeed(CGameObject& object, float speed) {
    if (object.motion != nullptr) {
        object.motion->SetSpeed(speed);
    }
}

// Turns the object to the direction at once, upright.
void TurnAtOnce(CGameObject& object, const Vec3& direction) {
    object.SetOrientation(direction, Vec3(0, 0, 1), 0);
}

// One instance per state class gives a plain function to register. The move and fly states read
// their values from the node again during Update, so the node must outlive the state.
template <class State>
std::unique_ptr<CGraphState> Make(const CGraphNodeData& node) {
    return std::make_unique<State>(&node);
}

}  // namespace

namespace quest_states {

// Appends to `ids` without clearing it and stops at the first part that parses as 0, so "12,7,0,9"
// adds 12 and 7. Empty or non-numeric parts also parse as 0: "5,,8" adds only 5.
void ParsePassengerIds(const std::string& text, std::vector<int32_t>& ids) {
    size_t start = 0;
    // Start may equal the size: "5," leaves start at 2 with size 2, where substr still yields an
    // empty part that ends the loop as 0.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // strtoll, then the cut to 32 bits: atoi's result without its
        // undefined overflow.
        const auto id = static_cast<int32_t>(std::strtoll(part.c_str(), nullptr, 10));
        if (id == 0) {
            break;
        }
        ids.push_back(id);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
}

// Gives length 1 or exactly zero: (3, 4, 9) becomes (0.6, 0.8, 0), and a purely vertical vector
// becomes zero. Callers test the length before using it as a direction.
Vec3 Planar(const Vec3& v) {
    Vec3 flat(v.x, v.y, 0.0f);
    if (flat.getLengthSQ() > 0.0f) {
        flat.normalize();
    }
    return flat;
}

// Changes the heading only when it points into the touched wall. With normal (1, 0, 0), heading
// (-0.6, 0.8, 0) has product -0.6 and becomes about (0.45, 0.89, 0). Running straight at the wall
// sums to zero and still returns true, and the callers then stop the object.
bool SlideAlongWall(const CGameObject& host, Vec3& heading) {
    if (host.motion == nullptr || !host.motion->side.hit) {
        return false;
    }
    const Vec3 normal = host.motion->side.normal;
    if (normal.dotProduct(heading) >= 0.0f) {
        return false;
    }
    heading = Planar(normal + heading);
    return true;
}

}  // namespace quest_states

// Only files the makers under their numbers. No state exists until a maker is called with a node.
void RegisterQuestStates() {
    SetObjectStateMaker(2, Make<CStateNpcWait>);
    SetObjectStateMaker(3, Make<CStateNpcScripted>);
    SetObjectStateMaker(4, Make<CStateEnemyRetreat>);
    SetObjectStateMaker(5, Make<CStateEnemyFollowPath>);
    SetObjectStateMaker(6, Make<CStateEnemyFlank>);
    SetObjectStateMaker(7, Make<CStateMoveToObject>);
    SetObjectStateMaker(8, Make<CStateNpcComeOutOfCar>);
    SetObjectStateMaker(62, Make<CStateFaceObject>);
    SetObjectStateMaker(63, Make<CStateChaseTarget>);
    SetObjectStateMaker(64, Make<CStateRunForward>);
    SetObjectStateMaker(65, Make<CStateFocusOnHost>);
    SetObjectStateMaker(66, Make<CStateFlyFollow>);
}

// --- The gunman's states ---

namespace {

// One set for all gunmen; the object is passed on each call. A hook may be unset, so test it
// before calling.
GunmanHooks gGunman;
// Shared by all flanking states: the latest wall contact of one sets the step that every turn in
// progress uses.
float gFlankStepDegrees = 0.0f;

// Leaves `normal` untouched when there is no contact, so read it only after true.
bool Contact(const CGameObject& host, Vec3& normal) {
    if (host.motion == nullptr || !host.motion->side.hit) {
        return false;
    }
    normal = host.motion->side.normal;
    return true;
}

void Drive(CGameObject& host, float speed, const Vec3& direction) {
    if (host.motion != nullptr) {
        host.motion->SetSpeed(speed);
        host.motion->SetDirection(direction);
    }
}

// Height is ignored, so an object straight above or below a point counts as having reached it.
float PlanarGap(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

// Replaces the whole set: a hook left unset in `hooks` is switched off, not kept from before.
void SetGunmanHooks(const GunmanHooks& hooks) {
    gGunman = hooks;
}

CStateEnemyRetreat::CStateEnemyRetreat(const CGraphNodeData* node)
    : CObjectState(node), speed(static_cast<float>(NumericParam(node, 1))) {}

void CStateEnemyRetreat::Enter(IScriptHost& host, bool /*isNew*/) {
    // A full timer means no blend is in progress, so the first update heads straight for the point
    // unless a wall is touched.
    blendTimer = kBlendMs;
    if (CGameObject* self = HostObject(host)) {
        SetMotionSpeed(*self, speed);
    }
}

void CStateEnemyRetreat::Update(int32_t dt, IScriptHost& host) {
    CGameObject* self = HostObject(host);
    Vec3 point;
    // Without a retreat point the object keeps the speed and direction it already has.
    if (self == nullptr || gGunman.retreatPoint == nullptr || !gGunman.retreatPoint(*self, point)) {
        return;
    }
    Vec3 dir = quest_states::Planar(point - self->position);
    Vec3 normal;
    if (Contact(*self, normal)) {
        // Each update in contact restarts the blend from the direction that leads off the wall, so
        // while touching it the object moves purely along that direction.
        blendFrom = quest_states::Planar(normal + dir);
        blendTimer = 0.0f;
    } else {
        blendTimer += static_cast<float>(dt);
    }
    if (blendTimer < kBlendMs) {
        // Eases from the wall direction back to the direct one: after a quarter of kBlendMs, u is
        // 0.25 and the result is three quarters blendFrom. This keeps the object from turning
        // straight back into the wall it has just left.
        const float u = blendTimer / kBlendMs;
        dir = Vec3(blendFrom.x + u * (dir.x - blendFrom.x), blendFrom.y + u * (dir.y - blendFrom.y),
                   blendFrom.z * (1.0f - u));
    }
    TurnAtOnce(*self, dir);
    if (PlanarGap(self->position, point) > kArrived) {
        Drive(*self, speed, dir);
    } else {
        SetMotionSpeed(*self, 0.0f);
        // Nothing records the arrival, so the mode is set again on each update that finds the
        // object within kArrived.
        if (gGunman.setBehaviourMode != nullptr) {
            gGunman.setBehaviourMode(*self, 0);
        }
    }
}

void CStateEnemyRetreat::Exit(IScriptHost& host, bool /*clearTimes*/) {
    if (CGameObject* self = HostObject(host)) {
        SetMotionSpeed(*self, 0.0f);
    }
}

CStateEnemyFollowPath::CStateEnemyFollowPath(const CGraphNodeData* node)
    : CObjectState(node), speed(static_cast<float>(NumericParam(node, 1))) {}

void CStateEnemyFollowPath::Enter(IScriptHost& host, bool /*isNew*/) {
    CGameObject* self = HostObject(host);
    if (self == nullptr) {
        return;
    }
    SetMotionSpeed(*self, speed);
    // The same state may be entered again, so points left from an earlier run must not be
    // followed.
    points.clear();
    if (gGunman.pathToTarget != nullptr) {
        gGunman.pathToTarget(*self, points);
    }
    self->SetFlags(1, true);
    // The flag belongs to the hook's side and is written through the pointer. Clearing it here
    // keeps the result of an earlier run from counting for this one.
    if (bool* done = gGunman.pathDone != nullptr ? gGunman.pathDone(*self) : nullptr) {
        *done = false;
    }
}

void CStateEnemyFollowPath::Update(int32_t /*dt*/, IScriptHost& host) {
    CGameObject* self = HostObject(host);
    bool* done = self != nullptr && gGunman.pathDone != nullptr ? gGunman.pathDone(*self) : nullptr;
    // Without a done flag to report to, the state does not steer at all.
    if (done == nullptr) {
        return;
    }
    // Reaching the last point does not end the state: the list is then empty and a new path is
    // requested. Only an empty answer or a wall contact sets the done flag.
    if (points.empty() && gGunman.pathToTarget != nullptr) {
        gGunman.pathToTarget(*self, points);
    }
    if (points.empty()) {
        SetMotionSpeed(*self, 0.0f);
        *done = true;
        return;
    }
    const Vec3 first = points.front();
    Vec3 normal;
    if (Contact(*self, normal)) {
        *done = true;
    } else if (PlanarGap(self->position, first) > 10.0f) {
        const Vec3 dir = quest_states::Planar(first - self->position);
        Drive(*self, speed, dir);
        TurnAtOnce(*self, dir);
    } else {
        // Within 10 units the point is dropped and the object keeps its course for this update.
        // The next update steers for the following point.
        points.erase(points.begin());
    }
}

void CStateEnemyFollowPath::Exit(IScriptHost& host, bool /*clearTimes*/) {
    if (CGameObject* self = HostObject(host)) {
        SetMotionSpeed(*self, 0.0f);
    }
}

CStateEnemyFlank::CStateEnemyFlank(const CGraphNodeData* node)
    : CObjectState(node), speed(static_cast<float>(NumericParam(node, 1))) {}

float CStateEnemyFlank::SharedStepDegrees() {
    return gFlankStepDegrees;
}

void CStateEnemyFlank::ResetSharedStep() {
    gFlankStepDegrees = 0.0f;
}

void CStateEnemyFlank::Enter(IScriptHost& host, bool /*isNew*/) {
    // Starts as already expired, so no turn is applied before the first wall contact.
    turnTimer = kTurnMs;
    CGameObject* self = HostObject(host);
    if (self == nullptr) {
        return;
    }
    SetMotionSpeed(*self, speed);
    if (bool* arrived = gGunman.flankArrived != nullptr ? gGunman.flankArrived(*self) : nullptr) {
        *arrived = false;
    }
}

// Heads for the hook's flank point. A wall contact starts a turn that begins at the wall's normal
// and is rotated a little on each update until kTurnMs has passed; then the direct way is taken
// again.
void CStateEnemyFlank::Update(int32_t dt, IScriptHost& host) {
    CGameObject* self = HostObject(host);
    Vec3 point;
    if (self == nullptr || gGunman.flankPoint == nullptr || !gGunman.flankPoint(*self, point)) {
        return;
    }
    Vec3 dir = quest_states::Planar(point - self->position);
    Vec3 normal;
    if (Contact(*self, normal)) {
        normal = quest_states::Planar(normal);
        // Contact returned true, so motion is not null here. The flattened normal is stored back,
        // and later readers of this contact get it without its vertical part.
        self->motion->side.normal = normal;
        turning = normal;
        turnTimer = 0.0f;
        // Clamped: rounding may carry the product of two unit vectors past 1.
        const float dot = std::clamp(dir.dotProduct(normal), -1.0f, 1.0f);
        // A thousandth of the angle between the wanted direction and the normal, in degrees: at a
        // right angle acos(0) is 1.5708, which gives 0.09.
        gFlankStepDegrees = std::acos(dot) / 1000.0f * 57.295776f;
    } else {
        turnTimer += static_cast<float>(dt);
    }
    if (turnTimer < kTurnMs) {
        const double a = static_cast<double>(gFlankStepDegrees) * 3.14159265358979323846 / 180.0;
        turning = Vec3(static_cast<float>(turning.x * std::cos(a) - turning.y * std::sin(a)),
                       static_cast<float>(turning.x * std::sin(a) + turning.y * std::cos(a)),
                       turning.z);
        dir = turning;
    }
    TurnAtOnce(*self, dir);
    if (PlanarGap(self->position, point) > 10.0f) {
        Drive(*self, speed, dir);
    } else if (bool* arrived =
                   gGunman.flankArrived != nullptr ? gGunman.flankArrived(*self) : nullptr) {
        *arrived = true;
    }
}

void CStateEnemyFlank::Exit(IScriptHost& host, bool /*clearTimes*/) {
    if (CGameObject* self = HostObject(host)) {
        SetMotionSpeed(*self, 0.0f);
    }
}

// The car id from the node is a default that Enter replaces when the host has an active quest. The
// passenger text is kept unparsed until then, so the quest's characters can go first.
CStateNpcComeOutOfCar::CStateNpcComeOutOfCar(const CGraphNodeData* node)
    : CObjectState(node), carId(NumericParam(node, 1)) {
    if (const CGraphNodeCommon* body = Body(node)) {
        passengerText = body->actionText;
    }
}

// Builds the passenger order, quest characters before the ids of the text: spawned 40 and 41 with
// text "7,8,0,9" give 40, 41, 7, 8. The exit point must be known before the first one comes out,
// because comeOut places it there.
void CStateNpcComeOutOfCar::Enter(IScriptHost& host, bool /*isNew*/) {
    CGameObject* self = HostObject(host);
    if (self == nullptr) {
        return;
    }
    // 1. The host's active quest adds its characters and names the car.
    CQuestManager* quests = CQuestManager::GetInstance();
    const std::string questName = self->QuestName();
    if (const CQuest* quest = quests != nullptr && !questName.empty()
                                  ? quests->FindActiveQuest(FixedString(questName))
                                  : nullptr) {
        if (const IStreetMission* mission = quest->StreetMission()) {
            passengers.insert(passengers.end(), mission->SpawnedIds().begin(),
                              mission->SpawnedIds().end());
        }
        // Applies to any active quest, not only to a street mission.
        carId = quest->GetTargetObjectId();
    }
    // 2. and 3. The way out and the way to run.
    const CGameObject* car = CGameObject::FindById(carId);
    if (car != nullptr) {
        vertix::scene::ISceneNode* node =
            car->sceneNode != nullptr ? FindChildNodeNoCase(car->sceneNode.get(), kExitNode)
                                      : nullptr;
        // Without the exit node the passengers appear at the car's position and the run direction
        // is the zero vector.
        exitPoint = node != nullptr ? PlacedNodePosition(*node) : car->position;
        runDirection = quest_states::Planar(exitPoint - car->position);
    }
    // 4. The text's ids up to the first 0.
    quest_states::ParsePassengerIds(passengerText, passengers);
    // 5.
    if (current < passengers.size()) {
        // An id with no object is not skipped here; Update sees the missing passenger and moves
        // on.
        if (CGameObject* first = CGameObject::FindById(passengers[current])) {
            comeOut(*first);
        }
    }
}

// Motion is enabled and the passenger moved before its position is read, so the end of the run is
// measured from the exit point. Flag 2 stays off during the run, and Update sets it again when the
// passenger stands.
void CStateNpcComeOutOfCar::comeOut(CGameObject& passenger) {
    if (passenger.motion != nullptr) {
        passenger.motion->SetEnabled(true);
    }
    passenger.SetFlags(2, false);
    passenger.MoveTo(exitPoint);
    passenger.ApplyMovement();
    passenger.PlayAnimation("come_out_of_car", false, true, 0);
    // Where its run out of the car ends.
    quest_states::SnapTargetToGround(passenger,
                                     passenger.position + runDirection * kRunDistance);
    // Lets Update start the run loop for this passenger once its come-out animation is done.
    runPlaying = false;
}

void CStateNpcComeOutOfCar::Update(int32_t dt, IScriptHost& /*host*/) {
    if (current >= passengers.size()) {
        return;
    }
    CGameObject* passenger = CGameObject::FindById(passengers[current]);
    // Holds the distance run, not a time: at a speed of 400, an update of 50 ms adds 20. It counts
    // from the moment the passenger comes out, while the come-out animation still plays.
    runTimer += static_cast<float>(dt) * kRunSpeed / 1000.0f;
    // One passenger runs at a time. A missing one fails this test at once, so it holds up the
    // queue for a single update only.
    if (passenger != nullptr && runTimer <= kRunDistance) {
        if (!runPlaying && passenger->IsAnimationDone()) {
            passenger->PlayAnimation("run_loop", true, true, 0);
            runPlaying = true;
        }
        if (passenger->motion != nullptr) {
            passenger->motion->SetSpeed(kRunSpeed);
            passenger->motion->SetDirection(runDirection);
        }
        return;
    }
    // The run is over (or the passenger is gone): it stands, the next
    // comes out.
    if (passenger != nullptr) {
        SetMotionSpeed(*passenger, 0.0f);
        passenger->SetFlags(2, true);
        passenger->PlayAnimation("idle_loop", false, true, 0);
    }
    runTimer = 0.0f;
    ++current;
    if (current < passengers.size()) {
        if (CGameObject* next = CGameObject::FindById(passengers[current])) {
            comeOut(*next);
        }
    }
}

// -1 means the object is not turned at all, which is also the result for a node without the common
// body.
int32_t CStateMoveToObject::TurnTime() const {
    const CGraphNodeCommon* body = Body(node);
    return body != nullptr ? body->ExtraValue(0) : -1;
}

float CStateMoveToObject::Speed() const {
    const CGraphNodeCommon* body = Body(node);
    return body != nullptr ? static_cast<float>(body->ExtraValue(1)) : 0.0f;
}

int32_t CStateMoveToObject::TargetRef() const {
    const CGraphNodeCommon* body = Body(node);
    return body != nullptr ? body->ExtraValue(2) : 0;
}

// Resolved anew on each call, so the move follows whatever the reference stands for now, and an
// object that disappears is noticed on the next update.
CGameObject* CStateMoveToObject::target(CGameObject& self) const {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->ResolveObjectRef(&self, TargetRef()) : nullptr;
}

void CStateMoveToObject::turn(CGameObject& self, const Vec3& towards) const {
    const int32_t turnMs = TurnTime();
    if (turnMs == -1) {
        return;
    }
    const Vec3 flat = quest_states::Planar(towards);
    // The flat vector has length 1 or 0, so this only rules out a target straight above or below,
    // which gives no direction to face.
    if (flat.getLengthSQ() > 0.1f) {
        self.SetOrientation(flat, Vec3(0, 0, 1), turnMs);
    }
}

void CStateMoveToObject::Enter(IScriptHost& host, bool /*isNew*/) {
    CGameObject* self = HostObject(host);
    CGameObject* object = self != nullptr ? target(*self) : nullptr;
    if (object == nullptr) {
        return;
    }
    // The direction keeps its vertical part, so the object also climbs or sinks to the target;
    // only the facing is flattened.
    Vec3 dir = object->position - self->position;
    if (dir.getLengthSQ() > 0.0f) {
        dir.normalize();
    }
    if (self->motion != nullptr) {
        if (dir.getLengthSQ() > 0.1f) {
            self->motion->SetDirection(dir);
        }
        self->motion->SetSpeed(Speed());
    }
    turn(*self, dir);
}

void CStateMoveToObject::Update(int32_t dt, IScriptHost& host) {
    CGameObject* self = HostObject(host);
    CGameObject* object = self != nullptr ? target(*self) : nullptr;
    if (object == nullptr) {
        return;
    }
    const Vec3 toTarget = object->position - self->position;
    const float h = toTarget.getLength();
    // Too close to divide by h below, so the object is put exactly on the target.
    if (h <= 0.000001f) {
        self->MoveTo(object->position);
        return;
    }
    const float v = Speed();
    if (self->motion != nullptr) {
        self->motion->SetDirection(toTarget / h);
        // A frame of no time keeps the speed it has: the braking speed
        // divides by the frame's length.
        if (dt > 0) {
            const float seconds = static_cast<float>(dt) / 1000.0f;
            // Full speed while more than two frames of travel remain before kRestDistance, then
            // the speed that covers the remainder in this frame. With v = 300 and 20 ms, braking
            // starts below 12 units, and 4 units left give 4 / 0.02 = 200.
            self->motion->SetSpeed(
                h - 2.0f * v * seconds >= kRestDistance ? v : (h - kRestDistance) / seconds);
        }
    }
    turn(*self, toTarget);
}

// Update brakes kRestDistance short of the target, and this closes the gap. Leaving the state
// early also puts the object on the target at once.
void CStateMoveToObject::Exit(IScriptHost& host, bool /*clearTimes*/) {
    CGameObject* self = HostObject(host);
    if (CGameObject* object = self != nullptr ? target(*self) : nullptr) {
        self->MoveTo(object->position);
    }
}

// A target that cannot be resolved counts as finished, so whoever waits for the end is not held up
// by a missing object.
bool CStateMoveToObject::IsFinished(IScriptHost& host) {
    CGameObject* self = HostObject(host);
    CGameObject* object = self != nullptr ? target(*self) : nullptr;
    return object == nullptr ||
           (object->position - self->position).getLengthSQ() < kFinishedDistanceSq;
}

CStateFaceObject::CStateFaceObject(const CGraphNodeData* node)
    : CObjectState(node), subjectRef(NumericParam(node, 1)), targetRef(NumericParam(node, 2)) {}

void CStateFaceObject::Update(int32_t /*dt*/, IScriptHost& host) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* self = HostObject(host);
    if (manager == nullptr || self == nullptr) {
        return;
    }
    // The subject is resolved as seen from the host but the target as seen from the hero, so a
    // relative reference can mean different objects in the two. Without a hero nothing turns.
    CGameObject* subject = manager->ResolveObjectRef(self, subjectRef);
    CGameObject* hero = CGameObject::Player();
    CGameObject* target = hero != nullptr ? manager->ResolveObjectRef(hero, targetRef) : nullptr;
    if (subject == nullptr || target == nullptr) {
        return;
    }
    subject->FaceDirection(quest_states::Planar(target->position - subject->position), 0);
}

CStateChaseTarget::CStateChaseTarget(const CGraphNodeData* node)
    : CObjectState(node), speed(static_cast<float>(NumericParam(node, 1))) {}

void CStateChaseTarget::Enter(IScriptHost& host, bool /*isNew*/) {
    if (CGameObject* self = HostObject(host)) {
        SetMotionSpeed(*self, speed);
    }
}

void CStateChaseTarget::Update(int32_t /*dt*/, IScriptHost& host) {
    CGameObject* self = HostObject(host);
    const CGameObject* target =
        self != nullptr && self->combat != nullptr ? self->combat->GetTarget() : nullptr;
    // A target is found only when self exists, so this test also covers a missing host before
    // motion is read.
    if (target == nullptr || self->motion == nullptr) {
        return;
    }
    Vec3 dir = quest_states::Planar(target->position - self->position);
    // The slide is tested on the way the object faces, not on the way to the target. When it
    // slides, the wall direction replaces the chase direction for this update and the object turns
    // along it.
    Vec3 heading = self->GetPlanarHeading();
    if (quest_states::SlideAlongWall(*self, heading)) {
        dir = heading;
        TurnAtOnce(*self, dir);
    }
    // Zero when the object stands at the target's planar position or faces the wall head-on.
    if (dir.getLengthSQ() == 0.0f) {
        self->motion->SetSpeed(0.0f);
    } else {
        self->motion->SetDirection(dir);
    }
}

void CStateChaseTarget::Exit(IScriptHost& host, bool /*clearTimes*/) {
    if (CGameObject* self = HostObject(host)) {
        SetMotionSpeed(*self, 0.0f);
    }
}

CStateRunForward::CStateRunForward(const CGraphNodeData* node)
    : CObjectState(node), speed(static_cast<float>(NumericParam(node, 1))) {}

void CStateRunForward::Enter(IScriptHost& host, bool /*isNew*/) {
    if (CGameObject* self = HostObject(host)) {
        SetMotionSpeed(*self, speed);
    }
}

void CStateRunForward::Update(int32_t /*dt*/, IScriptHost& host) {
    CGameObject* self = HostObject(host);
    // The target is only a condition: its position plays no part, and the run follows the object's
    // own heading.
    if (self == nullptr || self->motion == nullptr || self->combat == nullptr ||
        self->combat->GetTarget() == nullptr) {
        return;
    }
    Vec3 dir = self->GetPlanarHeading();
    const bool slid = quest_states::SlideAlongWall(*self, dir);
    dir.z = 0.0f;
    if (dir.x == 0.0f && dir.y == 0.0f) {
        self->motion->SetSpeed(0.0f);
        return;
    }
    self->motion->SetDirection(dir);
    // Without a slide the direction is the heading the object already has, so no turn is needed.
    if (slid) {
        TurnAtOnce(*self, dir);
    }
}

void CStateRunForward::Exit(IScriptHost& host, bool /*clearTimes*/) {
    if (CGameObject* self = HostObject(host)) {
        SetMotionSpeed(*self, 0.0f);
    }
}

void CStateFocusOnHost::Update(int32_t /*dt*/, IScriptHost& host) {
    CGameObject* self = HostObject(host);
    CGameObject* hero = CGameObject::Player();
    if (self == nullptr || hero == nullptr) {
        return;
    }
    // Turn and camera request are repeated on each update, so both follow while the host or the
    // hero moves.
    hero->FaceDirection(quest_states::Planar(self->position - hero->position), 0);
    if (IGameCamera* camera = CGameObject::Services().gameCamera) {
        // The framing the dialogue close-ups use: the hero kept in view, no
        // distance of its own (-1) and an unlimited angle.
        CameraFocusRequest request;
        request.targetId = self->id;
        request.timeMs = kFocusMs;
        request.keepPlayer = true;
        request.mode = 0;
        request.flag2 = true;
        request.distance = -1.0f;
        request.angle = 1000000.0f;
        request.height = 0.0f;
        request.turn = 0.0f;
        request.blend = kFocusBlend;
        camera->FocusOnTarget(request);
    }
}

// --- CStateFlyFollow ---

namespace {

// The collision tests of the flight pass through the flyer and its target.
struct FlightLook {
    // Without a collision world nothing blocks and no ray hits, so the flight goes straight.
    ICollisionWorld* collision = nullptr;
    const void* self = nullptr;
    const void* target = nullptr;

    bool Blocked(const Vec3& from, const Vec3& to) const {
        return collision != nullptr &&
               collision->SegmentHitsIgnoring(from, to, CStateFlyFollow::kCollisionFilter,
                                              CStateFlyFollow::kCollisionFilter, self, target);
    }
    bool Ray(const Vec3& from, const Vec3& to, Vec3& hit) const {
        Vec3 normal;
        return collision != nullptr &&
               collision->RayTestIgnoring(from, to, CStateFlyFollow::kCollisionFilter,
                                          CStateFlyFollow::kCollisionFilter, hit, normal, self,
                                          target);
    }
    // The ground below the point 100 units from `from` toward `towards`.
    bool GroundNear(const Vec3& from, const Vec3& towards, Vec3& ground) const {
        // When both points coincide the step stays zero and the ground under `from` itself is
        // probed.
        Vec3 step = towards - from;
        if (step.getLengthSQ() > 0.0f) {
            step.normalize();
        }
        const Vec3 probe = from + step * 100.0f;
        // The vertical ray starts far above, so ground higher than the flyer is found as well.
        return Ray(Vec3(probe.x, probe.y, 100000.0f), Vec3(probe.x, probe.y, -100000.0f), ground);
    }
};

float PlanarDistance(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Counter-clockwise seen from above with the height kept: (1, 0, 0) by 90 degrees becomes (0, 1,
// 0).
Vec3 RotateAboutUp(const Vec3& v, float degrees) {
    const double a = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    return Vec3(static_cast<float>(v.x * std::cos(a) - v.y * std::sin(a)),
                static_cast<float>(v.x * std::sin(a) + v.y * std::cos(a)), v.z);
}

}  // namespace

float CStateFlyFollow::TopSpeed() const {
    const CGraphNodeCommon* body = Body(node);
    return body != nullptr ? body->speed : 0.0f;
}

void CStateFlyFollow::Enter(IScriptHost& host, bool /*isNew*/) {
    points.clear();
    flightSpeed = 0.0f;
    CGameObject* self = HostObject(host);
    if (self == nullptr) {
        return;
    }
    if (self->motion != nullptr) {
        // Update moves the object by MoveTo, so speed or velocity left from before would add a
        // second movement.
        self->motion->SetSpeedAndAcceleration(0, 0);
        self->motion->SetVelocity(Vec3(0, 0, 0));
    }
    self->SetFlags(kFlyingFlag, false);
}

void CStateFlyFollow::Exit(IScriptHost& host, bool /*clearTimes*/) {
    points.clear();
    if (CGameObject* self = HostObject(host)) {
        self->SetFlags(kFlyingFlag, true);
    }
}

// Keeps at most one point on a circle around the target, as a new one is chosen only when the list
// is empty. That point lives on between updates, while the goal derived from it is worked out
// afresh each time.
void CStateFlyFollow::Update(int32_t dt, IScriptHost& host) {
    CGameObject* self = HostObject(host);
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* target =
        self != nullptr && manager != nullptr ? manager->ResolveObjectRef(self, GetTargetRef())
                                              : nullptr;
    if (target == nullptr) {
        return;
    }
    const Vec3 t = target->position;
    const float radius = GetRadius();
    const float floor = t.z + kFloorHeight;
    const float flyHeight = t.z + GetHeight();
    // Sight lines to the circle start here, above the target's own position.
    const Vec3 base(t.x, t.y, floor);
    FlightLook look;
    look.collision = CGameObject::Services().collision;
    look.self = self->motion != nullptr ? self->motion->GetCollisionObject() : nullptr;
    look.target = target->motion != nullptr ? target->motion->GetCollisionObject() : nullptr;

    // 1. The last point back onto the circle at the flying height.
    if (!points.empty()) {
        Vec3& last = points.back();
        const float apart = PlanarDistance(last, t);
        if (apart > 0.0f) {
            // Keeps the bearing from the target and corrects the distance: with the target at (0,
            // 0) and radius 100, a point at (30, 40) is 50 away and moves to (60, 80). The point
            // is thus drawn along as the target moves.
            last.x = t.x + (last.x - t.x) / apart * radius;
            last.y = t.y + (last.y - t.y) / apart * radius;
        }
        last.z = flyHeight;
        if (look.Blocked(base, last)) {
            // The emptied list makes step 2 choose another point in this same update.
            points.pop_back();
        }
        // When the flyer is nearly above or below the target, a point it has already reached, or
        // one on the target's axis, is given up for a new one.
        if (!points.empty() && PlanarDistance(self->position, t) < 0.1f * radius) {
            const Vec3& kept = points.back();
            const float dx = kept.x - t.x;
            const float dy = kept.y - t.y;
            if (self->position.getDistanceFrom(kept) <= 100.0f || dx * dx + dy * dy <= 0.1f) {
                points.pop_back();
            }
        }
    }
    // 2. A new point: the cheapest of twelve around the target.
    if (points.empty()) {
        // The circle starts on the flyer's side. Directly above the target that side is undefined,
        // so the target's heading is used, then the reverse of the flyer's own.
        Vec3 dir = quest_states::Planar(self->position - t);
        if (dir.getLengthSQ() < 0.1f) {
            dir = quest_states::Planar(target->GetPlanarHeading());
        }
        if (dir.getLengthSQ() < 0.1f) {
            dir = quest_states::Planar(self->GetPlanarHeading()) * -1.0f;
        }
        bool found = false;
        float best = 0.0f;
        Vec3 chosen;
        for (int32_t k = 0; k < kCandidates; ++k) {
            Vec3 candidate = t + RotateAboutUp(dir, 30.0f * static_cast<float>(k)) * radius;
            candidate.z = flyHeight;
            if (look.Blocked(base, candidate)) {
                continue;
            }
            float cost = self->position.getDistanceFrom(candidate);
            Vec3 hit;
            Vec3 ground;
            if (cost > 200.0f && look.Ray(base, candidate, hit) &&
                look.GroundNear(self->position, hit, ground)) {
                // Ground above the flyer counts double: a distance of 500 with ground 80 higher
                // costs 660. Lower ground makes the point cheaper.
                cost += 2.0f * (ground.z - self->position.z);
            }
            // On equal cost the earlier candidate stays chosen.
            if (!found || cost < best) {
                found = true;
                best = cost;
                chosen = candidate;
            }
        }
        if (found) {
            points.push_back(chosen);
        }
    }
    // 3. and 4. The goal, lifted over what stands between.
    Vec3 goal = points.empty() ? Vec3(t.x, t.y, t.z + 5.0f * radius) : points.back();
    Vec3 hit;
    Vec3 ground;
    if (self->position.getDistanceFrom(goal) > 200.0f && look.Ray(self->position, goal, hit) &&
        look.GroundNear(self->position, hit, ground)) {
        // Aims above the ground just ahead instead: ground at 300 with a height of 150 lifts a
        // goal at 200 to 450. The stored point is not changed, so the flight returns to it once
        // the way is clear.
        goal = Vec3(ground.x, ground.y, std::max(ground.z + GetHeight(), goal.z));
    }
    // 5. The speed ramps up to the top speed, and down near the goal.
    const float top = TopSpeed();
    const float distance = self->position.getDistanceFrom(goal);
    // Reaches the top speed from rest in 500 ms; an update of 16 ms adds 3.2 percent of it.
    flightSpeed += static_cast<float>(dt) * 0.002f * top;
    float cap = top;
    if (distance < 0.2f * top) {
        // The cap falls in line with the distance: with a top speed of 500 it applies below 100
        // units, and at 50 units it is 250. A top speed of 0 never gets here, as no distance is
        // below 0.
        cap = distance / (0.2f * top) * top;
    }
    flightSpeed = std::min(flightSpeed, cap);
    // 6. The move, never below the floor.
    Vec3 facing;
    if (distance > 0.1f) {
        // Limited to the distance left, so a long frame cannot carry the flyer past the goal.
        const float step = std::min(static_cast<float>(dt) * 0.001f * flightSpeed, distance);
        const Vec3 from = self->position;
        Vec3 to = from + (goal - from) * (step / distance);
        to.z = std::max(to.z, floor);
        self->MoveTo(to);
        facing = to - from;
    }
    // 7.
    if (FacesTarget()) {
        // Replaces the direction of flight, also while the flyer hovers at its goal.
        facing = t - self->position;
    }
    facing = quest_states::Planar(facing);
    // A purely vertical move gives a zero direction here, and the flyer keeps its facing.
    if (facing.getLengthSQ() > 0.1f) {
        self->FaceDirection(facing, kTurnMs);
    }
}

