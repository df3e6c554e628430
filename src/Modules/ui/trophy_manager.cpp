/*
 * Reads the trophy table, counts progress and pays out up to three tiers per trophy in coins and
 * points, with a popup tip. LoadTrophyData must run before ReadSave, because it wipes the progress
 * and decides which trophies have a single tier. AddProgress tests the thresholds and hands a
 * reached tier to Grant, which marks it, credits the coins under a receipt and calls the save hook
 * at once. Progress that reaches no tier can at most raise a save request, which the next Tick
 * carries out. The popups and the static callers reach the current manager through one file-wide
 * pointer.
 */
#include "trophy_manager.h"

#include <json/json.h>

#include <algorithm>
#include <limits>

#include "economy.h"
#include "game_trace.h"
#include "mem_stream.h"
#include "online_facade.h"
#include "quest_manager.h"
#include "save_game.h"
#include "session_utilities.h"
#include "sns_server_manager.h"
#include "system_popups.h"
#include "vertix/logger.h"

namespace {

// The CRM pointcut "unlock_achievement".
void TrackTrophyUnlock(int32_t trophy, int32_t firstTime) {
    GameTrace("TrackUnlockAchievement(%d,%d)", trophy, firstTime);
    TrackUnlockAchievement(trophy, firstTime != 0);
}

// Not owned: the constructor sets it and the destructor clears it, so it is null whenever no
// manager is published.
CTrophyManager* gTrophyManager = nullptr;
// Shared by all managers and independent of their lifetime. Either hook may be null, so each call
// tests it first.
CTrophyManager::SaveHooks gSaveHooks;

// The smallest record: fifteen int32 fields and two empty texts.
constexpr uint64_t kMinRecordBytes = 15 * 4 + 2 * 4;
// A saved entry: id, progress and three tier bytes.
constexpr uint64_t kSavedEntryBytes = 4 + 4 + 3;
// Points per tier, added up as tiers are reached: a trophy with all three is worth 10 + 20 + 50 =
// 80, one with a single tier only the last 50.
constexpr int32_t kTierPoints[3] = {10, 20, 50};

// The sum is formed in 64 bits and then clamped, because a signed 32-bit overflow is undefined
// behaviour. 2147483647 + 10 stays 2147483647 instead of turning negative.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Without a quest manager the story counts as not underway, so AddProgress then drops all but the
// exempted trophies.
bool StoryUnderway() {
    const CQuestManager* quests = CQuestManager::GetInstance();
    return quests != nullptr && quests->IsChapterGateOpen();
}

// Trophies that count before the story is underway.
bool CountsBeforeTheStory(int32_t id) {
    return id == 7 || id == 42 || id == 56;
}

// The order of the reads is the file's layout, and the tiers are not in sequence in it. The unused
// fields must still be read, or every later field would shift. A new field also changes
// kMinRecordBytes. Failure is not tested here: the caller looks at in.Failed() before it uses the
// record.
void ReadRecord(MemStream& in, CTrophyRecord& r) {
    r.tier1Threshold = in.ReadInt32();
    r.descriptionText = in.ReadInt32();
    r.tier3Threshold = in.ReadInt32();
    r.hasNumber = in.ReadInt32();
    r.nameText = in.ReadInt32();
    r.tier1Reward = in.ReadInt32();
    r.tier3Reward = in.ReadInt32();
    r.tier2Reward = in.ReadInt32();
    r.tier2Threshold = in.ReadInt32();
    r.group = in.ReadInt32();
    r.id = in.ReadInt32();
    r.saveAtOnce = in.ReadInt32();
    r.unused13 = in.ReadInt32();
    in.ReadLengthString(r.unusedText);
    in.ReadLengthString(r.achievementId);
    r.reportToGameCenter = in.ReadInt32();
    r.unused17 = in.ReadInt32();
}

constexpr const char* kTierReceipts = "_trr";

// Adds the tier's reward to the save's coin total (the balance's master
// copy) and answers the new total. The tier's receipt goes into the same
// write: a game ended before the trophy section held the tier reaches it
// again, and the receipt keeps its coins from being paid twice.
int32_t CreditCoins(int32_t reward, const std::string& receipt) {
    CSaveManager* save = CSaveManager::GetInstance();
    // With no save there is nowhere to put a receipt, so the total is worked out from the
    // economy's balance alone and nothing is stored.
    if (save == nullptr) {
        const CEconomy* economy = CEconomy::GetInstance();
        return SaturatingAdd(economy != nullptr ? economy->GetCoins() : 0, reward);
    }
    // GetValue's results are edited as local values here; the coins and the receipt reach the
    // section through the two SetValue calls and are then written by a single Save.
    auto& json = static_cast<CSaveJsonSection&>(save->Section(SAVE_JSON));
    Json::Value inventory = json.GetValue("_inventory");
    if (!inventory.isObject()) {
        inventory = Json::Value(Json::objectValue);
    }
    const Json::Value& coins = inventory["coins"];
    const int32_t before = coins.isInt() ? coins.asInt() : 0;
    Json::Value receipts = json.GetValue(kTierReceipts);
    if (!receipts.isObject()) {
        receipts = Json::Value(Json::objectValue);
    }
    // A tier already paid answers the stored total unchanged, so the caller can set the balance
    // from the result in either case.
    if (receipts.isMember(receipt)) {
        return before;
    }
    const int32_t total = SaturatingAdd(before, reward);
    inventory["coins"] = total;
    receipts[receipt] = 1;
    json.SetValue("_inventory", inventory);
    json.SetValue(kTierReceipts, receipts);
    json.Save();
    return total;
}

// What the popups' trophy tip reads of a record.
bool TipRecordOf(int32_t trophyId, CSystemPopupManager::TrophyTipRecord& tip) {
    // The popups keep this function after the manager is destroyed, since the destructor does not
    // withdraw it. The null test makes it answer false then.
    const CTrophyRecord* record = gTrophyManager ? gTrophyManager->FindRecord(trophyId) : nullptr;
    if (record == nullptr) {
        return false;
    }
    tip.nameTextIndex = record->nameText;
    tip.descriptionTextIndex = record->descriptionText;
    tip.hasNumber = record->hasNumber != 0;
    tip.thresholds[0] = record->tier1Threshold;
    tip.thresholds[1] = record->tier2Threshold;
    tip.thresholds[2] = record->tier3Threshold;
    return true;
}

}  // namespace

