/*
 * Moves a request through two network calls that share m_connection: the locator call, then the
 * main request. Derived classes supply the start and processing steps, and Update turns their
 * return codes into states, where nonzero ends in -1. A derived Start can use StartMainRequest,
 * which calls back PrepareRequest to fill in the URL and method.
 */
#include "service/common/iap_located_request.h"

#include <utility>

#include "Nimbra/Nimbra.h"
#include "OnlineLibsUtils/String/String.h"
#include "iap_store/iap_store.h"
#include "internal/Console.h"
#include "platform/settings.h"
#include "service/common/iap_locator.h"
#include "utils/Utils.h"

namespace iap {

LocatedRequest::LocatedRequest(int32_t requestId, int32_t commandId,
                               std::weak_ptr<Service> service)
    : Request(requestId, commandId), m_service(std::move(service)) {}

LocatedRequest::~LocatedRequest() {
    DropConnection();
}

// Cancels before releasing, as the handle is given up by the release. The check lets callers use
// this whether or not a connection was made.
void LocatedRequest::DropConnection() {
    if (m_connection.IsHandleValid()) {
        m_connection.CancelRequest();
        m_connection.Release();
    }
}

// State 4 falls to the default case of Update, so nothing more happens, and IsFinished stays false
// for it.
int32_t LocatedRequest::Cancel() {
    DropConnection();
    m_state = 4;
    return 0;
}

namespace {

void LogStart(int32_t line, const std::string& message) {
    Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, line, message);
}

}  // namespace

int32_t LocatedRequest::StartMainRequest(const char* logPrefix, Result& result) {
    const std::string prefix = std::string("[") + GetName() + "]";
    // The locator address is tested first, since it is still empty when the cache wait ran out.
    // The "{}" is filled with the request's name, giving for example "Could not start
    // [download_icons] request without silvek url".
    if (m_locatorUrl.empty() || m_serviceUrl.empty()) {
        const char* what = m_locatorUrl.empty() ? "silvek" : "service";
        LogStart(__LINE__, OnlineLibsUtils::Format((std::string(logPrefix) + "Could not start {} "
                                                    "request without " + what + " url")
                                                       .c_str(),
                                                   prefix));
        result.m_errorCode = -11001;
        result.m_errorString.Set(prefix + "Could not start request without " + what + " url");
        return -11001;
    }
    // The locator call's connection may still be held here, so it is dropped before m_connection
    // is overwritten.
    DropConnection();
    kqwebtools::UrlConnection::CreationSettings settings = ConnectionSettings();
    // A total timeout of 0 counts as unset and takes the store's value; the other options stay as
    // ConnectionSettings gave them.
    if (settings.totalTimeoutS == 0)
        settings.totalTimeoutS = StoreConnectionSettings().totalTimeoutS;
    const char* failure = nullptr;
    const char* message = nullptr;
    int32_t status = 0;
    m_connection = m_webTools.CreateUrlConnection(settings);
    kqwebtools::UrlRequest request;
    if (!m_connection.IsHandleValid()) {
        failure = "Could create {} connection";
        message = " Could create connection";
        status = kqwebtools::kResultOutOfMemory;
    } else if (request = m_webTools.CreateUrlRequest(); !request.IsHandleValid()) {
        failure = "Could create {} request";
        message = " Could create request";
        status = kqwebtools::kResultOutOfMemory;
    } else if (const int32_t prepared = PrepareRequest(request); prepared != 0) {
        // `message` stays null here, so an error text that PrepareRequest put into its result is
        // kept.
        failure = "Could not prepare {} request";
        status = prepared;
    } else if (const int32_t started = m_connection.StartRequest(request); started != 0) {
        failure = "Could not start {} request";
        message = "Could not start request";
        status = started;
    }
    // The request handle is released on success as well as on failure, so this must stay ahead of
    // the early return.
    if (request.IsHandleValid())
        request.Release();
    if (failure == nullptr)
        return 0;
    LogStart(__LINE__, OnlineLibsUtils::Format((std::string(logPrefix) + failure).c_str(), prefix));
    if (message != nullptr)
        result.m_errorString.Set(prefix + message);
    DropConnection();
    result.m_errorCode = status;
    return status;
}

void LocatedRequest::Update() {
    switch (m_state) {
        case 0: {
            if (!m_locatorUrl.empty()) {
                m_state = StartLocatorRequest() == 0 ? 1 : -1;
                return;
            }
            const int64_t now = GetTimeMs();
            // The wait's bound is read when the wait begins: the request asks
            // the cache every frame meanwhile.
            if (m_waitStartMs < 0) {
                m_waitStartMs = now;
                m_waitLimitMs =
                    platform::GetSettingInt("store.locatorWaitMs", 60000, 0, 24 * 3600 * 1000);
            }
            // Tested before the cache is asked: with a limit of 0 the first Update already calls
            // Start, as 0 >= 0.
            if (now - m_waitStartMs >= m_waitLimitMs) {
                m_state = Start() == 0 ? 2 : -1;
                return;
            }
            // A service, store or client that is gone counts as an address not found yet, so the
            // next Update tries again until the limit. The shared pointers keep service and client
            // alive during the lookup.
            std::shared_ptr<Service> service = m_service.lock();
            Store* store = service ? service->GetStore() : nullptr;
            std::shared_ptr<Nimbra> client = store ? store->GetNimbra().lock() : nullptr;
            std::string url;
            // The state stays 0 when the address is found; the next Update sees it and starts the
            // locator call.
            if (client && client->Locate().GetCachedServiceUrl("silvek", &url) == 0)
                m_locatorUrl = LocatorAddress(std::move(url));
            return;
        }
        case 1:
            if (m_connection.IsRunning())
                return;
            // A locator answer that returns 0 but leaves no server address fails here, before
            // Start is tried.
            if (ProcessLocatorResponse() != 0 || m_serviceUrl.empty())
                m_state = -1;
            else
                m_state = Start() == 0 ? 2 : -1;
            return;
        case 2:
            if (m_connection.IsRunning())
                return;
            m_state = ProcessResponse() == 0 ? 3 : -1;
            return;
        default:
            return;
    }
}

}  // namespace iap
