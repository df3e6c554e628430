// The e-commerce request frame: waiting for the server's URLs, the common
// headers and their nonce, the transfer, and the reading of error answers.
#include <sys/random.h>

#include <cstdio>
#include <utility>

#include "Nimbra/Nimbra.h"
#include "OnlineLibsUtils/String/String.h"
#include "iap_store/iap_store.h"
#include "internal/Console.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "platform/settings.h"
#include "service/common/iap_locator.h"
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_service.h"
#include "utils/Utils.h"

namespace iap {

namespace {

void LogFrame(int32_t level, int32_t line, const std::string& message) {
    Console::Log(level, level >= kLevelInfo ? kModeText : kModeError, "IAP", __FILE__, line,
                 message);
}

constexpr char kNonceAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr size_t kNonceAlphabetSize = sizeof kNonceAlphabet - 1;  // 66
// Must not exceed kNonceAlphabetSize: MakeEcommNonce draws without putting back, so 64 of the 66
// characters are used and two are left over.
constexpr size_t kNonceLength = 64;

// A uniform draw below `bound` from the kernel's generator, by rejection so
// that no character is likelier than another.
uint32_t RandomBelow(uint32_t bound) {
    // The largest multiple of bound that UINT32_MAX reaches. For 66 the remainder is 3 and the
    // limit 4294967292, so only the top four values are thrown away and each remainder keeps the
    // same number of sources. A bound of 0 would divide by zero.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        uint32_t value = 0;
        size_t got = 0;
        while (got < sizeof value) {
            const ssize_t n =
                ::getrandom(reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
            if (n > 0)
                got += static_cast<size_t>(n);
        }
        if (value < limit)
            return value % bound;
    }
}

}  // namespace

// Draws 64 different characters by a partial shuffle: a drawn slot is refilled from the end of the
// pool, so no character occurs twice in a nonce.
std::string MakeEcommNonce() {
    char pool[kNonceAlphabetSize];
    for (size_t i = 0; i < kNonceAlphabetSize; ++i)
        pool[i] = kNonceAlphabet[i];
    std::string nonce;
    nonce.reserve(kNonceLength);
    size_t left = kNonceAlphabetSize;
    for (size_t i = 0; i < kNonceLength; ++i) {
        const uint32_t at = RandomBelow(static_cast<uint32_t>(left));
        nonce.push_back(pool[at]);
        // With 66 left, drawing slot 0 takes 'A', then moves '~' from slot 65 into it and leaves
        // 65 candidates. Drawing the last slot copies it onto itself and just shortens the pool.
        pool[at] = pool[--left];
    }
    return nonce;
}

// Tells whether a value can go into a form without encoding: '&', '#', a space and control bytes
// would split or cut the pair. '%' passes, so text that is already percent-encoded gets through,
// and an empty value passes too.
bool IsSafeRawFormValue(const std::string& value) {
    for (const char c : value) {
        // Without the cast a char that is signed would make bytes from 0x80 up negative and so
        // fail them as control characters; as unsigned they pass.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&' || c == '#' || c == ' ' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

// The settings are kept as a bare pointer and must outlive the request. The service is held
// weakly, so a waiting request does not keep it alive.
KQEcommCRMService::EcommRequest::EcommRequest(int32_t requestId, int32_t commandId,
                                              const CreationSettings* settings,
                                              std::weak_ptr<Service> service)
    : Request(requestId, commandId), m_service(std::move(service)), m_settings(settings) {}

KQEcommCRMService::EcommRequest::~EcommRequest() {
    DropConnection();
}

// Called before a restart, after an answer, on time-out, on Cancel and from the destructor, so it
// has to do nothing when there is no connection. The transfer is cancelled before its handle is
// given up.
void KQEcommCRMService::EcommRequest::DropConnection() {
    if (m_connection.IsHandleValid()) {
        m_connection.CancelRequest();
        m_connection.Release();
    }
}

// Stops the transfer but keeps the handle and m_state, unlike Cancel: a later Update still reads
// the outcome through ProcessResponse once the connection no longer runs.
void KQEcommCRMService::EcommRequest::CancelTransfer() {
    if (m_connection.IsHandleValid())
        m_connection.CancelRequest();
}

void KQEcommCRMService::EcommRequest::LogWaitingTime(const char* what) {
    m_endTime = static_cast<uint64_t>(GetTimeMs());
    // m_startTime is set in PrepareRequest, so the time covers queueing as well as the transfer;
    // 1500 ms is logged as 1.5.
    m_waitingTime = static_cast<double>(m_endTime - m_startTime) / 1000.0;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", m_waitingTime);
    LogFrame(
        kLevelInfo, __LINE__,
        OnlineLibsUtils::Format(
            (std::string("[CRM] Waiting time for ") + what + " : {} seconds").c_str(), seconds));
}

// Polled state machine: 0 waits for both URLs, 1 for the transfer; 2 is done, -1 failed and 3
// cancelled, and those three do nothing more. One call makes at most one step, so URLs found in
// this call start the request in the next.
void KQEcommCRMService::EcommRequest::Update() {
    switch (m_state) {
        case 0: {
            if (!m_serviceUrl.empty() && !m_apiRootUrl.empty()) {
                if (Start() == 0) {
                    m_state = 1;
                } else {
                    ProcessFailure(m_result.m_errorCode, m_result.m_errorString.Get());
                    m_state = -1;
                }
                return;
            }
            // A locator that never learns the URLs must not hold a purchase
            // step for ever: after the setting's time the start fails.
            const int64_t now = GetTimeMs();
            // Negative means the wait has not begun: it counts from the first Update that lacks a
            // URL, not from construction.
            if (m_waitStartMs < 0)
                m_waitStartMs = now;
            const int64_t limit =
                platform::GetSettingInt("store.locatorWaitMs", 60000, 0, 24 * 3600 * 1000);
            if (now - m_waitStartMs >= limit) {
                // Start returns -11001 here before it makes a connection; it is called for its
                // error text and log line. With only the API root absent it would start the
                // transfer, so that case writes the same result itself.
                if (m_serviceUrl.empty()) {
                    Start();
                } else {
                    m_result.m_errorCode = -11001;
                    m_result.m_errorString.Set(Prefix() +
                                               "Could not start request without kq ecommerce url");
                }
                ProcessFailure(m_result.m_errorCode, m_result.m_errorString.Get());
                m_state = -1;
                return;
            }
            std::shared_ptr<Service> service = m_service.lock();
            Store* store = service ? service->GetStore() : nullptr;
            std::shared_ptr<Nimbra> client = store ? store->GetNimbra().lock() : nullptr;
            if (!client)
                return;
            std::string url;
            if (client->Locate().GetCachedServiceUrl("crm_iap", &url) == 0)
                m_serviceUrl = url;
            url.clear();
            if (client->Locate().GetCachedServiceUrl("ecomm_api_root", &url) == 0)
                m_apiRootUrl = url;
            return;
        }
        case 1:
            if (m_connection.IsRunning()) {
                // The deadline is the request's, not its transfer's: the
                // service's transfers go one at a time, so one waiting behind
                // a slow one (a purchase behind the limits' question) ends on
                // time too, as timed out, without having been sent.
                if (GetTimeMs() >= m_deadlineMs) {
                    // FailConnection sets the text and calls ProcessFailure but leaves m_errorCode
                    // alone, so the code is stored separately afterwards.
                    FailConnection(kqwebtools::kResultTimedOut);
                    m_result.m_errorCode = kqwebtools::kResultTimedOut;
                    DropConnection();
                    m_state = -1;
                }
                return;
            }
            m_state = ProcessResponse() == 0 ? 2 : -1;
            return;
        default:
            return;
    }
}

// State 3 makes later Updates do nothing. ProcessFailure is not called, so a cancelled request
// gets no failure record.
int32_t KQEcommCRMService::EcommRequest::Cancel() {
    DropConnection();
    m_state = 3;
    return 0;
}

// Makes connection, request, headers, body and transfer in that order; the first step that fails
// picks the log line and the code, and the rest are skipped.
int32_t KQEcommCRMService::EcommRequest::Start() {
    const std::string prefix = Prefix();
    if (m_serviceUrl.empty()) {
        m_result.m_errorCode = -11001;
        m_result.m_errorString.Set(prefix + "Could not start request without kq ecommerce url");
        LogFrame(
            kLevelMajor, __LINE__,
            OnlineLibsUtils::Format(
                "[KQEcommCRMService] Could not start {} request without kq ecommerce url", prefix));
        return -11001;
    }
    DropConnection();
    const kqwebtools::UrlConnection::CreationSettings settings = StoreConnectionSettings();
    m_deadlineMs = GetTimeMs() + static_cast<int64_t>(settings.totalTimeoutS) * 1000;
    m_connection = m_webTools.CreateUrlConnection(settings);
    kqwebtools::UrlRequest request;
    const char* failure = nullptr;
    const char* message = nullptr;
    int32_t code = 0;
    if (!m_connection.IsHandleValid()) {
        failure = "[KQEcommCRMService] Could not create {} connection";
        message = " Could not create connection";
        code = kqwebtools::kResultOutOfMemory;
    } else if (request = m_webTools.CreateUrlRequest(); !request.IsHandleValid()) {
        failure = "[KQEcommCRMService] Could not create {} request";
        message = " Could not create request";
        code = kqwebtools::kResultOutOfMemory;
    } else if (code = AddHeaders(request); code != 0) {
        failure = "[KQEcommCRMService] Could not prepare {} request";
    } else if (code = PrepareRequest(request); code != 0) {
        failure = "[KQEcommCRMService] Could not prepare {} request";
    } else if (code = m_connection.StartRequest(request); code != 0) {
        failure = "[KQEcommCRMService] Could not start {} request";
        message = "Could not start request";
    }
    if (request.IsHandleValid())
        request.Release();
    if (failure == nullptr)
        return 0;
    LogFrame(kLevelMajor, __LINE__, OnlineLibsUtils::Format(failure, prefix));
    // For a failure in AddHeaders or PrepareRequest message is null, so the text PrepareRequest
    // has put into m_result survives.
    if (message != nullptr)
        m_result.m_errorString.Set(prefix + message);
    DropConnection();
    m_result.m_errorCode = code;
    return code;
}

void KQEcommCRMService::EcommRequest::FailConnection(int32_t code) {
    const std::string prefix = Prefix();
    const std::string message = prefix + " Connection failed";
    m_result.m_errorString.Set(message);
    LogFrame(kLevelMajor, __LINE__,
             OnlineLibsUtils::Format("[KQEcommCRMService] {} connection failed with code : {}",
                                     prefix, code));
    ProcessFailure(code, message);
}

int32_t KQEcommCRMService::EcommRequest::AddHeaders(kqwebtools::UrlRequest& request) {
    const std::string nonce = MakeEcommNonce();
    request.AddHeader("X-App", m_settings->m_QVXShortCode);
    request.AddHeader("X-App-Version", m_settings->m_app_version);
    request.AddHeader("X-App-Product-Id", m_settings->m_productID);
    request.AddHeader("X-App-Nounce", nonce);
    LogFrame(kLevelInfo, __LINE__,
             OnlineLibsUtils::Format("Header X-App[{}]", m_settings->m_QVXShortCode));
    LogFrame(kLevelInfo, __LINE__,
             OnlineLibsUtils::Format("Header X-App-Product-Id[{}]", m_settings->m_productID));
    LogFrame(kLevelInfo, __LINE__,
             OnlineLibsUtils::Format("Header X-App-Version[{}]", m_settings->m_app_version));
    const char* accept = "application/com.halvorin.ecomm.crm-v1.5+json";
    request.AddHeader("Accept", accept);
    LogFrame(kLevelInfo, __LINE__, OnlineLibsUtils::Format("Header Accept[{}]", accept));
    return 0;
}

// A broken connection, an absent answer, a 200 and other statuses each go to their own handler.
// The handler's code becomes the request's result and, through Update, its final state: 0 gives 2,
// anything else -1.
int32_t KQEcommCRMService::EcommRequest::ProcessResponse() {
    const std::string prefix = Prefix();
    int32_t code = 0;
    kqwebtools::UrlResponse response;
    if (!m_connection.IsHandleValid() || m_connection.HasFailed()) {
        code = m_connection.GetLastError();
        FailConnection(code);
    } else if (response = m_connection.GetUrlResponse(); !response.IsHandleValid()) {
        const std::string message = prefix + " Could not get response";
        m_result.m_errorString.Set(message);
        LogFrame(kLevelMajor, __LINE__,
                 OnlineLibsUtils::Format("[KQEcommCRMService] {} Could not get response", prefix));
        code = kResultUnset;
        ProcessFailure(code, message);
    } else if (const auto status = static_cast<int32_t>(response.GetResponseCode());
               status == 200) {
        if (const int32_t check = ValidateResponse(response); check != 0) {
            code = ProcessValidationFailure(check);
        } else {
            // Read before the body is handled, because the verification picks the receipt by this
            // header. The flag keeps a header that was not sent apart from an empty one.
            const char* header = response.GetHeaderField("isios6");
            m_hasIsIos6Header = header != nullptr;
            m_isIos6Header = header != nullptr ? header : "";
            std::string body;
            response.GetDataAsString(body);
            code = ProcessResponseData(body);
        }
    } else {
        // An error answer starts with the input as response data; a handler that builds no record
        // of its own leaves it so.
        m_responseData = m_data;
        std::string body;
        response.GetDataAsString(body);
        code = ProcessResponseError(status, body);
    }
    if (response.IsHandleValid())
        response.Release();
    DropConnection();
    // This overwrites the server's code that ProcessResponseError put there: with a server code of
    // -26 the handlers see -26, and afterwards m_errorCode is -11002. They must copy it into their
    // record before they return.
    m_result.m_errorCode = code;
    return code;
}

// A 200 without bytes counts as a failure, so ProcessResponse never gives ProcessResponseData an
// empty answer.
int32_t KQEcommCRMService::EcommRequest::ValidateResponse(const kqwebtools::UrlResponse& response) {
    const void* bytes = nullptr;
    uint64_t size = 0;
    if (response.GetData(&bytes, &size) == 0 && bytes != nullptr && size != 0)
        return 0;
    const std::string prefix = Prefix();
    m_result.m_errorString.Set(prefix + " Could not get request data");
    LogFrame(kLevelMajor, __LINE__,
             OnlineLibsUtils::Format("[KQEcommCRMService] {} Could not get request data", prefix));
    m_result.m_errorCode = -11006;
    return -11006;
}

// Sorts error answers into three codes: -11005 for status 500, whose body is not read, -11006 for
// a body without the five expected members, and -11002 when the server's own error could be read.
// The purchase requests build an error record only for -11002.
int32_t KQEcommCRMService::EcommRequest::ProcessResponseError(int32_t status,
                                                              const std::string& body) {
    const std::string prefix = Prefix();
    if (status == 500) {
        const std::string message = prefix + " Internal Server Error";
        m_result.m_errorString.Set(message);
        m_result.m_errorCode = -11005;
        LogFrame(kLevelMajor, __LINE__,
                 OnlineLibsUtils::Format("[KQEcommCRMService] {} with code: {}", message, -11005));
        return -11005;
    }
    kqwebtools::JsonReader reader;
    bool failed = reader.Parse(body) != 0 || !reader.IsValid();
    if (!failed) {
        failed =
            ReadMember(reader, "code", m_result.m_ecommError) != 0 ||
            ReadMember(reader, "code_str", m_result.m_ecommErrorString) != 0 ||
            ReadMember(reader, "message", m_result.m_ecommErrorMessage) != 0 ||
            ReadMember(reader, "next_transaction_time", m_result.m_ecommTransactionTime) != 0 ||
            ReadMember(reader, "seconds_before_next_transaction",
                       m_result.m_ecommTransactionSeconds) != 0;
    }
    if (failed) {
        m_result.m_errorString.Set(prefix + " Failed to parse ecomm response");
        m_result.m_errorCode = -11006;
        return -11006;
    }
    ResultEcomm& result = m_result;
    result.m_errorString = result.m_ecommErrorString;
    result.m_errorCode = result.m_ecommError.Get();
    result.m_errorMessage = result.m_ecommErrorMessage;
    result.m_transactionTime = result.m_ecommTransactionTime;
    result.m_transactionSeconds = result.m_ecommTransactionSeconds;
    LogFrame(
        kLevelMajor, __LINE__,
        OnlineLibsUtils::Format("{} Error while getting : {} [{}] [{}]", prefix, result.m_errorCode,
                                result.m_errorString.Get(), result.m_errorMessage.Get()));
    return -11002;
}

std::string KQEcommCRMService::EcommRequest::MakeErrorJson(int32_t code,
                                                           const std::string& message) {
    kqwebtools::JsonWriter writer;
    writer.WriteMember("error", code);
    writer.WriteMember("error_string", message);
    return writer.ToString();
}

void KQEcommCRMService::EcommRequest::AddFormField(const std::string& name,
                                                   const std::string& value,
                                                   kqwebtools::UrlRequest& request,
                                                   std::string& payload) {
    // Encoded once, and the same text goes into the form and the log. The three credential fields
    // are sent but kept out of the payload; a new field of that kind has to be added to this list.
    const std::string encoded = kqwebtools::UrlEncode(value);
    request.AddData(name, encoded);
    if (name != "token" && name != "federation_credentials" && name != "anon_credentials")
        AppendQueryParam(payload, name, encoded);
}

}  // namespace iap
