// The hero's small services other code calls: the carry-line watch, the
// timed item effects and the consumables that start them, the state flags
// with their owner rule, and letting go of the hand lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "action_services.h"
#include "combat.h"
#include "hero_conditions.h"
#include "item_manager.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "quest_service.h"
#include "session_utilities.h"

namespace {

// The attribute numbers of the carry line: how long it may be blocked
// before the warning shows, and the warning's countdown.
constexpr int32_t kCarryWarnAfterKey = 13;
constexpr int32_t kCarryCountdownKey = 9;
// HUD widgets: the line-lost countdown bar and the radar.
constexpr int32_t kLineLostWidget = 34;
// UpdateItemEffects sets this widget on every update from whether the Sense_Amplifier effect is
// on, so showing or hiding it elsewhere lasts until the next update.
constexpr int32_t kRadarWidget = 64;
// The state bit that carries an owner.
constexpr uint32_t kOwnedFlag = 0x8;

// These kinds index the itemEffect arrays and must agree with the numbers in kConsumables, since
// nothing ties the two lists together.
constexpr int32_t kSenseAmplifier = 3;
constexpr int32_t kStimulantBlue = 5;
constexpr int32_t kStimulantRed = 6;
constexpr int32_t kRevive = 7;
// No consumable carries this kind. StartItemEffect starts it itself as the second half of kRevive.
constexpr int32_t kReviveShield = 8;
constexpr int32_t kReviveShieldMs = 4000;
constexpr int32_t kHyperPotion = 4;
constexpr int32_t kSuperEnergy = 1000;
// The booster skill raises the factor of strength effects by its value in
// percent.
constexpr int32_t kBoosterSkill = 4;

struct ConsumableKind {
    const char* name;
    int32_t kind;
};
constexpr ConsumableKind kConsumables[] = {
    {"Tarrow_Serum", 1},   {"Tarrow_gene", 2},   {"Sense_Amplifier", 3}, {"Hyper_Potion", 4},
    {"Stimulant_Blue", 5}, {"Stimulant_Red", 6}, {"Nano_Structure", 7},
};

// The match is exact and case-sensitive, and a name outside the table gives -1, which
// UseConsumable takes as "no timed effect".
int32_t ConsumableKindOf(const std::string& name) {
    for (const ConsumableKind& entry : kConsumables) {
        if (name == entry.name) {
            return entry.kind;
        }
    }
    return -1;
}

// Guards every array access by kind in the getters, StartItemEffect and EndItemEffect, so -1 from
// ConsumableKindOf or a number past the end can't index out of bounds.
bool IsEffectKind(int32_t kind) {
    return kind >= 0 && kind < CMainCharacter::kItemEffectKinds;
}

bool IsLineLostWarningShown() {
    const IObjectHud* hud = CGameObject::Services().hud;
    return hud != nullptr && hud->IsWidgetShowing(kLineLostWidget);
}

// The HUD is asked whether the bar is up, but the menu service takes it down, so both must be
// present. Calling this with no bar showing does nothing, which lets UpdateCarryLine call it on
// every clear update.
void HideLineLostWarning() {
    if (IsLineLostWarningShown() && CGameObject::Services().menus != nullptr) {
        CGameObject::Services().menus->HideWidget(kLineLostWidget, false);
    }
}

}  // namespace

// Casting a float outside the int32 range is undefined in C++, so the ends are clamped first.
// 2147483520 is the largest float below 2^31; from there up the result is INT32_MAX, and from its
// negative down it is INT32_MIN. In between the fraction is dropped: 2.9 gives 2 and -2.9 gives
// -2.
int32_t TruncateToInt32(float value) {
    // NaN must be caught first: it fails both comparisons below and would come out as INT32_MAX.
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= -2147483520.0f) {
        return INT32_MIN;
    }
    return value < 2147483520.0f ? static_cast<int32_t>(value) : INT32_MAX;
}

// --- Carry line ---

