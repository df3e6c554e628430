// The lobby connection: located host, handshake, login and the room actions'
// replies.
#include "Nimbra/HalcetLobbyConnection.h"

#include <json/value.h>

#include <atomic>
#include <ctime>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraRequest.h"

namespace {

// One counter for the process, so two tokens made in the same second (two
// resets, or two connections) still differ.
std::atomic<uint64_t> gLobbyInstanceCounter{0};

enum ServiceCall { kLocateCall = 0, kAuthorizeCall = 1, kEncryptCall = 2 };

bool IsAction(const Json::Value& reply, const char* action) {
    return reply["action"].isString() && reply["action"].asString() == action;
}

bool TextIs(const Json::Value& value, const char* text) {
    return value.isString() && value.asString() == text;
}

}  // namespace

bool HalcetLobbyConnection::ReadLocatorAnswer(const std::string& text, std::string* host,
                                              int32_t* port) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > kMaxHostLength)
        return false;
    const std::string name = text.substr(0, colon);
    if (name.find_first_of(" \t\r\n") != std::string::npos)
        return false;
    size_t at = colon + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    uint32_t number = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        number = number * 10 + static_cast<uint32_t>(text[at] - '0');
        if (number > 65535)
            return false;
    }
    if (digits == 0 || number == 0)
        return false;
    *host = name;
    *port = static_cast<int32_t>(number);
    return true;
}

HalcetLobbyConnection::HalcetLobbyConnection(std::weak_ptr<Nimbra> client, std::string clientId,
                                             HalcetCompletionQueue* owner)
    : HalcetLineConnection(std::move(client), std::move(clientId), owner,
                           LineStates{kGreetingDue, kServiceCallRunning, kTokenKnown,
                                      kEncryptedTokenKnown, kReadyToLogIn, kError, kConnectFailed}),
      room_(std::make_unique<LobbyRoom>()) {
    loginMember_ = std::make_unique<LobbyMember>();
    instanceToken_ = NewInstanceToken();
}

std::string HalcetLobbyConnection::NewInstanceToken() {
    return std::to_string(static_cast<long long>(std::time(nullptr))) + "." +
           std::to_string(gLobbyInstanceCounter.fetch_add(1) + 1);
}

HalcetRequest HalcetLobbyConnection::Start(int32_t accountType, HalcetRequestCallback callback,
                                           void* userData, uint64_t extra) {
    kqwebtools::ScopedMutex locked(queueLock_);
    accountType_ = accountType;
    HalcetRequest request(HalcetRequest::kCreateConnection, owner_, callback, userData, extra);
    queue_.push_back(request);
    state_ = kLocate;
    return request;
}

HalcetRequest HalcetLobbyConnection::Queue(int32_t type, const Json::Value& json,
                                           HalcetRequestCallback callback, void* userData,
                                           uint64_t extra) {
    kqwebtools::ScopedMutex locked(queueLock_);
    HalcetRequest request(type, owner_, callback, userData, extra);
    request.SetRequestJson(json);
    queue_.push_back(request);
    return request;
}

void HalcetLobbyConnection::SetState(uint32_t state) {
    kqwebtools::ScopedMutex locked(queueLock_);
    state_ = state;
}

void HalcetLobbyConnection::SetLoginMember(const LobbyMember& member) {
    kqwebtools::ScopedMutex locked(queueLock_);
    loginMember_ = std::make_unique<LobbyMember>(member);
}

std::string HalcetLobbyConnection::GetInstanceToken() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return instanceToken_;
}

std::string HalcetLobbyConnection::GetLobbyHost() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return lobbyHost_;
}

int32_t HalcetLobbyConnection::GetLobbyPort() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return lobbyPort_;
}

std::string HalcetLobbyConnection::GetEncryptedToken() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return encryptedToken_;
}

std::string HalcetLobbyConnection::GetRoomId() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return room_->GetRoomId();
}

std::vector<std::string> HalcetLobbyConnection::GetRoomMembers() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return room_->GetMemberNames();
}

std::unique_ptr<LobbyMember> HalcetLobbyConnection::GetRoomOwner() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return room_->GetOwner();
}

