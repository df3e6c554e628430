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
// With --purchase it buys "coins_500" on the StoreKit stand-in in SANDBOX
// through the App Store billing service and credits the wallet there, the
// way the game does, stopping before each step until a line arrives on
// stdin (a harness kills it there). Run again on the same sandbox it picks
// up what an earlier run left and ends with "probe: quiet". Given the
// e-commerce fake's address and CA file it plays the store's e-commerce
// steps too: the purchase registered before the payment, the paid record
// verified before the credit and closed before it is finished, with the
// crash markers "crash_after_billing.txt", "crash_after_validation.txt",
// "crash_before_finish.txt" and "crash_after_end.txt" in Documents.
//   iap_store_probe --purchase SANDBOX [HOST CAFILE]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "platform/run_loop.h"
#include "platform/storekit.h"
#include "object/crm/iap_storetransaction_crm.h"
#include "object/ios/iap_transaction_info_ios.h"
#include "service/ios_billing/iap_ios_billing.h"
#include "service/ios_billing/iap_ios_store_delegate.h"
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
#include "service/common/iap_security.h"
#include "service/federation/iap_federation_crm_service.h"
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_service.h"
#include "support/capture.h"
#include "utils/Utils.h"
#include "support/scripted_store_services.h"

namespace {

using iap::testing::Script;

// Folder of the current scripted, assets or e-commerce run. mkdtemp fills in its real name, and
// Masked reads it, so it has to be set before any trace is masked and must still hold the same
// path when the last masking happens.
std::string g_root;

// Takes what differs from run to run out of a trace so that it can be compared with a golden text.
// For example "/tmp/iap_store_probe_Ab12Cd/Documents/" becomes "<sandbox>/Documents/", and a
// "timestamp":"1700000000" becomes "timestamp":"<now>".
std::string Masked(std::string text) {
    // The check for an empty root matters: an empty search text matches at each position, and
    // since `at` is not moved on, the loop would insert for ever. With a real root it ends,
    // because "<sandbox>" does not contain the path it replaces.
    for (size_t at = 0; !g_root.empty() && (at = text.find(g_root, at)) != std::string::npos;)
        text.replace(at, g_root.size(), "<sandbox>");
    // Built once and kept, as compiling a regex is slow. It matches a quoted run of digits only,
    // so a timestamp written as a bare number or an empty string passes through as it is.
    static const std::regex stamp("\"timestamp\":\"[0-9]+\"");
    text = std::regex_replace(text, stamp, "\"timestamp\":\"<now>\"");
    return iap::testing::WithoutSuffixes(text);
}

// Returns the bytes unchanged, with "<missing>" for a file that cannot be opened, so a trace can
// tell an absent file from an empty one. Callers get no other error sign: the nine characters of
// "<missing>" are measured, compared or decoded like real content.
std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "<missing>";
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Plays one session of the store from start to end and returns its trace. The steps share one
// store and build on each other: buying needs the catalogue from the refresh, and popping needs
// the transaction that the poll queued. Reordering them changes the trace and with it the golden
// text.
std::string Run(const std::string& catalogue) {
    const char* folder = std::getenv("TMPDIR");
    // mkdtemp needs the six X's at the end and overwrites them in place, which is why it is given
    // the string's own buffer. From here on g_root holds the folder that really exists.
    g_root = std::string(folder ? folder : "/tmp") + "/iap_store_probe_XXXXXX";
    if (mkdtemp(g_root.data()) == nullptr)
        return "cannot make the sandbox\n";
    platform::SetSandboxRoot(g_root);
    const std::string save = g_root + "/Documents/";
    std::system(("mkdir -p '" + save + "'").c_str());

    // The scripted services have to be in place before the store is created and initialised below,
    // and their answers filled in before the step that asks for them.
    iap::testing::UseScriptedServices();
    auto& scripts = iap::testing::Services().scripts;
    scripts["IOSBilling"]["confirm_product_crm"].data = catalogue;
    // A started payment answers nothing: the paid transaction comes by the poll.
    scripts["IOSBilling"]["buy_product"].data = "";
    // The content id is the one the buy step asks for, coins_1200, so the poll has a matching paid
    // transaction to find. The timestamp is written as quoted digits, the form that Masked
    // recognises.
    scripts["IOSBilling"]["get_transaction"].data =
        R"({"transaction_id":"1000000001","content_id":"coins_1200","billing_type":"ios",)"
        R"("billing_name":"ios","payment_state":1,"transaction_state":1,"timestamp":"0"})";
    scripts["KQEcommCRMService"]["verify_transaction"].echo = true;
    scripts["KQEcommCRMService"]["end_transaction"].echo = true;
    scripts["KQEcommCRMService"]["check_limitations"].data = R"({"limits":[]})";
    // The picture data is percent-encoded: "%89PNG%0D%0A" stands for six bytes, 89 50 4E 47 0D 0A,
    // and the icons step looks for the first four of them in the saved file.
    scripts["AssetsCRMService"]["download_icons"].data =
        R"({"icon_name":")" + save + R"(icon_coins_1200.png","icon_data":"%89PNG%0D%0A"})";

    std::string trace;
    std::shared_ptr<iap::Store> store;
    // Runs a body at once with its standard output captured, and appends the masked text under a
    // title. Whatever the store prints during the body therefore lands under that step and not
    // under a later one.
    auto step = [&](const std::string& title, auto body) {
        trace += "== " + title + "\n";
        trace += Masked(iap::testing::CaptureStdout(body));
    };
    // Game time without real waiting: only the elapsed value handed to Update moves the store's
    // timers. Forty frames of 33 make 1320, eight make 264, however fast the probe itself runs.
    auto frames = [&](int count, int32_t elapsed) {
        for (int i = 0; i < count; ++i)
            store->Update(elapsed);
    };

    // The store gets an empty weak pointer because no online client exists in this mode; the
    // scripts answer in its place.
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
        // The scripted payment gives no answer of its own, so these frames have to be long enough
        // for the transaction poll to come round and queue the paid record. With too few of them
        // the queue would still be empty in the next step.
        frames(40, 33);
        std::printf("queued %llu, pending %d\n",
                    static_cast<unsigned long long>(store->GetTransactionCount()),
                    store->GetPendingBuyCount());
    });
    step("pop and complete", [&] {
        std::string text;
        // A result other than 0 from PopTransaction ends the loop. Each popped text is handed back
        // unchanged to CompleteTransaction, so the record being completed is exactly the one that
        // was printed.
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
        // The counter tells success from failure and shows repeated calls: 1 is a single success,
        // 2 means the callback came twice, 100 is a single failure and 101 is one of each.
        store->DownloadIcons(data, [&](bool ok) { done += ok ? 1 : 100; });
        frames(12, 33);
        std::printf("batch ended %d time(s), pending %d\n", done, store->GetPendingIconCount());
        // Icons are kept in their own folder under the save folder.
        const std::string icon = FileText(save + "icons/icon_coins_1200.png");
        // Comparing from position 0 is valid for text of any length, so a short file simply counts
        // as "other bytes". A file that was not saved shows up as 9 bytes, the length of
        // "<missing>".
        std::printf("icon_coins_1200.png: %zu bytes, %s\n", icon.size(),
                    icon.compare(0, 4, "\x89PNG") == 0 ? "a PNG signature" : "other bytes");
    });
    step("terminate", [&] {
        std::printf("Terminate: %d, queued %llu\n", store->Terminate(),
                    static_cast<unsigned long long>(store->GetTransactionCount()));
        // Released inside the step so that anything printed while the store is destroyed is still
        // captured. The factory hook is cleared only after that.
        store.reset();
    });
    iap::Store::SetServiceFactoryHookForTest(nullptr);
    std::system(("rm -rf '" + g_root + "'").c_str());
    return trace;
}

