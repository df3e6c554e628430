/*
 * Adds the two App Store product identifiers to the common billing method when reading, writing
 * and clearing. read lets the base go first, and a failure at any step logs, clears the whole
 * object and returns the code, so no half-read method remains. The setters store their values
 * unchecked; validity matters when the method is written.
 */
#include "object/ios/iap_billing_method_ios.h"

namespace iap {

namespace {

const char kIosFile[] = "Externals/in_app_purchase/source/object/ios/iap_billing_method_ios";
const char kIosFailure[] = "BillingMethod parse failed [{}] on : {}\n";

}  // namespace

int32_t IOSBillingMethod::read(const kqwebtools::JsonReader& reader) {
    // A failure inside the base, a silent -10002 too, is reported once more
    // under the base's name.
    if (const int32_t result = BillingMethod::read(reader); result != kqwebtools::kResultOk) {
        ReportParseFailure(kIosFailure, result, "BillingMethod::read(reader)", kIosFile, __LINE__);
        Clear();
        return result;
    }
    // No validator check: an empty content id reads.
    if (const int32_t result = ReadMember(reader, "content_id", m_content_id);
        result != kqwebtools::kResultOk) {
        ReportParseFailure(kIosFailure, result,
                           "reader >> kqwebtools::JsonReader::ByName(\"content_id\", m_content_id)",
                           kIosFile, __LINE__);
        // Clear resets the base members as well, so the type, name and prices that the base had
        // already read are dropped along with the identifiers.
        Clear();
        return result;
    }
    if (const int32_t result = ReadMember(reader, "replaced_content_id", m_replaced_content_id);
        result != kqwebtools::kResultOk) {
        ReportParseFailure(kIosFailure, result,
                           "reader >> kqwebtools::JsonReader::ByName(\"replaced_content_id\", "
                           "m_replaced_content_id)",
                           kIosFile, __LINE__);
        Clear();
        return result;
    }
    return kqwebtools::kResultOk;
}

int32_t IOSBillingMethod::write(kqwebtools::JsonWriter& writer) const {
    BillingMethod::write(writer);
    // An empty identifier is accepted by read but left out here, so a "content_id" of "" does not
    // come back after a round trip.
    if (m_content_id.IsValid())
        WriteMember(writer, "content_id", m_content_id);
    if (m_replaced_content_id.IsSet() && m_replaced_content_id.IsValid())
        WriteMember(writer, "replaced_content_id", m_replaced_content_id);
    return kqwebtools::kResultOk;
}

void IOSBillingMethod::SetBilling(const std::string& type, const std::string& name) {
    m_type.Set(type);
    m_name.Set(name);
}

void IOSBillingMethod::SetPrice(const std::string& currency, const std::string& currencySymbol,
                                double price, const std::string& displayPrice) {
    m_currency.Set(currency);
    m_currency_symbol.Set(currencySymbol);
    m_price.Set(price);
    m_display_price.Set(displayPrice);
}

// The currency is not passed again: the replaced price is in the currency given to SetPrice. Only
// a discounted method needs this call.
void IOSBillingMethod::SetReplacedPrice(double price, const std::string& displayPrice) {
    m_replaced_price.Set(price);
    m_replaced_display_price.Set(displayPrice);
}

int32_t IOSBillingMethod::Clear() {
    // An override hides the base version, so the base has to be called by name or its members
    // would survive the clear.
    BillingMethod::Clear();
    m_content_id.Reset();
    m_replaced_content_id.Reset();
    return kqwebtools::kResultOk;
}

}  // namespace iap
