// The welcome screen: its link as the server decrypts it, the page check
// online and for downloaded copies, the link rules, the navigation timer, the
// download bookkeeping with entity tags, and the layouts.
#include "welcome_screen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/advertising.h"
#include "platform/application.h"
#include "platform/view.h"
#include "promo_fixture.h"

namespace {

using promo::WelcomeScreen;

struct RecordingHost : promo::IWelcomeScreenHost {
    std::vector<std::string> calls;
    void OnWelcomeScreenPageLoaded() override { calls.push_back("loaded"); }
    void OpenWelcomeScreenTarget(const std::string& target) override {
        calls.push_back("target " + target);
    }
    void OnWelcomeScreenQuit() override { calls.push_back("quit"); }
    void OnWelcomeScreenIdClosed(const std::string& id) override {
        calls.push_back("closed " + id);
    }
    void CrmWelcomeScreenEvent(const std::string& event) override {
        calls.push_back("crm " + event);
    }
};

std::string ReadCacheFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RunShell(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[256];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, got);
        }
        ::pclose(pipe);
    }
    return output;
}

std::string RunPython(const std::string& program) {
    return RunShell("/usr/bin/python3 -c \"" + program + "\"");
}

class WelcomeScreenTest : public promo_test::PromoTest {
protected:
    void SetUp() override {
        PromoTest::SetUp();
        screen().ResetForTests();
        screen().SetHost(&host_);
        platform::Application::Shared().ClearOpenedURLs();
    }
    void TearDown() override {
        screen().ResetForTests();
        PromoTest::TearDown();
    }
    static WelcomeScreen& screen() { return WelcomeScreen::Shared(); }
    // Shows the online page and answers its load with `page`.
    void ShowOnline(const std::string& id, std::function<std::string(const std::string&)> page) {
        answer_ = [page](const platform::WebRequest& request) {
            platform::WebResponse response;
            response.status = 200;
            response.body = page(request.url);
            return response;
        };
        screen().ShowOnView(&gameView_, 3, "1.2", id);
        Drain();
        host_.calls.clear();
    }
    void WriteLocalPage(const std::string& id, const std::string& body) {
        std::ofstream(screen().PagePath(id, 0)) << body;
    }

    RecordingHost host_;
    platform::View gameView_{platform::Rect{0, 0, 480, 320}};
};

TEST_F(WelcomeScreenTest, TheLinkCarriesTheQueryInItsOrderEnciphered) {
    screen().SetView(&gameView_, "1.2");
    screen().SetLangIndex(3);
    screen().SetIsPAU(true);
    const std::string token = promo::MakeToken();
    // The token and the page's proof as Python's hashlib makes them.
    const std::string python = RunPython(
        "import hashlib; t = hashlib.md5(b'1399050249.500000').hexdigest(); "
        "print(t + ' ' + hashlib.md5((t + 'L1nkK3y!').encode()).hexdigest(), end='')");
    EXPECT_EQ(python, token + " " + promo::Md5Lower(token + "L1nkK3y!"));
    const std::string query = screen().BuildQuery("A1", token);
    EXPECT_EQ(query,
              "from=QRD2&country=FR&lg=IT&udid=A4:5E:60:C1:22:0F&d=iPhone4,1&f=7.1&game_ver=1.2"
              "&ver=1.0.0&tk=" +
                  token +
                  "&is_pau=1&idfa=11111111-2222-3333-4444-555555555555"
                  "&idfv=66666666-7777-8888-9999-AAAAAAAAAAAA&id=A1");
    EXPECT_EQ(screen().BuildQuery("", token).find("&id="), std::string::npos);

    const std::string link = screen().BuildLink("A1", token);
    const std::string prefix = "https://127.0.0.1:4433/redir/ads/splashscreen_view.php?data=";
    ASSERT_EQ(link.rfind(prefix, 0), 0u);
    EXPECT_EQ(link.substr(link.size() - 6), "&enc=2");
    EXPECT_EQ(promo_test::DecryptLinkData(link, "L1nkK3y!"), query);
    // The openssl command reads the captured data as the server would; the
    // key's bytes in hex: "L1nkK3y!".
    const std::string data = link.substr(prefix.size(), link.size() - prefix.size() - 6);
    EXPECT_EQ(RunShell("printf '%s' '" + data +
                       "' | openssl enc -d -des-ecb -K 4c316e6b4b337921 -provider legacy"
                       " -provider default -base64 -A"),
              query);

    // Without the advertising service the idfa is the zero text; a tablet
    // sends its own code.
    promo::SPromoDevice device = device_;
    device.advertisingService = false;
    device.tablet = true;
    SetDevice(device);
    const std::string other = screen().BuildQuery("", token);
    EXPECT_EQ(promo_test::QueryValue(other, "idfa"), platform::kZeroIdentifier);
    EXPECT_EQ(promo_test::QueryValue(other, "from"), "QR2I");

    // DES with PKCS#7: 16 bytes become 24 (32 base64 characters), 13 become 16.
    EXPECT_EQ(promo::EncipherQuery("L1nkK3y!", std::string(16, 'a'))->size(), 32u);
    EXPECT_EQ(promo::EncipherQuery("L1nkK3y!", std::string(13, 'a'))->size(), 24u);
}

