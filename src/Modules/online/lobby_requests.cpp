/*
 * Carries requests over the lobby socket with two threads that run until the process ends. The
 * send thread pops a request, seals its packet and writes it; the receive thread wakes every turn,
 * cuts the incoming stream into packets and matches each to a waiting request by the low 16 bits
 * of its net id. Whichever side takes a request off the waiting list ends it, so it is not ended
 * twice. Heartbeats are made and deleted here, while other requests stay their owner's, who must
 * call Withdraw before freeing one that may still be queued or waiting.
 */
#include "lobby_requests.h"

#include <kqwebtools/thread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Nimbra/HalcetManager.h"
#include "Nimbra/TcpSocket.h"
#include "kqf/thread.h"
#include "session_utilities.h"

namespace {

// One counter for every request of the process, heartbeats included.
std::mutex gNetIdLock;
// Only the low 16 bits travel in the packet: id 65539 goes out as 3.
int32_t gNextNetId = 0;

// Waited before every send, so at this setting at most two packets leave per second.
std::atomic<int> gSendSleepMs{500};
std::atomic<int> gReceiveTurnMs{100};
std::atomic<bool> gReceivePaused{false};
// The total time the receive thread found itself stopped; it only grows. A request notes the total
// at its making, and the difference later is the frozen part of its own life.
std::atomic<int64_t> gFrozenMs{0};
// 0 until the first turn, which therefore has no gap to measure.
std::atomic<int64_t> gLastTurnMs{0};
std::mutex gSocketSourceLock;
// While set, it stands in for the controller's socket and also silences the controller's early
// bytes; an empty function restores both.
std::function<std::shared_ptr<TcpSocket>()> gSocketSource;

int32_t TakeNetId() {
    std::lock_guard<std::mutex> lock(gNetIdLock);
    return gNextNetId++;
}

void SleepMs(int milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint16_t Little16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

// Age runs from the making, not from the send, so time spent in the queue uses up the request's
// limit.
CRequest::CRequest(int32_t apiId, int32_t kind)
    : netId_(TakeNetId()),
      kind_(kind),
      apiId_(apiId),
      created_(kqf::GetMilliseconds()),
      frozenAtCreation_(gFrozenMs.load()) {}

CRequest::~CRequest() = default;

void CRequest::OnSendSuccess() {
    std::printf("[CRequest::OnSendSuccess] data sended success:apiId[%d]  netId[%d]\n", apiId_,
                netId_);
}

void CRequest::OnRecvSuccess() {
    std::printf("[ CRequest::OnRecvSuccess] data receive success: apiId[%d]  netId[%d]\n", apiId_,
                netId_);
}

void CRequest::OnCancel() {
    std::printf("[CRequest::OnCancel] request canceled, apiId[%d]  netId[%d]\n", apiId_, netId_);
}

void CRequest::OnSendFailed(int32_t code) {
    std::printf("[CRequest::OnSendFailed] data sended failed, errCode[%d]  apiId[%d]  netId[%d]\n",
                code, apiId_, netId_);
}

void CRequest::OnTimeOut() {
    DebugLogFormat("time out, aipId[%d],netId[%d]", apiId_, netId_);
}

bool CRequest::AppendPayload(const void* bytes, int32_t length) {
    if (payloadRefused_)
        return false;
    // The header and the padded body must still seal.
    const int64_t body = packet_.Length() - PACKET_FRAME_HEAD_BYTES;
    // The body is padded to whole groups of four: 5 bytes take 8. Done in 64 bits, a length near
    // the int32 limit cannot overflow.
    const int64_t padded = (static_cast<int64_t>(length) + 3) / 4 * 4;
    if (length < 0 || body + padded > kMaxBody || !packet_.Append(bytes, length)) {
        // The refusal sticks: a smaller piece appended later is turned down as well, so OnSend
        // fails the request instead of sending a body with a gap. Only ResetPayload lifts it.
        payloadRefused_ = true;
        return false;
    }
    return true;
}

void CRequest::ResetPayload() {
    packet_ = OutgoingPacket();
    payloadRefused_ = false;
}

// Builds the same kind of sealed packet without a request or a connection. An empty vector means
// the body was too long or could not be sealed.
std::vector<uint8_t> CRequest::Encode(int32_t netId, int32_t apiId, int32_t kind,
                                      const std::string& body) {
    OutgoingPacket packet;
    if (static_cast<int64_t>(body.size() + 3) / 4 * 4 > kMaxBody ||
        !packet.Append(body.data(), static_cast<int32_t>(body.size())))
        return {};
    packet.SetRequestHeader(0, static_cast<uint16_t>(netId), static_cast<uint16_t>(apiId),
                            static_cast<uint8_t>(kind));
    if (packet.Seal(false, nullptr) != 0)
        return {};
    return std::vector<uint8_t>(packet.Start(), packet.Start() + packet.Length());
}

// Runs on the send thread and holds sendLock_ until success has been reported; the receive side
// passes through that lock before it ends a request, so the send is reported first. Failure paths
// unlock before the callback, since a heartbeat then deletes itself and its mutex must not be
// held.
void CRequest::OnSend() {
    CRequestManager* manager = CRequestManager::GetInstance();
    const bool heartbeat = kind_ == kHeartbeatKind;
    std::unique_lock<std::mutex> sending(sendLock_);
    SetState(kSending);
    packet_.SetRequestHeader(static_cast<uint8_t>(reserved_), static_cast<uint16_t>(netId_),
                             static_cast<uint16_t>(apiId_), static_cast<uint8_t>(kind_));
    // A body too long for one packet is never sent in part.
    if (payloadRefused_ || packet_.Seal(false, nullptr) != 0) {
        sending.unlock();
        OnSendFailed(TcpSocket::kNoData);
        if (heartbeat)
            delete this;
        return;
    }
    // The pause comes before the socket is fetched, so a connection lost or replaced during it is
    // noticed.
    SleepMs(gSendSleepMs.load());
    std::shared_ptr<TcpSocket> socket = manager->Socket();
    // A connection being logged in again takes only its log-in's lines: a
    // packet queued meanwhile (a heartbeat of the lost one, a retry) would
    // be read as the log-in and end it.
    if (!socket || !socket->IsConnected() || !manager->m_bEnabled) {
        std::printf("[CRequest::OnSend] conn is null\n");
        sending.unlock();
        OnSendFailed(TcpSocket::kNotConnected);
        if (heartbeat)
            delete this;
        return;
    }
    // Waiting before its bytes go out: a reply that comes at once finds it.
    manager->AddRequest(this);
    const int32_t result = socket->Send(packet_.Start(), static_cast<uint32_t>(packet_.Length()));
    if (result == 0) {
        SetState(kWaiting);
        OnSendSuccess();
        return;  // the lock goes last; the receive side waits for it
    }
    // Taken back unless the receive side took it first, which then ends it.
    const bool mine = manager->RemoveRequest(this);
    // If the receive side has taken the request, it may delete it as soon as the lock is free, so
    // nothing of this object may be touched after this unless mine is true.
    sending.unlock();
    if (!mine)
        return;
    OnSendFailed(result);
    if (heartbeat)
        delete this;
}

void CRequest::OnReceive(const uint8_t* body, int32_t length, int32_t apiId) {
    apiId_ = apiId;
    // Copied because the bytes belong to a packet that lives only for this call, and stored before
    // OnRecvSuccess so that an override can read the reply.
    reply_.assign(body, body + length);
    replyLength_ = length;
    OnRecvSuccess();
}

// Three ring buffers of fixed size, served in row order. PushRequest and the heartbeats both use
// row 1, the large one.
CRequestQueue::CRequestQueue() {
    const size_t capacities[3] = {50, 10000, 50};
    for (int row = 0; row < 3; ++row)
        rows_[row].slots.assign(capacities[row], nullptr);
}

void CRequestQueue::Push(CRequest* request, int32_t row) {
    Row& target = rows_[std::clamp(row, 0, 2)];
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks the caller while the row is full, until Pop frees a slot. That includes the receive
    // thread when it queues a heartbeat.
    target.room.wait(lock, [&] { return target.count < target.slots.size(); });
    target.slots[target.write] = request;
    target.write = (target.write + 1) % target.slots.size();
    ++target.count;
    filled_.notify_one();
}

// Waits for work and takes from the lowest filled row, so a later row waits while an earlier one
// has requests. The answer is null for a slot that Withdraw emptied.
CRequest* CRequestQueue::Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    filled_.wait(lock, [&] { return rows_[0].count + rows_[1].count + rows_[2].count > 0; });
    for (Row& row : rows_) {
        if (row.count == 0)
            continue;
        CRequest* request = row.slots[row.read];
        row.read = (row.read + 1) % row.slots.size();
        --row.count;
        row.room.notify_one();
        // Set under the same lock that empties the slot, so Withdraw finds the request either in a
        // row or here, with no moment in between.
        sending_ = request;
        return request;
    }
    return nullptr;
}

// Must follow every Pop once the request is no longer used; until then a Withdraw of that request
// keeps waiting.
void CRequestQueue::Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    sending_ = nullptr;
    sent_.notify_all();
}

