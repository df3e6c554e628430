/*
 * Builds the JSON of catalogue entries confirmed with the App Store and matches products to
 * catalogue items. Both write methods start from an empty value, lay down the entry's extension
 * members and then the named ones, and this order lets the named values win. The confirmed billing
 * method is appended to the entry's own methods and does not replace them.
 */
#include "object/ios/iap_store_item_ios.h"

#include "object/common/iap_billing_methods.h"
#include "object/crm/iap_storeitem_crm.h"

namespace iap {

int32_t WriteBillingMethodArray(kqwebtools::JsonWriter member, const BillingMethod& method) {
    Json::Value* target = member.GetCurrent();
    // Null is left alone until the method has been written, so a failing write does not leave an
    // empty array behind. Any other value that is not an array is discarded at once.
    if (!target->isNull() && !target->isArray())
        *target = Json::Value(Json::arrayValue);
    kqwebtools::JsonWriter element;
    if (const int32_t code = method.write(element); code != kqwebtools::kResultOk)
        return code;
    if (target->isNull())
        *target = Json::Value(Json::arrayValue);
    target->append(*element.GetCurrent());
    return kqwebtools::kResultOk;
}

int32_t IOSStoreItem::write(kqwebtools::JsonWriter& writer) const {
    *writer.GetCurrent() = Json::Value();
    writer.WriteObjectMap(m_extendedFields);
    writer.WriteMember("title", m_title);
    writer.WriteMember("description", m_description);
    writer.WriteMember("locale", m_locale);
    // The extension entries may already hold "billing_methods": two methods there become three,
    // with the App Store one last.
    WriteBillingMethodArray(writer["billing_methods"], m_billingMethod);
    return kqwebtools::kResultOk;
}

int32_t IOSStoreItemCRM::write(kqwebtools::JsonWriter& writer) const {
    *writer.GetCurrent() = Json::Value();
    writer.WriteObjectMap(m_extendedFields);
    writer.WriteMember("locale", m_locale);
    WriteBillingMethodArray(writer["billing_methods"], m_billingMethod);
    // The entry's own "bundle" came in with the extension entries: the list
    // read from it replaces it whole, and an empty list is null.
    kqwebtools::JsonWriter bundle = writer["bundle"];
    *bundle.GetCurrent() = Json::Value();
    m_bundle.write(bundle);
    return kqwebtools::kResultOk;
}

bool MatchesContentId(const std::string& productId, const StoreItemCRM& item) {
    const BillingMethod* first =
        item.GetBillingMethodCount() > 0 ? item.GetBillingMethod(0) : nullptr;
    if (first == nullptr)
        return false;
    // Stays empty when the method has no "content_id", so such an item matches no real product
    // identifier.
    std::string contentId;
    first->LookupExtendedField("content_id").GetString(contentId);
    return contentId == productId;
}

}  // namespace iap
