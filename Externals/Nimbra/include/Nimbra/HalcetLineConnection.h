// What the lobby rooms client's two TCP connections (to a room's game
// controller and to the lobby service) have in common: a queue of requests
// answered in order over one line-based socket, the manager thread's steps
// that connect, send the first request, read its reply and fail or reset,
// the token steps' results, and the reset that the game asks for and the
// manager thread carries out. Each connection keeps its own states, error
// codes and reply handling; the numbers these shared steps need come in a
// LineStates. Counted as HalcetConnectionBase.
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

class HalcetLineConnection : public HalcetConnectionBase {
public:
    // The states and error codes of one connection that the shared steps use.
    struct LineStates {
        uint32_t greetingDue;
        uint32_t serviceCallRunning;
        uint32_t tokenKnown;
        uint32_t encryptedTokenKnown;
        uint32_t readyToLogIn;
        uint32_t error;
        int32_t connectFailed;
    };
    // The error codes both connections give the same steps.
    enum LineError : int32_t {
        kLineWrongReply = 8,
        kLineReceiveFailed = 9,
        kLineServiceCallNotStarted = 12,
        kLineTokenStepsWithoutRequest = 15,
        kLineServiceCallFailed = 18,
        kLineSendFailed = 22,
        kLineEncryptFailed = 27,
    };
    static constexpr uint32_t kLineIdle = 0;

    // One reset at a time: a request made while one is pending is ignored.
    int32_t RequestReset(HalcetRequestCallback callback, void* userData, uint64_t value,
                         int32_t code);
    // The manager thread's.
    void Reset(int32_t code);

    uint32_t GetState();
    int32_t GetErrorCode();
    // The current socket; a reset replaces it, so users fetch it again.
    std::shared_ptr<TcpSocket> GetSocket();

protected:
    HalcetLineConnection(std::weak_ptr<Nimbra> client, std::string clientId,
                         HalcetCompletionQueue* owner, const LineStates& states);
    ~HalcetLineConnection() override = default;

    // Under the queue lock: the connection's own reset, which ends with
    // ResetLine.
    virtual void ResetLocked(int32_t code) = 0;
    // Under the queue lock: one whole reply line for the first request.
    virtual void HandleLine(const std::string& text) = 0;
    // Under the queue lock: the first request could not be sent; the
    // connection fails after this. By default the reset that follows fails
    // the request.
    virtual void SendFailed(HalcetRequest& /*first*/, int32_t /*result*/) {}

    // The manager thread's steps, each taking the queue lock itself.
    // BeginUpdate carries out a reset the game asked for, then gives the
    // state the cycle starts from. ConnectStep connects to `host`:`port`
    // (members, read under the lock) outside the lock and waits for the
    // greeting if the connection is still `connecting` on the same socket.
    uint32_t BeginUpdate();
    void ConnectStep(uint32_t connecting, const std::string& host, const int32_t& port);
    // The steps of the states both connections handle alike: the token
    // steps finished, the reset after an error, and otherwise the exchange
    // of the first request and its reply.
    void LineStep(uint32_t state);

    // Under the queue lock.
    void Fail(int32_t error);
    // Completes the first queued request and removes it.
    void FinishFirst(int32_t finalState);
    // The shared part of a reset: the socket, the reader, the handshake's
    // texts, and every queued request failed with `code` (its message's
    // site `site`).
    void ResetLine(int32_t code, int32_t site);
    // Takes a reply line for the first request: false when nothing is
    // queued, or when the line is not JSON (the request then fails and so
    // does the connection).
    bool TakeReply(const std::string& text, HalcetRequest* first, Json::Value* reply);
    // A service call that did not start fails the connection and the first
    // request, with the text for an encryption or an authorization.
    void ServiceCallNotStarted(bool encrypt);
    // The token steps' results, once the call's response code is known.
    void TakeEncryptedToken(const NimbraRequest& done);
    void TakeAccessToken(int32_t clientGoneError);

    std::weak_ptr<Nimbra> client_;
    std::string clientId_;
    HalcetCompletionQueue* owner_;
    const LineStates states_;

    kqwebtools::Mutex queueLock_;
    halcet::LineReader reader_;
    std::shared_ptr<TcpSocket> socket_;
    uint32_t state_ = kLineIdle;
    std::string nonce_;
    std::string accessToken_;
    std::string encryptedToken_;
    int32_t accountType_ = 0;
    std::unique_ptr<LobbyMember> loginMember_;
    std::deque<HalcetRequest> queue_;
    bool awaitingReply_ = false;
    int32_t errorCode_ = 7;

private:
    void ProcessPendingReset();
    void FinishTokenSteps();
    void ResetAfterError();
    void ExchangeStep();
    void Receive();
    void SendFirst();

    kqwebtools::Mutex resetLock_;
    bool resetPending_ = false;
    int32_t resetCode_ = 7;
    uint64_t resetValue_ = 0;
    void* resetUserData_ = nullptr;
    HalcetRequestCallback resetCallback_ = nullptr;
};
