/*
 * Turns catalogue JSON into a checked item list and keeps it, with the promotion texts, in one
 * process-wide store. Initialize makes the list and ParseItems refills it; both go through
 * ParseBuffer, where the array reads each item and the item reads its billing methods and their
 * prices. Unreadable prices and billing methods are dropped one by one, while a bad item fails the
 * whole read. Initialize has to come first, even if it fails, because ParseItems refuses to work
 * without the list. The delivery functions at the end keep state of their own and reach a store
 * only through the registered callbacks.
 */
#include "offline_store.h"

#include <cmath>

#include "online_json.h"
#include "vertix/logger.h"

namespace {

// A required text member: present, a string and not empty.
bool readText(const Json::Value& object, const char* key, std::string& out) {
    const Json::Value& value = JsonMember(object, key);
    if (!value.isString()) {
        return false;
    }
    out = value.asString();
    return !out.empty();
}

// A finite JSON number into `out`; false for anything else.
bool readNumber(const Json::Value& value, double& out) {
    // Booleans are turned away by name, so `true` cannot pass as the amount 1.
    if (!value.isNumeric() || value.isBool()) {
        return false;
    }
    // `out` is written even when the result is false, so callers read into a local and copy it
    // only on success.
    out = value.asDouble();
    return std::isfinite(out);
}

// A price list: elements that do not read are skipped. Null or missing
// gives an empty list; a value of another kind is an error.
int32_t readPrices(const Json::Value& list, std::vector<OfflineItemPrice>& out) {
    out.clear();
    if (list.isNull()) {
        return offline_store::kNullMember;
    }
    if (!list.isArray()) {
        vertix::logf(vertix::ELL_WARNING, "ItemPrice expected a json array");
        return offline_store::kParseError;
    }
    // The cap counts accepted prices, not elements: skipped entries do not use up any of the 64
    // places.
    for (Json::ArrayIndex i = 0; i < list.size() && out.size() < offline_store::kMaxListEntries;
         ++i) {
        const Json::Value& entry = list[i];
        OfflineItemPrice price;
        double amount = 0.0;
        // A price of 0 is kept; only negative amounts are skipped.
        if (!entry.isObject() || !readText(entry, "currency", price.currency) ||
            !readNumber(JsonMember(entry, "price"), amount) || amount < 0.0) {
            continue;
        }
        price.amount = amount;
        out.push_back(std::move(price));
    }
    return offline_store::kOk;
}

// The caller drops the method on any code but kOk, so a half-filled `method` never reaches an
// item.
int32_t readBillingMethod(const Json::Value& value, OfflineBillingMethod& method) {
    if (!value.isObject() || !readText(value, "type", method.type) ||
        !readText(value, "name", method.name)) {
        return offline_store::kInvalidMember;
    }
    const Json::Value& prices = JsonMember(value, "price");
    const int32_t code = readPrices(prices, method.prices);
    if (code != offline_store::kOk) {
        return code;
    }
    // The list was an array, but none of its entries could be used: a method without a price is
    // refused.
    if (method.prices.empty()) {
        return offline_store::kInvalidMember;
    }
    // The former prices are a bonus: a broken list only hides the discount.
    if (readPrices(JsonMember(value, "replaced_price"), method.replacedPrices) !=
        offline_store::kOk) {
        method.replacedPrices.clear();
    }
    return offline_store::kOk;
}

// Delivery state of the online layer's stand-in.
StoreBufferCallback gInitialCallback = nullptr;
StoreBufferCallback gItemsCallback = nullptr;
bool gStoreDataReady = false;

}  // namespace

bool OfflineBillingMethod::HasDiscount() const {
    return prices.size() == 1 && replacedPrices.size() == 1 &&
           prices[0].currency == replacedPrices[0].currency &&
           prices[0].amount < replacedPrices[0].amount;
}

// HasDiscount guarantees one price on each side and a former price above the current one. As
// amounts read from a catalogue are not negative, the divisor is above 0. Former 4.0 and current
// 3.0 give 1.0 * 100 / 4.0 = 25.0.
double OfflineBillingMethod::GetDiscountPercent() const {
    if (!HasDiscount()) {
        return 0.0;
    }
    const double former = replacedPrices[0].amount;
    return (former - prices[0].amount) * 100.0 / former;
}

int32_t StoreOfflineItem::GetSalePercent() const {
    if (!IsOnSale()) {
        return 0;
    }
    // Being on sale means the regular price is above 0, so the division is defined. Regular 3.0
    // and sale 2.0 give 33.33, truncated to 33.
    const double regular = GetRegularPrice();
    return static_cast<int32_t>((regular - salePrice) * 100.0 / regular);
}

