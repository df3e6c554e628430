/*
 * Asks a service locator for a host in two steps that share the caller's connection and `Result`.
 * StartLocatorRequest opens the connection and sends the question; once the transfer has ended,
 * ProcessLocatorResponse checks the answer and stores the host. On failure both return the code
 * they put in `m_errorCode` and give the connection back. The second step gives it back on success
 * too, so each question needs a new start.
 */
#include "service/common/iap_locator.h"

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"
#include "platform/settings.h"
#include "service/common/iap_service.h"

namespace iap {

namespace {

// `line` comes from the caller, so the log names the place that failed and not this helper.
void LogLocator(int32_t line, const std::string& message) {
    Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, line, message);
}

// An invalid handle is left alone, so the failure paths can call this even when no connection was
// made.
void Drop(kqwebtools::UrlConnection& connection) {
    if (connection.IsHandleValid()) {
        connection.CancelRequest();
        connection.Release();
    }
}

}  // namespace

kqwebtools::UrlConnection::CreationSettings StoreConnectionSettings() {
    kqwebtools::UrlConnection::CreationSettings settings;
    settings.totalTimeoutS =
        static_cast<int32_t>(platform::GetSettingInt("store.requestTimeoutS", 20, 1, 3600));
    return settings;
}

int32_t StartLocatorRequest(kqwebtools::KqWebTools& webTools,
                            kqwebtools::UrlConnection& connection, const std::string& url,
                            const char* logPrefix, Result& result) {
    Drop(connection);
    // Doubles as the flag for the shared exit below: null means the request is under way, a text
    // means it gets logged and stored and the connection dropped.
    const char* failure = nullptr;
    int32_t status = 0;
    connection = webTools.CreateUrlConnection(StoreConnectionSettings());
    kqwebtools::UrlRequest request;
    if (!connection.IsHandleValid()) {
        failure = "Could create Silvek connection";
        status = kErrorCannotCreate;
    } else if (request = webTools.CreateUrlRequest(); !request.IsHandleValid()) {
        failure = "Could create Silvek request";
        status = kErrorCannotCreate;
    } else {
        request.SetUrl(url);
        if (const int32_t code = connection.StartRequest(request); code != 0) {
            failure = "Could not start Silvek request";
            status = code;
        }
    }
    // The request handle is released after a successful start too; only the connection stays open
    // for the answer.
    if (request.IsHandleValid())
        request.Release();
    if (failure == nullptr)
        return 0;
    LogLocator(__LINE__, std::string(logPrefix) + failure);
    result.m_errorString.Set(failure);
    Drop(connection);
    result.m_errorCode = status;
    return status;
}

int32_t ProcessLocatorResponse(kqwebtools::UrlConnection& connection, const char* logPrefix,
                               Result& result, std::string& serviceUrl) {
    const std::string prefix = logPrefix;
    int32_t status = 0;
    kqwebtools::UrlResponse response;
    if (connection.HasFailed() || !connection.IsHandleValid()) {
        status = connection.GetLastError();
        LogLocator(__LINE__, OnlineLibsUtils::Format(
                                 (prefix + "Silvek connection failed with code : {}").c_str(),
                                 status));
        result.m_errorString.Set("Silvek connection failed");
    } else if (response = connection.GetUrlResponse(); !response.IsHandleValid()) {
        LogLocator(__LINE__, prefix + "Could not get Silvek response");
        result.m_errorString.Set("Could not get Silvek response");
        status = kResultUnset;
    } else {
        std::string body;
        response.GetDataAsString(body);
        const auto code = static_cast<int32_t>(response.GetResponseCode());
        // A body of "host-1:443\r\n" becomes "host-1:443" and passes IsBareHost, while "a/b" is
        // refused for its slash. A body of just "\n" is not empty, so it skips the no-data case,
        // but the stripped host is empty and it ends as a failed request.
        const std::string host = WithoutFinalLineBreak(body);
        if (code == 200 && body.empty()) {
            LogLocator(__LINE__, prefix + "Silvek request didn't returned any data");
            result.m_errorString.Set("Silvek request didn't returned any data");
            status = kResultUnset;
        } else if (code == 200 && IsBareHost(host)) {
            serviceUrl = host;
        } else {
            LogLocator(__LINE__,
                       OnlineLibsUtils::Format(
                           (prefix + "Silvek request failed with code : {}, reason : {}").c_str(),
                           code, body));
            result.m_errorString.Set("Silvek request failed");
            status = kResultUnset;
        }
    }
    if (response.IsHandleValid())
        response.Release();
    Drop(connection);
    result.m_errorCode = status;
    return status;
}

}  // namespace iap
