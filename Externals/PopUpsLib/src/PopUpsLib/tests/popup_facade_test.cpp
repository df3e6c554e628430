// The library's facade and the view's reports against the online client on
// the loopback fakes: creation, the show's order of checks, the page query
// with campaign and dynamic prices, the page timer from the server's "Date"
// header, survey data, cross-promotion reports and the close.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Nimbra/KeychainStore.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "InGameBrowser/InGameBrowser.h"
#include "PopUpsLib/PopUpsLib.h"
#include "PopUpsLib/PopUpsView.h"
#include "PopUpsLib/xpromo/XpromoUtils.h"
#include "fake_accounts.h"
#include "fake_assets.h"
#include "fake_server_suite.h"
#include "platform/application.h"
#include "platform/keychain.h"
#include "platform/run_loop.h"
#include "popup_test_support.h"

namespace {

using popup_tests::PopUpLog;
using popup_tests::ScriptedStore;

constexpr const char* kFacadeClientId = "1234:game:1.0";
// The campaign id holds a space and an "&" on purpose: unescaped in the page's query, the "&"
// would start a new parameter.
constexpr const char* kAction =
    R"({"campaign_id": "c 1&x", "pointcut_arguments": "pa", "pointcut_id": "pid",
        "priority": 2, "crm_action_type": 5})";

// Runs what is ready on the main loop without waiting, until a turn handles no source. Work that
// arrives later, such as a network answer, needs PumpMain.
void DrainMain() {
    while (platform::RunLoop::Main().RunOnce(0.0) == platform::RunLoop::Result::kHandledSource) {
    }
}

// Turns the main loop until `done` holds. The condition is checked before the clock, so one that
// already holds succeeds without a turn; false means that the time ran out.
bool PumpMain(const std::function<bool()>& done, double seconds = 20.0) {
    const double end = platform::MonotonicSeconds() + seconds;
    while (!done()) {
        if (platform::MonotonicSeconds() > end)
            return false;
        platform::RunLoop::Main().RunOnce(0.01);
    }
    return true;
}

// Uses Python's own encoder and JSON reader as the reference, so the expected values do not come
// from the code under test.
TEST(PopUpsQueryPieces, PercentEncodingAndJsonAgreeWithPython) {
    const std::string folder = platform::testing::MakeTempFolder("popup-python");
    std::string all;
    // Covers each byte value from 0 to 255, NUL and the non-ASCII half included. Python's safe=''
    // makes it encode "/" too, which quote() would otherwise leave alone.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string ours = popups::PercentEncodeQueryValue(all);
    const std::string python = popup_tests::RunPython(
        "import urllib.parse\nprint(urllib.parse.quote(bytes(range(256)), safe=''), end='')\n",
        folder);
    EXPECT_EQ(ours, python);

    // Each id is paired with the store's answer at the same position. "a1" has no readable JSON
    // and becomes "notfound"; "b2" is listed under the answer's own "_id", "B2". The last three
    // are valid JSON but lack billing methods, are no object, or have an "_id" that is not a
    // string, and they are left out. Five ids thus give two items.
    const std::string items = popups::BuildDynamicItemsJson(
        {"a1", "b2", "c3", "d4", "e5"},
        {"not json", R"({"_id": "B2", "billing_methods": [{"price": 0.99, "name": "\u00e9"}]})",
         R"({"_id": "C3"})", "[1, 2]", R"({"_id": 5, "billing_methods": []})"});
    {
        std::ofstream out(folder + "/items.json");
        out << items;
    }
    // Python's reader sees the same value as the one it would have built.
    const std::string check = popup_tests::RunPython(
        "import json, sys\n"
        "got = json.loads(open('" +
            folder +
            "/items.json').read())\n"
            "want = {'items': [{'a1': 'notfound'}, {'B2': {'billing_methods': "
            "[{'price': 0.99, 'name': '\\u00e9'}]}}]}\n"
            "print('same' if got == want else 'differs: %r' % (got,), end='')\n",
        folder);
    EXPECT_EQ(check, "same");
    // The text goes into a URL, so it is written without blanks between its tokens.
    EXPECT_EQ(items.find(' '), std::string::npos);
    EXPECT_EQ(popups::BuildDynamicItemsJson({}, {}), "{\"items\":[]}");

    EXPECT_EQ(popups::EscapeForScriptString("2014-05-20T23:59:59"), "2014-05-20T23:59:59");
    // The escaped quotes keep the whole text inside a single-quoted script string, so the alert
    // stays data. In the next check the newline and the angle brackets become hex escapes, so
    // "</script>" cannot end a script element.
    EXPECT_EQ(popups::EscapeForScriptString("a');alert(1);('"), "a\\');alert(1);(\\'");
    EXPECT_EQ(popups::EscapeForScriptString("\\\n</script>"), "\\\\\\x0a\\x3c/script\\x3e");
    // The first parameter is joined with "?", or with "&" when the link already has a query, as in
    // the second call.
    EXPECT_EQ(popups::BuildSurveyData("survey:poll", "fed_token", "en", "c1", "iPhone", "9.3.2"),
              "?fed_access_token=fed_token&lang=en&campaign=c1&osType=iPhone&osVersion=9.3.2");
    EXPECT_EQ(popups::BuildSurveyData("survey:poll?x=1", "t", "en", "c1", "iPhone", "9.3.2"),
              "&fed_access_token=t&lang=en&campaign=c1&osType=iPhone&osVersion=9.3.2");
    std::filesystem::remove_all(folder);
}

