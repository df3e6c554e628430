/*
 * Carries the game's online requests to the federation client and writes the answers back into
 * them. Send queues a request, and a call of Update takes one from the queue and starts it through
 * RunHandler; a non-zero status finishes it at once, otherwise a completion fills in the response
 * and marks it done. Completions reach the manager through a shared guard whose lock they hold
 * while they work. The friend list has its own lock and is saved through the session when it
 * changes. The alert stream's callback sets atomic flags, and a later Update starts an ended
 * stream again.
 */
#include "fed_server_manager.h"

#include <json/writer.h>

#include <algorithm>
#include <condition_variable>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraFerrin.h"
#include "Nimbra/NimbraLumet.h"
#include "Nimbra/NimbraMabrel.h"
#include "Nimbra/NimbraOket.h"
#include "Nimbra/NimbraVardo.h"
#include "fed_reply.h"
#include "kqf/thread.h"
#include "session_utilities.h"

// Completions and the alert stream reach the back end through this: the
// destructor clears `manager` under the lock, so a completion either runs
// whole before it or finds nothing to write into.
struct CFedServerManager::Guard {
    // Not recursive: a completion holds it while its handler runs, so a handler must not destroy
    // the manager or wait for another completion.
    std::mutex mutex;
    CFedServerManager* manager = nullptr;
};

namespace {

constexpr int32_t kFriendsMaxAgeSeconds = 3600;
// A screen waits on every federation request but the alert stream: the
// request's attempts and retry waits together end within this, and the
// screen shows its failure then.
constexpr double kPlayerWaitSeconds = 60.0;

// The account type a request's "credential_type" or "accountType" names.
int32_t AccountTypeOf(const Json::Value& value) {
    if (value.isInt()) {
        if (value.asInt() == 0)
            return 0;
        if (value.asInt() == 14)
            return 14;
    }
    // A missing member, another number and a number sent as text, such as "14", all end here.
    return 20;
}

std::string ParamText(const COnlineRequest* request, const char* key) {
    return FedMember(request->params, key);
}

// A missing member and a number sent as text, such as "5", both read as 0. A caller that must tell
// a true 0 from an absent one has to look at the member itself, as Authorize does.
int32_t ParamInt(const COnlineRequest* request, const char* key) {
    const Json::Value& value = request->params.isObject() ? request->params[key] : Json::Value();
    return value.isInt() ? value.asInt() : 0;
}

void Finish(COnlineRequest* request, int32_t result) {
    // The result goes in before the state, because kDone tells the waiting side that it may read
    // the request.
    request->result = result;
    request->SetState(COnlineRequest::kDone);
}

}  // namespace

// The session is kept as a plain pointer and used at once, so it must not be null and must outlive
// the manager. The friends are loaded without friendsMutex_, as no completion that could touch
// them has been handed out yet.
CFedServerManager::CFedServerManager(IFedSession* session)
    : session_(session), guard_(std::make_shared<Guard>()) {
    guard_->manager = this;
    session_->LoadFriends(&friends_, &friendsRefresh_);
}

CFedServerManager::~CFedServerManager() {
    // Waits for a completion that is already running. The completions share ownership of the
    // guard, so its mutex outlives the manager and late ones can still lock it and find null.
    std::lock_guard<std::mutex> lock(guard_->mutex);
    guard_->manager = nullptr;
}

