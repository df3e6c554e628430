// What every state of the hero's behaviour graph shares: the state base
// with the node's parameters, the fight, steering and air bases later
// states extend, the two vector operations several states call, and the
// factory that makes the state of a hero node type (13 to 61). The graph
// instance owns the states; they are built once per node when the hero's
// graph is bound and keep their fields from one visit to the next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game_object.h"
#include "object_state.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/rotate_towards.h"

class CMainCharacter;
class CGraphNodeData;

namespace hero_state {
inline constexpr int32_t kFirstType = 13;
inline constexpr int32_t kLastType = 61;
// The ground types: the hero stands on the ground exactly while one of
// them is its current leaf state.
inline constexpr int32_t kIdle = 13;
inline constexpr int32_t kGround = 14;
inline constexpr int32_t kWalkRunDash = 15;
inline constexpr int32_t kTurnBack = 16;
inline constexpr Vec3 kUp{0.0f, 0.0f, 1.0f};
}  // namespace hero_state

class CHeroState : public CObjectState {
public:
    using CObjectState::CObjectState;

    // Node parameter `index` (0 when the node carries fewer).
    int32_t NodeParam(int32_t index) const;
    float NodeParamF(int32_t index) const { return static_cast<float>(NodeParam(index)); }
    // The profile name of node types 18, 32 and 38; empty elsewhere.
    std::string NodeProfileName() const;
    int32_t NodeType() const;
    // The hero behind the host the graph passes (null for another host).
    static CMainCharacter* Hero(IScriptHost& host);
};

// Node type 39 itself and the base of 40 to 53 and 61.
class CStateFightBase : public CHeroState {
public:
    explicit CStateFightBase(const CGraphNodeData* node);
    virtual void SetTargetId(int32_t id) { targetId = id; }
    virtual int32_t GetTargetId() const { return targetId; }

    // The move's record applied on entry (launch, invulnerability, playback
    // rate, remembered target, the set-up of some moves), the approach to the
    // target timed to the clip's "moveend" event, and all of it undone on
    // exit (fight_states.cpp). Derived fight states call them explicitly.
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    // The remembered target's object, or null.
    CGameObject* RememberedTarget() const;

    // Node parameter 0; -1 = no move.
    int32_t combatMoveId = -1;
    int32_t targetId = -1;
};

// Node types 58 and 59.
class CStateSteerBase : public CHeroState {
public:
    using CHeroState::CHeroState;
    virtual Vec3 GetSteerDirection() { return Vec3(); }
    virtual float GetSteerAcceleration() { return NodeParamF(0); }
};

// Node types 18, 20, 21, 32, 38 and 60: drag along the three axes and the
// front and strafe accelerations of air control.
class CStateAirBase : public CHeroState {
public:
    using CHeroState::CHeroState;
    virtual float GetDragX() { return NodeParamF(0); }
    virtual float GetDragY() { return NodeParamF(1); }
    virtual float GetDragZ() { return NodeParamF(2); }
    virtual float GetFrontAcceleration() { return NodeParamF(3); }
    virtual float GetStrafeAcceleration() { return NodeParamF(4); }
};

// The live object of an id; null for -1, an id no object has, or without
// an object manager.
CGameObject* LiveObjectById(int32_t id);

// `v` normalised; a zero vector stays zero.
Vec3 UnitOrZero(Vec3 v);

// The shortest-arc rotation between two directions is the engine's.
using vertix::core::RotateTowardsVector;
// Whether turning b onto a is a positive (counter-clockwise) turn about z,
// both flattened; a vector of squared length 0.1 or less answers true with
// angle 0. The signed angle goes to `angle` when given.
bool IsPositiveTurn(Vec3 a, Vec3 b, float* angle = nullptr);

// v rotated about the unit axis by `angle` radians.
Vec3 RotateAbout(const Vec3& v, const Vec3& axis, float angle);
// `v` turned by the shortest rotation carrying the unit vector `from` onto
// `to`, normalised (zero stays zero).
Vec3 RotateVectorBetween(const Vec3& v, const Vec3& from, const Vec3& to);

// Whether the hero makes states for the type (13 to 61).
bool IsHeroNodeType(int32_t type);
// The state of a hero node type; null for any other type.
std::unique_ptr<CGraphState> CreateHeroState(const CGraphNodeData& node);

// The hero's tuning from "MCSettings" by group and key, read on every use.
// A missing key is named once in the log and reads 0.
float HeroSettingFloat(const char* group, const char* key);
int32_t HeroSettingInt(const char* group, const char* key);
// The fight tuning of "MCCombatSettings", read the same way.
float HeroCombatSettingFloat(const char* group, const char* key);
int32_t HeroCombatSettingInt(const char* group, const char* key);
// A camera time in seconds from "CameraGlobalSetting", read the same way.
float HeroCameraSetting(const char* group, const char* key);
// The level of an unlocked skill for the tables of levels 0 to 3: 0 when it
// is not unlocked, 3 for any higher level.
int32_t HeroSkillLevel(int32_t skillId);
// A bool key; missing reads false (named once).
bool HeroSettingBool(const char* group, const char* key);
