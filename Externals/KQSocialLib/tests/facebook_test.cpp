// The Facebook network against a fake Graph API on 127.0.0.1 over real HTTPS
// (the project's CA): what each request type sends (method, path and
// parameters as the fake recorded them), a permission never asked that
// logs in and runs its request again, declined and missing tokens, the
// Graph's error answers, the kept token at INIT, the dialogs, and the
// photo's multipart body read back by Python's email parser.
#include "KQSocialLib/FacebookSNSWrapper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "facade_turns.h"
#include "fake_graph.h"
#include "fake_https.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "temp_sandbox.h"

using namespace sociallib;
using platform::social::FacebookAccessToken;
using platform::social::FacebookClient;
using platform::social::FacebookDialogOutcome;
using platform::social::FacebookDialogScript;
using platform::social::FacebookLoginOutcome;

namespace {

// The text is compared whole, so a change to the wrapper's wording has to be made here as well,
// together with the length checked in the permission test.
const char* const kDeclined =
    "The user has to be informed about why the game needs this permission and if he accepts a "
    "call must be made to \"void ClientSNSInterface::requestPermissions(ClientSNSEnum "
    "sns,SNS_PERMISSION permission);\"";

// The kind says which one of the three values Queue writes; the other two keep their defaults and
// are ignored.
struct Parameter {
    enum Kind { kInt, kText, kList } kind;
    int32_t number = 0;
    std::string text;
    std::vector<std::string> list;
};
// The three builders keep the tables short: {I(2), L({"x"}), I(30)} is a number, a list and a
// number, written in that order.
Parameter I(int32_t v) {
    return {Parameter::kInt, v, {}, {}};
}
Parameter T(std::string v) {
    return {Parameter::kText, 0, std::move(v), {}};
}
Parameter L(std::vector<std::string> v) {
    return {Parameter::kList, 0, {}, std::move(v)};
}

// The facade, the registered backend, the access token, the scripts and the settings are all
// shared by the whole process. SetUp therefore clears what an earlier test may have left before it
// builds its own, and TearDown undoes each of them.
class FacebookNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        caFile_ = sandbox_.Root() + "/graph_ca.pem";
        ASSERT_TRUE(server_.WriteCaFile(caFile_));
        platform::SetSetting("http.caFile", caFile_);
        // The base URL ends in a slash, and the paths recorded by the fake start with a single
        // one.
        platform::SetSetting("facebook.graphBaseUrl", server_.BaseUrl() + "/");
        FacebookClient::SetCurrentAccessToken(std::nullopt);
        FacebookClient::ClearScripts();
        ClientSNSInterface::destroyInstance();
        // The reader replaces the resource file: whatever name is asked for, it answers with a
        // configuration that lists Facebook for iPhone with no settings. It has to be in place
        // before the first getInstance that follows destroyInstance, as the facade is built anew
        // for each test.
        ClientSNSInterface::setResourceReader([](const char*, std::string& text) {
            text = R"({"snsConfig":{"iPhone":{"Facebook":{}}}})";
            return true;
        });
        RegisterFacebookBackend();
        fake_services::Route all;
        // The path "*" takes whatever no other route answers. No method is set, and the table of
        // sent requests relies on it for GET, POST and DELETE alike. Tests that need a particular
        // answer add a route for its path.
        all.path = "*";
        all.contentType = "application/json";
        // An answer every parser takes: the table below is about what is sent.
        all.body = R"({"id":"1_2","success":true,"data":[],"picture":{"data":{"url":")" +
                   server_.BaseUrl() + R"(/pic.png"}}})";
        server_.AddRoute(all);
    }
    // The facade goes first, while its backend is still registered, and the server goes last.
    // "facebook.nativeShare" is set by one test only, but it is cleared here so that a test that
    // stops at a failed ASSERT cannot pass it on.
    void TearDown() override {
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader(nullptr);
        UnregisterSNSBackend(CLIENT_SNS_FACEBOOK);
        FacebookClient::SetCurrentAccessToken(std::nullopt);
        FacebookClient::ClearScripts();
        platform::ClearSetting("http.caFile");
        platform::ClearSetting("facebook.graphBaseUrl");
        platform::ClearSetting("facebook.nativeShare");
        server_.Stop();
    }
    ClientSNSInterface* Facade() { return ClientSNSInterface::getInstance(); }
    // Ends and pops exactly one request, the head of the queue. A test with two requests waiting
    // has to call it twice, or the next result it reads belongs to the wrong request.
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
    // User 1001 and application 42 reappear in the expected paths, such as /42/scores. The plus
    // sign in the token is there to show the encoding, as it must travel as %2B in a query. A
    // permission put in neither set counts as never asked, which is not the same as declined.
    void Token(std::set<std::string> granted, std::set<std::string> declined = {}) {
        FacebookAccessToken token;
        token.tokenString = "EAAsecret+token";
        token.userId = "1001";
        token.appId = "42";
        token.granted = std::move(granted);
        token.declined = std::move(declined);
        FacebookClient::SetCurrentAccessToken(token);
    }
    // With a token set, INIT leaves a finished log-in behind it in the queue, so most tests call
    // Finish() once more right after this. Without a token nothing follows, and that extra call
    // would wait in vain. A failed ASSERT leaves only this helper, not the test that called it.
    void Init() {
        Facade()->initSNS(CLIENT_SNS_FACEBOOK, 4, true);
        const SNSRequestState init = Finish();
        ASSERT_EQ(init.m_state, SNS_REQUEST_STATE_DONE) << init.m_resultString;
    }
    // Builds a request by hand: the count of parameters first, then each value in the order the
    // operation reads them. The type and the operation are given separately and have to match. The
    // returned pointer is for setting members that are no parameters, such as
    // m_requestedPermission or m_boolValue, before the facade turns. After Finish the request has
    // been popped, so the pointer must not be used again.
    SNSRequestState* Queue(int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&),
                           const std::vector<Parameter>& parameters) {
        auto* request = new SNSRequestState(
            CLIENT_SNS_FACEBOOK,
            [operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); }, type,
            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        request->writeParamCount(static_cast<int32_t>(parameters.size()));
        for (const Parameter& p : parameters) {
            if (p.kind == Parameter::kInt)
                request->writeIntParam(p.number);
            else if (p.kind == Parameter::kText)
                request->writeStringParam(p.text);
            else
                request->writeStringListParam(p.list);
        }
        Facade()->appendRequest(request);
        return request;
    }
    // For requests that need nothing beyond their parameters. When a member has to be set first,
    // use Queue and Finish, since this call has already run the request when it returns.
    SNSRequestState Run(int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&),
                        const std::vector<Parameter>& parameters = {}) {
        Queue(type, operation, parameters);
        return Finish();
    }
    // The recorded requests but the pictures'.
    std::vector<fake_services::RecordedRequest> Graph() {
        std::vector<fake_services::RecordedRequest> graph;
        for (const auto& r : server_.Requests())
            if (r.path.find(".png") == std::string::npos)
                graph.push_back(r);
        return graph;
    }

    platform::testing::TempSandbox sandbox_{"facebook"};
    fake_services::FakeHttpsServer server_;
    std::string caFile_;
};