std::string CFedServerManager::LoggedParams(const Json::Value& params) {
    // Works on a copy, because the handler still needs the removed members when the request is
    // run.
    Json::Value shown = params;
    if (shown.isObject()) {
        shown.removeMember("password");
        shown.removeMember("secret");
        shown.removeMember("token");
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    return Json::writeString(builder, shown);
}

// Stores the bare pointer and takes no lock: the caller keeps the request alive until it is done,
// and Send and Update have to run on one thread.
void CFedServerManager::Send(COnlineRequest* request) {
    DebugLogFormat("[CFedServerManager] Send federation request, opcode[%d], request parameters %s",
                   request->GetOpcode(), LoggedParams(request->params).c_str());
    queue_.push_back(request);
}

void CFedServerManager::Update() {
    // Comes before the early return, so that an ended stream is also restarted while the queue is
    // empty.
    RestartEndedAlerts();
    if (queue_.empty())
        return;
    COnlineRequest* request = queue_.front();
    queue_.pop_front();
    const int32_t status = RunHandler(request);
    // Zero means the request is answered elsewhere: by a later completion, or already, when
    // GetFriendList served it from the stored list. It must not be touched here in that case.
    if (status != 0)
        Finish(request, status);
}

// For client calls that report with plain arguments. The lambda holds its own share of the guard
// and looks the manager up when it runs, so the user-data pointer goes unread. The request is
// captured as a bare pointer and has to live until it is answered.
NimbraArgumentCallback CFedServerManager::ParamCompletion(COnlineRequest* request) {
    std::shared_ptr<Guard> guard = guard_;
    return [guard, request](int32_t type, const std::string& message, int32_t status, void*) {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->manager != nullptr)
            guard->manager->HandleParamCallBack(type, message, status, request, nullptr);
    };
}

// The game request is not captured here: RunServiceRequest stores it in the service object, and
// HandleRequestCallBack takes it out again.
NimbraCompletionCallback CFedServerManager::RequestCompletion() {
    std::shared_ptr<Guard> guard = guard_;
    return [guard](NimbraRequest service) {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->manager != nullptr)
            guard->manager->HandleRequestCallBack(service);
    };
}

NimbraStreamCallback CFedServerManager::AlertCallback() {
    std::shared_ptr<Guard> guard = guard_;
    return [guard](int32_t event, const std::string& data, void*) {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->manager != nullptr)
            guard->manager->OnAlert(event, data);
    };
}

// The common last step of the handlers that fill a service object: it adds the type, the game
// request and the completion, then picks the sub-service. Types 4001 to 4012 used below fall to
// the default branch. The type comes back with the completion, where HandleRequestCallBack
// switches on it, so a new type needs a look at both switches.
int32_t CFedServerManager::RunServiceRequest(COnlineRequest* request, int32_t type,
                                             NimbraRequest& service, bool presetToken) {
    // The client is held weakly; the shared pointer keeps it alive until this call returns.
    std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    if (!client)
        return kNoClient;
    service.SetRequestType(type);
    service.SetGameRequest(request);
    // Opcodes 64, 70 and 73 bring their own token in the parameters; if it is missing, the empty
    // text is set.
    if (presetToken)
        service.SetAccessToken(ParamText(request, "token"));
    if (type != 7001)
        service.UpdateTransferState(
            [](RequestTransferState& transfer) { transfer.totalTimeout = kPlayerWaitSeconds; });
    service.SetRunAsynchronous(RequestCompletion(), this, true);
    switch (type) {
        case 2501:
            return client->Vardo().LoginRequest(service);
        case 2513:
            return client->Vardo().AddCredentialRequest(service);
        case 3505:
        case 3507:
            return client->Messages().RunRequest(service);
        case 4507:
            return client->Assets().RunRequest(service);
        case 7001:
            return client->Alerts().RunRequest(service);
        default:
            return client->Social().RunRequest(service);
    }
}

