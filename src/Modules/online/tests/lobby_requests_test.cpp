// The lobby game server's requests: the packets' bytes, the send queue's
// rows, the receive side's framing fed by hand, and a connection to the
// game-server fake on a clock the test moves (heartbeats, silence, time-outs).
#include "lobby_requests.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Nimbra/TcpSocket.h"
#include "fake_game_server.h"
#include "kqf/thread.h"

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 3)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

// What the manager told a request, in order.
class RecordingRequest : public CRequest {
public:
    explicit RecordingRequest(int32_t apiId) : CRequest(apiId) {}
    void OnSendSuccess() override { Note("sent"); }
    void OnRecvSuccess() override {
        Note("recv " + std::string(GetReply().begin(), GetReply().end()).substr(0, 40), kDone);
    }
    void OnSendFailed(int32_t code) override { Note("failed " + std::to_string(code), kFailed); }
    void OnTimeOut() override { Note("timeout", kFailed); }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    bool WaitFinal() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return GetState() >= kDone; });
    }

private:
    // A final state is set under the lock with its note: a waiter, which
    // reads the state under the lock, never sees it before the note is in.
    void Note(const std::string& event, int32_t finalState = -1) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        if (finalState >= 0)
            SetState(finalState);
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

TEST(LobbyRequests, PacketsAreTheWiresBytes) {
    EXPECT_EQ(CRequest::Encode(7, 0, 1, ""),
              FromHex("0f 00 00 00 0f 00 00 00 07 00 00 00 01 00 00 ff ff ff ff"));
    EXPECT_EQ(CRequest::Encode(7, 3, 0, "abc"),
              FromHex("13 00 00 00 0f 00 04 00 07 00 03 00 00 00 00 1b 22 be 7e 61 62 63 00"));
    EXPECT_EQ(CRequest::Encode(65543, 3, 0, "abc")[8], 7) << "16 bits of the net id travel";
    EXPECT_EQ(CRequest::Encode(1, 1, 0, std::string(10204, 'x')).size(), 19u + 10204u);
    EXPECT_TRUE(CRequest::Encode(1, 1, 0, std::string(10205, 'x')).empty());
    CRequest first;
    CRequest second;
    EXPECT_EQ(second.GetNetId(), first.GetNetId() + 1) << "one counter for every request";
}

TEST(LobbyRequests, TheQueueTakesTheLowestRowFirstAndWaitsForRoom) {
    CRequestQueue queue;
    CRequest a, b, c, d;
    queue.Push(&a, 2);
    queue.Push(&b, 1);
    queue.Push(&c, 1);
    queue.Push(&d, 0);
    EXPECT_EQ(queue.Pop(), &d);
    EXPECT_EQ(queue.Pop(), &b);
    EXPECT_EQ(queue.Pop(), &c);
    EXPECT_EQ(queue.Pop(), &a);
    for (int i = 0; i < 50; ++i)
        queue.Push(&a, 0);
    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        queue.Push(&b, 0);
        pushed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(pushed) << "a full row waits for room";
    EXPECT_EQ(queue.Pop(), &a);
    pusher.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(queue.Size(0), 50u);
}

