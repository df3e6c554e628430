// The online session's queue, login steps and main-thread step over
// scripted back ends that answer on their own threads, as the real ones do:
// offline failures, the login walk and each step's failure, dispatch by
// target, out-of-order completion, the leaderboard refresh, and a
// destruction while a back end still works on a request.
#include "server_online_manager.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Nimbra/HalcetRequest.h"
#include "cloud_profile_cipher.h"
#include "lobby_requests.h"
#include "online_facade.h"
#include "session_utilities.h"

namespace {

// Answers each request after its opcode's delay with its opcode's result
// and response, on one worker thread. Its destructor still completes what
// it holds before it joins the worker: a real back end's completions that
// are already running finish the same way during its cancel.
class ScriptedBackEnd final : public IOnlineBackEnd {
public:
    // The defaults mean an immediate success with a null response, so an opcode no test scripted
    // still gets answered.
    struct Answer {
        int32_t result = 0;
        Json::Value response;
        int32_t delayMs = 0;
    };
    // The thread is the last member declared, so the lock, the condition and the tables it uses
    // already exist when it starts.
    ScriptedBackEnd() : worker_([this] { Work(); }) {}
    ~ScriptedBackEnd() override {
        {
            // Setting the flag under the lock keeps the worker from missing it between its check
            // and its wait. The lock is released before the join, since the worker needs it to
            // finish.
            std::lock_guard<std::mutex> locked(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    void Script(int32_t opcode, Answer answer) {
        std::lock_guard<std::mutex> locked(lock_);
        answers_[opcode] = std::move(answer);
    }
    // Notes the opcode and a copy of the parameters, then queues the request with its due time.
    // The delay is fixed here while the result is looked up in Complete, so a Script call made in
    // between changes the answer but not its moment.
    void Send(COnlineRequest* request) override {
        std::lock_guard<std::mutex> locked(lock_);
        sent_.push_back(request->GetOpcode());
        sentParams_.push_back(request->params);
        const auto& once = once_[request->GetOpcode()];
        const int32_t delay =
            once.empty() ? answers_[request->GetOpcode()].delayMs : once.front().delayMs;
        queue_.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(delay),
                            request);
        wake_.notify_all();
    }
    void Update() override { ++updates_; }
    // Reads and clears the mark in one step, so one mark is handed out once even if it is set from
    // another thread at the same time.
    bool TakeKick() override { return kick.exchange(false); }
    // Set from any thread: the alert stream's mark.
    std::atomic<bool> kick{false};
    // Answers the next request of `opcode` once, before its usual answer.
    void ScriptOnce(int32_t opcode, Answer answer) {
        std::lock_guard<std::mutex> locked(lock_);
        once_[opcode].push_back(std::move(answer));
    }
    std::vector<int32_t> Sent() {
        std::lock_guard<std::mutex> locked(lock_);
        return sent_;
    }
    // Copies under the lock, and gives null for an index not sent yet, so a missing request shows
    // up as a failed comparison rather than a bad access.
    Json::Value SentParams(size_t i) {
        std::lock_guard<std::mutex> locked(lock_);
        return i < sentParams_.size() ? sentParams_[i] : Json::Value();
    }
    std::atomic<int32_t> updates_{0};

private:
    // Each request is answered when its own delay has passed, so a quick
    // answer overtakes a slow one.
    void Work() {
        // The lock is held for the whole loop except while waiting, so answers are given with it
        // held and the tables cannot change halfway through one.
        std::unique_lock<std::mutex> locked(lock_);
        for (;;) {
            // On stopping, the rest of the queue is answered at once in the order it was sent,
            // whatever delays are still running. No request is left without its done state.
            if (stop_) {
                for (auto& [due, request] : queue_)
                    Complete(request);
                return;
            }
            if (queue_.empty()) {
                wake_.wait(locked);
                continue;
            }
            // For equal due times min_element returns the first, so requests with the same
            // deadline keep their order.
            auto first = std::min_element(queue_.begin(), queue_.end(),
                                          [](auto& a, auto& b) { return a.first < b.first; });
            if (first->first > std::chrono::steady_clock::now()) {
                // A copy: the wait reads its deadline again after a wake-up,
                // when a Send may have moved the queue.
                const auto due = first->first;
                wake_.wait_until(locked, due);
                continue;
            }
            COnlineRequest* request = first->second;
            // Taken out of the queue before it is completed, because the manager may free the
            // request as soon as it is marked done.
            queue_.erase(first);
            Complete(request);
        }
    }
    // A one-time answer wins and is used up; after the last one the opcode's usual answer applies
    // again.
    void Complete(COnlineRequest* request) {
        std::vector<Answer>& once = once_[request->GetOpcode()];
        Answer answer = answers_[request->GetOpcode()];
        if (!once.empty()) {
            answer = once.front();
            once.erase(once.begin());
        }
        request->result = answer.result;
        request->response = answer.response;
        // The state is set last. Done hands the request back to the manager's side, so the result
        // and the response must be in place by then and the request is not touched afterwards.
        request->SetState(COnlineRequest::kDone);
    }
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::map<int32_t, Answer> answers_;
    std::map<int32_t, std::vector<Answer>> once_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, COnlineRequest*>> queue_;
    std::vector<int32_t> sent_;
    std::vector<Json::Value> sentParams_;
    std::thread worker_;
};

class Host final : public IOnlineSessionHost {
public:
    bool IsTerminating() override { return terminating; }
    bool IsInternetReachable() override { return true; }
    // Atomic because a test sets it while the manager's own thread may be asking.
    std::atomic<bool> terminating{false};
};

// One callback as the test saw it; the tag tells requests with the same opcode or result apart.
struct Fired {
    int32_t opcode;
    int32_t result;
    int32_t tag;
    Json::Value response;
};

// Shared by all the suites below. The manager owns the three back ends and the fixture keeps plain
// pointers to them, which are valid only until the manager is reset or Make is called again.
class ServerOnlineManagerTest : public ::testing::Test {
protected:
    void Make() {
        auto federation = std::make_unique<ScriptedBackEnd>();
        auto lobby = std::make_unique<ScriptedBackEnd>();
        auto social = std::make_unique<ScriptedBackEnd>();
        // The plain pointers are taken before ownership moves into the manager, as the local
        // pointers are empty after that.
        federation_ = federation.get();
        lobby_ = lobby.get();
        social_ = social.get();
        CServerOnlineManager::BackEnds backEnds;
        backEnds.federation = std::move(federation);
        backEnds.lobby = std::move(lobby);
        backEnds.social = std::move(social);
        manager_ = std::make_unique<CServerOnlineManager>(&host_, std::move(backEnds));
        Json::Value profile(Json::objectValue);
        // Every login in these tests gets this profile unless the test scripts another one: a
        // name, a leaderboard with id 4 and an end time 100 s ahead.
        profile["name"] = "Ada";
        profile["leaderboard"]["id"] = 4;
        profile["endtime"] = static_cast<Json::Int64>(GetServerTime() + 100);
        lobby_->Script(CServerOnlineManager::kOpLobbyProfile, {0, profile, 0});
    }
    // Main-thread frames of 16 ms until `done` (about 10 s at most).
    bool Frames(const std::function<bool()>& done, int frames = 600) {
        // The condition is tested after an Update, so even one that already holds costs a frame.
        // The manager is told 16 ms whatever the real time was, which keeps its timers apart from
        // the clock on the wall.
        for (int i = 0; i < frames; ++i) {
            manager_->Update(16);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return false;
    }
    void Queue(int32_t opcode, int32_t target, int32_t tag) {
        COnlineRequest request;
        request.SetOpcode(opcode);
        request.target = target;
        request.Param("tag") = tag;
        request.SetCallback([this, tag](const COnlineResponse& response) {
            // Callbacks must run on the thread that calls Update, which here is the thread that
            // built the fixture.
            EXPECT_EQ(std::this_thread::get_id(), main_);
            fired_.push_back({response.opcode, response.result, tag, response.response});
        });
        manager_->QueueRequest(request);
    }
    // Just the result is kept, so an empty list means the login has not been answered yet.
    void BeginLogin() {
        manager_->BeginLoginAttempt([this](const COnlineResponse& response) {
            sessionResults_.push_back(response.result);
        });
    }

    Host host_;
    std::thread::id main_ = std::this_thread::get_id();
    ScriptedBackEnd* federation_ = nullptr;
    ScriptedBackEnd* lobby_ = nullptr;
    ScriptedBackEnd* social_ = nullptr;
    std::unique_ptr<CServerOnlineManager> manager_;
    std::vector<Fired> fired_;
    std::vector<int32_t> sessionResults_;
};

TEST_F(ServerOnlineManagerTest, RequestsQueuedOfflineFailInOrderOnTheMainThread) {
    Make();
    manager_->StartThread();
    for (int tag = 0; tag < 3; ++tag)
        Queue(40 + tag, COnlineRequest::kLobby, tag);
    ASSERT_TRUE(Frames([&] { return fired_.size() == 3; }));
    for (int tag = 0; tag < 3; ++tag) {
        EXPECT_EQ(fired_[tag].tag, tag);
        EXPECT_EQ(fired_[tag].result, ONLINE_RESULT_OFFLINE);
    }
    EXPECT_TRUE(lobby_->Sent().empty());
    // An answered request leaves the done list, so nothing piles up while offline.
    EXPECT_EQ(manager_->DoneCount(), 0u);
    // Offline, the back ends are not even updated.
    EXPECT_EQ(lobby_->updates_.load(), 0);
}

// The program's manager when the run has no server: its own back ends and
// no session steps. It never goes online; the game's calls, whatever their
// back end, are each answered once, offline, on the main thread and in the
// order made.
TEST(OfflineServerManager, AnswersTheGamesCallsOfflineInOrderAndNeverLogsIn) {
    // A null host and empty back-end pointers must both be accepted; the manager then has nothing
    // to send a request to.
    CServerOnlineManager manager(nullptr, CServerOnlineManager::BackEnds{});
    EXPECT_EQ(COnlineManager::GetInstance(), &manager);
    manager.StartThread();
    EXPECT_TRUE(manager.IsReady());
    const std::thread::id main = std::this_thread::get_id();
    std::vector<std::string> answers;
    auto answered = [&](const std::string& call, int32_t result) {
        EXPECT_EQ(std::this_thread::get_id(), main) << call;
        answers.push_back(call + " " + std::to_string(result));
    };
    // This callback carries no result, so the helper writes 0 for it. The 0 shows that the call
    // was answered, not that a server agreed.
    manager.SendKeepAlive([&] { answered("keep-alive", 0); });
    manager.UploadPlayTime(30, [&](int32_t result) { answered("play time", result); });
    manager.SendBirthday(2001, 2, 3, [&](int32_t result) { answered("birthday", result); });
    // The returned 0 says that the call was accepted. The offline failure arrives later through
    // the callback, with a null response.
    EXPECT_EQ(manager.SendSocialLogIn(4, [&](int32_t result, const Json::Value& response) {
        EXPECT_TRUE(response.isNull());
        answered("social log-in", result);
    }),
              0);
    manager.RequestDailyGoals(
        1, [&](int32_t result, const Json::Value&) { answered("daily goals", result); });
    manager.SnsGetFriends(4, 1, 20, [&](const COnlineResponse& r) { answered("friends", r.result); },
                          nullptr, nullptr);
    const std::string offline = " " + std::to_string(ONLINE_RESULT_OFFLINE);
    const std::vector<std::string> expected = {
        "keep-alive 0",       "play time" + offline,   "birthday" + offline,
        "social log-in" + offline, "daily goals" + offline, "friends" + offline};
    // Allows about three seconds and then lets the comparison fail with whatever was answered.
    for (int i = 0; i < 300 && answers.size() < expected.size(); ++i) {
        manager.Update(16);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(answers, expected);
    // A few more turns: nothing is answered twice and the session stays
    // where it began.
    for (int i = 0; i < 30; ++i) {
        manager.Update(16);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(answers.size(), expected.size());
    EXPECT_FALSE(manager.IsOnline());
    EXPECT_FALSE(manager.IsLoggedIn());
    EXPECT_EQ(manager.GetSessionLoginState(), CServerOnlineManager::kNotStarted);
    EXPECT_EQ(manager.GetSessionStep(), CServerOnlineManager::kChooseDataCenter);
    // Both lists are empty, so the offline answers removed the requests instead of just reporting
    // on them.
    EXPECT_EQ(manager.PendingCount() + manager.DoneCount(), 0u);
}

TEST_F(ServerOnlineManagerTest, LogsInThenDispatchesTheWaitingRequestsByTarget) {
    Make();
    // The first lobby request answers late, the second at once: they fire
    // in the order they finish.
    lobby_->Script(41, {0, Json::Value("slow"), 300});
    // The result 7 is no success code, yet it must reach the caller unchanged, just like a 0.
    lobby_->Script(42, {7, Json::Value("quick"), 0});
    manager_->SetArea("eu-area");
    manager_->SetDataCenter("eu");
    manager_->StartThread();
    // The login begins before the requests are queued. That makes them wait for its end, whereas
    // without a login under way they would fail as offline.
    BeginLogin();
    Queue(41, COnlineRequest::kLobby, 1);
    Queue(42, COnlineRequest::kLobby, 2);
    Queue(77, COnlineRequest::kSocial, 3);
    Queue(30, COnlineRequest::kFederation, 4);
    // A target no back end serves completes instead of waiting for ever.
    Queue(12, 9, 5);
    ASSERT_TRUE(Frames([&] { return fired_.size() == 5; }));
    ASSERT_EQ(sessionResults_, std::vector<int32_t>{0});
    EXPECT_EQ(manager_->GetSessionLoginState(), CServerOnlineManager::kLoggedIn);
    EXPECT_EQ(manager_->LoginState(), CServerOnlineManager::kLoggedIn);
    EXPECT_TRUE(manager_->IsSessionReady());
    EXPECT_EQ(manager_->GetDisplayName(), "Ada");
    // The session's own requests come first: 0 to initialise, 3 to authorize and 75 for the
    // alerts. The queued 30 follows only after the login.
    EXPECT_EQ(federation_->Sent(), (std::vector<int32_t>{0, 3, 75, 30}));
    EXPECT_EQ(federation_->SentParams(1)["credential_type"].asInt(), 20);
    // The lobby receives 41 before 42, as queued. The later reversal comes from the answers and
    // not from the sending.
    EXPECT_EQ(lobby_->Sent(), (std::vector<int32_t>{5, 41, 42}));
    EXPECT_EQ(lobby_->SentParams(0)["area"].asString(), "eu-area");
    EXPECT_EQ(lobby_->SentParams(0)["datacenter"].asString(), "eu");
    EXPECT_EQ(social_->Sent(), std::vector<int32_t>{77});
    // Finds the callback with a given tag, or the end of the list, which is why each use is
    // preceded by a check against the end.
    auto tagged = [&](int32_t tag) {
        return std::find_if(fired_.begin(), fired_.end(),
                            [tag](const Fired& f) { return f.tag == tag; });
    };
    // The late answer fires last, after the quick one queued behind it.
    EXPECT_EQ(fired_.back().tag, 1);
    EXPECT_EQ(fired_.back().response.asString(), "slow");
    ASSERT_NE(tagged(2), fired_.end());
    EXPECT_EQ(tagged(2)->result, 7);
    EXPECT_LT(tagged(2), tagged(1));
    ASSERT_NE(tagged(5), fired_.end());
    EXPECT_EQ(tagged(5)->result, ONLINE_RESULT_UNSUPPORTED);
    Json::Value leaderboard;
    ASSERT_TRUE(manager_->GetLeaderboardInfo(leaderboard));
    EXPECT_EQ(leaderboard["id"].asInt(), 4);
    // The profile ended 100 s ahead when it was built; asking for more than 90 leaves ten seconds
    // for the login itself.
    EXPECT_GT(manager_->GetLeaderboardTimeLeftSeconds(), 90);
}

TEST_F(ServerOnlineManagerTest, EachFailedLoginStepFailsTheSessionAndStopsTheThread) {
    struct Row {
        const char* name;
        int32_t failingOpcode;
        int32_t result;
        int32_t sessionResult;
        int32_t stateAfter;
        bool refused;
    };
    // Failures of the federation steps are turned into the session's own codes, while the lobby's
    // code reaches the caller as it is. The state after shows how far the walk got, and of the
    // authorize failures just 403 counts as a refusal.
    const Row rows[] = {
        {"init", 0, -5, CServerOnlineManager::kInitFailed, 0, false},
        {"authorize", 3, -7, CServerOnlineManager::kAuthorizeFailed, 2, false},
        {"authorize 403", 3, 403, CServerOnlineManager::kAuthorizeFailed, 2, true},
        {"alerts", 75, -9, CServerOnlineManager::kAuthorizeFailed, 4, false},
        {"lobby profile", 5, -10008, -10008, 6, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make();
        // Opcode 5 is the lobby's profile request; the other failing opcodes belong to the
        // federation back end.
        ScriptedBackEnd* backEnd = row.failingOpcode == 5 ? lobby_ : federation_;
        backEnd->Script(row.failingOpcode, {row.result, Json::Value(), 0});
        manager_->StartThread();
        // The list lives in the fixture and still holds the previous row's result, which would end
        // the wait below too early.
        sessionResults_.clear();
        BeginLogin();
        ASSERT_TRUE(Frames([&] { return !sessionResults_.empty(); }));
        EXPECT_EQ(sessionResults_, std::vector<int32_t>{row.sessionResult});
        EXPECT_EQ(manager_->GetSessionLoginState(), row.stateAfter);
        EXPECT_FALSE(manager_->IsSessionOnline());
        EXPECT_EQ(manager_->IsAuthorizationRefused(), row.refused);
        EXPECT_FALSE(manager_->IsSessionReady());
        // Offline now: a queued request fails rather than waiting.
        fired_.clear();
        Queue(41, COnlineRequest::kLobby, 1);
        ASSERT_TRUE(Frames([&] { return fired_.size() == 1; }));
        EXPECT_EQ(fired_[0].result, ONLINE_RESULT_OFFLINE);
        manager_->Reset();
        EXPECT_FALSE(manager_->IsAuthorizationRefused());
        // Without this, Make would construct the next manager before its assignment destroyed this
        // one, and two would be alive together.
        manager_.reset();
    }
}

TEST_F(ServerOnlineManagerTest, AnInitialisationAlreadyDoneCountsAsSuccess) {
    Make();
    Json::Value status(Json::objectValue);
    // The answer's status text also decides the update requirement, so it has to be read on this
    // path as well as after a first success.
    status["client_status"] = "optional";
    federation_->Script(0, {CServerOnlineManager::kInitSucceededBefore, status, 0});
    manager_->StartThread();
    BeginLogin();
    ASSERT_TRUE(Frames([&] { return !sessionResults_.empty(); }));
    EXPECT_EQ(sessionResults_, std::vector<int32_t>{0});
    EXPECT_EQ(manager_->GetUpdateRequirement(), ONLINE_UPDATE_OPTIONAL);
}

TEST_F(ServerOnlineManagerTest, TheLeaderboardRefreshesAfterThirtySecondsThenOnlyWhenReArmed) {
    Make();
    Json::Value refresh(Json::objectValue);
    // The end lies 5 s in the past. The time left must then be 0 and not minus 5.
    refresh["endtime"] = static_cast<Json::Int64>(GetServerTime() - 5);
    refresh["leaderboard"]["id"] = 9;
    lobby_->Script(CServerOnlineManager::kOpLeaderboardInfo, {0, refresh, 0});
    manager_->SetArea("asia");
    manager_->StartThread();
    BeginLogin();
    ASSERT_TRUE(Frames([&] { return !sessionResults_.empty(); }));
    // 29.99 s of frames: nothing yet; the next frame sends it.
    manager_->Update(29990);
    manager_->Update(10);
    // The login's profile had leaderboard id 4, so seeing 9 proves that the refreshed answer
    // replaced it.
    ASSERT_TRUE(Frames([&] {
        Json::Value info;
        return manager_->GetLeaderboardInfo(info) && info["id"].asInt() == 9;
    }));
    const std::vector<int32_t> sent = lobby_->Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 63), 1);
    // Index 0 is the login's profile request, so the refresh is at index 1. Its key is the
    // session's area.
    EXPECT_EQ(lobby_->SentParams(1)["key"].asString(), "asia");
    EXPECT_EQ(manager_->GetLeaderboardTimeLeftSeconds(), 0);
    // Not again until a screen sets a delay.
    for (int i = 0; i < 20; ++i)
        manager_->Update(1000000);
    // Setting a delay arms the refresh again even when it is 0, and exactly one more request must
    // follow, bringing the count to two.
    manager_->SetLeaderboardRefreshDelay(0);
    manager_->Update(500);
    manager_->Update(600);
    manager_->Update(0);
    ASSERT_TRUE(Frames([&] {
        const std::vector<int32_t> now = lobby_->Sent();
        return std::count(now.begin(), now.end(), 63) == 2;
    }));
    // An answer with no profile to update changes nothing.
    manager_->Reset();
    // Reset has removed the profile, so there is nothing for this answer to change, and the
    // display name falls back to its default.
    manager_->OnLeaderboardInfo(false, refresh);
    Json::Value info;
    EXPECT_FALSE(manager_->GetLeaderboardInfo(info));
    EXPECT_EQ(manager_->GetDisplayName(), "Anonimous");
}

TEST_F(ServerOnlineManagerTest, DestructionWaitsForTheBackEndsBeforeFreeingTheirRequests) {
    Make();
    lobby_->Script(41, {0, Json::Value("late"), 150});
    manager_->StartThread();
    BeginLogin();
    ASSERT_TRUE(Frames([&] { return !sessionResults_.empty(); }));
    Queue(41, COnlineRequest::kLobby, 1);
    // The two are the login's profile request and this 41. From here the back end holds a pointer
    // to the request, with 150 ms to go before it writes the answer.
    ASSERT_TRUE(Frames([&] { return lobby_->Sent().size() == 2; }));
    // The lobby still holds the request in the done list; the manager goes
    // now, its thread joined within a turn and nothing fired.
    const auto start = std::chrono::steady_clock::now();
    // The scripted back end writes into the requests it still holds while it is being destroyed.
    // The manager therefore has to let its back ends go before it frees the requests.
    manager_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(fired_.empty());
}

TEST_F(ServerOnlineManagerTest, TheThreadStopsWhenTheApplicationTerminates) {
    Make();
    manager_->StartThread();
    host_.terminating = true;
    // Gives the manager's thread time to notice the flag before a request is queued; otherwise it
    // might still handle that one.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    Queue(41, COnlineRequest::kLobby, 1);
    for (int i = 0; i < 10; ++i) {
        manager_->Update(16);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(fired_.empty());
    // The request is still pending and not failed, because the thread that would have answered it
    // is gone.
    EXPECT_EQ(manager_->PendingCount(), 1u);
}

// The catalogue's requests as they wait in the queue (no thread runs).
TEST_F(ServerOnlineManagerTest, TheCatalogueWritesEachRequestsOpcodeTargetAndParameters) {
    Make();
    // StartThread is not called, so requests stay in the pending list in the order made. Each row
    // must queue exactly one, since row i is later read at index i.
    CServerOnlineManager& m = *manager_;
    auto none = [](const COnlineResponse&) {};
    // One call of the catalogue and what it should leave in the queue. Members that are not listed
    // in the JSON are not checked.
    struct Row {
        std::function<void()> build;
        int32_t opcode;
        int32_t target;
        const char* params;  // the members checked, as JSON
    };
    // A credential is split at its first colon: "gamecenter:G:7" gives network 5 and the id "G:7".
    // An unknown prefix is cut off without a network, and a text with no colon is the id as a
    // whole. The last row passes 2 to the power 40, which is held to the largest 32-bit value.
    const Row rows[] = {
        {[&] { m.Login(0, "ann", "pw", false, none, nullptr, nullptr); }, 60, 1,
         R"({"accountType":0,"username":"ann","password":"pw","scope":""})"},
        {[&] { m.Login(14, "ann", "pw", true, none, nullptr, nullptr); }, 60, 1,
         R"({"scope":"storage message leaderboard leaderboard_ro social social_group"})"},
        {[&] { m.GetInboxMessages(none, nullptr, nullptr); }, 65, 1,
         R"({"transport":2,"delete":false})"},
        {[&] { m.GetSecuredMessages(true, none, nullptr, nullptr); }, 67, 1,
         R"({"transport":3,"delete":true})"},
        {[&] { m.GetFriendList(20, 10, none, nullptr, nullptr); }, 71, 1,
         R"({"offset":20,"limit":10})"},
        {[&] { m.RequestUserProfiles({}, none, nullptr, nullptr); }, 20, 2,
         R"({"credentials":null})"},
        {[&] {
             m.RequestUserProfiles({"a:1", "b:2"}, none, nullptr, nullptr);
         },
         20, 2, R"({"credentials":["a:1","b:2"]})"},
        {[&] { m.SendGift({}, "c:1", none, nullptr, nullptr); }, 22, 2,
         R"({"id":null,"credential":"c:1","social_name":"Friend"})"},
        {[&] { m.ClaimMessageItem("m1", {}, none, nullptr, nullptr); }, 52, 2,
         R"({"item":null,"msgid":"m1"})"},
        {[&] {
             m.ClaimMessageItem("m2", {{"k", "v"}}, none, nullptr, nullptr);
         },
         52, 2, R"({"item":{"k":"v"}})"},
        {[&] { m.SetBirthday(1990, 4, 2, none, nullptr, nullptr); }, 38, 2,
         R"({"birthday":[1990,4,2],"token":""})"},
        {[&] { m.RequestLeaderboardPage(none, nullptr, nullptr); }, 10, 2, R"({"limit":20})"},
        {[&] { m.SnsGetUserData(4, {}, none, nullptr, nullptr); }, 80, 3,
         R"({"socialType":4,"credentials":null})"},
        {[&] { m.SnsGetUserDataByCredential("facebook:123", none, nullptr, nullptr); }, 81, 3,
         R"({"socialType":4,"id":"123"})"},
        {[&] { m.SnsGetUserDataByCredential("gamecenter:G:7", none, nullptr, nullptr); }, 81, 3,
         R"({"socialType":5,"id":"G:7"})"},
        {[&] { m.SnsGetUserDataByCredential("twitter:9", none, nullptr, nullptr); }, 81, 3,
         R"({"id":"9"})"},
        {[&] { m.SnsGetUserDataByCredential("plain", none, nullptr, nullptr); }, 81, 3,
         R"({"id":"plain"})"},
        {[&] { m.SnsPostScore(77, none, nullptr, nullptr); }, 88, 3,
         R"({"score":77,"leaderboardId":"Leaderboard_ABS"})"},
        // The screens' forms of requests 38 and 51 reach the same catalogue.
        {[&] { static_cast<COnlineManager&>(m).SendBirthday(2001, 12, 31, [](int32_t) {}); }, 38,
         2, R"({"birthday":[2001,12,31]})"},
        {[&] { static_cast<COnlineManager&>(m).SendPendingTime(int64_t{1} << 40, [](int32_t) {}); },
         51, 2, R"({"time":2147483647})"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        rows[i].build();
        const COnlineRequest queued = m.PendingAt(i);
        EXPECT_EQ(queued.GetOpcode(), rows[i].opcode);
        EXPECT_EQ(queued.target, rows[i].target);
        Json::Value expected;
        ASSERT_TRUE(Json::Reader().parse(rows[i].params, expected));
        for (const std::string& key : expected.getMemberNames()) {
            // Presence is checked separately because reading an absent member gives null, which
            // would pass for the rows that expect a null.
            ASSERT_TRUE(queued.params.isMember(key)) << key;
            EXPECT_EQ(queued.params[key], expected[key]) << key;
        }
    }
    // The HUD's photo share sends its own copy of the bytes, sized; no
    // bytes, nothing is sent.
    std::vector<uint8_t> photo = {0x89, 'P', 'N', 'G'};
    // Kept so that the end of the test can show that the queued bytes lie at another address than
    // the caller's.
    const uint8_t* callersBytes = photo.data();
    COnlineManager& online = m;
    EXPECT_EQ(online.SendPhotoShare(4, photo, [](int32_t, const Json::Value&) {}), 0);
    EXPECT_EQ(online.SendPhotoShare(4, {}, [](int32_t, const Json::Value&) {}),
              ONLINE_RESULT_UNSUPPORTED);
    // One more than the rows: the share without bytes returned its code and queued nothing.
    ASSERT_EQ(m.PendingCount(), std::size(rows) + 1);
    const COnlineRequest share = m.PendingAt(std::size(rows));
    EXPECT_EQ(share.GetOpcode(), 85);
    EXPECT_EQ(share.params["dataSize"].asInt(), 4);
    ASSERT_NE(share.extra, nullptr);
    // The extra pointer has no type of its own; for this request it points to a vector of bytes.
    const auto* sent = static_cast<const std::vector<uint8_t>*>(share.extra);
    EXPECT_EQ(*sent, photo);
    EXPECT_NE(sent->data(), callersBytes);
    // No profile yet: no leaderboard name.
    EXPECT_FALSE(m.PendingAt(11).params.isMember("leaderboardname"));
    // Index 15 is the row with the "twitter:" prefix, which must not name a network. The two other
    // indexes here also depend on the order of the rows.
    EXPECT_FALSE(m.PendingAt(15).params.isMember("socialType"));
    EXPECT_EQ(m.PendingAt(1).params["scope"].asString().size(), 62u);
}

TEST_F(ServerOnlineManagerTest, PreparedRequestsNeedTheirStringParameter) {
    Make();
    // The parameter is there but is a number, which counts as missing. The opcode is written into
    // the caller's request before the check, so it is set even on refusal.
    COnlineRequest accept;
    accept.Param("request_id") = 5;
    EXPECT_EQ(manager_->AcceptRequest(accept), CServerOnlineManager::kMissingParameter);
    EXPECT_EQ(accept.GetOpcode(), 68);
    COnlineRequest friendRequest;
    EXPECT_EQ(manager_->AddFriend(friendRequest), CServerOnlineManager::kMissingParameter);
    EXPECT_EQ(manager_->PendingCount(), 0u);
    // The same two request objects are corrected and sent again, so a refusal must leave them
    // usable.
    accept.Param("request_id") = "r5";
    friendRequest.Param("target_credential") = "facebook:1";
    EXPECT_EQ(manager_->AcceptRequest(accept), 0);
    EXPECT_EQ(manager_->AddFriend(friendRequest), 0);
    COnlineRequest game;
    // This call has no required parameter and is queued as it is.
    EXPECT_EQ(manager_->SnsSendGameRequest(game), 0);
    ASSERT_EQ(manager_->PendingCount(), 3u);
    EXPECT_EQ(manager_->PendingAt(1).GetOpcode(), 72);
    EXPECT_EQ(manager_->PendingAt(2).target, COnlineRequest::kSocial);
}

TEST_F(ServerOnlineManagerTest, TheLeaderboardNameIsTheProfilesFirstMember) {
    Make();
    Json::Value profile(Json::objectValue);
    // "b" is added first, yet jsoncpp keeps the members of an object sorted by name, so "a" is the
    // first one.
    profile["leaderboard"]["b"] = 1;
    profile["leaderboard"]["a"] = 2;
    lobby_->Script(CServerOnlineManager::kOpLobbyProfile, {0, profile, 0});
    manager_->StartThread();
    BeginLogin();
    ASSERT_TRUE(Frames([&] { return !sessionResults_.empty(); }));
    EXPECT_EQ(manager_->GetCurrentLeaderboardName(), "a");
    // The score request takes the leaderboard name from the login's profile, and the callback's
    // single entry marks its completion.
    manager_->PostLeaderboardScore(
        10, [this](const COnlineResponse&) { fired_.push_back({}); }, nullptr, nullptr);
    ASSERT_TRUE(Frames([&] { return fired_.size() == 1; }));
    EXPECT_EQ(lobby_->SentParams(1)["leaderboardname"].asString(), "a");
    // The profile scripted here has no name, so the default display name is sent.
    EXPECT_EQ(lobby_->SentParams(1)["display_name"].asString(), "Anonimous");
}

TEST_F(ServerOnlineManagerTest, TheCloudProfileGoesUpEncipheredOrNotAtAll) {
    Make();
    manager_->StartThread();
    BeginLogin();
    ASSERT_TRUE(Frames([&] { return !sessionResults_.empty(); }));
    Json::Value document(Json::objectValue);
    document["coins"] = 120;
    document["name"] = "Ada";
    std::vector<int32_t> results;
    auto record = [&](const COnlineResponse& response) { results.push_back(response.result); };
    // The false selects a merge with the server's copy; the calls further down pass true, which
    // asks for a full replacement.
    manager_->UploadCloudProfile(document, false, record, nullptr, nullptr);
    ASSERT_TRUE(Frames([&] { return results.size() == 1; }));
    const Json::Value sent = lobby_->SentParams(1);
    EXPECT_EQ(sent["operation"].asString(), "merge");
    Json::Value back;
    // Deciphering uses the token, the number t and the signature from the same request, so this
    // also checks that the upload carries all that is needed to read it.
    ASSERT_EQ(DecipherCloudProfile(sent["token"].asString(), sent["t"].asInt(),
                                   sent["profile"].asString(), sent["s"].asString(), &back),
              0);
    EXPECT_EQ(back, document);
    // A refused encipherment completes with its code and sends nothing: an
    // empty "set" would erase the server's copy.
    for (int32_t refusal : {-1, -2}) {
        // The replacement returns a code and leaves both output strings alone, as a failed
        // encipherment would.
        manager_->SetProfileCipher([refusal](const std::string&, int32_t, const Json::Value&,
                                             std::string*, std::string*) { return refusal; });
        manager_->UploadCloudProfile(document, true, record, nullptr, nullptr);
    }
    ASSERT_TRUE(Frames([&] { return results.size() == 3; }));
    EXPECT_EQ(results, (std::vector<int32_t>{0, -1, -2}));
    // Only the login's request and the first upload went out; the two refusals were answered
    // without the lobby.
    EXPECT_EQ(lobby_->Sent(), (std::vector<int32_t>{5, 59}));
}

// --- The session steps ---

class ScriptedGame final : public IOnlineSessionGame {
public:
    // Null unless a test installs a listing. The session then works with the data centre name it
    // was given.
    DataCenterListing* DataCenters() override { return listing; }
    std::string Country() override { return "FR"; }
    void EnsureOnlineClient() override { ++clients; }
    void OnFirstSession() override { ++firstSessions; }
    bool SaveFileExistedAtStart() override { return saveExisted; }
    bool CloudDecisionApplied() override { return false; }
    bool HardResetMade() override { return false; }
    bool LoadAccountProfileRequested() override { return loadAccount; }
    void ClearLoadAccountProfileRequest() override { loadAccount = false; }
    // This flag is the link between the session and the save's uploads: the session sets it, and
    // the tests read it to see whether uploads are held back.
    bool UploadsHeld() override { return held; }
    void SetUploadsHeld(bool h) override { held = h; }
    void MarkJsonSectionChanged() override { ++changed; }
    void SaveJsonSection() override { ++saves; }
    Json::Value LocalStamp() override { return stamp; }
    void SetLocalStamp(const Json::Value& s) override { stamp = s; }
    bool IsFreshProfile() override { return fresh; }
    // One side is reported as behind and the other as not, steered by a single flag; the case of
    // two equal sides does not occur here.
    void CompareProfiles(const Json::Value&, SummaryTexts* local, SummaryTexts* remote,
                         bool* localBehind, bool* serverBehind) override {
        *local = {"1", "2", "3"};
        *remote = {"4", "5", "6"};
        *localBehind = this->localBehind;
        *serverBehind = !this->localBehind;
    }
    void SetPendingServerProfile(const Json::Value& profile) override { loaded.push_back(profile); }
    // Remembers the choice together with the copy it was made over. A null pointer means the
    // server's copy could not be read, which is itself something to compare with later.
    void KeepLocalProfile(const Json::Value* shown) override {
        ++keptLocal;
        chosen = true;
        chosenUnread = shown == nullptr;
        chosenStamp = shown != nullptr ? *shown : Json::Value();
    }
    // As the save does: the choice stands over the copy it was shown.
    int32_t CheckLocalChoice(const Json::Value* server) override {
        // Answers 0 without a choice, 1 while the choice stands and 2 when it is withdrawn. A
        // choice made over stamp 77 stands for 77, but a server stamp of 78 clears it and gives 2.
        if (!chosen)
            return 0;
        // The null test comes before the comparison, so the stamp is read only when there is one.
        if ((server == nullptr) == chosenUnread && (server == nullptr || *server == chosenStamp))
            return 1;
        chosen = false;
        return 2;
    }
    bool ReadyForProfileCheck() override { return ready; }
    // The popup methods all store the answer in the same place, so a test can press a button on
    // the newest popup alone.
    void ShowSystemConfirm(const std::string& text, std::vector<Button>, Answer a) override {
        popups.push_back(text);
        answer = std::move(a);
    }
    void ShowSaveConflict(const SummaryTexts&, const SummaryTexts&, Answer a) override {
        popups.push_back("conflict");
        answer = std::move(a);
    }
    // Puts the texts of both sides in one list, the local ones first, so a test can check the
    // order in which they are shown.
    void ShowProfileQuestion(const std::string& text, const SummaryTexts& local,
                             const SummaryTexts& remote, std::vector<Button>, Answer a) override {
        popups.push_back(text);
        questionSummaries = local;
        questionSummaries.insert(questionSummaries.end(), remote.begin(), remote.end());
        answer = std::move(a);
    }
    bool ServerCopyAhead(const Json::Value&) override { return serverAhead; }
    bool DiffersOnlyInStamp(const Json::Value&) override { return onlyStamp; }
    void OnServerCopyRead(const Json::Value& server) override { read.push_back(server); }
    void HideWaiting(int32_t kind) override { hidden.push_back(kind); }
    void ShowPopText(const std::string& text) override { notices.push_back(text); }
    // Answers the popup shown last.
    void Press(int32_t button) {
        // The answer is moved out before it runs, because running it may open another popup that
        // stores its own answer in the same member.
        Answer a = std::move(answer);
        a(button);
    }

    int clients = 0, firstSessions = 0, changed = 0, saves = 0, keptLocal = 0;
    // The defaults describe a fresh install with nothing on screen: no save file at the start, a
    // fresh profile and a game that is ready to be asked.
    bool saveExisted = false, loadAccount = false, held = false, fresh = true, ready = true;
    bool localBehind = true;
    bool chosen = false, chosenUnread = false;
    Json::Value chosenStamp;
    bool serverAhead = false;
    bool onlyStamp = false;
    std::vector<Json::Value> read;
    std::vector<std::string> questionSummaries;
    Json::Value stamp = 0;
    std::vector<Json::Value> loaded;
    std::vector<std::string> popups;
    std::vector<std::string> notices;
    std::vector<int32_t> hidden;
    Answer answer;
    DataCenterListing* listing = nullptr;
};

class OnlineSessionSteps : public ServerOnlineManagerTest {
protected:
    // Sets the session up and starts its thread. A test that needs a save, a stamp or a held
    // upload must change the game before calling this.
    void MakeSession(const Json::Value& profile) {
        // Whether the first profile was answered is kept for the whole process and not in the
        // manager, so an earlier test would otherwise change this one.
        CServerOnlineManager::ResetFirstProfileAnswer();
        Make();
        // The game and the lobby's state are in place before the thread starts, so the session
        // does not run a moment without them.
        manager_->SetSessionGame(&game_);
        manager_->SetLobbyStateForTests([] { return HalceServerManager::kOnline; });
        ScriptProfile(profile);
        manager_->StartThread();
    }
    // The lobby's answer to the fetch: the profile enciphered with the
    // session's (empty) token.
    void ScriptProfile(const Json::Value& profile) {
        // The envelope holds the three parts the session needs to read the profile: the number t,
        // the signature and the enciphered text. Scripting again replaces the answer to later
        // fetches.
        Json::Value envelope(Json::objectValue);
        std::string signature;
        std::string enciphered;
        ASSERT_EQ(EncipherCloudProfile("", 1234, profile, &signature, &enciphered), 0);
        envelope["t"] = 1234;
        envelope["s"] = signature;
        envelope["profile"] = enciphered;
        lobby_->Script(58, {0, envelope, 0});
    }
    // An answer whose profile does not decipher.
    void ScriptUnreadableProfile() {
        Json::Value broken(Json::objectValue);
        broken["t"] = 1234;
        broken["s"] = "00";
        broken["profile"] = "AAAAAAAAAAA";
        lobby_->Script(58, {0, broken, 0});
    }
    // Up to 25 s of frames: the steps wait on the lobby's worker threads,
    // which a machine loaded with the whole suite starves for seconds.
    bool ReachStep(int32_t step) {
        // Looks at the step after each Update, so a step entered and left within one call is not
        // seen. If the session is already at the step, the first Update may still move it on.
        return Frames([&] { return manager_->GetSessionStep() == step; }, 1500);
    }
    ScriptedGame game_;
};

// The member "_tz" is the stamp by which two copies are compared. The null member is there so that
// a test can see it removed.
Json::Value Profile(int stamp) {
    Json::Value profile(Json::objectValue);
    profile["_tz"] = stamp;
    profile["coins"] = 50;
    profile["gone"] = Json::Value();
    return profile;
}

TEST_F(OnlineSessionSteps, AFirstRunWithoutASaveLoadsTheFreshServerProfileWithoutAsking) {
    MakeSession(Profile(77));
    manager_->SetDataCenter("eu");
    // The check is open from the start and counts as done only once the server's copy was
    // compared.
    EXPECT_FALSE(manager_->IsCloudCheckDone());
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    // Compared and taken: a fresh install's first cloud check is over.
    EXPECT_TRUE(manager_->IsCloudCheckDone());
    // Without a listing the name stays; the area is the device country's.
    EXPECT_EQ(lobby_->SentParams(0)["datacenter"].asString(), "eu");
    EXPECT_EQ(lobby_->SentParams(0)["area"].asString(), "FR");
    EXPECT_EQ(game_.firstSessions, 1);
    EXPECT_TRUE(game_.popups.empty());
    ASSERT_EQ(game_.loaded.size(), 1u);
    EXPECT_EQ(game_.loaded[0]["coins"].asInt(), 50);
    // The null member was dropped and the section marked changed.
    EXPECT_FALSE(game_.loaded[0].isMember("gone"));
    // The dropped null made the document differ from what the server sent, and that is what marks
    // the section as changed.
    EXPECT_EQ(game_.changed, 1);
    EXPECT_EQ(game_.hidden, std::vector<int32_t>{12});
    EXPECT_EQ(GetSelectedDataCenter(), "eu");
    // Restarting with the lobby session alive skips the log-in.
    manager_->RestartSession();
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    // The federation saw one login in all. The lobby was asked for its profile once and for the
    // cloud copy twice, once for each start.
    EXPECT_EQ(federation_->Sent(), (std::vector<int32_t>{0, 3, 75}));
    EXPECT_EQ(lobby_->Sent(), (std::vector<int32_t>{5, 58, 58}));
}

// The stream's mark is taken on the main thread: the notice once, the
// session logged out, and the steps log in again from the start.
TEST_F(OnlineSessionSteps, AKickLogsOutOnTheMainThreadWithItsNotice) {
    MakeSession(Profile(77));
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    ASSERT_EQ(manager_->GetSessionLoginState(), CServerOnlineManager::kLoggedIn);
    EXPECT_FALSE(manager_->WasKickedOut());
    federation_->kick = true;
    // A single frame must be enough, because the mark is taken inside Update and the session
    // leaves the logged-in state there too.
    manager_->Update(16);
    EXPECT_TRUE(manager_->WasKickedOut());
    EXPECT_EQ(game_.notices, std::vector<std::string>{"UI_KickAccount"});
    EXPECT_NE(manager_->GetSessionLoginState(), CServerOnlineManager::kLoggedIn);
    EXPECT_FALSE(manager_->IsSessionOnline() && manager_->IsSessionReady());
    manager_->Update(16);
    EXPECT_EQ(game_.notices.size(), 1u) << "one mark, one notice";
}

TEST_F(OnlineSessionSteps, AFailedLogInIsRetriedFromTheStartAfterFiveSeconds) {
    MakeSession(Profile(77));
    federation_->Script(0, {-5, Json::Value(), 0});
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kLoginRetryWait));
    federation_->Script(0, {0, Json::Value(), 0});
    // The two frames make exactly 5000 ms, which is not yet past the wait. One more millisecond
    // is.
    manager_->Update(2500);
    manager_->Update(2500);
    EXPECT_EQ(manager_->GetSessionStep(), CServerOnlineManager::kLoginRetryWait);
    manager_->Update(1);
    EXPECT_EQ(manager_->GetSessionStep(), CServerOnlineManager::kArm);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    // The client is asked for again on the second attempt, which shows that the retry begins at
    // the first step.
    EXPECT_EQ(game_.clients, 2);
    const std::vector<int32_t> sent = federation_->Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0), 2);
}

TEST_F(OnlineSessionSteps, ABadProfileAnswerIsAskedAgainThreeSecondsLater) {
    MakeSession(Profile(77));
    // Replaces the good answer before the first Update, so the first fetch already gets this one.
    ScriptUnreadableProfile();
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kProfileRetryWait));
    // Exactly 3000 ms is still within the wait, and the new answer is scripted before the frame
    // that ends it.
    manager_->Update(3000);
    EXPECT_EQ(manager_->GetSessionStep(), CServerOnlineManager::kProfileRetryWait);
    ScriptProfile(Profile(77));
    manager_->Update(1);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    // A late answer in another step is dropped.
    manager_->OnProfileFetched(-1, Json::Value());
    // The failed answer did not start another retry, as the session was not waiting for one.
    EXPECT_EQ(manager_->GetSessionStep(), CServerOnlineManager::kOnline);
}

TEST_F(OnlineSessionSteps, TheSameProfileOnBothSidesNeedsNoQuestion) {
    // The local stamp equals the server's, and the game does not report the server's copy as
    // ahead, so neither side has anything the other lacks.
    game_.saveExisted = true;
    game_.stamp = 77;
    game_.held = true;
    MakeSession(Profile(77));
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_TRUE(game_.popups.empty());
    EXPECT_TRUE(game_.loaded.empty());
    // The same profile again releases held uploads.
    EXPECT_FALSE(game_.held);
}

TEST_F(OnlineSessionSteps, AnotherProfileIsLoadedAfterASwitchOrAskedAbout) {
    game_.saveExisted = true;
    game_.stamp = 5;
    // The request to load the account's profile is good for one fetch: the session clears it, so
    // the second fetch in this test finds it gone.
    game_.loadAccount = true;
    MakeSession(Profile(77));
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_TRUE(game_.popups.empty());
    EXPECT_EQ(game_.loaded.size(), 1u);
    // Without the switch the player is asked; ignoring, then keeping the
    // local data holds the uploads.
    manager_->RefetchProfile();
    // The scripted game just records the loaded profile and keeps its stamp of 5. The copies
    // therefore differ again at the second fetch.
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
    ASSERT_EQ(game_.popups, std::vector<std::string>{"UI_Load_OnlineProfile"});
    // The question shows what "Yes" loads and what it replaces.
    EXPECT_EQ(game_.questionSummaries, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // Button 1 declines to load and brings up the warning about uploads; button 0 there confirms
    // it.
    game_.Press(1);
    ASSERT_EQ(game_.popups.back(), "UI_CantUpload_Tips");
    game_.Press(0);
    EXPECT_TRUE(game_.held);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    // Still the one profile from the first fetch; declining loads nothing.
    EXPECT_EQ(game_.loaded.size(), 1u);
}

// Synced devices of one account share the stamp of the last upload's
// answer: an equal stamp with another game ahead of this device's (played
// on the other device) is asked about; one that is not ahead goes on.
TEST_F(OnlineSessionSteps, AnEqualStampWithAnotherDevicesGameAheadIsAskedAbout) {
    for (const bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "the cloud's game ahead" : "this device's game ahead or equal");
        // The fixture's game is overwritten in place, which is possible because the last manager,
        // which points to it, is destroyed at the end of each turn.
        game_ = ScriptedGame();
        game_.saveExisted = true;
        game_.stamp = 77;
        game_.serverAhead = ahead;
        MakeSession(Profile(77));
        if (ahead) {
            ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
            EXPECT_EQ(game_.popups, std::vector<std::string>{"conflict"});
            EXPECT_TRUE(manager_->HasOpenServerCopyQuestion());
            // The first press picks the cloud's copy and the second confirms it.
            game_.Press(0);
            game_.Press(0);
            ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
            EXPECT_EQ(game_.loaded.size(), 1u);
        } else {
            ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
            EXPECT_TRUE(game_.popups.empty());
            EXPECT_TRUE(game_.loaded.empty());
        }
        manager_.reset();
    }
}

// A cloud copy that never reads (too large for a lobby frame, damaged) is
// fetched three times; then the player is told once, this device's game
// stays with its uploads held, and the session goes on. A later fetch that
// reads the same copy releases the uploads.
TEST_F(OnlineSessionSteps, ACloudCopyThatNeverReadsIsGivenUpAfterThreeFetches) {
    // The stamps match, so the question that appears comes from the unreadable answer and not from
    // a difference.
    game_.saveExisted = true;
    game_.stamp = 77;
    MakeSession(Profile(77));
    ScriptUnreadableProfile();
    // Runs through a whole round of failing fetches that must end online without a question. The
    // last failure has no wait after it, hence one turn fewer than the number of tries.
    const auto failRound = [&] {
        for (int fetch = 1; fetch < CServerOnlineManager::kProfileFetchTries; ++fetch) {
            if (!ReachStep(CServerOnlineManager::kProfileRetryWait))
                return false;
            // The extra millisecond is needed because the wait ends only once its length has been
            // passed.
            manager_->Update(CServerOnlineManager::kProfileRetryMs + 1);
        }
        return ReachStep(CServerOnlineManager::kOnline);
    };
    // The question waits for its answer; "No" keeps the uploads held.
    for (int fetch = 1; fetch < CServerOnlineManager::kProfileFetchTries; ++fetch) {
        ASSERT_TRUE(ReachStep(CServerOnlineManager::kProfileRetryWait));
        manager_->Update(CServerOnlineManager::kProfileRetryMs + 1);
    }
    // After the last try the session does not wait for another fetch but turns to the player.
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
    EXPECT_EQ(game_.popups, std::vector<std::string>{"UI_CloudProfileUnreadable"});
    EXPECT_TRUE(manager_->HasOpenServerCopyQuestion());
    game_.Press(1);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_TRUE(game_.held);
    EXPECT_TRUE(game_.loaded.empty());
    // Saying no is not a choice of the local game: nothing is recorded that could later let an
    // upload replace the cloud's copy.
    EXPECT_EQ(game_.keptLocal, 0);
    // The check still counts as done, so the game is not kept waiting by a copy that cannot be
    // read.
    EXPECT_TRUE(manager_->IsCloudCheckDone());
    // Told once a run; the uploads stay held over the copy nobody read.
    manager_->RefetchProfile();
    ASSERT_TRUE(failRound());
    EXPECT_EQ(game_.popups.size(), 1u);
    EXPECT_TRUE(game_.held);
    ScriptProfile(Profile(77));
    manager_->RefetchProfile();
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    // A readable copy with the same stamp settles the matter, so the uploads are released without
    // loading anything.
    EXPECT_FALSE(game_.held);
    EXPECT_TRUE(game_.loaded.empty());
}

// A copy that never reads holds the uploads for good unless the player lets
// this device's game replace it: "Yes" keeps the local game and releases
// the uploads (the save then uploads it as the server's). A copy too long
// for the lobby's frame, which breaks the connection at each fetch, is such
// a copy too, not a lobby that refused.
TEST_F(OnlineSessionSteps, ACloudCopyThatNeverReadsIsReplacedWhenThePlayerSaysSo) {
    for (const bool tooLong : {false, true}) {
        SCOPED_TRACE(tooLong ? "a reply too long for the lobby's frame" : "an undecodable copy");
        // The manager points to the fixture's game, so it goes before the game is replaced.
        manager_.reset();
        game_ = ScriptedGame();
        game_.saveExisted = true;
        game_.stamp = 77;
        MakeSession(Profile(77));
        // The two cases differ in kind, a failed request and a successful one with bad content,
        // but must lead to the same question.
        if (tooLong)
            lobby_->Script(58, {CRequest::kReplyTooLong, Json::Value(), 0});
        else
            ScriptUnreadableProfile();
        for (int fetch = 1; fetch < CServerOnlineManager::kProfileFetchTries; ++fetch) {
            ASSERT_TRUE(ReachStep(CServerOnlineManager::kProfileRetryWait));
            manager_->Update(CServerOnlineManager::kProfileRetryMs + 1);
        }
        ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
        ASSERT_EQ(game_.popups, std::vector<std::string>{"UI_CloudProfileUnreadable"});
        game_.Press(0);
        ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
        EXPECT_FALSE(game_.held);
        // The game was given a null copy here, which records that the choice was made over
        // something unreadable.
        EXPECT_EQ(game_.keptLocal, 1);
        EXPECT_TRUE(game_.loaded.empty());
        // The check before the upload: still unreadable, so still the copy
        // the player chose to replace, and nothing is asked or held.
        const uint32_t checks = manager_->ServerCopyChecks();
        // The counter was read just before, so the check that starts here can be recognised when
        // the number has gone up by one.
        manager_->CheckServerCopy();
        for (int fetch = 1; fetch < CServerOnlineManager::kProfileFetchTries; ++fetch) {
            ASSERT_TRUE(ReachStep(CServerOnlineManager::kProfileRetryWait));
            manager_->Update(CServerOnlineManager::kProfileRetryMs + 1);
        }
        // Waits for the counter and not for a step: the counter moves only when the check has
        // ended, and the online step alone would not tell that.
        ASSERT_TRUE(Frames([&] { return manager_->ServerCopyChecks() == checks + 1; }, 1500));
        EXPECT_EQ(game_.popups.size(), 1u);
        EXPECT_FALSE(game_.held);
        // The choice was made over an unreadable copy and the copy is unreadable still, so
        // CheckLocalChoice lets it stand.
        EXPECT_TRUE(game_.chosen);
    }
}

// A lobby that only refuses the fetches (a passing error) is not a copy
// that cannot be read: the player hears the cloud could not be reached,
// the uploads wait, and the session fetches again once online a while,
// which releases them when the lobby answers.
TEST_F(OnlineSessionSteps, RefusedFetchesAreToldApartAndFetchedAgainLater) {
    game_.saveExisted = true;
    game_.stamp = 77;
    MakeSession(Profile(77));
    lobby_->Script(58, {-5, Json::Value(), 0});
    for (int fetch = 1; fetch < CServerOnlineManager::kProfileFetchTries; ++fetch) {
        ASSERT_TRUE(ReachStep(CServerOnlineManager::kProfileRetryWait));
        manager_->Update(CServerOnlineManager::kProfileRetryMs + 1);
    }
    // In contrast to an unreadable copy, this round ends online by itself. The player gets a
    // message but no decision to make.
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_EQ(game_.popups, std::vector<std::string>{"UI_CloudProfileUnreachable"});
    EXPECT_TRUE(game_.held);
    ScriptProfile(Profile(77));
    // Stops a second before the next fetch is due, which leaves room for frames already counted
    // while online.
    manager_->Update(CServerOnlineManager::kUnreachedRefetchMs - 1000);
    EXPECT_EQ(manager_->GetSessionStep(), CServerOnlineManager::kOnline);
    manager_->Update(1001);
    // The step is online both before and after the new fetch, so the release of the uploads is the
    // sign that it was answered.
    ASSERT_TRUE(Frames([&] { return !game_.held; }, 1500));
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_EQ(game_.popups.size(), 1u);
    EXPECT_TRUE(game_.loaded.empty());
    // Once answered, the session fetches no more on its own.
    const size_t fetches = game_.read.size();
    manager_->Update(CServerOnlineManager::kUnreachedRefetchMs + 1);
    manager_->Update(1);
    EXPECT_EQ(manager_->GetSessionStep(), CServerOnlineManager::kOnline);
    // Two more long frames add no fetch, so the timer was cleared by the successful answer.
    EXPECT_EQ(game_.read.size(), fetches);
}

// The server kept this device's upload and its answer never came back:
// the copy is the local game under a new stamp, taken without a question.
TEST_F(OnlineSessionSteps, ACopyThatDiffersOnlyInItsStampGivesItsStampUnasked) {
    game_.saveExisted = true;
    game_.stamp = 5;
    game_.held = true;
    // The stamps are 5 and 77, which would normally bring up a question; this flag alone says that
    // the contents are the same.
    game_.onlyStamp = true;
    MakeSession(Profile(77));
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_TRUE(game_.popups.empty());
    // The server's stamp is adopted, so a later comparison finds both sides equal, and the save
    // below makes it last.
    EXPECT_EQ(game_.stamp, Json::Value(77));
    EXPECT_FALSE(game_.held);
    EXPECT_GE(game_.saves, 1);
    EXPECT_TRUE(game_.loaded.empty());
    EXPECT_EQ(game_.keptLocal, 0);
}

// Before the save uploads, the session fetches the server's copy again: a
// copy another device replaced meanwhile (a new stamp) is asked about, and
// the check counts as made only once the session is online again.
TEST_F(OnlineSessionSteps, TheCheckBeforeAnUploadFetchesAgainAndAsksWhereTheCopyMoved) {
    game_.saveExisted = true;
    game_.stamp = 77;
    MakeSession(Profile(77));
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    const uint32_t checks = manager_->ServerCopyChecks();
    ASSERT_EQ(game_.read.size(), 1u);
    manager_->CheckServerCopy();
    // The gate closes within the call itself, before any frame, so an upload cannot slip out ahead
    // of the fetch.
    EXPECT_TRUE(manager_->HasOpenServerCopyQuestion());
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_EQ(manager_->ServerCopyChecks(), checks + 1);
    EXPECT_EQ(game_.read.size(), 2u);
    EXPECT_TRUE(game_.popups.empty());

    // The new stamp plays the part of an upload made by another device since the last check.
    ScriptProfile(Profile(78));
    manager_->CheckServerCopy();
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
    ASSERT_EQ(game_.popups, std::vector<std::string>{"UI_Load_OnlineProfile"});
    EXPECT_TRUE(manager_->HasOpenServerCopyQuestion());
    // The answer has arrived but the player has not decided, so this check is not counted yet.
    EXPECT_EQ(manager_->ServerCopyChecks(), checks + 1);
    // Saying yes to this question loads the server's copy directly; it has no second confirmation.
    game_.Press(0);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_EQ(manager_->ServerCopyChecks(), checks + 2);
    EXPECT_EQ(game_.loaded.size(), 1u);
}

// The player chose this device's game over the cloud's: its upload goes
// unasked over the copy the chooser showed (the same stamp), and a copy
// another device put there since is asked about again.
TEST_F(OnlineSessionSteps, ThePlayersChoiceGoesUpOnlyOverTheCopyTheChooserShowed) {
    game_.saveExisted = true;
    game_.stamp = 77;
    // The stamps are equal, so it is this flag that brings up the chooser in the first place.
    game_.serverAhead = true;
    MakeSession(Profile(77));
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
    ASSERT_EQ(game_.popups.back(), "conflict");
    // Button 1 picks this device's game, and button 0 confirms the warning that follows.
    game_.Press(1);
    game_.Press(0);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    ASSERT_EQ(game_.keptLocal, 1);
    ASSERT_EQ(game_.chosenStamp, Json::Value(77));
    const size_t asked = game_.popups.size();
    const uint32_t checks = manager_->ServerCopyChecks();
    // The scripted game still says that the server is ahead. Without the recorded choice this
    // check would open the chooser again.
    manager_->CheckServerCopy();
    ASSERT_TRUE(Frames([&] { return manager_->ServerCopyChecks() == checks + 1; }, 1500));
    EXPECT_EQ(game_.popups.size(), asked) << "the copy shown is there still";
    EXPECT_TRUE(game_.chosen);

    ScriptProfile(Profile(78));
    manager_->CheckServerCopy();
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
    EXPECT_EQ(game_.popups.back(), "UI_Load_OnlineProfile");
    // The stamp 78 is not the 77 the choice was made over, so the choice is withdrawn before the
    // player is asked.
    EXPECT_FALSE(game_.chosen);
    EXPECT_EQ(manager_->ServerCopyChecks(), checks + 1);
}

TEST_F(OnlineSessionSteps, ASaveConflictIsAskedUntilTheChoiceIsConfirmed) {
    game_.saveExisted = true;
    // A stamp of 0 leads to the chooser with both sides, whereas a stamp of 5 in another test
    // brings the plain question whether to load.
    game_.stamp = 0;
    // Keeps the session at the profile check until the flag is turned on again, however much time
    // passes.
    game_.ready = false;
    MakeSession(Profile(77));
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kProfileCheck));
    // Held while a loading screen or a popup is up.
    manager_->Update(1000);
    EXPECT_EQ(manager_->GetSessionStep(), CServerOnlineManager::kProfileCheck);
    game_.ready = true;
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
    ASSERT_EQ(game_.popups.back(), "conflict");
    // The cloud copy is not settled while the player is asked, and nothing
    // may go up over it.
    EXPECT_FALSE(manager_->IsCloudCheckDone());
    EXPECT_TRUE(manager_->HasOpenServerCopyQuestion());
    // The chooser's 1 is this device's copy, which is behind: its choice
    // gets the warning; declining asks again.
    game_.Press(1);
    EXPECT_EQ(game_.popups.back(), "UI_game_data_tip");
    // Button 1 declines the warning, and the chooser opens afresh with no choice recorded.
    game_.Press(1);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
    EXPECT_EQ(game_.popups.back(), "conflict");
    game_.Press(1);
    game_.Press(0);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_TRUE(manager_->IsCloudCheckDone());
    EXPECT_FALSE(manager_->HasOpenServerCopyQuestion());
    EXPECT_EQ(game_.keptLocal, 1);
    // The local game takes over the server's stamp, so the next comparison does not treat the same
    // copy as a new one.
    EXPECT_EQ(game_.stamp.asInt(), 77);
    EXPECT_TRUE(game_.loaded.empty());
}