// Passes the achievement to the online facade. Without a facade nothing happens, and completion is
// not called either.
void ReportAchievement(const std::string& achievement, void (*completion)(void*),
                       void* userData) {
    GameTrace("ReportAchievement(%s)", achievement.c_str());
    if (COnlineFacade* facade = COnlineFacade::GetInstance()) {
        facade->UnlockAchievement(
            achievement,
            [completion](int32_t, const Json::Value&, void* data) {
                if (completion != nullptr) {
                    completion(data);
                }
            },
            userData);
    }
}

void CTrophyManager::SetSaveHooks(const SaveHooks& hooks) {
    gSaveHooks = hooks;
}

CTrophyManager::CTrophyManager() {
    gTrophyManager = this;
    CSystemPopupManager::SetTrophyRecordSource(TipRecordOf);
}

CTrophyManager::~CTrophyManager() {
    // A manager created later has already replaced the pointer, and destroying the older one must
    // not unpublish it.
    if (gTrophyManager == this) {
        gTrophyManager = nullptr;
    }
}

CTrophyManager* CTrophyManager::GetInstance() {
    return gTrophyManager;
}

void CTrophyManager::LoadTrophyData() {
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(kFileName, true);
    if (stream == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "trophies: cannot open \"%s\": no trophies", kFileName);
        mRecords.clear();
        return;
    }
    LoadTrophyData(*stream);
}

