// The special skill attack (node type 40), the fight clean-up (41), the two
// pad-steered fight movements (42, 43) and the combat flight (61). All sit
// on the fight base; the graph instance owns them like every hero state.
#pragma once

#include <cstdint>
#include <vector>

#include "hero_state.h"

struct HeroMovePad;

// The pad's direction in the world, relative to the active camera's
// horizontal look direction; zero when the pad is not deflected or the
// camera looks (nearly) straight up or down.
Vec3 PadDirectionFromCamera(const HeroMovePad& pad);

// The hero jumps from enemy to enemy for `hitCount` hits, then strikes each
// engaged enemy once from where he started and ties them to his hands.
class CStateSpecialSkillAttack : public CStateFightBase {
public:
    explicit CStateSpecialSkillAttack(const CGraphNodeData* node);
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    std::vector<int32_t> hitTargets;
    // The lines of the final attack by object id: the object manager owns
    // them, and a line may be gone (with its enemy) before the state ends.
    std::vector<int32_t> webLines;
    int32_t hitIndex = 0;
    Vec3 startPosition;
    int32_t hitCount = 0;

private:
    void FinalAttack(CMainCharacter& hero);
};

// After a fight: the defeated are counted and the hand lines let go; the
// target is chosen again on the way out.
class CStateFightCleanup : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t, IScriptHost&) override {}
    void Exit(IScriptHost& host, bool clearTimes) override;
};

// The hero walks where the pad points (ahead without it), faster when the
// pad is pushed far.
class CStateFightAdvance : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost&, bool) override {}
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost&, bool) override {}
};

// The pad steers a lunge while the move allows it; move 75 lets go of the
// enemy it carried on the way out.
class CStateFightPadMove : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    static constexpr int32_t kCarryMove = 75;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;
};

// The hero drifts in the air under the pad.
class CStateCombatFlight : public CStateFightBase {
public:
    using CStateFightBase::CStateFightBase;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;
};
