// A billing method as the App Store requests read it: the product
// identifiers handed to the store ("content_id", "replaced_content_id") on
// top of the common billing method.
#pragma once

#include <cstdint>
#include <string>

#include "object/common/iap_billing_methods.h"

namespace iap {

class IOSBillingMethod : public BillingMethod {
public:
    int32_t read(const kqwebtools::JsonReader& reader) override;
    int32_t write(kqwebtools::JsonWriter& writer) const override;
    int32_t Clear() override;

    // The App Store's side of a confirmed method; each written only when it
    // passes its validator (a text not empty, a price above 0).
    void SetBilling(const std::string& type, const std::string& name);
    void SetPrice(const std::string& currency, const std::string& currencySymbol, double price,
                  const std::string& displayPrice);
    void SetReplacedPrice(double price, const std::string& displayPrice);
    const std::string& GetCurrencySymbol() const { return m_currency_symbol.Get(); }

    RequiredArgument<std::string, StringValidator> m_content_id;
    OptionalArgument<std::string, StringValidator> m_replaced_content_id;
};

}  // namespace iap