// Translates an opcode into a service type and copies the parameters it needs, with "" or 0 for a
// missing one. The returned status tells whether the request was started; the server's own result
// arrives with the completion.
int32_t CFedServerManager::RunHandler(COnlineRequest* request) {
    NimbraRequest service;
    switch (request->GetOpcode()) {
        case 0:
            return InitClient(request);
        case 3:
            return Authorize(request);
        case 60: {
            service["accountType"] = ParamInt(request, "accountType");
            service["username"] = ParamText(request, "username");
            service["password"] = ParamText(request, "password");
            service["scope"] = ParamText(request, "scope");
            const int32_t status = RunServiceRequest(request, 2501, service, false);
            if (status != 0)
                DebugLogFormat("[CFedServerManager] Login request send failed, error code %d",
                               status);
            return status;
        }
        case 61: {
            service["username"] = ParamText(request, "username");
            service["password"] = ParamText(request, "password");
            service["credential_type"] = ParamInt(request, "credential_type");
            service["credentialsToLinkTo"] = ParamInt(request, "credentialsToLinkTo");
            service["if_exists"] = ParamText(request, "if_exists");
            const int32_t status = RunServiceRequest(request, 2513, service, false);
            if (status != 0)
                DebugLogFormat(
                    "[CFedServerManager] LinkCredential request send failed, error code %d",
                    status);
            return status;
        }
        case 64: {
            service["transport"] = 2;
            service["msgid"] = ParamText(request, "msgid");
            const int32_t status = RunServiceRequest(request, 3507, service, true);
            if (status != 0)
                DebugLogFormat(
                    "[ZTR][CFedServerManager::DeleteMessages]  Failed deleting Ferrin "
                    "message ( inbox, etc ). Error code %d",
                    status);
            return status;
        }
        case 65:
        case 67: {
            service["accountType"] = 20;
            service["transport"] = ParamInt(request, "transport");
            // params is not const here, so [] adds a null member when "delete" is absent. A real
            // bool is needed below: null, 1 and the text "true" all count as false.
            const Json::Value& remove =
                request->params.isObject() ? request->params["delete"] : Json::Value();
            service["delete"] = remove.isBool() && remove.asBool();
            const int32_t status = RunServiceRequest(request, 3505, service, false);
            if (status != 0)
                DebugLogFormat(
                    "[ZTR][CFedServerManager::GetMessages]  Failed Ferrin message "
                    "retrieval ( inbox, etc ). Error code %d",
                    status);
            return status;
        }
        case 68: {
            service["accountType"] = 20;
            service["request_id"] = ParamText(request, "request_id");
            const int32_t status = RunServiceRequest(request, 4010, service, false);
            if (status != 0)
                DebugLogFormat(
                    "[CFedServerManager] AcceptRequest request send failed, error code %d", status);
            return status;
        }
        case 69: {
            service["accountType"] = 20;
            service["request_type"] = 0;
            const int32_t status = RunServiceRequest(request, 4007, service, false);
            if (status != 0)
                DebugLogFormat(
                    "[CFedServerManager] GetRequestList request send failed, error code %d",
                    status);
            return status;
        }
        case 70: {
            service["request_id"] = ParamText(request, "request_id");
            const int32_t status = RunServiceRequest(request, 4012, service, true);
            if (status != 0)
                DebugLogFormat(
                    "[CFedServerManager] DeleteRequest request send failed, error code %d", status);
            return status;
        }
        case 71:
            return GetFriendList(request);
        case 72: {
            service["accountType"] = 20;
            service["connection_type"] = 0;
            service["target_credential"] = ParamText(request, "target_credential");
            const int32_t status = RunServiceRequest(request, 4001, service, false);
            if (status != 0)
                DebugLogFormat(
                    "[ZTR][CFedServerManager::AddFriend] Failed to add friend and tell "
                    "about it to Lumet. Error code %d",
                    status);
            return status;
        }
        case 73: {
            service["connection_type"] = 0;
            service["from_credential"] = ParamText(request, "from_credential");
            service["secret"] = ParamText(request, "secret");
            const int32_t status = RunServiceRequest(request, 4004, service, true);
            if (status != 0)
                DebugLogFormat(
                    "[ZTR][CFedServerManager::ImportFriend] Failed importing friends from "
                    "Lumet. Error code %d",
                    status);
            return status;
        }
        case 75:
            return StartAlertService(request);
        case 76: {
            service["coupon_code"] = ParamText(request, "coupon_code");
            const int32_t status = RunServiceRequest(request, 4507, service, false);
            if (status != 0)
                DebugLogFormat(
                    "[CFedServerManager]  RedeemCoupon request send failed, error code %d", status);
            return status;
        }
        case 99:
            return GetCredentialList(request);
        default:
            return kUnsupported;
    }
}

int32_t CFedServerManager::InitClient(COnlineRequest* request) {
    if (Nimbra::IsInitialized())
        return kAlreadyInitialised;
    std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    if (!client)
        return kNoClient;
    return client->Initialize(session_->GetDataCenterName(), nullptr, true,
                              ParamCompletion(request), this);
}

