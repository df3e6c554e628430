// One entry of the store catalogue: what the player can buy or has restored,
// with its texts, the item it grants and how many, its billing methods, an
// optional bundle and subscription, a promotion end date, and every other
// member of the server's entry kept by name. Read from the full form or, for
// a restore entry, the short form; always written in the full form.
#pragma once

#include <cstdint>
#include <string>

#include "object/base/Record.h"
#include "object/common/iap_billing_methods.h"
#include "object/common/iap_bundle_item.h"
#include "object/common/iap_subscription_reward.h"

namespace iap {

class StoreItemCRM {
public:
    StoreItemCRM() = default;
    StoreItemCRM(const StoreItemCRM&) = default;
    StoreItemCRM& operator=(const StoreItemCRM&) = default;
    virtual ~StoreItemCRM() = default;

    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t readShort(const kqwebtools::JsonReader& reader);
    virtual int32_t write(kqwebtools::JsonWriter& writer) const;

    void Clear();
    int32_t ToJson(std::string& out) const;
    void Print() const;

    const char* GetEntryId() const;
    const char* GetName() const;
    const char* GetItem() const;
    const char* GetDescription() const;
    bool IsHidden() const { return m_hidden.Get(); }
    const char* GetLocale() const;
    uint32_t GetBillingMethodCount() const { return m_billingMethodArray.Size(); }
    const BillingMethod* GetBillingMethod(uint32_t index) const {
        return m_billingMethodArray.At(index);
    }
    const char* GetDisplayPrice() const;
    const char* GetReplacedDisplayPrice() const;
    bool HasDiscount() const;
    double GetDiscountPercent() const;
    int32_t GetQuantity() const;
    bool HasQuantityPromotion() const;
    int32_t GetBonusQuantity() const;
    double GetBonusPercent() const;
    bool IsBundle() const { return m_bundleItemArray.Size() > 0; }
    uint32_t GetBundleItemCount() const { return m_bundleItemArray.Size(); }
    const BundleItem* GetBundleItem(uint32_t index) const { return m_bundleItemArray.At(index); }
    const char* GetPromotionEndDate() const;
    const ExtendedFields& GetExtendedFields() const { return m_extendedFields; }

    // Generated entry ids count from 0 for the whole process.
    static void ResetGeneratedIdsForTesting();

private:
    int32_t Fail(int32_t code, const char* statement, int32_t line);

    RequiredArgument<std::string, StringValidator> m_entry_id;
    RequiredArgument<std::string, StringValidator> m_item;
    RequiredArgument<bool> m_hidden;
    OptionalArgument<bool> m_subscription;
    RequiredArgument<std::string, StringValidator> m_name;
    OptionalArgument<int32_t> m_sku;
    OptionalArgument<int32_t> m_cid;
    OptionalArgument<std::string, StringValidator> m_campaignSpecificId;
    RequiredArgument<std::string, StringValidator> m_description;
    OptionalArgument<std::string, StringValidator> m_icon;
    RequiredArgument<int32_t, PositiveValidator> m_quantity;
    OptionalArgument<int32_t, PositiveValidator> m_replaced_quantity;
    OptionalArgument<std::string, StringValidator> m_locale;
    OptionalArgument<bool> m_restore;
    OptionalArgument<int32_t> m_subscriptionDuration;
    OptionalArgument<int32_t> m_remaining;
    BillingMethodArray m_billingMethodArray;
    BundleItemArray m_bundleItemArray;
    bool m_hasSubscriptionReward = false;
    SubscriptionReward m_subscriptionReward;
    OptionalArgument<std::string, StringValidator> m_promotionEndDate;
    ExtendedFields m_extendedFields;
};

}  // namespace iap
