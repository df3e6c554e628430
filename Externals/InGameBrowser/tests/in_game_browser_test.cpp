// The in-game browser: its links deciphered by Python, the cipher's sizes
// and vector, the news count with its index file, rewards, the navigation
// policy, the layout and the facade's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "InGameBrowser/InGameBrowser.h"
#include "InGameBrowser/InGameBrowserNative.h"
#include "kqwebtools/codec.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/view.h"
#include "platform/web_view.h"
#include "temp_sandbox.h"

namespace {

// Returns all that the command prints, its last newline included. A non-zero exit fails the test,
// but the output is still handed back; if the command cannot be started, the result is empty.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// Gives the whole link to the checker script, with or without an address in front, and returns the
// deciphered pairs in order. The script gets the default key, so the link must have been made
// while no other key was set.
std::vector<std::string> Pairs(const std::string& link) {
    std::vector<std::string> pairs;
    const std::string out = Shell(std::string("/usr/bin/python3 ") + KQ_IGB_CHECK_SCRIPT + " '" +
                                  igb::kDefaultLinkKey + "' '" + link + "'");
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        pairs.push_back(out.substr(start, end - start));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return pairs;
}

// Fixes the country, the machine and the system version through settings, so that the device pairs
// of a link are known in advance. These tests need no server: they call the answer and policy
// methods directly or replace the loading.
class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        // Resets through the facade and not only the native object, because the facade test needs
        // to start uninitialised.
        InGameBrowser::Reset();
        igb::ClearIgbLog();
        platform::SetSetting("locale.country", "FR");
        platform::SetSetting("hw.machine", "iPhone7,2");
        platform::SetSetting("device.systemVersion", "8.1");
        browser().setGameCode("VLD2");
        browser().setGameVersion("1.0.3");
        browser().setClientID("demo:client");
    }
    void TearDown() override {
        InGameBrowser::Reset();
        for (const char* key : {"locale.country", "hw.machine", "device.systemVersion"})
            platform::ClearSetting(key);
    }
    static igb::InGameBrowserNative& browser() { return igb::InGameBrowserNative::shared(); }

    platform::testing::TempSandbox sandbox_{"igb"};
};

// Compares the template's 16 pairs in order and then the ones appended after them. The minimum of
// 19 is those 16 plus the external-pages, ban type and chat pairs.
TEST_F(Browser, TheFullParameterTextKeepsItsPairsAndEmptyAccounts) {
    browser().setGameLanguage("fr");
    // An age of 12 is sent as 0, as the expected list shows, while another test finds 13 kept.
    browser().setUserAge(12);
    browser().setFacebookID("fb&id=1");  // cannot add pairs of its own
    browser().setBanType(0);
    browser().getIGBLink();
    const std::vector<std::string> pairs = Pairs(browser().igbUrl());
    ASSERT_GE(pairs.size(), 19u);
    const std::vector<std::string> head(pairs.begin(), pairs.begin() + 16);
    // The advertising and vendor identifiers are not fixed by the fixture, so positions 12 and 13
    // are compared with themselves and only their place is held.
    const std::vector<std::string> expected = {
        "from=VLD2", "op=IPHO", "country=FR", "lg=FR", "udid=02:00:00:00:00:00",
        "game_ver=1.0.3", "d=iPhone7,2", "f=8.1", "anonymous=ANONYMOUS_ACCOUNT",
        "fbid=fb&id=1", "kqiveusername=DUDOD_USERNAME", "gcid=GAMECENTER_UID",
        head[12], head[13], "clientid=demo:client", "user_age=0"};
    EXPECT_EQ(head, expected);
    // With no gender set, this pair follows the template directly.
    EXPECT_EQ(pairs[16], "can_open_external_pages=1");
    // Searched for and not indexed, because the opt-out pair stands before it only where the
    // advertising service exists.
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), "extra_14=0"), pairs.end());
    EXPECT_EQ(pairs.back(), "chat=0");
    browser().setSupportChatButtonState(true);
    EXPECT_TRUE(browser().supportChatIsInitialized());
    // A link holds the state of the moment it was built, so it must be built again to show the
    // changed button.
    browser().getIGBLink();
    EXPECT_EQ(Pairs(browser().igbUrl()).back(), "chat=1");
}

