/*
 * Turns a catalogue document into an ordered vector of store items and serves lookups, sorting and
 * writing from it. ReadGameObject checks the text, takes out a "game_object" array and passes the
 * rest to read, which keeps the entries that parse and that IsItemAccepted lets through. The
 * lookups return pointers into the vector, so a later read, Add, Sort, RemoveAt or Clear can leave
 * such a pointer dangling or on another entry.
 */
#include "object/crm/iap_storeitem_crm_array.h"

#include <algorithm>
#include <cstring>

#include <rapidjson/document.h>
#include <rapidjson/error/error.h>

#include "utils/Utils.h"

namespace iap {

namespace {

// An item without an id sorts as the empty text rather than being read
// through a null pointer.
const char* IdOrEmpty(const StoreItemCRM& item) {
    const char* id = item.GetItem();
    return id != nullptr ? id : "";
}

}  // namespace

// With equal ids, 100 plus a bonus of 20 sorts after 110 without a bonus (120 against 110). Equal
// totals give false both ways, as std::sort requires.
bool StoreItemCRMDefaultComparator::operator()(const StoreItemCRM& a, const StoreItemCRM& b) const {
    // strcmp compares as unsigned bytes, a text that ends first the smaller.
    const int order = std::strcmp(IdOrEmpty(a), IdOrEmpty(b));
    if (order != 0)
        return order < 0;
    // Two quantities near the 32-bit limit may overflow their sum; in 64
    // bits the order stays the one of the true totals.
    const int64_t left = int64_t{a.GetQuantity()} + a.GetBonusQuantity();
    const int64_t right = int64_t{b.GetQuantity()} + b.GetBonusQuantity();
    return left < right;
}

int32_t StoreItemCRMArray::read(const kqwebtools::JsonReader& reader) {
    const kqwebtools::JsonReader items = reader["items"];
    // Returning before the clear keeps the previous list when "items" is not there. Past this
    // point the old entries are gone.
    if (!items.IsValid())
        return kCatalogueNoItems;
    m_items.clear();
    const Json::Value& value = items.GetValue();
    // A scalar or null "items" counts as an empty catalogue, not as an error. An object is
    // accepted too, and its member values are read like array elements.
    if (!value.isArray() && !value.isObject())
        return kqwebtools::kResultOk;
    m_items.reserve(value.size());
    for (const Json::Value& element : value) {
        if (element.isNull())
            continue;
        // A fresh item for each element keeps a half-read entry from leaking into the next one. An
        // entry that fails is dropped and the loop goes on: three elements with a bad second give
        // two items and still kResultOk.
        StoreItemCRM item;
        if (item.read(kqwebtools::JsonReader(element)) == kqwebtools::kResultOk &&
            IsItemAccepted(item))
            m_items.push_back(item);
    }
    return kqwebtools::kResultOk;
}

int32_t StoreItemCRMArray::ReadGameObject(const std::string& text) {
    // A document nested past the JSON reader's own depth limit is refused
    // before either parser sees it; the iterative parse keeps the stack flat.
    if (kqwebtools::JsonNestingDepth(text.data(), text.size(), kqwebtools::kMaxJsonDepth) >
        kqwebtools::kMaxJsonDepth)
        return kCatalogueNotJson;
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject())
        return kCatalogueNotJson;
    kqwebtools::JsonReader reader;
    int32_t parsed = 0;
    // HasMember has to come before the index, since RapidJSON asserts on an absent member. A
    // "game_object" that is not an array stays in, and the text is then parsed as it came.
    if (document.HasMember("game_object") && document["game_object"].IsArray()) {
        document.RemoveMember("game_object");
        parsed = reader.Parse(JsonToString(document));
    } else {
        parsed = reader.Parse(text);
    }
    if (parsed != kqwebtools::kResultOk)
        return parsed;
    return read(reader);
}

int32_t StoreItemCRMArray::write(kqwebtools::JsonWriter& writer) const {
    uint32_t index = 0;
    for (const StoreItemCRM& item : m_items) {
        // Each item is written apart and copied into its slot once complete, so a failing item
        // adds no partial entry. The items before it stay in the writer.
        kqwebtools::JsonWriter fresh;
        if (const int32_t result = item.write(fresh); result != kqwebtools::kResultOk)
            return result;
        kqwebtools::JsonWriter slot = writer[index++];
        *slot.GetCurrent() = *fresh.GetCurrent();
    }
    return kqwebtools::kResultOk;
}

uint32_t StoreItemCRMArray::Size() const {
    return static_cast<uint32_t>(m_items.size());
}

bool StoreItemCRMArray::HasAnyPromotion() const {
    for (uint32_t i = 0; i < Size(); ++i) {
        // Size and At are virtual, so a subclass that overrides them also decides which items are
        // tested here.
        const StoreItemCRM* item = At(i);
        if (item != nullptr && (item->HasDiscount() || item->HasQuantityPromotion()))
            return true;
    }
    return false;
}

const StoreItemCRM* StoreItemCRMArray::At(uint64_t index) const {
    return index < m_items.size() ? &m_items[index] : nullptr;
}

const StoreItemCRM* StoreItemCRMArray::FindByEntryId(const char* entryId) const {
    if (entryId == nullptr)
        return nullptr;
    for (const StoreItemCRM& item : m_items) {
        const char* id = item.GetEntryId();
        if (id != nullptr && std::strcmp(id, entryId) == 0)
            return &item;
    }
    return nullptr;
}

void StoreItemCRMArray::Clear() {
    m_items.clear();
}

const StoreItemCRM* StoreItemCRMArray::GetAt(uint64_t index) const {
    return At(index);
}

const StoreItemCRM* StoreItemCRMArray::GetByEntryId(const char* entryId) const {
    return FindByEntryId(entryId);
}

void StoreItemCRMArray::Sort(const StoreItemCRMComparator& comparator) {
    // The comparator type is abstract and std::sort takes its predicate by value, hence the lambda
    // that holds a reference. Items that compare equal end up in no guaranteed order.
    std::sort(
        m_items.begin(), m_items.end(),
        [&comparator](const StoreItemCRM& a, const StoreItemCRM& b) { return comparator(a, b); });
}

void StoreItemCRMArray::SortDefault() {
    const StoreItemCRMDefaultComparator comparator;
    Sort(comparator);
}

void StoreItemCRMArray::Add(const StoreItemCRM& item) {
    m_items.push_back(item);
}

void StoreItemCRMArray::RemoveAt(uint32_t index) {
    if (index < m_items.size())
        m_items.erase(m_items.begin() + index);
}

void StoreItemCRMArray::Print() const {
    for (const StoreItemCRM& item : m_items)
        item.Print();
}

// The base accepts every item. Only read asks this test; Add stores its item without it.
bool StoreItemCRMArray::IsItemAccepted(const StoreItemCRM&) const {
    return true;
}

}  // namespace iap
