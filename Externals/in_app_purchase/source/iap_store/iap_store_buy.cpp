// Buying: one catalogue item's first billing method becomes a "buy_product"
// command of the billing method's rule set; its answer joins the queue.
#include "iap_store/iap_store.h"

#include <cstring>

#include "OnlineLibsUtils/String/String.h"
#include "controller/iap_controller.h"
#include "internal/Console.h"
#include "kqwebtools/json.h"
#include "object/common/iap_billing_methods.h"
#include "object/crm/iap_storeitem_crm.h"
#include "object/crm/iap_storeitem_crm_array.h"
#include "object/transaction/iap_transaction_info.h"

namespace iap {

namespace {

// The caller passes its own __LINE__, because the macro written in here would give this helper's
// line for every message.
void LogBuy(int32_t line, const std::string& message) {
    Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, line, message);
}

}  // namespace

// Empty user data becomes null, the mark for "none" further down; an empty text would go to the
// JSON parser in DoBuyProduct.
int32_t Store::BuyProduct(const std::string& itemJson, const std::string& userData) {
    return BuyProduct(itemJson.c_str(), userData.empty() ? nullptr : userData.c_str());
}

// A return of 0 means only that the command was accepted. The outcome of the purchase arrives
// later in OnBuyProductResult.
int32_t Store::BuyProduct(const char* itemJson, const char* userData) {
    if (!m_isInitialized || m_controller == nullptr)
        return kStoreNotInitialized;
    // A std::string must not be built from a null pointer, so the log text falls back to an empty
    // one.
    const std::string shown = itemJson != nullptr ? itemJson : "";
    kqwebtools::JsonReader item;
    if (const int32_t code = item.Parse(itemJson); code != 0) {
        LogBuy(__LINE__,
               OnlineLibsUtils::Format("[Store Buy] Cannot parse items json : {}", shown));
        return code;
    }
    // Only the first billing method is ever bought through.
    const Json::Value& root = item.GetValue();
    const Json::Value* first = nullptr;
    // JsonCpp allows lookup by key only on an object or null, so the kind is tested first. A
    // missing "billing_methods" then reads as null and fails the array test.
    if (root.isObject()) {
        const Json::Value& methods = root["billing_methods"];
        if (methods.isArray() && methods.size() > 0 && methods[0u].isObject())
            first = &methods[0u];
    }
    if (first == nullptr) {
        LogBuy(__LINE__,
               OnlineLibsUtils::Format(
                   "[Store Buy] Cannot parse json to get the first billing method: {}", shown));
        return kqwebtools::kResultWrongState;
    }
    // The method goes back to text because DoBuyProduct takes JSON texts and parses them itself.
    const std::string billing = kqwebtools::JsonText(*first);
    return DoBuyProduct(itemJson, billing.c_str(), userData);
}

