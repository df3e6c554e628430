#include "object/common/iap_subscription_reward.h"

#include "OnlineLibsUtils/String/String.h"

namespace iap {

namespace {

const char kRewardFile[] = "Externals/in_app_purchase/source/object/common/iap_subscription_reward";
const char kRewardFailure[] = "SubscriptionReward parse failed [{}] on : {}\n";
const char* const kRewardMembers[] = {"recurrence", "rewards"};
const char kRewardsKey[] = "rewards";

}  // namespace

void RewardItem::Print() const {
    using OnlineLibsUtils::Format;
    DumpLine(kRewardFile, __LINE__, Format("{}", "======"));
    if (m_item.IsValid())
        DumpLine(kRewardFile, __LINE__, Format("item : {}", m_item.Get()));
    if (m_quantity.IsValid())
        DumpLine(kRewardFile, __LINE__, Format("quantity : {}", m_quantity.Get()));
}

int32_t SubscriptionReward::read(const kqwebtools::JsonReader& reader) {
    // Any recurrence is kept, 0 and negative ones too: no validator check.
    if (const int32_t result = ReadMember(reader, "recurrence", m_recurrence);
        result != kqwebtools::kResultOk) {
        ReportParseFailure(kRewardFailure, result,
                           "reader >> kqwebtools::JsonReader::ByName(\"recurrence\", m_recurrence)",
                           kRewardFile, __LINE__);
        Clear();
        return result;
    }
    // The rewards never fail the record: a missing or null member keeps the
    // list, and the list reports what it cannot read itself.
    const Json::Value& value = reader.GetValue();
    if (value.isObject()) {
        const Json::Value* rewards = value.find(kRewardsKey, kRewardsKey + sizeof(kRewardsKey) - 1);
        if (rewards != nullptr && !rewards->isNull())
            m_rewards.read(kqwebtools::JsonReader(*rewards));
    }
    if (const int32_t result = ReadExtendedFields(reader, std::begin(kRewardMembers),
                                                  std::end(kRewardMembers), m_extendedFields);
        result != kqwebtools::kResultOk) {
        ReportParseFailure(kRewardFailure, result,
                           "reader >> kqwebtools::ExcludeItems(excludeMembers, m_extendedFields)",
                           kRewardFile, __LINE__);
        Clear();
        return result;
    }
    return kqwebtools::kResultOk;
}

int32_t SubscriptionReward::write(kqwebtools::JsonWriter& writer) const {
    WriteMember(writer, "recurrence", m_recurrence);
    WriteExtendedFields(writer, m_extendedFields);
    if (m_rewards.Size() > 0) {
        kqwebtools::JsonWriter member = writer["rewards"];
        m_rewards.write(member);
    }
    return kqwebtools::kResultOk;
}

int32_t SubscriptionReward::Clear() {
    m_recurrence.Set(-1);
    return kqwebtools::kResultOk;
}

int32_t SubscriptionReward::ToJson(std::string& out) const {
    kqwebtools::JsonWriter writer;
    write(writer);
    out = writer.ToString();
    return kqwebtools::kResultOk;
}

void SubscriptionReward::Print() const {
    using OnlineLibsUtils::Format;
    DumpLine(kRewardFile, __LINE__, Format("{}", "======"));
    if (m_recurrence.IsValid())
        DumpLine(kRewardFile, __LINE__, Format("recurrence : {}", m_recurrence.Get()));
    for (uint32_t i = 0; i < m_rewards.Size(); ++i)
        m_rewards.At(i)->Print();
    DumpExtendedFields(kRewardFile, __LINE__, m_extendedFields);
}

}  // namespace iap
