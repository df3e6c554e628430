// The App Store requests that the service runs besides get_transaction and
// finish_transaction: restore_purchase, buy_product and the two product
// confirmations.
#pragma once

#include <cstdint>
#include <string>

#include "service/ios_billing/iap_ios_billing_request.h"
#include "service/ios_billing/iap_ios_store_delegate.h"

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

// The App Store confirmation's frame: the product query the entries name,
// the wait for StoreKit's answer (timed from the query) and the answer built
// from the products StoreKit knows. The two confirmations differ in their
// input, their answer and the result of a failed query.
class ConfirmRequest : public IOSBillingRequest {
public:
    ConfirmRequest(int32_t requestId, int32_t commandId, StoreDelegate* storeDelegate)
        : IOSBillingRequest(requestId, commandId), m_storeDelegate(storeDelegate) {}
    bool IsInProgress() const override { return m_state == 1; }
    bool IsFinished() const override { return m_state == 2 || m_state == -1; }
    bool IsCancelled() const override { return m_state == 3; }
    void Update() override;
    int32_t Cancel() override;

    int64_t m_startTimeMs = 0;
    int64_t m_endTimeMs = 0;
    double m_waitSeconds = 0;

protected:
    // Reads the input and starts the product query; the failure's code.
    virtual int32_t Prepare() = 0;
    // The output from the products StoreKit answered; its code.
    virtual int32_t Answer(const ItemInfoTable& products) = 0;
    // The result when StoreKit's query failed.
    virtual Result QueryFailure() const = 0;

    StoreDelegate* m_storeDelegate;

private:
    int32_t Respond();

    int32_t m_state = 0;
};

// Checks catalogue entries ("items", each named by its App Store "id")
// against the App Store and answers those StoreKit knows, completed with
// its title, description, locale and an App Store billing method.
class ConfirmProductRequest : public ConfirmRequest {
public:
    using ConfirmRequest::ConfirmRequest;
    const char* GetName() const override { return "confirm_product_v2"; }

    // The answer step on a product table given by the caller.
    static int32_t BuildAnswer(const std::string& input, const ItemInfoTable& products,
                               std::string& output);

private:
    int32_t Prepare() override;
    int32_t Answer(const ItemInfoTable& products) override {
        return BuildAnswer(m_inputData, products, m_outputData);
    }
    Result QueryFailure() const override {
        return Result(-10000, "[confirm_product] Store delegate in error");
    }
};

// Checks the store's own catalogue ("prices", each entry sold by the
// "content_id" of its first billing method) against the App Store and
// answers the entries StoreKit knows with the App Store's prices. Started
// as "confirm_product_crm" and as "confirm_cached_products".
class ConfirmProductCRMRequest : public ConfirmRequest {
public:
    using ConfirmRequest::ConfirmRequest;
    const char* GetName() const override { return "confirm_product_crm"; }

    // The answer step on a product table given by the caller (the request's
    // own step passes the delegate's); kept apart so that it can be timed.
    static int32_t BuildAnswer(const std::string& input, const ItemInfoTable& products,
                               std::string& output);

private:
    int32_t Prepare() override;
    int32_t Answer(const ItemInfoTable& products) override {
        return BuildAnswer(m_inputData, products, m_outputData);
    }
    Result QueryFailure() const override {
        return Result(-12002,
                      "[confirm_product_crm] IAP products could not be confirmed by Apple. "
                      "Sandbox may be down.");
    }
};

}  // namespace iap::ios_billing
