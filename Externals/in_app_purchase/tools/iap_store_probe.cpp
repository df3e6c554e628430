// Runs the store facade on scripted services under the four shipped names
// and its built-in rule set, the way the game drives it: initialise, refresh
// the catalogue, buy, let the poll find the paid transaction, pop and
// complete it, restore, and fetch the icons. Prints the store's console
// lines (source suffixes removed, the sandbox and the arrival times masked)
// and the queue, against a golden text.
//   iap_store_probe --scripted CATALOGUE.json --golden FILE | --write-golden FILE
// With --assets it runs the federation and assets services against the
// loopback fake on the routes file (the icon the build converted from the
// demo's crate.png is added with its hash): the content list twice (200, then 304), the
// catalogue object twice (200, then from "gobjcache.bin"), the icon fetched
// and checked by hash, the routes' faulty icons, and both cache files opened.
//   iap_store_probe --assets ROUTES.json --golden FILE | --write-golden FILE
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "fake_ecomm.h"
#include "fake_https.h"
#include "iap_store/iap_store.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "probe_main.h"
#include "service/assets/crm/iap_assets_crm_service.h"
#include "service/common/iap_pending_items.h"
#include "service/federation/iap_federation_crm_service.h"
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_service.h"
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

constexpr const char* kProbeClientId = "1875:55555:1.0.0:ios:appstore";
std::string g_routesPath;

// One request of a service until its result event, printed.
template <typename Service>
std::string RunRequest(Service& service, const char* request, const char* data) {
    int32_t id = 0;
    std::string printed = "-- " + std::string(request) + " (" + data + ")\n";
    const int32_t started = service.StartRequest(request, data, 1, id);
    for (int i = 0; i < 20000 && started == 0 && !service.HasEvents(); ++i) {
        service.Update();
        usleep(500);
    }
    iap::EventPtr event;
    if (service.PopEvent(event) != 0)
        return printed + "no result\n";
    const auto* result = event.As<iap::ResultEvent>();
    return printed + "result: " + result->m_result + "data: " + result->m_data + "\n";
}