// The side the player picks is the side kept, whichever it is, and the
// confirmation says which copy goes.
TEST_F(OnlineSessionSteps, TheChosenSideOfASaveConflictIsTheSideKept) {
    struct Row {
        const char* name;
        int32_t button;
        bool localBehind;
        const char* confirm;
        bool serverLoaded;
    };
    // The confirmation depends on the side that was picked. If that side is behind it is the
    // warning, whichever side it is; if it is ahead, the text names the copy that will be
    // replaced.
    const Row rows[] = {
        {"the cloud's copy, ahead", 0, true, "UI_game_data_confirm", true},
        {"the cloud's copy, behind", 0, false, "UI_game_data_tip", true},
        {"this device's copy, ahead", 1, false, "UI_cloud_data_confirm", false},
        {"this device's copy, behind", 1, true, "UI_game_data_tip", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        game_ = ScriptedGame();
        game_.saveExisted = true;
        // Decides which side the comparison reports as behind, and through that which confirmation
        // appears.
        game_.localBehind = row.localBehind;
        MakeSession(Profile(77));
        ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
        ASSERT_EQ(game_.popups.back(), "conflict");
        game_.Press(row.button);
        EXPECT_EQ(game_.popups.back(), row.confirm);
        game_.Press(0);
        ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
        // Exactly one of the two outcomes may happen: either the server's profile is loaded or the
        // local one is kept.
        EXPECT_EQ(game_.loaded.size(), row.serverLoaded ? 1u : 0u);
        EXPECT_EQ(game_.keptLocal, row.serverLoaded ? 0 : 1);
        manager_.reset();
    }
}

// The save's upload gate stays shut through every step before the session
// is online: the fetch, its retries and the player's answer; fetching the
// profile again shuts it until the new answer is compared.
TEST_F(OnlineSessionSteps, NothingGoesUpBeforeTheServersCopyIsCompared) {
    game_.saveExisted = true;
    MakeSession(Profile(77));
    ScriptUnreadableProfile();
    EXPECT_TRUE(manager_->HasOpenServerCopyQuestion());
    // Collects the steps as they pass, so that a failed check can say in which of them the gate
    // was open.
    std::vector<int32_t> steps;
    ASSERT_TRUE(Frames([&] {
        if (steps.empty() || steps.back() != manager_->GetSessionStep())
            steps.push_back(manager_->GetSessionStep());
        // Checked after each frame on the way to the retry, and not just at the end, since a gate
        // open for a single frame would be enough for an upload.
        EXPECT_TRUE(manager_->HasOpenServerCopyQuestion()) << "step " << steps.back();
        return manager_->GetSessionStep() == CServerOnlineManager::kProfileRetryWait;
    }));
    ASSERT_EQ(manager_->GetSessionLoginState(), CServerOnlineManager::kLoggedIn);
    ScriptProfile(Profile(77));
    // One millisecond more than the 3000 of the retry wait.
    manager_->Update(3001);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
    EXPECT_TRUE(manager_->HasOpenServerCopyQuestion());
    game_.Press(1);
    game_.Press(0);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_FALSE(manager_->HasOpenServerCopyQuestion());
    manager_->RefetchProfile();
    EXPECT_TRUE(manager_->HasOpenServerCopyQuestion());
    // No question comes this time, because keeping the local game gave it the server's stamp.
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_FALSE(manager_->HasOpenServerCopyQuestion());
}

// With no one to ask the session neither waits for ever nor replaces a
// copy: the device's data stays, its uploads held, and the session goes
// online.
TEST_F(OnlineSessionSteps, AQuestionNobodyCanAnswerKeepsTheDeviceDataWithUploadsHeld) {
    game_.saveExisted = true;
    MakeSession(Profile(77));
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kWaitPlayer));
    manager_->KeepLocalUnasked();
    EXPECT_FALSE(manager_->IsProfileCheckPending());
    EXPECT_TRUE(game_.held);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_TRUE(game_.loaded.empty());
    // Nothing is recorded as a choice, so a later check is free to ask when someone can answer.
    EXPECT_EQ(game_.keptLocal, 0);
}

