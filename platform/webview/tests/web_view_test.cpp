/*
 * Drives web views, URL connections and the script scan against a scripted load hook, and checks
 * the advertising identifiers and status bar notices beside them. The hook stores the requests it
 * gets and answers with one canned response; the delegates turn callbacks into strings, so a test
 * compares a whole sequence at once. Outcomes arrive on the main loop, so a load test starts
 * something, calls Drain() and then looks at the events. The hook is process-wide state and points
 * into the fixture, which therefore clears it after each test.
 */
#include "platform/web_view.h"

#include <filesystem>
#include <fstream>

#include "platform/advertising.h"
#include "platform/application.h"
#include "platform/notification_center.h"
#include "platform_fixture.h"

namespace {

// The installed hook holds a bare `this`, so the object must stay alive while the hook is set.
// `answer` is read on each fetch, not at Install, so a test may change it between loads without
// installing again.
struct ScriptedPages {
    std::vector<platform::WebRequest> seen;
    platform::WebResponse answer;
    void Install() {
        platform::SetWebLoadHook([this](const platform::WebRequest& request,
                                        std::function<void(platform::WebResponse)> done) {
            seen.push_back(request);
            // Answers inside the hook's own call, the earliest moment possible; whatever is
            // reported later was held back by the view or the connection.
            done(answer);
        });
    }
};

// The number that ends a "should" event is the NavigationType: 0 for a tapped link, 5 for kOther.
// Views keep only a pointer to the delegate, so it has to outlive them.
struct RecordingViewDelegate : platform::WebViewDelegate {
    std::vector<std::string> events;
    bool allow = true;
    bool ShouldStartLoad(platform::WebView&, const platform::WebRequest& request,
                         platform::NavigationType type) override {
        // Recorded before the verdict is returned, so a refused load leaves its "should" behind as
        // well.
        events.push_back("should " + request.url + " " + std::to_string(static_cast<int>(type)));
        return allow;
    }
    void DidFinishLoad(platform::WebView& view) override {
        // Reading the status back from the view checks that it is already stored when the delegate
        // hears of the finish.
        events.push_back("finish " + std::to_string(view.LastStatus()));
    }
    void DidFailLoad(platform::WebView&, const std::string& error) override {
        events.push_back("fail " + error);
    }
};

class WebViewTest : public PlatformTest {
protected:
    void TearDown() override {
        // Must go before the fixture's members do: the hook may still point at pages_.
        platform::SetWebLoadHook(nullptr);
        PlatformTest::TearDown();
    }
    ScriptedPages pages_;
    RecordingViewDelegate delegate_;
};

// For `check_value_name = "a" + "b";` the text after the name and before the ';' is ` = "a" +
// "b"`, and its first two quotes enclose a.
TEST(ScanScriptValue, TakesTheFirstQuotedTextOfTheNamesStatement) {
    struct Case {
        const char* body;
        const char* expected;
    } cases[] = {
        {"var check_value_name = \"abc\";", "abc"},
        {"check_value_name=\"\";", ""},
        {"check_value_name = \"a\" + \"b\";", "a"},
        {"check_value_name = 'abc'; x = \"no\";", ""},             // the quote lies past the ';'
        {"check_value_name = \"abc", ""},                          // one quote only
        {"nothing here", ""},                                      // no name
        {"check_value_name \"x\"; check_value_name \"y\";", "x"},  // the first occurrence
        {"check_value_name = \"tail\"", "tail"},                   // no ';': the rest of the body
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ScanScriptValue(c.body, "check_value_name"), c.expected) << c.body;
    }
    // A plain search finds an empty name at position 0, which would give "a" here; the scan has to
    // return nothing instead.
    EXPECT_EQ(platform::ScanScriptValue("x = \"a\";", ""), "");
}

