/*
 * Keeps the quests by name, advances them each frame, and turns the JSON replies to mission
 * requests into story state, offers and rewards. mQuests owns the quest objects, while the active,
 * main, story and kind maps hold bare pointers to the same objects, so an entry has to leave those
 * maps before its quest is destroyed. Requests go out through mMission, which Init or
 * SetMissionRequest must have set first, and their callbacks lead to the On...Reply methods. The
 * lists from those replies, read through the table of server ids, decide which missions are
 * offered. Update runs the frame in a fixed order: pending level start, suspension, quest updates,
 * guide arrow, random quests.
 */
#include "quest_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "economy.h"
#include "game_random.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "mission_protocol.h"
#include "object_manager.h"
#include "random_quest.h"
#include "random_quest_generator.h"
#include "reward_grants.h"
#include "save_game.h"
#include "settings_manager.h"
#include "text_format.h"

// Shared by all managers: ApplyMissionCounts sets it when a reply carries disAbout 1, Shutdown
// clears it, and while it is set IsMissionOffered refuses kinds 0 and 1.
bool CQuestManager::missionsDisabled = false;

namespace {

// A reply's member as an int: a value of another type reads as 0, as does
// a number outside the 32-bit range (the conversion never aborts).
int32_t ReplyInt(const Json::Value& value) {
    if (value.isInt()) {
        return value.asInt();
    }
    if (value.isBool()) {
        return value.asBool() ? 1 : 0;
    }
    // The range test comes before the cast because casting an out-of-range double to int is
    // undefined. So 3.7 reads as 3 and 3000000000 falls through to 0.
    if (value.isDouble() && value.asDouble() >= INT32_MIN && value.asDouble() <= INT32_MAX) {
        return static_cast<int32_t>(value.asDouble());
    }
    return 0;
}

// Anything but an array gives an empty list. An unreadable element stays in as 0, so the later
// elements keep their positions, which the missionCount member relies on.
std::vector<int32_t> ReplyInts(const Json::Value& value) {
    std::vector<int32_t> out;
    if (value.isArray()) {
        out.reserve(value.size());
        for (const Json::Value& element : value) {
            out.push_back(ReplyInt(element));
        }
    }
    return out;
}

// The first value of a key stays.
template <typename Map, typename Value>
void KeepFirst(Map& map, const std::string& key, Value value) {
    map.emplace(key, std::move(value));
}

// Turns a quest kind into the key its list has in mMissionLists. Kinds 2, 4 and 5 share the last
// key with any other value not named here.
const char* OfferKey(int32_t kind) {
    switch (kind) {
        case 0:
            return "mm";
        case 1:
            return "sm";
        case 3:
            return "rm";
        default:
            return "prm";
    }
}

}  // namespace

CQuestManager::CQuestManager() {
    sInstance = this;
}

