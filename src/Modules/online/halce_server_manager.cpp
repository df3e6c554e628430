/*
 * Carries the game's online requests to the lobby game server: Send wraps each one and queues it
 * in a heap, a login attempt brings the lobby connection up, and Update passes queued requests to
 * CRequestManager and hands finished ones back. An attempt advances by callbacks: reset,
 * automatch, create connection, authorize, login, connect game, after which state_ is kOnline. The
 * callbacks may come on the lobby client's thread, so state_, room_, the attempt counters and the
 * heap are changed under lock_. Each callback finds its manager by serial, between EnterCallback
 * and LeaveCallback.
 */
#include "halce_server_manager.h"

#include <json/writer.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

#include "Nimbra/HalcetManager.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/TcpSocket.h"
#include "halce_reply.h"
#include "kqf/thread.h"
#include "session_utilities.h"

namespace {

// Results given by the manager itself, not read from a reply. This one ends the queued requests
// when an attempt has used up its steps or its time.
constexpr int32_t kHalceAttemptFailed = -10008;
constexpr int32_t kHalceNoCredential = -10006;
constexpr int32_t kHalceNoClient = -10001;
// Given to a request taken from the heap after the state has fallen back to offline.
constexpr int32_t kHalceWentOffline = -10010;
constexpr int32_t kHalceCancelled = -10011;
constexpr int32_t kHalceUnsupported = -10012;
constexpr int32_t kHalceAutomatchType = 5504;

int64_t HalceNow() {
    return kqf::GetMilliseconds();
}

// The standard heap functions keep the largest element on top, so the request with the highest
// priority is taken first. Requests of equal priority have no promised order.
bool HalceHeapOrder(const CHalceOnlineRequest* a, const CHalceOnlineRequest* b) {
    return a->GetPriority() < b->GetPriority();
}

// The lobby steps that belong to a running login attempt refuse outside one.
bool HalceNotLoggingIn(int line) {
    std::printf(
        "Line[%d] \"[HalceServerManager] HalceServerManager is not in logining state \\n\"\n",
        line);
    return false;
}

HalcetGameController* HalceController() {
    return HalcetManager::GetInstance()->GetGameController();
}

}  // namespace

// The wrapper only points to the online request: deleting the wrapper leaves that request alive.
CHalceOnlineRequest::CHalceOnlineRequest(COnlineRequest* request, int32_t apiId)
    : CRequest(apiId), request_(request) {}

// The result is not touched here: the reply, the time limit, a failure or a cancel sets it later.
void CHalceOnlineRequest::OnSendSuccess() {
    Finish(kSent);
}

// The result and the response are written before Finish, because Update takes a request up as soon
// as its state reads finished, then reads both and frees the wrapper.
void CHalceOnlineRequest::OnRecvSuccess() {
    const std::vector<uint8_t>& reply = GetReply();
    request_->result =
        DecodeHalceReply(request_->GetOpcode(), std::string(reply.begin(), reply.end()),
                         request_->params, &request_->response);
    Finish(kFinished);
}

void CHalceOnlineRequest::OnCancel() {
    std::printf("Line[%d] \"[CHalceOnlineRequest] Halce request has being canceled \\n\"\n",
                __LINE__);
    request_->result = kHalceCancelled;
    Finish(kCancelled);
}

// Also called directly by Send, FailRequests and Update to give a request its failure code. It
// only marks the request finished; FinishOnline still has to free the wrapper.
void CHalceOnlineRequest::OnSendFailed(int32_t code) {
    std::printf(
        "Line[%d] \"[CHalceOnlineRequest] Failed to send halce request, apiId[%d], netId[%d], "
        "error code[%d] \\n\"\n",
        __LINE__, GetApiId(), GetNetId(), code);
    request_->result = code;
    Finish(kFinished);
}

// A timeout gives the same result as an unreadable reply, so the caller cannot tell the two apart
// by the code.
void CHalceOnlineRequest::OnTimeOut() {
    DebugLogFormat("[CRequest::OnTimeOut] apiId[%d], netId[%d]", GetApiId(), GetNetId());
    request_->result = kHalceBadReply;
    Finish(kFinished);
}

