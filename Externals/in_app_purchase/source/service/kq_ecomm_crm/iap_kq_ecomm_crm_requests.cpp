// The e-commerce requests: purchase pre-registration, transaction
// verification with the item assembly, transaction closing, the limit check,
// the server's restores of App Store purchases and subscriptions, the list of
// non-consumables and the subscription check.
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_requests.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Alloc.h"
#include "internal/Console.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "object/crm/iap_storetransaction_crm.h"
#include "object/transaction/iap_transaction_info.h"
#include "platform/storekit.h"
#include "service/common/iap_pending_items.h"
#include "utils/Utils.h"

namespace iap {

namespace {

using EcommRequest = KQEcommCRMService::EcommRequest;

void LogRequests(int32_t level, int32_t mode, int32_t line, const std::string& message) {
    Console::Log(level, mode, "IAP", __FILE__, line, message);
}

// A failure message: into the result and the log.
void Fail(KQEcommCRMService::ResultEcomm& result, const std::string& message, int32_t line) {
    // Only the text is set here. The code is what the caller returns next, which Start or
    // ProcessResponse stores in m_errorCode.
    result.m_errorString.Set(message);
    LogRequests(kLevelMajor, kModeError, line,
                OnlineLibsUtils::Format("[KQEcommCRMService] {}", message));
}

void LogRecord(int32_t level, int32_t mode, int32_t line, const std::string& body,
               const char* type) {
    std::string record;
    LogResponse(record, body, type);
    LogRequests(level, mode, line, record);
}

// The payload given here is the log's copy and may hold fewer pairs than the form that is sent:
// credentials and receipts are kept out of it by the helpers that build it.
void LogRequestRecord(const std::string& url, const std::string& payload, const char* method,
                      const char* type, int32_t line) {
    std::string record;
    LogRequest(record, url, payload, method, "", type);
    LogRequests(kLevelDebug, kModeRequest, line, record);
}

// A pair sent unencoded: into the request and, unless it carries a receipt
// or is empty, into the log's payload.
void AddRawField(const std::string& name, const std::string& value, kqwebtools::UrlRequest& request,
                 std::string* payload) {
    // A null payload keeps a pair out of the log; besides receipts the closing uses it for a
    // content id that it logs in another place.
    request.AddData(name, value);
    if (payload != nullptr)
        AppendQueryParam(*payload, name, value);
}

// Used beside PendingTransactionInfo::FromJson: the record is written back with members such as
// "item", so an input that is an array or a scalar has to be turned away even if it parses.
bool IsJsonObject(const std::string& text) {
    Json::Value value;
    return kqwebtools::ParseJson(text.data(), text.size(), value) == kqwebtools::kResultOk &&
           value.isObject();
}

// The members of an object read back as JSON texts.
kqwebtools::StringPairList MembersOf(const kqwebtools::JsonReader& object) {
    kqwebtools::StringPairList members;
    object.ReadStringMap(members);
    return members;
}

// The item an input carries, written back compactly with a final line feed;
// "null\n" without one.
std::string ItemText(const kqwebtools::JsonReader& input) {
    const kqwebtools::JsonReader item = input["item"];
    // An item that is an array, a text or a number counts as none. The line feed at the end
    // belongs to the text: it goes into the registration's "cinfo" as well as into the cache.
    if (!item.IsValid() || !item.GetValue().isObject())
        return "null\n";
    kqwebtools::JsonWriter writer;
    writer.WriteObjectMap(MembersOf(item));
    return writer.ToString();
}

// The record's JSON with `members` written under "item": what the input held
// there stays unless replaced; nothing at all gives null.
std::string WithItem(const PendingTransactionInfo& record,
                     const kqwebtools::StringPairList& members) {
    // Three outcomes: with members, they are written over the item the record already carries;
    // without members but with an item in the record, that item stays as it is; without either,
    // "item" becomes null rather than an empty object.
    kqwebtools::JsonWriter writer;
    record.write(writer);
    const Json::Value* current = writer.GetCurrent();
    const bool hadItem =
        current->isObject() && current->isMember("item") && (*current)["item"].isObject();
    if (!hadItem && members.empty())
        writer.WriteMemberText("item", "null");
    else
        writer["item"].WriteObjectMap(members);
    return writer.ToString();
}

bool ReadCrmText(const kqwebtools::JsonReader& reader, const char* name, std::string& out) {
    return (reader >> kqwebtools::JsonReader::ByName<std::string>{name, out}) == 0;
}

// The pairs a purchase form ends with: identities and the device. The
// registration names the client among them ("fcid" before the data centre);
// the verification and the closing have named it earlier.
void AddIdentityPairs(const KQEcommCRMService::CreationSettings& settings,
                      kqwebtools::UrlRequest& request, std::string& payload, bool withFcid,
                      const std::string& hwMachine) {
    // Optional identities are left out of the form entirely when unset, whereas the restores send
    // several of them with an empty value. The device id and the machine go in unencoded and must
    // have passed RawValuesAreSafe in the caller.
    if (settings.m_compositeKey.IsSet())
        EcommRequest::AddFormField("cdid", settings.m_compositeKey.Get(), request, payload);
    if (settings.m_deviceUDID.IsSet())
        AddRawField("device_id", settings.m_deviceUDID.Get(), request, &payload);
    if (settings.m_federationCredential.IsSet())
        EcommRequest::AddFormField("federation_credentials", settings.m_federationCredential.Get(),
                                   request, payload);
    if (settings.m_anonymousCredential.IsSet())
        EcommRequest::AddFormField("anon_credentials", settings.m_anonymousCredential.Get(),
                                   request, payload);
    if (!settings.m_noFed.empty())
        EcommRequest::AddFormField("federation_offline", settings.m_noFed, request, payload);
    if (withFcid)
        EcommRequest::AddFormField("fcid", settings.m_clientId, request, payload);
    if (settings.m_federationDC.IsSet())
        EcommRequest::AddFormField("federation_dc", settings.m_federationDC.Get(), request,
                                   payload);
    if (!hwMachine.empty())
        AddRawField("hw_machine", hwMachine, request, &payload);
}

// Whether every value sent unencoded keeps the form as it is; else the
// request fails before anything is sent.
bool RawValuesAreSafe(KQEcommCRMService::ResultEcomm& result, const char* name,
                      std::initializer_list<const std::string*> values, int32_t line) {
    // Stops at the first bad value. The message names the request but neither the field nor the
    // value, so a receipt does not end up in the log. The pointers must not be null.
    for (const std::string* value : values)
        if (!IsSafeRawFormValue(*value)) {
            Fail(result, std::string("[") + name + "] invalid form value", line);
            return false;
        }
    return true;
}

// ---------------------------------------------------------------------------

class RequestPreBuyRegistration : public EcommRequest {
public:
    using EcommRequest::EcommRequest;
    const char* GetName() const override { return "pre_buy_registration"; }

    // Posts the purchase about to begin: the item goes along as Base64 text in "cinfo", the shop
    // comes from the input's billing name. Nothing is cached yet; that waits for the server's
    // consent in ProcessResponseData.
    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        kqwebtools::JsonReader input;
        if (input.Parse(m_data) != 0) {
            Fail(m_result, "[pre_buy_registration] Could not parse request input data", __LINE__);
            return kErrorInvalidArgument;
        }
        const std::string item = ItemText(input);
        std::string shop;
        input["billing"]["name"].ReadString(shop);
        std::string location;
        input["item"]["user_data"]["location"].ReadString(location);
        std::string cinfo;
        // Encodes the item's text with its line feed; an input without an item sends the word null
        // and a line feed, which is bnVsbAo= in Base64.
        kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(item.data()), item.size(), cinfo);
        const std::string hw = GetHardwareMachine();
        const std::string device =
            m_settings->m_deviceUDID.IsSet() ? m_settings->m_deviceUDID.Get() : "";
        if (!RawValuesAreSafe(m_result, GetName(), {&shop, &cinfo, &device, &hw}, __LINE__))
            return kErrorInvalidArgument;
        std::string payload;
        AddFormField("action", "pre_transaction", request, payload);
        AddRawField("shop", shop, request, &payload);
        AddFormField("token", m_settings->m_access_token.Get(), request, payload);
        AddRawField("cinfo", cinfo, request, &payload);
        if (location == "appstore")
            AddFormField("started_from_store", "1", request, payload);
        AddIdentityPairs(*m_settings, request, payload, true, hw);
        request.SetUrl(m_serviceUrl, 0);
        request.SetMethod(kqwebtools::kMethodPost);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        LogRequestRecord(m_serviceUrl, payload, "POST", "pre_buy_registration", __LINE__);
        return 0;
    }