TEST_F(OnlineSessionSteps, ALobbyWithoutTheProfileTriesTheNextDataCentre) {
    Json::Value list;
    ASSERT_TRUE(Json::Reader().parse(R"([{"name":"us","country_code":"US"},
                                        {"name":"eu","country_code":"FR"}])",
                                     list));
    // The listing holds the addresses of these variables, so the name the session settles on
    // appears in the string here.
    bool ready = true;
    bool listing = false;
    std::string current;
    DataCenterListing centres{&list, &ready, &listing, true, &current};
    game_.listing = &centres;
    // The saved selection decides the first attempt; the country is used only after that one
    // failed.
    SaveSelectedDataCenter("us");
    MakeSession(Profile(77));
    // Two one-time refusals cover the first two lobby logins. The third gets the usual answer with
    // the profile that Make scripted.
    lobby_->ScriptOnce(5, {CServerOnlineManager::kNoProfileOnDataCenter, Json::Value(), 0});
    lobby_->ScriptOnce(5, {CServerOnlineManager::kNoProfileOnDataCenter, Json::Value(), 0});
    // "us" has no profile: the choice for France is "eu", asked at once.
    ASSERT_TRUE(Frames([&] { return lobby_->Sent().size() >= 2; }));
    EXPECT_EQ(lobby_->SentParams(0)["datacenter"].asString(), "us");
    EXPECT_EQ(lobby_->SentParams(1)["datacenter"].asString(), "eu");
    // The new choice is written back through the listing's pointer.
    EXPECT_EQ(current, "eu");
    // "eu" has none either, and the choice stays "eu": a wait, not a loop.
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kLoginRetryWait));
    EXPECT_EQ(manager_->GetSessionStatus(), "User have no prof on eu test dc eu");
    // Just past the 5000 ms of the login wait.
    manager_->Update(5001);
    ASSERT_TRUE(ReachStep(CServerOnlineManager::kOnline));
    EXPECT_EQ(lobby_->SentParams(2)["datacenter"].asString(), "eu");
    EXPECT_EQ(GetSelectedDataCenter(), "eu");
}