namespace {

// The lobby rooms client keeps the manager's callbacks on its own thread
// and has no way to take them back, so each callback carries the serial of
// the manager that asked and finds it here. A destroyed manager's serial is
// gone: its late callbacks are dropped, and the destructor waits for those
// already running.
struct HalceLiveManagers {
    std::mutex lock;
    std::condition_variable left;
    std::map<uint64_t, HalceServerManager*> live;
    // Callbacks now inside each manager. An entry is removed when its count falls to zero, so an
    // absent serial means that none is running.
    std::map<uint64_t, int32_t> running;
    // Serials are handed out once and not reused, so a late callback cannot reach a newer manager,
    // even one created at the same address.
    uint64_t next = 1;
};

// Allocated once and never deleted, so a callback that arrives while the process exits still finds
// the lock and the maps.
HalceLiveManagers& LiveManagers() {
    static HalceLiveManagers* managers = new HalceLiveManagers();
    return *managers;
}

// The lookup and the count share one hold of the lock, so the destructor cannot pass its wait
// between them. A non-null answer must be paired with LeaveCallback; after null there is nothing
// to leave.
HalceServerManager* EnterCallback(uint64_t serial) {
    HalceLiveManagers& managers = LiveManagers();
    std::lock_guard<std::mutex> locked(managers.lock);
    auto found = managers.live.find(serial);
    if (found == managers.live.end())
        return nullptr;
    ++managers.running[serial];
    return found->second;
}

void LeaveCallback(uint64_t serial) {
    HalceLiveManagers& managers = LiveManagers();
    std::lock_guard<std::mutex> locked(managers.lock);
    // The last callback to leave wakes a destructor that may be waiting for this serial.
    if (--managers.running[serial] == 0) {
        managers.running.erase(serial);
        managers.left.notify_all();
    }
}

}  // namespace

HalceServerManager::HalceServerManager(IHalceSession* session) : session_(session) {
    HalceLiveManagers& managers = LiveManagers();
    std::lock_guard<std::mutex> locked(managers.lock);
    serial_ = managers.next++;
    managers.live[serial_] = this;
}

// Must not run inside one of the manager's own callbacks: that callback would still be counted and
// the wait would never end.
HalceServerManager::~HalceServerManager() {
    {
        HalceLiveManagers& managers = LiveManagers();
        std::unique_lock<std::mutex> locked(managers.lock);
        // With the serial gone no new callback can enter, so the count waited for below can only
        // fall. The wait gives up the lock meanwhile, which lets LeaveCallback in.
        managers.live.erase(serial_);
        managers.left.wait(locked, [&] { return managers.running.count(serial_) == 0; });
    }
    // The connection outlives the manager (it is the process's): requests
    // handed to it are taken back first, so that neither of its threads
    // still sends or ends one being freed.
    for (CHalceOnlineRequest* request : heap_)
        delete request;
    for (CHalceOnlineRequest* request : sent_) {
        CRequestManager::GetInstance()->Withdraw(request);
        delete request;
    }
}

int32_t HalceServerManager::GetState() {
    return state_.load();
}

// Counts the requests still in the heap; those already handed to CRequestManager are in sent_ and
// not included.
size_t HalceServerManager::WaitingCount() {
    kqwebtools::ScopedMutex locked(lock_);
    return heap_.size();
}

// The caller holds lock_, as for PopLocked.
void HalceServerManager::PushLocked(CHalceOnlineRequest* request) {
    heap_.push_back(request);
    std::push_heap(heap_.begin(), heap_.end(), HalceHeapOrder);
}

CHalceOnlineRequest* HalceServerManager::PopLocked() {
    if (heap_.empty())
        return nullptr;
    // pop_heap moves the top request to the back of the vector and restores the heap order of the
    // rest, so the back is the one to take.
    std::pop_heap(heap_.begin(), heap_.end(), HalceHeapOrder);
    CHalceOnlineRequest* top = heap_.back();
    heap_.pop_back();
    return top;
}

// The online request's pointer is read before the wrapper that holds it is deleted. kDone is set
// last, when nothing here will touch the online request again.
void HalceServerManager::FinishOnline(CHalceOnlineRequest* request) {
    COnlineRequest* online = request->GetOnlineRequest();
    delete request;
    online->SetState(COnlineRequest::kDone);
}

