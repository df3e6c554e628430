// One item of the shop, made from a catalogue entry or an offer of the
// offline offer list. A new item has every number 0, every text empty and
// every flag false (so it is not listed). The manager's item maps own them.
#pragma once

#include <cstdint>
#include <string>

struct ShopItem {
    int32_t catalogueIndex = 0;
    // The entry id without its trailing parts; the key of both item maps.
    std::string baseName;
    std::string entryId;
    std::string displayName;
    std::string description;
    // The shop tab: 0 items, 1 boosters, 2 suits, 3 coins, 4 skills,
    // 5 the all-suits package.
    int32_t category = 0;
    int32_t ownedCount = 0;
    // 0 App Store, 1 coins or goods.
    int32_t paymentKind = 0;
    int32_t unused1 = 0;
    // Smaller first within the tab.
    int32_t priority = 0;
    bool visible = false;
    double coinPrice = 0.0;
    double salePrice = 0.0;
    int32_t unused2 = 0;
    bool onSale = false;
    // With a quantity promotion: the units without the bonus.
    int32_t quantity = 0;
    // With a quantity promotion: the units with the bonus.
    int32_t promotionQuantity = 0;
    int32_t bonusPercent = 0;
    bool hasQuantityPromotion = false;
    bool hasDiscount = false;
    // The old display price when discounted, else the display price.
    std::string priceText;
    std::string salePriceText;
    // Stored negative: -30 for 30 % off.
    int32_t discountPercent = 0;
    double storePrice = 0.0;
};
