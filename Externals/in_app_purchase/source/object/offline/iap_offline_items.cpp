/*
 * Reads an offline price catalogue and works out its bonuses, discounts and coin sales.
 * StoreOfflineItemArray takes the "prices" list from the document, each item reads its billing
 * methods, and each method its current and replaced prices. A reader error is logged and clears
 * the record, while a value its validator refuses returns kOfflineInvalid without a log line at
 * that level. One failing item empties the whole list. OfflinePromotion is read on its own from
 * the "promotion" member.
 */
#include "object/offline/iap_offline_items.h"

#include <cstdio>
#include <cstring>

namespace iap {

namespace {

const char kOfflineItemFailure[] = "StoreOfflineItem parse failed [0x%8x] on : %s\n";
const char kOfflineBillingFailure[] = "BillingMethod parse failed [0x%8x] on : %s\n";
const char kPriceFailure[] = "ItemPrice parse failed [0x%8x] on : %s\n";
// An array and not a pointer, because the lookup takes the key's end from sizeof: 7 bytes less the
// terminator gives the 6 characters of "prices".
const char kPrices[] = "prices";
const char kPromotion[] = "promotion";

// The arguments go out as code, then statement, so each format passed in needs its %x before its
// %s. The cast is there because %x expects an unsigned value; -1 prints as 0xffffffff.
void ReportFailure(const char* format, int32_t code, const char* statement) {
    kqwebtools::Log(3, format, static_cast<unsigned>(code), statement);
}

// A price's dump text: fixed notation with two decimals.
std::string PriceText(double value) {
    // snprintf cuts a huge value to the buffer instead of running past it.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

// --- ItemPrice ---

int32_t ItemPrice::read(const kqwebtools::JsonReader& reader) {
// The key must be a string literal, since it is pasted into the logged statement. The macro
// returns from read on two paths: a reader error logs and clears, while a refused value returns
// kOfflineInvalid and leaves in place what was already read.
#define IAP_PRICE_MEMBER(key, field)                                                              \
    if (const int32_t result = ReadMember(reader, key, field); result != kqwebtools::kResultOk) { \
        ReportFailure(kPriceFailure, result,                                                      \
                      "reader >> kqwebtools::JsonReader::ByName(\"" key "\", " #field ")");       \
        Clear();                                                                                  \
        return result;                                                                            \
    }                                                                                             \
    if (!field.IsValid())                                                                         \
        return kOfflineInvalid;
    IAP_PRICE_MEMBER("currency", m_currency)
    IAP_PRICE_MEMBER("price", m_price)
#undef IAP_PRICE_MEMBER
    return kqwebtools::kResultOk;
}

int32_t ItemPrice::write(kqwebtools::JsonWriter& writer) const {
    // An unset member is left out altogether, so a reader can tell a missing price from a price of
    // 0.
    if (m_currency.IsSet())
        WriteMember(writer, "currency", m_currency);
    if (m_price.IsSet())
        WriteMember(writer, "price", m_price);
    return kqwebtools::kResultOk;
}

int32_t ItemPrice::Clear() {
    m_currency.Reset();
    m_price.Reset();
    return kqwebtools::kResultOk;
}

int32_t ItemPrice::ToJson(std::string& out) const {
    out = RecordJson(*this);
    return kqwebtools::kResultOk;
}

// Null covers both an index past the end and an invalid currency. The text belongs to the array
// element and lives only as long as that does.
const char* ItemPriceArray::GetCurrency(uint32_t index) const {
    const ItemPrice* price = At(index);
    return price != nullptr && price->m_currency.IsValid() ? price->m_currency.Get().c_str()
                                                           : nullptr;
}

double ItemPriceArray::GetPrice(uint32_t index) const {
    // Any amount above 0 counts: a price below one whole unit (0.99) is a
    // price, not a free item.
    const ItemPrice* price = At(index);
    // 0.0 stands for a missing entry as well as for an invalid one, so callers cannot tell these
    // from a free item. A negative amount also comes out as 0.0 below.
    if (price == nullptr || !price->m_price.IsValid())
        return 0.0;
    return price->m_price.Get() > 0.0 ? price->m_price.Get() : 0.0;
}

// --- OfflineBillingMethod ---

int32_t OfflineBillingMethod::read(const kqwebtools::JsonReader& reader) {
// Covers reader errors only; the validator and size checks stand apart because they return
// kOfflineInvalid without logging or clearing.
#define IAP_BILLING_FAIL(result, statement)                            \
    if (result != kqwebtools::kResultOk) {                             \
        ReportFailure(kOfflineBillingFailure, result,                  \
                      "reader >> kqwebtools::JsonReader::" statement); \
        Clear();                                                       \
        return result;                                                 \
    }
    const int32_t type = ReadMember(reader, "type", m_type);
    IAP_BILLING_FAIL(type, "ByName(\"type\", m_type)")
    if (!m_type.IsValid())
        return kOfflineInvalid;
    const int32_t name = ReadMember(reader, "name", m_name);
    IAP_BILLING_FAIL(name, "ByName(\"name\", m_name)")
    if (!m_name.IsValid())
        return kOfflineInvalid;
    // A method must have at least one current price; an empty list is refused just below even
    // though it read without error.
    const int32_t prices = ReadNestedMember(reader, "price", m_itemPrices);
    IAP_BILLING_FAIL(prices, "ByName(\"price\", m_itemPrices)")
#undef IAP_BILLING_FAIL
    if (m_itemPrices.Size() == 0)
        return kOfflineInvalid;
    // The regular prices only show a discount; a broken list hides it and
    // nothing more.
    ReadNestedMember(reader, "replaced_price", m_replacedItemPrices);
    return kqwebtools::kResultOk;
}

int32_t OfflineBillingMethod::write(kqwebtools::JsonWriter& writer) const {
    if (m_name.IsSet())
        WriteMember(writer, "name", m_name);
    if (m_type.IsSet())
        WriteMember(writer, "type", m_type);
    // Both price lists are passed on without a set test, unlike the name and type above.
    WriteNestedMember(writer, "price", m_itemPrices);
    WriteNestedMember(writer, "replaced_price", m_replacedItemPrices);
    return kqwebtools::kResultOk;
}

int32_t OfflineBillingMethod::Clear() {
    m_name.Reset();
    m_type.Reset();
    m_itemPrices.Clear();
    m_replacedItemPrices.Clear();
    return kqwebtools::kResultOk;
}

int32_t OfflineBillingMethod::ToJson(std::string& out) const {
    out = RecordJson(*this);
    return kqwebtools::kResultOk;
}

// --- StoreOfflineItem ---

int32_t StoreOfflineItem::read(const kqwebtools::JsonReader& reader) {
// Returns from read on a reader error. The statement text is what the log shows, so keep it in
// step with the member being read.
#define IAP_ITEM_FAIL(result, statement)                       \
    if (result != kqwebtools::kResultOk) {                     \
        ReportFailure(kOfflineItemFailure, result, statement); \
        ClearFields();                                         \
        return result;                                         \
    }
    // The name comes from the "item" key. It is what FindByName compares and what GetName returns.
    const int32_t name = ReadMember(reader, "item", m_name);
    IAP_ITEM_FAIL(name, "reader >> kqwebtools::JsonReader::ByName(\"item\", m_name)")
    if (!m_name.IsValid())
        return kOfflineInvalid;
    const int32_t quantity = ReadMember(reader, "quantity", m_quantity);
    IAP_ITEM_FAIL(quantity, "reader >> kqwebtools::JsonReader::ByName(\"quantity\", m_quantity)")
    if (!m_quantity.IsValid())
        return kOfflineInvalid;
    const int32_t regular = ReadMember(reader, "replaced_quantity", m_regular_quantity);
    IAP_ITEM_FAIL(regular,
                  "reader >> kqwebtools::JsonReader::ByName(\"replaced_quantity\", "
                  "m_regular_quantity)")
    if (!m_regular_quantity.IsValid())
        return kOfflineInvalid;

    const kqwebtools::JsonReader categories = reader["category"];
    m_categoryCount = categories.size();
    for (uint32_t i = 0; i < m_categoryCount; ++i) {
        std::string text;
        // One category that cannot be read as text fails the whole item, and ClearFields then
        // drops the categories collected before it.
        const int32_t result = categories >> kqwebtools::JsonReader::ByIndex<std::string>{i, text};
        IAP_ITEM_FAIL(result, "sub_reader >> kqwebtools::JsonReader::ByIndex(it.index(), str)")
        m_categories.push_back(text);
    }

    // The game's coin prices are its own addition: a bad one is left unset.
    ReadMember(reader, "regular_price", m_regularPrice);
    ReadMember(reader, "sale_price", m_salePrice);

    // An item that cannot be bought by any method is refused: an empty list returns
    // kOfflineInvalid below.
    const int32_t methods = ReadNestedMember(reader, "billing_methods", m_billingMethodArray);
    IAP_ITEM_FAIL(methods,
                  "reader >> kqwebtools::JsonReader::ByName(\"billing_methods\", "
                  "m_billingMethodArray)")
#undef IAP_ITEM_FAIL
    if (m_billingMethodArray.Size() == 0)
        return kOfflineInvalid;
    return kqwebtools::kResultOk;
}

void StoreOfflineItem::ClearFields() {
    m_name.Reset();
    m_quantity.Reset();
    m_regular_quantity.Reset();
    m_categoryCount = 0;
    m_categories.clear();
    m_regularPrice.Reset();
    m_salePrice.Reset();
}

// Null for an invalid name, where GetNameText gives an empty string. The pointer is good only
// while the item lives and its name is unchanged; GetNameText returns a copy.
const char* StoreOfflineItem::GetName() const {
    return m_name.IsValid() ? m_name.Get().c_str() : nullptr;
}

std::string StoreOfflineItem::GetNameText() const {
    return m_name.IsValid() ? m_name.Get() : std::string();
}

double StoreOfflineItem::GetQuantity() const {
    return m_quantity.IsValid() ? m_quantity.Get() : 0.0;
}

// 0.0 means that there is no replaced quantity to show.
double StoreOfflineItem::GetReplacedQuantity() const {
    return m_regular_quantity.IsSet() && m_regular_quantity.IsValid() ? m_regular_quantity.Get()
                                                                      : 0.0;
}

bool StoreOfflineItem::HasQuantityPromotion() const {
    // 120 in place of 100 is a promotion, 100 in place of 100 is not. Asking for at least 1 also
    // keeps GetBonusPercent from dividing by zero.
    return m_regular_quantity.IsSet() && m_regular_quantity.Get() >= 1 &&
           m_quantity.Get() > m_regular_quantity.Get();
}

double StoreOfflineItem::GetBonusPercent() const {
    if (!HasQuantityPromotion())
        return 0.0;
    const double regular = m_regular_quantity.Get();
    // For 120 in place of 100 this is 100 * 20 / 100 = 20. The cast makes the subtraction run in
    // double.
    return 100.0 * (static_cast<double>(m_quantity.Get()) - regular) / regular;
}

bool StoreOfflineItem::HasDiscount(const OfflineBillingMethod& method) {
    const ItemPriceArray& current = method.m_itemPrices;
    const ItemPriceArray& regular = method.m_replacedItemPrices;
    // With several prices on either side nothing says which belong together, so no discount is
    // reported. Exactly one entry in each list also makes both At(0) calls below valid.
    if (current.Size() != 1 || regular.Size() != 1)
        return false;
    const std::string& a = current.At(0)->m_currency.Get();
    const std::string& b = regular.At(0)->m_currency.Get();
    // USD 3.00 against USD 4.00 is a discount; USD 3.00 against EUR 4.00 is not, since amounts in
    // different currencies cannot be compared.
    return a == b && current.GetPrice(0) < regular.GetPrice(0);
}

double StoreOfflineItem::GetDiscountPercent(const OfflineBillingMethod& method) {
    if (!HasDiscount(method))
        return 0.0;
    const double current = method.m_itemPrices.GetPrice(0);
    const double regular = method.m_replacedItemPrices.GetPrice(0);
    // HasDiscount has ensured that the regular price is above the current one, which is never
    // below 0, so the divisor is positive. 3.00 in place of 4.00 gives 25.
    const double percent = 100.0 * (regular - current) / regular;
    // The difference of two huge prices times 100 overflows; divided first
    // it stays a percentage.
    return std::isfinite(percent) ? percent : (regular - current) / regular * 100.0;
}

double StoreOfflineItem::GetRegularPrice() const {
    return m_regularPrice.IsSet() && m_regularPrice.IsValid() && m_regularPrice.Get() > 0.0
               ? m_regularPrice.Get()
               : 0.0;
}

double StoreOfflineItem::GetSalePrice() const {
    return m_salePrice.IsSet() && m_salePrice.IsValid() ? m_salePrice.Get() : 0.0;
}

bool StoreOfflineItem::IsOnSale() const {
    // Both getters give 0.0 for an unset price, so a missing sale price fails the first test and a
    // missing regular price the second.
    return GetSalePrice() > 0.0 && GetSalePrice() < GetRegularPrice();
}

int32_t StoreOfflineItem::GetSalePercent() const {
    if (!IsOnSale())
        return 0;
    const double regular = GetRegularPrice();
    // The cast below drops the fraction: 2 in place of 3 gives 33.3 and returns 33. A sale of 999
    // in place of 1000 returns 0 although IsOnSale is true, so test the sale with IsOnSale and not
    // with this number.
    const double percent = (regular - GetSalePrice()) * 100.0 / regular;
    // Below 100 whatever the prices, so the cast cannot overflow.
    return static_cast<int32_t>(
        std::isfinite(percent) ? percent : (regular - GetSalePrice()) / regular * 100.0);
}

void StoreOfflineItem::Print() const {
    kqwebtools::Log(4, "%s", "======");
    kqwebtools::Log(4, "item : %s", m_name.Get().c_str());
    if (m_quantity.IsSet() && m_quantity.Get() >= 1)
        kqwebtools::Log(4, "m_quantity : %s", std::to_string(m_quantity.Get()).c_str());
    if (!(m_regular_quantity.IsSet() && m_regular_quantity.Get() < 1))
        kqwebtools::Log(4, "replaced_quantity : %s",
                        std::to_string(m_regular_quantity.Get()).c_str());
    for (const std::string& category : m_categories)
        kqwebtools::Log(4, "category : %s", category.c_str());
    for (const OfflineBillingMethod& method : m_billingMethodArray.m_items) {
        kqwebtools::Log(4, "%s", "======");
        if (method.m_type.IsValid())
            kqwebtools::Log(4, "type : %s", method.m_type.Get().c_str());
        if (method.m_name.IsValid())
            kqwebtools::Log(4, "name : %s", method.m_name.Get().c_str());
        // Current prices are logged first and replaced ones after them in the same form, with
        // nothing in the text to mark where the second list starts.
        for (const ItemPriceArray* list : {&method.m_itemPrices, &method.m_replacedItemPrices}) {
            for (const ItemPrice& price : list->m_items) {
                kqwebtools::Log(4, "%s", "======");
                if (price.m_currency.IsValid())
                    kqwebtools::Log(4, "currency : %s", price.m_currency.Get().c_str());
                if (price.m_price.IsValid() && price.m_price.Get() >= 1.0)
                    kqwebtools::Log(4, "price : %s", PriceText(price.m_price.Get()).c_str());
            }
        }
    }
}

// --- StoreOfflineItemArray ---

int32_t StoreOfflineItemArray::read(const kqwebtools::JsonReader& reader) {
    const Json::Value& root = reader.GetValue();
    // find returns a pointer to the member without copying or creating it, and null when it is
    // absent. It may not be called on arrays or scalars, hence the isObject test.
    const Json::Value* prices =
        root.isObject() ? root.find(kPrices, kPrices + sizeof kPrices - 1) : nullptr;
    // Leaves before the clear, so a document without prices keeps the list loaded earlier.
    if (prices == nullptr || prices->isNull())
        return kOfflinePricesMissing;
    m_items.clear();
    const kqwebtools::JsonReader list(*prices);
    for (auto it = list.begin(); it != list.end(); ++it) {
        const kqwebtools::JsonReader element = *it;
        StoreOfflineItem item;
        // An invalid element counts as a failure and is not skipped. If the fifth of ten elements
        // is bad, the four already stored are removed too and the caller gets the code, so a list
        // is either whole or empty.
        const int32_t code = element.IsValid() ? item.read(element) : kqwebtools::kResultWrongState;
        if (code != kqwebtools::kResultOk) {
            // Also logs the kOfflineInvalid that an item returns without a message of its own.
            ReportFailure(kOfflineItemFailure, code, "(*it) >> item");
            Clear();
            return code;
        }
        m_items.push_back(item);
    }
    return kqwebtools::kResultOk;
}

int32_t StoreOfflineItemArray::FromJson(const std::string& text) {
    // The limit is tested before any parsing, and a text of exactly that size is still accepted.
    // Neither this refusal nor a parse error touches the current list, since only read clears it.
    if (text.size() > kOfflineMaxTextBytes)
        return kqwebtools::kResultInvalidArgument;
    kqwebtools::JsonReader reader;
    if (const int32_t result = reader.Parse(text); result != kqwebtools::kResultOk)
        return result;
    return read(reader);
}

const StoreOfflineItem* StoreOfflineItemArray::FindByName(const char* name) const {
    // Building a std::string from null is undefined, so null is answered here. The explicit
    // conversion selects the other overload; passing the pointer on would call this one again
    // without end.
    return name != nullptr ? FindByName(std::string(name)) : nullptr;
}

const StoreOfflineItem* StoreOfflineItemArray::FindByName(std::string name) const {
    for (const StoreOfflineItem& item : m_items) {
        if (item.m_name.IsSet() && item.m_name.Get() == name)
            return &item;
    }
    return nullptr;
}

bool StoreOfflineItemArray::HasPromotion() const {
    // The quantity test runs over all items before any price is compared. The order affects only
    // the work done, not the answer.
    for (const StoreOfflineItem& item : m_items) {
        if (item.HasQuantityPromotion())
            return true;
    }
    for (const StoreOfflineItem& item : m_items) {
        for (const OfflineBillingMethod& method : item.m_billingMethodArray.m_items) {
            if (StoreOfflineItem::HasDiscount(method))
                return true;
        }
    }
    return false;
}

void StoreOfflineItemArray::Print() const {
    for (const StoreOfflineItem& item : m_items)
        item.Print();
}

// --- OfflinePromotion ---

int32_t OfflinePromotion::read(const kqwebtools::JsonReader& reader) {
    const Json::Value& root = reader.GetValue();
    const Json::Value* promotion =
        root.isObject() ? root.find(kPromotion, kPromotion + sizeof kPromotion - 1) : nullptr;
    if (promotion == nullptr || promotion->isNull()) {
        // Both members are reset so that a promotion read earlier does not outlive a document that
        // has none.
        m_endDate.Reset();
        m_description.Reset();
        return kOfflineNoPromotion;
    }
    const kqwebtools::JsonReader member(*promotion);
    // Neither result is checked: a promotion with an unreadable date or description still returns
    // kResultOk, so callers have to look at the members themselves.
    ReadMember(member, "end_date", m_endDate);
    ReadMember(member, "description", m_description);
    return kqwebtools::kResultOk;
}

int32_t OfflinePromotion::FromJson(const std::string& text) {
    kqwebtools::JsonReader reader;
    // An oversized text is not parsed and a parse error is not returned. read runs in each case,
    // so its code is the one the caller sees.
    if (text.size() <= kOfflineMaxTextBytes)
        reader.Parse(text);
    return read(reader);
}

}  // namespace iap
