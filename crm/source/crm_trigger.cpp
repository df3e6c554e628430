// What one campaign does with a pointcut: its fatigue group, impression
// limits, frequency draw, online rules and priority group, the impression
// bookkeeping and the state records the manager saves.
#include "crm/crm_campaign.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "crm/crm_manager.h"

namespace {

// Guards both replaceable sources below, the clock and the random draw.
std::mutex gClockMutex;
std::function<uint32_t()> gClock;
std::function<int()> gRandom;

std::mutex gUsedGroupsMutex;
// Groups that have already fired in the current round, shared by the campaigns of the whole
// process. Names stay until ClearUsedPriorityGroups, so whoever runs a round must clear them
// afterwards or the groups stay blocked.
std::vector<std::string> gUsedPriorityGroups;

// The newest `max` impressions must span at least `interval` seconds; a
// limit of no impressions at all blocks every trigger.
bool LimitBlocks(const ImpressionLimit& limit, const std::deque<uint32_t>& times, uint32_t now) {
    // The cast turns a negative max into a huge count: -1 becomes 4294967295, which no history
    // reaches, so such a limit does not block.
    const uint32_t max = uint32_t(limit.max);
    if (max == 0)
        return true;
    if (max > times.size())
        return false;
    // Relies on times running from oldest to newest. With max 3 and times 0, 10, 20 this picks 0:
    // under an interval of 86400 a trigger at 86399 is blocked and one at 86400 passes.
    const uint32_t oldest = times[times.size() - max];
    return uint32_t(now - oldest) < uint32_t(limit.interval);
}

Json::Value TimesToJson(const std::deque<uint32_t>& times) {
    Json::Value list(Json::arrayValue);
    for (uint32_t time : times)
        list.append(Json::UInt(time));
    return list;
}

// Keeps the low 32 bits, so -1 becomes 4294967295, and reads a boolean as 1 or 0. Text, null and
// fractions are refused with *out untouched, which lets Deserialize keep a field's old value.
bool Integral32(const Json::Value& value, uint32_t* out) {
    if (value.isBool()) {
        *out = value.asBool() ? 1 : 0;
        return true;
    }
    if (value.isInt64() && value.isIntegral()) {
        *out = uint32_t(uint64_t(value.asInt64()));
        return true;
    }
    if (value.isUInt64() && value.isIntegral()) {
        *out = uint32_t(value.asUInt64());
        return true;
    }
    return false;
}

}  // namespace

// The function is copied under the lock and called outside it. The mutex is not recursive, so a
// clock that itself called CrmRand or SetCrmClock would otherwise deadlock.
uint32_t CrmNow() {
    std::function<uint32_t()> clock;
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        clock = gClock;
    }
    return clock ? clock() : uint32_t(uint64_t(std::time(nullptr)));
}

// Calls its source outside the lock for the same reason as CrmNow. A replacement should return no
// negative number, since the caller takes the remainder by 100 as a draw from 0 to 99.
int CrmRand() {
    std::function<int()> random;
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        random = gRandom;
    }
    return random ? random() : std::rand();
}

// An empty function brings the system clock back.
void SetCrmClock(std::function<uint32_t()> clock) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gClock = std::move(clock);
}

void SetCrmRandom(std::function<int()> random) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gRandom = std::move(random);
}

// The smaller number comes first. Equal priorities compare false both ways, as the strict ordering
// of a standard sort demands.
bool CompareCampaignPriority(const std::shared_ptr<Actions>& a, const std::shared_ptr<Actions>& b) {
    return a->GetPriority() < b->GetPriority();
}

// --- FatigueGroup ---

bool FatigueGroup::IsExpired(uint32_t stored, uint32_t now) const {
    // An impression exactly retention_ seconds old is still kept; one second more and it goes. The
    // difference is unsigned, so a stored time ahead of now wraps to a huge age and counts as
    // expired.
    return uint32_t(now - stored) > retention_;
}

