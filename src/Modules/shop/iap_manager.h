// The game's store manager: the one object through which the game's screens
// reach the store library. It sets the store up, keeps the four data files
// (the offline catalogue, the goods-key and inventory-key maps, the shop's
// display priorities), turns each catalogue refresh into shop items, answers
// what the player owns, credits App Store, coin and gift purchases into the
// save game and runs the per-frame refresh and purchase state machine.
// One instance, published while it lives; the game owns it. Everything it
// asks of the game goes through its host. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "shop_host.h"
#include "shop_item.h"

namespace kqwebtools {
class JsonReader;
}  // namespace kqwebtools

namespace iap {
class Store;
class StoreTransactionInfoCRM;
}  // namespace iap

// The save key under which the ids of credited store transactions are kept.
inline constexpr const char* kCreditedTransactionsKey = "_iap_credited";
// How many credited ids the save keeps (the newest).
inline constexpr uint32_t kCreditedTransactionsKept = 100;
// The most coins a wallet holds: the save cuts a larger count down to it.
inline constexpr int32_t kWalletCoinCap = 9999999;
// The save key of paid coins the wallet could not take when they were
// credited (a replay onto a fuller copy, a payment approved later): held for
// the player and moved into the wallet as it makes room.
inline constexpr const char* kHeldCoinsKey = "_iap_held";

class CIAPManager {
public:
    explicit CIAPManager(IShopHost& host);
    ~CIAPManager();
    CIAPManager(const CIAPManager&) = delete;
    CIAPManager& operator=(const CIAPManager&) = delete;

    static CIAPManager* GetInstance();

    // --- Set-up and data files ---
    void SetupStore();
    void LoadCatalogueFiles();
    bool IsStoreReady() const { return m_State == 7; }
    void OpenStore(bool active, bool skip, bool restart);
    void ReopenStore(int32_t ignored);
    // The creation settings as compact JSON text (what `SetupStore` hands
    // the store).
    std::string BuildCreationSettings();

    // --- Catalogue and shop items ---
    void ApplyCatalogue(const std::string& text);
    void BuildCategory(const std::string& text, const std::string& group);
    void BuildCategory(const kqwebtools::JsonReader& catalogue, const std::string& group);
    static std::string GetItemBaseName(const std::string& entryId);
    void RegisterShopItem(const std::string& name, const ShopItem& item);
    static void AssignShopItem(ShopItem& target, const ShopItem& source);
    static void EnsureCategory(int32_t group);
    static int32_t GetCategoryItemCount(int32_t group);
    static int32_t GetContentCategory(const std::string& contentId);
    static int32_t FindCategoryItem(int32_t group, const std::string& contentId);
    static int32_t GetCategoryItemQuantity(int32_t group, int32_t entry);
    static std::string GetCategoryItemKey(int32_t group, int32_t entry);
    bool HasCategoryPromotion(int32_t row) const;
    bool IsPromotionActive(int32_t row, bool checkCatalogue) const;
    void RefreshPromotionEndDate();
    int32_t GetPromotionSecondsLeft(int32_t row);
    static const char* GetCoinsLocale();
    static void GrantSuitPackage(Json::Value& inventory);

    // --- Counts and tabs ---
    void RefreshItemCounts(const Json::Value& goods, const Json::Value& inventory);
    int32_t GetItemCount(const std::string& name, bool useInventory) const;
    int32_t GetGroupItemCount(const std::string& group) const;
    int32_t CountSpecialItems() const;
    const std::vector<ShopItem*>& ListTabItems(int32_t tab);
    int32_t CountTabItems(int32_t tab);
    int32_t GetItemPriority(const std::string& name, int32_t category) const;
    ShopItem* FindShopItem(const std::string& name);
    std::string GetServerItemId(const std::string& name) const;
    std::string GetInventoryKey(const std::string& name) const;
    // The item a save's inventory key stands for (the profile map, read with
    // the data files, so known before the catalogue); empty when none.
    std::string GetInventoryItemName(const std::string& key) const;
    std::string GetServerItemName(const std::string& goodsKey) const;
    void SetGoodsCount(const std::string& name, int32_t count);
    void CollectGoodsKeys(std::vector<std::string>& keys, const ShopItem& item) const;
    int32_t GetEntryPoint() const { return m_EntryPoint; }
    int32_t GetPrevEntryPoint() const { return m_PrevEntryPoint; }
    // The screens set where the store was opened from.
    void SetEntryPoint(int32_t entryPoint);
    // The two places as the shop screen claims and restores them in place.
    int32_t& EntryPointSlot() { return m_EntryPoint; }
    int32_t& PrevEntryPointSlot() { return m_PrevEntryPoint; }
    int32_t GetItemStub(const std::string& baseName) const;
    int32_t GetItemStubValue(int32_t stub) const;