void CMainCharacter::UpdateCarryLine(int32_t dt) {
    // The blocked time is cleared here too, so a line that starts later counts from zero.
    if (!carryLineActive) {
        carryLineBlockedMs = 0;
        return;
    }
    // With no target id there is nothing to test, and control falls to the end, which hides the
    // warning and clears the time.
    if (carryTargetId != -1) {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        CGameObject* target =
            manager != nullptr ? manager->ResolveObjectRef(this, carryTargetId) : nullptr;
        // The carried target no longer resolves, so the line ends at once, without the warning
        // period.
        if (target == nullptr) {
            carryLineActive = false;
            carryLineBlockedMs = 0;
            HideLineLostWarning();
            return;
        }
        const ObjectServices& services = Services();
        // The test runs between the two root bones and leaves out both bodies, which would
        // otherwise block their own line. Without a collision service the line counts as clear.
        const bool blocked =
            services.collision != nullptr &&
            services.collision->SegmentHitsIgnoring(
                RootBoneWorldPoint(*this), RootBoneWorldPoint(*target),
                motion != nullptr ? motion->group : 0, motion != nullptr ? motion->mask : 0,
                target->motion != nullptr ? target->motion->GetCollisionObject() : nullptr,
                motion != nullptr ? motion->GetCollisionObject() : nullptr);
        if (blocked) {
            // Saturating: a line blocked for ever must not wrap to negative.
            const int64_t total = static_cast<int64_t>(carryLineBlockedMs) + dt;
            carryLineBlockedMs = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
            // Held in 64 bits so that adding the countdown below can't overflow.
            const int64_t warnAfter = GameObjectNumber(kCarryWarnAfterKey);
            const int32_t countdown = GameObjectNumber(kCarryCountdownKey);
            // With a warning delay of 2000 and a countdown of 3000, the bar appears once the
            // blocked time passes 2000 and the line is dropped once it passes 5000. The drop is
            // tested first, so one very long step ends the line without showing the bar.
            if (carryLineBlockedMs > warnAfter + countdown) {
                carryLineActive = false;
                carryLineBlockedMs = 0;
                HideLineLostWarning();
            } else if (carryLineBlockedMs > warnAfter && !IsLineLostWarningShown() &&
                       services.hud != nullptr) {
                services.hud->ShowWidget(kLineLostWidget, countdown);
            }
            // Leaving here keeps the blocked time for the next update. A single update with a
            // clear line reaches the reset below and starts the count again.
            return;
        }
    }
    HideLineLostWarning();
    carryLineBlockedMs = 0;
}

// --- Item effects ---

int32_t CMainCharacter::GetItemEffectTimeLeft(int32_t kind) const {
    // An effect that is off reads as 0, and so does a kind out of range, so callers need no check
    // of their own.
    return IsEffectKind(kind) && itemEffectOn[kind] != 0 ? itemEffectTimeLeft[kind] : 0;
}

int32_t CMainCharacter::GetItemEffectValue(int32_t kind) const {
    return IsEffectKind(kind) && itemEffectOn[kind] != 0 ? itemEffectValue[kind] : 0;
}

void CMainCharacter::UpdateItemEffects(int32_t dt) {
    const ICombatSkills* skills = Services().combatSkills;
    const bool arena = skills != nullptr && skills->IsArenaEventActive();
    for (int32_t kind = 0; kind < kItemEffectKinds; ++kind) {
        if (itemEffectOn[kind] == 0) {
            continue;
        }
        if (kind >= 9) {
            // The arena's own effects hold their time while the arena runs
            // and end as soon as it does not.
            if (arena) {
                continue;
            }
            itemEffectTimeLeft[kind] = 0;
        } else {
            itemEffectTimeLeft[kind] -= dt;
        }
        // An effect started with a duration of zero or less is on until the next update and ends
        // here.
        if (itemEffectTimeLeft[kind] <= 0) {
            itemEffectTimeLeft[kind] = 0;
            EndItemEffect(kind);
        }
    }
    if (IMenuService* menus = Services().menus) {
        // Runs after the loop, so the radar goes away in the same update in which the effect ends.
        if (IsItemEffectActive(kSenseAmplifier)) {
            menus->ShowWidget(kRadarWidget, false);
        } else {
            menus->HideWidget(kRadarWidget, false);
        }
    }
}

// The count goes to the quest report alone; strength and duration come from the item and don't
// grow with it.
void CMainCharacter::UseConsumable(const CItemData& item, int32_t count) {
    const int32_t amount = item.GetNum();
    // Item time is in seconds. The product is formed in 64 bits and clamped: 3000000 seconds would
    // be 3000000000 ms and becomes INT32_MAX instead of wrapping.
    const int32_t durationMs = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(item.GetTime()) * 1000, INT32_MIN, INT32_MAX));
    const std::string& name = item.nameText;
    TrackItemUse(name);
    const int32_t kind = ConsumableKindOf(name);
    if (kind != -1) {
        StartItemEffect(kind, durationMs, amount);
        // Comes after StartItemEffect, so the effect is already on when the markers are refreshed.
        if (kind == kSenseAmplifier && Services().items != nullptr) {
            Services().items->RefreshCollectibleMarkers();
        }
    }
    if (CQuestService* quests = Services().quests) {
        // Sent for unknown items as well, with kind -1, so the name is what tells those apart.
        quests->AddItemUse(kind, count, name);
    }
}

