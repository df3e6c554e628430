// The e-commerce service: the store's client of the makers' e-commerce
// server. It announces a purchase before the App Store payment (and keeps the
// item in the pending-items cache "tcache.bin"), verifies a paid transaction
// and merges the server's item information with the cached item, closes the
// transaction and asks the shop's purchase limits. The server's URL comes
// from the online client's locator cache ("crm_iap", "ecomm_api_root").
// Owned by the controller through a shared pointer; driven from the store's
// update, whose thread runs every operation.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kqwebtools/kqwebtools.h"
#include "kqwebtools/url_connection.h"
#include "kqwebtools/values.h"
#include "service/common/iap_service.h"
#include "service/common/iap_web_service.h"

namespace iap {

class KQEcommCRMService : public WebService {
public:
    struct CreationSettings {
        virtual ~CreationSettings() = default;
        // The eleven keys in order; the first failure is logged, clears the
        // settings and is returned.
        virtual int32_t read(const kqwebtools::JsonReader& reader);
        // Keeps the cache path and the documents folder.
        virtual void Clear();
        // 0, -100002 for a value that is no text, -10002 for another name.
        virtual int32_t Update(const SettingPair& setting);

        std::string m_QVXShortCode;
        std::string m_productID;
        std::string m_clientId;
        std::string m_noFed;
        std::string m_documentsPath;
        OptionalArgument<std::string> m_federationCredential;
        OptionalArgument<std::string> m_anonymousCredential;
        OptionalArgument<std::string> m_deviceUDID;
        OptionalArgument<std::string> m_compositeKey;
        OptionalArgument<std::string> m_cachePath;
        OptionalArgument<std::string> m_federationDC;
        OptionalArgument<std::string> m_access_token;
        std::string m_app_version;
    };

    // The common result with the e-commerce server's error answer.
    class ResultEcomm : public Result {
    public:
        int32_t read(const kqwebtools::JsonReader& reader) override;
        int32_t write(kqwebtools::JsonWriter& writer) const override;
        OptionalArgument<int32_t> m_ecommError;
        OptionalArgument<std::string> m_ecommErrorString;
        OptionalArgument<std::string> m_ecommErrorMessage;
        OptionalArgument<std::string> m_ecommTransactionTime;
        OptionalArgument<int32_t> m_ecommTransactionSeconds;
    };

    class EcommRequest;

    KQEcommCRMService();
    ~KQEcommCRMService() override;

    int32_t UpdateSettings(const SettingPair& setting) override;
    int32_t StartRequest(const char* name, const char* data, int32_t commandId,
                         int32_t& requestId) override;
    bool IsRequestSupported(const char* name) const override;
    void CancelTransfers() override;

    const CreationSettings& GetSettings() const { return m_settings; }
    const std::string& GetServiceUrl() const { return m_serviceUrl; }
    const std::string& GetApiRootUrl() const { return m_apiRootUrl; }


protected:
    const char* LogTag() const override { return "KQEcommCRMService"; }
    int32_t ReadSettings(const kqwebtools::JsonReader& reader) override;
    void OnRequestFinished(Request& request) override;

private:
    int32_t StartVerification(const std::string& name, const char* data, int32_t commandId,
                              int32_t& requestId);
    int32_t StartClosing(const char* data, int32_t commandId, int32_t& requestId);
    int32_t CreateRequest(const std::string& name, const char* data, int32_t commandId,
                          int32_t& requestId, bool erasedAtStart = false);

    std::string m_serviceUrl;
    std::string m_apiRootUrl;
    CreationSettings m_settings;
};

// The frame of every e-commerce request: states 0 (waiting for the URLs),
// 1 (running), 2 (done), -1 (failed), 3 (cancelled); one step per Update.
class KQEcommCRMService::EcommRequest : public Request {
public:
    EcommRequest(int32_t requestId, int32_t commandId, const CreationSettings* settings,
                 std::weak_ptr<Service> service);
    ~EcommRequest() override;

    bool IsInProgress() const override { return m_state == 1; }
    bool IsFinished() const override { return m_state == -1 || m_state == 2; }
    bool IsCancelled() const override { return m_state == 3; }
    void Update() override;
    int32_t Cancel() override;

    virtual int32_t Start();
    virtual int32_t ProcessResponse();
    virtual int32_t AddHeaders(kqwebtools::UrlRequest& request);
    virtual int32_t PrepareRequest(kqwebtools::UrlRequest& request) = 0;
    virtual int32_t ProcessResponseData(const std::string& body) = 0;
    virtual int32_t ProcessResponseError(int32_t status, const std::string& body);
    virtual int32_t ValidateResponse(const kqwebtools::UrlResponse& response);
    virtual int32_t ProcessValidationFailure(int32_t code) { return code; }
    virtual int32_t ProcessFailure(int32_t code, const std::string& message) {
        (void)message;
        return code;
    }

    static std::string MakeErrorJson(int32_t code, const std::string& message);
    // Adds name=percent-encoded value; the payload (for the log) never takes
    // the token or a credential, nor an empty value.
    static void AddFormField(const std::string& name, const std::string& value,
                             kqwebtools::UrlRequest& request, std::string& payload);

    std::string Prefix() const { return std::string("[") + GetName() + "]"; }
    // Cuts the connection's transfer short; the request keeps its state.
    void CancelTransfer();

    int32_t m_state = 0;
    std::weak_ptr<Service> m_service;
    std::string m_data;
    ResultEcomm m_result;
    std::string m_responseData;
    std::string m_serviceUrl;
    std::string m_apiRootUrl;
    const CreationSettings* m_settings;
    kqwebtools::KqWebTools m_webTools;
    kqwebtools::UrlConnection m_connection;
    uint64_t m_startTime = 0;
    uint64_t m_endTime = 0;
    double m_waitingTime = 0;
    int64_t m_waitStartMs = -1;
    // When the started request ends as timed out, answered or not
    // (store.requestTimeoutS after its start).
    int64_t m_deadlineMs = 0;
    // The closing request's cache entry was removed before it was sent.
    bool m_erasedAtStart = false;

protected:
    void DropConnection();
    // A transfer that failed (or ran past the deadline) with this code: the
    // message kept, logged and handed to ProcessFailure.
    void FailConnection(int32_t code);
    void LogWaitingTime(const char* what);
    // The response header of the finished transfer, null when absent.
    std::string m_isIos6Header;
    bool m_hasIsIos6Header = false;
};

// 64 distinct characters of A-Z a-z 0-9 "-._~", drawn with getrandom.
std::string MakeEcommNonce();
// Whether a value sent unencoded keeps the form's pairs as they are: no "&",
// "#", blank or control byte.
bool IsSafeRawFormValue(const std::string& value);
// The verified item: the cached item's members, the answer's "info" (an
// array as "bundle", an object's members), the merged bundle when the cached
// item is one (each element of "info" with the cached element's
// "replaced_quantity"), then every other member of the answer. Returns
// whether the cached item held a "bundle" array.
bool AssembleVerifiedItem(const std::string& cachedItem, const std::string& answer,
                          kqwebtools::StringPairList& out);

}  // namespace iap