void FatigueGroup::PruneImpressions(uint32_t now) {
    impressions_.erase(std::remove_if(impressions_.begin(), impressions_.end(),
                                      [&](uint32_t time) { return IsExpired(time, now); }),
                       impressions_.end());
}

// Only asks: the impression is added later by AddImpressionsAndFatigueGroups, once the campaign
// has really fired or its pop-up has been shown. A group without limits allows everything.
bool FatigueGroup::IsAllowed(uint32_t now) {
    PruneImpressions(now);
    for (const ImpressionLimit& limit : limits_) {
        if (LimitBlocks(limit, impressions_, now))
            return false;
    }
    return true;
}

Json::Value FatigueGroup::ToJson() const {
    Json::Value record(Json::objectValue);
    record["GroupName"] = name_;
    record["ImpressionArray"] = TimesToJson(impressions_);
    return record;
}

// A record that names another group is refused, one without a name is accepted. The present
// impressions are replaced only if the record has an array; elements that are not integers are
// skipped, whereas Actions::Deserialize refuses the record for them.
int32_t FatigueGroup::FromJson(const Json::Value& record) {
    if (!record.isObject())
        return -34;
    if (record.isMember("GroupName")) {
        std::string name;
        if (!CrmAsText(record["GroupName"], &name) || name != name_)
            return -34;
    }
    const Json::Value& list = record["ImpressionArray"];
    if (!list.isArray())
        return 0;
    impressions_.clear();
    for (const Json::Value& element : list) {
        if (element.isInt())
            impressions_.push_back(uint32_t(element.asInt()));
        else if (element.isUInt())
            impressions_.push_back(element.asUInt());  // a time past 2038 stays a time
    }
    return 0;
}

// --- Actions: evaluation ---

void Actions::ClearUsedPriorityGroups() {
    std::lock_guard<std::mutex> lock(gUsedGroupsMutex);
    gUsedPriorityGroups.clear();
}

bool Actions::IsPriorityGroupFree() const {
    if (priorityGroup_.empty())
        return true;
    std::lock_guard<std::mutex> lock(gUsedGroupsMutex);
    return std::find(gUsedPriorityGroups.begin(), gUsedPriorityGroups.end(), priorityGroup_) ==
           gUsedPriorityGroups.end();
}

// A campaign with offline_ false needs a connection, and a secured object needs one whatever
// offline_ says. kCrmGiveBundleSecured is not held to that second rule. A campaign without a
// manager counts as online.
bool Actions::IsActionAvailable() const {
    const bool online = manager_ == nullptr || manager_->IsOnline();
    if (!offline_ && !online)
        return false;
    if (actionType_ == kCrmGiveObjectSecured)
        return online;
    return true;
}

int32_t Actions::CheckImpressionLimits(uint32_t time) {
    // Impressions leave from the old end once they have outlived each of the limits. With
    // intervals of 60 and 600, one made at 0 is still needed at 120 because of the second limit.
    // Without limits nothing could hold an impression back and the loop would empty the list.
    if (!limits.empty()) {
        while (!impressions.empty()) {
            const uint32_t oldest = impressions.front();
            bool expiredForAll = true;
            for (const ImpressionLimit& limit : limits) {
                if (uint32_t(time - oldest) < uint32_t(limit.interval))
                    expiredForAll = false;
            }
            if (!expiredForAll)
                break;
            impressions.pop_front();
        }
    }
    // The draw runs from 0 to 99 and blocks when it exceeds the frequency: at 0.5 a draw of 50
    // passes and 51 does not. It comes before the limits are tested, so a campaign that its limits
    // then block has used up a draw too.
    const int draw = CrmRand() % 100;
    if (draw / 100.0 > frequency_)
        return -35;
    for (const ImpressionLimit& limit : limits) {
        if (LimitBlocks(limit, impressions, time))
            return -35;
    }
    return 0;
}