    // --- Crediting ---
    // False when the key is known nowhere: nothing is credited or shown.
    bool CreditPurchase(int32_t quantity, const std::string& itemKey,
                        const std::string& transactionKey = std::string());
    bool CreditInventory(int32_t quantity, const std::string& itemKey,
                         const std::string& transactionKey = std::string());
    void OnInventoryUpdated(int32_t error, const Json::Value& document);
    // A grant the game's server made outside the store (the first log-in's
    // reward), credited as a purchase is: once by its id, journalled so that
    // a profile from elsewhere replacing the save before an upload carries
    // it receives it too. The store's own state is left as it is. False when
    // the id was credited before or the key is known nowhere.
    bool CreditGrant(int32_t quantity, const std::string& itemKey, const std::string& grantId);
    void TrackStorePurchase(const iap::StoreTransactionInfoCRM& record, int32_t state,
                            const std::string& contentId);
    void ShowPurchaseSucceeded();
    void OnCoinPurchaseDone(int32_t code, const Json::Value& document, const ShopItem& item);
    void NotifyPurchaseScreens();
    // Callback of a gift grant: (result code, result document, context).
    using GiftCallback = std::function<void(int32_t, const Json::Value&, void*)>;
    void GrantInventoryItem(const ShopItem& item, int32_t amount, const GiftCallback& callback,
                            void* context);
    // Grants by the save's own inventory key (a redeemed suit named by it).
    void GrantInventoryKey(const std::string& key, int32_t amount,
                           const GiftCallback& callback = GiftCallback(), void* context = nullptr);
    // Whether a credit may write this inventory key: one the save or the
    // profile map knows, the coins, the all-suits package and its suits.
    bool IsInventoryKeyKnown(const std::string& key, const Json::Value& inventory) const;
    struct GiftContext {
        ShopItem item;
        int32_t amount = 0;
    };
    // Takes ownership of the context and deletes it.
    void OnGiftDelivered(int32_t code, const Json::Value& document, GiftContext* context);
    void ReloadSavedCounts();
    void ApplyCountDocuments(int32_t error, const Json::Value& document);
    // True when the save lists the transaction as credited.
    bool IsTransactionCredited(const std::string& transactionKey) const;
    // Credits onto the save each journalled credit it does not list as
    // credited (the save was replaced by a profile from elsewhere before an
    // upload carried the credit), once each; run while the save is settled.
    void ReplayCreditJournal();
    // Paid coins held beyond the wallet's cap (never below 0).
    int32_t HeldCoins() const;
    // Moves held coins into the wallet as far as it has room, in one save,
    // and tells the player; run while the save is settled.
    void ReleaseHeldCoins();

    // --- Refresh and purchases ---
    void Update();
    void StartStore(bool running);
    int32_t ResetCatalogue();
    // Buys the shop item of that name: 0 once an App Store purchase is under
    // way (its result arrives through the store) or a coin purchase was
    // asked for; -10000 for an item the shop lacks, or a store purchase
    // refused at once (no connection, an entry the store does not sell).
    int32_t BuyItem(const std::string& name);
    int32_t BuyStoreProduct(const std::string& entryId);
    // Whether the wallet, with what it holds beyond its cap, takes this
    // purchase whole (anything but coins does).
    bool FitsWallet(const std::string& itemKey, int32_t quantity) const;
    // The store's gate for a payment the App Store offers from its own
    // pages, asked before the payment is added: one of the store's
    // kPromoted answers. A coin pack the wallet cannot hold is refused (and
    // the player told) while nothing is charged.
    int32_t ScreenPromotedPurchase(const std::string& contentId);
    void RestorePurchases();
    void ProcessTransactions();
    void ClearBusyIndicators();
    void NotifyStoreScreens();
    void OnMessageClosed();
    void OnAccessToken(int32_t requestCode, int32_t ignored, bool success);
    void SetLocalCatalogueText(const std::string& text) { m_LocalCatalogueText = text; }

