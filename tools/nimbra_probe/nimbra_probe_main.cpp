// nimbra_probe: the online client against the loopback services fake, as a
// program: it starts the fake on the routes file, initialises the client for
// a data centre, locates the services, authorises the device account twice
// and asks for the server time, then prints each result and the requests the
// fake saw (its port written as PORT, the device account's name, password
// and device id as <user>, <password> and <device>).
//
// --config also runs the configuration manager: initialised with the default
// configuration (a JSON file, sealed here as the build seals
// "InitialFeed.dat"), then downloads (200, 304, refused) applied to
// recording consumers (offline items, store, CRM manager). --profile
// initialises the user profile and sets the age 12, which is stored as 0.
// --identity gives the locator a "gdid" entry and waits, right after the
// initialisation, until the device identity has its global device id; the
// ids are printed only as "set" with their length, and the identity
// request without its query (it carries the device's identifiers).
// --accounts signs a Facebook account in, links a credential the service
// refuses as another account's, lists the conflicting credentials of two
// accounts, unlinks a credential, and asks for a transfer code and the
// shifted alias code; with --identity it then runs the services half of
// the accounts demo against stateful fakes (probe_accounts.cpp).
// --social runs the leaderboards, the social graph and voice against
// stateful fakes (probe_social.cpp).
//
//   nimbra_probe --sandbox DIR --routes FILE [--data-centre NAME]
//                [--config DEFAULT_JSON] [--profile] [--identity] [--accounts]
//                [--social]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Nimbra/GlobalDeviceIdManager.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraServices.h"
#include "Nimbra/UserProfile.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "crm/crm_manager.h"
#include "fake_https.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/result.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "probe_accounts.h"
#include "probe_social.h"

namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void PrintInit(const ConfigInitResult& r) {
    std::printf("  init result: error %d, offline %d, crm %d, profile %d, store %d, default %d\n",
                r.error, r.offlineItemsInitialized, r.crmInitialized, r.userProfileInitialized,
                r.storeInitialized, r.defaultConfigUsed);
    std::printf("  init message: [%s]\n", r.message.c_str());
}

void PrintRefresh(const ConfigRefreshResult& r) {
    std::printf("  refresh result: error %d, offline %d, crm %d, store %d\n", r.error,
                r.offlineItemsRefreshed, r.crmRefreshed, r.storeRefreshed);
    std::printf("  refresh message: [%s]\n", r.message.c_str());
}

void PrintDownload(const ConfigDownloadResult& r) {
    std::printf("  download result: failed %d, available %d, updated %d, status %d\n", r.failed,
                r.available, r.updated, r.status);
    std::printf("  download message: [%s]\n", r.message.c_str());
}

void CrmAction(int32_t, const Json::Value&, void*) {}

// The configuration manager's flows, in the game's order, against
// recording consumers.
void RunConfig(Nimbra& client, const std::string& defaultFile) {
    std::ifstream in(defaultFile);
    std::stringstream text;
    text << in.rdbuf();
    ConfigInitParams params;
    if (Nimbra_Ambrol::SealBlob(text.str(), &params.defaultConfig) != 0) {
        std::printf("config: the default configuration cannot be sealed\n");
        return;
    }
    auto crm = std::make_shared<CrmManager>();
    CrmManager::SetInstance(crm);
    crm->SetRecordHook([](const std::string& call) {
        if (call.rfind("CrmManager.AddActionHandler", 0) != 0)
            std::printf("  crm: %s\n", call.c_str());
    });
    Nimbra_Ambrol& ambrol = *client.Configs();
    ambrol.SetOfflineItemsInitFunction([](const std::string& section) {
        std::printf("  offline items init: %s", section.c_str());
        return 0;
    });
    ambrol.SetOfflineItemsRefreshFunction([](const std::string& section) {
        std::printf("  offline items refresh: %s", section.c_str());
        return 0;
    });
    // The store completes later, on its own, as the store library does.
    std::function<void(bool)> pending;
    ambrol.SetIapRefreshFunction([&](const std::string& section, std::function<void(bool)> done) {
        std::printf("  store: %s", section.empty() ? "(empty)\n" : section.c_str());
        pending = std::move(done);
        return 0;
    });
    auto storeCompletes = [&] {
        if (!pending)
            return;
        std::printf("  store completes\n");
        std::function<void(bool)> done = std::move(pending);
        pending = nullptr;
        done(true);
    };
    params.language = "en";
    params.crmHandler = CrmAction;
    params.crmUserData = &client;
    std::printf("config initialise: %d\n",
                ambrol.Initialize(params, PrintInit, false, {}, nullptr));
    storeCompletes();
    std::printf("crm handlers for action 6: %zu\n", crm->HandlersOf(6).size());
    for (int round = 1; round <= 3; ++round)
        std::printf("config download %d: %d\n", round,
                    ambrol.DownloadConfigs(1, PrintDownload, false, {}, nullptr));
    std::printf("config refresh current: %d\n",
                ambrol.RefreshWithCurrentConfig(PrintRefresh, false, {}, nullptr));
    storeCompletes();
    std::printf("config refresh default: %d\n",
                ambrol.RefreshWithDefaultConfig(PrintRefresh, false, {}, nullptr));
    storeCompletes();
    std::printf("config cache entries: %zu\n", ambrol.CacheTable().size());
    CrmManager::SetInstance(nullptr);
}

