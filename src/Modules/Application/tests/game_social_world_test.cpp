// The social screen's requests as the game hands them to the server
// session's catalogue: each opcode becomes the catalogue's request with the
// screen's parameters and the screen as the answer's context (no thread
// runs, so they wait in the queue).
#include <gtest/gtest.h>

#include <json/reader.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <atomic>
#include <chrono>
#include <thread>

#include "Nimbra/Nimbra.h"
#include "trophy_manager.h"
#include "crm/crm_manager.h"
#include "fake_accounts.h"
#include "fake_messages.h"
#include "fake_server_suite.h"
#include "fed_server_manager.h"
#include "later_managers.h"
#include "online_facade.h"
#include "worlds/game_leaderboard_world.h"
#include "worlds/game_social_world.h"
#include "later_services.h"
#include "leaderboard_world.h"
#include "server_online_manager.h"
#include "social_world.h"

namespace {

// A back end that drops what it is sent: Send neither keeps nor completes the request, so nothing
// is answered. The tests use it for all three slots, which lets them read requests from the queue
// exactly as they were put there.
class IdleBackEnd final : public IOnlineBackEnd {
public:
    void Send(COnlineRequest*) override {}
    void Update() override {}
};

class IdleHost final : public IOnlineSessionHost {
public:
    bool IsTerminating() override { return false; }
    bool IsInternetReachable() override { return true; }
};

// The parse check is an EXPECT, so a malformed literal marks the test failed and prints its text,
// but the caller still gets a value back and runs on.
Json::Value Parse(const char* text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

TEST(GameSocialWorld, TheScreensRequestsReachTheCatalogueWithTheirParametersAndContext) {
    IdleHost host;
    CServerOnlineManager::BackEnds backEnds;
    backEnds.federation = std::make_unique<IdleBackEnd>();
    backEnds.lobby = std::make_unique<IdleBackEnd>();
    backEnds.social = std::make_unique<IdleBackEnd>();
    // The manager keeps working with the host by address, so the host is declared first and is
    // destroyed after it.
    CServerOnlineManager manager(&host, std::move(backEnds));
    // The catalogue is reached through a global pointer, and this manager lives on the stack. The
    // previous instance is kept so that the pointer can be put back before the manager goes out of
    // scope.
    COnlineManager* before = COnlineManager::GetInstance();
    COnlineManager::SetInstance(&manager);
    ISocialRequests& requests = GameSocialRequests();
    int context = 0;
    // One row per opcode. The expected text names just the members to check: for 81 the credential
    // "facebook:123" must have been split into socialType 4 and id "123", while for 77 the "{}"
    // leaves the opcode as the one thing compared.
    const struct {
        int32_t opcode;
        const char* params;    // what the screen passes
        int32_t queued;        // the opcode that waits in the queue
        const char* expected;  // members of the queued request's parameters
    } rows[] = {
        {15, R"({"credential":"iphone:ada"})", 15, R"({"credential":"iphone:ada"})"},
        {21, "{}", 21, "{}"},
        {22, R"({"id":["17"],"credential":"iphone:bo"})", 22,
         R"({"id":["17"],"credential":"iphone:bo"})"},
        {23, R"({"msgid":"M1"})", 23, R"({"msgid":"M1"})"},
        {52, R"({"msgid":"S1","item":{"Tarrow_Points":"81"}})", 52, R"({"msgid":"S1"})"},
        {64, R"({"msgid":"M2"})", 64, R"({"msgid":"M2"})"},
        {67, R"({"transport":3,"delete":false})", 67, R"({"transport":3,"delete":false})"},
        {68, R"({"request_id":"R1"})", 68, R"({"request_id":"R1"})"},
        {70, R"({"request_id":"R2"})", 70, R"({"request_id":"R2"})"},
        {73, R"({"from_credential":"facebook:9","secret":"s"})", 73,
         R"({"from_credential":"facebook:9","secret":"s"})"},
        {77, R"({"network":4})", 77, "{}"},
        {81, R"({"credential":"facebook:123"})", 81, R"({"socialType":4,"id":"123"})"},
        // The friend page is composed: its federation friend list waits.
        {93, R"({"offset":8,"limit":8})", 71, R"({"offset":8,"limit":8})"},
    };
    // Both the number of requests queued so far and the index of the next one. This works because
    // nothing drains the queue: the third row must find three requests pending and reads the one
    // at index 2.
    size_t at = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opcode);
        ASSERT_EQ(requests.Queue(
                      row.opcode, Parse(row.params), [](const COnlineResponse&) {}, &context),
                  0);
        // Exactly one new request per row, the composed friend page included: at this point 93 has
        // put just its first part in the queue.
        ASSERT_EQ(manager.PendingCount(), at + 1);
        // Reads the newest request, then steps the index, so `at` equals the pending count again.
        // The check after the loop relies on that.
        const COnlineRequest queued = manager.PendingAt(at++);
        EXPECT_EQ(queued.GetOpcode(), row.queued);
        const Json::Value expected = Parse(row.expected);
        // Walks the expected members, not the queued ones, so the catalogue may add parameters of
        // its own without failing the row.
        for (const std::string& key : expected.getMemberNames()) {
            ASSERT_TRUE(queued.params.isMember(key)) << key;
            EXPECT_EQ(queued.params[key], expected[key]) << key;
        }
        // For 93 the waiting request is the inner friend list with opcode 71, not the screen's own
        // call, so its context is not compared with the screen's.
        if (row.opcode != 93) {
            EXPECT_EQ(queued.extra, &context);
        }
    }
    // An opcode the screen never sends queues nothing.
    EXPECT_NE(requests.Queue(5, Json::Value(Json::objectValue), nullptr, &context), 0);
    // The thirteen rows left thirteen requests, and the refused opcode 5 must not have made it
    // fourteen.
    EXPECT_EQ(manager.PendingCount(), at);
    COnlineManager::SetInstance(before);
}