// Empties the request's slots instead of closing the gap, so positions and counts stay valid and
// Pop later hands out a null. On return the send thread no longer holds the request.
void CRequestQueue::Withdraw(CRequest* request) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (Row& row : rows_) {
        for (size_t i = 0; i < row.count; ++i) {
            // Positions wrap round the ring: with 50 slots, read at 48 and i at 3 give slot 1.
            CRequest*& slot = row.slots[(row.read + i) % row.slots.size()];
            if (slot == request)
                slot = nullptr;
        }
    }
    // Called from the request's own callback on the send thread this would never end, because Done
    // runs only after OnSend returns.
    sent_.wait(lock, [&] { return sending_ != request; });
}

size_t CRequestQueue::Size(int32_t row) {
    std::lock_guard<std::mutex> lock(mutex_);
    return rows_[std::clamp(row, 0, 2)].count;
}

CRequestManager* CRequestManager::GetInstance() {
    // Lives until the process ends: its threads never stop.
    static CRequestManager* instance = new CRequestManager();
    return instance;
}

CRequestManager::CRequestManager() : receiveBuffer_(kReceiveCapacity, 0) {
    // Both clocks are set before the threads start, so the first turn measures silence from now.
    m_AlivePoint = kqf::GetMilliseconds();
    m_LastRecvPoint = kqf::GetMilliseconds();
    auto* send =
        new kqwebtools::Thread(&CRequestManager::SendThreadEntry, this, nullptr, "Send Thread");
    auto* receive =
        new kqwebtools::Thread(&CRequestManager::RecvThreadEntry, this, nullptr, "Recv Thread");
    send->Start(kThreadPriority);
    receive->Start(kThreadPriority);
}