TEST_F(WebViewTest, LoadsAskTheDelegateAndReportOnTheMainLoop) {
    pages_.answer.status = 200;
    pages_.answer.body = "<script>var v = \"ok\";</script>";
    pages_.Install();
    platform::WebView view;
    view.SetDelegate(&delegate_);
    platform::WebRequest request;
    request.url = "https://127.0.0.1/page";
    request.method = "POST";
    request.body = "&data=";
    view.LoadRequest(request);
    // The canned answer needs no waiting, so a second event here would mean the outcome was
    // delivered from within LoadRequest.
    ASSERT_EQ(delegate_.events.size(), 1u);  // the outcome waits for the loop
    EXPECT_TRUE(view.IsLoading());
    Drain();
    // The 5 is LoadRequest's default type, kOther. No start event shows because this delegate does
    // not override DidStartLoad.
    EXPECT_EQ(delegate_.events,
              (std::vector<std::string>{"should https://127.0.0.1/page 5", "finish 200"}));
    ASSERT_EQ(pages_.seen.size(), 1u);
    EXPECT_EQ(pages_.seen[0].method, "POST");
    EXPECT_EQ(pages_.seen[0].body, "&data=");
    EXPECT_EQ(view.EvaluateScript("v"), "ok");

    // A tapped link asks with its kind; a refusal fetches nothing.
    delegate_.allow = false;
    view.TapLink("https://127.0.0.1/other");
    Drain();
    EXPECT_EQ(delegate_.events.back(), "should https://127.0.0.1/other 0");
    EXPECT_EQ(pages_.seen.size(), 1u);
    // The history counts what was asked, not what was fetched: two URLs here against one request
    // seen by the hook.
    EXPECT_EQ(view.History().size(), 2u);
}

TEST_F(WebViewTest, AnAllowedLoadStartsBeforeItsOutcomeAndARefusedOneNever) {
    // Writes down IsLoading() as seen from inside the callback, so "start loading" proves that the
    // flag is set before the delegate is told.
    struct StartRecorder : RecordingViewDelegate {
        void DidStartLoad(platform::WebView& view) override {
            events.push_back(std::string("start ") + (view.IsLoading() ? "loading" : "idle"));
        }
    } delegate;
    pages_.answer.status = 200;
    pages_.Install();
    platform::WebView view;
    view.SetDelegate(&delegate);
    platform::WebRequest request;
    request.url = "https://127.0.0.1/page";
    view.LoadRequest(request);
    Drain();
    delegate.allow = false;
    view.TapLink("https://127.0.0.1/other");
    Drain();
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"should https://127.0.0.1/page 5", "start loading",
                                        "finish 200", "should https://127.0.0.1/other 0"}));
}

TEST_F(WebViewTest, TheOpenerReadsAsNullOnceItsViewIsGone) {
    platform::WebView page;
    EXPECT_EQ(page.WindowOpener(), nullptr);
    {
        // The inner block ends the parent's life while the page still refers to it; the page must
        // notice this without touching the dead view.
        platform::WebView parent;
        page.SetWindowOpener(&parent);
        EXPECT_EQ(page.WindowOpener(), &parent);
    }
    EXPECT_EQ(page.WindowOpener(), nullptr);
    platform::WebView other;
    page.SetWindowOpener(&other);
    // `other` is still alive at this point, so the null read next comes from the clearing and not
    // from a view that has gone.
    page.SetWindowOpener(nullptr);
    EXPECT_EQ(page.WindowOpener(), nullptr);
}

// An error text decides before the status does, and a status fails from 400 up, so 304 finishes.
// The "goto:" row fails although a hook with a good answer is installed, since only file, http and
// https addresses are loaded.
TEST_F(WebViewTest, ErrorsAndAnswersOfFourHundredFailTheLoad) {
    struct Case {
        bool hook;
        int32_t status;
        const char* error;
        const char* url;
        const char* expected;
    } cases[] = {
        {true, 404, "", "https://h/p", "fail HTTP 404"},
        {true, 500, "", "https://h/p", "fail HTTP 500"},
        {true, 0, "connection refused", "https://h/p", "fail connection refused"},
        {false, 200, "", "https://h/p", "fail no network"},
        {true, 200, "", "goto:Skill", "fail unsupported URL"},
        {true, 304, "", "https://h/p", "finish 304"},
    };
    for (const Case& c : cases) {
        // The delegate is shared by all rows, and the checks below index its events from the
        // start.
        delegate_.events.clear();
        pages_.answer.status = c.status;
        pages_.answer.error = c.error;
        if (c.hook) {
            pages_.Install();
        } else {
            platform::SetWebLoadHook(nullptr);
        }
        platform::WebView view;
        view.SetDelegate(&delegate_);
        view.TapLink(c.url, platform::NavigationType::kOther);
        Drain();
        // One "should" and one outcome. This is an ASSERT because the next line reads the second
        // element.
        ASSERT_EQ(delegate_.events.size(), 2u) << c.url;
        EXPECT_EQ(delegate_.events[1], c.expected);
    }
}

