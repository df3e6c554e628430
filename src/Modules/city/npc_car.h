// The car that missions script (object types 130000, 130008, 130014 and
// 130016): a stolen car the hero chases, a police car (130014) or a convoy
// car that keeps behind another. It does not drive the road graph: it runs
// along a list of points built from a chain of waypoint objects, at a speed
// that behaviour-graph actions set, ramp, match to another car or tie to the
// hero's distance, and it blows up when hit once a mission has armed it.
// The traffic neither sees nor steers it. The object manager owns it; game
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object_roles.h"
#include "vehicle.h"

class CNpcCar : public CVehicle, public IDrivenTarget {
public:
    static constexpr int32_t kPoliceType = 130014;
    static constexpr int32_t kTargetRecordId = 1671943686;

    explicit CNpcCar(int32_t typeId);
    ~CNpcCar() override;

    void Init() override;
    void Update(int32_t ms) override;
    // A hit landed on the car's combat component.
    using CVehicle::OnHurt;
    void OnHurt() override;
    void ApplyModelRecord(const ModelRecord& record) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    bool IsNpcCar() const override { return true; }

    // The record of the first waypoint or target object.
    void ApplyTargetRecord(int32_t objectId);

    // "car|…": shows the car and sets it rolling; "car|leader|gap" makes it
    // follow the leader; "car|first waypoint|last waypoint|speed" sends it
    // along the chain. The car whose id comes first is set up; nothing
    // happens when no NPC car has that id. Answers the car set up, or null.
    static CNpcCar* SetupFromText(const std::string& text);
    // SetupFromText unless `skip`; the slot receives the car's id.
    static void SetupFromTextUnlessSkipped(int32_t* slot, const std::string& text, bool skip);
    // The slot the quest system registers around a mission: set to -1 now
    // and given the id of each car that action 397 sets up.
    static void RegisterIdSlot(int32_t* slot);
    static void ClearIdSlot();
    static int32_t* RegisteredIdSlot() { return sIdSlot; }

    // The path becomes the car's position followed by the waypoint chain.
    void RebuildPath();
    // Starts driving the route a quest laid out from `target` (its next
    // route node) at `drivingSpeed`: the chain of nodes from there, closed
    // when the chain comes back to a node already passed (a loop is driven
    // round and round), else driven to its last node, where the car stops
    // and is flagged arrived. A missing first node leaves the car standing.
    void StartRoute();
    // The id of the last node of the chain from `first` before it ends or
    // comes back to a node already passed.
    static int32_t LastChainId(const CGameObject& first);
    // Keeps the second vehicle the follow value behind this one.
    void HoldSecondVehicle();
    void FollowLeader(int32_t leaderId, int32_t gap);
    // Brakes to a halt within the time; a time of 0 or less (or none at all)
    // stops the car at its next update.
    void StartTimedStop(float seconds);
    // Plans the ramp that brings the car to `gap` from `other` along its
    // line of travel within `durationMs`, ending at `speedToMatch`; a
    // duration of 0 or less plans nothing.
    void StartCatchUp(int32_t speedToMatch, int32_t durationMs, const CNpcCar& other, int32_t gap);

    void UpdateSpeedRamp(int32_t ms);
    void DriveAlongPath(int32_t ms);
    void UpdateWheelAnimation();
    void UpdateSounds();
    // The leader's path ending `gap` short of the leader's end.
    static void BuildFollowPath(const CNpcCar& leader, int32_t gap, std::vector<Vec3>& out);

    // Replacing or emptying the path also starts its first segment again.
    void SetPath(std::vector<Vec3> points);
    void ClearPath() { SetPath({}); }
    const std::vector<Vec3>& Path() const { return path; }

    // The speed as the graphs read it: its whole part, 0 when not finite.
    int32_t WholeSpeed() const { return WholeNumber(speed); }
    static int32_t WholeNumber(float value);
    // The whole part of a new speed; a value that is not finite stops.
    static float TruncateSpeed(float value);

    // --- Fields, in order ---
    std::string engineEvent;
    std::string sirenEvent;
    // 0 no reaction to hits; 1 explode in place; 2 explode and roll.
    int32_t explosionMode = 0;
    bool arrived = false;
    bool rampActive = false;
    float speed = 0.0f;
    float DrivenSpeed() const override { return speed; }
    // Unit direction toward the target object; also the line of travel
    // the placement action moves the car along.
    Vec3 direction{0.0f, -1.0f, 0.0f};
    float acceleration = 0.0f;
    int32_t farSpeed = 0;
    int32_t target = -1;
    int32_t lastWaypoint = -1;
    // How the scripted movement state reads `target`: 0 the first way-point
    // of a route, 1 an object to chase; and the speed it drives at.
    int32_t routeKind = 0;
    int32_t drivingSpeed = 0;
    // The quest the car drives for, and the car that follows it on the same
    // route with the follow value the quest gave (-1 and 0: none).
    std::string questName;
    int32_t secondVehicle = -1;
    int32_t secondVehicleValue = 0;
    // Set by the scripted movement state each time it moves the car: the
    // car's own route driving then waits, so that the two never fight over
    // its position. Cleared by the car's next update.
    bool stateDriven = false;

private:
    std::vector<Vec3> path;

public:
    int32_t rampElapsed = 0;
    int32_t rampDuration = 0;
    int32_t speedAfterRamp = 0;
    int32_t mode = -1;
    bool heroSpeedsOn = false;
    int32_t nearSpeed = 0;
    int32_t nearDistance = 0;
    int32_t farDistance = 0;
    int32_t dockSpeed = 0;
    bool docked = false;
    int32_t segmentDistance = 0;
    bool loop = true;
    bool scripted = false;
    int32_t leader = -1;
    int32_t followGap = 500;
    int32_t segment = 0;
    bool orientAlongPath = true;

private:
    void StopOnPath(bool markArrived);
    void Explode();

    static inline int32_t* sIdSlot = nullptr;
};

// The NPC car of an object id; null for any other object or none.
CNpcCar* FindNpcCar(int32_t id);