void CRequestManager::SendThreadEntry(void* data, void*) {
    static_cast<CRequestManager*>(data)->SendThread();
}

void CRequestManager::RecvThreadEntry(void* data, void*) {
    static_cast<CRequestManager*>(data)->RecvThread();
}

void CRequestManager::SetSocketSourceForTesting(
    std::function<std::shared_ptr<TcpSocket>()> source) {
    std::lock_guard<std::mutex> lock(gSocketSourceLock);
    gSocketSource = std::move(source);
}

// A pause longer than kFreezeGapMs is counted as a freeze by the first turn after it, since no
// turn ran meanwhile.
void CRequestManager::SetReceivePausedForTesting(bool paused) {
    gReceivePaused = paused;
}

void CRequestManager::SetSleepsForTesting(int sendMs, int receiveMs) {
    gSendSleepMs = sendMs;
    gReceiveTurnMs = receiveMs;
}

std::string CRequestManager::TakeControllerBytes() {
    {
        std::lock_guard<std::mutex> lock(gSocketSourceLock);
        if (gSocketSource)
            return std::string();
    }
    HalcetGameController* controller = HalcetManager::GetInstance()->GetGameController();
    return controller != nullptr ? controller->TakePendingBytes() : std::string();
}

// The test source is called with its lock held, so it must not call back into Socket or the
// setter. The shared pointer keeps the socket alive for the caller even if the controller moves to
// another.
std::shared_ptr<TcpSocket> CRequestManager::Socket() {
    {
        std::lock_guard<std::mutex> lock(gSocketSourceLock);
        if (gSocketSource)
            return gSocketSource();
    }
    HalcetGameController* controller = HalcetManager::GetInstance()->GetGameController();
    return controller != nullptr ? controller->GetSocket() : nullptr;
}

