#include "service/ios_billing/iap_ios_billing_requests.h"

#include <string>
#include <string_view>

#include "internal/Console.h"
#include "kqwebtools/json.h"
#include "object/ios/iap_billing_method_ios.h"
#include "object/transaction/iap_transaction_info.h"
#include "service/ios_billing/iap_ios_store_delegate.h"
#include "service/ios_billing/iap_ios_transaction_observer.h"
#include "utils/Utils.h"

namespace iap::ios_billing {

void RestorePurchaseRequest::Update() {
    if (m_state == 0) {
        if (m_transactionObserver != nullptr && m_transactionObserver->isInitialized()) {
            const int32_t code = m_transactionObserver->restoreTransactions();
            // Set even when the restore does not start, as the wait is
            // measured from the player's request.
            s_transactionWaitStart = GetTimeMs();
            if (code == 0) {
                m_state = 1;
            } else {
                m_state = -1;
                m_result = Result(code);
            }
        } else {
            m_state = -1;
            m_result = Result(-10006, "[restore_purchase] No transaction observer available");
        }
        return;
    }
    if (m_state != 1)
        return;
    const int32_t restoreState = m_transactionObserver->getRestoreState();
    if (restoreState == 3) {
        m_state = 2;
        m_result = Result(0);
    } else if (restoreState == 2) {
        int32_t code = 0;
        std::string text;
        m_transactionObserver->getRestoreErrorCode(&code, &text);
        m_result = Result(-10000, "[restore_purchase] " + text);
        m_state = -1;
    }
}

namespace {

bool Qualifies(const IOSBillingMethod& method) {
    const char* type = method.GetType();
    const char* name = method.GetName();
    if (type == nullptr || name == nullptr)
        return false;
    const std::string_view kind(type);
    return (kind == "ios" || kind == "ios_partner") && std::string_view(name).rfind("ios", 0) == 0;
}

}  // namespace

void BuyProductRequest::Update() {
    if (m_isDone)
        return;
    m_isDone = true;
    kqwebtools::JsonReader input;
    if (!m_inputData.empty())
        input.Parse(m_inputData);
    const Json::Value& root = input.GetValue();
    if (!root.isObject() || !root["item"].isObject() || !root["item"].isMember("billing_methods")) {
        m_result = Result(-10002, "[buy_product] Could not get billing info from data");
        Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, __LINE__,
                     "[IOSBilling] [buy_product] Could not get billing info from data");
        return;
    }
    const kqwebtools::JsonReader methods(root["item"]["billing_methods"]);
    int32_t code = 0;
    bool started = false;
    std::string refusal;
    const uint32_t count = methods.GetValue().isArray() ? methods.size() : 0;
    for (uint32_t index = 0; index < count && !started; ++index) {
        IOSBillingMethod method;
        code = method.read(methods[index]);
        if (code != 0 || !Qualifies(method))
            continue;
        code = m_storeDelegate != nullptr
                   ? m_storeDelegate->buyProduct(method.m_content_id.Get().c_str())
                   : -10002;
        if (code == 0) {
            s_transactionWaitStart = GetTimeMs();
            started = true;
            // The player pays for this method: the refusal of an earlier one
            // must not reach the store as a failed purchase.
            m_outputData.clear();
            refusal.clear();
        } else {
            iap::TransactionInfo record;
            record.m_error = code;
            kqwebtools::JsonWriter writer;
            record.write(writer);
            m_outputData = writer.ToString();
            refusal = "[buy_product] Could not get item id from queue";
        }
    }
    if (code == 0 && !started) {
        m_result = Result(-10002, "[buy_product] Could not get comptatible billing info from data");
        Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, __LINE__,
                     "[IOSBilling] [buy_product] Could not get comptatible billing info from data");
        return;
    }
    m_result = refusal.empty() ? Result(code) : Result(code, refusal);
}

void NotAvailableRequest::Update() {
    if (m_state != 0)
        return;
    m_result = Result(-10000, std::string("[") + m_name + "] not available");
    m_state = 1;
}

}  // namespace iap::ios_billing
