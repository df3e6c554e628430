// The browser's requests against our fake portal on 127.0.0.1 over HTTPS
// with the project CA: the news check and save, their wrong answers, and
// the direct link. Every body is deciphered by Python and its pairs checked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "InGameBrowser/InGameBrowserNative.h"
#include "Utilities/top_layer.h"
#include "fake_https.h"
#include "http_web_loader.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "platform/view.h"
#include "platform/web_view.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "temp_sandbox.h"

namespace {

// Hands the default key and the enciphered text to the checker script and returns its output
// lines, one pair each, in their order. The result is empty when the script cannot be started, so
// callers assert the size before they index.
std::vector<std::string> PortalPairs(const std::string& text) {
    std::vector<std::string> pairs;
    std::string out;
    FILE* pipe = popen((std::string("/usr/bin/python3 ") + KQ_IGB_CHECK_SCRIPT + " '" +
                        igb::kDefaultLinkKey + "' '" + text + "'")
                           .c_str(),
                       "r");
    if (pipe == nullptr)
        return pairs;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, got);
    // A non-zero exit of the script fails the test but does not stop it; the text is printed with
    // the failure.
    EXPECT_EQ(pclose(pipe), 0) << text;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        // On a last line without a newline, end is npos and the count becomes huge; substr cuts it
        // to what is left. For "a=1\nb=2" the starts are 0 and 4, then 7, which ends the loop.
        pairs.push_back(out.substr(start, end - start));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return pairs;
}

// Joins the shared browser to a local HTTPS server. Tests set a route with Answer or AddRoute,
// start a browser call, turn the main loop with Pump until its effect shows, and then read the
// recorded requests. The browser is one object for the whole process, so it is reset on both sides
// of each test.
class Portal : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test body be skipped, while TearDown still runs.
        ASSERT_TRUE(server_.Start());
        const std::string ca = platform::DocumentsPath() + "/portal_ca.pem";
        ASSERT_TRUE(server_.WriteCaFile(ca));
        platform::SetSetting("http.caFile", ca);
        platform::SetSetting("locale.country", "DE");
        // One second, so that the stalled answer of 3000 ms in the wrong-answer cases runs into
        // the timeout.
        platform::SetSetting("igb.requestTimeout", "1");
        promo::InstallHttpWebLoader();
        // Reset has to come before the setters below, or it could undo the identity they give.
        browser().Reset();
        igb::ClearIgbLog();
        browser().setGameCode("VLD2");
        browser().setGameVersion("2.0");
        browser().setClientID("client");
        browser().setAnonymousAccount("anon:1");
        browser().setBaseURL(server_.BaseUrl());
        // The callback keeps a pointer to this fixture, so it must not be called once the test has
        // ended. Tests read the history of reported counts from told_.
        browser().setUnreadNewsChangedCallback([this](int32_t count) { told_.push_back(count); });
    }
    void TearDown() override {
        browser().Reset();
        promo::UninstallHttpWebLoader();
        server_.Stop();
        // These are the keys SetUp has set. Tests that set others, such as the page timeout, clear
        // them themselves.
        for (const char* key : {"http.caFile", "locale.country", "igb.requestTimeout"})
            platform::ClearSetting(key);
    }
    static igb::InGameBrowserNative& browser() { return igb::InGameBrowserNative::shared(); }
    // The defaults ask for neither a stall nor a cut. A later call takes the place of the earlier
    // answer on the same path, which the first test uses to go from a check to a save and back.
    void Answer(const std::string& body, int stallMs = 0, int64_t cutAfter = -1) {
        fake_services::Route route;
        route.method = "POST";
        route.path = "/redir/ingamenews.php";
        route.contentType = "application/json";
        route.body = body;
        route.stallMs = stallMs;
        route.cutAfter = cutAfter;
        server_.AddRoute(route);
    }
    // Turns the main loop until `done` holds or 20 s pass.
    template <typename F>
    bool Pump(F done) {
        // The steady clock keeps the deadline independent of changes to the system time. The
        // condition is tested before the first turn, so one that already holds returns without
        // running the loop.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            platform::RunLoop::Main().RunOnce(0.02);
        }
        return true;
    }
    // rfind with position 0 can match only at the start of the line, so this is a starts-with
    // test. It lets callers leave out the changing error text that follows the prefix.
    bool LogHas(const std::string& prefix) {
        for (const std::string& line : igb::IgbLogLines())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    platform::testing::TempSandbox sandbox_{"igb-portal"};
    fake_services::FakeHttpsServer server_;
    std::vector<int32_t> told_;
};