void CRequestManager::PushRequest(CRequest* request) {
    sendQueue_.Push(request, 1);
}

// The order matters: once the queue lets go, the send thread can no longer add the request to the
// waiting list; the turn lock then waits out a receive turn that may be inside its callbacks; only
// then is the list cleared of it. A callback on the receive thread must not call this, as that
// thread already holds turnLock_.
void CRequestManager::Withdraw(CRequest* request) {
    sendQueue_.Withdraw(request);
    std::lock_guard<std::mutex> turn(turnLock_);
    RemoveRequest(request);
}

void CRequestManager::AddRequest(CRequest* request) {
    std::lock_guard<std::mutex> lock(lock_);
    waiting_.push_back(request);
    // An ordinary send restarts the silence limit. A heartbeat does not, or an unanswered one
    // would put off the closing of a dead connection.
    if (request->GetKind() != CRequest::kHeartbeatKind)
        m_AlivePoint = kqf::GetMilliseconds();
}

// True gives the caller the right to end the request; false means another side took it first.
bool CRequestManager::RemoveRequest(CRequest* request) {
    std::lock_guard<std::mutex> lock(lock_);
    auto found = std::find(waiting_.begin(), waiting_.end(), request);
    if (found == waiting_.end())
        return false;
    waiting_.erase(found);
    return true;
}

CRequest* CRequestManager::GetAndDeleteRequest(int32_t netId) {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        // Both sides are compared as 16 bits, so request 65539 answers to 3. If two waiting
        // requests share those bits, the one added first is taken.
        if (((*it)->GetNetId() & 0xFFFF) == netId) {
            CRequest* found = *it;
            waiting_.erase(it);
            return found;
        }
    }
    std::printf("[CRequestManager::GetAndDeleteRequest] netid[%d] not found\n", netId);
    return nullptr;
}

size_t CRequestManager::WaitingCount() {
    std::lock_guard<std::mutex> lock(lock_);
    return waiting_.size();
}

int32_t CRequestManager::BufferedBytes() {
    std::lock_guard<std::mutex> lock(bufferLock_);
    return buffered_;
}

// Ends requests already taken off the waiting list: those past their limit and those whose
// connection is gone, so a lost connection also reaches the owner as OnTimeOut.
void CRequestManager::Expire(std::vector<CRequest*>& taken) {
    for (CRequest* request : taken) {
        // Its send must have been reported before its end is.
        { std::lock_guard<std::mutex> sent(request->sendLock_); }
        if (request->GetKind() == CRequest::kHeartbeatKind) {
            delete request;
        } else {
            request->OnTimeOut();
        }
    }
    taken.clear();
}

void CRequestManager::SendThread() {
    while (m_bRunning) {
        CRequest* request = sendQueue_.Pop();
        // Null is a withdrawn request's slot. After OnSend the pointer may already be dead, as a
        // failed heartbeat deletes itself, so Done takes none.
        if (request != nullptr)
            request->OnSend();
        sendQueue_.Done();
    }
}

