// The CRM manager end to end on the demo's configuration, in two processes,
// on the services it has in the game: the pop-up library (its asset server
// downloading the demo offer from the assets fake), the sandbox's documents
// folder and an online client against the loopback services fake (server
// time from its clock, secured gifts through its transactions fake). The
// first process applies the configuration, reports "launch" and
// "enter_section", shows the pop-up and has the secured gift delivered
// (its answer arriving on the client's thread); the second restores the
// state from the action file and reports "launch" again, which the limits
// now hold back. Prints a trace compared with a golden text.
//   crm_probe CONFIG DEMO_ASSET_ZIP --golden FILE | --write-golden FILE
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "InGameBrowser/InGameBrowser.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraCalls.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraRequest.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "PopUpsLib/PopUpsLib.h"
#include "PopUpsLib/PopUpsView.h"
#include "crm/crm_action_file.h"
#include "crm/crm_manager.h"
#include "fake_accounts.h"
#include "fake_assets.h"
#include "fake_https.h"
#include "fake_transactions.h"
#include "kqwebtools/result.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/view.h"

namespace {

// Runs itself twice as a child process over one sandbox folder and checks the trace both runs
// leave there. Without --run, main clears the folder, starts the children one after the other,
// then compares or writes the golden text. With --run it calls Run, which starts the fakes, then
// the online client, then the pop-up library and the manager, and fires the pointcuts. The
// manager's requests pass through ProbeServices and its announcements through Listen; both write
// to the trace with Line, so the order of calls is part of what is compared.
constexpr const char* kProbeClientId = "1234:veld2:1.0";
// The fake's clock: the Date its locator answers with.
constexpr const char* kServerDate = "Tue, 14 Nov 2023 22:13:20 GMT";  // 1700000000
// The manager's clock is pinned to the same second as kServerDate, so the two have to change
// together.
constexpr uint32_t kNow = 1700000000u;

// The trace goes to a file of its own: the client's log shares stdout.
std::string gTracePath;

void Line(const std::string& text) {
    // Opened in append mode and closed on each call, so the second process continues after the
    // first one's lines and nothing stays buffered between them.
    std::ofstream(gTracePath, std::ios::app) << text << "\n";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reports 0 with an empty JSON object, so a reader of the store data still gets text that parses.
struct NoStore : PopUpsStore {
    int32_t GetStoreData(std::string& out) override {
        out = "{}";
        return 0;
    }
    std::string GetItemJsonByEntryId(const std::string&) override { return std::string(); }
    std::string GetPromotionEndDate() override { return std::string(); }
};

// Runs the main loop in slices of 10 ms until done() holds. The condition is tested before the
// clock, so one that already holds succeeds without running the loop, and one that comes true in
// the last slice still counts: with a limit of 20 s, a change seen at 20.005 s returns true.
bool Pump(const std::function<bool()>& done, double seconds) {
    const double end = platform::MonotonicSeconds() + seconds;
    while (!done()) {
        if (platform::MonotonicSeconds() > end)
            return false;
        platform::RunLoop::Main().RunOnce(0.01);
    }
    return true;
}

// What the game gives the manager, over the real library and client.
class ProbeServices : public CrmServices {
public:
    // The library is held weakly so that PopupsAlive can tell when it is gone; the client is
    // shared and stays alive as long as these services.
    ProbeServices(std::weak_ptr<PopUpsLib> popups, std::shared_ptr<Nimbra> client)
        : popups_(std::move(popups)), client_(std::move(client)) {}

    std::string DocumentsPath() override { return platform::DocumentsPath() + "/"; }
    bool PopupsAlive() override { return !popups_.expired(); }
    bool DownloadPopup(const std::string& id) override {
        // The result says only whether the download was queued. Run waits for the asset server
        // before it looks for the files.
        const bool queued = PopUpsLib::DownloadPopUpsAsset(id);
        Line("download pop-up " + id + (queued ? " queued" : " refused"));
        return queued;
    }
    int32_t ShowPopup(const std::string& id, const std::string& actionJson) override {
        std::shared_ptr<PopUpsLib> popups = popups_.lock();
        // The lock keeps the library alive through the call. When it has already gone, -39 is
        // traced and returned in place of the library's own code.
        const int32_t code = popups ? popups->ShowPopUpFromAction(id, actionJson) : -39;
        Line("show pop-up " + id + ": " + std::to_string(code));
        return code;
    }
    void RequestServerTime(int32_t timeout, std::function<void(int64_t)> asked) override {
        Line("server time asked (" + std::to_string(timeout) + " s)");
        // The answer comes on the client's thread; the trace tells it from
        // this one.
        RequestNimbraServerTime(*client_, timeout, [this, asked](int64_t seconds) {
            serverTime = seconds;
            asked(seconds);
        });
    }
    int32_t SendSecured(int32_t code, const Json::Value& members,
                        std::function<void(int32_t, std::string)> done) override {
        Line("secured " + std::to_string(code) + " sent: " +
             members["pointcut_action_id"].asString() + " " +
             members["delivery_type"].asString());
        // Any code other than kCrmGiveObjectSecured goes out as 8503. The returned value concerns
        // the sending; the delivery's outcome comes later through done.
        return RunNimbraTransaction(*client_, code == kCrmGiveObjectSecured ? 8502 : 8503, members,
                                    std::move(done));
    }

    // -1 means no answer yet, which is why Run waits for a value of 0 or more. Atomic because the
    // client's thread writes it while the main thread polls it.
    std::atomic<int64_t> serverTime{-1};

private:
    std::weak_ptr<PopUpsLib> popups_;
    std::shared_ptr<Nimbra> client_;
};

int Listen(void*, int32_t status, const Json::Value& action) {
    const int32_t code = action["crm_action_type"].asInt();
    // Returns early because this event is traced by its own line and not as an announced campaign
    // action.
    if (code == 17) {
        Line("configuration applied");
        return 0;
    }
    // A status other than 1 only adds a suffix here; a pop-up action is still passed to
    // LaunchPopup below.
    Line("announced " + std::to_string(code) + " " + action["campaign_id"].asString() +
         (status == 1 ? "" : " (failed)"));
    if (code == kCrmPopup) {
        // The instance can be null, since Run unsets it at the end.
        if (std::shared_ptr<CrmManager> manager = CrmManager::GetInstance())
            Line("launch pop-up: " + std::to_string(manager->LaunchPopup(action)));
    }
    return 0;
}

Json::Value Parse(const std::string& text) {
    Json::Value value;
    ParseCrmJson(text.data(), text.data() + text.size(), value);
    return value;
}

// Returns 0 on success and 1 when a setup step fails or a wait times out. A timeout only sets the
// result, so the rest of the trace is still written and the teardown still runs.
int Run(const std::string& configText, const std::string& assetZip, const std::string& root,
        bool restore) {
    // Set before anything else because Line writes to this path.
    gTracePath = root + "/trace.txt";
    platform::SetSandboxRoot(root);
    // The reset comes before the locator host is set below, which has to outlast it.
    platform::ResetSettings();
    NimbraLog::SetLevel(0);
    // A fixed clock and a fixed random number make the trace repeatable. Both processes also see
    // the same time, so no limit can run out between them.
    SetCrmClock([] { return kNow; });
    SetCrmRandom([] { return 0; });

    fake_services::FakeHttpsServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "crm_probe: the services fake did not start\n");
        return 1;
    }
    const std::string caFile = root + "/ca.pem";
    // The client has to accept the fake's own certificate, so the CA file must be in place before
    // its first connection.
    server.WriteCaFile(caFile);
    kqwebtools::SetDefaultCaFile(caFile.c_str());
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    platform::SetSetting("info.ServiceLocatorHost", host);
    fake_services::Route config;
    config.method = "GET";
    config.path = std::string("/config/") + kProbeClientId;
    // The configuration sends the client to the /loc base for the locator, which the next route
    // answers as /loc/locate, and to this same host and port for the other services.
    config.body = "{\"silvek\": \"" + server.BaseUrl() + "/loc\", \"auth\": \"" + host +
                  "\", \"asset\": \"" + host + "\", \"transaction\": \"" + host + "\"}";
    server.AddRoute(config);
    fake_services::Route locate;
    locate.method = "GET";
    locate.path = "/loc/locate";
    locate.body = "located";
    locate.headers = {{"Date", kServerDate}};
    server.AddRoute(locate);
    fake_services::FakeAccounts accounts(server, "lobby");
    fake_services::FakeAssets assets(server);
    // Every non-empty token belongs to "player", the name under which the credited gems are looked
    // up at the end.
    fake_services::FakeTransactions transactions(
        server, [](const std::string& token) { return token.empty() ? "" : "player"; });
    transactions.Install();
    const std::string zip = ReadFile(assetZip);
    // An empty result covers both a file that cannot be opened and one with no bytes.
    if (zip.empty()) {
        std::fprintf(stderr, "crm_probe: cannot read the demo asset %s\n", assetZip.c_str());
        return 1;
    }
    // The name has to match the demo_offer folder whose index.html is looked for after the
    // download.
    assets.Put("demo_offer", zip);

