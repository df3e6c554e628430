// The hero's fights: entering one, the enemies taking part and those it
// defeated, settling a fight once no enemy is left, the dock points offered
// while the graph could fly to one, and the enemy-found slow motion and blur.
#include <algorithm>
#include <vector>

#include "action_services.h"
#include "combat.h"
#include "dock_manager.h"
#include "enemy_objects.h"
#include "fight_hooks.h"
#include "game_camera.h"
#include "game_save_sections.h"
#include "graph_instance.h"
#include "graph_node_format.h"
#include "graph_node_records.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "quest_service.h"
#include "save_game.h"
#include "states/hero_state.h"
#include "time_scale.h"

#include <json/json.h>

namespace {

constexpr uint32_t kInCombat = 0x1;
constexpr uint32_t kCombatAbilityBit = 0x20;
constexpr uint32_t kDockAbility = 0x40;
constexpr int32_t kFightEntryMarker = 29;
constexpr int32_t kAimReticleWidget = 32;
constexpr int32_t kComboCounterWidget = 0;
constexpr int32_t kCombatSuperGaugeWidget = 6;
constexpr int32_t kComboRewardWidget = 62;
// The game-object attribute number holding the near-entry distance.
constexpr int32_t kNearEntryDistanceKey = 31;
constexpr int32_t kAnyDefeatTrophy = 11;
constexpr int32_t kFlawlessBossTrophy = 73;
// A fight must last longer than this, not just reach it, before PostCombat counts it for the
// flawless trophy or saves the skills section.
constexpr int32_t kLongFightMs = 5000;
// Combos are cut to this before the payout, so one fight pays at most 999 / 2 = 499 coins.
constexpr int32_t kMaxPaidCombo = 999;
constexpr int32_t kGrappleLaunchNode = 22;
constexpr int32_t kGrappleFlightNode = 23;
constexpr int32_t kDockCheckCondition = 111;
constexpr float kDockNearest = 500.0f;
constexpr float kEngageMargin = 500.0f;

// Gives null both for an object without a combat component and for one whose component is of
// another class. Callers have to test the result, and ProcessDefeatedEnemies treats the two cases
// differently.
CCharacterCombat* FighterOf(const CGameObject& object) {
    return dynamic_cast<CCharacterCombat*>(object.combat.get());
}

// The id -1 stands for no object and is answered with null without asking the manager.
CGameObject* ObjectById(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

// Returns an empty handle when there is no sound service. The handle matters only to callers that
// steer the sound later, as PostCombat does with the fight music.
SoundEmitterHandle PlayHeroSound(const CGameObject& hero, const char* name, bool atHero) {
    IObjectSoundManager* sound = CGameObject::Services().sound;
    if (sound == nullptr) {
        return {};
    }
    const vertix::core::vector3df where = atHero ? hero.position : vertix::core::vector3df();
    return sound->PlaySound(name, where, std::string(), 1, 1);
}

void AddTrophy(int32_t trophy, int32_t value, bool add) {
    if (IMenuService* menus = CGameObject::Services().menus) {
        menus->AddTrophyProgress(trophy, value, add);
    }
}

void HideHudWidget(int32_t index, bool animated) {
    if (IMenuService* menus = CGameObject::Services().menus) {
        menus->HideWidget(index, animated);
    }
}

// A missing HUD or an unknown widget counts as hidden. PostCombat pays the combo reward only while
// the combo counter is shown, so without a HUD no reward is paid.
bool IsHudWidgetShown(int32_t index) {
    IObjectHud* hud = CGameObject::Services().hud;
    const HudWidgetState* widget = hud != nullptr ? hud->GetWidgetByIndex(index) : nullptr;
    return widget != nullptr && widget->visible != 0;
}

bool IsHeldByScript(const CGameObject& object) {
    return object.scriptHold != 0;
}

// The trophy of the attack that landed last: kinds 1, 2 and 3 count 13, 14
// and 19; anything else nothing.
void CountAttackKindTrophy(const CMainCharacter& hero) {
    if (hero.lastHitAttackId == -1) {
        return;
    }
    const MCCombatInfo* info = hero.FindCombatInfo(hero.lastHitAttackId);
    if (info == nullptr) {
        return;
    }
    // Indexed by the kind itself, with slot 0 as filler that the range check below keeps from
    // being read. Kind 2, for example, adds one to trophy 14.
    static constexpr int32_t kTrophyByKind[] = {0, 13, 14, 19};
    if (info->killTrophyKind >= 1 && info->killTrophyKind <= 3) {
        AddTrophy(kTrophyByKind[info->killTrophyKind], 1, true);
    }
}

// Whether a transition of the leaf node asks the dock check first.
bool LeafOffersDock(const CGraphState& leaf) {
    if (leaf.node == nullptr) {
        return false;
    }
    for (const std::vector<int32_t>& words : leaf.node->transitions) {
        // The last word is the target node, not part of the program. The
        // value may stand bare or as a call without arguments ("cond(111)"
        // in the graph source): either way the program begins with it.
        const bool bare = words.size() >= 2 && words[0] == kDockCheckCondition;
        // The minimum sizes leave room for the target word at the end. A bare value needs two
        // words, the condition and the target, so a lone 111 is read as a target and not as a
        // check. The call form needs at least four.
        const bool call = words.size() >= 4 && words[0] == graph_node_format::kWordCall &&
                          words[1] == kDockCheckCondition;
        if (bare || call) {
            return true;
        }
    }
    return false;
}

// A running quest whose active step forbids dock moves.
bool QuestForbidsDocking() {
    CQuestService* quests = CGameObject::Services().quests;
    QuestState* running = quests != nullptr ? quests->GetRunningQuest() : nullptr;
    if (running == nullptr) {
        return false;
    }
    // One active step that forbids docking is enough, whatever the other active steps allow.
    for (const QuestState::Step& step : running->steps) {
        if (running->IsStepActive(step.name) && !step.dockAllowed) {
            return true;
        }
    }
    return false;
}

// engagedEnemies holds plain pointers, so a destroyed enemy has to leave it here. Otherwise later
// loops over the set, such as the marker loop in EnterCombat, would follow a dangling pointer.
void HeroOnObjectDestroyed(CGameObject& object) {
    if (CMainCharacter* hero = CMainCharacter::GetInstance()) {
        hero->RemoveEngagedEnemy(object);
    }
}

// An enemy not yet defeated engages the hero within its search range (on
// the ground or in the air) plus a margin, scaled by the hero's factor.
void HeroEngagement(CGameObject& enemy) {
    CMainCharacter* hero = CMainCharacter::GetInstance();
    if (hero == nullptr) {
        return;
    }
    const bool air = IsCombatantInAir(enemy);
    const float range =
        HeroCombatSettingFloat("CombatInfo", air ? "AirEnemySearchRange" : "LandEnemySearchRange");
    // The margin is added before scaling, so the factor stretches or shrinks it too. A range of
    // 1000 with a factor of 0.5 gives 0.5 * (1000 + 500) = 750.
    const float reach = hero->engageRangeScale * (range + kEngageMargin);
    // Membership is decided afresh on each call, with the same limit for joining and leaving; a
    // distance equal to the reach still engages. A defeated enemy goes to the other branch, which
    // keeps it from joining again while its body lies nearby.
    if (enemy.defeated == 0 && hero->GetDistanceTo(enemy) <= reach) {
        hero->AddEngagedEnemy(enemy);
    } else {
        hero->RemoveEngagedEnemy(enemy);
    }
}

}  // namespace

// An object without a motion component counts as standing on the ground.
bool IsCombatantInAir(const CGameObject& object) {
    return object.motion != nullptr && object.motion->falling;
}

// Both hooks look the hero up when they are called and do nothing while there is none, so they may
// be installed before the hero exists.
void InstallHeroFightHooks() {
    CGameObject::sOnObjectDestroyed = &HeroOnObjectDestroyed;
    gEnemyEngagementHook = &HeroEngagement;
}

// --- Entering a fight ---

void CMainCharacter::EnterCombat(bool forced) {
    // 1.
    if ((stateFlags & kInCombat) != 0 || !IsIngameHudOnTop()) {
        // A repeated call during a fight ends here, before the battle statistics are reset and the
        // entry kind is chosen again.
        return;
    }
    // 2.
    ResetBattleStats();
    // 3.
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    const bool enemyTarget = target != nullptr && target->IsEnemy();
    if (!enemyTarget) {
        targetInAirAtEntry = false;
        combatEntryKind = 0;
    } else {
        if (CQuestService* quests = Services().quests) {
            quests->fightFlag = true;
        }
        const bool inAir = IsCombatantInAir(*target);
        // A forced entry, which OnHurt uses when the hero is struck first, and a boss finish both
        // take kind 0 regardless of distance. Otherwise a target in the air or nearer than the
        // attribute distance gives kind 2, and a farther one on the ground kind 1.
        if (forced || finishBossKind != 0) {
            combatEntryKind = 0;
        } else if (inAir || target->GetDistanceToPlayer() <
                                static_cast<float>(GameObjectNumber(kNearEntryDistanceKey))) {
            combatEntryKind = 2;
        } else {
            combatEntryKind = 1;
        }
        if (inAir) {
            battleStats.battleInAir = true;
        }
        targetInAirAtEntry = inAir;
    }
    // 4.
    // The previous fight's emitter is only let go: its music has ended or
    // was stopped when that fight was settled.
    if (finishBossKind == 0) {
        if (enemyTarget && !IsHeldByScript(*this)) {
            // The taunt's handle is dropped because nothing steers it afterwards. The handle of
            // the music started next is kept in voiceEmitter, since PostCombat needs it to stop
            // the music or to send it to its ending.
            PlayHeroSound(*this, "EV_VO_DURUDUVER_BATTLETAUNT", true);
            voiceEmitter = PlayHeroSound(
                *this, targetInAirAtEntry ? "ev_m_action_sky" : "ev_m_action_street", false);
        }
    } else {
        // With the handle emptied, PostCombat finds no music of this fight to steer.
        voiceEmitter = SoundEmitterHandle{};
    }
    // 5.
    HideHudWidget(kAimReticleWidget, true);
    // 6.
    stateFlags |= kInCombat;
    // PostCombat sets this bit again, so the ability is off exactly between the two calls as far
    // as they are concerned.
    abilityMask &= ~kCombatAbilityBit;
    combatJustStarted = true;
    // 7.
    ActionServices* actions = Services().actions;
    // Marks the enemies engaged at this moment. One that joins later gets no marker from here.
    if (actions != nullptr && actions->miniMap != nullptr) {
        for (const CGameObject* enemy : engagedEnemies) {
            actions->miniMap->SetObjectMarker(enemy->id, kFightEntryMarker, std::string(),
                                              std::string(), 0);
        }
    }
}

// --- Engaged and defeated enemies ---

void CMainCharacter::RemoveEngagedEnemy(CGameObject& enemy) {
    // An enemy that is not in the set is left untouched, which lets HeroEngagement and the
    // destruction hook call this without checking first.
    const auto found = engagedEnemies.find(&enemy);
    if (found == engagedEnemies.end()) {
        return;
    }
    // The enemy's own flag and its place in the set are cleared together so that they agree.
    if (auto* asEnemy = dynamic_cast<CEnemy*>(&enemy)) {
        asEnemy->engaged = 0;
    }
    // Erasing invalidates the iterator to this element, so a loop walking engagedEnemies itself
    // must not call this method for its current enemy.
    engagedEnemies.erase(found);
}

// OnHitDealt queues each victim it hits, alive or not, and this pass picks out those that are
// down. A living one is dropped from the queue and comes back with its next hit. With
// includeTarget false the current target is not settled but stays queued for a later call.
void CMainCharacter::ProcessDefeatedEnemies(bool includeTarget) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    const CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    // Taken once before the loop, because UpdateLockOn may change the target while victims are
    // still being settled.
    const int32_t targetId = target != nullptr ? target->id : -1;
    int32_t keptTarget = -1;
    // Walks a copy: the lock-on run below may queue nothing, but the set
    // must not change under the loop whatever a hook does.
    const std::set<int32_t> queued = defeatedEnemyIds;
    for (const int32_t id : queued) {
        CGameObject* victim = manager != nullptr ? manager->GetObject(id) : nullptr;
        const CCharacterCombat* fighter = victim != nullptr ? FighterOf(*victim) : nullptr;
        // Skips ids whose object is gone and victims still standing. A CCharacterCombat is down at
        // zero hit points or below; any other component is judged by combatValue instead. A victim
        // without a combat component is never counted.
        if (victim == nullptr || (fighter != nullptr && fighter->hp > 0.0f) ||
            (fighter == nullptr &&
             (victim->combat == nullptr || victim->combat->combatValue > 0))) {
            continue;
        }
        // A blow that lands on an enemy already down queues it again; it
        // was counted once, when it fell.
        if (victim->defeated != 0) {
            continue;
        }
        const bool isTarget = id == targetId;
        if (!includeTarget && isTarget) {
            // Remembered here and put back after the queue is cleared; defeated stays 0, so the
            // later pass can still count it.
            keptTarget = id;
            continue;
        }
        if (includeTarget) {
            victim->defeated = 1;
            AddTrophy(kAnyDefeatTrophy, 1, true);
            // Reads lastHitAttackId, the latest blow, so several victims settled in one pass are
            // all credited to the same attack.
            CountAttackKindTrophy(*this);
        } else {
            CountAttackKindTrophy(*this);
            victim->defeated = 1;
            AddTrophy(kAnyDefeatTrophy, 1, true);
        }
        // defeated is already set at this point, so HeroEngagement will not add the victim again.
        RemoveEngagedEnemy(*victim);
        ++defeatedCount;
        // Runs after the fallen target was marked and taken out of the engaged set, so the lock-on
        // sees it as already gone.
        if (includeTarget && isTarget) {
            UpdateLockOn(0);
        }
    }
    defeatedEnemyIds.clear();
    if (keptTarget != -1) {
        defeatedEnemyIds.insert(keptTarget);
    }
}