bool StoreOfflineItem::HasBillingDiscount() const {
    return !billingMethods.empty() && billingMethods[0].HasDiscount();
}

double StoreOfflineItem::GetBillingDiscountPercent() const {
    return billingMethods.empty() ? 0.0 : billingMethods[0].GetDiscountPercent();
}

// Starts from a blank item, so nothing of an earlier read survives. A failure leaves the members
// read up to that point; StoreOfflineItemArray::Read throws such an item away.
int32_t StoreOfflineItem::Read(const Json::Value& value) {
    *this = StoreOfflineItem();
    if (value.isNull()) {
        return offline_store::kNullMember;
    }
    if (!value.isObject() || !readText(value, "item", name)) {
        return offline_store::kInvalidMember;
    }
    const Json::Value& count = JsonMember(value, "quantity");
    if (!count.isInt() || count.asInt() < 1) {
        return offline_store::kInvalidMember;
    }
    quantity = count.asInt();
    const Json::Value& replaced = JsonMember(value, "replaced_quantity");
    // A missing or null former quantity stays 0, but one that is present and wrong fails the item.
    if (!replaced.isNull()) {
        if (!replaced.isInt() || replaced.asInt() < 1) {
            return offline_store::kInvalidMember;
        }
        replacedQuantity = replaced.asInt();
    }
    const Json::Value& category = JsonMember(value, "category");
    if (category.isArray()) {
        // This cap counts elements looked at, unlike the price and method lists: texts past the
        // first 64 elements are ignored even if earlier ones were skipped.
        for (Json::ArrayIndex i = 0; i < category.size() && i < offline_store::kMaxListEntries;
             ++i) {
            if (category[i].isString()) {
                categories.push_back(category[i].asString());
            }
        }
    }
    // Both prices are optional. One that does not read stays 0.0, which IsOnSale takes as no sale.
    double price = 0.0;
    if (readNumber(JsonMember(value, "regular_price"), price)) {
        regularPrice = price;
    }
    if (readNumber(JsonMember(value, "sale_price"), price)) {
        salePrice = price;
    }
    const Json::Value& methods = JsonMember(value, "billing_methods");
    // Asked separately so that a missing key (kParseError) and an explicit null (kNullMember)
    // answer different codes.
    if (!value.isMember("billing_methods")) {
        return offline_store::kParseError;
    }
    if (methods.isNull()) {
        return offline_store::kNullMember;
    }
    if (!methods.isArray()) {
        vertix::logf(vertix::ELL_WARNING, "BillingMethods expected a json array");
        return offline_store::kParseError;
    }
    for (Json::ArrayIndex i = 0;
         i < methods.size() && billingMethods.size() < offline_store::kMaxListEntries; ++i) {
        OfflineBillingMethod method;
        if (readBillingMethod(methods[i], method) == offline_store::kOk) {
            billingMethods.push_back(std::move(method));
        }
    }
    // Unreadable methods were skipped above, but an item with none left cannot be bought and
    // fails.
    return billingMethods.empty() ? offline_store::kInvalidMember : offline_store::kOk;
}

// With duplicate names the first item wins. The pointer refers into the list, so it must not be
// kept across a Read, a Clear or a reset of the store.
const StoreOfflineItem* StoreOfflineItemArray::FindByName(const std::string& name) const {
    for (const StoreOfflineItem& item : items) {
        if (item.GetName() == name) {
            return &item;
        }
    }
    return nullptr;
}

int32_t StoreOfflineItemArray::Read(const Json::Value& catalogue) {
    const Json::Value& prices = JsonMember(catalogue, "prices");
    if (prices.isNull()) {
        return offline_store::kPricesMissing;
    }
    // Cleared only after the check for "prices": a catalogue without that member leaves the old
    // list in place, every later failure leaves it empty.
    items.clear();
    if (!prices.isArray()) {
        return offline_store::kParseError;
    }
    // Tested before the reserve, so an oversized list allocates no items.
    if (prices.size() > offline_store::kMaxItems) {
        vertix::logf(vertix::ELL_WARNING, "StoreOfflineItem list of %u items is refused",
                     static_cast<unsigned>(prices.size()));
        return offline_store::kInvalidMember;
    }
    items.reserve(prices.size());
    for (Json::ArrayIndex i = 0; i < prices.size(); ++i) {
        StoreOfflineItem item;
        const int32_t code = item.Read(prices[i]);
        if (code != offline_store::kOk) {
            vertix::logf(vertix::ELL_WARNING, "StoreOfflineItem parse failed [0x%8x] on item %u",
                         static_cast<unsigned>(code), static_cast<unsigned>(i));
            items.clear();
            return code;
        }
        items.push_back(std::move(item));
    }
    // Set by the first success and not taken back by a later failure, so a ready list can still be
    // empty. An empty "prices" array is a success too.
    ready = true;
    return offline_store::kOk;
}

