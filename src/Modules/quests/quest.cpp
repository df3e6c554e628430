/*
 * Runs a mission from its definition record to its payout: the record becomes a set of linked
 * objectives, and counting on one of them moves the quest along. An objective that advances
 * reports to its quest, which shows progress, announces the objectives of the current step, or
 * completes once no step is left. The per-frame update carries out what other code only requests
 * through flags and delays, such as commands, failures, resets and the server's reward. Save and
 * load follow the same objective chain, so a quest has to be set up before its counters can be
 * loaded.
 */
#include "quest.h"

#include <algorithm>
#include <cmath>

#include "mem_stream.h"
#include "quest_manager.h"
#include "settings_manager.h"
#include "text_format.h"

namespace {

constexpr const char* kQuestConfig = "QuestConfig";
constexpr const char* kQuestArg = "QuestArg";

// Null when no manager exists or it has no world, so callers test the result before asking
// anything of it.
IQuestWorld* World() {
    CQuestManager* manager = CQuestManager::GetInstance();
    return manager != nullptr ? manager->World() : nullptr;
}

// Tells the manager which of its combined values are out of date: `words` for the two flag words,
// `hud` for the HUD flags. Without a manager it does nothing, so a quest can be built and changed
// on its own.
void MarkManagerFlags(bool words, bool hud) {
    if (CQuestManager* manager = CQuestManager::GetInstance()) {
        manager->MarkFlagWordsDirty(words, hud);
    }
}

// Adds in 64 bits and then clamps, because a signed 32-bit overflow is undefined. INT32_MAX plus 1
// stays INT32_MAX, so a full counter does not wrap to a negative value and make a complete
// objective incomplete again.
int32_t ClampedAdd(int32_t a, int32_t b) {
    const int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Reads `n` bytes' worth of the record only when they are there: a short
// record stops the load where it ends.
bool Has(const MemStream& in, uint64_t n) {
    return !in.Failed() && in.Remaining() >= n;
}

// The value starts at 0, so a read that delivers nothing gives 0. Callers check the remaining
// length first.
uint8_t ReadU8(MemStream& in) {
    uint8_t value = 0;
    in.ReadBytes(&value, 1);
    return value;
}

}  // namespace

bool IsValidConditionName(FixedString name) {
    static const FixedString none("NoneCondition");
    return !name.IsEmpty() && name != none;
}

// --- CQuestObjective ---

CQuestObjective::CQuestObjective(const CLevelQuestEntry& record, int32_t position, CQuest* listener)
    : name(record.objectiveName),
      textId(record.textId),
      thirdName(record.thirdName),
      flag(record.flag),
      targetCount(record.targetCount),
      stepGroup(record.stepGroup),
      targetObjectId(record.targetObjectId),
      countedObjectId(record.countedObjectId),
      further{record.furtherValues[0], record.furtherValues[1], record.furtherValues[2]},
      index(position),
      mListener(listener) {}

// The counter changes before the quest is told, since the quest reads it at once for the progress
// text and to find the current step. The quest is told whatever `n` is, and the call may complete
// the whole quest before it returns.
void CQuestObjective::AddProgress(int32_t n) {
    mState->counter = ClampedAdd(mState->counter, n);
    if (mListener != nullptr) {
        mListener->OnObjectiveChanged(this);
    }
}

void CQuestObjective::AddProgressIfTarget(int32_t objectId, int32_t n) {
    if (objectId == countedObjectId) {
        AddProgress(n);
    }
}

// --- CQuest ---

CQuest::CQuest() {
    kind = -1;
    talkDistance = static_cast<float>(RequiredSettingInt(kQuestConfig, kQuestArg, "TalkDis"));
    chaseMinDistance =
        static_cast<float>(RequiredSettingInt(kQuestConfig, kQuestArg, "LennoxHaleChaseMinDis"));
    chaseMaxDistance =
        static_cast<float>(RequiredSettingInt(kQuestConfig, kQuestArg, "LennoxHaleChaseMaxDis"));
    mEffectDistance = RequiredSettingInt(kQuestConfig, kQuestArg, "ShowMission3DEffectDis");
    MarkManagerFlags(true, true);
}

CQuest::~CQuest() = default;

// The map and the chain hold plain pointers into `mOwned`, so all three must be emptied together.
// An objective pointer kept from before is dangling afterwards.
void CQuest::clearObjectives() {
    mByName.clear();
    mFirst = nullptr;
    mOwned.clear();
}

// Can be called again with another record: objectives, names and level file are replaced. The
// progress flags, timers and used objects are not touched here.
void CQuest::Setup(const CLevelQuestRecord& record) {
    mName = FixedString(record.name);
    name = record.name;
    mTextSection = FixedString(record.textSection);
    for (size_t i = 0; i < 3; ++i) {
        mTexts[i] = FixedString(record.texts[i]);
    }
    mFailureTextId = FixedString(record.failureTextId);
    mFinishTextId = FixedString(record.finishTextId);
    // These counts are the record's full sizes, while the lists filled below stop at five names.
    // With seven prerequisites the count is 7 and the list holds 5, so the count is no bound for
    // indexing the list.
    mPrerequisiteCount = static_cast<int32_t>(record.prerequisites.size());
    mSecondCount = static_cast<int32_t>(record.secondNames.size());
    mCountdownStart = record.countdownStart;
    mDespawnDistance = record.despawnDistance;
    mSpareValue = record.spareValue;
    // The record holds whole percents: 25 becomes 0.25.
    mPercentage = static_cast<float>(record.percentage) * 0.01f;
    kind = record.kind;
    mLinking = record.objectiveLinking;
    mRestorable = record.restorable;
    mSecondSpareFlag = record.spareFlag;
    mGraphNames = record.graphNames;

    clearObjectives();
    const size_t count = record.objectives.size();
    mOwned.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        mOwned.push_back(
            std::make_unique<CQuestObjective>(record.objectives[i], static_cast<int32_t>(i), this));
    }
    // Linking of 0, 1 or a negative value makes one chain in record order. Only values from 2 up
    // reach the modulo in the other branch, so its divisor is never zero.
    if (mLinking <= 1) {
        for (size_t i = 0; i < count; ++i) {
            CQuestObjective* objective = mOwned[i].get();
            if (i + 1 < count) {
                objective->SetNext(mOwned[i + 1].get());
            }
            // A later objective of the same name takes over the map entry, yet both stay in the
            // chain and both must be completed.
            mByName[objective->name] = objective;
        }
        // The objective filed under a name counts in the catalogue's entry
        // of that name; one that a later namesake replaced keeps its own.
        for (const auto& [objectiveName, objective] : mByName) {
            // The objective keeps a pointer to this entry, so the entry must not be erased while
            // the objective lives. Binding also overwrites the entry's counter with that of the
            // newly made objective.
            QuestObjective& state = objectives[objectiveName.c_str()];
            state.targetCount = objective->targetCount;
            objective->BindState(state);
        }
        mFirst = count > 0 ? mOwned[0].get() : nullptr;
    } else if (count % static_cast<size_t>(mLinking) != 0) {
        for (size_t i = 0; i + 1 < count; ++i) {
            mOwned[i]->SetNext(mOwned[i + 1].get());
        }
    }