int32_t CFedServerManager::Authorize(COnlineRequest* request) {
    std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    if (!client)
        return kNoClient;
    // ParamInt gives 0 for an absent member too, so the isInt test is what singles out a real 0. A
    // request without "credential_type" is authorized as 20.
    const int32_t accountType = ParamInt(request, "credential_type") == 0 &&
                                        request->params.isObject() &&
                                        request->params["credential_type"].isInt()
                                    ? 0
                                    : 20;
    const int32_t status = client->Vardo().Authorize(CServerOnlineManager::kLoginScope, accountType,
                                                     true, ParamCompletion(request), this);
    if (status == 403)
        DebugLogFormat("[ZTR][CFedServerManager] Looks like Vardo has made a ban");
    if (status != 0)
        DebugLogFormat("[CFedServerManager]  Authorize request send failed, error code %d", status);
    return status;
}

int32_t CFedServerManager::GetCredentialList(COnlineRequest* request) {
    std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    if (!client)
        return kNoClient;
    // The list travels with the completion, which owns it from here.
    auto list = std::make_shared<std::vector<ServiceMessage>>();
    // ParamCompletion does not fit here because it passes null for the list. The capture of `list`
    // keeps the vector alive while the client holds a raw pointer to it.
    std::shared_ptr<Guard> guard = guard_;
    return client->Vardo().GetCredentialListForAccount(
        20, list.get(), true,
        [guard, request, list](int32_t type, const std::string& message, int32_t status, void*) {
            std::lock_guard<std::mutex> lock(guard->mutex);
            if (guard->manager != nullptr)
                guard->manager->HandleParamCallBack(type, message, status, request, list.get());
        },
        this);
}

int32_t CFedServerManager::StartAlertService(COnlineRequest* request) {
    std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    if (!client)
        return kNoClient;
    // Two callbacks go in: AlertCallback receives the stream's events for as long as it runs, and
    // ParamCompletion answers the game's request. RestartAlertService repeats the same stream
    // settings, so a change here belongs there too.
    const int32_t status = client->Alerts().GetAlerts(
        AlertCallback(), this, session_->GetCurrentAccountType(), "event-stream", "streaming",
        "connection,message", "", true, ParamCompletion(request), this);
    if (status == 0)
        NoteAlertsOpened();
    return status;
}

// A clock set in clock_ replaces the system one, and the alert waits below then run on its times.
int64_t CFedServerManager::NowMs() const {
    return clock_ != nullptr ? clock_() : kqf::GetMilliseconds();
}

// Called when the client has accepted a start. It takes back an earlier ending and sets
// alertRetryAtMs_ to 0, which means that no restart is planned. alertRetryMs_ is left alone, so a
// stream that soon ends again meets the longer wait.
void CFedServerManager::NoteAlertsOpened() {
    alertWanted_.store(true);
    alertOpen_.store(true);
    alertEnded_.store(false);
    alertOpenedMs_ = NowMs();
    alertRetryAtMs_ = 0;
}

// One restart is spread over several calls: the first call after an ending plans the time, later
// ones return until it is reached, and then one starts the stream. StopAlertService ends this by
// clearing both flags.
void CFedServerManager::RestartEndedAlerts() {
    if (!alertEnded_.load() || !alertWanted_.load())
        return;
    const int64_t now = NowMs();
    if (alertRetryAtMs_ == 0) {
        // A stream opened at least kAlertSteadyMs ago counts as having worked, so the waits start
        // over at the first length.
        if (now - alertOpenedMs_ >= kAlertSteadyMs)
            alertRetryMs_ = kAlertRetryFirstMs;
        alertRetryAtMs_ = now + alertRetryMs_;
        DebugLogFormat("[CFedServerManager] the alert stream ended; started again in %lld ms",
                       static_cast<long long>(alertRetryMs_));
        // Doubled after planning, so the wait just logged is the one in use. As an example, from
        // 1000 ms with a cap of 5000 ms, streams that keep ending early wait 1000, 2000, 4000,
        // 5000 and again 5000 ms.
        alertRetryMs_ = std::min(alertRetryMs_ * 2, kAlertRetryLastMs);
        return;
    }
    if (now < alertRetryAtMs_)
        return;
    alertRestarts_.fetch_add(1);
    const int32_t status = RestartAlertService();
    if (status != 0) {
        // Tried again after the next, longer wait.
        alertRetryAtMs_ = 0;
        DebugLogFormat("[CFedServerManager] the alert stream could not start again: %d", status);
    }
}

