// The offline catalogue's records: prices, billing methods, shop items and
// the promotion, read from the "offline_store" section of the game's
// configuration. Unlike the server catalogue's records they keep no members
// they do not model, report through the HTTP library's log, and answer
// 0x80000002 for a member that was read but is not valid. Each list owns its
// elements by value.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kqwebtools/json.h"
#include "object/base/Record.h"

namespace iap {

inline constexpr int32_t kOfflinePricesMissing = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kOfflineInvalid = static_cast<int32_t>(0x80000002u);
inline constexpr int32_t kOfflineAlreadyInitialized = static_cast<int32_t>(0x80000003u);
inline constexpr int32_t kOfflineBufferFailed = static_cast<int32_t>(0x8000001au);
inline constexpr int32_t kOfflineNoPromotion = static_cast<int32_t>(0x8000100au);

// A catalogue is a few hundred items; a text far larger is not one and is
// refused before it is parsed.
inline constexpr size_t kOfflineMaxTextBytes = size_t{4} << 20;

// An amount of money: finite and not negative. An infinite amount would turn
// every percentage made from it into NaN.
struct NonNegativeValidator {
    static bool Accepts(double value) { return std::isfinite(value) && value >= 0.0; }
};

class ItemPrice {
public:
    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t write(kqwebtools::JsonWriter& writer) const;
    virtual int32_t Clear();
    virtual int32_t ToJson(std::string& out) const;
    virtual ~ItemPrice() = default;

    RequiredArgument<std::string, StringValidator> m_currency;
    RequiredArgument<double, NonNegativeValidator> m_price;
};

// An ordered list of offline records of one kind; elements that do not read
// are skipped. `Traits` names the element for the "expected a json array"
// report.
template <typename Record, typename Traits>
class OfflineRecordArray {
public:
    virtual int32_t read(const kqwebtools::JsonReader& reader) {
        m_items.clear();
        const Json::Value& value = reader.GetValue();
        if (!value.isNull() && !value.isArray()) {
            kqwebtools::Log(3, "%s", Traits::kExpected);
            return kqwebtools::kResultInvalidArgument;
        }
        const uint32_t count = reader.size();
        m_items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            Record record;
            if (record.read(reader[i]) == kqwebtools::kResultOk)
                m_items.push_back(record);
        }
        return kqwebtools::kResultOk;
    }
    virtual int32_t FromJson(const std::string& text) {
        kqwebtools::JsonReader reader;
        if (const int32_t result = reader.Parse(text); result != kqwebtools::kResultOk)
            return result;
        return read(reader);
    }
    // Every element as an array; an empty list leaves the node null.
    virtual int32_t write(kqwebtools::JsonWriter& writer) const {
        uint32_t index = 0;
        for (const Record& record : m_items) {
            kqwebtools::JsonWriter fresh;
            record.write(fresh);
            kqwebtools::JsonWriter slot = writer[index++];
            *slot.GetCurrent() = *fresh.GetCurrent();
        }
        return kqwebtools::kResultOk;
    }
    virtual ~OfflineRecordArray() = default;

    uint32_t Size() const { return static_cast<uint32_t>(m_items.size()); }
    // Null past the end.
    const Record* At(uint32_t index) const {
        return index < m_items.size() ? &m_items[index] : nullptr;
    }
    void Clear() { m_items.clear(); }

    std::vector<Record> m_items;
};

struct ItemPriceTraits {
    static constexpr const char* kExpected = "ItemPrice expected a json array";
};

class ItemPriceArray : public OfflineRecordArray<ItemPrice, ItemPriceTraits> {
public:
    // Null when the index is out of range or the currency is empty.
    const char* GetCurrency(uint32_t index) const;
    // The amount when it is above 0, else 0 (also out of range).
    double GetPrice(uint32_t index) const;
};

class OfflineBillingMethod {
public:
    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t write(kqwebtools::JsonWriter& writer) const;
    virtual int32_t Clear();
    virtual int32_t ToJson(std::string& out) const;
    virtual ~OfflineBillingMethod() = default;

