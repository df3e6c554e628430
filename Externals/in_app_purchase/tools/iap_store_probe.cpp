// Runs the store facade on scripted services under the four shipped names
// and its built-in rule set, the way the game drives it: initialise, refresh
// the catalogue, buy, let the poll find the paid transaction, pop and
// complete it, restore, and fetch the icons. Prints the store's console
// lines (source suffixes removed, the sandbox and the arrival times masked)
// and the queue, against a golden text.
//   iap_store_probe --scripted CATALOGUE.json --golden FILE | --write-golden FILE
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "iap_store/iap_store.h"
#include "kqwebtools/json.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "probe_main.h"
#include "support/capture.h"
#include "support/scripted_store_services.h"

namespace {

using iap::testing::Script;

std::string g_root;

std::string Masked(std::string text) {
    for (size_t at = 0; !g_root.empty() && (at = text.find(g_root, at)) != std::string::npos;)
        text.replace(at, g_root.size(), "<sandbox>");
    static const std::regex stamp("\"timestamp\":\"[0-9]+\"");
    text = std::regex_replace(text, stamp, "\"timestamp\":\"<now>\"");
    return iap::testing::WithoutSuffixes(text);
}

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "<missing>";
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Run(const std::string& catalogue) {
    const char* folder = std::getenv("TMPDIR");
    g_root = std::string(folder ? folder : "/tmp") + "/iap_store_probe_XXXXXX";
    if (mkdtemp(g_root.data()) == nullptr)
        return "cannot make the sandbox\n";
    platform::SetSandboxRoot(g_root);
    const std::string save = g_root + "/Documents/";
    std::system(("mkdir -p '" + save + "'").c_str());

    iap::testing::UseScriptedServices();
    auto& scripts = iap::testing::Services().scripts;
    scripts["IOSBilling"]["confirm_product_crm"].data = catalogue;
    // A started payment answers nothing: the paid transaction comes by the poll.
    scripts["IOSBilling"]["buy_product"].data = "";
    scripts["IOSBilling"]["get_transaction"].data =
        R"({"transaction_id":"1000000001","content_id":"coins_1200","billing_type":"ios",)"
        R"("billing_name":"ios","payment_state":1,"transaction_state":1,"timestamp":"0"})";
    scripts["KQEcommCRMService"]["verify_transaction"].echo = true;
    scripts["KQEcommCRMService"]["end_transaction"].echo = true;
    scripts["KQEcommCRMService"]["check_limitations"].data = R"({"limits":[]})";
    scripts["AssetsCRMService"]["download_icons"].data =
        R"({"icon_name":")" + save + R"(icon_coins_1200.png","icon_data":"%89PNG%0D%0A"})";

    std::string trace;
    std::shared_ptr<iap::Store> store;
    auto step = [&](const std::string& title, auto body) {
        trace += "== " + title + "\n";
        trace += Masked(iap::testing::CaptureStdout(body));
    };
    auto frames = [&](int count, int32_t elapsed) {
        for (int i = 0; i < count; ++i)
            store->Update(elapsed);
    };

    step("initialise", [&] {
        store = iap::Store::CreateSingleInstance(std::weak_ptr<void>());
        kqwebtools::JsonWriter settings;
        settings.Parse(R"({"default_ruleset":"ios_ios","save_path":")" + save + "\"}");
        std::printf("Initialize: %d\n", store->Initialize(settings));
    });
    step("refresh", [&] {
        std::printf("RefreshCRMStore: %d\n", store->RefreshCRMStore());
        frames(8, 33);
        std::string data;
        std::printf("GetStoreData: %d, %zu bytes, %d items, promotion ends %s\n",
                    store->GetStoreData(data), data.size(), store->GetItemCount(),
                    store->GetPromotionEndDate().c_str());
    });
    step("buy", [&] {
        const std::string item = store->GetItemJsonByEntryId("coins_1200");
        std::printf("BuyProduct: %d, pending %d, poll in %d ms\n",
                    store->BuyProduct(item, R"({"location":"Direct"})"),
                    store->GetPendingBuyCount(), store->GetTransactionPollTimer());
        frames(40, 33);
        std::printf("queued %llu, pending %d\n",
                    static_cast<unsigned long long>(store->GetTransactionCount()),
                    store->GetPendingBuyCount());
    });
    step("pop and complete", [&] {
        std::string text;
        while (store->PopTransaction(text) == 0) {
            std::printf("popped: %s", text.c_str());
            std::printf("CompleteTransaction: %d\n", store->CompleteTransaction(text));
        }
        frames(4, 33);
        std::printf("queued %llu\n", static_cast<unsigned long long>(store->GetTransactionCount()));
    });
    step("restore", [&] {
        std::printf("RestorePurchases: %d, pending restores %d\n", store->RestorePurchases(),
                    store->GetPendingRestoreCount());
        frames(4, 33);
    });
    step("icons", [&] {
        std::string data;
        store->GetStoreData(data);
        int done = 0;
        store->DownloadIcons(data, [&](bool ok) { done += ok ? 1 : 100; });
        frames(12, 33);
        std::printf("batch ended %d time(s), pending %d\n", done, store->GetPendingIconCount());
        const std::string icon = FileText(save + "icon_coins_1200.png");
        std::printf("icon_coins_1200.png: %zu bytes, %s\n", icon.size(),
                    icon.compare(0, 4, "\x89PNG") == 0 ? "a PNG signature" : "other bytes");
    });
    step("terminate", [&] {
        std::printf("Terminate: %d, queued %llu\n", store->Terminate(),
                    static_cast<unsigned long long>(store->GetTransactionCount()));
        store.reset();
    });
    iap::Store::SetServiceFactoryHookForTest(nullptr);
    std::system(("rm -rf '" + g_root + "'").c_str());
    return trace;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--scripted") != 0) {
        std::fprintf(stderr,
                     "usage: %s --scripted CATALOGUE.json --golden FILE | --write-golden "
                     "FILE\n",
                     argv[0]);
        return 2;
    }
    platform::SetSetting("store.crashTests", "on");
    return iap::probe::Main(argc - 1, argv + 1, "CATALOGUE.json", Run);
}
