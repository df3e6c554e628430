// The service locator's REST manager: fetches the game's configuration from
// the fixed locator host (which names the locator's own base URL, a status
// text and service hosts), answers cached lookups from it, and locates
// further services one by one at that base URL.
#pragma once

#include <functional>

#include "Nimbra/ServiceManagers/BaseServiceManager.h"

class Silvek : public BaseServiceManager {
public:
    // The credential text ("type:user") of an account type for a located
    // service: 0, a failure, or 811 when the client is gone. The client gives it.
    using CredentialSource = std::function<int32_t(int32_t accountType, std::string* out)>;

    Silvek(const std::string& clientId, const std::string& locatorHost,
           CredentialSource credentials = {});
    ~Silvek() override;

    int32_t GetLocatorConfig(std::string* url, const NimbraRequest* request = nullptr);
    int32_t GetDatacenterConfig(const std::string& dataCenter, std::string* url,
                                const NimbraRequest* request = nullptr);
    int32_t GetServiceUrl(const std::string& name, std::string* host,
                          const NimbraRequest* request = nullptr);
    int32_t GetServiceUrlForCredential(int32_t accountType, const std::string& name,
                                       std::string* host, const NimbraRequest* request = nullptr);
    int32_t GetServerTime(int64_t* seconds, const NimbraRequest* request = nullptr);
    int32_t GetCachedServiceUrl(const std::string& name, std::string* host);
    std::string GetStatus();
    static int32_t GetServiceRequestType(const std::string& name);

    bool NeedsRelocation() override { return false; }
    void SetDateHeader(const std::string& value) override;
    std::string GetDateHeader() override;
    void OnConfigResponse(const std::string& body, ServiceRequest& record) override;

private:
    int32_t SendConfigRequest(const std::string& dataCenter, std::string* body,
                              const NimbraRequest* request);
    int32_t Locate(const std::string& name, const std::string* credential, std::string* host,
                   const NimbraRequest* request);

    std::string locatorHost_;
    CredentialSource credentials_;
    kqwebtools::Mutex lock_;
    std::string dateText_;
    Json::Value cache_;
    std::string statusText_;
};