    // Consent needs a status of "1". The input then becomes the response data and its item is
    // stored in the cache, where the verification later looks it up by item id. An item that
    // cannot be stored fails the request although the server agreed.
    int32_t ProcessResponseData(const std::string& body) override {
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "pre_buy_registration");
        LogWaitingTime("pre tansaction check");
        Console::LogDump(
            kLevelVerbose, __FILE__, __LINE__,
            OnlineLibsUtils::Format("[pre_buy_registration] Got data from ecomm : {}", body));
        kqwebtools::JsonReader answer;
        std::string status;
        if (answer.Parse(body) != 0 || !ReadCrmText(answer, "status", status)) {
            Fail(m_result, "[pre_buy_registration] Ecomm response failed to parse", __LINE__);
            return -11006;
        }
        // An answer that was read but refuses gets -11003, so it can be told from an unreadable
        // one, -11006, by the code; the two texts differ only in a full stop.
        if (status != "1") {
            Fail(m_result, "[pre_buy_registration] Ecomm response failed to parse.", __LINE__);
            return -11003;
        }
        // m_data is given away here and cleared, because a moved-from string has no defined
        // content. From this point the input is found in m_responseData only.
        m_responseData = std::move(m_data);
        m_data.clear();
        kqwebtools::JsonReader input;
        if (input.Parse(m_responseData) != 0) {
            Fail(m_result, "[pre_buy_registration] Could not parse request input data", __LINE__);
            return -11006;
        }
        const std::string item = ItemText(input);
        const int32_t saved = SaveItemInfoToCache(item, m_settings->m_cachePath.Get());
        LogRequests(kLevelInfo, kModeText, __LINE__,
                    OnlineLibsUtils::Format(
                        "[KQEcommCRMService] SaveItemInfo result: {}, itemStr: {}", saved, item));
        if (saved != 0) {
            // The payment must not start for an item the store could not
            // remember: its verification would find nothing to credit.
            Fail(m_result, "[pre_buy_registration] Could not save item info", __LINE__);
            // The old response data is the input and is read in full before the new record
            // replaces it; m_data can no longer serve, being empty.
            m_responseData = FailureRecord(saved, m_result.m_errorString.Get(), m_responseData);
            return saved;
        }
        return 0;
    }

    // Lets the frame sort the answer first. For -11002 the input's record is returned with the
    // server's code, texts and waiting times; for -11005 and -11006 the response data stays the
    // input that ProcessResponse put there.
    int32_t ProcessResponseError(int32_t status, const std::string& body) override {
        const int32_t code = EcommRequest::ProcessResponseError(status, body);
        LogRecord(kLevelMajor, kModeResponse, __LINE__, body, "pre_buy_registration");
        LogWaitingTime("pre tansaction check");
        if (code != -11002)
            return code;
        PendingTransactionInfo record;
        const bool read = record.FromJson(m_data) == 0 && IsJsonObject(m_data);
        ++record.m_processCount;
        record.m_error = m_result.m_errorCode;
        record.m_errorString = m_result.m_errorString.Get();
        // Both states become -1, as a refused registration means that no payment is started; a
        // refused verification sets the transaction state to -3 instead.
        record.m_transactionState = -1;
        record.m_paymentState = -1;
        record.m_errorMessage = m_result.m_errorMessage.Get();
        record.m_transactionTime = m_result.m_transactionTime.Get();
        record.m_secondsBeforeTransaction = m_result.m_transactionSeconds.Get();
        if (!read) {
            Fail(m_result, "[pre_transaction] Ecomm request data failed to parse", __LINE__);
            return kErrorInvalidArgument;
        }
        m_responseData = record.ToJson();
        return -11002;
    }

    int32_t ProcessValidationFailure(int32_t code) override {
        m_responseData = FailureRecord(code, m_result.m_errorString.Get(), m_data);
        return code;
    }

    // Reached when no server answer can be read: the URLs never came, the start failed, the
    // transfer broke or timed out. The log gets a small JSON object in place of a body. The frame
    // ignores the return value and works with its own code.
    int32_t ProcessFailure(int32_t code, const std::string& message) override {
        LogRecord(kLevelMajor, kModeResponse, __LINE__, MakeErrorJson(code, message),
                  "pre_buy_registration");
        m_responseData = FailureRecord(code, message, m_data);
        return code;
    }

private:
    // Starts from an empty record, so apart from the item nothing of the input survives in a
    // failure. An input that cannot be read, or whose item is not an object, gives an "item" of
    // null.
    static std::string FailureRecord(int32_t code, const std::string& message,
                                     const std::string& input) {
        PendingTransactionInfo record;
        record.SetError(code, message, -1);
        kqwebtools::JsonWriter writer;
        record.write(writer);
        kqwebtools::JsonReader reader(input);
        const kqwebtools::JsonReader item = reader["item"];
        if (item.IsValid() && item.GetValue().isObject())
            writer["item"].WriteObjectMap(MembersOf(item));
        else
            writer.WriteMemberText("item", "null");
        return writer.ToString();
    }
};

// ---------------------------------------------------------------------------

// Server error codes after which the cached item is not attached.
const std::set<int32_t> kNoItemErrors = {-4, -6, -10, -14, -21, -26, -30, -33, -65, -66};

// Sends the receipt of a paid transaction and, on success, returns the input's record completed
// with the server's transaction id, the receipt to keep and the item. The item is put together
// from the entry the registration cached and from the answer.
class RequestVerifyTransaction : public EcommRequest {
public:
    using EcommRequest::EcommRequest;
    const char* GetName() const override { return "verify_transaction"; }

