/*
 * Moves a scripted object along a route, towards a point or over a planned path while its state is
 * active. The constructor turns the graph node's numbers and mode text into a speed, a route id
 * and mode flags; Enter saves the motion limits, settles the goal and fills path. Update then
 * hands each frame to the car, walker or general branch, asking the hooks in that order, and Exit
 * puts saved limits back. The value of routeId picks the movement: kNavigationRouteId means a
 * planned path, another value of 1 or more a route object, anything else a straight line to the
 * host's targetPoint.
 */
#include "scripted_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graph_node_records.h"
#include "motion_component.h"
#include "object_manager.h"
#include "quest.h"
#include "quest_manager.h"
#include "quest_routes.h"
#include "quest_service.h"
#include "settings_manager.h"

namespace {

// The live objects as the checkpoint collection reads them: each object's
// next id, and the rings as the checkpoints.
class CLiveCheckpoints final : public ICheckpointWorld {
public:
    // Returns false and leaves next untouched when no live object has this id. A true result says
    // nothing about whether the next id itself names a live object.
    bool NextId(int32_t id, int32_t& next) override {
        const CGameObject* object = ScriptedObjectById(id);
        if (object == nullptr) {
            return false;
        }
        next = object->GetNextPathNodeId();
        return true;
    }
    bool AcceptsCheckpoint(int32_t id, int32_t /*current*/) override {
        const CGameObject* object = ScriptedObjectById(id);
        return object != nullptr && object->IsRingChallenge();
    }

private:
    static const CGameObject* ScriptedObjectById(int32_t id) {
        const CGameObjectManager* objects = CGameObjectManager::GetInstance();
        return objects != nullptr ? objects->GetObject(id) : nullptr;
    }
};

// A route that starts at a ring is a checkpoint course: the host's quest
// starts it with no misses and lists its rings in course order.
void StartCheckpointCourse(const CGameObject& host, const CGameObject& route) {
    CQuestService* quests = CGameObject::Services().quests;
    if (!route.IsRingChallenge() || quests == nullptr ||
        !CQuestService::IsQuestNameSet(host.QuestName())) {
        return;
    }
    QuestState* quest = quests->GetQuest(host.QuestName());
    if (quest == nullptr) {
        return;
    }
    // Starting a course again clears the misses and replaces the earlier ring list, so entering
    // the state twice on the same ring route begins afresh.
    quest->failCount = 0;
    CLiveCheckpoints live;
    quest->ringCourse = CollectCheckpoints(live, route.id);
}

// Shared by every instance of the state. Any hook may be null, so each use tests the pointer
// first, and a missing or refusing hook means the host is not treated as that kind.
ScriptedRouteHooks gScriptedHooks;

// Gives null for a node of another type, in which case the constructor leaves the members at their
// defaults.
const CGraphNodeCommon* ScriptedBody(const CGraphNodeData* node) {
    return dynamic_cast<const CGraphNodeCommon*>(node);
}

// A zero vector comes back unchanged, so two equal points give no direction instead of a division
// by zero.
Vec3 ScriptedNormalised(Vec3 v) {
    if (v.getLengthSQ() > 0.0f) {
        v.normalize();
    }
    return v;
}

float ScriptedPlanarDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The zero vector stands for "no point" in targetPoint, targetPosition and the ray results below.
// The comparison is exact, so a goal must not lie precisely on the world origin if it is to count
// as set.
bool ScriptedIsZero(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

float ScriptedQuestArg(const char* key) {
    float value = 0.0f;
    CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings != nullptr) {
        settings->GetFloat("QuestArg", FixedString128(key), value, FixedString128("QuestConfig"));
    }
    return value;
}

// The lookup is repeated on every call and no pointer is kept between frames, because the object
// may be gone by then. Callers have to test for null.
CGameObject* ScriptedHero() {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(kPlayerObjectId) : nullptr;
}

CGameObject* ScriptedObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(id) : nullptr;
}

// Progress counts path points: below the count minus two the host stands on
// point k and heads along k to k+1; past that it stands on the last point,
// heads along the last segment and is done. The last segment is never walked
// point by point.
bool ScriptedPlaceOnRoute(CGameObject& self, const std::vector<Vec3>& path, float progress) {
    // With five points, progress 2.7 gives k = 2, which is below 3, so the host stands on point 2
    // facing point 3. Progress 3.0 gives k = 3, and the host goes straight to point 4 and is done.
    const size_t count = path.size();
    const auto k = static_cast<int64_t>(progress);
    Vec3 direction;
    bool done = false;
    if (count >= 2 && k < static_cast<int64_t>(count) - 2) {
        self.MoveTo(path[size_t(k)]);
        direction = ScriptedNormalised(path[size_t(k) + 1] - path[size_t(k)]);
    } else {
        // The path must hold at least one point here; both callers test for an empty one first. A
        // single point gives a position but no direction.
        self.MoveTo(path.back());
        if (count >= 2) {
            direction = ScriptedNormalised(path[count - 1] - path[count - 2]);
        }
        done = true;
    }
    if (self.motion != nullptr) {
        self.motion->SetDirection(direction);
    }
    // A zero direction does reach the motion component but not the orientation, so the host keeps
    // its facing where neighbouring points coincide.
    if (direction.getLengthSQ() > 0.0f) {
        self.SetOrientation(direction, Vec3(0, 0, 1), 0);
    }
    return done;
}

