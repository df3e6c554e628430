// The world collections: the game's five collection missions (daily
// lanterns, crates, mystery items, electrical boxes, photos) and the entries
// whose finds come from objects a level or a script leaves. The manager reads
// "WorldCollection.bin", counts finds with their texts, popup, trophies,
// objective steps and save slots, places an active collection's items at
// random among the level's candidates and rebuilds their minimap markers
// within the "Sense_Amplifier" radius every frame.
//
// One manager, made by the game's manager construction and published while
// it lives. It reaches the rest of the game only through its host. Main
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CGameRandom;
class MemStream;

// One save slot of a collection mission (slots 0 to 4, one per index).
struct CollectionSlot {
    bool completed = false;
    bool active = false;
    int32_t count = 0;
    std::vector<int32_t> found;

    friend bool operator==(const CollectionSlot&, const CollectionSlot&) = default;
};
constexpr int32_t kCollectionSlotCount = 5;

// One row of the collectibles list.
struct CollectionProgressRow {
    std::string name;
    std::string unused1;
    int32_t index = 0;
    int32_t count = 0;
    int32_t total = 0;
    std::string unused2;
    bool flag = false;
};

// What the collectibles screen's reward box shows.
struct CollectionRewardBox {
    std::array<std::string, 3> rewardNames;
    std::array<int32_t, 3> rewardCounts{};
    std::string boxIcon;
    std::string description;
};

struct CollectionPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

constexpr int32_t kCollectionMarkerType = 28;
constexpr int32_t kCollectionTrophyFinds = 7;
constexpr int32_t kCollectionTrophyMissions = 8;

// The game as the collections see it: trophies, texts and the HUD, the
// quests and the minimap, the save slots, the world's objects and the hero.
class IWorldCollectionHost {
public:
    virtual ~IWorldCollectionHost() = default;
    // Trophy progress: `value` added, or set as an absolute value.
    virtual void AddTrophyProgress(int32_t trophy, int32_t value, bool add) = 0;
    virtual std::string GetText(const std::string& section, const std::string& id) = 0;
    // "QuestConfig"/"BriefingShowTime" of table "QuestArg" (a default when
    // the setting is missing).
    virtual int32_t GetBriefingShowTime() = 0;
    // A mission text line on the HUD.
    virtual void ShowMissionText(const std::string& text, int32_t durationMs, int32_t style) = 0;
    // The tutorial photo popup.
    virtual void ShowPhotoPopup(int32_t picture, const std::string& text) = 0;
    // One objective step of a quest (both made empty when missing).
    virtual void AddObjectiveProgress(const std::string& quest, const std::string& task,
                                      int32_t amount) = 0;
    virtual void AddCollected(int32_t amount) = 0;
    virtual void SetMiniMapTarget(int32_t objectId, int32_t type) = 0;
    virtual void RemoveMiniMapMarker(int32_t objectId, int32_t type) = 0;
    // Writes the slot into the progress section and saves the section.
    virtual void SaveSlot(int32_t index, const CollectionSlot& slot) = 0;

    virtual bool ObjectExists(int32_t id) = 0;
    virtual int32_t ObjectClass(int32_t id) = 0;
    // The collectible kind of a collectible object; -1 for any other object.
    virtual int32_t CollectibleKind(int32_t id) = 0;
    virtual bool ObjectPosition(int32_t id, CollectionPosition& out) = 0;
    virtual void SetCollectionTag(int32_t id, const std::string& name) = 0;
    // Makes the object visible and shown.
    virtual void ShowObject(int32_t id) = 0;
    virtual void PlayLoopSound(int32_t id, const char* event, float parameter) = 0;
    // The object's linked object; false when its class carries no such field.
    virtual bool LinkedObject(int32_t id, int32_t& linked) = 0;
    virtual void DestroyObject(int32_t id) = 0;

    virtual bool HeroPosition(CollectionPosition& out) = 0;
    // The sense effect of "Sense_Amplifier" (consumable effect 3): false
    // when not active, else its amount (the marker radius).
    virtual bool SenseEffect(float& amount) = 0;
};

class CWorldCollectionManager;

class WorldCollectionEntry {
public:
    void Collect(const std::string& questName, const std::string& taskName, int32_t itemId);
    bool IsActive() const { return active; }
    void SetActive(bool flag);
    const std::string& GetTitleId() const { return title; }
    const std::string& GetIcon() const { return icon; }
    void ShowWorldPopup();

