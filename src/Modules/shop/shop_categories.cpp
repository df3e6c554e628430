/*
 * Matches catalogue items to shop groups and orders them, using only the item's id and quantities.
 * A group's catalogue derives one group name from the id and accepts the item when that equals its
 * own name.
 */
#include "shop_categories.h"

#include <cstring>

const char* const kShopCategoryNames[kShopCategoryCount] = {"coins", "Suit", "Iap_item",
                                                            "Package_BA", "Booster"};

std::map<std::string, CShopCategoryArray> g_ShopCategories;

bool CShopCategoryArray::IsItemAccepted(const iap::StoreItemCRM& item) const {
    const char* id = item.GetItem();
    if (id == nullptr)
        return false;
    const std::string text(id);
    std::string category;
    // The order matters: an id holding both words, such as "Iap_Suit", goes to "Suit". Other ids
    // must equal the group name exactly, so "coins_2" is refused by "coins".
    if (text.find("Suit") != std::string::npos)
        category = "Suit";
    else if (text.find("Iap") != std::string::npos)
        category = "Iap_item";
    else
        category = text;
    return category == m_Category;
}

namespace {

// A null id becomes empty text, because strcmp needs valid pointers; such items sort first.
const char* IdOf(const iap::StoreItemCRM& item) {
    const char* id = item.GetItem();
    return id != nullptr ? id : "";
}

int32_t TotalQuantity(const iap::StoreItemCRM& item) {
    // The sum wraps as the game's 32-bit arithmetic does, without the
    // undefined behaviour of a signed overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(item.GetQuantity()) +
                                static_cast<uint32_t>(item.GetBonusQuantity()));
}

}  // namespace

bool ItemIdQuantityLess::operator()(const iap::StoreItemCRM& a, const iap::StoreItemCRM& b) const {
    const int order = std::strcmp(IdOf(a), IdOf(b));
    if (order != 0)
        return order < 0;
    return a.GetQuantity() < b.GetQuantity();
}

bool ItemTotalQuantityLess::operator()(const iap::StoreItemCRM& a,
                                       const iap::StoreItemCRM& b) const {
    // Ids play no part: 100 plus 20 bonus ties with 120 plus 0.
    return TotalQuantity(a) < TotalQuantity(b);
}