std::string RunAssets(const std::string& routesText) {
    (void)routesText;
    const char* folder = std::getenv("TMPDIR");
    g_root = std::string(folder ? folder : "/tmp") + "/iap_assets_probe_XXXXXX";
    if (mkdtemp(g_root.data()) == nullptr)
        return "cannot make the sandbox\n";
    platform::SetSandboxRoot(g_root);
    fake_services::FakeHttpsServer server;
    if (!server.Start())
        return "cannot start the fake\n";
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    const std::string ca = g_root + "/ca.pem";
    server.WriteCaFile(ca);
    kqwebtools::SetDefaultCaFile(ca.c_str());
    std::vector<fake_services::Route> routes;
    std::string error;
    if (!fake_services::LoadRoutesFile(
            g_routesPath,
            {{"SELF_HOST", host}, {"SELF_URL", server.BaseUrl()}, {"CLIENT_ID", kProbeClientId}},
            routes, error))
        return "cannot read the routes: " + error + "\n";
    for (const fake_services::Route& route : routes)
        server.AddRoute(route);
    // The icon is the one the build converted from the demo's crate
    // picture, its hash computed here.
    const std::string icon = FileText(IAP_DEMO_ICON);
    char digest[64];
    kqwebtools::Sha256(reinterpret_cast<const uint8_t*>(icon.data()), icon.size(), digest);
    fake_services::Route picture;
    picture.method = "GET";
    picture.path = std::string("/assets/") + kProbeClientId + "/icon_crate.png";
    picture.body = icon;
    server.AddRoute(picture);
    fake_services::Route hash = picture;
    hash.path += "/metadata/hash";
    hash.body = "{\"hash\": \"" + std::string(digest, 64) + "\"}";
    server.AddRoute(hash);

    platform::SetSetting("info.ServiceLocatorHost", host);
    Nimbra::SetPassSleepForTesting(1);
    std::string trace;
    std::shared_ptr<Nimbra> client = Nimbra::CreateInstance(kProbeClientId);
    client->RefreshDeviceRecords();
    client->StartThread();
    std::string response;
    trace += "client: " +
             std::to_string(client->InitializeWithDataCenter("", &response, false, {}, nullptr)) +
             "\n";
    auto store = std::make_shared<iap::Store>(std::weak_ptr<Nimbra>(client));
    const std::string save = g_root + "/Documents";
    std::system(("mkdir -p '" + save + "'").c_str());
    const std::string settings = R"({"client_id":")" + std::string(kProbeClientId) +
                                 R"(","federation_dc":"eu","access_token":"demo token",)"
                                 R"("save_path":")" +
                                 save + "\"}";
    auto federation = std::make_shared<iap::FederationCRMService>();
    auto assets = std::make_shared<iap::AssetsCRMService>();
    const std::string assetSettings =
        R"({"client_id":")" + std::string(kProbeClientId) + R"(","save_path":")" + save + "/\"}";
    std::string lines = iap::testing::CaptureStdout([&] {
        std::printf("federation: %d\n",
                    federation->Initialize("FederationCRMService", settings.c_str(), store.get()));
        std::printf("assets: %d\n",
                    assets->Initialize("AssetsCRMService", assetSettings.c_str(), store.get()));
        std::string out = RunRequest(*federation, "get_contentlist", "");
        out += RunRequest(*federation, "get_contentlist", "");
        out += RunRequest(*federation, "get_game_object", R"({"items":[]})");
        out += RunRequest(*federation, "get_game_object", R"({"items":[]})");
        // Catalogue objects without a tag (never cached) and with one that
        // changes on every answer (each service asks with the last one).
        for (const char* other : {"notag", "changing"}) {
            for (int round = 0; round < 2; ++round) {
                const std::string folder = save + "/" + other;
                std::system(("mkdir -p '" + folder + "'").c_str());
                auto again = std::make_shared<iap::FederationCRMService>();
                const std::string otherSettings = R"({"client_id":")" + std::string(other) +
                                                  R"(","federation_dc":"eu","save_path":")" +
                                                  folder + "\"}";
                std::printf("federation %s: %d\n", other,
                            again->Initialize("FederationCRMService", otherSettings.c_str(),
                                              store.get()));
                out += RunRequest(*again, "get_game_object", "{}");
                std::string tag;
                iap::DecodeCacheText(FileText(folder + "/gobjcache.bin"), tag);
                out += "gobjcache.bin: " + (tag.empty() ? std::string("<none>\n") : tag + "\n");
            }
        }
        out += RunRequest(*assets, "download_icons", "icon_crate.png");
        out += RunRequest(*assets, "check_metadata", "icon_crate.png");
        // The routes' faults: 404, 500, an empty 200, a cut body, a stall,
        // a body sent gzip-compressed unasked, garbage.
        for (const char* name :
             {"missing.png", "broken.png", "empty.png", "cut.png", "slow.png", "gzipped.png"})
            out += RunRequest(*assets, "download_icons", name);
        out += RunRequest(*assets, "check_metadata", "garbage.png");
        std::fputs(out.c_str(), stdout);
    });
    // Only the results: the console's own lines carry timings.
    std::istringstream stream(lines);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("[IAP_", 0) != 0)
            trace += line + "\n";
    std::string document;
    trace += "gobjcache.bin: " +
             std::to_string(iap::DecodeCacheText(FileText(save + "/gobjcache.bin"), document)) +
             " " + document + "\n";
    iap::testing::CaptureStdout([&] {
        iap::SaveItemInfoToCache(R"({"entry_id":"coins_500","item":"coins","name":"Bag",)"
                                 R"("description":"500 coins","locale":"en_US=USD","sku":1001,)"
                                 R"("quantity":500,"billing_methods":[{"type":"ios","name":"ios",)"
                                 R"("currency":"USD","currency_symbol":"$","price":4.99,)"
                                 R"("display_price":"$4.99","content_id":"coins_500"}]})",
                                 save + "/tcache.bin");
    });
    document.clear();
    trace += "tcache.bin: " +
             std::to_string(iap::DecodeCacheText(FileText(save + "/tcache.bin"), document)) + " " +
             document + "\n";
    trace += "requests:\n";
    for (const fake_services::RecordedRequest& request : server.Requests())
        if (request.path.rfind("/config/", 0) != 0 && request.path != "/authorize")
            trace += "  " + request.method + " " + request.path +
                     (request.Header("If-None-Match").empty()
                          ? ""
                          : " If-None-Match: " + request.Header("If-None-Match")) +
                     "\n";
    federation.reset();
    assets.reset();
    store.reset();
    Nimbra::Shutdown();
    client.reset();
    Nimbra::ResetPassSleep();
    kqwebtools::SetDefaultCaFile("");
    server.Stop();
    for (size_t at = 0; (at = trace.find(host, at)) != std::string::npos;)
        trace.replace(at, host.size(), "<fake>");
    trace = Masked(trace);
    std::system(("rm -rf '" + g_root + "'").c_str());
    return trace;
}


