// The store facade: the one object through which the game reaches the store
// library. It owns the controller (created by Initialize, freed by Reset),
// the catalogue, the promotion and the queue of finished transactions, and
// runs every store rule through the controller, handing each command's result
// to the handler the starting operation registered.
// The library keeps only a weak reference to the facade: the caller of
// CreateSingleInstance owns it, GetInstance hands out further owners. Every
// operation runs on the game's thread, the one that calls Update; the online
// client's configuration callback and API-root lookup arrive on its workers
// and reach the game's thread through a locked inbox that Update empties.
// Operations are virtual so that a scripted store can stand in (tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/Alloc.h"

class Nimbra;

namespace kqwebtools {
class JsonWriter;
}

namespace iap {

class CommandResultEvent;
class Controller;
class PromotionCRM;
class ServiceFactory;
class StoreItemCRMArray;

inline constexpr int32_t kStoreNotInitialized = -10003;
inline constexpr int32_t kStoreAlreadyInitialized = -10003;
inline constexpr int32_t kStoreBusy = -10004;
inline constexpr int32_t kStoreNoRuleSet = -10007;
// The answer of a store operation that is not available (the least services).
inline constexpr int32_t kStoreNotAvailable = -10000;
// Kept for the game's older callers: the code of a catalogue that never came.
inline constexpr int32_t kStoreNoCatalogue = -14001;

class Store {
public:
    // A handler of one command's result; the event is only lent.
    using CommandCallback = void (*)(Store* store, const CommandResultEvent* event);
    // Makes the service of a registration name in place of the shipped one.
    using ServiceFactoryHook = std::function<ServiceFactory*(const std::string& name)>;

    // A store without an online client (scripted stores of tests).
    Store();
    explicit Store(std::weak_ptr<Nimbra> nimbra);
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    virtual ~Store();

    // The live store, empty when none.
    static std::shared_ptr<Store> GetInstance();
    // Creates the store when none lives; empty while one lives (ask
    // GetInstance first). The client reference must not be expired.
    static std::shared_ptr<Store> CreateSingleInstance(std::weak_ptr<Nimbra> nimbra);
    // For callers without an online client: a store that reaches none.
    static std::shared_ptr<Store> CreateSingleInstance(std::weak_ptr<void> none);
    // Makes `store` the live store (tests install a scripted one); the caller
    // keeps owning it.
    static void SetInstanceForTest(std::shared_ptr<Store> store);
    // Forgets the live store; its owners keep it.
    static void ReleaseInstance();
    // Factories that the next Initialize registers in place of the shipped
    // services (null hook: the shipped ones).
    static void SetServiceFactoryHookForTest(ServiceFactoryHook hook);
    // The built-in rule-set text under that name in place of the shipped one
    // (empty: the shipped one).
    static void SetBuiltInRuleSetForTest(const std::string& text);

    // 0; -10003 when already initialised; -10002 without settings; -10005
    // without memory; -10007 without the default rule set. Writes
    // "device_uuid", both credentials and "halvorin_id" into `settings`.
    virtual int32_t Initialize(kqwebtools::JsonWriter& settings);
    virtual bool IsInitialized() const { return m_isInitialized.load(); }
    virtual int32_t Terminate();
    int32_t Reset();
    virtual int32_t UpdateSettings(const std::string& name, const std::string& value);
    // The per-frame step: inbox, controller, transaction poll, dispatch.
    virtual void Update(int32_t elapsedMs);

    void RegisterFactoryServices();
    void RegisterService(const char* name);
    void AddRuleset(const std::string& text, const std::string& label);
    void InitCrashTests();
    void RegisterConfigCallback();
    // The API-root lookup's completion, and its start when called with 0.
    int32_t OnEcommApiRootResolved(int32_t status);
    std::weak_ptr<Nimbra> GetNimbra() const { return m_nimbra; }

