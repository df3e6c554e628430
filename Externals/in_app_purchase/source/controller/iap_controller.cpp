#include "controller/iap_controller.h"

#include <cstring>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"

namespace iap {

namespace {

void LogController(int32_t line, const std::string& message) {
    Console::Log(kLevelMinor, kModeError, "IAP", __FILE__, line, message);
}

// Members whose values prove a purchase or grant access; the log never
// carries them.
constexpr const char* kSecretMembers[] = {"transaction_receipt", "app_receipt", "store_certificate",
                                          "access_token", "rdata"};

void HideSecrets(Json::Value& value) {
    if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            Json::Value& member = value[name];
            bool secret = false;
            for (const char* hidden : kSecretMembers)
                secret = secret || name == hidden;
            if (secret)
                member = "<hidden>";
            else
                HideSecrets(member);
        }
    } else if (value.isArray()) {
        for (Json::Value& element : value)
            HideSecrets(element);
    }
}

}  // namespace

std::string LoggableCommandData(const std::string& data) {
    Json::Value value;
    if (kqwebtools::ParseJson(data.data(), data.size(), value) != kqwebtools::kResultOk ||
        !value.isObject())
        return OnlineLibsUtils::Format("<{} bytes>", static_cast<uint64_t>(data.size()));
    HideSecrets(value);
    std::string text = kqwebtools::JsonText(value);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    // A catalogue comes through here whole: its start tells what it is, and
    // the rest would only fill the log with one line an entry.
    constexpr size_t kShownBytes = 2048;
    if (text.size() > kShownBytes) {
        const size_t all = text.size();
        text.resize(kShownBytes);
        text += OnlineLibsUtils::Format("... <{} bytes in all>", static_cast<uint64_t>(all));
    }
    return text;
}

int32_t Controller::RegisterServiceFactory(const std::string& name, ServiceFactory* factory) {
    if (name.empty() || HasServiceFactory(name)) {
        Delete(factory);
        return name.empty() ? kErrorInvalidArgument : 0;
    }
    if (factory == nullptr)
        return kErrorCannotCreate;
    m_factories.owned.push_back(factory);
    m_factories.table.Register(name, factory);
    return 0;
}

int32_t Controller::AddRuleSet(const RuleSet& ruleSet) {
    if (!ruleSet.IsValid()) {
        LogController(__LINE__,
                      OnlineLibsUtils::Format("Cannot add invalid RuleSet [{}] in Controller",
                                              ruleSet.m_name));
        return kErrorInvalidArgument;
    }
    for (const Rule& rule : ruleSet) {
        for (const Rule::Action& action : rule) {
            if (!HasServiceFactory(action.m_serviceName)) {
                LogController(
                    __LINE__,
                    OnlineLibsUtils::Format(
                        "Cannot add invalid RuleSet [{}], the required Service [{}] is not "
                        "registered",
                        ruleSet.m_name, action.m_serviceName));
                return kErrorServiceMissing;
            }
            if (!m_services.HasService(action.m_serviceName) &&
                m_services.AddService(action.m_serviceName) != 0) {
                LogController(__LINE__, OnlineLibsUtils::Format(
                                            "Cannot add invalid RuleSet [{}] in Controller, the "
                                            "required Service [{}] cannot be added",
                                            ruleSet.m_name, action.m_serviceName));
                return kErrorServiceMissing;
            }
        }
    }
    m_ruleSets.insert(ruleSet);
    return 0;
}

bool Controller::HasRuleSet(const char* name) const {
    if (name == nullptr)
        return false;
    auto found = m_ruleSets.find(RuleSet(name));
    if (found == m_ruleSets.end())
        return false;
    for (const Rule& rule : *found) {
        for (const Rule::Action& action : rule) {
            Service* service = nullptr;
            if (m_services.GetService(action.m_serviceName, service) != 0 || service == nullptr)
                return false;
            if (!service->IsRequestSupported(action.m_requestName.c_str()) ||
                !service->IsInitialized()) {
                LogController(__LINE__,
                              OnlineLibsUtils::Format(
                                  "Cannot get response from [{}] action from [{}] Service",
                                  action.m_requestName, action.m_serviceName));
                return false;
            }
        }
    }
    return true;
}

int32_t Controller::InitializeService(const char* settings, Store* store) {
    for (const auto& [name, service] : m_services) {
        if (service->Initialize(name.c_str(), settings, store) < 0)
            Console::Log(
                kLevelMajor, kModeError, "IAP", __FILE__, __LINE__,
                OnlineLibsUtils::Format(
                    "[Store Init] Cannot initialize the Service [{}] in Controller", name));
    }
    return 0;
}