// The target and body are compared in their encoded form, so the cases check the escaping as well
// as the values. The name becomes the test's suffix and has to be unique.
struct SentCase {
    const char* name;
    int32_t type;
    void (SNSWrapperBase::*operation)(SNSRequestState&);
    std::vector<Parameter> parameters;
    const char* method;
    const char* target;  // path and query as sent, the token's entry left out
    const char* body;
};

// The token can stand first, last or alone, and the three forms are tried in that order. Were the
// bare form first, it would leave a stray "&" behind.
// "/me?access_token=EAAsecret%2Btoken&fields=id" loses the first form and becomes "/me?fields=id";
// "/42?access_token=EAAsecret%2Btoken" loses the last one, and the "?" left at the end goes too.
std::string WithoutToken(std::string text) {
    for (const std::string& entry : {std::string("access_token=EAAsecret%2Btoken&"),
                                     std::string("&access_token=EAAsecret%2Btoken"),
                                     std::string("access_token=EAAsecret%2Btoken")}) {
        const size_t at = text.find(entry);
        if (at != std::string::npos)
            text.erase(at, entry.size());
    }
    if (!text.empty() && text.back() == '?')
        text.pop_back();
    return text;
}

// Values worth tracing: in friends_data the offset is page times size, 3 * 25 = 75. Avatar size 1
// asks for "large" and the unlisted 5 falls back to "normal". In the user lists, 1 gives 200
// pixels and 7 falls to 50. An id like "2&x=y" is escaped while the commas between ids stay, so it
// cannot add a parameter; the slashes in "obj/../me" are escaped likewise and cannot change the
// path. An empty user stands for "me", an empty application for the token's own 42.
const SentCase kSent[] = {
    {"name",
     SNS_REQUEST_TYPE_NAME,
     &SNSWrapperBase::getName,
     {},
     "GET",
     "/me?fields=name%2Cfirst_name%2Clast_name",
     ""},
    {"avatar_large",
     SNS_REQUEST_TYPE_AVATAR,
     &SNSWrapperBase::getAvatar,
     {I(1)},
     "GET",
     "/me?fields=picture.type%28large%29",
     ""},
    {"avatar_other",
     SNS_REQUEST_TYPE_AVATAR,
     &SNSWrapperBase::getAvatar,
     {I(5)},
     "GET",
     "/me?fields=picture.type%28normal%29",
     ""},
    {"friends",
     SNS_REQUEST_TYPE_FRIENDS,
     &SNSWrapperBase::getFriends,
     {I(2), L({"x"}), I(30)},
     "GET",
     "/me/friends?fields=id&limit=30",
     ""},
    {"friends_data",
     SNS_REQUEST_TYPE_FRIENDS_DATA,
     &SNSWrapperBase::getFriendsData,
     {I(2), I(3), I(25), I(1)},
     "GET",
     "/me/friends?fields=id%2Cname%2Cfirst_name%2Clast_name%2Cgender%2Cpicture.type%28square%29."
     "height%28200%29.width%28200%29%2Cupdated_time&limit=25&offset=75",
     ""},
    {"user_data_encoded_ids",
     SNS_REQUEST_TYPE_USER_DATA,
     &SNSWrapperBase::getUserData,
     {L({"1", "2&x=y", "3"}), I(7)},
     "GET",
     "/?ids=1,2%26x%3Dy,3&fields=id%2Cname%2Cfirst_name%2Clast_name%2Cgender%2Cpicture.type%"
     "28square%29.height%2850%29.width%2850%29%2Cupdated_time",
     ""},
    {"user_names",
     SNS_REQUEST_TYPE_USER_NAMES,
     &SNSWrapperBase::getUserNames,
     {L({"5"})},
     "GET",
     "/?ids=5&fields=id%2Cname",
     ""},
    {"user_score_me",
     SNS_REQUEST_TYPE_USER_SCORE,
     &SNSWrapperBase::getUserScore,
     {T("")},
     "GET",
     "/me/scores",
     ""},
    {"user_score_id",
     SNS_REQUEST_TYPE_USER_SCORE,
     &SNSWrapperBase::getUserScore,
     {T("123")},
     "GET",
     "/123/scores",
     ""},
    {"app_scores",
     SNS_REQUEST_TYPE_APP_SCORES,
     &SNSWrapperBase::getAppScores,
     {T("")},
     "GET",
     "/42/scores",
     ""},
    {"update_score",
     SNS_REQUEST_TYPE_UPDATE_USER_SCORE,
     &SNSWrapperBase::updateUserScore,
     {I(900)},
     "POST",
     "/me/scores",
     "score=900"},
    {"delete_score",
     SNS_REQUEST_TYPE_DELETE_USER_SCORE,
     &SNSWrapperBase::deleteUserScore,
     {},
     "DELETE",
     "/me/scores",
     ""},
    {"app", SNS_REQUEST_TYPE_APP, &SNSWrapperBase::getAppDetails, {}, "GET", "/42", ""},
    {"like_object",
     SNS_REQUEST_TYPE_LIKE_OBJECT,
     &SNSWrapperBase::likeObject,
     {T("obj/../me")},
     "POST",
     "/obj%2F..%2Fme/likes",
     ""},
    {"achievements_me",
     SNS_REQUEST_TYPE_GET_USER_ACHIEVEMENTS,
     &SNSWrapperBase::getUserAchievements,
     {T("")},
     "GET",
     "/me/achievements?fields=id%2Cfrom%2Cpublish_time%2Capplication%2Clikes%2Cdata%2Ccomments",
     ""},
    {"got_achievement",
     SNS_REQUEST_TYPE_GOT_ACHIEVEMENT,
     &SNSWrapperBase::gotAchievement,
     {T("https://a/1")},
     "POST",
     "/me/achievements",
     "achievement=https%3A%2F%2Fa%2F1"},
    {"wall_post",
     SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG,
     &SNSWrapperBase::postMessageToWallWithoutDialog,
     {T("hi"), T("https://l"), T("N"), T("https://p"), T("D"), T("Play"), T("")},
     "POST",
     "/me/feed",
     "actions=%7B%22link%22%3A%22https%3A%2F%2Fl%22%2C%22name%22%3A%22Play%22%7D&caption=by%"
     "20Halvorin&description=D&link=https%3A%2F%2Fl&message=hi&name=N&picture=https%3A%2F%2Fp"},
    {"open_graph",
     SNS_REQUEST_TYPE_POST_OPEN_GRAPH_ACTION,
     &SNSWrapperBase::postOpenGraphAction,
     {T("halvorin"), T("beat"), T("https://o"), T("boss")},
     "POST",
     "/me/halvorin:beat",
     "boss=https%3A%2F%2Fo"},
};

// WithParamInterface adds the parameter to the existing fixture, so the table runs with the same
// server, token helper and clean-up as the plain tests.
class FacebookSent : public FacebookNetwork, public ::testing::WithParamInterface<SentCase> {};

