// What the App Store side knows of a product (title, description, price
// texts, locale), the array writer that appends the App Store billing
// method to an item's "billing_methods", and the catalogue match by the
// App Store product identifier.
#pragma once

#include <cstdint>
#include <string>

#include "kqwebtools/json.h"

namespace iap {

class BillingMethod;
class StoreItemCRM;

struct AppleItemInfo {
    std::string m_productId;
    std::string m_title;
    std::string m_description;
    std::string m_localizedPrice;
    std::string m_locale;
    std::string m_currencyCode;
    std::string m_currencySymbol;
    double m_price = 0;
};

// Makes `member` an array unless it holds one (or nothing yet) and appends
// the method's JSON; the method's write code when it fails.
int32_t WriteBillingMethodArray(kqwebtools::JsonWriter member, const BillingMethod& method);

// True when the item's first billing method carries the App Store product
// identifier (its extended "content_id", empty when absent).
bool MatchesContentId(const std::string& productId, const StoreItemCRM& item);

}  // namespace iap
