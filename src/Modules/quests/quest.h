// One mission of the level (`CQuest`) and its objectives (`CQuestObjective`).
// A quest is made from its definition record, owns its objectives, and keeps
// its progress in the save game's per-quest record. The quest manager owns
// every quest; the catalogue's view of a quest (QuestState) is the quest's
// own base, so graphs and the quest code read one set of values.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "attribute_records_quest.h"
#include "fixed_string.h"
#include "mission_world.h"
#include "quest_service.h"
#include "save_game.h"

class CQuest;
class MemStream;

// A named counter with a target count, one link of its quest's chain. It
// tells its quest (the listener) whenever it advances. The counter of an
// objective the quest files by name is the catalogue's entry of that name
// (the quest's QuestState), so graphs and the chain count one value.
class CQuestObjective {
public:
    CQuestObjective(const CLevelQuestEntry& record, int32_t index, CQuest* listener);
    CQuestObjective(const CQuestObjective&) = delete;
    CQuestObjective& operator=(const CQuestObjective&) = delete;

    void AddProgress(int32_t n);
    // Counts only the objective's counted object.
    void AddProgressIfTarget(int32_t objectId, int32_t n);
    bool IsComplete() const { return mState->counter >= targetCount; }
    int32_t GetRemaining() const { return targetCount - mState->counter; }
    int32_t GetCount() const { return mState->counter; }
    CQuestObjective* GetNext() const { return mNext; }
    void SetNext(CQuestObjective* next) { mNext = next; }
    // Loading a save restores the counter without telling the quest.
    void SetCount(int32_t counter) { mState->counter = counter; }
    // From now on the counter is the given entry's (which outlives this).
    void BindState(QuestObjective& state) {
        state.counter = mState->counter;
        mState = &state;
    }

    FixedString name;
    FixedString textId;
    FixedString thirdName;
    bool flag = false;
    int32_t targetCount = 0;
    int32_t stepGroup = -1;
    int32_t targetObjectId = -1;
    int32_t countedObjectId = -1;
    int32_t further[3] = {0, 0, 0};
    int32_t index = 0;

private:
    CQuest* mListener;
    CQuestObjective* mNext = nullptr;
    // Its own until the quest binds it to the catalogue's entry.
    QuestObjective mOwnState;
    QuestObjective* mState = &mOwnState;
};

// What a quest asks of the world and the HUD. The game installs its own;
// without one the quest only keeps its state.
class IQuestWorld {
public:
    virtual ~IQuestWorld() = default;
    virtual bool HeroPosition(float& x, float& y, float& z) = 0;
    // False when the object does not exist.
    virtual bool ObjectPosition(int32_t id, float& x, float& y, float& z) = 0;
    // kObject* bits of a live object; 0 when it does not exist.
    static constexpr int32_t kObjectExists = 1;
    static constexpr int32_t kObjectFlag1 = 2;
    static constexpr int32_t kObjectMission = 4;
    static constexpr int32_t kObjectGiver = 8;
    // Either of its two effect names is set.
    static constexpr int32_t kObjectNamedEffect = 16;
    virtual int32_t ObjectTraits(int32_t id) = 0;
    virtual void SetMarkerEffect(int32_t markerId, bool shown) = 0;
    virtual void FlagMissionObject(int32_t id) = 0;
    virtual void MissionObjectsChanged() = 0;
    // A mission text line of the HUD's mission-text widget.
    virtual void ShowMissionText(const std::string& text, int32_t mode, int32_t ms) = 0;
    // The localised text; null when the section or the id is missing.
    virtual const char* LocalisedText(const std::string& section, const std::string& id) = 0;
    // The hero's defeat: the revive popup with its time and the hero's
    // count of revive items, the respawn at the nearest respawn point (with
    // a fade and a share of the hit points back) and a revive's full heal.
    virtual int32_t OwnedItemCount(const std::string& /*item*/) { return 0; }
    virtual void OpenRevivePopup(int32_t /*ms*/, int32_t /*owned*/) {}
    virtual void RespawnHero(int32_t /*fadeMs*/, float /*hitPointShare*/) {}
    virtual void HealHero(float /*hitPointShare*/) {}
    // The in-game minimap's quest targets.
    virtual void SetMiniMapTarget(int32_t /*objectId*/, int32_t /*kind*/,
                                  const std::string& /*quest*/, const std::string& /*objective*/,
                                  int32_t /*value*/, bool /*show*/) {}
    virtual void RemoveMiniMapMarker(int32_t /*objectId*/, int32_t /*kind*/,
                                     const std::string& /*quest*/) {}
    // Loads a quest's level file; every object it makes is recorded with
    // the quest's AddObject. False when the file cannot be read.
    virtual bool LoadQuestLevel(const std::string& /*file*/, const std::string& /*quest*/) {
        return false;
    }
    // A line of the run's quest trace.
    virtual void Trace(const char* /*line*/) {}
};