TEST_P(FacebookSent, RecordsTheMethodPathAndParametersOfEachRequestType) {
    // All permissions the table needs are granted beforehand. A missing one would send the request
    // through a log-in first, and the case would no longer be about the one request sent.
    Token({"user_friends", "publish_actions", "user_likes"});
    Init();
    Finish();  // the kept log-in behind the INIT
    // Drops whatever INIT and the log-in may have sent, so the count of one below covers the
    // case's own request alone.
    server_.ClearRequests();
    const SNSRequestState done = Run(GetParam().type, GetParam().operation, GetParam().parameters);
    EXPECT_EQ(done.m_state, SNS_REQUEST_STATE_DONE) << done.m_resultString;
    // The avatar cases also fetch the picture named in the catch-all answer. Graph() leaves that
    // out, so one request is the right count for them too.
    const auto graph = Graph();
    ASSERT_EQ(graph.size(), 1u);
    EXPECT_EQ(graph[0].method, GetParam().method);
    EXPECT_EQ(WithoutToken(graph[0].target), GetParam().target);
    EXPECT_EQ(WithoutToken(graph[0].body), GetParam().body);
    // The token travels, but only as the Graph's own parameter.
    EXPECT_NE((graph[0].target + graph[0].body).find("access_token=EAAsecret%2Btoken"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Types, FacebookSent, ::testing::ValuesIn(kSent),
                         [](const auto& info) { return std::string(info.param.name); });

// The operation is called, finds "user_friends" in neither set of the token, asks for it in a
// log-in and is run again once it is granted. The caller sees one request: a single Finish covers
// the log-in and the Graph call, and the friends are in the result.
TEST_F(FacebookNetwork, APermissionNeverAskedLogsInAndRunsTheRequestAgain) {
    Token({"email"});
    Init();
    Finish();
    Route("/me/friends", R"({"data":[{"id":"7"},{"id":"8"}]})");
    // The answer to the log-in has to be scripted before the request runs, since an unscripted one
    // ends as cancelled.
    FacebookClient::ScriptLogIn(FacebookLoginOutcome::kGrant);
    const SNSRequestState done =
        Run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, {I(2), L({}), I(10)});
    EXPECT_EQ(done.m_state, SNS_REQUEST_STATE_DONE) << done.m_resultString;
    EXPECT_EQ(done.m_stringList, (std::vector<std::string>{"7", "8"}));
    const auto asked = FacebookClient::TakeLogInAsked();
    ASSERT_TRUE(asked);
    // Only the missing permission is asked for, not the whole default list. The second member of
    // the pair is true for a publish log-in and false for a read one.
    EXPECT_EQ(asked->first, std::vector<std::string>{"user_friends"});
    EXPECT_FALSE(asked->second);
    // Status 1 means that the token now holds the permission, so the next request of this kind
    // needs no log-in.
    EXPECT_EQ(FacebookiOS::getPermissionStatus("user_friends"), 1);

    // A publish permission is asked through a publish log-in; declined, the
    // request ends with the explanation and nothing is posted.
    server_.ClearRequests();
    FacebookClient::ScriptLogIn(FacebookLoginOutcome::kDecline);
    const SNSRequestState score =
        Run(SNS_REQUEST_TYPE_UPDATE_USER_SCORE, &SNSWrapperBase::updateUserScore, {I(5)});
    EXPECT_TRUE(FacebookClient::TakeLogInAsked()->second);
    EXPECT_EQ(score.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(score.m_resultString, kDeclined);
    // Pins the length apart from the text, so that an edit to the constant at the top cannot slip
    // through by changing both sides of the comparison above.
    EXPECT_EQ(std::string(kDeclined).size(), 201u);
    EXPECT_EQ(score.m_responseKind, SNS_RESPONSE_MISSING_PERMISSION);
    // Status 0 is "declined". Together with the response kind it lets the game tell this end from
    // other errors and explain why it needs the permission.
    EXPECT_EQ(score.m_permissionStatus, 0);
    EXPECT_TRUE(Graph().empty());

    // The scores of the application go on although "user_friends" was
    // declined; a cancelled permission log-in ends the request as cancelled.
    Token({"email"}, {"user_friends"});
    Route("/42/scores", R"({"data":[{"score":12.7,"user":{"id":"1","name":"Ann"}}]})");
    const SNSRequestState app =
        Run(SNS_REQUEST_TYPE_APP_SCORES, &SNSWrapperBase::getAppScores, {T("")});
    EXPECT_EQ(app.m_state, SNS_REQUEST_STATE_DONE) << app.m_resultString;
    ASSERT_EQ(app.m_leaderboardRows.size(), 1u);
    EXPECT_EQ(app.m_leaderboardRows[0].m_score, 12);
    // Posting an achievement needs a publish permission that this token neither holds nor has
    // declined, so a log-in is tried. Both scripts have been used by now, and without one it is
    // cancelled. A cancelled end has m_cancelled set and an empty text, where a declined one has
    // the explanation.
    const SNSRequestState cancelled =
        Run(SNS_REQUEST_TYPE_GOT_ACHIEVEMENT, &SNSWrapperBase::gotAchievement, {T("https://a")});
    EXPECT_EQ(cancelled.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_TRUE(cancelled.m_cancelled);
    EXPECT_EQ(cancelled.m_resultString, "");
}

// The answer is read from the token's two sets: 1 for granted, 0 for declined, 2 for a permission
// in neither. "No permission" is no valid question and ends in ERROR with -1. In every case
// m_boolValue is true only for status 1.
TEST_F(FacebookNetwork, PermissionQuestionsAnswerFromTheToken) {
    Token({"user_friends"}, {"user_likes"});
    Init();
    Finish();
    const struct {
        int32_t permission;
        int32_t state;
        int32_t status;
        bool granted;
        const char* text;
    } cases[] = {
        {SNS_PERMISSION_USER_FRIENDS, SNS_REQUEST_STATE_DONE, 1, true, ""},
        {SNS_PERMISSION_USER_LIKES, SNS_REQUEST_STATE_DONE, 0, false, ""},
        {SNS_PERMISSION_PUBLISH_ACTIONS, SNS_REQUEST_STATE_DONE, 2, false, ""},
        {SNS_PERMISSION_NONE, SNS_REQUEST_STATE_ERROR, -1, false,
         "No Permission Required for Request"},
    };
    for (const auto& c : cases) {
        // The same parameter I(0) is queued for every case, so the differing answers come from
        // m_requestedPermission. It has to be set between Queue and Finish, before the facade runs
        // the operation.
        SNSRequestState* request =
            Queue(SNS_REQUEST_TYPE_HAS_PERMISSION, &SNSWrapperBase::hasPermission, {I(0)});
        request->m_requestedPermission = c.permission;
        const SNSRequestState done = Finish();
        EXPECT_EQ(done.m_state, c.state) << c.permission;
        EXPECT_EQ(done.m_permissionStatus, c.status) << c.permission;
        EXPECT_EQ(done.m_boolValue, c.granted) << c.permission;
        EXPECT_EQ(done.m_resultString, c.text) << c.permission;
        EXPECT_EQ(done.m_responseKind, SNS_RESPONSE_NONE) << c.permission;
    }
    // The cast holds because SetUp registered the Facebook backend for this network; the null
    // check comes before the first use.
    auto* wrapper = static_cast<FacebookSNSWrapper*>(Facade()->getBackend(CLIENT_SNS_FACEBOOK));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->permissionNames().size(), 6u);
    // Numbers without a name give a fixed text instead of failing, so the result has to be
    // compared with "unknown_error" before it is used as a permission.
    for (int32_t unknown : {3, 4, 6, 8})
        EXPECT_EQ(wrapper->getPermissionName(unknown), "unknown_error");
    // 8 has no name, as the loop above shows, and still counts as a read permission. The function
    // therefore does not tell whether a permission is known, only which kind of log-in it would go
    // to.
    EXPECT_TRUE(FacebookSNSWrapper::isReadPermission(8));
    EXPECT_FALSE(FacebookSNSWrapper::isReadPermission(2));

    // REQUEST_PERMISSIONS finishes with its log-in and never runs again.
    FacebookClient::ScriptLogIn(FacebookLoginOutcome::kGrant);
    SNSRequestState* ask = Queue(SNS_REQUEST_TYPE_REQUEST_PERMISSIONS,
                                 &SNSWrapperBase::requestPermissions, {I(0), I(0)});
    // Set after queueing, as in the cases above. The permission is a publish one, so the log-in
    // asked for is a publish log-in and the pair's second member is true.
    ask->m_requestedPermission = SNS_PERMISSION_PUBLISH_ACTIONS;
    EXPECT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    const auto asked = FacebookClient::TakeLogInAsked();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->first, std::vector<std::string>{"publish_actions"});
    EXPECT_TRUE(asked->second);
    EXPECT_EQ(FacebookiOS::getPermissionStatus("publish_actions"), 1);
}

// INIT runs without a token here, and the second Finish of the other tests is left out on purpose:
// the queue is already empty, as the check of queuedRequestCount shows.
TEST_F(FacebookNetwork, RefusalsWithoutALogInOrAToken) {
    Init();
    EXPECT_FALSE(FacebookClient::TakeLogInAsked());
    EXPECT_EQ(Facade()->queuedRequestCount(), 0u);
    // Each text is matched to the letter, closing line break included. There are three kinds of
    // refusal: requests that need the token's data say that it is invalid, NAME says that the user
    // is not logged in, and LIKE says that the network does not support it, whether anyone is
    // logged in or not.
    const struct {
        int32_t type;
        void (SNSWrapperBase::*operation)(SNSRequestState&);
        std::vector<Parameter> parameters;
        std::string text;
    } cases[] = {
        {SNS_REQUEST_TYPE_FRIEND_LIKES,
         &SNSWrapperBase::getFriendLikes,
         {T("1")},
         "This is a developer error. THis case should not be accesed in any case"},
        {SNS_REQUEST_TYPE_APP_ID, &SNSWrapperBase::getAppid, {}, "Access token invalid!\n"},
        {SNS_REQUEST_TYPE_APP, &SNSWrapperBase::getAppDetails, {}, "Access token invalid!\n"},
        {SNS_REQUEST_TYPE_LOGOUT, &SNSWrapperBase::logout, {}, "Access token invalid!\n"},
        {SNS_REQUEST_TYPE_NAME,
         &SNSWrapperBase::getName,
         {},
         "ERROR: User is not logged into CLIENT_SNS_FACEBOOK SNS so they can't make request : "
         "NAME!\n"},
        {SNS_REQUEST_TYPE_LIKE,
         &SNSWrapperBase::likeApplication,
         {},
         "ERROR: CLIENT_SNS_FACEBOOK does not support request or it hasn't been implemented yet: "
         "LIKE!\n"},
    };
    for (const auto& c : cases) {
        const SNSRequestState done = Run(c.type, c.operation, c.parameters);
        EXPECT_EQ(done.m_state, SNS_REQUEST_STATE_ERROR) << c.type;
        EXPECT_EQ(done.m_resultString, c.text) << c.type;
    }
    // Logged in, only the filter FRIEND_ALL is served, and a page past 32
    // bits is refused rather than wrapped.
    Token({"user_friends"});
    // Filters 0 and 1 are refused by the two friend requests, each with its own text; 2 is the one
    // that passes. The token set just above is enough for this, no new INIT is needed.
    const SNSRequestState playing =
        Run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, {I(0), L({}), I(5)});
    EXPECT_EQ(playing.m_resultString,
              "This functionality has been deprecated by Facebook - use implicit FRIEND_ALL");
    const SNSRequestState data = Run(SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData,
                                     {I(1), I(0), I(5), I(0)});
    EXPECT_EQ(data.m_resultString,
              "This functionality has been deprecated by Facebook - use FRIEND_ALL (default) ");
    // Page times size is 100000 * 100000 = 10,000,000,000. Kept to 32 bits that would be
    // 1,410,065,408, an offset that looks valid and would fetch the wrong page, so the product has
    // to be checked in a wider type.
    const SNSRequestState wide = Run(SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData,
                                     {I(2), I(100000), I(100000), I(0)});
    EXPECT_EQ(wide.m_state, SNS_REQUEST_STATE_ERROR);
    // None of the refusals above, logged in or not, got as far as the server.
    EXPECT_TRUE(Graph().empty());
}