// Applies the immediate part of an effect and then switches its timer on. Starting a kind that is
// already running replaces its remaining time; the durations don't add up.
void CMainCharacter::StartItemEffect(int32_t kind, int32_t durationMs, int32_t amount) {
    if (!IsEffectKind(kind)) {
        return;
    }
    const ObjectServices& services = Services();
    float factor = 2.0f;
    if (services.combatSkills != nullptr && services.combatSkills->IsSkillOwned(kBoosterSkill)) {
        // A skill value of 25 gives a factor of 2.25, so an amount of 10 becomes 22.5 and is
        // stored as 22. Without the skill the amount is doubled.
        factor = 2.0f + 0.01f * services.combatSkills->GetSkillValue(kBoosterSkill);
    }
    // Null when the hero has no combat part or one of another type; healing and invulnerability
    // are then skipped, but the timer still starts.
    auto* fighter = dynamic_cast<CCharacterCombat*>(combat.get());
    switch (kind) {
        case kSenseAmplifier:
        case kStimulantBlue:
        case kStimulantRed:
            itemEffectValue[kind] = TruncateToInt32(static_cast<float>(amount) * factor);
            if (kind == kStimulantBlue) {
                SpawnEffect("l-f-dummy_head-spark-stimulant_blue_loop");
            } else if (kind == kStimulantRed) {
                SpawnEffect("l-f-dummy_head-spark-stimulant_red_loop");
            }
            break;
        case 1:
        case 2:
        case kHyperPotion:
        case kRevive:
            if (fighter != nullptr) {
                // The amount is a percentage of full health: 30 with a maximum of 500 adds 150.
                fighter->AddHp(fighter->maxHp * 0.01f * static_cast<float>(amount));
            }
            itemEffectValue[kind] = amount;
            if (services.actions != nullptr && services.actions->game != nullptr) {
                services.actions->game->SaveSkills();
            }
            if (services.hud != nullptr) {
                if (CHudBar* ring = services.hud->GetHitPointBar()) {
                    ring->PlayHealAnimation();
                }
            }
            if (kind == kRevive) {
                SpawnEffect("f-dummy_head-spark-duruduver_revive");
                // The nested call goes one level deep, because the shield case starts nothing
                // further. The shield has its own slot and timer, independent of the revive
                // effect.
                StartItemEffect(kReviveShield, kReviveShieldMs, 0);
            } else if (kind == kHyperPotion && services.hud != nullptr) {
                if (CHudSuperGauge* gauge = services.hud->GetSuperGauge()) {
                    gauge->AddEnergy(kSuperEnergy, 0);
                }
            }
            break;
        case kReviveShield:
            if (fighter != nullptr) {
                fighter->SetInvulnerable(true);
            }
            break;
        // Other valid kinds have no immediate part here and are merely timed.
        default:
            break;
    }
    itemEffectOn[kind] = 1;
    itemEffectTimeLeft[kind] = durationMs;
}

// Does not ask whether the effect is on, so calling it for an inactive kind would still spawn the
// end effect or lift invulnerability. UpdateItemEffects checks that first.
void CMainCharacter::EndItemEffect(int32_t kind) {
    if (!IsEffectKind(kind)) {
        return;
    }
    // The loop names must match those spawned by StartItemEffect, with "d-" in place of "l-f-".
    if (kind == kStimulantBlue) {
        SpawnEffect("d-dummy_head-spark-stimulant_blue_loop");
    } else if (kind == kStimulantRed) {
        SpawnEffect("d-dummy_head-spark-stimulant_red_loop");
    } else if (kind == kReviveShield) {
        if (auto* fighter = dynamic_cast<CCharacterCombat*>(combat.get())) {
            fighter->SetInvulnerable(false);
        }
    }
    itemEffectOn[kind] = 0;
    itemEffectTimeLeft[kind] = 0;
    itemEffectValue[kind] = 0;
}

int32_t CMainCharacter::GetPhotoBatteryCount() const {
    // Zero is a valid override and reports no batteries; a negative value means the inventory
    // decides.
    if (photoBatteryOverride >= 0) {
        return photoBatteryOverride;
    }
    const IItemManager* items = Services().items;
    int32_t held = 0;
    if (items != nullptr && items->FindItem("Battery") != nullptr &&
        items->FindItemEntry("Battery", held)) {
        return held;
    }
    return 0;
}

// --- State flags and hand lines ---

void CMainCharacter::SetStateFlags(uint32_t mask, int32_t ownerId) {
    // The mask is compared as a whole. 0x8 alone records the owner, while a combined mask such as
    // 0x9 sets the bits and leaves flagOwnerId as it was.
    if (mask == kOwnedFlag) {
        flagOwnerId = ownerId;
    }
    stateFlags |= mask;
}

void CMainCharacter::ClearStateFlags(uint32_t mask, int32_t ownerId) {
    if (mask == kOwnedFlag) {
        // With owner 12 recorded, a clear from 7 is ignored, while one from 12 or with -1 goes
        // through. One object thus can't release a state another has taken over.
        if (ownerId != -1 && ownerId != flagOwnerId) {
            return;
        }
        flagOwnerId = -1;
    }
    stateFlags &= ~mask;
}

// Code that uses the lines must expect null afterwards, as OnCutsceneStart does.
void CMainCharacter::ClearHandLines() {
    leftHandLine = nullptr;
    rightHandLine = nullptr;
}
