// One run of one rule: the command starts the rule's actions one after the
// other on their services, feeds each request's output data to the next,
// and ends with a single "command_result" event that the controller takes.
// Commands live by value in the controller's list of running commands.
#pragma once

#include <cstdint>
#include <string>

#include "controller/iap_pending_request.h"
#include "controller/iap_rule.h"
#include "service/common/iap_request.h"
#include "service/common/iap_service.h"

namespace iap {

class Command {
public:
    Command(ServiceRegistry* services, uint32_t commandId)
        : m_commandId(commandId), m_services(services) {}

    int32_t Execute(const Rule& rule, const std::string& data, const char* receiverName);
    int32_t ProcessEvent(const EventPtr& event);
    // Hands over the final event and resets the command, cancelling its last
    // request on its service.
    int32_t PopEvent(EventPtr& out);
    uint32_t GetId() const { return m_commandId; }

    bool IsValid() const { return m_services != nullptr && m_commandId != 0; }
    // A finished command still runs until its result is popped.
    bool IsRunning() const { return m_currentService != nullptr && m_currentRequestId != 0; }
    bool HasResult() const { return static_cast<bool>(m_result); }

    int32_t AddPendingRequest(const PendingRequest& record) { return m_requests.Add(record); }
    int32_t SetPendingRequestResult(uint32_t commandId, const std::string& serviceName,
                                    uint32_t requestId, const char* result) {
        return m_requests.SetResult(commandId, serviceName, requestId, result);
    }

private:
    int32_t ExecuteNextAction(const std::string& data);
    int32_t PushErrorResult(const std::string& data, int32_t code, const char* message);
    int32_t PushCommandResult(const std::string& data, const std::string& result);

    uint32_t m_commandId;
    Rule m_rule;
    size_t m_nextAction = 0;
    ServiceRegistry* m_services;
    Service* m_currentService = nullptr;
    uint32_t m_currentRequestId = 0;
    PendingRequestList m_requests;
    EventPtr m_result;
    std::string m_receiverName;
};

}  // namespace iap
