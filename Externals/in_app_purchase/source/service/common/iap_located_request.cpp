#include "service/common/iap_located_request.h"

#include <utility>

#include "Nimbra/Nimbra.h"
#include "iap_store/iap_store.h"
#include "platform/settings.h"
#include "utils/Utils.h"

namespace iap {

LocatedRequest::LocatedRequest(int32_t requestId, int32_t commandId,
                               std::weak_ptr<Service> service)
    : Request(requestId, commandId), m_service(std::move(service)) {}

LocatedRequest::~LocatedRequest() {
    DropConnection();
}

void LocatedRequest::DropConnection() {
    if (m_connection.IsHandleValid()) {
        m_connection.CancelRequest();
        m_connection.Release();
    }
}

int32_t LocatedRequest::Cancel() {
    DropConnection();
    m_state = 4;
    return 0;
}

void LocatedRequest::Update() {
    switch (m_state) {
        case 0: {
            if (!m_locatorUrl.empty()) {
                m_state = StartLocatorRequest() == 0 ? 1 : -1;
                return;
            }
            const int64_t now = GetTimeMs();
            if (m_waitStartMs < 0)
                m_waitStartMs = now;
            const int64_t limit =
                platform::GetSettingInt("store.locatorWaitMs", 60000, 0, 24 * 3600 * 1000);
            if (now - m_waitStartMs >= limit) {
                m_state = Start() == 0 ? 2 : -1;
                return;
            }
            std::shared_ptr<Service> service = m_service.lock();
            Store* store = service ? service->GetStore() : nullptr;
            std::shared_ptr<Nimbra> client = store ? store->GetNimbra().lock() : nullptr;
            std::string url;
            if (client && client->Locate().GetCachedServiceUrl("silvek", &url) == 0)
                m_locatorUrl = LocatorAddress(std::move(url));
            return;
        }
        case 1:
            if (m_connection.IsRunning())
                return;
            if (ProcessLocatorResponse() != 0 || m_serviceUrl.empty())
                m_state = -1;
            else
                m_state = Start() == 0 ? 2 : -1;
            return;
        case 2:
            if (m_connection.IsRunning())
                return;
            m_state = ProcessResponse() == 0 ? 3 : -1;
            return;
        default:
            return;
    }
}

}  // namespace iap
