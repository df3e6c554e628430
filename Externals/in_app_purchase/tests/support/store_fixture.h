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
#include "support/scripted_store_services.h"

namespace iap::testing {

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
