// A store initialised on scripted services under the four shipped names: the
// test factory hook makes a ScriptedService for each name, with every request
// of the built-in rule set answering at the next update with success and no
// data unless the test scripts it otherwise. The sandbox (documents and save
// folder) is a fresh folder under TMPDIR, and crash markers are honoured.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Utilities/log_dispatcher.h"
#include "controller/iap_controller.h"
#include "iap_store/iap_store.h"
#include "kqwebtools/json.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "support/capture.h"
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

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("TMPDIR");
        root = std::string(folder ? folder : "/tmp") + "/iap_store_XXXXXX";
        ASSERT_NE(mkdtemp(root.data()), nullptr);
        platform::SetSandboxRoot(root);
        platform::SetSetting("store.crashTests", "on");
        savePath = root + "/Documents/";
        ASSERT_EQ(mkdir(savePath.c_str(), 0700), 0);
        UseScriptedServices();
    }
    void TearDown() override {
        store.reset();
        Store::SetServiceFactoryHookForTest(nullptr);
        Store::SetBuiltInRuleSetForTest(std::string());
        platform::ClearSetting("store.crashTests");
        std::system(("rm -rf '" + root + "'").c_str());
    }

    // Script of one request of the shipped services' names.
    Script& At(const std::string& service, const std::string& request) {
        return Services().scripts[service][request];
    }
    ScriptedService& Made(const std::string& service) { return *Services().made.at(service); }

    // Creates and initialises the store; the printed log goes to `log`.
    int32_t Start(const std::string& extra = std::string()) {
        store = Store::CreateSingleInstance(std::weak_ptr<void>());
        EXPECT_NE(store, nullptr);
        if (!store)
            return -1;
        kqwebtools::JsonWriter settings;
        settings.Parse(R"({"default_ruleset":"ios_ios","save_path":")" + savePath + "\"" + extra +
                       "}");
        int32_t code = 0;
        log += CaptureStdout([&] { code = store->Initialize(settings); });
        settingsText = settings.ToString();
        return code;
    }
    // Runs `count` updates of `elapsed` ms, capturing the log.
    void Run(int count = 3, int32_t elapsed = 1) {
        log += CaptureStdout([&] {
            for (int i = 0; i < count; ++i)
                store->Update(elapsed);
        });
    }
    template <typename Body>
    void Logged(Body body) {
        log += CaptureStdout(body);
    }
    bool Logs(const std::string& text) const { return log.find(text) != std::string::npos; }
    std::vector<std::string> Queue() {
        std::vector<std::string> out;
        std::string text;
        while (store->PopTransaction(text) == 0)
            out.push_back(text);
        return out;
    }
    static void Touch(const std::string& path, const std::string& bytes = "x") {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    std::string root;
    std::string savePath;
    std::shared_ptr<Store> store;
    std::string log;
    std::string settingsText;
};

}  // namespace iap::testing
