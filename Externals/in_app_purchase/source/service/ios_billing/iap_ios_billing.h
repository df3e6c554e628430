// The App Store billing service: it creates the App Store requests, keeps
// them running in start order, turns each ended one into a "result" event
// and owns the objects bound to StoreKit that they work through (the store
// delegate, the receipt delegate and the transaction observer, made at the
// first update).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqwebtools/json.h"
#include "platform/storekit.h"
#include "service/common/iap_service.h"
#include "service/common/iap_service_events.h"

namespace iap {

class StoreItemCRM;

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
    bool HasEvents() const override { return m_initialized && !m_events.Empty(); }
    int32_t PopEvent(EventPtr& out) override;
    Store* GetStore() const override { return m_store; }

    // -10002 with the destination untouched when the text is no JSON object
    // or its "save_path" is missing or not a string.
    static int32_t ReadCreationSettings(const char* settings, std::string& savePath);
    int32_t PushResultEvent(int32_t commandId, int32_t requestId, const std::string& data,
                            const Result& result);

    // The in-store items: products the App Store promotes that the
    // catalogue may lack, listed by the "ios_instore_items" asset and
    // completed with what StoreKit offered this run. One list per process.
    void LoadInStoreItems();
    void ReadInStoreItemsFile(std::string& out) const;
    // The App Store method of a product as JSON: -10006 when its text does
    // not read back.
    static int32_t MakeBillingMethodJson(const platform::storekit::Product& product,
                                         Json::Value& out);
    static const StoreItemCRM* FindInStoreItem(const std::string& contentId);
    static void RemoveInStoreItem(const std::string& contentId);
    static size_t InStoreItemCount();
    static const StoreItemCRM* InStoreItemAt(size_t index);
    // Turns the oldest payment the App Store offered on its own pages into
    // a store purchase once the store can sell; once per update.
    void OnPromotedPurchase();

    // For tests.
    ios_billing::TransactionObserver* GetTransactionObserver() const {
        return m_transactionObserver;
    }
    const std::string& GetSavePath() const { return m_savePath; }
    ios_billing::StoreDelegate* GetStoreDelegate() const { return m_storeDelegate; }
    size_t RunningCount() const { return m_requests.size(); }

private:
    ios_billing::IOSBillingRequest* FindRunningRequest(int32_t requestId) const;
    void DeliverAppReceipt();
    bool HasProductRequest() const;

    Store* m_store = nullptr;
    ios_billing::StoreDelegate* m_storeDelegate = nullptr;
    ios_billing::TransactionObserver* m_transactionObserver = nullptr;
    bool m_observerReady = false;
    std::string m_savePath;
    std::vector<ios_billing::IOSBillingRequest*> m_requests;
    ServiceEvents m_events;
    int32_t m_nextRequestId = 1;
    bool m_initialized = false;
};

}  // namespace iap

namespace iap {

class Store;

// Asks for the application's receipt and calls `callback` with the store and
// the receipt text: the file's bytes in Base64, percent-encoded for a form,
// or "app receipt missing" when a refresh ended without a file. A receipt on
// file is handed over at once unless `refresh`; otherwise StoreKit refreshes
// it and a later billing update hands it over (also when the refresh failed).
// -11013 on a system that keeps no receipt; -10003, with the callback not
// kept, while no billing service runs to hear the refresh end.
using AppReceiptCallback = void (*)(Store* store, const std::string& receipt);
int32_t GetAppReceipt(Store* store, AppReceiptCallback callback, bool refresh);

// The receipt file in plain Base64; -11012 with `out` empty on a system
// without receipts or without the file. Never refreshes.
int32_t ReadAppReceipt(std::string& out);

// Tells the billing layer that the "ios_instore_items" asset is in the save
// folder, so that a promoted purchase of a product the catalogue lacks can
// look there. Set once a run; false is for tests.
void SetInStoreItemsReady(bool ready);

}  // namespace iap