CQuestManager::~CQuestManager() {
    // Shutdown still calls Clear on the random quest generator, so it has to run before that
    // generator is destroyed.
    Shutdown();
    mRandomQuests.reset();
    mMission.reset();
    // A newer manager may have taken over the instance pointer in its constructor; destroying an
    // older one must not clear it.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

// --- Quests ---

CQuest* CQuestManager::GetQuest(FixedString name) {
    // The lookup itself makes the slot, so asking for an unknown name files a new quest that
    // FindQuest will find from then on.
    std::unique_ptr<CQuest>& slot = mQuests[name];
    if (slot == nullptr) {
        // An empty quest, not a null: the operations on any quest work on it.
        slot = std::make_unique<CQuest>();
        slot->name = name.c_str();
    }
    return slot.get();
}

// Unlike GetQuest this never files anything; an unknown name gives null.
CQuest* CQuestManager::FindQuest(FixedString name) const {
    auto found = mQuests.find(name);
    return found != mQuests.end() ? found->second.get() : nullptr;
}

// The maps of bare pointers let go first and mQuests last, since erasing from mQuests destroys the
// quest. A new map that holds quest pointers needs its own erase here.
void CQuestManager::forgetQuest(FixedString name) {
    mActive.erase(name);
    mMainMissions.erase(name);
    mStoryQuests.erase(name);
    mKind2.erase(name);
    mKind4.erase(name);
    mQuests.erase(name);
}

CQuest* CQuestManager::AdoptQuest(std::unique_ptr<CQuest> quest) {
    // The name is copied before the quest moves into the map. Any quest already filed under it is
    // destroyed and leaves all the maps, so the new one starts out inactive and pointers to the
    // old one are no longer valid.
    const FixedString name = quest->GetNameRef();
    forgetQuest(name);
    CQuest* filed = quest.get();
    mQuests[name] = std::move(quest);
    return filed;
}

void CQuestManager::ActivateQuest(CQuest& quest) {
    // Stores the quest's address, so the quest must outlive its entry. Activating the same name
    // again only replaces the entry.
    mActive[FixedString(quest.name)] = &quest;
    MarkFlagWordsDirty(true, true);
}

void CQuestManager::RemoveActiveQuest(const CQuest& quest) {
    // Only the activity ends; the quest itself stays owned by mQuests.
    mActive.erase(FixedString(quest.name));
    MarkFlagWordsDirty(true, true);
}

// Being active is not enough, the quest must also be running. If several are, the first in the
// map's order is returned.
CQuest* CQuestManager::GetRunningQuest() const {
    for (const auto& [name, quest] : mActive) {
        if (quest->running) {
            return quest;
        }
    }
    return nullptr;
}

// True when there are no prerequisites at all. A prerequisite nobody has filed yet counts as
// unfinished, and looking it up with FindQuest avoids creating it.
bool CQuestManager::AreAllQuestsFinished(const CQuest& quest) const {
    for (FixedString name : quest.Prerequisites()) {
        const CQuest* other = FindQuest(name);
        if (other == nullptr || !other->IsFinished()) {
            return false;
        }
    }
    return true;
}

void CQuestManager::RestoreQuestProgress(FixedString name) {
    // Creates the quest if needed, so there is always something to load the record into. Without a
    // save manager it stays as it is.
    CQuest* quest = GetQuest(name);
    if (CSaveManager* save = CSaveManager::GetInstance()) {
        save->LoadQuestRecord(name.c_str(), *quest);
    }
}

// --- The story ---

int32_t CQuestManager::GetChapter() const {
    trace("CQuestManager.GetChapter");
    return chapter;
}

int32_t CQuestManager::GetProgressPercent() const {
    const CEconomy* economy = CEconomy::GetInstance();
    if (economy == nullptr || economy->GetMaxXP() == 0) {
        return 0;
    }
    // Multiplies before dividing, in 64 bits, so the fraction survives and large XP cannot
    // overflow: 250 of 1000 gives 25000 / 1000 = 25.
    return static_cast<int32_t>(int64_t{100} * economy->GetXP() / economy->GetMaxXP());
}

int32_t CQuestManager::GetApprovalPercent() const {
    // Equal counts sit in the middle at 500, which is 50 percent, and ten votes of difference move
    // it by one point. With 300 blue and 100 red, a is 700 and the result 70. The ends are held at
    // 0 and 100.
    const int64_t a = int64_t{blueCount} - redCount + 500;
    return a >= 1010 ? 100 : (a > -10 ? static_cast<int32_t>(a / 10) : 0);
}

bool CQuestManager::IsSideMission67Done() const {
    // A later chapter counts as proof by itself. Within chapter 2 the answer depends on the
    // finishSm list of the latest progress sync that carried one.
    if (chapter >= 3) {
        return true;
    }
    return chapter == 2 &&
           std::count(finishedSideMissions.begin(), finishedSideMissions.end(), 67) > 0;
}

bool CQuestManager::IsSideMission75Done() const {
    if (chapter >= 2) {
        return true;
    }
    return chapter == 1 &&
           std::count(finishedSideMissions.begin(), finishedSideMissions.end(), 75) > 0;
}

bool CQuestManager::IsChapterGateOpen() const {
    if (chapter >= 2) {
        return true;
    }
    const CEconomy* economy = CEconomy::GetInstance();
    // Chapter 1 needs at least 500 XP, chapter 0 is always closed, and without an economy the gate
    // stays shut.
    return chapter == 1 && economy != nullptr && economy->GetXP() > 499;
}

// --- Server ids and the offer ---

int32_t CQuestManager::GetServerId(FixedString name) {
    // An unregistered name reads as the map's zero value and gets an entry by being asked for.
    return mServerIds[name];
}

void CQuestManager::RegisterServerId(FixedString name) {
    int32_t id = -1;
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    // A name without a setting, or with an id above the limit, is left unregistered, and an
    // earlier registration of it stays untouched.
    if (settings == nullptr ||
        !settings->GetInt("ID_LIST", FixedString128(name.c_str().c_str()), id,
                          FixedString128("TransportMissionServerAndClientID")) ||
        id > kMaxServerId) {
        return;
    }
    mServerIds[name] = id;
    // Only an id inside the table gets the way back from id to name. Any other id is known to
    // GetServerId alone, so IsMissionOffered cannot match it. The table is sized here too because
    // a name may be registered before Init runs.
    if (id >= 0 && id < kServerIdTableSize) {
        if (mServerNames.size() != kServerIdTableSize) {
            mServerNames.resize(kServerIdTableSize);
        }
        mServerNames[static_cast<size_t>(id)] = name;
    }
}

FixedString CQuestManager::NameOfServerId(int32_t id) const {
    // The last test covers a table that has not been sized yet. An id in range that no name has
    // claimed also gives an empty name.
    if (id < 0 || id >= kServerIdTableSize || static_cast<size_t>(id) >= mServerNames.size()) {
        return FixedString();
    }
    return mServerNames[static_cast<size_t>(id)];
}

bool CQuestManager::IsMissionOffered(const CQuest& quest) const {
    const int32_t kind = quest.GetKind();
    if (kind > 5) {
        return false;
    }
    // The chapter ban and the global switch stop only kinds 0 and 1. With bannedChapter 7 they
    // vanish while chapter is 7 and return in any other chapter, if still listed; the other kinds
    // go by their list alone.
    if ((kind == 0 || kind == 1) && (bannedChapter == chapter || missionsDisabled)) {
        return false;
    }
    auto list = mMissionLists.find(OfferKey(kind));
    if (list == mMissionLists.end()) {
        return false;
    }
    const std::string& name = quest.name;
    for (int32_t id : list->second) {
        const FixedString held = NameOfServerId(id);
        // An id without a name yields an empty string, which must not match a quest whose own name
        // is empty.
        if (!held.IsEmpty() && held.c_str() == name) {
            return true;
        }
    }
    return false;
}

// --- The mission request and its replies ---

void CQuestManager::SendProgressSync(const Json::Value& body) {
    trace("CQuestManager.SendProgressSync");
    if (mMission == nullptr) {
        return;
    }
    // One mission object serves the different requests, so the opcode is set right before each
    // HandleRequest that depends on it.
    mMission->SetOpcode(CMission::kOpcodeMissionList);
    mMission->HandleRequest(
        body, [this](const Json::Value& reply, void*) { OnProgressReply(reply); }, nullptr);
}

// Sends the quest's server id and its outcome. The quest's address travels along as the user
// pointer and comes back in OnMissionReply, so the quest must live until the reply has been
// handled.
void CQuestManager::ReportMissionEnd(CQuest& quest, const std::string& list, int32_t finish) {
    if (mMission == nullptr) {
        return;
    }
    Json::Value params(Json::objectValue);
    params["id"] = GetServerId(quest.GetNameRef());
    params["finish"] = finish;
    params["mission"] = list;
    if (mWorld != nullptr) {
        char line[192];
        std::snprintf(line, sizeof line, "[quest] %s reports: id %d, finish %d, mission \"%s\"",
                      quest.name.c_str(), params["id"].asInt(), finish, list.c_str());
        mWorld->Trace(line);
    }
    mMission->SetOpcode(CMission::kOpcodeMissionResult);
    mMission->HandleRequest(
        params,
        [this](const Json::Value& reply, void* user) {
            OnMissionReply(reply, static_cast<CQuest*>(user));
        },
        &quest);
}

void CQuestManager::RequestRating() {
    if (mMission != nullptr) {
        mMission->GetApprovalStatus(
            [this](const Json::Value& reply, void*) { OnRatingReply(reply); }, nullptr);
    }
}

void CQuestManager::RequestDailyReward() {
    if (mMission != nullptr) {
        mMission->ClaimApprovalReward(
            [this](const Json::Value& reply, void*) { OnDailyRewardReply(reply); }, nullptr);
    }
}

// Takes ownership and fills in only the hooks the request lacks, so a caller can pass one with its
// own random source, clock or listeners and keep them.
void CQuestManager::SetMissionRequest(std::unique_ptr<CMission> mission) {
    mMission = std::move(mission);
    if (mMission != nullptr && !mMission->HasRandom()) {
        // The item draws come from the game's seeded generator, so a run
        // draws the same items whatever else calls rand().
        mMission->SetRandom([] { return static_cast<int32_t>(GameRand()); });
    }
    if (mMission != nullptr && !mMission->HasClock() && sMissionClock) {
        mMission->SetClock(sMissionClock);
    }
    if (mMission != nullptr && !mMission->HasCashTrimmedListener() && sMissionCashTrimmed) {
        mMission->SetCashTrimmedListener(sMissionCashTrimmed);
    }
    if (mMission != nullptr && !mMission->HasStockKeySource()) {
        // A reward item kept by the store under an inventory key (the revive
        // item, the healing gene) is booked there, where it is used.
        mMission->SetStockKeySource([](const std::string& item) {
            const CItemManager* items = CItemManager::GetInstance();
            // Accepts one to nine digits only. The largest such number, 999999999, fits an
            // int32_t, so the loop below cannot overflow; "305" builds up as 3, 30, 305. Anything
            // else gives an empty key.
            if (items == nullptr || item.empty() || item.size() > 9 ||
                item.find_first_not_of("0123456789") != std::string::npos) {
                return std::string();
            }
            int32_t id = 0;
            for (const char digit : item) {
                id = id * 10 + (digit - '0');
            }
            const CItemData* data = items->FindItemById(id);
            return data != nullptr ? items->GetStockKey(data->GetName()) : std::string();
        });
    }
}

void CQuestManager::ResetMissionRequest() {
    if (mMission != nullptr) {
        mMission->ResetMissionRequest();
    }
}

// Collects the whole reply first and then replaces the offer lists at once, so a list missing from
// the reply is gone afterwards. The single values such as the ban keep their old setting when
// absent.
void CQuestManager::OnProgressReply(const Json::Value& reply) {
    if (!reply.isObject()) {
        return;
    }
    std::map<std::string, std::vector<int32_t>> lists;
    for (auto member = reply.begin(); member != reply.end(); ++member) {
        const std::string key = member.name();
        if (key == "retcode") {
            continue;
        }
        // These members are single numbers. Each is stored as a list of exactly one, which is what
        // makes the front() calls below valid.
        if (key == "mm" || key == "ban_ch7" || key == "recover_hp") {
            lists[key] = {ReplyInt(*member)};
        } else if (key == "finish_ch8") {
            storyFinished = ReplyInt(*member);
        } else {
            lists[key] = ReplyInts(*member);
        }
    }
    if (auto ban = lists.find("ban_ch7"); ban != lists.end()) {
        bannedChapter = ban->second.front();
    }
    if (auto recover = lists.find("recover_hp"); recover != lists.end()) {
        recoverPercent = std::clamp(recover->second.front(), 0, 100);
    }
    if (auto finished = lists.find("finishSm"); finished != lists.end()) {
        finishedSideMissions = finished->second;
    }
    // Moves the lists away, so the values picked out above must be read before this line.
    mMissionLists = std::move(lists);
    if (mWorld != nullptr) {
        std::string line = "[quest] progress sync:";
        for (const auto& [key, ids] : mMissionLists) {
            line += " " + key;
            for (int32_t id : ids) {
                line += " " + std::to_string(id);
            }
            line += ",";
        }
        // Every list ends in a comma and the last is dropped, as in "mm 12, sm 3 4". With no lists
        // the line ends in the colon and nothing is removed.
        if (line.back() == ',') {
            line.pop_back();
        }
        mWorld->Trace(line.c_str());
    }
}

// Sorts the reply into reward amounts, id lists and XP, then hands them to the quest according to
// its state. A quest that is neither finished nor failed gets nothing, though the daily progress
// and storyFinished may already have changed on the way.
void CQuestManager::OnMissionReply(const Json::Value& reply, CQuest* quest) {
    if (quest == nullptr || !reply.isObject()) {
        return;
    }
    std::map<std::string, int32_t> rewards;
    std::map<std::string, std::vector<int32_t>> lists;
    int32_t xp = 0;
    bool xpSeen = false;
    for (auto member = reply.begin(); member != reply.end(); ++member) {
        const std::string key = member.name();
        const Json::Value& value = *member;
        if (key == "itm") {
            if (value.isObject()) {
                for (auto item = value.begin(); item != value.end(); ++item) {
                    // Item amounts share one map with the plain members below. If a name occurs in
                    // both places, the one met first keeps its amount.
                    KeepFirst(rewards, item.name(), ReplyInt(*item));
                }
            }
        } else if (key == "xp") {
            if (!xpSeen) {
                xp = ReplyInt(value);
                xpSeen = true;
            }
        } else if (key == "dailyCount") {
            // The presence of the member is what counts: progress goes up by one and the reward is
            // 1, whatever value it carries.
            if (dailyProgress) {
                dailyProgress(1);
            }
            KeepFirst(rewards, key, 1);
        } else if (key == "missionCount") {
            const std::vector<int32_t> counts = ReplyInts(value);
            static const char* const kCountKeys[3] = {
                "mainMissionFinishedNum", "sideMissionFinishedNum", "otherMissionFinishedNum"};
            // The position gives the meaning: [4, 7, 2] is 4 main, 7 side and 2 other. A shorter
            // array leaves the remaining keys out, and entries past the third are ignored.
            for (size_t i = 0; i < counts.size() && i < 3; ++i) {
                KeepFirst(rewards, kCountKeys[i], counts[i]);
            }
        } else if (key == "nextMission") {
            if (value.isObject()) {
                for (auto next = value.begin(); next != value.end(); ++next) {
                    const std::string nextKey = next.name();
                    // Takes effect at once, while the other lists in here go to the quest with the
                    // rewards and do not touch mMissionLists yet.
                    if (nextKey == "finish_ch8") {
                        storyFinished = ReplyInt(*next);
                    } else if (nextKey == "retcode") {
                        continue;
                    } else if (nextKey == "mm") {
                        KeepFirst(lists, nextKey, std::vector<int32_t>{ReplyInt(*next)});
                    } else {
                        KeepFirst(lists, nextKey, ReplyInts(*next));
                    }
                }
            }
        } else if (key == "chapter") {
            // "ch4" is chapter 4. A text too short to have a third
            // character, or a non-digit there, reads as 0.
            int32_t number = 0;
            if (value.isString()) {
                const std::string text = value.asString();
                if (text.size() >= 3 && text[2] >= '0' && text[2] <= '9') {
                    number = text[2] - '0';
                }
            }
            KeepFirst(rewards, key, number);
        } else {
            KeepFirst(rewards, key, ReplyInt(value));
        }
    }
    if (mWorld != nullptr) {
        std::string line = std::string("[quest] ") + quest->name.c_str() + " reply:";
        for (const auto& [key, amount] : rewards) {
            line += " " + key + " " + std::to_string(amount) + ",";
        }
        line += " xp " + std::to_string(xp);
        mWorld->Trace(line.c_str());
    }
    if (quest->IsFinished()) {
        quest->StoreReward(rewards, lists, xp);
    } else if (quest->IsFailed()) {
        quest->ApplyFailReply(rewards, lists, xp);
    }
}

// Takes rewards and lists in the shape OnMissionReply builds them and makes them the manager's
// current state.
void CQuestManager::ApplyMissionCounts(const std::map<std::string, int32_t>& rewards,
                                       const std::map<std::string, std::vector<int32_t>>& lists) {
    // Writes to out only when the key is present, so a count or chapter missing from the rewards
    // keeps its previous value.
    auto value = [&rewards](const char* key, int32_t& out) {
        if (auto found = rewards.find(key); found != rewards.end()) {
            out = found->second;
            return true;
        }
        return false;
    };
    int32_t other = 0;
    const bool main = value("mainMissionFinishedNum", mainFinished);
    const bool side = value("sideMissionFinishedNum", sideFinished);
    // Main and side are looked up beforehand and the third lookup stands first in the condition,
    // so short-circuiting skips none of them. Counts of 4, 7 and 2 give a total of 13.
    if (value("otherMissionFinishedNum", other) || main || side) {
        missionsFinished = mainFinished + sideFinished + other;
    }
    value("chapter", chapter);
    int32_t disabled = 0;
    if (value("disAbout", disabled) && disabled == 1) {
        missionsDisabled = true;
    }
    // Empty lists mean no news and keep the current offer; otherwise the whole set is replaced,
    // not merged.
    if (!lists.empty()) {
        mMissionLists = lists;
    }
}

void CQuestManager::OnRatingReply(const Json::Value& reply) {
    if (!reply.isObject()) {
        return;
    }
    // A missing member reads as 0, so a reply without the counts resets them. The daily award flag
    // is only ever raised here.
    blueCount = ReplyInt(reply["like"]);
    redCount = ReplyInt(reply["dlike"]);
    if (ReplyInt(reply["result"]) == 1) {
        dailyAwardDue = true;
    }
}

std::string CQuestManager::OnDailyRewardReply(const Json::Value& reply) {
    dailyRewardText.clear();
    if (!reply.isObject() || !reply.isMember("cash")) {
        return dailyRewardText;
    }
    CEconomy* economy = CEconomy::GetInstance();
    // The reply carries the new coin total, not the gain, so the old balance must be read before
    // SetCoins overwrites it. With 1200 coins before and a total of 1700, the text shows 500.
    const int32_t before = economy != nullptr ? economy->GetCoins() : 0;
    const int32_t total = ReplyInt(reply["cash"]);
    if (economy != nullptr) {
        economy->SetCoins(total);
    }
    const int64_t reward = int64_t{total} - before;
    char amount[32];
    std::snprintf(amount, sizeof amount, "%lld", static_cast<long long>(reward));
    const char* format =
        mWorld != nullptr ? mWorld->LocalisedText("UI", "UI_Daily_POPUP") : nullptr;
    // Without a localised format the bare number serves as the text.
    if (format == nullptr) {
        dailyRewardText = amount;
        return dailyRewardText;
    }
    char text[1024];
    FormatLocalisedText(text, sizeof text, format, "s", amount);
    dailyRewardText = text;
    return dailyRewardText;
}

// Takes over the story state from the user document. Each member is optional, and one that is
// absent leaves its values alone.
void CQuestManager::OnUserData(const Json::Value& document) {
    if (!document.isObject()) {
        return;
    }
    if (document.isMember("_ca")) {
        const Json::Value& value = document["_ca"];
        int32_t number = 0;
        // Only a text names a chapter ("ch3"); any other value is chapter 0.
        if (value.isString()) {
            const std::string text = value.asString();
            if (text.size() >= 3 && text[2] >= '0' && text[2] <= '9') {
                number = text[2] - '0';
            }
        }
        chapter = number;
    }
    if (document.isMember("_mfc")) {
        storyFinished = ReplyInt(document["_mfc"]);
    }
    if (document.isMember("_mic") && document["_mic"].isArray()) {
        std::vector<int32_t> counts = ReplyInts(document["_mic"]);
        // Pads a short array with zeros so the three indexes below are valid: [5, 2] becomes 5, 2,
        // 0 and a total of 7. The sum is formed in 64 bits and then clamped to the int range.
        counts.resize(3, 0);
        mainFinished = counts[0];
        sideFinished = counts[1];
        missionsFinished = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{counts[0]} + counts[1] + counts[2], INT32_MIN, INT32_MAX));
    }
}

