// The online coin store (state type 10): the coin packs of the store's
// catalogue (at most six) with quantities, prices, discounts and bonus
// percents, the countdown of a coin-pack promotion and the player's
// balance, on the movie "<device class>_BuyCoin.swf". Other menus push it
// and it pops itself after its package window's hide animation. What it
// asks of the store, the economy and the save goes through
// IOnlineStoreSource. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menu_base.h"
#include "swf_screen.h"
#include "ui/script/character_handle.h"

// The movie holders of the coin store and of the collectibles menu.
class CBuyCoinScreen : public CSwfScreen {
public:
    using CSwfScreen::CSwfScreen;
    void Load() override { LoadMovie("%s_BuyCoin.swf"); }
};

class CCollectiblesScreen : public CSwfScreen {
public:
    using CSwfScreen::CSwfScreen;
    void Load() override { LoadMovie("%s_Collectibles.swf"); }
};

// One coin pack as the store lists it.
struct OnlineStoreItem {
    std::string key;
    std::string catalogueName;
    // 0 for packs bought with real money through the platform store.
    int32_t purchaseKind = 0;
    int32_t quantity = 0;
    int32_t promotedQuantity = 0;
    int32_t bonusPercent = 0;
    bool quantityPromotion = false;
    bool discount = false;
    std::string firstPrice;
    std::string secondPrice;
    int32_t discountPercent = 0;
    double price = 0.0;
};

class IOnlineStoreSource {
public:
    virtual ~IOnlineStoreSource() = default;
    // The catalogue: answered at once when present (ShowCoinOffer), later
    // otherwise.
    virtual void RequestCatalogue() = 0;
    // The packs of the shop category, in the store's order.
    virtual std::vector<OnlineStoreItem> GetItemsOfCategory(int32_t category) = 0;
    virtual int32_t GetCoinsCategoryCount() = 0;
    // The store's error code and its error-pending flag.
    virtual void SetError(int32_t code) = 0;
    virtual bool HasPromotion(int32_t category) = 0;
    virtual int64_t GetPromotionSecondsLeft(int32_t category) = 0;
    virtual bool IsCatalogueRefreshPending() = 0;
    virtual void RestartRefresh() = 0;
    virtual void SetPurchaseLocation(int32_t location) = 0;
    virtual int32_t GetPurchaseLocation() = 0;
    virtual void SetPreviousPurchaseLocation(int32_t location) = 0;
    virtual void SetStoreOpened(bool opened) = 0;
    // Set when an outside offer asked for the store.
    virtual bool TakeStoreRequest() = 0;
    virtual bool HasStoreRequest() = 0;
    // The saved "_inventory" document's "coins".
    virtual int64_t GetSavedCoins() = 0;
    virtual int32_t Buy(const std::string& key) = 0;
    virtual int32_t GetCoins() = 0;
    // The "SHOP" title of the game item of that name, or empty.
    virtual std::string GetItemTitle(const std::string& key) = 0;
    virtual void PlaySound(const char* name) = 0;
    virtual void TrackSection(const char* section, bool enter) = 0;
};

class COnlineStoreMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 10;
    static constexpr int32_t kActionClose = 21;
    static constexpr int32_t kCoinCategory = 3;
    static constexpr int32_t kMaxRows = 6;
    static constexpr int32_t kPurchaseLimit = 9999999;
    static constexpr int32_t kLocationRequested = 111826;
    static constexpr int32_t kLocationStore = 111829;

    explicit COnlineStoreMenu(int32_t returnType);
    ~COnlineStoreMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    bool OnEvent(kqf::CoreEvent& event) override {
        CMenuBase::OnEvent(event);
        return false;
    }
    int32_t OnEnter() override;
    void OnExit() override;
    void Update(int32_t deltaMs) override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;
    void OnCoinsChanged(int32_t coins) override { SetCoinCount(coins); }

    void ShowCoinOffer();
    void ShowCategory(int32_t category);
    void ShowItems(int32_t count);
    void UpdateItem(int32_t slot);
    void UpdateCountdown(int32_t ms);
    void Close();
    void RefreshCoinCount();
    void SetCoinCount(int32_t coins);
    void UpdatePurchaseLocation();

    // Bonus percents of packs against the first, when no pack is promoted.
    static void ComputeBonusPercents(std::vector<OnlineStoreItem>& items);
    static std::string FormatCountdown(int32_t ms);

    int32_t ReturnType() const { return mReturnType; }
    int32_t PendingAction() const { return mPendingAction; }
    int32_t ArmedAction() const { return mArmedAction; }
    int32_t PromotionMsLeft() const { return mPromotionMs; }
    const std::vector<OnlineStoreItem>& Items() const { return mItems; }

    static void SetSource(IOnlineStoreSource* source);

private:
    int32_t mPendingAction = 0;
    int32_t mArmedAction = 0;
    int32_t mReturnType;
    swf::CharacterHandle mPackage;
    swf::CharacterHandle mCountdownText;
    swf::CharacterHandle mCountdown;
    std::vector<OnlineStoreItem> mItems;
    bool mPromotion = false;
    int32_t mPromotionMs = 0;
};
