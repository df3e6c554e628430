// The game's online session over the game server's binary protocol: the
// login and the game server's requests, each sent as one packet (its body
// the request's parameters as JSON text) and answered by the packet of the
// same net id. One connection thread owns the socket; the main thread queues
// requests and runs their completions from Update. The server's address is
// the platform setting "gameServer.address" ("host:port"); without it the
// session is offline and every request completes with ONLINE_RESULT_OFFLINE.
//
// Requests are neither sealed with the cipher nor sent with heartbeats: the
// server reads plain bodies, and the connection is opened again for the
// next request when it closes.
#pragma once

#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online_manager.h"
#include "packet_stream.h"

// The login's opcode.
constexpr int32_t GAME_SERVER_OPCODE_LOGIN = 5;
constexpr int32_t GAME_SERVER_OPCODE_LEADERBOARD_SCORE = 17;
constexpr int32_t GAME_SERVER_OPCODE_BIRTHDAY = 38;
constexpr int32_t GAME_SERVER_OPCODE_DAILY_GOALS = 40;
constexpr int32_t GAME_SERVER_OPCODE_PROGRESS_SYNC = 41;
constexpr int32_t GAME_SERVER_OPCODE_DAILY_GOAL_STAGE = 42;
constexpr int32_t GAME_SERVER_OPCODE_PENDING_TIME = 51;
// The api id of an opcode the server does not serve.
constexpr int32_t GAME_SERVER_API_UNSUPPORTED = 58;
// How long a request waits for its answer by default.
constexpr int64_t GAME_SERVER_TIMEOUT_MS = 60000;

// The server operation (api id) of a game opcode; GAME_SERVER_API_UNSUPPORTED
// for one it does not serve.
int32_t GameServerApiId(int32_t opcode);

// Reads one reply body: the JSON object before the padding, without the
// server's timing marks and "retcode". Answers the result: the retcode
// (absent: 0), or ONLINE_RESULT_BAD_REPLY for a body that is not a JSON
// object or whose "retcode" is not an integer. `response` is the rest of
// the object when the result is 0, else null.
int32_t ReadGameServerReply(const uint8_t* body, int32_t length, Json::Value* response);

class CLoopbackGameSession final : public COnlineManager {
public:
    // The address from "gameServer.address".
    CLoopbackGameSession();
    // "host:port", or empty for offline.
    explicit CLoopbackGameSession(std::string address);
    ~CLoopbackGameSession() override;

    // Starts the connection thread and the login (offline: the session is
    // ready at once, not logged in).
    void StartThread() override;
    void Update(int32_t deltaMs) override;
    void RestartLogin() override;

    // Nothing of these travels to the game server yet: the keep-alive and
    // the play time are dropped unanswered, as offline (the play time stays
    // unreported), and a profile upload completes with ONLINE_RESULT_OFFLINE.
    void SendKeepAlive(std::function<void()> completion) override;
    void UploadPlayTime(int32_t seconds, ResultCompletion completion) override;
    void UploadProfile(const Json::Value& document, bool force, ProfileCompletion completion,
                       void* context) override;

    void SendBirthday(int32_t year, int32_t month, int32_t day,
                      ResultCompletion completion) override;
    void SendPendingTime(int64_t value, ResultCompletion completion) override;
    void RequestProgressSync(ReplyCompletion completion) override;
    void PostLeaderboardScore(int32_t score, const std::string& displayName,
                              const std::string& credential, const std::string& leaderboardName,
                              ReplyCompletion completion) override;
    void RequestDailyGoals(int32_t chapter, ReplyCompletion completion) override;
    void ReportDailyGoalStage(ReplyCompletion completion) override;

    // Queues a request of `opcode` with `params` (the token is not added);
    // `completion` runs from Update.
    void Send(int32_t opcode, const Json::Value& params, ReplyCompletion completion);

    // How long a request waits for its answer (tests shorten it).
    void SetTimeoutMs(int64_t ms) { mTimeoutMs.store(ms); }
    bool IsOffline() const { return mPort == 0; }
    // Connections the thread has opened so far.
    int32_t Connections() const { return mConnections.load(); }

private:
    struct Request {
        int32_t netId = 0;
        int32_t opcode = 0;
        int32_t apiId = 0;
        int64_t createdMs = 0;
        std::vector<uint8_t> frame;
        ReplyCompletion completion;
    };
    struct Finished {
        ReplyCompletion completion;
        int32_t result;
        Json::Value response;
    };

    void StartLogin();
    void OnLogin(int32_t result, const Json::Value& response);
    Json::Value WithToken(Json::Value params) const;
    void Finish(Request& request, int32_t result, Json::Value response);

    // The connection thread and its steps; everything below runs there.
    void Run();
    bool Connect();
    void Disconnect(int32_t waitingResult);
    void SendQueued();
    void Receive();
    void Deliver(const std::vector<uint8_t>& packet);
    void ExpireWaiting();

    std::string mHost;
    uint16_t mPort = 0;
    bool mStarted = false;
    bool mLoginRunning = false;

    std::thread mThread;
    std::atomic<bool> mRunning{false};
    std::atomic<int64_t> mTimeoutMs{GAME_SERVER_TIMEOUT_MS};
    std::atomic<int32_t> mConnections{0};

    // The queue and the finished list, shared by both threads.
    std::mutex mLock;
    std::condition_variable mWake;
    std::deque<Request> mQueue;
    std::vector<Finished> mFinished;

    // The connection thread's own.
    int mSocket = -1;
    std::vector<Request> mWaiting;
    PacketStreamReader mStream;
};