int32_t CFedServerManager::StopAlertService() {
    std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    if (!client)
        return kNoClient;
    // Cleared before the cancel, so that the ending it causes does not ask for a restart.
    alertWanted_.store(false);
    alertEnded_.store(false);
    // exchange reads and clears the flag in one step, so a second stop, or a stop without an open
    // stream, adds no expected ending. The count has to rise before CancelRequest, since the
    // ending may be reported from another thread at once.
    if (alertOpen_.exchange(false))
        stopEndings_.fetch_add(1);
    const int32_t status = client->Alerts().CancelRequest(0);
    if (status != 0)
        return status;
    return client->Alerts().StopService();
}

int32_t CFedServerManager::RestartAlertService() {
    std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    if (!client)
        return kNoClient;
    NimbraRequest service;
    service.SetRequestType(7001);
    // Read again at each restart, so the new stream uses the session's account type of that
    // moment.
    service["accountType"] = session_->GetCurrentAccountType();
    service["content_type"] = "event-stream";
    service["push_method"] = "streaming";
    service["alert_types"] = "connection,message";
    service.SetAlertCallback(AlertCallback());
    // The restart carries no game request and its status is not used.
    service.SetRunAsynchronous([](NimbraRequest) {}, this, true);
    const int32_t status = client->Alerts().RunRequest(service);
    if (status == 0)
        NoteAlertsOpened();
    return status;
}

void CFedServerManager::OnAlert(int32_t event, const std::string& data) {
    // Kinds 2 and 3 tell that the stream failed or ended.
    if (event == 2 || event == 3) {
        // Uses up an ending that a stop has announced. Say a stop made the count 1 and a new
        // stream was started right after: the old stream's late ending takes the count to 0 and
        // returns, and the new stream still counts as open. With a count of 0 the loop is skipped
        // and the ending is taken as real.
        int32_t expected = stopEndings_.load();
        // A failed exchange loads the current count into expected, so the loop goes on with a
        // fresh value and stops at 0, where a plain fetch_sub would go below it. After a success
        // expected still holds the count before the decrement, which the test below relies on.
        while (expected > 0 && !stopEndings_.compare_exchange_weak(expected, expected - 1)) {
        }
        if (expected > 0)
            return;
        // The restart is left to a later Update, because this callback runs with the guard's lock
        // held.
        alertOpen_.store(false);
        if (alertWanted_.load())
            alertEnded_.store(true);
        return;
    }
    if (IsKickAlert(data))
        kick_.store(true);
}

