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
    int32_t descriptionId = 0;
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
};

class CIAPManager {
public:
    static CIAPManager& GetInstance();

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
    size_t ItemCount() const { return items.size(); }
    const std::map<std::string, std::unique_ptr<CIAPItem>>& Items() const { return items; }
    void Clear();

private:
    std::map<std::string, std::unique_ptr<CIAPItem>> items;
    Json::Value priorities;
};
