/*
 * Answers mission-list, mission-result and approval requests from two JSON sources: the save's key
 * section and the chapter documents. A request loads the section into mWorking, which the rules
 * read and change, and repeats its changes in mPending through record and recordTop. storeState
 * then lays only mPending over the section as stored at that moment, and the reply goes to the
 * callback after that. The chapter files must be loaded first, because a mission request whose
 * chapter has no document gets no reply. Rewards gather in mRewards as text, are booked into the
 * save, and are sorted into reply fields at the end.
 */
#include "mission_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#include "online_json.h"

namespace {

// The save sections merged and pruned entry by entry; every other key of
// the key section is one whole value.
constexpr std::string_view kSections[] = {"_go",        "_mi", "_ac", "_sk",
                                          "_inventory", "_ud", "_pr", "_dg"};

bool IsSection(std::string_view key) {
    return std::find(std::begin(kSections), std::end(kSections), key) != std::end(kSections);
}

// A number as the chapter files and the save are read: missing, null and
// texts read 0, reals are truncated, booleans read 0 or 1. Values beyond
// 32 bits saturate instead of failing the read.
int64_t ReadInt(const Json::Value& value) {
    // The limits are held as 64-bit values so that the clamp compares at full width before
    // anything is narrowed.
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (value.isInt64())
        return std::clamp<int64_t>(value.asInt64(), kMin, kMax);
    // Only numbers above the signed 64-bit maximum get this far as unsigned, so the answer is the
    // upper limit without reading them.
    if (value.isUInt64())
        return kMax;
    if (value.isDouble()) {
        const double d = value.asDouble();
        // std::clamp passes NaN through, and converting NaN to an integer is undefined, so it must
        // be caught before the cast.
        if (std::isnan(d))
            return 0;
        // Clamping comes before the cast because converting a double beyond the integer's range is
        // undefined. -2.7 gives -2 and 1e12 gives 2147483647.
        return static_cast<int64_t>(std::clamp<double>(std::trunc(d), kMin, kMax));
    }
    if (value.isBool())
        return value.asBool() ? 1 : 0;
    return 0;
}

int64_t ReadMember(const Json::Value& object, const char* key) {
    return ReadInt(JsonMember(object, key));
}

// Saturates sums to the same 32-bit range ReadInt applies, so a value written with this reads back
// unchanged.
Json::Value Int(int64_t value) {
    return Json::Value(static_cast<Json::Int64>(std::clamp<int64_t>(
        value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
}

// A missing or malformed list counts as empty. Elements go through ReadInt, so a null or text
// element compares as 0 and would match a search for id 0.
bool ListHolds(const Json::Value& list, int64_t id) {
    if (!list.isArray())
        return false;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (ReadInt(list[i]) == id)
            return true;
    }
    return false;
}

// Every required id is done in this chapter's side list or for good.
bool RequirementsMet(const Json::Value& sideDone, const Json::Value& crossChapter,
                     const std::vector<int64_t>& required) {
    // An entry that asks for more ids than the limit is treated as unmet, so it is not offered
    // whatever has been done.
    if (required.size() > CMission::kMaxRequiredIds)
        return false;
    // An empty requirement list passes, since all_of is true over nothing.
    return std::all_of(required.begin(), required.end(), [&](int64_t id) {
        return ListHolds(sideDone, id) || ListHolds(crossChapter, id);
    });
}

// Zeros are left out, so an "rqm" of [0] means no requirement, just like a missing one; [0, 12]
// requires only 12.
std::vector<int64_t> RequiredIds(const Json::Value& entry) {
    std::vector<int64_t> ids;
    const Json::Value& list = JsonMember(entry, "rqm");
    for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
        if (const int64_t id = ReadInt(list[i]); id != 0)
            ids.push_back(id);
    }
    return ids;
}

// The name of the id member differs by mission kind. Null stands for a kind without an id list,
// "mm" among them, and FindEntry takes null as not found.
const char* IdKey(const std::string& kind) {
    if (kind == "sm")
        return "smid";
    if (kind == "prm")
        return "prmid";
    if (kind == "rm")
        return "rmid";
    return nullptr;
}

// Returns the first match as a pointer into the list, so it is valid only while the document that
// holds the list lives unchanged.
const Json::Value* FindEntry(const Json::Value& list, const char* idKey, int64_t id) {
    if (idKey == nullptr || !list.isArray())
        return nullptr;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (list[i].isObject() && ReadMember(list[i], idKey) == id)
            return &list[i];
    }
    return nullptr;
}

// The number of a reward list's decimal text.
int64_t TextInt(const std::string& text) {
    // strtoll leaves end at the start when it finds no digits, which gives 0. Trailing text is
    // ignored, so "12x" gives 12.
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : static_cast<int64_t>(value);
}

// A member's name as the iterator holds it.
std::string_view MemberName(const Json::ValueIteratorBase& it) {
    // The view points at the key inside the document, which saves a string for each member but
    // means it must not be used after that member is removed.
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    return begin == nullptr ? std::string_view() : std::string_view(begin, end - begin);
}

bool IsNullValue(const Json::Value& value) {
    return value.isNull();
}

// Drops a section's null entries and the nulls of its lists; a list left
// empty goes too. One walk finds what goes: a section as saved holds none.
void DropSectionNulls(Json::Value& section) {
    // Names are gathered during the walk and removed after it, because removing a member would
    // invalidate the iterator standing on it.
    std::vector<std::string> dropped;
    for (auto member = section.begin(); member != section.end(); ++member) {
        Json::Value& item = *member;
        if (item.isNull()) {
            dropped.push_back(member.name());
            continue;
        }
        if (!item.isArray())
            continue;
        // The list is rebuilt only when it holds a null, and the remaining elements keep their
        // order: [null, 4, null, 7] becomes [4, 7].
        if (std::any_of(item.begin(), item.end(), IsNullValue)) {
            Json::Value list(Json::arrayValue);
            for (Json::Value& element : item) {
                if (!element.isNull())
                    list.append(std::move(element));
            }
            item = std::move(list);
        }
        // Tested after the rebuild, so it catches both a list that held only nulls and one that
        // was saved empty.
        if (item.size() == 0)
            dropped.push_back(member.name());
    }
    for (const std::string& name : dropped)
        section.removeMember(name);
}

// Drops the nulls PruneNulls drops, in place: a save section is pruned on
// every booking, and building it anew cost a copy of the whole section.
void DropNulls(Json::Value& document) {
    if (!document.isObject())
        return;
    // Nulls go at two levels: directly in the document, and inside the merged sections. A null
    // within any other key's value stays, as that value is treated as one whole.
    std::vector<std::string> dropped;
    for (auto member = document.begin(); member != document.end(); ++member) {
        Json::Value& value = *member;
        if (value.isNull())
            dropped.push_back(member.name());
        else if (value.isObject() && IsSection(MemberName(member)))
            DropSectionNulls(value);
    }
    for (const std::string& name : dropped)
        document.removeMember(name);
}

// Lays a request's changes over the section as stored: entries of the
// merged sections one by one, every other key whole; the cash is held
// within what a save may hold. The changes are moved, not copied: they are
// spent once merged.
void MergeChanges(Json::Value& pending, Json::Value& stored) {
    if (!pending.isObject())
        return;
    for (auto change = pending.begin(); change != pending.end(); ++change) {
        Json::Value& value = *change;
        // A null change leaves the stored value alone, so a request cannot delete a key by
        // recording null for it.
        if (value.isNull())
            continue;
        const std::string_view key = MemberName(change);
        // demand finds the member or creates it as null, and takes the key as a character range,
        // so the view needs no copy into a string.
        Json::Value& target = *stored.demand(key.data(), key.data() + key.size());
        if (!IsSection(key) || !value.isObject()) {
            target = std::move(value);
            continue;
        }
        // Entries can only be laid into an object, so a new section, or one stored as something
        // else, starts empty here.
        if (!target.isObject())
            target = Json::Value(Json::objectValue);
        for (auto entry = value.begin(); entry != value.end(); ++entry) {
            if (entry->isNull())
                continue;
            const std::string_view name = MemberName(entry);
            Json::Value& slot = *target.demand(name.data(), name.data() + name.size());
            // This limit applies to an entry of this name in any merged section: -5 is stored as
            // 0, and an amount above kCashLimit as the limit.
            if (name == "coins")
                slot = static_cast<Json::Int64>(
                    std::clamp<int64_t>(ReadInt(*entry), 0, CMission::kCashLimit));
            else
                slot = std::move(*entry);
        }
    }
}

bool ReadPlainFile(const std::string& name, std::string& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

CMission::CMission() = default;

CMission::~CMission() = default;

// --- The mission files ---

Json::Value CMission::ReadJsonFile(const std::string& name) {
    // Both failures add a line to mErrors and return null instead of stopping the load.
    // processRequest later takes a null chapter as one it cannot answer for.
    std::string bytes;
    const bool opened = mReader ? mReader(name, bytes) : ReadPlainFile(name, bytes);
    if (!opened) {
        mErrors.push_back("cannot open " + name);
        return Json::Value();
    }
    Json::Value document;
    // The size is tested first, so an oversized file is refused without being parsed.
    if (bytes.size() > kMaxFileBytes || !ParseOnlineJson(bytes, document, false)) {
        mErrors.push_back(name + " is no JSON document");
        return Json::Value();
    }
    return document;
}

// A file that fails still takes its place as a null document, so an index in mChapters stays equal
// to the chapter number. Reloading makes new shared documents and leaves the old ones to whoever
// still holds them.
void CMission::LoadMissionFiles() {
    mErrors.clear();
    mChapters.clear();
    for (int32_t chapter = 0; chapter < kChapterCount; ++chapter)
        mChapters.push_back(std::make_shared<const Json::Value>(
            ReadJsonFile("ch" + std::to_string(chapter) + ".json")));
    mControl = ReadJsonFile(kControlFileName);
    mLoaded = true;
}

const Json::Value& CMission::Chapter(int32_t chapter) const {
    // The null is static because the method returns a reference, which has to outlive the call. A
    // chapter number of -1, which chapterNumber gives for an unreadable name, ends here too.
    static const Json::Value kNull;
    if (chapter < 0 || static_cast<size_t>(chapter) >= mChapters.size())
        return kNull;
    return *mChapters[static_cast<size_t>(chapter)];
}

// --- State ---

void CMission::ReloadState() {
    // Replaces the whole working copy, so changes made in mWorking but not stored are lost.
    // Without a loader, or with a section that is no object, the request works on an empty save.
    Json::Value section = mStore.load ? mStore.load() : Json::Value();
    if (!section.isObject())
        section = Json::Value(Json::objectValue);
    mWorking = std::move(section);
}

int64_t CMission::capCash(int64_t cash, int64_t reward) const {
    // Writing L for the limit, a wallet at L-30 paid 100 ends at L and loses 70. The max below
    // keeps an excess already held out of the loss: from L+50, a reward of 10 counts as 10 lost,
    // not 60.
    const int64_t capped = std::min<int64_t>(cash + reward, kCashLimit);
    // What a full wallet could not take is said, never cut silently.
    const int64_t lost = cash + reward - std::max(capped, cash);
    if (lost > 0 && reward > 0 && mCashTrimmed)
        mCashTrimmed(std::min(lost, reward));
    return capped;
}

int64_t CMission::hoursNow() const {
    // The clock counts seconds and the result is whole hours, the unit in which the "_prh" stamp
    // is stored and compared.
    const int64_t seconds = mClock ? mClock() : static_cast<int64_t>(std::time(nullptr));
    return seconds / 3600;
}

// Only the third character is read, so "ch3" gives 3. A missing, short or non-digit name gives -1,
// which callers must expect before using it as an index.
int32_t CMission::chapterNumber() const {
    const Json::Value& name = JsonMember(mWorking, "_ca");
    if (!name.isString())
        return -1;
    const std::string text = name.asString();
    if (text.size() < 3 || text[2] < '0' || text[2] > '9')
        return -1;
    return text[2] - '0';
}

// Holds just the entries a request touched, so the merge leaves the section's other entries as
// stored. Each call goes with a change to mWorking, because the reply is built from mWorking and
// the save from mPending.
void CMission::record(const char* section, const char* key, const Json::Value& value) {
    if (!mPending.isObject())
        mPending = Json::Value(Json::objectValue);
    Json::Value& entries = mPending[section];
    if (!entries.isObject())
        entries = Json::Value(Json::objectValue);
    entries[key] = value;
}

// Replaces whatever was pending under the key, including single entries that record put there
// earlier in the request.
void CMission::recordTop(const char* key, const Json::Value& value) {
    if (!mPending.isObject())
        mPending = Json::Value(Json::objectValue);
    mPending[key] = value;
}

Json::Value CMission::PruneNulls(const Json::Value& document) {
    Json::Value out = document;
    DropNulls(out);
    return out;
}

void CMission::storeState() {
    // The request's changes go over the section as it is now, not over the
    // copy taken when the request began: whatever was paid into it since
    // (a reply callback's daily stage or trophy tier) is kept.
    Json::Value pending = std::exchange(mPending, Json::Value());
    // The change refers to the local pending value and moves its contents out, so the store has to
    // run it exactly once, before storeState returns.
    const MissionKeyStore::Change change = [&pending](Json::Value& section) {
        if (!section.isObject())
            section = Json::Value(Json::objectValue);
        MergeChanges(pending, section);
        DropNulls(section);
    };
    // With an edit hook, reading and writing the section happen inside one call of the store;
    // otherwise the section is loaded, changed and stored in separate steps.
    if (mStore.edit) {
        mStore.edit(change);
    } else {
        Json::Value section = mStore.load ? mStore.load() : Json::Value();
        change(section);
        if (mStore.store)
            mStore.store(std::move(section));
    }
    // Tells processRequest that the booking is already saved, so it does not store a second time
    // after the reply.
    mStoredInRequest = true;
}

// --- Requests ---

void CMission::HandleRequest(const Json::Value& params, const MissionReplyCallback& callback,
                             void* userData) {
    // Clears what the last request left behind, so that its rewards and pending changes cannot
    // leak into this one. mOpcode is not reset: it has to be set before the call, and a value that
    // is neither opcode ends without a reply or a store.
    mItemDropped = false;
    mRewardXp = 0;
    mNextXp = 0;
    mRewards.clear();
    mRewardItems = Json::Value();
    mCallback = nullptr;
    mPending = Json::Value();
    mFinish = -1;
    mStoredInRequest = false;
    ReloadState();
    mCallback = callback;
    mUserData = userData;
    if (mOpcode == kOpcodeMissionList) {
        processRequest();
    } else if (mOpcode == kOpcodeMissionResult) {
        mMissionId = static_cast<int32_t>(ReadMember(params, "id"));
        // A missing "finish" reads 0, which is the not-completed result; the rules below treat
        // other values as completed.
        mFinish = static_cast<int32_t>(ReadMember(params, "finish"));
        const Json::Value& kind = JsonMember(params, "mission");
        mKind = kind.isString() ? kind.asString() : std::string();
        processRequest();
    }
}

void CMission::processRequest() {
    const int32_t number = chapterNumber();
    // The request holds its chapter's document (the files keep theirs
    // unchanged) so that a callback reloading the files cannot pull it away
    // while it is walked; a request started from a callback keeps the
    // document of the one it interrupted alive too.
    const std::shared_ptr<const Json::Value> held =
        number >= 0 && static_cast<size_t>(number) < mChapters.size()
            ? mChapters[static_cast<size_t>(number)]
            : nullptr;
    if (held != nullptr && !held->isNull()) {
        // Kept in a member as well, because closingSteps and creditDailyGoal build the reply from
        // it without being handed the chapter.
        mChapterDocument = held;
        if (mOpcode == kOpcodeMissionList)
            sendMissionList(*held);
        else
            handleMissionResult(*held);
    }
    // A booking was stored before its reply went out, so that the reply's
    // callback pays on top of it; a request answered with nothing keeps
    // none of its changes and stores the section once, as it is now.
    if (!mStoredInRequest) {
        // Drops changes recorded on a path that returned without storing. The storeState that
        // follows then has nothing to merge and only prunes nulls from the section.
        mPending = Json::Value();
        storeState();
    }
}

Json::Value CMission::buildNextMissions(const Json::Value& chapter) const {
    Json::Value next(Json::objectValue);
    const Json::Value& lists = JsonMember(mWorking, "_mi");
    const Json::Value& sideDone = JsonMember(lists, "sm");
    const Json::Value& prmDone = JsonMember(lists, "prm");
    const Json::Value& crossChapter = JsonMember(lists, "_ccm");
    const int64_t xp = ReadMember(mWorking, "xp");
    const Json::Value& name = JsonMember(mWorking, "_ca");
    const bool firstChapter = name.isString() && name.asString() == "ch0";
    // Side offers are made only below the chapter's XP goal and outside "ch0"; otherwise the reply
    // names the main mission.
    if (xp < kChapterXpGoal && !firstChapter) {
        // Gathers one kind's open ids. A null done list switches off the already-done filter for
        // that kind.
        const auto offer = [&](const char* kind, const char* idKey, const Json::Value* done) {
            const Json::Value& entries = JsonMember(chapter, kind);
            Json::Value ids(Json::arrayValue);
            for (Json::ArrayIndex i = 0; entries.isArray() && i < entries.size(); ++i) {
                const Json::Value& entry = entries[i];
                // The XP threshold is inclusive: at 40 XP an entry with "rqx" 40 is offered and
                // one with 50 is not.
                if (ReadMember(entry, "ia") == 0 || ReadMember(entry, "rqx") > xp)
                    continue;
                const int64_t id = ReadMember(entry, idKey);
                if (done != nullptr && (ListHolds(*done, id) || ListHolds(crossChapter, id)))
                    continue;
                // Requirements are looked up in the "sm" and "_ccm" lists for every kind, so "prm"
                // and "rm" entries depend on side missions, not on their own kind.
                if (RequirementsMet(sideDone, crossChapter, RequiredIds(entry)))
                    ids.append(Int(id));
            }
            // A kind with nothing to offer is left out of the reply instead of appearing as an
            // empty list.
            if (ids.size() > 0)
                next[kind] = std::move(ids);
        };
        offer("sm", "smid", &sideDone);
        offer("prm", "prmid", &prmDone);
        // Random missions can be offered again once done.
        offer("rm", "rmid", nullptr);
    } else {
        // In chapter 3 this offers main mission 4, the same number handleMissionResult demands
        // before it books a main mission.
        next["mm"] = chapterNumber() + 1;
    }
    next["finishSm"] = sideDone;
    next["retcode"] = 0;
    next["finish_ch8"] = JsonMember(mWorking, "_mfc");
    return next;
}

void CMission::sendMissionList(const Json::Value& chapter) {
    Json::Value reply = buildNextMissions(chapter);
    reply["ban_ch7"] = JsonMember(mControl, "ban");
    reply["recover_hp"] = Int(std::min<int64_t>(ReadMember(mControl, "recover_hp"), 100));
    if (mCallback)
        mCallback(reply, mUserData);
}

// The bonuses compound, each on the result of the one before and each cut to a whole number. With
// all three, 100 becomes 110, then 121, then 157, because 30 percent of 121 counts as 36.
int64_t CMission::SkillBonus(int64_t reward, const Json::Value& skills) {
    if (ReadMember(skills, "61") > 0)
        reward += reward / 10;
    if (ReadMember(skills, "62") > 0)
        reward += reward / 10;
    if (ReadMember(skills, "63") > 0)
        reward += reward * 30 / 100;
    return reward;
}

int32_t CMission::ApprovalValue(int64_t likes, int64_t dislikes) {
    // Equal likes and dislikes give 500 and so a value of 50. Ten points of difference move the
    // value by one, and the result stays within 0 to 100: 1009 still divides to 100, and -9
    // truncates to 0.
    const int64_t v = likes - dislikes + 500;
    if (v >= 1010)
        return 100;
    if (v > -10)
        return static_cast<int32_t>(v / 10);
    return 0;
}

void CMission::handleMissionResult(const Json::Value& chapter) {
    // For "mm" this is a single object with the reward members; for the other kinds it is an array
    // of entries searched by id.
    const Json::Value& list = JsonMember(chapter, mKind.c_str());
    if (mKind == "mm") {
        // An unfinished main mission is answered without booking anything.
        if (mFinish == 0) {
            completeRequest(chapter);
            return;
        }
        // A main mission other than the chapter's next one is a completion
        // delivered again after the chapter moved on: booking it would pay
        // its reward twice and skip a chapter.
        if (mMissionId != chapterNumber() + 1)
            return;
        // Copied as text because "_ca" is overwritten below, while the "ch8" tests still need the
        // chapter being left.
        const std::string oldChapter = JsonMemberString(mWorking, "_ca");
        const Json::Value& lists = JsonMember(mWorking, "_mi");
        Json::Value fresh(Json::objectValue);
        fresh["sm"] = Json::Value(Json::arrayValue);
        // The 0 keeps the fresh lists from being empty, since DropSectionNulls removes empty lists
        // from the save.
        fresh["sm"].append(0);
        fresh["prm"] = fresh["sm"];
        fresh["_ccm"] = fresh["sm"];
        // Ids in "_ccm" are carried into each new chapter, so they go on meeting requirements
        // there. The "sm" list starts over except when leaving "ch8".
        if (lists.isObject() && lists.isMember("_ccm"))
            fresh["_ccm"] = lists["_ccm"];
        if (oldChapter == "ch8" && lists.isObject() && lists.isMember("sm"))
            fresh["sm"] = lists["sm"];
        if (oldChapter == "ch8") {
            // Once this is 1, later side, "prm" and "rm" missions give no XP and main mission
            // replies carry "disAbout" as 1.
            mWorking["_mfc"] = 1;
            recordTop("_mfc", 1);
        }
        mWorking["_mi"] = fresh;
        mWorking["xp"] = 0;
        // From here on chapterNumber answers for the new chapter, and completeRequest relies on
        // that to offer its missions.
        mWorking["_ca"] = JsonMember(chapter, "nc");
        recordTop("xp", 0);
        recordTop("_ca", mWorking["_ca"]);
        // "_mi" is a merged section, so these three lists replace the stored ones while any other
        // entry stored in it stays.
        recordTop("_mi", fresh);
        mRewardXp = 0;
        mNextXp = 0;
        const int64_t reward = SkillBonus(ReadMember(list, "rwsp"), JsonMember(mWorking, "_sk"));
        // Indexing creates a missing member as null, and a value of another type cannot be indexed
        // by name, so the member is made an object before "coins" is written.
        if (!mWorking["_inventory"].isObject())
            mWorking["_inventory"] = Json::Value(Json::objectValue);
        const int64_t cash = capCash(ReadMember(mWorking["_inventory"], "coins"), reward);
        mWorking["_inventory"]["coins"] = Int(cash);
        record("_inventory", "coins", Int(cash));
        const Json::Value& items = JsonMember(list, "itm");
        if (items.isObject()) {
            for (const std::string& item : items.getMemberNames())
                mRewards[item] = std::to_string(ReadInt(items[item]));
        }
        // At this point mRewards holds only items. "rewardsp", "cash" and the fields from
        // closingSteps must be added after this loop, or they would be booked as items too.
        for (const auto& [item, count] : mRewards)
            bookItem(item, TextInt(count));
        mRewards["rewardsp"] = std::to_string(reward);
        mRewards["cash"] = std::to_string(cash);
        closingSteps(list);
        return;
    }

    const Json::Value* entry = FindEntry(list, IdKey(mKind), mMissionId);
    int64_t stake = 0;
    int64_t cashReward = 0;
    std::vector<std::string> dropped;
    if (entry != nullptr) {
        // An entry with "ia" 0 is not booked and gets no reply, matching buildNextMissions, which
        // does not offer it.
        if (ReadMember(*entry, "ia") == 0)
            return;
        // One net amount serves both outcomes: with "replk" 30 and "repdlk" 10, completing adds 20
        // to "_rk" and not finishing adds 20 to "_rdk".
        stake = ReadMember(*entry, "replk") - ReadMember(*entry, "repdlk");
        if (mFinish == 0) {
            const Json::Value& approval = JsonMember(mWorking, "_pr");
            const int64_t dislikes = ReadMember(approval, "_rdk") + stake;
            if (!mWorking["_pr"].isObject())
                mWorking["_pr"] = Json::Value(Json::objectValue);
            mWorking["_pr"]["_rdk"] = Int(dislikes);
            record("_pr", "_rdk", Int(dislikes));
            storeState();
            completeRequest(chapter);
            return;
        }
        const Json::Value& done = JsonMember(JsonMember(mWorking, "_mi"), mKind.c_str());
        // A side or "prm" mission done in this chapter is not offered again,
        // so its completion arriving twice must not be paid twice.
        if ((mKind == "sm" || mKind == "prm") && ListHolds(done, mMissionId))
            return;
        // An entry with "cc" set also goes into the list that survives the chapter change. The
        // test for presence keeps the id from piling up when a mission is repeated.
        if (ReadMember(*entry, "cc") != 0) {
            if (!mWorking["_mi"].isObject())
                mWorking["_mi"] = Json::Value(Json::objectValue);
            Json::Value& cross = mWorking["_mi"]["_ccm"];
            if (!cross.isArray())
                cross = Json::Value(Json::arrayValue);
            if (!ListHolds(cross, mMissionId))
                cross.append(mMissionId);
            // The whole list is recorded, because the merge replaces an entry of a section as one
            // value and does not join lists.
            record("_mi", "_ccm", cross);
        }
        mRewardXp = ReadMember(mWorking, "_mfc") == 1 ? 0 : ReadMember(*entry, "rwx");
        cashReward = SkillBonus(ReadMember(*entry, "rwsp"), JsonMember(mWorking, "_sk"));
        const int64_t bonus = ReadMember(JsonMember(mWorking, "_sk"), "64") > 0 ? 2 : 0;
        const Json::Value& items = JsonMember(*entry, "itm");
        if (items.isObject()) {
            for (const std::string& item : items.getMemberNames()) {
                // The draw runs from 0 to 99 and each item draws for itself. A chance of 25 with
                // the bonus of 2 succeeds on draws 0 to 26, and a chance of 100 succeeds on them
                // all.
                const int32_t draw = (mRandom ? mRandom() : std::rand()) % 100;
                if (draw < ReadInt(items[item]) + bonus) {
                    dropped.push_back(item);
                    mRewards[item] = "1";
                    if (mKind == "rm")
                        mItemDropped = true;
                }
            }
        }
    }
    bookCompletion(chapter, list, stake, cashReward, dropped);
}

void CMission::bookCompletion(const Json::Value& chapter, const Json::Value& list, int64_t stake,
                              int64_t cashReward, const std::vector<std::string>& dropped) {
    if (!mWorking["_pr"].isObject())
        mWorking["_pr"] = Json::Value(Json::objectValue);
    Json::Value& approval = mWorking["_pr"];
    const int64_t likes = ReadMember(approval, "_rk") + stake;
    const int64_t dislikes = ReadMember(approval, "_rdk");
    // The first completion starts the 24-hour wait for the approval reward. Later completions keep
    // the stamp, since renewing it would push the reward back each time.
    int64_t stamp = ReadMember(approval, "_prh");
    if (stamp == 0)
        stamp = hoursNow();
    if (!mWorking["_inventory"].isObject())
        mWorking["_inventory"] = Json::Value(Json::objectValue);
    const int64_t cash = capCash(ReadMember(mWorking["_inventory"], "coins"), cashReward);
    approval["_rk"] = Int(likes);
    approval["_rdk"] = Int(dislikes);
    approval["_prh"] = static_cast<Json::Int64>(stamp);
    mWorking["_inventory"]["coins"] = Int(cash);
    record("_pr", "_rk", Int(likes));
    record("_pr", "_rdk", Int(dislikes));
    record("_pr", "_prh", static_cast<Json::Int64>(stamp));
    record("_inventory", "coins", Int(cash));

    // Must come before the XP caps are worked out: the mission just completed has to be in the
    // done list, or its own "rqx" would go on holding the XP.
    if (mKind == "sm" || mKind == "prm") {
        if (!mWorking["_mi"].isObject())
            mWorking["_mi"] = Json::Value(Json::objectValue);
        Json::Value& done = mWorking["_mi"][mKind];
        if (!done.isArray())
            done = Json::Value(Json::arrayValue);
        done.append(mMissionId);
        record("_mi", mKind.c_str(), done);
    }

    // The chapter XP is held at the "rqx" of every side mission not yet
    // done, and at the chapter's goal.
    std::vector<int64_t> caps{kChapterXpGoal};
    const Json::Value& sides = JsonMember(chapter, "sm");
    const Json::Value& sideDone = JsonMember(JsonMember(mWorking, "_mi"), "sm");
    for (Json::ArrayIndex i = 0; sides.isArray() && i < sides.size(); ++i) {
        if (!ListHolds(sideDone, ReadMember(sides[i], "smid")))
            caps.push_back(ReadMember(sides[i], "rqx"));
    }
    std::sort(caps.begin(), caps.end());
    const int64_t xp = ReadMember(mWorking, "xp");
    // Finds the lowest cap at or above the current XP. With caps 50 and 80, XP 40 and a reward of
    // 25, the cap is 50, so the reward shrinks to 10. At exactly 50 the reward is 0 until the side
    // mission holding that cap is done.
    const auto cap = std::lower_bound(caps.begin(), caps.end(), xp);
    // The goal is in the list from the start, so back() exists even in a chapter without side
    // missions. It is used when the XP lies above all caps.
    mNextXp = cap != caps.end() ? *cap : caps.back();
    int64_t newXp = xp + mRewardXp;
    if (newXp >= mNextXp) {
        // The reward is rewritten as what was actually gained, so the "rxp" in the reply agrees
        // with the saved XP.
        mRewardXp = mNextXp - xp;
        newXp = mNextXp;
    }
    mWorking["xp"] = Int(newXp);
    recordTop("xp", Int(newXp));

    for (const std::string& item : dropped)
        bookItem(item, 1);
    mRewards["rewardsp"] = std::to_string(cashReward);
    mRewards["cash"] = std::to_string(cash);
    closingSteps(list);
}

void CMission::bookItem(const std::string& item, int64_t count) {
    // An item the store keeps under an inventory key is counted there, where
    // its purchases, the store's counts and its use read it; any other item
    // is counted in the game objects under its id.
    const std::string key = mStockKey ? mStockKey(item) : std::string();
    const char* document = key.empty() ? "_go" : "_inventory";
    const std::string& entry = key.empty() ? item : key;
    // Cash is booked by the callers through capCash, so an item that resolves to "coins" is left
    // out here and stays outside the item count.
    if (entry == "coins")
        return;
    if (!mWorking[document].isObject())
        mWorking[document] = Json::Value(Json::objectValue);
    const int64_t owned = ReadMember(mWorking[document], entry.c_str()) + count;
    mWorking[document][entry] = Int(owned);
    record(document, entry.c_str(), Int(owned));
}

void CMission::closingSteps(const Json::Value& list) {
    // Read after the booking, so a main mission's reply names the chapter moved into and the XP it
    // starts with.
    mRewards["chapter"] = JsonMemberString(mWorking, "_ca");
    mRewards["xp"] = std::to_string(ReadMember(mWorking, "xp"));
    if (mFinish != 0)
        recordTop("_lmi", mMissionId);
    // The counters are kept only when the save already holds exactly three of them, and nothing
    // here creates them. A side mission turns [4, 7, 2] into [4, 8, 2].
    if (const Json::Value& counts = JsonMember(mWorking, "_mic");
        counts.isArray() && counts.size() == 3) {
        const Json::ArrayIndex index = mKind == "mm" ? 0 : mKind == "sm" ? 1 : 2;
        Json::Value updated = counts;
        updated[index] = Int(ReadInt(counts[index]) + 1);
        mWorking["_mic"] = updated;
        recordTop("_mic", updated);
    }
    if (mKind == "rm") {
        // Random-mission ids are unique in a chapter; only the first entry
        // of an id is booked so that one result gets one reply.
        const Json::Value* entry = FindEntry(list, "rmid", mMissionId);
        if (entry == nullptr)
            return;
        mRewardItems = JsonMember(*entry, "itm");
        // This path stores and replies by itself, so returning right after it keeps the request
        // from being stored and answered twice.
        creditDailyGoal();
        return;
    }
    storeState();
    completeRequest(*mChapterDocument);
}

void CMission::creditDailyGoal() {
    const MissionDailyGoal goal = mDailyGoal ? mDailyGoal() : MissionDailyGoal{};
    if (goal.count != 0) {
        const std::string item = goal.itemId != 0 ? std::to_string(goal.itemId) : std::string();
        const std::string mission =
            goal.missionId != 0 ? std::to_string(goal.missionId) : std::string();
        // Widened before adding 1, so progress at the top of its range cannot overflow.
        const std::string progress = std::to_string(int64_t{goal.progress} + 1);
        // The item is tried first and the mission only if the item does not match, so one result
        // moves the goal by one step at most. The new count goes into the reply only; it is not
        // recorded in the save.
        if (mRewardItems.isObject() && !item.empty() && mRewardItems.isMember(item) &&
            mItemDropped) {
            mRewards["dailyCount"] = progress;
        } else if (!mission.empty() && goal.missionId == mMissionId) {
            mRewards["dailyItem"] = mission;
            mRewards["dailyCount"] = progress;
        }
    }
    storeState();
    completeRequest(*mChapterDocument);
}

// After a completed main mission the passed chapter is the one just left, so the next offers are
// built from the document of the new one. If that chapter has none, no reply goes out, though the
// booking is already stored.
void CMission::completeRequest(const Json::Value& chapter) {
    if (mKind == "mm" && mFinish != 0) {
        const int32_t number = chapterNumber();
        const Json::Value& next = Chapter(number);
        if (number > 8 || next.isNull())
            return;
        sendMissionReply(buildNextMissions(next));
        return;
    }
    sendMissionReply(buildNextMissions(chapter));
}

void CMission::sendMissionReply(Json::Value next) {
    Json::Value reply(Json::objectValue);
    if (mFinish == 0) {
        reply["itm"] = Json::Value();
        reply["rxp"] = 0;
        reply["retcode"] = 0;
    } else {
        Json::Value items(Json::objectValue);
        // mRewards mixes named fields with item ids. The named ones become members of the reply,
        // numbers or texts as listed here, and whatever remains is taken as an item. Only main
        // missions report real counts; for other kinds an item counts as 1.
        for (const auto& [key, text] : mRewards) {
            if (key == "cash" || key == "rewardsp" || key == "dailyItem" || key == "xp")
                reply[key] = Int(TextInt(text));
            else if (key == "dailyCount" || key == "chapter")
                reply[key] = text;
            else
                items[key] = mKind == "mm" ? Int(TextInt(text)) : Json::Value(1);
        }
        reply["itm"] = std::move(items);
        reply["rxp"] = Int(mRewardXp);
        reply["next_xp"] = Int(mNextXp);
        reply["retcode"] = 0;
        reply["missionCount"] = JsonMember(mWorking, "_mic");
    }
    reply["nextMission"] = std::move(next);
    if (mKind == "mm" && mFinish != 0) {
        // For a completed main mission chapterNumber is already the new chapter, so the ban is
        // compared with the chapter being entered.
        const bool banned = ReadMember(mControl, "ban") == chapterNumber();
        // The conditional binds more loosely than the "or", so either condition alone gives 1.
        reply["disAbout"] = banned || ReadMember(mWorking, "_mfc") == 1 ? 1 : 0;
    }
    if (mCallback)
        mCallback(reply, mUserData);
}

// --- Approval ---

void CMission::GetApprovalStatus(const MissionReplyCallback& callback, void* userData) {
    // Reads a fresh copy of the save and stores nothing, so asking for the status does not move
    // the stamp.
    ReloadState();
    const Json::Value& approval = JsonMember(mWorking, "_pr");
    const int64_t stamp = ReadMember(approval, "_prh");
    const int64_t likes = ReadMember(approval, "_rk");
    const int64_t dislikes = ReadMember(approval, "_rdk");
    const int32_t value = ApprovalValue(likes, dislikes);
    Json::Value reply(Json::objectValue);
    // Whole hours are compared: a stamp of 1000 makes the reward due from hour 1024.
    reply["result"] = stamp != 0 && hoursNow() - 24 >= stamp ? 1 : 0;
    reply["like"] = Int(likes);
    reply["dlike"] = Int(dislikes);
    reply["curValue"] = value;
    reply["lastValue"] = Int(ReadMember(approval, "_prl"));
    // The same amount ClaimApprovalReward pays, from 0 to 300; the two have to change together.
    reply["reward"] = 3 * value;
    reply["retcode"] = 0;
    if (callback)
        callback(reply, userData);
}

void CMission::ClaimApprovalReward(const MissionReplyCallback& callback, void* userData) {
    // Clears changes left pending elsewhere, since the storeState below would save them along with
    // the claim.
    mPending = Json::Value();
    ReloadState();
    if (!mWorking["_pr"].isObject())
        mWorking["_pr"] = Json::Value(Json::objectValue);
    Json::Value& approval = mWorking["_pr"];
    const int64_t stamp = ReadMember(approval, "_prh");
    const int64_t now = hoursNow();
    if (!mWorking["_inventory"].isObject())
        mWorking["_inventory"] = Json::Value(Json::objectValue);
    int64_t cash = ReadMember(mWorking["_inventory"], "coins");
    // The reward is due once a day: a claim arriving again inside the 24
    // hours of the last one pays nothing.
    if (stamp == 0 || now - 24 >= stamp) {
        const int32_t value =
            ApprovalValue(ReadMember(approval, "_rk"), ReadMember(approval, "_rdk"));
        approval["_prl"] = value;
        // Moving the stamp to now starts the next 24 hours and makes a repeated claim pay nothing.
        // "_rk" and "_rdk" stay as they are, so the next reward builds on the same totals.
        approval["_prh"] = static_cast<Json::Int64>(now);
        cash += 3 * int64_t{value};
        mWorking["_inventory"]["coins"] = static_cast<Json::Int64>(cash);
        record("_pr", "_prl", value);
        record("_pr", "_prh", static_cast<Json::Int64>(now));
        record("_inventory", "coins", static_cast<Json::Int64>(cash));
        storeState();
    }
    Json::Value reply(Json::objectValue);
    // The reply goes out whether or not anything was paid; a claim made too early just gets the
    // current cash back.
    reply["cash"] = static_cast<Json::Int64>(cash);
    if (callback)
        callback(reply, userData);
}
