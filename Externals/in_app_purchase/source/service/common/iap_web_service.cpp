/*
 * Runs the life of a web service's requests: set up the HTTP library, step the requests from
 * Update, post what finished and delete what ended. The derived service supplies the settings
 * reader and the handling of a finished request, and fills m_requests, whose objects this class
 * deletes. Outside the span from Initialize to Shutdown, Update does nothing and events are not
 * handed out.
 */
#include "service/common/iap_web_service.h"

#include <cstdio>
#include <utility>

#include "internal/Alloc.h"
#include "internal/Console.h"

namespace iap {

int32_t WebService::Initialize(const char* name, const char* settings, Store* store) {
    m_store = store;
    if (name == nullptr || settings == nullptr)
        return kErrorInvalidArgument;
    if (m_initialized)
        return kErrorWrongState;
    kqwebtools::JsonReader reader;
    if (const int32_t code = reader.Parse(settings); code != 0)
        return code;
    if (const int32_t code = ReadSettings(reader); code != 0)
        return code;
    kqwebtools::KqWebTools::CreationSettings library;
    // The library starts no update thread of its own; WebService::Update drives it.
    library.ownUpdateThread = false;
    library.defaultGroupMinWorkers = 0;
    library.defaultGroupMaxWorkers = 1;
    library.defaultGroupShrinkDelayMs = 5000;
    if (const int32_t code = m_webTools.Initialize(library); code != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
        Console::Log(kLevelFatal, kModeError, "IAP", __FILE__, __LINE__,
                     std::string("[") + LogTag() +
                         "] Could not initialize kqwebtools with error : 0x" + hex);
        return code;
    }
    m_name = name;
    m_initialized = true;
    return 0;
}

int32_t WebService::Shutdown(void*) {
    if (!m_initialized)
        return 0;
    for (Request* request : m_requests) {
        // The requests go first, while the library they work through is still running; it is ended
        // only after the list is empty.
        request->Cancel();
        Delete(request);
    }
    m_requests.clear();
    m_events.Clear();
    m_webTools.CancelAll();
    m_webTools.Terminate();
    m_initialized = false;
    return 0;
}

int32_t WebService::CancelRequest(int32_t requestId) {
    if (!m_initialized)
        return kErrorWrongState;
    // Only an active request can be cancelled. The object stays listed, and counts as running,
    // until the next Update deletes it.
    for (Request* request : m_requests)
        if (request->GetId() == requestId && !request->IsCancelled() && !request->IsFinished())
            return request->Cancel();
    return kErrorInvalidArgument;
}

bool WebService::IsRequestRunning(int32_t requestId) const {
    if (!m_initialized)
        return false;
    for (const Request* request : m_requests)
        if (request->GetId() == requestId)
            return true;
    return false;
}

int32_t WebService::Update() {
    if (!m_initialized)
        return 0;
    m_webTools.Update();
    for (size_t i = 0; i < m_requests.size();) {
        Request* request = m_requests[i];
        request->Update();
        // Finished is tested before cancelled, so a request that is both still gets its event.
        if (request->IsFinished()) {
            OnRequestFinished(*request);
        } else if (!request->IsCancelled()) {
            ++i;
            continue;
        }
        Delete(request);
        // The index stays put after an erase: when request 0 of three ends, the former request 1
        // becomes 0 and is stepped next in this same pass.
        m_requests.erase(m_requests.begin() + static_cast<ptrdiff_t>(i));
    }
    return 0;
}

int32_t WebService::PopEvent(EventPtr& out) {
    if (!m_initialized)
        return kErrorWrongState;
    return m_events.Pop(out);
}

int32_t WebService::PushResultEvent(int32_t commandId, int32_t requestId, const std::string& data,
                                    const Result& result) {
    return m_events.PushResult(m_name, commandId, requestId, data, result);
}

}  // namespace iap
