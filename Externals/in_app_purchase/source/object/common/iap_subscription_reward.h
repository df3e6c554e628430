// What a subscription grants: a recurrence number and its reward items (read
// and written as bundle items, printed shorter).
#pragma once

#include <cstdint>
#include <string>

#include "object/common/iap_bundle_item.h"

namespace iap {

class RewardItem : public BundleItem {
public:
    void Print() const;
};

struct RewardItemArrayTraits {
    static constexpr const char* kExpected = "RewardItems expected a json array";
    static constexpr const char* kFile =
        "Externals/in_app_purchase/source/object/common/iap_subscription_reward";
};

class RewardItemArray : public RecordArray<RewardItem, RewardItemArrayTraits> {};

class SubscriptionReward {
public:
    SubscriptionReward() = default;
    SubscriptionReward(const SubscriptionReward&) = default;
    SubscriptionReward& operator=(const SubscriptionReward&) = default;
    virtual ~SubscriptionReward() = default;

    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t write(kqwebtools::JsonWriter& writer) const;
    // Leaves the recurrence set to -1, the rewards and extended fields kept.
    virtual int32_t Clear();
    virtual int32_t ToJson(std::string& out) const;

    void Print() const;

    bool IsRecurrenceSet() const { return m_recurrence.IsSet(); }
    int32_t GetRecurrence() const { return m_recurrence.Get(); }
    const RewardItemArray& GetRewards() const { return m_rewards; }
    const ExtendedFields& GetExtendedFields() const { return m_extendedFields; }

private:
    RequiredArgument<int32_t, PositiveValidator> m_recurrence;
    RewardItemArray m_rewards;
    ExtendedFields m_extendedFields;
};

}  // namespace iap