TEST_F(WebViewTest, FilePagesLoadFromDiskAndStoppedOrGoneViewsHearNothing) {
    const std::string path = platform::DocumentsPath() + "/page.html";
    // The temporary stream closes at the end of this statement, so the page is fully on disk
    // before the view reads it.
    std::ofstream(path) << "check \"42\";";
    platform::WebView view;
    view.SetDelegate(&delegate_);
    view.TapLink("file://" + path, platform::NavigationType::kOther);
    Drain();
    EXPECT_EQ(delegate_.events.back(), "finish 200");
    EXPECT_EQ(view.EvaluateScript("check"), "42");
    view.TapLink("file://" + path + ".missing", platform::NavigationType::kOther);
    Drain();
    // rfind with position 0 tests for a prefix, leaving the rest of the message open.
    EXPECT_EQ(delegate_.events.back().rfind("fail no file", 0), 0u);

    pages_.answer.status = 200;
    pages_.Install();
    delegate_.events.clear();
    view.TapLink("https://h/p", platform::NavigationType::kOther);
    view.StopLoading();
    {
        // Destroyed with its load still pending; the Drain() below would deliver the outcome if
        // the view's end did not drop it.
        platform::WebView gone;
        gone.SetDelegate(&delegate_);
        gone.TapLink("https://h/q", platform::NavigationType::kOther);
    }
    Drain();
    EXPECT_EQ(delegate_.events.size(), 2u);  // the two "should", no outcome
}

TEST_F(WebViewTest, FilePagesTakeTheirPathBeforeTheQueryAndStayInsideTheirReadAccess) {
    const std::string folder = platform::DocumentsPath() + "/asset";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/index.html") << "v \"in\";";
    std::ofstream(platform::DocumentsPath() + "/secret.html") << "v \"out\";";
    platform::WebView view;
    view.SetDelegate(&delegate_);
    view.SetReadAccessUrl("file://" + folder + "/");
    // The file on disk is index.html, so the load finishes only if the query is cut off before the
    // path is opened.
    view.TapLink("file://" + folder + "/index.html?os=ios&width=3",
                 platform::NavigationType::kOther);
    Drain();
    EXPECT_EQ(delegate_.events.back(), "finish 200");
    EXPECT_EQ(view.EvaluateScript("v"), "in");
    // Three ways out of the folder: climbing with "..", naming an outside file directly, and a
    // sibling whose name merely begins the same ("assetx" against "asset"). secret.html exists, so
    // its refusals cannot come from a missing file; assetx does not, and must still be reported as
    // outside.
    for (const std::string& url : {"file://" + folder + "/../secret.html",
                                   "file://" + platform::DocumentsPath() + "/secret.html",
                                   "file://" + folder + "x/index.html"}) {
        view.TapLink(url, platform::NavigationType::kOther);
        Drain();
        EXPECT_EQ(delegate_.events.back().rfind("fail outside read access", 0), 0u) << url;
    }
    // Failed loads leave the last loaded page in place, so scripts still get its answer.
    EXPECT_EQ(view.EvaluateScript("v"), "in");
    view.EvaluateJavaScript("a();");
    view.EvaluateJavaScript("b();");
    EXPECT_EQ(view.EvaluatedScripts(), (std::vector<std::string>{"a();", "b();"}));
}

struct RecordingConnection : platform::UrlConnectionDelegate {
    std::vector<std::string> events;
    bool cancelOnResponse = false;
    void DidReceiveResponse(platform::UrlConnection& c, int32_t status,
                            const platform::HeaderList& headers) override {
        // The lookup uses "etag" while the test's answer spells it "ETag", which exercises the
        // case-blind comparison.
        events.push_back("response " + std::to_string(status) + " " +
                         platform::FindHeader(headers, "etag"));
        if (cancelOnResponse) {
            // Cancels from within the first event, when data and finish are still to come.
            c.Cancel();
        }
    }
    void DidReceiveData(platform::UrlConnection&, const std::string& data) override {
        events.push_back("data " + data);
    }
    void DidFail(platform::UrlConnection&, const std::string& error) override {
        events.push_back("fail " + error);
    }
    void DidFinishLoading(platform::UrlConnection&) override { events.push_back("finish"); }
};