// Follows the last seen id through three requests: a check with 0, a save that still sends 0
// because 57 arrives only in its answer, and a check that sends 57.
TEST_F(Portal, ThreeUnreadNewsThenASaveOf57ThenTheNextCheckSendsIt) {
    Answer(R"({"success": true, "unread": 3})");
    browser().refreshUnreadNewsNumber();
    browser().refreshUnreadNewsNumber();  // one check at a time
    EXPECT_TRUE(LogHas(" refreshing news number in progress..."));
    // The answer can only come in while the loop turns, so the second refresh above is sure to
    // meet the first one still running.
    ASSERT_TRUE(Pump([&] { return !told_.empty(); }));
    EXPECT_EQ(browser().unreadNewsNumber(), 3);
    std::vector<fake_services::RecordedRequest> requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "action=checkNews&last-id=0");
    const std::vector<std::string> pairs = PortalPairs(requests[0].body);
    // The indexes below follow the order of the template in FullParameterText, which yields 16
    // pairs before the optional ones.
    ASSERT_GE(pairs.size(), 16u);
    EXPECT_EQ(pairs[0], "from=VLD2");
    EXPECT_EQ(pairs[2], "country=DE");
    EXPECT_EQ(pairs[5], "game_ver=2.0");
    EXPECT_EQ(pairs[8], "anonymous=anon:1");
    // No Facebook ID was set, so the placeholder itself is sent.
    EXPECT_EQ(pairs[9], "fbid=FACEBOOK_ID");
    EXPECT_EQ(pairs[14], "clientid=client");

    Answer(R"({"success": true, "current-id": 57})");
    // This call sends the save. Its success reports a count of 0, hence the second entry in told_.
    browser().refreshUnreadNewsNumberInternal();
    ASSERT_TRUE(Pump([&] { return told_.size() == 2; }));
    EXPECT_EQ(told_, (std::vector<int32_t>{3, 0}));
    Answer(R"({"success": true, "unread": 1})");
    browser().refreshUnreadNewsNumber();
    ASSERT_TRUE(Pump([&] { return told_.size() == 3; }));
    // The list taken earlier is a copy and has to be fetched again to see the later requests.
    requests = server_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].query, "action=saveNews&last-id=0");
    EXPECT_EQ(requests[2].query, "action=checkNews&last-id=57");
}