// The leaderboard's rows ask the social networks' back end for their
// pictures, as the social screen's do, not the lobby's profile.
TEST(GameSocialWorld, TheLeaderboardsPictureRequestsGoToTheSocialNetworks) {
    IdleHost host;
    CServerOnlineManager::BackEnds backEnds;
    backEnds.federation = std::make_unique<IdleBackEnd>();
    backEnds.lobby = std::make_unique<IdleBackEnd>();
    backEnds.social = std::make_unique<IdleBackEnd>();
    CServerOnlineManager manager(&host, std::move(backEnds));
    COnlineManager* before = COnlineManager::GetInstance();
    COnlineManager::SetInstance(&manager);
    // Puts the game's implementation behind LeaderboardWorld(). It is paired with the uninstall at
    // the end, which runs while this test's manager is still the global instance.
    InstallGameLeaderboard();
    int context = 0;
    // The credential is split at its first colon: "gamecenter:G:7" gives type 5 and the id "G:7",
    // whose own colon has to survive.
    const struct {
        const char* credential;
        int32_t socialType;
        const char* id;
    } rows[] = {{"facebook:1003", 4, "1003"}, {"gamecenter:G:7", 5, "G:7"}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        Json::Value params(Json::objectValue);
        params["credential"] = rows[i].credential;
        ASSERT_EQ(LeaderboardWorld()->Send(
                      ILeaderboardWorld::kOpAvatar, params, [](const COnlineResponse&) {},
                      &context),
                  0);
        ASSERT_EQ(manager.PendingCount(), i + 1);
        const COnlineRequest queued = manager.PendingAt(i);
        EXPECT_EQ(queued.GetOpcode(), 81);
        // The opcode alone would not show where the request goes; the target is what tells the
        // social networks' back end from the lobby's.
        EXPECT_EQ(queued.target, COnlineRequest::kSocial);
        EXPECT_EQ(queued.params["socialType"].asInt(), rows[i].socialType);
        EXPECT_EQ(queued.params["id"].asString(), rows[i].id);
        EXPECT_EQ(queued.extra, &context);
    }
    UninstallGameLeaderboard();
    COnlineManager::SetInstance(before);
}

