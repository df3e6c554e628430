// Behaviour states of quest characters and gun-carrying enemies that the
// state factory builds for their node types: waiting, facing an object,
// chasing the combat target, running along the own heading and the hero's
// framing of the host. The graph instance owns each state; the host is
// looked up through the script-host interface on every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game_object.h"
#include "object_state.h"

// Registers the states of this file with the state factory. Called once at
// start-up, before any graph runs.
void RegisterQuestStates();

// Node type 2: the quest character waits; told apart by its class only.
class CStateNpcWait : public CObjectStateEnd {
public:
    using CObjectStateEnd::CObjectStateEnd;
};

// The gun enemies' searches the retreat, path and flank states ask for;
// the game fills them from the enemies library, which sits above these
// states. A missing member, or false, answers "no point" (the state then
// leaves the host as it is).
struct GunmanHooks {
    bool (*retreatPoint)(CGameObject& host, Vec3& point) = nullptr;
    bool (*flankPoint)(CGameObject& host, Vec3& point) = nullptr;
    bool (*pathToTarget)(CGameObject& host, std::vector<Vec3>& points) = nullptr;
    // The path-done and flank-arrived flags; null for a host that is none.
    bool* (*pathDone)(CGameObject& host) = nullptr;
    bool* (*flankArrived)(CGameObject& host) = nullptr;
    // The enemy's behaviour mode becomes `mode`, the one it had kept as its
    // previous mode.
    void (*setBehaviourMode)(CGameObject& host, int32_t mode) = nullptr;
};
void SetGunmanHooks(const GunmanHooks& hooks);

// Node type 4: the gunman retreats to its retreat point at the speed of
// numeric 1, blending its way over 1000 ms after it meets a wall; within 10
// of the point it stops and its behaviour mode becomes 0.
class CStateEnemyRetreat : public CObjectState {
public:
    static constexpr float kBlendMs = 1000.0f;
    static constexpr float kArrived = 10.0f;

    explicit CStateEnemyRetreat(const CGraphNodeData* node);
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    float speed = 0.0f;
    float blendTimer = kBlendMs;
    Vec3 blendFrom;
};

// Node type 5: the gunman follows the navigation path to its combat target
// at the speed of numeric 1; the path-done flag is set when the path runs
// out or a wall stops it.
class CStateEnemyFollowPath : public CObjectState {
public:
    explicit CStateEnemyFollowPath(const CGraphNodeData* node);
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    float speed = 0.0f;
    std::vector<Vec3> points;
};

// Node type 6: the gunman runs to its flank point at the speed of numeric
// 1, turning along a wall it meets for 1000 ms; within 10 of the point the
// flank-arrived flag is set.
class CStateEnemyFlank : public CObjectState {
public:
    static constexpr float kTurnMs = 1000.0f;

    explicit CStateEnemyFlank(const CGraphNodeData* node);
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    // The step each update turns by, in degrees: one value for every
    // flanker, set by whichever met a wall last.
    static float SharedStepDegrees();
    static void ResetSharedStep();

    float speed = 0.0f;
    float turnTimer = kTurnMs;
    Vec3 turning;
};

// Node type 7: the host approaches an object (extra 3, relative to the
// host) at the speed of extra 2, braking so that it comes to rest 100 units
// short, turning over extra 1 ms (-1: no turn). Finished when the object is
// gone or nearer than 150; leaving the state places the host on it.
class CStateMoveToObject : public CObjectState {
public:
    static constexpr float kRestDistance = 100.0f;
    static constexpr float kFinishedDistanceSq = 150.0f * 150.0f;

    using CObjectState::CObjectState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;
    bool IsFinished(IScriptHost& host) override;

    int32_t TurnTime() const;
    float Speed() const;
    int32_t TargetRef() const;

private:
    CGameObject* target(CGameObject& self) const;
    void turn(CGameObject& self, const Vec3& towards) const;
};

