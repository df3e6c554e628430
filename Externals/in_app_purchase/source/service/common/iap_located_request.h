// The frame of a store request that asks the service locator for its server
// first (the assets and federation requests): states 0 (finding the
// locator's address in the online client's cache), 1 (asking the locator),
// 2 (the main request), 3 (done), -1 (failed), 4 (cancelled); one step per
// Update. A cache that never learns the address holds no request for good:
// after `store.locatorWaitMs` the main request starts, and fails for want of
// a URL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kqwebtools/kqwebtools.h"
#include "kqwebtools/url_connection.h"
#include "service/common/iap_request.h"
#include "service/common/iap_service.h"

namespace iap {

class LocatedRequest : public Request {
public:
    LocatedRequest(int32_t requestId, int32_t commandId, std::weak_ptr<Service> service);
    ~LocatedRequest() override;

    bool IsInProgress() const override { return m_state == 1 || m_state == 2; }
    bool IsFinished() const override { return m_state == 3 || m_state == -1; }
    bool IsCancelled() const override { return m_state == 4; }
    void Update() override;
    int32_t Cancel() override;

    virtual int32_t Start() = 0;
    virtual int32_t ProcessResponse() = 0;
    virtual int32_t PrepareRequest(kqwebtools::UrlRequest& request) = 0;

    int32_t GetState() const { return m_state; }

    int32_t m_state = 0;
    std::weak_ptr<Service> m_service;
    std::string m_data;
    std::string m_responseData;
    std::string m_locatorUrl;
    std::string m_serviceUrl;
    kqwebtools::KqWebTools m_webTools;
    kqwebtools::UrlConnection m_connection;
    // When the locator cache was first asked (store.locatorWaitMs bounds it).
    int64_t m_waitStartMs = -1;
    int64_t m_waitLimitMs = 0;

protected:
    // The locator's address as the request uses it, from the cache's text.
    virtual std::string LocatorAddress(std::string cached) const { return cached; }
    virtual int32_t StartLocatorRequest() = 0;
    virtual int32_t ProcessLocatorResponse() = 0;
    void DropConnection();
    // The main request's connection options.
    virtual kqwebtools::UrlConnection::CreationSettings ConnectionSettings() { return {}; }
    // Starts the main request on the server the locator named: 0, or the
    // failure logged after `logPrefix`, kept in `result`, no connection left.
    int32_t StartMainRequest(const char* logPrefix, Result& result);
};

}  // namespace iap
