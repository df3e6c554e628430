// The lobby rooms client's second TCP connection: to the lobby service the
// locator names "lobby", for room actions (create, join, reserve, leave,
// launch). The same handshake as the game controller's, but its host comes
// from the locator, every service call it starts carries an instance token
// so that results from before a reset are ignored, and the room replies
// fill its current room record. The manager owns, updates and resets it;
// nothing in the game starts it, so the operations that drive it are test
// hooks (Start, Queue).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/HalcetLineConnection.h"

class HalcetLobbyConnection : public HalcetLineConnection {
public:
    enum State : uint32_t {
        kIdle = 0,
        kLocate = 1,
        kConnect = 2,
        kGreetingDue = 3,
        kGreeted = 4,
        kAuthorize = 5,
        kTokenKnown = 6,
        kEncryptedTokenKnown = 7,
        kReadyToLogIn = 9,
        kServiceCallRunning = 11,
        kLoginSent = 12,
        kInLobby = 13,
        kInRoom = 14,
        kGameLaunched = 15,
        kError = 16,
    };
    enum Error : int32_t {
        kWrongReply = 8,
        kReceiveFailed = 9,
        kLocateFailed = 10,
        kNoNonce = 11,
        kServiceCallNotStarted = 12,
        kConnectFailed = 13,
        kTokenStepsWithoutRequest = 15,
        kServiceCallFailed = 18,
        kLoginRefused = 19,
        kSendFailed = 22,
        kEncryptFailed = 27,
        kClientGone = 29,
    };
    static constexpr const char* kInstanceTokenKey = "__HalcetGameLobyInstanceToken__";
    static constexpr size_t kMaxHostLength = 2047;

    // The locator's "host:port" answer for "lobby": the first ':' ends the
    // host, which must not be empty, hold blanks or pass kMaxHostLength, and
    // a port of 1 to 65535 follows. False leaves both outputs alone.
    static bool ReadLocatorAnswer(const std::string& text, std::string* host, int32_t* port);

    HalcetLobbyConnection(std::weak_ptr<Nimbra> client, std::string clientId,
                          HalcetCompletionQueue* owner);

    // The manager thread's.
    void Update();

    // Test hooks standing for the operations the game never calls: Start
    // queues a request and leaves state 0 for the locator step; Queue adds
    // a request of the type with its JSON; SetState moves the connection
    // (to 5 once greeted, to 12 to log in).
    HalcetRequest Start(int32_t accountType, HalcetRequestCallback callback, void* userData,
                        uint64_t extra);
    HalcetRequest Queue(int32_t type, const Json::Value& request, HalcetRequestCallback callback,
                        void* userData, uint64_t extra);
    void SetState(uint32_t state);
    void SetLoginMember(const LobbyMember& member);
    // The completion of a service call, as a worker would deliver it.
    void DeliverServiceResult(const NimbraRequest& done) { OnServiceCallback(done); }

    std::string GetInstanceToken();
    std::string GetLobbyHost();
    int32_t GetLobbyPort();
    std::string GetEncryptedToken();
    // A copy of what the current room holds: its room id, name, members.
    std::string GetRoomId();
    std::vector<std::string> GetRoomMembers();
    std::unique_ptr<LobbyMember> GetRoomOwner();

private:
    ~HalcetLobbyConnection() override = default;

    void ResetLocked(int32_t code) override;
    void HandleLine(const std::string& text) override { HandleReply(text); }
    void HandleReply(const std::string& text);
    void HandleRoomReply(HalcetRequest& first, const Json::Value& reply);
    void StartServiceCall(int32_t kind);
    void OnServiceCallback(const NimbraRequest& done);
    std::string NewInstanceToken();

    std::string lobbyHost_;
    int32_t lobbyPort_ = -1;
    std::unique_ptr<LobbyRoom> room_;
    std::string instanceToken_;
};