// Mode 1 keeps the earlier mode as the previous one when it already was 1.
void ScriptedEnemyMode(CGameObject& self, int32_t mode) {
    ScriptedEnemyView enemy;
    if (gScriptedHooks.enemy == nullptr || !gScriptedHooks.enemy(self, enemy)) {
        return;
    }
    // From mode 0, two calls with 1 leave 0 as the previous mode, so Enter and RePlanPath can both
    // ask for mode 1 without losing what came before. A call with another mode always overwrites
    // the previous one.
    if (!(mode == 1 && *enemy.behaviourMode == 1)) {
        *enemy.previousMode = *enemy.behaviourMode;
    }
    *enemy.behaviourMode = mode;
}

// A true result does not make every pointer in the view usable: inAir, statusFlags, moveKind and
// routeStart can each be null and are tested where they are read.
bool ScriptedEnemyFields(CGameObject& self, ScriptedEnemyView& view) {
    return gScriptedHooks.enemy != nullptr && gScriptedHooks.enemy(self, view);
}

// An enemy's airborne flag where the enemy gives one, else whether the
// host's motion falls.
bool ScriptedInAir(CGameObject& self) {
    ScriptedEnemyView enemy;
    if (ScriptedEnemyFields(self, enemy) && enemy.inAir != nullptr) {
        return *enemy.inAir;
    }
    return self.motion != nullptr && self.motion->falling;
}

// The static world's segment test that finds the ground under a goal.
constexpr int32_t kGroundGroup = 1;
constexpr int32_t kGroundMask = 2;

void ScriptedSnapTargetToGround(CGameObject& self, const Vec3& point) {
    quest_states::SnapTargetToGround(self, point);
}

}  // namespace

namespace quest_states {

// The point is stored before the test, so without a collision world or without a hit the goal is
// still the point as given. The ray runs from kGroundSnapReach above it to the same distance
// below, which finds ground on either side of it.
void SnapTargetToGround(CGameObject& self, const Vec3& point) {
    self.targetPoint = point;
    ICollisionWorld* collision = CGameObject::Services().collision;
    if (collision == nullptr) {
        return;
    }
    const Vec3 reach(0.0f, 0.0f, CStateNpcScripted::kGroundSnapReach);
    Vec3 hit;
    Vec3 normal;
    if (collision->RayTest(point + reach, point - reach, kGroundGroup, kGroundMask, hit, normal)) {
        self.targetPoint = hit;
    }
}

}  // namespace quest_states

// Replaces the whole set by copy: a hook left null in the new set is switched off, even if an
// earlier call had supplied it.
void SetScriptedRouteHooks(const ScriptedRouteHooks& hooks) {
    gScriptedHooks = hooks;
}

namespace quest_states {

// The result lies 60 units from the box on the side of the hero. With the box at the origin and
// the hero at (300, 0, 0) the factor is 60 / 300 = 0.2, giving (60, 0, 0). A hero standing on the
// box gives the box itself, which avoids dividing by zero.
Vec3 TreasureBoxPoint(const Vec3& box, const Vec3& hero) {
    const Vec3 toward = hero - box;
    const float length = std::sqrt(toward.dotProduct(toward));
    if (!(length > 0.0f)) {
        return box;
    }
    return box + toward * (60.0f / length);
}

// Splits at every semicolon and keeps empty pieces, then insists on exactly three. "10;20;30"
// gives (10, 20, 30), while "10;20" and "10;20;30;" with its fourth, empty piece return false and
// leave point untouched. A piece that is no number reads as 0.
bool ParseModePoint(const std::string& text, Vec3& point) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t cut = text.find(';', start);
        parts.push_back(
            text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) {
            break;
        }
        start = cut + 1;
    }
    if (parts.size() != 3) {
        return false;
    }
    point = Vec3(float(std::atof(parts[0].c_str())), float(std::atof(parts[1].c_str())),
                 float(std::atof(parts[2].c_str())));
    return true;
}

}  // namespace quest_states

