// popup_probe: the pop-up library end to end on this machine. It serves the
// demo asset as the content build packs it (packer zip of
// content/demo/popups/demo_offer) from the assets fake, starts the loopback services fake and an online client against it,
// downloads the asset through the library, shows it for a CRM action and
// follows each of its links, printing what the device would do: the page
// URL, the read-access folder, the rectangle, the page's SetTimer script,
// the links the library tracked, the URLs opened and the install report left
// in the shared keychain. Paths and the token are written as <sandbox> and
// <token>, so that the trace is the same on every run.
//
//   popup_probe DEMO_ASSET_ZIP [--golden FILE] [--write-golden FILE]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "InGameBrowser/InGameBrowser.h"
#include "PopUpsLib/PopUpsLib.h"
#include "PopUpsLib/PopUpsView.h"
#include "PopUpsLib/xpromo/XpromoUtils.h"
#include "fake_accounts.h"
#include "fake_assets.h"
#include "fake_https.h"
#include "kqwebtools/result.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"

namespace {

constexpr const char* kProbeClientId = "1234:veld2:1.0";

struct DemoStore : PopUpsStore {
    int32_t GetStoreData(std::string& out) override {
        out = "{\"items\": 2}";
        return 0;
    }
    std::string GetItemJsonByEntryId(const std::string& entryId) override {
        if (entryId == "Suit_Red_1")
            return "{\"_id\": \"suit_bundle_1\", \"billing_methods\": [{\"price\": 4.99}]}";
        return std::string();
    }
    std::string GetPromotionEndDate() override { return "2014-05-20 23:59:59"; }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Trace {
public:
    void Replace(const std::string& from, const std::string& to) {
        if (!from.empty())
            replacements_.emplace_back(from, to);
    }
    void Line(std::string text) {
        for (const auto& [from, to] : replacements_) {
            for (size_t at = text.find(from); at != std::string::npos;
                 at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }
        std::printf("%s\n", text.c_str());
        text_ += text + "\n";
    }
    const std::string& Text() const { return text_; }

private:
    std::vector<std::pair<std::string, std::string>> replacements_;
    std::string text_;
};

bool Pump(const std::function<bool()>& done, double seconds) {
    const double end = platform::MonotonicSeconds() + seconds;
    while (!done()) {
        if (platform::MonotonicSeconds() > end)
            return false;
        platform::RunLoop::Main().RunOnce(0.01);
    }
    return true;
}

void Drain() {
    while (platform::RunLoop::Main().RunOnce(0.0) == platform::RunLoop::Result::kHandledSource) {
    }
}

int Run(const std::string& assetZip, Trace& trace) {
    const char* tmp = std::getenv("TMPDIR");
    std::string root =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/popup_probe-XXXXXX";
    if (mkdtemp(root.data()) == nullptr) {
        std::fprintf(stderr, "popup_probe: cannot make a sandbox\n");
        return 1;
    }
    platform::SetSandboxRoot(root);
    platform::ResetSettings();
    NimbraLog::SetLevel(0);
    trace.Replace(root, "<sandbox>");

    fake_services::FakeHttpsServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "popup_probe: the services fake did not start\n");
        return 1;
    }
    const std::string caFile = root + "/ca.pem";
    server.WriteCaFile(caFile);
    kqwebtools::SetDefaultCaFile(caFile.c_str());
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    platform::SetSetting("info.ServiceLocatorHost", host);
    fake_services::Route config;
    config.method = "GET";
    config.path = std::string("/config/") + kProbeClientId;
    config.body = "{\"silvek\": \"" + server.BaseUrl() + "/loc\", \"auth\": \"" + host +
                  "\", \"asset\": \"" + host + "\"}";
    server.AddRoute(config);
    fake_services::Route locate;
    locate.method = "GET";
    locate.path = "/loc/locate";
    locate.body = "located";
    locate.headers = {{"Date", "Tue, 13 May 2014 16:53:20 GMT"}};
    server.AddRoute(locate);
    fake_services::FakeAccounts accounts(server, "lobby");
    fake_services::FakeAssets assets(server);

    // The demo asset, as the content build packed it.
    const std::string zip = ReadFile(assetZip);
    if (zip.empty()) {
        std::fprintf(stderr, "popup_probe: cannot read the demo asset %s\n", assetZip.c_str());
        return 1;
    }
    assets.Put("demo_offer", zip);