void HalcetLobbyConnection::ResetLocked(int32_t code) {
    loginMember_ = std::make_unique<LobbyMember>();
    room_ = std::make_unique<LobbyRoom>();
    lobbyHost_.clear();
    lobbyPort_ = -1;
    instanceToken_ = NewInstanceToken();
    ResetLine(code, 88);
}

void HalcetLobbyConnection::Update() {
    const uint32_t state = BeginUpdate();
    switch (state) {
        case kIdle:
        case kGreeted:
        case kReadyToLogIn:
        case kServiceCallRunning:
            return;
        case kLocate: {
            {
                kqwebtools::ScopedMutex locked(queueLock_);
                if (!lobbyHost_.empty()) {
                    state_ = kConnect;
                    return;
                }
            }
            StartServiceCall(kLocateCall);
            return;
        }
        case kConnect:
            ConnectStep(kConnect, lobbyHost_, lobbyPort_);
            return;
        case kAuthorize:
            StartServiceCall(kAuthorizeCall);
            return;
        case kTokenKnown:
            StartServiceCall(kEncryptCall);
            return;
        default:
            LineStep(state);
            return;
    }
}

void HalcetLobbyConnection::HandleReply(const std::string& text) {
    HalcetRequest first;
    Json::Value reply;
    if (!TakeReply(text, &first, &reply))
        return;
    first.SetResponse(reply);
    const int32_t resultClass = first.GetResultClass();
    switch (state_) {
        case kGreetingDue:
            if (!IsAction(reply, "create connection")) {
                first.SetMessage("Invalid response type", 667);
                first.SetErrorCode(kWrongReply);
                FinishFirst(HalcetRequest::kFailed);
                ResetLocked(kWrongReply);
                return;
            }
            if (resultClass != 0) {
                FinishFirst(HalcetRequest::kFailed);
                Fail(kConnectFailed);
            } else if (reply["nonce"].isString()) {
                nonce_ = reply["nonce"].asString();
                FinishFirst(HalcetRequest::kDone);
                state_ = kGreeted;
            } else {
                first.SetMessage("'nonce' field not found or is not string", 642);
                first.SetErrorCode(kNoNonce);
                FinishFirst(HalcetRequest::kFailed);
                Fail(kNoNonce);
            }
            return;
        case kLoginSent:
            if (!IsAction(reply, "login")) {
                first.SetMessage("Invalid response type", 707);
                FinishFirst(HalcetRequest::kFailed);
                // The stream is out of step with its requests.
                socket_->Close();
                state_ = kIdle;
                return;
            }
            if (resultClass != 0) {
                FinishFirst(HalcetRequest::kFailed);
                Fail(kLoginRefused);
            } else {
                FinishFirst(HalcetRequest::kDone);
                state_ = kInLobby;
            }
            return;
        case kInLobby:
        case kInRoom:
        case kGameLaunched:
            HandleRoomReply(first, reply);
            break;
        default:
            break;
    }
    if (!queue_.empty() && queue_.front().SharesStateWith(first)) {
        if (!first.IsDone()) {
            first.SetMessage("Unhandled Response", 1117);
            first.Complete(HalcetRequest::kFailed);
        }
        queue_.pop_front();
    }
}

