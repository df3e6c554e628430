#include "object/crm/iap_storeitem_crm.h"

#include <atomic>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"

namespace iap {

namespace {

const char kItemFile[] = "Externals/in_app_purchase/source/object/crm/iap_storeitem_crm";
const char kItemFailure[] = "StoreItemCRM parse failed [{}] on : {}\n";

// "restore", "group" and "locale" are read and also kept by name.
const char* const kFullMembers[] = {
    "entry_id",
    "item",
    "hidden",
    "subscription",
    "name",
    "description",
    "_id",
    "sku",
    "cid",
    "icon",
    "quantity",
    "replaced_quantity",
    "billing_methods",
    "bundle",
    "subscription_rewards",
    "sub_duration",
    "promotion",
    "end_date",
    "remaining",
};
const char* const kShortMembers[] = {
    "id",          "bundle",       "subscription_rewards",
    "item_type",   "amount",       "replaced_amount",
    "hidden",      "subscription", "name",
    "description", "_id",          "sku",
    "cid",         "icon",         "sub_duration",
    "promotion",   "end_date",     "remaining",
};

#define IAP_STATEMENT(key, member) \
    "reader >> kqwebtools::JsonReader::ByName(\"" key "\", " member ")"
const char kExtendedStatement[] =
    "reader >> kqwebtools::ExcludeItems(excludeMembers, m_extendedFields)";

// Read by one thread at a time; atomic all the same, as it costs nothing.
std::atomic<uint32_t> g_generatedIds{0};

}  // namespace

void StoreItemCRM::ResetGeneratedIdsForTesting() {
    g_generatedIds.store(0);
}

int32_t StoreItemCRM::Fail(int32_t code, const char* statement, int32_t line) {
    ReportParseFailure(kItemFailure, code, statement, kItemFile, line);
    Clear();
    return code;
}

// Fails on a code, then requires validity.
#define IAP_ITEM_READ(key, field)                                           \
    if (const int32_t result = ReadMember(reader, key, field); result != 0) \
        return Fail(result, IAP_STATEMENT(key, #field), __LINE__);
#define IAP_ITEM_VALID(field) \
    if (!field.IsValid())     \
        return kRecordInvalid;

int32_t StoreItemCRM::read(const kqwebtools::JsonReader& reader) {
    ReadMember(reader, "restore", m_restore);
    if (ReadMember(reader, "subscription", m_subscription) != 0)
        m_subscription.Set(false);
    if (m_subscription.IsSet() && !m_subscription.Get() && m_restore.IsSet() && m_restore.Get())
        return readShort(reader);

    ReadNestedMember(reader, "bundle", m_bundleItemArray);
    if (IsBundle()) {
        if (ReadMember(reader, "group", m_item) != 0)
            m_item.Set("bundle");
    } else {
        IAP_ITEM_READ("item", m_item)
        IAP_ITEM_VALID(m_item)
    }
    {
        const kqwebtools::JsonReader rewards = reader["subscription_rewards"];
        if (rewards.IsValid()) {
            SubscriptionReward reward;
            if (const int32_t result = reward.read(rewards); result != 0)
                return Fail(result, IAP_STATEMENT("subscription_rewards", "m_subscriptionReward"),
                            __LINE__);
            m_subscriptionReward = reward;
            m_hasSubscriptionReward = true;
        }
    }
    IAP_ITEM_READ("name", m_name)
    IAP_ITEM_VALID(m_name)
    IAP_ITEM_READ("description", m_description)
    IAP_ITEM_VALID(m_description)
    IAP_ITEM_READ("sku", m_sku)
    IAP_ITEM_READ("cid", m_cid)
    IAP_ITEM_READ("_id", m_campaignSpecificId)
    IAP_ITEM_VALID(m_campaignSpecificId)
    IAP_ITEM_READ("icon", m_icon)
    IAP_ITEM_VALID(m_icon)
    if (IsBundle()) {
        m_quantity.Set(1);
    } else {
        IAP_ITEM_READ("quantity", m_quantity)
        IAP_ITEM_VALID(m_quantity)
        IAP_ITEM_READ("replaced_quantity", m_replaced_quantity)
        IAP_ITEM_VALID(m_replaced_quantity)
    }
    IAP_ITEM_READ("sub_duration", m_subscriptionDuration)
    if (const int32_t result = ReadNestedMember(reader, "billing_methods", m_billingMethodArray);
        result != 0)
        return Fail(result, IAP_STATEMENT("billing_methods", "m_billingMethodArray"), __LINE__);
    if (m_billingMethodArray.Size() == 0)
        return kRecordInvalid;
    IAP_ITEM_READ("locale", m_locale)
    IAP_ITEM_VALID(m_locale) {
        const std::string& locale = m_locale.Get();
        if (locale.find('_') == std::string::npos || locale.find('=') == std::string::npos)
            Console::LogDump(kLevelMajor, kItemFile, __LINE__,
                             OnlineLibsUtils::Format(
                                 "[StoreItemCRM] Failed to get locale fields from {}", locale));
    }
    if (ReadMember(reader, "entry_id", m_entry_id) != 0) {
        const uint32_t number = g_generatedIds.fetch_add(1);
        m_entry_id.Set(OnlineLibsUtils::Format("{}_{}", m_name.Get(), number));
    }
    IAP_ITEM_VALID(m_entry_id)
    if (ReadMember(reader, "hidden", m_hidden) != 0)
        m_hidden.Set(false);
    IAP_ITEM_READ("remaining", m_remaining) {
        const kqwebtools::JsonReader promotion = reader["promotion"];
        if (promotion.IsValid())
            ReadMember(promotion, "end_date", m_promotionEndDate);
    }
    if (const int32_t result = ReadExtendedFields(reader, std::begin(kFullMembers),
                                                  std::end(kFullMembers), m_extendedFields);
        result != 0)
        return Fail(result, kExtendedStatement, __LINE__);
    return kqwebtools::kResultOk;
}

int32_t StoreItemCRM::readShort(const kqwebtools::JsonReader& reader) {
    IAP_ITEM_READ("id", m_entry_id)
    IAP_ITEM_VALID(m_entry_id)
    ReadNestedMember(reader, "bundle", m_bundleItemArray);
    if (IsBundle()) {
        m_quantity.Set(1);
        if (ReadMember(reader, "group", m_item) != 0)
            m_item.Set("bundle");
    } else {
        IAP_ITEM_READ("amount", m_quantity)
        IAP_ITEM_VALID(m_quantity)
        IAP_ITEM_READ("item_type", m_item)
        IAP_ITEM_VALID(m_item)
    }
    {
        const kqwebtools::JsonReader rewards = reader["subscription_rewards"];
        if (rewards.IsValid()) {
            SubscriptionReward reward;
            if (const int32_t result = reward.read(rewards); result != 0)
                return Fail(result, IAP_STATEMENT("subscription_rewards", "m_subscriptionReward"),
                            __LINE__);
            m_subscriptionReward = reward;
            m_hasSubscriptionReward = true;
        }
    }
    if (const int32_t result = ReadExtendedFields(reader, std::begin(kShortMembers),
                                                  std::end(kShortMembers), m_extendedFields);
        result != 0)
        return Fail(result, kExtendedStatement, __LINE__);
    return kqwebtools::kResultOk;
}

#undef IAP_ITEM_READ
#undef IAP_ITEM_VALID

int32_t StoreItemCRM::write(kqwebtools::JsonWriter& writer) const {
    WriteMember(writer, "entry_id", m_entry_id);
    WriteMember(writer, "item", m_item);
    WriteMember(writer, "hidden", m_hidden);
    WriteMember(writer, "name", m_name);
    WriteMember(writer, "description", m_description);
    WriteMember(writer, "_id", m_campaignSpecificId);
    WriteMember(writer, "sku", m_sku);
    WriteMember(writer, "cid", m_cid);
    WriteMember(writer, "icon", m_icon);
    WriteMember(writer, "quantity", m_quantity);
    WriteMember(writer, "replaced_quantity", m_replaced_quantity);
    WriteMember(writer, "locale", m_locale);
    WriteMember(writer, "sub_duration", m_subscriptionDuration);
    WriteMember(writer, "subscription", m_subscription);
    WriteMember(writer, "remaining", m_remaining);
    WriteNestedMember(writer, "billing_methods", m_billingMethodArray);
    if (IsBundle())
        WriteNestedMember(writer, "bundle", m_bundleItemArray);
    if (m_hasSubscriptionReward)
        WriteNestedMember(writer, "subscription_rewards", m_subscriptionReward);
    WriteExtendedFields(writer, m_extendedFields);
    if (m_promotionEndDate.IsSet()) {
        kqwebtools::JsonWriter promotion = writer["promotion"];
        WriteMember(promotion, "end_date", m_promotionEndDate);
    }
    return kqwebtools::kResultOk;
}

void StoreItemCRM::Clear() {
    m_entry_id.Reset();
    m_name.Reset();
    m_hidden.Reset();
    m_subscription.Reset();
    m_item.Reset();
    m_description.Reset();
    m_icon.Reset();
    m_campaignSpecificId.Reset();
    m_sku.Reset();
    m_cid.Reset();
    m_subscriptionDuration.Reset();
    m_quantity.Reset();
    m_replaced_quantity.Reset();
    m_locale.Reset();
    m_promotionEndDate.Reset();
}

int32_t StoreItemCRM::ToJson(std::string& out) const {
    kqwebtools::JsonWriter writer;
    write(writer);
    out = writer.ToString();
    return kqwebtools::kResultOk;
}

void StoreItemCRM::Print() const {
    using OnlineLibsUtils::Format;
    DumpLine(kItemFile, __LINE__, Format("{}", "======"));
    if (m_entry_id.IsValid())
        DumpLine(kItemFile, __LINE__, Format("entry_id : {}", m_entry_id.Get()));
    if (m_item.IsValid())
        DumpLine(kItemFile, __LINE__, Format("item : {}", m_item.Get()));
    if (m_hidden.IsSet())
        DumpLine(kItemFile, __LINE__, Format("hidden : {}", m_hidden.Text()));
    if (m_name.IsValid())
        DumpLine(kItemFile, __LINE__, Format("name : {}", m_name.Get()));
    if (m_description.IsValid())
        DumpLine(kItemFile, __LINE__, Format("description : {}", m_description.Get()));
    if (m_campaignSpecificId.IsValid())
        DumpLine(kItemFile, __LINE__, Format("_id : {}", m_campaignSpecificId.Get()));
    DumpLine(kItemFile, __LINE__, Format("cid : {}", m_cid.Get()));
    DumpLine(kItemFile, __LINE__, Format("sku : {}", m_sku.Get()));
    if (m_icon.IsSet() && m_icon.IsValid())
        DumpLine(kItemFile, __LINE__, Format("icon : {}", m_icon.Get()));
    if (m_quantity.IsSet() && m_quantity.Get() > 0)
        DumpLine(kItemFile, __LINE__, Format("quantity : {}", m_quantity.Get()));
    if (m_replaced_quantity.IsSet() && m_replaced_quantity.Get() > 0)
        DumpLine(kItemFile, __LINE__, Format("replaced_quantity : {}", m_replaced_quantity.Get()));
    if (m_locale.IsSet() && m_locale.IsValid())
        DumpLine(kItemFile, __LINE__, Format("locale : {}", m_locale.Get()));
    DumpExtendedFields(kItemFile, __LINE__, m_extendedFields);
    if (m_subscriptionDuration.IsSet())
        DumpLine(kItemFile, __LINE__, Format("sub_duration : {}", m_subscriptionDuration.Get()));
    if (m_promotionEndDate.IsSet() && m_promotionEndDate.IsValid())
        DumpLine(kItemFile, __LINE__, Format("endTime : {}", m_promotionEndDate.Get()));
    for (uint32_t i = 0; i < m_billingMethodArray.Size(); ++i)
        m_billingMethodArray.At(i)->Print();
    DumpLine(kItemFile, __LINE__,
             Format("== Bundle Array Fields [{}]==", m_bundleItemArray.Size()));
    for (uint32_t i = 0; i < m_bundleItemArray.Size(); ++i)
        m_bundleItemArray.At(i)->Print();
    m_subscriptionReward.Print();
}

namespace {
const char* ValidText(const RequiredArgument<std::string, StringValidator>& field) {
    return field.IsValid() ? field.Get().c_str() : nullptr;
}
}  // namespace

const char* StoreItemCRM::GetEntryId() const {
    return ValidText(m_entry_id);
}
const char* StoreItemCRM::GetName() const {
    return ValidText(m_name);
}
const char* StoreItemCRM::GetItem() const {
    return ValidText(m_item);
}
const char* StoreItemCRM::GetDescription() const {
    return ValidText(m_description);
}

const char* StoreItemCRM::GetLocale() const {
    return m_locale.IsSet() && !m_locale.Get().empty() ? m_locale.Get().c_str() : nullptr;
}

const char* StoreItemCRM::GetPromotionEndDate() const {
    return m_promotionEndDate.IsSet() && m_promotionEndDate.IsValid()
               ? m_promotionEndDate.Get().c_str()
               : nullptr;
}

const char* StoreItemCRM::GetDisplayPrice() const {
    const BillingMethod* first = m_billingMethodArray.At(0);
    return first ? first->GetDisplayPrice() : nullptr;
}

const char* StoreItemCRM::GetReplacedDisplayPrice() const {
    const BillingMethod* first = m_billingMethodArray.At(0);
    return first ? first->GetReplacedDisplayPrice() : nullptr;
}

bool StoreItemCRM::HasDiscount() const {
    const BillingMethod* first = m_billingMethodArray.At(0);
    return first ? first->HasDiscount() : false;
}

double StoreItemCRM::GetDiscountPercent() const {
    const BillingMethod* first = m_billingMethodArray.At(0);
    return first ? first->GetDiscountPercent() : 0.0;
}

int32_t StoreItemCRM::GetQuantity() const {
    return m_quantity.IsSet() && m_quantity.Get() > 0 ? m_quantity.Get() : 0;
}

bool StoreItemCRM::HasQuantityPromotion() const {
    if (IsBundle()) {
        for (uint32_t i = 0; i < m_bundleItemArray.Size(); ++i) {
            if (m_bundleItemArray.At(i)->HasQuantityPromotion())
                return true;
        }
        return false;
    }
    return m_replaced_quantity.IsSet() && m_replaced_quantity.Get() > 0 &&
           m_replaced_quantity.Get() < m_quantity.Get();
}

int32_t StoreItemCRM::GetBonusQuantity() const {
    if (IsBundle() || !HasQuantityPromotion())
        return 0;
    return m_quantity.Get() - m_replaced_quantity.Get();
}

double StoreItemCRM::GetBonusPercent() const {
    if (IsBundle() || !HasQuantityPromotion() || m_replaced_quantity.Get() == 0)
        return 0.0;
    return 100.0 * static_cast<double>(m_quantity.Get() - m_replaced_quantity.Get()) /
           static_cast<double>(m_replaced_quantity.Get());
}

}  // namespace iap