    // Both the item id and the receipt are required; without either the request ends before
    // anything is sent. The shop is fixed to "ios" here, where the registration takes it from the
    // input.
    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        kqwebtools::JsonReader input;
        if (input.Parse(m_data) != 0) {
            LogRequests(kLevelMajor, kModeError, __LINE__,
                        "[KQEcommCRMService] [verify_transaction] Could not parse request input "
                        "data");
            Fail(m_result, "[verify_transaction] Could not parse request input data", __LINE__);
            return kErrorInvalidArgument;
        }
        std::string itemId;
        if (!ReadCrmText(input, "item_id", itemId)) {
            Fail(m_result, "[verify_transaction] Could not get item id from input data", __LINE__);
            return kErrorInvalidArgument;
        }
        std::string receipt;
        if (!ReadCrmText(input, "transaction_receipt", receipt)) {
            Fail(m_result, "[verify_transaction] Could not get receipt data from input data",
                 __LINE__);
            return kErrorInvalidArgument;
        }
        const std::string hw = GetHardwareMachine();
        const std::string device =
            m_settings->m_deviceUDID.IsSet() ? m_settings->m_deviceUDID.Get() : "";
        // The receipt goes unencoded, so it has to arrive in a form that needs no encoding; one
        // '&' or space in it refuses the request.
        if (!RawValuesAreSafe(m_result, GetName(), {&itemId, &receipt, &device, &hw}, __LINE__))
            return kErrorInvalidArgument;
        std::string payload;
        AddFormField("action", "transaction", request, payload);
        AddFormField("shop", "ios", request, payload);
        AddFormField("token", m_settings->m_access_token.Get(), request, payload);
        AddFormField("inc_pre", "1", request, payload);
        AddFormField("fcid", m_settings->m_clientId, request, payload);
        AddRawField("cid", itemId, request, &payload);
        AddRawField("rdata", receipt, request, nullptr);
        AddIdentityPairs(*m_settings, request, payload, false, hw);
        request.SetUrl(m_serviceUrl, 0);
        request.SetMethod(kqwebtools::kMethodPost);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        LogRequestRecord(m_serviceUrl, payload, "POST", "verify_transaction", __LINE__);
        return 0;
    }

    // Works on the record read from the input and overwrites it step by step with the answer. An
    // answer that cannot be parsed or names no transaction goes through Refuse; other gaps in the
    // answer are logged or filled with defaults and the request still succeeds.
    int32_t ProcessResponseData(const std::string& body) override {
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "verify_transaction");
        LogWaitingTime("verifying the transaction");
        Console::LogDump(
            kLevelVerbose, __FILE__, __LINE__,
            OnlineLibsUtils::Format("[verify_transaction] Got data from ecomm : {}", body));
        PendingTransactionInfo record;
        if (record.FromJson(m_data) != 0 || !IsJsonObject(m_data)) {
            Fail(m_result, "[verify_transaction] Ecomm request data failed to parse", __LINE__);
            return -11006;
        }
        // Counted before the answer is looked at, so a refused answer counts as an attempt too.
        ++record.m_processCount;
        kqwebtools::JsonReader answer;
        if (answer.Parse(body) != 0) {
            return Refuse(record, "[verify_transaction] Ecomm response failed to parse");
        }
        std::string status;
        ReadCrmText(answer, "status", status);
        // "delivered" gives 3; another or an absent status repeats the payment state, so a payment
        // state of 2 gives a transaction state of 2.
        record.m_transactionState = status == "delivered" ? 3 : record.m_paymentState;
        bool subscription = false;
        // An absent flag is logged and not fatal. The record's flag is only ever raised here: a
        // subscription already marked in the input is not unmarked by a false.
        if ((answer >> kqwebtools::JsonReader::ByName<bool>{"subscription", subscription}) != 0)
            LogRequests(kLevelMajor, kModeError, __LINE__,
                        "[KQEcommCRMService] Failed to read \"subscription\" field");
        else if (subscription)
            record.m_subscription = true;
        std::string transactionId;
        if (!ReadCrmText(answer, "transaction_id", transactionId) || transactionId.empty())
            return Refuse(record, "[verify_transaction] Ecomm response no-valid");
        record.m_transactionId = transactionId;
        // A header that was not sent counts as "true". "true" keeps the transaction receipt,
        // "false" the app receipt, and another value leaves the certificate empty.
        std::string header = "true";
        if (!m_hasIsIos6Header)
            LogRequests(kLevelMajor, kModeError, __LINE__,
                        "[KQEcommCRMService] isios6 header missing");
        else
            header = m_isIos6Header;
        const kqwebtools::JsonReader input(m_data);
        std::string certificate;
        if (header == "true")
            ReadCrmText(input, "transaction_receipt", certificate);
        else if (header == "false")
            ReadCrmText(input, "app_receipt", certificate);
        record.m_storeCertificate.Set(certificate);
        bool restore = false;
        // Members that are not there leave both flags false. Restore true with renewable true
        // gives false: a renewable purchase is not marked as restored.
        answer["restore"].ReadBool(restore);
        bool renewable = false;
        answer["renewable"].ReadBool(renewable);
        record.m_restore = restore && !renewable;
        // The input may still carry the error of an earlier attempt; a verified transaction must
        // not hand it on.
        record.m_error = 0;
        record.m_errorString.clear();

        std::string itemId;
        ReadCrmText(input, "item_id", itemId);
        std::string cached;
        bool useCache = !itemId.empty();
        if (useCache) {
            const int32_t code =
                ReadItemInfoFromCache(itemId, m_settings->m_cachePath.Get(), cached);
            LogRequests(
                kLevelInfo, kModeText, __LINE__,
                OnlineLibsUtils::Format("[KQEcommCRMService] GetItemInfo result: {}, itemStr: {}",
                                        code, code == 0 ? cached : std::string()));
            // A cache miss does not undo a purchase the server has verified: the request still
            // returns 0, the record carries kCacheEmpty with the message, and the item is
            // assembled from the answer with an empty cached text.
            if (code != 0) {
                cached.clear();
                const std::string message = "[verify_transaction] Missing cached item info";
                record.m_error = kCacheEmpty;
                record.m_errorString = message;
                m_result.m_errorString.Set(message);
                LogRequests(
                    kLevelMajor, kModeError, __LINE__,
                    OnlineLibsUtils::Format("[KQEcommCRMService] {}, id: {}", message, itemId));
            }
        }
        kqwebtools::StringPairList item;
        // AssembleVerifiedItem fills the item in either case; false only says that the cached item
        // has no bundle array, which is worth a log line and nothing more.
        if (useCache && !AssembleVerifiedItem(cached, body, item))
            LogRequests(kLevelMinor, kModeText, __LINE__, "[KQEcommCRMService] not a bundle");
        if (!useCache)
            AssembleAnswerMembers(answer, item);
        m_responseData = WithItem(record, item);
        return 0;
    }

    // Builds a record for a refusal by the server, with state -3, the receipt and, unless the code
    // is in kNoItemErrors, the cached item. For other error answers the input remains the response
    // data.
    int32_t ProcessResponseError(int32_t status, const std::string& body) override {
        const int32_t code = EcommRequest::ProcessResponseError(status, body);
        LogRecord(kLevelMajor, kModeResponse, __LINE__, body, "verify_transaction");
        LogWaitingTime("verifying the transaction");
        if (code != -11002)
            return code;
        PendingTransactionInfo record;
        record.FromJson(m_data);
        const kqwebtools::JsonReader input(m_data);
        std::string certificate;
        // The app receipt comes first and the transaction receipt only when it cannot be read. The
        // "isios6" header cannot choose here, because ProcessResponse reads it only for a 200.
        if (ReadCrmText(input, "app_receipt", certificate) ||
            ReadCrmText(input, "transaction_receipt", certificate))
            record.m_storeCertificate.Set(certificate);
        if (!IsJsonObject(m_data)) {
            Fail(m_result, "[verify_transaction] Ecomm request data failed to parse", __LINE__);
            return kErrorInvalidArgument;
        }
        kqwebtools::JsonReader answer;
        std::string transactionId;
        // If the refusal names a transaction, its id replaces the one from the input, so the
        // record refers to the server's entry; an unreadable body changes nothing.
        if (answer.Parse(body) == 0 && ReadCrmText(answer, "transaction_id", transactionId))
            record.m_transactionId = transactionId;
        ++record.m_processCount;
        record.m_error = m_result.m_errorCode;
        record.m_errorString = m_result.m_errorString.Get();
        record.m_transactionState = -3;
        record.m_errorMessage = m_result.m_errorMessage.Get();
        kqwebtools::StringPairList item;
        // A code of -5 looks the item up in the cache, a code of -26 does not. An unfilled list
        // makes WithItem keep the input's own item or write null.
        if (kNoItemErrors.count(m_result.m_errorCode) == 0) {
            std::string itemId;
            ReadCrmText(input, "item_id", itemId);
            std::string cached;
            const int32_t read =
                ReadItemInfoFromCache(itemId, m_settings->m_cachePath.Get(), cached);
            LogRequests(
                kLevelVerbose, kModeText, __LINE__,
                OnlineLibsUtils::Format(
                    "[KQEcommCRMService] [verify_transaction_error] GetItemInfo result: {}, "
                    "itemStr: {}",
                    read, read == 0 ? cached : std::string()));
            // A cache miss is only logged: the record already carries the server's error, which
            // must not be replaced by one about the cache.
            if (read == 0)
                kqwebtools::JsonReader(cached).ReadStringMap(item);
        }
        m_responseData = WithItem(record, item);
        return -11002;
    }

    int32_t ProcessValidationFailure(int32_t code) override {
        PendingTransactionInfo record;
        record.FromJson(m_data);
        ++record.m_processCount;
        record.SetError(code, m_result.m_errorString.Get(), -1);
        m_responseData = record.ToJson();
        return code;
    }

    // FromJson is not checked: even an unreadable input has to give a record with the error in it.
    // SetError gets -1 here, where no answer could be used, and -3 in Refuse, where one came but
    // was no good.
    int32_t ProcessFailure(int32_t code, const std::string& message) override {
        PendingTransactionInfo record;
        record.FromJson(m_data);
        LogRecord(kLevelMajor, kModeResponse, __LINE__, MakeErrorJson(code, message),
                  "verify_transaction");
        ++record.m_processCount;
        record.SetError(code, message, -1);
        m_responseData = record.ToJson();
        return code;
    }