    auto services = platformbase::PlatformServices::GetInstance();
    std::shared_ptr<Nimbra> client = Nimbra::CreateInstance(kProbeClientId, services);
    client->RefreshDeviceRecords();
    client->StartThread();
    std::string response;
    // The routes, the CA file and the locator host must all be set by now, as the client starts
    // using them here.
    if (client->InitializeWithDataCenter("", &response, false, {}, nullptr) != 0) {
        std::fprintf(stderr, "crm_probe: the online client did not initialise\n");
        return 1;
    }
    RetryPolicy::GetInstance()->Load(R"({"retries": {}})");
    if (client->Authorize("auth transaction", 20, false, {}, nullptr) != 0) {
        std::fprintf(stderr, "crm_probe: the online client was not authorised\n");
        return 1;
    }

    InGameBrowser::Initialize();
    popups::PopUpsManager::createInstance();
    platform::View base;
    popups::PopUpsView_SetBaseView(&base);
    int result = 0;
    {
        // The library keeps the store weakly: it lives as long as the run.
        auto store = std::make_shared<NoStore>();
        std::shared_ptr<PopUpsLib> library =
            PopUpsLib::CreateSingleInstance(services, store, client, "");
        library->SetLandscape(true);
        auto probeServices = std::make_shared<ProbeServices>(library, client);
        std::shared_ptr<CrmManager> manager = CrmManager::CreateInstance(library, probeServices);
        // Listeners are added before Initialize, so an event raised while the configuration is
        // applied is not missed.
        for (int32_t code : {6, 7, 8, 9, 10, 11, 12, 16, 17})
            manager->AddListener(code, Listen, nullptr);
        Line(std::string(restore ? "second" : "first") + " process: Initialize " +
             std::to_string(manager->Initialize(Parse(configText))));
        // Downloads run in the background. Without this wait, the check for the installed page and
        // the later pop-up would depend on timing.
        library->Server().WaitUntilIdle(60.0);
        Line(std::string("asset installed ") +
             (std::filesystem::exists(library->WorkDirectory() + "demo_offer/index.html")
                  ? "yes"
                  : "no"));
        if (restore) {
            if (!Pump([&] { return probeServices->serverTime.load() >= 0; }, 20.0))
                result = 1;
            // Traced here and not in the callback, so the line has a fixed place in the text.
            // After a timeout it shows -1.
            Line("server time " + std::to_string(probeServices->serverTime.load()));
        }
        // Runs before the first Trigger, so the impressions counted are those already there after
        // Initialize and not ones this run adds. Campaigns without impressions leave no line.
        for (const std::shared_ptr<Actions>& campaign : manager->Campaigns()) {
            if (!campaign->impressions.empty())
                Line("restored " + campaign->GetId() + ": " +
                     std::to_string(campaign->impressions.size()) + " impression(s)");
        }
        Line("launch: " + std::to_string(manager->Trigger(
                              "launch", true,
                              Parse(R"({"first_time": false, "resumed": false})"))));
        manager->Update();
        // The secured answer arrives on the client's thread and is
        // announced by an update on this one, before the next pointcut.
        if (!Pump(
                [&] {
                    // The condition does work of its own: each poll updates the manager, and
                    // between polls Pump runs the main loop. If nothing was sent, the count is 0
                    // at once and the wait ends on its first test.
                    manager->Update();
                    return manager->SecuredInFlight() == 0;
                },
                30.0))
            result = 1;
        manager->Update();
        if (!restore) {
            Line("enter_section: " + std::to_string(manager->Trigger(
                                         "enter_section", true, Parse(R"({"section": "shop"})"))));
            manager->Update();
            if (popups::PopUpsViewCore* core = popups::PopUpsManager::getPopUpsViewCoreInstance()) {
                std::string page = core->PageUrl();
                if (page.rfind("file://" + root, 0) == 0)
                    page = "file://<sandbox>" + page.substr(7 + root.size());
                Line("page on screen: " + page);
            }
        }
        Line("secured in flight: " + std::to_string(manager->SecuredInFlight()));
        // Asks the fake's side of the delivery, so the trace shows that the gift was booked and
        // not just answered. Each process has a fake of its own.
        Line("gems credited by the transactions fake: " +
             std::to_string(transactions.Credited("player", "gems")));
        Line("OnPause: " + std::to_string(manager->OnPause()));
        // Unset while the library and the client still exist; from here on Listen finds no
        // manager.
        CrmManager::SetInstance(nullptr);
    }
    // base is a local of Run, so the view must stop pointing at it before Run returns. By now the
    // block above has let go of its manager, services, library and store, and the client is shut
    // down after them.
    popups::PopUpsView_SetBaseView(nullptr);
    popups::PopUpsView_Release();
    Nimbra::Shutdown();
    client.reset();
    kqwebtools::SetDefaultCaFile("");
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // The children's form is --run CONFIG ZIP ROOT, with any further argument selecting the
    // restore run; its text is not looked at. It is tested first because a first run also has five
    // arguments and would otherwise reach the usage check.
    if (argc >= 5 && std::string(argv[1]) == "--run") {
        return Run(ReadFile(argv[2]), argv[3], argv[4], argc > 5);
    }
    if (argc != 5 ||
        (std::string(argv[3]) != "--golden" && std::string(argv[3]) != "--write-golden")) {
        std::fprintf(stderr,
                     "usage: crm_probe CONFIG DEMO_ASSET_ZIP --golden FILE | --write-golden FILE\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so the folder becomes /tmp/crm_probe.
    const std::string root = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                             "/crm_probe";
    std::error_code ignored;
    // Leftovers would spoil the result: Line would append to an old trace, and the first process
    // would find an action file it should not have.
    std::filesystem::remove_all(root, ignored);
    std::filesystem::create_directories(root + "/Documents", ignored);
    // Two processes: the second knows only the files the first left.
    std::string trace;
    for (int run = 0; run < 2; ++run) {
        // The quotes keep a path with spaces together as one argument when the shell splits the
        // command.
        const std::string command = std::string("'") + argv[0] + "' --run '" + argv[1] + "' '" +
                                    argv[2] + "' '" + root + "'" + (run == 1 ? " restore" : "");
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return 1;
        // The run's own log (the online client's) is read and dropped.
        char chunk[4096];
        std::string log;
        size_t got = 0;
        // Reads to the end of the output before pclose, so a child with a long log does not block
        // on a full pipe. Only stdout is captured; the child's error messages go straight to the
        // terminal.
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            log.append(chunk, got);
        // The wait status is non-zero for a failing exit code and for a death by signal alike. The
        // log is printed only then, and the sandbox is left on disk.
        if (pclose(pipe) != 0) {
            std::fputs(log.c_str(), stdout);
            std::fprintf(stderr, "crm_probe: run %d failed\n", run + 1);
            return 1;
        }
    }
    trace = ReadFile(root + "/trace.txt");
    std::filesystem::remove_all(root, ignored);
    std::fputs(trace.c_str(), stdout);
    if (std::string(argv[3]) == "--write-golden") {
        std::ofstream(argv[4]) << trace;
        return 0;
    }
    // A golden file that cannot be opened reads as empty, so it is reported as a difference from
    // any non-empty trace.
    std::ifstream golden(argv[4]);
    std::stringstream expected;
    expected << golden.rdbuf();
    if (expected.str() != trace) {
        std::fprintf(stderr, "crm_probe: the trace differs from %s\n", argv[4]);
        return 1;
    }
    return 0;
}
