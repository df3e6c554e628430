// The catalogue sorted into the shop's five groups ("coins", "Suit",
// "Iap_item", "Package_BA", "Booster"): a catalogue that keeps only the
// items of its own group, the global map of one such catalogue per group
// name, and the two item orders of a refresh. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "object/crm/iap_storeitem_crm_array.h"

inline constexpr int32_t kShopCategoryCount = 5;
extern const char* const kShopCategoryNames[kShopCategoryCount];

class CShopCategoryArray : public iap::StoreItemCRMArray {
public:
    ~CShopCategoryArray() override = default;
    // "Suit" anywhere in the id is a suit, then "Iap" anywhere a store item,
    // else the id itself names the group; case-sensitive. An item without an
    // id is refused.
    bool IsItemAccepted(const iap::StoreItemCRM& item) const override;
    virtual void SetCategory(const std::string& category) { m_Category = category; }
    const std::string& GetCategory() const { return m_Category; }

private:
    std::string m_Category;
};

// Group name -> its catalogue; a subscript of a name never built gives an
// empty catalogue.
extern std::map<std::string, CShopCategoryArray> g_ShopCategories;

// By item id (bytes), then by quantity.
class ItemIdQuantityLess : public iap::StoreItemCRMComparator {
public:
    bool operator()(const iap::StoreItemCRM& a, const iap::StoreItemCRM& b) const override;
};

// By quantity plus bonus quantity, in 32-bit signed arithmetic (wrapping).
class ItemTotalQuantityLess : public iap::StoreItemCRMComparator {
public:
    bool operator()(const iap::StoreItemCRM& a, const iap::StoreItemCRM& b) const override;
};
