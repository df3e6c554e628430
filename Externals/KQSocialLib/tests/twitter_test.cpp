// The Twitter network against a fake REST server on 127.0.0.1 over real
// HTTPS (the project's CA): the followed ids page by page (and a server
// whose cursors never end), user records and names by one id and by a
// lookup, the cap of 100 ids, the avatar sizes, the cached user, the
// log-in's outcomes and the composer; each recorded OAuth signature is
// checked by Python's hmac.
#include "KQSocialLib/TwitterSNSWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "facade_turns.h"
#include "fake_https.h"
#include "platform/settings.h"
#include "temp_sandbox.h"

using namespace sociallib;
using platform::social::TwitterClient;
using platform::social::TwitterLoginOutcome;
using platform::social::TwitterSession;

namespace {

// Each test gets its own server, CA file and facade, and works through the same cycle: script the
// client or add a route, append a request to the facade, run it to its end with Finish, then check
// the returned SNSRequestState. The recorded requests of the server show what really went over the
// wire.
class TwitterNetwork : public ::testing::Test {
protected:
    // The server has to run before its CA file and base address are used, and both settings must
    // stand before the first request is made. The session, the scripts and the facade are reached
    // through static calls, so they are cleared here as well as in TearDown; otherwise a test
    // could start with the state of the one before.
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        caFile_ = sandbox_.Root() + "/twitter_ca.pem";
        ASSERT_TRUE(server_.WriteCaFile(caFile_));
        platform::SetSetting("http.caFile", caFile_);
        platform::SetSetting("twitter.apiBaseUrl", server_.BaseUrl());
        platform::SetSetting("twitter.consumerSecret", "consumer s3cret");
        TwitterClient::SetCurrentSession(std::nullopt);
        TwitterClient::ClearScripts();
        ClientSNSInterface::destroyInstance();
        // The reader answers whatever name it is asked for with the same small config, whose only
        // network is an empty Twitter entry, so no config file is needed.
        ClientSNSInterface::setResourceReader([](const char*, std::string& text) {
            text = R"({"snsConfig":{"iPhone":{"Twitter":{}}}})";
            return true;
        });
        RegisterTwitterBackend();
        Route("/1.1/users/show.json", R"({"id":1001,"id_str":"1001","screen_name":"veld_runner",)"
                                      R"("profile_image_url_https":")" +
                                          server_.BaseUrl() + R"(/avatars/me_normal.png"})");
        // The wildcard serves any avatar name and size. The body is the 8 bytes of the PNG
        // signature plus the 6 letters of "avatar"; the tests recognise this picture by its length
        // of 14.
        fake_services::Route png;
        png.path = "/avatars/*";
        png.contentType = "image/png";
        png.body = std::string("\x89PNG\r\n\x1a\n", 8) + "avatar";
        server_.AddRoute(png);
    }
    void TearDown() override {
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader(nullptr);
        UnregisterSNSBackend(CLIENT_SNS_TWITTER);
        TwitterClient::SetCurrentSession(std::nullopt);
        TwitterClient::ClearScripts();
        // Settings outlive the fixture, so each key that SetUp sets is cleared again by name. A
        // setting added there needs its key in this list.
        for (const char* key : {"http.caFile", "twitter.apiBaseUrl", "twitter.consumerSecret"})
            platform::ClearSetting(key);
        server_.Stop();
    }
    ClientSNSInterface* Facade() { return ClientSNSInterface::getInstance(); }
    SNSRequestState Finish() { return sociallib::testing::FinishHead(); }
    // Several tests add a route for a path that already has one and expect the new answer from
    // then on.
    void Route(const std::string& path, const std::string& body, int status = 200) {
        fake_services::Route route;
        route.method = "GET";
        route.path = path;
        route.status = status;
        route.contentType = "application/json";
        route.body = body;
        server_.AddRoute(route);
    }
    // Set-up has to finish before the log-in is queued, and the outcome has to be scripted before
    // login is called, as the client takes its answer from the script. The function returns void
    // because the ASSERT macros of GoogleTest need that.
    void LogIn() {
        Facade()->initSNS(CLIENT_SNS_TWITTER, 0, true);
        ASSERT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
        TwitterClient::ScriptLogIn(TwitterLoginOutcome::kSession,
                                   TwitterSession{"1001", "veld_runner", "tok-1", "token s3cret"});
        Facade()->login(CLIENT_SNS_TWITTER);
        const SNSRequestState login = Finish();
        ASSERT_EQ(login.m_state, SNS_REQUEST_STATE_DONE) << login.m_resultString;
        EXPECT_TRUE(login.m_userInteraction);
        EXPECT_FALSE(login.m_cancelled);
    }
    // Builds the two-parameter request by hand: the ids first, then the picture size. The lambda
    // turns the member pointer into the callback the request expects, so one helper serves
    // getUserData and getUserNames alike. The pictures flag travels in m_boolValue, not as a
    // parameter.
    SNSRequestState Run(int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&),
                        const std::vector<std::string>& ids, int32_t size, bool pictures = false) {
        auto* request = new SNSRequestState(
            CLIENT_SNS_TWITTER,
            [operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); }, type,
            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        request->writeParamCount(2);
        request->writeStringListParam(ids);
        request->writeIntParam(size);
        request->m_boolValue = pictures;
        // A marker no answer here produces: if it is still 77 at the end, the operation left the
        // error code alone. The test of the empty id list relies on that.
        request->m_errorCode = 77;
        Facade()->appendRequest(request);
        return Finish();
    }
    // For operations on the logged-in user, which take no ids. The single number is the picture
    // size; it matters to getAvatar, while the other callers leave it at 0.
    SNSRequestState RunPlain(int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&),
                             int32_t size = 0) {
        auto* request = new SNSRequestState(
            CLIENT_SNS_TWITTER,
            [operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); }, type,
            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        request->writeParamCount(1);
        request->writeIntParam(size);
        Facade()->appendRequest(request);
        return Finish();
    }
    // Compares the path alone, without the query, so two pages of the same list count as two calls
    // to one path.
    size_t Calls(const std::string& path) {
        size_t count = 0;
        for (const auto& r : server_.Requests())
            count += r.path == path;
        return count;
    }

    // Members are destroyed in reverse order, so the server goes before the sandbox directory that
    // holds its CA file.
    platform::testing::TempSandbox sandbox_{"twitter"};
    fake_services::FakeHttpsServer server_;
    std::string caFile_;
};

