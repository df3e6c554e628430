// The federation back end: its answer shapes as tables, then the back end
// against the services fake (accounts for the token, plain routes for the
// social and message services): unserved opcodes, the friend list kept for
// an hour, the message list, and answers that are garbage, cut, refused,
// closed or still running when the back end goes away.
#include "fed_server_manager.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_server_suite.h"
#include "fed_reply.h"

namespace {

using fake_services::Route;

// The expectations stream this after themselves, so that a failure prints the whole answer and not
// only the member that differed.
std::string Shown(const Json::Value& value) {
    return Json::writeString(Json::StreamWriterBuilder(), value);
}

// The parse result is not checked, so the text must be valid JSON: a slip in a literal shows up
// later as a failed expectation and not as a parse error.
Json::Value Parsed(const char* text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// Splits a JSON array into the vector form that the list builders take, in the array's order. The
// loop keeps the temporary from Parsed alive until it ends, so the references into it stay valid.
std::vector<Json::Value> Items(const char* text) {
    std::vector<Json::Value> out;
    for (const Json::Value& item : Parsed(text))
        out.push_back(item);
    return out;
}

TEST(FedReply, MessagesAreKeyedBySenderAndCareGiftsRenamed) {
    // The input repeats one sender, gives two senders a gift type each, and ends with two elements
    // that have no usable sender.
    const Json::Value list = BuildMessageList(Items(R"([
        {"from": "facebook:ann", "body": "first", "id": "m1", "to": "iphone:me"},
        {"from": "facebook:ann", "body": "second", "id": 2, "to_deliver_on": "2026-01-01",
         "social_name": "Ann"},
        {"from": "facebook:bob", "gift_type": "customer_care", "body": "sorry"},
        {"from": "facebook:cy", "gift_type": "hacker_redeem"},
        {"from": ["not", "text"], "body": {"deep": 1}},
        7])"));
    // Six elements make four keys: ann's two messages share one, each gift type has its own fixed
    // key in place of bob or cy, and the last two fall together under the empty key.
    ASSERT_EQ(list.size(), 4u) << Shown(list);
    const Json::Value& ann = list["facebook:ann"];
    EXPECT_EQ(ann["MessageBody"].asString(), "second");
    // The id came in as the number 2. asString turns a JSON number into text as well, so this
    // holds whether the builder stores text or the number.
    EXPECT_EQ(ann["MessageId"].asString(), "2");
    EXPECT_EQ(ann["MessageSendTime"].asString(), "2026-01-01");
    EXPECT_EQ(ann["MessageSenderName"].asString(), "Ann");
    // The second message replaces the first as a whole. Only the first had a "to", and "iphone:me"
    // must not be left over in an entry that now describes the second.
    EXPECT_EQ(ann["MessageSendTo"].asString(), "");
    // The type number tells the kinds apart within one entry shape: 0 is a plain message, 1 a
    // friend request (checked below), 2 customer care and 3 a redeem gift.
    EXPECT_EQ(ann["MessageType"].asInt(), 0);
    EXPECT_EQ(list["CustomCare"]["MessageType"].asInt(), 2);
    // The sender id inside the entry is renamed along with the key, so the two agree and the real
    // sender "facebook:bob" appears in neither.
    EXPECT_EQ(list["CustomCare"]["MessageSenderId"].asString(), "CustomCare");
    EXPECT_EQ(list["HackerRedeem"]["MessageType"].asInt(), 3);
    // The sender that is no text and the element that is no object share
    // the empty sender id; the later one is kept.
    EXPECT_EQ(list[""]["MessageBody"].asString(), "");

    // Requests are keyed by the requester's credential. The second requester is a text where an
    // object belongs: it yields the empty key, but its request id is still kept.
    const Json::Value requests = BuildFriendRequestList(Items(R"([
        {"id": "r1", "creation": 12, "requester": {"name": "Dee", "credential": "facebook:dee"}},
        {"id": "r2", "requester": "broken"}])"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests["facebook:dee"]["MessageSender"].asString(), "Dee");
    EXPECT_EQ(requests["facebook:dee"]["MessageSendTime"].asString(), "12");
    EXPECT_EQ(requests["facebook:dee"]["MessageType"].asInt(), 1);
    EXPECT_EQ(requests[""]["MessageId"].asString(), "r2");
}

TEST(FedReply, FriendPagesKicksCouponsAndTheSendLog) {
    const std::vector<std::string> eight = {"a", "b", "c", "d", "e", "f", "g", "h"};
    struct PageCase {
        int64_t offset, count;
        int members;  // -1: null
    } pages[] = {{5, 10, 3}, {0, 8, 8},   {0, 3, 3},   {7, 1, 1},        {8, 1, -1},
                 {0, 0, -1}, {-1, 4, -1}, {2, -3, -1}, {1, INT64_MAX, 7}};
    // A page is cut to what is left: offset 5 of eight with count 10 gives f, g and h. The last
    // row asks for INT64_MAX from offset 1, where offset + count would overflow, and must give the
    // remaining 7. A start at the end, a negative offset and a count of zero or less all give
    // null.
    for (const PageCase& c : pages) {
        const Json::Value page = BuildFriendPage(eight, c.offset, c.count);
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count));
        if (c.members < 0) {
            EXPECT_TRUE(page.isNull());
        } else {
            EXPECT_EQ(page.size(), unsigned(c.members));
            // A page is an object keyed by credential, so its start is checked by looking up the
            // member at the offset. The index is in range here, because the rows with a bad offset
            // expect null and took the branch above.
            EXPECT_EQ(page[eight[c.offset]]["Credential"].asString(), eight[c.offset]);
        }
    }

