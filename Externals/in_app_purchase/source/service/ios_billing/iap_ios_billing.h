// The App Store billing service: it creates the App Store requests, keeps
// them running in start order, turns each ended one into a "result" event
// and owns the objects bound to StoreKit that they work through (the store
// delegate, the receipt delegate and the transaction observer, made at the
// first update).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "service/common/iap_service.h"

namespace iap {

namespace ios_billing {
class IOSBillingRequest;
class StoreDelegate;
class ReceiptDelegate;
class TransactionObserver;
}  // namespace ios_billing

class IOSBilling : public Service {
public:
    IOSBilling() = default;
    ~IOSBilling() override;
    IOSBilling(const IOSBilling&) = delete;
    IOSBilling& operator=(const IOSBilling&) = delete;

    int32_t Initialize(const char* name, const char* settings, Store* store) override;
    int32_t Shutdown(void* unused) override;
    bool IsInitialized() const override { return m_initialized; }
    int32_t UpdateSettings(const SettingPair&) override { return 0; }
    int32_t StartRequest(const char* name, const char* data, int32_t commandId,
                         int32_t& requestId) override;
    int32_t CancelRequest(int32_t requestId) override;
    bool IsRequestSupported(const char* name) const override;
    bool IsRequestRunning(int32_t requestId) const override;
    int32_t Update() override;
    bool HasEvents() const override { return m_initialized && !m_events.empty(); }
    int32_t PopEvent(EventPtr& out) override;
    Store* GetStore() const override { return m_store; }

    // -10002 with the destination untouched when the text is no JSON object
    // or its "save_path" is missing or not a string.
    static int32_t ReadCreationSettings(const char* settings, std::string& savePath);
    int32_t PushResultEvent(int32_t commandId, int32_t requestId, const std::string& data,
                            const Result& result);

    // For tests.
    ios_billing::TransactionObserver* GetTransactionObserver() const {
        return m_transactionObserver;
    }
    const std::string& GetSavePath() const { return m_savePath; }
    ios_billing::StoreDelegate* GetStoreDelegate() const { return m_storeDelegate; }
    size_t RunningCount() const { return m_requests.size(); }

private:
    ios_billing::IOSBillingRequest* FindRunningRequest(int32_t requestId) const;
    bool HasProductRequest() const;

    Store* m_store = nullptr;
    ios_billing::StoreDelegate* m_storeDelegate = nullptr;
    ios_billing::TransactionObserver* m_transactionObserver = nullptr;
    bool m_observerReady = false;
    std::string m_savePath;
    std::vector<ios_billing::IOSBillingRequest*> m_requests;
    std::deque<EventPtr> m_events;
    int32_t m_nextRequestId = 1;
    bool m_initialized = false;
};

}  // namespace iap

namespace iap {

class Store;

// Asks the platform for the application's receipt and later calls
// `callback` with the store and the receipt text. No receipt can be read on
// this platform yet: it answers -11013 ("app receipt not available") and
// never calls back.
using AppReceiptCallback = void (*)(Store* store, const std::string& receipt);
int32_t GetAppReceipt(Store* store, AppReceiptCallback callback, bool refresh);

// Tells the billing layer that the catalogue's items are known, so that a
// promoted purchase waiting for them can go on. Nothing waits yet.
void SetInStoreItemsReady(bool ready);

}  // namespace iap