void HalceServerManager::Send(COnlineRequest* request) {
    const int32_t apiId = HalceApiIdForOpcode(request->GetOpcode());
    auto* wrapper = new CHalceOnlineRequest(request, apiId);
    // The text is stored in the wrapper so that the pointer given to AppendPayload stays valid
    // while the wrapper lives and body_ is unchanged.
    wrapper->body_ = request->params.toStyledString();
    wrapper->AppendPayload(wrapper->body_.data(), static_cast<int32_t>(wrapper->body_.size()));
    // An opcode the server does not serve ends at once and never enters the heap, so it needs no
    // login.
    if (apiId == kHalceUnsupportedApiId) {
        wrapper->OnSendFailed(kHalceUnsupported);
        FinishOnline(wrapper);
        return;
    }
    bool login = false;
    {
        kqwebtools::ScopedMutex locked(lock_);
        // Api id 0, which is opcode 5, gets the lobby profile priority and is the only request
        // whose sending starts a login. Others wait in the heap until the lobby is online or
        // EndOverdue ends them.
        if (apiId == 0) {
            wrapper->priority_ = kLobbyProfilePriority;
            login = state_ == kOffline;
        }
        PushLocked(wrapper);
    }
    // StartLogin takes lock_ itself, so it is called after the block above has released it.
    if (login)
        StartLogin();
}

// Login starts and automatches share this count, so an attempt whose first automatch succeeds uses
// two steps. The caller holds lock_. The count returns to zero on reaching kOnline, in FailAll, in
// Reset and on a reset event outside an attempt.
bool HalceServerManager::CountStepLocked() {
    if (attemptCount_ >= kAttemptSteps)
        return false;
    ++attemptCount_;
    return true;
}

void HalceServerManager::FailRequests(std::vector<CHalceOnlineRequest*> requests, int32_t code) {
    for (CHalceOnlineRequest* request : requests) {
        request->OnSendFailed(code);
        FinishOnline(request);
    }
}

// Ends the attempt and every request still in the heap. The heap is emptied under lock_ but the
// requests are finished after its release. Requests in sent_ are left to CRequestManager.
void HalceServerManager::FailAll(int32_t code) {
    std::vector<CHalceOnlineRequest*> taken;
    {
        kqwebtools::ScopedMutex locked(lock_);
        state_ = kOffline;
        room_ = nullptr;
        attemptStart_ = 0;
        attemptCount_ = 0;
        // Heap order: the order the turns would have sent them in.
        while (CHalceOnlineRequest* top = PopLocked())
            taken.push_back(top);
    }
    FailRequests(std::move(taken), code);
}

// Initializes the lobby client at most once per manager. It answers kHalceNoClient, and can be
// tried again later, while Nimbra is not initialized or a credential is being linked.
int32_t HalceServerManager::InitLobbyClient() {
    if (lobbyClientReady_)
        return 0;
    if (!Nimbra::IsInitialized() || session_->IsLinkingCredential())
        return kHalceNoClient;
    HalcetManager::GetInstance()->Initialize(kClientId);
    lobbyClientReady_ = true;
    return 0;
}

// Does nothing while an attempt is running. Otherwise it counts a step and asks the lobby for a
// reset, whose event leads on to Automatch.
void HalceServerManager::StartLogin() {
    {
        kqwebtools::ScopedMutex locked(lock_);
        if (state_ == kLoggingIn)
            return;
    }
    if (!lobbyClientReady_) {
        const int32_t code = InitLobbyClient();
        if (code != 0) {
            FailAll(code);
            return;
        }
    }
    {
        kqwebtools::ScopedMutex locked(lock_);
        // The state is checked again because lock_ was free during the client's setup and another
        // thread may have begun an attempt.
        if (state_ == kLoggingIn)
            return;
        if (CountStepLocked()) {
            state_ = kLoggingIn;
            attemptStart_ = HalceNow();
            // Sending is switched off for the length of the attempt; the kConnectGame event
            // switches it on again.
            CRequestManager::GetInstance()->m_bEnabled = false;
            if (HalcetGameController* controller = HalceController())
                controller->RequestReset(&HalceServerManager::OnLobbyEvent, this, serial_, 2);
            return;
        }
    }
    FailAll(kHalceAttemptFailed);
}

