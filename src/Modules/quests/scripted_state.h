// The one state with which quest graphs move a character along a route, to
// a point or after the hero: an escorted character on its way-points, a
// quest car, an enemy or the hero. The node's text picks the mode; the kind
// of host picks the update. The state never finishes by itself: graphs leave
// it on the flags it sets on the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game_object.h"
#include "object_state.h"

// The way-point route as the state reads it. The way-point library lives
// above this one, so it hands its operations in at start-up.
struct ScriptedWalkerView {
    int32_t* routeId = nullptr;  // the start way-point id
    int32_t* walkingSpeed = nullptr;
    bool* arrived = nullptr;
    bool* waiting = nullptr;
    bool* animationPending = nullptr;
    bool* keepNearHero = nullptr;
};

struct ScriptedWaypointView {
    std::string animationName = "-1";  // "-1": none
    int32_t waitValue = 0;
    int32_t speedValue = -1;  // below 0: keeps the walking speed
    // The text ids the walker says there, in order.
    std::vector<std::string> dialogueIds;
};

// The quest car as the state drives it.
struct ScriptedCarView {
    int32_t* routeKind = nullptr;      // 0: route; 1: an object to chase
    int32_t* routeObjectId = nullptr;  // the route's first way-point or the chased object
    int32_t* drivingSpeed = nullptr;
    Vec3* travelDirection = nullptr;
    bool* arrived = nullptr;
};

// The enemy's fields the state sets.
struct ScriptedEnemyView {
    int32_t* escapeRouteId = nullptr;
    int32_t* behaviourMode = nullptr;
    int32_t* previousMode = nullptr;
    // The enemy's move kind: 1 and 3 re-plan a goal that moves. Null: 0.
    const int32_t* moveKind = nullptr;
    // The enemy's status bits: one with kHeldStatus set plans no path and
    // stands. Null: none set.
    const uint64_t* statusFlags = nullptr;
    // The enemy's airborne flag (a flying enemy). Null: the motion
    // component's fall answers.
    const bool* inAir = nullptr;
    // The way-point a spawner started the enemy on (-1 none): an escape
    // with no escape route of its own walks the route from there. Null:
    // none.
    const int32_t* routeStart = nullptr;
};

// What the hero keeps for scripted moves; the game holds these beside the
// hero rather than in it.
struct ScriptedHeroView {
    bool* arrived = nullptr;
    int32_t* treasureBoxId = nullptr;  // -1: none remembered
};

struct ScriptedRouteHooks {
    // The walker's fields, false when the object is not a way-point walker.
    bool (*walker)(CGameObject& object, ScriptedWalkerView& view) = nullptr;
    // The route's sampled path from `from`, with the ids of the chain's
    // way-points in order.
    void (*routePath)(const CGameObject& route, const Vec3& from, std::vector<Vec3>& path,
                      std::vector<int32_t>& waypointIds) = nullptr;
    // The positions of the route's way-point chain, the first included.
    void (*chainPoints)(const CGameObject& route, std::vector<Vec3>& points) = nullptr;
    // The car's fields, false when the object is not a quest car.
    bool (*car)(CGameObject& object, ScriptedCarView& view) = nullptr;
    // The enemy's fields, false when the object is not an enemy.
    bool (*enemy)(CGameObject& object, ScriptedEnemyView& view) = nullptr;
    // The enemy data's speed of the type by index 0-7, false without a record.
    bool (*indexedSpeed)(int32_t typeId, int32_t index, float& speed) = nullptr;
    // The way-point's event values, false for other objects.
    bool (*waypoint)(const CGameObject& object, ScriptedWaypointView& view) = nullptr;
    // Queues the lines of the text section on the quest dialogue, each shown
    // kLineShowMs with a kLinePauseMs pause, and starts the conversation.
    void (*waypointLines)(const std::string& section, const std::vector<std::string>& ids) =
        nullptr;
    // The hero's arrived flag and treasure box, false when not answered.
    bool (*hero)(CGameObject& object, ScriptedHeroView& view) = nullptr;
    // The navigation mesh's path from one point to another: the number of
    // points written, at most `maxPoints` (0 or less: no path).
    int32_t (*navigationPath)(const Vec3& from, const Vec3& to, Vec3* points,
                              int32_t maxPoints) = nullptr;
};