    // --- State, for the screens and tests ---
    int32_t GetState() const { return m_State; }
    void SetState(int32_t state) { m_State = state; }
    // With state -3, a screen that found no catalogue has the next frame
    // clear the busy indicators and tell the player.
    void SetResultPending(bool pending) { m_ResultPending = pending; }
    bool IsRunning() const { return m_Running; }
    // Between the store's start and its catalogue's arrival: a screen that
    // finds no catalogue waits for the notification of its arrival.
    bool IsCatalogueLoading() const { return m_Running && m_State >= 0 && m_State < 7; }
    bool IsReady() const { return m_Ready; }
    // A purchase answered outside the manager (a skill bought through the
    // skill manager) ends the store's busy time.
    void SetReady(bool ready) { m_Ready = ready; }
    bool IsResultPending() const { return m_ResultPending; }
    int32_t GetCreditedKind() const { return m_CreditedKind; }
    int32_t GetNoInternetCount() const { return m_NoInternetCount; }
    const std::string& GetPendingContentId() const { return m_PendingContentId; }
    const std::string& GetAccessToken() const { return m_AccessToken; }
    const std::string& GetPromotionEndDate() const { return m_PromotionEndDate; }
    const std::string& GetRefreshPromotionEndDate() const { return m_RefreshPromotionEndDate; }
    const std::map<std::string, std::unique_ptr<ShopItem>>& GetShopItems() const {
        return m_ShopItems;
    }
    const std::map<std::string, std::unique_ptr<ShopItem>>& GetRefreshedItems() const {
        return m_RefreshedItems;
    }
    // Adds an item made elsewhere (the offline offer list's), kept across
    // refreshes like a catalogue item.
    void AddShopItem(const std::string& name, const ShopItem& item);
    const Json::Value& GetGoods() const { return m_Goods; }
    // The save's two stock documents as the game has just loaded them; the
    // counts follow at the next `RefreshItemCounts`.
    void SetGoods(const Json::Value& goods) { m_Goods = goods; }
    void SetInventory(const Json::Value& inventory) { m_Inventory = inventory; }
    const Json::Value& GetInventory() const { return m_Inventory; }
    const Json::Value& GetItemToGoodsKey() const { return m_ItemToGoodsKey; }
    const Json::Value& GetItemToInventoryKey() const { return m_ItemToInventoryKey; }
    const Json::Value& GetServerIndexMap() const { return m_ServerIndexMap; }
    const Json::Value& GetProfileMap() const { return m_ProfileMap; }
    const Json::Value& GetItemPriorityDocument() const { return m_ItemPriority; }
    bool IsCatalogueParsed() const { return m_CatalogueParsed; }

private:
    void ShowMessage(const std::string& textId, bool withCallback);
    void ShowFailureText(int32_t error);
    int32_t CurrentScreen() const { return m_Host.GetCurrentScreenType(); }
    bool IsStoreScreen() const;
    void ShowWaitingOnStoreScreen(int32_t reason);
    void HideWaitingIfShown(int32_t reason);
    void ShowNoInternet();
    // The refresh ends refused; the next frame says so.
    void EndRefused();
    // The pending result is taken and the busy indicators go; the screen
    // shown is returned for the message that may follow.
    int32_t SettleResult();
    void BuyWithCoins(const ShopItem& item, const std::string& name);
    // Row helpers of the transaction table.
    enum class RowEnd { Next, Stop };
    RowEnd Credit(const iap::StoreTransactionInfoCRM& record, const std::string& json,
                  int32_t state, RowEnd end);
    void RetryOrReprocess(const iap::StoreTransactionInfoCRM& record, const std::string& json,
                          bool pending);
    bool TakePending(const std::string& contentId);
    // Ends the player's wait for a tapped purchase one store deadline after
    // the tap, whatever the store's one transfer is busy with.
    void EndOverduePurchase();
    void RememberCredited(const std::string& transactionKey);
    // Writes the journal with this credit in it, before the credit's save.
    void JournalCredit(int32_t quantity, const std::string& itemKey,
                       const std::string& transactionKey);
    // The journal without the credits the save's list lets go when it takes
    // this id, and with `credit` (may be null) added; written when changed.
    void UpdateCreditJournal(const std::string& transactionKey, const Json::Value* credit);
    // Adds the credit and its id to the save's values and writes them in one
    // save; answers the count before and after, and the paid coins held
    // beyond the wallet's cap.
    struct CreditWritten {
        int32_t before = 0;
        int32_t after = 0;
        int32_t held = 0;
    };
    // A credit written outside the store's answers (a replay, a grant):
    // the store's counts, the wallet and the screens follow it, and coins
    // held beyond the wallet's cap are shown.
    void ShowCredited(const Json::Value& inventory, int32_t held);
    CreditWritten WriteCredit(int32_t quantity, const std::string& itemKey,
                              const std::string& transactionKey, Json::Value& inventory);
    static std::string HeldNote(int32_t held);
    // A text with "%s" filled by the count of coins.
    void ShowHeldCoins(const char* textId, int32_t coins);

