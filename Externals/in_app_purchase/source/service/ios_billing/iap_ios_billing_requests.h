// The App Store requests that the service runs besides get_transaction and
// finish_transaction: restore_purchase, buy_product, and the requests whose
// StoreKit side is not built yet, which end at their first update with -10000
// "[<name>] not available" so that the game falls back as it does for an
// unreachable store.
#pragma once

#include <cstdint>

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

class StoreDelegate;

// Starts an App Store payment for the item's first App Store billing method
// and ends at once: the outcome reaches the transaction observer later.
class BuyProductRequest : public IOSBillingRequest {
public:
    BuyProductRequest(int32_t requestId, int32_t commandId, StoreDelegate* storeDelegate)
        : IOSBillingRequest(requestId, commandId), m_storeDelegate(storeDelegate) {}
    bool IsInProgress() const override { return !m_isDone; }
    bool IsFinished() const override { return m_isDone; }
    bool IsCancelled() const override { return false; }
    void Update() override;
    // A payment, once asked for, cannot be taken back.
    int32_t Cancel() override { return -10003; }
    const char* GetName() const override { return "buy_product"; }

private:
    StoreDelegate* m_storeDelegate;
    bool m_isDone = false;
};

class NotAvailableRequest : public IOSBillingRequest {
public:
    NotAvailableRequest(int32_t requestId, int32_t commandId, const char* name)
        : IOSBillingRequest(requestId, commandId), m_name(name) {}
    bool IsInProgress() const override { return m_state == 0; }
    bool IsFinished() const override { return m_state == 1; }
    bool IsCancelled() const override { return m_state == 2; }
    void Update() override;
    int32_t Cancel() override {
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