class CQuest : public QuestState, public ISavedQuest {
public:
    static constexpr int32_t kMaxNames = 5;

    CQuest();
    ~CQuest() override;
    CQuest(const CQuest&) = delete;
    CQuest& operator=(const CQuest&) = delete;

    // Fills the quest from its definition and registers its server id.
    void Setup(const CLevelQuestRecord& record);

    // The virtual interface, in the order random quests override it.
    virtual void Update(int32_t dt);
    virtual void Reset();
    virtual void OnObjectiveStarted(CQuestObjective* objective);
    virtual void OnObjectiveChanged(CQuestObjective* objective);
    virtual void Complete();
    virtual void OnCompleted();
    virtual void OnRewarded();
    virtual void Finish();
    virtual void Fail();
    virtual bool IsFinished() const { return mFinished; }
    virtual bool IsInProgress() const { return mInProgress; }
    virtual bool IsLoaded() const { return mLoaded; }
    virtual bool IsRandom() const { return false; }

    using QuestState::GetObjective;
    // Null (and a null entry) for an unknown name.
    CQuestObjective* GetObjective(FixedString name);
    // The first incomplete step of the chain and its size; null (size 1)
    // when every objective is complete.
    CQuestObjective* GetCurrentObjective(int32_t& stepSize) const;
    bool IsObjectiveActive(FixedString name);
    void AddObject(int32_t objectId);

    // The save record.
    void Save(MemStream& out) const override;
    void Load(MemStream& in, int32_t skip) override;

    // The answer of the server for a finished quest, applied after a delay.
    void StoreReward(const std::map<std::string, int32_t>& rewards,
                     const std::map<std::string, std::vector<int32_t>>& lists, int32_t xp);
    // The answer for a failed quest.
    void ApplyFailReply(const std::map<std::string, int32_t>& rewards,
                        const std::map<std::string, std::vector<int32_t>>& lists, int32_t xp);

    void SetFlags(int32_t bits);
    void AddFlags(int32_t bits);
    void ResetFlags();
    void ResetFlags2();
    void SetHudFlags(int32_t bits);
    void ClearHudFlags(int32_t bits);
    void ClearHudFlagsAll();
    uint32_t Flags1() const { return mFlags1; }
    uint32_t Flags2() const { return mFlags2; }
    uint32_t HudFlags() const { return mHudFlags; }

    void ReleaseScriptObject();

