// The three short states around the swing: the pre-swing (17) between
// firing the line and hanging on it, the swing-out (20) after a swing-out
// throw, and the straight-up launch (21) on two lines shot skyward. The
// graph node plays each state's clip before Enter; the states test which
// clip that was.
#pragma once

#include <string>

#include "air_states.h"
#include "swing_state.h"

// The minimum speed a start clip guarantees (0: none): the running and
// diving starts keep the hero moving into the swing.
float PreSwingMinSpeed(const std::string& startClip);
// The pre-swing's fall-speed factor `h` above the ground: none up to the
// no-fall height, then growing per metre up to its bound; at most 0.5
// while the hero still rises.
float PreSwingFallRate(float height, bool rising, float noFallHeight, float ratePerMeter,
                       float maxRate);

class CStatePreSwing : public CHeroState {
public:
    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool stop) override;
    bool IsFinished(IScriptHost& host) override;
    // The hero's "swingstart" event.
    void SignalStart() { startSignalled = true; }

    bool startSignalled = false;
    CarriedClip carried;
};

class CStateSwingOut : public CStateFallRotate {
public:
    using CStateFallRotate::CStateFallRotate;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool stop) override;

    CarriedClip carried;
};

class CStateStraightUp : public CStateFallRotate {
public:
    // The skill whose level picks the launch speed.
    static constexpr int32_t kLaunchSkill = 14;
    static constexpr float kLineReach = 5000.0f;
    static constexpr float kLineRise = 10000.0f;

    using CStateFallRotate::CStateFallRotate;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool stop) override;

    int32_t timeMs = 0;
};
