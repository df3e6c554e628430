// The store's execution engine. It owns the service factories, the services
// made from them, the rule sets, the commands in flight and the queue of
// finished commands' results. Everything runs on the thread that drives the
// store; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "controller/iap_command.h"
#include "controller/iap_ruleset.h"
#include "service/common/iap_service.h"

namespace iap {

class Controller {
public:
    Controller() = default;
    ~Controller() = default;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Takes a factory made with iap::New; one already registered under the
    // name stays and the new one is deleted.
    int32_t RegisterServiceFactory(const std::string& name, ServiceFactory* factory);
    template <typename T>
    int32_t RegisterService(const std::string& name) {
        if (name.empty())
            return kErrorInvalidArgument;
        if (HasServiceFactory(name))
            return 0;
        ServiceFactory* factory = New<ServiceFactoryOf<T>>();
        if (factory == nullptr)
            return kErrorCannotCreate;
        return RegisterServiceFactory(name, factory);
    }
    bool HasServiceFactory(const std::string& name) const {
        return m_factories.table.HasServiceFactory(name);
    }
    int32_t CreateService(const std::string& name, Service*& out) const {
        return m_factories.table.CreateService(name, out);
    }

    int32_t AddRuleSet(const RuleSet& ruleSet);
    bool HasRuleSet(const char* name) const;
    int32_t InitializeService(const char* settings, Store* store);
    int32_t UpdateSettings(const SettingPair& setting);
    int32_t Shutdown();
    int32_t Update();
    int32_t ProcessEvent(const EventPtr& event);
    // `commandId` is written once the rule is found, before the command
    // starts: a start that fails still uses the id up.
    int32_t ExecuteCommand(const char* ruleSetName, const char* ruleName, const std::string& data,
                           const char* receiverName, uint32_t& commandId);
    int32_t ExecuteUserCommand(const char* ruleSetName, const char* ruleName,
                               const std::string& data, uint32_t& commandId) {
        return ExecuteCommand(ruleSetName, ruleName, data, "User", commandId);
    }
    bool HasEvents() const { return !m_events.empty(); }
    int32_t PopEvent(EventPtr& out);

    const ServiceRegistry& GetServices() const { return m_services; }
    size_t GetRunningCommandCount() const { return m_commands.size(); }

private:
    struct RuleSetLess {
        bool operator()(const RuleSet& left, const RuleSet& right) const {
            return NameLess(left.m_name, right.m_name);
        }
    };
    // Owns the factories; declared first, so it goes after the services
    // that the factories destroy.
    struct Factories {
        ~Factories() {
            for (ServiceFactory* factory : owned)
                Delete(factory);
        }
        ServiceFactoryTable table;
        std::vector<ServiceFactory*, Allocator<ServiceFactory*>> owned;
    };

    Factories m_factories;
    ServiceRegistry m_services{m_factories.table};
    int32_t m_lastCommandId = 0;
    std::set<RuleSet, RuleSetLess, Allocator<RuleSet>> m_ruleSets;
    std::vector<Command, Allocator<Command>> m_commands;
    std::deque<EventPtr, Allocator<EventPtr>> m_events;
};

// Command data as the log shows it: receipts, certificates and tokens as
// "<hidden>" at any depth, data that is not a JSON object as "<N bytes>".
std::string LoggableCommandData(const std::string& data);

}  // namespace iap