private:
    // For a 200 answer that cannot be used. The record comes by reference so the attempt count and
    // the facts read so far stay in it, and the error is added on top.
    int32_t Refuse(PendingTransactionInfo& record, const char* message) {
        Fail(m_result, message, __LINE__);
        record.SetError(-11006, message, -3);
        m_responseData = record.ToJson();
        return -11006;
    }

    // Takes the answer's members as the item; "status" has already become the transaction state,
    // and "info" is not unpacked on this path.
    static void AssembleAnswerMembers(const kqwebtools::JsonReader& answer,
                                      kqwebtools::StringPairList& item) {
        static const char* const kExcluded[] = {"status", "info"};
        answer.ReadExcludeItems(std::begin(kExcluded), std::end(kExcluded), item);
    }
};

// ---------------------------------------------------------------------------

// The transaction record's own reading of its content id: the first billing
// method's, else "item_id".
std::string ContentIdOf(const std::string& input) {
    StoreTransactionInfoCRM record;
    record.read(kqwebtools::JsonReader(input));
    return record.m_contentId.IsSet() ? record.m_contentId.Get() : std::string();
}

// Tells the server that a verified purchase is finished and then drops its cached item.
// ErrorRecord and FailureRecord are shared with RequestCheckLimitations, which derives from this
// class.
class RequestEndTransaction : public EcommRequest {
public:
    using EcommRequest::EcommRequest;
    const char* GetName() const override { return "end_transaction"; }

    // "isIOS6" in the input chooses what identifies the purchase: the whole receipt as "rdata", or
    // else the transaction's identifier as "receipt_id". The receipt must be present in both
    // cases.
    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        kqwebtools::JsonReader input;
        if (input.Parse(m_data) != 0) {
            Fail(m_result, "[end_transaction] Could not parse request input data", __LINE__);
            return kErrorInvalidArgument;
        }
        std::string itemId;
        if (!ReadCrmText(input, "item_id", itemId)) {
            Fail(m_result, "[end_transaction] Could not get item id from input data", __LINE__);
            return kErrorInvalidArgument;
        }
        std::string receipt;
        if (!ReadCrmText(input, "transaction_receipt", receipt)) {
            Fail(m_result, "[end_transaction] Could not get receipt data from input data",
                 __LINE__);
            return kErrorInvalidArgument;
        }
        std::string identifier;
        ReadCrmText(input, "transaction_identifier", identifier);
        // An absent or unreadable flag counts as false, so the identifier is sent.
        bool ios6 = false;
        if ((input >> kqwebtools::JsonReader::ByName<bool>{"isIOS6", ios6}) != 0)
            ios6 = false;
        const std::string hw = GetHardwareMachine();
        const std::string device =
            m_settings->m_deviceUDID.IsSet() ? m_settings->m_deviceUDID.Get() : "";
        std::initializer_list<const std::string*> raw = {&itemId, &device, &hw};
        if (!RawValuesAreSafe(m_result, GetName(), raw, __LINE__) ||
            (ios6 && !RawValuesAreSafe(m_result, GetName(), {&receipt}, __LINE__)))
            return kErrorInvalidArgument;
        // The logged payload names the content after the client, in the
        // order the request log has always shown; the body keeps the form's.
        std::string payload;
        AddFormField("action", "end_transaction", request, payload);
        AddFormField("shop", "ios", request, payload);
        AddFormField("token", m_settings->m_access_token.Get(), request, payload);
        AddRawField("content_id", itemId, request, nullptr);
        if (ios6)
            AddRawField("rdata", receipt, request, nullptr);
        else
            AddRawField("receipt_id", identifier, request, &payload);
        AddFormField("fcid", m_settings->m_clientId, request, payload);
        AppendQueryParam(payload, "content_id", itemId);
        AddIdentityPairs(*m_settings, request, payload, false, hw);
        request.SetUrl(m_serviceUrl, 0);
        request.SetMethod(kqwebtools::kMethodPost);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        LogRequestRecord(m_serviceUrl, payload, "POST", "end_transaction", __LINE__);
        return 0;
    }

    // Reads the answer as the registration does: a status other than "1" gives -11003, an
    // unreadable body -11006. Both return before the cache is touched, so the item stays available
    // if the purchase has to be verified again.
    int32_t ProcessResponseData(const std::string& body) override {
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "end_transaction");
        LogWaitingTime("ending the transaction");
        Console::LogDump(kLevelVerbose, __FILE__, __LINE__,
                         OnlineLibsUtils::Format("Got data from ecomm : {}", body));
        kqwebtools::JsonReader answer;
        std::string status;
        if (answer.Parse(body) != 0 || !ReadCrmText(answer, "status", status)) {
            Fail(m_result, "[end_transaction] Ecomm response failed to parse", __LINE__);
            return -11006;
        }
        if (status != "1") {
            Fail(m_result, "[end_transaction] Ecomm response failed to parse.", __LINE__);
            return -11003;
        }
        // Copied, not moved as in the registration, because ContentIdOf reads m_data next.
        m_responseData = m_data;
        // The purchase is closed at the server: its pending entry goes, so
        // the cache keeps only purchases still under way.
        const std::string contentId = ContentIdOf(m_data);
        // Skipped when m_erasedAtStart is set or when no content id is known. A failed erase is
        // logged only: the purchase is closed at the server and the request must still succeed.
        if (!m_erasedAtStart && !contentId.empty()) {
            const int32_t erased = EraseItemInfoFromCache(contentId, m_settings->m_cachePath.Get());
            LogRequests(kLevelInfo, kModeText, __LINE__,
                        OnlineLibsUtils::Format("[KQEcommCRMService] [end_transaction] PopItemInfo "
                                                "result: {}",
                                                erased));
        }
        return 0;
    }

    int32_t ProcessResponseError(int32_t status, const std::string& body) override {
        const int32_t code = EcommRequest::ProcessResponseError(status, body);
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "end_transaction");
        LogWaitingTime("ending the transaction");
        return ErrorRecord(code, "[end_transaction] Ecomm request data failed to parse");
    }

    int32_t ProcessFailure(int32_t code, const std::string& message) override {
        return FailureRecord(code, message, "end_transaction");
    }

protected:
    // Passes codes other than -11002 through, with the response data left as the input. For -11002
    // it returns the input's record with the count raised and the server's error set; an input
    // that is no object gives kErrorInvalidArgument and the text in unreadable.
    int32_t ErrorRecord(int32_t code, const char* unreadable) {
        if (code != -11002)
            return code;
        PendingTransactionInfo record;
        if (record.FromJson(m_data) != 0 || !IsJsonObject(m_data)) {
            Fail(m_result, unreadable, __LINE__);
            return kErrorInvalidArgument;
        }
        ++record.m_processCount;
        record.SetError(m_result.m_errorCode, m_result.m_errorString.Get(), -3);
        m_responseData = record.ToJson();
        return -11002;
    }

    // The connection's counterpart of ErrorRecord: it has to leave a record in any case, so an
    // input that cannot be read still gives one with the error in it. SetError gets -1 here and -3
    // there.
    int32_t FailureRecord(int32_t code, const std::string& message, const char* type) {
        PendingTransactionInfo record;
        record.FromJson(m_data);
        LogRecord(kLevelMajor, kModeResponse, __LINE__, MakeErrorJson(code, message), type);
        ++record.m_processCount;
        record.SetError(code, message, -1);
        m_responseData = record.ToJson();
        return code;
    }
};