// Builds {"item": {..., "user_data": ...}, "billing": {...}} and sends it. Nothing is counted or
// registered until every text has parsed and the command is accepted, so an early return leaves
// the pending count and the poll timer as they were.
int32_t Store::DoBuyProduct(const char* itemJson, const char* billingJson, const char* userData) {
    if (!m_isInitialized || m_controller == nullptr)
        return kStoreNotInitialized;
    const std::string shownItem = itemJson != nullptr ? itemJson : "";
    kqwebtools::JsonReader item;
    if (const int32_t code = item.Parse(itemJson); code != 0) {
        LogBuy(__LINE__,
               OnlineLibsUtils::Format("[Store Buy] Cannot parse items json : {}", shownItem));
        return code;
    }
    // A text such as [1] parses but is no object, and "user_data" could not be set on it by key
    // below.
    if (!item.GetValue().isObject()) {
        LogBuy(__LINE__, OnlineLibsUtils::Format("Cannot parse json : {}", shownItem));
        return kqwebtools::kResultWrongState;
    }
    Json::Value request(Json::objectValue);
    request["item"] = item.GetValue();
    // User data must itself be JSON: {"a":1} is nested as a value, replacing any "user_data" the
    // item already had, while a bare word stops the purchase.
    if (userData != nullptr) {
        kqwebtools::JsonReader user;
        if (const int32_t code = user.Parse(userData); code != 0) {
            LogBuy(__LINE__, OnlineLibsUtils::Format("Cannot parse json : {}", userData));
            return code;
        }
        request["item"]["user_data"] = user.GetValue();
    }
    const std::string shownBilling = billingJson != nullptr ? billingJson : "";
    kqwebtools::JsonReader billing;
    const int32_t parsed = billing.Parse(billingJson);
    // A parse failure returns the parser's code; a text like [] parses with 0, so it needs
    // kResultWrongState to avoid reporting success.
    if (parsed != 0 || !billing.GetValue().isObject()) {
        LogBuy(__LINE__, OnlineLibsUtils::Format("[Store Buy] Cannot parse billing method data: {}",
                                                 shownBilling));
        return parsed != 0 ? parsed : kqwebtools::kResultWrongState;
    }
    request["billing"] = billing.GetValue();
    std::string type;
    if (const int32_t code = billing["type"].ReadString(type); code != 0) {
        LogBuy(__LINE__, "[Store Buy] Cannot parse billing type");
        return code;
    }
    std::string name;
    if (const int32_t code = billing["name"].ReadString(name); code != 0) {
        LogBuy(__LINE__, "[Store Buy] Cannot parse billing name");
        return code;
    }
    // Type "a" and name "b" select the rule set "a_b". Only when both are "ios_partner" is the
    // joined name replaced, by "ios_ios"; "ios_partner" with another name stays as joined.
    std::string ruleSet = type + "_" + name;
    if (ruleSet == "ios_partner_ios_partner")
        ruleSet = "ios_ios";
    uint32_t commandId = 0;
    const int32_t code = m_controller->ExecuteUserCommand(ruleSet.c_str(), "buy_product",
                                                          kqwebtools::JsonText(request), commandId);
    if (code != 0)
        return code;
    // Counted only once the command is accepted, since a refused one brings no answer to lower the
    // count again.
    ++m_pendingBuyCount;
    m_transactionPollTimer = 1000;
    RegisterCommandCallback(commandId, &Store::OnBuyProductResult);
    return 0;
}

void Store::OnBuyProductResult(Store* store, const CommandResultEvent* event) {
    if (event == nullptr || event->m_data.empty())
        return;
    // Lowered before the answer is parsed, so an unreadable answer still ends its pending buy. The
    // test keeps the count from going below zero.
    if (store->m_pendingBuyCount > 0)
        --store->m_pendingBuyCount;
    kqwebtools::JsonReader reader;
    reader.Parse(event->m_data);
    // The record serves only as a test that the answer reads as a transaction; the queue receives
    // the original text, not a rewritten one.
    TransactionInfo record;
    if (!reader.IsValid() || record.read(reader) != 0)
        return;
    store->m_transactions.push_back(event->m_data);
}

// A null id, an unknown id and an item that cannot be written as JSON all end in the same
// kErrorInvalidArgument.
int32_t Store::BuyProductById(const char* contentId, const char* userData) {
    const std::string item = GetItemJsonByContentId(contentId);
    if (item.empty())
        return kErrorInvalidArgument;
    return BuyProduct(item.c_str(), userData);
}

// Looks only at each item's first billing method, the one BuyProduct buys through, so an id found
// solely on a second method gives an empty string. With duplicates the first item wins.
std::string Store::GetItemJsonByContentId(const char* contentId) {
    if (contentId == nullptr)
        return std::string();
    for (uint32_t i = 0; i < m_catalogue->Size(); ++i) {
        const StoreItemCRM* item = m_catalogue->At(i);
        if (item == nullptr || item->GetBillingMethodCount() == 0)
            continue;
        const BillingMethod* method = item->GetBillingMethod(0);
        if (method == nullptr)
            continue;
        const kqwebtools::Variant field = method->LookupExtendedField("content_id");
        // The tag is tested before the text: a content_id stored as the number 123 does not match
        // "123".
        if (field.GetTag() != kqwebtools::Variant::kString || field.GetText() != contentId)
            continue;
        std::string out;
        return item->ToJson(out) == 0 ? out : std::string();
    }
    return std::string();
}

}  // namespace iap