// The gift-received flag the platform sets when the player answers a gift
// push's alert is taken once by the social screen's resume.
TEST(GameSocialWorld, TheGiftReceivedFlagIsTakenOnce) {
    // Set by hand here in place of the platform. The first take must return true and clear the
    // shared marker, so that the second take finds nothing.
    LaunchMarkers().receivedGiftPending = true;
    EXPECT_TRUE(GameSocialWorld().TakeGiftReceivedFlag());
    EXPECT_FALSE(GameSocialWorld().TakeGiftReceivedFlag());
    EXPECT_FALSE(LaunchMarkers().receivedGiftPending);
}

// The leaderboard's section reports reach the CRM's pointcuts.
TEST(GameSocialWorld, TheLeaderboardsSectionReportsReachTheCrm) {
    // The test holds its own reference, so it can read the record from the same object that the
    // global instance points to.
    auto crm = std::make_shared<CrmManager>();
    CrmManager::SetInstance(crm);
    ASSERT_EQ(crm->Initialize(Json::Value(Json::objectValue)), 0);
    InstallGameLeaderboard();
    LeaderboardWorld()->TrackEnterSection("multiplayer");
    LeaderboardWorld()->TrackExitSection("multiplayer");
    UninstallGameLeaderboard();
    // Keeps just the trigger calls from the CRM's record. The prefix "CrmManager.Trigger " is 19
    // characters long, so substr(19) leaves the trigger's name and its JSON.
    std::vector<std::string> triggers;
    for (const std::string& call : crm->Record()) {
        if (call.rfind("CrmManager.Trigger ", 0) == 0) {
            triggers.push_back(call.substr(19));
        }
    }
    // Cleared before the comparison, so the global is reset whatever the comparison finds.
    CrmManager::SetInstance(nullptr);
    // The whole list is compared, so the order (enter, then exit) counts and an extra trigger
    // would fail as well.
    EXPECT_EQ(triggers, (std::vector<std::string>{R"(enter_section {"section":"multiplayer"})",
                                                  R"(exit_section {"section":"multiplayer"})"}));
}

// The gift's push through the messaging service on the loopback fake: it
// reaches the receiver's own account on the push transport with the
// payload whole, sent as the device's log-in; refusals send nothing.
constexpr const char* kPushClientId = "1234:push:1.0";