// Node type 8: the passengers of a car (the text's ids, then the spawned
// characters of the host's active quest, whose target becomes the car) come
// out at the car model's "point_come_out" node one after another, each
// running 1000 ms (300 units at 300) away from the car before the next.
class CStateNpcComeOutOfCar : public CObjectState {
public:
    static constexpr float kRunSpeed = 300.0f;
    static constexpr float kRunDistance = 300.0f;
    static constexpr const char* kExitNode = "point_come_out";

    explicit CStateNpcComeOutOfCar(const CGraphNodeData* node);
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;

    int32_t carId = 0;
    std::string passengerText;
    // Every Enter appends the ids again, as the graphs expect of it.
    std::vector<int32_t> passengers;
    size_t current = 0;
    float runTimer = 0.0f;
    Vec3 exitPoint;
    Vec3 runDirection;
    bool runPlaying = false;

private:
    void comeOut(CGameObject& passenger);
};

// Node type 66: the host flies around its target (the reference of extra
// 3, relative to the host) at radius extra 2 and height extra 4 above it,
// never below 200 above it, picking the next point among twelve around the
// target, with the node's speed value as its top speed; extra 1 set, it
// faces the target rather than its way. Object flag 0x10 is off while the
// state runs.
class CStateFlyFollow : public CObjectStateMoveTo {
public:
    static constexpr float kFloorHeight = 200.0f;
    static constexpr int32_t kCandidates = 12;
    static constexpr int32_t kTurnMs = 800;
    static constexpr int32_t kCollisionFilter = 55;
    static constexpr uint32_t kFlyingFlag = 0x10;

    using CObjectStateMoveTo::CObjectStateMoveTo;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    int32_t GetTargetRef() const { return GetNodeParamTarget(); }
    float GetRadius() const { return GetNodeParamRange(); }
    float GetHeight() const { return GetNodeParamHeight(); }
    bool FacesTarget() const { return IsNodeParamFlagSet(); }
    float TopSpeed() const;

    std::vector<Vec3> points;
    float flightSpeed = 0.0f;
};

// Node type 62: the subject (numeric 1, relative to the host) turns at once
// to the target (numeric 2, relative to the hero) on every update.
class CStateFaceObject : public CObjectState {
public:
    explicit CStateFaceObject(const CGraphNodeData* node);
    void Update(int32_t dt, IScriptHost& host) override;

    int32_t subjectRef = 0;
    int32_t targetRef = 0;
};

// Node type 63: runs at the combat target, sliding along walls. Numeric 1
// is the speed.
class CStateChaseTarget : public CObjectState {
public:
    explicit CStateChaseTarget(const CGraphNodeData* node);
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    float speed = 0.0f;
};

// Node type 64: runs along the own heading while there is a combat target.
class CStateRunForward : public CObjectState {
public:
    explicit CStateRunForward(const CGraphNodeData* node);
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    float speed = 0.0f;
};

// Node type 65: the hero turns to the host and the player camera frames the
// host, every update.
class CStateFocusOnHost : public CObjectState {
public:
    static constexpr int32_t kFocusMs = 300;
    static constexpr float kFocusBlend = 0.5f;

    using CObjectState::CObjectState;
    void Update(int32_t dt, IScriptHost& host) override;
};

namespace quest_states {
// The planar direction: z dropped, normalised unless its length is 0.
Vec3 Planar(const Vec3& v);
// The heading slid along a wall the motion component touches: the
// normalised, flattened sum of the contact normal and the heading when they
// oppose; false (heading kept) otherwise.
bool SlideAlongWall(const CGameObject& host, Vec3& heading);
// A car's passenger list "id,id,...": each part read as atoi reads it (an
// id past the int range is cut to 32 bits, as the platform's atoi does),
// appended in order up to the first 0.
void ParsePassengerIds(const std::string& text, std::vector<int32_t>& ids);
}  // namespace quest_states
