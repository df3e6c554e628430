/*
 * Turns a named e-commerce operation with JSON input into either an immediate answer or a queued
 * request. StartRequest screens the call and sends verifications and closings through steps of
 * their own; a payment that did not go through is answered there with PushResultEvent, and the
 * rest reaches CreateRequest, which fills m_requests. OnRequestFinished later pushes the request's
 * answer and keeps the URLs it found, so that CreateRequest can hand them to later requests. The
 * requests get a pointer to m_settings, not a copy, so the settings must outlive them and an
 * UpdateSettings call shows in requests already queued.
 */
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_service.h"

#include <cstdio>
#include <utility>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"
#include "kqwebtools/json.h"
#include "object/crm/iap_storetransaction_crm.h"
#include "object/transaction/iap_transaction_info.h"
#include "service/common/iap_pending_items.h"
#include "service/common/iap_security.h"
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_requests.h"
#include "utils/Utils.h"

namespace iap {

namespace {

// The payment state of a payment the App Store deferred (awaiting a
// parent's approval, say).
constexpr int32_t kDeferredPayment = -5;

// The caller passes its own __LINE__, so the entry names the place of the call and not this
// helper.
void LogEcomm(int32_t level, int32_t mode, int32_t line, const std::string& message) {
    Console::Log(level, mode, "IAP", __FILE__, line, message);
}

// The code goes in as unsigned hexadecimal: -10002 shows as 0xffffd8ee. The fixed text with eight
// digits takes 62 characters, so it fits the buffer. The statement is passed as an argument of
// Format, not joined to the pattern, so braces in it are not read as placeholders.
void ReportResultFailure(int32_t code, const char* statement, int32_t line) {
    char text[96];
    std::snprintf(text, sizeof text, "KQEcommCRMService::ResultEcomm parse failed [0x%8x] on : ",
                  static_cast<unsigned>(code));
    Console::Log(kLevelMinor, kModeError, "IAP", __FILE__, line,
                 OnlineLibsUtils::Format((std::string(text) + "{}\n").c_str(), statement));
}

// The gate for StartRequest, by way of IsRequestSupported. A name added here also has to be known
// to MakeEcommRequest, or CreateRequest ends with kErrorCannotCreate. "reprocess_transaction" is
// the exception: StartVerification asks for it under "verify_transaction".
constexpr const char* kRequestNames[] = {
    "check_limitations",     "pre_buy_registration",  "verify_transaction",
    "reprocess_transaction", "end_transaction",       "get_non_consumables",
    "restore_transactions",  "restore_subscriptions", "verify_subscription",
};

// StartClosing builds a std::string from its data and StartVerification parses it, neither with a
// null check, so their names must stay in this list. The four names left out may come with null
// data, which leaves the request's m_data empty.
bool RequiresData(const std::string& name) {
    return name == "pre_buy_registration" || name == "verify_transaction" ||
           name == "reprocess_transaction" || name == "end_transaction" ||
           name == "verify_subscription";
}

// The input as the closing log shows it: receipts are never logged, under
// any of the names a record carries them.
std::string WithoutReceipts(const std::string& text) {
    // Text that is no JSON object has no members to hide, so it is shown whole only when neither
    // telltale word occurs in it: "[1,2]" passes, while a cut-off record that mentions a receipt
    // becomes "<unreadable>".
    Json::Value value;
    if (kqwebtools::ParseJson(text.data(), text.size(), value) != kqwebtools::kResultOk ||
        !value.isObject())
        return text.find("receipt") == std::string::npos &&
                       text.find("certificate") == std::string::npos
                   ? text
                   : std::string("<unreadable>");
    // The isMember test matters because indexing a Json::Value with an absent name would add that
    // member to the log.
    for (const char* name : {"transaction_receipt", "app_receipt", "store_certificate"})
        if (value.isMember(name))
            value[name] = "<hidden>";
    std::string shown = kqwebtools::JsonText(value);
    if (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    return shown;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings and result.

int32_t KQEcommCRMService::CreationSettings::read(const kqwebtools::JsonReader& reader) {
    // Each row fills exactly one of text and field and leaves the other null. The statement is
    // only for the log line of a failed read.
    struct Key {
        const char* name;
        const char* statement;
        std::string* text;                     // a required plain text
        OptionalArgument<std::string>* field;  // a flagged text
        bool required;
    };
    // The order of the rows decides which failure is reported when several keys are bad.
    // "federation_dc" and "save_path" are required although they land in flagged fields.
    const Key keys[] = {
        {"QVX_shortcode",
         "reader >> kqwebtools::JsonReader::ByName(\"QVX_shortcode\", m_QVXShortCode)",
         &m_QVXShortCode, nullptr, true},
        {"client_id", "reader >> kqwebtools::JsonReader::ByName(\"client_id\", m_clientId)",
         &m_clientId, nullptr, true},
        {"product_id", "reader >> kqwebtools::JsonReader::ByName(\"product_id\", m_productID)",
         &m_productID, nullptr, true},
        {"access_token",
         "reader >> kqwebtools::JsonReader::ByName(\"access_token\", m_access_token)", nullptr,
         &m_access_token, false},
        {"app_version", "reader >> kqwebtools::JsonReader::ByName(\"app_version\", m_app_version)",
         &m_app_version, nullptr, true},
        {"federation_credential",
         "reader >> kqwebtools::JsonReader::ByName(\"federation_credential\", "
         "m_federationCredential)",
         nullptr, &m_federationCredential, false},
        {"anonymous_credential",
         "reader >> kqwebtools::JsonReader::ByName(\"anonymous_credential\", "
         "m_anonymousCredential)",
         nullptr, &m_anonymousCredential, false},
        {"federation_dc",
         "reader >> kqwebtools::JsonReader::ByName(\"federation_dc\", m_federationDC)", nullptr,
         &m_federationDC, true},
        {"device_uuid", "reader >> kqwebtools::JsonReader::ByName(\"device_uuid\", m_deviceUDID)",
         nullptr, &m_deviceUDID, false},
        {"halvorin_id", "reader >> kqwebtools::JsonReader::ByName(\"halvorin_id\", m_compositeKey)",
         nullptr, &m_compositeKey, false},
        {"save_path", "reader >> kqwebtools::JsonReader::ByName(\"save_path\", m_cachePath)",
         nullptr, &m_cachePath, true},
    };
    for (const Key& key : keys) {
        int32_t code = 0;
        // A required value is read into a local first, so the member changes only after a
        // successful read.
        if (key.required) {
            std::string value;
            code = reader >> kqwebtools::JsonReader::ByName<std::string>{key.name, value};
            if (code == 0) {
                if (key.text != nullptr)
                    *key.text = value;
                else
                    key.field->Set(value);
            }
        } else {
            code = ReadMember(reader, key.name, *key.field);
        }
        if (code != 0) {
            Console::Log(kLevelMinor, kModeError, "IAP", __FILE__, __LINE__,
                         OnlineLibsUtils::Format(
                             "KQEcommCRMService::CreationSettings parse failed [{}] on : {}\n",
                             code, key.statement));
            // Clear leaves m_cachePath alone, so after a failure it still holds the path of an
            // earlier successful read, if there was one.
            Clear();
            return code;
        }
    }
    // The trailing slash lets StartVerification append a bare file name.
    m_documentsPath = GetDocumentsPath() + "/";
    // Up to here m_cachePath is just the folder from "save_path"; "/a" becomes "/a/" plus the
    // cache's file name. Since that key is required, each successful read starts from a fresh
    // folder and the name is not appended twice.
    m_cachePath.Set(m_cachePath.Get() + "/" + kPendingTransactionCacheName);
    // No key supplies this value: a successful read puts it back to "0", and Update changes it
    // through "no_fed".
    m_noFed = "0";
    return 0;
}

void KQEcommCRMService::CreationSettings::Clear() {
    m_QVXShortCode.clear();
    m_clientId.clear();
    m_productID.clear();
    m_app_version.clear();
    m_noFed.clear();
    m_access_token.Reset();
    m_deviceUDID.Reset();
    m_federationCredential.Reset();
    m_anonymousCredential.Reset();
    m_federationDC.Reset();
    m_compositeKey.Reset();
}

// The names are not quite those of read: the product is "PID" here and "product_id" there. The
// name is judged before the value, so an unknown name with a number gives kErrorInvalidArgument.
int32_t KQEcommCRMService::CreationSettings::Update(const SettingPair& setting) {
    std::string* plain = nullptr;
    OptionalArgument<std::string>* flagged = nullptr;
    const std::string& name = setting.name;
    if (name == "QVX_shortcode")
        plain = &m_QVXShortCode;
    else if (name == "PID")
        plain = &m_productID;
    else if (name == "client_id")
        plain = &m_clientId;
    else if (name == "app_version")
        plain = &m_app_version;
    else if (name == "no_fed")
        plain = &m_noFed;
    else if (name == "access_token")
        flagged = &m_access_token;
    else if (name == "federation_credential")
        flagged = &m_federationCredential;
    else if (name == "federation_dc")
        flagged = &m_federationDC;
    else
        return kErrorInvalidArgument;
    if (setting.value.GetTag() != kqwebtools::Variant::kString)
        return kqwebtools::kResultInvalidArgument;
    // One of the two pointers is set by now, because the chain above returns for a name it does
    // not match.
    if (plain != nullptr)
        *plain = setting.value.GetText();
    else
        flagged->Set(setting.value.GetText());
    return 0;
}

// The common members come first, then the five of the server. The first failure ends the read, and
// members read before it keep their new values.
int32_t KQEcommCRMService::ResultEcomm::read(const kqwebtools::JsonReader& reader) {
    if (const int32_t code = Result::read(reader); code != 0) {
        ReportResultFailure(code, "Result::read(reader)", __LINE__);
        return code;
    }
// A macro, because the log needs the field's source text, the __LINE__ of each use, and a return
// from the calling function. The key must be a string literal, as it is joined to its neighbours.
#define IAP_ECOMM_READ(key, field)                                                                \
    if (const int32_t code = ReadMember(reader, key, field); code != 0) {                         \
        ReportResultFailure(                                                                      \
            code, "reader >> kqwebtools::JsonReader::ByName(\"" key "\", " #field ")", __LINE__); \
        return code;                                                                              \
    }
    IAP_ECOMM_READ("ecomm_error", m_ecommError)
    IAP_ECOMM_READ("ecomm_error_string", m_ecommErrorString)
    IAP_ECOMM_READ("ecomm_error_message", m_ecommErrorMessage)
    IAP_ECOMM_READ("ecomm_transaction_time", m_ecommTransactionTime)
    IAP_ECOMM_READ("ecomm_transaction_seconds", m_ecommTransactionSeconds)
#undef IAP_ECOMM_READ
    return 0;
}

// Uses the same keys in the same order as read; keep the two lists in step. On a failure nothing
// already written is taken back.
int32_t KQEcommCRMService::ResultEcomm::write(kqwebtools::JsonWriter& writer) const {
    if (const int32_t code = Result::write(writer); code != 0) {
        ReportResultFailure(code, "Result::write(writer)", __LINE__);
        return code;
    }
#define IAP_ECOMM_WRITE(key, field)                                                               \
    if (const int32_t code = WriteMember(writer, key, field); code != 0) {                        \
        ReportResultFailure(                                                                      \
            code, "writer << kqwebtools::JsonWriter::ByName(\"" key "\", " #field ")", __LINE__); \
        return code;                                                                              \
    }
    IAP_ECOMM_WRITE("ecomm_error", m_ecommError)
    IAP_ECOMM_WRITE("ecomm_error_string", m_ecommErrorString)
    IAP_ECOMM_WRITE("ecomm_error_message", m_ecommErrorMessage)
    IAP_ECOMM_WRITE("ecomm_transaction_time", m_ecommTransactionTime)
    IAP_ECOMM_WRITE("ecomm_transaction_seconds", m_ecommTransactionSeconds)
#undef IAP_ECOMM_WRITE
    return 0;
}

// ---------------------------------------------------------------------------
// The service.

KQEcommCRMService::KQEcommCRMService() = default;

// Shutdown has to run here and not be left to the base's destructor: m_settings, which the
// requests point to, is already destroyed by then.
KQEcommCRMService::~KQEcommCRMService() {
    KQEcommCRMService::Shutdown(nullptr);
}

// The code from Update is dropped, so a setting this service does not keep is ignored without an
// error to the caller.
int32_t KQEcommCRMService::UpdateSettings(const SettingPair& setting) {
    m_settings.Update(setting);
    return 0;
}

// The match is on the whole name and is case-sensitive.
bool KQEcommCRMService::IsRequestSupported(const char* name) const {
    if (name == nullptr)
        return false;
    const std::string text = name;
    for (const char* known : kRequestNames)
        if (text == known)
            return true;
    return false;
}

int32_t KQEcommCRMService::StartRequest(const char* name, const char* data, int32_t commandId,
                                        int32_t& requestId) {
    if (!m_initialized)
        return kErrorWrongState;
    if (name == nullptr || !IsRequestSupported(name))
        return kErrorInvalidArgument;
    const std::string text = name;
    // Unlike the two refusals above, this one is also pushed as an event, so whoever waits on
    // commandId gets the reason.
    if (data == nullptr && RequiresData(text)) {
        LogEcomm(kLevelMajor, kModeError, __LINE__,
                 "[KQEcommCRMService] [" + text + "] requires data");
        PushResultEvent(commandId, requestId, "",
                        Result(kErrorInvalidArgument, "[" + text + "] requires data"));
        return kErrorInvalidArgument;
    }
    if (text == "verify_transaction" || text == "reprocess_transaction")
        return StartVerification(text, data, commandId, requestId);
    if (text == "end_transaction")
        return StartClosing(data, commandId, requestId);
    return CreateRequest(text, data, commandId, requestId);
}

// The sign of the payment state decides: zero or more goes to the server, a negative one is
// answered at once. Both names end as a "verify_transaction" request.
int32_t KQEcommCRMService::StartVerification(const std::string& name, const char* data,
                                             int32_t commandId, int32_t& requestId) {
    PendingTransactionInfo record;
    record.FromJson(data);
    if (record.m_paymentState >= 0) {
        if (name == "verify_transaction")
            CheckCrashFile(m_settings.m_documentsPath + kCrashAfterBillingName);
        return CreateRequest("verify_transaction", data, commandId, requestId);
    }
    // The payment did not complete at the store: the answer is the record
    // itself, marked failed, and the server is not asked.
    const int32_t id = m_nextRequestId++;
    requestId = id;
    // A record with a process count of 1 and error 0 leaves with count 2, state -3 and error -301.
    // An error already present is kept, since it says more than the general one.
    ++record.m_processCount;
    record.m_transactionState = -3;
    if (record.m_error == 0)
        record.m_error = -301;
    kqwebtools::JsonWriter writer;
    record.write(writer);
    // Taken before the item is added to the same writer, so this bare record remains the answer
    // when there is no item to attach.
    const std::string afterRecord = writer.ToString();
    std::string itemId;
    kqwebtools::JsonReader(data)["item_id"].ReadString(itemId);
    std::string item;
    const int32_t code = ReadItemInfoFromCache(itemId, m_settings.m_cachePath.Get(), item);
    if (code != 0)
        item.clear();
    LogEcomm(kLevelInfo, kModeText, __LINE__,
             OnlineLibsUtils::Format(
                 ("[KQEcommCRMService] [" + name + "] GetItemInfo result: {}, itemStr: {}").c_str(),
                 code, item));
    std::string out = afterRecord;
    // Only "verify_transaction" gets the cached item in its answer; for "reprocess_transaction"
    // the lookup serves the log alone.
    if (name == "verify_transaction" && code == 0) {
        kqwebtools::StringPairList members;
        kqwebtools::JsonReader(item).ReadStringMap(members);
        writer["item"].WriteObjectMap(members);
        out = writer.ToString();
    }
    // The event's result is 0 because the operation itself was carried out; the failed payment
    // shows in the record's state and error.
    return PushResultEvent(commandId, id, out, Result(0));
}

// Closes a transaction in up to two steps: the cached item is erased where the payment state calls
// for it, then the closing is answered here or sent to the server, depending on
// "transaction_state".
int32_t KQEcommCRMService::StartClosing(const char* data, int32_t commandId, int32_t& requestId) {
    LogEcomm(
        kLevelInfo, kModeText, __LINE__,
        OnlineLibsUtils::Format("[end_transaction] request data: [{}]", WithoutReceipts(data)));
    StoreTransactionInfoCRM record;
    kqwebtools::JsonReader reader(data);
    record.read(reader);
    const std::string contentId = record.m_contentId.IsSet() ? record.m_contentId.Get() : "";
    const std::string& cache = m_settings.m_cachePath.Get();
    // An empty content id would match an item without one: another
    // purchase's entry.
    bool erased = false;
    if (record.m_paymentState == -1 && !contentId.empty()) {
        const int32_t code = EraseItemInfoFromCache(contentId, cache);
        // Set whatever the erasure returned: it means the attempt was made, which prevents a
        // second one below and is passed on to the request.
        erased = true;
        LogEcomm(kLevelInfo, kModeText, __LINE__,
                 OnlineLibsUtils::Format(
                     "[KQEcommCRMService] [end_transaction] PopItemInfo result: {}", code));
    }
    int32_t transactionState = 0;
    // A missing or unreadable state counts as 0, which sends the closing to the server.
    if (reader["transaction_state"].ReadInt(transactionState) != 0)
        transactionState = 0;
    // With a transaction state of -3, payment state -2 erases the entry here, -1 has erased it
    // above, and -5 keeps it. With state 2 and payment state 0 the entry stays too. In each case
    // the input goes back unchanged as the answer.
    if (transactionState < 0 || transactionState == 2) {
        // A failed or cancelled payment closes here; its entry goes with
        // it, so the cache keeps only purchases still under way. A deferred
        // payment is still under way: its approval comes later as a purchase
        // of its own, and is verified against this entry.
        if (!erased && record.m_paymentState < 0 && record.m_paymentState != kDeferredPayment &&
            !contentId.empty())
            EraseItemInfoFromCache(contentId, cache);
        const int32_t id = m_nextRequestId++;
        requestId = id;
        return PushResultEvent(commandId, id, data, Result(0));
    }
    return CreateRequest("end_transaction", data, commandId, requestId, erased);
}

// Every request the server has to answer is made here. weak_from_this gives an empty pointer
// unless a shared pointer already owns the service.
int32_t KQEcommCRMService::CreateRequest(const std::string& name, const char* data,
                                         int32_t commandId, int32_t& requestId,
                                         bool erasedAtStart) {
    // The number is used up even when no request can be made, so ids may have gaps; requestId is
    // then left untouched.
    const int32_t id = m_nextRequestId++;
    EcommRequest* request = MakeEcommRequest(name, id, commandId, &m_settings, weak_from_this());
    if (request == nullptr)
        return kErrorCannotCreate;
    requestId = request->GetId();
    request->m_webTools = m_webTools;
    // Both URLs are empty until a finished request has brought them, and a request made before
    // that has to find them itself.
    request->m_serviceUrl = m_serviceUrl;
    request->m_apiRootUrl = m_apiRootUrl;
    request->m_erasedAtStart = erasedAtStart;
    if (data != nullptr)
        request->m_data = data;
    m_requests.push_back(request);
    return 0;
}

void KQEcommCRMService::CancelTransfers() {
    // The cast holds because CreateRequest fills the queue with what MakeEcommRequest returns. The
    // requests are not removed here.
    for (Request* request : m_requests)
        static_cast<EcommRequest*>(request)->CancelTransfer();
}

int32_t KQEcommCRMService::ReadSettings(const kqwebtools::JsonReader& reader) {
    return m_settings.read(reader);
}

// Pushes the answer of a failed request as well as a good one, with the result the request has
// gathered.
void KQEcommCRMService::OnRequestFinished(Request& finished) {
    auto& request = static_cast<EcommRequest&>(finished);
    PushResultEvent(request.GetCommandId(), request.GetId(), request.m_responseData,
                    request.m_result);
    // The first URL found stays: a later request with a different one does not replace it. The two
    // URLs are taken separately, so one request may supply the first and another the second.
    if (m_serviceUrl.empty() && !request.m_serviceUrl.empty())
        m_serviceUrl = request.m_serviceUrl;
    if (m_apiRootUrl.empty() && !request.m_apiRootUrl.empty())
        m_apiRootUrl = request.m_apiRootUrl;
}

}  // namespace iap
