// The form of a store service whose server side is not built yet: it knows
// its request names, accepts them, and ends each one at the next update with
// -10000 "[<request>] not available", so that every rule through it fails
// the way an unreachable server does and the game falls back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "service/common/iap_service.h"
#include "service/common/iap_service_events.h"

namespace iap {

class UnavailableService : public Service {
public:
    explicit UnavailableService(std::initializer_list<const char*> requests);
    ~UnavailableService() override;

    int32_t Initialize(const char* name, const char* settings, Store* store) override;
    int32_t Shutdown(void* unused) override;
    bool IsInitialized() const override { return m_initialized; }
    int32_t UpdateSettings(const SettingPair& setting) override;
    int32_t StartRequest(const char* name, const char* data, int32_t commandId,
                         int32_t& requestId) override;
    int32_t CancelRequest(int32_t requestId) override;
    bool IsRequestSupported(const char* name) const override;
    bool IsRequestRunning(int32_t requestId) const override;
    int32_t Update() override;
    bool HasEvents() const override { return m_initialized && !m_events.Empty(); }
    int32_t PopEvent(EventPtr& out) override;
    Store* GetStore() const override { return m_store; }

private:
    struct Pending {
        int32_t requestId;
        int32_t commandId;
        std::string name;
    };
    std::vector<std::string> m_requests;
    std::vector<Pending> m_pending;
    ServiceEvents m_events;
    Store* m_store = nullptr;
    bool m_initialized = false;
    int32_t m_lastId = 0;
};

}  // namespace iap
