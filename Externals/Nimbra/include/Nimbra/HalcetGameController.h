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

#include <cstdint>
#include <memory>
#include <string>

#include "Nimbra/HalcetLineConnection.h"

class HalcetGameController : public HalcetLineConnection {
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
    // 2 without a socket, else the socket is closed (the state stays).
    int32_t DisconnectTCP();
    // The bytes that followed the "connect game" reply in its read: the
    // first bytes of the game's own stream.
    std::string TakePendingBytes();

    // The manager thread's.
    void Update();

    std::string GetSlot();
    std::string GetNonce();
    size_t QueuedRequests();

private:
    ~HalcetGameController() override = default;

    HalcetRequest Rejected(int32_t type, HalcetRequestCallback callback, void* userData,
                           uint64_t extra);
    void ResetLocked(int32_t code) override;
    void HandleLine(const std::string& text) override;
    void SendFailed(HalcetRequest& first, int32_t result) override;
    void HandleReply(const std::string& text);
    void StartServiceCall(bool encrypt);
    void OnServiceCallback(const NimbraRequest& done);

    std::string pendingBytes_;
    std::string slot_;
    std::string roomId_;
    std::string controllerHost_;
    int32_t controllerPort_ = -1;
};