TEST_F(TwitterNetwork, FollowedIdsArePagedByCursorAndEndlessCursorsFail) {
    LogIn();
    fake_services::Route pages;
    pages.method = "GET";
    pages.path = "/1.1/friends/ids.json";
    pages.contentType = "application/json";
    // The handler picks the page by the cursor in the query: the first call carries no 77 and gets
    // the first page, whose next_cursor sends the client back for the second. There next_cursor 0
    // ends the list.
    pages.handler = [](const fake_services::RecordedRequest& request,
                       fake_services::Route& answer) {
        if (request.query.find("cursor=77") != std::string::npos)
            answer.body = R"({"ids":["9",10.0,null],"next_cursor":0})";
        else
            answer.body = R"({"ids":[7,"8",{"x":1},18446744073709551615],"next_cursor":77})";
    };
    server_.AddRoute(pages);
    SNSRequestState friends = RunPlain(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends);
    EXPECT_EQ(friends.m_state, SNS_REQUEST_STATE_DONE) << friends.m_resultString;
    // Ids are read leniently. On the first page 7 and "8" are taken, the object is skipped and
    // 18446744073709551615 turns into -1, as it does in a signed 64-bit number. On the second "9"
    // is taken, 10.0 loses its fraction and null is skipped.
    EXPECT_EQ(friends.m_stringList, (std::vector<std::string>{"7", "8", "-1", "9", "10"}));
    EXPECT_EQ(Calls("/1.1/friends/ids.json"), 2u);

    // This server names cursor 5 on every page. The first call takes id 1 and follows the cursor;
    // the second takes id 1 again, meets 5 a second time and fails. Hence two entries in the list:
    // ids gathered before the failure stay in the request.
    Route("/1.1/friends/ids.json", R"({"ids":[1],"next_cursor":5})");
    friends = RunPlain(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends);
    EXPECT_EQ(friends.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(friends.m_resultString.rfind("TwitterSNSWrapper ERROR: ", 0), 0u);
    EXPECT_EQ(friends.m_stringList, (std::vector<std::string>{"1", "1"}));

    Route("/1.1/friends/ids.json", R"({"errors":[{"code":89}]})", 401);
    friends = RunPlain(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends);
    EXPECT_EQ(friends.m_state, SNS_REQUEST_STATE_ERROR);
    // The error code is the HTTP status, not the 89 inside the answer's body.
    EXPECT_EQ(friends.m_errorCode, 401);
}

// A picture server that takes its time holds up the request, never the
// thread that updates the facade.
TEST_F(TwitterNetwork, PicturesAreFetchedOffTheUpdatingThread) {
    LogIn();
    // The log-in runs against the ordinary routes; only then are they swapped for ones whose
    // picture addresses lead to the slow path.
    server_.ClearRoutes();
    const std::string slow = server_.BaseUrl() + "/slow/";
    Route("/1.1/users/show.json", R"({"id":1001,"id_str":"1001","screen_name":"veld_runner",)"
                                  R"("profile_image_url_https":")" + slow + R"(me_normal.png"})");
    Route("/1.1/users/lookup.json", R"([{"id":5,"screen_name":"rook","profile_image_url":")" +
                                        slow + R"(5_normal.png"},{"id":7}])");
    fake_services::Route png;
    png.path = "/slow/*";
    png.contentType = "image/png";
    png.body = std::string("\x89PNG\r\n\x1a\n", 8) + "late";
    // The stall is twice the 600 ms allowed below for one step of the updating thread, so a
    // download made on that thread would break the limit, with room left for a busy machine.
    png.stallMs = 1200;
    server_.AddRoute(png);
    auto queue = [this](int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&),
                        const std::vector<std::string>& ids) {
        auto* request = new SNSRequestState(
            CLIENT_SNS_TWITTER,
            [operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); }, type,
            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        request->writeParamCount(2);
        // The avatar request has a number where the others have their id list. Both of its numbers
        // are 2, the size that keeps "_normal" in the address.
        if (type == SNS_REQUEST_TYPE_AVATAR)
            request->writeIntParam(2);
        else
            request->writeStringListParam(ids);
        request->writeIntParam(2);
        request->m_boolValue = true;
        Facade()->appendRequest(request);
    };
    struct Case {
        const char* name;
        int32_t type;
        void (SNSWrapperBase::*operation)(SNSRequestState&);
        std::vector<std::string> ids;
    } cases[] = {
        {"a lookup", SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {"5", "7"}},
        {"one id", SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {"1001"}},
        {"the own avatar", SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar, {}},
    };
    // The three cases are the ways to a picture: a lookup of several ids, the load of one user,
    // and the own avatar.
    for (const Case& c : cases) {
        queue(c.type, c.operation, c.ids);
        std::chrono::steady_clock::duration longest{};
        // FinishHead also reports the longest single step it saw. The request as a whole may take
        // longer than the stall; just the step is limited.
        const SNSRequestState done = sociallib::testing::FinishHead(15, &longest);
        ASSERT_EQ(done.m_state, SNS_REQUEST_STATE_DONE) << c.name << ": " << done.m_resultString;
        EXPECT_LT(longest, std::chrono::milliseconds(600)) << c.name;
        // An avatar's bytes end up in the result stream, those of a user record in the record
        // itself. In the lookup the first record is "5", the one with an address; "7" has none.
        // The length of 12 is the 8 signature bytes plus "late".
        const CDynamicMemoryStream& picture = c.type == SNS_REQUEST_TYPE_AVATAR
                                                  ? done.m_resultStream
                                                  : done.m_userData.begin()->second.m_picture;
        EXPECT_EQ(picture.getLength(), 12u) << c.name;
    }
}