// --- Lifecycle and the frame ---

void CQuestManager::Init() {
    if (chaseRecord == nullptr) {
        chaseRecord = std::make_unique<int32_t>(-1);
    }
    if (mMission == nullptr) {
        SetMissionRequest(std::make_unique<CMission>());
    }
    mServerNames.resize(kServerIdTableSize);
    if (missionRewards.empty()) {
        LoadMissionRewardTables(missionRewards);
    }
    InstallRewardHooks(RewardHooks());
}

// The order matters: quests are suspended while they are still filed, script objects are released
// while the quests exist, and the pointer maps are emptied before mQuests destroys what they point
// to.
void CQuestManager::Shutdown() {
    SuspendInactiveQuests();
    allowed = true;
    ResetMissionSequences();
    mMissionLists.clear();
    for (auto& [name, quest] : mQuests) {
        if (quest != nullptr) {
            quest->ReleaseScriptObject();
        }
    }
    mActive.clear();
    mMainMissions.clear();
    mStoryQuests.clear();
    mKind2.clear();
    mKind4.clear();
    if (mRandomQuests != nullptr) {
        mRandomQuests->Clear();
    }
    mQuests.clear();
    if (CSaveManager* save = CSaveManager::GetInstance()) {
        save->ClearQuestRecords();
    }
    missionsDisabled = false;
    mGuideHidden = false;
    MarkFlagWordsDirty(true, true);
}