CStateNpcScripted::CStateNpcScripted(const CGraphNodeData* node) : CObjectState(node) {
    const CGraphNodeCommon* body = ScriptedBody(node);
    if (body == nullptr) {
        return;
    }
    // Compared unsigned: a negative index counts as an explicit speed.
    if (static_cast<uint32_t>(body->actionParam1) <= 7u) {
        // Values 0 to 7 are only remembered here; Enter looks the speed up, and only for a host
        // without a route. Both 8 and -1, which is 4294967295 unsigned, take the other arm and use
        // actionParam2 as the speed.
        speedIndex = body->actionParam1;
    } else {
        speed = static_cast<float>(body->actionParam2);
    }
    if (body->actionParam3 >= 1) {
        routeId = body->actionParam3;
    }
    const std::string& mode = body->actionText;
    if (mode == "escape") {
        escapeMode = true;
    } else if (mode == "chase_vehicle") {
        chaseVehicleMode = true;
    } else if (mode == "npc_move") {
        walkerMode = true;
        // Both distances are read once, when the state is built, so a later change of the settings
        // does not reach an existing state. UpdateWalker uses them as the open range in which the
        // walker stops.
        escortNear = ScriptedQuestArg("LennoxHaleChaseMinDis");
        escortFar = ScriptedQuestArg("LennoxHaleChaseMaxDis");
    } else if (mode == "enemy_fly") {
        walkerMode = true;
    } else if (mode == "move_to_targetPos") {
        targetMode = true;
    } else if (mode == "mc_moveto_treasure_box") {
        // The treasure box is read from the hero on Enter.
        treasureMode = true;
    } else if (mode == "npc_takephoto" || mode == "mc_moveto_target") {
    } else {
        // Any other text is tried as a point. The result can be ignored because a failed parse
        // leaves targetPosition as it was.
        quest_states::ParseModePoint(mode, targetPosition);
    }
}