// Covers a refusal with a message, a body that is not JSON, JSON that is not an object, a timeout
// and a connection cut after 5 bytes. Each must be logged and must leave the count and the
// callback untouched.
TEST_F(Portal, WrongAnswersEndTheRequestWithTheCountUnchanged) {
    struct Case {
        const char* body;
        int stallMs;
        int64_t cutAfter;
        const char* log;
    } cases[] = {
        {R"({"success": false, "message": "maintenance"})", 0, -1,
         "error getting news number: maintenance"},
        {"<html>not json</html>", 0, -1, "error parsing json:"},
        {"[3]", 0, -1, "error parsing json:"},
        {R"({"success": true, "unread": 9})", 3000, -1, "connection did failed with error:"},
        {R"({"success": true, "unread": 9})", 0, 5, "connection did failed with error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Two neighbouring cases wait for the same log prefix; without clearing, the second would
        // be satisfied by the line of the first.
        igb::ClearIgbLog();
        Answer(c.body, c.stallMs, c.cutAfter);
        browser().refreshUnreadNewsNumber();
        // The log is the only sign to wait for, as a failed request does not call the count
        // callback.
        ASSERT_TRUE(Pump([&] { return LogHas(c.log); }));
        // The count is -1 as long as no good answer has come since the reset.
        EXPECT_EQ(browser().unreadNewsNumber(), -1);
        EXPECT_TRUE(told_.empty());
    }
    // The failed requests ended: a new one starts.
    igb::ClearIgbLog();
    Answer(R"({"success": true, "unread": 2})");
    browser().refreshUnreadNewsNumber();
    ASSERT_TRUE(Pump([&] { return !told_.empty(); }));
    // Had a failed request still counted as running, this refresh would have been refused with
    // that line.
    EXPECT_FALSE(LogHas(" refreshing news number in progress..."));
}

TEST_F(Portal, ADirectLinkIsResolvedOnceAtATime) {
    fake_services::Route route;
    route.method = "GET";
    route.path = "/redir/";
    route.body = "https://final.invalid/page";
    server_.AddRoute(route);
    // The link must be built first: startDirectLink takes no address, and the request checked
    // below carries the pairs made here.
    browser().getLink("UPDATE", "&game=VLD2&pp=1");
    std::vector<std::string> got;
    browser().startDirectLink([&](const std::string& link) { got.push_back(link); });
    // The second call is refused with a log line and its callback is dropped, so got holds only
    // the first answer.
    browser().startDirectLink([&](const std::string& link) { got.push_back("second " + link); });
    EXPECT_TRUE(LogHas("Already querying the server for the direct link"));
    ASSERT_TRUE(Pump([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<std::string>{"https://final.invalid/page"});
    EXPECT_FALSE(browser().insideDirectLinkQuery());
    const std::vector<fake_services::RecordedRequest> requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // This is a GET, so the enciphered pairs stand in the query and not in the body as with the
    // news.
    const std::vector<std::string> pairs = PortalPairs(requests[0].query);
    ASSERT_GE(pairs.size(), 3u);
    EXPECT_EQ(pairs[2], "ctg=UPDATE");
    // No gender is set, and the extra text comes last, so its final pair ends the list.
    EXPECT_EQ(pairs.back(), "pp=1");
    // A failure hands the callback an empty text.
    server_.Stop();
    // The prefix makes the empty text visible: exactly "failed:" shows that the callback ran and
    // was given nothing.
    browser().startDirectLink([&](const std::string& link) { got.push_back("failed:" + link); });
    ASSERT_TRUE(Pump([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1], "failed:");
}

// A tap is first refused and then issued again as a plain load, and only that second pass carries
// out the command. Hence the view is still open right after the tap and closes while the loop
// turns.
TEST_F(Portal, AClickedExitIsReissuedAndThenClosesTheView) {
    fake_services::Route page;
    page.method = "GET";
    page.path = "/news";
    page.contentType = "text/html";
    page.body = "<a href=\"exit:\">close</a>";
    server_.AddRoute(page);
    int started = 0;
    int exited = 0;
    browser().setIGBStartCallback([&] { ++started; });
    browser().setIGBExitCallback([&] { ++exited; });
    ASSERT_TRUE(browser().Open(server_.BaseUrl() + "/news"));
    EXPECT_FALSE(browser().Open(server_.BaseUrl() + "/news"));  // already open
    ASSERT_TRUE(Pump([&] { return !browser().webView()->IsLoading(); }));
    EXPECT_FALSE(browser().timerRunning());  // the page finished
    browser().webView()->TapLink("exit:");
    EXPECT_TRUE(browser().isInIGBrowser());  // refused as a click
    ASSERT_TRUE(Pump([&] { return !browser().isInIGBrowser(); }));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(exited, 1);
}

// Walks from /one to /two, back and forward again, and checks after each finished page which of
// the two directions is enabled.
TEST_F(Portal, BackAndForwardFollowTheFinishedPages) {
    for (const char* path : {"/one", "/two"}) {
        fake_services::Route page;
        page.method = "GET";
        page.path = path;
        page.contentType = "text/html";
        page.body = std::string("<p>") + path + "</p>";
        server_.AddRoute(page);
    }
    ASSERT_TRUE(browser().Open(server_.BaseUrl() + "/one"));
    ASSERT_TRUE(Pump([&] { return !browser().webView()->IsLoading(); }));
    EXPECT_FALSE(browser().backEnabled());
    browser().webView()->TapLink(server_.BaseUrl() + "/two");  // reissued, then loads
    // Waits for the back button and not for IsLoading, because the tapped link loads only when it
    // is issued again; right after the tap the view may not be loading yet.
    ASSERT_TRUE(Pump([&] { return browser().backEnabled(); }));
    EXPECT_FALSE(browser().forwardEnabled());
    browser().goBack();
    ASSERT_TRUE(Pump([&] { return browser().forwardEnabled(); }));
    EXPECT_EQ(browser().webView()->Url(), server_.BaseUrl() + "/one");
    EXPECT_FALSE(browser().backEnabled());
    browser().goForward();
    // Before this step back is disabled and forward enabled, so both have to flip before the
    // address is checked.
    ASSERT_TRUE(Pump([&] { return browser().backEnabled() && !browser().forwardEnabled(); }));
    EXPECT_EQ(browser().webView()->Url(), server_.BaseUrl() + "/two");
    browser().quitIGB();
}

// The modal form takes an exit prefix, a result callback, the page beneath and a script. The
// script runs once when the page has loaded, and the callback gets what follows the prefix.
TEST_F(Portal, TheModalFormRunsItsScriptAndEndsOnItsExitPrefix) {
    fake_services::Route page;
    page.path = "/pay";
    page.body = "<form action=\"done:token=9\"></form>";
    server_.AddRoute(page);
    platform::WebView parent;
    std::vector<std::string> results;
    browser().showModalWebView(server_.BaseUrl() + "/pay", "done:",
                               [&](const std::string& r) { results.push_back(r); }, &parent,
                               "init();");
    ASSERT_TRUE(Pump([&] { return !browser().webView()->IsLoading(); }));
    const std::vector<std::string> scripts = browser().webView()->EvaluatedScripts();
    EXPECT_EQ(scripts, (std::vector<std::string>{"init();"}));
    // The page reaches the page under it as its opener.
    EXPECT_EQ(browser().webView()->WindowOpener(), &parent);
    browser().webView()->TapLink("done:token=9", platform::NavigationType::kFormSubmitted);
    // No loop turn is needed here: the submitted form closes the view at once, unlike the tapped
    // exit link, which is issued again first.
    EXPECT_FALSE(browser().isInIGBrowser());
    // The close after the exit prefix reports nothing more.
    EXPECT_EQ(results, std::vector<std::string>{"token=9"});
}

// The page stalls for 5 s against a page timeout of 0.3 s, so the timeout always comes first. It
// closes the view, gives the modal callback its error text and leaves an alert in the game's
// language.
TEST_F(Portal, APageThatNeverFinishesClosesTheViewWithTheAlert) {
    platform::SetSetting("igb.pageTimeout", "0.3");
    platform::SetSetting("alert.autoAnswer", "-1");  // it stays until pressed
    fake_services::Route page;
    page.path = "/slow";
    page.body = "late";
    page.stallMs = 5000;
    server_.AddRoute(page);
    std::vector<std::string> results;
    browser().setGameLanguage("SP");
    ASSERT_TRUE(browser().Open(server_.BaseUrl() + "/slow"));
    // Turns the view that is already open into the modal form by giving it an exit prefix and a
    // callback.
    browser().showModal("done:", [&](const std::string& r) { results.push_back(r); });
    EXPECT_EQ(browser().timeoutAlert(), nullptr);
    ASSERT_TRUE(Pump([&] { return !browser().isInIGBrowser(); }));
    EXPECT_EQ(results, std::vector<std::string>{"modalwebviewerror:Timeout"});
    platform::AlertView* alert = browser().timeoutAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->Title(), "");
    // The code "SP" selects language 4, so the alert must carry the text of that index.
    EXPECT_EQ(alert->Message(), igb::TimeoutAlert(4).first);
    EXPECT_EQ(alert->Message().rfind("El tiempo de petición ha expirado.", 0), 0u);
    ASSERT_EQ(alert->ButtonCount(), 1);
    EXPECT_EQ(alert->ButtonTitle(0), "Acep.");
    alert->PressButton(0);  // it only goes away
    EXPECT_EQ(browser().timeoutAlert(), nullptr);
    EXPECT_FALSE(browser().isInIGBrowser());
    platform::ClearSetting("alert.autoAnswer");
    platform::ClearSetting("igb.pageTimeout");
}

// A 404 counts as a failed load and is logged, but outside the modal form it does not close the
// view. Only the page timeout, still running, does that and shows the alert.
TEST_F(Portal, AFailedLoadLeavesTheViewOpenUntilTheTimeoutsAlert) {
    platform::SetSetting("igb.pageTimeout", "0.5");
    platform::SetSetting("alert.autoAnswer", "-1");
    fake_services::Route page;
    page.path = "/gone";
    page.status = 404;
    page.body = "no";
    server_.AddRoute(page);
    ASSERT_TRUE(browser().Open(server_.BaseUrl() + "/gone"));
    ASSERT_TRUE(Pump([&] { return LogHas("Error:"); }));
    // The failure stops nothing: the view and its timer stay.
    EXPECT_TRUE(browser().isInIGBrowser());
    EXPECT_TRUE(browser().timerRunning());
    EXPECT_EQ(browser().timeoutAlert(), nullptr);
    ASSERT_TRUE(Pump([&] { return !browser().isInIGBrowser(); }));
    ASSERT_NE(browser().timeoutAlert(), nullptr);
    // No language was set after the reset, so the text is that of index 0.
    EXPECT_EQ(browser().timeoutAlert()->Message(), igb::TimeoutAlert(0).first);
    browser().timeoutAlert()->PressButton(0);
    platform::ClearSetting("alert.autoAnswer");
    platform::ClearSetting("igb.pageTimeout");
}

// Each round opens the view in portrait, turns the status bar, compares the frames, waits for the
// page to finish and closes the view by a tap on its button.
TEST_F(Portal, TheViewIsBuiltOnTheTopLayerAndLaidOutForTheStatusBar) {
    fake_services::Route page;
    page.path = "/page";
    page.body = "<p>page</p>";
    // The stall leaves time to look at the toolbar while the page is still loading.
    page.stallMs = 300;
    server_.AddRoute(page);
    struct Case {
        int32_t orientation;
        const char* idiom;
        igb::Rect webView, navigationBar, toolbar;
    };
    // The default screen is 320 x 568 points.
    const Case cases[] = {
        {platform::kInterfaceOrientationLandscapeRight, "phone",
         {0, 32, 568, 244}, {0, 0, 568, 32}, {0, 276, 568, 44}},
        {platform::kInterfaceOrientationLandscapeLeft, "pad",
         {0, 44, 568, 232}, {0, 0, 568, 44}, {0, 276, 568, 44}},
        {platform::kInterfaceOrientationPortrait, "phone",
         {0, 32, 320, 492}, {0, 0, 320, 32}, {0, 524, 320, 44}},
    };
    auto rect = [](const platform::Rect& r) {
        return igb::Rect{int32_t(r.x), int32_t(r.y), int32_t(r.width), int32_t(r.height)};
    };
    platform::View host(platform::Rect{0, 0, 568, 320});
    icp::TopLayer::SetContainer(&host);
    platform::Application& app = platform::Application::Shared();
    // The application object is shared between tests, so its orientation is kept here and put back
    // at the end.
    const int32_t before = app.StatusBarOrientation();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + c.idiom);
        app.SetStatusBarOrientation(platform::kInterfaceOrientationPortrait, false);
        // The idiom decides the height of the navigation bar, 32 or 44, so it is set before the
        // view is built.
        platform::SetSetting("device.idiom", c.idiom);
        browser().setParentView(&host);
        ASSERT_TRUE(browser().Open(server_.BaseUrl() + "/page"));
        platform::View* container = browser().container();
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->Superview(), &host);
        EXPECT_TRUE(icp::TopLayer::IsTopLayerView(*container));
        EXPECT_EQ(container->Tag(), icp::kTopLayerTagBase + 200);
        EXPECT_TRUE(container->Opaque());
        EXPECT_EQ(container->Subviews(),
                  (std::vector<platform::View*>{browser().navigationBar(), browser().toolbar()}));
        EXPECT_EQ(browser().closeButton()->Superview(), browser().navigationBar());
        // Turning the status bar lays the open view out again.
        app.SetStatusBarOrientation(c.orientation, false);
        ASSERT_TRUE(Pump([&] { return rect(browser().webView()->Frame()) == c.webView; }));
        EXPECT_EQ(rect(browser().navigationBar()->Frame()), c.navigationBar);
        EXPECT_EQ(rect(browser().toolbar()->Frame()), c.toolbar);
        // The container keeps the size of its host in each case, even when the bars are laid out
        // for portrait.
        EXPECT_EQ(rect(container->Frame()), (igb::Rect{0, 0, 568, 320}));
        // Loading: the indicator stands at the right end.
        EXPECT_EQ(browser().toolbarItems().back(), igb::ToolbarItem::kLoading);
        ASSERT_TRUE(Pump([&] { return !browser().webView()->IsLoading(); }));
        EXPECT_EQ(browser().toolbarItems(),
                  (std::vector<igb::ToolbarItem>{igb::ToolbarItem::kBack,
                                                 igb::ToolbarItem::kFixedSpace,
                                                 igb::ToolbarItem::kForward,
                                                 igb::ToolbarItem::kFlexibleSpace,
                                                 igb::ToolbarItem::kReload}));
        platform::View* reload = browser().reloadButton();
        EXPECT_EQ(reload->Superview(), browser().toolbar());
        // The button is 44 wide at the right end of the toolbar: x is 524 for a width of 568 and
        // 276 for 320.
        EXPECT_EQ(int32_t(reload->Frame().x), c.toolbar.width - 44);
        // Only one page has been loaded, so there is nothing to go back to.
        EXPECT_FALSE(browser().backButton()->UserInteractionEnabled());
        // The close button's tap closes the view, which then holds no views.
        browser().closeButton()->InjectTouches(platform::TouchPhase::kEnded, {platform::Touch{}});
        ASSERT_TRUE(Pump([&] { return !browser().isInIGBrowser(); }));
        EXPECT_EQ(browser().container(), nullptr);
        EXPECT_EQ(browser().toolbar(), nullptr);
        EXPECT_TRUE(host.Subviews().empty());
    }
    app.SetStatusBarOrientation(before, false);
    platform::ClearSetting("device.idiom");
    icp::testing::ResetTopLayer();
}