TEST(ProfileAnswer, NullMembersGoEvenUnderKeysWithNulBytes) {
    // Found by the answer's fuzz target: a key with a NUL byte kept its
    // null member.
    const char* texts[] = {
        R"({"_tz":7,"go\u0000ne":null,"inner":{"x":null,"y":[null]}})",
        R"({"a":{"b":{"c":null}},"d":1})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Json::Value value;
        ASSERT_TRUE(Json::Reader().parse(text, value));
        // The return value says whether something was removed, which is true for both texts.
        EXPECT_TRUE(RemoveNullMembers(value));
        const std::string written = Json::FastWriter().write(value);
        // The null that stands alone in the array is written as [null]. It has no colon before it
        // and no comma after it, so these two searches see member nulls and not that one.
        EXPECT_EQ(written.find("null,"), std::string::npos) << written;
        EXPECT_EQ(written.find(":null"), std::string::npos) << written;
    }
    // The array's null stays: only members are removed.
    Json::Value value;
    ASSERT_TRUE(Json::Reader().parse(texts[0], value));
    RemoveNullMembers(value);
    EXPECT_EQ(value["inner"]["y"].size(), 1u);
    // The second call finds nothing to remove and says so.
    EXPECT_FALSE(RemoveNullMembers(value));
}

TEST(HalceServerManagerCallbacks, ALobbyEventForADestroyedManagerIsDropped) {
    auto manager = std::make_unique<HalceServerManager>(nullptr);
    // The address alone does not identify a manager, since a later one may be built in the same
    // memory. The serial is what tells them apart.
    const uint64_t serial = manager->GetSerial();
    void* address = manager.get();
    // A live manager takes the event (an empty one does nothing).
    HalcetRequest event;
    HalceServerManager::OnLobbyEvent(&event, address, serial);
    EXPECT_EQ(manager->GetState(), HalceServerManager::kOffline);
    manager.reset();
    HalcetRequest late;
    // The address now points to freed memory, so the event has to be dropped without reading
    // through it.
    HalceServerManager::OnLobbyEvent(&late, address, serial);
    HalceServerManager second(nullptr);
    EXPECT_NE(second.GetSerial(), serial);
}

}  // namespace