void CTrophyManager::DeriveSingleTier(Entry& entry, const CTrophyRecord& record) {
    // Without a first and second threshold only the third tier counts.
    entry.singleTier = record.tier1Threshold == 0 && record.tier2Threshold == 0;
    // The first two tiers of a single-tier trophy are marked as done from the start. Grant
    // therefore never pays them, and they do not hold back the count of finished tiers; the point
    // sums must leave them out by testing singleTier.
    entry.tier1 = entry.singleTier;
    entry.tier2 = entry.singleTier;
}

void CTrophyManager::LoadTrophyData(MemStream& in) {
    // Everything is emptied before the count is checked, so a refused file leaves an empty table
    // rather than a mix of old and new records.
    mRecords.clear();
    mEntries = {};
    mGroupStart = {};
    mGroupEnd = {};
    mPoints = 0;
    const int32_t count = in.ReadInt32();
    // The count comes from the file and sizes the reserve below, so it is first held against the
    // bytes left. A record takes at least 68 bytes: with 680 left, a count of 10 passes and 11 is
    // refused.
    if (in.Failed() || count < 0 ||
        static_cast<uint64_t>(count) > in.Remaining() / kMinRecordBytes) {
        vertix::logf(vertix::ELL_WARNING, "trophies: \"%s\" claims %d records: no trophies",
                     kFileName, count);
        return;
    }
    mRecords.reserve(static_cast<size_t>(count));
    const CTrophyRecord* previous = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        CTrophyRecord record;
        ReadRecord(in, record);
        // A truncated file keeps the records read in full so far; the range of the last group is
        // still closed after the loop.
        if (in.Failed()) {
            vertix::logf(vertix::ELL_WARNING, "trophies: \"%s\" ends inside record %d", kFileName,
                         i);
            break;
        }
        // The entries and group ranges hold 84 trophies in 6 groups.
        if (!Valid(record.id) || record.group < 0 || record.group >= kGroupCount) {
            vertix::logf(vertix::ELL_WARNING,
                         "trophies: \"%s\" record %d: id %d, group %d outside the table: skipped",
                         kFileName, i, record.id, record.group);
            continue;
        }
        Entry& entry = mEntries[static_cast<size_t>(record.id)];
        entry = Entry{record.id, 0, record.group};
        DeriveSingleTier(entry, record);
        // Group ranges are half open and come from the places where the group changes, so the
        // records must be sorted by group with consecutive ids. If group 0 holds ids 0 to 9 and
        // the next record is id 10 in group 1, then mGroupEnd[0] and mGroupStart[1] both become
        // 10.
        if (previous == nullptr || previous->group != record.group) {
            if (previous != nullptr) {
                mGroupEnd[static_cast<size_t>(previous->group)] = record.id;
            }
            mGroupStart[static_cast<size_t>(record.group)] = record.id;
        }
        mRecords.push_back(std::move(record));
        previous = &mRecords.back();
    }
    // No further record closes the last group, so its end is set to one past its last id.
    if (previous != nullptr) {
        mGroupEnd[static_cast<size_t>(previous->group)] = previous->id + 1;
    }
    mSaveRequested = false;
    mTimeSinceSave = 0;
}

const CTrophyRecord* CTrophyManager::FindRecord(int32_t id) const {
    const size_t searched = std::min<size_t>(mRecords.size(), kTrophyCount);
    for (size_t i = 0; i < searched; ++i) {
        if (mRecords[i].id == id) {
            return &mRecords[i];
        }
    }
    // An id without a record gets the first record of the table. Null therefore means only that
    // the table is empty, not that the id is unknown.
    return mRecords.empty() ? nullptr : &mRecords.front();
}

// Example with a threshold of 60: trophy 25 is reached by 45 and not by 61, while an ordinary
// trophy is reached by 60 or more.
bool CTrophyManager::Reached(int32_t id, int32_t threshold, int32_t value) const {
    // These two count down: fewer is better.
    return id == 25 || id == 83 ? value <= threshold : value >= threshold;
}