// The route id is settled first, since the speed lookup, the path and the enemy's planning all
// depend on it. Explicit goals follow, and the planning comes after them because it reads
// targetPoint.
void CStateNpcScripted::Enter(IScriptHost& host, bool /*isNew*/) {
    CGameObject* self = CGameObject::FromHost(&host);
    if (self == nullptr) {
        return;
    }
    CMotionComponent* motion = self->motion.get();
    if (motion != nullptr) {
        // These have to be read before the setters further down overwrite them, as Exit writes
        // them back.
        savedMaxSpeed = motion->GetMaxSpeed();
        savedInitialSpeed = motion->fallSpeed;
        savedAcceleration = motion->fallAcc;
    }
    stuckAnchor = Vec3();
    stuckTimer = 0;
    progress = 0.0f;
    slowed = false;

    carSegment = 0;
    ScriptedEnemyView enemy;
    if (escapeMode && gScriptedHooks.enemy != nullptr && gScriptedHooks.enemy(*self, enemy)) {
        // The enemy's own value replaces the node's route even when it is below 1; only then does
        // the spawn route get its turn. If that gives nothing either, an enemy host plans its own
        // path at the end of Enter.
        routeId = *enemy.escapeRouteId;
        // A spawned enemy's way off is the route from its spawn point.
        if (routeId < 1 && enemy.routeStart != nullptr && *enemy.routeStart >= 1) {
            routeId = *enemy.routeStart;
        }
    }
    ScriptedCarView car;
    const bool isCar = gScriptedHooks.car != nullptr && gScriptedHooks.car(*self, car);
    if (chaseVehicleMode && isCar && *car.routeKind == 0) {
        routeId = *car.routeObjectId;
    } else if (chaseVehicleMode && isCar && *car.routeKind == 1) {
        // The chased object's foot on the car's line of travel.
        const CGameObject* chased = ScriptedObject(*car.routeObjectId);
        if (chased != nullptr) {
            // Projects the chased object onto the car's forward line. A car at the origin facing
            // (1, 0, 0) with the object at (50, 20, 0) gets a dot product of 50 and the goal (50,
            // 0, 0).
            const Vec3 forward = ScriptedNormalised(self->forward);
            self->targetPoint =
                self->position + forward * forward.dotProduct(chased->position - self->position);
        }
    }
    ScriptedWalkerView walker;
    const bool isWalker = gScriptedHooks.walker != nullptr && gScriptedHooks.walker(*self, walker);
    // The walker's own field carries the speed from here on: UpdateWalker reads it back every
    // frame, which is how a waypoint can change the pace along the way.
    if (isWalker && (walkerMode || targetMode)) {
        if (walkerMode) {
            routeId = *walker.routeId;
        }
        *walker.walkingSpeed = static_cast<int32_t>(speed);
        if (motion != nullptr) {
            motion->SetSpeedAndAcceleration(0, 0);
        }
    }
    // The hero walks at a fixed speed whatever the node says, unless the indexed speed below is
    // found and replaces it on a walk without a route.
    if (self->IsPlayer()) {
        self->PlayAnimation("walk", true, true, 0);
        speed = kHeroWalkSpeed;
    }
    ScriptedHeroView heroView;
    CGameObject* hero = ScriptedHero();
    if (treasureMode && hero != nullptr && gScriptedHooks.hero != nullptr &&
        gScriptedHooks.hero(*hero, heroView) && heroView.treasureBoxId != nullptr) {
        if (const CGameObject* box = ScriptedObject(*heroView.treasureBoxId)) {
            // Computed once from where both stand at this moment; the goal does not follow the
            // hero afterwards.
            targetPosition = quest_states::TreasureBoxPoint(box->position, hero->position);
        }
    }
    if (isWalker) {
        *walker.arrived = false;
        *walker.waiting = false;
    }
    if (routeId < 1) {
        // A failed lookup leaves speed as it was, so the node's or the hero's speed still applies.
        float indexed = 0.0f;
        if (speedIndex >= 0 && gScriptedHooks.indexedSpeed != nullptr &&
            gScriptedHooks.indexedSpeed(self->typeId, speedIndex, indexed)) {
            speed = indexed;
        }
        if (motion != nullptr) {
            motion->SetSpeed(speed);
        }
    } else {
        path.clear();
        CGameObject* route = ScriptedObject(routeId);
        if (chaseVehicleMode && isCar) {
            // The car's own position opens the path, so the first segment leads from the car to
            // the start of the chain. If no chain points follow, the path has one point and
            // UpdateCar reports arrival on its first frame.
            path.push_back(self->position);
            if (route != nullptr && gScriptedHooks.chainPoints != nullptr) {
                gScriptedHooks.chainPoints(*route, path);
            }
        } else if (route != nullptr && gScriptedHooks.routePath != nullptr) {
            std::vector<int32_t> ids;
            gScriptedHooks.routePath(*route, self->position, path, ids);
            // The ids are appended behind any still pending and are worked off by the two waypoint
            // methods, independently of progress along path.
            pendingWaypoints.insert(pendingWaypoints.end(), ids.begin(), ids.end());
        }
        if (route != nullptr) {
            StartCheckpointCourse(*self, *route);
        }
        ScriptedEnemyMode(*self, 1);
        if (motion != nullptr) {
            motion->SetSpeedAndAcceleration(0, 0);
        }
    }
    // A point from the node or the treasure box wins over a targetPoint set earlier in Enter, such
    // as the chase foot point.
    if (!ScriptedIsZero(targetPosition)) {
        ScriptedEnemyMode(*self, 1);
        self->targetPoint = targetPosition;
    }
    navigationIndex = 0;
    if (self->IsEnemy() && (routeId < 1 || routeId == kNavigationRouteId)) {
        RePlanPath(*self);
    }
    if (motion != nullptr) {
        motion->SetMaxSpeed(false, kUnboundedMaxSpeed);
    }
}

