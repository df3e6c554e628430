// The hero's frame and the states its graph makes. The update runs the
// steps of the hero's frame in their order: later steps see what earlier
// ones changed.
#include <algorithm>

#include "action_services.h"
#include "combat.h"
#include "fog_of_war.h"
#include "game_camera.h"
#include "graph_instance.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_manager.h"
#include "progress_service.h"
#include "quest_service.h"
#include "states/ground_states.h"
#include "states/hero_state.h"
#include "states/swing_launch_states.h"
#include "time_scale.h"

namespace {

constexpr int32_t kJumpButton = 11;
constexpr int32_t kAttackButton = 10;
constexpr uint32_t kFrameInCombat = 0x1;
constexpr uint32_t kFightingAbility = 0x400;
constexpr uint32_t kRegenSuperStatus = 0x800;
constexpr int32_t kHurtFlashWidget = 2;
// The consumable buttons: the serum vial, the gene vial and the bag, shown
// in this order and hidden by the low-health time in the other.
constexpr int32_t kSerumWidget = 65;
constexpr int32_t kGeneWidget = 73;
constexpr int32_t kBagWidget = 71;
constexpr int32_t kFrameAimWidget = 32;
constexpr int32_t kPhotoWidget = 47;
constexpr int32_t kLowHpTrophy = 20;
constexpr int32_t kShieldItemEffect = 8;
constexpr int32_t kShieldEndingMs = 5000;
constexpr int32_t kRegenSkill = 3;
constexpr int32_t kMaxRealFrameMs = 100;
constexpr const char* kLowHpLoop = "ev_sfx_low_hp_loop";
constexpr float kTrackedObjectRange = 300.0f;
// The pad counts toward a dash only when pushed this far.
constexpr float kDashDeflection = 0.9f;

HudWidgetState* FrameWidget(int32_t index) {
    IObjectHud* hud = CGameObject::Services().hud;
    return hud != nullptr ? hud->GetWidgetByIndex(index) : nullptr;
}

bool FrameWidgetShown(int32_t index) {
    const HudWidgetState* widget = FrameWidget(index);
    return widget != nullptr && widget->visible != 0;
}

void ShowFrameWidget(int32_t index, bool show, bool animated) {
    if (IMenuService* menus = CGameObject::Services().menus) {
        if (show) {
            menus->ShowWidget(index, animated);
        } else {
            menus->HideWidget(index, animated);
        }
    }
}

void PlayFrameSound(const char* name) {
    if (IObjectSoundManager* sound = CGameObject::Services().sound) {
        sound->PlaySound(name, vertix::core::vector3df(), std::string(), 0, 0);
    }
}

// The real frame time, clamped, whatever the time scale does to `dt`.
int32_t RealFrameMs(int32_t dt) {
    const auto clock = CGameObject::Services().realFrameTimeMs;
    const int32_t real = clock != nullptr ? clock() : dt;
    return std::clamp(real, 0, kMaxRealFrameMs);
}

// The in-game state's clock (the caller knows it is the top state).
int64_t InGameNowMs() {
    IMenuService* menus = CGameObject::Services().menus;
    const IGameScreen* top = menus != nullptr ? menus->GetCurrentState() : nullptr;
    return top != nullptr ? top->GetClockMs() : 0;
}

}  // namespace

std::unique_ptr<CGraphState> CMainCharacter::CreateState(const CGraphNodeData& node) {
    if (IsHeroNodeType(node.nodeType)) {
        return CreateHeroState(node);
    }
    return CGameObject::CreateState(node);
}

int32_t CMainCharacter::CurrentLeafType() const {
    return graph != nullptr ? graph->GetCurrentLeafType() : -1;
}

bool CMainCharacter::IsOnGroundState() const {
    const int32_t type = CurrentLeafType();
    return type >= hero_state::kIdle && type <= hero_state::kTurnBack;
}

Vec3 CMainCharacter::GetFacingTarget() const {
    return blendDuration > 0 ? blendTargetForward : forward;
}