void CRequestManager::RecvThread() {
    while (m_bRunning) {
        // Slept outside turnLock_, which leaves Withdraw a chance to take it between turns.
        SleepMs(gReceiveTurnMs.load());
        if (!gReceivePaused) {
            std::lock_guard<std::mutex> turn(turnLock_);
            ReceiveTurn();
        }
    }
}

int64_t CRequestManager::FrozenMs() {
    return gFrozenMs.load();
}

void CRequestManager::ReceiveTurn() {
    const int64_t turnMs = kqf::GetMilliseconds();
    const int64_t lastTurnMs = gLastTurnMs.exchange(turnMs);
    // A gap this long means the process itself stood still. With turns at 1,000 and 91,000, all
    // 90,000 ms are added to the frozen total and to both clocks, so the silence measured before
    // the stop is kept and the stop itself is not counted.
    if (lastTurnMs != 0 && turnMs - lastTurnMs > kFreezeGapMs) {
        const int64_t frozen = turnMs - lastTurnMs;
        gFrozenMs.fetch_add(frozen);
        m_AlivePoint.fetch_add(frozen);
        m_LastRecvPoint.fetch_add(frozen);
    }
    std::shared_ptr<TcpSocket> socket = Socket();
    const bool usable = m_bEnabled && socket && socket->IsConnected();
    if (!usable) {
        // A reply can only come over the connection its request went out on, so without a usable
        // one every waiting request is ended at once. The list is swapped out first so that
        // callbacks run without lock_.
        std::vector<CRequest*> taken;
        {
            std::lock_guard<std::mutex> lock(lock_);
            taken.swap(waiting_);
        }
        Expire(taken);
        // What a dead connection left is no start of the next one's stream.
        {
            std::lock_guard<std::mutex> lock(bufferLock_);
            std::fill(receiveBuffer_.begin(), receiveBuffer_.begin() + buffered_, 0);
            buffered_ = 0;
        }
        // The next connection starts with the full silence limit and may send its own heartbeat.
        m_AlivePoint = kqf::GetMilliseconds();
        m_bHeartBeatSent = false;
        return;
    }
    // What has arrived is read before anything is expired: after a freeze
    // (the process stopped, the device asleep) every clock has run on, and
    // a reply waiting in the socket would otherwise be dropped as late, its
    // request reported failed although the server carried it out.
    ReceiveWaiting(socket);
    // At the time the turn began, against which its freeze was counted: a
    // freeze that falls after that read is counted by the next turn, where
    // a clock read anew here would have taken it for silence and age (the
    // connection closed, the requests expired as late).
    CheckHeartBeat(turnMs);
    CheckTimeOut(turnMs);
}

void CRequestManager::ReceiveWaiting(const std::shared_ptr<TcpSocket>& socket) {
    // The bytes that came behind the controller's last line (a reply sent
    // in the same segment as "connect game") are the stream's first.
    const std::string early = TakeControllerBytes();
    if (!early.empty()) {
        {
            std::lock_guard<std::mutex> lock(bufferLock_);
            const size_t room = static_cast<size_t>(kReceiveCapacity - buffered_);
            const size_t take = std::min(room, early.size());
            std::memcpy(receiveBuffer_.data() + buffered_, early.data(), take);
            buffered_ += static_cast<int32_t>(take);
        }
        m_LastRecvPoint = kqf::GetMilliseconds();
        Frame(socket);
    }
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(bufferLock_);
        const int32_t result =
            socket->Receive(receiveBuffer_.data() + buffered_,
                            static_cast<uint32_t>(kReceiveCapacity - buffered_), &count);
        if (result != 0 || count == 0)
            return;
        buffered_ += static_cast<int32_t>(count);
    }
    // Any bytes move this clock and allow a new heartbeat, but m_AlivePoint moves only when a
    // whole packet opens in ReadPacketCompleted.
    m_LastRecvPoint = kqf::GetMilliseconds();
    m_bHeartBeatSent = false;
    Frame(socket);
}