    mPrerequisites.clear();
    mSecondNames.clear();
    for (const std::string& text : record.prerequisites) {
        if (mPrerequisites.size() == kMaxNames) {
            break;
        }
        mPrerequisites.emplace_back(text);
    }
    for (const std::string& text : record.secondNames) {
        if (mSecondNames.size() == kMaxNames) {
            break;
        }
        mSecondNames.emplace_back(text);
    }

    // Emptied first, so that a second setup without a settings manager does not keep the earlier
    // quest's file.
    mLevelFile.clear();
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetString("FileList", FixedString128(name.c_str()), mLevelFile,
                            FixedString128("QuestLevelFiles"));
    }
    if (CQuestManager* manager = CQuestManager::GetInstance()) {
        manager->RegisterServerId(mName);
    }
}

// Asking for an unknown name files it with a null pointer, so code that walks or searches
// `mByName` must expect null entries.
CQuestObjective* CQuest::GetObjective(FixedString objective) {
    auto [entry, added] = mByName.try_emplace(objective, nullptr);
    (void)added;
    return entry->second;
}

// The step is the first incomplete objective plus the links directly behind it that share its
// group. With groups -1, 2, 2, 5 and the first complete, it returns the second objective and a
// size of 2. Links behind it count even when already complete, so the size is not the number of
// objectives still open. Group -1 means no group and gives a size of 1.
CQuestObjective* CQuest::GetCurrentObjective(int32_t& stepSize) const {
    stepSize = 1;
    for (CQuestObjective* at = mFirst; at != nullptr; at = at->GetNext()) {
        if (at->IsComplete()) {
            continue;
        }
        if (at->stepGroup != -1) {
            for (CQuestObjective* next = at->GetNext();
                 next != nullptr && next->stepGroup == at->stepGroup; next = next->GetNext()) {
                ++stepSize;
            }
        }
        return at;
    }
    return nullptr;
}

