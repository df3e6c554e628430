// The leaderboard interface against the stateful leaderboards fake: boards
// that posts change and reads that see it, the friends' two scopes, queued
// calls and answers that go wrong. Its rows are in social_rows_test.cpp.
#include <gtest/gtest.h>
#include <kqwebtools/json.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_leaderboards.h"
#include "fake_server_suite.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::FormField;
using fake_services::RecordedRequest;
using fake_services::Route;

constexpr const char* kTarselClientId = "1234:game:1.0";
constexpr const char* kTarselDevice = "iphone:device";

class TarselLeaderboardsTest : public FakeClientSuite<TarselLeaderboardsTest> {
protected:
    static void SetUpTestSuite() { StartFake("tarsel_leaderboards_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("tarsel-leaderboards");
        AnswerConfig(kTarselClientId, {"auth", "leaderboard"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        boards_ = std::make_unique<fake_services::FakeLeaderboards>(*server_, &FakeTokenOwner);
        StartClient(kTarselClientId);
    }
    void TearDown() override {
        StopClient();
        boards_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    // The requests to the leaderboards, in order.
    std::vector<RecordedRequest> BoardRequests() const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests())
            if (request.path.rfind("/leaderboards/", 0) == 0)
                out.push_back(request);
        return out;
    }
    static NimbraRequest RequestWith(int32_t type, const char* json) {
        Json::Value params;
        Json::Reader().parse(json, params);
        NimbraRequest request;
        request.SetRequestType(type);
        for (const std::string& key : params.getMemberNames()) {
            if (key == "@token")
                request.SetAccessToken(params[key].asString());
            else
                request[key] = params[key];
        }
        return request;
    }
    static std::vector<std::string> Names(const std::vector<NimbraResponse>& list) {
        std::vector<std::string> out;
        for (const NimbraResponse& entry : list)
            out.push_back(entry.value["name"].asString());
        return out;
    }
    static std::vector<std::string> Names(const NimbraRequest& request) {
        std::vector<NimbraResponse> list;
        request.GetResponseList(&list);
        return Names(list);
    }
    Nimbra_Tarsel& Boards() { return client_->Leaderboards(); }
    void Post(const char* token, const char* board, int32_t score) {
        NimbraRequest post = RequestWith(2007, R"({"sort": false, "display_name": "d"})");
        post.SetAccessToken(token);
        post["name"] = board;
        post["score"] = score;
        ASSERT_EQ(Boards().RunRequest(post), 0);
    }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeLeaderboards> boards_;
};

TEST_F(TarselLeaderboardsTest, PostsChangeTheBoardsThatReadsThenSee) {
    Post("tok-ann", "race", 30);
    Post("tok-bob", "race", 10);
    Post("tok-cid", "race", 20);
    EXPECT_EQ(boards_->Board("race"), "facebook:ann=30\nfacebook:cid=20\nfacebook:bob=10\n");

    // Reads in both orders, through the argument form, which appends.
    std::vector<NimbraResponse> top;
    top.push_back(NimbraResponse{Json::Value("kept"), 0});
    ASSERT_EQ(
        Boards().RetriveTopOfLeaderboard(20, "race", &top, true, 0, 2, "", false, {}, nullptr), 0);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].value.asString(), "kept");
    EXPECT_EQ(top[1].value["name"].asString(), "facebook:bob");
    EXPECT_EQ(top[1].messageType, 4);
    EXPECT_EQ(top[2].value["name"].asString(), "facebook:cid");

    // A replacement only when better, then the friends' board and the
    // player's own deletion.
    NimbraRequest worse =
        RequestWith(2007, R"({"@token": "tok-ann", "sort": false, "name": "race", "score": 5,
                  "display_name": "a", "replace_score_if": "higher"})");
    EXPECT_EQ(Boards().RunRequest(worse), 0);
    EXPECT_EQ(boards_->Board("race"), "facebook:ann=30\nfacebook:cid=20\nfacebook:bob=10\n");
    boards_->SetFriends("facebook:ann", {"facebook:bob"});
    NimbraRequest friends = RequestWith(
        2005, R"({"@token": "tok-ann", "sort": false, "name": "race", "limit": 5, "offset": 0})");
    EXPECT_EQ(Boards().RunRequest(friends), 0);
    EXPECT_EQ(Names(friends), (std::vector<std::string>{"facebook:ann", "facebook:bob"}));
    NimbraRequest remove =
        RequestWith(2008, R"({"@token": "tok-ann", "name": "race", "sort": false})");
    EXPECT_EQ(Boards().RunRequest(remove), 0);
    EXPECT_EQ(boards_->Board("race"), "facebook:cid=20\nfacebook:bob=10\n");

    // A bucket of the tiered board holds the player.
    NimbraRequest bucket =
        RequestWith(2010, R"({"@token": "tok-bob", "sort": false, "name": "race", "limit": 5})");
    EXPECT_EQ(Boards().RunRequest(bucket), 0);
    EXPECT_EQ(Names(bucket), (std::vector<std::string>{"facebook:cid", "facebook:bob"}));

    NimbraRequest clear = RequestWith(2004, R"({"@token": "tok-bob", "name": "race"})");
    EXPECT_EQ(Boards().RunRequest(clear), 0);
    EXPECT_EQ(boards_->Board("race"), "");
}