// Looks at the two kinds of link that begin with the base address, and at where the gender and the
// extra pairs stand in them.
TEST_F(Browser, ShortAndFacebookLinks) {
    browser().setBaseURL("https://portal.invalid");
    browser().setUserGender(2);
    browser().getLink("TERMS", "&game=VLD2");
    // The base was given without a slash; setBaseURL has added it.
    ASSERT_EQ(browser().igbUrl().rfind("https://portal.invalid/redir/?data=", 0), 0u);
    std::vector<std::string> pairs = Pairs(browser().igbUrl());
    ASSERT_GE(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], "from=VLD2");
    EXPECT_EQ(pairs[1], "op=IPHO");
    EXPECT_EQ(pairs[2], "ctg=TERMS");
    EXPECT_EQ(pairs[3], "game_ver=1.0.3");
    // The gender is joined before the extra text, which makes it the last pair but one.
    EXPECT_EQ(pairs[pairs.size() - 2], "gender=female");
    EXPECT_EQ(pairs.back(), "game=VLD2");
    browser().getFacebookLink("page");
    pairs = Pairs(browser().igbUrl());
    // For "page" the category's name changes to t, while its place after op stays the same.
    EXPECT_EQ(pairs[2], "t=facebook");
    // The gender is still set to 2 here, but getFacebookLink does not add it.
    for (const std::string& pair : pairs)
        EXPECT_EQ(pair.rfind("gender=", 0), std::string::npos);
}

TEST_F(Browser, TheCipherMatchesItsVectorAndSizes) {
    std::string cipher;
    // Seven bytes and one of padding fill exactly one block of 8, hence the 16 hex digits.
    ASSERT_TRUE(igb::EncryptLinkBytes(igb::kDefaultLinkKey, "1234567", &cipher));
    std::string hex;
    for (unsigned char c : cipher) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    EXPECT_EQ(hex, "8ae9a0d12d43a78b");
    // 16 bytes are padded to 24, which base64 turns into 24 / 3 * 4 = 32 characters; 7 become 8
    // and, rounded up to whole groups, 12.
    for (auto [plain, characters] : {std::pair<size_t, size_t>{16, 32}, {7, 12}}) {
        ASSERT_TRUE(igb::EncryptLinkBytes(igb::kDefaultLinkKey, std::string(plain, 'a'), &cipher));
        std::string base64;
        kqwebtools::Base64EncodeBuffer(reinterpret_cast<const uint8_t*>(cipher.data()),
                                       cipher.size(), base64);
        EXPECT_EQ(base64.size(), characters);
    }
    // The percent sign is escaped once and the space not at all.
    EXPECT_EQ(igb::EscapeLinkValue("a%b&c=d+e#f g"), "a%25b%26c%3Dd%2Be%23f g");
    // The key is a setting.
    platform::SetSetting("igb.linkKey", "otherKey");
    // Exactly 8 characters, so LinkKey returns the setting uncut.
    EXPECT_EQ(igb::LinkKey(), "otherKey");
    platform::ClearSetting("igb.linkKey");
    EXPECT_EQ(igb::LinkKey(), igb::kDefaultLinkKey);
}

// Checks the values the setters change on the way in: language codes in any case, the closing
// slash of the base address, and the age.
TEST_F(Browser, IdentitySettersNormalise) {
    struct {
        const char* code;
        int32_t index;
    } languages[] = {{"fr", 1}, {"zt", 15}, {"xx", 0}, {"", 0}};
    for (const auto& language : languages) {
        // The unknown code comes right after "zt" with index 15, so a result of 0 shows that the
        // setter resets and does not keep the former language.
        browser().setGameLanguage(language.code);
        EXPECT_EQ(browser().languageIndex(), language.index) << language.code;
    }
    browser().setBaseURL("https://a/");
    EXPECT_EQ(browser().baseURL(), "https://a/");
    browser().setBaseURL("https://a");
    EXPECT_EQ(browser().baseURL(), "https://a/");
    browser().setUserAge(13);
    EXPECT_EQ(browser().userAge(), 13u);
    // The second part of the pair is the button's title, the first the message.
    EXPECT_EQ(igb::TimeoutAlert(4).second, "Acep.");
    EXPECT_EQ(igb::TimeoutAlert(11).second, "موافق");
}

