// The hero on a wall: running and walking over it (26), turning back on it
// (27), leaving it over a top edge or around a corner (28), jumping over an
// obstacle on it (29), holding (30) and releasing (31). The hero's
// `wallMoveMode` is what the graph and the rest of the hero read: the wall
// run writes the transition it found there and the follow-up states take
// over from it.
#pragma once

#include "hero_conditions.h"
#include "hero_state.h"

struct CollisionRayHit;

namespace wall_state {
// The values of the hero's `wallMoveMode`.
inline constexpr int32_t kOff = 0;
inline constexpr int32_t kOnWall = 1;
inline constexpr int32_t kTurning = 2;
inline constexpr int32_t kToRoof = 3;
inline constexpr int32_t kToRoofRunning = 4;
inline constexpr int32_t kToFloor = 5;
inline constexpr int32_t kOtherWall = 6;
inline constexpr int32_t kJumpOver = 13;
inline constexpr int32_t kHold = 14;
// The flag that lets the hero collide with the world.
inline constexpr uint32_t kCollisionFlag = 16;
// Surface kinds a hero may run on (bits 0, 1 and 5); bit 5 marks ceilings,
// bit 0 surfaces with a low floor threshold.
inline constexpr int32_t kWallCapable = 0x23;
inline constexpr int32_t kCeilingKind = 0x20;
inline constexpr int32_t kLowFloorKind = 0x1;
// The first segment probe of the hero's own collision group and mask,
// passing through the hero's body.
bool HeroRayCast(CMainCharacter& hero, const Vec3& from, const Vec3& to, CollisionRayHit& hit);
bool HeroRayTest(CMainCharacter& hero, const Vec3& from, const Vec3& to);
}  // namespace wall_state

class CStateWallRun : public CHeroState {
public:
    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool stop) override;

    Vec3 lastPosition;
    int32_t idleTimeMs = 0;
    int32_t elapsedMs = 0;
    bool inTransition = false;
    int32_t transitionKind = 0;
    Vec3 transitionStart;
    Vec3 transitionTarget;
    Vec3 transitionEndVelocity;
    int32_t cameraTurnMs = 0;

private:
    struct Tuning;
    // Step 2's answer to a surface met ahead; steps 3 and 4 follow only
    // without one.
    void HandleNewSurface(CMainCharacter& hero, const Tuning& tuning, const Vec3& point,
                          const Vec3& normal, int32_t kind);
    // Follows a curved wall or finds the top edge ahead; false when neither
    // did, and the corner search runs.
    bool FollowSurface(CMainCharacter& hero, const Vec3& ahead);
    void SearchCorner(CMainCharacter& hero, const Tuning& tuning, const Vec3& ahead);
    void MoveTowardTransition(CMainCharacter& hero, int32_t dt);
    void MoveByPad(CMainCharacter& hero, const Tuning& tuning, int32_t dt);
};

class CStateWallTurn : public CHeroState {
public:
    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Exit(IScriptHost& host, bool stop) override;
};

// The node's parameter chooses the variant: 3 walks onto the roof, 4 runs
// onto it, 7 runs out over the top into the air, anything else follows the
// wall around a corner.
class CStateWallToRoof : public CHeroState, public IHeroStateValues {
public:
    static constexpr int32_t kWalkOntoRoof = 3;
    static constexpr int32_t kRunOntoRoof = 4;
    static constexpr int32_t kRunOutOverTop = 7;

    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool flag) override;
    // Condition 117: whether the transition is complete.
    int32_t HeroStateValue(int32_t conditionId) const override;

    int32_t elapsedMs = 0;
    Vec3 savedForward;
    bool transitionDone = false;

private:
    bool IsChangeSide() const;
};

class CStateWallJumpOver : public CHeroState {
public:
    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool flag) override;
    // Finished only once the hero is back on a wall.
    bool IsFinished(IScriptHost& host) override;

    int32_t elapsedMs = 0;
    Vec3 startPosition;
    Vec3 wallVelocity;
    Vec3 pushVelocity;
};

class CStateWallHold : public CHeroState {
public:
    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Exit(IScriptHost& host, bool flag) override;
};

class CStateWallRelease : public CHeroState {
public:
    using CHeroState::CHeroState;
    void Exit(IScriptHost& host, bool flag) override;
};