TEST_F(TarselLeaderboardsTest, TwoScopeOperationsSendTheTokenOfTheSecond) {
    // The device account signs in for each scope in turn; the token the
    // leaderboard sees is the one held after the second.
    NimbraRequest friends = RequestWith(
        2005, R"({"accountType": 20, "sort": true, "name": "b", "limit": 2, "offset": 0})");
    EXPECT_EQ(Boards().RunRequest(friends), 0);
    std::vector<std::string> scopes;
    for (const RecordedRequest& request : server_->Requests())
        if (request.path == "/authorize")
            scopes.push_back(FormField(request.body, "scope"));
    ASSERT_FALSE(scopes.empty());
    EXPECT_NE(scopes.back().find("social"), std::string::npos);
    EXPECT_NE(scopes.back().find("leaderboard_ro"), std::string::npos);
    std::string held;
    ASSERT_EQ(client_->GetAccessToken(20, &held), 0);
    const std::vector<RecordedRequest> sent = BoardRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(FormField(sent[0].query, "access_token"), held);
}

TEST_F(TarselLeaderboardsTest, QueuedCallsCompleteOnceWithTheirRecords) {
    Post("tok-ann", "q", 3);
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        std::vector<std::pair<int32_t, int32_t>> calls;  // type, status
    };
    auto done = std::make_shared<Done>();
    auto completion = [done](int32_t type, const std::string&, int32_t status, void*) {
        std::lock_guard<std::mutex> lock(done->mutex);
        done->calls.emplace_back(type, status);
        done->signal.notify_all();
    };
    const Nimbra_Tarsel::ExtraParams extra = {{"level", "4"}, {"empty", ""}};
    ASSERT_EQ(
        Boards().PostEntry(20, "q", "Dev", 9, false, "", "", "", &extra, true, completion, nullptr),
        0);
    {
        std::unique_lock<std::mutex> lock(done->mutex);
        ASSERT_TRUE(done->signal.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return done->calls.size() == 1; }));
    }
    std::vector<NimbraResponse> around;
    ASSERT_EQ(
        Boards().RetrieveLeaderboardAroundMe(20, "q", &around, false, 4, true, completion, nullptr),
        0);
    {
        std::unique_lock<std::mutex> lock(done->mutex);
        ASSERT_TRUE(done->signal.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return done->calls.size() == 2; }));
        EXPECT_EQ(done->calls, (std::vector<std::pair<int32_t, int32_t>>{{2007, 0}, {2003, 0}}));
    }
    EXPECT_EQ(Names(around), (std::vector<std::string>{kTarselDevice, "facebook:ann"}));
    const std::vector<RecordedRequest> sent = BoardRequests();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_TRUE(MatchesPattern("access_token={*}&score=9&display_name=Dev&level=4",
                               sent[sent.size() - 2].body))
        << sent[sent.size() - 2].body;
}

TEST_F(TarselLeaderboardsTest, AnswersThatGoWrongFailTheReadWithoutRecords) {
    Post("tok-ann", "w", 1);
    const struct {
        const char* name;
        int status;
        const char* body;
        int64_t cutAfter;
        int stallMs;
        int32_t expected;  // 1: any failure
    } cases[] = {
        {"garbage", 200, "<html>no</html>", -1, 0, -12},
        {"empty", 200, "", -1, 0, -22},
        {"cut", 200, R"([{"name": "a"}, {"name": "b"}])", 5, 0, 1},
        {"slow and cut", 200, R"([{"name": "a"}])", 3, 300, 1},
        {"server error", 500, "{}", -1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Route route;
        route.method = "GET";
        route.path = "/leaderboards/desc/w";
        route.status = c.status;
        route.contentType = "application/json";
        route.body = c.body;
        route.cutAfter = c.cutAfter;
        route.stallMs = c.stallMs;
        server_->AddRoute(route);
        NimbraRequest request =
            RequestWith(2001, R"({"@token": "tok-ann", "sort": false, "name": "w", "limit": 3})");
        request.TransferState().maxRetries = 0;
        const int32_t status = Boards().RunRequest(request);
        if (c.expected == 1)
            EXPECT_NE(status, 0);
        else
            EXPECT_EQ(status, c.expected);
        EXPECT_TRUE(Names(request).empty());
        // The argument form retries failed transfers; its parse is the same.
        if (c.expected == 1)
            continue;
        std::vector<NimbraResponse> list;
        EXPECT_EQ(
            Boards().RetriveTopOfLeaderboard(20, "w", &list, false, 0, 3, "", false, {}, nullptr),
            c.expected);
        EXPECT_TRUE(list.empty());
    }
}

}  // namespace