// The cache file as the independent reader prints it.
std::string OpenedCache(const std::string& path) {
    FILE* pipe = popen(("'" IAP_CACHE_TOOL "' open '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return "<cannot run iap_cache>\n";
    std::string out;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    const int status = pclose(pipe);
    if (out.empty() || out.back() != '\n')
        out += "\n";
    return (status == 0 ? "" : "(iap_cache failed) ") + out;
}

std::string RunEcomm(const std::string& routesText) {
    (void)routesText;
    const char* folder = std::getenv("TMPDIR");
    g_root = std::string(folder ? folder : "/tmp") + "/iap_ecomm_probe_XXXXXX";
    if (mkdtemp(g_root.data()) == nullptr)
        return "cannot make the sandbox\n";
    platform::SetSandboxRoot(g_root);
    platform::SetSetting("hw.machine", "iPhone7,2");
    fake_services::FakeHttpsServer server;
    if (!server.Start())
        return "cannot start the fake\n";
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    const std::string ca = g_root + "/ca.pem";
    server.WriteCaFile(ca);
    kqwebtools::SetDefaultCaFile(ca.c_str());
    std::vector<fake_services::Route> routes;
    std::string error;
    if (!fake_services::LoadRoutesFile(
            g_routesPath,
            {{"SELF_HOST", host}, {"SELF_URL", server.BaseUrl()}, {"CLIENT_ID", kProbeClientId}},
            routes, error))
        return "cannot read the routes: " + error + "\n";
    for (const fake_services::Route& route : routes)
        server.AddRoute(route);
    // The stateful server goes on last, so that it answers its own path.
    fake_services::FakeEcomm ecomm(server, "/ecomm");

    platform::SetSetting("info.ServiceLocatorHost", host);
    Nimbra::SetPassSleepForTesting(1);
    std::string trace;
    std::shared_ptr<Nimbra> client = Nimbra::CreateInstance(kProbeClientId);
    client->RefreshDeviceRecords();
    client->StartThread();
    std::string response;
    trace += "client: " +
             std::to_string(client->InitializeWithDataCenter("", &response, false, {}, nullptr)) +
             "\n";
    auto store = std::make_shared<iap::Store>(std::weak_ptr<Nimbra>(client));
    const std::string save = g_root + "/Documents";
    std::system(("mkdir -p '" + save + "'").c_str());
    const std::string settings =
        R"({"QVX_shortcode":"demo","client_id":")" + std::string(kProbeClientId) +
        R"(","product_id":"55555","app_version":"1.0.0","federation_dc":"eu",)"
        R"("access_token":"demo token","device_uuid":"0123456789ABCDEF","save_path":")" +
        save + "\"}";
    const std::string item =
        R"({"entry_id":"coins_500","item":"coins","name":"Bag","description":"500 coins",)"
        R"("locale":"en_US=USD","sku":1001,"quantity":500,"user_data":{"location":"appstore"},)"
        R"("billing_methods":[{"type":"ios","name":"ios","currency":"USD","currency_symbol":"$",)"
        R"("price":4.99,"display_price":"$4.99","content_id":"coins_500"}]})";
    std::string receipt;
    const std::string appStore = R"({"transaction_identifier":"1000000001"})";
    kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(appStore.data()), appStore.size(),
                             receipt);
    // The App Store's paid record, as the billing service hands it on.
    const std::string paid =
        R"({"payment_state":0,"transaction_state":0,"process_count":0,"billing_type":"ios",)"
        R"("billing_name":"ios","item_id":"coins_500","transaction_identifier":"1000000001",)"
        R"("isIOS6":true,"transaction_receipt":")" +
        receipt + "\"}";
    const std::string cache = save + "/tcache.bin";
    auto service = std::make_shared<iap::KQEcommCRMService>();
    std::string lines = iap::testing::CaptureStdout([&] {
        std::printf("ecomm: %d\n",
                    service->Initialize("KQEcommCRMService", settings.c_str(), store.get()));
        std::string out =
            RunRequest(*service, "pre_buy_registration",
                       (R"({"item":)" + item + R"(,"billing":{"name":"ios"}})").c_str());
        out += "tcache.bin: " + OpenedCache(cache);
        out += RunRequest(*service, "verify_transaction", paid.c_str());
        out += "tcache.bin: " + OpenedCache(cache);
        out += RunRequest(*service, "end_transaction", paid.c_str());
        out += "tcache.bin: " + OpenedCache(cache);
        out += RunRequest(*service, "check_limitations", (R"({"items":[)" + item + "]}").c_str());
        std::fputs(out.c_str(), stdout);
    });
    std::istringstream stream(lines);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("[IAP_", 0) != 0)
            trace += line + "\n";
    trace += "exchanges:\n";
    for (const fake_services::FakeEcomm::Exchange& exchange : ecomm.Exchanges())
        trace += "  " + exchange.method + " " + exchange.action + " -> " +
                 std::to_string(exchange.status) + " " + exchange.answer + "\n    " +
                 exchange.form + "\n";
    trace += "ledger: " + std::to_string(ecomm.LedgerSize()) + " transaction(s), delivered " +
             std::to_string(ecomm.Delivered("1000000001")) + ", closed " +
             std::to_string(ecomm.Closed("1000000001")) + "\n";
    service.reset();
    store.reset();
    Nimbra::Shutdown();
    client.reset();
    Nimbra::ResetPassSleep();
    kqwebtools::SetDefaultCaFile("");
    server.Stop();
    for (size_t at = 0; (at = trace.find(host, at)) != std::string::npos;)
        trace.replace(at, host.size(), "<fake>");
    trace = Masked(trace);
    std::system(("rm -rf '" + g_root + "'").c_str());
    return trace;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--ecomm") == 0) {
        if (argc >= 3)
            g_routesPath = argv[2];
        return iap::probe::Main(argc - 1, argv + 1, "ROUTES.json", RunEcomm);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--assets") == 0) {
        if (argc >= 3)
            g_routesPath = argv[2];
        return iap::probe::Main(argc - 1, argv + 1, "ROUTES.json", RunAssets);
    }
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
