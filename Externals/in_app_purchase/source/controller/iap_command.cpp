#include "controller/iap_command.h"

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"

namespace iap {

namespace {

void LogCommand(int32_t line, const std::string& message) {
    Console::Log(kLevelMinor, kModeError, "IAP", __FILE__, line, message);
}

}  // namespace

int32_t Command::Execute(const Rule& rule, const std::string& data, const char* receiverName) {
    if (!IsValid()) {
        LogCommand(__LINE__, "Cannot execute invalid Command");
        return kErrorWrongState;
    }
    if (IsRunning()) {
        LogCommand(__LINE__, OnlineLibsUtils::Format("Cannot execute Command {}, already running",
                                                     m_commandId));
        return kErrorWrongState;
    }
    if (!rule.IsValid()) {
        LogCommand(__LINE__,
                   OnlineLibsUtils::Format("Cannot execute Command {}, invalid rule", m_commandId));
        return kErrorInvalidArgument;
    }
    if (receiverName == nullptr) {
        LogCommand(__LINE__, OnlineLibsUtils::Format(
                                 "Cannot execute Command {}, invalid receiver name", m_commandId));
        return kErrorInvalidArgument;
    }
    m_receiverName = receiverName;
    m_rule = rule;
    return ExecuteNextAction(data);
}

int32_t Command::ExecuteNextAction(const std::string& data) {
    Rule::Action action;
    if (const int32_t code = m_rule.GetAction(m_nextAction, action); code != 0) {
        LogCommand(
            __LINE__,
            OnlineLibsUtils::Format(
                "Cannot execute Command {}, Invalid action requested for this rule.", m_commandId));
        PushErrorResult(data, kErrorInvalidArgument,
                        "[command] Invalid action requested for this rule.");
        return kErrorInvalidArgument;
    }
    Service* service = nullptr;
    if (const int32_t code = m_services->GetService(action.m_serviceName, service); code != 0) {
        LogCommand(__LINE__,
                   OnlineLibsUtils::Format(
                       "Cannot execute Command {}, Invalid service requested for this action.",
                       m_commandId));
        PushErrorResult(data, code, "[command] Invalid service requested for this action.");
        return code;
    }
    if (service == nullptr) {
        LogCommand(__LINE__,
                   OnlineLibsUtils::Format("Cannot execute Command {}, Invalid service registered.",
                                           m_commandId));
        PushErrorResult(data, kErrorInvalidArgument, "[command] Invalid service registered.");
        return kErrorInvalidArgument;
    }
    int32_t requestId = static_cast<int32_t>(m_currentRequestId);
    if (const int32_t code = service->StartRequest(action.m_requestName.c_str(), data.c_str(),
                                                   static_cast<int32_t>(m_commandId), requestId);
        code < 0) {
        LogCommand(
            __LINE__,
            OnlineLibsUtils::Format(
                "Cannot execute Command {}, Failed to run request for this action.", m_commandId));
        PushErrorResult(data, code, "[command] Failed to run request for this action.");
        return code;
    }
    m_currentService = service;
    m_currentRequestId = static_cast<uint32_t>(requestId);
    ++m_nextAction;
    AddPendingRequest(PendingRequest(m_commandId, m_rule.GetName(), m_receiverName.c_str(),
                                     action.m_serviceName.c_str(), action.m_requestName.c_str(),
                                     m_currentRequestId));
    return 0;
}

int32_t Command::PushErrorResult(const std::string& data, int32_t code, const char* message) {
    std::string text = message != nullptr ? message : "";
    text += " Rule[";
    text += m_rule.m_name;
    text += "]";
    Rule::Action action;
    if (m_rule.GetAction(m_nextAction, action) == 0 && action.IsValid())
        text += " Action{" + action.m_serviceName + ", " + action.m_requestName + "}";
    return PushCommandResult(data, Result(code, text).ToJson());
}

int32_t Command::PushCommandResult(const std::string& data, const std::string& result) {
    EventPtr event(CreateEvent(CommandResultEvent::kType));
    auto* fields = event.As<CommandResultEvent>();
    if (fields == nullptr)
        return kErrorCannotCreate;
    fields->m_commandId = static_cast<int32_t>(m_commandId);
    fields->m_receiverName = m_receiverName;
    fields->m_result = result;
    fields->m_data = data;
    fields->m_requests = m_requests.ToJson();
    m_result = std::move(event);
    return 0;
}

int32_t Command::ProcessEvent(const EventPtr& event) {
    if (!IsValid()) {
        LogCommand(__LINE__, "Cannot process event, invalid Command");
        return kErrorWrongState;
    }
    if (!IsRunning()) {
        LogCommand(__LINE__,
                   OnlineLibsUtils::Format("Cannot process event, the Command {} is not running",
                                           m_commandId));
        return kErrorWrongState;
    }
    if (!event) {
        LogCommand(__LINE__, OnlineLibsUtils::Format("Cannot process invalid event in Command {}",
                                                     m_commandId));
        return kErrorInvalidArgument;
    }
    const auto* fields = event.As<ResultEvent>();
    if (fields == nullptr) {
        LogCommand(__LINE__,
                   OnlineLibsUtils::Format("Cannot process event of type [{}] in Command {}",
                                           event.GetType(), m_commandId));
        return kErrorInvalidArgument;
    }
    const auto eventCommand = static_cast<uint32_t>(fields->m_commandId);
    if (eventCommand != m_commandId) {
        LogCommand(__LINE__, OnlineLibsUtils::Format(
                                 "Cannot process event in Command {}, invalid requester id {}",
                                 m_commandId, eventCommand));
        return kErrorInvalidArgument;
    }
    if (const int32_t code = SetPendingRequestResult(m_commandId, fields->m_serviceName,
                                                     static_cast<uint32_t>(fields->m_requestId),
                                                     fields->m_result.c_str());
        code != 0)
        return code;
    Result result;
    if (const int32_t code = result.FromJson(fields->m_result); code != 0) {
        LogCommand(__LINE__, OnlineLibsUtils::Format(
                                 "Cannot process event in Command {}, cannot parse result [{}]",
                                 m_commandId, fields->m_result));
        return code;
    }
    if (result.m_errorCode < 0 || m_nextAction >= m_rule.GetActionCount())
        return PushCommandResult(fields->m_data, fields->m_result);
    return ExecuteNextAction(fields->m_data);
}

int32_t Command::PopEvent(EventPtr& out) {
    if (!IsValid()) {
        LogCommand(__LINE__, "Cannot pop event, invalid Command");
        return kErrorWrongState;
    }
    if (!IsRunning()) {
        LogCommand(__LINE__, "Cannot pop event, the command is not running");
        return kErrorWrongState;
    }
    if (!m_result) {
        LogCommand(__LINE__, "Cannot pop event, the event queue is empty");
        return kErrorWrongState;
    }
    out = std::move(m_result);
    m_currentService->CancelRequest(static_cast<int32_t>(m_currentRequestId));
    m_rule.Clear();
    m_nextAction = 0;
    m_currentService = nullptr;
    m_currentRequestId = 0;
    m_result.Reset();
    m_receiverName.clear();
    m_requests.Clear();
    return 0;
}

}  // namespace iap
