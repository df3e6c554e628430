// The hero's catapult: the walk to it (node type 36), the two lines
// stretched between its anchors while the player chooses (37) and the
// launch in the direction the camera looks (38). The catapult is the object
// the hero's `launchObjectId` names; it lives in the object manager and is
// looked up on every use, so one that disappears ends the state.
#pragma once

#include <cstdint>

#include "air_states.h"
#include "hero_conditions.h"
#include "hero_state.h"

class CGameObject;

namespace catapult_state {
inline constexpr int32_t kWalk = 36;
inline constexpr int32_t kReady = 37;
inline constexpr int32_t kLaunch = 38;
// The skill whose level picks the launch speed.
inline constexpr int32_t kSkill = 15;
inline constexpr float kWalkSpeed = 600.0f;
// The walk slows to stop this far short of the catapult...
inline constexpr float kStopShort = 50.0f;
// ...and counts as arrived within this distance.
inline constexpr float kArrived = 100.0f;
// HUD controls "Rbt.Catapult" and "Rbt.CatapultBack", and the reticle.
inline constexpr int32_t kLaunchControl = 5;
inline constexpr int32_t kBackControl = 7;
inline constexpr int32_t kAimWidget = 32;
inline constexpr int32_t kTutorialEvent = 61;
// The launch ends below this speed or this far below its start.
inline constexpr float kEndSpeed = 2000.0f;
inline constexpr float kEndDrop = 2000.0f;
}  // namespace catapult_state

// What a catapult object gives the hero: two anchor points and the point it
// faces while getting ready. An object that is no catapult gives its own
// position for all three.
class ICatapultShape {
public:
    virtual ~ICatapultShape() = default;
    virtual Vec3 GetAnchorA() const = 0;
    virtual Vec3 GetAnchorB() const = 0;
    virtual Vec3 GetCentre() const = 0;
};

// The walk's speed for distance `r` to the point at speed `v` over `dt` ms:
// v while more than 50 is left after two frames, else the speed that
// reaches 50 short in one frame; never below 0, and `v` itself for a frame
// time of 0.
float CatapultWalkSpeed(float r, float v, int32_t dt);
// The catapult's launch speed key for the skill level (0 when not owned).
const char* CatapultSpeedKey(int32_t level);

// The horizontal and vertical start of a launch at speed `s` toward the
// unit look direction `d` with the up rate `u`: the horizontal speed and
// the fall speed (negative rises).
struct CatapultStart {
    float horizontal = 0.0f;
    float fallSpeed = 0.0f;
};
CatapultStart CatapultLaunchStart(float s, const Vec3& d, float u);

class CStateWalkToLaunch : public CHeroState {
public:
    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool stop) override;
    bool IsFinished(IScriptHost& host) override;

    bool catapultMissing = false;
};

class CStateCatapultReady : public CHeroState, public IHeroStateValues {
public:
    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool stop) override;
    bool IsFinished(IScriptHost& host) override;
    // Condition 130: 0 launch, 1 back out.
    int32_t HeroStateValue(int32_t conditionId) const override;

    bool backChosen = false;
    bool catapultMissing = false;
};

class CStateCatapultLaunch : public CStateFall {
public:
    using CStateFall::CStateFall;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool stop) override;
    bool IsFinished(IScriptHost& host) override;

    Vec3 startPosition;
};
