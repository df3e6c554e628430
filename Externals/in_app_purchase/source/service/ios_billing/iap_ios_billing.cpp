#include "service/ios_billing/iap_ios_billing.h"

#include <cstring>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Alloc.h"
#include "internal/Console.h"
#include "kqwebtools/json.h"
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

void LogBilling(int32_t level, int32_t mode, int32_t line, const std::string& message) {
    Console::Log(level, mode, "IAP", __FILE__, line, message);
}

const char* const kBillingRequestNames[] = {
    "confirm_product_v2", "confirm_product_crm", "confirm_cached_products",
    "restore_purchase",   "get_transaction",     "finish_transaction",
    "buy_product"};

}  // namespace

IOSBilling::~IOSBilling() {
    IOSBilling::Shutdown(nullptr);
}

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

int32_t IOSBilling::Initialize(const char* name, const char* settings, Store* store) {
    m_store = store;
    if (name == nullptr || settings == nullptr) {
        LogBilling(kLevelMajor, kModeError, __LINE__,
                   "[IOSBilling] Invalid Initialization params.");
        return kErrorInvalidArgument;
    }
    if (m_initialized)
        return kErrorWrongState;
    ReadCreationSettings(settings, m_savePath);
    m_storeDelegate = New<StoreDelegate>();
    if (m_storeDelegate != nullptr)
        m_storeDelegate->init();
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

int32_t IOSBilling::Shutdown(void*) {
    if (!m_initialized)
        return 0;
    for (IOSBillingRequest* request : m_requests) {
        request->Cancel();
        Delete(request);
    }
    m_requests.clear();
    m_events.clear();
    Delete(m_storeDelegate);
    m_storeDelegate = nullptr;
    Delete(s_receiptDelegate);
    s_receiptDelegate = nullptr;
    Delete(m_transactionObserver);
    m_transactionObserver = nullptr;
    m_observerReady = false;
    m_initialized = false;
    return 0;
}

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
        PushResultEvent(commandId, requestId, "",
                        Result(kErrorInvalidArgument, "Invalid request name"));
        return kErrorInvalidArgument;
    }
    if (product && (m_storeDelegate->getState() == 1 || HasProductRequest())) {
        LogBilling(kLevelInfo, kModeText, __LINE__,
                   "[IOSBilling] [" + text + "] Product request already running");
        return PushResultEvent(
            commandId, requestId, "",
            Result(kErrorRequestRunning, "[" + text + "] Product request already running"));
    }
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
    m_requests.push_back(request);
    return 0;
}

bool IOSBilling::HasProductRequest() const {
    // A product request sends its query at its first update: one created in
    // this pass has not yet, and a second would start a query beside it
    // whose product list is dropped.
    for (const IOSBillingRequest* request : m_requests) {
        const std::string name = request->GetName();
        if (!request->IsCancelled() &&
            (name == "confirm_product_v2" || name == "confirm_product_crm"))
            return true;
    }
    return false;
}

IOSBillingRequest* IOSBilling::FindRunningRequest(int32_t requestId) const {
    for (IOSBillingRequest* request : m_requests)
        if (request->GetId() == requestId)
            return request;
    return nullptr;
}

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

int32_t IOSBilling::Update() {
    if (!m_initialized)
        return 0;
    if (!m_observerReady) {
        // An observer whose lists could not be made never registered with
        // the queue: it is dropped and made again at the next update.
        TransactionObserver* observer = New<TransactionObserver>();
        if (observer != nullptr && observer->init() != nullptr && observer->isInitialized()) {
            m_transactionObserver = observer;
            m_observerReady = true;
        } else {
            Delete(observer);
        }
    }
    // Offered payments and the receipt refresh are not handled yet: the
    // observer keeps offered payments and the receipt delegate stays idle.
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        IOSBillingRequest* request = *it;
        request->Update();
        if (request->IsFinished()) {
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
    if (!m_initialized || m_events.empty())
        return kErrorWrongState;
    out = std::move(m_events.front());
    m_events.pop_front();
    return 0;
}

int32_t IOSBilling::PushResultEvent(int32_t commandId, int32_t requestId, const std::string& data,
                                    const Result& result) {
    EventPtr event(CreateEvent(ResultEvent::kType));
    auto* fields = event.As<ResultEvent>();
    if (fields == nullptr)
        return kErrorCannotCreate;
    fields->m_requestId = requestId;
    fields->m_commandId = commandId;
    fields->m_serviceName = m_name;
    fields->m_data = data;
    fields->m_result = result.ToJson();
    m_events.push_back(std::move(event));
    return 0;
}

}  // namespace iap

namespace iap {

int32_t GetAppReceipt(Store* store, AppReceiptCallback callback, bool refresh) {
    (void)store;
    (void)callback;
    (void)refresh;
    return -11013;
}

void SetInStoreItemsReady(bool ready) {
    (void)ready;
}

}  // namespace iap