    // Catalogue.
    virtual bool IsRefreshing() const { return m_refreshCommandId != 0; }
    virtual int32_t RefreshCRMStore();
    void SetFederationMode(bool on);
    int32_t ConfirmProducts(const std::string& configuration, std::function<void(bool)> completion);
    // The online client's configuration callback: posts to the live store.
    static int32_t OnConfigReceived(const std::string& configuration,
                                    std::function<void(bool)> completion);
    virtual int32_t GetStoreData(std::string& out);
    virtual int32_t GetRefreshResult(std::string& out);
    bool HasProductList() const { return m_catalogueReady; }
    virtual std::string GetItemJsonByEntryId(const std::string& entryId);
    virtual std::string GetPromotionEndDate();
    int32_t GetItemCount() const;

    // Buying.
    virtual int32_t BuyProduct(const std::string& itemJson, const std::string& userData);
    int32_t BuyProduct(const char* itemJson, const char* userData);
    int32_t BuyProductById(const char* contentId, const char* userData);
    std::string GetItemJsonByContentId(const char* contentId);
    int32_t DoBuyProduct(const char* itemJson, const char* billingJson, const char* userData);

    // Restoring.
    virtual int32_t RestorePurchases();
    bool HasRestoreFailedCallback() const { return m_cbRestoreFailed != nullptr; }
    void SetRestoreFailedCallback(void (*callback)(int32_t code)) { m_cbRestoreFailed = callback; }
    // Told when a purchase the App Store promoted cannot go on (tests set it).
    void SetPromotedPurchaseErrorCallback(void (*callback)(int32_t code)) {
        m_onPromotedPurchaseError = callback;
    }
    void (*GetPromotedPurchaseErrorCallback() const)(int32_t) { return m_onPromotedPurchaseError; }
    // The game's say over a payment the App Store offers from its own pages,
    // asked before the billing layer adds it (so before any charge): go on,
    // wait (asked again at the next update), or refuse (the offer is
    // dropped unpaid).
    static constexpr int32_t kPromotedGo = 0;
    static constexpr int32_t kPromotedWait = 1;
    static constexpr int32_t kPromotedRefuse = -1;
    using PromotedPurchaseGate = std::function<int32_t(const std::string& contentId)>;
    void SetPromotedPurchaseGate(PromotedPurchaseGate gate) { m_promotedGate = std::move(gate); }
    // kPromotedGo without a gate.
    int32_t ScreenPromotedPurchase(const std::string& contentId) const {
        return m_promotedGate ? m_promotedGate(contentId) : kPromotedGo;
    }

    // Icons. The game's form: `onDone` hears true when the batch has ended,
    // false when it did not start.
    virtual void DownloadIcons(const std::string& catalogueText, std::function<void(bool)> onDone);
    // 0; -10003 before initialisation or while a batch runs; -10006 when the
    // catalogue has no items. `onDone` (may be null) ends the batch.
    int32_t DownloadIcons(const std::string& catalogueText, void (*onDone)());
    void RefreshIcons();
    static bool FileExists(const std::string& path);
    void CheckIconMetadata(const std::string& name);
    void DownloadIcon(const std::string& name);
    static void OnIconMetadata(Store* store, const CommandResultEvent* event);
    static void OnIconDownloaded(Store* store, const CommandResultEvent* event);
    static void OnInstoreItemsDownloaded(Store* store, const CommandResultEvent* event);
    bool AreInstoreItemsReady() const { return m_iconsReady; }
    int32_t GetPendingIconCount() const { return m_pendingIconCount; }

    // The queue of finished transactions.
    virtual bool HasTransaction() const { return GetTransactionCount() > 0; }
    virtual uint64_t GetTransactionCount() const { return m_transactions.size(); }
    // 0 with the oldest text; -10003 with `out` untouched when empty.
    virtual int32_t PopTransaction(std::string& out);
    // 0; -10002 for null; -100003 when the text is no JSON value.
    virtual int32_t PushTransaction(const std::string& json);
    int32_t PushTransaction(const char* json);
    virtual int32_t CompleteTransaction(const std::string& json);
    virtual int32_t ReprocessTransaction(const std::string& json);

    // Command handlers (run inside Update).
    static void OnTransactionsResult(Store* store, const CommandResultEvent* event);
    static void OnProductListResult(Store* store, const CommandResultEvent* event);
    static void ProcessConfirmProducts(Store* store, const CommandResultEvent* event);
    static void OnLimitationsResult(Store* store, const CommandResultEvent* event);
    static void OnBuyProductResult(Store* store, const CommandResultEvent* event);
    static void OnCompleteTransactionResult(Store* store, const CommandResultEvent* event);
    static void OnRestorePurchaseResult(Store* store, const CommandResultEvent* event);
    static void OnAppReceipt(Store* store, const std::string& receipt);
    static void ProcessRestoreTransactionsResponse(Store* store, const CommandResultEvent* event);