void SetScriptedRouteHooks(const ScriptedRouteHooks& hooks);

// Node type 3.
class CStateNpcScripted : public CObjectState {
public:
    static constexpr int32_t kNavigationRouteId = 10000000;
    static constexpr float kUnboundedMaxSpeed = 1000000.0f;
    static constexpr float kHeroWalkSpeed = 600.0f;
    static constexpr float kArriveDistance = 200.0f;
    static constexpr float kDoneDistance = 10.0f;
    static constexpr float kWaypointReach = 30.0f;
    static constexpr int32_t kStuckMsOnPath = 999;
    static constexpr int32_t kStuckMs = 1500;
    static constexpr int32_t kResumeMs = 1000;
    static constexpr int32_t kLineShowMs = 2500;
    static constexpr int32_t kLinePauseMs = 1000;
    static constexpr int32_t kMaxNavigationPoints = 99;
    // An enemy status bit (bound where it stands) that keeps it from
    // planning a path.
    static constexpr uint64_t kHeldStatus = 0x10;
    // A goal is put on the ground within this reach above and below it.
    static constexpr float kGroundSnapReach = 200.0f;
    // A reference in the air longer than this (ms) has its goal looked for
    // on the ground below it, this far down, and the way there tried at
    // this height above the ground.
    static constexpr int32_t kReferenceAirMs = 100;
    static constexpr float kGroundRayDepth = 50000.0f;
    static constexpr float kGroundRayLift = 20.0f;
    // An enemy chasing the hero on a navigation path heads this far short
    // of him.
    static constexpr float kHeroApproach = 50.0f;

    explicit CStateNpcScripted(const CGraphNodeData* node);
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    void UpdateCar(int32_t dt, CGameObject& self, ScriptedCarView& car);
    void UpdateWalker(int32_t dt, CGameObject& self, ScriptedWalkerView& walker);
    void FireWaypointEvents(CGameObject& self, ScriptedWalkerView& walker);
    void FireWaypointAnimations(CGameObject& self, ScriptedWalkerView& walker);

    std::string walkAnimation;
    float savedMaxSpeed = 0.0f;
    float savedInitialSpeed = 0.0f;
    float savedAcceleration = 0.0f;
    float speed = 0.0f;
    float progress = 0.0f;
    int32_t speedIndex = -1;
    int32_t stuckTimer = 0;
    int32_t routeId = -1;
    bool escapeMode = false;
    bool chaseVehicleMode = false;
    bool walkerMode = false;
    bool targetMode = false;
    bool treasureMode = false;
    bool slowed = false;
    float escortNear = 0.0f;
    float escortFar = 0.0f;
    int32_t resumeCountdown = kResumeMs;
    Vec3 stuckAnchor;
    Vec3 targetPosition;
    std::vector<Vec3> path;
    // Ids, so that a way-point the manager removed simply drops out.
    std::vector<int32_t> pendingWaypoints;
    bool escortStopped = false;
    int32_t carSegment = 0;
    // The way-points whose lines were queued: once each.
    std::vector<int32_t> linesQueued;
    // A navigation path: the point last reached, and the goal it was
    // planned for.
    int32_t navigationIndex = 0;
    Vec3 plannedGoal;

    // A new navigation path for an enemy host to its goal (its combat
    // target, else its move target, else the hero). A held enemy stands
    // instead; a goal under a reference in the air is taken from the ground
    // below it, short of what stands between.
    void RePlanPath(CGameObject& self);

private:
    void updateGeneral(int32_t dt, CGameObject& self);
    // One frame on a navigation path; true when the move is done.
    bool updateNavigation(CGameObject& self);
    void finish(CGameObject& self);
};

namespace quest_states {
// "x;y;z" with exactly three parts, read atof-style; false otherwise.
bool ParseModePoint(const std::string& text, Vec3& point);
// The point 60 units from the box toward the hero; the box itself when the
// two coincide.
Vec3 TreasureBoxPoint(const Vec3& box, const Vec3& hero);
// The host's move target: the ground within reach above or below the point,
// or the point itself where there is none.
void SnapTargetToGround(CGameObject& self, const Vec3& point);
}  // namespace quest_states