// Reached from the reset event and again from its own callback when a match fails.
void HalceServerManager::Automatch() {
    if (!lobbyClientReady_) {
        const int32_t code = InitLobbyClient();
        if (code != 0) {
            FailAll(code);
            return;
        }
    }
    bool counted = false;
    {
        kqwebtools::ScopedMutex locked(lock_);
        if (state_ == kOnline)
            return;
        // The session is not ready for the lobby yet: the attempt ends at
        // its time limit.
        if (session_->IsWaitingForSession())
            return;
        counted = CountStepLocked();
        if (counted) {
            state_ = kLoggingIn;
            // Each automatch restarts the attempt's clock but not its step count, so repeated
            // failures are bounded by kAttemptSteps and not by the time limit alone.
            attemptStart_ = HalceNow();
        }
    }
    if (!counted) {
        FailAll(kHalceAttemptFailed);
        return;
    }
    const std::string credential = session_->GetCurrentCredential();
    if (credential.empty()) {
        FailAll(kHalceNoCredential);
        return;
    }
    Json::Value user(Json::objectValue);
    user["name"] = credential;
    user["credential"] = credential;
    user["client_id"] = kClientId;
    HalcetMatchmaker* matchmaker = HalcetManager::GetInstance()->GetMatchmaker();
    if (matchmaker == nullptr)
        return;
    matchmaker->Automatch(
        session_->GetCurrentAccountType(), "town", 2, "", user.toStyledString(), "", 0, 0, 0,
        "true", 0, "true", true,
        [serial = serial_](int32_t type, const std::string&, int32_t status, void*) {
            // The lambda holds the serial and no pointer to the manager, so it can be called after
            // the manager is gone and then does nothing.
            if (HalceServerManager* manager = EnterCallback(serial)) {
                OnAutomatchResult(type, status, manager);
                LeaveCallback(serial);
            }
        },
        nullptr);
}

void HalceServerManager::OnAutomatchResult(int32_t type, int32_t status, void* data) {
    auto* manager = static_cast<HalceServerManager*>(data);
    if (status != 0) {
        // A failed match is asked for again at once, but only while the attempt still runs.
        // Automatch counts a step each time and fails all queued requests when none is left.
        if (manager->state_ == kLoggingIn)
            manager->Automatch();
        return;
    }
    if (type != kHalceAutomatchType) {
        std::printf("Line[%d] \"[HalceServerManager Error] opCode not found, opCode[%d]\\n\"\n",
                    __LINE__, type);
        return;
    }
    if (!manager->ConnectLobbyRoom())
        manager->StartLogin();
}

// Answers false when no attempt is running or the matchmaker has no room. True means only that the
// connection was asked for; its outcome arrives as a kCreateConnection event.
bool HalceServerManager::ConnectLobbyRoom() {
    const LobbyRoom* room = nullptr;
    {
        kqwebtools::ScopedMutex locked(lock_);
        if (state_ != kLoggingIn)
            return HalceNotLoggingIn(__LINE__);
        // The first room is taken and kept for the rest of the attempt. The matchmaker's list owns
        // it, so room_ is valid only while that list keeps the room.
        if (room_ == nullptr) {
            const auto& rooms = HalcetManager::GetInstance()->GetMatchmaker()->GetRooms();
            if (!rooms.empty())
                room_ = rooms.front().get();
        }
        // Copied so that the printing and the connection request below run without lock_.
        room = room_;
    }
    if (room == nullptr)
        return false;
    std::printf(
        "Line[%d] \"[HalceServerManager] Auto match success, Lobby host[%s], Lobby port[%d]\\n\"\n",
        __LINE__, room->GetLobbyHost().c_str(), room->GetLobbyTcpPort());
    std::printf(
        "Line[%d] \"[HalceServerManager] Auto match success, Controller host[%s], Controller "
        "port[%d]\\n\"\n",
        __LINE__, room->GetControllerHost().c_str(), room->GetControllerPort());
    std::printf(
        "Line[%d] \"[HalceServerManager] Auto match success, Room id[%s], Room name[%s]\"\n",
        __LINE__, room->GetRoomId().c_str(), room->GetName().c_str());
    HalceController()->CreateConnection(*room, &HalceServerManager::OnLobbyEvent, this, serial_);
    return true;
}

