// The store's JSON records on any text: each record and list reads it, writes
// itself back and prints, and what a record wrote must read again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "object/common/iap_billing_methods.h"
#include "object/common/iap_bundle_item.h"
#include "object/common/iap_subscription_reward.h"
#include "object/crm/iap_promotion_crm.h"
#include "object/crm/iap_storetransaction_crm.h"
#include "object/ios/iap_billing_method_ios.h"
#include "object/transaction/iap_transaction_info.h"

namespace {

template <typename Record>
void RoundTrip(const kqwebtools::JsonReader& reader) {
    Record record;
    if (record.read(reader) != 0)
        return;
    std::string text;
    record.ToJson(text);
    Record again;
    if (again.read(kqwebtools::JsonReader(text)) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kqwebtools::JsonReader reader;
    reader.Parse(text);
    RoundTrip<iap::BillingMethod>(reader);
    RoundTrip<iap::BundleItem>(reader);
    RoundTrip<iap::SubscriptionReward>(reader);
    RoundTrip<iap::IOSBillingMethod>(reader);
    iap::BillingMethodArray methods;
    methods.FromJson(text);
    kqwebtools::JsonWriter writer;
    methods.write(writer);
    iap::BundleItemArray bundle;
    bundle.read(reader);
    iap::PromotionCRM promotion;
    promotion.read(reader);
    promotion.GetEndDate();
    iap::StoreTransactionInfoCRM finished;
    if (finished.read(reader) == 0) {
        finished.ToJsonText();
        finished.GetExtendedField("item_id");
    }
    iap::PendingTransactionInfo transaction;
    if (transaction.FromJson(text) == 0) {
        transaction.GetTimestamp();
        iap::PendingTransactionInfo again;
        // Texts holding bytes that are not UTF-8 come back as the JSON
        // writer escapes them; the numbers and flags must come back as they are.
        if (again.FromJson(transaction.ToJson()) != 0 ||
            again.m_paymentState != transaction.m_paymentState ||
            again.m_transactionState != transaction.m_transactionState ||
            again.m_error != transaction.m_error ||
            again.m_processCount != transaction.m_processCount ||
            again.m_secondsBeforeTransaction != transaction.m_secondsBeforeTransaction ||
            again.m_restore != transaction.m_restore ||
            again.m_subscription != transaction.m_subscription ||
            again.m_redeem != transaction.m_redeem)
            std::abort();
    }
    return 0;
}
