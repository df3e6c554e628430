// The Sina Weibo network against a fake Weibo API on 127.0.0.1 over real
// HTTPS (the project's CA): the log-in through the client's callback URL
// kept in the keychain and restored (an expired one deleted), friends and
// user records from the API's answers, a post, the API's error objects and
// wrong answers, and the backend's parameter and log-in rules.
#include "KQSocialLib/SinaWeiboSNSWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "KQSocialLib/ClientSNSInterface.h"
#include "facade_turns.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "fake_https.h"
#include "platform/keychain.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "temp_sandbox.h"

using namespace sociallib;

namespace {

// Each test gets a fresh fake HTTPS server, no kept log-in and a new facade; it then queues
// requests, turns the facade until the head request ends, and checks the result it carries and
// what the server recorded. LogIn plays the Weibo client's part: it picks up the authorize request
// and answers it through handleOpenURL with the same state value. Settings, the backend registry,
// the facade and the keychain outlive a test, so SetUp and TearDown have to clear what an earlier
// one left there.
class SinaWeibo : public ::testing::Test {
protected:
    // The server must run before anything names its address, since BaseUrl() goes into the
    // settings. A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        caFile_ = sandbox_.Root() + "/weibo_ca.pem";
        ASSERT_TRUE(server_.WriteCaFile(caFile_));
        platform::SetSetting("http.caFile", caFile_);
        // The base URL is set with its closing slash; the redirect URI checked later, BaseUrl() +
        // "/oauth2/default.html", has just one slash at that place.
        platform::SetSetting("weibo.apiBaseUrl", server_.BaseUrl() + "/");
        platform::UserDefaults::Standard().Reload();
        // The keychain outlives a sandbox: no log-in of an earlier test stays.
        platform::KeychainQuery kept;
        kept.service = std::string(kSinaWeiboAuthRecord);
        platform::KeychainDelete(kept);
        // An instance from an earlier test would carry its own configuration and log-in, so it
        // goes before the reader and the backend are set up; the next Facade() call makes a new
        // one.
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader([](const char*, std::string& text) {
            text = R"({"snsConfig":{"iPhone":{"SinaWeibo":{"appID":"weibo-app","appSecret":"s3"}}}})";
            return true;
        });
        RegisterSinaWeiboBackend();
    }
    void TearDown() override {
        // The facade goes first, while the reader and the backend registration it works with are
        // still in place, and the server stops last.
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader(nullptr);
        UnregisterSNSBackend(CLIENT_SNS_SINA_WEIBO);
        platform::ClearSetting("http.caFile");
        platform::ClearSetting("weibo.apiBaseUrl");
        platform::ClearSetting("weibo.registerFails");
        server_.Stop();
    }
    ClientSNSInterface* Facade() { return ClientSNSInterface::getInstance(); }
    SNSRequestState Finish() { return sociallib::testing::FinishHead(); }
    void Route(const std::string& path, const std::string& body, int status = 200,
               const std::string& method = "GET") {
        fake_services::Route route;
        route.method = method;
        route.path = path;
        route.status = status;
        route.contentType = "application/json";
        route.body = body;
        server_.AddRoute(route);
    }
    // Builds a request around a backend method and turns the facade until it has ended. It goes to
    // appendRequest without validateRequest, so a refusal is seen as the result of a finished
    // request. The queue must be empty before, because Finish looks at the head.
    SNSRequestState Run(int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&),
                        const std::function<void(SNSRequestState&)>& parameters) {
        auto* request = new SNSRequestState(
            CLIENT_SNS_SINA_WEIBO,
            [operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); }, type,
            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        parameters(*request);
        Facade()->appendRequest(request);
        return Finish();
    }
    // INIT, then a log-in answered through the client's callback URL.
    void LogIn() {
        platform::social::WeiboClient::TakeAuthorizeRequest();
        Facade()->initSNS(CLIENT_SNS_SINA_WEIBO, 0, true);
        const SNSRequestState init = Finish();
        ASSERT_EQ(init.m_state, SNS_REQUEST_STATE_DONE) << init.m_resultString;
        Facade()->login(CLIENT_SNS_SINA_WEIBO);
        // The log-in asks the client only during later turns, so the facade and the main loop are
        // driven in turn until it does, for 200 turns at most. The loop also ends at once if
        // authorize_ is already filled, so LogIn works once per test.
        for (int i = 0; i < 200 && !authorize_; ++i) {
            Facade()->update();
            platform::RunLoop::Main().RunOnce(0.002);
            authorize_ = platform::social::WeiboClient::TakeAuthorizeRequest();
        }
        ASSERT_TRUE(authorize_);
        ASSERT_EQ(authorize_->state.size(), 32u);
        // The token is sent as tok%2B1 and must come out as "tok+1"; a bare plus sign in a query
        // can be read as a blank. The state is copied from the authorize request, since a callback
        // without it is refused.
        ASSERT_TRUE(Facade()->handleOpenURL(
            CLIENT_SNS_SINA_WEIBO,
            "weibo-stub://auth?access_token=tok%2B1&uid=1001&expires_in=3600&state=" +
                authorize_->state,
            ""));
        const SNSRequestState login = Finish();
        ASSERT_EQ(login.m_state, SNS_REQUEST_STATE_DONE) << login.m_resultString;
        EXPECT_TRUE(login.m_userInteraction);
    }
    // Makes a writer for requests whose parameters are all integers: the count first, then the
    // values in order, so Ints({FRIEND_ALL, 3, 50}) writes 3 and then the three numbers. The
    // values are held by copy, because the writer runs after Ints has returned.
    static std::function<void(SNSRequestState&)> Ints(std::vector<int32_t> values) {
        return [values](SNSRequestState& r) {
            r.writeParamCount(static_cast<int32_t>(values.size()));
            for (int32_t value : values)
                r.writeIntParam(value);
        };
    }

    std::optional<platform::social::WeiboAuthorizeRequest> authorize_;
    platform::testing::TempSandbox sandbox_{"weibo"};
    fake_services::FakeHttpsServer server_;
    std::string caFile_;
};