// --- Post-combat ---

void CMainCharacter::PostCombat() {
    // 1.
    if (!IsIngameHudOnTop()) {
        // Nothing is settled while another screen is on top: the combat flag stays set and the
        // statistics stay as they are, so the fight can be settled by a later call.
        return;
    }
    // 2.
    if ((stateFlags & kInCombat) != 0) {
        // Has to be decided before the combat flag is cleared below. The steps after it run even
        // when no fight was flagged.
        ClearHandLines();
    }
    // 3.
    lastHitAttackId = -1;
    stateFlags &= ~kInCombat;
    combatJustStarted = false;
    abilityMask |= kCombatAbilityBit;
    // 4.
    IObjectSoundManager* sound = Services().sound;
    const CGameObject* last = ObjectById(lastCombatTargetId);
    const CCharacterCombat* lastFighter = last != nullptr ? FighterOf(*last) : nullptr;
    if (last != nullptr && last->IsEnemy() && lastFighter != nullptr && !IsHeldByScript(*this) &&
        voiceEmitter.IsValid()) {
        // With the last target still alive the music is cut off. With it beaten, the music is sent
        // to state1 and then to its outro, and the handle is let go because the sound plays to its
        // end without further steering.
        if (lastFighter->hp > 0.0f) {
            if (sound != nullptr) {
                sound->Stop(voiceEmitter);
            }
        } else {
            PlayHeroSound(*this, "EV_VO_DURUDUVER_POSTCOMBAT", true);
            if (sound != nullptr) {
                sound->SendState(voiceEmitter, "state1");
                sound->SendState(voiceEmitter, "outro");
            }
            voiceEmitter = SoundEmitterHandle{};
        }
    }
    // 5.
    targetInAirAtEntry = false;
    // 6.
    if (battleStats.battleDamageTaken < 0.1f && finishBossKind != 0 &&
        battleStats.battleTimeMs > kLongFightMs) {
        // Relies on finishBossKind still being set; it is zeroed at the end of this method, so
        // that reset must stay below. The damage test uses a small tolerance instead of comparing
        // a float with zero.
        AddTrophy(kFlawlessBossTrophy, 1, true);
    }
    // 7.
    CCharacterCombat* fighter = FighterOf(*this);
    if (ICombatSkills* skills = Services().combatSkills; skills != nullptr && fighter != nullptr) {
        const int32_t step = skills->SuitHealStep();
        // A step of 0 would divide by zero and means no healing. With battleStatB 25 and step 10,
        // n is 2; at 5 percent of 200 maximum hit points the hero regains 2 * 0.05 * 200 = 20. The
        // remainder of 5 is lost.
        const int32_t n = step != 0 ? battleStats.battleStatB / step : 0;
        if (n >= 1) {
            fighter->AddHp(static_cast<float>(n) *
                           ((0.01f * skills->SuitHealPercent()) * fighter->maxHp));
        }
    }
    // 8.
    CSaveManager* save = CSaveManager::GetInstance();
    if (battleStats.battleTimeMs > kLongFightMs && fighter != nullptr && fighter->hp > 0.0f &&
        save != nullptr) {
        save->Section(SAVE_SKILLS).Save();
    }
    // 9.
    CQuestService* quests = Services().quests;
    if (quests != nullptr && battleStats.battleStatB > quests->bestFightCount) {
        quests->bestFightCount = battleStats.battleStatB;
    }
    // 10.
    if (battleStats.battleStatC >= 2 && IsHudWidgetShown(kComboCounterWidget)) {
        IMenuService* menus = Services().menus;
        if (menus != nullptr) {
            menus->ShowWidget(kComboRewardWidget, false);
        }
        // The cut value is written back, so the HUD reply and the reward display below show the
        // capped count as well.
        battleStats.battleStatC = std::min(battleStats.battleStatC, kMaxPaidCombo);
        // Halved with the fraction dropped: a combo of 7 pays 3. The entry test of at least 2
        // means the reward here is never 0.
        const int32_t reward = battleStats.battleStatC / 2;
        // Without a save manager the total sent to the HUD is just this reward.
        int64_t coins = reward;
        if (save != nullptr) {
            // The reward goes straight into the save's inventory, which is
            // where the shop and the cloud copy read the coins from.
            CSaveJsonSection& json = save->JsonSection();
            Json::Value inventory = json.GetValue("_inventory");
            // A missing or malformed inventory is replaced by an empty object, since indexing
            // another kind of value by name would fail in JsonCpp.
            if (!inventory.isObject()) {
                inventory = Json::Value(Json::objectValue);
            }
            const Json::Value& held = inventory["coins"];
            // A missing or non-integer count is taken as 0. The sum is done in 64 bits and then
            // cut: 2147483600 held plus 100 ends at 2147483647 instead of wrapping negative.
            coins = (held.isInt() ? held.asInt64() : 0) + reward;
            coins = std::min<int64_t>(coins, INT32_MAX);
            inventory["coins"] = static_cast<Json::Int>(coins);
            // inventory is a local copy, so the new count reaches the section only through this
            // call, and Save must follow it.
            json.SetValue("_inventory", inventory);
            json.Save();
        }
        if (IObjectHud* hud = Services().hud) {
            Json::Value reply(Json::objectValue);
            // The reply carries the new total, while ShowComboReward gets the amount won in this
            // fight.
            reply["cash"] = static_cast<Json::Int>(coins);
            reply["comNum"] = battleStats.battleStatC;
            hud->HandleCashReply(Json::FastWriter().write(reply), 0);
            hud->ShowComboReward(battleStats.battleStatC, reward);
        }
        if (quests != nullptr) {
            quests->fightCoinCounter += reward;
        }
    }
    // 11.
    ResetTimeScale();
    const float up[3] = {0.0f, 0.0f, 1.0f};
    CGameCamera::GetInstance()->BlendToUpAxis(up, true, 0.5f);
    // Cleared this late because the flawless trophy test above still reads it.
    finishBossKind = 0;
    HideHudWidget(kCombatSuperGaugeWidget, true);
    // Must come after the payout, which requires the counter to be visible.
    HideHudWidget(kComboCounterWidget, true);
}