    // One event's data and whether it must end the session. Only an object whose "type" is the
    // text "connection" does; a list holding that word, the bare word, an unclosed object, empty
    // data and an array do not.
    struct KickCase {
        const char* data;
        bool kick;
    } kicks[] = {{R"({"type":"connection"})", true},
                 {R"({"type":"message"})", false},
                 {R"({"type":["connection"]})", false},
                 {"connection", false},
                 {R"({"type":"connection")", false},
                 {"", false},
                 {"[1]", false}};
    for (const KickCase& c : kicks)
        EXPECT_EQ(IsKickAlert(c.data), c.kick) << c.data;

    // The coupon reader accepts a comment inside the JSON, while text that stops early gives null
    // and not a partly filled object.
    EXPECT_EQ(ParseCouponAnswer("{\"coins\": 5 /* gift */}")["coins"].asInt(), 5);
    EXPECT_TRUE(ParseCouponAnswer("{\"coins\": ").isNull());
    // Nesting past the reader's cap is refused, not thrown by the JSON
    // library (the fuzzer's first find: the program has no exceptions).
    const std::string deep = "{\"a\": " + std::string(200, '[');
    EXPECT_TRUE(ParseCouponAnswer(deep).isNull());
    EXPECT_FALSE(IsKickAlert(deep));

    // The username and the scope are no secrets, and the name has to remain in the log line: an
    // empty result would pass the loop below but not the check that follows.
    const std::string logged = CFedServerManager::LoggedParams(Parsed(
        R"({"username": "ann", "password": "pw-1", "secret": "s-2", "token": "t-3", "scope": "x"})"));
    EXPECT_NE(logged.find("ann"), std::string::npos);
    // Both the values and the member names are searched for, so a masked entry such as a
    // "password" with stars would fail too.
    for (const char* hidden : {"pw-1", "s-2", "t-3", "password", "secret", "token"})
        EXPECT_EQ(logged.find(hidden), std::string::npos) << hidden;
}

// Keeps in memory what the back end loads and saves through its session. The mutex covers the
// friend list, its time and the trophies, and a test that reads them while a manager is alive
// takes it as well.
class TestFedSession : public IFedSession {
public:
    std::string GetDataCenterName() override { return "eu"; }
    int32_t GetCurrentAccountType() override { return 20; }
    int64_t GetServerTime() override { return now.load(); }
    void LoadFriends(std::vector<std::string>* credentials, int64_t* refreshTime) override {
        std::lock_guard<std::mutex> lock(mutex);
        *credentials = saved;
        *refreshTime = savedRefresh;
    }
    // Each save replaces the list and its time together under one lock, so a reader never sees a
    // new list with an old refresh time.
    void SaveFriends(const std::vector<std::string>& credentials, int64_t refreshTime) override {
        std::lock_guard<std::mutex> lock(mutex);
        saved = credentials;
        savedRefresh = refreshTime;
        ++saves;
    }
    void AddTrophyProgress(int32_t trophy, int32_t amount) override {
        std::lock_guard<std::mutex> lock(mutex);
        // Amounts are added up, so progress reported twice shows as 2 and cannot hide behind an
        // overwritten 1.
        trophies[trophy] += amount;
    }
    void UpdateInGameBrowserBaseUrl() override {}

