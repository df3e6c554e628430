// The online manager's back end for the lobby game server (target 2). It
// logs the game in through the lobby rooms client (reset, automatch in
// "town", connect to the room's controller, authorize, log in, connect
// game), hands the socket to the connection layer (CRequestManager) and
// feeds it the game's requests one per turn, each wrapped in a
// CHalceOnlineRequest that completes the caller's COnlineRequest when its
// reply, failure or time-out comes. The online manager owns it and calls
// Send and Update on its own thread; the lobby rooms client calls the
// event callbacks on its thread.
#pragma once

#include <json/value.h>
#include <kqwebtools/thread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lobby_requests.h"
#include "online_request.h"

class HalcetRequest;
class LobbyRoom;

// What the lobby back end asks of the online session.
class IHalceSession {
public:
    virtual ~IHalceSession() = default;
    virtual std::string GetCurrentCredential() = 0;
    virtual int32_t GetCurrentAccountType() = 0;
    // A credential link is being made: no lobby client may start meanwhile.
    virtual bool IsLinkingCredential() = 0;
    // The session's step 1 is running and its session is not ready yet.
    virtual bool IsWaitingForSession() = 0;
};

// One game request on the lobby connection. Its state is written last
// (release) and read first (acquire) by the manager's turn.
class CHalceOnlineRequest : public CRequest {
public:
    enum State : int32_t { kCreated = 0, kSent = 1, kFinished = 2, kCancelled = 3 };
    CHalceOnlineRequest(COnlineRequest* request, int32_t apiId);

    void OnSendSuccess() override;
    void OnRecvSuccess() override;
    void OnCancel() override;
    void OnSendFailed(int32_t code) override;
    void OnTimeOut() override;

    const std::string& GetBodyText() const { return body_; }
    int32_t GetHalceState() const { return halceState_.load(std::memory_order_acquire); }
    COnlineRequest* GetOnlineRequest() const { return request_; }
    int32_t GetPriority() const { return priority_; }

private:
    void Finish(int32_t state) { halceState_.store(state, std::memory_order_release); }
    friend class HalceServerManager;

    COnlineRequest* request_;
    std::atomic<int32_t> halceState_{kCreated};
    int32_t priority_ = 0;
    std::string body_;
};

class HalceServerManager {
public:
    enum State : int32_t { kOffline = 0, kLoggingIn = 1, kOnline = 2 };
    static constexpr int64_t kAttemptLimitMs = 60000;
    static constexpr int32_t kAttemptSteps = 5;
    static constexpr int64_t kProfileFreshSeconds = 300000;
    static constexpr int32_t kLobbyProfilePriority = -2147483647;
    // A request still unsent when its time is up (CRequestManager's
    // kRequestLimitMs from its making, the wait of a sent one): ended with
    // this result, never sent.
    static constexpr int32_t kWaitedTooLong = -10013;
    static constexpr const char* kClientId = "0069:96154:5.0.8b:arr:hkaroxdp";

    explicit HalceServerManager(IHalceSession* session);
    ~HalceServerManager();
    HalceServerManager(const HalceServerManager&) = delete;
    HalceServerManager& operator=(const HalceServerManager&) = delete;

    void Send(COnlineRequest* request);
    void Update();
    int32_t GetState();
    void StartLogin();
    void Reset();
    void CloseConnection();

    // The lobby rooms client's callbacks. The lobby events carry the
    // manager's serial as their extra value and reach only a live manager;
    // the destructor waits for the callbacks already running.
    static void OnAutomatchResult(int32_t type, int32_t status, void* manager);
    static void OnLobbyEvent(HalcetRequest* event, void* manager, uint64_t serial);
    uint64_t GetSerial() const { return serial_; }

    size_t WaitingCount();
    size_t SentCount() const { return sent_.size(); }

private:
    void HandleLobbyEvent(HalcetRequest* event);
    void FailAll(int32_t code);
    // Ends, unsent, every waiting request whose time is up.
    void EndOverdue();
    void FailRequests(std::vector<CHalceOnlineRequest*> requests, int32_t code);
    int32_t InitLobbyClient();
    void Automatch();
    bool ConnectLobbyRoom();
    bool LoginController();
    // The count rule of one attempt: false (and every waiting request has
    // then to fail with -10008) when its steps are used up. Under the lock.
    bool CountStepLocked();
    void PushLocked(CHalceOnlineRequest* request);
    CHalceOnlineRequest* PopLocked();
    static void FinishOnline(CHalceOnlineRequest* request);
    void FindCachedUser(CHalceOnlineRequest* request);
    void FindCachedUsers(CHalceOnlineRequest* request);
    void CacheUser(const COnlineRequest& request);
    void CacheUsers(const COnlineRequest& request);
    bool Fresh(const std::pair<int64_t, Json::Value>& entry) const;

    uint64_t serial_ = 0;
    IHalceSession* session_;
    std::atomic<bool> lobbyClientReady_{false};
    std::atomic<int32_t> state_{kOffline};
    kqwebtools::Mutex lock_;
    std::vector<CHalceOnlineRequest*> heap_;
    std::vector<CHalceOnlineRequest*> sent_;
    int64_t attemptStart_ = 0;
    int32_t attemptCount_ = 0;
    const LobbyRoom* room_ = nullptr;
    std::map<std::string, std::pair<int64_t, Json::Value>> profileCache_;
};