void HalcetLobbyConnection::HandleRoomReply(HalcetRequest& first, const Json::Value& reply) {
    if (!reply.isMember("action")) {
        first.SetMessage("'action' filed not found", 720);
        first.Complete(HalcetRequest::kFailed);
        return;
    }
    const bool success = first.GetResultClass() == 0;
    const Json::Value request = first.GetRequestJson();
    auto finish = [&](bool done) {
        first.Complete(done ? HalcetRequest::kDone : HalcetRequest::kFailed);
    };
    if (IsAction(reply, "create room") || IsAction(reply, "create team room") ||
        IsAction(reply, "join room")) {
        room_->Clear();
        if (success) {
            room_->Parse(request);
            room_->Parse(reply);
            if (!IsAction(reply, "join room")) {
                room_->SetOwner(*loginMember_);
                room_->AddMember(*loginMember_);
            }
            state_ = kInRoom;
        }
        finish(success);
    } else if (IsAction(reply, "reserve") || IsAction(reply, "remove reservation")) {
        if (!success) {
            int32_t code = 1;
            if (TextIs(reply["code"], "room_not_found"))
                code = 6;
            if (IsAction(reply, "reserve") && TextIs(reply["error"], "system error"))
                code = 5;
            if (IsAction(reply, "remove reservation") && TextIs(reply["error"], "security error"))
                code = 28;
            first.SetErrorCode(code);
        }
        finish(success);
    } else if (IsAction(reply, "get game controller") || IsAction(reply, "launch game")) {
        if (success) {
            room_->Parse(request);
            room_->Parse(reply);
            if (IsAction(reply, "launch game"))
                state_ = kGameLaunched;
        }
        finish(success);
    } else if (IsAction(reply, "get room info")) {
        if (success && first.GetType() == 11 && room_ && reply["room"].isObject())
            room_->Parse(reply["room"]);
        finish(success);
    } else if (IsAction(reply, "leave room")) {
        if (success) {
            if (first.GetType() == 12) {
                room_->Clear();
                state_ = kInLobby;
            } else if (request["user_id"].isString()) {
                room_->RemoveMember(request["user_id"].asString());
            }
        }
        finish(success);
    } else if (IsAction(reply, "update room") || IsAction(reply, "update user")) {
        finish(success);
    } else {
        first.SetMessage("Unrecognized Response", 1087);
        first.SetErrorCode(kWrongReply);
        finish(false);
    }
}

void HalcetLobbyConnection::StartServiceCall(int32_t kind) {
    std::shared_ptr<Nimbra> client = client_.lock();
    kqwebtools::ScopedMutex locked(queueLock_);
    if (!client) {
        Fail(kClientGone);
        return;
    }
    NimbraRequest request;
    request[kInstanceTokenKey] = instanceToken_;
    if (kind == kLocateCall) {
        request["serviceName"] = "lobby";
    } else if (kind == kAuthorizeCall) {
        request["accountType"] = accountType_;
        request["scope"] = "lobby";
    } else {
        request["access_token"] = accessToken_;
        request["nonce"] = nonce_;
    }
    // Running before the call starts: its completion may come first. The
    // queue lock is let go for the call, which the completion takes.
    state_ = kServiceCallRunning;
    queueLock_.Unlock();
    AddRef();
    request.SetRunAsynchronous([this](NimbraRequest done) { OnServiceCallback(done); }, this, true);
    const int32_t status = kind == kLocateCall      ? client->GetServiceUrlRequest(request)
                           : kind == kAuthorizeCall ? client->Vardo().AuthorizeRequest(request)
                                                    : client->Vardo().EncryptTokenRequest(request);
    if (status != 0)
        Release();  // nothing was queued, so no completion drops it
    queueLock_.Lock();
    if (status == 0)
        return;
    if (kind == kLocateCall) {
        Fail(kLocateFailed);
        return;
    }
    ServiceCallNotStarted(kind != kAuthorizeCall);
}

void HalcetLobbyConnection::OnServiceCallback(const NimbraRequest& done) {
    {
        kqwebtools::ScopedMutex locked(queueLock_);
        NimbraRequest copy(done);
        const Json::Value token = copy.GetParamCopy(kInstanceTokenKey);
        // A result from an earlier life of the connection changes nothing.
        if (token.isString() && token.asString() == instanceToken_ &&
            state_ == kServiceCallRunning) {
            if (done.GetResponseCode() != 0)
                Fail(kServiceCallFailed);
            const int32_t type = done.GetRequestType();
            std::string text;
            if (type == 3002) {
                std::string host;
                int32_t port = 0;
                if (state_ == kServiceCallRunning && done.GetResponseAsString(&text) == 0 &&
                    ReadLocatorAnswer(text, &host, &port)) {
                    lobbyHost_ = host;
                    lobbyPort_ = port;
                    state_ = kConnect;
                } else {
                    Fail(kLocateFailed);
                }
            } else if (type == 2517) {
                TakeEncryptedToken(done);
            } else if (type == 2502) {
                TakeAccessToken(kClientGone);
            }
        }
    }
    Release();
}
