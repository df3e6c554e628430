/*
 * Runs the in-app purchase service for the App Store: named requests go in, and results come out
 * as queued events. StartRequest only creates and lists a request; Update, called repeatedly, runs
 * it, queues its result and deletes it, and PopEvent hands the event over. Initialize must come
 * first, since most calls are refused or do nothing without it. The same Update pass makes the
 * transaction observer, starts promoted purchases and delivers app receipts. The receipt delegate,
 * its callback and the in-store item list are shared by the whole process, not held per service.
 */
#include "service/ios_billing/iap_ios_billing.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "OnlineLibsUtils/String/String.h"
#include "iap_store/iap_store.h"
#include "internal/Alloc.h"
#include "internal/Console.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "object/crm/iap_storeitem_crm.h"
#include "object/ios/iap_billing_method_ios.h"
#include "object/ios/iap_store_item_ios.h"
#include "platform/storekit.h"
#include "service/ios_billing/iap_ios_billing_requests.h"
#include "service/ios_billing/iap_ios_store_delegate.h"
#include "service/ios_billing/iap_ios_transaction_observer.h"

namespace iap {

namespace {

using ios_billing::IOSBillingRequest;
using ios_billing::ReceiptDelegate;
using ios_billing::StoreDelegate;
using ios_billing::TransactionObserver;

// One per process, as the platform's receipt refresh is.
ReceiptDelegate* s_receiptDelegate = nullptr;
// The completion of the latest receipt request.
AppReceiptCallback s_appReceiptCallback = nullptr;

// Travels through the same callback argument as a real receipt. Its spaces keep the two apart, as
// URL-encoded base64 contains none.
constexpr const char* kReceiptMissing = "app receipt missing";

// A system whose Foundation, rounded down, is 993 or older keeps no receipt.
bool KeepsAppReceipt() {
    // For example, 993.7 rounds down to 993 and answers false, while 994.0 answers true.
    return std::floor(platform::storekit::FoundationVersionNumber()) > 993;
}

// Encodes the receipt on disk. The out parameter is written only on success, so a caller's text
// survives a missing file, a failed read or a failed encoding.
bool ReadReceiptBase64(std::string& out) {
    if (!platform::storekit::AppStoreReceiptExists())
        return false;
    // Reading can still fail after the existence test, hence the second check on the optional.
    const std::optional<std::string> bytes = platform::storekit::ReadAppStoreReceipt();
    if (!bytes)
        return false;
    std::string text;
    if (!kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(),
                                  text))
        return false;
    out = std::move(text);
    return true;
}

// What the receipt callback is handed: the form-ready receipt, or the
// missing text.
std::string ReceiptText() {
    std::string base64;
    if (!ReadReceiptBase64(base64))
        return kReceiptMissing;
    // Base64 may contain "+", "/" and "=", which have meanings of their own in a form body; a bare
    // "+" would be read there as a space.
    return kqwebtools::UrlEncode(base64);
}

// The line number is a parameter so that the log shows the place of the call; __LINE__ written in
// here would give this line for each message.
void LogBilling(int32_t level, int32_t mode, int32_t line, const std::string& message) {
    Console::Log(level, mode, "IAP", __FILE__, line, message);
}

// Both StartRequest and IsRequestSupported search this table. A name added here also needs its own
// branch in StartRequest, where the last else turns any remaining name into a CRM confirmation.
const char* const kBillingRequestNames[] = {
    "confirm_product_v2", "confirm_product_crm", "confirm_cached_products",
    "restore_purchase",   "get_transaction",     "finish_transaction",
    "buy_product"};

}  // namespace

// Does nothing after an explicit Shutdown, because that call has already cleared m_initialized.
IOSBilling::~IOSBilling() {
    IOSBilling::Shutdown(nullptr);
}

// Takes "save_path" out of the settings text. The parse result is not looked at: text that yields
// no object, or an object without a string of that name, ends in kErrorInvalidArgument with
// savePath unchanged.
int32_t IOSBilling::ReadCreationSettings(const char* settings, std::string& savePath) {
    if (settings == nullptr)
        return kErrorInvalidArgument;
    kqwebtools::JsonReader reader;
    reader.Parse(settings);
    const Json::Value& value = reader.GetValue();
    if (!value.isObject() || !value.isMember("save_path") || !value["save_path"].isString())
        return kErrorInvalidArgument;
    savePath = value["save_path"].asString();
    return 0;
}