// Rebuilds path from nothing. It ends up empty, as one straight segment in the air, or as the
// points of the navigation hook. An empty path makes updateNavigation report the end, so each
// early return below leads to a finish on the next general update. The route id is set before
// those returns so that Exit can recognise a planned path.
void CStateNpcScripted::RePlanPath(CGameObject& self) {
    navigationIndex = 0;
    routeId = kNavigationRouteId;
    path.clear();
    CMotionComponent* motion = self.motion.get();
    ScriptedEnemyView enemy;
    // A held enemy gets no path: it is stopped and put in mode 0 before any goal is chosen.
    if (ScriptedEnemyFields(self, enemy) && enemy.statusFlags != nullptr &&
        (*enemy.statusFlags & kHeldStatus) != 0) {
        if (motion != nullptr) {
            motion->SetSpeed(0.0f);
        }
        ScriptedEnemyMode(self, 0);
        return;
    }
    CGameObject* target = self.combat != nullptr ? self.combat->GetTarget() : nullptr;
    CGameObject* hero = ScriptedHero();
    // The combat target comes first, then a targetPoint already set, then the hero, and last the
    // host's own position. The goal is kept so that updateGeneral can tell by comparison when it
    // has moved.
    if (target != nullptr) {
        plannedGoal = target->position;
    } else if (!ScriptedIsZero(self.targetPoint)) {
        plannedGoal = self.targetPoint;
    } else if (hero != nullptr) {
        plannedGoal = hero->position;
    } else {
        plannedGoal = self.position;
    }
    const bool airborne = ScriptedInAir(self);
    // Only an unset targetPoint is filled. On the ground it becomes the planned goal; in the air
    // it is the ground around a point 100 units ahead in the direction of movement.
    if (ScriptedIsZero(self.targetPoint)) {
        const Vec3 ahead = motion != nullptr
                               ? self.position + motion->GetMoveDirection() * 100.0f
                               : self.position;
        ScriptedSnapTargetToGround(self, airborne ? ahead : plannedGoal);
        ScriptedEnemyMode(self, 1);
    }
    if (airborne) {
        path = {self.position, self.targetPoint};
        return;
    }
    const CGameObject* reference = target != nullptr ? target : hero;
    if (reference == nullptr) {
        return;
    }
    // A reference in the air has no ground of its own to be reached on: the
    // goal is the ground below it, or where the way there is blocked.
    if (reference->motion != nullptr && reference->motion->fallTimeMs > kReferenceAirMs) {
        // A zero result is read as no ground below the goal, which leaves the path empty.
        const Vec3 ground = self.RayCast(
            self.targetPoint, self.targetPoint - Vec3(0.0f, 0.0f, kGroundRayDepth), -1, -1,
            nullptr);
        if (ScriptedIsZero(ground)) {
            return;
        }
        // Raising both ends keeps the second ray off the floor it would otherwise run along, so
        // that a hit means something stands in the way. The hit point then becomes the goal.
        const Vec3 lift(0.0f, 0.0f, kGroundRayLift);
        const Vec3 blocked = self.RayCast(self.position + lift, ground + lift, -1, -1, nullptr);
        ScriptedSnapTargetToGround(self, ScriptedIsZero(blocked) ? ground : blocked);
    }
    if (gScriptedHooks.navigationPath == nullptr) {
        return;
    }
    Vec3 points[kMaxNavigationPoints];
    // The returned count is capped at the buffer size, so a larger number cannot make the loop
    // read past points. Zero or a negative count leaves the path empty.
    const int32_t count = std::min(
        gScriptedHooks.navigationPath(self.position, self.targetPoint, points,
                                      kMaxNavigationPoints),
        kMaxNavigationPoints);
    for (int32_t i = 0; i < count; ++i) {
        path.push_back(points[i]);
    }
}

// Returns true when no segment is left. It only steers and corrects; the motion component's speed
// does the moving. With points (0, 0, 0) and (100, 0, 0), a host at (104, 0, 0) has covered the
// segment, is put back onto (100, 0, 0) and the path is finished. At most one point is passed per
// call.
bool CStateNpcScripted::updateNavigation(CGameObject& self) {
    if (path.empty() || navigationIndex < 0 ||
        static_cast<size_t>(navigationIndex) + 1 >= path.size()) {
        return true;
    }
    const size_t i = static_cast<size_t>(navigationIndex);
    if (self.position.getDistanceFrom(path[i]) >= path[i + 1].getDistanceFrom(path[i])) {
        ++navigationIndex;
        self.MoveTo(path[i + 1]);
    }
    const size_t at = static_cast<size_t>(navigationIndex);
    if (at + 1 >= path.size()) {
        return true;
    }
    if (self.motion != nullptr) {
        self.motion->SetDirection(ScriptedNormalised(path[at + 1] - path[at]));
    }
    return false;
}

// The hooks are asked again each frame, and the car is tested first, so a host that both hooks
// accept is treated as a car.
void CStateNpcScripted::Update(int32_t dt, IScriptHost& host) {
    CGameObject* self = CGameObject::FromHost(&host);
    if (self == nullptr) {
        return;
    }
    ScriptedCarView car;
    if (gScriptedHooks.car != nullptr && gScriptedHooks.car(*self, car)) {
        UpdateCar(dt, *self, car);
        return;
    }
    ScriptedWalkerView walker;
    if (gScriptedHooks.walker != nullptr && gScriptedHooks.walker(*self, walker)) {
        UpdateWalker(dt, *self, walker);
        return;
    }
    updateGeneral(dt, *self);
}