// Feeds answers straight into HandleNewsAnswer, whose flag tells a save from a check, and reads
// the effect in the count, the callback and the next request's address.
TEST_F(Browser, NewsAreCountedAndTheLastSeenIdIsKeptPerLanguage) {
    std::vector<int32_t> told;
    browser().setUnreadNewsChangedCallback([&](int32_t count) { told.push_back(count); });
    EXPECT_NE(browser().NewsRequestUrl(false).find("action=checkNews&last-id=0"),
              std::string::npos);
    browser().HandleNewsAnswer(false, R"({"success": true, "unread": 3})");
    EXPECT_EQ(browser().unreadNewsNumber(), 3);
    // A good save sets the count to 0 and keeps the id, which the next check sends as last-id.
    browser().HandleNewsAnswer(true, R"({"success": true, "current-id": 57})");
    EXPECT_EQ(browser().unreadNewsNumber(), 0);
    EXPECT_EQ(told, (std::vector<int32_t>{3, 0}));
    EXPECT_NE(browser().NewsRequestUrl(false).find("last-id=57"), std::string::npos);
    // The file name carries the country and the language, here FR from the setting and EN because
    // no other language was set.
    EXPECT_TRUE(std::filesystem::exists(platform::CachesPath() + "/lastnewsindex/LNI_FR_EN.txt"));
    browser().setGameLanguage("DE");
    // German has no file of its own yet, so its index starts at 0 while the 57 stays with the
    // other language.
    EXPECT_EQ(browser().getLastNewsIndex(), 0);
    // Answers that are refused leave the count.
    for (const char* bad : {R"({"success": false, "message": "later"})", "[1, 2]", "not json",
                            R"({"success": "yes", "unread": 9})", ""}) {
        browser().HandleNewsAnswer(false, bad);
        EXPECT_EQ(browser().unreadNewsNumber(), 0) << bad;
    }
    const std::vector<std::string> log = igb::IgbLogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "error getting news number: later"), log.end());
}

// Answers nested past the reader's depth, which the reader would throw on
// (and this build abort): plain brackets, found by the fuzzer, and brackets
// behind a comment holding a quote, which a scan that knows no comments
// takes for the start of a string. Each logs a parse error and leaves the
// count.
TEST_F(Browser, NewsAnswersNestedPastTheReaderLeaveTheCount) {
    browser().HandleNewsAnswer(false, R"({"success": true, "unread": 4})");
    // A count of 4 can be told from both the starting -1 and the 0 of a save, so any wrong update
    // would show.
    ASSERT_EQ(browser().unreadNewsNumber(), 4);
    std::ifstream deep(KQ_IGB_TEST_DATA "/deep_news_answer.json", std::ios::binary);
    const std::string plain((std::istreambuf_iterator<char>(deep)), {});
    // A file that could not be opened would read as empty text, and the first case would then test
    // nothing about depth.
    ASSERT_FALSE(plain.empty());
    // 5000 levels, far beyond the 32 named in the log line.
    const std::string brackets = std::string(5000, '[') + std::string(5000, ']');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"brackets", plain},
        {"behind a line comment", "//\"\n" + brackets},
        {"behind a line comment ended by CR", "//\"\r" + brackets},
        {"behind a block comment", "/*\"*/" + brackets},
    };
    for (const auto& c : cases) {
        // Cleared for each case, because the count below expects exactly two lines: one from the
        // check and one from the save.
        igb::ClearIgbLog();
        for (bool save : {false, true}) {
            browser().HandleNewsAnswer(save, c.text);
        }
        EXPECT_EQ(browser().unreadNewsNumber(), 4) << c.name;
        const std::vector<std::string> log = igb::IgbLogLines();
        EXPECT_EQ(std::count(log.begin(), log.end(), "error parsing json:nested deeper than 32"), 2)
            << c.name;
    }
    // Within the depth, a comment with a quote in it still reads.
    browser().HandleNewsAnswer(false, "//\"\n{\"success\": true, \"unread\": 2}");
    EXPECT_EQ(browser().unreadNewsNumber(), 2);
}

