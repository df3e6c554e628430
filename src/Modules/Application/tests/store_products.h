// A product of the store's catalogue for the game's tests: payment kind 1
// counts in the goods (paid in coins), 0 in the inventory (App Store).
#pragma once

#include <cstdint>

#include "shop_item.h"

inline ShopItem StoreProduct(const char* name, int32_t paymentKind, int32_t category = 0) {
    ShopItem item;
    item.baseName = name;
    item.paymentKind = paymentKind;
    item.category = category;
    item.visible = true;
    return item;
}