// Writes the arrow as a PNG and lets Pillow read it, which checks the drawing and the PNG writer
// together.
TEST(BrowserBackArrow, IsATriangleThatPillowReads) {
    const platform::Image arrow = igb::BackArrowImage();
    ASSERT_EQ(arrow.width, 27);
    const char* base = std::getenv("TMPDIR");
    const std::string path = std::string(base != nullptr ? base : "/tmp") + "/igb_back.png";
    ASSERT_TRUE(platform::WritePng(path, arrow));
    // The points fix the shape: (10, 12) is filled and (7, 12) is not, so the tip lies on the
    // left, and the filled corners (23, 4) and (23, 20) place the upright side on the right. A
    // failed assert ends Python with a non-zero status.
    const std::string script =
        "from PIL import Image\n"
        "im = Image.open('" + path + "').convert('RGBA')\n"
        "assert im.size == (27, 27)\n"
        "inside = [(20, 12), (23, 4), (23, 20), (10, 12)]\n"
        "outside = [(2, 2), (7, 12), (25, 12), (20, 4), (20, 20), (12, 25)]\n"
        "assert all(im.getpixel(p) == (0, 0, 0, 255) for p in inside), inside\n"
        "assert all(im.getpixel(p)[3] == 0 for p in outside), outside\n"
        "print(sum(1 for x in range(27) for y in range(27) if im.getpixel((x, y))[3]))\n";
    FILE* pipe = popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Zero-filled and read one byte short, so the output always has a terminator.
    char count[32] = {};
    const size_t got = fread(count, 1, sizeof count - 1, pipe);
    ASSERT_EQ(pclose(pipe), 0);
    // Half of 16 x 18, give or take the edge pixels.
    const int filled = std::atoi(std::string(count, got).c_str());
    // Half of 16 x 18 is 144; the bounds leave room for edge pixels that are only partly covered.
    EXPECT_GT(filled, 130);
    EXPECT_LT(filled, 160);
}

}  // namespace