TEST_F(WelcomeScreenTest, OnlinePagesShowOnlyWhenTheirCheckValueMatches) {
    ShowOnline("A1", &GenuinePage);
    EXPECT_TRUE(screen().IsInWelcomeScreen());
    EXPECT_TRUE(screen().IsOnScreen());
    ASSERT_EQ(gameView_.Subviews().size(), 1u);
    EXPECT_EQ(gameView_.Subviews()[0], screen().Container());

    // A second show while one is up changes nothing.
    const size_t requests = requests_.size();
    screen().ShowOnView(&gameView_, 0, "9.9", "B2");
    Drain();
    EXPECT_EQ(requests_.size(), requests);

    screen().Quit();
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"quit", "closed A1"}));
    EXPECT_TRUE(gameView_.Subviews().empty());
    EXPECT_FALSE(screen().IsInWelcomeScreen());

    // A page without the value (or with another token's) pauses and resumes
    // the game once and is never put on the game view.
    host_.calls.clear();
    for (const char* body : {"<html>no check</html>",
                             "var kqPromoCheckVal1 = \"00000000000000000000000000000000\";"}) {
        ShowOnline("", [body](const std::string&) { return std::string(body); });
        EXPECT_FALSE(screen().IsInWelcomeScreen());
        EXPECT_TRUE(gameView_.Subviews().empty());
    }
    // ShowOnline clears the calls after the load: look at one load's calls.
    answer_ = [](const platform::WebRequest&) {
        platform::WebResponse response;
        response.status = 200;
        return response;
    };
    screen().ShowOnView(&gameView_, 0, "1.2", "");
    Drain();
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"loaded", "quit", "closed "}));

    // A downloaded copy is checked when it arrives, not when shown.
    host_.calls.clear();
    WriteLocalPage("L1", "<html>no check</html>");
    screen().ShowLocalOnView(&gameView_, 0, "1.2", "L1");
    Drain();
    EXPECT_TRUE(screen().IsOnScreen());
    EXPECT_TRUE(screen().IsLocal());
    screen().Quit();
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"loaded", "crm quit", "quit", "closed L1"}));
}

TEST_F(WelcomeScreenTest, LoadsThatFailOrAnswerAnErrorCloseThePage) {
    for (int32_t status : {0, 404, 503}) {
        host_.calls.clear();
        answer_ = [status](const platform::WebRequest&) {
            platform::WebResponse response;
            response.status = status;
            if (status == 0) {
                response.error = "connection refused";
            }
            return response;
        };
        screen().ShowOnView(&gameView_, 0, "1.2", "A1");
        Drain();
        EXPECT_FALSE(screen().IsInWelcomeScreen()) << status;
        EXPECT_EQ(host_.calls, (std::vector<std::string>{"quit", "closed A1"})) << status;
    }
}

