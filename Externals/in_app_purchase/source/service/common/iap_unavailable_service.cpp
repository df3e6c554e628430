/*
 * Accepts the request names given at construction and answers them with a failure instead of doing
 * any work. StartRequest only records a request as pending; the next Update turns the pending
 * records into result events, and PopEvent hands those out in the same order. Initialize must come
 * first: before it, and after Shutdown, new requests are refused and Update does nothing.
 */
#include "service/common/iap_unavailable_service.h"

#include "OnlineLibsUtils/String/String.h"

namespace iap {

UnavailableService::UnavailableService(std::initializer_list<const char*> requests) {
    for (const char* request : requests)
        m_requests.emplace_back(request);
}

UnavailableService::~UnavailableService() {
    // Named with its class because a destructor does not dispatch to a more derived override.
    UnavailableService::Shutdown(nullptr);
}

int32_t UnavailableService::Initialize(const char* name, const char* settings, Store* store) {
    m_store = store;
    if (name == nullptr || settings == nullptr)
        return kErrorInvalidArgument;
    if (m_initialized)
        return kErrorWrongState;
    m_name = name;
    m_initialized = true;
    return 0;
}

int32_t UnavailableService::Shutdown(void*) {
    m_pending.clear();
    m_events.Clear();
    m_initialized = false;
    return 0;
}

int32_t UnavailableService::UpdateSettings(const SettingPair&) {
    return m_initialized ? 0 : kErrorWrongState;
}

int32_t UnavailableService::StartRequest(const char* name, const char* data, int32_t commandId,
                                         int32_t& requestId) {
    (void)data;
    if (!m_initialized)
        return kErrorWrongState;
    if (!IsRequestSupported(name))
        return kErrorInvalidArgument;
    // The first id is 1, and Shutdown does not reset the counter, so an id from before a restart
    // is not given out again.
    requestId = ++m_lastId;
    m_pending.push_back({requestId, commandId, name});
    return 0;
}

int32_t UnavailableService::CancelRequest(int32_t requestId) {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->requestId == requestId) {
            // A request cancelled before the next update leaves no event. The erase invalidates
            // the iterator, so the loop must end here.
            m_pending.erase(it);
            return 0;
        }
    }
    return kErrorInvalidArgument;
}

bool UnavailableService::IsRequestSupported(const char* name) const {
    if (name == nullptr)
        return false;
    for (const std::string& request : m_requests)
        if (request == name)
            return true;
    return false;
}

bool UnavailableService::IsRequestRunning(int32_t requestId) const {
    for (const Pending& pending : m_pending)
        if (pending.requestId == requestId)
            return true;
    return false;
}

int32_t UnavailableService::Update() {
    if (!m_initialized)
        return 0;
    for (const Pending& pending : m_pending) {
        EventPtr event(CreateEvent(ResultEvent::kType));
        auto* fields = event.As<ResultEvent>();
        if (fields == nullptr)
            return kErrorCannotCreate;
        fields->m_requestId = pending.requestId;
        fields->m_commandId = pending.commandId;
        fields->m_result =
            Result(-10000, OnlineLibsUtils::Format("[{}] not available", pending.name)).ToJson();
        fields->m_serviceName = m_name;
        m_events.Push(std::move(event));
    }
    m_pending.clear();
    return 0;
}

int32_t UnavailableService::PopEvent(EventPtr& out) {
    if (!m_initialized)
        return kErrorWrongState;
    return m_events.Pop(out);
}

}  // namespace iap