TEST_F(SinaWeibo, TheLogInIsKeptRestoredAndAnExpiredOneDeleted) {
    LogIn();
    const auto& authorize = authorize_;
    EXPECT_EQ(authorize->redirectUri, server_.BaseUrl() + "/oauth2/default.html");
    EXPECT_EQ(authorize->userInfo.at("client_id"), "weibo-app");
    EXPECT_EQ(authorize->userInfo.at("SSO_From"), "SendMessageToWeiboVIewController");
    // getAccessToken gives the decoded token of the callback, while getAuthToken gives the
    // configured app secret and nothing from the log-in.
    EXPECT_EQ(Facade()->getBackend(CLIENT_SNS_SINA_WEIBO)->getAccessToken(), "tok+1");
    EXPECT_EQ(Facade()->getBackend(CLIENT_SNS_SINA_WEIBO)->getAuthToken(), "s3");

    // A later start restores the kept log-in without any call.
    ClientSNSInterface::destroyInstance();
    // The facade and its backend are new here, so the logged-in state can come only from the
    // keychain. The server's list has not been cleared since SetUp, so it shows that the first
    // log-in made no call either.
    Facade()->initSNS(CLIENT_SNS_SINA_WEIBO, 0, true);
    EXPECT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_TRUE(Facade()->getBackend(CLIENT_SNS_SINA_WEIBO)->isLoggedIn());
    EXPECT_TRUE(server_.Requests().empty());

    // A kept log-in past its expiry is deleted and the INIT says so.
    platform::KeychainQuery query;
    query.service = std::string(kSinaWeiboAuthRecord);
    query.account = std::string(kSinaWeiboAuthRecord);
    platform::KeychainChanges changes;
    // The record is text, one key, tab and value to a line, with the expiry in Unix seconds; here
    // it lies ten seconds in the past.
    changes.value = "AccessTokenKey\told\nUserIDKey\t1001\nExpirationDateKey\t" +
                    std::to_string(static_cast<int64_t>(std::time(nullptr)) - 10) + "\n";
    // An update needs an existing item, so its success also shows that the log-in above had stored
    // one.
    ASSERT_EQ(platform::KeychainUpdate(query, changes), platform::kKeychainSuccess);
    ClientSNSInterface::destroyInstance();
    Facade()->initSNS(CLIENT_SNS_SINA_WEIBO, 0, true);
    const SNSRequestState expired = Finish();
    EXPECT_EQ(expired.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(expired.m_resultString,
              "Sina Weibo iOS SNS : The accessToken has expired! Please try to login again!");
    platform::KeychainItem item;
    EXPECT_EQ(platform::KeychainCopyMatching(query, item), platform::kKeychainItemNotFound);
    EXPECT_FALSE(Facade()->getBackend(CLIENT_SNS_SINA_WEIBO)->isLoggedIn());

    // A cancelled log-in (no token in the answer).
    Facade()->login(CLIENT_SNS_SINA_WEIBO);
    std::optional<platform::social::WeiboAuthorizeRequest> asked;
    for (int i = 0; i < 200 && !asked; ++i) {
        Facade()->update();
        platform::RunLoop::Main().RunOnce(0.002);
        asked = platform::social::WeiboClient::TakeAuthorizeRequest();
    }
    ASSERT_TRUE(asked);
    ASSERT_NE(asked->state, authorize_->state) << "each log-in has a state value of its own";
    // The state fits, so the callback is accepted, but without an access_token the log-in ends as
    // cancelled and not as a success.
    ASSERT_TRUE(Facade()->handleOpenURL(CLIENT_SNS_SINA_WEIBO,
                                        "weibo-stub://auth?uid=1001&state=" + asked->state, ""));
    const SNSRequestState cancelled = Finish();
    EXPECT_TRUE(cancelled.m_cancelled);
    EXPECT_EQ(cancelled.m_resultString, "Sina Weibo iOS SNS : The user canceled the login request!");
    EXPECT_FALSE(Facade()->handleOpenURL(CLIENT_SNS_SINA_WEIBO, "", ""));
}

// A callback URL can be opened by anyone (another application, a page):
// it is taken only while a log-in runs, and only with that log-in's state.
TEST_F(SinaWeibo, ACallbackNoLogInAskedForIsRefused) {
    // A complete answer but for the state: were that not checked, it would log in user 6666 and
    // keep the token.
    const std::string forged =
        "weibo-stub://auth?access_token=FORGED&uid=6666&expires_in=31536000";
    platform::KeychainQuery query;
    query.service = std::string(kSinaWeiboAuthRecord);
    query.account = std::string(kSinaWeiboAuthRecord);
    platform::KeychainItem item;
    // A callback taken by mistake might act only in later turns, so five turns are run before
    // looking. Both the backend's log-in and the keychain record are checked, since a record
    // stored by a forged answer would be restored at the next start.
    auto untouched = [&](const char* when) {
        for (int i = 0; i < 5; ++i) {
            Facade()->update();
            platform::RunLoop::Main().RunOnce(0.002);
        }
        EXPECT_FALSE(Facade()->getBackend(CLIENT_SNS_SINA_WEIBO)->isLoggedIn()) << when;
        EXPECT_EQ(platform::KeychainCopyMatching(query, item), platform::kKeychainItemNotFound)
            << when;
    };
    platform::social::WeiboClient::TakeAuthorizeRequest();
    Facade()->initSNS(CLIENT_SNS_SINA_WEIBO, 0, true);
    ASSERT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    // A full URL without a state, then with an empty one: an empty state must not pass as equal to
    // that of a log-in not yet started.
    EXPECT_FALSE(Facade()->handleOpenURL(CLIENT_SNS_SINA_WEIBO, forged, "com.other.app"));
    EXPECT_FALSE(Facade()->handleOpenURL(CLIENT_SNS_SINA_WEIBO, forged + "&state=", ""));
    untouched("with no log-in asked for");

    // While a log-in runs: no state, another state, then the right one.
    Facade()->login(CLIENT_SNS_SINA_WEIBO);
    std::optional<platform::social::WeiboAuthorizeRequest> asked;
    for (int i = 0; i < 200 && !asked; ++i) {
        Facade()->update();
        platform::RunLoop::Main().RunOnce(0.002);
        asked = platform::social::WeiboClient::TakeAuthorizeRequest();
    }
    ASSERT_TRUE(asked);
    Facade()->handleOpenURL(CLIENT_SNS_SINA_WEIBO, forged, "");
    // Another state: the log-in's own with its first digit changed (a
    // fixed digit would be the right state one log-in in sixteen).
    std::string wrong = asked->state;
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    Facade()->handleOpenURL(CLIENT_SNS_SINA_WEIBO, forged + "&state=" + wrong, "");
    untouched("with a wrong state");
    // A refused callback must not end the log-in either, or a foreign URL could cancel it; the
    // request still runs and can take the right answer below.
    EXPECT_EQ(Facade()->getCurrentRequestState()->m_state, SNS_REQUEST_STATE_RUNNING);
    ASSERT_TRUE(Facade()->handleOpenURL(
        CLIENT_SNS_SINA_WEIBO,
        "weibo-stub://auth?access_token=mine&uid=1001&expires_in=60&state=" + asked->state, ""));
    EXPECT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(Facade()->getBackend(CLIENT_SNS_SINA_WEIBO)->getAccessToken(), "mine");

    // The same answer again, once the log-in is over, changes nothing.
    EXPECT_FALSE(Facade()->handleOpenURL(
        CLIENT_SNS_SINA_WEIBO,
        "weibo-stub://auth?access_token=FORGED&uid=6666&expires_in=60&state=" + asked->state, ""));
    for (int i = 0; i < 5; ++i)
        Facade()->update();
    EXPECT_EQ(Facade()->getBackend(CLIENT_SNS_SINA_WEIBO)->getAccessToken(), "mine");
}

// A picture server that takes its time holds up the request, never the
// thread that updates the facade.
TEST_F(SinaWeibo, PicturesAreFetchedOffTheUpdatingThread) {
    LogIn();
    const std::string slow = server_.BaseUrl() + "/slow/";
    Route("/2/friendships/friends.json",
          R"({"users":[{"idstr":"11","name":"Lin","profile_image_url":")" + slow + R"(11.png"}]})");
    Route("/2/users/show.json", R"({"name":"Me","profile_image_url":")" + slow + R"(me.png"})");
    fake_services::Route png;
    // One route with a wildcard serves both 11.png and me.png, and each answer is held back for
    // 1200 ms.
    png.path = "/slow/*";
    png.contentType = "image/png";
    // Eight signature bytes and four letters, which is where the length of 12 checked below comes
    // from. It is no complete image, but only the length is compared.
    png.body = std::string("\x89PNG\r\n\x1a\n", 8) + "late";
    png.stallMs = 1200;
    server_.AddRoute(png);
    struct Case {
        const char* name;
        int32_t type;
        void (SNSWrapperBase::*operation)(SNSRequestState&);
        std::vector<int32_t> parameters;
    } cases[] = {
        {"friends", SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData,
         {FRIEND_ALL, 0, 10}},
        {"the own avatar", SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar, {0}},
    };
    for (const Case& c : cases) {
        auto* request = new SNSRequestState(
            CLIENT_SNS_SINA_WEIBO,
            [operation = c.operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); },
            c.type, SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        Ints(c.parameters)(*request);
        // This is a field of the request and not one of its written parameters, so the writer from
        // Ints cannot set it.
        request->m_boolValue = true;
        Facade()->appendRequest(request);
        // Receives the length of the longest turn. A fetch on this thread would make one turn last
        // at least 1200 ms, so the limit of 600 tells the two apart and leaves room for a slow
        // machine.
        std::chrono::steady_clock::duration longest{};
        const SNSRequestState done = sociallib::testing::FinishHead(15, &longest);
        ASSERT_EQ(done.m_state, SNS_REQUEST_STATE_DONE) << c.name << ": " << done.m_resultString;
        EXPECT_LT(longest, std::chrono::milliseconds(600)) << c.name;
        // The avatar arrives in the result stream, a friend's picture in the record under its id,
        // where at() throws if the record is missing. The reference stays good because done lives
        // to the end of the pass.
        const CDynamicMemoryStream& picture = c.type == SNS_REQUEST_TYPE_AVATAR
                                                  ? done.m_resultStream
                                                  : done.m_userData.at("11").m_picture;
        EXPECT_EQ(picture.getLength(), 12u) << c.name;
    }
}

TEST_F(SinaWeibo, FriendsUsersAndAPostFromTheApi) {
    LogIn();
    Route("/2/friendships/friends/ids.json", R"({"ids":[5,7],"next_cursor":0})");
    // Bo has no gender on purpose: the field must still be there, as an empty text.
    Route("/2/friendships/friends.json",
          R"({"users":[{"idstr":"11","name":"Lin","profile_image_url":"https://p/11.png","gender":"f"},)"
          R"({"idstr":"22","name":"Bo","profile_image_url":"https://p/22.png"},)"
          R"({"idstr":"44","name":"Wu","profile_image_url":"https://p/44.png","gender":"m"}]})");
    Route("/2/friendships/friends/bilateral/ids.json", R"({"ids":[9]})");
    Route("/2/users/show.json", R"({"name":"Me Myself","profile_image_url":"https://p/me.png"})");
    Route("/2/statuses/upload_url_text.json", R"({"id":1})", 200, "POST");

    const SNSRequestState friends =
        Run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, Ints({FRIEND_ALL}));
    EXPECT_EQ(friends.m_stringList, (std::vector<std::string>{"5", "7"}));
    EXPECT_NE(Run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, Ints({FRIEND_PLAYING}))
                  .m_resultString.find("does not support request"),
              std::string::npos);
    const SNSRequestState page = Run(SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData,
                                     Ints({FRIEND_ALL, 3, 50}));
    ASSERT_EQ(page.m_userData.size(), 3u);
    EXPECT_EQ(page.m_userData.at("22").m_fields.at("gender"), "");
    EXPECT_EQ(page.m_userData.at("11").m_fields.at("picture"), "https://p/11.png");
    // Of the two ids asked for, only 11 is among the friends served above. 33 leaves no record at
    // all rather than an empty one, and the friends 22 and 44, who were not asked for, stay out.
    const SNSRequestState users =
        Run(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, [](SNSRequestState& r) {
            r.writeParamCount(1);
            r.writeStringListParam({"11", "33"});
        });
    ASSERT_EQ(users.m_userData.size(), 1u);
    EXPECT_EQ(users.m_userData.at("11").m_fields.at("id"), "11");
    // The first number is the page, 0 here, while the API counts from 1; the check on the sent
    // requests below expects page=1.
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_BILATERAL_FRIENDS, &SNSWrapperBase::getBilateralFriends,
                  Ints({0, 20, 1}))
                  .m_stringList,
              std::vector<std::string>{"9"});
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName, Ints({})).m_resultString,
              "Me Myself");
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_UID, &SNSWrapperBase::getUid, Ints({})).m_resultString, "1001");
    const SNSRequestState post = Run(SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG,
                                     &SNSWrapperBase::postMessageToWallWithoutDialog,
                                     [](SNSRequestState& r) {
                                         // The count must match the five texts, which have a fixed
                                         // order: message, link, title, picture address and
                                         // description.
                                         r.writeParamCount(5);
                                         r.writeStringParam("msg");
                                         r.writeStringParam("https://veld2.invalid/city");
                                         r.writeStringParam("title");
                                         r.writeStringParam("https://p/shot.png");
                                         r.writeStringParam("Look at this");
                                     });
    EXPECT_EQ(post.m_state, SNS_REQUEST_STATE_DONE) << post.m_resultString;

    // What the API was asked, as it was sent.
    bool sawBilateralPage = false;
    bool sawPost = false;
    // The status sent is the fifth text of the post, a blank and the link, all percent-encoded:
    // the blank becomes %20, the colon %3A and the slash %2F.
    for (const fake_services::RecordedRequest& sent : server_.Requests()) {
        if (sent.path == "/2/friendships/friends/bilateral/ids.json")
            sawBilateralPage = sent.query.find("page=1") != std::string::npos;
        if (sent.path == "/2/statuses/upload_url_text.json")
            sawPost = sent.body.find("status=Look%20at%20this%20https%3A%2F%2Fveld2.invalid%2Fcity") !=
                      std::string::npos;
        // A raw plus sign in the query could be read as a blank, giving a token that is not the
        // user's.
        EXPECT_EQ(sent.query.find("tok+1"), std::string::npos) << "the token is encoded";
    }
    EXPECT_TRUE(sawBilateralPage) << "page 0 asks the API for page 1";
    EXPECT_TRUE(sawPost);
}