void CQuestManager::ReleaseTables() {
    chaseRecord.reset();
    missionRewards.clear();
}

void CQuestManager::Update(int32_t ms) {
    if (mLevelStartPending) {
        // Cleared before the call, so a level start requested from within OnLevelStart is kept for
        // the next frame.
        mLevelStartPending = false;
        OnLevelStart();
    }
    if (IsAnyQuestRunning()) {
        SuspendInactiveQuests();
    }
    // The main missions first, then the other story quests, then the
    // active quests none of those maps hold; copied first, as a quest's
    // update may end another quest's activity or unlock one.
    std::vector<CQuest*> quests;
    quests.reserve(mMainMissions.size() + mStoryQuests.size() + mActive.size());
    for (const auto& [name, quest] : mMainMissions) {
        quests.push_back(quest);
    }
    for (const auto& [name, quest] : mStoryQuests) {
        quests.push_back(quest);
    }
    for (const auto& [name, quest] : mActive) {
        // Skips names gathered from the two maps above, so an active main or story quest is not
        // updated twice in a frame.
        if (mMainMissions.count(name) == 0 && mStoryQuests.count(name) == 0) {
            quests.push_back(quest);
        }
    }
    // The copies are bare pointers, so a quest's update must not destroy another quest, for
    // instance by adopting a new one under its name.
    for (CQuest* quest : quests) {
        quest->Update(ms);
    }
    UpdateQuestGuide();
    MakeRandomQuestDirector();
    if (mRandomQuests != nullptr) {
        mRandomQuests->UpdatePool(ms);
        mRandomQuests->UpdateRandomQuests(ms);
    }
}