// The fake's message quotes the access token, as an error answer may. The text handed to the game
// keeps the Graph's code and type but has to lose the token, because such texts end up on screens
// and in logs.
TEST_F(FacebookNetwork, GraphErrorsCarryTheirUserInfoButNeverTheToken) {
    Token({"user_friends"});
    Init();
    Finish();
    Route("/me", R"({"error":{"message":"Invalid OAuth access token EAAsecret+token","code":190,
                    "type":"OAuthException"}})",
          400);
    SNSRequestState* request = Queue(SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName, {});
    // An odd number to start from: the 5 found afterwards must have been written by the error. The
    // Graph's own code, 190, is found in the text and not in m_errorCode.
    request->m_errorCode = 77;
    const SNSRequestState done = Finish();
    EXPECT_EQ(done.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(done.m_errorCode, 5);
    EXPECT_NE(done.m_resultString.find("com.facebook.sdk error 5"), std::string::npos);
    EXPECT_NE(done.m_resultString.find("error.code=190"), std::string::npos);
    EXPECT_NE(done.m_resultString.find("OAuthException"), std::string::npos);
    EXPECT_EQ(done.m_resultString.find("EAAsecret"), std::string::npos) << done.m_resultString;

    // A body cut short, an answer that is no JSON and a wrong shape all
    // fail the request.
    fake_services::Route cut;
    cut.method = "GET";
    cut.path = "/me";
    cut.contentType = "application/json";
    cut.body = R"({"name":"Veld Runner","first_name":"Veld"})";
    cut.cutAfter = 8;
    server_.AddRoute(cut);
    const SNSRequestState partial = Run(SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName);
    EXPECT_EQ(partial.m_state, SNS_REQUEST_STATE_ERROR);
    // The cut body began with a name, yet nothing of it is stored: the answer has to be complete
    // before it is parsed.
    EXPECT_TRUE(partial.m_stringMap.empty());
    // Status 200 alone does not make an answer good; the body has to be JSON too.
    Route("/me", "<html>", 200);
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName).m_state,
              SNS_REQUEST_STATE_ERROR);
    Route("/me/friends", R"({"data":{"id":"1"}})");
    const SNSRequestState shape =
        Run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, {I(2), L({}), I(5)});
    EXPECT_EQ(shape.m_resultString, "Error while parsing");
    // A type the bridge has no parser for.
    SNSRequestState odd(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_GET_COUNTRY,
                        SNS_RESPONSE_NONE, SNS_REQUEST_STATE_RUNNING);
    // Called directly, with an empty answer and no error, so that the choice of parser by request
    // type is the only thing that can fail. A type left out of that choice ends with this text
    // instead of staying RUNNING for good.
    FacebookiOSImpl::handleRequestResponse(&odd, Json::Value(Json::objectValue), std::nullopt);
    EXPECT_EQ(odd.m_resultString, "Unhandled request type!\n");
    // An error without user info keeps the code the request had.
    SNSRequestState plain(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_NAME, SNS_RESPONSE_NONE,
                          SNS_REQUEST_STATE_RUNNING);
    plain.m_errorCode = 9;
    // The error's own code, 3, is not taken over without user info: the 9 stays. The network error
    // further up had user info, and there 77 was replaced by 5.
    FacebookiOSImpl::setError({3, "offline", {}}, &plain);
    EXPECT_EQ(plain.m_resultString, "offline");
    EXPECT_EQ(plain.m_errorCode, 9);
    // An error without a text still says what failed.
    SNSRequestState untold(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_NAME, SNS_RESPONSE_NONE,
                           SNS_REQUEST_STATE_RUNNING);
    // With no message to pass on, the text is built from the code, so the game does not get an
    // error with nothing to show.
    FacebookiOSImpl::setError({190, "", {}}, &untold);
    EXPECT_EQ(untold.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(untold.m_resultString, "Facebook SNS Error: The request failed with error 190!");
}

