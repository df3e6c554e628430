// The store's offline copy of the shop catalogue: the item list, with the
// prices of each item's billing methods, and the current promotion, read
// from the catalogue JSON the online layer delivers. One instance exists for
// the whole process (GetInstance); it is made on first use and never freed.
//
// Catalogue text: an object whose "prices" array lists the items and whose
// optional "promotion" object carries "end_date" and "description". An item
// has "item" (its name, not empty), "quantity" (at least 1), optional
// "replaced_quantity", "category" (texts), "regular_price" and "sale_price"
// (numbers, the item's own price and sale price) and "billing_methods"
// (at least one readable method: "type", "name", "price" and optional
// "replaced_price", each an array of {"currency", "price"}). Keys not named
// here are ignored. One item that fails to read empties the whole list: a
// half catalogue would sell the wrong things.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace offline_store {
constexpr int32_t kOk = 0;
constexpr int32_t kParseError = -100002;
constexpr int32_t kNullMember = -100003;
constexpr int32_t kPricesMissing = static_cast<int32_t>(0x80000000u);
constexpr int32_t kInvalidMember = static_cast<int32_t>(0x80000002u);
constexpr int32_t kAlreadyInitialized = static_cast<int32_t>(0x80000003u);
constexpr int32_t kBufferFailed = static_cast<int32_t>(0x8000001au);
// The catalogue is a few hundred items at most; anything far larger is not
// a catalogue and is refused before it is parsed.
constexpr size_t kMaxBufferBytes = 4u << 20;
constexpr size_t kMaxItems = 4096;
constexpr size_t kMaxListEntries = 64;
}  // namespace offline_store

struct OfflineItemPrice {
    std::string currency;
    double amount = 0.0;
};

struct OfflineBillingMethod {
    std::string type;
    std::string name;
    std::vector<OfflineItemPrice> prices;
    std::vector<OfflineItemPrice> replacedPrices;

    // Exactly one current and one former price, same currency, the current
    // one lower.
    bool HasDiscount() const;
    // (former - current) x 100 / former; 0 without a discount.
    double GetDiscountPercent() const;
};

class StoreOfflineItem {
public:
    const std::string& GetName() const { return name; }
    int32_t GetQuantity() const { return quantity; }
    int32_t GetReplacedQuantity() const { return replacedQuantity; }
    const std::vector<std::string>& GetCategories() const { return categories; }
    // Null past the end.
    const OfflineBillingMethod* GetBillingMethod(size_t index) const {
        return index < billingMethods.size() ? &billingMethods[index] : nullptr;
    }
    size_t GetBillingMethodCount() const { return billingMethods.size(); }
    // 0 when unset or not above 0.
    double GetRegularPrice() const { return regularPrice > 0.0 ? regularPrice : 0.0; }
    double GetSalePrice() const { return salePrice; }
    // A sale price above 0 and below the regular price.
    bool IsOnSale() const { return salePrice > 0.0 && salePrice < GetRegularPrice(); }
    // Whole percent off the regular price, truncated; 0 when not on sale.
    int32_t GetSalePercent() const;
    // The first billing method's discount.
    bool HasBillingDiscount() const;
    double GetBillingDiscountPercent() const;

    // Reads one item object; 0 or an offline_store code.
    int32_t Read(const Json::Value& value);

private:
    std::string name;
    int32_t quantity = 0;
    int32_t replacedQuantity = 0;
    std::vector<std::string> categories;
    std::vector<OfflineBillingMethod> billingMethods;
    double regularPrice = 0.0;
    double salePrice = 0.0;
};

class StoreOfflineItemArray {
public:
    size_t Size() const { return items.size(); }
    // Null past the end.
    const StoreOfflineItem* At(size_t index) const {
        return index < items.size() ? &items[index] : nullptr;
    }
    const StoreOfflineItem* FindByName(const std::string& name) const;
    // Whether a catalogue has been read into the list.
    bool IsReady() const { return ready; }
    // Reads the "prices" member of a parsed catalogue; on failure the list is
    // left unchanged (no "prices") or empty (an item failed).
    int32_t Read(const Json::Value& catalogue);
    void Clear() { items.clear(); }

private:
    std::vector<StoreOfflineItem> items;
    bool ready = false;
};

class OfflineStore {
public:
    static OfflineStore& GetInstance();

    // The first catalogue; refused when called twice.
    int32_t Initialize(const std::string& buffer);
    // A newer catalogue; needs Initialize to have made the list.
    int32_t ParseItems(const std::string& buffer);
    bool IsInitialized() const { return initialized; }
    // Null before the first Initialize.
    const StoreOfflineItemArray* GetItems() const { return itemsMade ? &items : nullptr; }
    // Null when the promotion has no end date or it is empty.
    const char* GetPromotionEndDate() const {
        return promotionEndDate.empty() ? nullptr : promotionEndDate.c_str();
    }

    // Back to the state of a fresh instance (tests and the fuzz target).
    void Reset();

private:
    int32_t ParseBuffer(const Json::Value& catalogue);

    StoreOfflineItemArray items;
    bool itemsMade = false;
    std::string promotionEndDate;
    std::string promotionDescription;
    bool initialized = false;
    bool itemsLoaded = false;
};

// The online layer's delivery of the two catalogue buffers. Until the
// content server exists, whoever holds the buffers (tests, the demo) hands
// them in; each delivery runs the matching registered callback and answers
// its code (-1 with no callback registered). The store data counts as ready
// once an initial buffer was delivered and accepted.
using StoreBufferCallback = int32_t (*)(const std::string& buffer);
void RegisterStoreCallbacks(StoreBufferCallback initial, StoreBufferCallback items);
int32_t DeliverInitialStoreBuffer(const std::string& buffer);
int32_t DeliverStoreItemsBuffer(const std::string& buffer);
bool IsStoreDataReady();
void ResetStoreDelivery();
