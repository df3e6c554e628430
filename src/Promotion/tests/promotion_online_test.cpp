// The promotion classes against the loopback fake of the promotion servers,
// over HTTPS verified with the project's CA through the HTTP library: the
// fake decrypts and checks what the client sends and proves its pages for
// the client's tokens, or answers wrongly.
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "fake_promotion.h"
#include "freemium_qvx.h"
#include "http_web_loader.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/view.h"
#include "promo_defaults.h"
#include "promo_fixture.h"
#include "send_info.h"
#include "welcome_screen.h"

namespace {

// A file that is missing reads as an empty string, the same as a file that was emptied.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares from position 0 only, so a recorded line may carry further fields after the prefix and
// still count.
bool HasLine(const std::string& prefix) {
    for (const std::string& line : fake_promotion::RecordedLines()) {
        if (line.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Runs the promotion classes against a local HTTPS server through the real loader, in place of
// scripted answers. SetUp starts the server first because its port and its CA file feed the
// settings that the loads depend on.
class PromotionOnlineTest : public promo_test::PromoTest {
protected:
    void SetUp() override {
        PromoTest::SetUp();
        platform::SetSetting("alert.autoAnswer", "-1");
        platform::SetSetting("promo.linkKey", promo::kDefaultLinkKey);
        // Clears the load hook before the HTTP loader is installed below, so that the requests
        // travel over the network.
        platform::SetWebLoadHook(nullptr);
        fake_promotion::ClearRecordedLines();
        ASSERT_TRUE(server_.Start());
        std::vector<fake_services::Route> routes;
        std::string error;
        ASSERT_TRUE(fake_services::LoadRoutesFile(KQ_PROMO_CONTENT "/promotion.routes.json", {},
                                                  routes, error))
            << error;
        options_ = fake_promotion::DefaultOptions();
        options_.pagesDir = KQ_PROMO_CONTENT;
        // The handlers are attached to the whole list before any route is added. `routes` is a
        // local, so a change made after AddRoute would not reach the server.
        fake_promotion::AttachHandlers(routes, options_);
        for (const fake_services::Route& route : routes) {
            server_.AddRoute(route);
        }
        const std::string ca = platform::DocumentsPath() + "/ca.pem";
        ASSERT_TRUE(server_.WriteCaFile(ca));
        platform::SetSetting("http.caFile", ca);
        // The port is known only once the server has started, so the host settings cannot be
        // written earlier.
        const std::string host = "127.0.0.1:" + std::to_string(server_.Port());
        for (const char* setting :
             {"promo.redirectHost", "promo.welcomeHost", "promo.webAppHost"}) {
            platform::SetSetting(setting, host);
        }
        promo::InstallHttpWebLoader();
        promo::WelcomeScreen::Shared().ResetForTests();
        promo::FreemiumQVX::Shared().ResetForTests();
        promo::sendInfoInterface::ResetForTests();
        platform::Application::Shared().ClearOpenedURLs();
    }
    void TearDown() override {
        promo::WelcomeScreen::Shared().ResetForTests();
        promo::FreemiumQVX::Shared().ResetForTests();
        promo::sendInfoInterface::ResetForTests();
        // The order matters: the classes drop their work first, then the loader cancels what still
        // runs, and the server stops last, when nobody is talking to it.
        promo::UninstallHttpWebLoader();
        server_.Stop();
        PromoTest::TearDown();
    }
    // Turns the main loop until `done` holds, for at most ten seconds.
    static bool Until(const std::function<bool()>& done) {
        // A thousand turns of 0.01 seconds make the ten-second limit. A condition that already
        // holds costs no turn.
        for (int i = 0; i < 1000 && !done(); ++i) {
            platform::RunLoop::Main().RunOnce(0.01);
        }
        // Asks once more instead of returning a flag, so a condition met during the last turn
        // still counts.
        return done();
    }
    // Routes that replace the scripted ones, with the promotion handlers.
    void Replace(fake_services::Route route) {
        // AttachHandlers works on a list, so the single route is wrapped in one and taken out
        // again.
        std::vector<fake_services::Route> routes{std::move(route)};
        fake_promotion::AttachHandlers(routes, options_);
        server_.AddRoute(routes[0]);
    }

    fake_services::FakeHttpsServer server_;
    fake_promotion::Options options_;
    // The screens are shown on this view. As a fixture member it outlives TearDown, where the
    // screens are reset.
    platform::View gameView_{platform::Rect{0, 0, 480, 320}};
};

TEST_F(PromotionOnlineTest, TheServerReadsTheTrackingRequestAndItsFailureLog) {
    // One entry is 19 characters of date and time plus the "#", so the log is 20 characters long.
    // The server reports that length as failures=20.
    std::ofstream(platform::DocumentsPath() + "/dateS") << "2014-05-01_10:00:00#";
    promo::STrackingFacts facts;
    facts.country = "FR";
    facts.deviceModel = "iPhone4,1";
    facts.osVersion = "7.1";
    facts.mac = "A4:5E:60:C1:22:0F";
    {
        // The sender is destroyed at the end of this block, before any answer can be handled, so
        // the send must not rely on the instance.
        promo::sendInfoInterface sender;
        ASSERT_TRUE(sender.QVXSendGameInfo(3, "1.3.1e", "QRD2", true, 70215, &facts));
    }
    // The log was filled above and is emptied on success, so an empty file is the sign that the
    // answer came back and was accepted.
    ASSERT_TRUE(Until([] { return ReadWhole(platform::DocumentsPath() + "/dateS").empty(); }));
    EXPECT_TRUE(HasLine("[promotion] tracking game=QRD2 lg=IT resume=1 failures=20"));

    // The profile through the auto-login link.
    EXPECT_TRUE(promo::sendInfoInterface::getProfile(10.0));
    // The link used by getProfile was prepared by the send above, so the two steps cannot change
    // places.
    const std::string profile = ReadWhole(platform::DocumentsPath() + "/profile.sav");
    // The size is asserted before the offsets are used: 31 header bytes, 1 flag byte and two words
    // of 16 bytes make 64.
    ASSERT_EQ(profile.size(), 64u);
    EXPECT_EQ(profile[31], 1);
    // Reading through c_str() stops at the first zero byte, which drops the padding of the 16-byte
    // field.
    EXPECT_EQ(std::string(profile.c_str() + 32), "w1");
    EXPECT_EQ(std::string(profile.c_str() + 48), "w2");
    EXPECT_TRUE(HasLine("[promotion] autologin QPN=70215"));
}

TEST_F(PromotionOnlineTest, TheWelcomePageProvesItselfAndDownloadsKeepTheirTags) {
    promo::WelcomeScreen& screen = promo::WelcomeScreen::Shared();
    screen.ShowOnView(&gameView_, 3, "1.3.1e");
    ASSERT_TRUE(Until([&] { return screen.IsOnScreen(); }));
    EXPECT_TRUE(HasLine("[promotion] welcome welcome lg=IT"));
    // Takes the first page down, so that the later wait for IsOnScreen is met by the local copy
    // and not by this one.
    screen.Quit();

    screen.Download("E1", 0, "1.3.1e");
    ASSERT_TRUE(Until([&] { return !screen.IsDownloading(); }));
    // Checked before the files are read, because a finished download may also have failed.
    ASSERT_TRUE(screen.IsReady("E1", 0));
    const std::string page = ReadWhole(screen.PagePath("E1", 0));
    EXPECT_NE(page.find("The arena opens tonight"), std::string::npos);
    const std::string tag = ReadWhole(screen.TagPath("E1", 0));
    EXPECT_EQ(tag.size(), 34u);
    // Unchanged: the server answers 304 to the stored tag and nothing is
    // written over the copy.
    std::ofstream(screen.PagePath("E1", 0)) << page << "<!-- kept -->";
    // The marker just added makes the stored copy differ from the server's page. If the second
    // download wrote anything over it, the marker would be lost and the comparison below would
    // fail.
    screen.Download("E1", 0, "1.3.1e");
    ASSERT_TRUE(Until([&] { return !screen.IsDownloading(); }));
    EXPECT_TRUE(HasLine("[promotion] welcome E1 not modified"));
    EXPECT_EQ(ReadWhole(screen.PagePath("E1", 0)), page + "<!-- kept -->");
    EXPECT_EQ(ReadWhole(screen.TagPath("E1", 0)), tag);

    // The downloaded copy shows, and its goto link is an event of the page.
    screen.ShowLocalOnView(&gameView_, 0, "1.3.1e", "E1");
    ASSERT_TRUE(Until([&] { return screen.IsOnScreen(); }));
}

TEST_F(PromotionOnlineTest, RedirectsOpenTheServersAddress) {
    ASSERT_TRUE(promo::FreemiumQVX::Shared().OpenRedirectLink(3, 0, "1.3.1e", "test"));
    // The address to open arrives with the answer, so the opened URLs are read only after the
    // redirect has ended.
    ASSERT_TRUE(Until([] { return !promo::FreemiumQVX::Shared().IsRedirecting(); }));
    EXPECT_EQ(platform::Application::Shared().OpenedURLs(),
              std::vector<std::string>{"https://itunes.apple.com/app/id70215"});
    // The first argument, 3, reaches the server as the category PUSH_R, and the last one arrives
    // as the source.
    EXPECT_TRUE(HasLine("[promotion] redirect ctg=PUSH_R game=QRD2 source=test"));
}

TEST_F(PromotionOnlineTest, WrongAnswersAndAnUntrustedPeerOpenNothing) {
    promo::WelcomeScreen& screen = promo::WelcomeScreen::Shared();
    // A body cut short: the page never loads or fails its check.
    fake_services::Route cut;
    cut.method = "GET";
    cut.path = "/redir/ads/splashscreen_view.php";
    cut.cutAfter = 40;
    Replace(cut);
    screen.ShowOnView(&gameView_, 0, "1.3.1e");
    // Waits for the attempt to end. IsOnScreen is also false while a page is still loading, so
    // checking it alone would prove nothing.
    EXPECT_TRUE(Until([&] { return !screen.IsInWelcomeScreen(); }));
    EXPECT_FALSE(screen.IsOnScreen());

    // A redirect answered 500: the alert, nothing opened.
    fake_services::Route failing;
    failing.method = "GET";
    failing.path = "/redir/";
    failing.statusSequence = {500};
    Replace(failing);
    promo::FreemiumQVX& overlay = promo::FreemiumQVX::Shared();
    ASSERT_TRUE(overlay.OpenRedirectLink(1, 0, "1.3.1e"));
    ASSERT_TRUE(Until([&] { return !overlay.IsRedirecting(); }));
    // The failure must be visible to the player as an alert, while the list of opened URLs,
    // cleared in SetUp, stays empty.
    EXPECT_NE(overlay.LastAlert(), nullptr);
    EXPECT_TRUE(platform::Application::Shared().OpenedURLs().empty());

    // A peer that the configured CA did not sign is refused.
    const std::string other = platform::DocumentsPath() + "/other.pem";
    std::ofstream(other) << fake_services::MakeUnrelatedCaPem();
    // Only the client's CA changes; the server keeps its certificate. The loader stays installed,
    // so the new file has to take effect on the next load.
    platform::SetSetting("http.caFile", other);
    // The earlier steps of this test may have left lines. With the record cleared, an empty one at
    // the end shows that no request got through to a promotion handler.
    fake_promotion::ClearRecordedLines();
    screen.ShowOnView(&gameView_, 0, "1.3.1e");
    EXPECT_TRUE(Until([&] { return !screen.IsInWelcomeScreen(); }));
    EXPECT_TRUE(fake_promotion::RecordedLines().empty());
}

// An answer that keeps dripping never ends the transfer, and neither the
// connection's limits nor the caller ever stopped it: the load's own
// time-out ends it as a failure, and the loader's teardown (the program's
// exit) cancels the loads it still runs instead of waiting for them.
TEST_F(PromotionOnlineTest, AnAnswerThatNeverEndsFailsInTimeAndDoesNotHoldTheExit) {
    fake_services::Route drip;
    drip.method = "GET";
    drip.path = "/drip";
    // At one byte every 200 milliseconds, 100000 bytes would take 20000 seconds, more than five
    // hours, so the body cannot finish within the test.
    drip.body = std::string(100000, 'x');
    drip.dripBytes = 1;
    drip.dripIntervalMs = 200;
    server_.AddRoute(drip);
    // Collects the answers under a lock, because they arrive while the test thread sleeps and so
    // come from another thread.
    struct Outcome {
        std::mutex mutex;
        std::vector<platform::WebResponse> answers;
        size_t Count() {
            std::lock_guard<std::mutex> lock(mutex);
            return answers.size();
        }
    };
    // The callback shares ownership, so an answer that comes after the test body has ended early
    // still finds a live object.
    auto outcome = std::make_shared<Outcome>();
    const auto keep = [outcome](platform::WebResponse response) {
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->answers.push_back(std::move(response));
    };
    platform::WebRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(server_.Port()) + "/drip";
    request.timeoutSeconds = 1.0;
    const auto start = std::chrono::steady_clock::now();
    // Calls the installed hook directly, without the promotion classes, so the request's own
    // time-out is the limit being tried.
    platform::CurrentWebLoadHook()(request, keep);
    for (int i = 0; i < 1000 && outcome->Count() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(outcome->Count(), 1u);
    // The time-out is 1 second; the bound of 4 leaves room for a slow machine and is still far
    // below the length of the drip.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_NE(outcome->answers[0].error.find("timed out"), std::string::npos)
        << outcome->answers[0].error;

    // Ten minutes cannot pass here, so whatever ends this load is the teardown and not its
    // time-out.
    request.timeoutSeconds = 600.0;
    platform::CurrentWebLoadHook()(request, keep);
    // Gives the transfer time to get going, so the teardown meets a load in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto teardown = std::chrono::steady_clock::now();
    // TearDown calls this again, so a second call must do no harm.
    promo::UninstallHttpWebLoader();
    EXPECT_LT(std::chrono::steady_clock::now() - teardown, std::chrono::seconds(3));
    // Read without waiting: the cancelled load must have reported by the time the uninstall
    // returns, and exactly once.
    ASSERT_EQ(outcome->Count(), 2u);
    EXPECT_NE(outcome->answers[1].error.find("cancelled"), std::string::npos)
        << outcome->answers[1].error;
}

}  // namespace
