// The frame of the store services that talk to a web server through the HTTP
// library (the e-commerce, assets and federation services): one library of
// one worker, updated from the store's frame; the requests in start order,
// one step each per update, a finished one posted as a result event and
// deleted, a cancelled one deleted without an event; the events in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqwebtools/json.h"
#include "kqwebtools/kqwebtools.h"
#include "service/common/iap_request.h"
#include "service/common/iap_service.h"
#include "service/common/iap_service_events.h"

namespace iap {

class WebService : public Service {
public:
    ~WebService() override = default;

    // The checks, the settings (ReadSettings' failure is returned), the
    // library; a second call answers -10003.
    int32_t Initialize(const char* name, const char* settings, Store* store) override;
    // Cancels and deletes every request, drops the events and ends the
    // library's transfers. The services call it from their destructors,
    // while their settings still live.
    int32_t Shutdown(void* unused) override;
    bool IsInitialized() const override { return m_initialized; }
    int32_t CancelRequest(int32_t requestId) override;
    bool IsRequestRunning(int32_t requestId) const override;
    int32_t Update() override;
    bool HasEvents() const override { return m_initialized && !m_events.Empty(); }
    int32_t PopEvent(EventPtr& out) override;
    Store* GetStore() const override { return m_store; }

    int32_t PushResultEvent(int32_t commandId, int32_t requestId, const std::string& data,
                            const Result& result);
    int32_t GetNextRequestId() const { return m_nextRequestId; }

protected:
    // The service's name in its log lines ("KQEcommCRMService").
    virtual const char* LogTag() const = 0;
    virtual int32_t ReadSettings(const kqwebtools::JsonReader& reader) = 0;
    // A finished request: its result posted and what the service learns
    // from it (the server's URLs, cache tags) kept for the next requests.
    virtual void OnRequestFinished(Request& request) = 0;

    Store* m_store = nullptr;
    kqwebtools::KqWebTools m_webTools;
    std::vector<Request*> m_requests;
    ServiceEvents m_events;
    int32_t m_nextRequestId = 1;
    bool m_initialized = false;
};

}  // namespace iap