namespace {

// The game's side of a social log-in: each network's state, the anonymous
// account, the popups (answered by the test) and what the steps asked for.
class ScriptedSocialGame final : public IOnlineSocialGame {
public:
    // A network no test filled in gets a default-built entry and not an error.
    SnsIdentity Identity(int32_t network) override { return identities[network]; }
    void AnonymousAccount(std::string* user, std::string* password,
                          std::string* credential) override {
        *user = "anon-user";
        *password = "anon-pass";
        *credential = "anonymous:me";
    }
    void ShowConfirm(const std::string& text, Answer a) override {
        popups.push_back(text);
        answer = std::move(a);
    }
    void ShowWaiting(int32_t kind) override { waiting.push_back(kind); }
    // Counts the calls and returns what the test chose, so both the normal path and a failing
    // restart can be played.
    int32_t RestartAlertService() override {
        ++alertRestarts;
        return alertRestartResult;
    }
    void RegisterPushEndpoint(int32_t type) override { endpoints.push_back(type); }
    void ForgetAnonymousAccount() override { ++forgotten; }
    void SetStoreCredential(const std::string& c) override { storeCredentials.push_back(c); }
    void DisconnectLobbyGame() override { ++disconnects; }
    void AddRewardCoins(int32_t c) override { coins += c; }
    bool CanStartAutoLogin() override { return onMainMenu; }
    bool IsSocialManagerInitialised() override { return true; }
    void StartSnsLogin(int32_t network) override { started.push_back(network); }
    std::vector<std::string> SocialFriends() override { return socialFriends; }
    std::vector<std::string> GameFriends() override { return gameFriends; }
    // Takes the list over and counts the call, so a test can see both the result and that it was
    // stored just once.
    void SaveSocialFriends(const std::vector<std::string>& c) override {
        socialFriends = c;
        ++friendSaves;
    }
    // Fails the test when no popup is waiting. The answer is moved out first because running it
    // may open the next popup.
    void Press(int32_t button) {
        Answer a = std::move(answer);
        ASSERT_TRUE(a);
        a(button);
    }

