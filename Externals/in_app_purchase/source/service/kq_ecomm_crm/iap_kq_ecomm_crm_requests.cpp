// The e-commerce requests: purchase pre-registration, transaction
// verification with the item assembly, transaction closing, the limit check,
// and the restore and subscription requests this build does not send yet.
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_requests.h"

#include <set>
#include <utility>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Alloc.h"
#include "internal/Console.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "object/crm/iap_storetransaction_crm.h"
#include "object/transaction/iap_transaction_info.h"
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
    request.AddData(name, value);
    if (payload != nullptr)
        AppendQueryParam(*payload, name, value);
}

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

bool ReadText(const kqwebtools::JsonReader& reader, const char* name, std::string& out) {
    return (reader >> kqwebtools::JsonReader::ByName<std::string>{name, out}) == 0;
}

// The pairs a purchase form ends with: identities and the device. The
// registration names the client among them ("fcid" before the data centre);
// the verification and the closing have named it earlier.
void AddIdentityPairs(const KQEcommCRMService::CreationSettings& settings,
                      kqwebtools::UrlRequest& request, std::string& payload, bool withFcid,
                      const std::string& hwMachine) {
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

    int32_t ProcessResponseData(const std::string& body) override {
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "pre_buy_registration");
        LogWaitingTime("pre tansaction check");
        Console::LogDump(
            kLevelVerbose, __FILE__, __LINE__,
            OnlineLibsUtils::Format("[pre_buy_registration] Got data from ecomm : {}", body));
        kqwebtools::JsonReader answer;
        std::string status;
        if (answer.Parse(body) != 0 || !ReadText(answer, "status", status)) {
            Fail(m_result, "[pre_buy_registration] Ecomm response failed to parse", __LINE__);
            return -11006;
        }
        if (status != "1") {
            Fail(m_result, "[pre_buy_registration] Ecomm response failed to parse.", __LINE__);
            return -11003;
        }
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
            m_responseData = FailureRecord(saved, m_result.m_errorString.Get(), m_responseData);
            return saved;
        }
        return 0;
    }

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

    int32_t ProcessFailure(int32_t code, const std::string& message) override {
        LogRecord(kLevelMajor, kModeResponse, __LINE__, MakeErrorJson(code, message),
                  "pre_buy_registration");
        m_responseData = FailureRecord(code, message, m_data);
        return code;
    }

private:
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

class RequestVerifyTransaction : public EcommRequest {
public:
    using EcommRequest::EcommRequest;
    const char* GetName() const override { return "verify_transaction"; }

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
        if (!ReadText(input, "item_id", itemId)) {
            Fail(m_result, "[verify_transaction] Could not get item id from input data", __LINE__);
            return kErrorInvalidArgument;
        }
        std::string receipt;
        if (!ReadText(input, "transaction_receipt", receipt)) {
            Fail(m_result, "[verify_transaction] Could not get receipt data from input data",
                 __LINE__);
            return kErrorInvalidArgument;
        }
        const std::string hw = GetHardwareMachine();
        const std::string device =
            m_settings->m_deviceUDID.IsSet() ? m_settings->m_deviceUDID.Get() : "";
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
        ++record.m_processCount;
        kqwebtools::JsonReader answer;
        if (answer.Parse(body) != 0) {
            return Refuse(record, "[verify_transaction] Ecomm response failed to parse");
        }
        std::string status;
        ReadText(answer, "status", status);
        record.m_transactionState = status == "delivered" ? 3 : record.m_paymentState;
        bool subscription = false;
        if ((answer >> kqwebtools::JsonReader::ByName<bool>{"subscription", subscription}) != 0)
            LogRequests(kLevelMajor, kModeError, __LINE__,
                        "[KQEcommCRMService] Failed to read \"subscription\" field");
        else if (subscription)
            record.m_subscription = true;
        std::string transactionId;
        if (!ReadText(answer, "transaction_id", transactionId) || transactionId.empty())
            return Refuse(record, "[verify_transaction] Ecomm response no-valid");
        record.m_transactionId = transactionId;
        std::string header = "true";
        if (!m_hasIsIos6Header)
            LogRequests(kLevelMajor, kModeError, __LINE__,
                        "[KQEcommCRMService] isios6 header missing");
        else
            header = m_isIos6Header;
        const kqwebtools::JsonReader input(m_data);
        std::string certificate;
        if (header == "true")
            ReadText(input, "transaction_receipt", certificate);
        else if (header == "false")
            ReadText(input, "app_receipt", certificate);
        record.m_storeCertificate.Set(certificate);
        bool restore = false;
        answer["restore"].ReadBool(restore);
        bool renewable = false;
        answer["renewable"].ReadBool(renewable);
        record.m_restore = restore && !renewable;
        record.m_error = 0;
        record.m_errorString.clear();