TEST_F(TwitterNetwork, UserRecordsAndNamesByOneIdOrALookup) {
    LogIn();
    // Five entries yield two records. The entry whose id is the text "6" is left out, 7 is kept
    // although it has neither name nor picture, the second entry for 5 does not replace the first,
    // and the bare 3 is no object.
    Route("/1.1/users/lookup.json",
          R"([{"id":5,"screen_name":"rook","profile_image_url":")" + server_.BaseUrl() +
              R"(/avatars/5_normal.png"},{"id":"6","screen_name":"text id"},{"id":7},
              {"id":5,"screen_name":"second"},3])");
    struct Case {
        int32_t size;
        std::string picture;
    };
    const std::string base = server_.BaseUrl() + "/avatars/5";
    // Size 0 asks for the "_mini" picture, 1 for the address without a suffix and 2 for "_normal";
    // 3 is outside the known sizes and gives an empty address, yet the request still succeeds.
    for (const Case& c : {Case{0, base + "_mini.png"}, Case{1, base + ".png"},
                          Case{2, base + "_normal.png"}, Case{3, ""}}) {
        const SNSRequestState data =
            Run(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {"5", "6", "7"}, c.size);
        EXPECT_EQ(data.m_state, SNS_REQUEST_STATE_DONE);
        ASSERT_EQ(data.m_userData.size(), 2u) << c.size;
        EXPECT_EQ(data.m_userData.at("5").m_fields,
                  (std::map<std::string, std::string>{
                      {"id", "5"}, {"name", "rook"}, {"picture", c.picture}}));
        EXPECT_EQ(data.m_userData.at("7").getField("name"), "");
        // The flag was not set in these runs, so the address is filled in but nothing is
        // downloaded.
        EXPECT_FALSE(data.m_userData.at("5").m_hasPicture);
    }
    const SNSRequestState withPictures =
        Run(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {"5", "7"}, 2, true);
    EXPECT_EQ(withPictures.m_userData.at("5").m_picture.getLength(), 14u);
    // User 7 has no address to load from, and still its record is marked as having a picture once
    // pictures were asked for. The flag alone does not promise any bytes.
    EXPECT_TRUE(withPictures.m_userData.at("7").m_hasPicture);
    const SNSRequestState names =
        Run(SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, {"5", "6"}, 0);
    // Names are stricter than records: 7 has no screen_name and is missing here, whereas its user
    // record exists with an empty name.
    EXPECT_EQ(names.m_stringMap, (std::map<std::string, std::string>{{"5", "rook"}}));

    // One id goes through the user load, keyed by the record's own id.
    const SNSRequestState one =
        Run(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {"x"}, 0);
    ASSERT_EQ(one.m_userData.count("1001"), 1u);
    EXPECT_EQ(one.m_userData.at("1001").getField("picture"),
              server_.BaseUrl() + "/avatars/me_mini.png");
    // The log-in and the lookups before this never touched the single-user address; the one call
    // belongs to the request just made.
    EXPECT_EQ(Calls("/1.1/users/show.json"), 1u);

    // Exactly 100 ids pass; the 101st, added below, brings the refusal.
    std::vector<std::string> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(std::to_string(i));
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, hundred, 0).m_state,
              SNS_REQUEST_STATE_DONE);
    hundred.push_back("100");
    // Emptying the record here lets the check after the loop prove that neither a list of 101 ids
    // nor an empty one reaches the server.
    server_.ClearRequests();
    for (auto operation : {&SNSWrapperBase::getUserData, &SNSWrapperBase::getUserNames}) {
        const SNSRequestState capped = Run(SNS_REQUEST_TYPE_USER_DATA, operation, hundred, 0);
        EXPECT_EQ(capped.m_resultString,
                  "TwitterSNSWrapper ERROR: All user data requests on Twitter are capped to 100!");
        const SNSRequestState empty = Run(SNS_REQUEST_TYPE_USER_DATA, operation, {}, 0);
        EXPECT_EQ(empty.m_resultString, "FriendsIds vector is empty!");
        // The empty list is refused with a text that lacks the usual prefix, and the error code
        // keeps the marker set by Run.
        EXPECT_EQ(empty.m_errorCode, 77);
    }
    EXPECT_TRUE(server_.Requests().empty());

    // A quote inside a comment opens no string: the brackets behind the
    // comment are counted, and the answer is refused before the parser
    // recurses through them.
    server_.ClearRoutes();
    Route("/1.1/users/lookup.json", "//\"\n" + std::string(5000, '[') + std::string(5000, ']'));
    const SNSRequestState deep =
        Run(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, {"5", "6"}, 0);
    EXPECT_NE(deep.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_TRUE(deep.m_userData.empty());
}

