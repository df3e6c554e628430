// The boss-fight run of the level demo: the arena is the open square of the
// box city where one block is missing, and the boss the level settings name
// ("LevelSettings"/"BossArena"/"BossType") stands in it. The level places
// its bosses asleep (inactive, graph stopped), so that in the level's other
// runs they neither draw on the seeded random numbers nor take the hero into
// a boss fight; this run wakes the chosen one and puts the hero at the
// arena's south gate, from where a macro walks it in. Every skill the boss
// starts, every cast item it launches, every engagement and phase change and
// every change of the boss's HUD widgets (the boss bar, the swipe arrow, the
// save bar) is printed as one line ("[boss]"): on a fixed frame time
// with seeded random numbers the trace repeats and a golden text holds it.
// Owned by the level.
#pragma once

#include <cstdint>
#include <string>

class CBoss;
class CGameObjectManager;

class CDemoBossFight {
public:
    // Where the hero starts: the gate on the arena's south side, facing
    // north into it.
    static constexpr float kGateX = 7200.0f;
    static constexpr float kGateY = 6500.0f;
    // The settings key that picks the boss: the type id of a boss the level
    // places (the first one in id order fights).
    static constexpr const char* kSettingsTable = "LevelSettings";
    static constexpr const char* kSettingsGroup = "BossArena";
    static constexpr const char* kSettingsKey = "BossType";
    // The boss fought when the setting is missing: the hunter, whose volley
    // throws its rocks in arcs.
    static constexpr int32_t kDefaultBossType = 40019;

    // The boss type the settings pick.
    static int32_t ChosenBossType();
    // The level's boss of that type with the lowest id, or null.
    static CBoss* FindBoss(const CGameObjectManager& objects, int32_t typeId);

    // Moves the hero to the gate once the level's objects are placed, and
    // wakes the chosen boss and starts its graph.
    void Start(CGameObjectManager& objects);
    // After the frame's objects moved: prints what changed.
    void Update(CGameObjectManager& objects, uint32_t frame);

private:
    struct Seen {
        int32_t skill = -1;
        int32_t engagement = 1;
        int32_t phaseMode = 0;
        int32_t disengages = 0;
        int32_t heroHitPoints = 0;
        int32_t bossHitPoints = 0;
    };

    int32_t mBossId = -1;
    // The hero's graph state last frame.
    std::string mHeroState;
    Seen mSeen;
    // The id of the last cast item printed.
    int32_t mLastItemId = -1;
    // What the boss's HUD widgets showed last frame.
    struct HudSeen {
        bool barShown = false;
        int32_t barStyle = 0;
        bool swipeShown = false;
        int32_t swipeDirection = -1;
        bool saveShown = false;
    };
    static HudSeen LookAtHud();
    HudSeen mHud;
};