void CTrophyManager::AddProgress(int32_t id, int32_t value, bool accumulate) {
    // Progress is refused until the save is loaded, because ReadSave overwrites the entries and
    // would lose it. With no hook set, progress is accepted.
    if (gSaveHooks.loaded != nullptr && !gSaveHooks.loaded()) {
        return;
    }
    if (!Valid(id)) {
        vertix::logf(vertix::ELL_WARNING, "trophies: progress for trophy %d refused", id);
        return;
    }
    if (!CountsBeforeTheStory(id) && !StoryUnderway()) {
        return;
    }
    const CTrophyRecord* record = FindRecord(id);
    if (record == nullptr) {
        return;
    }
    Entry& entry = mEntries[static_cast<size_t>(id)];
    // Without accumulate the value is only compared with the thresholds and entry.progress stays
    // as it was. With it, the running total is compared.
    int32_t tested = value;
    if (accumulate) {
        entry.progress = SaturatingAdd(entry.progress, value);
        tested = entry.progress;
        // Small steps are saved at most once per interval, unless the record asks for saving at
        // once and its last tier is still open. This only sets a flag; a tier granted further down
        // saves by itself and clears it.
        if (mTimeSinceSave >= kSaveIntervalMs || (!entry.tier3 && record->saveAtOnce != 0)) {
            mSaveRequested = true;
        }
    }
    // Copied: crediting a tier may reach the meta trophies and the record
    // list is not changed, but the thresholds are all that is needed.
    const int32_t t1 = record->tier1Threshold;
    const int32_t t2 = record->tier2Threshold;
    const int32_t t3 = record->tier3Threshold;
    // The tiers are tested one after the other, not as alternatives, so one step can grant
    // several. With thresholds 10, 20 and 50, a step from 5 to 25 grants tiers 1 and 2.
    if (!entry.singleTier) {
        if (!entry.tier1 && Reached(id, t1, tested)) {
            GrantTier1(id);
        }
        if (!entry.tier2 && Reached(id, t2, tested)) {
            GrantTier2(id);
        }
    }
    if (!entry.tier3 && Reached(id, t3, tested)) {
        GrantTier3(id);
    }
}

void CTrophyManager::GrantTier1(int32_t id) {
    Grant(id, 1);
}

void CTrophyManager::GrantTier2(int32_t id) {
    Grant(id, 2);
}

void CTrophyManager::GrantTier3(int32_t id) {
    Grant(id, 3);
}

void CTrophyManager::Grant(int32_t id, int32_t tier) {
    if (!Valid(id)) {
        return;
    }
    Entry& entry = mEntries[static_cast<size_t>(id)];
    bool& done = tier == 1 ? entry.tier1 : (tier == 2 ? entry.tier2 : entry.tier3);
    if (done) {
        return;
    }
    // Marked before anything is paid, so a nested call that comes back to the same tier ends at
    // the test above.
    done = true;
    const CTrophyRecord* record = FindRecord(id);
    if (record == nullptr) {
        return;
    }
    const int32_t reward =
        tier == 1 ? record->tier1Reward : (tier == 2 ? record->tier2Reward : record->tier3Reward);
    // The receipt names trophy and tier: tier 2 of trophy 12 is "12:2". Changing this form would
    // make tiers already paid look unpaid.
    const int32_t total = CreditCoins(reward, std::to_string(id) + ":" + std::to_string(tier));
    if (CEconomy* economy = CEconomy::GetInstance()) {
        // The balance is set to the save's total, not raised by the reward, so a tier whose
        // receipt already existed adds nothing.
        economy->SetCoins(total);
    }
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        // Tiers count from 1 here but from 0 in the tip, matching the thresholds that TipRecordOf
        // fills in.
        popups->QueueTrophyTip(id, tier - 1);
    }
    if (tier == 3 && record->reportToGameCenter != 0) {
        const CSnsServerManager* sns = CSnsServerManager::GetInstance();
        if (sns != nullptr && sns->IsLoggedIn(5)) {
            ReportAchievement(record->achievementId, nullptr, nullptr);
        }
    }
    if (tier == 1) {
        TrackTrophyUnlock(id, 1);
    }
    mPoints += kTierPoints[tier - 1];
    // The tier is saved in the frame its coins are: the section is written
    // now, not at the next tick.
    mSaveRequested = false;
    mTimeSinceSave = 0;
    if (gSaveHooks.save != nullptr) {
        gSaveHooks.save();
    }
    const int32_t doneCount = static_cast<int32_t>(std::count_if(
        mEntries.begin(), mEntries.end(),
        [tier](const Entry& e) { return tier == 1 ? e.tier1 : (tier == 2 ? e.tier2 : e.tier3); }));
    const int32_t meta = 61 + tier;
    if (doneCount == kTrophyCount && !mEntries[static_cast<size_t>(meta)].tier3) {
        // The meta trophy takes the normal road through AddProgress, with its gates and
        // thresholds, and may call Grant again from inside this call. For tier 1 it is trophy 62,
        // stepped once all 84 entries hold that tier.
        AddProgress(meta, 1, true);
    }
}

