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

    RequiredArgument<std::string, StringValidator> m_content_id;
    OptionalArgument<std::string, StringValidator> m_replaced_content_id;
};

}  // namespace iap