// Runs the checks one by one and fires only if all hold: -35 means the campaign stays quiet, -39
// that it lacks the connection it needs. What firing does depends on the action type. Some types
// are counted and saved at once, others wait for AddImpressionsAndFatigueGroups to be called
// later.
int32_t Actions::Trigger(const std::string& name, const Json::Value& arguments,
                         uint32_t eventTime) {
    if (MatchPointcut(name, arguments) != 0)
        return -35;
    uint32_t time = eventTime != 0 ? eventTime : CrmNow();
    // The campaign's game time only moves forward. After a trigger at 1000000, a clock set back to
    // 999500 still gives 1000000. It advances even if a check further down blocks the trigger.
    if (time > gameTriggerTimestamp)
        gameTriggerTimestamp = time;
    else
        time = gameTriggerTimestamp;
    if (fatigueGroup_ && !fatigueGroup_->IsAllowed(time))
        return -35;
    if (CheckImpressionLimits(time) != 0)
        return -35;
    if (!IsActionAvailable())
        return -39;
    if (!IsPriorityGroupFree())
        return -35;
    // The group is claimed only after the other checks, so a campaign stopped by its own limits
    // leaves the group to the next one.
    if (!priorityGroup_.empty()) {
        std::lock_guard<std::mutex> lock(gUsedGroupsMutex);
        gUsedPriorityGroups.push_back(priorityGroup_);
    }
    actionData_["pointcut_id"] = name;
    // The local clock at the trigger. AddImpressionsAndFatigueGroups measures from it how long the
    // action waited.
    localTriggerTimestamp = CrmNow();
    std::shared_ptr<CrmManager> manager = CrmManager::GetInstance();
    if (!manager)
        return -44;
    switch (actionType_) {
    case kCrmPopup:
    case kCrmGiveObjectSecured:
        // Counted when the pop-up shows or the server confirms the gift.
        actionPending = true;
        // Makes Serialize write a record although no impression has been counted yet.
        toBeSerialize = true;
        break;
    case kCrmLog:
    case kCrmLogName:
    case kCrmLogStats:
        (void)AddImpressionsAndFatigueGroups();
        (void)manager->SerializeActions();
        break;
    default:
        (void)AddImpressionsAndFatigueGroups();
        // Flag and id must be set before the save below, which reads them through PendingEntries.
        actionPending = true;
        {
            // The counter separates two fires within one second, as in "a#1000000#1000000#1" and
            // "a#1000000#1000000#2". It starts again with each process; the two times tell one
            // run's ids from another's.
            static std::atomic<uint64_t> serial{0};
            pendingIds.push_back(id_ + "#" + std::to_string(gameTriggerTimestamp) + "#" +
                                 std::to_string(CrmNow()) + "#" + std::to_string(++serial));
        }
        // The save carries the pending action: a gift counted now is
        // announced after a crash that comes before the dispatch.
        (void)manager->SerializeActions();
        break;
    }
    return 0;
}

int32_t Actions::AddImpressionsAndFatigueGroups() {
    const uint32_t now = CrmNow();
    const uint32_t game = gameTriggerTimestamp;
    const uint32_t local = localTriggerTimestamp;
    uint32_t time = game;
    int32_t result = 0;
    // The impression is dated in game time plus the wait since the trigger: game 5000, local 1000
    // and now 1030 give 5030. A local time of 0 means no trigger is waiting; the impression is
    // then dated at the game time and the result is -51.
    if (local != 0)
        time = (game != 0 ? game : now) + (now - local);
    else
        result = -51;
    // Without limits the list would only grow, since CheckImpressionLimits prunes it only when
    // there are some.
    if (!limits.empty())
        impressions.push_back(time);
    if (fatigueGroup_)
        fatigueGroup_->AddImpression(time);
    if (CrmManager::GetInstance()) {
        // Marks the trigger as counted; a second call without a new trigger gets -51.
        localTriggerTimestamp = 0;
        toBeSerialize = false;
    } else {
        result = -44;
    }
    return result;
}

