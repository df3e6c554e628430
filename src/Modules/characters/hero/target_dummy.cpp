#include "target_dummy.h"

#include "combat.h"
#include "hit_info.h"
#include "kqf/console.h"
#include "menu_service.h"
#include "object_services.h"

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
        SetAttackOpen(false);
        return;
    }
    blowCountdown -= dt;
    SetAttackOpen(blowCountdown > 0 && blowCountdown <= kWindUpMs);
    if (blowCountdown > 0) {
        return;
    }
    blowCountdown = kBlowPeriodMs;
    CHitInfo blow;
    own->PrepareDamageInfoHit(kBlowDamageInfo, blow);
    if (own->HitArea(blow)) {
        ++blowsDealt;
    }
}

void CTargetDummy::SetAttackOpen(bool open) {
    constexpr uint64_t kOpen = enemy_state::kCounterOpen | enemy_state::kSwipeOpen;
    const bool wasOpen = (stateFlags & kOpen) != 0;
    if (open == wasOpen) {
        return;
    }
    stateFlags &= ~kOpen;
    attackDirection = 4;
    attackPromptShown = open;
    IMenuService* menus = Services().menus;
    CControlBtn* area = menus != nullptr ? menus->GetIngameHudControlBtn(kSwipeArea) : nullptr;
    if (!open) {
        // The HUD's screen-wide tap area takes touches only while active;
        // left on, it would take every touch the other controls miss.
        if (area != nullptr && area->active) {
            area->SetActive(false);
        }
        return;
    }
    const bool swipe = windUps % 2 == 0;
    ++windUps;
    if (swipe) {
        // Any swipe answers it.
        stateFlags |= enemy_state::kSwipeOpen;
        attackDirection = 5;
    } else {
        stateFlags |= enemy_state::kCounterOpen;
    }
    if (area != nullptr) {
        area->shown = swipe ? 1 : 0;
        // Over the pad, which would take the swipe otherwise.
        area->SetActive(swipe);
    }
}

void CTargetDummy::ShowFailedAttackEffect() {
    CEnemy::ShowFailedAttackEffect();
    // Countered during its wind-up: the blow is broken off and the dummy
    // winds up again from the start.
    SetAttackOpen(false);
    blowCountdown = kBlowPeriodMs;
    ++blowsBroken;
}

void CTargetDummy::OnHurt(const CHitInfo& hit) {
    ++hitsTaken;
    if (hitsTaken >= kGuardHits) {
        guardFlags = 0;
    }
    const auto* own = dynamic_cast<const CCharacterCombat*>(combat.get());
    // The run's own trace, as the hero's is: not the engine's information,
    // which only a detailed run prints.
    kqf::Console::Println("[dummy] %d hit by %d (attack %d): %.1f hit points left", id,
                          hit.attackerId, hit.attackId, own != nullptr ? own->hp : 0.0f);
}