    // Counted in seconds: the friend list test moves it by 3600 and then 3601 to stand on either
    // side of the hour. It is atomic so that a test can set it without the lock.
    std::atomic<int64_t> now{100000};
    std::mutex mutex;
    std::vector<std::string> saved;
    int64_t savedRefresh = 0;
    int saves = 0;
    std::map<int32_t, int32_t> trophies;
};

// Used both for the configuration answer and for starting the client, so that the two speak of the
// same client id.
constexpr const char* kFedClientId = "1234:fed:1.0";

// The fake server is started once for the suite, while the sandbox, the accounts and the client
// are made anew for each test. Tests build their own session and manager on top of these.
class FedServerManagerTest : public FakeClientSuite<FedServerManagerTest> {
protected:
    static void SetUpTestSuite() { StartFake("fed_manager_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    // The configuration and the accounts are in place before the client starts, so its first calls
    // can already be answered.
    void SetUp() override {
        OpenSandbox("fed-manager");
        AnswerConfig(kFedClientId, {"auth", "social", "message", "alert", "asset"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        StartClient(kFedClientId);
    }
    // Undone in the reverse order of SetUp: the client stops before the accounts and the sandbox
    // it worked with go away.
    void TearDown() override {
        StopClient();
        accounts_.reset();
        CloseSandbox();
    }
    // Adds a GET route with a JSON content type. The shape runs after these defaults and can
    // replace any of them, as the event stream tests do with the content type.
    void Answer(const std::string& path, const std::function<void(Route&)>& shape) {
        Route route;
        route.method = "GET";
        route.path = path;
        route.contentType = "application/json";
        shape(route);
        server_->AddRoute(route);
    }
    // The fixture owns the request and callers must not delete the pointer. Without params, the
    // request keeps the value it was constructed with.
    COnlineRequest* Request(int32_t opcode, const char* params = nullptr) {
        auto* request = new COnlineRequest();
        request->SetOpcode(opcode);
        request->target = COnlineRequest::kFederation;
        if (params != nullptr)
            Json::Reader().parse(params, request->params);
        owned_.emplace_back(request);
        return request;
    }
    static bool Done(const COnlineRequest* request) {
        return request->GetState() == COnlineRequest::kDone;
    }
    // Sends the request, turns once and waits for its completion.
    bool Run(CFedServerManager& manager, COnlineRequest* request) {
        manager.Send(request);
        // One Update takes one request from the queue, so nothing older may be waiting in this
        // manager, or that one would be sent instead.
        manager.Update();
        // At most 4000 waits of 10 ms, about 40 seconds. Update is not called again, so the
        // completion has to arrive from another thread.
        for (int i = 0; i < 4000 && !Done(request); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Done(request);
    }
    // Matches the start of the path and ignores the method, so a POST counts like a GET on the
    // same path. An import therefore adds two: its own call and the fetch of the new list.
    size_t Fetches(const std::string& prefix) const {
        size_t count = 0;
        for (const fake_services::RecordedRequest& request : server_->Requests())
            if (request.path.rfind(prefix, 0) == 0)
                ++count;
        return count;
    }
    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    // The requests live as long as the fixture, which is destroyed after TearDown. A completion
    // that comes late still finds its request, even when the manager that sent it is gone.
    std::vector<std::unique_ptr<COnlineRequest>> owned_;
};

TEST_F(FedServerManagerTest, UnservedOpcodesAndAnInitialisedClientCompleteAtOnce) {
    // The session is declared before the manager that is given its address, so it is destroyed
    // after it. The other tests keep the same order.
    TestFedSession session;
    CFedServerManager manager(&session);
    COnlineRequest* unserved = Request(63, R"({"token": "t", "key": "k"})");
    COnlineRequest* init = Request(0);
    manager.Send(unserved);
    manager.Send(init);
    // Send only puts the request in the queue; nothing completes before the next turn.
    EXPECT_EQ(manager.QueueSize(), 2u);
    manager.Update();
    EXPECT_TRUE(Done(unserved));
    // An opcode the back end does not serve completes with -10012 in the same turn, without
    // waiting for any answer.
    EXPECT_EQ(unserved->result, -10012);
    EXPECT_EQ(manager.QueueSize(), 1u);
    manager.Update();
    EXPECT_TRUE(Done(init));
    // The fixture has already started the client, so the request to initialise it completes at
    // once with -10002.
    EXPECT_EQ(init->result, -10002);
    EXPECT_EQ(manager.QueueSize(), 0u);
}

TEST_F(FedServerManagerTest, FriendListIsKeptForAnHourAndPaged) {
    Answer("/accounts/me/connections*", [](Route& route) {
        route.body = R"([{"credential": "facebook:ann"}, {"credential": "facebook:bob"},
                         {"credential": "facebook:ann"}, {"name": "no credential"}])";
    });
    TestFedSession session;
    CFedServerManager manager(&session);
    COnlineRequest* first = Request(71, R"({"offset": 0, "limit": 10})");
    ASSERT_TRUE(Run(manager, first));
    ASSERT_EQ(first->result, 0);
    const Json::Value& page = first->response["FriendList"];
    // Four elements make three friends: the second ann is dropped as a duplicate, while the
    // element without a credential still counts as one entry.
    EXPECT_EQ(page.size(), 3u) << Shown(first->response);
    EXPECT_EQ(page["facebook:bob"]["Credential"].asString(), "facebook:bob");
    EXPECT_EQ(Fetches("/accounts/me/connections"), 1u);
    EXPECT_NE(server_->Requests().back().query.find("game=mygame"), std::string::npos);
    {
        std::lock_guard<std::mutex> lock(session.mutex);
        EXPECT_EQ(session.saved.size(), 3u);
        EXPECT_EQ(session.savedRefresh, 100000);
    }

    // Within the hour: the list answers, without a call.
    session.now = 103600;
    // The age is 103600 - 100000 = 3600 s, which still counts as fresh, so the hour includes its
    // last second. Offset 1 with limit 1 picks bob, the second of the stored friends.
    COnlineRequest* second = Request(71, R"({"offset": 1, "limit": 1})");
    manager.Send(second);
    manager.Update();
    ASSERT_TRUE(Done(second)) << "answered in the turn";
    EXPECT_EQ(second->response["FriendList"].size(), 1u);
    EXPECT_TRUE(second->response["FriendList"].isMember("facebook:bob"));
    EXPECT_EQ(Fetches("/accounts/me/connections"), 1u);

    // An import's refresh never empties the list for its age.
    session.now = 103601;
    // At an age of 3601 s the list would normally be fetched again. It is enough that "fromImport"
    // is present: its value here is false, and the list is still kept.
    COnlineRequest* imported = Request(71, R"({"offset": 0, "limit": 2, "fromImport": false})");
    manager.Send(imported);
    manager.Update();
    ASSERT_TRUE(Done(imported));
    EXPECT_EQ(Fetches("/accounts/me/connections"), 1u);

    // 3601 s after the refresh: emptied and asked again.
    COnlineRequest* stale = Request(71, R"({"offset": 0, "limit": 10})");
    ASSERT_TRUE(Run(manager, stale));
    EXPECT_EQ(Fetches("/accounts/me/connections"), 2u);
    EXPECT_EQ(stale->response["FriendList"].size(), 3u);

    // A later back end starts from what the save game holds.
    CFedServerManager again(&session);
    // No request was sent on this manager, so its three credentials can only come from the
    // session's LoadFriends.
    EXPECT_EQ(again.FriendCredentials().size(), 3u);
}

TEST_F(FedServerManagerTest, MessagesArriveKeyedBySender) {
    Answer("/messages*", [](Route& route) {
        route.body = R"([{"from": "facebook:ann", "body": "one", "id": "1"},
                         {"from": "facebook:ann", "body": "two", "id": "2"},
                         {"from": "x", "gift_type": "customer_care", "body": "care"}])";
    });
    TestFedSession session;
    CFedServerManager manager(&session);
    COnlineRequest* inbox = Request(65, R"({"transport": 2, "delete": true})");
    ASSERT_TRUE(Run(manager, inbox));
    ASSERT_EQ(inbox->result, 0);
    const Json::Value& list = inbox->response["MessageList"];
    // Three messages under two keys: ann's second replaces her first, and the care gift is filed
    // under its fixed name and not under "x".
    EXPECT_EQ(list.size(), 2u) << Shown(inbox->response);
    EXPECT_EQ(list["facebook:ann"]["MessageBody"].asString(), "two");
    EXPECT_EQ(list["CustomCare"]["MessageType"].asInt(), 2);
}

TEST_F(FedServerManagerTest, FriendRequestsAreListedAndAnAcceptAdvancesTheTrophyOnce) {
    Answer("/accounts/me/requests*", [](Route& route) {
        route.body = R"([{"id": "r1", "creation": "2026-01-02",
                          "requester": {"name": "Dee", "credential": "facebook:dee"}}])";
    });
    Route accept;
    accept.method = "POST";
    accept.path = "/accounts/me/requests/r1/accept";
    accept.body = "";
    server_->AddRoute(accept);
    // The same object is changed and added a second time, so the route for r2 differs from the one
    // for r1 only in its path and its status.
    accept.path = "/accounts/me/requests/r2/accept";
    accept.status = 404;
    server_->AddRoute(accept);

    TestFedSession session;
    CFedServerManager manager(&session);
    COnlineRequest* list = Request(69);
    ASSERT_TRUE(Run(manager, list));
    ASSERT_EQ(list->result, 0);
    EXPECT_EQ(list->response["FriendRequestList"]["facebook:dee"]["MessageId"].asString(), "r1")
        << Shown(list->response);

    COnlineRequest* accepted = Request(68, R"({"request_id": "r1"})");
    COnlineRequest* refused = Request(68, R"({"request_id": "r2"})");
    ASSERT_TRUE(Run(manager, accepted));
    ASSERT_TRUE(Run(manager, refused));
    EXPECT_EQ(accepted->result, 0);
    EXPECT_NE(refused->result, 0);
    // Declared after the manager, so the lock is released before the manager is destroyed.
    std::lock_guard<std::mutex> lock(session.mutex);
    // A count of 2 would mean that the refused accept had advanced the trophy too.
    EXPECT_EQ(session.trophies[21], 1);
}

