// The game's binary requests to its lobby game server over the socket the
// lobby rooms client hands over after "connect game". CRequestManager is a
// process-wide singleton with a send thread, which writes queued requests
// one packet at a time, and a receive thread, which cuts the stream into
// packets, matches replies to waiting requests by net id, keeps the
// connection alive with heartbeats and fails requests that waited too long.
// The lobby game-server manager owns its requests; heartbeats are made and
// destroyed here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "packet_buffer.h"

class TcpSocket;

// One request and its reply. The manager calls the virtual operations; a
// request reaches exactly one of OnRecvSuccess, OnTimeOut and OnSendFailed,
// and its owner may destroy it as soon as its state is final: nothing here
// touches it afterwards.
class CRequest {
public:
    enum State : int32_t { kCreated = 0, kSending = 1, kWaiting = 2, kDone = 3, kFailed = 4 };
    enum Kind : int32_t { kRequestKind = 0, kHeartbeatKind = 1 };
    // The most body bytes a packet takes after padding.
    static constexpr int32_t kMaxBody = 10204;
    // The code a request fails with when its reply's packet is longer than
    // the connection takes (which breaks the stream there and closes it):
    // its answer can never arrive, however often it is asked.
    static constexpr int32_t kReplyTooLong = -10015;

    explicit CRequest(int32_t apiId = 0, int32_t kind = kRequestKind);
    virtual ~CRequest();
    CRequest(const CRequest&) = delete;
    CRequest& operator=(const CRequest&) = delete;

    virtual void OnSendSuccess();
    virtual void OnRecvSuccess();
    virtual void OnCancel();
    virtual void OnSendFailed(int32_t code);
    virtual void OnTimeOut();

    // Appends body text; false (and the request will fail with code 2 when
    // sent) once the body would pass kMaxBody.
    bool AppendPayload(const void* bytes, int32_t length);
    // Empties the body of a request not yet sent, so that its sender can
    // write it anew.
    void ResetPayload();
    // Builds the packet and writes it: the send thread's step.
    void OnSend();
    // Copies the reply body, then OnRecvSuccess.
    void OnReceive(const uint8_t* body, int32_t length, int32_t apiId);

    int32_t GetNetId() const { return netId_; }
    int32_t GetApiId() const { return apiId_; }
    int32_t GetKind() const { return kind_; }
    int64_t GetCreationTime() const { return created_; }
    // The frozen time the receive loop had counted when the request was made
    // (CRequestManager::FrozenMs): what froze later is not part of its age.
    int64_t GetFrozenAtCreation() const { return frozenAtCreation_; }
    const std::vector<uint8_t>& GetReply() const { return reply_; }
    int32_t GetReplyLength() const { return replyLength_; }
    // Published with release after the result: read it with acquire first.
    int32_t GetState() const { return state_.load(std::memory_order_acquire); }

    // The packet of a request, built as OnSend builds it; empty when the
    // body does not fit.
    static std::vector<uint8_t> Encode(int32_t netId, int32_t apiId, int32_t kind,
                                       const std::string& body);

protected:
    void SetState(int32_t state) { state_.store(state, std::memory_order_release); }

private:
    friend class CRequestManager;

    int32_t netId_;
    int32_t reserved_ = 0;
    int32_t kind_;
    int32_t apiId_;
    int32_t replyLength_ = 0;
    OutgoingPacket packet_;
    bool payloadRefused_ = false;
    int64_t created_;
    int64_t frozenAtCreation_;
    std::vector<uint8_t> reply_;
    std::atomic<int32_t> state_{kCreated};
    // Held by the send thread from before the request joins the waiting
    // list until its send is reported; a receive-thread outcome waits for
    // it, so the two never run at once on one request.
    std::mutex sendLock_;
};

// Three rows of request pointers (50, 10000 and 50 slots); Pop takes the
// oldest of the lowest row that holds one and waits while all are empty.
class CRequestQueue {
public:
    CRequestQueue();
    void Push(CRequest* request, int32_t row);
    // The taker's next request (null for a withdrawn one's slot); it is the
    // one being sent until the taker calls Done.
    CRequest* Pop();
    void Done();
    // Takes a request out of the rows and waits until it is no longer being
    // sent.
    void Withdraw(CRequest* request);
    size_t Size(int32_t row);

private:
    struct Row {
        std::vector<CRequest*> slots;
        size_t read = 0;
        size_t write = 0;
        size_t count = 0;
        std::condition_variable room;
    };
    std::mutex mutex_;
    std::condition_variable filled_;
    std::condition_variable sent_;
    CRequest* sending_ = nullptr;
    Row rows_[3];
};