// Changes nothing, so a save can list the pending actions and CollectPendingAction can still hand
// them out afterwards.
std::vector<CrmPendingAction> Actions::PendingEntries() const {
    std::vector<CrmPendingAction> entries;
    if (!actionPending)
        return entries;
    Json::Value action = actionData_;
    action["pointcut_arguments"] = matchedConditions_;
    // Every gift counted is granted: fires between two dispatches are not
    // folded into one.
    const bool gift = actionType_ == kCrmGiveObject || actionType_ == kCrmGiveBundle ||
                      actionType_ == kCrmGiveBundleSecured;
    // Three fires of a gift give three entries, each with its own id. Other types give one entry,
    // which carries the latest id if there is one.
    if (gift && !pendingIds.empty()) {
        for (const std::string& id : pendingIds) {
            action["pending_id"] = id;
            entries.push_back({int32_t(actionType_), action});
        }
    } else {
        if (!pendingIds.empty())
            action["pending_id"] = pendingIds.back();
        entries.push_back({int32_t(actionType_), action});
    }
    return entries;
}

int32_t Actions::CollectPendingAction(std::vector<CrmPendingAction>& list) {
    if (!actionPending)
        return 0;
    for (CrmPendingAction& entry : PendingEntries())
        list.push_back(std::move(entry));
    // Clearing flag and ids together is what hands each gift out once: an id left behind would be
    // granted again with the next fire.
    actionPending = false;
    pendingIds.clear();
    matchedConditions_.clear();
    actionData_["pointcut_id"] = "";
    return 0;
}

// Returns null when no impression is stored and no trigger waits to be counted, and
// SerializeActions then leaves the campaign out.
Json::Value Actions::Serialize() {
    if (impressions.empty() && !toBeSerialize)
        return Json::Value();
    Json::Value record(Json::objectValue);
    std::string id;
    CrmAsText(actionData_["campaign_id"], &id);
    record["id"] = id;
    // A record matters until its newest impression has outlived the longest limit: a last
    // impression at 1000000 with intervals 100 and 700 expires at 1000700.
    if (!restored && !impressions.empty()) {
        uint32_t longest = 0;
        for (const ImpressionLimit& limit : limits)
            longest = std::max(longest, uint32_t(limit.interval));
        expiry = impressions.back() + longest;
    }
    record["expiry"] = Json::UInt(expiry);
    record["impressions"] = TimesToJson(impressions);
    record["gameTriggerTimestamp"] = Json::UInt(gameTriggerTimestamp);
    record["localTriggerTimestamp"] = Json::UInt(localTriggerTimestamp);
    record["toBeSerialize"] = toBeSerialize;
    return record;
}

int32_t Actions::Deserialize(const Json::Value& record) {
    if (!record.isObject())
        return -33;
    // The id is compared before any field changes, so a record of another campaign leaves this one
    // as it was. A record without a text id, or a campaign without an id, skips the comparison.
    if (record["id"].isString() && !id_.empty()) {
        std::string mine;
        CrmAsText(actionData_["campaign_id"], &mine);
        if (record["id"].asString() != mine)
            return -33;
    }
    impressions.clear();
    const Json::Value& list = record["impressions"];
    if (list.isArray()) {
        for (const Json::Value& element : list) {
            // Read as unsigned 32-bit: times past 2038 are times, not errors.
            uint32_t time = 0;
            // Booleans are ruled out first because Integral32 would take true as the time 1.
            if (element.isBool() || !Integral32(element, &time))
                return -33;
            impressions.push_back(time);
        }
    }
    // From here each field stands alone: one that is absent or of the wrong kind keeps its present
    // value.
    uint32_t value = 0;
    if (Integral32(record["expiry"], &value))
        expiry = value;
    if (Integral32(record["gameTriggerTimestamp"], &value))
        gameTriggerTimestamp = value;
    if (Integral32(record["localTriggerTimestamp"], &value))
        localTriggerTimestamp = value;
    if (record["toBeSerialize"].isBool())
        toBeSerialize = record["toBeSerialize"].asBool();
    return 0;
}
