#include "object/crm/iap_promotion_crm.h"

#include "OnlineLibsUtils/String/String.h"

namespace iap {

namespace {

const char kPromotionFile[] = "Externals/in_app_purchase/source/object/crm/iap_promotion_crm";

}  // namespace

int32_t PromotionCRM::read(const kqwebtools::JsonReader& reader) {
    const kqwebtools::JsonReader promotion = reader["promotion"];
    if (!promotion.IsValid())
        return kPromotionMissing;
    // A member of another kind leaves the field as it was, without a report.
    ReadMember(promotion, "end_date", m_endTime);
    ReadMember(promotion, "description", m_description);
    return kqwebtools::kResultOk;
}

int32_t PromotionCRM::FromJson(const std::string& text) {
    kqwebtools::JsonReader reader;
    reader.Parse(text);
    return read(reader);
}

const char* PromotionCRM::GetEndDate() const {
    return m_endTime.IsValid() ? m_endTime.Get().c_str() : nullptr;
}

void PromotionCRM::Print() const {
    using OnlineLibsUtils::Format;
    if (m_description.IsValid())
        DumpLine(kPromotionFile, __LINE__, Format("description : {}", m_description.Get()));
    if (m_endTime.IsValid())
        DumpLine(kPromotionFile, __LINE__, Format("endTime : {}", m_endTime.Get()));
}

void PromotionCRM::Clear() {
    m_endTime.Reset();
    m_description.Reset();
}

}  // namespace iap