class CRequestManager {
public:
    static constexpr int32_t kReceiveCapacity = 10752;
    static constexpr int32_t kPacketLimit = 10240;
    static constexpr int64_t kHeartbeatAfterMs = 2000;
    static constexpr int64_t kSilenceLimitMs = 16000;
    static constexpr int64_t kRequestLimitMs = 60000;
    // A receive turn that comes this much later than the last one (turns
    // come every 100 ms) follows a freeze: the process stopped, the device
    // asleep. The frozen time does not age the waiting requests, nor count
    // as the connection's silence.
    static constexpr int64_t kFreezeGapMs = 30000;
    // The time all freezes took so far.
    static int64_t FrozenMs();
    static constexpr int kThreadPriority = 3;

    static CRequestManager* GetInstance();

    void PushRequest(CRequest* request);
    // The connection lets go of a request its owner is about to destroy: it
    // leaves the send queue and the waiting list, and neither thread is
    // still sending it or ending it when this returns.
    void Withdraw(CRequest* request);
    void AddRequest(CRequest* request);
    CRequest* GetAndDeleteRequest(int32_t netId);
    void ReadPacketCompleted(const uint8_t* packet, int32_t length);
    // Both at the turn's time `now`, read before the turn's reads.
    void CheckHeartBeat(int64_t now);
    void CheckTimeOut(int64_t now);

    // The handed-over connection is in use (the lobby game-server manager's).
    std::atomic<bool> m_bEnabled{false};

    // The connection's socket: the lobby rooms client's game controller's
    // unless a test gives its own.
    std::shared_ptr<TcpSocket> Socket();
    // What the game controller read past its last line, handed over once.
    std::string TakeControllerBytes();
    static void SetSocketSourceForTesting(std::function<std::shared_ptr<TcpSocket>()> source);
    // The send pause (500 ms) and the receive turn (100 ms).
    static void SetSleepsForTesting(int sendMs, int receiveMs);
    // Stops the receive thread's turns (framing tests feed bytes themselves).
    static void SetReceivePausedForTesting(bool paused);
    // Appends bytes to the receive buffer and frames them, as a turn does;
    // a negative length empties the buffer.
    void FeedForTesting(const uint8_t* bytes, int32_t length);
    size_t WaitingCount();
    int32_t BufferedBytes();

private:
    CRequestManager();
    static void SendThreadEntry(void* data, void* argument);
    static void RecvThreadEntry(void* data, void* argument);
    void SendThread();
    void RecvThread();
    void ReceiveTurn();
    // The receive step of a usable turn: the controller's early bytes and
    // what the socket holds, framed.
    void ReceiveWaiting(const std::shared_ptr<TcpSocket>& socket);
    void Frame(const std::shared_ptr<TcpSocket>& socket);
    // Fails the waiting request `netId` (the low 16 bits) with
    // CRequest::kReplyTooLong: its reply's packet did not fit.
    void FailTooLong(int32_t netId);
    bool RemoveRequest(CRequest* request);
    // Ends requests taken off the waiting list: heartbeats are destroyed,
    // the others get OnTimeOut once their send has been reported.
    static void Expire(std::vector<CRequest*>& taken);
    friend class CRequest;

    std::atomic<bool> m_bRunning{true};
    CRequestQueue sendQueue_;
    std::vector<uint8_t> receiveBuffer_;
    int32_t buffered_ = 0;
    std::mutex bufferLock_;
    std::atomic<int64_t> m_AlivePoint{0};
    std::atomic<bool> m_bHeartBeatSent{false};
    std::atomic<int64_t> m_LastRecvPoint{0};
    std::vector<CRequest*> waiting_;
    std::mutex lock_;
    // Held for each receive turn (and each fed test turn): every outcome the
    // receive side gives a request runs under it.
    std::mutex turnLock_;
};