    RequiredArgument<std::string, StringValidator> m_name;
    RequiredArgument<std::string, StringValidator> m_type;
    ItemPriceArray m_itemPrices;
    ItemPriceArray m_replacedItemPrices;
};

struct OfflineBillingMethodTraits {
    static constexpr const char* kExpected = "BillingMethods expected a json array";
};

using OfflineBillingMethodArray =
    OfflineRecordArray<OfflineBillingMethod, OfflineBillingMethodTraits>;

class StoreOfflineItem {
public:
    virtual int32_t read(const kqwebtools::JsonReader& reader);
    // The catalogue is never written back.
    virtual int32_t write(kqwebtools::JsonWriter&) const { return kqwebtools::kResultOk; }
    virtual ~StoreOfflineItem() = default;

    // Null when not set or empty.
    const char* GetName() const;
    // The whole name, a NUL byte in it included; empty when not set.
    std::string GetNameText() const;
    double GetQuantity() const;
    double GetReplacedQuantity() const;
    // A regular quantity of at least 1 below the quantity.
    bool HasQuantityPromotion() const;
    double GetBonusPercent() const;
    const OfflineBillingMethod* GetBillingMethod(uint32_t index) const {
        return m_billingMethodArray.At(index);
    }
    uint32_t GetBillingMethodCount() const { return m_billingMethodArray.Size(); }
    static const ItemPriceArray& GetItemPrices(const OfflineBillingMethod& method) {
        return method.m_itemPrices;
    }
    static const ItemPriceArray& GetReplacedItemPrices(const OfflineBillingMethod& method) {
        return method.m_replacedItemPrices;
    }
    // One current and one regular price in the same currency, the current
    // one lower.
    static bool HasDiscount(const OfflineBillingMethod& method);
    static double GetDiscountPercent(const OfflineBillingMethod& method);
    const std::vector<std::string>& GetCategories() const { return m_categories; }

    // The game's own coin prices beside the billing methods ("regular_price"
    // and "sale_price", optional numbers).
    double GetRegularPrice() const;
    double GetSalePrice() const;
    // A sale price above 0 and below the regular price.
    bool IsOnSale() const;
    // Whole percent off the regular price, truncated; 0 when not on sale.
    int32_t GetSalePercent() const;

    void Print() const;

    RequiredArgument<std::string, StringValidator> m_name;
    RequiredArgument<int32_t, PositiveValidator> m_quantity;
    OptionalArgument<int32_t, PositiveValidator> m_regular_quantity;
    uint32_t m_categoryCount = 0;
    std::vector<std::string> m_categories;
    OfflineBillingMethodArray m_billingMethodArray;
    OptionalArgument<double, NonNegativeValidator> m_regularPrice;
    OptionalArgument<double, NonNegativeValidator> m_salePrice;

private:
    void ClearFields();
};

class StoreOfflineItemArray {
public:
    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t FromJson(const std::string& text);
    virtual uint32_t Size() const { return static_cast<uint32_t>(m_items.size()); }
    // Null past the end.
    virtual const StoreOfflineItem* At(uint32_t index) const {
        return index < m_items.size() ? &m_items[index] : nullptr;
    }
    virtual const StoreOfflineItem* FindByName(const char* name) const;
    virtual bool HasPromotion() const;
    virtual void Clear() { m_items.clear(); }
    virtual const StoreOfflineItem* GetItem(uint32_t index) const { return At(index); }
    // The whole text, so a name with a NUL inside is found as well.
    virtual const StoreOfflineItem* FindByName(std::string name) const;
    virtual ~StoreOfflineItemArray() = default;
    virtual void Print() const;

    std::vector<StoreOfflineItem> m_items;
};

class OfflinePromotion {
public:
    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t FromJson(const std::string& text);
    virtual ~OfflinePromotion() = default;

    RequiredArgument<std::string, StringValidator> m_endDate;
    RequiredArgument<std::string, StringValidator> m_description;
};

}  // namespace iap
