// The quest manager: the one owner of every quest of the level and of the
// player's standing in the story (chapter, finished-mission counters,
// approval), the server's mission offer with the name <-> server-id map, and
// the mission request (`CMission`) through which quests talk to the mission
// protocol. Made among the game's managers, published while it lives.
// Main thread only: the mission request answers inside the call.
#pragma once

#include <json/value.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extra_object_manager.h"
#include "fixed_string.h"
#include "mission_tables.h"
#include "mission_world.h"
#include "quest.h"

class CMission;
class CRandomQuestGenerator;
class CSaveManager;
struct SRewardHooks;
class MemStream;

class CQuestManager {
public:
    static constexpr int32_t kServerIdTableSize = 150;
    static constexpr int32_t kMaxServerId = 200;
    static constexpr int32_t kStateVersion = 3;

    CQuestManager();
    virtual ~CQuestManager();
    CQuestManager(const CQuestManager&) = delete;
    CQuestManager& operator=(const CQuestManager&) = delete;
    static CQuestManager* GetInstance() { return sInstance; }

    // The world and HUD the quests reach; none keeps them state only.
    void SetWorld(IQuestWorld* world) { mWorld = world; }
    IQuestWorld* World() const { return mWorld; }
    // The game's trace of the calls it makes into the manager.
    static void SetTrace(void (*trace)(const char* line)) { sTrace = trace; }

    // --- Quests ---
    // The quest of the name; an unknown name files an empty quest (kind -1)
    // so that the operations that work on any quest have one to work on.
    CQuest* GetQuest(FixedString name);
    CQuest* GetQuest(const std::string& name) { return GetQuest(FixedString(name)); }
    // The quest when it exists, without filing one.
    CQuest* FindQuest(FixedString name) const;
    // Files a quest made elsewhere (a random quest) under its name; an
    // earlier quest of the name is deleted from every map first.
    CQuest* AdoptQuest(std::unique_ptr<CQuest> quest);
    // Starts counting the quest as active (the flow's start does it).
    void ActivateQuest(CQuest& quest);
    void RemoveActiveQuest(const CQuest& quest);
    const std::map<FixedString, CQuest*>& ActiveQuests() const { return mActive; }
    const std::map<FixedString, std::unique_ptr<CQuest>>& Quests() const { return mQuests; }
    CQuest* GetRunningQuest() const;
    bool IsAnyQuestRunning() const { return GetRunningQuest() != nullptr; }
    bool AreAllQuestsFinished(const CQuest& quest) const;
    void RestoreQuestProgress(FixedString name);

    // --- The story ---
    bool HasChapter() const { return chapter != 0; }
    int32_t GetChapter() const;
    int32_t GetMissionIndex() const { return mainFinished > 0 ? mainFinished - 1 : 0; }
    int32_t GetFinishedMissionIndex() const {
        return missionsFinished > 0 ? missionsFinished - 1 : 0;
    }
    int32_t GetProgressPercent() const;
    int32_t GetStubValue() const { return 0; }
    void OnMissionSync() {}
    void OnLeaveWorld() {}
    int32_t GetApprovalPercent() const;
    bool IsSideMission67Done() const;
    bool IsSideMission75Done() const;
    bool IsChapterGateOpen() const;

    // --- Server ids and the offer ---
    int32_t GetServerId(FixedString name);
    void RegisterServerId(FixedString name);
    // The name the table holds at a server id; empty outside 0..149.
    FixedString NameOfServerId(int32_t id) const;
    bool IsMissionOffered(const CQuest& quest) const;
    void StoreMissionLists(const std::map<std::string, std::vector<int32_t>>& lists) {
        mMissionLists = lists;
    }
    const std::map<std::string, std::vector<int32_t>>& MissionLists() const {
        return mMissionLists;
    }

    // --- The mission request ---
    CMission* MissionRequest() const { return mMission.get(); }
    // Replaces the mission request (tests answer from a script); Init keeps
    // one that is set.
    void SetMissionRequest(std::unique_ptr<CMission> mission);
    // The clock (seconds since 1970) a mission request made without one
    // reads: the game's server clock, which follows the lobby online and a
    // monotonic clock from the start offline, so that the daily approval
    // reward is never paid again for a device clock moved forward.
    static void SetMissionClock(std::function<int64_t()> clock) {
        sMissionClock = std::move(clock);
    }
    // Told of a mission reward the wallet's cap cut (a mission request made
    // without a listener of its own).
    static void SetMissionCashTrimmed(std::function<void(int64_t lost)> listener) {
        sMissionCashTrimmed = std::move(listener);
    }
    void SendProgressSync(const Json::Value& body);
    // Asks the server to book a quest's end; the reply comes to
    // OnMissionReply with the quest.
    void ReportMissionEnd(CQuest& quest, const std::string& list, int32_t finish);
    void RequestRating();
    void RequestDailyReward();
    void ResetMissionRequest();
    void OnProgressReply(const Json::Value& reply);
    void OnMissionReply(const Json::Value& reply, CQuest* quest);
    void OnRatingReply(const Json::Value& reply);
    // Answers the text the popup shows ("" on failure).
    std::string OnDailyRewardReply(const Json::Value& reply);
    // A finished or failed quest's counters and next offer from its reply.
    void ApplyMissionCounts(const std::map<std::string, int32_t>& rewards,
                            const std::map<std::string, std::vector<int32_t>>& lists);
    // The save game's key-value document: chapter, story end and counts.
    void OnUserData(const Json::Value& document);

