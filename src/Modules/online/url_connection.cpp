#include "url_connection.h"

#include "kqwebtools/codec.h"
#include "online_json.h"

namespace {

class COfflineUrlConnection final : public IUrlConnection {
public:
    int32_t StartRequest(const std::string& /*url*/, UrlMethod /*method*/) override {
        mState = URL_STATE_FAILED;
        return 0;
    }
    UrlConnectionState GetState() const override { return mState; }
    std::string GetResponseText() const override { return {}; }

private:
    UrlConnectionState mState = URL_STATE_READY;
};

COfflineWebTools gOfflineWebTools;
IWebTools* gWebTools = nullptr;

}  // namespace

std::unique_ptr<IUrlConnection> COfflineWebTools::CreateUrlConnection() {
    return std::make_unique<COfflineUrlConnection>();
}

namespace WebTools {

IWebTools& Get() {
    return gWebTools != nullptr ? *gWebTools : gOfflineWebTools;
}

void Install(IWebTools* tools) {
    gWebTools = tools;
}

}  // namespace WebTools

std::string DataCenterListUrl(const std::string& locatorHost, const std::string& clientId) {
    return "https://" + locatorHost + "/config/" + kqwebtools::UrlEncode(clientId) + "/datacenters";
}

bool ParseDataCenterList(const std::string& text, Json::Value& list) {
    return ParseOnlineJson(text, list, true);
}