// Puts bytes into the stream as if received; a negative length empties the buffer instead. The
// turn lock keeps it apart from a running receive turn.
void CRequestManager::FeedForTesting(const uint8_t* bytes, int32_t length) {
    std::lock_guard<std::mutex> turn(turnLock_);
    {
        std::lock_guard<std::mutex> lock(bufferLock_);
        if (length < 0) {
            std::fill(receiveBuffer_.begin(), receiveBuffer_.end(), 0);
            buffered_ = 0;
            return;
        }
        const int32_t room = kReceiveCapacity - buffered_;
        const int32_t take = std::min(room, length);
        if (take > 0) {
            std::memcpy(receiveBuffer_.data() + buffered_, bytes, static_cast<size_t>(take));
            buffered_ += take;
        }
    }
    Frame(Socket());
}

// Hands on each whole packet in the buffer and leaves a partial one for later bytes to complete.
// The buffer lock covers only the cutting, so callbacks run without it.
void CRequestManager::Frame(const std::shared_ptr<TcpSocket>& socket) {
    for (;;) {
        std::vector<uint8_t> packet;
        int32_t tooLongFor = -1;
        {
            std::lock_guard<std::mutex> lock(bufferLock_);
            if (buffered_ < 4 + PACKET_HEADER_BYTES)
                return;
            // A frame is four bytes followed by the packet, whose byte 0 is the header length,
            // bytes 2 and 3 the body length and bytes 4 and 5 the net id, low byte first.
            const int32_t header = receiveBuffer_[4];
            // Header 16 and body 100 give 116, a frame of 120 bytes. Header 16 and body 65530 wrap
            // to 10, less than the header, and are refused below.
            const int32_t length = (header + Little16(&receiveBuffer_[6])) & 0xFFFF;
            // Whole packets are taken first; only one that can never fit, or
            // whose length wrapped, breaks the stream.
            if (length < header || length + 4 > kPacketLimit) {
                std::printf("receive data error,packetlen too long or zero, packetlen[%d]\n",
                            length);
                if (socket)
                    socket->Close();
                // The header, whole, names the request the packet answers.
                tooLongFor = Little16(&receiveBuffer_[8]);
                std::fill(receiveBuffer_.begin(), receiveBuffer_.end(), 0);
                buffered_ = 0;
            } else {
                if (buffered_ < length + 4)
                    return;
                packet.assign(receiveBuffer_.begin() + 4, receiveBuffer_.begin() + 4 + length);
                const int32_t rest = buffered_ - (length + 4);
                // The ranges may overlap, hence memmove. With 150 bytes buffered and a frame of
                // 120, the last 30 move to the front and the bytes behind them are zeroed.
                std::memmove(receiveBuffer_.data(), receiveBuffer_.data() + length + 4,
                             static_cast<size_t>(rest));
                std::fill(receiveBuffer_.begin() + rest, receiveBuffer_.begin() + buffered_, 0);
                buffered_ = rest;
            }
        }
        // Net ids read from 16 bits are never negative, so -1 can mean that no packet was refused.
        if (tooLongFor >= 0) {
            FailTooLong(tooLongFor);
            return;
        }
        ReadPacketCompleted(packet.data(), static_cast<int32_t>(packet.size()));
    }
}

void CRequestManager::FailTooLong(int32_t netId) {
    CRequest* request = GetAndDeleteRequest(netId);
    if (request == nullptr)
        return;
    { std::lock_guard<std::mutex> sent(request->sendLock_); }
    if (request->GetKind() == CRequest::kHeartbeatKind) {
        delete request;
        return;
    }
    // Told apart from a connection that dropped: asked again, the answer
    // would break the stream again.
    request->OnSendFailed(CRequest::kReplyTooLong);
}

