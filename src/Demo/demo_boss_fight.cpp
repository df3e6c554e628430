#include "demo_boss_fight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "bosses/boss.h"
#include "bosses/skill_cast_item.h"
#include "enemy_objects.h"
#include "graph_instance.h"
#include "graph_node_records.h"
#include "hud_boss_bar.h"
#include "hud_manager.h"
#include "hud_qte_swipe.h"
#include "hud_timed_counters.h"
#include "kqf/console.h"
#include "menu_service.h"
#include "object_manager.h"
#include "settings_manager.h"

namespace {

// The in-game HUD's swipe area.
constexpr int32_t kSwipeArea = 4;

// Whole units, without a "-0" for a value just below zero.
double ArenaUnits(float value) {
    return std::round(double(value)) + 0.0;
}

int32_t ArenaHitPoints(const CGameObject& object) {
    return object.combat != nullptr ? object.combat->GetCombatValue() : 0;
}

template <typename T>
T* HudWidget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? dynamic_cast<T*>(hud->GetWidget(index)) : nullptr;
}

}  // namespace

CDemoBossFight::HudSeen CDemoBossFight::LookAtHud() {
    HudSeen seen;
    if (const auto* bar = HudWidget<CHudBossHealthWidget>(56)) {
        seen.barShown = bar->IsVisible();
        seen.barStyle = bar->GetType();
    }
    if (const auto* arrow = HudWidget<CHudQteArrowWidget>(27);
        arrow != nullptr && arrow->displayOnly) {
        seen.swipeShown = arrow->IsVisible();
        seen.swipeDirection = arrow->GetDirection();
    }
    if (const auto* save = HudWidget<CHudSaveCountdownWidget>(34)) {
        seen.saveShown = save->IsVisible();
    }
    return seen;
}

int32_t CDemoBossFight::ChosenBossType() {
    int32_t typeId = kDefaultBossType;
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr || !settings->GetInt(kSettingsGroup, FixedString128(kSettingsKey),
                                                 typeId, FixedString128(kSettingsTable))) {
        kqf::Console::Println("[boss] no %s/%s/%s setting: the arena fights type %d",
                              kSettingsTable, kSettingsGroup, kSettingsKey, kDefaultBossType);
        typeId = kDefaultBossType;
    }
    return typeId;
}

CBoss* CDemoBossFight::FindBoss(const CGameObjectManager& objects, int32_t typeId) {
    // The grid's map is ordered by id: the first match is the lowest id.
    for (const auto& [id, object] : objects.Grid().objects) {
        (void)id;
        auto* boss = dynamic_cast<CBoss*>(object.get());
        if (boss != nullptr && boss->typeId == typeId) {
            return boss;
        }
    }
    return nullptr;
}

void CDemoBossFight::Start(CGameObjectManager& objects) {
    const int32_t typeId = ChosenBossType();
    CBoss* boss = FindBoss(objects, typeId);
    CGameObject* hero = objects.GetPlayer();
    if (boss == nullptr || hero == nullptr) {
        kqf::Console::Println("[boss] the level has no %s: there is no boss fight",
                              boss == nullptr ? "boss of the chosen type" : "hero");
        return;
    }
    hero->SetPosition(Vec3(kGateX, kGateY, hero->position.z));
    mBossId = boss->id;
    mSeen.heroHitPoints = ArenaHitPoints(*hero);
    mSeen.bossHitPoints = ArenaHitPoints(*boss);
    mSeen.engagement = boss->engagement;
    mSeen.phaseMode = boss->phaseMode;
    mSeen.disengages = boss->disengageCount;
    // What the HUD showed before the fight (for another run's objects) is
    // not the fight's.
    mHud = LookAtHud();
    boss->active = 1;
    boss->SetFlags(object_flags::kRunGraph, true);
    kqf::Console::Println(
        "[boss] %s (type %d, object %d) at (%.0f, %.0f) with %d hit points, and the hero enters at "
        "(%.0f, %.0f) with %d hit points",
        boss->names[3].c_str().c_str(), boss->typeId, boss->id, ArenaUnits(boss->position.x),
        ArenaUnits(boss->position.y), ArenaHitPoints(*boss), ArenaUnits(hero->position.x),
        ArenaUnits(hero->position.y), mSeen.heroHitPoints);
}

