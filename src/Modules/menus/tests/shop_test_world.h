// A shop world over a table of entries that records what the shop asks of
// it, for the shop's tests and its fuzz target. The store's list order is
// by name, then by priority; use requests wait for the caller's answer; the
// save keeps what its last write wrote.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shop_menu.h"
#include "state_machine.h"

namespace shoptest {

// A bare menu that answers to the one screen type given at construction. MakeMainMenu returns one
// of type 2, and the preview tests push another of type 2 beneath the shop.
class StubState final : public CMenuBase {
public:
    explicit StubState(int32_t type) { SetScreenType(type); }
    bool IsType(int32_t type) const override { return type == GetScreenType(); }
    int32_t OnEnter() override { return 1; }
    void Update(int32_t) override {}
    void Render() override {}
    bool OnFirstUpdate() override { return false; }
};

// The texts are built from the name, so Entry("a", ...) reads "Store a" and "About a". Visibility
// and priority keep the defaults of CShopItem; set them on the reference Add returns.
inline CShopItem Entry(const char* name, int32_t kind, int32_t currency, double price) {
    CShopItem e;
    e.m_name = name;
    e.m_storeName = std::string("Store ") + name;
    e.m_description = std::string("About ") + name;
    e.m_kind = kind;
    e.m_currency = currency;
    e.m_price = price;
    return e;
}

// Tests set the public fields before a call, and the shop reads them through the overrides.
// Requests append to log in call order, so a test can check the sequence as well as the calls.
struct ShopWorld final : IShopWorld {
    std::vector<std::string> log;
    // Held by pointer so that the addresses given out by Add, GetShopList and FindStoreProduct
    // survive growth of the vector.
    std::vector<std::unique_ptr<CShopItem>> entries;
    std::map<std::string, ShopItemData> items;
    std::map<std::string, ShopSuitInfo> suits;
    // The preview's suit records by suit id.
    std::vector<ShopSuitFiles> suitFiles;
    std::map<std::string, ShopCollection> collections;
    Json::Value save{Json::objectValue};
    // What the last SaveJson wrote: the save as a crash after it keeps it.
    Json::Value written{Json::objectValue};
    int32_t saves = 0;
    int32_t coins = 1000;
    // Returned for every category asked about, not just one.
    int32_t coinsCategory = 3;
    bool promotion = false;
    bool offlineSale = false;
    int64_t promotionSeconds = 0;
    bool refreshPending = false;
    bool clash = false;
    bool tutorial = false;
    uint32_t tutorialFlags = 0;
    int32_t step = 0;
    bool hero = false;
    float hp = 100.0f;
    float maxHp = 100.0f;
    int32_t suit = 0;
    int32_t code = -1;
    int32_t previous = -1;
    bool launch = false;
    bool answerAtOnce = true;
    // The shop of the latest UseItem call. It is not owned and not reset here, so answer it only
    // while that shop is alive.
    CShopMenu* waitingUse = nullptr;