// A reward is handed on as a bare name with true, or in the form name:delivered:flag, where 1
// gives true and 0 false. Another word, other letter case, a missing flag, a fourth part or an
// empty text gives no call, so eight inputs leave three results.
TEST_F(Browser, RewardsAreSplitAtEveryColon) {
    std::vector<std::pair<std::string, bool>> given;
    browser().setRewardCallback(
        [&](const std::string& text, bool flag) { given.emplace_back(text, flag); });
    for (const char* text : {"R12", "R12:delivered:1", "R12:delivered:0", "R12:Delivered:1",
                             "R12:pending:1", "R12:delivered", "", "a:delivered:1:x"})
        browser().processReward(text);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"R12", true}, {"R12", true}, {"R12", false}};
    EXPECT_EQ(given, expected);
}

// One row of the policy table: the address asked for, whether it was a click, the page that asks,
// and the outcome expected in the view, outside it and in the reward callback.
struct PolicyCase {
    const char* address;
    bool clicked;
    // Commands are accepted only when this page belongs to the portal set as base address.
    const char* page;
    igb::Navigation decision;
    bool open;          // the view is still open afterwards
    const char* opened;  // what went outside ("" none)
    const char* reward;  // the reward handed on at the close
};

class BrowserPolicy : public Browser, public ::testing::WithParamInterface<PolicyCase> {};

// Runs one row against a freshly opened view. The base address has a port, so that rows can differ
// from the portal in the port alone.
TEST_P(BrowserPolicy, DecidesEveryAddress) {
    const PolicyCase& c = GetParam();
    browser().setBaseURL("https://portal.invalid:8443/");
    std::vector<std::string> outside;
    std::vector<std::string> rewards;
    browser().setOpenOutside([&](const std::string& url) { outside.push_back(url); });
    browser().setRewardCallback([&](const std::string& text, bool) { rewards.push_back(text); });
    ASSERT_TRUE(browser().Open("https://portal.invalid:8443/redir/ingamenews.php"));
    bool reissue = false;
    EXPECT_EQ(browser().shouldStartLoad(c.address, c.clicked, c.page, &reissue), c.decision);
    // In each row reissue equals the click flag: a click is to be issued again as a plain load,
    // and a plain load is decided at once.
    EXPECT_EQ(reissue, c.clicked);
    EXPECT_EQ(browser().isInIGBrowser(), c.open);
    EXPECT_EQ(outside.empty() ? std::string() : outside[0], c.opened);
    // Rewards are handed on only when the view closes, so the rows that leave it open need this
    // call before the comparison.
    browser().quitIGB();
    EXPECT_EQ(rewards.empty() ? std::string() : rewards[0], c.reward);
}

// Shares scheme, host and port with the base address set in the test, so its commands count as the
// portal's.
constexpr const char* kPortal = "https://portal.invalid:8443/news";