// A token kept from an earlier run counts as a log-in. INIT queues a LOGIN that has already ended,
// so the game hears of it the same way as of a real one. m_userInteraction is false and no log-in
// was asked, which is how the two can be told apart.
TEST_F(FacebookNetwork, AKeptTokenQueuesAFinishedLogInBehindTheInit) {
    Token({"email", "user_friends"});
    Init();
    const SNSRequestState login = Finish();
    EXPECT_EQ(login.m_requestType, SNS_REQUEST_TYPE_LOGIN);
    EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_FALSE(login.m_userInteraction);
    EXPECT_FALSE(FacebookClient::TakeLogInAsked());
    EXPECT_EQ(Facade()->getBackend(CLIENT_SNS_FACEBOOK)->getAuthToken(), "EAAsecret+token");

    const SNSRequestState uid = Run(SNS_REQUEST_TYPE_UID, &SNSWrapperBase::getUid);
    EXPECT_EQ(uid.m_resultString, "1001");
    // Logging out drops the token. A permission's status is then -1, for "no answer", even for
    // "email", which was granted a moment before.
    const SNSRequestState out = Run(SNS_REQUEST_TYPE_LOGOUT, &SNSWrapperBase::logout);
    EXPECT_EQ(out.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_FALSE(FacebookiOS::isLoggedIn());
    EXPECT_EQ(FacebookiOS::getPermissionStatus("email"), -1);

    // A log-in asks for the default read permissions.
    FacebookClient::ScriptLogIn(FacebookLoginOutcome::kGrant);
    const SNSRequestState in = Run(SNS_REQUEST_TYPE_LOGIN, &SNSWrapperBase::login);
    EXPECT_EQ(in.m_state, SNS_REQUEST_STATE_DONE);
    // This time the user was really asked, so the flag is set, unlike for the kept log-in at the
    // start.
    EXPECT_TRUE(in.m_userInteraction);
    const auto asked = FacebookClient::TakeLogInAsked();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->first, (std::vector<std::string>{"email", "user_friends"}));
    EXPECT_FALSE(asked->second);
    // Nothing is asked without a script: the log-in is cancelled.
    FacebookClient::LogOut();
    const SNSRequestState cancelled = Run(SNS_REQUEST_TYPE_LOGIN, &SNSWrapperBase::login);
    EXPECT_EQ(cancelled.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_TRUE(cancelled.m_cancelled);
    EXPECT_EQ(cancelled.m_resultString, "");
}

TEST_F(FacebookNetwork, DialogsAnswerTheirRequest) {
    Token({"email"});
    Init();
    Finish();
    // The script stands for what the user does in the dialog. Indexing a missing member of a
    // Json::Value creates it as null and append turns that into an array, so "to" needs no set-up
    // of its own.
    FacebookDialogScript sent;
    sent.outcome = FacebookDialogOutcome::kComplete;
    sent.results["request"] = "r1";
    sent.results["to"].append("11");
    sent.results["to"].append("12");
    FacebookClient::ScriptDialog(sent);
    const SNSRequestState game =
        Run(SNS_REQUEST_TYPE_GAME_REQUEST, &SNSWrapperBase::sendGameRequestToFriends,
            {L({}), T("Join"), T("T")});
    // The parser of recipients leaves the request RUNNING, so DONE comes from the dialog having
    // completed.
    EXPECT_EQ(game.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(game.m_stringList, (std::vector<std::string>{"11", "12"}));
    const auto shown = FacebookClient::TakeGameRequestShown();
    ASSERT_TRUE(shown);
    // An empty list of friends is no error: the dialog opens with this filter and the user picks
    // the recipients, who come back in m_stringList.
    EXPECT_EQ(shown->filter, "app_non_users");
    EXPECT_TRUE(shown->recipients.empty());

    // Not logged in, the share dialog still opens while the native one can.
    FacebookClient::LogOut();
    // No dialog script is left, so the dialog is cancelled. m_userInteraction is true all the
    // same, since it did open. The picture "not a url" is dropped and the share goes on without
    // it, which is why imageUrl is empty below while the link is kept.
    const SNSRequestState share =
        Run(SNS_REQUEST_TYPE_POST_TO_WALL, &SNSWrapperBase::postMessageToWall,
            {T("m"), T("https://l"), T("N"), T("not a url"), T("D"), T("a"), T("c")});
    EXPECT_EQ(share.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_TRUE(share.m_cancelled);
    EXPECT_TRUE(share.m_userInteraction);
    const auto content = FacebookClient::TakeShareShown();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->contentUrl, "https://l");
    EXPECT_EQ(content->imageUrl, "");
    EXPECT_TRUE(content->native);
    // With the native dialog switched off, sharing needs a log-in like other requests. The refusal
    // comes before anything is shown, so this time m_userInteraction stays false.
    platform::SetSetting("facebook.nativeShare", "false");
    const SNSRequestState refused =
        Run(SNS_REQUEST_TYPE_POST_TO_WALL, &SNSWrapperBase::postMessageToWall,
            {T("m"), T("https://l"), T("N"), T("p"), T("D"), T("a"), T("c")});
    EXPECT_FALSE(refused.m_userInteraction);
    EXPECT_NE(refused.m_resultString.find("not logged into"), std::string::npos);
}

TEST_F(FacebookNetwork, PhotosAndVideosGoAsMultipartAndVideosOnlyFromTheBundle) {
    Token({"publish_actions"});
    Init();
    Finish();
    server_.ClearRequests();
    // No line breaks in the photo: Python's email parser normalises them.
    const std::string photo = std::string("\x89PNG\x1a\0\0", 7) + "pixels";
    SNSRequestState* post = Queue(SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG,
                                  &SNSWrapperBase::postPhotoToWallWithoutDialog, {T("look")});
    // The photo's bytes travel in m_resultString and not among the parameters, which hold only the
    // message. The member has to be filled before Finish runs the operation.
    post->m_resultString = photo;
    EXPECT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    auto graph = Graph();
    ASSERT_EQ(graph.size(), 1u);
    EXPECT_EQ(graph[0].path, "/me/photos");
    // Python's email parser reads the body back part by part.
    const std::string bodyFile = sandbox_.Root() + "/photo.body";
    {
        // The inner block closes the file before Python opens it; otherwise the end of the body
        // could still sit in the stream's buffer. The recorded Content-Type goes first because it
        // carries the boundary, and the empty line ends the headers for the email parser.
        std::ofstream out(bodyFile, std::ios::binary);
        out << "Content-Type: " << graph[0].Header("Content-Type") << "\r\n\r\n" << graph[0].body;
    }
    // One line is printed for each part: its name, its length and its bytes in hex. Hex keeps the
    // photo's zero bytes out of the text that is read back through the pipe.
    const std::string script =
        "import email,sys\n"
        "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
        "for p in m.get_payload():\n"
        "  b=p.get_payload(decode=True)\n"
        "  print(p.get_param('name',header='content-disposition'), len(b), b.hex())\n";
    const std::string scriptFile = sandbox_.Root() + "/multipart.py";
    std::ofstream(scriptFile) << script;
    // Needs python3 on the path of the machine that runs the tests.
    FILE* pipe = ::popen(("python3 " + scriptFile + " " + bodyFile).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string parsed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        parsed += buffer;
    // A script that fails prints nothing useful but leaves a non-zero status, so this check tells
    // a broken body from a wrong one.
    EXPECT_EQ(::pclose(pipe), 0);
    // 13 bytes are the 7 of the header, its two zeros included, and the 6 of "pixels": a photo
    // handled as a C string would stop at the first zero. The token has 15 characters because a
    // multipart field is sent as it is, with "+" and not "%2B".
    EXPECT_NE(parsed.find("picture 13 89504e471a0000706978656c73"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("message 4 6c6f6f6b\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("access_token 15 "), std::string::npos) << parsed;

    // A photo post left at its permission log-in keeps no photo bytes as
    // its text.
    Token({"email"});
    // The token now lacks "publish_actions" and no log-in is scripted, so the request is cancelled
    // while its m_resultString still holds the photo. The bytes have to be cleared on that way out
    // too, not only after a post.
    SNSRequestState* left = Queue(SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG,
                                  &SNSWrapperBase::postPhotoToWallWithoutDialog, {T("look")});
    left->m_resultString = photo;
    const SNSRequestState cancelled = Finish();
    EXPECT_EQ(cancelled.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_TRUE(cancelled.m_cancelled);
    EXPECT_EQ(cancelled.m_resultString, "");
    Token({"publish_actions"});

    std::filesystem::create_directories(platform::BundlePath() + "/movies");
    // Each of these streams is a temporary that closes at the end of its statement, so the files
    // are complete when the upload reads them. outside.mp4 really exists: its refusal below by its
    // full path is about where it lies, not about a missing file.
    std::ofstream(platform::BundlePath() + "/movies/intro.mp4", std::ios::binary) << "moov";
    std::ofstream(sandbox_.Root() + "/outside.mp4", std::ios::binary) << "secret";
    // A sparse file one byte past the cap is refused before it is read.
    std::ofstream(platform::BundlePath() + "/movies/huge.mp4", std::ios::binary) << "x";
    std::filesystem::resize_file(platform::BundlePath() + "/movies/huge.mp4",
                                 kFacebookVideoCap + 1);
    server_.ClearRequests();
    const SNSRequestState video = Run(SNS_REQUEST_TYPE_UPLOAD_VIDEO, &SNSWrapperBase::uploadVideo,
                                      {T("movies/intro.mp4"), T("Intro"), T("D"), T(""), T("")});
    EXPECT_EQ(video.m_state, SNS_REQUEST_STATE_DONE) << video.m_resultString;
    graph = Graph();
    ASSERT_EQ(graph.size(), 1u);
    EXPECT_EQ(graph[0].path, "/me/videos");
    // The file is labelled video.mp4 although it is called intro.mp4 in the bundle. The last two
    // texts were empty, and no privacy field is sent in that case.
    EXPECT_NE(graph[0].body.find("name=\"video.mp4\""), std::string::npos);
    EXPECT_EQ(graph[0].body.find("privacy"), std::string::npos);
    // A full path, two ways of climbing out of the bundle, a missing file and one over the cap all
    // end with the same text, so the caller learns nothing about files outside the bundle. The
    // third path begins in a folder that exists, so checking only how a path starts would let it
    // through.
    for (const std::string& path : {sandbox_.Root() + "/outside.mp4", std::string("../outside.mp4"),
                                    std::string("movies/../../outside.mp4"),
                                    std::string("none.mp4"), std::string("movies/huge.mp4")}) {
        const SNSRequestState refused =
            Run(SNS_REQUEST_TYPE_UPLOAD_VIDEO, &SNSWrapperBase::uploadVideo,
                {T(path), T(""), T(""), T(""), T("")});
        EXPECT_EQ(refused.m_resultString, "Invalid Path or File!\n") << path;
    }
    // Still the one upload from before: every refusal came before anything was sent.
    EXPECT_EQ(Graph().size(), 1u);
}

// A Graph answer may name any number of users: a USER_DATA keeps only the
// ids it asked for and a FRIENDS_DATA no more than its page, and only the
// users kept have their pictures fetched.
TEST_F(FacebookNetwork, AnAnswerKeepsOnlyTheUsersAskedForAndTheirPictures) {
    Token({"user_friends"});
    Init();
    Finish();
    // User 7 is named "U7" and has the picture /pic/7.png on the fake. The catch-all route answers
    // those paths, so every picture that is asked for arrives and can be counted.
    auto user = [this](int i) {
        const std::string id = std::to_string(i);
        return R"({"id":")" + id + R"(","name":"U)" + id + R"(","picture":{"data":{"url":")" +
               server_.BaseUrl() + "/pic/" + id + R"(.png"}}})";
    };
    // The same forty users in both shapes. The object is left open after the loop, so that the two
    // special members can be added before its closing brace.
    std::string byId = "{", asData = R"({"data":[)";
    for (int i = 0; i < 40; ++i) {
        byId += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + user(i);
        asData += (i ? "," : "") + user(i);
    }
    // Beside the alias, a member named by an id it may be asked for that
    // carries another user.
    Route("/", byId + ",\"me\":" + user(12) + ",\"100004\":" + user(666) + "}");
    Route("/me/friends", asData + "]}");
    // Counts what Graph() leaves out, the picture requests since the last ClearRequests.
    auto pictures = [this] {
        size_t count = 0;
        for (const auto& r : server_.Requests())
            count += r.path.find(".png") != std::string::npos ? 1 : 0;
        return count;
    };
    // "kept" holds the ids under which users are filed. The alias "me" gives "12", the id inside
    // its member. For "100004" the member carries user 666, who was not asked for, so it is
    // dropped and only "5" remains. An id that the answer lacks, "77", is no error. The page of
    // three takes the first three of the forty.
    struct Case {
        const char* name;
        int32_t type;
        void (SNSWrapperBase::*operation)(SNSRequestState&);
        std::vector<Parameter> parameters;
        std::set<std::string> kept;
    } cases[] = {
        {"one id", SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {L({"7"}), I(2)}, {"7"}},
        {"an alias the answer names its member by", SNS_REQUEST_TYPE_USER_DATA,
         &SNSWrapperBase::getUserData, {L({"me"}), I(2)}, {"12"}},
        {"an asked id's member naming another user", SNS_REQUEST_TYPE_USER_DATA,
         &SNSWrapperBase::getUserData, {L({"100004", "5"}), I(2)}, {"5"}},
        {"two ids and one the answer lacks", SNS_REQUEST_TYPE_USER_DATA,
         &SNSWrapperBase::getUserData, {L({"3", "39", "77"}), I(2)}, {"3", "39"}},
        {"a page of three", SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData,
         {I(2), I(0), I(3), I(2)}, {"0", "1", "2"}},
    };
    for (const Case& c : cases) {
        server_.ClearRequests();
        SNSRequestState* request = Queue(c.type, c.operation, c.parameters);
        // Pictures have to be asked for, or the count below would be zero for every case.
        request->m_boolValue = true;
        const SNSRequestState done = Finish();
        EXPECT_EQ(done.m_state, SNS_REQUEST_STATE_DONE) << c.name << ": " << done.m_resultString;
        std::set<std::string> kept;
        for (const auto& [id, data] : done.m_userData) {
            kept.insert(id);
            EXPECT_TRUE(data.m_hasPicture) << c.name << " " << id;
        }
        EXPECT_EQ(kept, c.kept) << c.name;
        // As many pictures as users kept: the list is narrowed before anything is fetched. Done
        // the other way round, the case of one id would fetch more than forty pictures to keep
        // one.
        EXPECT_EQ(pictures(), c.kept.size()) << c.name;
    }
}

// Hand-written Graph answers (tests/data/graph) served by the fake, each
// read by its request type into the request's members.
TEST_F(FacebookNetwork, HandWrittenAnswersReachTheirRequests) {
    Token({"user_friends", "user_likes"});
    Init();
    Finish();
    // The folder is found from this source file's path as the compiler saw it, so the source tree
    // has to be in place when the test runs.
    const std::string folder =
        std::filesystem::path(__FILE__).parent_path().string() + "/data/graph/";
    // ASSERT needs a function that returns nothing, which this lambda does. It catches a missing
    // data file, whose text would be empty. "${BASE}" has 7 characters, hence the 7 in replace,
    // and the fake's address is only known at run time, so it cannot stand in the files.
    const auto Serve = [this, &folder](const std::string& file, const std::string& path) {
        std::ifstream in(folder + file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << folder + file;
        for (size_t at = text.find("${BASE}"); at != std::string::npos; at = text.find("${BASE}"))
            text.replace(at, 7, server_.BaseUrl());
        Route(path, text);
    };
    // 4 bytes and the 5 of "seven" make the 9 checked below. The second route keeps that body and
    // changes only path and status, so a picture from it would be empty because of the 404 and not
    // for want of bytes.
    fake_services::Route png;
    png.path = "/pic/7.png";
    png.contentType = "image/png";
    png.body = std::string("\x89PNG", 4) + "seven";
    server_.AddRoute(png);
    png.path = "/pic/missing.png";
    png.status = 404;
    server_.AddRoute(png);

    Serve("friends_data_object.json", "/me/friends");
    const SNSRequestState friends =
        Run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, {I(2), L({}), I(25)});
    EXPECT_EQ(friends.m_resultString, "Error while parsing");
    EXPECT_TRUE(friends.m_stringList.empty());

    Serve("users_by_id.json", "/");
    SNSRequestState* users =
        Queue(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {L({"7", "8", "9"}), I(2)});
    users->m_boolValue = true;
    const SNSRequestState data = Finish();
    EXPECT_EQ(data.m_state, SNS_REQUEST_STATE_DONE) << data.m_resultString;
    // Three ids were asked for and two users came back. The one without a record does not fail the
    // request, so a caller has to look an id up before using it.
    ASSERT_EQ(data.m_userData.size(), 2u);
    EXPECT_EQ(data.m_userData.at("7").m_picture.getLength(), 9u);
    EXPECT_EQ(data.m_userData.at("7").getField("first_name"), "Rook");
    EXPECT_TRUE(data.m_userData.at("9").m_hasPicture);
    EXPECT_EQ(data.m_userData.at("9").m_picture.getLength(), 0u);
    EXPECT_EQ(data.m_userData.at("9").getField("updated_time"), "2026-12-01T10:00:00+0000");

    Serve("scores_odd.json", "/42/scores");
    const SNSRequestState scores =
        Run(SNS_REQUEST_TYPE_APP_SCORES, &SNSWrapperBase::getAppScores, {T("")});
    ASSERT_EQ(scores.m_leaderboardRows.size(), 4u);
    // An integer past 32 bits keeps its low 32 bits.
    const int64_t expected[] = {9100, 1, 0, INT32_MAX};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(scores.m_leaderboardRows[i].m_score, expected[i]) << i;
    EXPECT_EQ(scores.m_leaderboardRows[0].m_applicationName, "VELD2");
    EXPECT_EQ(scores.m_leaderboardRows[2].m_userName, "");

    Serve("likes_odd.json", "/1001/likes");
    const SNSRequestState likes =
        Run(SNS_REQUEST_TYPE_FRIEND_LIKES, &SNSWrapperBase::getFriendLikes, {T("1001")});
    ASSERT_EQ(likes.m_likes.size(), 3u);
    EXPECT_TRUE(likes.m_likes[0].m_canPost);
    EXPECT_EQ(likes.m_likes[0].m_coverOffsetY, 40u);
    EXPECT_FALSE(likes.m_likes[1].m_canPost);
    EXPECT_EQ(likes.m_likes[1].m_talkingAboutCount, UINT32_MAX);
    // A liked page without a usable id still gets a record, with an empty id. Friends and users
    // are stricter: there an entry without a text id is skipped.
    EXPECT_EQ(likes.m_likes[2].m_id, "");

    Serve("achievements.json", "/me/achievements");
    const SNSRequestState achievements =
        Run(SNS_REQUEST_TYPE_GET_USER_ACHIEVEMENTS, &SNSWrapperBase::getUserAchievements, {T("")});
    ASSERT_EQ(achievements.m_achievements.size(), 1u);
    EXPECT_EQ(achievements.m_achievements[0].m_title, "Rooftops");
    EXPECT_EQ(achievements.m_achievements[0].m_likeCount, 3u);
    EXPECT_EQ(achievements.m_achievements[0].m_commentCount, 0u);

    Serve("app.json", "/42");
    const SNSRequestState app = Run(SNS_REQUEST_TYPE_APP, &SNSWrapperBase::getAppDetails);
    EXPECT_EQ(app.m_stringMap,
              (std::map<std::string, std::string>{{"id", "42"},
                                                  {"link", "https://halvorin.example/veld2"},
                                                  {"name", "VELD2"},
                                                  {"namespace", "veld2"}}));

    // A quote inside a comment opens no string: the brackets behind the
    // comment are counted, and the answer is refused before the parser
    // recurses through them.
    server_.ClearRoutes();
    Route("/42", "//\"\n" + std::string(5000, '[') + std::string(5000, ']'));
    const SNSRequestState deep = Run(SNS_REQUEST_TYPE_APP, &SNSWrapperBase::getAppDetails);
    EXPECT_TRUE(deep.m_stringMap.empty());
    EXPECT_NE(deep.m_state, SNS_REQUEST_STATE_DONE);
}

// The stateful Graph fake: friends page by page, scores kept per user, and a
// token it does not know answered as an invalid one.
TEST_F(FacebookNetwork, TheGraphFakePagesFriendsKeepsScoresAndRefusesAnUnknownToken) {
    fake_services::GraphWorld world;
    world.accessToken = "EAAsecret+token";
    world.appId = "42";
    world.me = {"1001", "Veld Runner", "Veld", "Runner", ""};
    // The friends get the ids 10 to 14, in the order in which they are paged.
    for (int i = 0; i < 5; ++i)
        world.friends.push_back(
            {std::to_string(10 + i), "Friend " + std::to_string(i), "F", "", ""});
    world.pictureBase = server_.BaseUrl();
    world.scores = {{"10", 500}};
    fake_services::FakeGraph graph(server_, world);
    graph.Install();
    Token({"user_friends", "publish_actions"});
    Init();
    Finish();
    // Page 1 of size 2 starts at offset 1 * 2 = 2, so it holds the third and fourth friend, ids 12
    // and 13. Pages count from 0.
    const SNSRequestState page = Run(SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData,
                                     {I(2), I(1), I(2), I(0)});
    EXPECT_EQ(page.m_state, SNS_REQUEST_STATE_DONE) << page.m_resultString;
    EXPECT_EQ(page.m_userData.size(), 2u);
    EXPECT_EQ(page.m_userData.count("12"), 1u);
    EXPECT_EQ(page.m_userData.count("13"), 1u);
    // The score is filed for the token's user, 1001. With the 500 that friend 10 had from the
    // start this makes two rows, and the 900 comes first.
    EXPECT_EQ(
        Run(SNS_REQUEST_TYPE_UPDATE_USER_SCORE, &SNSWrapperBase::updateUserScore, {I(900)}).m_state,
        SNS_REQUEST_STATE_DONE);
    const SNSRequestState scores =
        Run(SNS_REQUEST_TYPE_APP_SCORES, &SNSWrapperBase::getAppScores, {T("")});
    ASSERT_EQ(scores.m_leaderboardRows.size(), 2u);
    EXPECT_EQ(scores.m_leaderboardRows[0].m_userId, "1001");
    EXPECT_EQ(scores.m_leaderboardRows[0].m_score, 900);

    // Only the token's text changes. The permissions are copied along, so the request passes the
    // local checks and the refusal comes from the fake. The last check looks for this new text,
    // which shows that the removal follows the current token and not a fixed one.
    FacebookAccessToken stale = *FacebookClient::CurrentAccessToken();
    stale.tokenString = "EAAstale";
    FacebookClient::SetCurrentAccessToken(stale);
    const SNSRequestState refused = Run(SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName);
    EXPECT_EQ(refused.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_NE(refused.m_resultString.find("OAuthException"), std::string::npos);
    EXPECT_NE(refused.m_resultString.find("error.code=190"), std::string::npos);
    EXPECT_EQ(refused.m_resultString.find("EAAstale"), std::string::npos);
}

// The Graph fake read from a program's JSON and answering below a prefix
// only, as the social screen's run shares one server with it: a friend's
// picture comes from the route beside it, the paths outside the prefix stay
// with the server's other routes, and text of another shape is refused.
TEST_F(FacebookNetwork, TheGraphFakeFromJsonAnswersBelowItsPrefixAndServesPictures) {
    fake_services::GraphWorld world;
    std::string error;
    // Stops the test with the parser's own message if the text is refused, since the rest would
    // then run on a half-filled world.
    ASSERT_TRUE(fake_services::ParseGraphWorld(
        R"({"access_token": "EAAsecret+token", "app_id": "42", "path_prefix": "/graph",
            "picture_extension": ".jpg", "picture_base": ")" + server_.BaseUrl() + R"(/graph",
            "me": {"id": "1001", "name": "Veld Runner"},
            "friends": [{"id": "1004", "name": "Dan Brook", "first_name": "Dan"}]})",
        world, error))
        << error;
    fake_services::FakeGraph graph(server_, world);
    graph.Install();
    fake_services::Route picture;
    // The address in the friend's record is built from the base, "/pictures/", the id and the
    // extension given in the JSON, here /graph/pictures/1004.jpg. This route has to spell it the
    // same way.
    picture.path = "/graph/pictures/1004.jpg";
    picture.contentType = "image/jpeg";
    // The length 8 is four escaped bytes and the four of "jpeg". The last escape ends where it
    // should because "j" is no hex digit.
    picture.body = std::string("\xFF\xD8\xFF\xE0jpeg", 8);
    server_.AddRoute(picture);
    // Set before Init, so the requests that follow go below the prefix. SetUp had pointed them at
    // the root.
    platform::SetSetting("facebook.graphBaseUrl", server_.BaseUrl() + "/graph/");
    Token({"user_friends"});
    Init();
    Finish();
    SNSRequestState* users =
        Queue(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {L({"1004"}), I(2)});
    users->m_boolValue = true;
    const SNSRequestState data = Finish();
    ASSERT_EQ(data.m_state, SNS_REQUEST_STATE_DONE) << data.m_resultString;
    ASSERT_EQ(data.m_userData.count("1004"), 1u);
    EXPECT_EQ(data.m_userData.at("1004").getField("first_name"), "Dan");
    const std::vector<uint8_t> bytes = data.m_userData.at("1004").m_picture.bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), picture.body);

    // Outside the prefix the catch-all answers, even with a token the Graph
    // fake would refuse.
    platform::SetSetting("facebook.graphBaseUrl", server_.BaseUrl() + "/");
    FacebookAccessToken stale = *FacebookClient::CurrentAccessToken();
    stale.tokenString = "EAAstale";
    FacebookClient::SetCurrentAccessToken(stale);
    // The token is one the Graph fake does not know, yet the request is DONE: outside the prefix
    // nobody checks it. The same request below the prefix is refused next, so the path alone makes
    // the difference. The base URL takes effect without a new INIT.
    const SNSRequestState outside = Run(SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName);
    EXPECT_EQ(outside.m_state, SNS_REQUEST_STATE_DONE) << outside.m_resultString;
    platform::SetSetting("facebook.graphBaseUrl", server_.BaseUrl() + "/graph/");
    const SNSRequestState inside = Run(SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName);
    EXPECT_NE(inside.m_resultString.find("OAuthException"), std::string::npos);

    // In turn: no object at the top, no "me", friends that are no array, a friend without an id, a
    // prefix that does not begin with a slash, and text that breaks off. Apart from the first and
    // the last, each is valid JSON with one thing wrong.
    const char* wrong[] = {
        "[]",
        R"({"access_token": "t"})",
        R"({"access_token": "t", "me": {"id": "1"}, "friends": {"id": "2"}})",
        R"({"access_token": "t", "me": {"id": "1"}, "friends": [{"name": "no id"}]})",
        R"({"access_token": "t", "me": {"id": "1"}, "path_prefix": "graph"})",
        "{\"access_token\": ",
    };
    for (const char* text : wrong) {
        // A fresh world and message for each text, so that a message left by the one before cannot
        // satisfy the check that a reason was given.
        fake_services::GraphWorld refused;
        std::string why;
        EXPECT_FALSE(fake_services::ParseGraphWorld(text, refused, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

}  // namespace