void CRequestManager::ReadPacketCompleted(const uint8_t* bytes, int32_t length) {
    IncomingPacket packet(bytes, length);
    // The body the request is handed starts where the header-length byte
    // says: all of it must be bytes received, not the buffer's zero fill.
    if (length < PACKET_HEADER_BYTES || packet.Open(false, false, nullptr) != 0 ||
        int64_t{packet.HeaderLength()} + packet.BodyLength() > length) {
        // No request is ended here: the one this packet was meant for stays on the list until its
        // time-out or the loss of the connection.
        std::printf("[CRequestManager::ReadPacketCompleted] decode message error\n");
        return;
    }
    m_AlivePoint = kqf::GetMilliseconds();
    const int32_t netId = packet.NetId();
    DebugLogFormat("[CRequestManager::ReadPacketCompleted] apiId[%d], netId[%d]", packet.ApiId(),
                   netId);
    CRequest* request = GetAndDeleteRequest(netId);
    // Usual for a reply that comes after its request expired or was withdrawn; the packet still
    // counted as a sign of life.
    if (request == nullptr) {
        std::printf("[CRequestManager::ReadPacketCompleted] request is NULL\n");
        return;
    }
    // The send thread reports the send first.
    { std::lock_guard<std::mutex> sent(request->sendLock_); }
    // Heartbeats are this manager's own; the others belong to their owner,
    // whatever kind the server's packet claims.
    if (request->GetKind() == CRequest::kHeartbeatKind) {
        delete request;
        return;
    }
    const int32_t bodyLength = packet.BodyLength();
    const int32_t start = packet.HeaderLength();
    if (start + bodyLength > PACKET_RECEIVE_LIMIT || start > length) {
        // A body beyond the receive limit is handed over as length 0, so the owner hears at once
        // instead of waiting for the time-out.
        request->OnReceive(packet.Header() + start, 0, packet.ApiId());
        return;
    }
    request->OnReceive(packet.Header() + start, bodyLength, packet.ApiId());
}

// Works with two clocks: quiet since m_LastRecvPoint sends a heartbeat, quiet since m_AlivePoint
// closes the connection. Either may have been set after now was read; the difference is then
// negative and triggers nothing.
void CRequestManager::CheckHeartBeat(int64_t now) {
    std::shared_ptr<TcpSocket> socket = Socket();
    const bool connected = socket && socket->IsConnected();
    if (now - m_AlivePoint > kSilenceLimitMs) {
        if (connected) {
            // The requests still waiting are ended by the next turn that finds the connection
            // unusable.
            socket->Close();
            DebugLogFormat(
                "[CRequestManager::CheckHeartBeat] heartbeat time out, close connection, [now: "
                "%ld] , [m_AlivePoint: %ld]\n",
                static_cast<long>(now), static_cast<long>(m_AlivePoint.load()));
        }
        m_AlivePoint = now;
        return;
    }
    if (now - m_LastRecvPoint >= kHeartbeatAfterMs && connected && !m_bHeartBeatSent) {
        auto* heartbeat = new CRequest(0, CRequest::kHeartbeatKind);
        DebugLogFormat("[CRequestManager::CheckHeartBeat] heartbeat sent");
        // Holds back further heartbeats until bytes arrive or the connection is found dead.
        m_bHeartBeatSent = true;
        sendQueue_.Push(heartbeat, 1);
    }
}

void CRequestManager::CheckTimeOut(int64_t now) {
    std::vector<CRequest*> taken;
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto old = std::stable_partition(waiting_.begin(), waiting_.end(), [&](CRequest* r) {
            // Created at 10,000 with 50,000 ms frozen since, a request is 40,000 ms old at
            // 100,000. One exactly at the limit stays.
            const int64_t frozen = gFrozenMs.load() - r->GetFrozenAtCreation();
            return now - r->GetCreationTime() - frozen <= kRequestLimitMs;
        });
        // The stable partition leaves the expired requests at the tail in the order they were
        // added, so they are ended oldest send first.
        taken.assign(old, waiting_.end());
        waiting_.erase(old, waiting_.end());
    }
    // Ended outside the list's lock: an owner's OnTimeOut may queue anew.
    Expire(taken);
}
