// The steps the lobby rooms client's connections share: the reset request,
// the connect, the exchange of one request and its reply line, and the
// token steps' results.
#include "Nimbra/HalcetLineConnection.h"

#include <json/value.h>

#include <vector>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraRequest.h"

HalcetLineConnection::HalcetLineConnection(std::weak_ptr<Nimbra> client, std::string clientId,
                                           HalcetCompletionQueue* owner, const LineStates& states)
    : client_(std::move(client)),
      clientId_(std::move(clientId)),
      owner_(owner),
      states_(states),
      socket_(std::make_shared<TcpSocket>()) {}

int32_t HalcetLineConnection::RequestReset(HalcetRequestCallback callback, void* userData,
                                           uint64_t value, int32_t code) {
    kqwebtools::ScopedMutex locked(resetLock_);
    if (resetPending_)
        return 0;
    resetCallback_ = callback;
    resetUserData_ = userData;
    resetValue_ = value;
    resetCode_ = code;
    resetPending_ = true;
    return 0;
}

void HalcetLineConnection::Reset(int32_t code) {
    kqwebtools::ScopedMutex locked(queueLock_);
    ResetLocked(code);
}

uint32_t HalcetLineConnection::GetState() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return state_;
}

int32_t HalcetLineConnection::GetErrorCode() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return errorCode_;
}

std::shared_ptr<TcpSocket> HalcetLineConnection::GetSocket() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return socket_;
}

void HalcetLineConnection::Fail(int32_t error) {
    errorCode_ = error;
    state_ = states_.error;
}

void HalcetLineConnection::FinishFirst(int32_t finalState) {
    if (queue_.empty())
        return;
    // Out of the queue before anything else runs, so a reset that follows
    // cannot complete it a second time.
    HalcetRequest first = queue_.front();
    queue_.pop_front();
    first.Complete(finalState);
}

void HalcetLineConnection::ResetLine(int32_t code, int32_t site) {
    state_ = kLineIdle;
    // Others may still hold the old socket (the game's threads): closing it
    // tells them, and they let go of it themselves.
    socket_->Close();
    socket_ = std::make_shared<TcpSocket>();
    awaitingReply_ = false;
    reader_.Clear();
    encryptedToken_.clear();
    nonce_.clear();
    while (!queue_.empty()) {
        HalcetRequest request = queue_.front();
        queue_.pop_front();
        request.SetErrorCode(code);
        request.SetMessage("request canceled in Reset function", site);
        request.Complete(HalcetRequest::kFailed);
    }
}

void HalcetLineConnection::ProcessPendingReset() {
    kqwebtools::ScopedMutex locked(resetLock_);
    if (!resetPending_)
        return;
    Reset(resetCode_);
    HalcetRequest done(HalcetRequest::kReset, owner_, resetCallback_, resetUserData_, resetValue_);
    done.Complete(resetCallback_ != nullptr ? HalcetRequest::kDone : HalcetRequest::kFailed);
    done.Release();
    resetPending_ = false;
    resetCallback_ = nullptr;
    resetUserData_ = nullptr;
    resetValue_ = 0;
    resetCode_ = 7;
}

uint32_t HalcetLineConnection::BeginUpdate() {
    ProcessPendingReset();
    kqwebtools::ScopedMutex locked(queueLock_);
    return state_;
}

void HalcetLineConnection::ConnectStep(uint32_t connecting, const std::string& host,
                                       const int32_t& port) {
    std::string to;
    int32_t at;
    std::shared_ptr<TcpSocket> socket;
    {
        kqwebtools::ScopedMutex locked(queueLock_);
        to = host;
        at = port;
        socket = socket_;
    }
    // The one blocking call of the manager thread, outside the lock so the
    // game's calls do not wait for it.
    const int32_t result = socket->Connect(to, at);
    kqwebtools::ScopedMutex locked(queueLock_);
    if (state_ != connecting || socket != socket_)
        return;
    if (result != TcpSocket::kOk) {
        Fail(states_.connectFailed);
    } else {
        awaitingReply_ = true;  // the greeting comes first
        state_ = states_.greetingDue;
    }
}

