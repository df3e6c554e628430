// What a boss shows on the HUD (its HP bar with a style, the boss-fight
// widget, the swipe widget, the save bar) and the enemy creators it may
// start. Both are small interfaces the HUD and the spawning code fill in;
// while no HUD is installed (a level without the in-game HUD) a boss's HUD
// calls do nothing and its save bar is never shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameObject;

class IBossHud {
public:
    virtual ~IBossHud() = default;
    // The boss HP bar (widget 56): its style and the percentage it shows.
    virtual void SetBossBarStyle(int32_t style) = 0;
    virtual void SetBossBarPercent(int32_t percent) = 0;
    // The boss-fight widget (the HP bar widget) shown or hidden.
    virtual void ShowBossWidget(bool show) = 0;
    // The swipe widget with a direction (0 down, 1 up, 2 right, 3 left), or
    // hidden.
    virtual void ShowSwipeWidget(int32_t direction, bool show) = 0;
    // The save bar ("Save.SaveHp") filled with hit points, hidden, and
    // whether it is shown.
    virtual void ShowSaveBar(int32_t hitPoints) = 0;
    virtual void HideSaveBar() = 0;
    virtual bool IsSaveBarShown() const = 0;
    // The fellow-call widget (entry 43): a frame label played ("gray",
    // "ani2"), a count-down in ms (-1 none), and whether it is shown.
    virtual void FellowCallWidget(const std::string& /*frame*/, int32_t /*countdownMs*/,
                                  bool /*show*/) {}
    // The HUD arrow (widget 32) pointing at an object (-1 none) with a
    // state, and whether it is shown.
    virtual void SetArrowTarget(int32_t /*objectId*/, int32_t /*state*/) {}
    virtual void ShowArrow(bool /*show*/) {}
    // --- The electric boss's widgets ---
    // The sight widget on a target (-1 none), shown or hidden.
    virtual void SetSightWidget(int32_t /*targetId*/, bool /*shown*/) {}
    // The boss's secondary bar hidden.
    virtual void HideSecondaryBar() {}
    // The quick-time arrow with its time limit and swipe direction, shown.
    virtual void ShowQteArrow(int32_t /*timeLimitMs*/, int32_t /*direction*/) {}
};

// The installed HUD, or one that does nothing when none is.
IBossHud& BossHud();
// Installs a HUD (null: none); the caller keeps ownership.
void SetBossHud(IBossHud* hud);

// The enemy creators of the level as a boss starts them.
class IEnemyCreators {
public:
    virtual ~IEnemyCreators() = default;
    // Whether the object is an enemy creator.
    virtual bool IsCreator(const CGameObject& object) const = 0;
    // Stops the creator from recording its spawns in the current quest.
    virtual void ClearQuestRecord(CGameObject& creator) = 0;
    // The id of a new creator instance that spawns the creator's list, -1
    // when none could be made.
    virtual int32_t CreateCreatorInstance(CGameObject& creator) = 0;
    // The ids of the enemies an instance spawned.
    virtual std::vector<int32_t> SpawnedEnemies(int32_t instanceId) const = 0;
};

// The installed creators, or null: without them a boss starts none.
IEnemyCreators* EnemyCreators();
void SetEnemyCreators(IEnemyCreators* creators);