// The service handlers against the fake: each reaches its service with the
// game's parameters and completes with the service's status, an error
// answer as that status; the coupon's answer and the credential list are
// read back, and an import fetches the new friend list on the same request.
TEST_F(FedServerManagerTest, EachServiceHandlerCarriesItsRequestAndTheAnswersStatus) {
    struct Case {
        int32_t opcode;
        const char* params;
        const char* method;
        const char* route;
        int status;
        const char* body;
        // What the recorded request must hold (its path and query, or body).
        const char* sent;
        int32_t result;
    } cases[] = {
        {61, R"({"username": "carol", "password": "pw", "credential_type": 0,
                "credentialsToLinkTo": 20, "if_exists": "error"})",
         "POST", "/users/me/credentials", 200, "{}", "carol", 0},
        {61, R"({"username": "carol", "password": "pw", "credential_type": 0,
                "credentialsToLinkTo": 20, "if_exists": "error"})",
         "POST", "/users/me/credentials", 409, R"({"error": "credential_in_use"})", "carol", 409},
        {64, R"({"msgid": "m7", "token": "tk"})", "DELETE", "/messages*", 200, "", "m7", 0},
        {64, R"({"msgid": "m8", "token": "tk"})", "DELETE", "/messages*", 404, "", "m8", 404},
        {70, R"({"request_id": "r9", "token": "tk"})", "POST", "/accounts/me/requests/r9/ignore",
         200, "", "/accounts/me/requests/r9/ignore", 0},
        {72, R"({"target_credential": "facebook:bob"})", "POST", "/accounts/me/connections*", 200,
         "", "bob", 0},
        {72, R"({"target_credential": "facebook:bob"})", "POST", "/accounts/me/connections*", 403,
         "", "bob", 403},
        {76, R"({"coupon_code": "SPRING26"})", "GET", "/coupons*", 200, R"({"items": {"coin": 5}})",
         "SPRING26", 0},
        {76, R"({"coupon_code": "USED"})", "GET", "/coupons*", 404, "", "USED", 404},
        {99, nullptr, "GET", "/users/me", 200,
         R"({"credentials": ["facebook:alice", "gamecenter:g"]})", "/users/me", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << c.opcode << " status " << c.status);
        Route route;
        route.method = c.method;
        route.path = c.route;
        route.status = c.status;
        route.contentType = "application/json";
        route.body = c.body;
        // Rows that share a method and a path rely on the route added last being the one that
        // answers: the first credentials row gets 200 and the next one 409 from the same path.
        server_->AddRoute(route);
        TestFedSession session;
        CFedServerManager manager(&session);
        // The server's record runs on from row to row, so only requests from this index on may
        // count. Otherwise the "carol" of the first row would also satisfy the second.
        const size_t before = server_->Requests().size();
        COnlineRequest* request = Request(c.opcode, c.params);
        ASSERT_TRUE(Run(manager, request));
        EXPECT_EQ(request->result, c.result) << Shown(request->response);
        bool reached = false;
        const std::vector<fake_services::RecordedRequest> sent = server_->Requests();
        // Looks for a single request that has both the right method and the expected text, since
        // the parameter may travel in the path, the query or the body depending on the service.
        for (size_t i = before; i < sent.size(); ++i)
            reached = reached || (sent[i].method == c.method &&
                                  (sent[i].target.find(c.sent) != std::string::npos ||
                                   sent[i].body.find(c.sent) != std::string::npos));
        EXPECT_TRUE(reached) << "no " << c.method << " carrying " << c.sent;
        if (c.opcode == 76 && c.result == 0)
            EXPECT_EQ(request->response["items"]["coin"].asInt(), 5) << Shown(request->response);
        if (c.opcode == 99) {
            ASSERT_TRUE(request->response.isArray()) << Shown(request->response);
            // The response is an array whose first element is the credential list itself, hence
            // the two indexes.
            EXPECT_EQ(request->response[0][1].asString(), "gamecenter:g");
        }
    }

    // The import replaces the stored friends with the list fetched after it.
    Answer("/accounts/me/connections*",
           [](Route& route) { route.body = R"([{"credential": "facebook:dee"}])"; });
    // The last POST route the table added on this path answers 403, so the import needs one of its
    // own, added later. The GET route above serves the list that is fetched afterwards.
    Route import;
    import.method = "POST";
    import.path = "/accounts/me/connections*";
    import.contentType = "application/json";
    import.body = "{}";
    server_->AddRoute(import);
    TestFedSession session;
    // Set before the manager is built, because a manager takes the saved list over when it starts.
    session.saved = {"facebook:old"};
    CFedServerManager manager(&session);
    const size_t fetched = Fetches("/accounts/me/connections");
    COnlineRequest* imported =
        Request(73, R"({"from_credential": "facebook:dee", "secret": "s", "token": "tk"})");
    ASSERT_TRUE(Run(manager, imported));
    ASSERT_EQ(imported->result, 0);
    // The answer is the refetch's empty page; the stored list is the new one.
    EXPECT_TRUE(imported->response["FriendList"].isNull()) << Shown(imported->response);
    {
        std::lock_guard<std::mutex> lock(session.mutex);
        // Compared as a whole, so "facebook:old" must be gone and not merely joined by the new
        // friend.
        EXPECT_EQ(session.saved, std::vector<std::string>{"facebook:dee"});
    }
    EXPECT_EQ(Fetches("/accounts/me/connections"), fetched + 2) << "the import, then the new list";
}