// Builds the two StoreKit delegates and marks the service as running only at the very end, so a
// failed attempt can be repeated. A second call on a running service answers kErrorWrongState. The
// transaction observer is not made here but in the first Update.
int32_t IOSBilling::Initialize(const char* name, const char* settings, Store* store) {
    m_store = store;
    if (name == nullptr || settings == nullptr) {
        LogBilling(kLevelMajor, kModeError, __LINE__,
                   "[IOSBilling] Invalid Initialization params.");
        return kErrorInvalidArgument;
    }
    if (m_initialized)
        return kErrorWrongState;
    // The answer is ignored on purpose of flow: settings without a path do not stop the service,
    // and m_savePath then keeps the value it had.
    ReadCreationSettings(settings, m_savePath);
    m_storeDelegate = New<StoreDelegate>();
    if (m_storeDelegate != nullptr)
        m_storeDelegate->init();
    // Remembers whether this call made the shared delegate, so that the failure path below removes
    // only its own and leaves an earlier one in place. A receipt delegate that could not be made
    // is no failure here; GetAppReceipt reports it later.
    const bool madeReceiptDelegate = s_receiptDelegate == nullptr;
    if (madeReceiptDelegate) {
        s_receiptDelegate = New<ReceiptDelegate>();
        if (s_receiptDelegate != nullptr)
            s_receiptDelegate->init();
    }
    if (m_storeDelegate == nullptr) {
        // Nothing else keeps the receipt delegate of a service that never ran.
        if (madeReceiptDelegate) {
            Delete(s_receiptDelegate);
            s_receiptDelegate = nullptr;
        }
        return kErrorCannotCreate;
    }
    m_name = name;
    m_initialized = true;
    return 0;
}

// Tears down in dependency order: requests go first because they were built with the store
// delegate or the observer. Cancelled requests leave no result event, and events not yet popped
// are dropped. Calling it again returns 0 at once.
int32_t IOSBilling::Shutdown(void*) {
    if (!m_initialized)
        return 0;
    for (IOSBillingRequest* request : m_requests) {
        request->Cancel();
        Delete(request);
    }
    m_requests.clear();
    m_events.Clear();
    Delete(m_storeDelegate);
    m_storeDelegate = nullptr;
    Delete(s_receiptDelegate);
    s_receiptDelegate = nullptr;
    // Its store may go with the service: no later refresh calls it.
    s_appReceiptCallback = nullptr;
    Delete(m_transactionObserver);
    m_transactionObserver = nullptr;
    // Cleared together with the observer, so a service initialized again makes a new one in its
    // next Update.
    m_observerReady = false;
    m_initialized = false;
    return 0;
}

