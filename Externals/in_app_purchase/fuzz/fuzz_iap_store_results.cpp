// Command results as the services hand them to the store: the first byte
// picks the handler (catalogue, confirmation, server restore, icon hash, icon
// download), the rest is the result's data. No handler may crash, overrun or
// write outside the save folder, and the queue holds only JSON texts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "iap_store/iap_store.h"
#include "kqwebtools/json.h"
#include "platform/bundle.h"
#include "service/common/iap_request.h"
#include "support/scripted_store_services.h"

namespace {

// Kept for the whole process: the scripted services it holds are statics
// of their own, which must not go first at exit.
std::shared_ptr<iap::Store>& FuzzStore() {
    static auto* store = new std::shared_ptr<iap::Store>();
    return *store;
}
std::string& SavePath() {
    static std::string path;
    return path;
}

void Failed(int32_t) {}

iap::Store& Ready() {
    std::shared_ptr<iap::Store>& store = FuzzStore();
    if (store)
        return *store;
    const char* folder = std::getenv("TMPDIR");
    std::string root = std::string(folder ? folder : "/tmp") + "/fuzz_iap_store_XXXXXX";
    if (mkdtemp(root.data()) == nullptr)
        std::abort();
    platform::SetSandboxRoot(root);
    SavePath() = root + "/save/";
    if (std::system(("mkdir -p '" + SavePath() + "'").c_str()) != 0)
        std::abort();
    // The handlers under test are the store's own: its services are scripted
    // ones that know every request and answer nothing, so no server, cache
    // or HTTP library stands behind them.
    iap::testing::UseScriptedServices();
    store = iap::Store::CreateSingleInstance(std::weak_ptr<void>());
    kqwebtools::JsonWriter settings;
    settings.Parse(R"({"default_ruleset":"ios_ios","save_path":")" + SavePath() + "\"}");
    if (store->Initialize(settings) != 0)
        std::abort();
    store->SetRestoreFailedCallback(&Failed);
    return *store;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The console's lines would drown the fuzzer's own.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (4u << 20))
        return 0;
    iap::Store& store = Ready();
    iap::CommandResultEvent event;
    event.m_commandId = 1;
    event.m_result = R"({"iap_error":0})";
    event.m_data.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
        case 0:
            iap::Store::OnProductListResult(&store, &event);
            break;
        case 1:
            iap::Store::ProcessConfirmProducts(&store, &event);
            break;
        case 2:
            iap::Store::ProcessRestoreTransactionsResponse(&store, &event);
            break;
        case 3:
            iap::Store::OnIconMetadata(&store, &event);
            break;
        default: {
            iap::Store::OnIconDownloaded(&store, &event);
            // Whatever was written lies in the save folder under a plain
            // name; it goes again so that the folder stays small.
            kqwebtools::JsonReader reader(event.m_data);
            std::string name;
            if (reader.GetValue().isObject() && reader["icon_name"].ReadString(name) == 0 &&
                name.compare(0, SavePath().size(), SavePath()) == 0)
                std::remove(name.c_str());
            break;
        }
    }
    std::string text;
    while (store.PopTransaction(text) == 0) {
        Json::Value value;
        if (kqwebtools::ParseJson(text.data(), text.size(), value) != 0 || !value.isObject())
            std::abort();
    }
    store.GetItemJsonByContentId("x");
    return 0;
}