// A refused login completes with the service's status and, the client
// holding no token for the account type yet, no "token" member.
TEST_F(FedServerManagerTest, ALoginCompletesWithTheStatusAndTheAccountsToken) {
    // The fake knows the user by the full credential, while the login below gives account type 0
    // and the bare name. The two have to come together for the login to succeed.
    accounts_->AddUser("facebook:alice", "secret");
    TestFedSession session;
    CFedServerManager manager(&session);
    // The refused login has to come first: after a successful one the client holds a token for
    // this account type, and the check for a missing "token" would no longer mean anything.
    COnlineRequest* refused = Request(
        60, R"({"accountType": 0, "username": "alice", "password": "wrong", "scope": "auth"})");
    ASSERT_TRUE(Run(manager, refused));
    EXPECT_EQ(refused->result, 401);
    EXPECT_TRUE(refused->response.isObject());
    EXPECT_FALSE(refused->response.isMember("token")) << Shown(refused->response);

    COnlineRequest* login = Request(
        60, R"({"accountType": 0, "username": "alice", "password": "secret", "scope": "auth"})");
    ASSERT_TRUE(Run(manager, login));
    ASSERT_EQ(login->result, 0);
    EXPECT_FALSE(login->response["token"].asString().empty()) << Shown(login->response);
}