// Checks the name, creates the matching request and puts it in the list; its work starts in a
// later Update. requestId is written only once a request exists, so the refusal events carry
// whatever value the caller passed in.
int32_t IOSBilling::StartRequest(const char* name, const char* data, int32_t commandId,
                                 int32_t& requestId) {
    if (!m_initialized)
        return kErrorWrongState;
    if (name == nullptr)
        return kErrorInvalidArgument;
    const std::string text = name;
    const bool product = text == "confirm_product_v2" || text == "confirm_product_crm" ||
                         text == "confirm_cached_products";
    bool known = false;
    for (const char* candidate : kBillingRequestNames)
        known = known || text == candidate;
    if (!known) {
        LogBilling(kLevelInfo, kModeText, __LINE__,
                   OnlineLibsUtils::Format("[IOSBilling] Request {} not found", text));
        // An unknown name is reported twice, as an event for whoever reads the queue and as the
        // return value for the direct caller.
        PushResultEvent(commandId, requestId, "",
                        Result(kErrorInvalidArgument, "Invalid request name"));
        return kErrorInvalidArgument;
    }
    if (product && (m_storeDelegate->getState() == 1 || HasProductRequest())) {
        LogBilling(kLevelInfo, kModeText, __LINE__,
                   "[IOSBilling] [" + text + "] Product request already running");
        // Here the refusal itself is in the event, and the return value is the answer of the push.
        // Callers must look for kErrorRequestRunning in the queue.
        return PushResultEvent(
            commandId, requestId, "",
            Result(kErrorRequestRunning, "[" + text + "] Product request already running"));
    }
    // The number is used up even if creation fails: when request 5 cannot be made, the next one is
    // 6.
    const int32_t id = m_nextRequestId++;
    IOSBillingRequest* request = nullptr;
    if (text == "restore_purchase")
        request = New<ios_billing::RestorePurchaseRequest>(id, commandId, m_transactionObserver);
    else if (text == "get_transaction")
        request = New<ios_billing::GetTransactionRequest>(id, commandId, m_transactionObserver);
    else if (text == "finish_transaction")
        request = New<ios_billing::FinishTransactionRequest>(id, commandId, m_transactionObserver);
    else if (text == "buy_product")
        request = New<ios_billing::BuyProductRequest>(id, commandId, m_storeDelegate);
    else if (text == "confirm_product_v2")
        request = New<ios_billing::ConfirmProductRequest>(id, commandId, m_storeDelegate);
    else
        // The cached confirmation is the CRM confirmation's request.
        request = New<ios_billing::ConfirmProductCRMRequest>(id, commandId, m_storeDelegate);
    if (request == nullptr) {
        LogBilling(kLevelMajor, kModeError, __LINE__,
                   "[IOSBilling] [" + text + "] Could not create request object");
        return kErrorCannotCreate;
    }
    requestId = request->GetId();
    if (data != nullptr)
        request->m_inputData = data;
    // From here the list owns the request; Update deletes it when it is finished or cancelled,
    // Shutdown in any other case.
    m_requests.push_back(request);
    return 0;
}

bool IOSBilling::HasProductRequest() const {
    // A product request sends its query at its first update: one created in
    // this pass has not yet, and a second would start a query beside it
    // whose product list is dropped.
    for (const IOSBillingRequest* request : m_requests) {
        // Cancelled requests stay listed until the next Update, so they are passed over and do not
        // block a new product query.
        const std::string name = request->GetName();
        if (!request->IsCancelled() &&
            (name == "confirm_product_v2" || name == "confirm_product_crm"))
            return true;
    }
    return false;
}

// Finds a listed request by id, or null. A cancelled or finished one is still found until Update
// has removed it.
IOSBillingRequest* IOSBilling::FindRunningRequest(int32_t requestId) const {
    for (IOSBillingRequest* request : m_requests)
        if (request->GetId() == requestId)
            return request;
    return nullptr;
}

// Leaves the object in the list, so ids and iterators stay valid; Update deletes it later. Update
// tests for finished before cancelled, so a request that is both still delivers its result.
int32_t IOSBilling::CancelRequest(int32_t requestId) {
    if (!m_initialized)
        return kErrorWrongState;
    IOSBillingRequest* request = FindRunningRequest(requestId);
    if (request == nullptr)
        return kErrorInvalidArgument;
    return request->Cancel();
}

bool IOSBilling::IsRequestSupported(const char* name) const {
    if (name == nullptr)
        return false;
    // Supported by name, though the receipt reaches the store through the
    // update cycle: starting it is refused as unknown.
    if (std::strcmp(name, "get_app_receipt") == 0)
        return true;
    for (const char* candidate : kBillingRequestNames)
        if (std::strcmp(name, candidate) == 0)
            return true;
    return false;
}

bool IOSBilling::IsRequestRunning(int32_t requestId) const {
    return m_initialized && !m_requests.empty() && FindRunningRequest(requestId) != nullptr;
}