// An objective is active when everything before it in the chain is complete and everything after
// it is not. In a chain A, B, C, B is active only with A complete and C incomplete.
bool CQuest::IsObjectiveActive(FixedString objectiveName) {
    if (!mInProgress) {
        return false;
    }
    // Uses `find` rather than GetObjective, so that a mere question does not add an entry.
    auto found = mByName.find(objectiveName);
    if (found == mByName.end() || found->second == nullptr || found->second->IsComplete()) {
        return false;
    }
    const CQuestObjective* wanted = found->second;
    int32_t position = 0;
    int32_t wantedPosition = 0;
    for (const CQuestObjective* at = mFirst; at != nullptr; at = at->GetNext(), ++position) {
        if (at == wanted) {
            wantedPosition = position;
        }
    }
    position = 0;
    for (const CQuestObjective* at = mFirst; at != nullptr; at = at->GetNext(), ++position) {
        // A grouped objective ignores the other objectives of its own group.
        if (wanted->stepGroup != -1 && at->stepGroup == wanted->stepGroup) {
            continue;
        }
        if (position < wantedPosition ? !at->IsComplete() : at->IsComplete()) {
            return false;
        }
    }
    return true;
}

void CQuest::OnObjectiveStarted(CQuestObjective* objective) {
    IQuestWorld* world = World();
    if (world == nullptr || objective == nullptr) {
        return;
    }
    if (objective->targetObjectId != -1 &&
        (world->ObjectTraits(objective->targetObjectId) & IQuestWorld::kObjectExists) != 0) {
        world->FlagMissionObject(objective->targetObjectId);
    }
}

// Runs after every count. The progress text is skipped for the last link of the chain, which has
// no next objective.
void CQuest::OnObjectiveChanged(CQuestObjective* objective) {
    IQuestWorld* world = World();
    if (objective != nullptr && !objective->textId.IsEmpty() && objective->GetNext() != nullptr &&
        world != nullptr) {
        const char* format = world->LocalisedText(mTextSection.c_str(), objective->textId.c_str());
        if (format != nullptr) {
            char text[1024];
            // The two numbers are the count so far and the target, for example 2 and 5, in that
            // order.
            FormatLocalisedText(text, sizeof text, format, "dd", objective->GetCount(),
                                objective->targetCount);
            const int32_t showTime =
                RequiredSettingInt(kQuestConfig, kQuestArg, "BriefingShowTime");
            world->ShowMissionText(text, 3, showTime);
        }
    }
    int32_t stepSize = 1;
    if (CQuestObjective* current = GetCurrentObjective(stepSize)) {
        CQuestObjective* at = current;
        for (int32_t i = 0; i < stepSize && at != nullptr; ++i, at = at->GetNext()) {
            // An objective in the step that has no progress yet is announced again at each change,
            // not just once, so OnObjectiveStarted must bear being repeated. A target of 0 is
            // already met and is not announced.
            if (at->GetCount() == 0 && at->targetCount > 0) {
                OnObjectiveStarted(at);
            }
        }
    } else if (!IsFinished()) {
        // A step counted after the end (a late graph's count) finishes and
        // pays nothing a second time.
        Complete();
    }
    if (world != nullptr) {
        world->MissionObjectsChanged();
    }
}

// The id is recorded even when the object does not exist or there is no world, but sorting into
// the other lists uses the traits it has at this moment. Traits 13 (exists, mission, giver) put it
// in the mission list and make it the marker. The last giver added becomes the marker, and an id
// added twice is listed twice.
void CQuest::AddObject(int32_t objectId) {
    objects.push_back(objectId);
    IQuestWorld* world = World();
    const int32_t traits = world != nullptr ? world->ObjectTraits(objectId) : 0;
    if ((traits & IQuestWorld::kObjectExists) == 0) {
        return;
    }
    if ((traits & IQuestWorld::kObjectFlag1) != 0) {
        mFlag1Objects.push_back(objectId);
    }
    if ((traits & IQuestWorld::kObjectMission) != 0) {
        mMissionObjects.push_back(objectId);
    }
    if ((traits & IQuestWorld::kObjectGiver) != 0) {
        mMarkerId = objectId;
    }
}