void CQuestManager::OnLevelStart() {
    IMissionWorld& mission = MissionWorld();
    // -1 means no start point was saved, and the hero stays where the level put him.
    if (savedStartPoint != -1) {
        mission.PlaceHeroAtStartPoint(savedStartPoint);
    }
    // Only a place the pool knows is marked: the place a save keeps may name
    // none (0 when no random quest ever ran), and marking it would age every
    // other place's use.
    if (mRandomQuests != nullptr && mRandomQuests->placeUse.count(lastRandomPlace) != 0) {
        mRandomQuests->placeUse[lastRandomPlace] = 0;
    }
    // Chapters outside 1 to 8 show banner 0, so chapter 9 does too, yet it still gets the chapter
    // element below.
    mission.ShowChapterBanner(chapter >= 1 && chapter <= 8 ? chapter : 0);
    if (chapter != 0) {
        mission.ShowChapterElement();
    }
}

// Made on first use. Code that should not create the generator tests mRandomQuests directly
// instead of calling this.
CRandomQuestGenerator& CQuestManager::RandomQuests() {
    if (mRandomQuests == nullptr) {
        mRandomQuests = std::make_unique<CRandomQuestGenerator>(*this);
    }
    return *mRandomQuests;
}

// Works in two passes, collecting first and changing afterwards, so that no map is altered while
// it is being walked. Update calls it on every frame while a quest runs, which is why quests
// already dealt with must be recognised cheaply.
void CQuestManager::SuspendInactiveQuests() {
    // Every quest with objects in the world counts, not only the active
    // ones: a quest unlocked but not yet started has loaded its level file
    // too. What is put aside here holds no objects afterwards, so the walk
    // finds nothing more to do on the frames that follow; the street
    // missions are offered again once no quest runs.
    std::vector<CQuest*> suspended;
    for (const auto& [name, quest] : mQuests) {
        if (quest == nullptr || quest->objects.empty() || quest->running) {
            continue;
        }
        // Already put aside: what it still lists are the objects it keeps.
        const bool random = quest->IsRandom();
        if (mActive.count(name) == 0 && !quest->IsInProgress() &&
            (random || !quest->IsLoaded()) && quest->HoldsOnlyKeptObjects()) {
            continue;
        }
        suspended.push_back(quest.get());
    }
    bool changed = false;
    for (CQuest* quest : suspended) {
        auto* random = dynamic_cast<CRandomQuest*>(quest);
        const int32_t kind = quest->GetKind();
        // Kinds 2 and 5 and finished quests keep their state. A random quest among them still has
        // its objects unloaded; any other is left alone entirely.
        const bool putAside = kind != 2 && kind != 5 && !quest->IsFinished();
        if (random == nullptr && !putAside) {
            continue;
        }
        changed = true;
        // The objects' effects come off first, while the quest still lists
        // its effect objects (clearing the spawned objects empties that
        // list): the carried and collected objects it keeps stay in the
        // world without them.
        quest->HideObjectEffects();
        if (random != nullptr) {
            random->UnloadObjects();
        }
        if (!putAside) {
            continue;
        }
        // A suspended quest's objects leave the world with it: its next
        // unlock loads its level file again, and the ids that file makes
        // must be free by then.
        quest->SetLoaded(false);
        mActive.erase(FixedString(quest->name));
        quest->SetInProgress(false);
        quest->SetFinished(false);
        quest->ClearSpawnedObjects();
        // These two quests also give up their carried objects, which other suspended quests keep
        // in the world.
        if (quest->name == "SideMission043GreyMoth001" ||
            quest->name == "SideMission031ConvoyMotorcade") {
            quest->DestroyCarriedObjects();
        }
        quest->ReleaseScriptObject();
    }
    // Frames on which nothing was suspended do not mark the flag words for rewriting.
    if (changed) {
        MarkFlagWordsDirty(true, true);
    }
}