// One pass of the service: observer, promoted purchase, receipt, then each request. An
// uninitialized service returns 0, so the call is harmless before Initialize and after Shutdown.
int32_t IOSBilling::Update() {
    if (!m_initialized)
        return 0;
    if (!m_observerReady) {
        // An observer whose lists could not be made never registered with
        // the queue: it is dropped and made again at the next update.
        TransactionObserver* observer = New<TransactionObserver>();
        if (observer != nullptr && observer->init() != nullptr && observer->isInitialized()) {
            // The member is set only for an observer that is ready, so the requests and
            // OnPromotedPurchase do not get a half-built one from here.
            m_transactionObserver = observer;
            m_observerReady = true;
        } else {
            Delete(observer);
        }
    }
    // Both calls reach into the store and the game, which may start requests or shut the service
    // down. They therefore run before the loop takes its iterator into m_requests.
    OnPromotedPurchase();
    DeliverAppReceipt();
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        IOSBillingRequest* request = *it;
        request->Update();
        if (request->IsFinished()) {
            // The event is built from the request's own fields, so it has to be queued before the
            // request is deleted.
            PushResultEvent(request->GetCommandId(), request->GetId(), request->m_outputData,
                            request->m_result);
            Delete(request);
            it = m_requests.erase(it);
        } else if (request->IsCancelled()) {
            Delete(request);
            it = m_requests.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

int32_t IOSBilling::PopEvent(EventPtr& out) {
    if (!m_initialized)
        return kErrorWrongState;
    return m_events.Pop(out);
}

int32_t IOSBilling::PushResultEvent(int32_t commandId, int32_t requestId, const std::string& data,
                                    const Result& result) {
    return m_events.PushResult(m_name, commandId, requestId, data, result);
}

}  // namespace iap

namespace iap {

namespace {

// Every promoted purchase tells the game where it was started.
constexpr const char* kPromotedUserData = R"({"location":"appstore"})";
constexpr const char* kInStoreItemsAsset = "ios_instore_items";
// The asset is a short list; anything far larger is not one.
constexpr uint64_t kMaxInStoreItemsFile = 16u << 20;

// Built at first use and shared by all services in the process. Pointers handed out by
// FindInStoreItem and InStoreItemAt point into this vector, so loading or removing items makes
// them invalid.
std::vector<StoreItemCRM>& InStoreItems() {
    static std::vector<StoreItemCRM> items;
    return items;
}
bool s_inStoreItemsReady = false;

}  // namespace

// Opens or closes the asset fallback in OnPromotedPurchase. It loads nothing itself; the file is
// read when a promoted purchase needs it.
void SetInStoreItemsReady(bool ready) {
    s_inStoreItemsReady = ready;
}

// Reads the whole asset in 16 KiB pieces. A missing, empty or oversized file all leave out empty,
// which LoadInStoreItems takes as nothing to load.
void IOSBilling::ReadInStoreItemsFile(std::string& out) const {
    out.clear();
    // The parts are joined without a separator, so "saves/" gives "saves/ios_instore_items" but
    // "saves" gives "savesios_instore_items".
    const std::string path = m_savePath + kInStoreItemsAsset;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    std::string text;
    // On the heap: the store is driven from the game's frame, which in
    // update mode 3 runs on the update thread's 64 KiB stack.
    std::vector<char> buffer(16384);
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got == 0)
            break;
        // Tested before appending, so the text never passes the limit of 16777216 bytes. Exactly
        // 1024 full pieces are accepted; one byte more discards everything, as a cut-off JSON text
        // would be of no use.
        if (static_cast<uint64_t>(text.size()) + got > kMaxInStoreItemsFile) {
            LogBilling(kLevelMajor, kModeError, __LINE__,
                       OnlineLibsUtils::Format("[IOSBilling] {} is too large to be read", path));
            text.clear();
            break;
        }
        text.append(buffer.data(), got);
    }
    std::fclose(file);
    out = std::move(text);
}