// Passing time alone saves nothing: it only lets the next accumulating AddProgress raise a
// request. Several requests between two ticks end in one save.
void CTrophyManager::Tick(int32_t ms) {
    mTimeSinceSave = SaturatingAdd(mTimeSinceSave, ms);
    if (!mSaveRequested) {
        return;
    }
    mSaveRequested = false;
    mTimeSinceSave = 0;
    if (gSaveHooks.save != nullptr) {
        gSaveHooks.save();
    }
}

// The index is not checked and must lie between 0 and GetGroupSize(group) - 1. An unknown group
// answers 0, which is also a trophy id, so check the group first.
int32_t CTrophyManager::GetTrophyInGroup(int32_t group, int32_t index) const {
    if (group < 0 || group >= kGroupCount) {
        return 0;
    }
    return mGroupStart[static_cast<size_t>(group)] + index;
}

int32_t CTrophyManager::GetGroupSize(int32_t group) const {
    if (group < 0 || group >= kGroupCount) {
        return 0;
    }
    // The end is exclusive: a start of 10 and an end of 24 make 14 trophies. A group without
    // records has both at 0 and so a size of 0.
    return mGroupEnd[static_cast<size_t>(group)] - mGroupStart[static_cast<size_t>(group)];
}

const CTrophyManager::Entry& CTrophyManager::GetEntry(int32_t id) const {
    // An id outside the table gets this shared default entry, so the queries below need no range
    // check of their own. Being static, it can be returned by reference.
    static const Entry kNone;
    return Valid(id) ? mEntries[static_cast<size_t>(id)] : kNone;
}

bool CTrophyManager::IsSingleTier(int32_t id) const {
    return GetEntry(id).singleTier;
}

bool CTrophyManager::IsTier1Done(int32_t id) const {
    return GetEntry(id).tier1;
}

bool CTrophyManager::IsTier2Done(int32_t id) const {
    return GetEntry(id).tier2;
}

bool CTrophyManager::IsTier3Done(int32_t id) const {
    return GetEntry(id).tier3;
}

// Two int32 values followed by 84 entries of 11 bytes, 932 bytes in all. The entries go out in id
// order, which ReadSave relies on. A change of field has to be made in both and in
// kSavedEntryBytes.
void CTrophyManager::WriteSave(MemStream& out) const {
    out.WriteInt32(mPoints);
    out.WriteInt32(kTrophyCount);
    for (int32_t id = 0; id < kTrophyCount; ++id) {
        const Entry& entry = mEntries[static_cast<size_t>(id)];
        out.WriteInt32(id);
        out.WriteInt32(entry.progress);
        out.WriteU8(entry.tier1 ? 1 : 0);
        out.WriteU8(entry.tier2 ? 1 : 0);
        out.WriteU8(entry.tier3 ? 1 : 0);
    }
}