    // --- The mission flow ---
    void SetMissionWorld(IMissionWorld* world) { mMissionWorld = world; }
    // The game's, or one that does nothing.
    IMissionWorld& MissionWorld();
    bool IsArenaActive() const { return arenaActive && arenaActive(); }
    // The mail counter: from 4, back to 0 at "RepeatSendMailQuestNumber".
    void CountQuestEnd();
    // Fills the reward grants' hooks that are the manager's: the reward-seen
    // (allowed) flag, HUD hidden, the chapter and the pending value.
    static void InstallRewardHooks(SRewardHooks& hooks);
    int32_t mailCounter = 4;
    // The mission reward entries, read once by Init.
    MissionRewardMap missionRewards;
    // Unlock and start wait for the story latch; the allowed flag (the
    // reward-seen flag) is cleared while a mission's end is settled.
    bool storyLatch = true;
    bool finishWait = false;
    bool allowed = true;
    bool firstPass = false;
    bool hudRefresh[3] = {false, false, false};
    bool progressChanged = false;
    bool roundFlag = false;
    int32_t pendingPlaceId = -1;
    int32_t pendingValue = 0;
    int32_t activeCount = 0;
    int32_t schedulerFinished = 0;
    std::vector<FixedString> startedStoryQuests;

    // The random street missions' pool and generator, made on first use;
    // its tick runs at the end of Update.
    CRandomQuestGenerator& RandomQuests();
    bool HasRandomQuests() const { return mRandomQuests != nullptr; }

    // --- Lifecycle and the frame ---
    void Init();
    void Shutdown();
    void ReleaseTables();
    void Update(int32_t ms);
    // The first update's level set-up: the saved start point, the saved
    // place and the chapter's banner.
    void OnLevelStart();
    void SuspendInactiveQuests();
    void UpdateQuestGuide();
    void ResetPlayTimer();
    void TrackMissionTime(int32_t eventId, int64_t nowMs);

    // --- Services ---
    void AddQuest(const CLevelQuestRecord& record);
    CQuest* FindActiveQuest(FixedString name) const;
    int32_t GetQuestTargetId(FixedString name) { return GetQuest(name)->GetTargetObjectId(); }
    bool IsRandomQuestByName(FixedString name) const;
    static bool IsQuestNameSet(const std::string& name);
    bool TryUnlockQuest(FixedString name);
    bool IsQuestObjectiveActive(FixedString quest, FixedString objective) const;
    void RequestSaveQuest(FixedString name);
    // The quest objects of an active quest's current objective step: the
    // first of each objective (Active) or every one whose value matches
    // (Mode). Flags: 1 switches it on, 2 hands it to its script, 4 stops its
    // updates (which ends it).
    void ActivateQuestObjects(FixedString name) { SetQuestObjectsActive(name, 3); }
    void SetQuestObjectsActive(FixedString name, int32_t flags);
    void SetQuestObjectsMode(FixedString name, int32_t flags, int32_t value);
    int32_t GetQuestValue(FixedString name) { return GetQuest(name)->GetQuestValue(); }
    bool IsHudHidden() const { return hudHiding != 0; }
    bool HasActiveQuests() const { return !mActive.empty(); }
    int32_t GetActiveQuestFlags();
    int32_t GetActiveQuestFlags2();
    bool HasActiveQuestHudFlag(int32_t bits);
    void MarkFlagWordsDirty(bool words, bool hud);
    // The hero's defeat while a quest runs offers a revive; otherwise, and
    // when the offer is turned down without a quest, the hero respawns.
    void OnHeroDefeated();
    void OfferRevive();
    void OnReviveClosed();
    void OnRevived();
    void ShowHeroDeathHint();
    // The in-game map's trace point (type 65015) with the guide arrow on it.
    int32_t SpawnMapMarker(float x, float y);
    void RemoveMapMarker();
    // The electric chase the hero's combat sets off: a host of an object of
    // type 20017 runs "Lighting_ChaseElectric.graphml" among the script
    // objects.
    void TriggerLightningChase();
    void AddCollected(int32_t amount);
    void CountItemUse(int32_t itemType, int32_t amount, const std::string& itemName);
    void SaveQuestState(MemStream& out) const;
    void LoadQuestState(MemStream& in, int32_t version);
    const std::map<FixedString, CQuest*>& GetMainMissions() const { return mMainMissions; }
    const std::map<FixedString, CQuest*>& GetStoryQuests() const { return mStoryQuests; }
    const std::map<FixedString, CQuest*>& KindTwoQuests() const { return mKind2; }
    const std::map<FixedString, CQuest*>& KindFourQuests() const { return mKind4; }
    static bool IsQuestLevelObjectType(int32_t typeId) { return typeId == 140004; }
    // Arena matches count nothing toward quests.
    std::function<bool()> arenaActive;
    // The hero's defeat during an arena match goes to the arena.
    std::function<void()> arenaHeroDefeated;
    // The daily-quest manager hears of every daily mission completed.
    std::function<void(int32_t)> dailyProgress;
    // Points the guide arrow at a marker (side-mission style or not); a
    // marker of -1 hides it.
    std::function<void(int32_t marker, bool sideStyle)> guideArrow;

