// How a catalogue item is paid for: billing type and name, currency, price
// with its display texts, and an optional former price that shows a
// discount. Members it does not model ("content_id") are kept by name.
#pragma once

#include <cstdint>
#include <string>

#include "object/base/Record.h"

namespace iap {

class BillingMethod {
public:
    BillingMethod() = default;
    BillingMethod(const BillingMethod&) = default;
    BillingMethod& operator=(const BillingMethod&) = default;
    virtual ~BillingMethod() = default;

    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t write(kqwebtools::JsonWriter& writer) const;
    virtual int32_t Clear();
    virtual int32_t ToJson(std::string& out) const;

    void Print() const;

    // Null when the member is unset or empty.
    const char* GetType() const;
    const char* GetName() const;
    const char* GetDisplayPrice() const;
    // "" when absent, null only when present but empty.
    const char* GetReplacedDisplayPrice() const;
    double GetPrice() const;
    bool HasDiscount() const;
    double GetDiscountPercent() const;
    const std::string& GetDisplayPriceIso() const { return m_display_price_iso; }
    const std::string& GetReplacedDisplayPriceIso() const { return m_replaced_display_price_iso; }
    const std::string& GetCurrency() const { return m_currency.Get(); }
    const ExtendedFields& GetExtendedFields() const { return m_extendedFields; }
    kqwebtools::Variant LookupExtendedField(const char* name) const;

protected:
    RequiredArgument<std::string, StringValidator> m_type;
    RequiredArgument<std::string, StringValidator> m_name;
    RequiredArgument<std::string, StringValidator> m_currency;
    RequiredArgument<std::string, StringValidator> m_currency_symbol;
    RequiredArgument<double, PositiveValidator> m_price;
    RequiredArgument<std::string, StringValidator> m_display_price;
    OptionalArgument<double, PositiveValidator> m_replaced_price;
    OptionalArgument<std::string, StringValidator> m_replaced_display_price;
    std::string m_display_price_iso;
    std::string m_replaced_display_price_iso;
    ExtendedFields m_extendedFields;
};

struct BillingMethodArrayTraits {
    static constexpr const char* kExpected = "BillingMethods expected a json array";
    static constexpr const char* kFile =
        "Externals/in_app_purchase/source/object/common/iap_billing_methods";
};

class BillingMethodArray : public RecordArray<BillingMethod, BillingMethodArrayTraits> {};

}  // namespace iap