void RunProfile() {
    UserProfile* profile = UserProfile::GetInstance();
    std::printf("profile initialise: %d\n", profile->Initialize(20));
    std::printf("profile set age 12: %d\n", profile->SetAge(12, false, {}, nullptr));
    int32_t age = -1;
    const int32_t read = UserProfile::ReadLocalAge(&age);
    std::printf("profile stored age: %d %d\n", read, age);
    UserProfile::DestroyInstance();
}

void RunAccounts(Nimbra& client) {
    Nimbra_Vardo& accounts = client.Vardo();
    std::printf("login facebook:alice: %d\n",
                accounts.Login(0, "alice", "secret", false, {}, nullptr));
    std::printf("link gamecenter:demo: %d\n",
                accounts.AddCredential("demo", "pw", 14, 0, "error", false, {}, nullptr));
    std::vector<ServiceMessage> conflicts;
    const int32_t conflict =
        accounts.CheckForConflictingCredentials(0, 0, "bob", "pw", &conflicts, false, {}, nullptr);
    std::printf("conflicts with facebook:bob: %d\n", conflict);
    for (const ServiceMessage& record : conflicts) {
        for (const std::string& type : record.value.getMemberNames())
            std::printf("  %s: %s / %s\n", type.c_str(), record.value[type]["1"].asCString(),
                        record.value[type]["2"].asCString());
    }
    std::printf("unlink gamecenter:demo: %d\n",
                accounts.RemoveCredential(0, 14, "demo", false, {}, nullptr));
    auto text = [](const NimbraRequest& request) {
        std::string out;
        request.GetResponseAsString(&out);
        return out;
    };
    NimbraRequest transfer;
    transfer["accountType"] = 0;
    const int32_t code = accounts.CreateTransferCodeRequest(transfer);
    std::printf("transfer code: %d %s\n", code, text(transfer).c_str());
    NimbraRequest alias;
    alias["accountType"] = 0;
    const int32_t shifted = accounts.GetShiftedAliasCodeRequest(alias);
    std::printf("alias code: %d %s\n", shifted, text(alias).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string sandbox;
    std::string routesFile;
    std::string dataCentre;
    std::string defaultConfig;
    bool profile = false;
    bool identity = false;
    bool accounts = false;
    bool social = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--profile")
            profile = true;
        else if (arg == "--accounts")
            accounts = true;
        else if (arg == "--identity")
            identity = true;
        else if (arg == "--social")
            social = true;
        else if (arg == "--accounts")
            accounts = true;
        else if (i + 1 >= argc)
            break;
        else if (arg == "--sandbox")
            sandbox = argv[++i];
        else if (arg == "--routes")
            routesFile = argv[++i];
        else if (arg == "--data-centre")
            dataCentre = argv[++i];
        else if (arg == "--config")
            defaultConfig = argv[++i];
    }
    if (sandbox.empty() || routesFile.empty()) {
        std::fprintf(stderr,
                     "usage: nimbra_probe --sandbox DIR --routes FILE [--data-centre NAME] "
                     "[--config DEFAULT_JSON] [--profile] [--identity] [--accounts] [--social]\n");
        return 2;
    }
    platform::SetSandboxRoot(sandbox);
    fake_services::FakeHttpsServer server;
    if (!server.Start())
        return 1;
    const std::string self = "127.0.0.1:" + std::to_string(server.Port());
    std::vector<fake_services::Route> routes;
    std::string error;
    if (!fake_services::LoadRoutesFile(
            routesFile, {{"SELF_HOST", self}, {"SELF_URL", server.BaseUrl()}}, routes, error)) {
        std::fprintf(stderr, "nimbra_probe: %s\n", error.c_str());
        return 1;
    }
    for (const fake_services::Route& route : routes)
        server.AddRoute(route);
    if (identity) {
        // The same locator answer with the identity host added.
        for (const fake_services::Route& route : routes) {
            if (route.path != "/config/0069:96154:5.0.8b:arr:hkaroxdp")
                continue;
            fake_services::Route withId = route;
            const size_t end = withId.body.rfind('}');
            if (end != std::string::npos)
                withId.body.insert(end, ", \"gdid\": \"" + self + "\"");
            server.AddRoute(withId);
        }
        platform::SetSetting("wifi.mac", "02:00:00:00:00:01");
    }
    const std::string ca = sandbox + "/probe_ca.pem";
    server.WriteCaFile(ca);
    kqwebtools::SetDefaultCaFile(ca.c_str());
    platform::SetSetting("info.ServiceLocatorHost", self);

    // The configuration cache writes its files through the platform file
    // system, in the sandbox's documents folder.
    std::filesystem::create_directories(platform::DocumentsPath());
    std::shared_ptr<platformbase::PlatformServices> services =
        platformbase::PlatformServices::GetInstance();
    std::shared_ptr<Nimbra> client =
        Nimbra::CreateInstance("0069:96154:5.0.8b:arr:hkaroxdp", services);
    NimbraLog::SetLevel(0);
    client->RefreshDeviceRecords();
    std::string user;
    std::string password;
    client->GetCredentialDetails(20, 0, &user);
    client->GetCredentialDetails(20, 1, &password);
    const std::string device = client->GetDeviceInfo().deviceId;
    std::string globalId;
    auto stable = [&](std::string text) {
        text = Replace(text, globalId, "<gdid>");
        text = Replace(text, kqwebtools::UrlEncode(user), "<user>");
        text = Replace(text, user, "<user>");
        text = Replace(text, password, "<password>");
        text = Replace(text, device, "<device>");
        return Replace(text, self, "127.0.0.1:PORT");
    };
    std::string response;
    const int32_t init = client->Initialize(dataCentre, &response, false, {}, nullptr);
    std::printf("initialise: %d\n", init);
    if (identity) {
        std::string id;
        int32_t status = -1;
        for (int i = 0; i < 2000 && status != 0; ++i) {
            status = client->GetGlobalDeviceId(&id);
            if (status != 0)
                kqwebtools::Sleep(5);
        }
        std::printf("global device id: %s (%zu characters)\n", status == 0 ? "set" : "unset",
                    id.size());
        globalId = id;
        const std::string hardware = GetHardwareId();
        std::printf("hardware id: %s (%zu characters)\n", hardware.empty() ? "unset" : "set",
                    hardware.size());
    }
    const char* const names[] = {"auth",        "storage",  "message",     "feeds",
                                 "leaderboard", "social",   "asset",       "matchmaker",
                                 "lobby",       "lottery",  "voice",       "config",
                                 "alert",       "schedule", "transaction", "silvek"};
    for (const char* name : names) {
        std::string url;
        const int32_t status = client->GetServiceUrl(name, &url, false, {}, nullptr);
        std::printf("locate %s: %d %s\n", name, status, stable(url).c_str());
    }
    for (int round = 0; round < 2; ++round) {
        const int32_t status = client->Authorize("auth storage", 20, false, {}, nullptr);
        std::string token;
        const int32_t tokenStatus = client->GetAccessToken(20, &token);
        std::printf("authorise %d: %d, token %d (%zu characters)\n", round + 1, status, tokenStatus,
                    token.size());
    }
    int64_t seconds = 0;
    const int32_t time = client->GetServerTime(&seconds, false, {}, nullptr);
    std::printf("server time: %d %lld\n", time, static_cast<long long>(seconds));
    if (!defaultConfig.empty())
        RunConfig(*client, defaultConfig);
    if (profile)
        RunProfile();
    if (accounts) {
        RunAccounts(*client);
        if (identity)
            RunAccountServices(*client, server);
    }
    if (social)
        // The alert scripts live beside the routes file, in alerts/.
        RunSocial(*client, server,
                  std::filesystem::path(routesFile).parent_path().append("alerts").string());
    Nimbra::Shutdown();
    client.reset();
    std::printf("requests:\n");
    for (const fake_services::RecordedRequest& request : server.Requests()) {
        const bool identifiers = request.path == "/assign_global_id/";
        std::printf(
            "  %s %s", request.method.c_str(),
            identifiers ? "/assign_global_id/ (query withheld)" : stable(request.target).c_str());
        if (!request.body.empty())
            std::printf(" [%s]", stable(request.body).c_str());
        const std::string tag = request.Header("If-None-Match");
        if (!tag.empty())
            std::printf(" If-None-Match: %s", tag.c_str());
        const std::string match = request.Header("If-Match");
        if (!match.empty())
            std::printf(" If-Match: %s", match.c_str());
        std::printf("\n");
    }
    server.Stop();
    return init == 0 ? 0 : 1;
}