// Turns a StoreKit product into the JSON of one billing method, with price and currency as the
// store delegate localizes them. The object writes text, so it is parsed back into a value that
// can be placed in an entry. On failure out stays as it was.
int32_t IOSBilling::MakeBillingMethodJson(const platform::storekit::Product& product,
                                          Json::Value& out) {
    IOSBillingMethod method;
    std::string priceText, currencyCode, currencySymbol;
    StoreDelegate::localizePrice(product.price, priceText, currencyCode, currencySymbol);
    method.SetBilling("ios", "ios");
    method.SetPrice(currencyCode, currencySymbol, product.price, priceText);
    method.m_content_id.Set(product.productIdentifier);
    kqwebtools::JsonWriter writer;
    method.write(writer);
    const std::string text = writer.ToString();
    Json::Value parsed;
    if (kqwebtools::ParseJson(text.data(), text.size(), parsed) != kqwebtools::kResultOk)
        return -10006;
    out = std::move(parsed);
    return 0;
}

// Rebuilds the in-store list from the asset and the products StoreKit offered. A file that is
// missing, unreadable as JSON or without the array keeps the old list. After the clear, an entry
// without a text id ends the load and keeps those before it: if the second of three lacks
// "content_id", only the first can remain.
void IOSBilling::LoadInStoreItems() {
    std::string text;
    ReadInStoreItemsFile(text);
    Json::Value root;
    if (text.empty() ||
        kqwebtools::ParseJson(text.data(), text.size(), root) != kqwebtools::kResultOk)
        return;
    static constexpr std::string_view kPurchases = "appstore_purchases";
    const Json::Value* purchases =
        root.isObject() ? root.find(kPurchases.data(), kPurchases.data() + kPurchases.size())
                        : nullptr;
    if (purchases == nullptr || !purchases->isArray())
        return;
    std::vector<StoreItemCRM>& items = InStoreItems();
    items.clear();
    for (const Json::Value& listed : *purchases) {
        if (!listed.isObject() || !listed["content_id"].isString())
            return;
        const std::string contentId = listed["content_id"].asString();
        // Only a product StoreKit offered this run can be paid for.
        const platform::storekit::ProductRef product =
            TransactionObserver::GetProductWithProductId(&contentId);
        if (!product)
            continue;
        // Done before "entry_id" is checked, so the delegate gets the product even when its entry
        // then ends the load.
        if (m_storeDelegate != nullptr)
            m_storeDelegate->addProduct(product);
        if (!listed["entry_id"].isString())
            return;
        Json::Value method;
        if (MakeBillingMethodJson(*product, method) != 0)
            continue;
        // The asset supplies the entry, StoreKit what the player sees: any listed billing methods
        // are replaced by the single one just made, and a missing title or description becomes an
        // empty text.
        Json::Value entry = listed;
        entry["billing_methods"] = Json::Value(Json::arrayValue);
        entry["billing_methods"].append(method);
        entry["name"] = product->localizedTitle.value_or("");
        entry["description"] = product->localizedDescription.value_or("");
        StoreItemCRM item;
        // Kept whatever the read answered, as the list has always been.
        item.read(kqwebtools::JsonReader(entry));
        items.push_back(std::move(item));
    }
}

// Gives the first item that matches and has a billing method, or null. Use the pointer before the
// next load or removal.
const StoreItemCRM* IOSBilling::FindInStoreItem(const std::string& contentId) {
    for (const StoreItemCRM& item : InStoreItems())
        if (item.GetBillingMethodCount() > 0 && MatchesContentId(contentId, item))
            return &item;
    return nullptr;
}

void IOSBilling::RemoveInStoreItem(const std::string& contentId) {
    std::vector<StoreItemCRM>& items = InStoreItems();
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it->GetBillingMethodCount() > 0 && MatchesContentId(contentId, *it)) {
            // The erase invalidates the iterator, hence the immediate return; a second item with
            // the same id would stay.
            items.erase(it);
            return;
        }
}

size_t IOSBilling::InStoreItemCount() {
    return InStoreItems().size();
}

const StoreItemCRM* IOSBilling::InStoreItemAt(size_t index) {
    return index < InStoreItems().size() ? &InStoreItems()[index] : nullptr;
}