constexpr const char* kProbeClientId = "1875:55555:1.0.0:ios:appstore";
// Path of the routes file, set by main before the assets or e-commerce run starts. Those runs
// ignore the text they are passed and load the file through this path, because placeholders such
// as SELF_HOST can be filled in only once the fake's port is known.
std::string g_routesPath;

// One request of a service until its result event, printed.
template <typename Service>
std::string RunRequest(Service& service, const char* request, const char* data) {
    // Drives one request to its end on the calling thread. A refused start skips the waiting loop,
    // finds no event and is reported as "no result", the same as a request that runs out of time.
    int32_t id = 0;
    std::string printed = "-- " + std::string(request) + " (" + data + ")\n";
    const int32_t started = service.StartRequest(request, data, 1, id);
    // At most 20000 rounds of 500 microseconds, so about ten seconds at least before a silent
    // request is given up. The service makes progress only inside Update, which is why this polls
    // instead of blocking.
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

// Runs the real client and services against a local HTTPS fake. The order of the set-up matters:
// the server starts first because its port goes into the routes, then the CA file and the locator
// host are set, and only then is the client created that uses them.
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
    // The fake's certificate comes with its own CA file, so connections have to trust that file.
    // It is set before the client starts its first transfer and cleared again at the end of the
    // run.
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
    // The digest is 64 hex characters without a closing zero, for 32 bytes of hash. It must be
    // turned into a string with its length given, as is done for the hash route below.
    kqwebtools::Sha256(reinterpret_cast<const uint8_t*>(icon.data()), icon.size(), digest);
    fake_services::Route picture;
    picture.method = "GET";
    picture.path = std::string("/assets/") + kProbeClientId + "/icon_crate.png";
    picture.body = icon;
    server.AddRoute(picture);
    // Copying the picture's route keeps its method and path, so the hash is served at the icon's
    // own path followed by "/metadata/hash". Only the path's end and the body differ.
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
    // The store is given a weak pointer to the client, and the services get the store as a raw
    // pointer. The local variables therefore keep everything alive: the client has to outlast the
    // store, and the store the services.
    auto store = std::make_shared<iap::Store>(std::weak_ptr<Nimbra>(client));
    const std::string save = g_root + "/Documents";
    std::system(("mkdir -p '" + save + "'").c_str());
    const std::string settings = R"({"client_id":")" + std::string(kProbeClientId) +
                                 R"(","federation_dc":"eu","access_token":"demo token",)"
                                 R"("save_path":")" +
                                 save + "\"}";
    auto federation = std::make_shared<iap::FederationCRMService>();
    auto assets = std::make_shared<iap::AssetsCRMService>();
    // The assets service gets its save path with a closing slash and the federation service gets
    // it without one. Both mean the same Documents folder, where the cache files are read back
    // below.
    const std::string assetSettings =
        R"({"client_id":")" + std::string(kProbeClientId) + R"(","save_path":")" + save + "/\"}";
    // Results are gathered in `out` and printed in one go at the end, after the console lines of
    // the services. No console line can thus cut a result in two, and the filter on whole lines
    // further down works.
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
                // A new service for each round: nothing kept in memory can pass from the first
                // round to the second, so a tag sent in the second must have come from the cache
                // file in that folder.
                auto again = std::make_shared<iap::FederationCRMService>();
                // The variant's name is both the client id and the folder name, so "notag" and
                // "changing" have separate caches and cannot pick up each other's tag or that of
                // the main client.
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
    // rfind with position 0 is a test for a prefix. A line starting with "[IAP_" is dropped, while
    // one such as "federation: 0" is kept.
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("[IAP_", 0) != 0)
            trace += line + "\n";
    std::string document;
    trace += "gobjcache.bin: " +
             std::to_string(iap::DecodeCacheText(FileText(save + "/gobjcache.bin"), document)) +
             " " + document + "\n";
    // The capture's text is thrown away on purpose: saving may print console lines, and these
    // belong neither in the trace nor on the probe's own output.
    iap::testing::CaptureStdout([&] {
        iap::SaveItemInfoToCache(R"({"entry_id":"coins_500","item":"coins","name":"Bag",)"
                                 R"("description":"500 coins","locale":"en_US=USD","sku":1001,)"
                                 R"("quantity":500,"billing_methods":[{"type":"ios","name":"ios",)"
                                 R"("currency":"USD","currency_symbol":"$","price":4.99,)"
                                 R"("display_price":"$4.99","content_id":"coins_500"}]})",
                                 save + "/tcache.bin");
    });
    // Emptied so that a failed decoding of the second cache cannot show the document of the first
    // one beside its error code.
    document.clear();
    trace += "tcache.bin: " +
             std::to_string(iap::DecodeCacheText(FileText(save + "/tcache.bin"), document)) + " " +
             document + "\n";
    trace += "requests:\n";
    // The configuration and authorisation requests are left out, the rest are listed in the order
    // recorded. If-None-Match is printed only when it was sent, which tells a conditional request
    // from a plain one.
    for (const fake_services::RecordedRequest& request : server.Requests())
        if (request.path.rfind("/config/", 0) != 0 && request.path != "/authorize")
            trace += "  " + request.method + " " + request.path +
                     (request.Header("If-None-Match").empty()
                          ? ""
                          : " If-None-Match: " + request.Header("If-None-Match")) +
                     "\n";
    // Taken down in reverse order of dependence: services, store, client, and the server last, so
    // that nothing still running loses the other end it talks to.
    federation.reset();
    assets.reset();
    store.reset();
    Nimbra::Shutdown();
    client.reset();
    Nimbra::ResetPassSleep();
    kqwebtools::SetDefaultCaFile("");
    server.Stop();
    // The port can differ on each run, so the address would break the comparison. The loop ends
    // because "<fake>" does not contain the address it replaces.
    for (size_t at = 0; (at = trace.find(host, at)) != std::string::npos;)
        trace.replace(at, host.size(), "<fake>");
    trace = Masked(trace);
    std::system(("rm -rf '" + g_root + "'").c_str());
    return trace;
}