int32_t Controller::UpdateSettings(const SettingPair& setting) {
    for (const auto& entry : m_services)
        entry.second->UpdateSettings(setting);
    return 0;
}

int32_t Controller::Shutdown() {
    for (const auto& entry : m_services)
        entry.second->Shutdown(nullptr);
    m_services.Clear();
    m_ruleSets.clear();
    m_commands.clear();
    m_events.clear();
    return 0;
}

int32_t Controller::Update() {
    for (const auto& entry : m_services) {
        Service& service = *entry.second;
        service.Update();
        if (!service.HasEvents())
            continue;
        EventPtr event;
        if (const int32_t code = service.PopEvent(event); code < 0) {
            LogController(__LINE__, "Cannot pop event in Controller");
            return code;
        }
        if (const int32_t code = ProcessEvent(event); code < 0) {
            LogController(__LINE__, "Cannot proccess event in Controller");
            return code;
        }
    }
    for (size_t i = 0; i < m_commands.size();) {
        if (!m_commands[i].HasResult()) {
            ++i;
            continue;
        }
        EventPtr event;
        if (m_commands[i].PopEvent(event) == 0)
            m_events.push_back(std::move(event));
        m_commands.erase(m_commands.begin() + static_cast<ptrdiff_t>(i));
    }
    return 0;
}

int32_t Controller::ProcessEvent(const EventPtr& event) {
    if (!event) {
        LogController(__LINE__, "Invalid data in event");
        return kErrorWrongState;
    }
    if (const auto* result = event.As<ResultEvent>()) {
        const auto commandId = static_cast<uint32_t>(result->m_commandId);
        for (Command& command : m_commands) {
            if (command.GetId() != commandId)
                continue;
            if (const int32_t code = command.ProcessEvent(event); code < 0) {
                LogController(__LINE__,
                              OnlineLibsUtils::Format(
                                  "Command [{}] cannot proccess event in Controller", commandId));
                return code;
            }
            return 0;
        }
        return kErrorWrongState;
    }
    if (const auto* command = event.As<CommandEvent>()) {
        uint32_t ignored = 0;
        return ExecuteCommand(command->m_ruleSetName.c_str(), command->m_ruleName.c_str(),
                              command->m_data, command->m_receiverName.c_str(), ignored);
    }
    return kErrorInvalidArgument;
}

int32_t Controller::ExecuteCommand(const char* ruleSetName, const char* ruleName,
                                   const std::string& data, const char* receiverName,
                                   uint32_t& commandId) {
    if (ruleSetName == nullptr) {
        LogController(__LINE__, "Cannot execute command in Controller, invalid RuleSet name");
        return kErrorInvalidArgument;
    }
    auto found = m_ruleSets.find(RuleSet(ruleSetName));
    if (found == m_ruleSets.end()) {
        LogController(__LINE__, OnlineLibsUtils::Format(
                                    "Cannot execute command in Controller, RuleSet [{}] not found",
                                    ruleSetName));
        return kErrorInvalidArgument;
    }
    if (ruleName == nullptr) {
        LogController(__LINE__, "Cannot execute command in Controller, invalid Rule name");
        return kErrorInvalidArgument;
    }
    Rule rule;
    if (const int32_t code = found->GetRule(ruleName, rule); code != 0) {
        LogController(__LINE__,
                      OnlineLibsUtils::Format(
                          "Cannot execute command in Controller, Rule [{}] not found", ruleName));
        return code;
    }
    commandId = static_cast<uint32_t>(++m_lastCommandId);
    Command command(&m_services, commandId);
    // Command data may carry receipts and tokens: the log shows it redacted.
    const std::string shown = LoggableCommandData(data);
    Console::LogDump(
        kLevelVerbose, __FILE__, __LINE__,
        OnlineLibsUtils::Format("Execute command: [{}], with data: [{}]", rule.m_name, shown));
    if (const int32_t code = command.Execute(rule, data, receiverName); code < 0) {
        LogController(__LINE__, OnlineLibsUtils::Format(
                                    "Cannot execute command [{}] in Controller, with data: [{}]",
                                    rule.m_name, shown));
        return code;
    }
    m_commands.push_back(std::move(command));
    return 0;
}

int32_t Controller::PopEvent(EventPtr& out) {
    if (m_events.empty()) {
        LogController(__LINE__, "Cannot pop event in Controller, the queue is empty");
        return kErrorWrongState;
    }
    out = std::move(m_events.front());
    m_events.pop_front();
    return 0;
}

}  // namespace iap