// The two "exit:" rows differ only in the click: the clicked one leaves the view open, the plain
// one closes it. In the row with R7 the exit carries a reward command behind it, and both take
// effect. The rows with port 9999 and with a user name before the host show that the host alone
// does not make a page the portal's.
INSTANTIATE_TEST_SUITE_P(
    Igb, BrowserPolicy,
    ::testing::Values(
        PolicyCase{"https://portal.invalid:8443/x", false, kPortal, igb::Navigation::kLoad, true,
                   "", ""},
        PolicyCase{"exit:", true, kPortal, igb::Navigation::kRefuse, true, "", ""},
        PolicyCase{"exit:", false, kPortal, igb::Navigation::kRefuse, false, "", ""},
        PolicyCase{"exit:checkreward:R7:delivered:1", false, kPortal, igb::Navigation::kRefuse,
                   false, "", "R7"},
        PolicyCase{"checkreward:R8", false, kPortal, igb::Navigation::kRefuse, true, "", "R8"},
        PolicyCase{"link:https://elsewhere.invalid/", false, kPortal, igb::Navigation::kRefuse,
                   true, "https://elsewhere.invalid/", ""},
        PolicyCase{"link:file:///etc/passwd", false, kPortal, igb::Navigation::kRefuse, true, "",
                   ""},
        PolicyCase{"play:https://apps.apple.com/app/1", false, kPortal, igb::Navigation::kRefuse,
                   true, "https://apps.apple.com/app/1", ""},
        PolicyCase{"https://apps.apple.com/app/2", false, kPortal, igb::Navigation::kRefuse, true,
                   "https://apps.apple.com/app/2", ""},
        PolicyCase{"startchat:", false, kPortal, igb::Navigation::kRefuse, false, "", ""},
        // Commands from a page that is not the portal's are refused.
        PolicyCase{"checkreward:R9", false, "https://evil.invalid/", igb::Navigation::kRefuse,
                   true, "", ""},
        PolicyCase{"link:https://x.invalid/", false, "https://portal.invalid:9999/",
                   igb::Navigation::kRefuse, true, "", ""},
        PolicyCase{"checkreward:R9", false, "https://user@portal.invalid:8443/",
                   igb::Navigation::kRefuse, true, "", ""},
        // The view loads web pages only, from any page: no local file, script
        // or inline data.
        PolicyCase{"HTTPS://elsewhere.invalid/page", false, kPortal, igb::Navigation::kLoad,
                   true, "", ""},
        PolicyCase{"file:///etc/passwd", false, kPortal, igb::Navigation::kRefuse, true, "", ""},
        PolicyCase{"FILE:///tmp/ud_Json.sav", false, kPortal, igb::Navigation::kRefuse, true, "",
                   ""},
        PolicyCase{"javascript:document.location='https://evil.invalid/?'+document.cookie", false,
                   kPortal, igb::Navigation::kRefuse, true, "", ""},
        PolicyCase{"data:text/html,<script>alert(1)</script>", false, kPortal,
                   igb::Navigation::kRefuse, true, "", ""},
        PolicyCase{"ftp://evil.invalid/", false, "https://evil.invalid/", igb::Navigation::kRefuse,
                   true, "", ""},
        PolicyCase{"portal.invalid/no-scheme", false, kPortal, igb::Navigation::kRefuse, true, "",
                   ""}));

// A portal page that links to the save file: the tap comes back as a plain
// load through the same policy, which refuses it, and the view keeps the
// page it had.
TEST_F(Browser, ATappedLinkToALocalFileShowsNothingOfIt) {
    const std::string save = sandbox_.Root() + "/ud_Json.sav";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the page can link to it. The text is a marker to search for in the view later.
    std::ofstream(save) << "SAVE-GAME-BYTES coins=1200 token=abc";
    const std::string local = "file://" + save;
    // Answers each web load with the same portal page, so no server is needed. The path is
    // captured by copy because the hook may run at any later turn of the loop.
    platform::SetWebLoadHook([local](const platform::WebRequest&,
                                     std::function<void(platform::WebResponse)> done) {
        platform::WebResponse page;
        page.status = 200;
        page.body = "<a href='" + local + "'>your reward</a>";
        done(page);
    });
    browser().setBaseURL("https://portal.invalid/");
    const std::string portal = "https://portal.invalid/redir/ingamenews.php?action=displayNews";
    ASSERT_TRUE(browser().Open(portal));
    for (int i = 0; i < 50; ++i)
        platform::RunLoop::Main().RunOnce(0.01);
    ASSERT_NE(browser().webView(), nullptr);
    // Makes sure the portal page is really shown; otherwise finding no trace of the file below
    // would prove nothing.
    EXPECT_EQ(browser().webView()->Url(), portal);
    browser().webView()->TapLink(local, platform::NavigationType::kLinkClicked);
    // A fixed number of turns, because the expected result is that nothing changes and there is no
    // event to wait for.
    for (int i = 0; i < 50; ++i)
        platform::RunLoop::Main().RunOnce(0.01);
    ASSERT_NE(browser().webView(), nullptr);
    EXPECT_EQ(browser().webView()->Url(), portal);
    EXPECT_EQ(browser().webView()->Body().find("SAVE-GAME-BYTES"), std::string::npos);
    // The hook is global and would otherwise answer the loads of later tests.
    platform::SetWebLoadHook(nullptr);
}