// The cache file as the independent reader prints it.
std::string OpenedCache(const std::string& path) {
    // The tool runs as a separate process with its error text joined to its output, so a cache
    // that it cannot open leaves its reason in the trace. The quotes around the path let it
    // contain spaces, but not a single quote.
    FILE* pipe = popen(("'" IAP_CACHE_TOOL "' open '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return "<cannot run iap_cache>\n";
    std::string out;
    char buffer[4096];
    // Reads until the tool closes its end before pclose waits for it. Waiting first could hang,
    // since a tool with a full pipe cannot exit.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    const int status = pclose(pipe);
    // Keeps the next trace entry on its own line, even when the tool printed nothing or left out
    // the last newline.
    if (out.empty() || out.back() != '\n')
        out += "\n";
    return (status == 0 ? "" : "(iap_cache failed) ") + out;
}

// The e-commerce service's settings in the probe, its caches under `save`.
std::string EcommSettings(const std::string& save) {
    return R"({"QVX_shortcode":"demo","client_id":")" + std::string(kProbeClientId) +
           R"(","product_id":"55555","app_version":"1.0.0","federation_dc":"eu",)"
           R"("access_token":"demo token","device_uuid":"0123456789ABCDEF","save_path":")" +
           save + "\"}";
}

// Takes one purchase through registration, verification, closing and the limits check, and opens
// the item cache after each of the first three, so the golden text shows what each step writes or
// removes. Set-up and teardown follow the same order as in RunAssets.
std::string RunEcomm(const std::string& routesText) {
    (void)routesText;
    const char* folder = std::getenv("TMPDIR");
    g_root = std::string(folder ? folder : "/tmp") + "/iap_ecomm_probe_XXXXXX";
    if (mkdtemp(g_root.data()) == nullptr)
        return "cannot make the sandbox\n";
    platform::SetSandboxRoot(g_root);
    // The device model is fixed here instead of being taken from the host, so that the trace does
    // not depend on the machine the probe runs on.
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
    // The probe's receipts are its own, charged by no StoreKit stand-in.
    ecomm.ChargeEveryReceipt();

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
    const std::string settings = EcommSettings(save);
    const std::string item =
        R"({"entry_id":"coins_500","item":"coins","name":"Bag","description":"500 coins",)"
        R"("locale":"en_US=USD","sku":1001,"quantity":500,"user_data":{"location":"appstore"},)"
        R"("billing_methods":[{"type":"ios","name":"ios","currency":"USD","currency_symbol":"$",)"
        R"("price":4.99,"display_price":"$4.99","content_id":"coins_500"}]})";
    std::string receipt;
    const std::string appStore = R"({"transaction_identifier":"1000000001","product_id":"coins_500"})";
    // The receipt is JSON inside JSON. Base64 contains neither quotes nor backslashes, so the
    // encoded text can be joined into the paid record below without escaping. Its identifier,
    // 1000000001, is the same as the record's and is what the ledger is asked for at the end.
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
        // Verifying and closing both get the same paid record here. The purchase run differs: it
        // closes with the record that verification returned.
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

// ------------------------------------------------------------ purchase

namespace purchase {

// The purchase run's folder, named by the caller. Unlike the temporary folders of the other modes
// it is not deleted at the end, because the next run reads its state from it.
std::string g_sandbox;

void Say(const std::string& line) {
    std::printf("probe: %s\n", line.c_str());
    // Output to a pipe is buffered, so without the flush the harness would wait for a line it
    // cannot see, and a kill at the next stop would lose it.
    std::fflush(stdout);
}

// Stops before a step until the harness lets it go (or kills it).
void Step(const char* name) {
    // The name is announced before the wait, so the harness knows exactly where it is when it
    // sends a line or kills the process. If stdin has ended, the process exits with 3, which
    // differs from 1 for a failed step and 2 for wrong usage; exit does not run the destructors of
    // local objects.
    Say(std::string("step ") + name);
    std::string line;
    if (!std::getline(std::cin, line))
        std::exit(3);
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Whole file written beside and renamed over: a crash leaves the old file
// or the new one, never half of one.
bool WriteAtomically(const std::string& path, const std::string& text) {
    // The temporary file sits in the same folder because rename replaces a file atomically only
    // within one file system.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The data is forced to disk before the rename. Otherwise the new name could survive a power
    // cut while its contents did not. If any step fails, the old file stays as it was and the
    // function returns false.
    const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    std::fclose(file);
    return written && flushed && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The balance together with the transaction keys already paid into it. Both live in one file and
// are written by one rename, so a crash cannot leave coins without their key or a key without its
// coins. Splitting them would allow a double or a lost credit.
struct Wallet {
    int64_t coins = 0;
    std::vector<std::string> credited;
};

Wallet ReadWallet() {
    Wallet wallet;
    std::ifstream in(g_sandbox + "/wallet.json");
    std::stringstream text;
    text << in.rdbuf();
    kqwebtools::JsonReader reader(text.str());
    const Json::Value& value = reader.GetValue();
    // A missing or unreadable file is no object and gives the empty wallet: 0 coins and no keys,
    // which is the state before the first purchase.
    if (value.isObject()) {
        wallet.coins = value["coins"].isInt64() ? value["coins"].asInt64() : 0;
        for (const Json::Value& key : value["credited"])
            if (key.isString())
                wallet.credited.push_back(key.asString());
    }
    return wallet;
}

bool WriteWallet(const Wallet& wallet) {
    Json::Value out(Json::objectValue);
    out["coins"] = static_cast<Json::Int64>(wallet.coins);
    out["credited"] = Json::Value(Json::arrayValue);
    for (const std::string& key : wallet.credited)
        out["credited"].append(key);
    Json::StreamWriterBuilder writer;
    // No indentation puts the wallet on one line, for example
    // {"coins":500,"credited":["1000000001"]} after one purchase.
    writer["indentation"] = "";
    return WriteAtomically(g_sandbox + "/wallet.json", Json::writeString(writer, out) + "\n");
}

void Frame(iap::IOSBilling& service) {
    // The run loop turns first, five times for up to 2 ms each, so that StoreKit callbacks waiting
    // there are delivered before Update looks at their effects in the same frame.
    for (int i = 0; i < 5; ++i)
        platform::RunLoop::Main().RunOnce(0.002);
    service.Update();
}

// The next answer of the service, after a few frames at most.
bool Answer(iap::IOSBilling& service, iap::Result& result, std::string& data) {
    // Looks for an event before running a frame, so an answer that is already queued costs no
    // time. The limit is 20 frames, roughly 200 ms at most spent in the run loop. It also returns
    // false if the event is not a result, leaving the caller's values alone.
    for (int frame = 0; frame < 20; ++frame) {
        if (service.HasEvents()) {
            iap::EventPtr event;
            service.PopEvent(event);
            const auto* fields = event.As<iap::ResultEvent>();
            if (fields == nullptr)
                return false;
            result.FromJson(fields->m_result);
            data = fields->m_data;
            return true;
        }
        Frame(service);
    }
    return false;
}

// The store's e-commerce side: the service on the fake, through the online
// client's locator, as the game's store reaches it.
struct Ecomm {
    // Declared in order of dependence and released by Stop in reverse. The store gets only a weak
    // pointer to the client and the service a raw pointer to the store, so each has to outlive the
    // one after it.
    std::shared_ptr<Nimbra> client;
    std::shared_ptr<iap::Store> store;
    std::shared_ptr<iap::KQEcommCRMService> service;

    bool Start(const std::string& host, const std::string& ca) {
        kqwebtools::SetDefaultCaFile(ca.c_str());
        platform::SetSetting("info.ServiceLocatorHost", host);
        platform::SetSetting("store.crashTests", "on");
        // The harness opens "tcache.bin" with its own reader under this key.
        platform::SetSetting("store.cacheKey", "00112233445566778899aabbccddeeff");
        Nimbra::SetPassSleepForTesting(1);
        client = Nimbra::CreateInstance(kProbeClientId);
        client->RefreshDeviceRecords();
        client->StartThread();
        std::string response;
        if (client->InitializeWithDataCenter("", &response, false, {}, nullptr) != 0)
            return false;
        store = std::make_shared<iap::Store>(std::weak_ptr<Nimbra>(client));
        const std::string documents = platform::DocumentsPath();
        // The folder has to exist before the service is initialised, since the item cache is kept
        // there.
        std::system(("mkdir -p '" + documents + "'").c_str());
        const std::string settings = EcommSettings(documents);
        service = std::make_shared<iap::KQEcommCRMService>();
        return service->Initialize("KQEcommCRMService", settings.c_str(), store.get()) == 0;
    }

    void Stop() {
        // The service is shut down while the store it points to still exists. The null checks
        // allow for a Start that returned early.
        if (service)
            service->Shutdown(nullptr);
        service.reset();
        store.reset();
        if (client)
            Nimbra::Shutdown();
        client.reset();
        Nimbra::ResetPassSleep();
        kqwebtools::SetDefaultCaFile("");
    }

    // Starts a request; `inFlight`, when given, is the step the probe stops
    // at while the transfer runs.
    int32_t Send(const char* name, const std::string& data, std::string& out,
                 const char* inFlight = nullptr) {
        // Returns the answer's iap_error, 0 being success, or -1 when the request could not start
        // or no result came in time. `out` is written only when a result arrives, so after -1 it
        // still holds what the caller put in.
        int32_t id = 0;
        if (service->StartRequest(name, data.c_str(), 1, id) != 0)
            return -1;
        // The first passes learn the server's URLs and start the transfer.
        for (int i = 0; i < 5; ++i) {
            service->Update();
            usleep(1000);
        }
        // No Update runs while the probe waits here, so a kill at this stop hits a request that
        // has been started but whose answer has not been taken.
        if (inFlight != nullptr)
            Step(inFlight);
        // 60000 rounds of 500 microseconds allow about 30 seconds or more, three times what
        // RunRequest gives a request.
        for (int i = 0; i < 60000 && !service->HasEvents(); ++i) {
            service->Update();
            usleep(500);
        }
        iap::EventPtr event;
        if (service->PopEvent(event) != 0)
            return -1;
        const auto* result = event.As<iap::ResultEvent>();
        out = result->m_data;
        int32_t code = -1;
        kqwebtools::JsonReader(result->m_result)["iap_error"].ReadInt(code);
        return code;
    }
};

const char* const kCoinsItem =
    R"({"entry_id":"coins_500","item":"coins","name":"Bag","description":"500 coins",)"
    R"("locale":"en_US=USD","sku":1001,"quantity":500,"user_data":{"location":"appstore"},)"
    R"("billing_methods":[{"type":"ios","name":"ios","currency":"USD","currency_symbol":"$",)"
    R"("price":4.99,"display_price":"$4.99","content_id":"coins_500"}]})";

void CheckMarker(const std::string& name) {
    iap::CheckCrashFile(platform::DocumentsPath() + "/" + name);
}

// One run of the purchase, which can be killed at any stop and repeated on the same folder. What
// has to be remembered is on disk: "purchase.started" says that the payment was decided on,
// "wallet.json" what was credited, and the payment queue hands back what was not finished. Returns
// 0 after "quiet" and 1 when a step fails.
int Run(const std::string& sandbox, const std::string& host, const std::string& ca) {
    g_sandbox = sandbox;
    platform::SetSandboxRoot(sandbox);
    Ecomm ecomm;
    const bool withEcomm = !host.empty();
    if (withEcomm && !ecomm.Start(host, ca))
        return 1;
    const std::string script = sandbox + "/storekit.json";
    // Written only if absent, so a harness can put a script of its own there first, and later runs
    // keep using the one the first run used.
    if (!Exists(script) &&
        !WriteAtomically(script, R"({"products":[{"id":"coins_500","price":4.99,)"
                                 R"("locale":"en_US@currency=USD","title":"500 coins"}],)"
                                 R"("outcomes":{"coins_500":"purchased"}})"
                                 "\n"))
        return 1;
    platform::SetSetting("storekit.script", script);
    iap::IOSBilling service;
    if (service.Initialize("IOSBilling", "{}", nullptr) != 0)
        return 1;
    Frame(service);  // the observer, with what an earlier run left unfinished
    iap::ios_billing::StoreDelegate* delegate = service.GetStoreDelegate();
    delegate->requestProductData({"coins_500"});
    // Waits at most 20 frames for the product answer while the delegate is in state 1. If it does
    // not come, the lookup below finds no coins_500 and the run fails before anything is bought.
    for (int frame = 0; frame < 20 && delegate->getState() == 1; ++frame)
        Frame(service);
    const iap::ios_billing::ItemInfoTable items = delegate->getMerchantItemInfo();
    const auto coins = items.find("coins_500");
    if (coins == items.end())
        return 1;
    Say("product coins_500 " + coins->second.m_localizedPrice);

    // The intent is saved before the payment: a run that finds it never
    // pays again, it waits for the queue to hand the charge over.
    const std::string intent = sandbox + "/purchase.started";
    // The whole block is skipped once the file exists. A run killed at "before_payment" therefore
    // leaves an intent without a payment, and the next run ends without a charge: this order
    // prefers no payment to two payments.
    if (!Exists(intent)) {
        Step("before_intent");
        if (!WriteAtomically(intent, "coins_500\n"))
            return 1;
        if (withEcomm) {
            std::string registered;
            const int32_t code =
                ecomm.Send("pre_buy_registration",
                           std::string(R"({"item":)") + kCoinsItem + R"(,"billing":{"name":"ios"}})",
                           registered, "pre_transaction");
            Say("registered " + std::to_string(code));
            // The intent file stays in place, so a later run does not register or pay again but
            // goes straight to the queue.
            if (code != 0) {
                // The server refused the purchase: nothing is paid.
                ecomm.Stop();
                Say("quiet");
                return 0;
            }
        }
        Step("before_payment");
        int32_t id = 0;
        service.StartRequest("buy_product",
                             R"({"item":{"billing_methods":[{"type":"ios","name":"ios",)"
                             R"("currency":"USD","currency_symbol":"$","price":4.99,)"
                             R"("display_price":"$4.99","content_id":"coins_500"}]}})",
                             1, id);
        iap::Result result;
        std::string data;
        // Code 0 here means only that the payment was started. The paid record arrives separately
        // through get_transaction in the loop below, in this run or in the next one.
        if (!Answer(service, result, data) || result.m_errorCode != 0)
            return 1;
        Say("payment started");
        Step("after_payment");
    }
    int32_t idle = 0;
    // Three requests in a row without a record end the run, and a record sets the count back to 0.
    // One empty answer is not enough, since a payment just started may need a few more frames to
    // reach the queue.
    while (idle < 3) {
        Frame(service);
        int32_t id = 0;
        service.StartRequest("get_transaction", nullptr, 2, id);
        iap::Result got;
        std::string record;
        if (!Answer(service, got, record) || got.m_errorCode != 0) {
            ++idle;
            continue;
        }
        idle = 0;
        Step("after_get");
        kqwebtools::JsonReader reader(record);
        iap::ios_billing::TransactionInfo info;
        info.read(reader);
        const std::string key = info.m_transactionIdentifier;
        // The paid record is verified at the server before it is credited;
        // a failed verification is reprocessed, and a record the server
        // never verified is left to the queue for the next run.
        std::string verified = record;
        bool delivered = info.m_paymentState == 1;
        if (withEcomm) {
            int32_t code = ecomm.Send("verify_transaction", record, verified, "verification");
            // One verification and at most three reprocessings, each sent the original record. If
            // the last one fails too, the record is neither credited nor finished.
            for (int again = 0; code != 0 && again < 3; ++again) {
                Say("verification failed " + std::to_string(code));
                code = ecomm.Send("reprocess_transaction", record, verified);
            }
            if (code != 0) {
                Say("left unverified " + key);
                continue;
            }
            CheckMarker(iap::kCrashAfterValidationName);
            int32_t state = 0;
            kqwebtools::JsonReader(verified)["transaction_state"].ReadInt(state);
            // With the server in play two conditions must hold: payment_state 1 in the App Store
            // record and transaction_state 3 in the verified one. Any other state is finished
            // without a credit.
            delivered = delivered && state == 3;
            std::string serverId;
            kqwebtools::JsonReader(verified)["transaction_id"].ReadString(serverId);
            Say("verified " + key + " as " + serverId + " state " + std::to_string(state));
        }
        Wallet wallet = ReadWallet();
        // This is what makes a repeat harmless. Killed at "after_credit", the wallet already holds
        // 500 coins and the key while the transaction is unfinished; the next run gets the record
        // again, finds its key and finishes it, and the balance stays at 500.
        const bool known =
            std::find(wallet.credited.begin(), wallet.credited.end(), key) != wallet.credited.end();
        // The game's reading of a verified record: one credited before is
        // only closed; otherwise what was bought is the record's catalogue
        // item (its inventory key and quantity), and a delivered record
        // that names none is left to the queue, never closed uncredited.
        int64_t quantity = 500;
        if (withEcomm && delivered && !known) {
            iap::StoreTransactionInfoCRM crm;
            crm.read(kqwebtools::JsonReader(verified));
            const iap::StoreItemCRM* item = crm.GetItem();
            // The null checks come first because strcmp must not be given a null pointer. A
            // quantity of 0 or less is refused as well, so a credit taken from a verified record
            // can only raise the balance.
            if (item == nullptr || item->GetItem() == nullptr ||
                std::strcmp(item->GetItem(), "coins") != 0 || item->GetQuantity() <= 0) {
                Say("left with the queue: no coins item in " + key);
                continue;
            }
            quantity = item->GetQuantity();
        }
        if (delivered && !key.empty() && !known) {
            wallet.coins += quantity;
            wallet.credited.push_back(key);
            // The credit has to be on disk before the transaction is finished. In the other order
            // a kill in between would lose a paid purchase, as the queue would no longer hand it
            // over. If writing fails, the run stops with the transaction unfinished.
            if (!WriteWallet(wallet))
                return 1;
            Say("credited " + info.m_itemId + " " + key);
            Step("after_credit");
        } else {
            // Reached for a record that was not delivered, has an empty key or was credited
            // before. All three still go on to be closed and finished.
            Say("completed uncredited " + key);
        }
        Step("before_finish");
        if (withEcomm) {
            CheckMarker(iap::kCrashBeforeFinishName);
            std::string closed;
            const int32_t code = ecomm.Send("end_transaction", verified, closed, "end_transaction");
            Say("closed " + key + " " + std::to_string(code));
            // Skipping the finish leaves the transaction with the queue although the wallet may
            // already hold its coins. The key saved with them prevents a second credit when the
            // record comes back.
            if (code != 0)
                continue;  // finished only once the server closed it
            Step("between_end_and_finish");
        }
        // Takes the original record, as the billing service handed it out, and not the server's
        // version of it.
        service.StartRequest("finish_transaction", record.c_str(), 3, id);
        iap::Result finished;
        std::string echoed;
        // Only a missing answer fails the run. An error code from finishing is printed in the line
        // below and the loop goes on.
        if (!Answer(service, finished, echoed))
            return 1;
        Say("finished " + key + " " + std::to_string(finished.m_errorCode));
        if (withEcomm)
            CheckMarker(iap::kCrashAfterEndName);
        Step("after_finish");
    }
    // Read from disk again, so the line shows what the next run will find and not what this one
    // believes it wrote.
    const Wallet wallet = ReadWallet();
    Say("wallet " + std::to_string(wallet.coins) + " coins, " +
        std::to_string(wallet.credited.size()) + " credited");
    Say("pending " +
        std::to_string(platform::storekit::PaymentQueue::Default().PendingTransactions().size()));
    if (withEcomm) {
        std::string item;
        // A result of 0 means that the item's entry could still be read from the cache, which the
        // trace reports as "kept"; any other code is reported as "gone".
        const bool kept = iap::ReadItemInfoFromCache(
                              "coins_500", platform::DocumentsPath() + "/tcache.bin", item) == 0;
        Say(std::string("tcache coins_500 ") + (kept ? "kept" : "gone"));
        ecomm.Stop();
    }
    service.Shutdown(nullptr);
    Say("quiet");
    return 0;
}

}  // namespace purchase

}  // namespace

int main(int argc, char** argv) {
    // The host and the CA file count only as a pair: with just one of them both are passed empty,
    // and the purchase runs without the e-commerce steps.
    if (argc >= 3 && std::strcmp(argv[1], "--purchase") == 0)
        return purchase::Run(argv[2], argc >= 5 ? argv[3] : "", argc >= 5 ? argv[4] : "");
    if (argc >= 2 && std::strcmp(argv[1], "--ecomm") == 0) {
        // The routes path is kept here as well as passed on, because the run needs the path
        // itself. Dropping the first argument makes the mode word take the place of the program
        // name for iap::probe::Main.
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
    // Set in this mode before the run begins, as it is in Ecomm::Start for purchases with a
    // server; the assets and e-commerce modes leave the setting alone.
    platform::SetSetting("store.crashTests", "on");
    return iap::probe::Main(argc - 1, argv + 1, "CATALOGUE.json", Run);
}
