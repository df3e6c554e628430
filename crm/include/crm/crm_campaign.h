// One CRM campaign of the server's configuration (`Actions`), the fatigue
// groups campaigns share, and the condition language of their pointcuts.
// The manager owns the campaigns and groups as shared objects; a campaign
// only points back at the manager that made it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CrmManager;

// The action codes a campaign's "type" names; 17 is the manager's own
// "configuration applied" event, never a campaign's.
enum CrmActionType : uint32_t {
    kCrmPopup = 6,
    kCrmGiveObject = 7,
    kCrmGiveObjectSecured = 8,
    kCrmGiveBundle = 9,
    kCrmGiveBundleSecured = 10,
    kCrmLaunchUrl = 11,
    kCrmLaunchStore = 12,
    kCrmLog = 13,
    kCrmLogName = 14,
    kCrmLogStats = 15,
    kCrmNotificationIcon = 16,
    kCrmConfigApplied = 17,
};

// The CRM's clock and its frequency draw. Times are unsigned 32-bit seconds
// since the epoch, their differences taken modulo 2^32. Tests replace both.
uint32_t CrmNow();
int CrmRand();
void SetCrmClock(std::function<uint32_t()> clock);
void SetCrmRandom(std::function<int()> random);

struct ImpressionLimit {
    int32_t max = 0;
    int32_t interval = 0;
};

class FatigueGroup {
public:
    FatigueGroup() = default;
    int32_t Parse(const Json::Value& group);
    const std::string& GetName() const { return name_; }

    bool IsAllowed(uint32_t now);
    void PruneImpressions(uint32_t now);
    bool IsExpired(uint32_t stored, uint32_t now) const;
    void AddImpression(uint32_t time) { impressions_.push_back(time); }
    Json::Value ToJson() const;
    int32_t FromJson(const Json::Value& record);

    const std::deque<uint32_t>& Impressions() const { return impressions_; }
    uint32_t Retention() const { return retention_; }

private:
    uint32_t retention_ = 0;
    std::string name_;
    std::vector<ImpressionLimit> limits_;
    std::deque<uint32_t> impressions_;
};

// A dispatch entry: the action code and a copy of the action record.
struct CrmPendingAction {
    int32_t type = 0;
    Json::Value action;
};

class Actions {
public:
    explicit Actions(CrmManager* manager);

    int32_t Parse(const Json::Value& campaign);
    int32_t ParseCampaign(const Json::Value& campaign);
    int32_t ParseAction(const Json::Value& campaign);

    uint32_t GetActionType() const { return actionType_; }
    Json::Value& GetActionData() { return actionData_; }
    const Json::Value& GetActionData() const { return actionData_; }
    int32_t GetPriority() const { return priority_; }
    const std::string& GetFatigueGroupName() const { return fatigueGroupName_; }
    const std::string& GetId() const { return id_; }
    const std::string& GetPriorityGroup() const { return priorityGroup_; }
    double GetFrequency() const { return frequency_; }
    bool AttachFatigueGroup(const std::shared_ptr<FatigueGroup>& group);

    int32_t MatchPointcut(const std::string& name, const Json::Value& arguments);
    const std::string& MatchedConditions() const { return matchedConditions_; }

    // Evaluation of one pointcut (0 fired, -35, -39, -44).
    int32_t Trigger(const std::string& name, const Json::Value& arguments, uint32_t eventTime);
    int32_t CheckImpressionLimits(uint32_t time);
    bool IsActionAvailable() const;
    bool IsPriorityGroupFree() const;
    static void ClearUsedPriorityGroups();
    int32_t AddImpressionsAndFatigueGroups();
    int32_t CollectPendingAction(std::vector<CrmPendingAction>& list);
    // The pending action entries (the dispatch's, and the saved ones).
    std::vector<CrmPendingAction> PendingEntries() const;

    Json::Value Serialize();
    int32_t Deserialize(const Json::Value& record);

    // State the manager merges, saves and restores.
    std::deque<uint32_t> impressions;
    std::vector<ImpressionLimit> limits;
    uint32_t expiry = 0;
    bool actionPending = false;
    // One id per fire since the last dispatch: each gift counted is
    // granted once, and a listener can tell a repeat by its "pending_id".
    std::vector<std::string> pendingIds;
    bool toBeSerialize = false;
    uint32_t gameTriggerTimestamp = 0;
    uint32_t localTriggerTimestamp = 0;
    bool restored = false;

private:
    uint32_t actionType_ = 0;
    std::string typeText_;
    std::string id_;
    std::string matchedConditions_;
    double frequency_ = 0.0;
    Json::Value actionData_;
    Json::Value pointcuts_;
    CrmManager* manager_;
    bool offline_ = true;
    int32_t priority_ = 0;
    std::string priorityGroup_;
    std::string fatigueGroupName_;
    std::shared_ptr<FatigueGroup> fatigueGroup_;
};

bool CompareCampaignPriority(const std::shared_ptr<Actions>& a, const std::shared_ptr<Actions>& b);

bool EvaluateConditions(const Json::Value& conditions, const Json::Value& arguments);
bool EvaluateCondition(const std::string& key, const std::string& op, const std::string& value,
                       const Json::Value& arguments);

// The JSON forms of configuration keys. A null value counts as absent.
enum class CrmForm { Text };
bool CrmAsText(const Json::Value& value, std::string* out);
bool CrmAsInt(const Json::Value& value, int32_t* out);
bool CrmAsBool(const Json::Value& value, bool* out);
int32_t ReadRequiredString(const Json::Value& object, CrmForm form, const char* key,
                           std::string& out);
bool ReadOptionalString(const Json::Value& object, CrmForm form, const char* key,
                        std::string& out);