void CStateNpcScripted::updateGeneral(int32_t dt, CGameObject& self) {
    CMotionComponent* motion = self.motion.get();
    bool done = false;
    Vec3 look;
    const bool navigating = routeId == kNavigationRouteId;
    if (navigating) {
        done = updateNavigation(self);
    } else if (routeId >= 1) {
        if (path.empty() || static_cast<size_t>(progress) >= path.size()) {
            done = true;
        } else {
            // On a route speed means path points per second: 500 ms at speed 2 adds 500 * 2 / 1000
            // = 1 point.
            progress += float(dt) * speed / 1000.0f;
            done = ScriptedPlaceOnRoute(self, path, progress);
        }
        // The end of the route becomes the point the distance test below measures to, so coming
        // close enough to it also ends the walk.
        if (!path.empty()) {
            look = path.back();
        }
    } else {
        CGameObject* target = self.combat != nullptr ? self.combat->GetTarget() : nullptr;
        CGameObject* hero = ScriptedHero();
        if (!ScriptedIsZero(self.targetPoint) && !(self.targetPoint == self.position)) {
            look = self.targetPoint;
        } else if (target != nullptr) {
            look = target->position;
        } else if (hero != nullptr) {
            look = hero->position;
        }
        // Other hosts are turned towards the goal every frame; an enemy's direction is left alone
        // here.
        if (!self.IsEnemy() && motion != nullptr) {
            motion->SetDirection(ScriptedNormalised(look - self.position));
        }
    }
    // The anchor moves whenever the host left it by more than the smaller
    // radius; standing inside both counts as stuck.
    const float moved = (self.position - stuckAnchor).getLength();
    // At speed 200 the radius is 20 units; at speed 600 it is 30, not 60. Every move beyond it
    // restarts the timer from the new place.
    if (moved > speed * 0.1f || moved > 30.0f) {
        stuckTimer = 0;
        stuckAnchor = self.position;
    } else {
        stuckTimer += dt;
    }
    if (navigating) {
        done = done || stuckTimer > kStuckMsOnPath;
        if (!done && self.IsEnemy()) {
            // A goal that moved is planned for again by enemies that follow
            // a moving goal, while they stand on the ground.
            const CGameObject* target =
                self.combat != nullptr ? self.combat->GetTarget() : nullptr;
            const CGameObject* hero = ScriptedHero();
            Vec3 goal;
            if (target != nullptr) {
                goal = target->position;
            } else if (!ScriptedIsZero(self.targetPoint)) {
                goal = self.targetPoint;
            } else if (hero != nullptr) {
                // The goal is kHeroApproach short of the hero, on the host's side, rather than the
                // hero's own position.
                goal = hero->position +
                       ScriptedNormalised(self.position - hero->position) * kHeroApproach;
            }
            ScriptedEnemyView enemy;
            const int32_t kind =
                ScriptedEnemyFields(self, enemy) && enemy.moveKind != nullptr ? *enemy.moveKind
                                                                               : 0;
            // The snap has to come before the planning, because RePlanPath fills targetPoint only
            // when it is unset and would otherwise plan towards the old one. The return skips the
            // finish for this frame.
            if (!(goal == plannedGoal) && (kind == 1 || kind == 3) && !ScriptedInAir(self)) {
                ScriptedSnapTargetToGround(self, goal);
                RePlanPath(self);
                return;
            }
        }
        if (!done && self.motion != nullptr && self.motion->GetSpeed() == 0.0f) {
            self.motion->SetSpeed(speed);
        }
    } else if (!done) {
        // The hero never counts the height difference, an enemy only while
        // it is in the air.
        float height = self.position.z - look.z;
        if (self.IsPlayer() || (self.IsEnemy() && !ScriptedInAir(self))) {
            height = 0.0f;
        }
        const float d = ScriptedPlanarDistance(self.position, look) + height;
        const float step =
            motion != nullptr ? float(dt) * 0.001f * motion->GetVelocity().getLength() : 0.0f;
        // Brakes once when the next step would reach or pass the goal. With 8 units left, a step
        // of 10 and speed 300, the new speed is 300 * 8 / 10 * 0.5 = 120. Since d is above 0 and
        // no larger than step, the division is never by zero.
        if (d > 0.0f && d <= step && !slowed && motion != nullptr) {
            slowed = true;
            speed = motion->GetSpeed() * d / step * 0.5f;
            motion->SetSpeed(speed);
        }
        done = d <= kDoneDistance || stuckTimer >= kStuckMs;
    }
    if (done) {
        finish(self);
    }
}

// Runs again each frame while the end condition holds. The hero's arrival flag and the stop take
// effect at once, but the goal and the enemy mode are reset only after the animation has ended.
void CStateNpcScripted::finish(CGameObject& self) {
    ScriptedHeroView heroView;
    if (self.IsPlayer() && gScriptedHooks.hero != nullptr && gScriptedHooks.hero(self, heroView) &&
        heroView.arrived != nullptr) {
        *heroView.arrived = true;
    }
    if (self.motion != nullptr) {
        self.motion->SetSpeed(0.0f);
    }
    // A one-shot still playing holds the finish; it repeats next frame.
    if (self.animation != nullptr && !self.IsAnimationDone()) {
        return;
    }
    stuckTimer = 0;
    self.targetPoint = Vec3();
    ScriptedEnemyMode(self, 0);
}

