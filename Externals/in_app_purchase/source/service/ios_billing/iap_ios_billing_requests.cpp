/*
 * Runs the App Store requests that start a payment, a restore or a product query, each driven by
 * repeated Update calls. A restore and the two confirmations start their StoreKit work in the
 * first Update and poll the observer or the delegate in later ones until it reports an end. A
 * purchase does its part in a single Update. A confirmation reads its input twice, in Prepare to
 * collect the identifiers to query and in BuildAnswer to match the entries with the products
 * found, so m_inputData must stay unchanged in between.
 */
#include "service/ios_billing/iap_ios_billing_requests.h"

#include <string>
#include <string_view>
#include <vector>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"
#include "kqwebtools/json.h"
#include "object/ios/iap_billing_method_ios.h"
#include "object/ios/iap_store_item_ios.h"
#include "object/transaction/iap_transaction_info.h"
#include "service/ios_billing/iap_ios_store_delegate.h"
#include "service/ios_billing/iap_ios_transaction_observer.h"
#include "utils/Utils.h"

namespace iap::ios_billing {

// State 0 is not started, 1 waits for the observer, 2 succeeded, -1 failed and 3 was cancelled.
// The first call only starts the restore and its end is looked for from the next call on, so a
// successful restore takes at least two updates. Once ended or cancelled, further calls do
// nothing.
void RestorePurchaseRequest::Update() {
    if (m_state == 0) {
        if (m_transactionObserver != nullptr && m_transactionObserver->isInitialized()) {
            const int32_t code = m_transactionObserver->restoreTransactions();
            // Set even when the restore does not start, as the wait is
            // measured from the player's request.
            s_transactionWaitStart = GetTimeMs();
            if (code == 0) {
                m_state = 1;
            } else {
                m_state = -1;
                m_result = Result(code);
            }
        } else {
            m_state = -1;
            m_result = Result(-10006, "[restore_purchase] No transaction observer available");
        }
        return;
    }
    if (m_state != 1)
        return;
    // State 1 is entered only after the observer was found present, which is why the pointer is
    // not tested again. A restore state other than 3 or 2 keeps the request waiting.
    const int32_t restoreState = m_transactionObserver->getRestoreState();
    if (restoreState == 3) {
        m_state = 2;
        m_result = Result(0);
    } else if (restoreState == 2) {
        // The store gets -10000 whatever code the observer holds; the detail travels in the text.
        int32_t code = 0;
        std::string text;
        m_transactionObserver->getRestoreErrorCode(&code, &text);
        m_result = Result(-10000, "[restore_purchase] " + text);
        m_state = -1;
    }
}

namespace {

// The type must match in full, while the name only has to begin with "ios", as rfind from position
// 0 tests nothing but the start. Type "ios" with name "ios_v2", the pair confirm_product writes,
// qualifies; a name such as "my_ios" does not.
bool Qualifies(const IOSBillingMethod& method) {
    const char* type = method.GetType();
    const char* name = method.GetName();
    if (type == nullptr || name == nullptr)
        return false;
    const std::string_view kind(type);
    return (kind == "ios" || kind == "ios_partner") && std::string_view(name).rfind("ios", 0) == 0;
}

}  // namespace

// Offers the item's billing methods to the delegate in their order until one is accepted. Methods
// that do not read or do not qualify are passed over, and a refusal does not stop the search. With
// a first method refused and a second accepted, the request ends with code 0 and no output.
void BuyProductRequest::Update() {
    if (m_isDone)
        return;
    m_isDone = true;
    kqwebtools::JsonReader input;
    if (!m_inputData.empty())
        input.Parse(m_inputData);
    const Json::Value& root = input.GetValue();
    if (!root.isObject() || !root["item"].isObject() || !root["item"].isMember("billing_methods")) {
        m_result = Result(-10002, "[buy_product] Could not get billing info from data");
        Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, __LINE__,
                     "[IOSBilling] [buy_product] Could not get billing info from data");
        return;
    }
    const kqwebtools::JsonReader methods(root["item"]["billing_methods"]);
    int32_t code = 0;
    bool started = false;
    std::string refusal;
    // A "billing_methods" that is no array counts as zero methods and so ends in the -10002 for no
    // compatible method.
    const uint32_t count = methods.GetValue().isArray() ? methods.size() : 0;
    for (uint32_t index = 0; index < count && !started; ++index) {
        IOSBillingMethod method;
        code = method.read(methods[index]);
        if (code != 0 || !Qualifies(method))
            continue;
        // Without a delegate the method counts as refused with -10002 and gets an error record
        // like other refusals.
        code = m_storeDelegate != nullptr
                   ? m_storeDelegate->buyProduct(method.m_content_id.Get().c_str())
                   : -10002;
        if (code == 0) {
            s_transactionWaitStart = GetTimeMs();
            started = true;
            // The player pays for this method: the refusal of an earlier one
            // must not reach the store as a failed purchase.
            m_outputData.clear();
            refusal.clear();
        } else {
            // A record with nothing set but the error, so that the store receives the refusal in
            // the same form as a transaction.
            iap::TransactionInfo record;
            record.m_error = code;
            kqwebtools::JsonWriter writer;
            record.write(writer);
            m_outputData = writer.ToString();
            refusal = "[buy_product] Could not get item id from queue";
        }
    }
    // A code of 0 alone does not mean a payment began: it is also 0 when there was no method to
    // try, or when the last one read well but did not qualify. Only `started` tells these apart.
    if (code == 0 && !started) {
        m_result = Result(-10002, "[buy_product] Could not get comptatible billing info from data");
        Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, __LINE__,
                     "[IOSBilling] [buy_product] Could not get comptatible billing info from data");
        return;
    }
    // A nonzero code without refusal text comes from a last method that did not read, and goes out
    // as the bare code.
    m_result = refusal.empty() ? Result(code) : Result(code, refusal);
}