void CDemoBossFight::Update(CGameObjectManager& objects, uint32_t frame) {
    auto* boss = dynamic_cast<CBoss*>(objects.GetObject(mBossId));
    if (boss == nullptr) {
        return;
    }
    const auto line = [frame](const std::string& text) {
        kqf::Console::Println("[boss] frame %u: %s", frame, text.c_str());
    };
    // The HUD's stand-in, as the target dummies are theirs: while the boss's
    // swipe event is open the in-game HUD's swipe area takes the player's
    // swipe, and the boss's swipe direction is the attack direction the
    // hero's dodge check answers.
    const bool swipeOpen = (boss->stateFlags & enemy_state::kSwipeOpen) != 0;
    boss->attackDirection = swipeOpen ? boss->promptStyle : 4;
    if (IMenuService* menus = CGameObject::Services().menus) {
        if (CControlBtn* area = menus->GetIngameHudControlBtn(kSwipeArea)) {
            area->shown = swipeOpen ? 1 : 0;
        }
    }
    if (CGameObject* hero = objects.GetPlayer(); hero != nullptr && hero->graph != nullptr) {
        const CGraphState* leaf = hero->graph->GetCurrentLeafState();
        const std::string state =
            leaf != nullptr && leaf->node != nullptr ? leaf->node->label : std::string();
        if (state != mHeroState &&
            (state.rfind("fight_", 0) == 0 || mHeroState.rfind("fight_", 0) == 0)) {
            line(state.rfind("fight_", 0) == 0 ? "the hero enters " + state
                                               : std::string("the hero leaves the fight states"));
        }
        mHeroState = state;
    }
    // The hero's blows: what they take off the boss.
    if (const int32_t hitPoints = ArenaHitPoints(*boss); hitPoints != mSeen.bossHitPoints) {
        line("the boss's hit points " + std::to_string(mSeen.bossHitPoints) + " -> " +
             std::to_string(hitPoints));
        mSeen.bossHitPoints = hitPoints;
    }
    if (boss->currentSkill != mSeen.skill && boss->currentSkill >= 0) {
        line("skill " + std::to_string(boss->currentSkill));
    }
    mSeen.skill = boss->currentSkill;
    if (boss->engagement != mSeen.engagement) {
        line(boss->engagement == 2 ? "disengages: the phase is over, the chase runs"
                                   : "engages again: the next phase opens");
        mSeen.engagement = boss->engagement;
    }
    if (boss->disengageCount != mSeen.disengages) {
        line("phase " + std::to_string(boss->disengageCount + 1));
        mSeen.disengages = boss->disengageCount;
    }
    if (boss->phaseMode != mSeen.phaseMode) {
        line("phase mode " + std::to_string(boss->phaseMode));
        mSeen.phaseMode = boss->phaseMode;
    }
    // The items launched this frame (seen after their first step), in id
    // order: ids only grow, so the last one printed marks what is new.
    int32_t newest = mLastItemId;
    for (const auto& [id, object] : objects.Grid().objects) {
        const auto* item = dynamic_cast<const CSkillCastItem*>(object.get());
        if (item == nullptr || id <= mLastItemId) {
            continue;
        }
        newest = std::max(newest, id);
        char text[160];
        if (item->targetPoint.x == 0.0f && item->targetPoint.y == 0.0f &&
            item->targetPoint.z == 0.0f) {
            // A child left where its parent landed: it aims at nothing.
            std::snprintf(text, sizeof(text), "cast item %d at (%.0f, %.0f, %.0f)", item->castId,
                          ArenaUnits(item->position.x), ArenaUnits(item->position.y),
                          ArenaUnits(item->position.z));
        } else {
            std::snprintf(text, sizeof(text),
                          "cast item %d at (%.0f, %.0f, %.0f) flying to (%.0f, %.0f), delay %d",
                          item->castId, ArenaUnits(item->position.x), ArenaUnits(item->position.y),
                          ArenaUnits(item->position.z), ArenaUnits(item->targetPoint.x),
                          ArenaUnits(item->targetPoint.y), item->appearDelay);
        }
        // Its model is in the scene unless it waits out its delay: an item
        // whose model never reached the scene would fly unseen.
        const bool drawn = item->sceneNode != nullptr && item->sceneNode->getParent() != nullptr;
        line(std::string(text) + (drawn ? ", drawn" : ", hidden"));
    }
    mLastItemId = newest;
    // The bar's walk follows every hit and is left out; its style and the
    // widgets shown and hidden are what the fight shows.
    const HudSeen hud = LookAtHud();
    if (hud.barShown != mHud.barShown || (hud.barShown && hud.barStyle != mHud.barStyle)) {
        line(hud.barShown ? "hud boss bar shown, style " + std::to_string(hud.barStyle)
                          : std::string("hud boss bar hidden"));
    }
    if (hud.swipeShown != mHud.swipeShown ||
        (hud.swipeShown && hud.swipeDirection != mHud.swipeDirection)) {
        line(hud.swipeShown
                 ? "hud swipe arrow shown, direction " + std::to_string(hud.swipeDirection)
                 : std::string("hud swipe arrow hidden"));
    }
    if (hud.saveShown != mHud.saveShown) {
        line(hud.saveShown ? "hud save bar shown" : "hud save bar hidden");
    }
    mHud = hud;
    if (const CGameObject* hero = objects.GetPlayer()) {
        const int32_t hitPoints = ArenaHitPoints(*hero);
        if (hitPoints != mSeen.heroHitPoints) {
            line("the hero's hit points " + std::to_string(mSeen.heroHitPoints) + " -> " +
                 std::to_string(hitPoints));
            mSeen.heroHitPoints = hitPoints;
        }
    }
}