// Apart from the fakes: a death test's child would share the suite's server.
TEST(PopUpsCreationDeathTest, CreationInAWrongStateStopsAtAnAssertion) {
    // This style starts the test program anew for the child instead of going on from a fork, which
    // matters once other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::testing::TempSandbox sandbox("popup-creation");
    auto services = platformbase::PlatformServices::GetInstance();
    auto store = std::make_shared<ScriptedStore>();
    std::shared_ptr<Nimbra> client = Nimbra::CreateInstance(kFacadeClientId, services);
    ASSERT_TRUE(client);
    {
        // Lives in a block of its own so that the instance is gone before the next creations;
        // otherwise they could stop at the check for an existing instance and not at the expired
        // reference that they are meant to test.
        std::shared_ptr<PopUpsLib> library =
            PopUpsLib::CreateSingleInstance(services, store, client, "");
        EXPECT_DEATH(PopUpsLib::CreateSingleInstance(services, store, client, ""),
                     "s_instance.expired\\(\\)");
    }
    std::weak_ptr<PopUpsStore> noStore;
    EXPECT_DEATH(PopUpsLib::CreateSingleInstance(services, noStore, client, ""), "false");
    std::weak_ptr<Nimbra> noClient;
    EXPECT_DEATH(PopUpsLib::CreateSingleInstance(services, store, noClient, ""), "false");
    Nimbra::Shutdown();
}

