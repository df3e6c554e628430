// The lobby rooms client's TCP connection to the game controller of one
// room: it reads the controller's greeting and its one-time nonce, has the
// player's "lobby" token encrypted with it, logs the player in and joins the
// room's game. After that the connection stops reading and the game's own
// request layer takes the socket (GetSocket, TakePendingBytes). Each step is
// an operation that hands back a request handle and completes it later; the
// manager thread drives the connection with Update every cycle. Counted
// (HalcetConnectionBase): the manager holds one reference, each running
// accounts call another.
#pragma once

#include <kqwebtools/thread.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "Nimbra/HalcetRequest.h"
#include "Nimbra/LobbyRooms.h"
#include "Nimbra/TcpSocket.h"

class Nimbra;
class NimbraRequest;

class HalcetGameController : public HalcetConnectionBase {
public:
    enum State : uint32_t {
        kIdle = 0,
        kConnectRequested = 1,
        kGreetingDue = 2,
        kGreeted = 3,
        kAuthorizeRequested = 4,
        kServiceCallRunning = 5,
        kTokenKnown = 6,
        kEncryptedTokenKnown = 7,
        kReadyToLogIn = 8,
        kLoggingIn = 9,
        kLoggedIn = 10,
        kGameConnected = 11,
        kError = 12,
    };
    // Why the connection entered its error state.
    enum Error : int32_t {
        kWrongReply = 8,
        kReceiveFailed = 9,
        kNoNonce = 11,
        kServiceCallNotStarted = 12,
        kConnectionRefused = 13,
        kTokenStepsWithoutRequest = 15,
        kServiceCallFailed = 18,
        kLoginRefused = 19,
        kConnectGameRefused = 20,
        kConnectFailed = 21,
        kSendFailed = 22,
        kEncryptFailed = 27,
    };

    HalcetGameController(std::weak_ptr<Nimbra> client, std::string clientId,
                         HalcetCompletionQueue* owner);

    HalcetRequest CreateConnection(const LobbyRoom& room, HalcetRequestCallback callback,
                                   void* userData, uint64_t extra);
    HalcetRequest Authorize(int32_t accountType, HalcetRequestCallback callback, void* userData,
                            uint64_t extra);
    HalcetRequest Login(const LobbyMember& member, HalcetRequestCallback callback, void* userData,
                        uint64_t extra);
    // Allowed in every state: it waits behind the requests queued before it.
    HalcetRequest ConnectGame(HalcetRequestCallback callback, void* userData, uint64_t extra);
    // One reset at a time: a request made while one is pending is ignored.
    int32_t RequestReset(HalcetRequestCallback callback, void* userData, uint64_t value,
                         int32_t code);
    // 2 without a socket, else the socket is closed (the state stays).
    int32_t DisconnectTCP();
    // The current socket; a reset replaces it, so users fetch it again.
    std::shared_ptr<TcpSocket> GetSocket();
    // The bytes that followed the "connect game" reply in its read: the
    // first bytes of the game's own stream.
    std::string TakePendingBytes();

    // The manager thread's.
    void Update();
    void Reset(int32_t code);

    uint32_t GetState();
    int32_t GetErrorCode();
    std::string GetSlot();
    std::string GetNonce();
    size_t QueuedRequests();

private:
    ~HalcetGameController() override = default;

    HalcetRequest Rejected(int32_t type, HalcetRequestCallback callback, void* userData,
                           uint64_t extra);
    void ProcessPendingReset();
    void ResetLocked(int32_t code);
    void Fail(int32_t error);
    // Completes the first queued request and removes it.
    void FinishFirst(int32_t finalState);
    void HandleReply(const std::string& text);
    void Receive();
    void SendFirst();
    void StartServiceCall(bool encrypt);
    void OnServiceCallback(const NimbraRequest& done);

    std::weak_ptr<Nimbra> client_;
    std::string clientId_;
    HalcetCompletionQueue* owner_;

    kqwebtools::Mutex queueLock_;
    halcet::LineReader reader_;
    std::string pendingBytes_;
    std::shared_ptr<TcpSocket> socket_;
    uint32_t state_ = kIdle;
    std::string accessToken_;
    std::string encryptedToken_;
    std::string nonce_;
    std::string slot_;
    int32_t accountType_ = 0;
    std::unique_ptr<LobbyMember> loginMember_;
    std::deque<HalcetRequest> queue_;
    bool awaitingReply_ = false;
    std::string roomId_;
    std::string controllerHost_;
    int32_t controllerPort_ = -1;
    int32_t errorCode_ = 7;

    kqwebtools::Mutex resetLock_;
    bool resetPending_ = false;
    int32_t resetCode_ = 7;
    uint64_t resetValue_ = 0;
    void* resetUserData_ = nullptr;
    HalcetRequestCallback resetCallback_ = nullptr;
};
