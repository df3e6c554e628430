// What the pause menu and its map screen ask of the running game: the
// tutorial, the quest manager's chapter and trace point, the store's
// promotions, the arena mode, the news and browser, the engine's timer and
// post-process blur, the fog-of-war map, the map music and the screens the
// menu opens. The game installs its implementation; the default answers as
// a game with no managers would, so a menu works before they exist. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CHudMiniMap;
class CMenuBase;

// The world collections as the collectibles list shows them: an entry of
// the collection manager, the item it names and a set of three rewards.
struct CollectionEntryView {
    std::string name;
    int32_t collected = 0;
    int32_t second = 0;
};
struct CollectionItemView {
    std::string titleId;
    std::string key;
    bool done = false;
};
struct CollectionSetView {
    std::string key;
    std::string titleId;
    std::string rewardNames[3];
    int32_t rewardAmounts[3] = {0, 0, 0};
};

// A game object as the map screen places it.
struct IngameMapObject {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool hero = false;
    // The normalised heading in the ground plane.
    float headingX = 0.0f;
    float headingY = 0.0f;
};

class IIngameMenuWorld {
public:
    virtual ~IIngameMenuWorld() = default;

    // Tutorial.
    virtual bool IsTutorialRunning() { return false; }
    virtual int32_t GetTutorialStep() { return -1; }
    virtual bool TestTutorialFlags(uint32_t flags) {
        (void)flags;
        return false;
    }
    virtual void AdvanceTutorial(int32_t step) { (void)step; }

    // Quests and progression.
    // The skill tree opens once side mission 75 is done.
    virtual bool IsSideMission75Done() { return false; }
    virtual bool HasChapter() { return false; }
    virtual bool CanLeaveForEvents() { return true; }
    virtual bool IsArenaRunning() { return false; }
    virtual int32_t GetArenaBalance() { return 0; }
    virtual int32_t GetCoins() { return 0; }
    virtual float GetCollectionCompletion() { return 0.0f; }
    virtual int32_t GetLeaderboardTimeLeft() { return -1; }
    virtual int32_t SecondsToUtcMidnight() { return -1; }
    // The arena stays locked below the story's second chapter.
    virtual bool IsArenaLocked() { return true; }
    // The daily goals: false when there is no daily-quest manager to ask;
    // otherwise the manager tells the events menu each time its goals are
    // up to date (CEventsMenu::OnDailyGoalsChanged).
    virtual bool RequestDailyGoals() { return false; }
    virtual bool HasCurrentDailyGoal() { return false; }
    virtual std::string GetCurrentDailyGoalTitle() { return std::string(); }
    virtual void EnableAmbience(bool enabled) { (void)enabled; }
    // The world collections: the entries with their counts refreshed, the
    // item of an entry's name and a set by its index; false for one that
    // does not exist.
    virtual std::vector<CollectionEntryView> GetCollectionEntries() { return {}; }
    virtual bool FindCollectionItem(const std::string& name, CollectionItemView& item) {
        (void)name;
        (void)item;
        return false;
    }
    virtual bool GetCollectionSet(int32_t index, CollectionSetView& set) {
        (void)index;
        (void)set;
        return false;
    }
    // Removes the current trace point and its guidance mark.
    virtual void RemoveMapMarker() {}
    // Makes a trace point object at the world point; its object id or -1.
    virtual int32_t SpawnMapMarker(float x, float y) {
        (void)x;
        (void)y;
        return -1;
    }

    // The HUD's minimap, whose markers and zones the map copies, and the
    // objects its markers follow; false for an object that is gone.
    virtual CHudMiniMap* GetMiniMap() { return nullptr; }
    virtual bool FindMapObject(int32_t id, IngameMapObject& object) {
        (void)id;
        (void)object;
        return false;
    }

    // The store.
    virtual bool IsStoreReady() { return false; }
    virtual bool HasPromotion(int32_t category) {
        (void)category;
        return false;
    }
    virtual bool HasServerPromotion(int32_t category) {
        (void)category;
        return false;
    }
    virtual int32_t GetPromotionSecondsLeft(int32_t category) {
        (void)category;
        return -1;
    }
    virtual void SetPurchaseLocation(int32_t location) { (void)location; }

    // News, browser and the promotion overlay.
    virtual bool IsInternetReachable() { return false; }
    virtual void OpenNews() {}
    virtual void OpenForum() {}
    virtual void OpenCustomerCare() {}
    virtual bool IsInGameBrowserShown() { return false; }
    virtual void RefreshUnreadNews() {}
    virtual int32_t GetUnreadNewsCount() { return 0; }
    // False when the overlay could not open; `closed` is called with a text
    // when it closes.
    virtual bool LaunchPromotionOverlay(const char* version, void (*closed)(const char*, void*),
                                        void* user) {
        (void)version;
        (void)closed;
        (void)user;
        return false;
    }

    // Sound: one-shot effects, and the map music that outlives a menu.
    virtual void PlaySound(const char* name) { (void)name; }
    virtual void StartMapMusic() {}
    virtual void StopMapMusic() {}
    virtual bool IsMapMusicPlaying() { return false; }

    // The engine: the timer's speed, the blur and its compose technique,
    // the fog-of-war map.
    virtual float GetTimerSpeed() { return 1.0f; }
    virtual void SetTimerSpeed(float speed) { (void)speed; }
    virtual void SetBlurFactor(float factor) { (void)factor; }
    virtual void PushCompose(const char* technique) { (void)technique; }
    virtual void PopCompose() {}
    virtual bool HasFogOfWarMap() { return false; }
    virtual void BindFogOfWarBitmap(const char* bitmap) { (void)bitmap; }
    virtual void UpdateFogOfWar(int32_t deltaMs) { (void)deltaMs; }
    virtual void RenderFogOfWar() {}
    virtual void RefreshFogOfWarTexture(bool shown) { (void)shown; }

    // The boss gauge of the HUD: its style, percent and marker.
    virtual int32_t GetBossGaugeStyle() { return 0; }
    virtual int32_t GetBossGaugePercent() { return 0; }
    virtual bool GetBossGaugeMarker(int32_t& percent) {
        percent = 0;
        return false;
    }
    // Hides the shop's note icons of the in-game HUD screen.
    virtual void HideHudShopNotes() {}

    // Leaving: the main menu, and the screens the menu opens by their
    // state type (options 5, shop 6, skill tree 7 with its tab, leaderboard
    // 8, social 9, coin store 10, daily goals 11, collectibles 16, events
    // 15), each made to return to type 4; null while that screen does not
    // exist.
    virtual void ReturnToMainMenu() {}
    virtual CMenuBase* MakeScreen(int32_t type, int32_t tab) {
        (void)type;
        (void)tab;
        return nullptr;
    }
};

// The installed world, or the default one; never null.
IIngameMenuWorld& IngameMenuWorld();
// Null reinstalls the default.
void SetIngameMenuWorld(IIngameMenuWorld* world);