    // For tests and probes.
    int32_t GetTransactionPollTimer() const { return m_transactionPollTimer; }
    int32_t GetPendingBuyCount() const { return m_pendingBuyCount; }
    int32_t GetPendingRestoreCount() const { return m_pendingRestoreCount; }
    uint32_t GetTransactionPollCommandId() const { return m_transactionPollCommandId; }
    const std::string& GetDefaultRuleset() const { return m_defaultRuleset; }
    const std::string& GetCrashTestPath() const { return m_crashTestPath; }
    const std::string& GetEcommApiRoot() const { return m_ecommApiRoot; }
    bool IsEcommApiRootApplied() const { return m_ecommApiRootApplied; }
    Controller* GetController() const { return m_controller; }
    size_t GetCommandCallbackCount() const { return m_commandCallbacks.size(); }

protected:
    // Registers `callback` for the command id, replacing one there.
    void RegisterCommandCallback(uint32_t commandId, CommandCallback callback);
    // Starts a rule of the default rule set. A start that fails after the
    // controller wrote an id leaves `commandId` 0, so that no operation
    // stays blocked by a command that never runs.
    int32_t StartRule(const char* rule, const std::string& data, uint32_t& commandId,
                      CommandCallback callback);
    int32_t CheckMarker(const std::string& name) const;
    void EnsureEcommApiRoot(int32_t& result);
    void DrainInbox();
    void StartApiRootLookup(int32_t& result, const char* message);

    int32_t StartIconBatch(const std::string& catalogueText);
    bool StartIconCheck(const std::string& name);
    void EndIconBatch();
    void MarkInstoreItemsReady();
    std::string IconPathOf(const std::string& iconName) const;
    void WriteIcon(const CommandResultEvent* event, std::string& iconName,
                   bool instoreAsset = false);

    struct Inbox;

    Controller* m_controller = nullptr;
    void (*m_cbIconsDownloaded)() = nullptr;
    std::function<void(bool)> m_cbProductsConfirmed;
    void (*m_cbRestoreFailed)(int32_t code) = nullptr;
    void (*m_onPromotedPurchaseError)(int32_t code) = nullptr;
    PromotedPurchaseGate m_promotedGate;
    uint32_t m_refreshCommandId = 0;
    uint32_t m_checkMetadataCommandId = 0;
    uint32_t m_downloadIconsCommandId = 0;
    uint32_t m_limitationsCommandId = 0;
    uint32_t m_restoreCommandId = 0;
    uint32_t m_transactionPollCommandId = 0;
    int32_t m_transactionPollTimer = 30000;
    std::string m_refreshResult;
    std::string m_storeData;
    std::deque<std::string> m_transactions;
    std::map<uint32_t, CommandCallback, std::less<>,
             Allocator<std::pair<const uint32_t, CommandCallback>>>
        m_commandCallbacks;
    std::string m_defaultRuleset;
    std::string m_savePath;
    std::string m_crashTestPath;
    std::string m_ecommApiRoot;
    int32_t m_pendingBuyCount = 0;
    int32_t m_pendingRestoreCount = 0;
    int32_t m_pendingIconCount = -1;
    std::atomic<bool> m_isInitialized{false};
    bool m_ecommApiRootApplied = false;
    bool m_iconsReady = false;
    bool m_iconsRefreshing = false;
    std::unique_ptr<StoreItemCRMArray> m_catalogue;
    std::unique_ptr<PromotionCRM> m_promotion;
    std::weak_ptr<Nimbra> m_nimbra;
    bool m_catalogueReady = false;
    std::shared_ptr<Inbox> m_inbox;
    // The game's completion of the icon batch, beside the plain one.
    std::function<void(bool)> m_iconsDoneFunction;
    // The name each running hash check asked for.
    std::map<uint32_t, std::string> m_iconChecks;
};

}  // namespace iap