TEST_F(SinaWeibo, WrongAnswersAndRefusals) {
    // Not logged in: every request that needs it is refused before any call.
    Facade()->initSNS(CLIENT_SNS_SINA_WEIBO, 0, true);
    Finish();
    EXPECT_NE(Run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, Ints({FRIEND_ALL}))
                  .m_resultString.find("User is not logged into CLIENT_SNS_SINA_WEIBO SNS"),
              std::string::npos);
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_APP_ID, &SNSWrapperBase::getAppid, Ints({})).m_resultString,
              "weibo-app");
    // There is no log-in to end, so the log-out is an error; at the end of this test the same
    // request succeeds.
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_LOGOUT, &SNSWrapperBase::logout, Ints({})).m_state,
              SNS_REQUEST_STATE_ERROR);
    EXPECT_TRUE(server_.Requests().empty());

    LogIn();
    struct Case {
        std::string answer;
        int status;
        const char* text;
    };
    // Well-formed JSON that is just too long: the text grows from 8 bytes in steps of two until it
    // passes 16,777,216 and is then closed, at 16,777,221 bytes. Only its size can make it fail.
    std::string huge = R"({"ids":[)";
    while (huge.size() <= (16u << 20))
        huge += "5,";
    huge += "5]}";
    // A single wrong element fails the whole list: in [5,"7"] the 5 is not kept either, as the
    // empty m_stringList checked below shows. An error object counts as an error although its HTTP
    // status is 200.
    for (const Case& c : std::vector<Case>{
             {R"({"ids":[5,"7"]})", 200, "Could not return the correct friend id !"},
             // Past 16 MB the transfer stops; nothing of it is parsed.
             {huge, 200, "SinaWeibo Error : Delegate Did fail with error"},
             {R"({"next_cursor":0})", 200, "Could not return the correct friends ids !"},
             {R"({"error_code":21327,"error":"expired_token"})", 200, "expired_token"},
             {R"({"error_code":21327,"error":""})", 200, "error 21327 came without its text"},
             {"<html>gateway</html>", 200, "Invalid value."},
             {"", 502, "HTTP status 502"},
         }) {
        // Takes away the previous case's route, so that one answer exists for the path.
        server_.ClearRoutes();
        Route("/2/friendships/friends/ids.json", c.answer, c.status);
        const SNSRequestState done =
            Run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, Ints({FRIEND_ALL}));
        // The start is enough to tell the cases apart, and the huge answer would otherwise fill
        // the report with 16 MB.
        const std::string shown = c.answer.substr(0, 40);
        EXPECT_EQ(done.m_state, SNS_REQUEST_STATE_ERROR) << shown;
        EXPECT_NE(done.m_resultString.find(c.text), std::string::npos)
            << shown << ": " << done.m_resultString;
        EXPECT_TRUE(done.m_stringList.empty());
    }
    Route("/2/friendships/friends.json", R"({"users":[{"idstr":"1","name":"A","profile_image_url":"u"},{"idstr":"2"}]})");
    const SNSRequestState broken = Run(SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData,
                                       Ints({FRIEND_ALL, 0, 10}));
    EXPECT_EQ(broken.m_resultString,
              "Sina Weibo iOS SNS Error: The NSDictionary object could not be correct created !");
    EXPECT_EQ(broken.m_userData.size(), 1u) << "the records before the bad one stay";
    // User names and game requests are refused on this network. Their parameters are still written
    // in full, so the refusal cannot come from a missing one.
    EXPECT_NE(Run(SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, [](SNSRequestState& r) {
                  r.writeParamCount(1);
                  r.writeStringListParam({"1"});
              }).m_resultString.find("does not support request"),
              std::string::npos);
    EXPECT_NE(Run(SNS_REQUEST_TYPE_GAME_REQUEST, &SNSWrapperBase::sendGameRequestToFriends,
                  [](SNSRequestState& r) {
                      r.writeParamCount(3);
                      r.writeStringListParam({"1"});
                      r.writeStringParam("a");
                      r.writeStringParam("b");
                  })
                  .m_resultString.find("GAME_REQUEST"),
              std::string::npos);
    // A post without a picture fails without a call.
    server_.ClearRequests();
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG,
                  &SNSWrapperBase::postMessageToWallWithoutDialog,
                  [](SNSRequestState& r) {
                      r.writeParamCount(5);
                      for (const char* text : {"m", "l", "t", "", "d"})
                          r.writeStringParam(text);
                  })
                  .m_resultString,
              "Sina Weibo iOS SNS Error: The DialogPictureUrl is null!");
    EXPECT_TRUE(server_.Requests().empty());

    // The log-out forgets the token in memory too.
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_LOGOUT, &SNSWrapperBase::logout, Ints({})).m_state,
              SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(Facade()->getBackend(CLIENT_SNS_SINA_WEIBO)->getAccessToken(), "");
    EXPECT_FALSE(Facade()->getBackend(CLIENT_SNS_SINA_WEIBO)->isLoggedIn());

    // A registration the client library refuses ends the INIT.
    platform::SetSetting("weibo.registerFails", "true");
    ClientSNSInterface::destroyInstance();
    Facade()->initSNS(CLIENT_SNS_SINA_WEIBO, 0, true);
    EXPECT_EQ(Finish().m_resultString,
              "Sina Weibo iOS SNS : The RegisterApp from SinaWeibo SDK failed ! PLease check the "
              "application ID");
}

