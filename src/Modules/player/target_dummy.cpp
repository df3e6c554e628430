/*
 * Runs a practice enemy that starts guarded, drops its guard after enough hits, and strikes back
 * at a fixed period while it has hit points and a target. Init resets the guard, the hit count and
 * the blow timer.
 */
#include "target_dummy.h"

#include "combat.h"
#include "hit_info.h"
#include "vertix/logger.h"

CTargetDummy::CTargetDummy(int32_t typeId) : CEnemy(typeId) {}

void CTargetDummy::Init() {
    CEnemy::Init();
    guardFlags = 0x04;
    hitsTaken = 0;
    blowCountdown = kBlowPeriodMs;
}

void CTargetDummy::Update(int32_t dt) {
    CEnemy::Update(dt);
    auto* own = dynamic_cast<CCharacterCombat*>(combat.get());
    // A dummy at 0 hit points, or one nothing has struck yet, stands still.
    if (own == nullptr || own->hp <= 0.0f || own->targetId == -1) {
        return;
    }
    blowCountdown -= dt;
    if (blowCountdown > 0) {
        return;
    }
    // Time past zero is dropped: with 10 ms left, a 16 ms frame strikes and restarts the full
    // period.
    blowCountdown = kBlowPeriodMs;
    CHitInfo blow;
    own->PrepareDamageInfoHit(kBlowDamageInfo, blow);
    if (own->HitArea(blow)) {
        ++blowsDealt;
    }
}

void CTargetDummy::OnHurt(const CHitInfo& hit) {
    ++hitsTaken;
    // The guard then stays down until Init runs again.
    if (hitsTaken >= kGuardHits) {
        guardFlags = 0;
    }
    const auto* own = dynamic_cast<const CCharacterCombat*>(combat.get());
    vertix::logf(vertix::ELL_INFORMATION, "[dummy] %d hit by %d (attack %d): %.1f hit points left",
                 id, hit.attackerId, hit.attackId, own != nullptr ? own->hp : 0.0f);
}