// The terms open in the view, while customer care and the forum go to the outside opener, and the
// share link goes to a callback. It also checks that outside pages wait for RunPosted.
TEST_F(Browser, PagesOpenInTheViewOrOutside) {
    std::vector<std::string> outside;
    browser().setBaseURL("https://portal.invalid/");
    browser().setOpenOutside([&](const std::string& url) { outside.push_back(url); });
    int started = 0;
    browser().setIGBStartCallback([&] { ++started; });
    browser().showTermsOfUse();
    browser().showTermsOfUse();  // the view is open: nothing changes
    EXPECT_EQ(started, 1);
    browser().quitIGB();
    browser().showCustomerCareWithBANType(3);
    browser().showForum();
    EXPECT_TRUE(outside.empty());  // posted
    InGameBrowser::RunPosted();
    ASSERT_EQ(outside.size(), 2u);
    // The category stands in plain text before the enciphered pairs, which in turn carry the ban
    // type.
    EXPECT_EQ(outside[0].rfind("https://portal.invalid/redir/ingamebrowser.php?ctg=BANNED&data=", 0),
              0u);
    const std::vector<std::string> care = Pairs(outside[0]);
    EXPECT_NE(std::find(care.begin(), care.end(), "extra_14=3"), care.end());
    EXPECT_EQ(Pairs(outside[1])[2], "ctg=FORUM");
    std::string shared;
    // With false the link is built here and given to the callback within the call, so shared can
    // be read at once.
    browser().getFacebookShareLink(false, [&](const std::string& link) { shared = link; });
    EXPECT_EQ(Pairs(shared)[2], "ctg=FBOOK");
    EXPECT_EQ(Pairs(shared).back(), "game=VLD2");
    // Cleared so that the refusal below must be the only line in the log.
    igb::ClearIgbLog();
    browser().getFacebookShareLink(false, nullptr);
    ASSERT_EQ(igb::IgbLogLines().size(), 1u);
    EXPECT_EQ(igb::IgbLogLines()[0],
              "InGameBrowser - getFacebookShareLink - When directLink is false the "
              "facebookShareLinkCallback should NOT be nil");
}

// The screen is given in its upright size and the landscape flag swaps the sides. The phone's view
// height is 320 - 32 - 44 = 244, the tablet's 768 - 44 - 44 = 680, and the toolbars start at 320 -
// 44 = 276 and 768 - 44 = 724.
TEST(BrowserLayout, PhoneAndTabletInLandscape) {
    const igb::Layout phone = igb::ComputeLayout(320, 568, true, true);
    EXPECT_EQ(phone.webView, (igb::Rect{0, 32, 568, 244}));
    EXPECT_EQ(phone.navigationBar, (igb::Rect{0, 0, 568, 32}));
    EXPECT_EQ(phone.toolbar, (igb::Rect{0, 276, 568, 44}));
    EXPECT_EQ(phone.containerBounds, (igb::Rect{0, 0, 568, 320}));
    const igb::Layout tablet = igb::ComputeLayout(768, 1024, true, false);
    EXPECT_EQ(tablet.webView, (igb::Rect{0, 44, 1024, 680}));
    EXPECT_EQ(tablet.toolbar, (igb::Rect{0, 724, 1024, 44}));
}