// Answers false outside an attempt or without a room, and the kAuthorize event then turns to
// StartLogin. It needs the room that ConnectLobbyRoom chose.
bool HalceServerManager::LoginController() {
    std::unique_ptr<LobbyMember> owner;
    {
        kqwebtools::ScopedMutex locked(lock_);
        if (state_ != kLoggingIn)
            return HalceNotLoggingIn(__LINE__);
        if (room_ == nullptr) {
            std::printf(
                "Line[%d] \"[HalceServerManager] Ready login controller error, m_pLobbyRoom is "
                "null\"\n",
                __LINE__);
            return false;
        }
        owner = room_->GetOwner();
    }
    // The owner is the user the automatch was asked for.
    const LobbyMember none;
    HalceController()->Login(owner ? *owner : none, &HalceServerManager::OnLobbyEvent, this,
                             serial_);
    return true;
}

// The data pointer is ignored because it may refer to a destroyed manager; only the serial decides
// whether the event is delivered.
void HalceServerManager::OnLobbyEvent(HalcetRequest* event, void*, uint64_t serial) {
    HalceServerManager* manager = EnterCallback(serial);
    if (manager == nullptr)
        return;
    manager->HandleLobbyEvent(event);
    LeaveCallback(serial);
}

void HalceServerManager::HandleLobbyEvent(HalcetRequest* event) {
    HalceServerManager* manager = this;
    if (event->GetState() == HalcetRequest::kFailed) {
        std::printf(
            "Line[%d] \"[HalceServerManager Error] error code[%d],opCode[%d], error Msg[%s]\\n\"\n",
            __LINE__, event->GetErrorCode(), event->GetType(), event->GetMessage().c_str());
        manager->StartLogin();
        return;
    }
    // Read once for the whole event. Outside an attempt a reset just clears the state, while the
    // other steps begin a new login instead of carrying on a sequence nobody is waiting for.
    const bool attempt = manager->state_ == kLoggingIn;
    switch (event->GetType()) {
        case HalcetRequest::kReset:
            if (attempt) {
                {
                    // The old room is dropped before the new match, otherwise ConnectLobbyRoom
                    // would keep using it. The inner block ends the lock before Automatch takes it
                    // again.
                    kqwebtools::ScopedMutex locked(manager->lock_);
                    manager->room_ = nullptr;
                }
                manager->Automatch();
            } else {
                kqwebtools::ScopedMutex locked(manager->lock_);
                manager->state_ = kOffline;
                manager->room_ = nullptr;
                manager->attemptStart_ = 0;
                manager->attemptCount_ = 0;
            }
            break;
        case HalcetRequest::kCreateConnection:
            if (attempt)
                HalceController()->Authorize(20, &HalceServerManager::OnLobbyEvent, manager,
                                             manager->serial_);
            else
                manager->StartLogin();
            break;
        case HalcetRequest::kAuthorize:
            // LoginController is called only within an attempt, since the first test cuts the
            // second short.
            if (!attempt || !manager->LoginController())
                manager->StartLogin();
            break;
        case HalcetRequest::kLogin:
            if (attempt)
                HalceController()->ConnectGame(&HalceServerManager::OnLobbyEvent, manager,
                                               manager->serial_);
            else
                manager->StartLogin();
            break;
        case HalcetRequest::kConnectGame:
            if (attempt) {
                // Sending is enabled before the state becomes kOnline, because Update may hand
                // over a request as soon as it sees that state.
                CRequestManager::GetInstance()->m_bEnabled = true;
                kqwebtools::ScopedMutex locked(manager->lock_);
                manager->state_ = kOnline;
                manager->attemptStart_ = 0;
                manager->attemptCount_ = 0;
            } else {
                manager->StartLogin();
            }
            break;
        default:
            break;
    }
}

// Unlike FailAll this leaves the queued requests in the heap, where they wait for a later login or
// for EndOverdue.
void HalceServerManager::Reset() {
    kqwebtools::ScopedMutex locked(lock_);
    state_ = kOffline;
    room_ = nullptr;
    attemptStart_ = 0;
    attemptCount_ = 0;
}