bool CTrophyManager::ReadSave(MemStream& in, int32_t version) {
    if (version != 0) {
        // Not this build's format: nothing is read, and the section stays
        // unloaded so that its stored copy is not overwritten.
        mPoints = 0;
        return false;
    }
    in.ReadInt32();  // the stored points follow from the tiers
    const int32_t count = in.ReadInt32();
    if (in.Failed()) {
        return false;
    }
    // An empty list counts as a successful load and leaves the entries as they are.
    if (count <= 0) {
        mPoints = 0;
        return true;
    }
    int32_t read = count;
    if (count > kTrophyCount) {
        // Entries past the table's 84 have nowhere to go.
        vertix::logf(vertix::ELL_WARNING, "trophies: saved count %d: entries after %d refused",
                     count, kTrophyCount);
        read = kTrophyCount;
    }
    // Checked before the first entry is touched. 84 entries need 924 bytes; with 920 left only 83
    // fit, so the whole section is refused.
    if (static_cast<uint64_t>(read) > in.Remaining() / kSavedEntryBytes) {
        // A damaged section changes nothing.
        vertix::logf(vertix::ELL_WARNING, "trophies: saved count %d: the section ends before",
                     count);
        return false;
    }
    for (int32_t i = 0; i < read; ++i) {
        Entry& entry = mEntries[static_cast<size_t>(i)];
        // The stored id is read only to move on: an entry's position decides which trophy it
        // belongs to.
        in.ReadInt32();
        entry.progress = in.ReadInt32();
        entry.tier1 = in.ReadBool();
        entry.tier2 = in.ReadBool();
        entry.tier3 = in.ReadBool();
    }
    mPoints = 0;
    for (int32_t i = 0; i < read; ++i) {
        const Entry& entry = mEntries[static_cast<size_t>(i)];
        // Gives the same sum as Grant's additions: tiers 1 and 2 make 30 points, while a finished
        // single-tier trophy makes 50 and not 80.
        if (!entry.singleTier) {
            mPoints += (entry.tier1 ? kTierPoints[0] : 0) + (entry.tier2 ? kTierPoints[1] : 0);
        }
        mPoints += entry.tier3 ? kTierPoints[2] : 0;
    }
    return true;
}

void CTrophyManager::ResetProgress() {
    mPoints = 0;
    for (const CTrophyRecord& record : mRecords) {
        Entry& entry = mEntries[static_cast<size_t>(record.id)];
        entry.progress = 0;
        entry.tier3 = false;
        // Sets the first two tiers again from the thresholds instead of clearing them, so a
        // single-tier trophy keeps them marked as done.
        DeriveSingleTier(entry, record);
    }
}

int32_t CTrophyManager::ComputeFriendPoints(const Json::Value& levels,
                                            const CTrophyManager* manager) {
    if (!levels.isObject()) {
        return 0;
    }
    int32_t points = 0;
    for (auto it = levels.begin(); it != levels.end(); ++it) {
        const std::string name = it.name();
        // Keys run from "t1" to "t84". At most three characters after the 't' also keep the number
        // below small enough not to overflow.
        if (name.size() < 2 || name.size() > 4 || name[0] != 't') {
            continue;
        }
        int32_t number = 0;
        bool digits = true;
        for (size_t i = 1; i < name.size(); ++i) {
            digits = digits && name[i] >= '0' && name[i] <= '9';
            number = number * 10 + (name[i] - '0');
        }
        if (!digits || number < 1 || number > kTrophyCount) {
            continue;
        }
        // The server's answer is outside input: only an array of integers
        // whose first element is the level counts.
        const Json::Value& value = *it;
        if (!value.isArray() || value.empty() ||
            !std::all_of(value.begin(), value.end(),
                         [](const Json::Value& v) { return v.isInt(); })) {
            continue;
        }
        const int32_t level = value[0u].asInt();
        if (level < 1 || level > 3) {
            continue;
        }
        // Keys count from 1 and ids from 0, so "t8" is trophy 7. Without a manager every trophy is
        // scored as having three tiers.
        const bool single = manager != nullptr && manager->IsSingleTier(number - 1);
        if (!single) {
            // A level includes the ones below it: level 2 gives 10 + 20 = 30 and level 3 gives 80.
            // A single-tier trophy gives 50 at level 3 and nothing below that.
            points += kTierPoints[0] + (level >= 2 ? kTierPoints[1] : 0);
        }
        points += level == 3 ? kTierPoints[2] : 0;
    }
    return points;
}