void CQuestManager::UpdateQuestGuide() {
    if (IsAnyQuestRunning()) {
        // The arrow is switched off once, on the first frame of a run; mGuideHidden prevents
        // repeating the call until no quest runs.
        if (!mGuideHidden && guideArrow) {
            guideArrow(-1, false);
        }
        mGuideHidden = true;
        return;
    }
    mGuideHidden = false;
    if (mWorld == nullptr || !guideArrow) {
        return;
    }
    // A single active quest of kind 1 is enough to limit the arrow to that kind. Otherwise every
    // active quest competes except kinds 2 and 5.
    bool sideOnly = false;
    for (const auto& [name, quest] : mActive) {
        sideOnly = sideOnly || quest->GetKind() == 1;
    }
    float hx = 0, hy = 0, hz = 0;
    if (!mWorld->HeroPosition(hx, hy, hz)) {
        return;
    }
    int32_t best = -1;
    double bestDistance = 0;
    for (const auto& [name, quest] : mActive) {
        const int32_t kind = quest->GetKind();
        if (sideOnly ? kind != 1 : (kind == 2 || kind == 5)) {
            continue;
        }
        float mx = 0, my = 0, mz = 0;
        const int32_t marker = quest->MarkerObject();
        if (marker == -1 || !mWorld->ObjectPosition(marker, mx, my, mz)) {
            continue;
        }
        // Measures on the x and y axes only, so height does not matter: a marker 3 and 4 units
        // away is at distance 5. On a tie the marker found first stays.
        const double distance = std::hypot(double{hx} - mx, double{hy} - my);
        if (best == -1 || distance < bestDistance) {
            best = marker;
            bestDistance = distance;
        }
    }
    if (best != -1) {
        guideArrow(best, sideOnly);
    }
}