    // --- What the rest of the game keeps here ---
    // Whether the gang-war local notification is to be scheduled.
    bool IsGangWarNotificationWanted() const { return gangWarNotificationWanted; }
    bool gangWarNotificationWanted = false;
    // The random-quest director's world object (type 140015), made once as
    // soon as the object manager exists.
    void MakeRandomQuestDirector();
    int32_t randomQuestDirectorId = -1;
    // Makes the director's object in place of a plain one and answers its
    // id, -1 for none (the game's random-quest givers make their first).
    std::function<int32_t()> makeRandomQuestDirector;
    // An item bought counts toward the running quest's objective of that
    // item's name.
    void ReportItemBought(int32_t amount, const std::string& name);
    // The coins gained outside the arena, as the economy reports them.
    int64_t coinTotal = 0;
    void AddCoins(int32_t gain) { coinTotal += gain; }
    // The claim of the approval reward; the completion runs once answered.
    void ClaimDailyAward(void (*completion)());
    void StartMissionProgress();
    void LoadMissionFiles();
    bool missionProgressStarted = false;
    bool levelTimingBegun = false;
    void ReportEvent(int32_t id);
    void ResetRunningQuest();
    void ClearMaps();
    // Loads the quests' configuration: with it the mission ambience table
    // of the sound manager. The game's sound code defines these three.
    void LoadConfiguration();
    void StartMissionTension(const std::string& key);
    void StopMissionTension(const std::string& key);
    // Set while an arena fight runs: the world ambience takes its arena layer.
    bool arenaFight = false;

    // --- The state (the member names of the rest of the game) ---
    int32_t bestValue = 0;
    int32_t chapter = 0;
    int32_t bannedChapter = -1;
    int32_t storyFinished = 0;
    std::vector<int32_t> finishedSideMissions;
    int32_t mainFinished = 0;
    int32_t sideFinished = 0;
    int32_t missionsFinished = 0;
    // The public approval: likes and dislikes.
    int32_t blueCount = 0;
    int32_t redCount = 0;
    // The approval flag: a rating reply said "result" 1.
    bool dailyAwardDue = false;
    int32_t recoverPercent = 0;
    FixedString currentMainQuest;
    bool mainMissionDone = false;
    bool restoreHealth = false;
    static bool missionsDisabled;
    int32_t hudHiding = 0;
    int32_t tracePointObject = -1;
    bool heroDied = false;
    int32_t itemCounters[3] = {0, 0, 0};
    int32_t collected = 0;
    int32_t savedStartPoint = -1;
    int32_t lastRandomPlace = 0;
    // The older save sections' values this manager does not use otherwise.
    bool randomQuestsEnabled = true;
    int32_t secondMissionCounter = 0;
    // The chase record of the city's cars (-1 none); made by Init.
    std::unique_ptr<int32_t> chaseRecord;
    // The text of the last daily-reward popup.
    std::string dailyRewardText;

private:
    void trace(const char* line) const {
        if (sTrace != nullptr) {
            sTrace(line);
        }
    }
    void forgetQuest(FixedString name);
    CQuest* runningOrNull() const { return GetRunningQuest(); }

    static inline CQuestManager* sInstance = nullptr;
    static inline void (*sTrace)(const char*) = nullptr;
    static inline std::function<int64_t()> sMissionClock;
    static inline std::function<void(int64_t)> sMissionCashTrimmed;

    IQuestWorld* mWorld = nullptr;
    IMissionWorld* mMissionWorld = nullptr;
    // Set at construction; the first update runs the level start.
    bool mLevelStartPending = true;
    std::map<FixedString, std::unique_ptr<CQuest>> mQuests;
    std::map<FixedString, CQuest*> mActive;
    std::map<FixedString, CQuest*> mMainMissions;
    std::map<FixedString, CQuest*> mStoryQuests;
    std::map<FixedString, CQuest*> mKind2;
    std::map<FixedString, CQuest*> mKind4;
    std::map<std::string, std::vector<int32_t>> mMissionLists;
    std::map<FixedString, int32_t> mServerIds;
    std::vector<FixedString> mServerNames;
    std::unique_ptr<CMission> mMission;
    std::unique_ptr<CRandomQuestGenerator> mRandomQuests;
    bool mGuideHidden = false;
    uint32_t mFlagWordA = 0;
    uint32_t mFlagWordB = 0;
    uint32_t mHudWord = 0;
    bool mDirtyA = true;
    bool mDirtyB = true;
    bool mHudDirty = true;
    int32_t mTrackedEvent = -1;
    int64_t mTrackedStamp = 0;
};