TEST_F(TwitterNetwork, TheOwnUserIsCachedUntilTheLogOutAndEachCallIsSigned) {
    LogIn();
    EXPECT_EQ(RunPlain(SNS_REQUEST_TYPE_UID, &SNSWrapperBase::getUid).m_resultString, "1001");
    EXPECT_EQ(RunPlain(SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName).m_resultString,
              "veld_runner");
    const SNSRequestState avatar = RunPlain(SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar, 1);
    EXPECT_EQ(avatar.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(avatar.m_resultStream.getLength(), 14u);
    // Uid, name and avatar together cost one user load; what the first load brought is used again.
    // The picture itself is fetched from its own address, where size 1 has removed "_normal".
    EXPECT_EQ(Calls("/1.1/users/show.json"), 1u);
    EXPECT_EQ(Calls("/avatars/me.png"), 1u);

    Route("/1.1/users/lookup.json", R"([{"id":5,"screen_name":"rook"}])");
    // The space in "6 7" forces percent-encoding in the query, so a signature computed over
    // differently encoded text would not match.
    EXPECT_EQ(
        Run(SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, {"5", "6 7"}, 0).m_state,
        SNS_REQUEST_STATE_DONE);
    // Python's hmac recomputes every recorded signature of the API's calls.
    size_t signedCalls = 0;
    const std::string file = sandbox_.Root() + "/oauth.txt";
    {
        // The inner block closes the stream, so the file is complete before Python opens it.
        std::ofstream out(file);
        for (const fake_services::RecordedRequest& call : server_.Requests()) {
            // Picture downloads are recorded by the same server but are not calls of the API, so
            // they are passed over. Each remaining call takes exactly four lines, the step with
            // which the script walks through the file.
            if (call.path.rfind("/1.1/", 0) != 0)
                continue;
            out << call.method << "\n"
                << server_.BaseUrl() << call.path << "\n"
                << call.query << "\n"
                << call.Header("Authorization") << "\n";
            ++signedCalls;
        }
    }
    // With no calls recorded, an empty output would equal the empty expectation and the check
    // would prove nothing.
    ASSERT_GT(signedCalls, 0u);
    const std::string script = sandbox_.Root() + "/oauth.py";
    // The temporary stream is destroyed at the end of this statement, which writes the script out
    // before it is run. For each call the script takes oauth_signature out of the header, joins
    // the other header fields with the query's parameters, encodes and then sorts them, and signs
    // method, address and parameters anew. Both secrets of the test contain a space, so the key
    // matches only if its parts are encoded too.
    std::ofstream(script)
        << "import sys,hmac,hashlib,base64,re,urllib.parse as u\n"
           "L=open(sys.argv[1]).read().split('\\n')\n"
           "e=lambda s:u.quote(s,safe='~')\n"
           "for i in range(0,len(L)-3,4):\n"
           "  m,url,q,h=L[i:i+4]\n"
           "  o=dict((k,u.unquote(v)) for k,v in re.findall(r'(\\w+)=\"([^\"]*)\"',h))\n"
           "  sig=o.pop('oauth_signature')\n"
           "  p=list(o.items())+u.parse_qsl(q,keep_blank_values=True)\n"
           "  ps='&'.join('%s=%s'%kv for kv in sorted((e(k),e(v)) for k,v in p))\n"
           "  b='&'.join([m,e(url),e(ps)])\n"
           "  k=e('consumer s3cret')+'&'+e('token s3cret')\n"
           "  d=base64.b64encode(hmac.new(k.encode(),b.encode(),hashlib.sha1).digest()).decode()\n"
           "  print('ok' if d==sig and o['oauth_token']=='tok-1' else 'bad '+url)\n";
    // The pipe carries standard output only. If Python fails, the verdicts fall short and the exit
    // status checked below is not 0.
    FILE* pipe = ::popen(("python3 " + script + " " + file).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string verdicts;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        verdicts += line;
    EXPECT_EQ(::pclose(pipe), 0);
    std::string expected;
    // One "ok" per recorded call: a wrong signature prints "bad" with the address, and a call the
    // script missed leaves a line too few.
    for (size_t i = 0; i < signedCalls; ++i)
        expected += "ok\n";
    EXPECT_EQ(verdicts, expected);

    EXPECT_EQ(RunPlain(SNS_REQUEST_TYPE_LOGOUT, &SNSWrapperBase::logout).m_state,
              SNS_REQUEST_STATE_DONE);
    EXPECT_FALSE(Facade()->getBackend(CLIENT_SNS_TWITTER)->isLoggedIn());
    // Without a session the uid fails with its own text and causes no user load, as the count of 2
    // further down confirms.
    const SNSRequestState uid = RunPlain(SNS_REQUEST_TYPE_UID, &SNSWrapperBase::getUid);
    EXPECT_EQ(uid.m_resultString, "Invalid user Id!");
    // Logged in again, the user is loaded again.
    TwitterClient::SetCurrentSession(
        TwitterSession{"1001", "veld_runner", "tok-1", "token s3cret"});
    RunPlain(SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName);
    // The user is the same as before the log-out, so the second load shows that logging out
    // emptied the cache; a cache kept per user id would still stand at 1.
    EXPECT_EQ(Calls("/1.1/users/show.json"), 2u);
    // The token and its secret never travel in a query.
    for (const auto& call : server_.Requests())
        EXPECT_EQ(call.target.find("s3cret"), std::string::npos);
}

TEST_F(TwitterNetwork, LogInOutcomesAndTheComposer) {
    Facade()->initSNS(CLIENT_SNS_TWITTER, 0, true);
    Finish();
    // Each outcome other than a session ends in the error state, a cancel included, with its own
    // code and text. The last row covers a log-in that reports neither session nor error: the
    // wrapper supplies the text and the code is 0.
    const struct {
        TwitterLoginOutcome outcome;
        int64_t code;
        const char* text;
    } cases[] = {
        {TwitterLoginOutcome::kCancel, 1, "User canceled login flow."},
        {TwitterLoginOutcome::kError, -1009, "The Internet connection appears to be offline."},
        {TwitterLoginOutcome::kNothing, 0,
         "TwitterSNSWrapper ERROR: The log-in ended without a session or an error!"},
    };
    for (const auto& c : cases) {
        // The script is set anew for each round, before login uses it.
        TwitterClient::ScriptLogIn(c.outcome);
        Facade()->login(CLIENT_SNS_TWITTER);
        const SNSRequestState login = Finish();
        EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_ERROR);
        EXPECT_EQ(login.m_resultString, c.text);
        EXPECT_EQ(login.m_errorCode, c.code);
        EXPECT_TRUE(login.m_userInteraction);
    }
    // None of the log-ins above gave a session, and the composer still works without one.
    // Dismissing it ends the request as an error that is also marked cancelled.
    for (bool posted : {true, false}) {
        TwitterClient::ScriptComposer(posted);
        auto* request = new SNSRequestState(
            CLIENT_SNS_TWITTER,
            [](SNSWrapperBase* b, SNSRequestState& r) { b->postMessageToWall(r); },
            SNS_REQUEST_TYPE_POST_TO_WALL, SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        // The order is message, link, a text the composer does not show, and the picture's
        // address.
        request->writeParamCount(4);
        for (const std::string& text :
             {std::string("Rooftops!"), std::string("https://l"), std::string("ignored"),
              server_.BaseUrl() + "/avatars/me_normal.png"})
            request->writeStringParam(text);
        Facade()->appendRequest(request);
        const SNSRequestState post = Finish();
        EXPECT_EQ(post.m_state, posted ? SNS_REQUEST_STATE_DONE : SNS_REQUEST_STATE_ERROR);
        EXPECT_EQ(post.m_cancelled, !posted);
        EXPECT_TRUE(post.m_userInteraction);
        // The record holds the message, the link and the byte count of the picture, one per line;
        // 14 proves that the picture was fetched before the composer opened. It is there whether
        // or not the user posted.
        EXPECT_EQ(TwitterClient::TakeComposerShown().value_or(""), "Rooftops!\nhttps://l\n14");
    }
    EXPECT_FALSE(Facade()->getBackend(CLIENT_SNS_TWITTER)->handleOpenURL("", ""));
}

// Calls the page handler directly, with no facade or server, so the limit can be reached without
// serving that many pages.
TEST(TwitterPages, StopAfterTheLastPageTheyAllow) {
    std::set<std::string> seen;
    // The set starts two short of the limit. The cursor "fresh" brings it to one short and paging
    // goes on; "another" reaches the limit and ends the list as an error, although that cursor was
    // never seen before. The ids of both pages are kept.
    for (int i = 0; i < kTwitterMaxPages - 2; ++i)
        seen.insert("c" + std::to_string(i));
    const std::string page = R"({"ids":[1],"next_cursor":"fresh"})";
    SNSRequestState request(CLIENT_SNS_TWITTER, nullptr, SNS_REQUEST_TYPE_FRIENDS,
                            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_RUNNING);
    std::string next;
    EXPECT_TRUE(TwitterSNSWrapper::HandleFriendsPage(request, page, std::nullopt, seen, next));
    EXPECT_EQ(next, "fresh");
    const std::string last = R"({"ids":[2],"next_cursor":"another"})";
    EXPECT_FALSE(TwitterSNSWrapper::HandleFriendsPage(request, last, std::nullopt, seen, next));
    EXPECT_EQ(request.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(request.m_stringList, (std::vector<std::string>{"1", "2"}));
    // A page that is no JSON fails with the parser's text.
    SNSRequestState broken(CLIENT_SNS_TWITTER, nullptr, SNS_REQUEST_TYPE_FRIENDS, SNS_RESPONSE_NONE,
                           SNS_REQUEST_STATE_RUNNING);
    EXPECT_FALSE(TwitterSNSWrapper::HandleFriendsPage(broken, std::string("{\"ids\":["),
                                                      std::nullopt, seen, next));
    EXPECT_EQ(broken.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(broken.m_errorCode, 3840);
    EXPECT_FALSE(broken.m_resultString.empty());
}

// Every "_normal" of an avatar's address becomes the size's suffix, left to
// right and never overlapping: a suffix the replacement brings together is
// kept. An address of a hundred thousand suffixes reads in one pass.
// A failed call whose error carries no text still ends with a reason.
TEST(TwitterErrors, AnErrorWithoutATextStillSaysWhatFailed) {
    SNSRequestState request(CLIENT_SNS_TWITTER, nullptr, SNS_REQUEST_TYPE_FRIENDS,
                            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_RUNNING);
    std::set<std::string> seen;
    std::string next;
    // An absent page together with an error stands for a failed call. The error's text is empty,
    // so the message is built from its code, 88.
    EXPECT_FALSE(TwitterSNSWrapper::HandleFriendsPage(
        request, std::nullopt, platform::social::TwitterError{88, ""}, seen, next));
    EXPECT_EQ(request.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(request.m_resultString, "TwitterSNSWrapper ERROR: The request failed with error 88!");
    EXPECT_EQ(request.m_errorCode, 88);
}

// Size 3 drops the whole address, even one with a suffix. In "_nor_normalmal" the inner suffix is
// removed and the outer halves join into a new "_normal", which must remain: the search continues
// behind the replaced text and does not go back.
TEST(TwitterAvatarUrls, ReplaceEverySuffixOnce) {
    struct Case {
        std::string url;
        int32_t size;
        std::string expected;
    };
    // At 7 characters a suffix this makes 700,000 characters. Replacing in place would move the
    // rest of the text for every suffix, so a slow method shows up as a test that drags on.
    const std::string many = [] {
        std::string text;
        for (int i = 0; i < 100000; ++i)
            text += "_normal";
        return text;
    }();
    const Case cases[] = {
        {"https://p/a_normal.png", 0, "https://p/a_mini.png"},
        {"https://p/a_normal.png", 1, "https://p/a.png"},
        {"https://p/a_normal.png", 2, "https://p/a_normal.png"},
        {"https://p/a_normal.png", 3, ""},
        {"https://p/a_normal_normal.png", 0, "https://p/a_mini_mini.png"},
        {"_nor_normalmal", 1, "_normal"},
        {"_normal_normalx", 1, "x"},
        {"no suffix", 0, "no suffix"},
        {"", 1, ""},
        {many, 1, ""},
        {many + "!", 0, [] {
             std::string text;
             for (int i = 0; i < 100000; ++i)
                 text += "_mini";
             return text + "!";
         }()},
    };
    for (const Case& c : cases) {
        // The message shows just the first 40 characters, or a failure of the long cases would
        // print the entire address.
        EXPECT_EQ(TwitterSNSWrapper::avatarUrlFromJsonUrl(c.url, c.size), c.expected)
            << c.url.substr(0, 40) << " at size " << c.size;
    }
}

}  // namespace
