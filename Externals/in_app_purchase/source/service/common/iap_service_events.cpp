/*
 * Appends result events at the back and takes events from the front, so the store receives them in
 * the order the requests ended.
 */
#include "service/common/iap_service_events.h"

#include <utility>

#include "service/common/iap_service.h"

namespace iap {

int32_t ServiceEvents::Pop(EventPtr& out) {
    if (m_events.empty())
        return kErrorWrongState;
    out = std::move(m_events.front());
    m_events.pop_front();
    return 0;
}

int32_t ServiceEvents::PushResult(const std::string& serviceName, int32_t commandId,
                                  int32_t requestId, const std::string& data,
                                  const Result& result) {
    EventPtr event(CreateEvent(ResultEvent::kType));
    auto* fields = event.As<ResultEvent>();
    // The typed view is null when the created event is not a ResultEvent; returning here leaves
    // the queue as it was.
    if (fields == nullptr)
        return kErrorCannotCreate;
    fields->m_requestId = requestId;
    fields->m_commandId = commandId;
    fields->m_serviceName = serviceName;
    fields->m_data = data;
    fields->m_result = result.ToJson();
    m_events.push_back(std::move(event));
    return 0;
}

}  // namespace iap
