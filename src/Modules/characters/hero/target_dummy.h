// A target dummy: the opponent the hero fights until real enemies exist. It
// is an enemy of team 2 (its class's combat record) with a guard that holds
// for its first few hits, and once something has struck it, it strikes back
// at that attacker with its damage-info blow while the attacker stays near.
// Each blow is announced: for a short wind-up before it lands the dummy's
// attack is open to an answer, a swipe in any direction for its first blow
// and every other one after, the counter button for the others; the
// in-game HUD's swipe area shows while a swipe attack is announced. A
// counter breaks the blow off; a dodge only gets out of its way.
// The object manager makes and owns it like every object.
#pragma once

#include <cstdint>

#include "enemy_objects.h"

class CTargetDummy : public CEnemy {
public:
    static constexpr int32_t kTypeId = 70012;
    // The damage-info record of its blow.
    static constexpr int32_t kBlowDamageInfo = 12;
    // Hits the guard takes before it drops.
    static constexpr int32_t kGuardHits = 3;
    static constexpr int32_t kBlowPeriodMs = 2500;
    // How long before its blow the dummy's attack is open to an answer.
    static constexpr int32_t kWindUpMs = 700;
    // The in-game HUD's swipe area.
    static constexpr int32_t kSwipeArea = 4;

    explicit CTargetDummy(int32_t typeId);

    void Init() override;
    void Update(int32_t dt) override;
    using CGameObject::OnHurt;
    void OnHurt(const CHitInfo& hit) override;
    void ShowFailedAttackEffect() override;
    // A dummy waits to be struck: it never goes looking for the hero, so
    // the hero's engaging it near by gives it no target and no formation.
    void JoinHeroFormation() override {}

    int32_t hitsTaken = 0;
    int32_t blowCountdown = kBlowPeriodMs;
    int32_t blowsDealt = 0;
    int32_t blowsBroken = 0;
    // Blows announced so far: even ones are swipe attacks.
    int32_t windUps = 0;

private:
    void SetAttackOpen(bool open);
};
