// What the store manager asks of the game: files, device and session facts,
// the store login, the screens and system popups, the save game's key/value
// section, the economy, trophies, skills, the revive flow, the offline offer
// list, the coin-purchase service and tracking. The game implements it over
// its managers; tests implement it with a recording double. Every operation
// has an inert default, so a host overrides only what it has.
// Owned by whoever made the manager; it outlives the manager.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

struct ShopItem;

class IShopHost {
public:
    virtual ~IShopHost() = default;

    // --- Files and device ---
    // The whole file through the game's file system; false when it cannot
    // be opened.
    virtual bool ReadFile(const std::string& name, std::string& out) {
        (void)name;
        out.clear();
        return false;
    }
    virtual bool IsTablet() { return false; }
    virtual std::string GetBundleId() { return std::string(); }
    virtual std::string GetClientId() { return std::string(); }
    virtual std::string GetSelectedDataCenter() { return std::string(); }
    virtual std::string GetDocumentsPath() { return std::string(); }
    virtual bool IsInternetReachable() { return true; }
    // The game clock in milliseconds (time base taken off).
    virtual int64_t GetGameMilliseconds() { return 0; }
    // Seconds since the epoch, and the server's time (0 or -1: unknown).
    virtual int64_t GetCurrentTime() { return 0; }
    virtual int64_t GetServerTime() { return 0; }

    // --- The game's store login ---
    virtual int32_t GetStoreLoginState() { return 0; }
    virtual bool IsStoreLoginLocalMode() { return false; }
    virtual void RequestStoreRelogin() {}

    // --- Online services: the store's access token ---
    virtual bool IsOnlineClientInitialized() { return false; }
    // Asks for an exclusive authorisation; the token is written into
    // `token`, which lives until the callback (request code, success) ran.
    virtual void AuthorizeExclusive(const std::string& scope, int32_t accountType,
                                    int32_t requestCode, std::string* token,
                                    std::function<void(int32_t, bool)> done) {
        (void)scope;
        (void)accountType;
        (void)token;
        if (done)
            done(requestCode, false);
    }

    // --- Screens ---
    // The type of the top state of the game's state stack, -1 for none.
    virtual int32_t GetCurrentScreenType() { return -1; }
    // The screen operations the manager calls, by name ("shop.storeRefresh",
    // "shop.purchaseRefresh", "store.refresh", "skills.refresh",
    // "menu.refresh", "hud.refresh", "arena.storeReady", "shop.refresh").
    virtual void NotifyScreen(const char* operation) { (void)operation; }
    virtual void ShowCoinBalance(int32_t balance) { (void)balance; }
    virtual bool IsTutorialAtStep(int32_t step) {
        (void)step;
        return false;
    }
    virtual void SetTutorialPurchaseResult(int32_t result) { (void)result; }

    // --- System popups ---
    virtual void ShowWaiting(int32_t reason) { (void)reason; }
    virtual void HideWaiting(int32_t reason) { (void)reason; }
    virtual bool IsWaitingShown() { return false; }
    virtual bool IsSystemConfirmShown() { return false; }
    // A confirm box with no buttons; `onClosed` (may be empty) runs when the
    // player closes it.
    virtual void ShowConfirmBox(const std::string& text, std::function<void()> onClosed) {
        (void)text;
        (void)onClosed;
    }
    virtual void ShowSystemConfirm(const std::string& text) { (void)text; }
    // The localised text of an id; the id itself when there is none.
    virtual std::string GetText(const char* section, const std::string& id) {
        (void)section;
        return id;
    }

    // --- The save game's key/value section ---
    virtual Json::Value GetSaveValue(const std::string& key) {
        (void)key;
        return Json::Value();
    }
    virtual void SetSaveValue(const std::string& key, const Json::Value& value) {
        (void)key;
        (void)value;
    }
    // Writes the section to storage in one atomic step.
    virtual void SaveSection() {}
    virtual void ResetUploadCooldown(bool keep) { (void)keep; }
    // False while a copy of the save from elsewhere (the server's profile)
    // may still replace this one: a store purchase credited then would be
    // lost with the record that it was credited, after the store was told
    // it is finished. The store's transactions wait, unfinished, meanwhile.
    virtual bool IsSaveSettled() { return true; }
    // The credit journal kept beside the save: each store credit ({"tx",
    // "item", "quantity", and "account" when signed in}) is journalled
    // before the credit's own save and stays until an upload has carried it.
    // Replaces the whole journal in one atomic write; false when it could not
    // be written.
    virtual bool StoreCreditJournal(const Json::Value& credits) {
        (void)credits;
        return true;
    }
    // The journalled credits, oldest first.
    virtual Json::Value CreditJournal() { return Json::Value(Json::arrayValue); }
    // The account whose cloud copy the save is (the online session's
    // credential); empty while signed in to none.
    virtual std::string AccountName() { return std::string(); }

    // --- Economy, trophies, arena, skills, revive, collections ---
    virtual void SetCurrency(int32_t balance) { (void)balance; }
    virtual void AddTrophyProgress(int32_t trophy, int32_t amount) {
        (void)trophy;
        (void)amount;
    }
    virtual void SetTrophyProgress(int32_t trophy, int32_t value) {
        (void)trophy;
        (void)value;
    }
    virtual void SetBoosterRecommended(int32_t kind) { (void)kind; }
    virtual void ApplyPurchasedSkills(const std::set<std::string>& skills, int32_t balance,
                                      const ShopItem& item) {
        (void)skills;
        (void)balance;
        (void)item;
        HideWaiting(9);
    }
    virtual void NotifyRevivePurchase(const char* event) { (void)event; }
    virtual void SetWelcomeScreenPAU(bool paying) { (void)paying; }
    virtual void UpdateCollectionsFromGoods(const Json::Value& goods) { (void)goods; }
    // The item table's title text id of an item; false when there is none.
    virtual bool FindItemTitle(const std::string& name, std::string& titleId) {
        (void)name;
        (void)titleId;
        return false;
    }

    // --- The offline offer list ---
    virtual void RestartOfflineOffers() {}
    virtual bool AreOfflineOffersBuilt() { return true; }
    virtual bool IsOfflineSaleActive(int32_t row) {
        (void)row;
        return false;
    }
    virtual std::string GetOfflineEndDate(int32_t row) {
        (void)row;
        return std::string();
    }

    // --- The coin-purchase service ---
    // Spends `price` coins (-201404: free) for the goods and calls back with
    // 0 and {"goods", "cash"}, or -20003 when the balance is too low.
    virtual void BuyGoods(const std::vector<std::pair<std::string, int32_t>>& goods, int32_t price,
                          std::function<void(int32_t, const Json::Value&)> done) {
        (void)goods;
        (void)price;
        (void)done;
    }

    // --- Tracking ---
    virtual void TrackPurchase(const std::string& item, int32_t quantity, const char* store) {
        (void)item;
        (void)quantity;
        (void)store;
    }
    virtual void TrackResourceEmpty(const char* resource) { (void)resource; }
    virtual void TrackAcquire(const std::string& entryId) { (void)entryId; }

    // --- Log ---
    virtual void Log(const std::string& line) { (void)line; }
    // The manager's own bookkeeping, which only a detailed log shows.
    virtual void Detail(const std::string& line) { (void)line; }
};
