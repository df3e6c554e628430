// The hero's ground-fight states: the attack states on the fight base (the
// twist attack, the finishing move with its scripted cameras, the state that
// does nothing, the charge) and the evasion and counter states (dodge and
// pre-counter, hurt reaction, roll, switch and pull, avoid counter), with the
// helpers they share. The graph instance owns them like every hero state.
#pragma once

#include <cstdint>
#include <string>

#include "hero_state.h"

class CEnemy;

namespace fight_state {
// How far short of the target the base's approach stops.
inline constexpr float kApproachMargin = 100.0f;
// Node types of this family.
inline constexpr int32_t kTwistAttack = 44;
inline constexpr int32_t kFinishMove = 45;
inline constexpr int32_t kFightWait = 48;
inline constexpr int32_t kDodgeCounter = 49;
inline constexpr int32_t kHurtReact = 50;
inline constexpr int32_t kRollSwitch = 51;
inline constexpr int32_t kCharge = 52;
inline constexpr int32_t kAvoidCounter = 53;
// The electric boss.
inline constexpr int32_t kElectricBossType = 40013;
}  // namespace fight_state

// --- Helpers the fight states share ---

// The horizontal unit vector of `v`; zero stays zero.
Vec3 FightFlatUnit(Vec3 v);
// Milliseconds from the current clip time to the clip's named event,
// truncated; negative when the event has passed or the clip has none.
int32_t FightTimeToEvent(CGameObject& object, const std::string& event);
// Steers the hero at `aim`: speed = (distance - margin) / (time to the
// event) × 1000; below 1 ms it stops and faces along its planar heading.
// The direction changes only while more than 0.1 of the distance is left.
void FightApproach(CMainCharacter& hero, const Vec3& aim, const std::string& event, float margin);
// Stops the hero and points its motion along the planar heading.
void FightStop(CMainCharacter& hero);
// Turns the hero to face the horizontal direction at once.
void FightFaceNow(CMainCharacter& hero, const Vec3& direction);
// The clockwise angle of a horizontal vector in degrees, in [0, 360): 0
// along +x, 90 along -y.
float ClockwiseAngle(const Vec3& v);
// The angle of `direction` against the hero's planar heading, clockwise, in
// [0, 360).
float RelativeFightAngle(const CMainCharacter& hero, const Vec3& direction);
// Lets the engaged enemies that are beaten go (all of them).
void FightProcessDefeated(CMainCharacter& hero);
// The object as an enemy, or null.
CEnemy* AsEnemy(CGameObject* object);
// Steps the hero around the target at `radius`, `degrees` further on from
// where it stands: the motion direction and the facing at once.
void CircleTarget(CMainCharacter& hero, const CGameObject& target, float radius, float degrees);

// Node type 44.
class CStateTwistAttack : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;
};

// Node type 45: one part of a finisher, or a finishing move of its own.
class CStateFinishMove : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;
};

// Node type 48: a fight-family state that does nothing, not even the base's
// entry, so the move in use stays what it was.
class CStateFightWait : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost&, bool) override {}
    void Update(int32_t, IScriptHost&) override {}
    void Exit(IScriptHost&, bool) override {}
};

// Node type 52: a run at the target that hits what it reaches once, then
// slows down.
class CStateCharge : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    bool hitDone = false;
};

// Node type 49: dodges and pre-counters against an attack.
class CStateDodgeCounter : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;
};

// Node type 50: the hurt reaction of the hero's hurt table.
class CStateHurtReact : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;
};

// Node type 51: the roll or switch toward the target, the roll back and the
// pull of a held enemy.
class CStateRollSwitch : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    Vec3 stopPoint;
    Vec3 startPoint;
    Vec3 heldTargetPosition;
};

// Node type 53: the avoid or float counter; it runs neither the base's
// entry nor its exit.
class CStateAvoidCounter : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t, IScriptHost&) override {}
    void Exit(IScriptHost& host, bool clearTimes) override;
};
