// The game's shop manager as far as the offline catalogue import fills it:
// the shop items by name, each owned by the manager, and the priority
// document that orders them within their shop category. The shop screens,
// purchases and the server catalogue come later and build on this.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <json/value.h>

// One shop item as the import makes it.
struct CIAPItem {
    int32_t catalogueIndex = -1;
    // The catalogue name, the name with spaces as "_", the item table's name
    // (empty when the item table has no such item).
    std::string itemName;
    std::string shopName;
    std::string itemDataName;
    // 4 skill, 2 suit, 0 other.
    int32_t classCode = 0;
    // The item table's description text id (empty without an item).
    std::string descriptionId;
    double currentPrice = 0.0;
    double regularPrice = 0.0;
    int32_t salePercent = 0;
    bool billingDiscount = false;
    bool onSale = false;
    double discountedAmount = 0.0;
    int32_t billingDiscountPercent = 0;
    double displayedAmount = 0.0;
    int32_t ownedCount = 0;
    int32_t purchaseCount = 1;
    uint8_t available = 1;
    int32_t priority = 0;
    // Where the player's stock of it is counted: 0 in the named-goods
    // document, any other value in the game-object document. The server
    // index is its member's name there (for game objects the item id's
    // decimal text); empty when the store keeps no stock of it.
    int32_t storageKind = 0;
    std::string serverIndex;
};

// The store manager: the catalogue's items and priorities, the store's
// tracking locations, readiness, promotions and state. The game makes one
// at start-up, which publishes itself as the instance until it is deleted;
// a manager made while one is published (a test's own) is not published.
// Main thread only.
class CIAPManager {
public:
    // The catalogue rows whose promotions the main menu's sale badge shows.
    static constexpr int32_t kPromotionRows = 8;

    CIAPManager();
    ~CIAPManager();
    CIAPManager(const CIAPManager&) = delete;
    CIAPManager& operator=(const CIAPManager&) = delete;

    // The published manager, or null.
    static CIAPManager* GetInstance();

    // The per-frame step (nothing to do until the store's server exists).
    void Update() {}

    // --- Tracking locations ---
    // The screen the store is reached from, and the one before it.
    int32_t currentScreenId = -1;
    int32_t previousScreenId = -1;
    // When `location` is not the current one, the current one becomes the
    // previous and `location` the current.
    void SetTrackingLocation(int32_t location);

    // --- The store's state ---
    // The catalogue has arrived and the store can sell.
    bool IsStoreReady() const { return storeReady; }
    bool storeReady = false;
    // -3: no catalogue; `stateNotify` asks the screens to look again.
    int32_t state = 0;
    bool stateNotify = false;
    // A row's promotion: active, and the seconds left of it (negative when
    // unknown); a server sale on the row.
    struct Promotion {
        bool active = false;
        int64_t secondsLeft = -1;
        bool serverSale = false;
    };
    bool IsPromotionActive(int32_t row) const;
    bool HasServerSale(int32_t row) const;
    int64_t GetPromotionSecondsLeft(int32_t row) const;
    void SetPromotion(int32_t row, const Promotion& promotion);
    // The items of a category (the item's class code).
    int32_t GetCategoryItemCount(int32_t category) const;

    // The shop's priority document: an object with one object per category
    // name ("Items", "Boosts", "Suits", "Tarrow_Points") mapping item names
    // to integers. False (and no document) for text that is not that.
    bool SetPriorityDocument(const std::string& text);
    // The entry of that name under the category (0 "Items", 1 "Boosts",
    // 2 "Suits", 3 "Tarrow_Points"); 0 for other categories or no entry.
    int32_t GetItemPriority(const std::string& name, int32_t category) const;

    // Adds the item under the name; an item already held under the name is
    // replaced, so importing the catalogue again does not sell a thing twice.
    void AddCatalogueItem(const std::string& name, std::unique_ptr<CIAPItem> item);
    const CIAPItem* FindItem(const std::string& name) const;
    CIAPItem* FindProduct(const std::string& name);

    // --- The player's stock ---
    // The two stock documents, as the save holds them: the named goods
    // ("_inventory") and the game objects ("_go"), each an object of counts.
    Json::Value namedGoods{Json::objectValue};
    Json::Value gameObjects{Json::objectValue};
    // The product's server index, empty for no product or none.
    std::string GetServerIndex(const std::string& name) const;
    // The product a game-object index names and its storage kind; false
    // when no product has that index.
    bool GetProductNameForIndex(const std::string& index, std::string& name,
                                int32_t& storageKind) const;
    // The game-object document's member of the product's index; nothing for
    // a product without one.
    void SetGameObjectCount(const std::string& name, int32_t count);
    // Every product's owned count from the stock document its storage kind
    // names (0 when the document has no count for it); answers the number of
    // suits owned, which the caller reports to the skills.
    int32_t RefreshItemCounts();
    size_t ItemCount() const { return items.size(); }
    const std::map<std::string, std::unique_ptr<CIAPItem>>& Items() const { return items; }
    void Clear();

private:
    std::map<std::string, std::unique_ptr<CIAPItem>> items;
    Json::Value priorities;
    Promotion promotions[kPromotionRows];
};