    // --- The mission flow (mission_flow.cpp) ---
    bool TryUnlock();
    bool Start();
    void SetRunning(bool on);
    void Restart();
    void Abandon();
    void ShowFinishText();
    void ReportFinish();
    void ReportFailed();
    void ApplyReward();
    void ClearSpawnedObjects();
    // Whether clearing the spawned objects would leave every one of them
    // (carried and collected objects stay) and no effect object is listed.
    bool HoldsOnlyKeptObjects() const;
    // The carried objects (types 140022 and 140019) stopped, destroyed and
    // forgotten.
    void DestroyCarriedObjects();
    // Appends every spawned object that carries a named effect.
    void CollectEffectObjects();
    // Takes the named effect off every effect object that still lives.
    void HideObjectEffects();
    void RemoveConditionObjects();
    // The last requested visibility of the objects and the markers is kept;
    // asking for it again does nothing.
    void SetObjectsVisible(bool shown);
    void SetMarkersVisible(bool shown);
    void RefreshObjects(bool shown);
    int32_t MarkersVisible() const { return mMarkersVisible; }
    // The failure screen's countdown and its three choices.
    void UpdateCountdown(int32_t dt);
    void ChooseRetry();
    void ChooseSkip();
    void ChooseGiveUp();
    // The story return sequence; the random failure sequence (true when it
    // has completed).
    void UpdateFailureReturn(int32_t dt);
    void RetryAfterFailure();
    bool UpdateRandomFailure(int32_t dt);
    void AbortToCity();
    bool IsReturning() const { return mReturnSequence; }
    int32_t SequenceTimer() const { return mSequenceTimer; }
    bool IsFailureHandled() const { return mFailureHandled; }
    // Random quests: their kind number and whether they are protected.
    int32_t kindNumber = 0;
    bool protectedQuest = false;
    // The objects the quest lights up while it runs, and the last requested
    // visibility of its objects (-1 unknown).
    std::vector<int32_t> effectObjects;
    int32_t objectsVisible = -1;

    int32_t GetKind() const { return kind; }
    int32_t GetTargetObjectId() const { return targetId; }
    FixedString GetNameRef() const { return mName; }
    FixedString GetTextSectionRef() const { return mTextSection; }
    bool IsRestorable() const { return mRestorable; }
    bool IsFailed() const { return mFailed; }
    void SetQuestObjectId(int32_t id) { mQuestObjectId = id; }
    void SetGraphValue(int32_t value) { mGraphValue = value; }
    int32_t GetGraphValue() const { return mGraphValue; }
    int32_t GetQuestValue() const { return mQuestValue; }

    // The state the flow and the tests set and read.
    void SetInProgress(bool on) { mInProgress = on; }
    void SetLoaded(bool on) { mLoaded = on; }
    void SetFailed(bool on) { mFailed = on; }
    void SetFinished(bool on) { mFinished = on; }
    // A defeat the player did not undo fails the quest anew.
    void ClearFailHandled() {
        mFailHandled = false;
        mRestarting = false;
    }
    // A random quest offered again runs its failure sequence anew.
    void ClearFailureHandled() { mFailureHandled = false; }
    void SetPendingCommand(int32_t command, int32_t delay) {
        pendingCommand = command;
        commandDelay = delay;
    }
    void SetMarkerObject(int32_t id) { mMarkerId = id; }
    int32_t MarkerObject() const { return mMarkerId; }
    void SetScriptObject(int32_t id) { mScriptObjectId = id; }
    int32_t ScriptObject() const { return mScriptObjectId; }
    void SetRestorable(bool on) { mRestorable = on; }

    const std::vector<FixedString>& Prerequisites() const { return mPrerequisites; }
    const std::vector<FixedString>& SecondNames() const { return mSecondNames; }
    const std::vector<std::string>& GraphNames() const { return mGraphNames; }
    const std::vector<std::unique_ptr<CQuestObjective>>& Objectives() const { return mOwned; }
    CQuestObjective* FirstObjective() const { return mFirst; }
    const std::vector<int32_t>& UsedObjects() const { return mUsedObjects; }
    void AddUsedObject(int32_t id) { mUsedObjects.push_back(id); }
    const std::vector<int32_t>& FlaggedObjects() const { return mFlag1Objects; }
    const std::vector<int32_t>& MissionObjects() const { return mMissionObjects; }
    const std::string& LevelFile() const { return mLevelFile; }
    int32_t CountdownStart() const { return mCountdownStart; }
    int32_t Countdown() const { return mCountdown; }
    int32_t DespawnDistance() const { return mDespawnDistance; }
    int32_t ObjectiveLinking() const { return mLinking; }
    int32_t EffectDistance() const { return mEffectDistance; }
    int32_t MissionTimer() const { return mMissionTimer; }
    bool HasPendingReply() const { return mReplyPending; }
    const std::map<std::string, int32_t>& RewardMap() const { return mRewards; }
    int32_t RewardXp() const { return mRewardXp; }
    int32_t FailRepliesApplied() const { return mFailReplies; }
    bool IsFailureTextShown() const { return mFailureText; }
    bool IsFreshStart() const { return mFreshStart; }
    bool IsRestarting() const { return mRestarting; }
    void SetFailureText(bool on) { mFailureText = on; }