void CQuestManager::ResetPlayTimer() {
    trace("CQuestManager.ResetPlayTimer");
    levelTimingBegun = true;
    itemCounters[0] = itemCounters[1] = itemCounters[2] = 0;
    collected = 0;
}

// Ignores a repeat of the same event within two seconds and leaves the stamp unchanged. Of one
// event at 0, 1500 and 2500 ms, the second is dropped and the third accepted, because it is
// measured from 0. A different event is taken at once.
void CQuestManager::TrackMissionTime(int32_t eventId, int64_t nowMs) {
    if (eventId == mTrackedEvent && nowMs - mTrackedStamp < 2000) {
        return;
    }
    mTrackedEvent = eventId;
    mTrackedStamp = nowMs;
}

// --- What the rest of the game keeps here ---

void CQuestManager::MakeRandomQuestDirector() {
    constexpr int32_t kRandomQuestDirectorType = 140015;
    // Update calls this every frame. An id of 0 or more ends the search; while creation fails the
    // id stays negative and the next frame tries again.
    if (randomQuestDirectorId >= 0) {
        return;
    }
    // An installed hook takes precedence over the object manager, even when it returns no valid
    // id.
    if (makeRandomQuestDirector) {
        randomQuestDirectorId = makeRandomQuestDirector();
        return;
    }
    if (CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
        int32_t id = -1;
        if (objects->CreateObject(kRandomQuestDirectorType, &id) != nullptr) {
            randomQuestDirectorId = id;
        }
    }
}