// ---------------------------------------------------------------------------

class RequestCheckLimitations : public RequestEndTransaction {
public:
    using RequestEndTransaction::RequestEndTransaction;
    const char* GetName() const override { return "check_limitations"; }

    // Replaces the frame's headers: this call goes out without a nonce and asks for format v1.3,
    // where the frame asks for v1.5. A header added to the frame's list does not reach this
    // request unless it is added here too.
    int32_t AddHeaders(kqwebtools::UrlRequest& request) override {
        request.AddHeader("X-App", m_settings->m_QVXShortCode);
        request.AddHeader("X-App-Version", m_settings->m_app_version);
        request.AddHeader("X-App-Product-Id", m_settings->m_productID);
        LogRequests(kLevelInfo, kModeText, __LINE__,
                    OnlineLibsUtils::Format("Header X-App[{}]", m_settings->m_QVXShortCode));
        LogRequests(
            kLevelInfo, kModeText, __LINE__,
            OnlineLibsUtils::Format("Header X-App-Product-Id[{}]", m_settings->m_productID));
        LogRequests(kLevelInfo, kModeText, __LINE__,
                    OnlineLibsUtils::Format("Header X-App-Version[{}]", m_settings->m_app_version));
        const char* accept = "application/com.halvorin.ecomm.crm-v1.3+json";
        request.AddHeader("Accept", accept);
        LogRequests(kLevelInfo, kModeText, __LINE__,
                    OnlineLibsUtils::Format("Header Accept[{}]", accept));
        return 0;
    }

    // Sends just the action and the shop; no token, receipt or identity goes with it. The shop is
    // the first billing method of the first item, so further items and methods have no influence.
    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        kqwebtools::JsonReader input;
        input.Parse(m_data);
        std::string payload;
        AddFormField("action", "check_limit", request, payload);
        // -10006 covers an input without items, one whose "items" is no array and an empty array
        // alike; the test also keeps items[0u] below within range.
        const kqwebtools::JsonReader items = input["items"];
        if (!items.IsValid() || !items.GetValue().isArray() || items.size() == 0)
            return -10006;
        // A first item without billing methods asks for an empty shop.
        std::string shop;
        const kqwebtools::JsonReader methods = items[0u]["billing_methods"];
        if (methods.IsValid() && methods.GetValue().isArray() && methods.size() > 0)
            methods[0u]["name"].ReadString(shop);
        if (!RawValuesAreSafe(m_result, GetName(), {&shop}, __LINE__))
            return kErrorInvalidArgument;
        AddRawField("shop", shop, request, &payload);
        request.SetUrl(m_serviceUrl, 0);
        request.SetMethod(kqwebtools::kMethodGet);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        LogRequestRecord(m_serviceUrl, payload, "GET", "check_limitations", __LINE__);
        return 0;
    }

    // Hands the body on as it came, without parsing it; whoever takes the response data has to
    // check that it is JSON.
    int32_t ProcessResponseData(const std::string& body) override {
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "check_limitations");
        LogWaitingTime("checking limitations");
        Console::LogDump(
            kLevelVerbose, __FILE__, __LINE__,
            OnlineLibsUtils::Format("[check_limitations] Got data from ecomm : {}", body));
        m_responseData = body;
        return 0;
    }

    // Calls the frame's reading directly, past RequestEndTransaction's, so that the log and the
    // waiting time name this request; only the record comes from the shared ErrorRecord.
    int32_t ProcessResponseError(int32_t status, const std::string& body) override {
        const int32_t code = EcommRequest::ProcessResponseError(status, body);
        LogRecord(kLevelMajor, kModeError, __LINE__, body, "check_limitations");
        LogWaitingTime("checking limitations");
        return ErrorRecord(code, "[check_limitations] Ecomm request data failed to parse");
    }

    int32_t ProcessFailure(int32_t code, const std::string& message) override {
        return FailureRecord(code, message, "check_limitations");
    }
};

// ---------------------------------------------------------------------------

const Json::Value* FindMember(const Json::Value& object, const std::string& name) {
    // Gives null for a member that is not there, where indexing a const value would give a null
    // value that looks like a member set to null. JsonCpp accepts find on an object or null only,
    // so callers test the type first.
    return object.find(name.data(), name.data() + name.size());
}

// The text of an optional setting, empty when it is unset.
const std::string& TextOf(const OptionalArgument<std::string>& setting) {
    // Static because the function returns a reference: a local empty text would be gone by the
    // time the caller reads it.
    static const std::string kNone;
    return setting.IsSet() ? setting.Get() : kNone;
}

// The waiting time of an answer, logged with `format` ("... {} seconds").
void LogWait(EcommRequest& request, const char* format, int32_t line) {
    // Does what LogWaitingTime does, for requests whose log line has wording of its own; format
    // must hold one {} for the seconds.
    request.m_endTime = static_cast<uint64_t>(GetTimeMs());
    request.m_waitingTime =
        static_cast<double>(request.m_endTime - request.m_startTime) / 1000.0;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", request.m_waitingTime);
    LogRequests(kLevelInfo, kModeText, line, OnlineLibsUtils::Format(format, seconds));
}

// The app receipt as a restored record carries it: the file's bytes in
// Base64; -11012 on a system without receipts or without the file.
int32_t ReadRestoreReceipt(std::string& out) {
    // Rounded down before the comparison: 993.5 counts as 993 and is refused, 994.0 goes on to the
    // file.
    if (std::floor(platform::storekit::FoundationVersionNumber()) <= 993.0)
        return -11012;
    const std::optional<std::string> bytes = platform::storekit::ReadAppStoreReceipt();
    if (!bytes)
        return -11012;
    out.clear();
    kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), out);
    return 0;
}

// A restored purchase's record before its server facts: an App Store
// record, paid, with the app receipt.
PendingTransactionInfo RestoredRecord(const std::string& receipt,
                                      const kqwebtools::JsonReader& element) {
    PendingTransactionInfo record;
    record.m_billingType = "ios";
    record.m_billingName = "ios";
    record.m_storeCertificate.Set(receipt);
    record.m_paymentState = 2;
    std::string status;
    // The status test as a whole picks the value: 3 for "delivered" and 2 otherwise, an absent
    // status included. The payment state above is 2 in both cases.
    record.m_transactionState =
        ReadCrmText(element, "status", status) && status == "delivered" ? 3 : 2;
    return record;
}

// The result element: the record, its content id and its catalogue item
// (`pairs`, a later pair replacing an earlier one of the same name).
std::string RestoredElement(PendingTransactionInfo& record, const std::string& contentId,
                            const kqwebtools::StringPairList& pairs) {
    // Called last, when the ids are in place. Each restored record carries -201 in m_error and the
    // restore flag although its element was handled successfully, so a non-zero m_error alone does
    // not mean that the restore failed.
    record.SetTimestampNow();
    record.m_error = -201;
    record.m_restore = true;
    kqwebtools::JsonWriter writer;
    record.write(writer);
    writer.WriteMember("item_id", contentId);
    // No pairs give an empty object here, whereas WithItem writes null for an item that is not
    // known.
    if (pairs.empty())
        writer.WriteMemberText("item", "{}");
    else
        writer["item"].WriteObjectMap(pairs);
    return writer.ToString();
}

