// Feeds arbitrary bytes as the CRM configuration: whatever parses is applied
// to a manager, every pointcut of the vocabulary is reported with the same
// value as its arguments, and the actions chosen are dispatched.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crm/crm_action_file.h"
#include "crm/crm_manager.h"

namespace {

class NoServices : public CrmServices {
public:
    std::string DocumentsPath() override { return std::string(); }
    bool PopupsAlive() override { return true; }
    bool DownloadPopup(const std::string&) override { return true; }
    int32_t ShowPopup(const std::string&, const std::string&) override { return 0; }
    void RequestServerTime(int32_t, std::function<void(int64_t)> done) override { done(0); }
    int32_t SendSecured(int32_t, const Json::Value&,
                        std::function<void(int32_t, std::string)> done) override {
        done(0, std::string());
        done(0, std::string());  // a repeated answer counts once
        return 0;
    }
};

int Launch(void*, int32_t, const Json::Value& action) {
    if (std::shared_ptr<CrmManager> manager = CrmManager::GetInstance())
        (void)manager->LaunchPopup(action);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json::Value config;
    const char* text = reinterpret_cast<const char*>(data);
    if (!ParseCrmJson(text, text + size, config))
        return 0;
    SetCrmClock([] { return uint32_t(1700000000); });
    SetCrmRandom([] { return 0; });
    std::shared_ptr<CrmManager> manager =
        CrmManager::CreateInstance({}, std::make_shared<NoServices>());
    if (!manager)
        std::abort();
    manager->AddListener(kCrmPopup, Launch, nullptr);
    const int32_t result = manager->Initialize(config);
    if (result == 0 && !manager->IsInitialized())
        std::abort();
    for (const char* pointcut : {"launch", "purchase", "enter_section", "start_mission"}) {
        (void)manager->Trigger(pointcut, true, config);
        (void)manager->Trigger(pointcut, false,
                               config.isObject() ? config["arguments"] : Json::Value());
        manager->Update();
    }
    manager->Update();
    (void)manager->Reset();
    return 0;
}