TEST_F(FedServerManagerTest, AnswersThatGoWrongFailTheRequest) {
    struct Case {
        const char* name;
        std::function<void(Route&)> shape;
    } cases[] = {
        {"garbage", [](Route& r) { r.body = "{{ not json at all"; }},
        {"refused",
         [](Route& r) {
             // The body is a valid empty list, so only the status can make this request fail. A
             // back end that looked at the body alone would report an empty friend list.
             r.status = 404;
             r.body = "[]";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFedSession session;
        Answer("/accounts/me/connections*", c.shape);
        CFedServerManager manager(&session);
        COnlineRequest* request = Request(71, R"({"offset": 0, "limit": 10})");
        ASSERT_TRUE(Run(manager, request));
        EXPECT_NE(request->result, 0);
        EXPECT_FALSE(request->response.isMember("FriendList")) << Shown(request->response);
        // A failed fetch leaves the stored list as it was, which is empty here because each case
        // starts with a new session.
        EXPECT_TRUE(manager.FriendCredentials().empty());
    }
}

// The client retries an answer cut short or closed before its end; the
// friend list holds only what a whole answer gave, never a part.
TEST_F(FedServerManagerTest, ACutOrClosedAnswerLeavesNoPartOfTheList) {
    // The number of body bytes sent before the connection ends: 12 stops inside the word
    // "credential" of the first element, 0 stops before any of the body.
    for (int64_t cut : {12, 0}) {
        SCOPED_TRACE(cut);
        auto answers = std::make_shared<std::atomic<int>>(0);
        Answer("/accounts/me/connections*", [&](Route& route) {
            route.body = R"([{"credential": "facebook:ann"}, {"credential": "facebook:bob"}])";
            // The server keeps the handler beyond this pass of the loop, so the handler holds the
            // counter by shared pointer and the cut by value. The outer lambda runs inside Answer
            // and may capture by reference.
            route.handler = [answers, cut](const fake_services::RecordedRequest&, Route& answer) {
                // fetch_add returns the count before the addition, so only the first answer is cut
                // and the retry gets the whole body.
                if (answers->fetch_add(1) == 0)
                    answer.cutAfter = cut;
            };
        });
        TestFedSession session;
        CFedServerManager manager(&session);
        COnlineRequest* request = Request(71, R"({"offset": 0, "limit": 10})");
        ASSERT_TRUE(Run(manager, request));
        // Exactly two: the broken answer and one retry. A third would mean that a whole answer had
        // been asked for again.
        EXPECT_EQ(answers->load(), 2);
        EXPECT_EQ(request->result, 0);
        EXPECT_EQ(request->response["FriendList"].size(), 2u);
        EXPECT_EQ(manager.FriendCredentials(),
                  (std::vector<std::string>{"facebook:ann", "facebook:bob"}));
    }
}

// The stream's thread only marks the kick, and only a connection event
// marks it; the main thread takes the mark once.
TEST_F(FedServerManagerTest, OnlyAConnectionAlertMarksAKick) {
    Answer("/alerts/me*", [](Route& route) {
        route.contentType = "text/event-stream";
        // The number beside each event is the wait before it in milliseconds. The check after 350
        // ms falls between the message at 0 and the connection event at 700, and the empty last
        // entry holds the stream open.
        route.sse = {{"data: {\"type\": \"message\", \"from\": \"facebook:ann\"}\n\n", 0},
                     {"data: {\"type\": \"connection\"}\n\n", 700},
                     {"", 5000}};
    });
    TestFedSession session;
    CFedServerManager manager(&session);
    COnlineRequest* alerts = Request(75);
    manager.Send(alerts);
    manager.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_FALSE(manager.TakeKick()) << "a message event changes nothing";
    bool kicked = false;
    // Up to 500 waits of 10 ms, about 5 seconds, for the connection event to pass through the
    // stream's thread.
    for (int i = 0; i < 500 && !kicked; ++i) {
        kicked = manager.TakeKick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(kicked);
    EXPECT_FALSE(manager.TakeKick());
    EXPECT_EQ(manager.StopAlertService(), 0);
}

// The manager's clock in the restart test. It stands outside the test so that the lambda handed to
// the manager needs no capture, and it is atomic so that a read from another thread is well
// defined.
std::atomic<int64_t> g_fedClockMs{1000000};

// An alert stream that ends while it is wanted (here the server closes it;
// in the field also its queue bound or its inactivity limit) is started
// again after a wait that doubles with each end, and a kick that comes on
// the new stream is heard. A stopped stream stays stopped.
TEST_F(FedServerManagerTest, AnEndedAlertStreamIsStartedAgainLaterAndLater) {
    Answer("/alerts/me*", [](Route& route) {
        route.contentType = "text/event-stream";
        // With a single event and nothing to hold the stream open, the server closes it right
        // after the message, which is the end the test needs.
        route.sse = {{"data: {\"type\": \"message\", \"from\": \"facebook:ann\"}\n\n", 0}};
    });
    TestFedSession session;
    CFedServerManager manager(&session);
    manager.SetClockForTesting([] { return g_fedClockMs.load(); });
    // Waits in real time for the stream to end, about 10 seconds at most. The pause before a
    // restart runs on the test's clock and does not pass meanwhile.
    const auto waitForEnd = [&] {
        for (int i = 0; i < 1000 && !manager.AlertStreamEnded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return manager.AlertStreamEnded();
    };
    // Returns the count and not a yes or no, so the caller's comparison also fails when more
    // streams were opened than expected.
    const auto waitForFetches = [&](size_t count) {
        for (int i = 0; i < 1000 && Fetches("/alerts/me") < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Fetches("/alerts/me");
    };
    manager.Send(Request(75));
    manager.Update();
    ASSERT_EQ(waitForFetches(1), 1u);
    for (const int64_t wait :
         {CFedServerManager::kAlertRetryFirstMs, 2 * CFedServerManager::kAlertRetryFirstMs}) {
        ASSERT_TRUE(waitForEnd());
        const size_t before = Fetches("/alerts/me");
        manager.Update();  // the wait begins
        // Stops one millisecond short of the due time, where a turn must start nothing. The
        // millisecond added below makes the restart due, which pins the wait exactly: once the
        // first wait, then twice that.
        g_fedClockMs += wait - 1;
        manager.Update();
        EXPECT_EQ(Fetches("/alerts/me"), before) << wait;
        g_fedClockMs += 1;
        manager.Update();
        EXPECT_EQ(waitForFetches(before + 1), before + 1) << wait;
    }
    EXPECT_EQ(manager.AlertRestarts(), 2);
    // The third stream brings the kick (the last route added answers).
    Answer("/alerts/me*", [](Route& route) {
        route.contentType = "text/event-stream";
        // The empty entry keeps this stream open for a minute, so it is still running when the
        // test stops it and its own end cannot cause another restart.
        route.sse = {{"data: {\"type\": \"connection\"}\n\n", 0}, {"", 60000}};
    });
    // The stream running now was requested under the old route and closes by itself. Only the
    // restart after it meets the new route.
    ASSERT_TRUE(waitForEnd());
    manager.Update();
    // The third wait of the doubling: the first wait, twice that, and now four times.
    g_fedClockMs += 4 * CFedServerManager::kAlertRetryFirstMs;
    manager.Update();
    bool kicked = false;
    for (int i = 0; i < 1000 && !kicked; ++i) {
        kicked = manager.TakeKick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(kicked);
    // Stopped: its end is the stop's, and nothing starts it again.
    EXPECT_EQ(manager.StopAlertService(), 0);
    const size_t stopped = Fetches("/alerts/me");
    // Each of the 20 turns moves the clock by kAlertRetryLastMs, so a restart still pending would
    // come due, and the short real sleep gives its request time to reach the server's record.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_fedClockMs += CFedServerManager::kAlertRetryLastMs;
        manager.Update();
    }
    EXPECT_FALSE(manager.AlertStreamEnded());
    EXPECT_EQ(Fetches("/alerts/me"), stopped);
    EXPECT_EQ(manager.AlertRestarts(), 3);
}

TEST_F(FedServerManagerTest, ACompletionAfterTheBackEndIsGoneTouchesNothing) {
    Answer("/accounts/me/connections*", [](Route& route) {
        route.body = R"([{"credential": "facebook:ann"}])";
        // Holds the answer back long enough for the manager to be destroyed while the call is
        // still under way.
        route.stallMs = 800;
    });
    TestFedSession session;
    COnlineRequest* request = Request(71, R"({"offset": 0, "limit": 10})");
    {
        CFedServerManager manager(&session);
        manager.Send(request);
        manager.Update();
        // Confirms that the request is still open when the scope ends; otherwise the checks below
        // would prove nothing.
        EXPECT_FALSE(Done(request));
    }
    // Outlasts the 800 ms stall, so the answer has had time to arrive before the request and the
    // session are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The request is never completed once its back end is gone: its state, its response and the
    // saved friends all stay as they were.
    EXPECT_FALSE(Done(request));
    EXPECT_TRUE(request->response.isNull());
    std::lock_guard<std::mutex> lock(session.mutex);
    EXPECT_TRUE(session.saved.empty());
}

}  // namespace