// --- Instant dock ---

void CMainCharacter::UpdateInstantDock() {
    // 1.
    dockCandidates.clear();
    CDockManager* docks = CDockManager::GetInstance();
    if (docks != nullptr) {
        // The candidate list is emptied before any of the returns below, so callers never see
        // points from an earlier update.
        docks->SetMultiCandidate(dockAssist2 != 0);
    }
    // 2. and 3.: a requested or launching dock move keeps its point.
    const int32_t leafType = CurrentLeafType();
    // This return and the next leave dockMoveTargetId alone, because the move under way still
    // needs it. The return after them, for when docking is not possible, resets it to -1.
    if (leafType == kGrappleLaunchNode) {
        return;
    }
    if (GetVariable(ScriptVarName("InstantAction")).EqualsCString("ToDockPoint")) {
        return;
    }
    // 4.
    const CGraphState* leaf =
        graph != nullptr && graph->IsRunning() ? graph->GetCurrentLeafState() : nullptr;
    if (grappleBusyMs > 0 || senseIconTimeMs > 0 || !IsAbilityEnabled(kDockAbility) ||
        leaf == nullptr || !LeafOffersDock(*leaf) || QuestForbidsDocking() || !IsIngameHudOnTop() ||
        docks == nullptr) {
        dockMoveTargetId = -1;
        return;
    }
    // 5. During a flight nothing nearer than the point flown to is offered.
    float nearest = kDockNearest;
    bool cameraView = true;
    if (leafType == kGrappleFlightNode) {
        // With the flown-to point 800 away the distance becomes 800 + 500 = 1300. If that point no
        // longer exists, the plain 500 stays in force.
        if (const CDockPoint* flying = docks->FindDockPoint(dockAtId)) {
            nearest = position.getDistanceFrom(flying->position) + kDockNearest;
        }
        cameraView = false;
    }
    // 6.
    std::vector<DockCandidate> found;
    // The distance is handed over squared, so the default 500 becomes 250000. The previous target
    // id is passed in as well, so it must not be overwritten before this call.
    docks->FindGrabTargets(*this, dockMoveTargetId, cameraView, found, nearest * nearest);
    // 7.
    for (const DockCandidate& candidate : found) {
        dockCandidates.push_back(candidate.id);
    }
    // The first candidate becomes the target, so the order in which FindGrabTargets fills the list
    // decides the choice.
    dockMoveTargetId = dockCandidates.empty() ? -1 : dockCandidates.front();
}

// --- The enemy-found effect ---

void CMainCharacter::PlayFocusBlur(const CGameObject& object, int32_t percent, int32_t slowMs,
                                   int32_t blurMs, float factor) {
    // The slow motion is applied even when there is no effect manager to draw the blur.
    SetTimeScale(percent, slowMs, false);
    if (IVisualEffectManager* effects = Services().effects) {
        effects->EnableRadialBlur(true, static_cast<float>(blurMs));
        // Each sum halved toward zero, as integer division does.
        const int32_t x =
            static_cast<int32_t>((int64_t{object.screenRect[0]} + object.screenRect[2]) / 2);
        // The sum is widened to 64 bits so that two large screen coordinates cannot overflow
        // before the halving. Edges at 100 and 301 give a centre of 200.
        const int32_t y =
            static_cast<int32_t>((int64_t{object.screenRect[1]} + object.screenRect[3]) / 2);
        effects->SetRadialBlurCenter(x, y);
        effects->SetRadialBlurFactor(factor);
    }
}