// Counts a purchase towards the running quest's objective of the same name. It does nothing for an
// amount of zero or less, without a running quest, or when no objective has that name.
void CQuestManager::ReportItemBought(int32_t amount, const std::string& name) {
    if (amount <= 0) {
        return;
    }
    CQuest* quest = GetRunningQuest();
    if (quest == nullptr) {
        return;
    }
    auto objective = quest->objectives.find(name);
    if (objective != quest->objectives.end()) {
        const int64_t counter = int64_t{objective->second.counter} + amount;
        // The sum is held at the int maximum instead of wrapping: 2147483640 plus 20 gives
        // 2147483647.
        objective->second.counter = static_cast<int32_t>(std::min<int64_t>(counter, INT32_MAX));
    }
}

void CQuestManager::ClaimDailyAward(void (*completion)()) {
    trace("CQuestManager.ClaimDailyAward");
    RequestDailyReward();
    // The completion is not tied to the reply, which goes to OnDailyRewardReply, and it is called
    // even when there is no mission request to send.
    if (completion != nullptr) {
        completion();
    }
}

void CQuestManager::StartMissionProgress() {
    trace("CQuestManager.StartMissionProgress");
    missionProgressStarted = true;
    Init();
}

void CQuestManager::LoadMissionFiles() {
    trace("CQuestManager.LoadMissionFiles");
    // Needs the mission request from Init. Once the files are loaded, further calls return here.
    if (mMission == nullptr || mMission->HasMissionFiles()) {
        return;
    }
    if (!mMission->HasKeyStore()) {
        // The protocol books into the published save game's key section.
        mMission->SetKeyStore(
            {[] {
                 // Looked up on each call rather than captured, so the store follows whichever
                 // save manager is current. Without one, reads give a null value and writes are
                 // dropped.
                 CSaveManager* save = CSaveManager::GetInstance();
                 return save != nullptr ? save->JsonSection().ToJson() : Json::Value();
             },
             [](const Json::Value& document) {
                 if (CSaveManager* save = CSaveManager::GetInstance()) {
                     save->JsonSection().LoadFromJson(document);
                     // Loading the document only changes the section in memory, so it is saved
                     // straight afterwards.
                     save->JsonSection().Save();
                 }
             }});
    }
    mMission->LoadMissionFiles();
    // Errors are only printed; whatever did load stays in use.
    for (const std::string& error : mMission->Errors()) {
        kqf::Console::Println("[quest] mission files: %s", error.c_str());
    }
}

void CQuestManager::ReportEvent(int32_t id) {
    // Checked first so that no text is formatted when nobody listens.
    if (sTrace != nullptr) {
        char line[64];
        std::snprintf(line, sizeof line, "CQuestManager.ReportEvent(%d)", id);
        sTrace(line);
    }
}

void CQuestManager::ResetRunningQuest() {
    trace("CQuestManager.ResetRunningQuest");
    if (CQuest* quest = GetRunningQuest()) {
        quest->Reset();
    }
}

void CQuestManager::ClearMaps() {
    trace("CQuestManager.ClearMaps");
}