// The order of the steps matters: a command can fail or finish the quest, and the failure
// handling, countdown and reply further down then act on it in the same frame.
void CQuest::Update(int32_t dt) {
    CQuestManager* manager = CQuestManager::GetInstance();
    IQuestWorld* world = World();
    // 1. The mission timer.
    if (timerRunning != 0) {
        mMissionTimer = ClampedAdd(mMissionTimer, dt);
    }
    // 2. The marker's 3D effect shows only from afar, while the quest waits
    // for the player and nothing else runs.
    if (mMarkerId != -1 && world != nullptr &&
        (world->ObjectTraits(mMarkerId) & IQuestWorld::kObjectExists) != 0) {
        bool shown = false;
        float hx = 0, hy = 0, hz = 0, mx = 0, my = 0, mz = 0;
        if (mInProgress && (manager == nullptr || !manager->IsAnyQuestRunning()) &&
            world->HeroPosition(hx, hy, hz) && world->ObjectPosition(mMarkerId, mx, my, mz)) {
            // Height is ignored and the distance is cut to a whole number: a hero 300 and 400
            // units away on the two axes is at 500, and 499.9 counts as 499.
            const double planar = std::hypot(double{hx} - mx, double{hy} - my);
            shown = static_cast<int64_t>(planar) >= mEffectDistance;
        }
        // Set on every frame, so the effect also goes off when a position cannot be read or
        // another quest starts.
        world->SetMarkerEffect(mMarkerId, shown);
    }
    // 3. The pending command.
    if (pendingCommand != 0 || commandDelay != -1) {
        // The delay counts updates, not milliseconds: a command set with delay 2 runs in the third
        // update. With a delay of -1 a command stays pending and does not run.
        if (commandDelay == 0) {
            const int32_t command = pendingCommand;
            // Cleared before the command runs, so that a new command set by Complete, Abandon or
            // Reset is not wiped out afterwards.
            pendingCommand = 0;
            commandDelay = -1;
            if (command == 3) {
                // A quest its objectives finished already is not completed
                // (and reported) a second time.
                if (!IsFinished()) {
                    Complete();
                }
            } else if (command == 2) {
                Abandon();
            } else if (command == 1) {
                Reset();
            }
        } else if (commandDelay > 0) {
            --commandDelay;
        }
    }
    // 5. A failure is handled once.
    if (mFailed && !mFailHandled) {
        // Set before the call, so that Fail already sees the failure as handled.
        mFailHandled = true;
        Fail();
    }
    // 6. The failure screen's countdown, the return sequences.
    if (mFinished || mFailed) {
        UpdateCountdown(dt);
    }
    if (mReturnSequence && !IsRandom()) {
        UpdateFailureReturn(dt);
    }
    if (IsRandom() && mFailed && !mFailureHandled) {
        UpdateRandomFailure(dt);
    }
    // 6b. A quest that is not random tries to unlock: once the server
    // offers it and nothing runs, its level file brings its objects (its
    // giver among them), whose graphs start it.
    if (!IsRandom()) {
        TryUnlock();
    }
    // 7. The reset request.
    if (mResetRequest) {
        Reset();
        // Cleared after Reset, so a further request raised during the reset is dropped and does
        // not repeat it in the next frame.
        mResetRequest = false;
    }
    // 8. A finished or failed quest's objects go once the hero is far.
    if ((mFinished || mFailed) && mPendingCleanup) {
        mPendingCleanup = false;
        objects.clear();
    }
    // 9. The server's answer waits its delay.
    if (mReplyPending) {
        // Pays out in the frame that uses up the rest of the delay. With 1500 ms left, a `dt` of
        // 1500 pays now, while 1499 leaves 1 ms and waits for the next update.
        if (int64_t{mReplyDelay} - dt < 1) {
            applyReply();
        } else {
            mReplyDelay -= dt;
        }
    }
}

// Keeps one answer at a time: a second call before the payout replaces the first and starts the
// delay again.
void CQuest::StoreReward(const std::map<std::string, int32_t>& rewards,
                         const std::map<std::string, std::vector<int32_t>>& lists, int32_t xp) {
    mRewards = rewards;
    mRewardLists = lists;
    mRewardXp = xp;
    mReplyDelay = 1500;
    mReplyPending = true;
    // The booking is stored in this frame's write; the trophies the payout
    // reports 1500 ms later go with it as owed.
    if (CQuestManager* manager = CQuestManager::GetInstance()) {
        manager->MissionWorld().OweMissionTrophies(BookedMissionFacts(*this, xp));
    }
}

