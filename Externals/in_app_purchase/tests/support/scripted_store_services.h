// The store's four services as scripted services: a factory hook that makes
// a ScriptedService under each shipped name, every request of the built-in
// rule set answering at the next update with success and no data unless the
// caller scripts it otherwise.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "iap_store/iap_store.h"
#include "support/scripted_service.h"

namespace iap::testing {

// Every request the built-in rule set names, by service.
inline const std::map<std::string, std::vector<std::string>>& BuiltInRequests() {
    static const std::map<std::string, std::vector<std::string>> requests = {
        {"IOSBilling",
         {"confirm_product_crm", "confirm_cached_products", "restore_purchase", "get_transaction",
          "finish_transaction", "buy_product"}},
        {"FederationCRMService", {"get_contentlist", "get_game_object"}},
        {"AssetsCRMService", {"download_icons", "check_metadata"}},
        {"KQEcommCRMService",
         {"pre_buy_registration", "verify_transaction", "reprocess_transaction", "end_transaction",
          "check_limitations", "restore_transactions"}},
    };
    return requests;
}

// The scripts the next services start with, and the services made.
struct ScriptedServices {
    std::map<std::string, std::map<std::string, Script>> scripts;
    std::map<std::string, ScriptedService*> made;
};
inline ScriptedServices& Services() {
    static ScriptedServices services;
    return services;
}

class ScriptedFactory : public ServiceFactory {
public:
    explicit ScriptedFactory(std::string name) : m_name(std::move(name)) {}
    int32_t Create(Service*& out) override {
        auto* service = New<ScriptedService>();
        if (service == nullptr)
            return kErrorCannotCreate;
        service->scripts = Services().scripts[m_name];
        Services().made[m_name] = service;
        out = service;
        return 0;
    }
    int32_t Destroy(Service*& service) override {
        for (auto& [name, made] : Services().made)
            if (made == service)
                made = nullptr;
        return ServiceFactory::Destroy(service);
    }

private:
    std::string m_name;
};

inline void UseScriptedServices() {
    ScriptedServices& services = Services();
    services.scripts.clear();
    services.made.clear();
    for (const auto& [service, requests] : BuiltInRequests())
        for (const std::string& request : requests)
            services.scripts[service][request] = Script{};
    Store::SetServiceFactoryHookForTest(
        [](const std::string& name) -> ServiceFactory* { return New<ScriptedFactory>(name); });
}

}  // namespace iap::testing