TEST_F(WebViewTest, ConnectionsDeliverTheirEventsInOrderUntilCancelled) {
    pages_.answer.status = 200;
    pages_.answer.headers = {{"ETag", "\"v1\""}};
    pages_.answer.body = "body";
    pages_.Install();
    RecordingConnection whole;
    platform::WebRequest request;
    request.url = "https://h/ws";
    platform::UrlConnection connection(request, &whole);
    connection.Start();
    EXPECT_TRUE(whole.events.empty());
    Drain();
    EXPECT_EQ(whole.events,
              (std::vector<std::string>{"response 200 \"v1\"", "data body", "finish"}));
    EXPECT_FALSE(connection.IsRunning());

    // Same request and answer as before, so the missing data and finish events are due to the
    // cancel alone.
    RecordingConnection cancelled;
    cancelled.cancelOnResponse = true;
    platform::UrlConnection second(request, &cancelled);
    second.Start();
    Drain();
    EXPECT_EQ(cancelled.events, (std::vector<std::string>{"response 200 \"v1\""}));

    RecordingConnection failed;
    // The hook installed above picks this up. Status, headers and body are still set, yet the
    // error must suppress them and leave a single failure event.
    pages_.answer.error = "timed out";
    platform::UrlConnection third(request, &failed);
    third.Start();
    Drain();
    EXPECT_EQ(failed.events, (std::vector<std::string>{"fail timed out"}));
}

TEST_F(WebViewTest, AdvertisingIdentifiersFollowTheServiceAndTheSwitch) {
    EXPECT_TRUE(platform::HasAdvertisingIdentifierService());
    EXPECT_EQ(platform::AdvertisingIdentifier(), platform::kZeroIdentifier);
    EXPECT_FALSE(platform::VendorIdentifier().has_value());
    platform::SetSetting("ads.identifier", "11111111-2222-3333-4444-555555555555");
    platform::SetSetting("ads.trackingEnabled", "false");
    platform::SetSetting("device.vendorIdentifier", "AAAAAAAA-2222-3333-4444-555555555555");
    // Switching tracking off does not hide the identifier, as the next check shows.
    EXPECT_FALSE(platform::IsAdvertisingTrackingEnabled());
    EXPECT_EQ(platform::AdvertisingIdentifier(), "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(platform::VendorIdentifier().value(), "AAAAAAAA-2222-3333-4444-555555555555");
    // With this setting false the identifier reads as zero again, even though "ads.identifier"
    // still holds a value.
    platform::SetSetting("ads.identifierClass", "false");
    EXPECT_EQ(platform::AdvertisingIdentifier(), platform::kZeroIdentifier);

    EXPECT_FALSE(platform::NamedPasteboardText("fb_app_attribution").has_value());
    // Asked twice on purpose: the first read must not create an entry that the second would find.
    EXPECT_FALSE(platform::NamedPasteboardText("fb_app_attribution").has_value());
    platform::SetNamedPasteboardText("fb_app_attribution", "a b");
    EXPECT_EQ(platform::NamedPasteboardText("fb_app_attribution").value(), "a b");
}

TEST_F(WebViewTest, TurningTheStatusBarAcrossOrientationsPostsAFrameChange) {
    int posts = 0;
    auto id = platform::NotificationCenter::Default().AddObserver(
        platform::kStatusBarFrameDidChange, nullptr,
        [&](const platform::Notification&) { ++posts; });
    platform::Application& app = platform::Application::Shared();
    // Brings the bar to a known orientation first; a post caused by this call is left out through
    // `before`.
    app.SetStatusBarOrientation(platform::kInterfaceOrientationPortrait, false);
    const int before = posts;
    app.SetStatusBarOrientation(platform::kInterfaceOrientationLandscapeLeft, false);
    app.SetStatusBarOrientation(platform::kInterfaceOrientationLandscapeRight, false);
    app.SetStatusBarOrientation(platform::kInterfaceOrientationPortraitUpsideDown, false);
    // Portrait to landscape left posts, left to right stays landscape and does not, and right to
    // upside-down portrait posts again: two.
    EXPECT_EQ(posts - before, 2);
    // The observer captures `posts` by reference, so it has to be removed before this function
    // returns.
    platform::NotificationCenter::Default().RemoveObserver(id);
}

}  // namespace