// Adds the element's own members behind those taken from "info". As a later pair wins, a name
// found in both takes the element's value, so the callers must keep this order.
void AddElementMembers(const kqwebtools::JsonReader& element, kqwebtools::StringPairList& pairs) {
    static const char* const kExcluded[] = {"status", "info"};
    element.ReadExcludeItems(std::begin(kExcluded), std::end(kExcluded), pairs);
}

// The restores: the app receipt posted with the action "restore", and an
// answer array turned into restored records, index for index, an unusable
// element leaving a hole (null) or, last, a shorter array.
class RestoreRequest : public EcommRequest {
public:
    using EcommRequest::EcommRequest;

    // m_data is the receipt itself and not JSON, unlike the input of the purchase requests. Unset
    // credentials are sent with an empty value instead of being left out as AddIdentityPairs does.
    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        // The receipt goes as it came, already percent-encoded: a value that
        // would split the form is refused before anything is sent.
        if (!RawValuesAreSafe(m_result, GetName(), {&m_data}, __LINE__))
            return kErrorInvalidArgument;
        const KQEcommCRMService::CreationSettings& settings = *m_settings;
        std::string payload;
        AddFormField("action", "restore", request, payload);
        if (Subscriptions())
            AddFormField("subscriptions", "1", request, payload);
        AddFormField("shop", "ios", request, payload);
        AddFormField("token", TextOf(settings.m_access_token), request, payload);
        AddFormField("fcid", settings.m_clientId, request, payload);
        // Receipts are never logged: "rdata" stays out of the payload.
        AddRawField("rdata", m_data, request, nullptr);
        AddFormField("federation_dc", TextOf(settings.m_federationDC), request, payload);
        if (!settings.m_noFed.empty())
            AddFormField("federation_offline", settings.m_noFed, request, payload);
        AddFormField("federation_credentials", TextOf(settings.m_federationCredential), request,
                     payload);
        AddFormField("anon_credentials", TextOf(settings.m_anonymousCredential), request,
                     payload);
        AddFormField("hdidfv", GetHdidfv(), request, payload);
        request.SetUrl(m_serviceUrl, 0);
        request.SetMethod(kqwebtools::kMethodPost);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        LogRequestRecord(m_serviceUrl, payload, "POST", GetName(), __LINE__);
        return 0;
    }

    // Turns the answer into an array of restored records. An element that cannot be used is
    // skipped and the request still returns 0; only a body that is no JSON fails it, with the
    // message as response data.
    int32_t ProcessResponseData(const std::string& body) override {
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, GetName());
        m_endTime = static_cast<uint64_t>(GetTimeMs());
        m_waitingTime = static_cast<double>(m_endTime - m_startTime) / 1000.0;
        Console::LogDump(kLevelVerbose, __FILE__, __LINE__,
                         OnlineLibsUtils::Format("Got data from ecomm : {}", body));
        kqwebtools::JsonReader answer;
        if (answer.Parse(body) != 0) {
            const std::string message = Prefix() + " Ecomm response failed to parse";
            Fail(m_result, message, __LINE__);
            m_responseData = message;
            return -11006;
        }
        // Only an array's elements have places in the result: an object or
        // a scalar restores nothing.
        kqwebtools::JsonWriter result;
        if (answer.GetValue().isArray()) {
            for (auto it = answer.begin(); it != answer.end(); ++it) {
                std::string element;
                // Writing at the element's own index keeps the places: with the second of three
                // unusable the result is first, null, third; with the third unusable it has two
                // elements.
                if (ProcessElement(*it, element) == 0)
                    result.WriteElement(it.index(), element);
            }
        }
        m_responseData = result.ToString();
        return 0;
    }

    // The raw body replaces the input as response data, whatever code the frame found; no record
    // is built, as the input is a receipt.
    int32_t ProcessResponseError(int32_t status, const std::string& body) override {
        const int32_t code = EcommRequest::ProcessResponseError(status, body);
        LogRecord(kLevelMajor, kModeResponse, __LINE__, body, GetName());
        LogWait(*this, WaitFormat(), __LINE__);
        m_responseData = body;
        return code;
    }

    // The response data is the plain message, not a JSON record as the purchase requests return.
    int32_t ProcessFailure(int32_t code, const std::string& message) override {
        m_responseData = message;
        return code;
    }

protected:
    virtual bool Subscriptions() const = 0;
    virtual const char* WaitFormat() const = 0;
    // One answer element into a result element; non-zero (logged) when the
    // element cannot be restored.
    virtual int32_t ProcessElement(const kqwebtools::JsonReader& element, std::string& out) = 0;

    // Logs and returns without touching m_result, so one bad element does not leave an error on a
    // restore that succeeds.
    static int32_t Unusable(const char* message, int32_t line) {
        LogRequests(kLevelMajor, kModeError, line, message);
        return -11006;
    }
};

// Handles the answer to a "restore" without the subscriptions pair. An element needs an item id
// and a transaction id, or it is dropped; what "info" holds only shapes the item.
class RequestRestoreTransactions : public RestoreRequest {
public:
    using RestoreRequest::RestoreRequest;
    const char* GetName() const override { return "restore_transactions"; }

protected:
    bool Subscriptions() const override { return false; }
    const char* WaitFormat() const override {
        return "[CRM] Waiting time for restore transactions : {} seconds";
    }

    int32_t ProcessElement(const kqwebtools::JsonReader& element, std::string& out) override {
        std::string receipt;
        if (ReadRestoreReceipt(receipt) != 0)
            return Unusable("[Store][Restore] receipt missing.", __LINE__);
        PendingTransactionInfo record = RestoredRecord(receipt, element);
        std::string contentId;
        if (!ReadCrmText(element, "item_id", contentId))
            return Unusable("[Store][Restore] contentId missing.", __LINE__);
        LogRequests(kLevelInfo, kModeText, __LINE__,
                    OnlineLibsUtils::Format("[Store][Restore] contentId found: {}.", contentId));
        if (!ReadCrmText(element, "transaction_id", record.m_transactionId))
            return Unusable("[Store][Restore] Ecomm id missing.", __LINE__);
        kqwebtools::StringPairList pairs;
        const kqwebtools::JsonReader info = element["info"];
        // An array stands for a bundle and is stored whole, as JSON text under "bundle"; an
        // object's members go into the item one by one.
        if (info.IsValid() && info.GetValue().isArray())
            pairs.emplace_back("bundle", info.ToString());
        else
            info.ReadStringMap(pairs);
        AddElementMembers(element, pairs);
        out = RestoredElement(record, contentId, pairs);
        return 0;
    }
};

// Restores subscriptions under stricter rules than the other restore: "info" has to be an object
// marked as a subscription, with four readable numbers and an id, or the element is dropped.
class RequestRestoreSubscriptions : public RestoreRequest {
public:
    using RestoreRequest::RestoreRequest;
    const char* GetName() const override { return "restore_subscriptions"; }