// The state is not changed here: Update looks at the socket and starts a login when it is no
// longer connected.
void HalceServerManager::CloseConnection() {
    if (HalcetGameController* controller = HalceController())
        controller->DisconnectTCP();
}

// The limit is inclusive: an entry exactly kProfileFreshSeconds old is still used.
bool HalceServerManager::Fresh(const std::pair<int64_t, Json::Value>& entry) const {
    return GetServerTime() - entry.first <= kProfileFreshSeconds;
}

// On a fresh entry the request is finished here and never sent. Otherwise it is left as it was and
// Update sends it.
void HalceServerManager::FindCachedUser(CHalceOnlineRequest* request) {
    COnlineRequest& online = *request->GetOnlineRequest();
    const Json::Value& credential =
        online.params.isObject() ? online.params["credential"] : Json::Value::nullSingleton();
    if (credential.isArray() || credential.isObject())
        return;
    auto found = profileCache_.find(credential.asString());
    if (found == profileCache_.end() || !Fresh(found->second))
        return;
    online.response = Json::Value(Json::objectValue);
    online.response["User"] = found->second.second;
    online.result = 0;
    request->Finish(CHalceOnlineRequest::kFinished);
}

// Splits the asked credentials into those the cache can answer and those to ask for. With A, B and
// C asked and A and C fresh, A and C go into the response and only B is sent; DecodeHalceReply
// later joins the reply with them. Entries that are not strings are dropped.
void HalceServerManager::FindCachedUsers(CHalceOnlineRequest* request) {
    COnlineRequest& online = *request->GetOnlineRequest();
    if (!online.params.isObject())
        online.params = Json::Value(Json::objectValue);
    const Json::Value credentials = online.params["credentials"];
    Json::Value missing;  // null while it holds nothing
    if (credentials.isArray()) {
        for (const Json::Value& credential : credentials) {
            if (!credential.isString())
                continue;
            auto found = profileCache_.find(credential.asString());
            if (found != profileCache_.end() && Fresh(found->second)) {
                if (!online.response.isObject())
                    online.response = Json::Value(Json::objectValue);
                online.response["User"][credential.asString()] = found->second.second;
            } else {
                missing.append(credential);
            }
        }
    }
    // Needs at least one cached user and none missing, so a request without usable credentials is
    // still sent.
    const bool answered =
        online.response.isObject() && !online.response["User"].isNull() && missing.isNull();
    if (!answered) {
        online.params["credentials"] = missing;
        // The packet carries the parameters as they now stand.
        request->body_ = online.params.toStyledString();
        // Send already filled the payload with the full list; without the reset the new text would
        // follow the old one.
        request->ResetPayload();
        request->AppendPayload(request->body_.data(), static_cast<int32_t>(request->body_.size()));
        return;
    }
    online.result = 0;
    request->Finish(CHalceOnlineRequest::kFinished);
}

// The key is the credential that FriendProfile put into the response, stored with the server time
// that Fresh measures from.
void HalceServerManager::CacheUser(const COnlineRequest& request) {
    const Json::Value& user =
        request.response.isObject() ? request.response["User"] : Json::Value::nullSingleton();
    const Json::Value& credential =
        user.isObject() ? user["Credential"] : Json::Value::nullSingleton();
    if (credential.isArray() || credential.isObject())
        return;
    profileCache_[credential.asString()] = {GetServerTime(), user};
}

void HalceServerManager::CacheUsers(const COnlineRequest& request) {
    const Json::Value& users =
        request.response.isObject() ? request.response["User"] : Json::Value::nullSingleton();
    if (!users.isObject())
        return;
    // Null users are stored too, so a credential the server answered with null is not asked for
    // again while the entry is fresh.
    for (const std::string& name : users.getMemberNames())
        profileCache_[name] = {GetServerTime(), users[name]};
}