void CStateNpcScripted::UpdateCar(int32_t dt, CGameObject& self, ScriptedCarView& car) {
    // Read anew every frame, so a change to the car's driving speed takes effect at once.
    speed = static_cast<float>(*car.drivingSpeed);
    bool arrived = false;
    if (routeId < 1) {
        if (self.motion != nullptr) {
            self.motion->SetSpeed(speed);
            self.motion->SetDirection(ScriptedNormalised(self.targetPoint - self.position));
        }
        arrived = ScriptedPlanarDistance(self.position, self.targetPoint) <= kArriveDistance;
    } else {
        // Progress counts units along the current segment.
        const float step = float(dt) * 0.001f * speed;
        progress += step;
        const size_t segment = static_cast<size_t>(carSegment < 0 ? 0 : carSegment);
        // On a segment 100 long, progress 97 plus a step of 5 gives 102, so the next segment
        // starts at 0 and the 2 units over are dropped. One call passes one segment at most.
        if (segment + 1 < path.size() &&
            progress > (path[segment + 1] - path[segment]).getLength()) {
            ++carSegment;
            progress = 0.0f;
        }
        if (path.empty() || static_cast<size_t>(carSegment) + 1 >= path.size()) {
            if (!path.empty()) {
                self.MoveTo(path.back());
            }
            self.ApplyMovement();
            arrived = true;
        } else if (chaseVehicleMode) {
            // The step is added to the car's present position, not measured from the start of the
            // segment. Without the chase mode this branch is skipped and only the progress counts
            // on.
            const size_t at = static_cast<size_t>(carSegment);
            *car.travelDirection = ScriptedNormalised(path[at + 1] - path[at]);
            self.MoveTo(self.position + *car.travelDirection * step);
        }
    }
    if (arrived) {
        self.targetPoint = Vec3();
        *car.arrived = true;
    }
}

// A chain of gates: waypoints, a pending one-shot, waiting and the distance to the hero each
// return early, so progress stands still while the walker does. Waypoints run first so that their
// speed and flags already count in this frame.
void CStateNpcScripted::UpdateWalker(int32_t dt, CGameObject& self, ScriptedWalkerView& walker) {
    FireWaypointEvents(self, walker);
    if (!*walker.waiting) {
        FireWaypointAnimations(self, walker);
    }
    if (*walker.animationPending) {
        // A character without animations finishes its one-shots at once.
        const bool finished = self.animation == nullptr || self.IsAnimationDone();
        const std::string current = self.GetCurrentAnimationName();
        // A waiting walker leaves here every frame while an animation is pending; the one change
        // made is from the finished raising of the camera to its loop.
        if (*walker.waiting) {
            if (current == "photograph_up" && finished) {
                self.PlayAnimation("photograph_loop", true, true, 0);
            }
            return;
        }
        if (!finished) {
            return;
        }
        // The two turning clips choose which walk loop follows. After any other clip walkAnimation
        // keeps its value, which FireWaypointAnimations set to the clip it started.
        if (current == "walk_turn_back") {
            walkAnimation = "walk_backwards_loop";
        } else if (current == "back_turn_walk") {
            walkAnimation = "walk_loop";
        }
        self.PlayAnimation(walkAnimation, true, true, 0);
        *walker.animationPending = false;
    }
    if (*walker.waiting) {
        return;
    }
    if (*walker.keepNearHero) {
        const float d = self.GetDistanceToPlayer();
        const std::string current = self.GetCurrentAnimationName();
        // The walker stops only strictly between the two distances, and only out of a walk loop,
        // so a waypoint's clip is not cut off. At escortFar or beyond it walks on.
        if (d > escortNear && d < escortFar && !escortStopped &&
            (current == "walk_loop" || current == "walk_backwards_loop")) {
            escortStopped = true;
            self.PlayAnimation("idle_loop", true, true, 0);
        } else if (d <= escortNear && escortStopped) {
            // The walker must spend kResumeMs within escortNear before it goes on. Frames spent
            // farther away leave the countdown where it is.
            resumeCountdown -= dt;
            if (resumeCountdown <= 0) {
                resumeCountdown = kResumeMs;
                escortStopped = false;
                self.PlayAnimation(
                    walkAnimation == "walk_backwards_loop" ? "walk_backwards_loop" : "walk_loop",
                    true, true, 0);
            }
        }
        if (escortStopped) {
            return;
        }
    }
    speed = static_cast<float>(*walker.walkingSpeed);
    bool arrived = false;
    if (routeId < 1) {
        if (self.motion != nullptr) {
            self.motion->SetSpeed(speed);
            self.motion->SetDirection(ScriptedNormalised(self.targetPoint - self.position));
        }
        arrived = ScriptedPlanarDistance(self.position, self.targetPoint) <= kArriveDistance;
    } else if (!path.empty()) {
        progress += float(dt) * 0.001f * speed;
        arrived = ScriptedPlaceOnRoute(self, path, progress);
    }
    if (arrived) {
        *walker.arrived = true;
    }
}

