// The hero's four ground states: idle (13), a plain ground state (14), walk,
// run and dash under the move pad (15) and the turn back (16). Other
// objects treat the hero as standing on the ground while one of them is its
// current leaf state.
#pragma once

#include "hero_state.h"

class CControlBtn;

// The move pad as the ground states read it: none while the in-game HUD is
// not on top; the touched flag, the deflection's strength (0 to about 1.41)
// and the hero's dash hold time (held fully deflected in the walk, run and
// dash state, counted by the hero's update).
struct HeroMovePad {
    CControlBtn* control = nullptr;
    bool touched = false;
    float x = 0.0f;
    float y = 0.0f;
    float strength = 0.0f;
    int32_t heldMs = 0;

    static HeroMovePad Read(const CMainCharacter& hero);
    bool Exists() const { return control != nullptr; }
    // The deflection as a world direction: up the pad along `forward`, right
    // along forward × up; normalised (zero without deflection).
    Vec3 WorldDirection(const Vec3& forward, const Vec3& up) const;
};

class CStateIdle : public CHeroState {
public:
    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
};

class CStateGround : public CHeroState {
public:
    using CHeroState::CHeroState;
};

class CStateWalkRunDash : public CHeroState {
public:
    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool flag) override;

    Vec3 lastDirection;
    Vec3 lastPosition;
};

class CStateTurnBack : public CHeroState {
public:
    static constexpr int32_t kQuickTurnMs = 150;
    static constexpr int32_t kPivotMs = 220;

    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool flag) override;
    bool IsFinished(IScriptHost& host) override;

    bool pivot = false;
    int32_t elapsed = 0;
    int32_t duration = kQuickTurnMs;
    Vec3 target;
};

// The walk, run and dash table: speed, playback rate, turn rate (degrees
// per second) and clip for pad strength `s` (at least 0.2), dash hold time
// `heldMs`, the current speed and the frame time.
struct GroundMoveRow {
    float speed = 0.0f;
    float rate = 1.0f;
    float turnRate = 0.0f;
    const char* clip = "walk";
};
struct GroundMoveTuning {
    float walk = 0.0f;
    float run = 0.0f;
    float dash = 0.0f;
    float dashAcc = 0.0f;
    int32_t dashPrepareMs = 0;
    float walkTurn = 0.0f;
    float runTurn = 0.0f;
    float dashTurn = 0.0f;
};
GroundMoveRow ChooseGroundMove(const GroundMoveTuning& tuning, float strength, int32_t heldMs,
                               float currentSpeed, int32_t dt, bool runEnabled);