void CMainCharacter::Update(int32_t dt) {
    // 1.
    if (screenTouch != nullptr) {
        screenTouch->Update(dt);
    }
    // 2. Nothing else runs, not even the base update.
    const CGameProgressService* progress = Services().progress;
    if (logicSuspended || (progress != nullptr && progress->HasFlaggedHolder())) {
        return;
    }
    const bool inGame = IsIngameHudOnTop();
    const bool inCombat = (stateFlags & kFrameInCombat) != 0;
    auto* fighter = dynamic_cast<CCharacterCombat*>(combat.get());
    const float hp = fighter != nullptr ? fighter->hp : 0.0f;
    const float maxHp = fighter != nullptr ? fighter->maxHp : 0.0f;
    const float hpShare = maxHp > 0.0f ? hp / maxHp : 1.0f;
    // 3. The hurt flash keeps its low-health mode in its first flag; without
    // it there is no mode to compare with, and the warning would repeat
    // every frame.
    if (HudWidgetState* flash = FrameWidget(kHurtFlashWidget);
        fighter != nullptr && flash != nullptr) {
        const bool lowMode = flash->widgetFlagA != 0;
        if (inCombat && hpShare < 0.2f) {
            if (!lowMode) {
                PlayFrameSound("ev_sfx_low_hp_warning");
                PlaySoundEvent(kLowHpLoop, std::string(), 0, std::string(), -1.0f);
            }
            flash->widgetFlagA = 1;
            if (hp <= 0.0f) {
                StopSound(kLowHpLoop);
            }
        } else {
            if (lowMode) {
                StopSound(kLowHpLoop);
            }
            flash->widgetFlagA = 0;
        }
    }
    // 4.
    for (const int32_t widget : {kSerumWidget, kGeneWidget, kBagWidget}) {
        ShowFrameWidget(widget, inCombat, false);
    }
    // 5.
    if (fighter != nullptr && hp <= 0.0f) {
        lowHpTimeMs = 0;
        for (const int32_t widget : {kBagWidget, kSerumWidget, kGeneWidget}) {
            ShowFrameWidget(widget, false, false);
        }
    } else if (fighter != nullptr && inCombat && hpShare < 0.1f) {
        lowHpTimeMs += dt;
        if (IMenuService* menus = Services().menus) {
            menus->AddTrophyProgress(kLowHpTrophy, lowHpTimeMs / 1000, false);
        }
    } else {
        lowHpTimeMs = 0;
    }

    // The move pad's dash hold time, before the graph reads it.
    const HeroMovePad pad = HeroMovePad::Read(*this);
    if (pad.Exists() && pad.touched && pad.strength >= kDashDeflection &&
        CurrentLeafType() == hero_state::kWalkRunDash) {
        movePadHeldMs += dt;
    } else {
        movePadHeldMs = 0;
    }
    // 6. Exactly 300 units away keeps the object.
    if (trackedObjectId != -1) {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        const CGameObject* tracked =
            manager != nullptr ? manager->GetObject(trackedObjectId) : nullptr;
        if (tracked == nullptr || GetDistanceTo(*tracked) > kTrackedObjectRange) {
            trackedObjectId = -1;
        }
    }
    // 7.
    toWallDist = HeroSettingFloat("OnWall", "ToWallDist");
    // 8.
    const bool fightingAllowed = IsAbilityEnabled(kFightingAbility);
    if (inGame && !inCombat && fightingAllowed && enemySenseEnabled && !hadEngagedEnemies &&
        !engagedEnemies.empty()) {
        const int64_t now = InGameNowMs();
        const int32_t interval = HeroCombatSettingInt("FindEnemyBlur", "TwoBlurIntervalTimer");
        if (now - lastEnemySenseTimeMs > interval) {
            const int32_t slowFactor = HeroCombatSettingInt("FindEnemyBlur", "SlowMotionFactor");
            const int32_t slowMs = HeroCombatSettingInt("FindEnemyBlur", "SlowMotionTimer");
            const int32_t blurMs = HeroCombatSettingInt("FindEnemyBlur", "BlurTimer");
            const float blurFactor = HeroCombatSettingFloat("FindEnemyBlur", "BlurFactor");
            CGameObject& first = **engagedEnemies.begin();
            PlayFocusBlur(first, slowFactor, slowMs, blurMs, blurFactor);
            // The slow motion's length stands where the icon kind goes, so
            // no icon shows (a kind above 3 shows none): kept as the game
            // always did it.
            ShowSenseIcon(slowMs, -1);
            PlayFrameSound("ev_sfx_mc_tarrow_sense");
            ShowFrameWidget(kFrameAimWidget, true, true);
            ActionServices* actions = Services().actions;
            if (actions != nullptr && actions->hud != nullptr) {
                actions->hud->SetArrowTarget(first.id, 1);
            }
            if (CQuestService* quests = Services().quests) {
                const QuestState* running = quests->GetRunningQuest();
                if (running != nullptr && running->name == "RandomQuest24_SpotThief") {
                    spotThiefSensed = true;
                }
            }
            if (CGameCamera* camera = CGameCamera::GetInstance()) {
                const int32_t leaf = CurrentLeafType();
                CameraFocusRequest request;
                request.targetId = first.id;
                request.timeMs = 2000;
                request.keepPlayer = true;
                request.mode = leaf >= 17 && leaf <= 20 ? 1 : 0;
                request.flag2 = first.typeId == 40013 || first.typeId == 30006;
                request.distance = 500.0f;
                request.blend = 0.5f;
                camera->FocusOnTarget(request);
            }
            lastEnemySenseTimeMs = now;
        }
    }
    // 9.
    CGameObject::Update(dt);
    // 10. Combat by the attack button, and the end of a fight.
    if (inGame) {
        const CControlBtn* attack = GetIngameHudControlBtn(kAttackButton);
        if (fightingAllowed && (stateFlags & kFrameInCombat) == 0 && attack != nullptr &&
            attack->WasTappedRecently()) {
            EnterCombat(false);
            const Vec3 heading = GetPlanarHeading();
            const float direction[2] = {heading.x, heading.y};
            CGameObject* target = FindBestLockTarget(false, direction);
            if (target == nullptr && !engagedEnemies.empty()) {
                target = *engagedEnemies.begin();
            }
            if (target != nullptr && fighter != nullptr) {
                fighter->SetTarget(target->id);
                keepLockTarget = true;
            }
            if (IVisualEffectManager* effects = Services().effects) {
                effects->EnableRadialBlur(false, -1.0f);
            }
            ResetTimeScale();
            HideSenseIcons();
        }
        if (!autoCombatExitOff &&
            !(IsAbilityEnabled(kFightingAbility) && !engagedEnemies.empty()) &&
            (stateFlags & kFrameInCombat) != 0) {
            PostCombat();
        }
    }
    // 11.
    UpdateItemEffects(dt);
    // 12. Nothing here clears it again.
    if (IsItemEffectActive(kShieldItemEffect) &&
        GetItemEffectTimeLeft(kShieldItemEffect) < kShieldEndingMs && fighter != nullptr) {
        fighter->SetInvulnerable(true);
    }
    // 13.
    UpdateInstantDock();
    // 14.
    if (fighter != nullptr) {
        ICombatSkills* skills = Services().combatSkills;
        fighter->hpRegenPerSec = (stateFlags & kRegenSuperStatus) != 0 && skills != nullptr &&
                                         skills->IsSkillOwned(kRegenSkill)
                                     ? skills->GetSkillValue(kRegenSkill)
                                     : 0.0f;
    }
    // 15.
    if ((stateFlags & kFrameInCombat) != 0) {
        battleStats.battleTimeMs += dt;
    }
    // 16. Real time: the icon goes after its time even in slow motion.
    if (senseIconTimeMs > 0) {
        senseIconTimeMs -= RealFrameMs(dt);
        if (senseIconTimeMs < 1) {
            senseIconTimeMs = 0;
            HideSenseIcons();
        }
    }
    // 17.
    if (hadEngagedEnemies && engagedEnemies.empty() && FrameWidgetShown(kFrameAimWidget)) {
        ShowFrameWidget(kFrameAimWidget, false, false);
    }
    hadEngagedEnemies = !engagedEnemies.empty();
    // 18. The marker would follow the target's head node, but it is hidden
    // with a target as without one: it never shows, as in the game.
    if (targetHeadMarker != nullptr) {
        targetHeadMarker->setVisible(false);
    }
    // 19.
    afterSwingTimeMs = std::max(afterSwingTimeMs - dt, 0);
    grappleBusyMs = std::max(grappleBusyMs - dt, 0);
    // 20. A chain of swings lasts while the jump button stays down.
    const CControlBtn* jump = GetIngameHudControlBtn(kJumpButton);
    if (jump == nullptr || jump->held == 0 || jump->active == 0) {
        swingChain = false;
    }
    // 21. The travel statistics also count the time on a wall, which the
    // wall run reads.
    UpdateSpeedEffects();
    UpdateTravelStats(dt);
    // 22. Touch positions last one frame.
    if (touchEndedPos[0] != 0 || touchEndedPos[1] != 0) {
        touchEndedPos[0] = touchEndedPos[1] = 0;
    }
    if (touchBeganPos[0] != 0 || touchBeganPos[1] != 0) {
        touchBeganPos[0] = touchBeganPos[1] = 0;
    }
    // 23.
    ApplyMovement();
    // 24.
    if (fighter != nullptr && fighter->targetId != -1) {
        lastCombatTargetId = fighter->targetId;
    }
    // 25.
    UpdateCarryLine(dt);
    // 26.
    if (CFogOfWar* fog = CFogOfWar::GetInstance(); fog != nullptr && HasFlags(0x1) && inGame) {
        fog->UpdateHero(position.x, position.y, position.z);
    }
    // 27.
    if (inGame) {
        const int32_t batteries = GetPhotoBatteryCount();
        IMenuService* menus = Services().menus;
        const IngameHudScreenFlags* screen =
            menus != nullptr ? menus->GetIngameHudScreen() : nullptr;
        const bool shown = FrameWidgetShown(kPhotoWidget);
        if (batteries > 0) {
            const CQuestService* quests = Services().quests;
            if (quests != nullptr && quests->photoUnlocked && screen != nullptr &&
                screen->photoMode == 0 && !shown) {
                ShowFrameWidget(kPhotoWidget, true, false);
            }
        } else if (shown) {
            ShowFrameWidget(kPhotoWidget, false, false);
        }
    }
}