// Handles lines and speed for waypoints in reach. Ids that name no waypoint are dropped, as are
// reached points with neither animation nor wait; the others stay for FireWaypointAnimations. The
// index advances only when nothing was erased, since erasing moves the next id into its place.
void CStateNpcScripted::FireWaypointEvents(CGameObject& self, ScriptedWalkerView& walker) {
    if (gScriptedHooks.waypoint == nullptr) {
        return;
    }
    for (size_t i = 0; i < pendingWaypoints.size();) {
        CGameObject* point = ScriptedObject(pendingWaypoints[i]);
        ScriptedWaypointView view;
        if (point == nullptr || !gScriptedHooks.waypoint(*point, view)) {
            pendingWaypoints.erase(pendingWaypoints.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (self.GetDistanceTo(*point) > kWaypointReach) {
            ++i;
            continue;
        }
        // 1. Its lines, once, in the text section of the walker's running
        // quest; a walker without one says nothing.
        const int32_t pointId = pendingWaypoints[i];
        // A point can stay pending over many frames, so linesQueued keeps its lines from being
        // queued twice. The id is recorded only once a running quest was found; until then the
        // next frame tries again.
        if (!view.dialogueIds.empty() && gScriptedHooks.waypointLines != nullptr &&
            std::find(linesQueued.begin(), linesQueued.end(), pointId) == linesQueued.end()) {
            CQuestManager* quests = CQuestManager::GetInstance();
            const std::string questName = self.QuestName();
            if (const CQuest* quest = quests != nullptr && !questName.empty()
                                          ? quests->FindActiveQuest(FixedString(questName))
                                          : nullptr) {
                gScriptedHooks.waypointLines(quest->GetTextSectionRef().c_str(), view.dialogueIds);
                linesQueued.push_back(pointId);
            }
        }
        // A negative value leaves the pace alone, while 0 is a real speed and stops progress along
        // the route.
        if (view.speedValue >= 0) {
            *walker.walkingSpeed = view.speedValue;
        }
        if (view.animationName == "-1" && view.waitValue != 1) {
            pendingWaypoints.erase(pendingWaypoints.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

// A name of "-1" means no animation: with wait value 1 the walker idles and waits, otherwise the
// point is left to FireWaypointEvents. A named clip with wait value 1 plays and holds the walker;
// without it the clip plays and walking resumes when it ends. Each point handled is removed, so it
// fires once.
void CStateNpcScripted::FireWaypointAnimations(CGameObject& self, ScriptedWalkerView& walker) {
    if (gScriptedHooks.waypoint == nullptr) {
        return;
    }
    for (size_t i = 0; i < pendingWaypoints.size();) {
        CGameObject* point = ScriptedObject(pendingWaypoints[i]);
        ScriptedWaypointView view;
        if (point == nullptr || !gScriptedHooks.waypoint(*point, view) ||
            self.GetDistanceTo(*point) > kWaypointReach) {
            ++i;
            continue;
        }
        if (view.animationName == "-1") {
            if (view.waitValue != 1) {
                ++i;
                continue;
            }
            self.PlayAnimation("idle_loop", false, true, 0);
            *walker.waiting = true;
        } else if (view.waitValue == 1) {
            self.PlayAnimation(view.animationName, true, true, 0);
            walkAnimation = view.animationName;
            *walker.animationPending = true;
            *walker.waiting = true;
        } else {
            *walker.animationPending = true;
            walkAnimation = view.animationName;
            self.PlayAnimation(view.animationName, false, true, 0);
        }
        pendingWaypoints.erase(pendingWaypoints.begin() + std::ptrdiff_t(i));
    }
}

// Relies on Enter having saved the speeds. The limit is restored and the host stopped for every
// kind of movement.
void CStateNpcScripted::Exit(IScriptHost& host, bool /*clearTimes*/) {
    CGameObject* self = CGameObject::FromHost(&host);
    if (self != nullptr && self->motion != nullptr) {
        self->motion->SetMaxSpeed(false, savedMaxSpeed);
        self->motion->SetSpeed(0.0f);
    }
    // A planned path is forgotten so that the next Enter starts without a route. After a real
    // route the saved fall speed and acceleration return, cut to whole numbers, because Enter had
    // set both to 0.
    if (routeId == kNavigationRouteId) {
        routeId = -1;
    } else if (routeId >= 1 && self != nullptr && self->motion != nullptr) {
        self->motion->SetSpeedAndAcceleration(static_cast<int32_t>(savedInitialSpeed),
                                              static_cast<int32_t>(savedAcceleration));
    }
    path.clear();
}
