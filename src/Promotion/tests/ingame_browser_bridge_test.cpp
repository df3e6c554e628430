// The in-game browser bridge: the browser language, the accounts it is
// given, the unread-news count, the legal pages' redirect link and the
// connect-status report.
#include "ingame_browser_bridge.h"

#include "platform/advertising.h"
#include "platform/application.h"
#include "promo_fixture.h"

namespace {

// Turns each call into one line of text, so a single vector comparison checks calls, arguments and
// order together.
struct RecordingBrowser : promo::IInGameBrowser {
    std::vector<std::string> calls;
    std::function<void(int32_t)> unread;
    void Init(const std::string& code, const std::string& version, const std::string& language,
              const std::string& clientId, const std::string& base, platform::View*) override {
        calls.push_back("init " + code + " " + version + " " + language + " " + clientId + " " +
                        base);
    }
    void SetAnonymousAccount(const std::string& name) override { calls.push_back("anon " + name); }
    void SetFacebookID(const std::string& id) override { calls.push_back("fb " + id); }
    void SetGameCenterUID(const std::string& id) override { calls.push_back("gc " + id); }
    void SetGameLanguage(const std::string& language) override {
        calls.push_back("lang " + language);
    }
    void ShowNews() override { calls.push_back("news"); }
    // Kept instead of recorded in `calls`, so that the test can play the browser and report a
    // count itself.
    void SetUnreadNewsChangedCallback(std::function<void(int32_t)> callback) override {
        unread = std::move(callback);
    }
};

// Answers are fixed or built from the arguments, so an expected string shows which account, detail
// or service was asked for.
struct ScriptedServices : promo::IBrowserServices {
    std::string language = "en";
    bool facebook = false;
    bool gameCenter = false;
    bool locator = true;
    std::optional<std::string> ServiceUrl(const std::string& name) override {
        // Stands for a locator that knows no service, whatever the name.
        if (!locator) {
            return std::nullopt;
        }
        // Every name but "marketing_site" gets the second address, which is the one the connect
        // report is built on.
        return name == "marketing_site" ? "https://igb.example" : "https://ope.example";
    }
    std::optional<std::string> CredentialDetail(int32_t account, int32_t detail) override {
        // Account 20 with detail 0 gives "acc20/0".
        return "acc" + std::to_string(account) + "/" + std::to_string(detail);
    }
    bool IsAccountLoggedIn(int32_t) override { return true; }
    // Networks other than these two count as logged out.
    bool IsSocialLoggedIn(int32_t network) override {
        return (network == promo::kNetworkFacebook && facebook) ||
               (network == promo::kNetworkGameCenter && gameCenter);
    }
    std::string SelectedDataCenter() override { return "mdc"; }
    std::string GameLanguageCode() override { return language; }
};

class BrowserBridgeTest : public promo_test::PromoTest {
protected:
    void SetUp() override {
        PromoTest::SetUp();
        // The reset comes before the two setters, so the bridge starts clean and then receives
        // this test's fakes.
        promo::ResetBrowserBridgeForTests();
        promo::SetInGameBrowser(&browser_);
        promo::SetBrowserServices(&services_);
        platform::Application::Shared().ClearOpenedURLs();
    }
    void TearDown() override {
        // The bridge was given the addresses of browser_ and services_, so it is reset before
        // these members are destroyed.
        promo::ResetBrowserBridgeForTests();
        PromoTest::TearDown();
    }
    RecordingBrowser browser_;
    ScriptedServices services_;
};

TEST_F(BrowserBridgeTest, PagesOpenInTheBrowserLanguageWithOneAccount) {
    EXPECT_FALSE(promo::IsInGameBrowserOpen());
    EXPECT_EQ(promo::GetUnreadNewsCount(), 0);
    // The game's code "tc" must reach the browser as "zt", seen in the "lang zt" entry below; "it"
    // at the end passes unchanged.
    services_.language = "tc";
    promo::InitInGameBrowser(nullptr);
    // Checked with ASSERT because calling an empty std::function would throw.
    ASSERT_TRUE(browser_.unread);
    browser_.unread(3);
    EXPECT_EQ(promo::GetUnreadNewsCount(), 3);

    // Facebook comes first when both networks are logged in, Game Center counts when it is alone,
    // and with neither the anonymous account is the sole one set.
    struct Case {
        bool facebook;
        bool gameCenter;
        const char* account;  // the account call after the anonymous one
    } cases[] = {{true, true, "fb acc0/2"}, {false, true, "gc acc14/2"}, {false, false, ""}};
    for (const Case& c : cases) {
        // Drops the calls of the initialisation and of the previous row.
        browser_.calls.clear();
        services_.facebook = c.facebook;
        services_.gameCenter = c.gameCenter;
        promo::OpenNews();
        std::vector<std::string> expected{"anon acc20/0"};
        if (*c.account != '\0') {
            expected.push_back(c.account);
        }
        expected.insert(expected.end(), {"lang zt", "news"});
        EXPECT_EQ(browser_.calls, expected) << c.account;
    }
    services_.language = "it";
    EXPECT_EQ(promo::BrowserLanguage(), "it");
}

TEST_F(BrowserBridgeTest, TheLegalLinkEncodesEachValueOnceInItsOrder) {
    promo::SPromoDevice device = device_;
    // The device still has an advertising identifier; without the service the link must carry the
    // zero one instead.
    device.advertisingService = false;
    // A space and an ampersand, which would break the link unescaped: "7.1 beta&x" has to become
    // "7.1%20beta%26x".
    device.systemVersion = "7.1 beta&x";
    SetDevice(device);
    const std::string link = promo::BuildLegalPageLink("PRIVACY");
    const std::string prefix = "https://127.0.0.1:4433/redir/?from=QRD2&op=IPHO&ctg=PRIVACY";
    ASSERT_EQ(link.rfind(prefix, 0), 0u) << link;
    EXPECT_NE(link.find("&ver=1.3.1e&lg=en&"), std::string::npos);
    EXPECT_NE(link.find("&d=iPhone4%2C1&f=7.1%20beta%26x&udid="), std::string::npos) << link;
    EXPECT_NE(link.find(std::string("&idfa=") + platform::kZeroIdentifier + "&idfv="),
              std::string::npos);
    // 12 is the length of "&decrypted=1". The prefix check above already proves the link longer,
    // so the subtraction cannot wrap.
    EXPECT_EQ(link.substr(link.size() - 12), "&decrypted=1");
    EXPECT_EQ(link.find("%25"), std::string::npos);  // never escaped twice
    promo::OpenTermsPage();
    const auto opened = platform::Application::Shared().OpenedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("&ctg=TERMS&"), std::string::npos);
}

