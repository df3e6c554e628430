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
    : HalcetLineConnection(
          std::move(client), std::move(clientId), owner,
          LineStates{kGreetingDue, kServiceCallRunning, kTokenKnown, kEncryptedTokenKnown,
                     kReadyToLogIn, kError, kConnectFailed}) {}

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

int32_t HalcetGameController::DisconnectTCP() {
    std::shared_ptr<TcpSocket> socket = GetSocket();
    if (!socket)
        return 2;
    socket->Close();
    return 0;
}

std::string HalcetGameController::TakePendingBytes() {
    kqwebtools::ScopedMutex locked(queueLock_);
    std::string bytes;
    bytes.swap(pendingBytes_);
    return bytes;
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

void HalcetGameController::ResetLocked(int32_t code) {
    loginMember_.reset();
    pendingBytes_.clear();
    slot_.clear();
    roomId_.clear();
    ResetLine(code, 157);
}

void HalcetGameController::Update() {
    const uint32_t state = BeginUpdate();
    switch (state) {
        case kIdle:
        case kGreeted:
        case kServiceCallRunning:
        case kReadyToLogIn:
        case kGameConnected:
            return;
        case kConnectRequested:
            ConnectStep(kConnectRequested, controllerHost_, controllerPort_);
            return;
        case kAuthorizeRequested:
            StartServiceCall(false);
            return;
        case kTokenKnown:
            StartServiceCall(true);
            return;
        default:
            LineStep(state);
            return;
    }
}

void HalcetGameController::HandleLine(const std::string& text) {
    HandleReply(text);
    if (state_ == kGameConnected)
        pendingBytes_ = reader_.TakeRest();
}

void HalcetGameController::SendFailed(HalcetRequest& first, int32_t result) {
    first.SetMessage("Send data error = " + std::to_string(result), 661);
    FinishFirst(HalcetRequest::kFailed);
}

void HalcetGameController::HandleReply(const std::string& text) {
    HalcetRequest first;
    Json::Value reply;
    if (!TakeReply(text, &first, &reply))
        return;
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
    ServiceCallNotStarted(encrypt);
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
            if (done.GetRequestType() == 2517)
                TakeEncryptedToken(done);
            else if (done.GetRequestType() == 2502)
                TakeAccessToken(kServiceCallNotStarted);
        }
    }
    Release();
}