// Handles at most the first saved payment per pass, and only when the store has its product list
// and is not refreshing. Until then the payment simply waits in the observer.
void IOSBilling::OnPromotedPurchase() {
    if (!m_observerReady || m_transactionObserver == nullptr || m_store == nullptr ||
        !m_transactionObserver->hasSavedPayments() || m_store->IsRefreshing() ||
        !m_store->HasProductList())
        return;
    // Kept in a local string because the saved payment is removed below while the id is still
    // needed.
    const std::string id = m_transactionObserver->savedPaymentsFront();
    // The payment is not added yet: the game may still turn it down (a coin
    // pack its wallet cannot hold) without the player being charged.
    const int32_t verdict = m_store->ScreenPromotedPurchase(id);
    // A positive verdict means not yet: the payment stays first in line and is screened again at
    // the next update. A negative one drops it, and zero goes on to the purchase.
    if (verdict > 0)
        return;
    if (verdict < 0) {
        LogBilling(kLevelInfo, kModeText, __LINE__,
                   "[IOSBilling] Promoted content id " + id + " refused by the game");
        m_transactionObserver->removeSavedPaymentWithContentId(id);
        RemoveInStoreItem(id);
        return;
    }
    int32_t code = m_store->BuyProductById(id.c_str(), kPromotedUserData);
    if (code != 0) {
        m_store->RefreshIcons();
        if (s_inStoreItemsReady) {
            LoadInStoreItems();
            // The asset is tried only for an id the store itself does not list. If the store knows
            // the item, the failure had another cause, and the offer stays saved for a later pass.
            if (m_store->GetItemJsonByContentId(id.c_str()).empty()) {
                const StoreItemCRM* item = FindInStoreItem(id);
                std::string itemJson;
                if (item == nullptr || item->ToJson(itemJson) != 0) {
                    LogBilling(kLevelMajor, kModeError, __LINE__,
                               "[IOSBilling] Promoted content id not found in asset config");
                } else {
                    // Replaces the first error, so a purchase that starts this way reaches the
                    // clean-up below with code 0.
                    code = m_store->BuyProduct(itemJson, kPromotedUserData);
                    if (code != 0 && m_store->GetPromotedPurchaseErrorCallback() != nullptr)
                        m_store->GetPromotedPurchaseErrorCallback()(code);
                }
            }
        }
    }
    // The offer is dropped only once its purchase has started.
    if (code == 0) {
        m_transactionObserver->removeSavedPaymentWithContentId(id);
        RemoveInStoreItem(id);
    }
}

// Answers in one of two ways. With a receipt on file and no refresh wanted, the callback runs
// before this returns; otherwise a refresh starts and DeliverAppReceipt calls back from a later
// Update. Only one callback is kept, so a second call before delivery replaces the first. A null
// callback is accepted.
int32_t GetAppReceipt(Store* store, AppReceiptCallback callback, bool refresh) {
    // Without a delegate no refresh can end: the caller hears it now
    // instead of waiting for a callback that never comes.
    if (s_receiptDelegate == nullptr)
        return kErrorWrongState;
    s_appReceiptCallback = callback;
    if (!KeepsAppReceipt())
        return -11013;
    if (!refresh && platform::storekit::AppStoreReceiptExists()) {
        const std::string text = ReceiptText();
        if (callback != nullptr)
            callback(store, text);
        return 0;
    }
    s_receiptDelegate->startRefresh();
    return 0;
}

// Gives the plain base64 at once, without the URL encoding the callback text has. An old system, a
// missing file and a failed read all end in -11012 with out empty.
int32_t ReadAppReceipt(std::string& out) {
    out.clear();
    if (KeepsAppReceipt() && ReadReceiptBase64(out))
        return 0;
    out.clear();
    return -11012;
}

// Polls the refresh: only states 1 and -1 count as ended, and a missing delegate counts as 0.
// Setting the state back to 0 afterwards makes each ended refresh deliver once instead of at every
// update.
void IOSBilling::DeliverAppReceipt() {
    const int32_t state = s_receiptDelegate != nullptr ? s_receiptDelegate->getState() : 0;
    if (state != 1 && state != -1)
        return;
    // A failed refresh still hands over the receipt on file, if any.
    const std::string text = ReceiptText();
    if (s_appReceiptCallback != nullptr)
        s_appReceiptCallback(m_store, text);
    // The callback may have shut the service down.
    if (s_receiptDelegate != nullptr)
        s_receiptDelegate->setState(0);
}

}  // namespace iap