namespace {

// The line is a parameter because __LINE__ used in here would name this helper instead of the
// place that logs.
void LogMajor(int32_t line, const std::string& message) {
    Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, line, message);
}

void LogProgress(int32_t line, const std::string& message) {
    Console::Log(kLevelInfo, kModeText, "IAP", __FILE__, line, message);
}

// The failure of a prepare step: kept in the result and logged.
int32_t PrepareFailure(Result& result, int32_t line, int32_t code, const char* text) {
    // Only the text is stored here. The returned code reaches the result through
    // ConfirmRequest::Update, which assigns what Prepare returns.
    result.m_errorString.Set(text);
    LogMajor(line, OnlineLibsUtils::Format("[IOSBilling] {}", text));
    return code;
}

// Null when the member is absent, and nothing is added to the object. Json::Value::find accepts
// only an object or null, so callers test isObject() first.
const Json::Value* FindMember(const Json::Value& object, const char* name) {
    return object.find(name, name + std::char_traits<char>::length(name));
}

// Iterating the shared null runs no turns, so callers can loop over the result without a test of
// their own. The result may refer to `value` itself, which must then outlive its use.
const Json::Value& ArrayOrNull(const Json::Value& value) {
    static const Json::Value kNull;
    return value.isArray() ? value : kNull;
}

// The member when it holds an array; an empty value otherwise, also when
// `root` is no object.
const Json::Value& ArrayMember(const Json::Value& root, const char* name) {
    static const Json::Value kNull;
    const Json::Value* member = root.isObject() ? FindMember(root, name) : nullptr;
    return member != nullptr ? ArrayOrNull(*member) : kNull;
}

// The first element of an entry's "billing_methods" read as an App Store
// method; false (the method's read has logged why) when it does not read,
// false silently when the entry has no first method at all.
bool ReadFirstMethod(const Json::Value& entry, IOSBillingMethod& method) {
    if (!entry.isObject())
        return false;
    const Json::Value* methods = FindMember(entry, "billing_methods");
    if (methods == nullptr || !methods->isArray() || methods->empty())
        return false;
    // Further methods of the entry are ignored. Prepare and BuildAnswer both read entries through
    // here, so the products queried are the ones looked up later.
    return method.read(kqwebtools::JsonReader((*methods)[0u])) == kqwebtools::kResultOk;
}

void LogWaitingTime(int32_t line, double seconds) {
    LogProgress(line, OnlineLibsUtils::Format(
                          "[IOSBilling] Waiting time for checking products with apple : {} seconds",
                          seconds));
}

}  // namespace