    int32_t count = 0;
    int32_t index = -1;
    int32_t total = 0;
    int32_t reserved1 = 0;
    std::string title;
    std::string icon;
    std::string name;
    std::string textSection;
    std::string progressText;
    std::string completionText;
    int32_t linkedObject = 0;
    bool completed = false;
    bool active = false;
    bool placed = false;
    int32_t kind = 0;
    int32_t reserved2 = 0;
    std::vector<int32_t> collected;
    std::array<std::string, 3> rewardNames;
    std::array<int32_t, 3> rewardCounts{};
    std::string boxIcon;
    std::string description;

private:
    friend class CWorldCollectionManager;
    bool hasSlot() const { return index >= 0 && index < kCollectionSlotCount; }
    void showText(const std::string& id);

    CWorldCollectionManager* owner = nullptr;
};

class CWorldCollectionManager {
public:
    static constexpr int32_t kMissionKind = 3;
    static constexpr int32_t kOtherKind = 0;

    // Publishes itself, fills the picture and redirect maps and reads the
    // table (null: the framework's file system; a missing or damaged table
    // leaves the records read whole before the damage, logged).
    explicit CWorldCollectionManager(IWorldCollectionHost& host,
                                     const char* fileName = "WorldCollection.bin");
    // The same from a stream already open (the tests, the fuzzer).
    CWorldCollectionManager(IWorldCollectionHost& host, MemStream& table);
    ~CWorldCollectionManager();
    CWorldCollectionManager(const CWorldCollectionManager&) = delete;
    CWorldCollectionManager& operator=(const CWorldCollectionManager&) = delete;
    static CWorldCollectionManager* GetInstance() { return sInstance; }

    WorldCollectionEntry* FindEntry(std::string_view name);
    void OnItemCollected(const std::string& name, int32_t kind, int32_t itemId,
                         const std::string& questName, const std::string& taskName);
    void OnItemCollectedForObjective(const std::string& questName, const std::string& taskName,
                                     const std::string& name);
    void ShowFirstFindPopup(const std::string& name);
    void LoadSlots(const std::array<CollectionSlot, kCollectionSlotCount>& slots);
    const std::vector<CollectionProgressRow>& RefreshProgressRows();
    CollectionRewardBox GetRewardBox(int32_t position) const;
    float GetCompletionRatio() const;

    // Placement and markers.
    void Reset();
    void Update();
    // The first candidate of a level also takes the placement's generator
    // from the game's as it stands then: a collection started later (when
    // the server's day goal comes) places the same items however many of
    // the game's numbers the frames in between drew.
    void AddCandidate(int32_t id);
    bool IsCollectibleObject(int32_t id);
    void UpdateMarkers();

    const std::vector<WorldCollectionEntry*>& Missions() const { return missions; }
    const std::vector<WorldCollectionEntry*>& Others() const { return others; }
    const std::vector<int32_t>& Candidates() const { return candidates; }
    const std::vector<int32_t>& Markers() const { return markers; }
    const std::array<CollectionSlot, kCollectionSlotCount>& Slots() const { return slots; }
    IWorldCollectionHost& Host() { return host; }
    int32_t PictureOf(int32_t index);
    // The object that carries the marker of a placed item.
    int32_t MarkerTarget(int32_t id) const;

private:
    friend class WorldCollectionEntry;
    void load(MemStream& table);
    void registerRow(const WorldCollectionEntry& entry);
    void updatePlacement();
    void placeItems(WorldCollectionEntry& entry);
    void hideFound(WorldCollectionEntry& entry);
    void tagLinkedObject(const WorldCollectionEntry& entry);
    void dropMarker(int32_t id);
    CollectionSlot& slotOf(const WorldCollectionEntry& entry) { return slots[entry.index]; }

    static inline CWorldCollectionManager* sInstance = nullptr;
    IWorldCollectionHost& host;
    std::vector<std::unique_ptr<WorldCollectionEntry>> entries;
    std::vector<WorldCollectionEntry*> missions;
    std::vector<WorldCollectionEntry*> others;
    std::map<std::string, WorldCollectionEntry*, std::less<>> missionIndex;
    std::map<std::string, WorldCollectionEntry*, std::less<>> otherIndex;
    std::vector<CollectionProgressRow> rows;
    std::map<int32_t, int32_t> pictures;
    std::map<int32_t, int32_t> redirects;
    std::vector<int32_t> candidates;
    std::unique_ptr<CGameRandom> placementRandom;
    std::vector<int32_t> markers;
    // The markers the last rebuild put on the map.
    std::vector<int32_t> shownMarkers;
    std::array<CollectionSlot, kCollectionSlotCount> slots;
};
