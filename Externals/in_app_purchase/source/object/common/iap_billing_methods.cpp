/*
 * Reads, writes and dumps one billing method: its type, name, currency and prices, plus any
 * members it does not model. read() takes the known members in a fixed order, keeps the rest as
 * extended fields and then derives two display texts that show the currency code in place of the
 * symbol. write() puts the valid members and the extended fields back, but not the derived texts,
 * which the next read() builds again. The getters and the discount methods work on the stored
 * fields and check validity before they answer.
 */
#include "object/common/iap_billing_methods.h"

#include "OnlineLibsUtils/String/String.h"

namespace iap {

namespace {

const char kBillingFile[] = "Externals/in_app_purchase/source/object/common/iap_billing_methods";
const char kBillingFailure[] = "BillingMethod parse failed [{}] on : {}\n";
// Names that read() keeps out of the extended fields. A member read by name but absent here would
// also be stored as an extended field, and since write() puts those last, the stored copy would
// replace the field's value.
const char* const kBillingMembers[] = {
    "type",  "name",          "currency",       "currency_symbol",
    "price", "display_price", "replaced_price", "replaced_display_price",
};

// The display text with its first currency symbol turned into the code.
std::string WithIsoCode(const std::string& display, const std::string& symbol,
                        const std::string& code) {
    // "$4.99" with the symbol "$" and the code "USD" becomes "USD4.99"; a text without the symbol
    // comes back unchanged.
    std::string text = display;
    // find() matches an empty symbol at position 0, which would put the code in front of every
    // text.
    if (symbol.empty())
        return text;
    const size_t at = text.find(symbol);
    if (at != std::string::npos)
        text.replace(at, symbol.size(), code);
    return text;
}

}  // namespace

// The first member that fails ends the read and decides the returned code, so the order of the
// members below matters when several are bad.
int32_t BillingMethod::read(const kqwebtools::JsonReader& reader) {
    Clear();
// Two ways to fail: a member that cannot be read is reported, the fields are cleared and the
// reader's code is returned; a value its validator refuses returns kRecordInvalid with no report,
// and the members read so far stay in place. `#field` puts the field's name into the reported
// statement.
#define IAP_BILLING_MEMBER(key, field)                                                            \
    if (const int32_t result = ReadMember(reader, key, field); result != kqwebtools::kResultOk) { \
        ReportParseFailure(kBillingFailure, result,                                               \
                           "reader >> kqwebtools::JsonReader::ByName(\"" key "\", " #field ")",   \
                           kBillingFile, __LINE__);                                               \
        Clear();                                                                                  \
        return result;                                                                            \
    }                                                                                             \
    if (!field.IsValid())                                                                         \
        return kRecordInvalid;
    IAP_BILLING_MEMBER("type", m_type)
    IAP_BILLING_MEMBER("name", m_name)
    IAP_BILLING_MEMBER("currency", m_currency)
    IAP_BILLING_MEMBER("currency_symbol", m_currency_symbol)
    IAP_BILLING_MEMBER("price", m_price)
    IAP_BILLING_MEMBER("display_price", m_display_price)
    IAP_BILLING_MEMBER("replaced_price", m_replaced_price)
    IAP_BILLING_MEMBER("replaced_display_price", m_replaced_display_price)
#undef IAP_BILLING_MEMBER
    if (const int32_t result = ReadExtendedFields(reader, std::begin(kBillingMembers),
                                                  std::end(kBillingMembers), m_extendedFields);
        result != kqwebtools::kResultOk) {
        ReportParseFailure(kBillingFailure, result,
                           "reader >> kqwebtools::ExcludeItems(excludeMembers, m_extendedFields)",
                           kBillingFile, __LINE__);
        Clear();
        return result;
    }
    // Comes after all the members, since the ISO texts need the display price, the symbol and the
    // code together.
    if (m_display_price.IsValid())
        m_display_price_iso =
            WithIsoCode(m_display_price.Get(), m_currency_symbol.Get(), m_currency.Get());
    // An OptionalArgument that was never set counts as valid, so IsSet() is asked as well wherever
    // a replaced price must really be there.
    if (m_replaced_display_price.IsSet() && m_replaced_display_price.IsValid())
        m_replaced_display_price_iso =
            WithIsoCode(m_replaced_display_price.Get(), m_currency_symbol.Get(), m_currency.Get());
    return kqwebtools::kResultOk;
}

// A field its validator refuses is left out instead of being written with a bad value.
int32_t BillingMethod::write(kqwebtools::JsonWriter& writer) const {
    if (m_type.IsValid())
        WriteMember(writer, "type", m_type);
    if (m_name.IsValid())
        WriteMember(writer, "name", m_name);
    if (m_currency.IsValid())
        WriteMember(writer, "currency", m_currency);
    if (m_currency_symbol.IsValid())
        WriteMember(writer, "currency_symbol", m_currency_symbol);
    if (m_price.IsValid())
        WriteMember(writer, "price", m_price);
    if (m_display_price.IsValid())
        WriteMember(writer, "display_price", m_display_price);
    if (m_replaced_price.IsSet() && m_replaced_price.IsValid())
        WriteMember(writer, "replaced_price", m_replaced_price);
    if (m_replaced_display_price.IsSet() && m_replaced_display_price.IsValid())
        WriteMember(writer, "replaced_display_price", m_replaced_display_price);
    WriteExtendedFields(writer, m_extendedFields);
    return kqwebtools::kResultOk;
}

// The ISO texts are cleared along with the fields they come from, so a failed read cannot leave
// the text of an earlier price behind.
int32_t BillingMethod::Clear() {
    m_type.Reset();
    m_name.Reset();
    m_currency.Reset();
    m_currency_symbol.Reset();
    m_price.Reset();
    m_display_price.Reset();
    m_replaced_price.Reset();
    m_replaced_display_price.Reset();
    m_display_price_iso.clear();
    m_replaced_display_price_iso.clear();
    return kqwebtools::kResultOk;
}

int32_t BillingMethod::ToJson(std::string& out) const {
    kqwebtools::JsonWriter writer;
    write(writer);
    out = writer.ToString();
    return kqwebtools::kResultOk;
}

// Prices go through Text(), which gives a real two decimals, as in "4.90". The ISO texts are plain
// strings with no set flag, so being empty is what marks them as absent.
void BillingMethod::Print() const {
    using OnlineLibsUtils::Format;
    DumpLine(kBillingFile, __LINE__, Format("{}", "======"));
    if (m_type.IsValid())
        DumpLine(kBillingFile, __LINE__, Format("type : {}", m_type.Get()));
    if (m_name.IsValid())
        DumpLine(kBillingFile, __LINE__, Format("name : {}", m_name.Get()));
    if (m_currency.IsValid())
        DumpLine(kBillingFile, __LINE__, Format("currency : {}", m_currency.Get()));
    if (m_currency_symbol.IsValid())
        DumpLine(kBillingFile, __LINE__, Format("currency_symbol : {}", m_currency_symbol.Get()));
    if (m_price.IsValid())
        DumpLine(kBillingFile, __LINE__, Format("price : {}", m_price.Text()));
    if (m_display_price.IsValid())
        DumpLine(kBillingFile, __LINE__, Format("display_price : {}", m_display_price.Get()));
    if (!m_display_price_iso.empty())
        DumpLine(kBillingFile, __LINE__, Format("display_price ISO : {}", m_display_price_iso));
    if (m_replaced_price.IsSet() && m_replaced_price.IsValid())
        DumpLine(kBillingFile, __LINE__, Format("replaced_price : {}", m_replaced_price.Text()));
    if (m_replaced_display_price.IsSet() && m_replaced_display_price.IsValid())
        DumpLine(kBillingFile, __LINE__,
                 Format("replaced_display_price : {}", m_replaced_display_price.Get()));
    if (!m_replaced_display_price_iso.empty())
        DumpLine(kBillingFile, __LINE__,
                 Format("replaced_display_price ISO : {}", m_replaced_display_price_iso));
    DumpExtendedFields(kBillingFile, __LINE__, m_extendedFields);
}

// The pointer leads into the record's own string: it must not be kept past the next read(),
// Clear() or the end of the record. Null stands for a type that is not valid, and the other text
// getters follow the same rule.
const char* BillingMethod::GetType() const {
    return m_type.IsValid() ? m_type.Get().c_str() : nullptr;
}

const char* BillingMethod::GetName() const {
    return m_name.IsValid() ? m_name.Get().c_str() : nullptr;
}

const char* BillingMethod::GetDisplayPrice() const {
    return m_display_price.IsValid() ? m_display_price.Get().c_str() : nullptr;
}

const char* BillingMethod::GetReplacedDisplayPrice() const {
    return m_replaced_display_price.IsValid() ? m_replaced_display_price.Get().c_str() : nullptr;
}

double BillingMethod::GetPrice() const {
    return m_price.IsValid() ? m_price.Get() : 0.0;
}

// Needs both the replaced text and the replaced number, and a replaced price strictly above the
// current one: 10.00 against 7.50 is a discount, 10.00 against 10.00 is not.
bool BillingMethod::HasDiscount() const {
    return m_replaced_display_price.IsSet() && m_replaced_display_price.IsValid() &&
           m_replaced_price.IsSet() && m_replaced_price.IsValid() &&
           m_replaced_price.Get() > m_price.Get();
}

// Share of the replaced price that is saved: from 10.00 down to 7.50 it is 100 * 2.50 / 10.00 =
// 25. The zero test guards the division, which HasDiscount() alone would let through for a
// negative price.
double BillingMethod::GetDiscountPercent() const {
    if (!HasDiscount() || m_replaced_price.Get() == 0.0)
        return 0.0;
    return 100.0 * (m_replaced_price.Get() - m_price.Get()) / m_replaced_price.Get();
}

// The null test must come first, because the map's key is a std::string and cannot be built from
// null. A null name and an unknown one both give a default Variant.
kqwebtools::Variant BillingMethod::LookupExtendedField(const char* name) const {
    if (name == nullptr)
        return kqwebtools::Variant();
    const auto found = m_extendedFields.find(name);
    return found != m_extendedFields.end() ? found->second : kqwebtools::Variant();
}

}  // namespace iap