    // One answer element: the record of a valid subscription, or -11006.
    virtual int32_t ProcessSubscription(const kqwebtools::JsonReader& element, std::string& out) {
        std::string receipt;
        if (ReadRestoreReceipt(receipt) != 0)
            return Unusable("[Store][Restore Subscriptions] receipt missing.", __LINE__);
        PendingTransactionInfo record = RestoredRecord(receipt, element);
        if (!ReadCrmText(element, "transaction_id", record.m_transactionId))
            return Unusable("[Store][Restore Subscriptions] Ecomm id missing.", __LINE__);
        std::string contentId;
        if (!ReadCrmText(element, "item_id", contentId))
            return Unusable("[Store][Restore Subscriptions] contentId missing.", __LINE__);
        LogRequests(kLevelInfo, kModeText, __LINE__,
                    OnlineLibsUtils::Format("[Store][Restore Subscriptions] contentId found: {}.",
                                            contentId));
        const kqwebtools::JsonReader info = element["info"];
        const bool isObject = info.IsValid() && info.GetValue().isObject();
        kqwebtools::StringPairList pairs;
        if (isObject)
            info.ReadStringMap(pairs);
        AddElementMembers(element, pairs);
        const Json::Value* flag = isObject ? FindMember(info.GetValue(), "subscription") : nullptr;
        // Only a JSON true counts; a text "true" or a 1 is refused. An "info" that is absent or no
        // object ends here too, as flag is null then, so the reads below can rely on an object.
        if (flag == nullptr || !flag->isBool() || !flag->asBool())
            return Unusable("[Restore Subscriptions] item not a subscription!", __LINE__);
        record.m_subscription = true;
        static const struct {
            const char* name;
            const char* missing;
        } kNumbers[] = {
            {"subscription_duration", "[Restore Subscriptions] duration missing."},
            {"remaining_duration", "[Restore Subscriptions] remaining duration missing."},
            {"purchase_date", "[Restore Subscriptions] purchase timestamp missing."},
            {"expiration_time", "[Restore Subscriptions] expiration timestamp missing."},
        };
        // The numbers are only tested: each must be there and readable as an unsigned 32-bit
        // value. What gets into the item are the pairs collected above, so value is dropped.
        for (const auto& number : kNumbers) {
            uint32_t value = 0;
            if ((info >> kqwebtools::JsonReader::ByName<uint32_t>{number.name, value}) != 0)
                return Unusable(number.missing, __LINE__);
        }
        std::string id;
        if (!ReadCrmText(info, "id", id))
            return Unusable("[Restore Subscriptions] id missing.", __LINE__);
        out = RestoredElement(record, contentId, pairs);
        return 0;
    }

protected:
    bool Subscriptions() const override { return true; }
    const char* WaitFormat() const override {
        return "[EcommCRM] Waiting time for restore subscriptions : {} seconds";
    }
    int32_t ProcessElement(const kqwebtools::JsonReader& element, std::string& out) override {
        return ProcessSubscription(element, out);
    }
};

// ---------------------------------------------------------------------------

// The player's non-consumables: the server's answer under
// "restore_items_cc". A failure keeps its data and its message and reports
// its code: a network failure, an error status or an unreadable body must
// not read as a purchase list.
class RequestGetNonConsumables : public EcommRequest {
public:
    using EcommRequest::EcommRequest;
    const char* GetName() const override { return "get_non_consumables"; }

    // A GET on the "purchases/" path below the service URL. "non_consumables" and "account_id" go
    // with empty values.
    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        request.SetMethod(kqwebtools::kMethodGet);
        std::string payload;
        AddFormField("non_consumables", "", request, payload);
        AddFormField("hdidfv", GetHdidfv(), request, payload);
        AddFormField("imei", GetImei(), request, payload);
        AddFormField("account_id", "", request, payload);
        std::string url = m_serviceUrl;
        // Adds the slash only when the URL does not end in one: both base/crm and base/crm/ lead
        // to base/crm/purchases/.
        const size_t slash = url.rfind('/');
        if (slash != std::string::npos && slash + 1 != url.size())
            url += '/';
        url += "purchases/";
        request.SetUrl(url, 0);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        LogRequestRecord(url, payload, "GET", "get_non_consumables", __LINE__);
        return 0;
    }

    // Any JSON value is accepted and wrapped as it is, so a body of [1] becomes an object with
    // restore_items_cc set to [1]; the reader has to check the inner type.
    int32_t ProcessResponseData(const std::string& body) override {
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "get_non_consumables");
        LogWait(*this, "[CRM] Waiting time validating receipt : {} seconds", __LINE__);
        Json::Value answer;
        if (kqwebtools::ParseJson(body.data(), body.size(), answer) != kqwebtools::kResultOk) {
            Fail(m_result, "[get_non_consumables] Ecomm response failed to parse", __LINE__);
            return -11006;
        }
        Json::Value wrapped(Json::objectValue);
        wrapped["restore_items_cc"] = std::move(answer);
        m_responseData = kqwebtools::JsonText(wrapped);
        return 0;
    }

    // Prefers the server's "title" as response data. Without one the text in m_result becomes the
    // parse message and the response data stays the input that ProcessResponse put there. The code
    // is the frame's in both cases.
    int32_t ProcessResponseError(int32_t status, const std::string& body) override {
        const int32_t code = EcommRequest::ProcessResponseError(status, body);
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "get_non_consumables");
        LogWait(*this, "[get_non_consumables] Waiting time for validating receipt : {} seconds",
                __LINE__);
        const char* unreadable = "[get_non_consumables] Ecomm response failed to parse";
        kqwebtools::JsonReader answer;
        const bool parsed = answer.Parse(body) == 0;
        if (!parsed)
            Fail(m_result, unreadable, __LINE__);
        std::string title;
        if (parsed && answer.GetValue().isObject() && ReadCrmText(answer, "title", title))
            m_responseData = title;
        else
            Fail(m_result, unreadable, __LINE__);
        return code;
    }

    // The response data is a fixed text; the detailed message is in m_result already, put there by
    // the frame before this call.
    int32_t ProcessFailure(int32_t code, const std::string& message) override {
        (void)message;
        m_responseData = "connection error";
        return code;
    }
};

// ---------------------------------------------------------------------------

// Whether the player's subscription is active, with the purchase's own
// identifiers beside the server's billing facts.
class RequestVerifySubscription : public EcommRequest {
public:
    using EcommRequest::EcommRequest;
    const char* GetName() const override { return "verify_subscription"; }

