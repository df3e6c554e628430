// The boss's HUD: its HP bar and the hero's boss-fight mode, the swipe
// quick-time event, the save bar, and the enemy creators it starts.
#include "bosses/boss.h"

#include <cstdlib>
#include <limits>

#include "bosses/boss_hud.h"
#include "main_character.h"
#include "menu_service.h"
#include "object_manager.h"
#include "progress_service.h"
#include "states/hero_state.h"

namespace {

// Bosses of these types never show the boss bar or switch the hero's mode.
constexpr int32_t kFirstHudlessType = 40033;
constexpr int32_t kLastHudlessType = 40062;
constexpr int32_t kHiddenBarType = 150004;
constexpr int32_t kSwipeButton = 4;
constexpr int32_t kFullSaveBar = 5000;
constexpr const char* kSwipeSound = "ev_sfx_ui_swipe";

// Both ends of the range count, so 40033 and 40062 are hudless. None of the types that
// BossBarStyle gives a style to falls inside it.
bool IsHudless(int32_t typeId) {
    return typeId >= kFirstHudlessType && typeId <= kLastHudlessType;
}

// Null when there is no player or the player object is not a CMainCharacter, so callers test the
// result before using it.
CMainCharacter* Hero() {
    return dynamic_cast<CMainCharacter*>(CGameObject::Player());
}

void SetSwipeButton(bool on) {
    if (CMainCharacter* hero = Hero()) {
        if (CControlBtn* button = hero->GetHudControlButton(kSwipeButton)) {
            button->enabled = on ? 1 : 0;
        }
    }
}

}  // namespace

// Style 0 means the type has no style of its own: UpdateBossHud then leaves the bar's current
// style alone and still updates its percentage.
int32_t CBoss::BossBarStyle(int32_t typeId) {
    switch (typeId) {
        case 30006:
            return 2;
        case 40019:
            return 5;
        case 40022:
        case 40031:
            return 4;
        case 40026:
        case 40027:
            return 8;
        case 120013:
        case 120014:
            return 7;
        default:
            return 0;
    }
}

void CBoss::UpdateBossHud(int32_t /*dt*/) {
    if (engaged == 0 || IsHudless(typeId)) {
        return;
    }
    IBossHud& hud = BossHud();
    if (showHpBar != 0) {
        if (const int32_t style = BossBarStyle(typeId); style != 0) {
            hud.SetBossBarStyle(style);
        }
        int32_t percent = 0;
        // A positive barValue takes precedence over hit points. Both ways cut the fraction off:
        // 150 of a barTotal of 400 shows 37, and 250 of 400 hit points shows 62. A zero total or
        // maximum shows 0 instead of dividing by it.
        if (barValue >= 1) {
            percent = barTotal != 0 ? barValue * 100 / barTotal : 0;
        } else if (combat != nullptr) {
            const float maximum = static_cast<float>(combat->maxHitPoints);
            percent = maximum > 0.0f ? TruncateToInt32(HitPoints() * 100.0f / maximum) : 0;
        }
        hud.SetBossBarPercent(percent);
    }
    CMainCharacter* hero = Hero();
    // Engagement 1 shows the widget and engagement 2 hides it; any other value leaves the widget
    // and the hero's flag as they were. The hero enters the boss fight even when the widget is
    // kept hidden.
    if (engagement == 1 && HasFlags(object_flags::kPlayerTarget)) {
        const CGameProgressService* progress = Services().progress;
        const bool hide =
            (progress != nullptr && progress->HasFlaggedHolder()) || typeId == kHiddenBarType;
        hud.ShowBossWidget(!hide);
        if (hero != nullptr) {
            hero->bossFightFlag = 1;
            hero->EnterBossFight(true);
        }
    } else if (engagement == 2) {
        hud.ShowBossWidget(false);
        if (hero != nullptr) {
            hero->bossFightFlag = 0;
        }
    }
}

// Opens the swipe event that EndSwipeQte closes. The open flag and the prompt indicator are set
// before the tag is decoded, so a tag without a known suffix still opens the event, just without a
// widget or button.
void CBoss::StartSwipeQte(const std::string& tag) {
    // The web boss and its tests read the tag that started the event.
    lastSwipeQte = tag;
    stateFlags |= enemy_state::kSwipeOpen;
    CMainCharacter* hero = Hero();
    if (hero != nullptr) {
        hero->ShowPromptIndicator(0, -1);
    }
    // The first suffix found in this order names the direction.
    static constexpr struct {
        const char* suffix;
        int32_t direction;
    } kSuffixes[] = {{"_L", 3}, {"_R", 2}, {"_D", 0}, {"_U", 1}, {"_A", 4}};
    int32_t direction = -1;
    for (const auto& entry : kSuffixes) {
        // The suffix may stand anywhere in the tag. "VoidHint_L" gives 3, and a tag holding both
        // "_D" and "_L" also gives 3 because "_L" is tried first.
        if (tag.find(entry.suffix) != std::string::npos) {
            direction = entry.direction;
            break;
        }
    }
    if (direction < 0) {
        return;
    }
    promptStyle = direction;
    // Direction 4 sets the prompt style but has no swipe to show, so the widget, its sound and the
    // button are left out.
    if (direction == 4) {
        return;
    }
    ShowSwipeWidget(direction, true);
    SetSwipeButton(true);
}