// The API's error object without its text, or with a text that is one NUL:
// the request still ends with a reason.
TEST(SinaWeiboAnswers, AnErrorWithoutItsTextStillHasAReason) {
    // The number appears in the reason only when error_code is a number: 21327 is named, "x" is
    // left out. The last case needs std::string(1, '\0'), since a plain literal would end at the
    // NUL and expect an empty text.
    const struct {
        const char* answer;
        std::string reason;
    } cases[] = {
        {R"({"error_code":21327,"error":""})",
         "Sina Weibo iOS SNS Error: the server's error 21327 came without its text!"},
        {R"({"error_code":"x","error":""})",
         "Sina Weibo iOS SNS Error: the server's error came without its text!"},
        {R"({"error_code":1,"error":"\u0000"})", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        // No queue runs this request, so it has no operation; it starts as RUNNING because
        // HandleAnswer is the call that ends it.
        SNSRequestState request(CLIENT_SNS_SINA_WEIBO, nullptr, SNS_REQUEST_TYPE_FRIENDS,
                                SNS_RESPONSE_NONE, SNS_REQUEST_STATE_RUNNING);
        SinaWeiboiOSKQSocialLib::HandleAnswer(request, c.answer);
        EXPECT_EQ(request.m_state, SNS_REQUEST_STATE_ERROR) << c.answer;
        EXPECT_EQ(request.m_resultString, c.reason) << c.answer;
    }
}

}  // namespace