void HalceServerManager::EndOverdue() {
    // A request waits for the lobby no longer than a sent one waits for its
    // reply, counted from its making as that one's is: without a login
    // (nothing started one) or under logins that keep failing and starting
    // again it would hold its screen for minutes, and sent that late it
    // would be expired at once, carried out unseen. A freeze of the process
    // counts here: nothing sent, no reply waits to be read after it.
    const int64_t now = HalceNow();
    std::vector<CHalceOnlineRequest*> overdue;
    {
        kqwebtools::ScopedMutex locked(lock_);
        auto late = std::stable_partition(heap_.begin(), heap_.end(), [&](CHalceOnlineRequest* r) {
            return now - r->GetCreationTime() <= CRequestManager::kRequestLimitMs;
        });
        // With nothing overdue the partition has moved nothing, so the heap order still holds.
        if (late == heap_.end())
            return;
        overdue.assign(late, heap_.end());
        heap_.erase(late, heap_.end());
        // Moving the overdue requests to the end broke the heap order, so it is rebuilt before the
        // next push or pop.
        std::make_heap(heap_.begin(), heap_.end(), HalceHeapOrder);
    }
    for (CHalceOnlineRequest* request : overdue) {
        std::printf(
            "[HalceServerManager] request apiId[%d] netId[%d] found no lobby within %lld "
            "ms: ended unsent\n",
            request->GetApiId(), request->GetNetId(),
            static_cast<long long>(CRequestManager::kRequestLimitMs));
        // The requests are out of the heap by now, so they are finished without holding lock_.
        request->GetOnlineRequest()->result = kWaitedTooLong;
        request->Finish(CHalceOnlineRequest::kFinished);
        FinishOnline(request);
    }
}

// To be called regularly from the main thread: it ends overdue requests, returns finished ones,
// watches the attempt's time limit and the socket, and sends what waits. sent_ has no lock of its
// own and is used only here and in the destructor.
void HalceServerManager::Update() {
    EndOverdue();
    // Finished requests: their outcome goes to the main thread.
    for (auto it = sent_.begin(); it != sent_.end();) {
        CHalceOnlineRequest* request = *it;
        if (request->GetHalceState() < CHalceOnlineRequest::kFinished) {
            ++it;
            continue;
        }
        const COnlineRequest& online = *request->GetOnlineRequest();
        // Profiles are cached before FinishOnline, while the online request is still held here.
        if (online.result == 0 || online.result == 404) {
            if (online.GetOpcode() == 19)
                CacheUser(online);
            else if (online.GetOpcode() == 20)
                CacheUsers(online);
        }
        it = sent_.erase(it);
        FinishOnline(request);
    }
    bool expired = false;
    {
        kqwebtools::ScopedMutex locked(lock_);
        expired = state_ == kLoggingIn && HalceNow() - attemptStart_ > kAttemptLimitMs;
    }
    // FailAll takes lock_ itself, so the test's outcome is carried out of the block above.
    if (expired) {
        FailAll(kHalceAttemptFailed);
        return;
    }
    if (state_ < kOnline)
        return;
    HalcetGameController* controller = HalceController();
    std::shared_ptr<TcpSocket> socket = controller ? controller->GetSocket() : nullptr;
    // A lost connection starts a new login and leaves the queued requests in the heap for it.
    if (!socket || !socket->IsConnected()) {
        StartLogin();
        return;
    }
    // At most one request goes to the connection per call. Those that fail or are answered from
    // the cache are finished on the spot and the loop goes on to the next.
    for (;;) {
        CHalceOnlineRequest* request = nullptr;
        bool offline = false;
        {
            kqwebtools::ScopedMutex locked(lock_);
            request = PopLocked();
            // Read together with the pop, since another thread may have changed the state after
            // the test above. Api id 0 is exempt from the offline failure below.
            offline = state_ == kOffline;
        }
        if (request == nullptr)
            return;
        if (request->GetApiId() != 0 && offline)
            request->OnSendFailed(kHalceWentOffline);
        const bool open = request->GetHalceState() < CHalceOnlineRequest::kFinished;
        if (open && request->GetOnlineRequest()->GetOpcode() == 19)
            FindCachedUser(request);
        else if (open && request->GetOnlineRequest()->GetOpcode() == 20)
            FindCachedUsers(request);
        if (request->GetHalceState() >= CHalceOnlineRequest::kFinished) {
            FinishOnline(request);
            continue;
        }
        // Recorded in sent_ before the hand-over, after which the connection may finish the
        // request at any time; a later Update collects it.
        sent_.push_back(request);
        CRequestManager::GetInstance()->PushRequest(request);
        return;
    }
}
