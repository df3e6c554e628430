// The promotion overlay: its state callback, link rules and time-out alert,
// and the redirect links with their templates, pending promotion code,
// category source and the answers a server may give.
#include "freemium_qvx.h"

#include "GameDelegate/GameDelegate.h"
#include "platform/activity_indicator.h"
#include "platform/advertising.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/view.h"
#include "promo_fixture.h"

namespace {

using promo::FreemiumQVX;

// Base fixture for one overlay shared by the tests: Shared() returns an object that outlives each
// test, so it is reset on both sides of a test. Requests, timers and page answers come from
// PromoTest.
class FreemiumQVXTest : public promo_test::PromoTest {
protected:
    // The base runs first because it resets the settings; the alert setting written before it
    // would be lost.
    void SetUp() override {
        PromoTest::SetUp();
        platform::SetSetting("alert.autoAnswer", "-1");  // alerts wait for the test
        ResetLaunchTracking();
        overlay().ResetForTests();
        // Installed after the reset and anew for each test, since it writes to this fixture's own
        // states_.
        overlay().SetStateCallback([this](bool open) { states_.push_back(open); });
        platform::Application::Shared().ClearOpenedURLs();
    }
    // The overlay is reset while the load hook, the timers and the device facts are still
    // installed; the base then drains the main loop and removes them.
    void TearDown() override {
        overlay().ResetForTests();
        ResetLaunchTracking();
        PromoTest::TearDown();
    }
    static FreemiumQVX& overlay() { return FreemiumQVX::Shared(); }
    // Uses the link key that the base's SetUp stores in the settings. at() throws for a request
    // that was not captured, so the test fails instead of reading past the vector.
    std::string RedirectQuery(size_t request) const {
        return promo_test::DecryptLinkData(requests_.at(request).url, "L1nkK3y!");
    }