// The fake server is started once for the suite, while the sandbox, the configuration and the
// service fakes are made anew for each test. SetUp leaves the client stopped, because the test
// first checks what a push does without one.
class GameSocialPush : public FakeClientSuite<GameSocialPush> {
protected:
    static void SetUpTestSuite() { StartFake("social_push_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("social-push");
        AnswerConfig(kPushClientId, {"auth", "message"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        messages_ = std::make_unique<fake_services::FakeMessages>(*server_, &FakeTokenOwner);
    }
    void TearDown() override {
        // Taken down in the reverse order of use: the client stops first, so it is no longer
        // talking to the account and message fakes when they are destroyed.
        StopClient();
        messages_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    // Counts the recorded POST requests whose path begins with the prefix; rfind with position 0
    // can match at the start and nowhere else.
    size_t Posts(const std::string& prefix) {
        size_t count = 0;
        for (const fake_services::RecordedRequest& request : server_->Requests()) {
            count += request.method == "POST" && request.path.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }
    // Sending is asynchronous, so this polls every 10 ms for up to about ten seconds. A matching
    // post made earlier satisfies it at once, so each wait needs a prefix not seen before.
    bool WaitForPost(const std::string& prefix) {
        for (int i = 0; i < 1000 && Posts(prefix) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Posts(prefix) > 0;
    }
    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeMessages> messages_;
};

TEST_F(GameSocialPush, TheGiftsPushReachesTheReceiversAccountAndRefusalsSendNothing) {
    const std::string payload = R"({"aps":{"alert":{"body":"Gift message!"}},"type":"gift"})";
    // No client yet: refused, nothing sent.
    EXPECT_EQ(SendGiftPush(20, "100004", 0, payload), -21);
    StartClient(kPushClientId);
    COnlineManager* before = COnlineManager::GetInstance();
    // With no instance set the world has no session to take a log-in from. The previous one is put
    // back straight after the call.
    COnlineManager::SetInstance(nullptr);
    // The world sends as the log-in it finds: without a session, the device.
    GameSocialWorld().SendPushToUser("100004", 0, payload);
    COnlineManager::SetInstance(before);
    // Account type 0 becomes the "facebook" prefix, so the name "100004" is addressed as
    // "facebook:100004".
    ASSERT_TRUE(WaitForPost("/messages/apns/facebook:100004"));
    // The server can have recorded the post before the message shows in the inbox, so this waits
    // up to about two seconds for something other than the empty list "[]".
    for (int i = 0; i < 200 && messages_->Inbox("facebook:100004", "apns") == "[]"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Json::Value inbox;
    ASSERT_TRUE(Json::Reader().parse(messages_->Inbox("facebook:100004", "apns"), inbox));
    ASSERT_EQ(inbox.size(), 1u) << inbox.toStyledString();
    // Compared as a string, so the payload must arrive character for character, not merely as
    // equivalent JSON.
    EXPECT_EQ(inbox[0]["payload"].asString(), payload);
    EXPECT_EQ(inbox[0]["from"].asString(), "iphone:device");
    // A Game Center receiver on its own account type; an empty name sends
    // nothing.
    EXPECT_EQ(SendGiftPush(20, "G:1000002", 14, payload), 0);
    // Type 14 gives the "gamecenter" prefix, and the name keeps its own "G:" part.
    ASSERT_TRUE(WaitForPost("/messages/apns/gamecenter:G:1000002"));
    // Counted after both good pushes have been seen, so neither of them can arrive late and be
    // taken for the refused one.
    const size_t posts = Posts("/messages/");
    EXPECT_EQ(SendGiftPush(20, "", 0, payload), -22);
    // A refused push leaves nothing to wait for, so a short pause gives a wrongly sent one time to
    // show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Posts("/messages/"), posts);
}

// The screen's calls the game-server facade names go through it, and its
// answers reach the screen as the screen's own: opcode, parameters, and
// the screen as the context. The trophies' Game Center unlock (87) goes
// the same way. The federation's real back end answers them from the
// services fake, with a good, a garbage and a cut answer.
class FacadeFedSession final : public IFedSession {
public:
    std::string GetDataCenterName() override { return "eu"; }
    int32_t GetCurrentAccountType() override { return 20; }
    int64_t GetServerTime() override { return 100000; }
    // Both outputs are written: an empty list and a refresh time of 0, so the federation starts
    // with no stored friends.
    void LoadFriends(std::vector<std::string>* credentials, int64_t* refreshTime) override {
        credentials->clear();
        *refreshTime = 0;
    }
    void SaveFriends(const std::vector<std::string>&, int64_t) override {}
    void AddTrophyProgress(int32_t, int32_t) override {}
    void UpdateInGameBrowserBaseUrl() override {}
};

constexpr const char* kFacadeClientId = "1234:facade:1.0";

// Joins a real client on the fake server to a session whose own back ends are idle. Requests
// therefore stay in the queue until a test runs them itself, through RunPendingOnFederation or by
// completing a copy.
class GameSocialFacade : public FakeClientSuite<GameSocialFacade> {
protected:
    static void SetUpTestSuite() { StartFake("social_facade_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("social-facade");
        AnswerConfig(kFacadeClientId, {"auth", "message", "social"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        StartClient(kFacadeClientId);
        CServerOnlineManager::BackEnds backEnds;
        backEnds.federation = std::make_unique<IdleBackEnd>();
        backEnds.lobby = std::make_unique<IdleBackEnd>();
        backEnds.social = std::make_unique<IdleBackEnd>();
        manager_ = std::make_unique<CServerOnlineManager>(&host_, std::move(backEnds));
        before_ = COnlineManager::GetInstance();
        COnlineManager::SetInstance(manager_.get());
        // Built last, because it is given the session by raw pointer.
        facade_ = std::make_unique<COnlineFacade>(manager_.get(), nullptr);
    }
    void TearDown() override {
        // The facade goes before the session it points to, and the global pointer is put back
        // before that session is destroyed.
        facade_.reset();
        COnlineManager::SetInstance(before_);
        manager_.reset();
        StopClient();
        accounts_.reset();
        CloseSandbox();
    }
    // Every request waiting in the session's queue from `from` on, run by
    // the federation's real back end on the fake and completed as the
    // session completes them.
    void RunPendingOnFederation(size_t from) {
        FacadeFedSession session;
        CFedServerManager federation(&session);
        for (size_t i = from; i < manager_->PendingCount(); ++i) {
            // Works on a copy, and the queue is not shortened by running it. That is why callers
            // note the pending count before queuing and pass it as `from`: otherwise requests of
            // earlier cases would run again.
            COnlineRequest request = manager_->PendingAt(i);
            // A request meant for another back end would prove nothing here, so it stops the run.
            ASSERT_EQ(request.target, COnlineRequest::kFederation) << request.GetOpcode();
            federation.Send(&request);
            federation.Update();
            // This loop just sleeps and looks: the state is changed elsewhere, once the answer is
            // in. The limit is about forty seconds, which leaves room for the client's repeated
            // attempt after a cut answer.
            for (int n = 0; n < 4000 && request.GetState() != COnlineRequest::kDone; ++n) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_EQ(request.GetState(), COnlineRequest::kDone);
            // Runs the stored callback before returning, so the tests can read what was heard
            // straight after the run.
            request.Complete();
        }
    }

    // Declared before the session that uses it, so it is also destroyed after it.
    IdleHost host_;
    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<CServerOnlineManager> manager_;
    std::unique_ptr<COnlineFacade> facade_;
    COnlineManager* before_ = nullptr;
};

TEST_F(GameSocialFacade, TheScreensServerGiftsAndMailboxComeThroughTheFacade) {
    struct Case {
        const char* name;
        const char* body;
        // -1 serves the body whole. Zero or more cuts the first answer at that point, and later
        // answers are whole.
        int64_t cutAfter;
        bool succeeds;
    } cases[] = {
        {"good",
         R"([{"id": "s-care", "gift_type": "customer_care", "to": "iphone:demo",
             "to_deliver_on": "2026-12-30 09:00:00", "body": "{\"gifts\": []}"}])",
         -1, true},
        {"garbage", "{{ no json at all", -1, false},
        // Cut short the first time: the client asks again, and the screen
        // hears the whole answer once.
        {"cut",
         R"([{"id": "s-care", "gift_type": "customer_care", "to": "iphone:demo",
             "to_deliver_on": "2026-12-30 09:00:00", "body": "{\"gifts\": []}"}])",
         12, true},
    };
    ISocialRequests& requests = GameSocialRequests();
    int context = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_services::Route route;
        route.method = "GET";
        route.path = "/messages/secured/me*";
        route.contentType = "application/json";
        route.body = c.body;
        // Shared between the test and the handler, because the route holding the handler outlives
        // this round of the loop. It is atomic since the server may call the handler on another
        // thread.
        auto answers = std::make_shared<std::atomic<int>>(0);
        if (c.cutAfter >= 0) {
            const int64_t cut = c.cutAfter;
            route.handler = [cut, answers](const fake_services::RecordedRequest&,
                                           fake_services::Route& answer) {
                // fetch_add returns the count before the addition, so just the first request sees
                // 0 and is cut short.
                if (answers->fetch_add(1) == 0) {
                    answer.cutAfter = cut;
                }
            };
        }
        // Each round registers the same method and path again, so the test relies on the newest
        // route being the one that answers.
        server_->AddRoute(route);
        std::vector<COnlineResponse> heard;
        const size_t from = manager_->PendingCount();
        ASSERT_EQ(requests.Queue(
                      67, Parse(R"({"transport":3,"delete":false})"),
                      [&heard](const COnlineResponse& response) { heard.push_back(response); },
                      &context),
                  0);
        ASSERT_EQ(manager_->PendingCount(), from + 1);
        EXPECT_EQ(manager_->PendingAt(from).GetOpcode(), 67);
        RunPendingOnFederation(from);
        if (c.cutAfter >= 0) {
            EXPECT_GE(answers->load(), 2) << "the cut answer is asked for again";
        }
        // One answer per call, also in the cut case, where the server was asked at least twice.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].opcode, 67);
        EXPECT_EQ(heard[0].extra, &context);
        EXPECT_EQ(heard[0].params["transport"].asInt(), 3);
        // Compares success with success: the garbage case must give some non-zero result, and its
        // exact value is left open.
        EXPECT_EQ(heard[0].result == 0, c.succeeds) << heard[0].result;
        if (c.succeeds) {
            // The list is an object with a member per message, not an array, so its single entry
            // is reached through begin(). The "customer_care" gift must come out as message type
            // 2.
            const Json::Value& list = heard[0].response["MessageList"];
            ASSERT_TRUE(list.isObject()) << heard[0].response.toStyledString();
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ((*list.begin())["MessageId"].asString(), "s-care");
            EXPECT_EQ((*list.begin())["MessageType"].asInt(), 2);
        }
    }

    // The mailbox (94): its two federation parts, answered with no mail and
    // no request, complete the screen's call once.
    for (const char* path : {"/messages/inbox/me*", "/accounts/me/requests/connection_approval*"}) {
        fake_services::Route empty;
        empty.method = "GET";
        empty.path = path;
        empty.contentType = "application/json";
        empty.body = "[]";
        server_->AddRoute(empty);
    }
    std::vector<COnlineResponse> mailbox;
    // The requests from the three cases above are still in the queue, so the mailbox's parts are
    // counted and run from here.
    const size_t from = manager_->PendingCount();
    ASSERT_EQ(requests.Queue(
                  94, Json::Value(Json::objectValue),
                  [&mailbox](const COnlineResponse& response) { mailbox.push_back(response); },
                  &context),
              0);
    // One call from the screen becomes two federation requests. Both are run below, yet the
    // callback must fire a single time, with the screen's opcode 94 and not a part's.
    ASSERT_EQ(manager_->PendingCount(), from + 2);
    RunPendingOnFederation(from);
    ASSERT_EQ(mailbox.size(), 1u);
    EXPECT_EQ(mailbox[0].opcode, 94);
    EXPECT_EQ(mailbox[0].extra, &context);
    EXPECT_EQ(mailbox[0].result, 0);
    // Both lists must be present even though both parts were empty, so the screen can read either
    // one without a special case.
    EXPECT_TRUE(mailbox[0].response.isMember("MessageList"));
    EXPECT_TRUE(mailbox[0].response.isMember("FriendRequestList"));
}

TEST_F(GameSocialFacade, TheTrophysGameCenterUnlockGoesThroughTheFacade) {
    // The callback captures nothing, so it reports through statics. The counter is set back to
    // zero below because statics keep their values if the test runs again in the same process.
    static int completed = 0;
    static void* completedWith = nullptr;
    completed = 0;
    int context = 0;
    const size_t from = manager_->PendingCount();
    ReportAchievement("ach_arena_master", [](void* data) {
        ++completed;
        completedWith = data;
    }, &context);
    ASSERT_EQ(manager_->PendingCount(), from + 1);
    COnlineRequest unlock = manager_->PendingAt(from);
    EXPECT_EQ(unlock.GetOpcode(), 87);
    EXPECT_EQ(unlock.target, COnlineRequest::kSocial);
    EXPECT_EQ(unlock.params["achievement"].asString(), "ach_arena_master");
    // Queuing alone must not report the unlock as done.
    EXPECT_EQ(completed, 0);
    // The idle back end would never finish the request, so the copy is completed by hand. The
    // callback must then run once and get back the pointer given to ReportAchievement.
    unlock.Complete();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(completedWith, &context);
    // Without a facade nothing is sent.
    facade_.reset();
    ReportAchievement("ach_other", nullptr, nullptr);
    // The session is still installed at this point, so an unchanged count shows that the unlock
    // reaches it through the facade and has no other way in. TearDown's own reset of the facade
    // then has nothing left to do.
    EXPECT_EQ(manager_->PendingCount(), from + 1);
}

}  // namespace