void HalcetLineConnection::LineStep(uint32_t state) {
    if (state == states_.encryptedTokenKnown)
        FinishTokenSteps();
    else if (state == states_.error)
        ResetAfterError();
    else
        ExchangeStep();
}

void HalcetLineConnection::FinishTokenSteps() {
    kqwebtools::ScopedMutex locked(queueLock_);
    if (queue_.empty()) {
        Fail(kLineTokenStepsWithoutRequest);
        return;
    }
    state_ = states_.readyToLogIn;
    FinishFirst(HalcetRequest::kDone);
}

void HalcetLineConnection::ResetAfterError() {
    kqwebtools::ScopedMutex locked(queueLock_);
    ResetLocked(errorCode_);
}

void HalcetLineConnection::ExchangeStep() {
    kqwebtools::ScopedMutex locked(queueLock_);
    if (awaitingReply_)
        Receive();
    else
        SendFirst();
}

void HalcetLineConnection::Receive() {
    std::string message;
    // A message that came in the same read as the one before it is handled
    // first, without waiting for more bytes.
    if (!reader_.TakeMessage(&message)) {
        // On the heap: the connections are served on their manager's
        // thread, whose stack is 64 KiB.
        std::vector<char> chunk(halcet::kLineCapacity);
        uint32_t count = 0;
        if (socket_->Receive(chunk.data(), reader_.Room(), &count) != TcpSocket::kOk) {
            Fail(kLineReceiveFailed);
            return;
        }
        if (count == 0)
            return;
        reader_.Append(chunk.data(), count);
        if (!reader_.TakeMessage(&message)) {
            // A message longer than the buffer can never be read: it counts
            // as a reply that is not JSON, rather than keeping whatever code
            // an earlier error left.
            if (reader_.Overflowed())
                Fail(kLineWrongReply);
            return;
        }
    }
    HandleLine(message);
}

void HalcetLineConnection::SendFirst() {
    if (queue_.empty())
        return;
    HalcetRequest& first = queue_.front();
    const std::string text = first.GetRequestText();
    const int32_t result = socket_->Send(text.data(), static_cast<uint32_t>(text.size()));
    if (result != TcpSocket::kOk) {
        SendFailed(first, result);
        Fail(kLineSendFailed);
        return;
    }
    awaitingReply_ = true;
    first.SetState(HalcetRequest::kSent);
}

bool HalcetLineConnection::TakeReply(const std::string& text, HalcetRequest* first,
                                     Json::Value* reply) {
    awaitingReply_ = false;
    if (queue_.empty())
        return false;
    *first = queue_.front();
    if (!halcet::ReadMessage(text.data(), text.size(), reply)) {
        first->SetMessage(halcet::InvalidJsonMessage(text), 0);
        FinishFirst(HalcetRequest::kFailed);
        Fail(kLineWrongReply);
        return false;
    }
    HalcetRequest::CheckReply(*first, *reply);
    return true;
}

void HalcetLineConnection::ServiceCallNotStarted(bool encrypt) {
    Fail(kLineServiceCallNotStarted);
    if (!queue_.empty()) {
        queue_.front().SetMessage(encrypt ? "Authorize function failed" : "Authorize function fai",
                                  0);
        FinishFirst(HalcetRequest::kFailed);
    }
}

void HalcetLineConnection::TakeEncryptedToken(const NimbraRequest& done) {
    std::string text;
    if (done.GetResponseAsString(&text) != 0) {
        Fail(kLineEncryptFailed);
    } else if (state_ == states_.serviceCallRunning) {
        encryptedToken_ = text;
        state_ = states_.encryptedTokenKnown;
    }
}

void HalcetLineConnection::TakeAccessToken(int32_t clientGoneError) {
    std::shared_ptr<Nimbra> client = client_.lock();
    std::string token;
    if (!client) {
        Fail(clientGoneError);
    } else if (client->Vardo().GetVardoToken(accountType_, &token) != 0) {
        Fail(kLineServiceCallNotStarted);
    } else if (state_ == states_.serviceCallRunning) {
        accessToken_ = token;
        state_ = states_.tokenKnown;
    }
}