    std::map<int32_t, SnsIdentity> identities;
    std::vector<std::string> popups;
    std::vector<int32_t> waiting, endpoints, started;
    std::vector<std::string> storeCredentials, socialFriends, gameFriends;
    int32_t alertRestartResult = 0;
    int alertRestarts = 0, forgotten = 0, disconnects = 0, coins = 0, friendSaves = 0;
    bool onMainMenu = true;
    Answer answer;
};

// Reads the JSON of the scripted answers and of the expected results. A text that does not parse
// is reported and gives a null value, but the test goes on.
Json::Value Parse(const char* text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text, text + std::strlen(text), &value, &errors)) << text;
    return value;
}

class SocialLogin : public ServerOnlineManagerTest {
protected:
    // Brings the session to the logged-in state, with an identity on network 4, before a social
    // log-in is tried. The earlier results are cleared because some tests call this once for each
    // row.
    void MakeLoggedIn() {
        Make();
        manager_->SetSocialGame(&game_);
        game_.identities[4] = {true, "fb1", "fb-token"};
        manager_->StartThread();
        sessionResults_.clear();
        BeginLogin();
        ASSERT_TRUE(Frames([&] { return !sessionResults_.empty(); }));
        ASSERT_EQ(manager_->GetSessionLoginState(), CServerOnlineManager::kLoggedIn);
    }
    // Counts the completions, so a log-in answered twice is noticed. The opcode must be that of
    // the whole log-in, not that of the inner request which happened to end it.
    CServerOnlineManager::Callback Outcome() {
        return [this](const COnlineResponse& response) {
            ++completions_;
            outcomeCode_ = response.result;
            outcome_ = response.response;
            EXPECT_EQ(response.opcode, CServerOnlineManager::kOpSocialLogin);
        };
    }
    bool Completed() {
        return Frames([&] { return completions_ > 0; });
    }
    // The federation requests after the session's own 0, 3 and 75.
    std::vector<int32_t> FederationAfterLogin() {
        // Relies on a finished session login, which left at least these three entries.
        std::vector<int32_t> sent = federation_->Sent();
        sent.erase(sent.begin(), sent.begin() + 3);
        return sent;
    }
    ScriptedSocialGame game_;
    int completions_ = 0;
    // A value none of the tests expects, so a completion that did not happen cannot pass for a
    // success.
    int32_t outcomeCode_ = 12345;
    Json::Value outcome_;
};

}  // namespace

TEST_F(SocialLogin, ANewFacebookIdIsLinkedThenLogsInAndTheFirstRewardCountsOnce) {
    MakeLoggedIn();
    // The account's list has no Facebook entry, which is what makes the log-in link the new id
    // before using it.
    federation_->Script(99, {0, Parse(R"([["gamecenter:g1", "anonymous:me"]])"), 0});
    lobby_->Script(53, {0, Parse(R"({"isReward": true})"), 0});
    manager_->LoginSnsManual(4, Outcome(), nullptr, nullptr);
    ASSERT_TRUE(Completed());
    // A few more frames: nothing completes a second time.
    Frames([] { return false; }, 10);
    EXPECT_EQ(completions_, 1);
    EXPECT_EQ(outcomeCode_, 0);
    EXPECT_EQ(outcome_, Parse(R"({"isFirst": true, "isNeedReload": false, "isReward": true})"));
    // The coins follow from the reward flag in the lobby's answer, and are given one time though
    // frames go on after the completion.
    EXPECT_EQ(game_.coins, 1000);
    EXPECT_EQ(social_->Sent(), std::vector<int32_t>{78});
    // The walk is: ask for the list, link, then log in with the linked id. The order matters,
    // because the log-in would not reach this account before the link exists.
    EXPECT_EQ(FederationAfterLogin(), (std::vector<int32_t>{99, 61, 60}));
    // Index 4 counts the session's three requests and the list before it. The link names the new
    // id first and the anonymous account, type 20, as the one it joins.
    const Json::Value link = federation_->SentParams(4);
    EXPECT_EQ(link["username"].asString(), "fb1");
    EXPECT_EQ(link["credential_type"].asInt(), 0);
    EXPECT_EQ(link["credentialsToLinkTo"].asInt(), 20);
    EXPECT_EQ(link["if_exists"].asString(), "error");
    EXPECT_EQ(federation_->SentParams(5)["accountType"].asInt(), 0);
    EXPECT_EQ(lobby_->Sent().back(), 53);
    EXPECT_FALSE(manager_->IsLinkingCredential());
    EXPECT_EQ(game_.alertRestarts, 1);
    EXPECT_EQ(game_.endpoints.size(), 1u);
    // The walk's record is gone after its completion, so nothing is left that could answer again.
    EXPECT_EQ(manager_->OpenSocialLogins(), 0u);
}