    // One entry per callback in call order: true for an opening, false for a closing. One opening
    // and one closing leave {true, false}.
    std::vector<bool> states_;
    platform::View gameView_{platform::Rect{0, 0, 480, 320}};
};

TEST_F(FreemiumQVXTest, OpeningAndClosingCallTheStateCallbackOnceEach) {
    // Without an answer the load waits in pending_, so the page stays in its loading state for the
    // whole test.
    answer_ = nullptr;
    overlay().Quit();  // not open: nothing
    overlay().ShowOnView(&gameView_, 1, "1.3.1e");
    // A second call while open must change nothing: the checks below find one callback, one
    // subview and, after the drain, one request.
    overlay().ShowOnView(&gameView_, 1, "1.3.1e");
    EXPECT_EQ(states_, std::vector<bool>{true});
    ASSERT_EQ(gameView_.Subviews().size(), 1u);
    EXPECT_TRUE(overlay().IsLoadingIndicatorShown());
    Drain();
    ASSERT_EQ(requests_.size(), 1u);
    const std::string prefix = "https://127.0.0.1:4433/redir/freemium/ifreemium.php?data=";
    EXPECT_EQ(requests_[0].url.rfind(prefix, 0), 0u);
    // Country and language both read FR but have different sources: country is the device's, lg
    // comes from language index 1. The plain query carries colons and commas unescaped.
    EXPECT_EQ(promo_test::DecryptLinkData(requests_[0].url, "L1nkK3y!"),
              "from=QRD2&country=FR&lg=FR&udid=A4:5E:60:C1:22:0F&ver=1.3.1e&d=iPhone4,1&f=7.1"
              "&idfa=11111111-2222-3333-4444-555555555555"
              "&idfv=66666666-7777-8888-9999-AAAAAAAAAAAA");

    // The close button closes it.
    overlay().CloseButton()->InjectTouches(platform::TouchPhase::kEnded, {platform::Touch{1}});
    Drain();
    EXPECT_EQ(states_, (std::vector<bool>{true, false}));
    EXPECT_TRUE(gameView_.Subviews().empty());
    EXPECT_FALSE(overlay().IsInFreemiumQVX());
}

// No drain follows the turns, so the new layout must be in place when SetStatusBarOrientation
// returns.
TEST_F(FreemiumQVXTest, TheStatusBarsTurnLaysThePageOut) {
    answer_ = nullptr;
    platform::Application& app = platform::Application::Shared();
    app.SetStatusBarOrientation(platform::kInterfaceOrientationLandscapeRight, false);
    overlay().ShowOnView(&gameView_, 0, "1.3.1e");
    // A copy of the frame, kept to compare with the frames after later turns.
    const platform::Rect landscape = overlay().PageView()->Frame();
    EXPECT_GT(landscape.width, landscape.height);
    EXPECT_EQ(overlay().Container()->Frame().width, landscape.width);
    // Portrait must swap the two sides exactly: a page of 480 by 320 would become 320 by 480.
    app.SetStatusBarOrientation(platform::kInterfaceOrientationPortrait, false);
    const platform::Rect portrait = overlay().PageView()->Frame();
    EXPECT_EQ(portrait.width, landscape.height);
    EXPECT_EQ(portrait.height, landscape.width);
    app.SetStatusBarOrientation(platform::kInterfaceOrientationLandscapeLeft, false);
    EXPECT_EQ(overlay().PageView()->Frame().width, landscape.width);
}

// Each row opens the overlay, lets the first page load, taps one link and checks both whether the
// overlay stays and what was handed to the application.
TEST_F(FreemiumQVXTest, StoreAndPlayLinksOpenOutsideAndExitCloses) {
    struct Case {
        const char* url;
        bool open;
        const char* opened;
    } cases[] = {
        {"http://itunes.apple.com/app/id2", true, "http://itunes.apple.com/app/id2"},
        {"play:veld2://x", true, "veld2://x"},
        {"exit:", false, ""},
        {"https://127.0.0.1:4433/page2", true, ""},
    };
    for (const Case& c : cases) {
        // An empty page with status 200 counts as loaded, which must hide the indicator and end
        // the time-out.
        answer_ = [](const platform::WebRequest&) {
            platform::WebResponse response;
            response.status = 200;
            return response;
        };
        overlay().ShowOnView(&gameView_, 0, "1.3.1e");
        Drain();
        EXPECT_FALSE(overlay().IsLoadingIndicatorShown());
        // A timer left behind here would later raise the time-out alert over a page that did load.
        EXPECT_EQ(timers_.Pending(), 0u);
        platform::Application::Shared().ClearOpenedURLs();
        overlay().PageView()->TapLink(c.url);
        Drain();
        EXPECT_EQ(overlay().IsInFreemiumQVX(), c.open) << c.url;
        const auto opened = platform::Application::Shared().OpenedURLs();
        EXPECT_EQ(opened.empty() ? "" : opened.back(), std::string(c.opened)) << c.url;
        // Closes the overlay for the next row, as ShowOnView does nothing new while it is open.
        // After the "exit:" row it is already closed and the call has no effect.
        overlay().Quit();
    }
}

TEST_F(FreemiumQVXTest, ANavigationUnansweredForSixtySecondsAlertsAndCloses) {
    answer_ = [](const platform::WebRequest&) {
        platform::WebResponse failed;
        failed.error = "offline";
        return failed;
    };
    overlay().ShowOnView(&gameView_, 12, "1.3.1e");
    Drain();
    // A failed load only logs: the overlay stays until the time-out.
    EXPECT_TRUE(overlay().IsInFreemiumQVX());
    // The manual clock starts at 0 and stands at 59 here, one second short of the limit; the next
    // step reaches 60, and a timer due exactly then fires.
    timers_.Advance(59.0);
    EXPECT_TRUE(overlay().IsInFreemiumQVX());
    timers_.Advance(1.0);
    // The overlay closes without waiting for the alert's answer: alerts are left unanswered here,
    // and LastAlert can still be read afterwards.
    EXPECT_FALSE(overlay().IsInFreemiumQVX());
    ASSERT_NE(overlay().LastAlert(), nullptr);
    EXPECT_EQ(overlay().LastAlert()->Title(), "");
    // Language index 12, given to ShowOnView, selects the Thai text. The bars belong to the
    // expected message.
    EXPECT_EQ(overlay().LastAlert()->Message(),
              "ไม่พบ|การเชื่อมต่อ|อินเทอร์เน็ต |กรุณา|ตรวจสอบ|ว่า|เครื่อง|ของคุณ|ได้|เชื่อมต่อ|"
              "กับ|อินเทอร์เน็ต");
    EXPECT_EQ(overlay().LastAlert()->ButtonTitle(0), "ตกลง");
    EXPECT_EQ(std::string(FreemiumQVX::AlertButton(4)), "Acep.");
    // An index outside the table falls back to the text of index 0.
    EXPECT_EQ(std::string(FreemiumQVX::AlertMessage(99)), FreemiumQVX::AlertMessage(0));
}

// Covers types 0 to 6, whose queries share one beginning and differ after the system version; the
// refused types, the pending code and the zero identifier follow.
TEST_F(FreemiumQVXTest, RedirectQueriesFollowTheirTypes) {
    struct Case {
        int32_t type;
        // Types 2 and 3 alone append it, as ctg_source and at the very end. The other rows pass
        // "s" and expect no trace of it, and type 2 with an empty source leaves the field out.
        const char* source;
        const char* game;
        const char* tail;  // what follows "&f=7.1"
    } cases[] = {
        {0, "s", "QRD2", "&idfa=I&idfv=V"},
        {1, "s", "QRD2", "&ctg=UPDATE&idfa=I&idfv=V"},
        {2, "test", "QRD2", "&ctg=PUSH&idfa=I&idfv=V&ctg_source=test"},
        {2, "", "QRD2", "&ctg=PUSH&idfa=I&idfv=V"},
        {3, "test", "QRD2", "&ctg=PUSH_R&idfa=I&idfv=V&ctg_source=test"},
        {4, "s", "QRD2", "&t=facebook&idfa=I&idfv=V"},
        {5, "s", "QRD2", "&t=twitter&idfa=I&idfv=V"},
        {6, "s", "QRD2",
         "&t=review&ctg=GAME_REVIEW&idfa=I&idfv=V&clientid=0069:96154:5.0.8b:arr:hkaroxdp"},
    };
    promo::SPromoDevice device = device_;
    // Short identifiers keep the expected tails readable.
    device.advertisingId = "I";
    device.vendorId = "V";
    SetDevice(device);
    for (const Case& c : cases) {
        // Language index 7 gives lg=CN while the country stays the device's FR.
        const auto query = overlay().BuildRedirectQuery(c.type, 7, "1.3.1e", c.source);
        ASSERT_TRUE(query) << c.type;
        EXPECT_EQ(*query, std::string("from=QRD2&op=IPHO&game=") + c.game +
                              "&country=FR&lg=CN&udid=A4:5E:60:C1:22:0F&ver=1.3.1e"
                              "&d=iPhone4,1&f=7.1" +
                              c.tail)
            << c.type;
    }
    // 7 is one past the last type and -1 one before the first. Building gives no query and opening
    // returns false.
    EXPECT_FALSE(overlay().BuildRedirectQuery(7, 0, "1", ""));
    EXPECT_FALSE(overlay().OpenRedirectLink(-1, 0, "1"));
    EXPECT_TRUE(requests_.empty());

    // Type 3 takes the pending promotion code once.
    GetLaunchTracking().promotionCode = "AB12";
    // Reading the code uses it up: this call sends AB12 as the game, and the same call on the next
    // line is back to QRD2.
    EXPECT_EQ(promo_test::QueryValue(*overlay().BuildRedirectQuery(3, 0, "1", ""), "game"), "AB12");
    EXPECT_EQ(promo_test::QueryValue(*overlay().BuildRedirectQuery(3, 0, "1", ""), "game"), "QRD2");

    // Tracking switched off sends the zero identifier.
    device.trackingEnabled = false;
    // `device` is a local copy, so changing it has no effect until it is set again.
    SetDevice(device);
    // The advertising identifier is still "I", so the zero value comes from the tracking switch
    // alone.
    EXPECT_EQ(promo_test::QueryValue(*overlay().BuildRedirectQuery(1, 0, "1", ""), "idfa"),
              platform::kZeroIdentifier);
}

TEST_F(FreemiumQVXTest, RedirectAnswersOpenTheAddressOrAlert) {
    // The 404 row carries a proper address to show that a bad status outweighs the body. The long
    // row is one byte over the limit and alerts. The last row is a good answer without an address:
    // nothing opens and no alert appears.
    struct Case {
        int32_t status;
        const char* error;
        std::string body;
        const char* opened;
        bool alert;
    } cases[] = {
        {200, "", "https://itunes.apple.com/app/id9", "https://itunes.apple.com/app/id9", false},
        {404, "", "https://evil.example/", "", true},
        {0, "timed out", "", "", true},
        {200, "", std::string(FreemiumQVX::kMaxRedirectAnswer + 1, 'a'), "", true},
        {200, "", "no address", "", false},
    };
    for (const Case& c : cases) {
        // The last row expects no alert right after three rows that raised one, so nothing may
        // carry over between rows.
        overlay().ResetForTests();
        platform::Application::Shared().ClearOpenedURLs();
        // Lets requests_[0] below be this row's own request.
        requests_.clear();
        // Holds a reference to the row, so the load has to be answered within this pass of the
        // loop; the drain below does that.
        answer_ = [&c](const platform::WebRequest&) {
            platform::WebResponse response;
            response.status = c.status;
            response.error = c.error;
            response.body = c.body;
            return response;
        };
        ASSERT_TRUE(overlay().OpenRedirectLink(1, 2, "1.3.1e"));
        // Still true here although the answer is scripted, because the outcome is handled when the
        // main loop runs.
        EXPECT_TRUE(overlay().IsRedirecting());
        EXPECT_EQ(overlay().RedirectIndicatorFrame().width, 32.0f);
        Drain();
        EXPECT_FALSE(overlay().IsRedirecting()) << c.status;
        const auto opened = platform::Application::Shared().OpenedURLs();
        EXPECT_EQ(opened.empty() ? "" : opened.back(), std::string(c.opened)) << c.status;
        ASSERT_EQ(overlay().LastAlert() != nullptr, c.alert) << c.status;
        if (c.alert) {
            // Index 2 is the language index passed to OpenRedirectLink above.
            EXPECT_EQ(overlay().LastAlert()->Message(), FreemiumQVX::AlertMessage(2));
        }
        ASSERT_EQ(requests_.size(), 1u);
        // These fields stand outside the encrypted data, so they are looked for in the raw
        // address.
        EXPECT_NE(requests_[0].url.find("&enc=2&pp=1"), std::string::npos);
        EXPECT_TRUE(requests_[0].ignoreLocalCache);
        EXPECT_EQ(requests_[0].timeoutSeconds, 15.0);
        EXPECT_EQ(promo_test::QueryValue(RedirectQuery(0), "ctg"), "UPDATE");
    }
}

}  // namespace
