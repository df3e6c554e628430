// The federation service: the player's store content list from the
// configuration service and the store's catalogue object from the asset
// service, each host found through the service locator (the online client's
// locator cache, then "locate/config" or "locate/asset"). The catalogue
// object is kept with its entity tag in an enciphered disk cache
// ("gobjcache.bin") that answers when the server says nothing changed, when
// federation is off and when the download fails. Owned by the controller
// through a shared pointer; driven from the store's update.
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

class FederationCRMService : public WebService {
public:
    struct CreationSettings {
        virtual ~CreationSettings() = default;
        // "access_token" (optional), "client_id", "federation_dc", "save_path".
        virtual int32_t read(const kqwebtools::JsonReader& reader);
        virtual void Clear();
        // One setting: 0, -100002 for a value that is no text, -10002 for
        // another name.
        virtual int32_t Update(const SettingPair& setting);
        OptionalArgument<std::string> m_accessToken;
        std::string m_clientId;
        OptionalArgument<std::string> m_federationDC;
        OptionalArgument<std::string> m_cachePath;
        bool m_noFed = false;
    };

    class ResultFederation : public Result {
    public:
        int32_t read(const kqwebtools::JsonReader& reader) override;
        int32_t write(kqwebtools::JsonWriter& writer) const override;
        OptionalArgument<int32_t> m_federationError;
        OptionalArgument<std::string> m_federationErrorString;
    };

    class FederationRequest;

    FederationCRMService();
    ~FederationCRMService() override;

    int32_t UpdateSettings(const SettingPair& setting) override;
    int32_t StartRequest(const char* name, const char* data, int32_t commandId,
                         int32_t& requestId) override;
    bool IsRequestSupported(const char* name) const override;

    const CreationSettings& GetSettings() const { return m_settings; }
    const std::string& GetLocatorUrl() const { return m_locatorUrl; }
    const std::string& GetGameObjectETag() const { return m_gameObjectETag; }
    const std::string& GetContentListETag() const { return m_contentListETag; }


protected:
    const char* LogTag() const override { return "FederationCRMService"; }
    int32_t ReadSettings(const kqwebtools::JsonReader& reader) override;
    void OnRequestFinished(Request& request) override;

private:
    std::string m_gameObjectETag;
    std::string m_contentListETag;
    std::string m_locatorUrl;
    CreationSettings m_settings;
};

// The frame both federation requests derive from (the locator's frame);
// the catalogue object answers from its cache when federation is off or its
// tag is known, and when the network fails.
class FederationCRMService::FederationRequest : public LocatedRequest {
public:
    FederationRequest(int32_t requestId, int32_t commandId, const CreationSettings* settings,
                      std::weak_ptr<Service> service);

    void Update() override;
    int32_t Start() override;
    int32_t ProcessResponse() override;
    virtual int32_t ProcessResponseData(const std::string& body) = 0;
    virtual int32_t ProccesGameObjectWONetwork() { return 0; }
    virtual int32_t SaveGameObjectToDisk(const std::string& body, const std::string& tag) {
        (void)body;
        (void)tag;
        return 0;
    }
    virtual int32_t GetGameObjectFromDisk(std::string& out) {
        (void)out;
        return 0;
    }

    bool IsGameObject() const;

    ResultFederation m_result;
    std::string m_gameObjectETag;
    std::string m_contentListETag;
    const CreationSettings* m_settings;
    uint64_t m_startTime = 0;
    uint64_t m_endTime = 0;
    double m_waitingTime = 0;

protected:
    // The catalogue object comes without gzip.
    kqwebtools::UrlConnection::CreationSettings ConnectionSettings() override;
    // The locator's address ends in "/": its paths are appended.
    std::string LocatorAddress(std::string cached) const override;
    int32_t StartLocatorRequest() override;
    int32_t ProcessLocatorResponse() override;
};

// The input object with the catalogue object appended under "game_object":
// the input's members keep their order, and the member is appended even
// when one of that name exists. -10006 for an input that is no JSON object,
// -11006 for a catalogue object that is no JSON array.
int32_t MergeGameObject(const std::string& input, const std::string& object, std::string& out);

}  // namespace iap