// An owner about to free a request takes it back: its queued slot is
// skipped, and a send under way is waited for.
TEST(LobbyRequests, AWithdrawnRequestLeavesTheQueueAfterItsSendEnds) {
    CRequestQueue queue;
    CRequest a, b, c;
    queue.Push(&a, 1);
    queue.Push(&b, 1);
    queue.Withdraw(&a);
    EXPECT_EQ(queue.Pop(), nullptr);
    queue.Done();
    EXPECT_EQ(queue.Pop(), &b);
    queue.Done();
    queue.Push(&c, 1);
    ASSERT_EQ(queue.Pop(), &c);
    std::atomic<bool> withdrawn{false};
    std::thread owner([&] {
        queue.Withdraw(&c);
        withdrawn = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(withdrawn) << "the send under way ends first";
    queue.Done();
    owner.join();
    EXPECT_TRUE(withdrawn);
}

class LobbyFraming : public ::testing::Test {
protected:
    void SetUp() override {
        CRequestManager::SetReceivePausedForTesting(true);
        CRequestManager::SetSocketSourceForTesting([] { return nullptr; });
        manager = CRequestManager::GetInstance();
        manager->FeedForTesting(nullptr, -1);
    }
    void TearDown() override {
        while (CRequest* left = manager->GetAndDeleteRequest(request.GetNetId() & 0xFFFF))
            (void)left;
        CRequestManager::SetSocketSourceForTesting(nullptr);
        CRequestManager::SetReceivePausedForTesting(false);
    }
    void Feed(const std::vector<uint8_t>& bytes) {
        manager->FeedForTesting(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    std::vector<uint8_t> Reply(const std::string& body, int32_t netId = -1) {
        return CRequest::Encode(netId < 0 ? request.GetNetId() : netId, 33, 0, body);
    }
    CRequestManager* manager = nullptr;
    RecordingRequest request{33};
};

TEST_F(LobbyFraming, AWithdrawnRequestGetsNoReply) {
    manager->AddRequest(&request);
    ASSERT_EQ(manager->WaitingCount(), 1u);
    manager->Withdraw(&request);
    EXPECT_EQ(manager->WaitingCount(), 0u);
    Feed(Reply(R"({"retcode":0})"));
    EXPECT_TRUE(request.Events().empty());
}

TEST_F(LobbyFraming, PacketsAreCutFromTheStreamWhole) {
    manager->AddRequest(&request);
    std::vector<uint8_t> reply = Reply("{\"retcode\":0}");
    Feed(std::vector<uint8_t>(reply.begin(), reply.begin() + 18));
    EXPECT_EQ(manager->BufferedBytes(), 18) << "18 bytes are left alone";
    Feed(std::vector<uint8_t>(reply.begin() + 18, reply.end()));
    EXPECT_EQ(manager->BufferedBytes(), 0);
    ASSERT_EQ(request.Events().size(), 1u);
    EXPECT_EQ(request.Events()[0].substr(0, 17), "recv {\"retcode\":0");

    // Two requests answered in one read, in order.
    RecordingRequest second(34);
    RecordingRequest third(35);
    manager->AddRequest(&second);
    manager->AddRequest(&third);
    std::vector<uint8_t> both = Reply("\"b\"", second.GetNetId());
    const std::vector<uint8_t> other = Reply("\"c\"", third.GetNetId());
    both.insert(both.end(), other.begin(), other.end());
    Feed(both);
    EXPECT_EQ(second.Events(), (std::vector<std::string>{std::string("recv \"b\"\0", 9)}));
    EXPECT_EQ(third.Events(), (std::vector<std::string>{std::string("recv \"c\"\0", 9)}));
}

TEST_F(LobbyFraming, ASendWithoutAConnectedLobbyFailsWithCodeThree) {
    CRequestManager::SetSleepsForTesting(0, 100);
    RecordingRequest lonely(40);
    lonely.AppendPayload("{}", 2);
    lonely.OnSend();
    EXPECT_EQ(lonely.Events(), (std::vector<std::string>{"failed 3"}));
    EXPECT_EQ(manager->GetAndDeleteRequest(lonely.GetNetId() & 0xFFFF), nullptr)
        << "it never joined the waiting list";
    CRequestManager::SetSleepsForTesting(500, 100);
}

TEST_F(LobbyFraming, DamagedPacketsAndBrokenStreams) {
    manager->AddRequest(&request);
    std::vector<uint8_t> bad = Reply("{}");
    bad.back() ^= 1;  // the body no longer matches its checksum
    Feed(bad);
    EXPECT_TRUE(request.Events().empty());
    EXPECT_EQ(manager->WaitingCount(), 1u) << "a bad checksum leaves the request waiting";
    Feed(Reply("{}", request.GetNetId() + 1));
    EXPECT_TRUE(request.Events().empty()) << "a reply for nobody is dropped";

    // A prefix with a header length of 0: only the prefix goes, as a decode error.
    Feed(std::vector<uint8_t>(4 + 15, 0));
    EXPECT_EQ(manager->BufferedBytes(), 15);
    manager->FeedForTesting(nullptr, -1);
    Feed(Reply("{}"));
    EXPECT_EQ(request.Events().size(), 1u);

    // Header 15 and body 65535 wrap below the header length: the stream is dropped.
    std::vector<uint8_t> wrapped = Reply("{}");
    wrapped[6] = wrapped[7] = 0xFF;
    Feed(wrapped);
    EXPECT_EQ(manager->BufferedBytes(), 0);
    // A packet that can never fit in 10240 bytes is a framing error too.
    std::vector<uint8_t> huge = Reply("{}");
    huge[6] = 0x00;
    huge[7] = 0x28;  // 10240 bytes of body
    Feed(huge);
    EXPECT_EQ(manager->BufferedBytes(), 0);
}

// A reply too long for the connection can never be read, however often it
// is asked for: its request fails as such at once, not as a connection that
// dropped. The stream is broken there and dropped.
TEST_F(LobbyFraming, ARequestWhoseReplyIsTooLongFailsAsSuch) {
    manager->AddRequest(&request);
    std::vector<uint8_t> huge = Reply("{}");
    huge[6] = 0x2C;
    huge[7] = 0x2C;  // 11308 bytes of body
    Feed(std::vector<uint8_t>(huge.begin(), huge.begin() + 4 + 15));
    EXPECT_EQ(request.Events(), (std::vector<std::string>{"failed -10015"}));
    EXPECT_EQ(manager->WaitingCount(), 0u);
    EXPECT_EQ(manager->BufferedBytes(), 0);
}

// A header-length byte that moves the body past the bytes received: the
// reply would be handed over with the receive buffer's zero fill as its
// end. It is dropped as a damaged packet.
TEST_F(LobbyFraming, ABodyPastTheBytesReceivedIsRefused) {
    manager->AddRequest(&request);
    std::vector<uint8_t> reply = Reply(std::string(100, 'r'));
    ASSERT_EQ(reply.size(), 4u + 115u);
    std::vector<uint8_t> packet(reply.begin() + 4, reply.end());
    packet[0] = 100;  // the body would run from byte 100 to byte 200
    manager->ReadPacketCompleted(packet.data(), static_cast<int32_t>(packet.size()));
    EXPECT_TRUE(request.Events().empty());
    EXPECT_EQ(manager->WaitingCount(), 1u) << "the request waits on for a sound reply";
    packet[0] = 15;
    manager->ReadPacketCompleted(packet.data(), static_cast<int32_t>(packet.size()));
    EXPECT_EQ(request.Events(), (std::vector<std::string>{"recv " + std::string(40, 'r')}));
}

TEST_F(LobbyFraming, MoreThanTheLimitBufferedIsReadWhenItHoldsWholePackets) {
    std::vector<RecordingRequest*> requests;
    std::vector<uint8_t> stream;
    for (int i = 0; i < 3; ++i) {
        requests.push_back(new RecordingRequest(40 + i));
        manager->AddRequest(requests.back());
        const std::vector<uint8_t> one =
            Reply(std::string(3500, 'a' + i), requests.back()->GetNetId());
        stream.insert(stream.end(), one.begin(), one.end());
    }
    ASSERT_GT(stream.size(), 10240u);
    Feed(stream);
    for (RecordingRequest* r : requests) {
        EXPECT_EQ(r->Events().size(), 1u);
        delete r;
    }
    EXPECT_EQ(manager->BufferedBytes(), 0);

    // A packet of the heartbeat kind for a request of its owner is a reply:
    // the request is never destroyed here.
    RecordingRequest owned(44);
    manager->AddRequest(&owned);
    Feed(CRequest::Encode(owned.GetNetId(), 44, 1, "{}"));
    EXPECT_EQ(owned.Events().size(), 1u);

    // A heartbeat's reply ends the heartbeat and calls nobody.
    auto* heartbeat = new CRequest(0, CRequest::kHeartbeatKind);
    manager->AddRequest(heartbeat);
    const size_t before = manager->WaitingCount();
    Feed(CRequest::Encode(heartbeat->GetNetId(), 0, 1, ""));
    EXPECT_EQ(manager->WaitingCount(), before - 1);
}

// The game-server fake (frames from its first byte) on 127.0.0.1.
class FramesFake : public online_testing::FakeGameServer {
public:
    explicit FramesFake(const std::string& script)
        : FakeGameServer("lobby_requests", "fake", script) {}
    // The frames of this kind the fake received.
    int Logged(int kind) const {
        int count = 0;
        for (const Json::Value& entry : Requests()) {
            if (entry["kind"].isInt() && entry["kind"].asInt() == kind)
                ++count;
        }
        return count;
    }
};

std::atomic<int64_t> gLobbyClockMs{0};
int64_t LobbyClock() {
    return gLobbyClockMs.load();
}

template <typename Done>
bool WaitUntil(Done done) {
    for (int i = 0; i < 1000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The manager on a socket to the fake, on the test's clock and with fast
// turns; all of it undone when it goes.
struct MovedClockLobby {
    explicit MovedClockLobby(const FramesFake& fake)
        : socket(std::make_shared<TcpSocket>()), manager(CRequestManager::GetInstance()) {
        connected = socket->Connect("127.0.0.1", fake.Port()) == 0;
        gLobbyClockMs = kqf::GetMilliseconds();
        kqf::SetMillisecondSource(&LobbyClock);
        CRequestManager::SetSleepsForTesting(0, 5);
        CRequestManager::SetSocketSourceForTesting([held = socket] { return held; });
        manager->m_bEnabled = true;
    }
    ~MovedClockLobby() {
        manager->m_bEnabled = false;
        CRequestManager::SetReceivePausedForTesting(false);
        CRequestManager::SetSocketSourceForTesting(nullptr);
        CRequestManager::SetSleepsForTesting(500, 100);
        kqf::SetMillisecondSource(nullptr);
    }
    std::shared_ptr<TcpSocket> socket;
    CRequestManager* manager;
    bool connected = false;
};

TEST(LobbyConnection, RepliesHeartbeatsSilenceAndTimeOutsOnTheMovedClock) {
    FramesFake fake(R"({"replies": {"33": {"rank": 4}}, "modes": {"35": {"drop": true}}})");
    ASSERT_NE(fake.Port(), 0);
    MovedClockLobby lobby(fake);
    ASSERT_TRUE(lobby.connected);
    const std::shared_ptr<TcpSocket>& socket = lobby.socket;
    CRequestManager* manager = lobby.manager;

    RecordingRequest answered(33);
    answered.AppendPayload("{\"q\":1}", 7);
    RecordingRequest dropped(35);
    RecordingRequest tooLong(36);
    EXPECT_FALSE(tooLong.AppendPayload(std::string(10300, 'x').data(), 10300));
    manager->PushRequest(&answered);
    manager->PushRequest(&dropped);
    manager->PushRequest(&tooLong);
    ASSERT_TRUE(answered.WaitFinal());
    EXPECT_EQ(answered.Events()[0], "sent");
    EXPECT_NE(answered.Events()[1].find("\"rank\": 4"), std::string::npos);
    ASSERT_TRUE(tooLong.WaitFinal());
    EXPECT_EQ(tooLong.Events(), (std::vector<std::string>{"failed 2"})) << "never sent in part";

    // Two seconds after the last byte, one heartbeat; the fake answers it.
    ASSERT_TRUE(WaitUntil([&] { return dropped.Events().size() == 1; }));
    gLobbyClockMs += 2000;
    ASSERT_TRUE(WaitUntil([&] { return fake.Logged(1) == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fake.Logged(1), 1) << "no second heartbeat without a new silence";

    // The dropped request: still waiting at 60000 ms of age, failed at 60001.
    // The clock moves 2 s at a time, each step answered by a heartbeat, so
    // the connection stays alive meanwhile.
    const int64_t target = dropped.GetCreationTime() + 60000;
    while (gLobbyClockMs < target) {
        const int heartbeats = fake.Logged(1);
        const int64_t step = std::min<int64_t>(2000, target - gLobbyClockMs);
        gLobbyClockMs += step;
        if (step == 2000)
            ASSERT_TRUE(WaitUntil([&] { return fake.Logged(1) == heartbeats + 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(dropped.GetState(), CRequest::kWaiting);
    gLobbyClockMs += 1;
    ASSERT_TRUE(dropped.WaitFinal());
    EXPECT_EQ(dropped.Events().back(), "timeout");
    EXPECT_TRUE(socket->IsConnected());

    // More than 16 s without a sign of life closes the connection.
    gLobbyClockMs += 16001;
    ASSERT_TRUE(WaitUntil([&] { return !socket->IsConnected(); }));

    // Unusable: a request that reaches the waiting list fails at once.
    manager->m_bEnabled = false;
    RecordingRequest late(33);
    manager->AddRequest(&late);
    ASSERT_TRUE(late.WaitFinal());
    EXPECT_EQ(late.Events(), (std::vector<std::string>{"timeout"}));
}

// A reply that came while the process was frozen (stopped, or the device
// asleep) waits in the socket while every clock runs on: the turn after the
// freeze reads it before it expires anything, and the freeze does not age
// the requests, so each ends with its answer, not as timed out.
TEST(LobbyConnection, AReplyThatCameDuringAFreezeIsReadBeforeAnythingExpires) {
    FramesFake fake(R"({"replies": {"33": {"rank": 4}}})");
    ASSERT_NE(fake.Port(), 0);
    MovedClockLobby lobby(fake);
    ASSERT_TRUE(lobby.connected);
    CRequestManager* manager = lobby.manager;
    CRequestManager::SetReceivePausedForTesting(true);

    RecordingRequest answered(33);
    answered.AppendPayload("{\"q\":1}", 7);
    manager->PushRequest(&answered);
    ASSERT_TRUE(WaitUntil([&] { return !answered.Events().empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return fake.Requests().size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the reply's way back
    gLobbyClockMs += 600000;
    CRequestManager::SetReceivePausedForTesting(false);
    ASSERT_TRUE(answered.WaitFinal());
    ASSERT_EQ(answered.Events().size(), 2u);
    EXPECT_NE(answered.Events()[1].find("\"rank\": 4"), std::string::npos) << answered.Events()[1];

    // A request made before a freeze and sent after it: the frozen time is
    // no part of its age, so it waits for its reply.
    CRequestManager::SetReceivePausedForTesting(true);
    RecordingRequest late(33);
    late.AppendPayload("{\"q\":2}", 7);
    const int64_t frozenBefore = CRequestManager::FrozenMs();
    gLobbyClockMs += 600000;
    CRequestManager::SetReceivePausedForTesting(false);
    ASSERT_TRUE(WaitUntil([&] { return CRequestManager::FrozenMs() >= frozenBefore + 600000; }));
    manager->PushRequest(&late);
    ASSERT_TRUE(late.WaitFinal());
    ASSERT_EQ(late.Events().size(), 2u);
    EXPECT_NE(late.Events()[1].find("\"rank\": 4"), std::string::npos) << late.Events()[1];
}

// Owned requests destroyed by their owner as soon as they are final, while a
// third thread closes and reconnects the socket under the two threads.
class OwnedRequest : public CRequest {
public:
    explicit OwnedRequest(std::atomic<int>* ended) : CRequest(33), ended_(ended) {
        AppendPayload("{}", 2);
    }
    void OnSendSuccess() override {}
    void OnRecvSuccess() override { End(); }
    void OnSendFailed(int32_t) override { End(); }
    void OnTimeOut() override { End(); }

private:
    void End() {
        ended_->fetch_add(1);
        SetState(kDone);
    }
    std::atomic<int>* ended_;
};

// A connection that is not in use yet (its log-in is still under way) is
// sent no packet: a heartbeat or a request queued meanwhile fails unsent.
TEST(LobbyConnection, NothingIsSentOnAConnectionWhoseLogInIsUnderWay) {
    FramesFake fake(R"({"replies": {"33": {"rank": 4}}})");
    ASSERT_NE(fake.Port(), 0);
    auto socket = std::make_shared<TcpSocket>();
    ASSERT_EQ(socket->Connect("127.0.0.1", fake.Port()), 0);
    CRequestManager* manager = CRequestManager::GetInstance();
    CRequestManager::SetSleepsForTesting(0, 5);
    CRequestManager::SetSocketSourceForTesting([socket] { return socket; });
    manager->m_bEnabled = false;
    RecordingRequest early(33);
    early.AppendPayload("{}", 2);
    manager->PushRequest(&early);
    ASSERT_TRUE(early.WaitFinal());
    EXPECT_EQ(early.Events(), (std::vector<std::string>{"failed 3"}));
    manager->m_bEnabled = true;
    RecordingRequest later(33);
    later.AppendPayload("{}", 2);
    manager->PushRequest(&later);
    ASSERT_TRUE(later.WaitFinal());
    ASSERT_EQ(later.Events().size(), 2u);
    EXPECT_EQ(later.Events()[0], "sent");
    EXPECT_EQ(fake.Logged(0), 1) << "only the request sent once the connection is in use";
    manager->m_bEnabled = false;
    CRequestManager::SetSocketSourceForTesting(nullptr);
    CRequestManager::SetSleepsForTesting(500, 100);
}

TEST(LobbyConnection, OwnersDestroyFinishedRequestsWhileTheSocketComesAndGoes) {
    FramesFake fake(R"({"replies": {"33": {}}})");
    ASSERT_NE(fake.Port(), 0);
    std::mutex socketLock;
    auto socket = std::make_shared<TcpSocket>();
    ASSERT_EQ(socket->Connect("127.0.0.1", fake.Port()), 0);
    CRequestManager* manager = CRequestManager::GetInstance();
    CRequestManager::SetSleepsForTesting(0, 1);
    CRequestManager::SetSocketSourceForTesting([&] {
        std::lock_guard<std::mutex> lock(socketLock);
        return socket;
    });
    manager->m_bEnabled = true;
    std::atomic<bool> stop{false};
    std::thread breaker([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            std::shared_ptr<TcpSocket> current;
            {
                std::lock_guard<std::mutex> lock(socketLock);
                current = socket;
            }
            current->Close();
            auto fresh = std::make_shared<TcpSocket>();
            fresh->Connect("127.0.0.1", fake.Port());
            std::lock_guard<std::mutex> lock(socketLock);
            socket = fresh;
        }
    });
    std::atomic<int> ended{0};
    std::vector<OwnedRequest*> live;
    constexpr int kRequests = 300;
    for (int i = 0; i < kRequests; ++i) {
        live.push_back(new OwnedRequest(&ended));
        manager->PushRequest(live.back());
        // The owner's turn: finished requests go at once.
        for (auto it = live.begin(); it != live.end();) {
            if ((*it)->GetState() == CRequest::kDone) {
                delete *it;
                it = live.erase(it);
            } else {
                ++it;
            }
        }
    }
    stop = true;
    breaker.join();
    // Those still waiting fail once the connection is no longer in use.
    manager->m_bEnabled = false;
    for (int i = 0; i < 2000 && ended < kRequests; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ended.load(), kRequests) << "every request ends exactly once";
    for (OwnedRequest* request : live) {
        EXPECT_EQ(request->GetState(), CRequest::kDone);
        delete request;
    }
    CRequestManager::SetSocketSourceForTesting(nullptr);
    CRequestManager::SetSleepsForTesting(500, 100);
}

}  // namespace
