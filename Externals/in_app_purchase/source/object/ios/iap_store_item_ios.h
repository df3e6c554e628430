// What the App Store side knows of a product (title, description, price
// texts, locale), the array writer that appends the App Store billing
// method to an item's "billing_methods", and the catalogue match by the
// App Store product identifier.
#pragma once

#include <cstdint>
#include <string>

#include "kqwebtools/json.h"
#include "kqwebtools/values.h"
#include "object/common/iap_bundle_item.h"
#include "object/ios/iap_billing_method_ios.h"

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

// A catalogue entry confirmed with its App Store product: the entry's own
// members (name to JSON text) and the product's texts and price.
class IOSStoreItem {
public:
    // The extension entries first, so the named members win over them.
    int32_t write(kqwebtools::JsonWriter& writer) const;

    std::string m_title;
    std::string m_description;
    std::string m_locale;
    IOSBillingMethod m_billingMethod;
    kqwebtools::StringPairList m_extendedFields;
};

// The same for the CRM catalogue: no title or description of its own, and
// the entry's bundle contents.
class IOSStoreItemCRM {
public:
    int32_t write(kqwebtools::JsonWriter& writer) const;

    std::string m_locale;
    IOSBillingMethod m_billingMethod;
    kqwebtools::StringPairList m_extendedFields;
    BundleItemArray m_bundle;
};

// Makes `member` an array unless it holds one (or nothing yet) and appends
// the method's JSON; the method's write code when it fails.
int32_t WriteBillingMethodArray(kqwebtools::JsonWriter member, const BillingMethod& method);

// True when the item's first billing method carries the App Store product
// identifier (its extended "content_id", empty when absent).
bool MatchesContentId(const std::string& productId, const StoreItemCRM& item);

}  // namespace iap
