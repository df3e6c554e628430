// The in-game shop (state type 6): one tab at a time, items (0) or suits
// (2), listed from the store's shop entries with their prices, sale marks
// and quantities, nine rows a page; a buy-all-suits bar, the coin bar with
// its sale mark, the suit stat bars, and the actions on one entry (use,
// buy with coins or through the store, equip, unlock with collected
// shards). Its movie is "<device class>_Shop.swf". Everything it asks of
// the store, the economy, the skills, the items, the tutorial, the hero and
// the save goes through IShopWorld; the entries belong to the world and the
// shop only points at them while its list lasts. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "menu_base.h"
#include "shop_screen.h"
#include "swf_screen.h"
#include "ui/script/character_handle.h"

// One shop entry as the store keeps it. The store leaves the texts it does
// not set empty; the shop shows an unset name as the empty-name text.
struct CShopItem {
    std::string m_name;
    std::string m_storeName;
    std::string m_description;
    // 0 item, 1 booster, 2 suit, 3 coin pack, 5 the buy-all-suits package.
    int32_t m_kind = 0;
    int32_t m_ownedCount = 0;
    // 1 game currency, 0 App Store, anything else: no price.
    int32_t m_currency = 1;
    double m_price = 0.0;
    double m_salePrice = 0.0;
    int32_t m_discountPercent = 0;
    bool m_onSale = false;
    int32_t m_quantity = 1;
    int32_t m_promotedQuantity = 0;
    int32_t m_bonusPercent = 0;
    bool m_quantityPromotion = false;
    bool m_storeDiscount = false;
    std::string m_storePriceText;
    std::string m_storeSalePriceText;
    int32_t m_storeDiscountPercent = 0;
    int32_t m_priority = 0;
    bool m_visible = true;
};

// The item table's record of an entry's name.
struct ShopItemData {
    std::string name;
    std::string titleId;
    std::string descId;
    int32_t id = 0;
};

// A suit-info record: its suit id and its seven stat values.
struct ShopSuitInfo {
    int32_t suitId = 0;
    float stats[7] = {};
};

// The shard collection that unlocks a suit.
struct ShopCollection {
    std::string shardName;
    std::string itemName;
    int32_t collected = 0;
    int32_t required = 0;
    bool special = false;
};

class CShopMenu;

namespace vertix::video {
class ITexture;
}  // namespace vertix::video

class IShopWorld {
public:
    virtual ~IShopWorld() = default;
    virtual void PlaySound(const char* name) = 0;
    virtual void Track(const char* what, const std::string& detail) = 0;

    // --- The store ---
    // Calls the shop's OnStoreRefreshed at once when the catalogue is there.
    virtual void RequestCatalogue(CShopMenu& shop) = 0;
    // Catalogue entries of the category (0 "coins").
    virtual int32_t GetCategoryCount(int32_t category) = 0;
    // The visible entries of the kind, in the store's list order.
    virtual std::vector<CShopItem*> GetShopList(int32_t kind) = 0;
    virtual bool IsPromotionActive(int32_t row) = 0;
    virtual bool IsSaleActive(int32_t row, bool catalogueFirst) = 0;
    virtual int64_t GetPromotionSecondsLeft(int32_t row) = 0;
    // The offline offers' sale of the items row.
    virtual bool HasOfflineSale() = 0;
    virtual void SetCatalogueMissing() = 0;
    virtual bool IsCatalogueRefreshPending() = 0;
    virtual void RequestStoreRefresh() = 0;
    virtual void SyncInventory() = 0;
    virtual void RestorePurchases() = 0;
    virtual int32_t Buy(const std::string& name) = 0;
    // The store's item save key of the entry (empty for none), and its
    // product key.
    virtual std::string GetItemSaveKey(const CShopItem& entry) = 0;
    virtual std::string GetProductSaveKey(const std::string& name) = 0;
    // The store's current and previous state ids.
    virtual int32_t& TrackingCode() = 0;
    virtual int32_t& PreviousTrackingCode() = 0;
    virtual void SetOpenedFromNotification(bool opened) = 0;
    virtual void SetCoinStoreRequested() = 0;
    virtual void OnStoreStateChange(int32_t from, int32_t to) = 0;
    // The process-wide notification-launch flag.
    virtual bool NotificationLaunch() = 0;
    virtual void ClearNotificationLaunch() = 0;
    // Replaces the store's two item-count documents.
    virtual void SetItemCountDocuments(const Json::Value& go, const Json::Value* inventory) = 0;