// The HUD's form of the manual log-in is the same walk: sent at once, its
// completion runs once with the server's answer.
TEST_F(SocialLogin, TheHudsSocialLogInIsTheManualLogIn) {
    MakeLoggedIn();
    federation_->Script(99, {0, Parse(R"([["gamecenter:g1", "anonymous:me"]])"), 0});
    lobby_->Script(53, {0, Parse(R"({"isReward": true})"), 0});
    int32_t calls = 0;
    int32_t code = 12345;
    Json::Value answer;
    // Called through the base class, as a screen that knows only the general manager would do it.
    COnlineManager& online = *manager_;
    EXPECT_EQ(online.SendSocialLogIn(4,
                                     [&](int32_t result, const Json::Value& reply) {
                                         ++calls;
                                         code = result;
                                         answer = reply;
                                     }),
              0);
    ASSERT_TRUE(Frames([&] { return calls > 0; }));
    Frames([] { return false; }, 10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(answer["isFirst"].asBool());
    EXPECT_EQ(game_.coins, 1000);
}

TEST_F(SocialLogin, TheAccountsOwnSocialIdLogsInWithoutALink) {
    struct Row {
        const char* name;
        int32_t network;
        bool facebookIn;
        const char* list;
        int32_t accountType;
    };
    // The type of the log-in follows the network: 0 for Facebook and 14 for Game Center. In the
    // last row the list names another id, yet no question comes because Facebook is logged in.
    const Row rows[] = {
        {"facebook", 4, true, R"([["facebook:fb1"]])", 0},
        {"game center", 5, false, R"([["gamecenter:gc1"]])", 14},
        // Facebook decides the account: Game Center's other identity is
        // not asked about while it is logged in.
        {"game center of another account", 5, true, R"([["gamecenter:other"]])", 14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The counters belong to the fixture and would otherwise carry the previous row's
        // completion into this one.
        completions_ = 0;
        game_ = ScriptedSocialGame();
        MakeLoggedIn();
        // Set after MakeLoggedIn, which marks Facebook as logged in each time.
        game_.identities[4].loggedIn = row.facebookIn;
        game_.identities[5] = {true, "gc1", "gc-token"};
        federation_->Script(99, {0, Parse(row.list), 0});
        manager_->LoginWithSns(row.network, Outcome(), nullptr, nullptr);
        ASSERT_TRUE(Completed());
        EXPECT_EQ(outcomeCode_, 0);
        // A plain log-in reports an empty object; the flags about first use, reload and reward
        // belong to the other walks.
        EXPECT_EQ(outcome_, Json::Value(Json::objectValue));
        EXPECT_EQ(FederationAfterLogin(), (std::vector<int32_t>{99, 60}));
        EXPECT_EQ(federation_->SentParams(4)["accountType"].asInt(), row.accountType);
        EXPECT_TRUE(game_.popups.empty());
        manager_.reset();
    }
}

TEST_F(SocialLogin, AnotherAccountsIdAsksThenSwitchesAndRelinksTheAnonymousAccount) {
    MakeLoggedIn();
    // The account already has a Facebook id and it is not the player's, so linking is out of the
    // question and the player must decide.
    federation_->Script(99, {0, Parse(R"([["facebook:someone-else"]])"), 0});
    manager_->LoginWithSns(4, Outcome(), nullptr, nullptr);
    ASSERT_TRUE(Frames([&] { return game_.popups.size() == 1; }));
    EXPECT_EQ(game_.popups[0], "UI_NewAccountComeIn");
    game_.Press(0);
    EXPECT_EQ(game_.popups.back(), "UI_game_data_confirm");
    // Declining the data warning goes back to the first question.
    game_.Press(1);
    EXPECT_EQ(game_.popups.back(), "UI_NewAccountComeIn");
    // Starts over from the first question: one press accepts the new account, the next accepts the
    // loss of the data.
    game_.Press(0);
    game_.Press(0);
    ASSERT_TRUE(Completed());
    EXPECT_EQ(outcomeCode_, 0);
    EXPECT_EQ(outcome_, Parse(R"({"isFirst": false, "isNeedReload": true, "isReward": false})"));
    // The reverse order of a new link. The session moves to the other account first, and the
    // anonymous account is attached to it afterwards.
    EXPECT_EQ(FederationAfterLogin(), (std::vector<int32_t>{99, 60, 61}));
    const Json::Value relink = federation_->SentParams(5);
    EXPECT_EQ(relink["username"].asString(), "anon-user");
    EXPECT_EQ(relink["credential_type"].asInt(), 20);
    // The roles are swapped as well: the anonymous account, type 20, is now the one being linked,
    // to a log-in of type 0, and an existing link is replaced.
    EXPECT_EQ(relink["credentialsToLinkTo"].asInt(), 0);
    EXPECT_EQ(relink["if_exists"].asString(), "relink");
    EXPECT_EQ(game_.forgotten, 1);
    EXPECT_EQ(game_.alertRestarts, 1);
    EXPECT_EQ(game_.storeCredentials.size(), 1u);
    EXPECT_TRUE(manager_->GetAccountSwitch().switched);
    EXPECT_EQ(manager_->GetAccountSwitch().socialUserId, "fb1");
    EXPECT_EQ(manager_->GetAccountSwitch().trackingSocialType, 126309);
    EXPECT_EQ(manager_->GetAccountSwitch().trackingAccountType, 126307);
}

TEST_F(SocialLogin, EveryFailureCompletesTheLogInOnceWithItsCode) {
    struct Row {
        const char* name;
        int32_t network;
        int32_t failingTarget;  // 0: none
        int32_t failingOpcode;
        int32_t result;
        int32_t alertRestart;
        int32_t expected;
        const char* popup;
    };
    // Most codes pass through unchanged. The failed alert restart is the exception: it is reported
    // as -10005, and it is the row that shows a popup and drops the lobby. A taken link, 409, ends
    // the log-in here without a question.
    const Row rows[] = {
        {"social log-in cancelled", 4, 3, 78, -40004, 0, -40004, ""},
        {"credential list", 4, 1, 99, -7, 0, -7, ""},
        {"link refused", 4, 1, 61, -9, 0, -9, ""},
        {"game center link taken while facebook is in", 5, 1, 61, 409, 0, 409, ""},
        {"log-in after the link", 4, 1, 60, -11, 0, -11, ""},
        {"alert restart after the link", 4, 0, 0, 0, -3, -10005, "UI_Network_Error"},
        {"another network", 7, 0, 0, 0, 0, ONLINE_RESULT_UNSUPPORTED, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        completions_ = 0;
        game_ = ScriptedSocialGame();
        MakeLoggedIn();
        game_.identities[5] = {true, "gc1", "gc-token"};
        game_.alertRestartResult = row.alertRestart;
        // The list holds no usable credential, so the walk goes on to the link and the later steps
        // are reached.
        federation_->Script(99, {0, Parse(R"([[]])"), 0});
        ScriptedBackEnd* target = row.failingTarget == 3 ? social_ : federation_;
        // Rows with target 0 need no failing request; their failure comes from the alert restart
        // or from the network number itself.
        if (row.failingTarget != 0)
            target->Script(row.failingOpcode, {row.result, Json::Value(), 0});
        manager_->LoginSnsManual(row.network, Outcome(), nullptr, nullptr);
        ASSERT_TRUE(Completed());
        // A few frames more, in which a second completion would show up.
        Frames([] { return false; }, 5);
        EXPECT_EQ(completions_, 1);
        EXPECT_EQ(outcomeCode_, row.expected);
        EXPECT_EQ(manager_->OpenSocialLogins(), 0u);
        if (*row.popup != '\0') {
            ASSERT_FALSE(game_.popups.empty());
            EXPECT_EQ(game_.popups.back(), row.popup);
            EXPECT_EQ(game_.disconnects, 1);
        } else {
            EXPECT_TRUE(game_.popups.empty());
        }
        manager_.reset();
    }
}

TEST_F(SocialLogin, AutomaticLogInTriesFacebookFirstAndOneAtATime) {
    Make();
    manager_->SetSocialGame(&game_);
    game_.identities[4] = {true, "fb1", "t"};
    game_.identities[5] = {true, "gc1", "t"};
    game_.onMainMenu = false;
    // Away from the main menu nothing is started, and the attempt is not used up: the next call
    // still begins with network 4.
    manager_->TrySnsAutoLogin();
    EXPECT_TRUE(game_.started.empty());
    game_.onMainMenu = true;
    manager_->TrySnsAutoLogin();
    // The second call comes while the first log-in is open and must do nothing, so the waiting
    // screen is shown once.
    manager_->TrySnsAutoLogin();
    EXPECT_EQ(game_.started, std::vector<int32_t>{4});
    EXPECT_EQ(game_.waiting, std::vector<int32_t>{0});
    manager_->EndSocialLogin();
    manager_->TrySnsAutoLogin();
    manager_->EndSocialLogin();
    // Both networks have had their turn, so ending the second log-in does not start the first one
    // again.
    manager_->TrySnsAutoLogin();
    EXPECT_EQ(game_.started, (std::vector<int32_t>{4, 5}));
}

namespace {

class CompositeRequests : public SocialLogin {
protected:
    // Like Outcome, but for requests made of several others: the answer must carry the opcode of
    // the whole and not of a part.
    CServerOnlineManager::Callback Outer(int32_t opcode) {
        return [this, opcode](const COnlineResponse& response) {
            ++completions_;
            outcomeCode_ = response.result;
            outcome_ = response.response;
            EXPECT_EQ(response.opcode, opcode);
        };
    }
};

}  // namespace

TEST_F(CompositeRequests, TheLeaderboardMarksThePlayerAndTheirFriends) {
    MakeLoggedIn();
    game_.gameFriends = {"anonymous:pal"};
    game_.socialFriends = {"facebook:fan"};
    // The last entry is a bare number, which the marking has to step over without failing.
    lobby_->Script(10, {0, Parse(R"({"LeaderBordList": [
        {"Credential": "anonymous:me", "Username": "x"},
        {"Credential": "anonymous:pal"}, {"Credential": "facebook:fan"},
        {"Credential": "anonymous:stranger"}, 7]})"),
                        0});
    ASSERT_EQ(manager_->GetLeaderboard(Outer(95), nullptr, nullptr), 0);
    ASSERT_TRUE(Completed());
    const Json::Value& list = outcome_["LeaderBordList"];
    // The player's own row is found by the anonymous credential, and its name becomes the
    // session's display name in place of the server's "x".
    EXPECT_EQ(list[0]["Username"].asString(), "Ada");
    // The player is not their own friend, and both friend lists count: the game's for the second
    // row and the social one for the third.
    const bool friends[] = {false, true, true, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list[i]["IsFriend"].asBool(), friends[i]) << i;
    EXPECT_EQ(manager_->OpenComposites(), 0u);
}

TEST_F(CompositeRequests, AFriendPageMergesProfilesAndTheLoggedInNetworksNames) {
    MakeLoggedIn();
    federation_->Script(71, {0, Parse(R"({"FriendList": {"facebook:f1": {},
        "gamecenter:g1": {}, "anonymous:a1": {}}})"),
                             0});
    // Two awkward entries: a null profile for a listed friend, and a profile for someone who is
    // not on the page.
    lobby_->Script(20, {0, Parse(R"({"User": {"facebook:f1": {"Username": "Fi", "Xp": 5},
        "anonymous:a1": null, "anonymous:unknown": {"Username": "no"}}})"),
                        0});
    // Answers 60 ms later than the others, so the page is complete only if the request really
    // waits for the names.
    social_->Script(80, {0, Parse(R"({"User": {"facebook:f1": {"SnsUsername": "Fi B"}}})"), 60});
    ASSERT_EQ(manager_->GetFriendPage(0, 10, Outer(93), nullptr, nullptr), 0);
    ASSERT_TRUE(Completed());
    EXPECT_EQ(outcomeCode_, 0);
    const Json::Value& list = outcome_["FriendList"];
    EXPECT_EQ(list["facebook:f1"]["Username"].asString(), "Fi");
    EXPECT_EQ(list["facebook:f1"]["Xp"].asInt(), 5);
    EXPECT_EQ(list["facebook:f1"]["SnsUsername"].asString(), "Fi B");
    // The friend list decides who is on the page; a profile can add to an entry but not create
    // one.
    EXPECT_FALSE(list.isMember("anonymous:unknown"));
    // Game Center is not logged in: only Facebook's names are asked for.
    EXPECT_EQ(social_->Sent(), std::vector<int32_t>{80});
    EXPECT_EQ(social_->SentParams(0)["socialType"].asInt(), 4);

    // A page without friends completes on its list answer alone.
    completions_ = 0;
    // With no friends there is nobody to ask about, so the page must not wait for answers that
    // will not come.
    federation_->Script(71, {0, Parse(R"({"FriendList": {}})"), 0});
    ASSERT_EQ(manager_->GetFriendPage(10, 10, Outer(93), nullptr, nullptr), 0);
    ASSERT_TRUE(Completed());
    EXPECT_EQ(lobby_->Sent().size(), 2u);  // the profile and the one 20 above
}

TEST_F(CompositeRequests, TheInboxWaitsForEverySendersNameAndKeepsTheFirstFailure) {
    MakeLoggedIn();
    federation_->Script(65, {0, Parse(R"({"MessageList": {}})"), 0});
    // The request list arrives 30 ms after the inbox, and the sender's name can be asked for only
    // then. The inbox answer alone must not complete the whole.
    federation_->Script(
        69, {0, Parse(R"({"FriendRequestList": {"r1": {"MessageSenderId": "anonymous:s"}}})"), 30});
    lobby_->Script(19,
                   {0, Parse(R"({"User": {"Credential": "anonymous:s", "Username": "Sam"}})"), 0});
    ASSERT_EQ(manager_->GetInboxAndRequests(Outer(94), nullptr, nullptr), 0);
    ASSERT_TRUE(Completed());
    EXPECT_EQ(outcomeCode_, 0);
    EXPECT_EQ(outcome_["FriendRequestList"]["r1"]["Username"].asString(), "Sam");
    // The credential is taken from the friend request's sender.
    EXPECT_EQ(lobby_->SentParams(1)["credential"].asString(), "anonymous:s");

    // The inbox fails, the requests' list answers later and well: the
    // failure is what the screen hears.
    completions_ = 0;
    // Only the inbox is changed to fail; the request list still succeeds 30 ms later and must not
    // overwrite the code.
    federation_->Script(65, {-3, Json::Value(), 0});
    ASSERT_EQ(manager_->GetInboxAndRequests(Outer(94), nullptr, nullptr), 0);
    ASSERT_TRUE(Completed());
    EXPECT_EQ(outcomeCode_, -3);
}

TEST_F(CompositeRequests, SocialFriendPagesCountFromOne) {
    MakeLoggedIn();
    // Fifteen friends at ten to a page: page 1 holds p0 to p9 and page 2 holds p10 to p14, so page
    // 3 and page 0 do not exist.
    for (int i = 0; i < 15; ++i)
        game_.socialFriends.push_back("gamecenter:p" + std::to_string(i));
    EXPECT_EQ(manager_->GetSocialFriendPage(3, 10, Outer(91), nullptr, nullptr),
              CServerOnlineManager::kNotOnPage);
    EXPECT_EQ(manager_->GetSocialFriendPage(0, 10, Outer(91), nullptr, nullptr),
              CServerOnlineManager::kNotOnPage);
    // The product of these two numbers does not fit in 32 bits, so the page's start must not be
    // computed in a way that wraps round to a valid index.
    EXPECT_EQ(manager_->GetSocialFriendPage(2147483647, 2147483647, Outer(91), nullptr, nullptr),
              CServerOnlineManager::kNotOnPage);
    // A refused page leaves nothing open, and its callback is not called.
    EXPECT_EQ(manager_->OpenComposites(), 0u);
    lobby_->Script(20, {0, Parse(R"({"User": {"gamecenter:p12": {"Username": "P"}}})"), 0});
    social_->Script(80, {-40000, Json::Value(), 0});
    ASSERT_EQ(manager_->GetSocialFriendPage(2, 10, Outer(91), nullptr, nullptr), 0);
    ASSERT_TRUE(Completed());
    // A failed name request is not reported.
    EXPECT_EQ(outcomeCode_, 0);
    // Page 2 holds 15 minus 10 friends. The one without a profile still has an entry with its
    // credential.
    EXPECT_EQ(outcome_["FriendList"].size(), 5u);
    EXPECT_EQ(outcome_["FriendList"]["gamecenter:p10"]["Credential"].asString(), "gamecenter:p10");
    EXPECT_EQ(outcome_["FriendList"]["gamecenter:p12"]["Username"].asString(), "P");
    EXPECT_EQ(social_->SentParams(0)["socialType"].asInt(), 5);
}

