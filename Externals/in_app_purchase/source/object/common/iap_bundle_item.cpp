#include "object/common/iap_bundle_item.h"

#include "OnlineLibsUtils/String/String.h"

namespace iap {

namespace {

const char kBundleFile[] = "Externals/in_app_purchase/source/object/common/iap_bundle_item";
const char kBundleFailure[] = "BundleItem parse failed [{}] on : {}\n";
const char* const kBundleMembers[] = {"item", "quantity", "replaced_quantity"};

}  // namespace

int32_t BundleItem::read(const kqwebtools::JsonReader& reader) {
#define IAP_BUNDLE_MEMBER(key, field)                                                             \
    if (const int32_t result = ReadMember(reader, key, field); result != kqwebtools::kResultOk) { \
        ReportParseFailure(kBundleFailure, result,                                                \
                           "reader >> kqwebtools::JsonReader::ByName(\"" key "\", " #field ")",   \
                           kBundleFile, __LINE__);                                                \
        Clear();                                                                                  \
        return result;                                                                            \
    }                                                                                             \
    if (!field.IsValid())                                                                         \
        return kRecordInvalid;
    IAP_BUNDLE_MEMBER("item", m_item)
    IAP_BUNDLE_MEMBER("quantity", m_quantity)
    IAP_BUNDLE_MEMBER("replaced_quantity", m_replaced_quantity)
#undef IAP_BUNDLE_MEMBER
    if (const int32_t result = ReadExtendedFields(reader, std::begin(kBundleMembers),
                                                  std::end(kBundleMembers), m_extendedFields);
        result != kqwebtools::kResultOk) {
        ReportParseFailure(kBundleFailure, result,
                           "reader >> kqwebtools::ExcludeItems(excludeMembers, m_extendedFields)",
                           kBundleFile, __LINE__);
        Clear();
        return result;
    }
    return kqwebtools::kResultOk;
}

int32_t BundleItem::write(kqwebtools::JsonWriter& writer) const {
    WriteMember(writer, "item", m_item);
    WriteMember(writer, "quantity", m_quantity);
    if (m_replaced_quantity.IsSet() && m_replaced_quantity.Get() > 0)
        WriteMember(writer, "replaced_quantity", m_replaced_quantity);
    WriteExtendedFields(writer, m_extendedFields);
    return kqwebtools::kResultOk;
}

int32_t BundleItem::Clear() {
    m_item.Reset();
    m_quantity.Reset();
    m_replaced_quantity.Reset();
    return kqwebtools::kResultOk;
}

int32_t BundleItem::ToJson(std::string& out) const {
    kqwebtools::JsonWriter writer;
    write(writer);
    out = writer.ToString();
    return kqwebtools::kResultOk;
}

bool BundleItem::HasQuantityPromotion() const {
    return m_replaced_quantity.IsSet() && m_replaced_quantity.Get() > 0 &&
           m_replaced_quantity.Get() < m_quantity.Get();
}

void BundleItem::Print() const {
    using OnlineLibsUtils::Format;
    DumpLine(kBundleFile, __LINE__, Format("{}", "======"));
    if (m_item.IsValid())
        DumpLine(kBundleFile, __LINE__, Format("item : {}", m_item.Get()));
    if (m_quantity.IsValid())
        DumpLine(kBundleFile, __LINE__, Format("quantity : {}", m_quantity.Get()));
    if (m_replaced_quantity.IsSet() && m_replaced_quantity.Get() > 0)
        DumpLine(kBundleFile, __LINE__,
                 Format("replaced_quantity : {}", m_replaced_quantity.Get()));
    DumpExtendedFields(kBundleFile, __LINE__, m_extendedFields);
}

}  // namespace iap