    CShopItem& Add(CShopItem e) {
        entries.push_back(std::make_unique<CShopItem>(std::move(e)));
        return *entries.back();
    }
    void PlaySound(const char* name) override { log.push_back(std::string("sound ") + name); }
    void Track(const char* what, const std::string& d) override {
        log.push_back(std::string("track ") + what + " " + d);
    }
    void RequestCatalogue(CShopMenu& shop) override {
        log.push_back("catalogue");
        // With answerAtOnce the shop is called back before its own request has returned; with it
        // off, the test has to call OnStoreRefreshed itself.
        if (answerAtOnce) {
            shop.OnStoreRefreshed();
        }
    }
    int32_t GetCategoryCount(int32_t) override { return coinsCategory; }
    // The store's order: by name, then by priority.
    std::vector<CShopItem*> GetShopList(int32_t kind) override {
        std::vector<CShopItem*> out;
        for (auto& e : entries) {
            // Hidden entries are left out of the list, yet FindStoreProduct still finds them by
            // name.
            if (e->m_kind == kind && e->m_visible) {
                out.push_back(e.get());
            }
        }
        // Entries with equal names may come out in either order, as std::sort is not stable.
        std::sort(out.begin(), out.end(),
                  [](const CShopItem* a, const CShopItem* b) { return a->m_name < b->m_name; });
        // Kinds above 3 stay in name order. For the rest the stable sort keeps names ordered
        // within a priority: a(2), b(1), c(1) becomes b, c, a.
        if (kind <= 3) {
            std::stable_sort(out.begin(), out.end(), [](const CShopItem* a, const CShopItem* b) {
                return a->m_priority < b->m_priority;
            });
        }
        return out;
    }
    bool IsPromotionActive(int32_t) override { return promotion; }
    // Shares its flag with IsPromotionActive, so a test can't turn on one without the other.
    bool IsSaleActive(int32_t, bool) override { return promotion; }
    int64_t GetPromotionSecondsLeft(int32_t) override { return promotionSeconds; }
    bool HasOfflineSale() override { return offlineSale; }
    void SetCatalogueMissing() override { log.push_back("catalogue missing"); }
    bool IsCatalogueRefreshPending() override { return refreshPending; }
    void RequestStoreRefresh() override { log.push_back("store refresh"); }
    void SyncInventory() override { log.push_back("sync"); }
    void RestorePurchases() override { log.push_back("restore"); }
    // Only records the request: coins and entries stay as they were, and the result is 0 for any
    // name.
    int32_t Buy(const std::string& name) override {
        log.push_back("buy " + name);
        return 0;
    }
    // The prefix differs from the product key's, so an item and a product of the same name get
    // separate save slots.
    std::string GetItemSaveKey(const CShopItem& e) override { return "key_" + e.m_name; }
    std::string GetProductSaveKey(const std::string& n) override { return "product_" + n; }
    // Returned by reference, so a write through it changes code without a log line and without
    // moving the old value to previous.
    int32_t& TrackingCode() override { return code; }
    int32_t& PreviousTrackingCode() override { return previous; }
    void SetOpenedFromNotification(bool o) override {
        log.push_back(o ? "from notification" : "not from notification");
    }
    void SetCoinStoreRequested() override { log.push_back("coin store flag"); }
    void OnStoreStateChange(int32_t from, int32_t to) override {
        log.push_back("state " + std::to_string(from) + " " + std::to_string(to));
        // A repeated state is logged but changes nothing, so previous survives. From code -1, a
        // change to 2 gives previous -1 and code 2; a second change to 2 leaves both. The from
        // argument is only logged.
        if (code != to) {
            previous = code;
            code = to;
        }
    }
    bool NotificationLaunch() override { return launch; }
    void ClearNotificationLaunch() override { launch = false; }
    void SetItemCountDocuments(const Json::Value& go, const Json::Value* inv) override {
        log.push_back(std::string("documents") + (inv != nullptr ? " both" : " go"));
        (void)go;
    }
    int32_t GetCoins() override { return coins; }
    bool IsClashMode() override { return clash; }
    bool TutorialActive() override { return tutorial; }
    // One shared bit is enough: with flags 4, asking for 6 is true, asking for 2 or 0 is false.
    bool TutorialFlags(uint32_t f) override { return (tutorialFlags & f) != 0; }
    int32_t TutorialStep() override { return step; }
    void TutorialUpdate(int32_t s) override {
        log.push_back("tutorial " + std::to_string(s));
        step = s;
    }
    bool IsSideMission67Done() override { return false; }
    // Both values are written even when there is no hero; only the result tells the cases apart.
    bool GetHeroHealth(float& h, float& m) override {
        h = hp;
        m = maxHp;
        return hero;
    }
    void UseConsumable(const ShopItemData& i) override { log.push_back("consume " + i.name); }
    void ApplySuit(bool stats) override { log.push_back(stats ? "suit+stats" : "suit model"); }
    bool FindItem(const std::string& name, ShopItemData& item) override {
        auto it = items.find(name);
        if (it == items.end()) {
            return false;
        }
        // The caller gets a copy, unlike FindCollection, whose pointer lets changes reach the
        // stored record. On a miss the argument is left untouched.
        item = it->second;
        return true;
    }
    bool GetSuitFiles(int32_t suitId, ShopSuitFiles& files) override {
        // The id is the index into suitFiles. Negative ids must be refused before the cast to
        // size_t, which would turn -1 into a huge index.
        if (suitId < 0 || suitId >= static_cast<int32_t>(suitFiles.size())) {
            return false;
        }
        files = suitFiles[static_cast<size_t>(suitId)];
        return true;
    }
    bool FindSuitInfo(const std::string& name, ShopSuitInfo& info) override {
        auto it = suits.find(name);
        if (it == suits.end()) {
            if (suits.empty()) {
                return false;
            }
            // An unknown name gets the first record in key order, not in order of insertion; the
            // lookup fails only when the table is empty.
            it = suits.begin();
        }
        info = it->second;
        return true;
    }
    int32_t GetCurrentSuit() override { return suit; }
    void SetCurrentSuit(int32_t id) override {
        suit = id;
        log.push_back("current suit " + std::to_string(id));
    }
    void LoadCollections() override { log.push_back("collections"); }
    ShopCollection* FindCollection(const std::string& name) override {
        auto it = collections.find(name);
        return it == collections.end() ? nullptr : &it->second;
    }
    void UseItem(const ShopItemData& item, CShopMenu& shop) override {
        log.push_back("use " + item.name);
        waitingUse = &shop;
    }
    CShopItem* FindStoreProduct(const ShopItemData& item) override {
        for (auto& e : entries) {
            if (e->m_name == item.name) {
                return e.get();
            }
        }
        return nullptr;
    }
    void AddTrophyProgress(int32_t t, int32_t a) override {
        log.push_back("trophy " + std::to_string(t) + " +" + std::to_string(a));
    }
    // Reading an absent key adds it to save as null, and the next SaveJson copies that null member
    // too.
    Json::Value GetSaveValue(const char* key) override { return save[key]; }
    void SetSaveValue(const char* key, const Json::Value& v) override { save[key] = v; }
    void SaveJson() override {
        // A full copy, so a value set after this stays out of written until the next SaveJson.
        written = save;
        ++saves;
    }
    CMenuBase* MakeMainMenu() override {
        log.push_back("main menu");
        return new StubState(2);
    }
};

}  // namespace shoptest