TEST_F(CompositeRequests, OnlyAskedGameCenterFriendsWithAGameNameJoinTheSocialListOnce) {
    MakeLoggedIn();
    game_.socialFriends = {"gamecenter:a"};
    // Three friends for three outcomes: "a" is already in the list, "b" turns out to have no name
    // in the game, and "c" is added.
    social_->Script(79, {0, Parse(R"({"FriendList": {"gamecenter:a": {}, "gamecenter:b": {},
        "gamecenter:c": {}}})"),
                         0});
    // The profile answer also holds players that are no Game Center friend
    // (a server answering more than it was asked): they stay out of the list.
    lobby_->Script(20, {0, Parse(R"({"User": {"gamecenter:a": {"Username": "A"},
        "gamecenter:b": {"Xp": 1}, "gamecenter:c": {"Username": "C"},
        "iphone:z": {"Username": "Z"}, "gamecenter:y": {"Username": "Y"}}})"),
                        0});
    ASSERT_EQ(manager_->GetSnsFriends(Outer(90), nullptr, nullptr), 0);
    ASSERT_TRUE(Completed());
    EXPECT_EQ(outcomeCode_, 0);
    EXPECT_EQ(game_.socialFriends, (std::vector<std::string>{"gamecenter:a", "gamecenter:c"}));
    // The list is stored once for the whole answer and not once for each friend.
    EXPECT_EQ(game_.friendSaves, 1);
}

namespace {

class ScriptedFacadeGame final : public IOnlineFacadeGame {
public:
    bool ScreenNeedsNetwork() override { return networkScreen; }
    bool IsInternetReachable() override { return reachable; }
    std::string UiText(const std::string& key) override { return "text:" + key; }
    // A prompt counts as showing while its answer is pending; the extra flag lets a test pretend
    // that another one is up.
    bool IsConfirmShowing() override { return static_cast<bool>(answer) || confirmUp; }
    void ShowConfirm(const std::string& text, Answer a) override {
        prompts.push_back(text);
        answer = std::move(a);
    }
    bool IsWaitingShown() override { return waiting; }
    void ShowWaiting() override { waiting = true; }
    void HideWaiting() override { waiting = false; }
    int32_t TopStateType() override { return stateType; }
    int32_t TopStateId() override { return stateId; }
    bool IsArenaRunActive() override { return arena; }
    bool IsStoreRequested() override { return storeRequested; }
    int32_t StoreNoInternetPrompts() override { return storePrompts; }
    void CountStoreNoInternetPrompt() override { ++storePrompts; }
    void ReportConnectionStatus(const std::string& s) override { statuses.push_back(s); }
    void OnLobbyLoggedIn() override { ++lobbyUps; }
    int32_t RestartAlertService() override { return alertRestart; }
    bool RefetchProfileOnReconnect() override { return false; }
    void DisconnectLobbyGame() override { ++disconnects; }
    void DebugLog(const std::string& t) override { logs.push_back(t); }
    // Returns a copy, so changes made by the facade reach the save only through StoreKeySection,
    // which counts them.
    Json::Value KeySection() override { return section; }
    void StoreKeySection(const Json::Value& d) override {
        section = d;
        ++saves;
    }
    // The answer is cleared before it runs, so the prompt no longer counts as showing while its
    // handler works. With no prompt open this does nothing.
    void Close(int32_t button = 0) {
        Answer a = std::move(answer);
        answer = nullptr;
        if (a)
            a(button);
    }

    bool networkScreen = true, reachable = true, waiting = false, arena = false;
    bool storeRequested = true, confirmUp = false;
    int32_t stateType = 3, stateId = 3, storePrompts = 0, alertRestart = 0;
    int lobbyUps = 0, disconnects = 0, saves = 0;
    std::vector<std::string> prompts, statuses, logs;
    Json::Value section;
    Answer answer;
};

class FacadeTest : public ServerOnlineManagerTest {
protected:
    // The session is marked as up without a login and no thread is started. Requests therefore
    // stay in the pending list, and its length shows what the facade has sent.
    void MakeFacade() {
        Make();
        manager_->MarkSessionUp();
        // The state is read through the fixture at each call, so a test can change it between
        // frames.
        manager_->SetLobbyStateForTests([this] { return lobbyState_; });
        facade_ = std::make_unique<COnlineFacade>(manager_.get(), &game_);
    }
    // Frames of 100 ms until the facade sends another lobby login; the
    // time that took.
    int32_t MsUntilLogin() {
        const size_t before = manager_->PendingCount();
        // Gives up after 60 s of frames and returns -1, which equals none of the expected delays.
        for (int32_t ms = 100; ms <= 60000; ms += 100) {
            facade_->Update(100);
            if (manager_->PendingCount() > before)
                return ms;
        }
        return -1;
    }
    ScriptedFacadeGame game_;
    std::unique_ptr<COnlineFacade> facade_;
    int32_t lobbyState_ = COnlineFacade::kLobbyLoggedOut;
};

}  // namespace

TEST_F(FacadeTest, TheLobbyLoginIsRetriedWithAGrowingDelayThenThePlayerIsAsked) {
    MakeFacade();
    game_.networkScreen = false;
    // Retries 0, 1, 2, 3, 4, then from 7 on.
    const int32_t expected[] = {5000, 5000, 10000, 15000, 20000, 25000, 30000, 30000, 30000};
    // After the first attempt the delay is the retry count times 5000 ms, held at 30000: count 3
    // gives 15000, and counts 6, 7 and 8 all give 30000. Count 0 waits 5000 as well.
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(MsUntilLogin(), expected[i]) << "retries " << i;
        EXPECT_EQ(manager_->PendingAt(manager_->PendingCount() - 1).GetOpcode(), 5);
        EXPECT_TRUE(facade_->IsLoginPending());
        // The failed answer ends the pending login. Until it comes the facade counts the login as
        // under way, so the next delay is measured from here.
        facade_->OnLobbyLogin(-10008, Json::Value());
        EXPECT_FALSE(facade_->IsLoginPending());
    }
    EXPECT_EQ(game_.statuses.back(), "FAIL");
    // On a screen that needs the network the player is asked instead.
    game_.networkScreen = true;
    const size_t sent = manager_->PendingCount();
    // 40000 ms is longer than the longest delay, so a login would be due. The prompt takes its
    // place.
    facade_->Update(40000);
    EXPECT_EQ(manager_->PendingCount(), sent);
    ASSERT_EQ(game_.prompts, std::vector<std::string>{"text:UI_Network_Error"});
    game_.Close();
    // Closing the prompt sends the login at once, and the count begins again at 1 instead of going
    // on from nine.
    EXPECT_EQ(manager_->PendingCount(), sent + 1);
    EXPECT_EQ(facade_->LoginRetries(), 1);
    EXPECT_TRUE(game_.waiting);
    // A logged-in lobby resets the count.
    lobbyState_ = COnlineFacade::kLobbyLoggedIn;
    facade_->Update(16);
    EXPECT_EQ(facade_->LoginRetries(), 0);
}

TEST_F(FacadeTest, ALobbyLoginRestartsTheAlertsOrDropsTheConnection) {
    MakeFacade();
    facade_->OnLobbyLogin(0, Json::Value());
    EXPECT_EQ(game_.lobbyUps, 1);
    EXPECT_EQ(game_.statuses, std::vector<std::string>{"SUCCESS"});
    EXPECT_TRUE(manager_->IsLoginFinished());
    // The login itself succeeds again, but without the alerts the connection is not kept: the
    // lobby is dropped and the player is told.
    game_.alertRestart = -1;
    facade_->OnLobbyLogin(0, Json::Value());
    EXPECT_EQ(game_.logs, std::vector<std::string>{"RestartAlertService failed! "});
    EXPECT_EQ(game_.disconnects, 1);
    EXPECT_EQ(game_.prompts, std::vector<std::string>{"text:UI_Network_Error"});
    // No second "SUCCESS" is reported, so the status depends on the restart and not just on the
    // login.
    EXPECT_EQ(game_.statuses.size(), 1u);
}

TEST_F(FacadeTest, AnOfflineNetworkScreenWarnsAfterTwoSecondsThenHoldsTheWarning) {
    MakeFacade();
    game_.reachable = false;
    facade_->Update(1000);
    facade_->Update(1000);
    EXPECT_TRUE(game_.prompts.empty()) << "not at exactly 2000 ms";
    facade_->Update(1);
    ASSERT_EQ(game_.prompts, std::vector<std::string>{"text:UI_No_Internet"});
    game_.Close();
    // Closing the warning starts the offline time from zero and sets a hold of 3000 ms, during
    // which it does not return.
    EXPECT_EQ(facade_->OfflineMs(), 0);
    EXPECT_EQ(facade_->PromptHoldMs(), 3000);
    // 2500 and 400 make 2900 ms, still inside the hold although the two seconds offline are long
    // past. The next 100 complete the 3000.
    facade_->Update(2500);
    facade_->Update(400);
    EXPECT_EQ(game_.prompts.size(), 1u);
    facade_->Update(100);
    EXPECT_EQ(game_.prompts.size(), 2u);
    // In an arena run the warning comes back on the next offline frame.
    game_.arena = true;
    game_.Close();
    // In the run a single frame of 16 ms is enough, so neither the two seconds nor the hold apply
    // there.
    facade_->Update(16);
    EXPECT_EQ(game_.prompts.size(), 3u);

    // On the shop screens, while the store was not asked for: once a run.
    game_.Close(0);
    game_.arena = false;
    game_.stateType = 6;
    game_.storeRequested = false;
    game_.storePrompts = 0;
    game_.prompts.clear();
    // Each turn adds 8 s offline and closes whatever is shown. Without the count of earlier store
    // prompts the warning would come back again and again.
    for (int i = 0; i < 10; ++i) {
        facade_->Update(4000);
        game_.Close();
        facade_->Update(4000);
    }
    EXPECT_EQ(game_.prompts.size(), 1u);
}

TEST_F(FacadeTest, CashBuysGoodsFromTheSaveOrChangesNothing) {
    struct Row {
        const char* name;
        int64_t cash;
        int32_t price;
        int32_t result;
        int64_t cashAfter;
        int64_t swordsAfter;
    };
    // A price is accepted if it is covered: 100 of 100 leaves 0, and 99 of 100 fails. A negative
    // price is refused, with the one marked value as the exception, which costs nothing. The three
    // swords bought turn 2 into 5.
    const Row rows[] = {
        {"short by one", 99, 100, -20003, 99, 2},
        {"free grant", 99, 0, 0, 99, 5},
        {"all the cash", 100, 100, 0, 0, 5},
        {"negative price", 100, -5, -20003, 100, 2},
        {"the free-purchase mark", 0, -201404, 0, 0, 5},
        {"a large grant on little cash", 0, 2147483647, -20003, 0, 2},
    };
    MakeFacade();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        game_.saves = 0;
        game_.section = Json::Value(Json::objectValue);
        // The cash and the goods sit in two different parts of the same document, so a purchase
        // has to change both or neither.
        game_.section["_inventory"]["coins"] = static_cast<Json::Int64>(row.cash);
        game_.section["_go"]["sword"] = 2;
        // Starts at a value no row expects. It is compared right after the call with no frame in
        // between, so the callback must have run before BuyGoods returned.
        int32_t answered = 1;
        Json::Value reply;
        const int32_t result = facade_->BuyGoods(
            {{"sword", 3}, {"shield", 1}}, row.price,
            [&](int32_t r, const Json::Value& answer, void* user) {
                answered = r;
                reply = answer;
                EXPECT_EQ(user, this);
            },
            this);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(answered, row.result);
        EXPECT_EQ(game_.section["_inventory"]["coins"].asInt64(), row.cashAfter);
        EXPECT_EQ(game_.section["_go"]["sword"].asInt64(), row.swordsAfter);
        // The reply carries the balances after a refusal too, and they are then the unchanged
        // ones.
        EXPECT_EQ(reply["cash"].asInt64(), row.cashAfter);
        EXPECT_EQ(reply["goods"]["sword"].asInt64(), row.swordsAfter);
        // The section is stored once for a purchase and not at all for a refusal.
        EXPECT_EQ(game_.saves, row.result == 0 ? 1 : 0);
    }
}

TEST_F(FacadeTest, RepliesReachTheCallerAndTheBirthDateGetsNoReply) {
    MakeFacade();
    lobby_->Script(38, {0, Json::Value("ignored"), 0});
    // The answer has both an error code and a body, and the caller must receive both.
    federation_->Script(67, {-4, Parse(R"({"MessageList": {}})"), 0});
    manager_->StartThread();
    BeginLogin();
    std::vector<std::string> heard;
    // Queued while the login is still under way, so the two requests wait for it and then go to
    // different back ends.
    ASSERT_EQ(facade_->SendBirthday(
                  2000, 2, 29,
                  [&](int32_t r, void*) { heard.push_back("38:" + std::to_string(r)); }, nullptr),
              0);
    ASSERT_EQ(facade_->RetrieveMessages(
                  true,
                  [&](int32_t r, const Json::Value& reply, void*) {
                      heard.push_back("67:" + std::to_string(r) + ":" +
                                      std::to_string(reply.isMember("MessageList")));
                  },
                  nullptr),
              0);
    ASSERT_TRUE(Frames([&] { return heard.size() == 2; }));
    // The two back ends answer on their own threads in either order, so the list is sorted before
    // it is compared.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"38:0", "67:-4:1"}));
}