TEST_F(BrowserBridgeTest, TheConnectReportNeedsItsServiceAndIsSentOnce) {
    // value() throws when there is no link; the scripted locator is on here, so there is one.
    const std::string link = promo::BuildConnectStatusLink(false).value();
    // The flag false changes connectionstatus to FAIL while status stays 1. mac_addr carries the
    // vendor identifier, not the device's MAC, and the colons within domain are escaped as %3A.
    EXPECT_EQ(link,
              "https://ope.example/social_player.php?action=logConnectStatus&qpn=70215"
              "&domain=mdc%3A0069%3A96154%3A5.0.8b%3Aarr%3Ahkaroxdp&port=7744&type=gs&status=1"
              "&connectionstatus=FAIL&mac_addr=66666666-7777-8888-9999-AAAAAAAAAAAA"
              "&game_version=1.3.1e");
    answer_ = [](const platform::WebRequest&) {
        platform::WebResponse response;
        response.status = 200;
        return response;
    };
    // True comes back before the main loop has run, so it does not tell the outcome of the
    // request.
    EXPECT_TRUE(promo::ReportConnectStatus(true));
    Drain();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_NE(requests_[0].url.find("connectionstatus=SUCCESS"), std::string::npos);
    EXPECT_EQ(requests_[0].timeoutSeconds, 60.0);
    // Without a service address the report is refused. The drain gives a stray request the chance
    // to show, and the count must stay at the 1 of the first report.
    services_.locator = false;
    EXPECT_FALSE(promo::ReportConnectStatus(true));
    Drain();
    EXPECT_EQ(requests_.size(), 1u);
}

}  // namespace