TEST_F(WelcomeScreenTest, LinksOfThePageBecomeActions) {
    struct Case {
        const char* url;
        bool local;
        bool staysOpen;
        const char* opened;  // outside the game, or ""
        std::vector<std::string> calls;
    } cases[] = {
        {"https://itunes.apple.com/app/id1",
         false,
         false,
         "https://itunes.apple.com/app/id1",
         {"quit", "closed A1"}},
        {"https://itunes.apple.com/app/id1",
         true,
         false,
         "https://itunes.apple.com/app/id1",
         {"crm https://itunes.apple.com/app/id1", "crm quit", "quit", "closed A1"}},
        {"link:https://example.org/x",
         false,
         false,
         "https://example.org/x",
         {"quit", "closed A1"}},
        {"play:veld2://play", false, false, "veld2://play", {"quit", "closed A1"}},
        {"exit:", false, false, "", {"quit", "closed A1"}},
        {"goto:Skill", false, false, "", {"target Skill", "quit", "closed A1"}},
        {"goto:Skill",
         true,
         false,
         "",
         {"target Skill", "crm goto:Skill", "crm quit", "quit", "closed A1"}},
        {"https://127.0.0.1:4433/more.html", false, true, "", {"loaded"}},
    };
    for (const Case& c : cases) {
        if (c.local) {
            WriteLocalPage("A1", "plain");
            answer_ = [](const platform::WebRequest&) {
                platform::WebResponse response;
                response.status = 200;
                return response;
            };
            screen().ShowLocalOnView(&gameView_, 0, "1.2", "A1");
            Drain();
            host_.calls.clear();
        } else {
            // Every page of the visit proves itself for the visit's token.
            ShowOnline("A1", [](const std::string&) { return GenuinePage(screen().LastLink()); });
        }
        ASSERT_TRUE(screen().IsOnScreen()) << c.url;
        platform::Application::Shared().ClearOpenedURLs();
        // A tap comes back as the page's own load before the rules apply.
        screen().PageView()->TapLink(c.url);
        Drain();
        EXPECT_EQ(screen().IsInWelcomeScreen(), c.staysOpen) << c.url;
        const std::vector<std::string> opened = platform::Application::Shared().OpenedURLs();
        if (*c.opened != '\0') {
            EXPECT_EQ(opened, std::vector<std::string>{c.opened}) << c.url;
        } else {
            EXPECT_TRUE(opened.empty()) << c.url;
        }
        EXPECT_EQ(host_.calls, c.calls) << c.url;
        screen().Quit();
        host_.calls.clear();
    }
}

TEST_F(WelcomeScreenTest, ALoadThatDoesNotFinishInFifteenSecondsCloses) {
    answer_ = nullptr;  // the page never answers
    screen().ShowOnView(&gameView_, 0, "1.2", "A1");
    Drain();
    ASSERT_EQ(pending_.size(), 1u);
    timers_.Advance(14.9);
    EXPECT_TRUE(screen().IsInWelcomeScreen());
    timers_.Advance(0.2);
    EXPECT_FALSE(screen().IsInWelcomeScreen());
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"quit", "closed A1"}));

    // A load that finishes cancels the timer.
    host_.calls.clear();
    ShowOnline("A1", &GenuinePage);
    timers_.Advance(60.0);
    EXPECT_TRUE(screen().IsOnScreen());
    EXPECT_EQ(timers_.Pending(), 0u);
}