        std::string itemId;
        ReadText(input, "item_id", itemId);
        std::string cached;
        bool useCache = !itemId.empty();
        if (useCache) {
            const int32_t code =
                ReadItemInfoFromCache(itemId, m_settings->m_cachePath.Get(), cached);
            LogRequests(
                kLevelInfo, kModeText, __LINE__,
                OnlineLibsUtils::Format("[KQEcommCRMService] GetItemInfo result: {}, itemStr: {}",
                                        code, code == 0 ? cached : std::string()));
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
        if (useCache && !AssembleVerifiedItem(cached, body, item))
            LogRequests(kLevelMinor, kModeText, __LINE__, "[KQEcommCRMService] not a bundle");
        if (!useCache)
            AssembleAnswerMembers(answer, item);
        m_responseData = WithItem(record, item);
        return 0;
    }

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
        if (ReadText(input, "app_receipt", certificate) ||
            ReadText(input, "transaction_receipt", certificate))
            record.m_storeCertificate.Set(certificate);
        if (!IsJsonObject(m_data)) {
            Fail(m_result, "[verify_transaction] Ecomm request data failed to parse", __LINE__);
            return kErrorInvalidArgument;
        }
        kqwebtools::JsonReader answer;
        std::string transactionId;
        if (answer.Parse(body) == 0 && ReadText(answer, "transaction_id", transactionId))
            record.m_transactionId = transactionId;
        ++record.m_processCount;
        record.m_error = m_result.m_errorCode;
        record.m_errorString = m_result.m_errorString.Get();
        record.m_transactionState = -3;
        record.m_errorMessage = m_result.m_errorMessage.Get();
        kqwebtools::StringPairList item;
        if (kNoItemErrors.count(m_result.m_errorCode) == 0) {
            std::string itemId;
            ReadText(input, "item_id", itemId);
            std::string cached;
            const int32_t read =
                ReadItemInfoFromCache(itemId, m_settings->m_cachePath.Get(), cached);
            LogRequests(
                kLevelVerbose, kModeText, __LINE__,
                OnlineLibsUtils::Format(
                    "[KQEcommCRMService] [verify_transaction_error] GetItemInfo result: {}, "
                    "itemStr: {}",
                    read, read == 0 ? cached : std::string()));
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
    int32_t Refuse(PendingTransactionInfo& record, const char* message) {
        Fail(m_result, message, __LINE__);
        record.SetError(-11006, message, -3);
        m_responseData = record.ToJson();
        return -11006;
    }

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

class RequestEndTransaction : public EcommRequest {
public:
    using EcommRequest::EcommRequest;
    const char* GetName() const override { return "end_transaction"; }

    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        kqwebtools::JsonReader input;
        if (input.Parse(m_data) != 0) {
            Fail(m_result, "[end_transaction] Could not parse request input data", __LINE__);
            return kErrorInvalidArgument;
        }
        std::string itemId;
        if (!ReadText(input, "item_id", itemId)) {
            Fail(m_result, "[end_transaction] Could not get item id from input data", __LINE__);
            return kErrorInvalidArgument;
        }
        std::string receipt;
        if (!ReadText(input, "transaction_receipt", receipt)) {
            Fail(m_result, "[end_transaction] Could not get receipt data from input data",
                 __LINE__);
            return kErrorInvalidArgument;
        }
        std::string identifier;
        ReadText(input, "transaction_identifier", identifier);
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

    int32_t ProcessResponseData(const std::string& body) override {
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "end_transaction");
        LogWaitingTime("ending the transaction");
        Console::LogDump(kLevelVerbose, __FILE__, __LINE__,
                         OnlineLibsUtils::Format("Got data from ecomm : {}", body));
        kqwebtools::JsonReader answer;
        std::string status;
        if (answer.Parse(body) != 0 || !ReadText(answer, "status", status)) {
            Fail(m_result, "[end_transaction] Ecomm response failed to parse", __LINE__);
            return -11006;
        }
        if (status != "1") {
            Fail(m_result, "[end_transaction] Ecomm response failed to parse.", __LINE__);
            return -11003;
        }
        m_responseData = m_data;
        // The purchase is closed at the server: its pending entry goes, so
        // the cache keeps only purchases still under way.
        const std::string contentId = ContentIdOf(m_data);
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

    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        kqwebtools::JsonReader input;
        input.Parse(m_data);
        std::string payload;
        AddFormField("action", "check_limit", request, payload);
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

    int32_t ProcessResponseData(const std::string& body) override {
        LogRecord(kLevelDebug, kModeResponse, __LINE__, body, "check_limitations");
        LogWaitingTime("checking limitations");
        Console::LogDump(
            kLevelVerbose, __FILE__, __LINE__,
            OnlineLibsUtils::Format("[check_limitations] Got data from ecomm : {}", body));
        m_responseData = body;
        return 0;
    }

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

// The restore and subscription requests of the frame: this build does not
// send them, and says so once the URLs are known.
class RequestNotAvailable : public RequestEndTransaction {
public:
    RequestNotAvailable(const char* name, int32_t requestId, int32_t commandId,
                        const KQEcommCRMService::CreationSettings* settings,
                        std::weak_ptr<Service> service)
        : RequestEndTransaction(requestId, commandId, settings, std::move(service)), m_name(name) {}
    const char* GetName() const override { return m_name; }

    int32_t PrepareRequest(kqwebtools::UrlRequest&) override {
        Fail(m_result, Prefix() + " not available", __LINE__);
        return kResultUnset;
    }
    int32_t ProcessResponseData(const std::string&) override { return kResultUnset; }
    int32_t ProcessFailure(int32_t code, const std::string&) override { return code; }

private:
    const char* m_name;
};

}  // namespace

bool AssembleVerifiedItem(const std::string& cachedItem, const std::string& answerText,
                          kqwebtools::StringPairList& out) {
    static constexpr char kBundle[] = "bundle";
    const kqwebtools::JsonReader cached(cachedItem);
    const kqwebtools::JsonReader answer(answerText);
    if (cached.IsValid() && cached.GetValue().isObject())
        cached.ReadStringMap(out);
    const Json::Value& info =
        answer.IsValid() && answer.GetValue().isObject() && answer.GetValue().isMember("info")
            ? answer.GetValue()["info"]
            : Json::Value::nullSingleton();
    if (info.isArray())
        kqwebtools::SetString(out, "bundle", kqwebtools::JsonText(info));
    else if (info.isObject())
        kqwebtools::JsonReader(info).ReadStringMap(out);
    const Json::Value* bundle = cached.IsValid() && cached.GetValue().isObject()
                                    ? cached.GetValue().find(kBundle, kBundle + 6)
                                    : nullptr;
    const bool isBundle = bundle != nullptr && bundle->isArray();
    if (isBundle) {
        Json::Value merged(Json::nullValue);
        if (info.isArray() || info.isObject()) {
            // Elements pair up by position; the longer side's rest is dropped.
            Json::ArrayIndex i = 0;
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
    static const char* const kExcluded[] = {"status", "info"};
    if (answer.IsValid() && answer.GetValue().isObject())
        answer.ReadExcludeItems(std::begin(kExcluded), std::end(kExcluded), out);
    return isBundle;
}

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
    for (const char* other : {"get_non_consumables", "restore_transactions",
                              "restore_subscriptions", "verify_subscription"})
        if (name == other)
            return New<RequestNotAvailable>(other, requestId, commandId, settings,
                                            std::move(service));
    return nullptr;
}

}  // namespace iap