// The states are those of a restore: 0 not started, 1 waiting, 2 answered, -1 failed, 3 cancelled.
// The first call runs Prepare; later ones poll the delegate, where 2 means that the products are
// there, -1 that the query failed, and other values keep the request waiting.
void ConfirmRequest::Update() {
    if (m_state == 0) {
        const int32_t code = Prepare();
        // Assigns the code alone, so that the text a failing Prepare put in the result is kept.
        m_result.m_errorCode = code;
        m_state = code == 0 ? 1 : -1;
        return;
    }
    if (m_state != 1)
        return;
    // A missing delegate reads as a failed query. Prepare skips the query without one and still
    // returns 0, so this failure shows at the second update, not the first.
    const int32_t delegateState = m_storeDelegate != nullptr ? m_storeDelegate->getState() : -1;
    if (delegateState == 2) {
        const int32_t code = Respond();
        m_result.m_errorCode = code;
        m_state = code == 0 ? 2 : -1;
    } else if (delegateState == -1) {
        m_result = QueryFailure();
        m_state = -1;
    }
}

// Unlike a restore, this also tells the delegate to drop its work. The state becomes 3 from
// whatever it was, so a waiting request never builds its answer.
int32_t ConfirmRequest::Cancel() {
    if (m_storeDelegate != nullptr)
        m_storeDelegate->cancelProductsRequest();
    m_state = 3;
    return 0;
}

// Called only when the delegate is present and in state 2, hence the unchecked pointer. The clock
// is read before the answer is built, which keeps the building out of the wait: 1000 to 3500 ms
// gives 2.5 seconds.
int32_t ConfirmRequest::Respond() {
    m_endTimeMs = GetTimeMs();
    m_waitSeconds = static_cast<double>(m_endTimeMs - m_startTimeMs) / 1000.0;
    LogWaitingTime(__LINE__, m_waitSeconds);
    m_result.m_errorCode = Answer(m_storeDelegate->getMerchantItemInfo());
    return m_result.m_errorCode;
}

int32_t ConfirmProductRequest::Prepare() {
    kqwebtools::JsonReader input;
    // The parser's own code is passed on here, whereas confirm_product_crm reports -10000 for
    // input that does not parse.
    if (const int32_t code = input.Parse(m_inputData); code != kqwebtools::kResultOk)
        return PrepareFailure(m_result, __LINE__, code,
                              "[confirm_product] Could not parse input data");
    const Json::Value& root = input.GetValue();
    const Json::Value* items = root.isObject() ? FindMember(root, "items") : nullptr;
    if (items == nullptr || items->isNull())
        return PrepareFailure(
            m_result, __LINE__, -10000,
            "[confirm_product] Could not get any item to confirm from input data");
    std::vector<std::string> ids;
    // Entries without a string "id" are skipped: of {"id":"a"}, {"id":5} and {} only "a" is
    // queried. An "items" that is no array yields no identifiers and fails below.
    for (const Json::Value& item : ArrayOrNull(*items)) {
        const Json::Value* id = item.isObject() ? FindMember(item, "id") : nullptr;
        if (id == nullptr || !id->isString())
            continue;
        ids.push_back(id->asString());
        // The time of the last identifier collected, as the wait is measured
        // from there.
        m_startTimeMs = GetTimeMs();
    }
    if (ids.empty())
        return PrepareFailure(
            m_result, __LINE__, -10000,
            "[confirm_product] Could not get any item id to confirm from input data");
    if (m_storeDelegate != nullptr)
        m_storeDelegate->requestProductData(ids);
    return 0;
}