OfflineStore& OfflineStore::GetInstance() {
    // No destructor runs at exit, so the reference stays usable even while other static objects
    // are being destroyed.
    static OfflineStore* instance = new OfflineStore();
    return *instance;
}

// Assigns a fresh store over the same object: references from GetInstance stay valid, pointers to
// single items do not.
void OfflineStore::Reset() {
    *this = OfflineStore();
}

namespace {

bool parseCatalogueText(const std::string& buffer, Json::Value& catalogue) {
    return buffer.size() <= offline_store::kMaxBufferBytes &&
           ParseOnlineJson(buffer, catalogue, false);
}

}  // namespace

// The promotion is replaced only once the items were accepted, so a newer catalogue that fails
// keeps the previous promotion texts.
int32_t OfflineStore::ParseBuffer(const Json::Value& catalogue) {
    const int32_t code = items.Read(catalogue);
    if (code != offline_store::kOk) {
        vertix::logf(vertix::ELL_WARNING, "Offline Store failed to parse the items buffer.");
        return code;
    }
    itemsLoaded = true;
    const Json::Value& promotion = JsonMember(catalogue, "promotion");
    promotionEndDate = JsonMemberString(promotion, "end_date");
    promotionDescription = JsonMemberString(promotion, "description");
    return offline_store::kOk;
}

int32_t OfflineStore::Initialize(const std::string& buffer) {
    if (initialized) {
        vertix::logf(vertix::ELL_WARNING, "Offline Store is already initialized.");
        return offline_store::kAlreadyInitialized;
    }
    items = StoreOfflineItemArray();
    // Set before parsing: a failed Initialize still leaves a list that ParseItems can fill, and
    // since `initialized` stays false, Initialize may also be called again.
    itemsMade = true;
    promotionEndDate.clear();
    promotionDescription.clear();
    Json::Value catalogue;
    const int32_t code =
        parseCatalogueText(buffer, catalogue) ? ParseBuffer(catalogue) : offline_store::kParseError;
    if (code != offline_store::kOk) {
        vertix::logf(vertix::ELL_WARNING, "Offline Store failed to parse the initial buffer.");
        return code;
    }
    initialized = true;
    return offline_store::kOk;
}

int32_t OfflineStore::ParseItems(const std::string& buffer) {
    // Without the list Initialize makes there is nothing to refill.
    if (!itemsMade) {
        vertix::logf(vertix::ELL_WARNING, "Offline Store failed to parse the buffer.");
        return offline_store::kBufferFailed;
    }
    Json::Value catalogue;
    if (!parseCatalogueText(buffer, catalogue)) {
        return offline_store::kParseError;
    }
    // Whatever code the item list gave is reported as kBufferFailed; kParseError from here means
    // that the text itself was too large or not readable JSON.
    if (ParseBuffer(catalogue) != offline_store::kOk) {
        vertix::logf(vertix::ELL_WARNING, "Offline Store failed to parse the buffer.");
        return offline_store::kBufferFailed;
    }
    return offline_store::kOk;
}

// Replaces both callbacks at once; null leaves that delivery answering -1.
void RegisterStoreCallbacks(StoreBufferCallback initial, StoreBufferCallback items) {
    gInitialCallback = initial;
    gItemsCallback = items;
}

int32_t DeliverInitialStoreBuffer(const std::string& buffer) {
    if (gInitialCallback == nullptr) {
        return -1;
    }
    const int32_t code = gInitialCallback(buffer);
    // Readiness sticks: a refused later buffer does not take it back, only ResetStoreDelivery
    // does. An items buffer never sets it.
    gStoreDataReady = gStoreDataReady || code == offline_store::kOk;
    return code;
}

int32_t DeliverStoreItemsBuffer(const std::string& buffer) {
    return gItemsCallback != nullptr ? gItemsCallback(buffer) : -1;
}

bool IsStoreDataReady() {
    return gStoreDataReady;
}

// Resets the delivery state alone; the contents of OfflineStore are cleared by its own Reset.
void ResetStoreDelivery() {
    gInitialCallback = nullptr;
    gItemsCallback = nullptr;
    gStoreDataReady = false;
}
