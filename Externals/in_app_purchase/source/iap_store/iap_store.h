// The store facade: the one object through which the game reaches the store
// library. This is its least form: it keeps the initialised flag and answers
// every question as a store that has no catalogue, no purchase running and
// no finished transaction. Every operation is virtual so that a scripted
// store can stand in for it in tests (`SetInstanceForTest`); the store's
// controller and services grow behind these same operations.
// One per process; the facade is shared by the game's store manager and the
// pop-up library. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kqwebtools {
class JsonWriter;
}

namespace iap {

inline constexpr int32_t kStoreNoCatalogue = -14001;
inline constexpr int32_t kStoreAlreadyInitialized = -10003;
inline constexpr int32_t kStoreNotInitialized = -10000;

class Store {
public:
    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    virtual ~Store() = default;

    // The process's facade, empty when none exists.
    static std::shared_ptr<Store> GetInstance();
    // Creates the facade from the online client; the one already made when
    // it exists.
    static std::shared_ptr<Store> CreateSingleInstance(std::weak_ptr<void> onlineClient);
    // Makes `store` the process's facade (null drops it); tests install a
    // scripted store this way.
    static void SetInstanceForTest(std::shared_ptr<Store> store);
    // Drops the process's facade (shutdown, tests).
    static void ReleaseInstance();

    // Takes the creation settings; 0, or -10003 when already initialised.
    virtual int32_t Initialize(const kqwebtools::JsonWriter& settings);
    virtual bool IsInitialized() const { return m_initialized; }
    virtual int32_t Terminate();
    // The store's per-frame step.
    virtual void Update(int32_t elapsedMs);
    // Applies one setting; 0 on success.
    virtual int32_t UpdateSettings(const std::string& name, const std::string& value);

    virtual bool IsRefreshing() const { return false; }
    virtual int32_t RefreshCRMStore() { return 0; }
    // 0 with the catalogue's JSON text; -14001 while there is none.
    virtual int32_t GetStoreData(std::string& out);
    virtual int32_t GetRefreshResult(std::string& out);
    // The catalogue item of that entry id as JSON text; empty when none.
    virtual std::string GetItemJsonByEntryId(const std::string& entryId);
    // The "end_date" of the catalogue's promotion; empty when none.
    virtual std::string GetPromotionEndDate();
    virtual void DownloadIcons(const std::string& catalogueText, std::function<void(bool)> onDone);

    virtual int32_t BuyProduct(const std::string& itemJson, const std::string& userData);
    virtual int32_t RestorePurchases();

    virtual bool HasTransaction() const { return GetTransactionCount() > 0; }
    virtual uint32_t GetTransactionCount() const { return 0; }
    // 0 with the oldest finished transaction's JSON text.
    virtual int32_t PopTransaction(std::string& out);
    // Queues the transaction again (it is handled on a later update).
    virtual int32_t PushTransaction(const std::string& json);
    // Closes the transaction with the billing layer for good.
    virtual int32_t CompleteTransaction(const std::string& json);
    // Sends the transaction back to the e-commerce service for verification.
    virtual int32_t ReprocessTransaction(const std::string& json);

protected:
    bool m_initialized = false;
};

}  // namespace iap
