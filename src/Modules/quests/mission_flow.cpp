// The life of a quest from its unlock to its end: start, run, finish with
// the server's reply and the payout, failure with its screen and the return
// sequences. Everything outside the quest goes through the manager's
// mission world, so a quest without one keeps its state only.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "economy.h"
#include "extra_object_manager.h"
#include "game_object.h"
#include "quest.h"
#include "quest_manager.h"
#include "random_quest_generator.h"
#include "reward_grants.h"
#include "session_utilities.h"
#include "settings_manager.h"
#include "text_format.h"

namespace {

// ApplyReward pays the reply's "rewardsp" amount as this item, so coins travel through the same
// reward list as other items.
constexpr int32_t kCoinItem = 81;
// Fail puts this into mCountdown; UpdateCountdown runs it down to 0 and then opens the failure
// screen.
constexpr int32_t kFailureCountdownMs = 3000;
// Share of the hit points a dead hero gets back; a living hero is left as he is (see
// FlowRestoreDeadHero).
constexpr int32_t kReturnHitPointPercent = 30;
// Objects of this type are stopped, not destroyed, as soon as a quest completes or fails.
constexpr int32_t kStoppedType = 140023;
// KeepsObjectAtClear holds these two types back from ClearSpawnedObjects, while
// DestroyCarriedObjects removes just them.
constexpr int32_t kCarriedTypes[2] = {140022, 140019};
// The objective at which Abandon's fast-forward stops.
constexpr const char* kFastForwardStop = "MainMission001_LandOnCarA";
// Abandon only reloads the level of these quests; others are started again at once.
constexpr const char* kReloadOnly[2] = {"SideMission019LennoxHale",
                                        "SideMission002DamageElectricity"};
// RetryAfterFailure sends this quest through Restart, as it does for kind 0, instead of resetting
// and starting it.
constexpr const char* kRestartOnRetry = "SideMission017Ulrekin_Robbery";
constexpr const char* kRatePromptMission = "SideMission002DamageElectricity";

// The one-shot steps of the two sequences; each sequence clears its own
// pair when it ends.
struct FlowSequenceSteps {
    // Set by the first call of UpdateFailureReturn, so the fade-out is asked for once and not on
    // each update.
    bool storyFadeOut = false;
    bool storyCleanup = false;
    // The same pair for UpdateRandomFailure; kept apart so that neither sequence takes the other's
    // step for its own.
    bool randomFadeOut = false;
    bool randomCleanup = false;
};
// One copy shared by the quests: a sequence cut short leaves its steps marked as done until
// ResetMissionSequences clears them, and the next one would skip them.
FlowSequenceSteps sFlowSteps;

CQuestManager* FlowManager() {
    return CQuestManager::GetInstance();
}

// Falls back to a plain IMissionWorld when there is no manager, so callers use the reference
// without a test.
IMissionWorld& FlowMission() {
    static IMissionWorld none;
    CQuestManager* manager = FlowManager();
    return manager != nullptr ? manager->MissionWorld() : none;
}

// Unlike FlowMission this can be null, so its users test the result.
IQuestWorld* FlowWorld() {
    CQuestManager* manager = FlowManager();
    return manager != nullptr ? manager->World() : nullptr;
}

// Without a world every id counts as missing, and the loops that ask here skip their objects.
bool FlowExists(int32_t id) {
    IQuestWorld* world = FlowWorld();
    return world != nullptr && (world->ObjectTraits(id) & IQuestWorld::kObjectExists) != 0;
}

bool FlowHasMissionFlag(int32_t id) {
    IQuestWorld* world = FlowWorld();
    return world != nullptr && (world->ObjectTraits(id) & IQuestWorld::kObjectMission) != 0;
}

void FlowObjectsChanged() {
    if (IQuestWorld* world = FlowWorld()) {
        world->MissionObjectsChanged();
    }
}

// The id is sent as decimal text, "0" without a manager. Sixteen bytes hold the longest 32-bit
// value, 11 characters with its sign, and the ending zero.
std::string FlowServerIdText(const CQuest& quest) {
    CQuestManager* manager = FlowManager();
    char text[16];
    std::snprintf(text, sizeof text, "%d",
                  manager != nullptr ? manager->GetServerId(quest.GetNameRef()) : 0);
    return text;
}

// Kinds 2, 4 and 5 share one key; a kind outside 0 to 5 gives an empty key, which is still passed
// on to ReportMissionEnd.
const char* FlowReportKey(int32_t kind) {
    switch (kind) {
        case 0:
            return "mm";
        case 1:
            return "sm";
        case 3:
            return "rm";
        case 2:
        case 4:
        case 5:
            return "prm";
        default:
            return "";
    }
}

int32_t FlowBriefingShowTime() {
    return RequiredSettingInt("QuestConfig", "QuestArg", "BriefingShowTime");
}

// A mission text of the quest's section, through the checked formatter
// with no arguments; empty when the text is missing.
std::string FlowMissionText(const CQuest& quest, FixedString id) {
    IQuestWorld* world = FlowWorld();
    if (world == nullptr || id.IsEmpty()) {
        return {};
    }
    // Null means the text is missing. It becomes an empty string, which ShowFinishText and Fail
    // both read as "show nothing".
    const char* format = world->LocalisedText(quest.GetTextSectionRef().c_str(), id.c_str());
    if (format == nullptr) {
        return {};
    }
    char text[1024];
    FormatLocalisedText(text, sizeof text, format, "");
    return text;
}

// A missing key and a stored 0 look the same to the caller.
int32_t FlowRewardValue(const std::map<std::string, int32_t>& rewards, const char* key) {
    auto found = rewards.find(key);
    return found != rewards.end() ? found->second : 0;
}

// A reward key's item id: "rewardsp" is the coins, any other key its
// leading decimal digits (0 when there are none or they overflow).
int32_t FlowRewardItemId(const std::string& key) {
    if (key == "rewardsp") {
        return kCoinItem;
    }
    // 64 bits wide, so that a digit taking the value past INT32_MAX is seen before the cast.
    // "12ab" gives 12, "next_xp" gives 0 and "2147483648" gives 0.
    int64_t id = 0;
    for (char c : key) {
        if (c < '0' || c > '9') {
            break;
        }
        id = id * 10 + (c - '0');
        if (id > INT32_MAX) {
            return 0;
        }
    }
    return static_cast<int32_t>(id);
}

// Callers add in 64 bits and come here to narrow: INT32_MAX plus 5 stays INT32_MAX instead of
// overflowing.
int32_t FlowClampedSum(int64_t sum) {
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// The quest a callback was made for, when it still exists: the screens
// outlive nothing, but a quest may be deleted while one is open.
CQuest* FlowQuestNamed(FixedString name) {
    // Callbacks keep the quest's name and look it up here when they fire; null tells them to do
    // nothing.
    CQuestManager* manager = FlowManager();
    return manager != nullptr ? manager->FindQuest(name) : nullptr;
}

// The CRM pointcut of a mission's event, and the game's note of it.
void FlowTrack(const char* event, const std::string& value, int32_t success) {
    // Any event other than the three named below is tracked as an abort. The value is the quest's
    // name for an unlock and its server id for the rest; success counts for "finish".
    const std::string what = event;
    if (what == "unlock") {
        TrackUnlockMission(value);
    } else if (what == "start") {
        TrackStartMission(value);
    } else if (what == "finish") {
        TrackFinishMission(value, success != 0);
    } else {
        TrackAbortMission(value);
    }
    FlowMission().TrackMission(what, value, success);
}

// Asks first, so that a hero who is alive with more hit points is not set back to the percentage.
void FlowRestoreDeadHero() {
    if (!FlowMission().IsHeroAlive()) {
        FlowMission().RestoreHeroHitPoints(kReturnHitPointPercent);
    }
}

}  // namespace

// Marks the steps of both sequences as not yet done, for a sequence that was left before its own
// end could do so.
void ResetMissionSequences() {
    sFlowSteps = {};
}

// --- Unlock, start, run ---

bool CQuest::TryUnlock() {
    // A quest that still holds objects counts as unlocked and its level is not loaded twice. A
    // caller that wants a fresh load must empty the list first, which is why the resets below set
    // mFullCleanup.
    if (!objects.empty()) {
        return true;
    }
    CQuestManager* manager = FlowManager();
    // Finish and Fail clear `allowed` and OnCompleted sets finishWait, so nothing new unlocks
    // until the payout or the return to the city has given them back.
    if (manager == nullptr || manager->IsAnyQuestRunning() || mInProgress || mFinished || mFailed ||
        !manager->storyLatch || manager->finishWait || manager->IsArenaActive() ||
        !manager->allowed || !manager->IsMissionOffered(*this)) {
        return false;
    }
    // Loaded but without objects: nothing is loaded again. To force a load, mLoaded has to be
    // cleared before the call.
    if (mLoaded) {
        return true;
    }
    FlowTrack("unlock", name, 0);
    // Set before the load and kept even when the level yields no ids, so an empty level is not
    // loaded again on each try.
    mLoaded = true;
    // The lists start empty, so that ids of an earlier load are not mixed with those AddObject
    // takes in below.
    objects.clear();
    mFlag1Objects.clear();
    mMissionObjects.clear();
    effectObjects.clear();
    for (int32_t id : FlowMission().LoadQuestLevel(mLevelFile, name)) {
        AddObject(id);
    }
    return true;
}

// Puts the quest in progress but leaves `running` alone; SetRunning(true) is a separate step. The
// conditions are those of TryUnlock, except that another running quest does not stop it. False
// means nothing was changed.
bool CQuest::Start() {
    CQuestManager* manager = FlowManager();
    if (manager == nullptr || mInProgress || mFinished || mFailed || !manager->storyLatch ||
        manager->finishWait || manager->IsArenaActive() || !manager->allowed ||
        !manager->IsMissionOffered(*this)) {
        return false;
    }
    IMissionWorld& mission = FlowMission();
    // 1.
    manager->restoreHealth = false;
    mission.ClearHeroFlag8();
    // 2.
    if (kind == 1 || kind == 3 || kind == 4) {
        mission.LoadTextSection(mTextSection.c_str());
    }
    // 3.
    mInProgress = true;
    // Clears the outcome of an earlier attempt, so that the failure handling can run again for
    // this one.
    mFinished = false;
    mFailed = false;
    mFailHandled = false;
    mFailureHandled = false;
    // With no objects there is no loaded level: the next TryUnlock must load it instead of
    // returning early.
    if (objects.empty()) {
        mLoaded = false;
    }
    // 4.
    if (kind == 0) {
        manager->currentMainQuest = mName;
    }
    // 5.
    if (mFreshStart) {
        for (auto& objective : mOwned) {
            objective->SetCount(0);
        }
    }
    // 6.
    int32_t stepSize = 1;
    CQuestObjective* at = GetCurrentObjective(stepSize);
    for (int32_t i = 0; i < stepSize && at != nullptr; ++i, at = at->GetNext()) {
        // Objectives that already have a count were begun earlier and are not announced again; a
        // target of 0 has nothing to begin.
        if (at->GetCount() == 0 && at->targetCount > 0) {
            OnObjectiveStarted(at);
        }
    }
    // 7.
    if (!mGraphNames.empty()) {
        if (CExtraObjectManager* extra = CExtraObjectManager::GetInstance()) {
            mScriptObjectId = extra->CreateGraphObject(mGraphNames, 1);
            if (CGameObject* script = extra->FindObject(mScriptObjectId)) {
                script->names[2] = mName;
            }
        }
    }
    // 8.
    manager->ActivateQuest(*this);
    if (kind == 0 || kind == 1) {
        manager->startedStoryQuests.push_back(mName);
    }
    // 9.
    FlowObjectsChanged();
    // Has to come before the loop below, which switches on the effects gathered here.
    CollectEffectObjects();
    mission.StartTension(name);
    // 10.
    for (int32_t id : effectObjects) {
        mission.ActivateEffectObject(id);
    }
    return true;
}

// The start work is done only on the change from off to on. A repeated call with true leaves timer
// and counters alone, and switching off only clears the flag.
void CQuest::SetRunning(bool on) {
    if (on && !running) {
        timerRunning = 1;
        mMissionTimer = 0;
        FlowTrack("start", FlowServerIdText(*this), 0);
        itemCounters[0] = itemCounters[1] = itemCounters[2] = 0;
        collected = 0;
        // Remembers the value at the start, before the mission can change it.
        if (CQuestManager* manager = FlowManager()) {
            bestValueAtStart = manager->bestValue;
        }
        if (kind == 0) {
            FlowMission().ClearQuestDialog();
        }
    }
    running = on;
}

// --- Reset, restart, abandon ---

void CQuest::Reset() {
    // Takes the quest back to not started. mLoaded stays as it is: callers that need the level
    // loaded again clear it themselves before TryUnlock.
    mInProgress = false;
    mFailed = false;
    mFinished = false;
    // The opposite of what Start sets; ChooseSkip and RetryAfterFailure put it back to false after
    // the reset.
    mFailHandled = true;
    mUsedObjects.clear();
    for (auto& objective : mOwned) {
        objective->SetCount(0);
    }
    // Keeps collection and carried objects unless mFullCleanup is set, so a caller that wants the
    // list empty sets that flag before Reset.
    ClearSpawnedObjects();
    ReleaseScriptObject();
    if (CQuestManager* manager = FlowManager()) {
        manager->RemoveActiveQuest(*this);
    }
    running = false;
    // -1 switches the countdown off; 0 would make UpdateCountdown act.
    mCountdown = -1;
    FlowObjectsChanged();
    mFailureText = true;
    // Neither shown nor hidden: the next SetObjectsVisible is carried out whichever way it goes,
    // as it returns early only on an equal state.
    objectsVisible = -1;
    timerRunning = 0;
    mMissionTimer = 0;
    hudValue = 0;
}

// Loads the level and runs the quest without going through TryUnlock or Start, so their conditions
// cannot refuse it.
void CQuest::Restart() {
    mInProgress = false;
    mFailed = false;
    mFinished = false;
    CQuestManager* manager = FlowManager();
    if (manager != nullptr) {
        manager->RemoveActiveQuest(*this);
    }
    mUsedObjects.clear();
    ClearSpawnedObjects();
    ReleaseScriptObject();
    // ClearSpawnedObjects may have kept some ids; they are dropped here so that the list holds
    // only what the level load returns.
    objects.clear();
    mFlag1Objects.clear();
    mMissionObjects.clear();
    for (int32_t id : FlowMission().LoadQuestLevel(mLevelFile, name)) {
        AddObject(id);
    }
    SetRunning(true);
    // The order matters: the progress comes back first, because RemoveConditionObjects judges by
    // used objects and completed objectives which of the new objects must go.
    if (mRestorable && manager != nullptr) {
        manager->GetQuest(mName);
        manager->RestoreQuestProgress(mName);
        RemoveConditionObjects();
        mCountdown = mCountdownStart;
    }
    // The next Start must not set the restored counts to 0.
    mFreshStart = false;
    mLoaded = true;
}

// Takes the quest down and loads its level again. The two reload-only quests then wait to be
// taken; any other is started at once and moved forward to the landing objective.
void CQuest::Abandon() {
    mInProgress = false;
    CQuestManager* manager = FlowManager();
    if (manager != nullptr) {
        manager->RemoveActiveQuest(*this);
    }
    const bool reloadOnly = name == kReloadOnly[0] || name == kReloadOnly[1];
    if (reloadOnly) {
        running = false;
    }
    mUsedObjects.clear();
    ClearSpawnedObjects();
    ReleaseScriptObject();
    objects.clear();
    mFlag1Objects.clear();
    mMissionObjects.clear();
    for (int32_t id : FlowMission().LoadQuestLevel(mLevelFile, name)) {
        AddObject(id);
    }
    if (reloadOnly) {
        mLoaded = true;
        return;
    }
    // Cleared first so that SetRunning below sees a change from off to on and sets timer and
    // counters to zero.
    running = false;
    // Start does not touch `running`, hence the second call.
    Start();
    SetRunning(true);
    // Fast-forward to the landing on the car. A chain without that
    // objective restarts from its head: walking it whole would complete
    // every step, finish the quest and pay for giving it up.
    const FixedString stop(kFastForwardStop);
    // Stays -1 when the chain lacks the objective, and then the loop below makes no pass.
    int32_t before = -1;
    int32_t position = 0;
    for (const CQuestObjective* at = mFirst; at != nullptr; at = at->GetNext(), ++position) {
        if (at->name == stop) {
            before = position;
            break;
        }
    }
    // At most one pass for each objective before the stop. A pass may complete several: with A and
    // B as one step, then C, then the stop, `before` is 3, two passes do the work and the third
    // sees the stop and leaves.
    for (int32_t passed = 0; passed < before; ++passed) {
        int32_t stepSize = 1;
        CQuestObjective* current = GetCurrentObjective(stepSize);
        if (current == nullptr || current->name == stop) {
            break;
        }
        for (int32_t i = 0; i < stepSize && current != nullptr; ++i) {
            // Read before OnObjectiveChanged, so the walk does not depend on what that call does
            // to the current objective.
            CQuestObjective* next = current->GetNext();
            current->SetCount(current->targetCount);
            OnObjectiveChanged(current);
            current = next;
        }
    }
}

// --- Finish ---

void CQuest::Complete() {
    Finish();
}

// Blocks new missions and hands over empty mission lists until the server's reply brings new ones.
// Kind 0 reports at once; the others show their text first and report when it closes.
void CQuest::Finish() {
    if (CQuestManager* manager = FlowManager()) {
        manager->allowed = false;
        manager->StoreMissionLists({});
    }
    OnCompleted();
    if (kind == 0) {
        ReportFinish();
    } else {
        ShowFinishText();
    }
}

// Only the local side of the end: state, markers and objects. Items and experience wait for
// ApplyReward.
void CQuest::OnCompleted() {
    IMissionWorld& mission = FlowMission();
    CQuestManager* manager = FlowManager();
    mInProgress = false;
    mFailed = false;
    mFinished = true;
    mCountdown = mCountdownStart;
    if (manager != nullptr) {
        manager->hudRefresh[0] = manager->hudRefresh[1] = manager->hudRefresh[2] = true;
        ++manager->schedulerFinished;
    }
    mission.ClearTouchControl();
    mission.HideMissionWidgets();
    // Ids can outlive their objects, so each is checked before its type is asked for.
    for (int32_t id : objects) {
        if (FlowExists(id) && mission.ObjectType(id) == kStoppedType) {
            mission.StopObject(id);
        }
    }
    mission.LeaveMissionPose();
    mUsedObjects.clear();
    if (manager != nullptr) {
        // TryUnlock and Start both refuse while this is set.
        manager->finishWait = true;
        manager->CountQuestEnd();
    }
    // -1 means the quest has no marker; one with an id may already be gone from the world.
    if (mMarkerId != -1 && FlowExists(mMarkerId)) {
        mission.RemoveQuestMarker(mMarkerId);
    }
    mRestarting = false;
    if (manager != nullptr) {
        manager->firstPass = true;
    }
    mission.StopTension(name);
    for (int32_t id : objects) {
        if (FlowExists(id) && mission.IsEnemy(id)) {
            mission.RemoveEnemyMarker(id);
        }
    }
}

void CQuest::ShowFinishText() {
    const std::string text = FlowMissionText(*this, mFinishTextId);
    // Without a text there is no closing callback, so the report must be sent here or the mission
    // would stay unreported.
    if (mFinishTextId.IsEmpty() || text.empty()) {
        ReportFinish();
        return;
    }
    // The callback holds this copy and not `this`, which would dangle if the quest were deleted
    // while the text is on screen.
    const FixedString self = mName;
    FlowMission().ShowMissionTextThen(text, 1, FlowBriefingShowTime(), [self] {
        if (CQuest* quest = FlowQuestNamed(self)) {
            quest->ReportFinish();
        }
    });
}

// Without a manager or a mission request nothing is sent. The last argument tells the end apart: 1
// here, 0 in ReportFailed.
void CQuest::ReportFinish() {
    CQuestManager* manager = FlowManager();
    if (manager == nullptr || manager->MissionRequest() == nullptr) {
        return;
    }
    if (kind == 0) {
        FlowMission().ResetUploadCooldown();
    }
    manager->ReportMissionEnd(*this, FlowReportKey(kind), 1);
}

// The twin of ReportFinish for a lost mission, under the same key for its kind.
void CQuest::ReportFailed() {
    CQuestManager* manager = FlowManager();
    if (manager == nullptr || manager->MissionRequest() == nullptr) {
        return;
    }
    if (kind == 0) {
        FlowMission().ResetUploadCooldown();
    }
    manager->ReportMissionEnd(*this, FlowReportKey(kind), 0);
}

// --- The server's reply ---

void CQuest::ApplyReward() {
    // Pays out from mRewards, mRewardLists and mRewardXp. The order counts: the economy gets the
    // new experience before OnRewarded reads it, and the manager gets the new chapter only after
    // OnRewarded has worked with the old one.
    IMissionWorld& mission = FlowMission();
    CQuestManager* manager = FlowManager();
    // 1.
    if (kind == 2 || kind == 5) {
        mission.SaveGame();
    }
    // 2.
    if (name == kRatePromptMission) {
        ShowRateGamePrompt();
    }
    // 3. The items in key order.
    RewardList items;
    // The map sorts its keys as text, so "10" comes before "9". Keys that are not items, such as
    // "next_xp", turn into id 0 and are left out.
    for (const auto& [key, amount] : mRewards) {
        const int32_t id = FlowRewardItemId(key);
        if (id >= 1) {
            items.push_back({id, amount, {}});
        }
    }
    // 4.-5.
    MissionRewardContext context;
    context.missionType = kind;
    // Needs both the key in the reply and a daily count other than 0.
    context.dailyDrop = mRewards.count("dailyCount") != 0 && mission.DailyQuestCount() != 0;
    GrantRewards(GetRewardTally(), 0, items, 0, &context);
    // 6. Missing keys read as 0.
    const int32_t nextXp = FlowRewardValue(mRewards, "next_xp");
    const int32_t newChapter = FlowRewardValue(mRewards, "chapter");
    const int32_t rxp = FlowRewardValue(mRewards, "rxp");
    if (manager != nullptr) {
        // 7.
        auto finished = mRewardLists.find("finishSm");
        manager->finishedSideMissions =
            finished != mRewardLists.end() ? finished->second : std::vector<int32_t>{};
        // 8.
        const int32_t sideBefore = manager->sideFinished;
        manager->mainFinished = FlowRewardValue(mRewards, "mainMissionFinishedNum");
        manager->sideFinished = FlowRewardValue(mRewards, "sideMissionFinishedNum");
        manager->missionsFinished =
            FlowClampedSum(int64_t{manager->mainFinished} + manager->sideFinished +
                           FlowRewardValue(mRewards, "otherMissionFinishedNum"));
        // 9.
        mission.SetProgressMarker(nextXp);
        manager->progressChanged = rxp != 0 || manager->sideFinished > sideBefore;
        mission.AddProgress(rxp);
    }
    // 10. The reply's "xp" is the chapter's experience after the mission,
    // not a gain: it replaces the points (adding it counted them twice).
    if (CEconomy* economy = CEconomy::GetInstance()) {
        economy->SetXP(mRewardXp);
    }
    // 11.
    if (mRewards.count("disAbout") != 0 && mRewards.at("disAbout") == 1) {
        CQuestManager::missionsDisabled = true;
    }
    // 12.-13.
    mission.HideWaitingPopup();
    OnRewarded();
    // 14.-15.
    if (manager != nullptr) {
        // Last on purpose: the trophies and the banner in OnRewarded count from the chapter the
        // mission belonged to. A reply without the key sets 0.
        manager->chapter = newChapter;
        manager->StoreMissionLists(mRewardLists);
    }
}

// Keeps the reply and shows the coin change, but grants no items and leaves the economy's
// experience alone, unlike ApplyReward.
void CQuest::ApplyFailReply(const std::map<std::string, int32_t>& rewards,
                            const std::map<std::string, std::vector<int32_t>>& lists, int32_t xp) {
    mRewards = rewards;
    mRewardLists = lists;
    mRewardXp = xp;
    ++mFailReplies;
    IMissionWorld& mission = FlowMission();
    mission.HideWaitingPopup();
    mission.ShowCoinChange(FlowRewardValue(rewards, "rewardsp"), 8, 3000);
    if (CQuestManager* manager = FlowManager()) {
        manager->StoreMissionLists(lists);
    }
}

// --- The payout ---

void ReportMissionTrophies(IMissionWorld& mission, const MissionTrophyFacts& facts) {
    // Decides from the given facts alone, so equal facts lead to equal reports wherever they were
    // gathered.
    const int32_t c = facts.chapter;
    if (c >= 1) {
        // A running total over chapters of 1000 points each: chapter 3 with 400 points is 2400 /
        // 80 = 30. The product is made in 64 bits and the result clamped.
        mission.ReportTrophy(77, FlowClampedSum((int64_t{1000} * c + facts.experience - 1000) / 80),
                             0);
    }
    // Chapters 1 to 8 have the ids 65 to 72, reported from 90 percent on.
    if (c >= 1 && c <= 8 && facts.percent >= 90) {
        mission.ReportTrophy(64 + c, facts.percent, 1);
    }
    if (facts.kind == 0) {
        // Main missions: chapter 0 has an id of its own, chapters 1 to 8 take 42 to 49. A chapter
        // outside 0 to 8 reports nothing here.
        if (c == 0) {
            mission.ReportTrophy(56, 1, 1);
        } else if (c >= 1 && c <= 8) {
            mission.ReportTrophy(41 + c, 1, 1);
            mission.ReportTrophy(83, facts.minutes, 0);
        }
    }
    if (facts.random) {
        mission.ReportTrophy(78, 1, 1);
        const int32_t number = facts.number;
        // Numbers not named here report just the common trophy above.
        if (number == 3) {
            mission.ReportTrophy(82, 1, 1);
        } else if (number == 4 || (number >= 14 && number <= 16)) {
            mission.ReportTrophy(79, 1, 1);
        } else if (number == 9) {
            mission.ReportTrophy(80, 1, 1);
        }
    }
}

// Takes the experience as an argument because the economy does not hold the reply's value yet;
// chapter, minutes and kind are read as the payout would read them.
MissionTrophyFacts BookedMissionFacts(const CQuest& quest, int32_t experience) {
    MissionTrophyFacts facts;
    const CQuestManager* manager = FlowManager();
    facts.chapter = manager != nullptr ? manager->chapter : 0;
    facts.experience = experience;
    // The percentage the payout reads once the reply's experience is the
    // economy's.
    const CEconomy* economy = CEconomy::GetInstance();
    const int32_t limit = economy != nullptr ? economy->GetMaxXP() : 0;
    // 450 of 500 gives 90, just enough for the chapter trophy. Multiplying in 64 bits avoids
    // overflow, and a limit of 0 gives 0 instead of a division by zero.
    facts.percent = limit != 0 ? static_cast<int32_t>(int64_t{100} * experience / limit) : 0;
    facts.kind = quest.GetKind();
    // Begun minutes count in full: 59999 ms is 1 minute, 60000 ms is 2.
    facts.minutes = quest.MissionTimer() / 60000 + 1;
    facts.random = quest.IsRandom();
    facts.number = quest.kindNumber;
    return facts;
}

// Reads the percentage from the manager, so the economy must already hold the reply's experience;
// ApplyReward sees to that. MissionTrophiesPaid follows once the reports are made.
void ReportMissionAchievements(CQuest& quest, int32_t value) {
    CQuestManager* manager = FlowManager();
    if (manager == nullptr) {
        return;
    }
    MissionTrophyFacts facts;
    facts.chapter = manager->chapter;
    facts.experience = value;
    facts.percent = manager->GetProgressPercent();
    facts.kind = quest.GetKind();
    facts.minutes = quest.MissionTimer() / 60000 + 1;
    facts.random = quest.IsRandom();
    facts.number = quest.kindNumber;
    IMissionWorld& mission = FlowMission();
    ReportMissionTrophies(mission, facts);
    mission.MissionTrophiesPaid();
}

// The local end of a paid mission. Trophies come first, because they need the mission timer and
// the experience, and both are cleared further down.
void CQuest::OnRewarded() {
    IMissionWorld& mission = FlowMission();
    CQuestManager* manager = FlowManager();
    CEconomy* economy = CEconomy::GetInstance();
    // 1.
    ReportMissionAchievements(*this, economy != nullptr ? economy->GetXP() : 0);
    // 2.
    if (kind == 0 && manager != nullptr) {
        manager->currentMainQuest = FixedString("NoneQuest");
        manager->mainMissionDone = true;
        ClearSpawnedObjects();
        const int32_t c = manager->chapter;
        // The chapter is still the old one here, so finishing chapter 2 announces 3. Chapters
        // outside 0 to 7 pass 0.
        mission.ShowChapterBanner(c >= 0 && c <= 7 ? c + 1 : 0);
        if (economy != nullptr) {
            // Safe for the trophies only in this place, after they have read the experience.
            economy->ClearXP();
        }
    }
    // 3.
    FlowTrack("finish", FlowServerIdText(*this), 1);
    // 4.
    if (manager != nullptr && manager->restoreHealth) {
        mission.RestoreHeroHitPoints(manager->recoverPercent);
        mission.SaveSkills();
        manager->restoreHealth = false;
    }
    // 5.
    mission.SaveStartPoint();
    // 6.
    ResetFlags();
    ResetFlags2();
    if (manager != nullptr) {
        manager->hudRefresh[0] = manager->hudRefresh[1] = true;
    }
    // 7.
    ReleaseScriptObject();
    running = false;
    FlowObjectsChanged();
    objectsVisible = -1;
    timerRunning = 0;
    mMissionTimer = 0;
    hudValue = 0;
}

// --- Failure ---

void CQuest::Fail() {
    // Reports the loss and takes the mission down at once, but opens no screen: that is left to
    // UpdateCountdown, so the text and the failure effects have time to show.
    IMissionWorld& mission = FlowMission();
    CQuestManager* manager = FlowManager();
    // 1.
    ReportFailed();
    // 2.
    mInProgress = false;
    mFinished = false;
    mFailed = true;
    // Greater than 0 here means that UpdateCountdown still has to wait.
    mCountdown = kFailureCountdownMs;
    // 3.
    SetMarkersVisible(false);
    for (int32_t id : objects) {
        if (FlowExists(id) && mission.ObjectType(id) == kStoppedType) {
            mission.StopObject(id);
        }
    }
    // 4.
    mission.ResetHeroState();
    mission.ClearHeroFlag8();
    mission.ClearTouchControl();
    // 5.
    mUsedObjects.clear();
    ClearHudFlagsAll();
    if (manager != nullptr) {
        manager->hudRefresh[2] = true;
    }
    mission.LeaveMissionPose();
    // 6.
    if (mFailureText && mission.IsHeroAlive()) {
        const std::string text = FlowMissionText(*this, mFailureTextId);
        IQuestWorld* world = FlowWorld();
        if (!text.empty() && world != nullptr) {
            world->ShowMissionText(text, 2, FlowBriefingShowTime());
        }
    }
    // 7.
    if (kind == 2 || kind == 4) {
        RefreshObjects(false);
    }
    // 8.
    if (manager != nullptr) {
        // Only positive penalties count; the sums are clamped so that the counters cannot
        // overflow.
        if (likePenalty > 0) {
            manager->blueCount = FlowClampedSum(int64_t{manager->blueCount} + likePenalty);
        }
        if (dislikePenalty > 0) {
            manager->redCount = FlowClampedSum(int64_t{manager->redCount} + dislikePenalty);
        }
        // 9.
        manager->CountQuestEnd();
    }
    // 10.
    mission.PlaySound("ev_sfx_ui_mission_failed");
    mission.StopMusic();
    // 11.
    if (mMarkerId != -1 && FlowExists(mMarkerId)) {
        mission.RemoveQuestMarker(mMarkerId);
    }
    // 12.
    if (manager != nullptr) {
        manager->firstPass = true;
    }
    mission.SetSaturation(1.0f);
    mission.StartFailureEffects(3000);
    mission.RefreshMiniMap();
    // 13.
    FlowTrack("finish", FlowServerIdText(*this), 0);
    // 14.
    if (manager != nullptr) {
        // Bars further missions until UpdateFailureReturn, UpdateRandomFailure or the reward hook
        // sets it again.
        manager->allowed = false;
    }
    ReleaseScriptObject();
    running = false;
    FlowObjectsChanged();
    objectsVisible = -1;
    timerRunning = 0;
    mMissionTimer = 0;
    hudValue = 0;
    mission.HideMissionWidgets();
    ResetFlags();
    ResetFlags2();
    if (manager != nullptr) {
        manager->roundFlag = false;
        manager->pendingPlaceId = -1;
        manager->hudRefresh[0] = manager->hudRefresh[1] = true;
    }
    // 15.
    for (int32_t id : objects) {
        if (!FlowExists(id)) {
            continue;
        }
        if (mission.IsEnemy(id)) {
            mission.ClearMissionObjectFlag(id);
        }
        if (mission.IsQuestObject(id)) {
            mission.StopObject(id);
        }
    }
    mission.ClearHeroQuestTarget();
    // A second pass for the objects of every type, after the hero has let go of his target.
    // Existence is asked again, since the first pass has acted on the objects.
    for (int32_t id : objects) {
        if (FlowExists(id)) {
            mission.ClearMissionObjectFlag(id);
        }
    }
}

// --- Objects ---

void CQuest::CollectEffectObjects() {
    // Appends to effectObjects without emptying it; TryUnlock and ClearSpawnedObjects are what
    // clear the list beforehand.
    IQuestWorld* world = FlowWorld();
    if (world == nullptr) {
        return;
    }
    for (int32_t id : objects) {
        if ((world->ObjectTraits(id) & IQuestWorld::kObjectNamedEffect) != 0) {
            effectObjects.push_back(id);
        }
    }
}

// Leaves the list itself alone, so the caller decides when the ids are dropped.
void CQuest::HideObjectEffects() {
    IMissionWorld& mission = FlowMission();
    for (int32_t id : effectObjects) {
        if (FlowExists(id)) {
            mission.HideObjectEffect(id);
        }
    }
}

// mFullCleanup overrules the types: then nothing is kept. An object that is gone is not kept
// either, so its id leaves the list.
bool CQuest::KeepsObjectAtClear(int32_t id) const {
    if (mFullCleanup || !FlowExists(id)) {
        return false;
    }
    IMissionWorld& mission = FlowMission();
    const int32_t type = mission.ObjectType(id);
    return mission.IsCollectionObject(id) || type == kCarriedTypes[0] || type == kCarriedTypes[1];
}

// True when ClearSpawnedObjects would find nothing to remove. An empty object list counts as true
// as well, as long as no effects are left.
bool CQuest::HoldsOnlyKeptObjects() const {
    return effectObjects.empty() &&
           std::all_of(objects.begin(), objects.end(),
                       [this](int32_t id) { return KeepsObjectAtClear(id); });
}

// Ids to keep are gathered in a second list that replaces `objects` after the loop, so the list is
// not changed while it is walked.
void CQuest::ClearSpawnedObjects() {
    IMissionWorld& mission = FlowMission();
    std::vector<int32_t> kept;
    kept.reserve(objects.size());
    for (int32_t id : objects) {
        const bool exists = FlowExists(id);
        if (KeepsObjectAtClear(id)) {
            kept.push_back(id);
            continue;
        }
        if (exists) {
            if (mission.IsEnemy(id)) {
                // Marker and movement are dealt with while the object still exists; after
                // DestroyObject the id would lead nowhere.
                mission.RemoveEnemyMarker(id);
            }
            mission.StopObject(id);
            mission.DestroyObject(id);
        } else {
            // An id without an object in the world is handed to the cutscene side instead.
            mission.RemoveCutsceneObject(id);
        }
    }
    objects = std::move(kept);
    effectObjects.clear();
    mission.ClearHeroQuestTarget();
}

void CQuest::DestroyCarriedObjects() {
    IMissionWorld& mission = FlowMission();
    std::vector<int32_t> kept;
    kept.reserve(objects.size());
    for (int32_t id : objects) {
        // An object that is gone reads as type 0, so its id stays in the list.
        const int32_t type = FlowExists(id) ? mission.ObjectType(id) : 0;
        if (type != kCarriedTypes[0] && type != kCarriedTypes[1]) {
            kept.push_back(id);
            continue;
        }
        mission.StopObject(id);
        mission.DestroyObject(id);
    }
    objects = std::move(kept);
}

void CQuest::RemoveConditionObjects() {
    IMissionWorld& mission = FlowMission();
    // Works on a copy, so that the walk stays valid should destroying or retiring an object change
    // the quest's own list.
    const std::vector<int32_t> spawned = objects;
    for (int32_t id : spawned) {
        if (!FlowExists(id)) {
            continue;
        }
        // An object already used goes whatever its condition says. Any other goes only when its
        // condition names an objective of this quest that is complete.
        if (std::count(mUsedObjects.begin(), mUsedObjects.end(), id) != 0) {
            mission.DestroyObject(id);
            continue;
        }
        const FixedString condition(mission.ObjectConditionName(id));
        if (!IsValidConditionName(condition)) {
            continue;
        }
        auto found = mByName.find(condition);
        if (found != mByName.end() && found->second != nullptr && found->second->IsComplete()) {
            mission.RetireConditionObject(id);
        }
    }
}

// Acts only on a change. The -1 left by a reset matches neither state, so the first call after it
// gets through.
void CQuest::SetObjectsVisible(bool shown) {
    const int32_t state = shown ? 1 : 0;
    if (objectsVisible == state) {
        return;
    }
    objectsVisible = state;
    IMissionWorld& mission = FlowMission();
    if (CExtraObjectManager* extra = CExtraObjectManager::GetInstance()) {
        if (shown) {
            extra->AddModeBits(mScriptObjectId, 1);
        } else {
            extra->ClearModeBits(mScriptObjectId, 1);
        }
    }
    if (shown) {
        // Objects may have vanished while the quest was hidden; their ids are dropped before the
        // effects are switched on.
        effectObjects.erase(std::remove_if(effectObjects.begin(), effectObjects.end(),
                                           [](int32_t id) { return !FlowExists(id); }),
                            effectObjects.end());
        for (int32_t id : effectObjects) {
            mission.ActivateEffectObject(id);
        }
    } else {
        // Hiding needs the ids, so the list is emptied only afterwards. The effects then stay off
        // until CollectEffectObjects fills it again.
        HideObjectEffects();
        effectObjects.clear();
        CQuestManager* manager = FlowManager();
        // While some quest is running, kinds 1 and 4 are not just hidden but unloaded. mLoaded is
        // cleared so that TryUnlock can load the level when the quest is offered again.
        if (manager != nullptr && manager->IsAnyQuestRunning() && (kind == 4 || kind == 1)) {
            ClearSpawnedObjects();
            mInProgress = false;
            mFinished = false;
            mLoaded = false;
            ReleaseScriptObject();
            manager->RemoveActiveQuest(*this);
        }
    }
    if (kind == 1) {
        if (shown) {
            mission.StartTension(name);
        } else {
            mission.StopTension(name);
        }
    }
}

// Like SetObjectsVisible, does its work only when the state changes.
void CQuest::SetMarkersVisible(bool shown) {
    const int32_t state = shown ? 1 : 0;
    if (mMarkersVisible == state) {
        return;
    }
    mMarkersVisible = state;
    IQuestWorld* world = FlowWorld();
    if (shown) {
        mFlag1Objects.erase(std::remove_if(mFlag1Objects.begin(), mFlag1Objects.end(),
                                           [](int32_t id) { return !FlowExists(id); }),
                            mFlag1Objects.end());
        if (world != nullptr) {
            for (int32_t id : mFlag1Objects) {
                world->FlagMissionObject(id);
            }
        }
        return;
    }
    mFlag1Objects.clear();
    IMissionWorld& mission = FlowMission();
    for (int32_t id : objects) {
        // Goes by the flag in the world and not by mFlag1Objects, so objects flagged in other ways
        // are covered too.
        if (FlowHasMissionFlag(id)) {
            mission.GiveGuide(id);
            mission.ClearMissionObjectFlag(id);
        }
    }
}

void CQuest::RefreshObjects(bool shown) {
    if (shown) {
        SetObjectsVisible(true);
        if (mMarkersVisible != 1) {
            SetMarkersVisible(true);
        }
        return;
    }
    // Hiding is refused in three cases: the quest is in progress and running, it is finished, or
    // it has failed while still running.
    if ((mInProgress && running) || (mFinished && !mInProgress) ||
        (mFailed && running && !mInProgress)) {
        return;
    }
    // Started but never set running: goes back to loaded and waiting. Objective counts are kept,
    // unlike in Reset.
    if (mInProgress && !running) {
        mInProgress = false;
        mFinished = false;
        mLoaded = true;
        ReleaseScriptObject();
        if (CQuestManager* manager = FlowManager()) {
            manager->RemoveActiveQuest(*this);
        }
        running = false;
        FlowObjectsChanged();
        mFailureText = true;
        objectsVisible = -1;
        timerRunning = 0;
        mMissionTimer = 0;
        hudValue = 0;
    }
    SetObjectsVisible(false);
    SetMarkersVisible(false);
}

// Can be called repeatedly. The id becomes 0, which like -1 means none, so the manager's counts go
// down once for each script object; only mFailureText is set every time.
void CQuest::ReleaseScriptObject() {
    if (mScriptObjectId != -1 && mScriptObjectId != 0) {
        if (CExtraObjectManager* extra = CExtraObjectManager::GetInstance()) {
            extra->ReleaseObject(mScriptObjectId);
        }
        CQuestManager* manager = FlowManager();
        if (manager != nullptr && IsRandom()) {
            // Once per offer: the quest's end lowers the count too.
            if (manager->HasRandomQuests()) {
                manager->RandomQuests().ReleaseOffer(name);
            }
        } else if (manager != nullptr && manager->activeCount > 0 && (kind == 2 || kind == 4)) {
            --manager->activeCount;
        }
    }
    mScriptObjectId = 0;
    mFailureText = true;
}

// --- The failure screen and the return sequences ---

void CQuest::UpdateCountdown(int32_t dt) {
    // A negative dt counts as 0 and the result stops at 0: with 10 ms left and a dt of 16, the
    // screen may open in this very call.
    if (mCountdown > 0) {
        mCountdown = std::max(0, mCountdown - std::max(0, dt));
    }
    if (mCountdown != 0) {
        return;
    }
    // Random quests have no failure screen; UpdateRandomFailure brings the hero back instead.
    if (IsRandom()) {
        mCountdown = -1;
        return;
    }
    // Leaves the countdown at 0, so the question is asked again on each update until the HUD is
    // idle.
    if (!mFailed || !FlowMission().IsHudActiveAndIdle()) {
        return;
    }
    // Switched off before the screen opens, or the next update would open a second one.
    mCountdown = -1;
    const FixedString self = mName;
    // Wraps one of the Choose methods so that the quest is looked up by name at the moment of the
    // choice; if it is gone, the choice does nothing.
    auto with = [self](void (CQuest::*choice)()) {
        return [self, choice] {
            if (CQuest* quest = FlowQuestNamed(self)) {
                (quest->*choice)();
            }
        };
    };
    FlowMission().ShowMissionFailedScreen(*this, with(&CQuest::ChooseRetry),
                                          with(&CQuest::ChooseSkip), with(&CQuest::ChooseGiveUp));
    FlowMission().RestoreSaturation();
}

// Only notes the choice. The reload waits for UpdateFailureReturn, which does it once the fade-out
// is over.
void CQuest::ChooseRetry() {
    mRetry = true;
    mReturnSequence = true;
    AbortToCity();
}

void CQuest::ChooseSkip() {
    IMissionWorld& mission = FlowMission();
    mRestarting = true;
    Start();
    // Makes Reset clear every object, kept types included; with ids left in the list TryUnlock
    // would return early and the level would not be loaded again.
    mFullCleanup = true;
    if (mInProgress || mFinished || mFailed) {
        Reset();
        // Reset sets mFailHandled and leaves mLoaded; both have to be false for a new attempt.
        mInProgress = mFailed = mFinished = mLoaded = mFailHandled = false;
    }
    TryUnlock();
    mLoaded = true;
    mFullCleanup = false;
    // Skipping is paid: the remaining steps complete and the quest finishes.
    while (!mFinished) {
        int32_t stepSize = 1;
        CQuestObjective* current = GetCurrentObjective(stepSize);
        // No step left: without this exit a chain that does not finish the quest would loop for
        // ever.
        if (current == nullptr) {
            break;
        }
        mission.PrepareSkippedStep(*this);
        for (int32_t i = 0; i < stepSize && current != nullptr; ++i) {
            CQuestObjective* next = current->GetNext();
            current->SetCount(current->targetCount);
            OnObjectiveChanged(current);
            current = next;
        }
        mission.ShowSkipElement();
    }
    mission.RestoreSaturation();
    // mFullCleanup is off again by now, so collection and carried objects are kept.
    ClearSpawnedObjects();
}

void CQuest::ChooseGiveUp() {
    FlowTrack("abort", FlowServerIdText(*this), 0);
    mReturnSequence = true;
    FlowRestoreDeadHero();
    // Must be set before AbortToCity, which reads it to decide on the traffic and police requests.
    mGiveUp = true;
    AbortToCity();
}

void CQuest::UpdateFailureReturn(int32_t dt) {
    // Runs over several updates: fade out, clean up after 999 ms, finish after 2000 ms. The first
    // two steps return, so even with a dt of 2500 the three take three calls.
    mSequenceTimer = FlowClampedSum(int64_t{mSequenceTimer} + std::max(0, dt));
    IMissionWorld& mission = FlowMission();
    if (!sFlowSteps.storyFadeOut) {
        mission.FadeHud(false, 1000);
        sFlowSteps.storyFadeOut = true;
        return;
    }
    if (mSequenceTimer > 999 && !sFlowSteps.storyCleanup) {
        ReleaseScriptObject();
        ClearSpawnedObjects();
        sFlowSteps.storyCleanup = true;
        return;
    }
    if (mSequenceTimer <= 2000) {
        return;
    }
    mission.FadeHud(true, 2000);
    if (CQuestManager* manager = FlowManager()) {
        // Fail cleared this. It has to be back before TryUnlock and Start below, since both refuse
        // without it.
        manager->allowed = true;
    }
    sFlowSteps.storyFadeOut = false;
    sFlowSteps.storyCleanup = false;
    mReturnSequence = false;
    if (mGiveUp) {
        mGiveUp = false;
        mRestarting = true;
        // The clean-up above took the quest's objects out of the world, its
        // giver among them: the unlock loads its level file again, or the
        // mission given up could never be taken again in this level.
        mLoaded = false;
        mFullCleanup = true;
        if (mInProgress || mFinished || mFailed) {
            Reset();
        }
        TryUnlock();
        mLoaded = true;
        mFullCleanup = false;
        FlowRestoreDeadHero();
        mission.MoveHeroToNearestRespawnPoint();
        mRestarting = true;
    } else if (mRetry) {
        RetryAfterFailure();
        mRetry = false;
        mRestarting = true;
        FlowRestoreDeadHero();
    }
    mSequenceTimer = 0;
}

void CQuest::RetryAfterFailure() {
    // These quests go back to their restored progress where they have any; the others are reset
    // and begin again from the first objective.
    if (kind == 0 || name == kRestartOnRetry) {
        Restart();
        return;
    }
    mRestarting = true;
    mFullCleanup = true;
    if (mInProgress || mFinished || mFailed) {
        Reset();
        mInProgress = mFailed = mFinished = mLoaded = mFailHandled = false;
    }
    TryUnlock();
    mLoaded = true;
    mFullCleanup = false;
    // Clears mLoaded itself when the quest has no objects, which is why the flag is set again
    // after the call.
    Start();
    mLoaded = true;
    mRestarting = false;
    // Comes after the level has been loaded again and the quest started.
    FlowMission().MoveHeroToMarker(mMarkerId);
    FlowMission().ResetHeroState();
}

// Returns true only in the call that ends the sequence. False means either still waiting or not
// needed, and mFailureHandled tells the two apart.
bool CQuest::UpdateRandomFailure(int32_t dt) {
    IMissionWorld& mission = FlowMission();
    CQuestManager* manager = FlowManager();
    // Only these numbers, a protected quest or a dead hero need the fade and the move; otherwise
    // missions are allowed again at once.
    const bool runs = kindNumber == 1 || kindNumber == 7 || kindNumber == 14 || kindNumber == 15 ||
                      protectedQuest || !mission.IsHeroAlive();
    if (!runs) {
        mFailureHandled = true;
        if (manager != nullptr) {
            manager->allowed = true;
        }
        return false;
    }
    mSequenceTimer = FlowClampedSum(int64_t{mSequenceTimer} + std::max(0, dt));
    // The first two seconds pass without a step. The later steps do not return between them, so a
    // single dt of 5000 runs them all in one call.
    if (mSequenceTimer < 2000) {
        return false;
    }
    if (!sFlowSteps.randomFadeOut) {
        mission.FadeHud(false, 1000);
        sFlowSteps.randomFadeOut = true;
    }
    if (mSequenceTimer > 2999 && !sFlowSteps.randomCleanup) {
        ClearSpawnedObjects();
        ReleaseScriptObject();
        sFlowSteps.randomCleanup = true;
    }
    if (mSequenceTimer <= 4000) {
        return false;
    }
    mission.MoveHeroToNearestRespawnPoint();
    mission.ResetHeroState();
    mission.FadeHud(true, 3000);
    if (manager != nullptr) {
        manager->allowed = true;
        manager->heroDied = false;
    }
    mSequenceTimer = 0;
    sFlowSteps.randomFadeOut = false;
    sFlowSteps.randomCleanup = false;
    mission.HideMissionWidgets();
    // Left to the end because `runs` is worked out anew in each call: a hero revived earlier could
    // cut the sequence short halfway.
    FlowRestoreDeadHero();
    AbortToCity();
    mFailureHandled = true;
    return true;
}

// Clears what a mission leaves on hero, camera, HUD and screen. The quest's progress flags and its
// object list are left to the callers.
void CQuest::AbortToCity() {
    IMissionWorld& mission = FlowMission();
    mission.RestoreSaturation();
    ReleaseScriptObject();
    ResetFlags();
    ResetFlags2();
    ClearHudFlagsAll();
    CQuestManager* manager = FlowManager();
    if (manager != nullptr) {
        manager->hudRefresh[0] = manager->hudRefresh[1] = manager->hudRefresh[2] = true;
    }
    mission.ClearHeroQuestLock();
    mission.ResetCamera();
    mission.ResetMissionWidgets();
    mission.ResetScreenCompose();
    if (manager != nullptr) {
        manager->roundFlag = false;
        manager->pendingPlaceId = -1;
    }
    // Not sent for a retry, where the mission starts again; mGiveUp must already be set to get
    // here for a story mission.
    if (IsRandom() || mGiveUp) {
        mission.TrafficRequest(0, 1);
        mission.TrafficRequest(1, 0);
        mission.PoliceRequest(-1, 1);
    }
}

// --- Screen effect and the rate prompt ---

void HsvToRgb(float hueDegrees, float saturation, float value, float rgb[3]) {
    // Negative hues count as 0 and 360 wraps to 0. Hue 120 at full saturation and value gives h =
    // 2, f = 0 and so row 2: 0, 1, 0, pure green.
    const float h = std::fmod(std::max(0.0f, hueDegrees), 360.0f) / 60.0f;
    // The remainder keeps the row within 0 to 5 even if the division should round up to 6.
    const int sector = static_cast<int>(h) % 6;
    const float f = h - std::floor(h);
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    const float table[6][3] = {{value, t, p}, {q, value, p}, {p, value, t},
                               {p, q, value}, {t, p, value}, {value, p, q}};
    for (int i = 0; i < 3; ++i) {
        rgb[i] = table[sector][i];
    }
}

void PlayMissionFinishEffect() {
    // The settings hold hue, saturation and value under the keys "R", "G" and "A". Only the low
    // byte counts: 300 is read as 44.
    auto channel = [](const char* key) {
        return RequiredSettingInt("QuestConfig", "MissionFinishEffectColor", key) & 0xFF;
    };
    // 255 becomes 360 degrees, which HsvToRgb wraps to the same colour as 0.
    const float hue = static_cast<float>(channel("R")) * 360.0f / 255.0f;
    const float saturation = static_cast<float>(channel("G")) / 255.0f;
    const float value = static_cast<float>(channel("A")) / 255.0f;
    float rgb[3];
    HsvToRgb(hue, saturation, value, rgb);
    FlowMission().ShowFinishEffect(rgb[0], rgb[1], rgb[2], 1.0f);
}

void ShowRateGamePrompt() {
    IMissionWorld& mission = FlowMission();
    if (mission.IsGameRated()) {
        return;
    }
    // The platform's own rating request comes first and counts as rated when it is accepted; the
    // game's box is only the second choice.
    if (mission.RequestAppReview()) {
        mission.SetGameRated();
        return;
    }
    IQuestWorld* world = FlowWorld();
    auto text = [world](const char* id) {
        const char* found = world != nullptr ? world->LocalisedText("UI", id) : nullptr;
        // A missing text shows its id, so the box does not end up with blank buttons.
        return std::string(found != nullptr ? found : id);
    };
    // The box's answer is not kept: it is offered again at the next payout.
    mission.ShowConfirmBox(text("UI_RateGame"),
                           {text("UI_Button_YES"), text("UI_Button_NO"), text("UI_Button_LATER")});
}

// --- The manager's part ---

IMissionWorld& CQuestManager::MissionWorld() {
    // Lets callers use the result without a test even before a mission world is set.
    static IMissionWorld none;
    return mMissionWorld != nullptr ? *mMissionWorld : none;
}

void CQuestManager::CountQuestEnd() {
    // Read without a default: a missing number wraps at once.
    const int32_t wrap =
        RequiredSettingInt("RandomQuestConfig", "RamdonQuest", "RepeatSendMailQuestNumber");
    // Stops at INT32_MAX instead of overflowing when the setting is huge. With a setting of 5 the
    // counter goes 1, 2, 3, 4, 0.
    mailCounter = mailCounter < INT32_MAX ? mailCounter + 1 : mailCounter;
    if (mailCounter >= wrap) {
        mailCounter = 0;
    }
}

// The hooks look the manager up at each call and do not capture `this`, so they stay valid when
// the manager is replaced or gone.
void CQuestManager::InstallRewardHooks(SRewardHooks& hooks) {
    hooks.setRewardSeen = [] {
        if (CQuestManager* manager = CQuestManager::GetInstance()) {
            // Gives back what Finish took: once the reward has been seen, missions can unlock
            // again.
            manager->allowed = true;
        }
    };
    hooks.isHudHidden = [] {
        CQuestManager* manager = CQuestManager::GetInstance();
        return manager != nullptr && manager->IsHudHidden();
    };
    hooks.chapter = [] {
        CQuestManager* manager = CQuestManager::GetInstance();
        return manager != nullptr ? manager->chapter : 0;
    };
    hooks.takePendingValue = [] {
        CQuestManager* manager = CQuestManager::GetInstance();
        if (manager == nullptr) {
            return 0;
        }
        // Read and cleared together, so the value is handed out once; a second call gets 0.
        const int32_t value = manager->pendingValue;
        manager->pendingValue = 0;
        return value;
    };
}