void CQuest::applyReply() {
    // Cleared before the payout, so an answer stored while ApplyReward runs stays pending.
    mReplyPending = false;
    ApplyReward();
}

// Moves the bits to the first word: they are set there and removed from the second. Bits 4 with a
// second word of 6 leave 2 in it.
void CQuest::SetFlags(int32_t bits) {
    mFlags1 |= static_cast<uint32_t>(bits);
    mFlags2 &= ~static_cast<uint32_t>(bits);
    MarkManagerFlags(true, false);
}

// Sets the bits in the second word only; the first keeps its value, so a bit can be set in both.
void CQuest::AddFlags(int32_t bits) {
    mFlags2 |= static_cast<uint32_t>(bits);
    MarkManagerFlags(true, false);
}

// The first word's cleared state is all bits set, while the second word's is 0. Each has its own
// reset and leaves the other alone.
void CQuest::ResetFlags() {
    mFlags1 = 0xFFFFFFFFu;
    MarkManagerFlags(true, false);
}

void CQuest::ResetFlags2() {
    mFlags2 = 0;
    MarkManagerFlags(true, false);
}

void CQuest::SetHudFlags(int32_t bits) {
    mHudFlags |= static_cast<uint32_t>(bits);
    MarkManagerFlags(false, true);
}

void CQuest::ClearHudFlags(int32_t bits) {
    mHudFlags &= ~static_cast<uint32_t>(bits);
    MarkManagerFlags(false, true);
}

void CQuest::ClearHudFlagsAll() {
    mHudFlags = 0;
    MarkManagerFlags(false, true);
}

// --- The save record ---

void CQuest::Save(MemStream& out) const {
    // The order and widths must match Load, which has no field names or version to go by. Two used
    // objects and a chain of three objectives take 40 bytes: 4 for the flags, 8 for the next two
    // values, 12 for the used objects and 16 for the counters.
    out.WriteU8(mInProgress ? 1 : 0);
    out.WriteU8(mFailed ? 1 : 0);
    out.WriteU8(mFinished ? 1 : 0);
    out.WriteU8(mLoaded ? 1 : 0);
    out.WriteInt32(mCountdownStart);
    out.WriteInt32(mSpareFlag ? 1 : 0);
    out.WriteInt32(static_cast<int32_t>(mUsedObjects.size()));
    for (int32_t id : mUsedObjects) {
        out.WriteInt32(id);
    }
    out.WriteInt32(static_cast<int32_t>(mByName.size()));
    for (const CQuestObjective* at = mFirst; at != nullptr; at = at->GetNext()) {
        out.WriteInt32(at->GetCount());
    }
}

void CQuest::Load(MemStream& in, int32_t skip) {
    // Any `skip` other than 0 leaves both the quest and the stream untouched.
    if (skip != 0) {
        return;
    }
    // Each part is checked before it is read. A record that ends early leaves the fields after
    // that point as they were, while those already read stay applied.
    if (!Has(in, 4)) {
        return;
    }
    mInProgress = ReadU8(in) != 0;
    mFailed = ReadU8(in) != 0;
    mFinished = ReadU8(in) != 0;
    mLoaded = ReadU8(in) != 0;
    // A quest saved on its way is set up again from the level when it
    // restarts; only its end is kept.
    if (!mFailed && !mFinished) {
        mInProgress = false;
        mLoaded = false;
    }
    if (!Has(in, 8)) {
        return;
    }
    mCountdownStart = in.ReadInt32();
    mSpareFlag = in.ReadInt32() != 0;
    if (!Has(in, 4)) {
        return;
    }
    const int32_t count = in.ReadInt32();
    // Refuse a count the record cannot hold before making room for it.
    if (count < 0 || uint64_t(count) * 4 > in.Remaining()) {
        return;
    }
    std::vector<int32_t> used(static_cast<size_t>(count));
    for (int32_t& id : used) {
        id = in.ReadInt32();
    }
    // Replaces the list only once all ids are read, so loading again does not append to the old
    // ones.
    mUsedObjects = std::move(used);
    if (!Has(in, 4)) {
        return;
    }
    (void)in.ReadInt32();
    // The stored number of names is read only to step past it; the chain and the bytes left decide
    // how many counters are taken. With three objectives and two stored counters, the third keeps
    // its value. SetCount does not tell the quest, so loading shows no text and completes nothing.
    for (CQuestObjective* at = mFirst; at != nullptr && Has(in, 4); at = at->GetNext()) {
        at->SetCount(in.ReadInt32());
    }
}
