// The assets service: item icons and their published hashes from the makers'
// asset server. Each request first asks the service locator (found in the
// online client's locator cache) for the asset server's host, then sends its
// own request there. The service owns its HTTP library instance, advanced
// only inside its Update; the controller owns the service through a shared
// pointer.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kqwebtools/kqwebtools.h"
#include "kqwebtools/url_connection.h"
#include "service/common/iap_service.h"
#include "service/common/iap_web_service.h"

namespace iap {

class AssetsCRMService : public WebService {
public:
    struct CreationSettings {
        virtual ~CreationSettings() = default;
        // Reads "save_path" and "client_id"; a missing or unreadable key
        // keeps its text. Always 0.
        virtual int32_t read(const kqwebtools::JsonReader& reader);
        virtual void Clear();
        std::string m_savePath;
        std::string m_clientId;
    };

    class ResultAssets : public Result {
    public:
        int32_t read(const kqwebtools::JsonReader& reader) override;
        int32_t write(kqwebtools::JsonWriter& writer) const override;
        OptionalArgument<int32_t> m_assetsError;
        OptionalArgument<std::string> m_assetsErrorString;
    };

    class AssetsRequest;

    AssetsCRMService();
    ~AssetsCRMService() override;

    int32_t UpdateSettings(const SettingPair& setting) override;
    int32_t StartRequest(const char* name, const char* data, int32_t commandId,
                         int32_t& requestId) override;
    bool IsRequestSupported(const char* name) const override;

    const std::string& GetLocatorUrl() const { return m_locatorUrl; }
    const CreationSettings& GetSettings() const { return m_settings; }


protected:
    const char* LogTag() const override { return "AssetsCRMService"; }
    int32_t ReadSettings(const kqwebtools::JsonReader& reader) override;
    void OnRequestFinished(Request& request) override;

private:
    std::string m_locatorUrl;
    CreationSettings m_settings;
};

// The frame every asset request derives from: states 0 (finding the
// locator), 1 (locator request), 2 (main request), 3 (done), -1 (failed),
// 4 (cancelled); one step per Update.
class AssetsCRMService::AssetsRequest : public Request {
public:
    AssetsRequest(int32_t requestId, int32_t commandId, const CreationSettings* settings,
                  std::weak_ptr<Service> service);
    ~AssetsRequest() override;

    bool IsInProgress() const override { return m_state == 1 || m_state == 2; }
    bool IsFinished() const override { return m_state == 3 || m_state == -1; }
    bool IsCancelled() const override { return m_state == 4; }
    void Update() override;
    int32_t Cancel() override;

    virtual int32_t Start();
    virtual int32_t ProcessResponse();
    virtual int32_t PrepareRequest(kqwebtools::UrlRequest& request) = 0;
    virtual int32_t ProcessResponseData(const std::string& body) = 0;

    int32_t GetState() const { return m_state; }

    int32_t m_state = 0;
    std::weak_ptr<Service> m_service;
    std::string m_data;
    ResultAssets m_result;
    std::string m_responseData;
    std::string m_locatorUrl;
    std::string m_serviceUrl;
    const CreationSettings* m_settings;
    kqwebtools::KqWebTools m_webTools;
    kqwebtools::UrlConnection m_connection;
    // When the locator cache was first asked (store.locatorWaitMs bounds it).
    int64_t m_waitStartMs = -1;

protected:
    int32_t StartLocatorRequest();
    int32_t ProcessLocatorResponse();
    void DropConnection();
};

// The data a metadata answer becomes: {"icon_hash": the body's "hash" text
// or "", "asset_name": the name}.
std::string MetadataResponseData(const std::string& body, const std::string& assetName);

}  // namespace iap
