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
#include "service/common/iap_located_request.h"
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

// The frame every asset request derives from (the locator's frame); the
// locator answers "/locate/asset".
class AssetsCRMService::AssetsRequest : public LocatedRequest {
public:
    AssetsRequest(int32_t requestId, int32_t commandId, const CreationSettings* settings,
                  std::weak_ptr<Service> service);

    int32_t Start() override;
    int32_t ProcessResponse() override;
    virtual int32_t ProcessResponseData(const std::string& body) = 0;

    ResultAssets m_result;
    const CreationSettings* m_settings;

protected:
    int32_t StartLocatorRequest() override;
    int32_t ProcessLocatorResponse() override;
};

// The data a metadata answer becomes: {"icon_hash": the body's "hash" text
// or "", "asset_name": the name}.
std::string MetadataResponseData(const std::string& body, const std::string& assetName);

}  // namespace iap