    // --- The game ---
    virtual int32_t GetCoins() = 0;
    virtual bool IsClashMode() = 0;
    virtual bool TutorialActive() = 0;
    virtual bool TutorialFlags(uint32_t flags) = 0;
    virtual int32_t TutorialStep() = 0;
    virtual void TutorialUpdate(int32_t step) = 0;
    virtual bool IsSideMission67Done() = 0;
    // The hero's hit points; false without a hero.
    virtual bool GetHeroHealth(float& hitPoints, float& maxHitPoints) = 0;
    virtual void UseConsumable(const ShopItemData& item) = 0;
    // Applies the current suit's model, and with `stats` its combat values.
    virtual void ApplySuit(bool stats) = 0;
    virtual bool FindItem(const std::string& name, ShopItemData& item) = 0;
    // The record of that name, else the first record (false when none).
    virtual bool FindSuitInfo(const std::string& name, ShopSuitInfo& info) = 0;
    // The name, model and animation files of suit id 0 to 7; false when the
    // suit has no record.
    virtual bool GetSuitFiles(int32_t suitId, ShopSuitFiles& files) {
        (void)suitId;
        (void)files;
        return false;
    }
    virtual int32_t GetCurrentSuit() = 0;
    // Sets the current suit and saves the skills section.
    virtual void SetCurrentSuit(int32_t suitId) = 0;
    virtual void LoadCollections() = 0;
    virtual ShopCollection* FindCollection(const std::string& suitName) = 0;
    // Starts spending one unit; the answer comes to OnUseItemDone.
    virtual void UseItem(const ShopItemData& item, CShopMenu& shop) = 0;
    virtual CShopItem* FindStoreProduct(const ShopItemData& item) = 0;
    virtual void AddTrophyProgress(int32_t trophy, int32_t amount) = 0;
    // The save's shared JSON value (null when absent), and one atomic write
    // of every value set since the last, with the upload cool-down reset.
    virtual Json::Value GetSaveValue(const char* key) = 0;
    virtual void SetSaveValue(const char* key, const Json::Value& value) = 0;
    virtual void SaveJson() = 0;
    // The texture of that name, or null.
    virtual vertix::video::ITexture* FindTexture(const char* name) {
        (void)name;
        return nullptr;
    }
    // The screens the shop goes back to.
    virtual CMenuBase* MakeMainMenu() = 0;
};

class CShopMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 6;
    static constexpr int32_t kRows = 9;
    static constexpr int32_t kCodeShop = 123359;
    static constexpr int32_t kCodeNotification = 111826;
    static constexpr int32_t kCodeCoinStore = 111830;
    static constexpr int32_t kCodeMapItem = 156762;

    CShopMenu(int32_t origin, int32_t tab, const std::string& preselect);
    ~CShopMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    bool OnEvent(kqf::CoreEvent& event) override;
    int32_t OnEnter() override;
    void OnExit() override;
    void Update(int32_t deltaMs) override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;
    void OnCoinsChanged(int32_t coins) override { SetCoinText(coins); }
    void OnPromoNotification() override { RestoreTrackingCode(); }

    void ShowSuitPreview(const std::string& name);
    void RefreshRows();
    void UpdateSaleMarks();
    void UpdateTutorialState();
    void Leave();
    void SetCoinText(int32_t coins);
    void RestoreTrackingCode();

    // Lists and price bars.
    void ResetList(int32_t tab);
    void UpdateListRow(int32_t row);
    void UpdateBuyAllBar(const std::string& price, const std::string& salePrice, bool onSale,
                         int32_t percent);
    void EndListUpdate();

    // Actions on one entry.
    void UseItem(const std::string& name);
    void BuyItem(const std::string& name);
    void BuySuit(const std::string& name);
    void ShowEntryInfo(const std::string& name);
    void SetDefaultSuit(const std::string& name);
    void UseSuit(const std::string& name);
    void GetSuitNow(const std::string& name);
    static void OnNotEnoughCoinsClosed(int32_t result, void* user);

    // Selection, item use and tutorial tips.
    void OnStoreRefreshed();
    void ShowItemPopup(const char* text, const char* icon);
    void OnUseItemDone(int32_t result, const ShopItemData& item, int32_t amount);
    // The part of a use's answer that needs no shop on screen (the shop that
    // asked may be gone): the waiting indicator goes and a successful use's
    // item takes effect. The entry used, or null.
    static CShopItem* ApplyUseAnswer(int32_t result, const ShopItemData& item, int32_t amount);
    void RefreshUseButtons();
    void ShowTutorialTip(const char* text);
    void ShowTutorialTipX(const char* text);
    void HideTutorialTip();
    void HideTutorialTipX();

    // Sets the tutorial hand-over state (the store's purchase answer).
    void SetTutorialState(int32_t state) { m_tutorialState = state; }
    void SetPreselectPending(bool pending) { m_preselectPending = pending; }

    int32_t Tab() const { return m_tab; }
    int32_t PendingAction() const { return m_pendingAction; }
    int32_t TutorialState() const { return m_tutorialState; }
    int32_t FirstVisible() const { return m_firstVisible; }
    int32_t EntryCount() const { return m_entryCount; }
    int32_t SelectedIndex() const { return m_selectedIndex; }
    int32_t PromotionMs() const { return m_promotionMs; }
    int32_t Coins() const { return m_coins; }
    const std::string& ShownSuitName() const { return m_shownSuitName; }
    int32_t StoreSuitCount() const { return m_storeSuitCount; }

    static void SetWorld(IShopWorld* world);
    static IShopWorld* World();
    // The buy sentence's cap in bytes; a longer sentence is cut at a whole
    // character.
    static constexpr size_t kSentenceBytes = 255;
    // A game-currency price as the rows show it: truncated to a whole
    // number and grouped by the language's separators; and the two font
    // markups of the price bars.
    static std::string PriceText(double value);
    static std::string InPriceFont(const std::string& text);
    static std::string InSaleFont(const std::string& text);
    static std::string FormatBuySentence(const char* format, const std::string& quantity,
                                         const std::string& price);

private:
    CShopItem* FindEntry(const std::string& name);
    bool CoinsRefuse(const CShopItem& entry);
    void ShowNotEnoughCoins(const std::string& name);
    void ClaimTrackingCode(bool onEnter);
    void SetVisible(const char* path, bool visible);
    void CallRoot(const char* function, const swf::ASValue* args, int32_t count);
    void CallRootNumber(const char* function, double value);
    void CallRootString(const char* function, const std::string& value);
    bool HeroBelowFullHealth(bool noHero);

    int32_t m_pendingAction = 0;
    int32_t m_tutorialState = 0;
    int32_t m_fadeAction = 0;
    swf::CharacterHandle m_rootClip;
    int32_t m_coins = 0;
    std::vector<CShopItem*> m_entries;
    int32_t m_tab;
    int32_t m_selectedIndex = -1;
    std::string m_preselectName;
    std::string m_shownSuitName;
    std::string m_normalSuitTitle;
    std::string m_normalSuitDesc;
    int32_t m_storeSuitCount = 0;
    int32_t m_ownedStoreSuitCount = 0;
    int32_t m_ownedStoreSuitCountExcept = 0;
    int32_t m_firstVisible = 0;
    int32_t m_entryCount = 0;
    int32_t m_origin;
    bool m_saleActive = false;
    int32_t m_promotionMs = 0;
    swf::CharacterHandle m_saleBar;
    bool m_coinStoreRequested = false;
    bool m_preselectPending = false;
};
