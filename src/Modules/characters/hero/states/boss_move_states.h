// The pad-driven movement of the hero in fights: run and shoot (node type
// 46) and walk and run (47), which circle the target of a boss fight on a
// side push of the pad and stand facing it otherwise, and the two steering
// states (58, 59) that accelerate the hero's velocity and keep him facing
// where he goes.
#pragma once

#include <cstdint>

#include "hero_state.h"

namespace boss_move {
inline constexpr int32_t kShootMove = 36;
inline constexpr float kRunSpeed = 650.0f;
inline constexpr float kRunShootRadius = 1200.0f;
// Standing longer than this in the walk-and-run state lets the boss hit.
inline constexpr int32_t kStandLimitMs = 201;
inline constexpr int32_t kStandDamage = 10;
}  // namespace boss_move

// Which way the pad pushes, from its angle (radians, y toward the bottom of
// the screen): left beyond ±3π/4, right within ±π/4, standing otherwise
// with the boundaries included.
enum class PadSide { kLeft = 0, kRight = 1, kStanding = 2 };
PadSide PadSideOf(float angle);

class CStateRunShoot : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;
};

class CStateFightWalkRun : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    PadSide lastSide = PadSide::kStanding;
    int32_t standingMs = 0;
};

// Node type 58: keeps the velocity and faces along it.
class CStateSteerDrift : public CStateSteerBase {
public:
    using CStateSteerBase::CStateSteerBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
};

// Node type 59: accelerates along the pad's direction.
class CStateSteerPad : public CStateSteerDrift {
public:
    using CStateSteerDrift::CStateSteerDrift;
    Vec3 GetSteerDirection() override;
};
