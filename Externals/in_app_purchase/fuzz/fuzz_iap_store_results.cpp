// Command results as the services hand them to the store: the first byte
// picks the handler (catalogue, confirmation, server restore, icon hash, icon
// download), the rest is the result's data. No handler may crash, overrun or
// write outside the save folder, and the queue holds only JSON texts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_folder.h"
#include "iap_store/iap_store.h"
#include "kqwebtools/json.h"
#include "platform/bundle.h"
#include "service/common/iap_request.h"
#include "support/scripted_store_services.h"

namespace {

// The store of the input under way, made for it and gone after it, as in
// the game's first start: a store kept across inputs kept their catalogues,
// queued commands and results, so that an input's road hung on the inputs
// before it, and the growing state made every input a leak check of the
// whole heap.
std::shared_ptr<iap::Store>& FuzzStore() {
    static auto* store = new std::shared_ptr<iap::Store>();
    return *store;
}
std::string& StoreSandbox() {
    static std::string path;
    return path;
}
std::string& SavePath() {
    static std::string path;
    return path;
}

void Failed(int32_t) {}

iap::Store& Fresh() {
    std::shared_ptr<iap::Store>& store = FuzzStore();
    if (SavePath().empty()) {
        // One sandbox for the run, in memory: the store syncs what it saves.
        StoreSandbox() = kq_fuzz::ScratchFolder("fuzz_iap_store");
        platform::SetSandboxRoot(StoreSandbox());
        SavePath() = StoreSandbox() + "/save/";
        // The handlers under test are the store's own: its services are
        // scripted ones that know every request and answer nothing, so no
        // server, cache or HTTP library stands behind them.
        iap::testing::UseScriptedServices();
    }
    // The sandbox starts empty for every input: what the input before saved
    // went with its store.
    std::error_code ignored;
    std::filesystem::remove_all(StoreSandbox(), ignored);
    if (!std::filesystem::create_directories(SavePath(), ignored))
        std::abort();
    store = iap::Store::CreateSingleInstance(std::weak_ptr<void>());
    if (!store)
        std::abort();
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
    iap::Store& store = Fresh();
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
        default:
            iap::Store::OnIconDownloaded(&store, &event);
            break;
    }
    std::string text;
    while (store.PopTransaction(text) == 0) {
        Json::Value value;
        if (kqwebtools::ParseJson(text.data(), text.size(), value) != 0 || !value.isObject())
            std::abort();
    }
    store.GetItemJsonByContentId("x");
    FuzzStore().reset();
    return 0;
}