    // The four counters of a run and the manager's best value at its start.
    int32_t itemCounters[3] = {0, 0, 0};
    int32_t collected = 0;
    int32_t bestValueAtStart = 0;
    // Reputation penalties added to the approval counters on failure.
    int32_t likePenalty = 0;
    int32_t dislikePenalty = 0;

private:
    void clearObjectives();
    void applyReply();

    FixedString mName;
    FixedString mTextSection;
    FixedString mTexts[3];
    FixedString mFailureTextId;
    FixedString mFinishTextId;
    std::string mLevelFile;
    std::map<FixedString, CQuestObjective*> mByName;
    std::vector<std::unique_ptr<CQuestObjective>> mOwned;
    CQuestObjective* mFirst = nullptr;
    int32_t mCountdownStart = 0;
    int32_t mCountdown = -1;
    int32_t mDespawnDistance = 10000;
    int32_t mSpareValue = 0;
    float mPercentage = 0.0f;
    int32_t mLinking = 0;
    std::vector<FixedString> mPrerequisites;
    std::vector<FixedString> mSecondNames;
    int32_t mPrerequisiteCount = 0;
    int32_t mSecondCount = 0;
    std::vector<std::string> mGraphNames;
    int32_t mScriptObjectId = -1;
    int32_t mQuestObjectId = -1;
    int32_t mEffectDistance = 0;
    int32_t mGraphValue = 0;
    int32_t mQuestValue = 0;

    bool mInProgress = false;
    bool mSpareFlag = false;
    bool mFailed = false;
    bool mFinished = false;
    bool mFreshStart = true;
    bool mResetRequest = false;
    bool mLoaded = false;
    bool mRestorable = false;
    bool mSecondSpareFlag = false;
    bool mFailHandled = false;
    bool mFailureText = true;
    bool mPendingCleanup = false;
    bool mRestarting = false;
    bool mFailureHandled = false;
    bool mReturnSequence = false;
    bool mRetry = false;
    bool mGiveUp = false;
    bool mFullCleanup = false;
    bool KeepsObjectAtClear(int32_t id) const;
    int32_t mSequenceTimer = 0;
    int32_t mMarkersVisible = -1;

    uint32_t mFlags1 = 0xFFFFFFFFu;
    uint32_t mFlags2 = 0;
    uint32_t mHudFlags = 0;
    int32_t mMissionTimer = 0;

    std::vector<int32_t> mFlag1Objects;
    std::vector<int32_t> mMissionObjects;
    std::vector<int32_t> mUsedObjects;
    int32_t mMarkerId = -1;

    std::map<std::string, int32_t> mRewards;
    std::map<std::string, std::vector<int32_t>> mRewardLists;
    int32_t mRewardXp = 0;
    int32_t mReplyDelay = 1500;
    bool mReplyPending = false;
    int32_t mFailReplies = 0;
};

// The trophies of a mission's payout with the economy's experience points;
// the trophies owed since the booking are paid.
void ReportMissionAchievements(CQuest& quest, int32_t value);
// The trophies a mission's facts earn, reported to `mission`.
void ReportMissionTrophies(IMissionWorld& mission, const MissionTrophyFacts& facts);
// The facts of a mission whose reply was just booked with `experience`.
MissionTrophyFacts BookedMissionFacts(const CQuest& quest, int32_t experience);
// The mission-finish screen effect in the colour of "QuestConfig"
// "MissionFinishEffectColor": R is the hue (0..255 over 360 degrees), G the
// saturation and A the value.
void PlayMissionFinishEffect();
void HsvToRgb(float hueDegrees, float saturation, float value, float rgb[3]);
// Asks the player to rate the game unless they did.
void ShowRateGamePrompt();
// The one-shot steps of the return and failure sequences start afresh.
void ResetMissionSequences();

// True for a name that is not empty and not "NoneCondition".
bool IsValidConditionName(FixedString name);