    IShopHost& m_Host;

    std::string m_PromotionEndDate;
    std::vector<ShopItem*> m_ListedItems;
    std::map<std::string, std::unique_ptr<ShopItem>> m_RefreshedItems;
    std::map<std::string, std::unique_ptr<ShopItem>> m_ShopItems;
    std::shared_ptr<iap::Store> m_Store;
    int32_t m_State = 0;
    int32_t m_CreditedKind = 0;
    bool m_CatalogueParsed = false;
    bool m_Running = false;
    bool m_ResultPending = false;
    int32_t m_NoInternetCount = 0;
    bool m_Ready = true;
    Json::Value m_Goods;
    Json::Value m_Inventory;
    std::string m_LocalCatalogueText;
    std::string m_ServerIndexMapText;
    Json::Value m_ServerIndexMap;
    Json::Value m_ItemToGoodsKey;
    std::string m_ProfileMapText;
    Json::Value m_ProfileMap;
    Json::Value m_ItemToInventoryKey;
    std::string m_ItemPriorityText;
    Json::Value m_ItemPriority;
    std::string m_AccessToken;
    std::string m_RefreshPromotionEndDate;
    std::string m_PendingContentId;
    int64_t m_PurchaseStartTime = 0;
    // The game clock's milliseconds at the tap of the pending purchase.
    int64_t m_PurchaseTapMs = 0;
    int64_t m_RefreshStartMs = 0;
    int32_t m_EntryPoint = 0;
    int32_t m_PrevEntryPoint = 0;
    bool m_CatalogueFilesLoaded = false;
    // The access-token callback's two flags, polled by state 2.
    bool m_TokenReady = false;
    bool m_TokenFailed = false;
    // The token's storage, shared with the request's callback so that it
    // outlives a callback that arrives after a new request began or after
    // the manager is gone; `owner` is cleared then.
    struct TokenRequest {
        std::string token;
        CIAPManager* owner = nullptr;
    };
    std::shared_ptr<TokenRequest> m_TokenRequest;
    // Held by the callbacks handed to the game's services and popups; the
    // destructor empties it, so a late answer finds no manager.
    std::shared_ptr<CIAPManager*> m_Alive = std::make_shared<CIAPManager*>(this);
    void DropTokenRequest();
};

// Safe reads of JSON values that come from files and saves: never assert on
// a value of another kind.
namespace shopjson {
// The member, or null when the value is not an object or lacks it.
const Json::Value& Member(const Json::Value& value, const std::string& name);
// The JSON library's to-int reading with 0 for texts, objects and values
// out of the 32-bit range.
int32_t ToInt(const Json::Value& value);
// Text of a string, number or bool; empty for null, arrays and objects.
std::string ToText(const Json::Value& value);
// Parses text, collecting comments; the value as far as it was built.
Json::Value Parse(const std::string& text);
std::string Compact(const Json::Value& value);
}  // namespace shopjson

// The UTC instant of an end date "YYYY-MM-DD hh:mm:ssZ"; false when the text
// gives none of its fields.
bool ParseEndDate(const std::string& text, int64_t& seconds);
