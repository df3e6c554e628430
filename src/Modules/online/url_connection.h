// The game's road to plain HTTP requests (today only the listing of the data
// centres): a connection that runs one request in the background and tells
// its progress. The program uses the offline web tools, whose connections
// fail at once; tests install scripted ones (online_doubles.h).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

enum UrlConnectionState : int32_t {
    URL_STATE_READY = 1,
    URL_STATE_ATTACHED = 2,
    URL_STATE_RUNNING = 3,
    URL_STATE_FAILED = 4,
};

enum UrlMethod : int32_t {
    URL_METHOD_GET = 1,
};

// One connection; its owner drops it to release it.
class IUrlConnection {
public:
    virtual ~IUrlConnection() = default;
    // Attaches a request for `url` and starts it in the background; 0 when
    // it was started.
    virtual int32_t StartRequest(const std::string& url, UrlMethod method) = 0;
    virtual UrlConnectionState GetState() const = 0;
    // The body of the finished request as text ("" before).
    virtual std::string GetResponseText() const = 0;
};

// The HTTP library instance the game creates its connections with.
class IWebTools {
public:
    virtual ~IWebTools() = default;
    // A new connection with the library's default settings.
    virtual std::unique_ptr<IUrlConnection> CreateUrlConnection() = 0;
};

// Without the network: every request fails as soon as it is started.
class COfflineWebTools final : public IWebTools {
public:
    std::unique_ptr<IUrlConnection> CreateUrlConnection() override;
};

namespace WebTools {
// The instance in use (the offline one until another is installed); the
// caller keeps ownership of what it installs and puts null back before
// destroying it.
IWebTools& Get();
void Install(IWebTools* tools);
}  // namespace WebTools

// "https://" + host + "/config/" + the percent-encoded client id +
// "/datacenters": where the service locator lists the data centres.
std::string DataCenterListUrl(const std::string& locatorHost, const std::string& clientId);

// Reads the data-centre answer into `list` (comments allowed). A text that
// is not JSON leaves the list null; the caller still counts the answer as
// received, so the listing is not repeated. False for such a text.
bool ParseDataCenterList(const std::string& text, Json::Value& list);