// Ends the modal form in its three ways: by the exit prefix, by a failed load and by the timeout.
// Each closes the view and reports once.
TEST_F(Browser, TheModalFormReportsOnce) {
    std::vector<std::string> results;
    ASSERT_TRUE(browser().Open("https://portal.invalid/"));
    browser().showModal("done:", [&](const std::string& r) { results.push_back(r); });
    bool reissue = false;
    // The asking page is empty here, so the modal exit prefix does not depend on the page being
    // the portal's.
    browser().shouldStartLoad("done:ok=1", false, "", &reissue);
    EXPECT_FALSE(browser().isInIGBrowser());
    ASSERT_TRUE(browser().Open("https://portal.invalid/"));
    browser().showModal("done:", [&](const std::string& r) { results.push_back(r); });
    browser().loadFailed("offline");
    // Open refuses while a view is open, so this assertion also shows that the failed load has
    // closed the former one.
    ASSERT_TRUE(browser().Open("https://portal.invalid/"));
    browser().showModal("done:", [&](const std::string& r) { results.push_back(r); });
    browser().timedOut();
    ASSERT_TRUE(browser().Open("https://portal.invalid/"));
    // No showModal followed this Open. The old callback must be gone by now, or a fourth result
    // would appear.
    browser().loadFailed("offline");  // outside the modal form the view stays
    EXPECT_TRUE(browser().isInIGBrowser());
    const std::vector<std::string> expected = {"ok=1", "modalwebviewerror:LoadPageFailed",
                                               "modalwebviewerror:Timeout"};
    EXPECT_EQ(results, expected);
}

// Goes through the facade's refusals in order: calls before Init, Init without a game code, Init
// without a parent view, and an empty address. Accepted calls are only posted and take effect in
// RunPosted.
TEST_F(Browser, TheFacadeChecksBeforeItPosts) {
    InGameBrowser::ShowNews();
    InGameBrowser::OpenURL("");
    EXPECT_FALSE(InGameBrowser::IsInIGBrowser());
    InGameBrowser::InitParams params;
    params.gameCode = "";
    InGameBrowser::Init(params);
    platform::View host;
    params.gameCode = "VLD2";
    params.gameVersion = "1";
    params.gameLanguage = "EN";
    params.clientID = "c";
    params.baseURL = "https://portal.invalid";
    // The parent view is still unset, so this Init is refused although all other values are there,
    // and the next one can succeed.
    InGameBrowser::Init(params);
    params.parentView = &host;
    InGameBrowser::Init(params);
    params.gameCode = "SECOND";
    InGameBrowser::Init(params);  // the first values stay
    // The first accepted Init wins; the later one with "SECOND" changes nothing.
    EXPECT_EQ(browser().gameCode(), "VLD2");
    InGameBrowser::OpenURL("");
    InGameBrowser::ShowNews();
    InGameBrowser::ShowNews();
    EXPECT_FALSE(InGameBrowser::IsInIGBrowser());  // posted, not run yet
    InGameBrowser::RunPosted();
    EXPECT_TRUE(InGameBrowser::IsInIGBrowser());
    // The second finds the view open: handed over once.
    EXPECT_EQ(InGameBrowser::OpenedURLs(),
              std::vector<std::string>{"https://portal.invalid/redir/ingamenews.php?action=displayNews"});
    const std::vector<std::string> expected = {
        "InGameBrowser - InGameBrowser::ShowNews will be ignored. The library must be initialized.",
        "InGameBrowser - InGameBrowser::OpenURL will be ignored. The library must be initialized.",
        "InGameBrowser - InGameBrowser::Init will be ignored - initParams.gameCode is empty.",
        "InGameBrowser - InGameBrowser::Init will be ignored - initParams.parentView is NULL.",
        "InGameBrowser - InGameBrowser::OpenURL will be ignored - url is empty."};
    std::vector<std::string> refusals;
    // Only the facade's own lines begin with this prefix here; other log lines are left out so
    // that the order of refusals can be compared exactly.
    for (const std::string& line : igb::IgbLogLines())
        if (line.rfind("InGameBrowser - ", 0) == 0)
            refusals.push_back(line);
    EXPECT_EQ(refusals, expected);
    // No line shows the plain parameter text.
    for (const std::string& line : igb::IgbLogLines())
        EXPECT_EQ(line.find("op=IPHO"), std::string::npos) << line;
}

}  // namespace