void CFedServerManager::HandleParamCallBack(int32_t type, const std::string& message,
                                            int32_t status, COnlineRequest* request,
                                            std::vector<ServiceMessage>* list) {
    DebugLogFormat("[CFedServerManager] Receive federation request, opcode[%d], resultCode[%d]",
                   request->GetOpcode(), status);
    if ((type == 502 || type == 2502) && status != 0)
        DebugLogFormat(
            "[CFedServerManager]  Response Failed, ResponseMsg %s,  OperationCode %d,  "
            "ResponseCode %d ",
            message.c_str(), type, status);
    // Cleared first, so a failed call leaves no earlier response on the request.
    request->response = Json::Value(Json::nullValue);
    if (type == 2502 && status == 0) {
        std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
        const Json::Value& kind =
            request->params.isObject() ? request->params["credential_type"] : Json::Value();
        const int32_t accountType = AccountTypeOf(kind);
        Json::Value answer(Json::objectValue);
        std::string text;
        // A part is added when the client could give it, so a reader has to expect that token,
        // account or credential is missing even though the result is 0.
        if (client && client->Vardo().GetVardoToken(accountType, &text) == 0)
            answer["token"] = text;
        if (client && client->GetCredentialDetails(accountType, 0, &text) == 0)
            answer["account"] = text;
        if (client && client->GetCredentialDetails(accountType, 3, &text) == 0)
            answer["credential"] = text;
        request->response = answer;
    } else if (type == 2507 && list != nullptr) {
        // Whatever the status: the first answer element's credentials.
        if (!list->empty()) {
            // The response is an array around the first element's credentials: ["a","b"] becomes
            // [["a","b"]]. A first element that is no object gives [null], and an empty list
            // leaves the response null.
            Json::Value answer(Json::arrayValue);
            const Json::Value& first = list->front().value;
            answer.append(first.isObject() ? first["credentials"] : Json::Value());
            request->response = answer;
        }
    }
    // Worked out before Finish, after which the owner may reuse or free the request; the lines
    // after it must not touch the request.
    const bool initialised = type == 502 && status == 0;
    Finish(request, status);
    if (initialised)
        session_->UpdateInGameBrowserBaseUrl();
}

void CFedServerManager::HandleRequestCallBack(const NimbraRequest& service) {
    void* carried = nullptr;
    service.GetGameRequest(&carried);
    auto* request = static_cast<COnlineRequest*>(carried);
    if (request == nullptr)
        return;
    const int32_t status = service.GetResponseCode();
    const int32_t type = service.GetRequestType();
    DebugLogFormat("[CFedServerManager] Receive federation request, opcode:[%d], resultCode[%d]",
                   type, status);
    request->result = status;
    DebugLogFormat("[CFedServerManager] Receive federation request, opcode[%d], resultCode[%d]",
                   request->GetOpcode(), status);
    std::vector<NimbraResponse> records;
    std::vector<Json::Value> values;
    // If the records cannot be read, values stays empty while the result stays 0, so the message
    // and friend request answers then hold an empty list.
    if (status == 0 && service.GetResponseList(&records) == 0)
        for (const NimbraResponse& record : records)
            values.push_back(record.value);
    // On a failure the cases 3505, 4006, 4007 and 4507 leave the response as it was, so a reader
    // has to go by the result first. Type 4010 and the default set it to null.
    switch (type) {
        case 2501: {
            // The token is read whatever the status, so that a refused login
            // still shows the account's token when the client has one.
            std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
            const Json::Value& kind =
                request->params.isObject() ? request->params["accountType"] : Json::Value();
            std::string token;
            Json::Value answer(Json::objectValue);
            if (client && client->GetAccessToken(AccountTypeOf(kind), &token) == 0)
                answer["token"] = token;
            request->response = answer;
            break;
        }
        case 3505:
            if (status == 0) {
                for (const Json::Value& message : values)
                    DebugLogFormat("%s",
                                   Json::writeString(Json::StreamWriterBuilder(), message).c_str());
                Json::Value answer(Json::objectValue);
                answer["MessageList"] = BuildMessageList(values);
                request->response = answer;
            }
            break;
        case 4007:
            if (status == 0) {
                Json::Value answer(Json::objectValue);
                answer["FriendRequestList"] = BuildFriendRequestList(values);
                request->response = answer;
            }
            break;
        case 4006:
            if (status == 0) {
                SetRefreshTime(session_->GetServerTime());
                for (const Json::Value& record : values)
                    AddFriendCredential(FedMember(record, "credential"));
                Json::Value answer(Json::objectValue);
                // Locked after the loop, because AddFriendCredential takes the same mutex itself,
                // and held while the page is read from friends_.
                std::lock_guard<std::mutex> lock(friendsMutex_);
                answer["FriendList"] = BuildFriendPage(friends_, ParamInt(request, "offset"),
                                                       ParamInt(request, "limit"));
                request->response = answer;
            }
            break;
        case 4004:
            if (status == 0) {
                // The import replaced the server's list: fetch it again on the
                // same request, whose fetch completion answers it.
                ResetFriends();
                // A limit of 0 makes BuildFriendPage return null, so the answer to an import
                // carries a null FriendList while the fetched credentials go into friends_.
                request->params["offset"] = 0;
                request->params["limit"] = 0;
                request->params["fromImport"] = true;
                const int32_t started = GetFriendList(request);
                // Returning without kDone keeps the request waiting for the fetch. If the fetch
                // could not start, no completion will follow, so its status becomes the result and
                // the request is finished below.
                if (started == 0)
                    return;
                request->result = started;
            }
            break;
        case 4010:
            request->response = Json::Value(Json::nullValue);
            if (status == 0)
                session_->AddTrophyProgress(21, 1);
            break;
        case 4507:
            if (status == 0) {
                std::string bytes;
                if (service.GetResponseAsString(&bytes) == 0)
                    request->response = ParseCouponAnswer(bytes);
            }
            break;
        default:
            request->response = Json::Value(Json::nullValue);
            break;
    }
    request->SetState(COnlineRequest::kDone);
}

