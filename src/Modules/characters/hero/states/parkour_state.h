// Node type 33: the hero's vault over the obstacle the parkour check found
// (climb, hurdle left or right, two-hand vault, hop onto a step, jump onto a
// car). World collision is off while the hero's path cuts through the
// obstacle; the graph leaves the node on condition 124, the completion test.
#pragma once

#include "hero_conditions.h"
#include "hero_state.h"

class CStateParkour : public CHeroState, public IHeroStateValues {
public:
    // The vault kinds the parkour check stores in the hero.
    static constexpr int32_t kClimb = 1;
    static constexpr int32_t kHurdleLeft = 2;
    static constexpr int32_t kHurdleRight = 3;
    static constexpr int32_t kTwoHandVault = 4;
    static constexpr int32_t kNoVault = 5;
    static constexpr int32_t kHop = 6;
    static constexpr int32_t kCar = 7;
    // A climb or car jump reaches its point after 160 ms.
    static constexpr float kReachRate = 6.25f;

    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool flag) override;
    // 1 when the vault is over; may place the hero and give back its speed.
    int32_t IsVaultDone(CMainCharacter& hero) const;
    // Condition 124 on the current hero.
    int32_t HeroStateValue(int32_t conditionId) const override;

    int32_t jumpPhase = 0;
    int32_t elapsedMs = 0;
    Vec3 entryVelocity;
    Vec3 entryPosition;
    // A vault whose path cannot be computed (a clip of no length, no
    // direction to move in) is skipped: done at once, nothing moved.
    bool skipped = false;

private:
    // The kind in effect: the hero's, or none when skipped.
    int32_t Kind(const CMainCharacter& hero) const;
};
