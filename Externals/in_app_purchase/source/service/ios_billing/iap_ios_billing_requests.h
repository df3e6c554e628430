// The App Store requests that the service runs besides get_transaction and
// finish_transaction: restore_purchase, and the requests whose StoreKit side
// is not built yet, which end at their first update with -10000
// "[<name>] not available" so that the game falls back as it does for an
// unreachable store.
#pragma once

#include <cstdint>
#include <string_view>

#include "service/ios_billing/iap_ios_billing_request.h"

namespace iap::ios_billing {

class TransactionObserver;

class RestorePurchaseRequest : public IOSBillingRequest {
public:
    RestorePurchaseRequest(int32_t requestId, int32_t commandId, TransactionObserver* observer)
        : IOSBillingRequest(requestId, commandId), m_transactionObserver(observer) {}
    bool IsInProgress() const override { return m_state == 1; }
    bool IsFinished() const override { return m_state == 2 || m_state == -1; }
    bool IsCancelled() const override { return m_state == 3; }
    void Update() override;
    // Leaves the StoreKit restore running: the observer ends it on its own.
    int32_t Cancel() override {
        m_state = 3;
        return 0;
    }
    const char* GetName() const override { return "restore_purchase"; }

private:
    TransactionObserver* m_transactionObserver;
    int32_t m_state = 0;
};

class NotAvailableRequest : public IOSBillingRequest {
public:
    NotAvailableRequest(int32_t requestId, int32_t commandId, const char* name)
        : IOSBillingRequest(requestId, commandId), m_name(name) {}
    bool IsInProgress() const override { return m_state == 0; }
    bool IsFinished() const override { return m_state == 1; }
    bool IsCancelled() const override { return m_state == 2; }
    void Update() override;
    // A payment, once asked for, cannot be taken back.
    int32_t Cancel() override {
        if (std::string_view(m_name) == "buy_product")
            return -10003;
        if (m_state == 0)
            m_state = 2;
        return 0;
    }
    const char* GetName() const override { return m_name; }

private:
    const char* m_name;
    int32_t m_state = 0;
};

}  // namespace iap::ios_billing