int32_t CFedServerManager::GetFriendList(COnlineRequest* request) {
    // The presence of the member counts, not its value. isMember asks without adding it, which []
    // on a non-const value would do.
    const bool fromImport = request->params.isObject() && request->params.isMember("fromImport");
    {
        std::unique_lock<std::mutex> lock(friendsMutex_);
        // A list refreshed at 10000 s is still served at 13600 s, when its age is exactly 3600,
        // and is dropped at 13601 s. After an import this check is skipped, as ResetFriends has
        // just emptied the list.
        if (!fromImport && session_->GetServerTime() - friendsRefresh_ > kFriendsMaxAgeSeconds) {
            friends_.clear();
            session_->SaveFriends(friends_, friendsRefresh_);
        }
        // An empty list is not taken as an answer, so a player without friends causes a fetch at
        // each request.
        if (!friends_.empty()) {
            // AnswerFromFriendList locks the same mutex, so it has to be released first.
            lock.unlock();
            AnswerFromFriendList(request);
            return 0;
        }
    }
    NimbraRequest service;
    service["accountType"] = 20;
    service["connection_type"] = 0;
    service["game"] = "mygame";
    const int32_t status = RunServiceRequest(request, 4006, service, false);
    if (status != 0)
        DebugLogFormat(
            "[ZTR][CFedServerManager::GetFriendList] Failed to get friend list from "
            "Lumet. Error code %d",
            status);
    return status;
}

void CFedServerManager::AnswerFromFriendList(COnlineRequest* request) {
    Json::Value answer(Json::objectValue);
    {
        std::lock_guard<std::mutex> lock(friendsMutex_);
        answer["FriendList"] =
            BuildFriendPage(friends_, ParamInt(request, "offset"), ParamInt(request, "limit"));
    }
    request->response = answer;
    Finish(request, 0);
}

void CFedServerManager::ResetFriends() {
    std::lock_guard<std::mutex> lock(friendsMutex_);
    friends_.clear();
    // The refresh time is saved unchanged, since emptying the list is no refresh; SetRefreshTime
    // moves it when a fetch succeeds.
    session_->SaveFriends(friends_, friendsRefresh_);
}

void CFedServerManager::AddFriendCredential(const std::string& credential) {
    std::lock_guard<std::mutex> lock(friendsMutex_);
    // Keeps a credential from being added twice. BuildFriendPage names its members by credential,
    // so two equal entries would fall together and the page would come out short.
    for (const std::string& known : friends_)
        if (known == credential)
            return;
    friends_.push_back(credential);
    session_->SaveFriends(friends_, friendsRefresh_);
}

void CFedServerManager::SetRefreshTime(int64_t seconds) {
    std::lock_guard<std::mutex> lock(friendsMutex_);
    friendsRefresh_ = seconds;
    session_->SaveFriends(friends_, friendsRefresh_);
}

std::vector<std::string> CFedServerManager::FriendCredentials() const {
    // The copy is made under the lock, so a completion that adds friends later does not change the
    // caller's list.
    std::lock_guard<std::mutex> lock(friendsMutex_);
    return friends_;
}