// Does nothing while no event is open, so it can be called repeatedly; force runs the clean-up
// even when the open flag is already gone.
void CBoss::EndSwipeQte(bool force) {
    if ((stateFlags & enemy_state::kSwipeOpen) == 0 && !force) {
        return;
    }
    stateFlags &= ~enemy_state::kSwipeOpen;
    promptStyle = 4;
    SetSwipeButton(false);
    ShowSwipeWidget(0, false);
    if (CMainCharacter* hero = Hero()) {
        hero->HidePromptIndicators();
    }
}

void CBoss::ShowSwipeWidget(int32_t direction, bool show) {
    BossHud().ShowSwipeWidget(direction, show);
    if (!show) {
        return;
    }
    if (IObjectSoundManager* sound = Services().sound) {
        sound->PlaySound(kSwipeSound, position, std::string(), 0, 0);
    }
}

void CBoss::UpdateSaveBar(int32_t /*dt*/) {
    // Outside engagement 2, or while the boss is not visible, the save bar is left in whatever
    // state it has. Hiding it then is up to a direct ShowSaveBar call.
    if (!HasFlags(object_flags::kVisible) || engagement != 2) {
        return;
    }
    ShowSaveBar(WantsSaveBar(true), -1);
}

void CBoss::ShowSaveBar(bool show, int32_t hitPoints) {
    IBossHud& hud = BossHud();
    if (show) {
        // The bar is filled only when it goes from hidden to shown. Repeated calls while it is up
        // must not refill it, since UpdateSaveBar asks again on each pass.
        if (!hud.IsSaveBarShown()) {
            hud.ShowSaveBar(hitPoints == -1 ? kFullSaveBar : hitPoints);
        }
    } else if (hud.IsSaveBarShown()) {
        hud.HideSaveBar();
    }
}

bool CBoss::IsSaveBarShown() const {
    return BossHud().IsSaveBarShown();
}

// Appends to creators without clearing it or dropping duplicates. Pieces that read as zero or less
// are skipped, so "12,,-3,40" adds 12 and 40.
void CBoss::ParseCreatorList(const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const int32_t value = std::atoi(text.substr(start, end - start).c_str());
        if (value > 0) {
            creators.push_back(value);
        }
        start = end + 1;
    }
}

void CBoss::StartNearestCreator() {
    IEnemyCreators* service = EnemyCreators();
    if (service == nullptr) {
        return;
    }
    CGameObject* nearest = nullptr;
    float nearestDistance = std::numeric_limits<float>::max();
    for (const int32_t creatorId : creators) {
        CGameObject* creator = LiveObjectById(creatorId);
        if (creator == nullptr || !service->IsCreator(*creator)) {
            continue;
        }
        const float distance = position.getDistanceFrom(creator->position);
        // The strict comparison keeps the earlier entry of the list when two creators are equally
        // far away.
        if (distance < nearestDistance) {
            nearest = creator;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr || nearest->id <= 0) {
        return;
    }
    // The quest record is cleared before the instance is made, so that what it spawns is not
    // recorded in the current quest. The instance id is kept for ReleaseCreators.
    service->ClearQuestRecord(*nearest);
    const int32_t instance = service->CreateCreatorInstance(*nearest);
    if (instance > 0) {
        creatorInstances.push_back(instance);
    }
}

void CBoss::ReleaseCreators() {
    // The phase list goes with the boss: nothing may read it after this.
    phaseList.reset();
    IEnemyCreators* service = EnemyCreators();
    for (const int32_t creatorId : creators) {
        if (CGameObject* creator = LiveObjectById(creatorId)) {
            creator->SetSleepTime(0);
        }
    }
    for (const int32_t instanceId : creatorInstances) {
        if (service != nullptr) {
            // The enemies are looked up through their instance before the instance gets its own
            // sleep time. Ids that no longer resolve to a live object are passed over.
            for (const int32_t enemyId : service->SpawnedEnemies(instanceId)) {
                if (CGameObject* enemy = LiveObjectById(enemyId)) {
                    enemy->SetSleepTime(0);
                }
            }
        }
        if (CGameObject* instance = LiveObjectById(instanceId)) {
            instance->SetSleepTime(0);
        }
    }
    creatorInstances.clear();
    BossHud().ShowBossWidget(false);
    const CGameProgressService* progress = Services().progress;
    // A nonzero keepBossFight leaves the hero's flag set after this boss is released; without a
    // progress service the flag is cleared.
    if (progress == nullptr || progress->keepBossFight == 0) {
        if (CMainCharacter* hero = Hero()) {
            hero->bossFightFlag = 0;
        }
    }
}