TEST_F(WelcomeScreenTest, DownloadsKeepGenuinePagesWithTheirTags) {
    // A1 changed (new tag), B2 unchanged (304), C3 is not genuine.
    std::ofstream(screen().TagPath("B2", 1)) << "\"b-old\"";
    std::ofstream(screen().PagePath("C3", 1)) << "older copy";
    answer_ = [](const platform::WebRequest& request) {
        const std::string query = promo_test::DecryptLinkData(request.url, "L1nkK3y!");
        const std::string id = promo_test::QueryValue(query, "id");
        platform::WebResponse response;
        if (id == "B2") {
            EXPECT_EQ(platform::FindHeader(request.headers, "If-None-Match"), "\"b-old\"");
            response.status = 304;
            return response;
        }
        EXPECT_TRUE(request.headers.empty());
        response.status = 200;
        response.headers = {{"ETag", "\"" + id + "-new\""}};
        response.body = id == "A1" ? GenuinePage(request.url) : "forged";
        return response;
    };
    screen().Download("A1,B2,C3", 1, "1.2");
    EXPECT_TRUE(screen().IsDownloading());
    EXPECT_FALSE(screen().IsReady("C3", 1));  // its download runs
    Drain();
    EXPECT_FALSE(screen().IsDownloading());
    EXPECT_TRUE(screen().IsReady("A1", 1));
    EXPECT_EQ(ReadCacheFile(screen().TagPath("A1", 1)), "\"A1-new\"");
    EXPECT_NE(ReadCacheFile(screen().PagePath("A1", 1)).find("kqPromoCheckVal1"),
              std::string::npos);
    EXPECT_FALSE(screen().IsReady("B2", 1));
    EXPECT_EQ(ReadCacheFile(screen().TagPath("B2", 1)), "\"b-old\"");
    EXPECT_EQ(ReadCacheFile(screen().PagePath("C3", 1)), "older copy");
    EXPECT_FALSE(std::filesystem::exists(screen().TagPath("C3", 1)));
    EXPECT_EQ(requests_.size(), 3u);

    screen().Delete("A1");
    EXPECT_FALSE(screen().IsReady("A1", 1));
    screen().Delete("none");  // nothing to remove
}

TEST_F(WelcomeScreenTest, BatchesIgnoreEmptyListsAndSecondBatchesAndUnsafeIds) {
    answer_ = nullptr;
    screen().Download("", 0, "1.2");
    EXPECT_FALSE(screen().IsDownloading());
    screen().Download("A1,A1", 0, "1.2");
    screen().Download("B2", 0, "1.2");  // ignored while the first runs
    Drain();
    ASSERT_EQ(pending_.size(), 2u);
    std::ofstream(screen().PagePath("A1", 0)) << "old";
    platform::WebResponse refused;
    refused.error = "timed out";
    pending_[0](refused);
    Drain();
    EXPECT_FALSE(screen().IsReady("A1", 0));  // the other download of A1 runs
    pending_[1](refused);
    Drain();
    EXPECT_TRUE(screen().IsReady("A1", 0));
    EXPECT_FALSE(screen().IsDownloading());

    // A downloaded page that is not there yet starts its download and shows
    // nothing.
    pending_.clear();
    screen().ShowLocalOnView(&gameView_, 0, "1.2", "Z9");
    EXPECT_FALSE(screen().IsInWelcomeScreen());
    EXPECT_TRUE(screen().IsDownloading());
    Drain();
    EXPECT_EQ(pending_.size(), 1u);

    // Ids that would leave the caches folder name no file.
    for (const char* id : {"../x", "a/b", "a\\b"}) {
        EXPECT_EQ(screen().PagePath(id, 0), "") << id;
        EXPECT_FALSE(screen().IsReady(id, 0));
    }
}

TEST_F(WelcomeScreenTest, ThePageIsCentredAtTheDevicesSize) {
    ShowOnline("", &GenuinePage);
    const platform::Rect phone = screen().PageFrame();
    EXPECT_EQ(phone.width, 438.0f);
    EXPECT_EQ(phone.height, 278.0f);
    const platform::Rect container = screen().Container()->Frame();
    EXPECT_FLOAT_EQ(phone.x, (container.width - 438.0f) / 2.0f);
    EXPECT_FLOAT_EQ(phone.y, (container.height - 278.0f) / 2.0f);
    screen().Quit();

    promo::SPromoDevice tablet = device_;
    tablet.tablet = true;
    SetDevice(tablet);
    ShowOnline("", &GenuinePage);
    EXPECT_EQ(screen().PageFrame().width, 760.0f);
    EXPECT_EQ(screen().PageFrame().height, 504.0f);
}

}  // namespace
