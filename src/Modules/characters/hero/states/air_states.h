// The hero's airborne states that leave the ground under gravity: the jump,
// fall and dive (node type 32), the fall tuned only by its node (60) and the
// jump that shoots a short line skyward (18). Gravity is the motion
// component's; these states shape the horizontal flight: a speed limit and
// two accelerations from a "Jump" profile the node names, drag per axis, a
// pad push relative to the camera and a limit on how fast the flight turns.
#pragma once

#include "hero_state.h"

// Multiplies `value` by (1 - k × 0.0001) once per millisecond of `dtMs`, at
// most 1000 times, stopping once |value| is 1e-6 or less. A drag of at most
// 1e-6 in size changes nothing.
float ApplyAirDrag(float value, float k, int32_t dtMs);

// The three keys of a node's profile ("FromRun" for "JumpFromRun", ...);
// null when the name selects none (the match is exact).
const char* AirProfilePrefix(const std::string& profileName);

// The profile set-up shared by node types 18 and 32: the maximum speed and
// the two accelerations from the node, replaced by the profile's keys when
// the node names one. Returns whether the maximum speed was applied.
struct AirProfile {
    float maxSpeed = -1.0f;
    float front = 400.0f;
    float strafe = 400.0f;
};
AirProfile ReadAirProfile(const CStateAirBase& state);

// Node type 60: air control with every value from the node.
class CStateFallRotate : public CStateAirBase {
public:
    using CStateAirBase::CStateAirBase;
    void Update(int32_t dt, IScriptHost& host) override;

    // Drag, pad push relative to the camera, turn limit, facing. A velocity
    // that comes out not finite is refused (logged) and the old one kept.
    void UpdateAirControl(int32_t dt, CMainCharacter& hero);
};

// Node type 32: the jump, fall and dive of every origin.
class CStateFall : public CStateFallRotate {
public:
    // The hero never drifts slower than this while the vertical speed is
    // positive.
    static constexpr float kMinSpeed = 3.0f;

    using CStateFallRotate::CStateFallRotate;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    float GetFrontAcceleration() override { return front; }
    float GetStrafeAcceleration() override { return strafe; }

    float front = 400.0f;
    float strafe = 400.0f;
};

// Node type 18: the motion component carries the jump; the state shoots a
// line skyward once per visit and lets it go again.
class CStateLineJump : public CStateAirBase {
public:
    static constexpr int32_t kShootMs = 201;
    static constexpr int32_t kReleaseMs = 301;

    using CStateAirBase::CStateAirBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool flag) override;
    float GetFrontAcceleration() override { return front; }
    float GetStrafeAcceleration() override { return strafe; }

    float front = 400.0f;
    float strafe = 400.0f;
    uint8_t lineShot = 0;
    uint8_t lineHeld = 0;
    int32_t elapsed = 0;
};
