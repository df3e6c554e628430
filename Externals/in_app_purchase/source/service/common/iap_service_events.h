// The events a service holds for the store, oldest first: what each
// service's HasEvents and PopEvent answer from, and the result events its
// requests end with.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "service/common/iap_request.h"

namespace iap {

class ServiceEvents {
public:
    bool Empty() const { return m_events.empty(); }
    void Clear() { m_events.clear(); }
    void Push(EventPtr event) { m_events.push_back(std::move(event)); }
    // The oldest event, taken out; -10003 when there is none.
    int32_t Pop(EventPtr& out);
    // A result event of the named service for its request and command;
    // -10005 when no event can be made.
    int32_t PushResult(const std::string& serviceName, int32_t commandId, int32_t requestId,
                       const std::string& data, const Result& result);

private:
    std::deque<EventPtr> m_events;
};

}  // namespace iap
