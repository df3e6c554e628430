// The game-controller connection: greeting, token steps, login and the
// joining of the room's game.
#include "Nimbra/HalcetGameController.h"

#include <json/value.h>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraRequest.h"

namespace {

bool Matches(const Json::Value& reply, const char* action) {
    return reply.isObject() && reply["action"].isString() && reply["action"].asString() == action;
}

}  // namespace

HalcetGameController::HalcetGameController(std::weak_ptr<Nimbra> client, std::string clientId,
                                           HalcetCompletionQueue* owner)
    : client_(std::move(client)),
      clientId_(std::move(clientId)),
      owner_(owner),
      socket_(std::make_shared<TcpSocket>()) {}

HalcetRequest HalcetGameController::Rejected(int32_t type, HalcetRequestCallback callback,
                                             void* userData, uint64_t extra) {
    HalcetRequest request(type, owner_, callback, userData, extra);
    request.SetState(HalcetRequest::kFailed);
    request.SetErrorCode(0);
    request.Complete(HalcetRequest::kFailed);
    return request;
}

HalcetRequest HalcetGameController::CreateConnection(const LobbyRoom& room,
                                                     HalcetRequestCallback callback, void* userData,
                                                     uint64_t extra) {
    kqwebtools::ScopedMutex locked(queueLock_);
    if (state_ != kIdle)
        return Rejected(HalcetRequest::kCreateConnection, callback, userData, extra);
    roomId_ = room.GetRoomId();
    controllerHost_ = room.GetControllerHost();
    controllerPort_ = room.GetControllerPort();
    HalcetRequest request(HalcetRequest::kCreateConnection, owner_, callback, userData, extra);
    queue_.push_back(request);
    state_ = kConnectRequested;
    return request;
}

HalcetRequest HalcetGameController::Authorize(int32_t accountType, HalcetRequestCallback callback,
                                              void* userData, uint64_t extra) {
    kqwebtools::ScopedMutex locked(queueLock_);
    if (state_ != kGreeted)
        return Rejected(HalcetRequest::kAuthorize, callback, userData, extra);
    accountType_ = accountType;
    HalcetRequest request(HalcetRequest::kAuthorize, owner_, callback, userData, extra);
    queue_.push_back(request);
    state_ = kAuthorizeRequested;
    return request;
}

HalcetRequest HalcetGameController::Login(const LobbyMember& member, HalcetRequestCallback callback,
                                          void* userData, uint64_t extra) {
    kqwebtools::ScopedMutex locked(queueLock_);
    if (state_ != kReadyToLogIn)
        return Rejected(HalcetRequest::kLogin, callback, userData, extra);
    loginMember_ = std::make_unique<LobbyMember>(member);
    Json::Value login(Json::objectValue);
    login["action"] = "login";
    login["access_token"] = encryptedToken_;
    login["username"] = loginMember_->GetName();
    HalcetRequest request(HalcetRequest::kLogin, owner_, callback, userData, extra);
    request.SetRequestJson(login);
    queue_.push_back(request);
    state_ = kLoggingIn;
    return request;
}

HalcetRequest HalcetGameController::ConnectGame(HalcetRequestCallback callback, void* userData,
                                                uint64_t extra) {
    kqwebtools::ScopedMutex locked(queueLock_);
    Json::Value connect(Json::objectValue);
    connect["action"] = "connect game";
    connect["room_id"] = roomId_;
    HalcetRequest request(HalcetRequest::kConnectGame, owner_, callback, userData, extra);
    request.SetRequestJson(connect);
    queue_.push_back(request);
    return request;
}

int32_t HalcetGameController::RequestReset(HalcetRequestCallback callback, void* userData,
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

int32_t HalcetGameController::DisconnectTCP() {
    std::shared_ptr<TcpSocket> socket = GetSocket();
    if (!socket)
        return 2;
    socket->Close();
    return 0;
}

std::shared_ptr<TcpSocket> HalcetGameController::GetSocket() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return socket_;
}

std::string HalcetGameController::TakePendingBytes() {
    kqwebtools::ScopedMutex locked(queueLock_);
    std::string bytes;
    bytes.swap(pendingBytes_);
    return bytes;
}

uint32_t HalcetGameController::GetState() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return state_;
}

int32_t HalcetGameController::GetErrorCode() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return errorCode_;
}

std::string HalcetGameController::GetSlot() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return slot_;
}

std::string HalcetGameController::GetNonce() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return nonce_;
}

size_t HalcetGameController::QueuedRequests() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return queue_.size();
}

void HalcetGameController::Fail(int32_t error) {
    errorCode_ = error;
    state_ = kError;
}

void HalcetGameController::FinishFirst(int32_t finalState) {
    if (queue_.empty())
        return;
    // Out of the queue before anything else runs, so a reset that follows
    // cannot complete it a second time.
    HalcetRequest first = queue_.front();
    queue_.pop_front();
    first.Complete(finalState);
}