// Copies the input's members except "items", then adds one rebuilt entry for each input item found
// in `products`, in input order. Items not found are logged and left out without failing the
// request: for "a" and "b" with only "b" known, the answer holds "b" and the code is 0.
int32_t ConfirmProductRequest::BuildAnswer(const std::string& inputText,
                                           const ItemInfoTable& products, std::string& out) {
    const kqwebtools::JsonReader input(inputText);
    static const char* const kExcluded[] = {"items"};
    kqwebtools::StringPairList members;
    input >> kqwebtools::ExcludeItems<kqwebtools::StringPairList>{std::begin(kExcluded),
                                                                  std::end(kExcluded), members};
    kqwebtools::JsonWriter output;
    output.WriteObjectMap(members);
    kqwebtools::JsonWriter confirmed = output["items"];
    const Json::Value& items = ArrayMember(input.GetValue(), "items");
    LogProgress(__LINE__,
                OnlineLibsUtils::Format("[IOSBilling] [confirm_product] Confirming {} item(s)...",
                                        items.size()));
    for (const Json::Value& element : items) {
        const Json::Value* idValue = element.isObject() ? FindMember(element, "id") : nullptr;
        if (idValue == nullptr || !idValue->isString())
            continue;
        const std::string id = idValue->asString();
        const auto found = products.find(id);
        if (found == products.end()) {
            LogMajor(__LINE__, OnlineLibsUtils::Format(
                                   "[IOSBilling] [confirm_product] Item {} not found", id));
            continue;
        }
        const AppleItemInfo& product = found->second;
        IOSStoreItem item;
        // All members of the input item, "id" and "price_promo" included, are kept as JSON text,
        // so fields unknown to this code are not lost.
        for (auto it = element.begin(); it != element.end(); ++it)
            item.m_extendedFields.emplace_back(it.name(), kqwebtools::JsonText(*it));
        item.m_title = product.m_title;
        item.m_description = product.m_description;
        item.m_locale = product.m_locale;
        item.m_billingMethod.SetBilling("ios", "ios_v2");
        item.m_billingMethod.SetPrice(product.m_currencyCode, product.m_currencySymbol,
                                      product.m_price, product.m_localizedPrice);
        item.m_billingMethod.m_content_id.Set(id);
        const Json::Value* promo = FindMember(element, "price_promo");
        if (promo != nullptr && promo->isObject()) {
            // The former price is looked up by the App Store's currency. With {"EUR": 9.99} and a
            // product at 7.99 EUR, 9.99 becomes the replaced price; at 9.99 EUR or above nothing
            // is set. When the currency is missing the read fails and the item simply has no
            // promotion.
            double before = 0;
            const kqwebtools::JsonReader promoReader(*promo);
            // Only a dearer former price is a promotion.
            if (promoReader[product.m_currencyCode.c_str()].ReadDouble(before) ==
                    kqwebtools::kResultOk &&
                before > product.m_price) {
                // Only the formatted text is used; the currency's code and symbol were already set
                // from the product.
                std::string text, code, symbol;
                StoreDelegate::localizePrice(before, text, code, symbol);
                item.m_billingMethod.SetReplacedPrice(before, text);
            }
        }
        kqwebtools::JsonWriter written;
        item.write(written);
        Json::Value* target = confirmed.GetCurrent();
        // The first item found turns the target into an array; later ones are appended to it.
        if (!target->isArray())
            *target = Json::Value(Json::arrayValue);
        target->append(*written.GetCurrent());
        LogProgress(__LINE__,
                    OnlineLibsUtils::Format("[IOSBilling] [confirm_product] Item {} found", id));
    }
    out = output.ToString();
    return 0;
}

// Queries the product each entry sells and also the one it replaces, if that is set and valid,
// since BuildAnswer takes both prices from the same table. An entry selling "a" in place of "b"
// adds "a" and "b".
int32_t ConfirmProductCRMRequest::Prepare() {
    kqwebtools::JsonReader input;
    if (input.Parse(m_inputData) != kqwebtools::kResultOk)
        return PrepareFailure(m_result, __LINE__, -10000,
                              "[confirm_product_crm] Could not parse input data");
    const Json::Value& root = input.GetValue();
    const Json::Value* prices = root.isObject() ? FindMember(root, "prices") : nullptr;
    if (prices == nullptr || prices->isNull())
        return PrepareFailure(
            m_result, __LINE__, -10000,
            "[confirm_product_crm] Could not get any item to confirm from input data");
    std::vector<std::string> ids;
    for (const Json::Value& entry : ArrayOrNull(*prices)) {
        IOSBillingMethod method;
        if (!ReadFirstMethod(entry, method))
            continue;
        ids.push_back(method.m_content_id.Get());
        if (method.m_replaced_content_id.IsValid() && method.m_replaced_content_id.IsSet())
            ids.push_back(method.m_replaced_content_id.Get());
    }
    if (ids.empty())
        return PrepareFailure(
            m_result, __LINE__, -10000,
            "[confirm_product_crm] Could not get any item id to confirm from input data");
    if (m_storeDelegate != nullptr)
        m_storeDelegate->requestProductData(ids);
    // Must be set before the request starts waiting, as Respond subtracts it from the end time.
    m_startTimeMs = GetTimeMs();
    return 0;
}