    auto services = platformbase::PlatformServices::GetInstance();
    std::shared_ptr<Nimbra> client = Nimbra::CreateInstance(kProbeClientId, services);
    client->RefreshDeviceRecords();
    client->StartThread();
    std::string response;
    if (client->InitializeWithDataCenter("", &response, false, {}, nullptr) != 0) {
        std::fprintf(stderr, "popup_probe: the online client did not initialise\n");
        return 1;
    }
    RetryPolicy::GetInstance()->Load(R"({"retries": {}})");
    client->Authorize("auth", 20, false, {}, nullptr);
    std::string token;
    client->GetAccessToken(20, &token);
    trace.Replace(token, "<token>");

    auto store = std::make_shared<DemoStore>();
    InGameBrowser::Initialize();
    popups::PopUpsManager::createInstance();
    platform::View base;
    popups::PopUpsView_SetBaseView(&base);
    {
        std::shared_ptr<PopUpsLib> library =
            PopUpsLib::CreateSingleInstance(services, store, client, "");
        library->SetLandscape(true);
        library->SetDls("demo_dls");
        library->SetAllowGoto(true);
        library->SetTrackingHook([&trace](const std::string& link, const popups::PopupAction& a) {
            trace.Line("tracked " + link + " (pointcut " + a.pointcut_id + ")");
        });
        trace.Line(std::string("download queued ") +
                   (PopUpsLib::DownloadPopUpsAsset("demo_offer") ? "yes" : "no"));
        library->Server().WaitUntilIdle(60.0);
        trace.Line(std::string("asset installed ") +
                   (std::filesystem::exists(library->WorkDirectory() + "demo_offer/index.html")
                        ? "yes"
                        : "no"));
        const char* action =
            R"({"campaign_id": "spring", "pointcut_arguments": "menu", "pointcut_id": "main_menu",
                "priority": 1, "crm_action_type": 3})";
        const int32_t code = library->ShowPopUpFromAction("demo_offer", action);
        trace.Line("show answered " + std::to_string(code));
        popups::PopUpsViewCore* core = popups::PopUpsManager::getPopUpsViewCoreInstance();
        if (code != 0 || core == nullptr || core->WebView() == nullptr)
            return 1;
        trace.Line("screen " + std::to_string(library->ScreenWidth()) + "x" +
                   std::to_string(library->ScreenHeight()) + " pixels");
        trace.Line("page " + core->PageUrl());
        trace.Line("read access " + core->AssetFolderUrl());
        trace.Line("rectangle " + std::to_string(core->PopupX()) + "," +
                   std::to_string(core->PopupY()) + " " + std::to_string(core->PopupWidth()) + "x" +
                   std::to_string(core->PopupHeight()) + " points");
        Pump([core] { return core->WebView() && !core->WebView()->EvaluatedScripts().empty(); },
             20.0);
        for (const std::string& script : core->WebView()->EvaluatedScripts())
            trace.Line("script " + script);
        for (const char* link : {"xpromo:https://store.example/veld-racer",
                                 "https://news.example/offer", "browser:https://help.example/offer",
                                 "survey:https://poll.example/offer", "goto:shop"}) {
            if (core->WebView() == nullptr &&
                library->ShowPopUpFromAction("demo_offer", action) != 0)
                return 1;
            Drain();
            trace.Line(std::string("follow ") + link);
            core->WebView()->TapLink(link);
            Drain();
        }
        for (const std::string& url : platform::Application::Shared().OpenedURLs())
            trace.Line("opened " + url);
        for (const std::string& url : InGameBrowser::OpenedURLs())
            trace.Line("in-game browser " + url);
        trace.Replace(library->GetClientID(), "<client>");
        popups::XpromoUtils utils;
        trace.Line("keychain veld_space " + utils.GetMessageForGame("veld_space"));
        trace.Line("keychain veld_racer " + utils.GetMessageForGame("veld_racer"));
    }
    popups::PopUpsView_SetBaseView(nullptr);
    popups::PopUpsView_Release();
    Nimbra::Shutdown();
    client.reset();
    kqwebtools::SetDefaultCaFile("");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: popup_probe DEMO_ASSET_ZIP [--golden FILE] "
                     "[--write-golden FILE]\n");
        return 2;
    }
    std::string golden;
    std::string writeGolden;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--golden")
            golden = argv[i + 1];
        else if (std::string(argv[i]) == "--write-golden")
            writeGolden = argv[i + 1];
    }
    Trace trace;
    const int result = Run(argv[1], trace);
    if (result != 0)
        return result;
    if (!writeGolden.empty()) {
        std::ofstream(writeGolden, std::ios::binary | std::ios::trunc) << trace.Text();
        return 0;
    }
    if (!golden.empty() && ReadFile(golden) != trace.Text()) {
        std::fprintf(stderr, "popup_probe: the trace differs from %s\n", golden.c_str());
        return 1;
    }
    return 0;
}