void HalcetGameController::Reset(int32_t code) {
    kqwebtools::ScopedMutex locked(queueLock_);
    ResetLocked(code);
}

void HalcetGameController::ResetLocked(int32_t code) {
    state_ = kIdle;
    // Others may still hold the old socket (the game's threads): closing it
    // tells them, and they let go of it themselves.
    socket_->Close();
    socket_ = std::make_shared<TcpSocket>();
    awaitingReply_ = false;
    loginMember_.reset();
    reader_.Clear();
    pendingBytes_.clear();
    encryptedToken_.clear();
    nonce_.clear();
    slot_.clear();
    roomId_.clear();
    while (!queue_.empty()) {
        HalcetRequest request = queue_.front();
        queue_.pop_front();
        request.SetErrorCode(code);
        request.SetMessage("request canceled in Reset function", 157);
        request.Complete(HalcetRequest::kFailed);
    }
}

void HalcetGameController::ProcessPendingReset() {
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

void HalcetGameController::Update() {
    ProcessPendingReset();
    uint32_t state;
    {
        kqwebtools::ScopedMutex locked(queueLock_);
        state = state_;
    }
    switch (state) {
        case kIdle:
        case kGreeted:
        case kServiceCallRunning:
        case kReadyToLogIn:
        case kGameConnected:
            return;
        case kConnectRequested: {
            std::string host;
            int32_t port;
            std::shared_ptr<TcpSocket> socket;
            {
                kqwebtools::ScopedMutex locked(queueLock_);
                host = controllerHost_;
                port = controllerPort_;
                socket = socket_;
            }
            // The one blocking call of the manager thread, outside the lock
            // so the game's calls do not wait for it.
            const int32_t result = socket->Connect(host, port);
            kqwebtools::ScopedMutex locked(queueLock_);
            if (state_ != kConnectRequested || socket != socket_)
                return;
            if (result != TcpSocket::kOk) {
                Fail(kConnectFailed);
            } else {
                awaitingReply_ = true;  // the greeting comes first
                state_ = kGreetingDue;
            }
            return;
        }
        case kAuthorizeRequested:
            StartServiceCall(false);
            return;
        case kTokenKnown:
            StartServiceCall(true);
            return;
        case kEncryptedTokenKnown: {
            kqwebtools::ScopedMutex locked(queueLock_);
            if (queue_.empty()) {
                Fail(kTokenStepsWithoutRequest);
                return;
            }
            state_ = kReadyToLogIn;
            FinishFirst(HalcetRequest::kDone);
            return;
        }
        case kError: {
            kqwebtools::ScopedMutex locked(queueLock_);
            ResetLocked(errorCode_);
            return;
        }
        default: {
            kqwebtools::ScopedMutex locked(queueLock_);
            if (awaitingReply_)
                Receive();
            else
                SendFirst();
            return;
        }
    }
}

void HalcetGameController::Receive() {
    std::string message;
    // A message that came in the same read as the one before it is handled
    // first, without waiting for more bytes.
    if (!reader_.TakeMessage(&message)) {
        char chunk[halcet::kLineCapacity];
        uint32_t count = 0;
        const int32_t result = socket_->Receive(chunk, reader_.Room(), &count);
        if (result != TcpSocket::kOk) {
            Fail(kReceiveFailed);
            return;
        }
        if (count == 0)
            return;
        reader_.Append(chunk, count);
        if (!reader_.TakeMessage(&message)) {
            // A message longer than the buffer can never be read: it counts
            // as a reply that is not JSON, rather than keeping whatever code
            // an earlier error left.
            if (reader_.Overflowed())
                Fail(kWrongReply);
            return;
        }
    }
    HandleReply(message);
    if (state_ == kGameConnected)
        pendingBytes_ = reader_.TakeRest();
}

void HalcetGameController::SendFirst() {
    if (queue_.empty())
        return;
    HalcetRequest& first = queue_.front();
    const std::string text = first.GetRequestText();
    const int32_t result = socket_->Send(text.data(), static_cast<uint32_t>(text.size()));
    if (result != TcpSocket::kOk) {
        first.SetMessage("Send data error = " + std::to_string(result), 661);
        FinishFirst(HalcetRequest::kFailed);
        Fail(kSendFailed);
        return;
    }
    awaitingReply_ = true;
    first.SetState(HalcetRequest::kSent);
}

void HalcetGameController::HandleReply(const std::string& text) {
    awaitingReply_ = false;
    if (queue_.empty())
        return;
    HalcetRequest first = queue_.front();
    Json::Value reply;
    if (!halcet::ReadMessage(text.data(), text.size(), &reply)) {
        first.SetMessage(halcet::InvalidJsonMessage(text), 0);
        FinishFirst(HalcetRequest::kFailed);
        Fail(kWrongReply);
        return;
    }
    HalcetRequest::CheckReply(first, reply);
    const int32_t resultClass = first.GetResultClass();
    switch (state_) {
        case kGreetingDue:
            if (!Matches(reply, "create connection")) {
                first.SetMessage("invalid response type", 251);
                FinishFirst(HalcetRequest::kFailed);
                ResetLocked(kWrongReply);
                return;
            }
            first.SetResponse(reply);
            if (resultClass != 0) {
                FinishFirst(HalcetRequest::kFailed);
                Fail(kConnectionRefused);
            } else if (reply["nonce"].isString()) {
                nonce_ = reply["nonce"].asString();
                FinishFirst(HalcetRequest::kDone);
                state_ = kGreeted;
            } else {
                first.SetMessage("nonce not found or is not string", 230);
                FinishFirst(HalcetRequest::kFailed);
                Fail(kNoNonce);
            }
            break;
        case kLoggingIn:
            if (!Matches(reply, "login")) {
                first.SetMessage("invalid response type", 289);
                FinishFirst(HalcetRequest::kFailed);
                // The stream is out of step with its requests: nothing more
                // on it can be trusted.
                socket_->Close();
                state_ = kIdle;
                return;
            }
            first.SetResponse(reply);
            if (resultClass != 0) {
                FinishFirst(HalcetRequest::kFailed);
                Fail(kLoginRefused);
            } else {
                FinishFirst(HalcetRequest::kDone);
                state_ = kLoggedIn;
            }
            break;
        case kLoggedIn:
            if (!Matches(reply, "connect game")) {
                first.SetMessage("invalid response type", 325);
                FinishFirst(HalcetRequest::kFailed);
                return;
            }
            first.SetResponse(reply);
            if (resultClass != 0) {
                FinishFirst(HalcetRequest::kFailed);
                Fail(kConnectGameRefused);
            } else {
                if (reply["slot"].isString())
                    slot_ = reply["slot"].asString();
                FinishFirst(HalcetRequest::kDone);
                state_ = kGameConnected;
            }
            break;
        default:
            first.SetMessage("Parse uncatched error", 349);
            FinishFirst(HalcetRequest::kFailed);
            break;
    }
    if (!queue_.empty() && queue_.front().SharesStateWith(first) && !first.IsDone()) {
        first.SetMessage("Unhandled Response", 371);
        FinishFirst(HalcetRequest::kFailed);
    }
}

void HalcetGameController::StartServiceCall(bool encrypt) {
    std::shared_ptr<Nimbra> client = client_.lock();
    NimbraRequest request;
    {
        kqwebtools::ScopedMutex locked(queueLock_);
        if (encrypt) {
            request["access_token"] = accessToken_;
            request["nonce"] = nonce_;
        } else {
            request["accountType"] = accountType_;
            request["scope"] = "lobby";
        }
        // Running before the call starts: a completion on a worker may come
        // before the call returns.
        state_ = kServiceCallRunning;
    }
    int32_t status = 811;
    if (client) {
        AddRef();
        request.SetRunAsynchronous([this](NimbraRequest done) { OnServiceCallback(done); }, this,
                                   true);
        status = encrypt ? client->Vardo().EncryptTokenRequest(request)
                         : client->Vardo().AuthorizeRequest(request);
        if (status != 0)
            Release();  // nothing was queued, so no completion will drop it
    }
    if (status == 0)
        return;
    kqwebtools::ScopedMutex locked(queueLock_);
    Fail(kServiceCallNotStarted);
    if (!queue_.empty()) {
        queue_.front().SetMessage(encrypt ? "Authorize function failed" : "Authorize function fai",
                                  0);
        FinishFirst(HalcetRequest::kFailed);
    }
}

void HalcetGameController::OnServiceCallback(const NimbraRequest& done) {
    {
        kqwebtools::ScopedMutex locked(queueLock_);
        // A completion that finds the connection no longer waiting for it (in
        // its error state, or reset and perhaps connecting anew) changes
        // nothing: it belongs to an attempt that has ended.
        if (state_ == kServiceCallRunning) {
            if (done.GetResponseCode() != 0)
                Fail(kServiceCallFailed);
            if (done.GetRequestType() == 2517) {
                std::string text;
                if (done.GetResponseAsString(&text) != 0) {
                    Fail(kEncryptFailed);
                } else if (state_ == kServiceCallRunning) {
                    encryptedToken_ = text;
                    state_ = kEncryptedTokenKnown;
                }
            } else if (done.GetRequestType() == 2502) {
                std::shared_ptr<Nimbra> client = client_.lock();
                std::string token;
                if (!client || client->Vardo().GetVardoToken(accountType_, &token) != 0) {
                    Fail(kServiceCallNotStarted);
                } else if (state_ == kServiceCallRunning) {
                    accessToken_ = token;
                    state_ = kTokenKnown;
                }
            }
        }
    }
    Release();
}