// Gives each test its own sandbox, client, store, log and view core, on a server shared by the
// suite. The library is not created here: a test calls Create when it is ready, so it can also
// check what happens before that.
class PopUpsFacadeTest : public FakeClientSuite<PopUpsFacadeTest> {
protected:
    static void SetUpTestSuite() { StartFake("popup_facade_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    // The routes, accounts and assets have to be on the server before the client initialises,
    // because it contacts them then. The keychain, the opened URLs, the browser and the view core
    // are shared by the process, so they are reset for each test.
    void SetUp() override {
        OpenSandbox("popup-facade");
        AnswerConfig(kFacadeClientId, {"auth", "asset"});
        // The locator's answer carries the server's time.
        fake_services::Route locate;
        locate.method = "GET";
        locate.path = "/loc/locate";
        locate.body = "located";
        locate.headers = {{"Date", "Tue, 13 May 2014 16:53:20 GMT"}};
        server_->AddRoute(locate);
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        assets_ = std::make_unique<fake_services::FakeAssets>(*server_);
        services_ = platformbase::PlatformServices::GetInstance();
        client_ = Nimbra::CreateInstance(kFacadeClientId, services_);
        ASSERT_TRUE(client_);
        client_->RefreshDeviceRecords();
        client_->StartThread();
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        ASSERT_EQ(RetryPolicy::GetInstance()->Load(R"({"retries": {}})"), 0);
        store_ = std::make_shared<ScriptedStore>();
        log_ = PopUpLog::Install();
        platform::ResetKeychain();
        platform::Application::Shared().ClearOpenedURLs();
        InGameBrowser::Reset();
        InGameBrowser::Initialize();
        popups::PopUpsManager::createInstance();
        popups::PopUpsView_SetBaseView(&base_);
    }
    // The library goes first, while the client and services it was given still exist. The main
    // loop is then drained, so that work already posted runs before the view core is released.
    void TearDown() override {
        library_.reset();
        DrainMain();
        popups::PopUpsView_SetBaseView(nullptr);
        popups::PopUpsView_Release();
        InGameBrowser::Reset();
        PopUpLog::Remove();
        StopClient();
        services_.reset();
        assets_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    // A failed ASSERT here ends this helper and not the calling test, which would carry on with
    // library_ empty.
    void Create(const std::string& sub = "") {
        library_ = PopUpsLib::CreateSingleInstance(services_, store_, client_, sub);
        ASSERT_TRUE(library_);
        library_->SetLandscape(true);
        library_->SetDls("demo_dls");
    }
    // The demo asset as a zip made by Python's zipfile, on the assets fake.
    void PutDemoAsset(const char* name, const std::string& config = std::string()) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const char* file : {"index.html", "config.json"}) {
            std::ifstream in(std::string(KQ_POPUPS_DEMO_ASSET) + "/" + file);
            entries.emplace_back(file, std::string(std::istreambuf_iterator<char>(in), {}));
        }
        // Index 1 is config.json, by the order of the file list above; a change of that order
        // would replace the page instead.
        if (!config.empty())
            entries[1].second = config;
        assets_->Put(name, popup_tests::PythonZip(entries, root_));
    }
    // Tests also call this without using the result, to discard earlier lines so that the next
    // check sees those of one step.
    std::vector<std::string> Lines() { return log_->Take(); }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    popups::PopUpsViewCore* Core() { return popups::PopUpsManager::getPopUpsViewCoreInstance(); }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeAssets> assets_;
    std::shared_ptr<platformbase::PlatformServices> services_;
    std::shared_ptr<ScriptedStore> store_;
    std::shared_ptr<PopUpLog> log_;
    std::shared_ptr<PopUpsLib> library_;
    platform::View base_;
};

// Whatever form the sub-directory is given in, it is stored relative, with "/" as separator and
// exactly one at the end. An empty one falls back to the default folder.
TEST_F(PopUpsFacadeTest, CreationNormalisesTheSubDirectoryAndLogs) {
    // The download call is static, so it can be made with no library in place; it then answers
    // false and logs one line.
    EXPECT_FALSE(PopUpsLib::DownloadPopUpsAsset("x"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1 CreatePopUps() not called"}));
    const std::string documents = services_->GetFileSystem()->GetDocumentsPath();
    struct Case {
        const char* given;
        const char* stored;
    };
    const Case cases[] = {
        {"", "popup_lib_wd/"}, {"a\\b", "a/b/"}, {"/lead/", "lead/"}, {"x/", "x/"}};
    for (const Case& c : cases) {
        Create(c.given);
        EXPECT_EQ(library_->SubDirectory(), c.stored);
        EXPECT_EQ(library_->WorkDirectory(), documents + c.stored);
        EXPECT_TRUE(std::filesystem::is_directory(library_->WorkDirectory()));
        EXPECT_TRUE(Has(Lines(), std::string("1 CreatePopUps with sub directory ") + c.stored));
        // Released at the end of each round, because creating a second library while one is alive
        // stops at an assertion.
        library_.reset();
    }
}

TEST_F(PopUpsFacadeTest, ShowsADownloadedAssetWithItsQueryAndTimer) {
    PutDemoAsset("demo_offer");
    // The asset asks for two entry ids and the store knows one of them, so both the found and the
    // "notfound" item appear in the page's query.
    store_->items = {{"Suit_Red_1", R"({"_id": "S1", "billing_methods": [{"price": 2}]})"}};
    store_->endDate = "2014-05-20 23:59:59";
    Create();
    std::vector<bool> shown, displayed, closed;
    library_->SetDisplayHooks(
        [&](bool animated) {
            displayed.push_back(animated);
            EXPECT_TRUE(library_->IsShowing());  // the hook may ask: no lock is held
        },
        [&](bool animated) { shown.push_back(animated); },
        [&](bool animated) { closed.push_back(animated); });
    library_->SetBackgroundColor(128, 0, 0, 255);

    // Parameters that do not parse are refused before the asset is looked for, so no download is
    // queued, as the empty queue shows.
    EXPECT_EQ(library_->ShowPopUpFromAction("demo_offer", "{not json"), -1);
    EXPECT_EQ(library_->Server().JobCount(), 0u);
    // The asset is not in the work directory yet, so the show answers 2 and queues its download; 0
    // comes later, once it is installed.
    EXPECT_EQ(library_->ShowPopUpFromAction("demo_offer", kAction), 2);
    EXPECT_EQ(library_->ShowPopUpFromAction("demo_offer", kAction), 3);  // already queued
    ASSERT_TRUE(library_->Server().WaitUntilIdle(60.0));
    Lines();

    // The store must hold its catalogue for dynamic prices.
    store_->dataStatus = -14001;
    EXPECT_EQ(library_->ShowPopUpFromAction("demo_offer", kAction), -1);
    EXPECT_TRUE(Has(Lines(), "1 [PopUps] IAP Store not ready"));
    store_->dataStatus = 0;
    // Parameters without their required keys refuse the show.
    EXPECT_EQ(library_->ShowPopUpFromAction("demo_offer", R"({"campaign_id": "c"})"), -1);

    ASSERT_EQ(library_->ShowPopUpFromAction("demo_offer", kAction), 0);
    const std::vector<std::string> lines = Lines();
    EXPECT_TRUE(Has(lines, "1 ShowPopUpsView called for asset demo_offer - success"));
    EXPECT_TRUE(Has(lines, "1 PopUps Resolution is " + std::to_string(library_->ScreenWidth()) +
                               "*" + std::to_string(library_->ScreenHeight())));
    EXPECT_GE(library_->ScreenWidth(), library_->ScreenHeight());  // landscape
    EXPECT_EQ(displayed, (std::vector<bool>{false}));
    EXPECT_EQ(library_->Campaign(), "c 1&x");
    EXPECT_TRUE(library_->IsShowingAsset("demo_offer"));
    // Two entry ids, one unknown: the items array, percent-encoded.
    const std::string page = library_->WorkDirectory() + "demo_offer/index.html";
    // An empty answer is what an unknown id is given, and it yields the same "notfound" item as
    // text that is not JSON.
    const std::string expected_items = popups::PercentEncodeQueryValue(
        popups::BuildDynamicItemsJson({"Suit_Red_1", "Coins_1200_1"}, {store_->items[0].second, ""}));
    // The campaign "c 1&x" has to arrive as "c%201%26x", with its space and "&" encoded, so that
    // the page reads it back as one value.
    EXPECT_EQ(Core()->PageUrl(), "file://" + page +
                                     "?os=ios&width=" + std::to_string(Core()->PopupWidth()) +
                                     "&height=" + std::to_string(Core()->PopupHeight()) +
                                     "&dls=demo_dls&campaign=c%201%26x&item=" + expected_items);
    // The product is cut to a whole number before it is halved: a screen 1024 wide would give
    // 819.2, then 819, then 409.
    EXPECT_EQ(Core()->PopupWidth(),
              static_cast<uint32_t>(0.8f * library_->ScreenWidth()) / 2);  // points at scale 2

    EXPECT_EQ(library_->ShowPopUpFromAction("other", kAction), -1);
    EXPECT_TRUE(
        Has(Lines(), "1 ShowPopUpsView called for asset other - already showing demo_offer"));

    // The page loads: shown hook, background colour, then the server time.
    ASSERT_TRUE(PumpMain([&] { return !Core()->WebView()->EvaluatedScripts().empty(); }));
    EXPECT_EQ(shown, (std::vector<bool>{false}));
    EXPECT_TRUE(library_->ViewShown());
    // The first argument of SetBackgroundColor comes back as the last component, 128 / 255 or
    // about 0.5, and the fourth, 255, as the third component, 1.0.
    EXPECT_EQ(Core()->WebView()->BackgroundColor(),
              (platform::WebColor{0.0f, 0.0f, 1.0f, 128.0f / 255.0f}));
    EXPECT_EQ(library_->ServerTime(), "2014-05-13T16:53:20Z");
    // The start is the "Date" header set up by the fixture, and the end is the store's date with
    // "T" in place of its space.
    EXPECT_EQ(
        Core()->WebView()->EvaluatedScripts(),
        (std::vector<std::string>{"SetTimer('2014-05-13T16:53:20Z','2014-05-20T23:59:59');"}));

    // Held back while showing; on close the marked asset goes and the
    // held-back download is queued.
    EXPECT_FALSE(PopUpsLib::DownloadPopUpsAsset("later"));
    EXPECT_EQ(library_->Server().PendingAssets(), (std::list<std::string>{"later"}));
    std::filesystem::create_directories(library_->WorkDirectory() + "stale");
    library_->SetPendingRemovalAssetId("stale");
    Core()->QuitAdUI();
    EXPECT_FALSE(library_->IsShowing());
    EXPECT_FALSE(std::filesystem::exists(library_->WorkDirectory() + "stale"));
    // An empty list shows that closing the view passed the held-back id on. It was not dropped by
    // a failed request for the same id, since the list had exactly this one entry before the
    // close.
    EXPECT_TRUE(library_->Server().PendingAssets().empty());
    EXPECT_EQ(closed, (std::vector<bool>{false}));
}

TEST_F(PopUpsFacadeTest, AnswersMinusOneForOffScreenAndStorelessShows) {
    Create();
    const std::string folder = library_->WorkDirectory() + "plain";
    std::filesystem::create_directories(folder);
    // The folder is made by hand, without a config.json, so the show runs on the default config
    // and no download is involved.
    std::ofstream(folder + "/index.html") << "<p>plain</p>";
    // No layout in the file and zero default layouts: nothing to show.
    EXPECT_EQ(library_->ShowPopUpFromAction("plain", "null"), -1);
    EXPECT_FALSE(library_->IsShowing());
    // Edges from 0 to 1 in both directions cover the whole screen. Only the layout for plain
    // pop-ups is set; the animated one stays zero.
    popups::PopupLayout whole;
    whole.right = 1.0f;
    whole.bottom = 1.0f;
    library_->SetDefaultLayouts(whole, popups::PopupLayout());
    EXPECT_EQ(library_->ShowPopUpFromAction("plain", "null"), 0);
    // Taking the rest of the URL from "&dls=" on proves that neither a campaign nor items follow
    // when the action is null and prices are not dynamic.
    EXPECT_EQ(Core()->PageUrl().substr(Core()->PageUrl().find("&dls=")), "&dls=demo_dls");
    EXPECT_EQ(library_->Campaign(), "");
    // Closed so that the next answer comes from the check under test and not from a pop-up that is
    // still showing.
    Core()->Hide();
    // Dynamic prices with the store gone.
    std::ofstream(folder + "/config.json")
        << R"({"dynamic_pricing": {"is_dynamic": true, "entry_id": "x"}})";
    // The library does not keep the store alive, so dropping the fixture's reference is enough to
    // make it expire.
    store_.reset();
    EXPECT_EQ(library_->ShowPopUpFromAction("plain", "null"), -1);
    EXPECT_TRUE(Has(Lines(), "3 store instanced expired"));
    // Without the view core or base view the view's own code comes back.
    popups::PopUpsView_SetBaseView(nullptr);
    // Turns dynamic prices off again; with them on, the missing store would end the show before it
    // reached the view.
    std::ofstream(folder + "/config.json") << "{}";
    EXPECT_EQ(library_->ShowPopUpFromAction("plain", "null"), -1);
    EXPECT_TRUE(Has(Lines(), "1 ShowPopUpsView called for asset plain - fail code -1"));
    for (const char* id : {"../plain", "a/b", ""})
        EXPECT_EQ(library_->ShowPopUpFromAction(id, "null"), -1) << id;
}

TEST_F(PopUpsFacadeTest, FollowedLinksCarrySurveyDataReportsAndTheTrackingHook) {
    PutDemoAsset("demo_offer");
    Create();
    std::vector<std::string> tracked;
    library_->SetTrackingHook([&](const std::string& link, const popups::PopupAction& action) {
        tracked.push_back(link + " " + action.pointcut_id);
    });
    ASSERT_TRUE(PopUpsLib::DownloadPopUpsAsset("demo_offer"));
    ASSERT_TRUE(library_->Server().WaitUntilIdle(60.0));
    std::string token;
    ASSERT_EQ(client_->Authorize("auth", 20, false, {}, nullptr), 0);
    ASSERT_EQ(client_->GetAccessToken(20, &token), 0);
    // The loop below searches the log for this token, and an empty string would be found in every
    // line.
    ASSERT_FALSE(token.empty());
    platformbase::PlatformDeviceDescription* device = services_->GetDeviceDescription();
    const std::string tail = "&lang=en&campaign=c 1&x&osType=" + device->GetDeviceType() +
                             "&osVersion=" + device->GetOsVersion();

    // Shows the asset, lets the page load, discards the log so far and taps the link, so Lines()
    // afterwards holds what the tap caused. It expects 0 from each show, so following a link has
    // to leave the library free to show again.
    auto follow = [&](const std::string& link) {
        ASSERT_EQ(library_->ShowPopUpFromAction("demo_offer", kAction), 0);
        DrainMain();
        Lines();
        Core()->WebView()->TapLink(link);
        DrainMain();
    };
    // Only an https survey page gets the token, and the log never shows it.
    follow("survey:https://poll.example/offer");
    EXPECT_EQ(Core()->SurveyData(), "?fed_access_token=" + token + tail);
    EXPECT_EQ(InGameBrowser::OpenedURLs().back(),
              "https://poll.example/offer?fed_access_token=" + token + tail);
    follow("survey:http://poll.example/offer?x=1");
    // The page is plain http, so the placeholder is sent in place of the token, joined with "&"
    // because the link already has a query.
    EXPECT_EQ(Core()->SurveyData(), "&fed_access_token=fed_token" + tail);
    const std::vector<std::string> lines = Lines();
    bool logged = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        // Nor the placeholder that stands in for a missing token.
        EXPECT_EQ(line.find("fed_token"), std::string::npos) << line;
        logged = logged || line.find("data survey") != std::string::npos;
    }
    // Makes sure that a survey line was logged at all; without it the searches above would also
    // pass on an empty log.
    EXPECT_TRUE(logged);

    // "goto:" keeps its prefix unless the host allows it.
    follow("goto:shop");
    library_->SetAllowGoto(true);
    follow("goto:shop");
    // Indexes 0 and 1 are the two survey links, so the "goto:" links are at 2 and 3, with the
    // prefix kept first and removed after it is allowed.
    EXPECT_EQ(tracked[2], "goto:shop pid");
    EXPECT_EQ(tracked[3], "shop pid");

    // A cross-promotion link reports the install to the space, then the game.
    follow("xpromo:https://store.example/veld-racer");
    EXPECT_EQ(tracked.back(), "https://store.example/veld-racer pid");
    // A separate object from the one the library uses, so the reports have to be kept outside
    // either object for this one to read them.
    popups::XpromoUtils utils;
    // The "{}" marks where the game's name goes; both expected reports are otherwise the same.
    const std::string report =
        "report_install|https://store.example/veld-racer|{}|pa|pid|demo_offer|" +
        library_->GetClientID() + "|c 1&x|42";
    auto with = [&](const char* game) {
        std::string text = report;
        text.replace(text.find("{}"), 2, game);
        return text;
    };
    // The link's "veld-racer" gives two names, the space "veld_space" and the game "veld_racer",
    // with an underscore for the hyphen.
    EXPECT_EQ(utils.GetMessageForGame("veld_space"), with("veld_space"));
    EXPECT_EQ(utils.GetMessageForGame("veld_racer"), with("veld_racer"));
    EXPECT_EQ(platform::Application::Shared().OpenedURLs().back(),
              "https://store.example/veld-racer");
    // Once either is installed no report is filed.
    utils.DeleteMessageForGame("veld_space");
    utils.DeleteMessageForGame("veld_racer");
    // Only the space is marked as installed, yet the game gets no report either, which shows that
    // one of the two is enough.
    utils.AddInstalledGame("veld_space");
    follow("xpromo:https://store.example/veld-racer");
    EXPECT_EQ(utils.GetMessageForGame("veld_racer"), "");
}

// Drops the library while the request for the server's time may still be open. Its answer must
// neither keep the library alive nor touch it once it is gone.
TEST_F(PopUpsFacadeTest, ATimerAnswerAfterTheLibraryWentReachesNothing) {
    PutDemoAsset("demo_offer");
    store_->items = {{"Suit_Red_1", "{}"}, {"Coins_1200_1", "{}"}};
    Create();
    ASSERT_TRUE(PopUpsLib::DownloadPopUpsAsset("demo_offer"));
    ASSERT_TRUE(library_->Server().WaitUntilIdle(60.0));
    ASSERT_EQ(library_->ShowPopUpFromAction("demo_offer", kAction), 0);
    // The page finishes loading (the server-time request goes out), and the
    // library is dropped before its answer is delivered on the main loop.
    ASSERT_TRUE(PumpMain([&] { return library_->ViewShown(); }));
    std::weak_ptr<PopUpsLib> weak = library_;
    library_.reset();
    // Expired at once means that nothing else, the open request included, holds a strong reference
    // to the library.
    EXPECT_TRUE(weak.expired());
    // Keeps the main loop turning for a full second so that a late answer is delivered within the
    // test. Nothing is compared afterwards: passing means that the delivery did no harm.
    const double end = platform::MonotonicSeconds() + 1.0;
    while (platform::MonotonicSeconds() < end)
        platform::RunLoop::Main().RunOnce(0.01);
}

}  // namespace