// Reads the entries from "prices" but writes the confirmed ones to "items"; the other members are
// passed on. Entries whose first method does not read, or whose product is not in the table, are
// left out, and the code is 0 even when none remain.
int32_t ConfirmProductCRMRequest::BuildAnswer(const std::string& inputText,
                                              const ItemInfoTable& products, std::string& out) {
    const kqwebtools::JsonReader input(inputText);
    static const char* const kExcluded[] = {"prices"};
    kqwebtools::StringPairList members;
    input >> kqwebtools::ExcludeItems<kqwebtools::StringPairList>{std::begin(kExcluded),
                                                                  std::end(kExcluded), members};
    kqwebtools::JsonWriter output;
    output.WriteObjectMap(members);
    // The confirmed entries come after an "items" the input carried.
    kqwebtools::JsonWriter confirmed = output["items"];
    // Left out of the copied fields because a new method with the App Store's price is built for
    // the entry below.
    static const char* const kEntryExcluded[] = {"billing_methods"};
    for (const Json::Value& entry : ArrayMember(input.GetValue(), "prices")) {
        IOSBillingMethod given;
        if (!ReadFirstMethod(entry, given))
            continue;
        const std::string& contentId = given.m_content_id.Get();
        const auto found = products.find(contentId);
        if (found == products.end()) {
            LogMajor(__LINE__, OnlineLibsUtils::Format(
                                   "[IOSBilling] [confirm_product] Item {} not found", contentId));
            continue;
        }
        const AppleItemInfo& product = found->second;
        const kqwebtools::JsonReader entryReader(entry);
        IOSStoreItemCRM item;
        entryReader >>
            kqwebtools::ExcludeItems<kqwebtools::StringPairList>{
                std::begin(kEntryExcluded), std::end(kEntryExcluded), item.m_extendedFields};
        item.m_locale = product.m_locale;
        IOSBillingMethod& method = item.m_billingMethod;
        // The catalogue's own type and name are kept, where confirm_product writes "ios" and
        // "ios_v2". Null ones become empty text.
        method.SetBilling(given.GetType() != nullptr ? given.GetType() : "",
                          given.GetName() != nullptr ? given.GetName() : "");
        method.m_content_id.Set(contentId);
        const bool replaces =
            given.m_replaced_content_id.IsSet() && given.m_replaced_content_id.IsValid();
        if (replaces)
            method.m_replaced_content_id.Set(given.m_replaced_content_id.Get());
        // The catalogue's own symbol is kept for its own currency; another
        // currency is shown as the App Store shows it.
        const bool sameCurrency = given.GetCurrency() == product.m_currencyCode;
        LogProgress(__LINE__, "[IOSBilling] Replacing the item price with the value from appstore");
        // Amount and formatted price come from the App Store in both cases; only code and symbol
        // depend on the currency. A catalogue entry in USD whose product is sold at 5.49 EUR gets
        // EUR, the product's symbol and 5.49.
        method.SetPrice(sameCurrency ? given.GetCurrency() : product.m_currencyCode,
                        sameCurrency ? given.GetCurrencySymbol() : product.m_currencySymbol,
                        product.m_price, product.m_localizedPrice);
        if (replaces) {
            // When StoreKit does not know the replaced product, its identifier stays in the method
            // without a price, and the entry is still answered.
            const auto replaced = products.find(given.m_replaced_content_id.Get());
            if (replaced != products.end()) {
                LogProgress(__LINE__,
                            "[IOSBilling] Replacing the item replaced_price with the "
                            "value from appstore");
                method.SetReplacedPrice(replaced->second.m_price,
                                        replaced->second.m_localizedPrice);
            }
        }
        if (const Json::Value* bundle = FindMember(entry, "bundle"); bundle != nullptr)
            item.m_bundle.read(kqwebtools::JsonReader(*bundle));
        kqwebtools::JsonWriter written;
        item.write(written);
        // An "items" array copied from the input is extended: [x] with y confirmed becomes [x, y].
        // A value of another kind gives way to a new array, as append needs one.
        Json::Value* target = confirmed.GetCurrent();
        if (!target->isArray() && !target->isNull())
            *target = Json::Value(Json::arrayValue);
        if (target->isNull())
            *target = Json::Value(Json::arrayValue);
        target->append(*written.GetCurrent());
        LogProgress(__LINE__, OnlineLibsUtils::Format(
                                  "[IOSBilling] [confirm_product] Item {} found", contentId));
    }
    out = output.ToString();
    return 0;
}

}  // namespace iap::ios_billing