    // The input is parsed only to turn a bad one away early; none of it is sent.
    // ProcessResponseData reads the purchase's identifiers from it once the answer is there.
    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        Json::Value input;
        if (kqwebtools::ParseJson(m_data.data(), m_data.size(), input) != kqwebtools::kResultOk) {
            const char* message = "[verify_subscription] Could not parse request input data";
            m_result.m_errorString.Set(message);
            LogRequests(kLevelMajor, kModeError, __LINE__,
                        "[KQEcommCRMService] [verify_subscription] Could not parse request input "
                        "data");
            LogRequests(kLevelMajor, kModeError, __LINE__, message);
            return kErrorInvalidArgument;
        }
        const KQEcommCRMService::CreationSettings& settings = *m_settings;
        const std::string url = m_serviceUrl + "/subscriptions/";
        LogRequests(kLevelMajor, kModeError, __LINE__, OnlineLibsUtils::Format("url[{}] ", url));
        const std::string hw = GetHardwareMachine();
        const std::string& device = TextOf(settings.m_deviceUDID);
        // The device and the model go unencoded: a value that would split
        // the query is refused before anything is sent.
        if (!RawValuesAreSafe(m_result, GetName(), {&device, &hw}, __LINE__))
            return kErrorInvalidArgument;
        std::string payload;
        AddFormField("fcid", settings.m_clientId, request, payload);
        if (settings.m_deviceUDID.IsSet())
            AddRawField("device_id", device, request, &payload);
        if (settings.m_federationCredential.IsSet())
            AddFormField("federation_credentials", settings.m_federationCredential.Get(), request,
                         payload);
        if (settings.m_anonymousCredential.IsSet())
            AddFormField("anon_credentials", settings.m_anonymousCredential.Get(), request,
                         payload);
        if (settings.m_federationDC.IsSet())
            AddFormField("federation_dc", settings.m_federationDC.Get(), request, payload);
        if (!hw.empty())
            AddRawField("hw_machine", hw, request, &payload);
        request.SetUrl(url, 0);
        request.SetMethod(kqwebtools::kMethodGet);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        LogRequestRecord(url, payload, "GET", "verify_subscription", __LINE__);
        return 0;
    }

    int32_t ProcessResponseData(const std::string& body) override {
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "verify_subscription");
        LogWaitingTime("verifying the subscription");
        Console::LogDump(
            kLevelVerbose, __FILE__, __LINE__,
            OnlineLibsUtils::Format("[verify_subscription] Got data from ecomm : {}", body));
        Json::Value answer;
        if (kqwebtools::ParseJson(body.data(), body.size(), answer) != kqwebtools::kResultOk) {
            Fail(m_result, "[verify_subscription] Ecomm response failed to parse", __LINE__);
            return -11006;
        }
        const Json::Value* status =
            answer.isObject() ? FindMember(answer, "status") : nullptr;
        // The status is a JSON true here, not a text as in the purchase answers. An inactive
        // subscription is an answer and not a failure: the request returns 0, the text says so and
        // no result is written.
        if (status == nullptr || !status->isBool() || !status->asBool()) {
            m_result.m_errorString.Set("[verify_subscription] Status inactive");
            return 0;
        }
        const kqwebtools::JsonReader facts(answer);
        std::string nextBilling;
        int32_t renewals = -1;
        int32_t period = -1;
        ReadOr(facts, "next_billing_time", nextBilling);
        ReadOr(facts, "renewal_count", renewals);
        ReadOr(facts, "period", period);
        const kqwebtools::JsonReader input(m_data);
        // Takes the identifiers from the input's "subscription" object; without one the ids stay
        // empty and auto-renewal stays true.
        const kqwebtools::JsonReader purchase =
            input.IsValid() && input.GetValue().isObject() ? input["subscription"]
                                                           : kqwebtools::JsonReader();
        std::string productId;
        bool autoRenewing = true;
        std::string orderId;
        std::string token;
        if (purchase.IsValid() && purchase.GetValue().isObject()) {
            ReadOr(purchase, "productId", productId);
            ReadOr(purchase, "autoRenewing", autoRenewing);
            ReadOr(purchase, "orderId", orderId);
            ReadOr(purchase, "purchaseToken", token);
        }
        // The input's names are turned into the result's underscore names: productId becomes
        // content_id. "is_active" is true without a test, since an inactive status has returned
        // above.
        kqwebtools::JsonWriter writer;
        writer.WriteMember("is_active", true);
        writer.WriteMember("content_id", productId);
        writer.WriteMember("next_billing_time", nextBilling);
        writer.WriteMember("auto_renewing", autoRenewing);
        writer.WriteMember("order_id", orderId);
        writer.WriteMember("renewal_count", renewals);
        writer.WriteMember("period", period);
        writer.WriteMember("purchase_token", token);
        m_responseData = writer.ToString();
        return 0;
    }

    // For -11002 the server's text gives way to a fixed one and the response data, which
    // ProcessResponse had set to the input, is emptied. -11005 and -11006 keep both as the frame
    // left them.
    int32_t ProcessResponseError(int32_t status, const std::string& body) override {
        LogRequests(kLevelVerbose, kModeText, __LINE__,
                    OnlineLibsUtils::Format("[KQEcommCRMService] [RequestVerifySubscription] "
                                            "ProcessResponseError result: {}, ",
                                            status));
        const int32_t code = EcommRequest::ProcessResponseError(status, body);
        LogRecord(kLevelMajor, kModeResponse, __LINE__, body, "verify_subscription");
        LogWaitingTime("verifying the subscription");
        if (code == -11002) {
            m_result.m_errorString.Set("[verify_subscription] Ecomm response failed with Bad request");
            m_responseData.clear();
        }
        return code;
    }

    int32_t ProcessFailure(int32_t code, const std::string& message) override {
        LogRecord(kLevelMajor, kModeResponse, __LINE__, MakeErrorJson(code, message),
                  "verify_subscription");
        return code;
    }

private:
    // A member of its type, else the default stays.
    template <typename T>
    static void ReadOr(const kqwebtools::JsonReader& reader, const char* name, T& value) {
        // Read into a value of its own, so a failed read cannot disturb the default.
        T read{};
        if ((reader >> kqwebtools::JsonReader::ByName<T>{name, read}) == 0)
            value = read;
    }
};
}  // namespace

// Builds the item in layers, a later one winning: the cached item, the answer's "info", the merged
// bundle, then the answer's other members. The return value says whether the cached item is a
// bundle, not whether the assembly worked.
bool AssembleVerifiedItem(const std::string& cachedItem, const std::string& answerText,
                          kqwebtools::StringPairList& out) {
    static constexpr char kBundle[] = "bundle";
    const kqwebtools::JsonReader cached(cachedItem);
    const kqwebtools::JsonReader answer(answerText);
    if (cached.IsValid() && cached.GetValue().isObject())
        cached.ReadStringMap(out);
    // The null singleton gives the reference something lasting to refer to when the answer has no
    // "info"; the array and object tests below then fail.
    const Json::Value& info =
        answer.IsValid() && answer.GetValue().isObject() && answer.GetValue().isMember("info")
            ? answer.GetValue()["info"]
            : Json::Value::nullSingleton();
    // An array is a bundle's content and goes in as one text; an object's members replace the
    // cached ones of the same name.
    if (info.isArray())
        kqwebtools::SetString(out, "bundle", kqwebtools::JsonText(info));
    else if (info.isObject())
        kqwebtools::JsonReader(info).ReadStringMap(out);
    const Json::Value* bundle = cached.IsValid() && cached.GetValue().isObject()
                                    ? cached.GetValue().find(kBundle, kBundle + 6)
                                    : nullptr;
    const bool isBundle = bundle != nullptr && bundle->isArray();
    if (isBundle) {
        // Becomes an array with the first append. If "info" is neither array nor object, or is
        // empty, it stays null and "bundle" is written as null, so the cached bundle is not passed
        // on without content from the server.
        Json::Value merged(Json::nullValue);
        if (info.isArray() || info.isObject()) {
            // Elements pair up by position; the longer side's rest is dropped.
            Json::ArrayIndex i = 0;
            // Three server elements against two cached ones give two. The server's element is the
            // base, and only "replaced_quantity" comes over from the cached one: a cached 5
            // replaces whatever the server's element says.
            for (auto it = info.begin(); it != info.end() && i < bundle->size(); ++it, ++i) {
                Json::Value element = *it;
                const Json::Value& mine = (*bundle)[i];
                if (mine.isObject() && mine.isMember("replaced_quantity") && element.isObject())
                    element["replaced_quantity"] = mine["replaced_quantity"];
                merged.append(element);
            }
        }
        kqwebtools::SetString(out, "bundle", kqwebtools::JsonText(merged));
    }
    // "status" is read by the caller for the record's state and "info" has been unpacked above;
    // the rest of the answer goes into the item last and so wins.
    static const char* const kExcluded[] = {"status", "info"};
    if (answer.IsValid() && answer.GetValue().isObject())
        answer.ReadExcludeItems(std::begin(kExcluded), std::end(kExcluded), out);
    return isBundle;
}

// Makes the request for a name; an unknown name gives null, which the caller has to check. The
// object comes from New and is handed out as a bare pointer, and settings must outlive it. A new
// request class needs its own branch here.
KQEcommCRMService::EcommRequest* MakeEcommRequest(
    const std::string& name, int32_t requestId, int32_t commandId,
    const KQEcommCRMService::CreationSettings* settings, std::weak_ptr<Service> service) {
    if (name == "pre_buy_registration")
        return New<RequestPreBuyRegistration>(requestId, commandId, settings, std::move(service));
    if (name == "verify_transaction")
        return New<RequestVerifyTransaction>(requestId, commandId, settings, std::move(service));
    if (name == "end_transaction")
        return New<RequestEndTransaction>(requestId, commandId, settings, std::move(service));
    if (name == "check_limitations")
        return New<RequestCheckLimitations>(requestId, commandId, settings, std::move(service));
    if (name == "restore_transactions")
        return New<RequestRestoreTransactions>(requestId, commandId, settings, std::move(service));
    if (name == "restore_subscriptions")
        return New<RequestRestoreSubscriptions>(requestId, commandId, settings,
                                                std::move(service));
    if (name == "get_non_consumables")
        return New<RequestGetNonConsumables>(requestId, commandId, settings, std::move(service));
    if (name == "verify_subscription")
        return New<RequestVerifySubscription>(requestId, commandId, settings, std::move(service));
    return nullptr;
}

}  // namespace iap
