/*
 * Runs the online session on a thread of its own and gives results back on the main thread.
 * QueueRequest stores a copy in pending_; once logged in, Turn moves it to done_ and hands it to
 * its target's back end, while offline it is failed. Update calls the callbacks of finished
 * requests. The log-in is a chain of states: Turn sends each step, and OnLoginStepResult takes the
 * answer and moves on. queueLock_ guards pending_, doneLock_ guards done_; where both are held,
 * doneLock_ is taken first.
 */
#include "server_online_manager.h"

#include <cstdio>
#include <utility>

#include "Nimbra/Nimbra.h"
#include "cloud_profile_cipher.h"
#include "kqf/thread.h"
#include "fed_server_manager.h"
#include "session_utilities.h"
#include "sns_server_manager.h"

namespace {

// Gives the lobby manager the back-end interface. The manager is a member, so the pointer kept in
// halce_ is good as long as this adapter lives.
class HalceBackEnd final : public IOnlineBackEnd {
public:
    explicit HalceBackEnd(IHalceSession* session) : manager_(session) {}
    void Send(COnlineRequest* request) override { manager_.Send(request); }
    void Update() override { manager_.Update(); }
    HalceServerManager& Manager() { return manager_; }

private:
    HalceServerManager manager_;
};

// The same for the social networks' manager. It also passes on Init and IsInitialised, which Turn
// uses while the client starts.
class SnsBackEnd final : public IOnlineBackEnd {
public:
    void Send(COnlineRequest* request) override { manager_.Push(request); }
    void Update() override { manager_.Update(); }
    bool IsInitialised() override { return manager_.IsInitialised(); }
    void Init() override { manager_.Init(); }
    CSnsServerManager& Manager() { return manager_; }

private:
    CSnsServerManager manager_;
};

// Null once the client is gone, which callers test. The shared pointer keeps the client alive
// while they use it.
std::shared_ptr<Nimbra> Client() {
    return Nimbra::GetInstance().lock();
}

}  // namespace

CServerOnlineManager::CServerOnlineManager(IOnlineSessionHost* host, BackEnds backEnds)
    : host_(host),
      federation_(std::move(backEnds.federation)),
      lobby_(std::move(backEnds.lobby)),
      social_(std::move(backEnds.social)) {
    // A back end handed in is used as it is; a missing one is built here. Without a session no
    // federation back end is built, so federation_ may stay null, while lobby_ and social_ are
    // always filled and Turn calls them untested.
    if (!federation_ && backEnds.federationSession != nullptr) {
        auto federation = std::make_unique<CFedServerManager>(backEnds.federationSession);
        // The concrete pointer is taken before the move, since federation_ knows the interface
        // alone. It is set here for a back end built here, so its users test for null; the same
        // goes for halce_ and sns_.
        fed_ = federation.get();
        federation_ = std::move(federation);
    }
    if (!lobby_) {
        auto lobby = std::make_unique<HalceBackEnd>(this);
        halce_ = &lobby->Manager();
        lobby_ = std::move(lobby);
    }
    if (!social_) {
        auto social = std::make_unique<SnsBackEnd>();
        sns_ = &social->Manager();
        social_ = std::move(social);
    }
}

CServerOnlineManager::~CServerOnlineManager() {
    if (thread_) {
        {
            // Turn tests running_ under this lock before it sleeps. Without the lock the signal
            // could fall between its test and its wait, and Join would then wait for ever.
            kqwebtools::ScopedMutex locked(queueLock_);
            running_ = false;
            queueWake_.Signal();
        }
        // The thread uses the back ends and both lists, so it must have ended before they go.
        thread_->Join();
        thread_.reset();
    }
    // The back ends go first: each cancels its running calls and waits for
    // the completions already running, so none writes a request of the
    // lists below once they are freed, and no late lobby callback reaches
    // the lobby manager.
    social_.reset();
    lobby_.reset();
    federation_.reset();
    // Requests still in the lists are freed without their callbacks being called.
    pending_.clear();
    done_.clear();
}

void CServerOnlineManager::StartThread() {
    // A second call leaves the running thread alone.
    if (thread_)
        return;
    thread_ = std::make_unique<kqwebtools::Thread>(&CServerOnlineManager::ThreadEntry, this,
                                                   nullptr, "online");
    // Set before the thread starts, as ThreadLoop ends at once when it finds this false.
    running_ = true;
    {
        kqwebtools::ScopedMutex locked(queueLock_);
        SetOnlineLocked(false);
    }
    SetReady(true);
    thread_->Start(2);
}

// The thread's plain entry function: its first argument is the manager passed as this in
// StartThread.
void CServerOnlineManager::ThreadEntry(void* manager, void*) {
    static_cast<CServerOnlineManager*>(manager)->ThreadLoop();
}

void CServerOnlineManager::ThreadLoop() {
    // Tested between turns, so a turn under way is finished first. Without a host, running_ alone
    // ends the loop.
    while (running_ && !(host_ != nullptr && host_->IsTerminating()))
        Turn();
}

// The base's copies of these two are the main thread's: Update mirrors
// them once per frame.
void CServerOnlineManager::SetLoginStateLocked(int32_t state) {
    loginState_ = state;
}

// Call with queueLock_ held, as SetLoginStateLocked: the sleeping thread tests online_ under that
// lock, so the wake-up cannot be missed. Going offline needs no signal, because the thread sleeps
// on queueWake_ while offline and not otherwise.
void CServerOnlineManager::SetOnlineLocked(bool online) {
    online_ = online;
    if (online)
        queueWake_.Signal();
}

// Null for kNoTarget or an unknown number, and for the federation when it has no back end; HandTo
// turns that into a result.
IOnlineBackEnd* CServerOnlineManager::BackEndFor(int32_t target) {
    switch (target) {
        case COnlineRequest::kFederation:
            return federation_.get();
        case COnlineRequest::kLobby:
            return lobby_.get();
        case COnlineRequest::kSocial:
            return social_.get();
        default:
            return nullptr;
    }
}

// The request must already be in done_, which owns it: the back end gets a bare pointer and may
// finish the request during Send or later.
void CServerOnlineManager::HandTo(COnlineRequest* request) {
    IOnlineBackEnd* backEnd = BackEndFor(request->target);
    if (backEnd != nullptr) {
        backEnd->Send(request);
        return;
    }
    // A target no back end serves, or a session without its back end,
    // would otherwise leave the request waiting for ever.
    request->result = ONLINE_RESULT_UNSUPPORTED;
    // After the result, because the main thread reads the result once it sees this state.
    request->SetState(COnlineRequest::kDone);
}

// Moves the queued requests, oldest first, to the done list with the offline result, so that their
// callbacks still run on the main thread.
void CServerOnlineManager::FailPendingOffline() {
    for (;;) {
        std::unique_ptr<COnlineRequest> request;
        {
            kqwebtools::ScopedMutex locked(queueLock_);
            // Read under the lock the session goes online by: a thread that
            // woke late from its offline wait finds the requests queued
            // since the log-in began, which go out with the session.
            if (pending_.empty() || online_.load())
                break;
            request = std::move(pending_.front());
            pending_.pop_front();
        }
        // A request finished before it was queued keeps its own result.
        if (request->GetState() != COnlineRequest::kDone) {
            request->result = ONLINE_RESULT_OFFLINE;
            request->SetState(COnlineRequest::kDone);
        }
        // queueLock_ is free again here; the two locks are not held together in this loop.
        kqwebtools::ScopedMutex locked(doneLock_);
        done_.push_back(std::move(request));
    }
}

// Empties the queue in order, including what is added while it runs. queueLock_ is held just to
// take one request out, so QueueRequest does not wait for a back end's Send.
void CServerOnlineManager::Dispatch() {
    for (;;) {
        std::unique_ptr<COnlineRequest> request;
        {
            kqwebtools::ScopedMutex locked(queueLock_);
            if (pending_.empty())
                break;
            request = std::move(pending_.front());
            pending_.pop_front();
        }
        // In the done list before the back end sees it: a back end may
        // complete it at once, and the main thread fires it from there.
        // A lobby request queued before the log-in had no token to carry
        // yet: it goes with the session's, as one queued after it would.
        // The cloud profile (59) was sealed with the token it carries and
        // keeps it, so that the server reads it with the key it was sealed
        // with; one sealed with no token is sealed again below.
        if (request->target == COnlineRequest::kLobby && request->GetOpcode() != kOpCloudUpload &&
            request->params.isObject()) {
            // Fills a token that is present and empty; a request without that member does not get
            // one.
            Json::Value& params = request->params;
            if (params.isMember("token") && params["token"].isString() &&
                params["token"].asString().empty())
                params["token"] = GetAccessToken();
        }
        // A cloud profile sealed while the session had no token (it had
        // aged out) is sealed again with the token it now goes with.
        if (request->target == COnlineRequest::kLobby && request->GetOpcode() == kOpCloudUpload &&
            request->GetState() != COnlineRequest::kDone)
            ResealCloudProfile(request->params);
        kqwebtools::ScopedMutex locked(doneLock_);
        // The request itself stays where it is when its owner moves into the list, so this pointer
        // remains good.
        COnlineRequest* sent = request.get();
        // A request that was done when queued is not sent: it just waits in the list for its
        // callback. doneLock_ stays held through HandTo, so the main thread cannot fire and free a
        // request while Send is still using it.
        const bool finished = sent->GetState() == COnlineRequest::kDone;
        done_.push_back(std::move(request));
        if (!finished)
            HandTo(sent);
    }
}

// Sends a step of the log-in past the queue, which is not dispatched before kLoggedIn. A negative
// nextState leaves the login state to the caller.
void CServerOnlineManager::SendDirect(int32_t opcode, int32_t target, Json::Value params,
                                      int32_t nextState) {
    auto request = std::make_unique<COnlineRequest>();
    request->SetOpcode(opcode);
    request->target = target;
    request->params = std::move(params);
    request->userData = this;
    // Runs on the main thread, from FireFinishedRequests.
    request->SetCallback([this](const COnlineResponse& response) { OnLoginStepResult(response); });
    kqwebtools::ScopedMutex locked(doneLock_);
    COnlineRequest* sent = request.get();
    done_.push_back(std::move(request));
    HandTo(sent);
    // Still under doneLock_: even if the back end answered at once, the callback cannot run before
    // the new state is set. OnLoginStepResult would drop an answer that finds the old one.
    if (nextState >= 0) {
        kqwebtools::ScopedMutex state(queueLock_);
        SetLoginStateLocked(nextState);
    }
}

// The access token lives two hours: once it has aged out of the accounts
// cache, the logged-in session authorizes its account again here, on the
// session's thread, before the queue goes out with the new one. A failed
// renewal is tried again a few seconds later, not at every turn.
void CServerOnlineManager::RenewAccessTokenIfGone() {
    std::shared_ptr<Nimbra> client = Client();
    if (!client)
        return;
    const int32_t accountType = GetCurrentAccountType();
    std::string token;
    if (client->Vardo().GetVardoToken(accountType, &token) == 0 && !token.empty())
        return;
    const int64_t now = kqf::GetMilliseconds();
    // Zero means no failed attempt is on record, so the first try after the token is gone is made
    // at once.
    if (lastRenewalMs_ != 0 && now - lastRenewalMs_ < kRenewalRetryMs)
        return;
    lastRenewalMs_ = now;
    const int32_t status = client->Vardo().Authorize(kLoginScope, accountType, false, {}, nullptr);
    std::printf("[COnlineManager] the access token aged out; authorized again: %d\n", status);
    // Cleared on success, so the next time the token ages out there is no pause to wait for.
    if (status == 0)
        lastRenewalMs_ = 0;
}

// Answers -1 when the federation back end was handed in or is absent, otherwise what the restart
// answers.
int32_t CServerOnlineManager::RestartFederationAlerts() {
    if (fed_ == nullptr)
        return -1;
    fed_->StopAlertService();
    return fed_->RestartAlertService();
}

// Opens a profile sealed with the empty token and seals it again with the session's. It acts when
// the token is an empty string and the other three members have the right types; a profile that
// already carries a token is left as it is.
void CServerOnlineManager::ResealCloudProfile(Json::Value& params) {
    if (!params.isObject() || !params["token"].isString() || !params["token"].asString().empty() ||
        !params["t"].isInt() || !params["profile"].isString() || !params["s"].isString())
        return;
    // With still no token, the profile goes out sealed as it was.
    const std::string token = GetAccessToken();
    if (token.empty())
        return;
    Json::Value document;
    if (DecipherCloudProfile("", params["t"].asInt(), params["profile"].asString(),
                             params["s"].asString(), &document) != 0)
        return;
    std::string signature;
    std::string enciphered;
    // profileCipher_, when set, takes the place of the built-in cipher. "t" goes unchanged into
    // both the opening and the sealing.
    const int32_t ciphered =
        profileCipher_ ? profileCipher_(token, params["t"].asInt(), document, &signature, &enciphered)
                       : EncipherCloudProfile(token, params["t"].asInt(), document, &signature,
                                              &enciphered);
    if (ciphered != 0)
        return;
    // Written together, and not before the sealing has succeeded: token, profile and signature
    // belong to each other, and a failure above must leave the old three in place.
    params["token"] = token;
    params["profile"] = enciphered;
    params["s"] = signature;
}

// Asks for the anonymous account. It passes -1, so Turn sets the next state itself.
void CServerOnlineManager::Authorize() {
    Json::Value params(Json::objectValue);
    params["credential_type"] = kAnonymousAccount;
    SendDirect(kOpAuthorize, COnlineRequest::kFederation, std::move(params), -1);
}

// One round of the thread. Offline it waits and fails the queue; online it updates the back ends
// and then takes at most one step of the log-in, or serves the queue when logged in.
void CServerOnlineManager::Turn() {
    if (!online_) {
        // Offline the thread only fails what is queued: it sleeps until a
        // request comes, the session goes online or the thread is to end,
        // not on a timer (an idle game offline would wake ten times a
        // second for nothing).
        {
            kqwebtools::ScopedMutex locked(queueLock_);
            // The conditions are tested again after each wake-up, since a signal tells that
            // something changed but not what.
            while (running_ && !online_ && pending_.empty() && queueWake_.Usable())
                queueWake_.Wait(0);
        }
        // Without a working wake-up the loop above does not wait, and this pause keeps the thread
        // from spinning.
        if (!queueWake_.Usable())
            kqwebtools::Sleep(kTurnMs);
        FailPendingOffline();
        return;
    }
    kqwebtools::Sleep(kTurnMs);
    // The session may have gone offline during the sleep.
    if (!online_) {
        FailPendingOffline();
        return;
    }
    // Updated in each login state, not just when logged in, because the log-in steps travel
    // through these back ends too.
    social_->Update();
    if (federation_)
        federation_->Update();
    lobby_->Update();
    // The order is kNotStarted, kInitialising, kReadyToAuthorize, kAuthorizing, kAuthorized,
    // kStartingAlerts, kAlertsRunning, kInitialisingProfile, kLoggedIn. The states that do nothing
    // but wait for an answer fall to the default.
    switch (loginState_.load()) {
        case kNotStarted:
            SendDirect(kOpInit, COnlineRequest::kFederation, Json::Value(Json::objectValue),
                       kInitialising);
            break;
        case kInitialising:
            if (!social_->IsInitialised())
                social_->Init();
            // Set by OnLoginStepResult when the init step succeeds. The social networks are
            // started meanwhile, but the log-in does not wait for them.
            if (clientInitialised_) {
                kqwebtools::ScopedMutex locked(queueLock_);
                SetLoginStateLocked(kReadyToAuthorize);
            }
            break;
        case kReadyToAuthorize:
            // After an answer of 403 no further try is made until Reset clears the flag.
            if (!authorizationRefused_) {
                Authorize();
                kqwebtools::ScopedMutex locked(queueLock_);
                SetLoginStateLocked(kAuthorizing);
            }
            break;
        case kAuthorized:
            SendDirect(kOpStartAlerts, COnlineRequest::kFederation, Json::Value(Json::objectValue),
                       kStartingAlerts);
            break;
        case kAlertsRunning: {
            Json::Value params(Json::objectValue);
            params["token"] = GetAccessToken();
            params["area"] = area_;
            params["datacenter"] = dataCenter_;
            SendDirect(kOpLobbyProfile, COnlineRequest::kLobby, std::move(params),
                       kInitialisingProfile);
            break;
        }
        case kLoggedIn:
            // Before Dispatch, so that the tokens it fills in come from the renewed authorization.
            RenewAccessTokenIfGone();
            Dispatch();
            break;
        default:
            break;
    }
}

// Gives the attempt its result, which the next CompleteSessionRequest reports, and takes the
// session offline, so Turn stops the log-in and fails the queue. It takes queueLock_ itself: call
// it before locking.
void CServerOnlineManager::FailSession(int32_t code) {
    sessionRequest_.result = code;
    sessionRequest_.SetState(COnlineRequest::kDone);
    kqwebtools::ScopedMutex locked(queueLock_);
    SetOnlineLocked(false);
}

// Takes the answers of the log-in steps. Each case first compares the state with the one its step
// waits in, so an answer that comes after a Reset is dropped. On failure the state goes back to
// the one that sends the step.
void CServerOnlineManager::OnLoginStepResult(const COnlineResponse& response) {
    const int32_t r = response.result;
    const int32_t state = loginState_.load();
    switch (response.opcode) {
        case kOpInit:
            if (state != kInitialising)
                return;
            // The code for a client that was already initialised counts as success. The state
            // stays kInitialising; Turn moves it on when it sees the flag.
            if (r == 0 || r == kInitSucceededBefore) {
                clientInitialised_ = true;
                // The locator's verdict on this version comes with the
                // client's start-up; the federation back end records it.
                const Json::Value& status = response.response.isObject()
                                                ? response.response["client_status"]
                                                : Json::Value::nullSingleton();
                // A missing or non-text status becomes a text that matches neither word below, and
                // so means that no update is asked for.
                const std::string text = status.isString() ? status.asString() : "Info Unavailable";
                updateRequirement_ = text == "required"   ? ONLINE_UPDATE_REQUIRED
                                     : text == "optional" ? ONLINE_UPDATE_OPTIONAL
                                                          : ONLINE_UPDATE_NONE;
                SetUpdateState(updateRequirement_);
                SetServicesInitialised(true);
            } else {
                std::printf(
                    "Line[%d] \"[COnlineManager] Init federation server failed, error code : %d "
                    "\\n error msg : %s \\n\"\n",
                    __LINE__, r, response.message.c_str());
                FailSession(kInitFailed);
                kqwebtools::ScopedMutex locked(queueLock_);
                SetLoginStateLocked(kNotStarted);
            }
            break;
        case kOpAuthorize:
            if (state != kAuthorizing)
                return;
            if (r == 0) {
                kqwebtools::ScopedMutex locked(queueLock_);
                SetLoginStateLocked(kAuthorized);
            } else {
                std::printf(
                    "Line[%d] \"[COnlineManager] federation server authorize failed, error code : "
                    "%d \\n error msg : %s \\n\"\n",
                    __LINE__, r, response.message.c_str());
                FailSession(kAuthorizeFailed);
                {
                    kqwebtools::ScopedMutex locked(queueLock_);
                    SetLoginStateLocked(kReadyToAuthorize);
                }
                // Other failures may be tried again; this one blocks the authorize step in Turn.
                if (r == 403)
                    authorizationRefused_ = true;
            }
            break;
        case kOpStartAlerts:
            if (state != kStartingAlerts)
                return;
            if (r == 0) {
                kqwebtools::ScopedMutex locked(queueLock_);
                SetLoginStateLocked(kAlertsRunning);
            } else {
                std::printf(
                    "Line[%d] \"[COnlineManager] federation server start alert failed, error code "
                    ": %d \\n error msg : %s \\n\"\n",
                    __LINE__, r, response.message.c_str());
                // The same code as for a failed authorization: the session's callback cannot tell
                // the two apart, the log line can.
                FailSession(kAuthorizeFailed);
                kqwebtools::ScopedMutex locked(queueLock_);
                SetLoginStateLocked(kAuthorized);
            }
            break;
        case kOpLobbyProfile:
            if (state != kInitialisingProfile)
                return;
            if (r == 0) {
                sessionReady_ = true;
                const Json::Value& name = response.response.isObject()
                                              ? response.response["name"]
                                              : Json::Value::nullSingleton();
                userName_ = name.isString() ? name.asString() : std::string();
                // The whole answer is kept; the leaderboard getters read from it, and
                // OnLeaderboardInfo refreshes two of its members.
                lobbyProfile_ = response.response;
                sessionRequest_.result = 0;
                sessionRequest_.SetState(COnlineRequest::kDone);
                SetLoginFinished(true);
                kqwebtools::ScopedMutex locked(queueLock_);
                // Last, so that the queue is not dispatched before the name, the profile and the
                // session's result are in place.
                SetLoginStateLocked(kLoggedIn);
            } else {
                std::printf(
                    "Line[%d] \"[COnlineManager] halce server init profile failed, error code : "
                    "%d \\n error msg : %s \\n\"\n",
                    __LINE__, r, response.message.c_str());
                // Here the lobby's own code is passed on, not a fixed one as in the steps before.
                sessionRequest_.result = r;
                sessionRequest_.SetState(COnlineRequest::kDone);
                kqwebtools::ScopedMutex locked(queueLock_);
                SetOnlineLocked(false);
                SetLoginStateLocked(kAlertsRunning);
            }
            break;
        default:
            break;
    }
}

// The queue keeps its own copy, so the caller may reuse or drop its request at once. Offline
// requests are accepted as well; their callbacks then get the offline result.
void CServerOnlineManager::QueueRequest(const COnlineRequest& request) {
    auto copy = std::make_unique<COnlineRequest>(request);
    kqwebtools::ScopedMutex locked(queueLock_);
    pending_.push_back(std::move(copy));
    queueWake_.Signal();
}

void CServerOnlineManager::FireFinishedRequests() {
    // Held while the callbacks run. They may call QueueRequest, which takes queueLock_ and adds to
    // pending_, so the list walked here does not change under the loop.
    kqwebtools::ScopedMutex locked(doneLock_);
    size_t kept = 0;
    for (size_t i = 0; i < done_.size(); ++i) {
        if (done_[i]->GetState() == COnlineRequest::kDone) {
            // Taken out before its callback runs, which may queue more.
            std::unique_ptr<COnlineRequest> finished = std::move(done_[i]);
            finished->Complete();
            continue;
        }
        // Closes the gaps while keeping the order: with entries done, open, done, open, the second
        // moves to 0 and the fourth to 1, and the resize cuts the list to two.
        if (kept != i)
            done_[kept] = std::move(done_[i]);
        ++kept;
    }
    done_.resize(kept);
}

// Reports the outcome of a log-in attempt once. The opcode set back to kNoRequest at the end makes
// later frames pass by until BeginLoginAttempt sets it again.
void CServerOnlineManager::CompleteSessionRequest() {
    if (sessionRequest_.GetOpcode() == COnlineRequest::kNoRequest ||
        sessionRequest_.GetState() != COnlineRequest::kDone)
        return;
    sessionRequest_.Complete();
    sessionRequest_.ClearCallback();
    sessionRequest_.params = Json::Value();
    sessionRequest_.response = Json::Value();
    sessionRequest_.target = COnlineRequest::kNoTarget;
    sessionRequest_.SetState(0);
    sessionRequest_.userData = nullptr;
    sessionRequest_.extra = nullptr;
    sessionRequest_.result = 0;
    sessionRequest_.SetOpcode(COnlineRequest::kNoRequest);
}

// The main thread's step. A kick is handled first, so the rest of the frame sees the reset
// session; results and deferred work follow, and the base's copies of the states are set after
// them, so they include what the callbacks changed.
void CServerOnlineManager::Update(int32_t deltaMs) {
    // The alert stream's thread only marks a kick: closing the lobby
    // connection, the notice and the reset belong to this thread, which
    // owns the lobby manager and the screens.
    if (federation_ && federation_->TakeKick()) {
        kickedOut_ = true;
        if (halce_ != nullptr)
            halce_->CloseConnection();
        if (sessionGame_ != nullptr)
            sessionGame_->ShowPopText("UI_KickAccount");
        Reset();
    }
    if (sessionGame_ != nullptr)
        UpdateSession(deltaMs);
    CompleteSessionRequest();
    FireFinishedRequests();
    RunDeferred();
    SetLoginState(loginState_.load());
    SetOnline(online_.load());
    // The save game's cloud copy waits for this "second service": here it
    // is the lobby game server, which keeps the cloud profile.
    SetSecondServiceState(GetLobbyStateForSteps());
    // With 50 ms left and frames of 16 ms the count runs 34, 18, 2, -14, and the frame after that
    // queues the refresh.
    if (leaderboardCountdown_ > 0) {
        leaderboardCountdown_ -= deltaMs;
        return;
    }
    leaderboardCountdown_ = kNoLeaderboardRefresh;
    COnlineRequest request;
    request.SetOpcode(kOpLeaderboardInfo);
    request.target = COnlineRequest::kLobby;
    // May be empty; Dispatch then fills in the session's token before the request goes out.
    request.Param("token") = GetAccessToken();
    request.Param("key") = area_;
    request.SetCallback([this](const COnlineResponse& response) {
        OnLeaderboardInfo(response.result != 0, response.response);
    });
    QueueRequest(request);
}

// Replaces the leaderboard and its end time in the kept profile and leaves the other members.
// Without a profile nothing is stored, so GetLeaderboardInfo goes on answering false.
void CServerOnlineManager::OnLeaderboardInfo(bool failed, const Json::Value& answer) {
    if (failed || !answer.isObject())
        return;
    for (const char* key : {"leaderboard", "endtime"}) {
        if (answer.isMember(key) && !lobbyProfile_.isNull())
            lobbyProfile_[key] = answer[key];
    }
}

// Drops the session and returns the log-in to its start. Neither list is cleared: the thread fails
// what is queued, and requests already sent still get their callbacks.
void CServerOnlineManager::Reset() {
    {
        // Offline comes first, so that Turn starts no further step of the old session after its
        // next check.
        kqwebtools::ScopedMutex locked(queueLock_);
        SetOnlineLocked(false);
    }
    loginState_ = kNotStarted;
    sessionReady_ = false;
    userName_.clear();
    lobbyProfile_ = Json::Value();
    clientInitialised_ = false;
    authorizationRefused_ = false;
    autoFacebook_ = true;
    autoGameCenter_ = true;
    if (halce_ != nullptr) {
        halce_->Reset();
        halce_->CloseConnection();
    }
}

// Starts the log-in from the beginning. The session request is not queued and goes to no back end:
// the log-in steps write its result and CompleteSessionRequest calls sessionResult.
void CServerOnlineManager::BeginLoginAttempt(COnlineRequest::Callback sessionResult) {
    Reset();
    sessionRequest_.SetOpcode(kOpSession);
    sessionRequest_.target = 0;
    sessionRequest_.userData = this;
    sessionRequest_.result = 0;
    sessionRequest_.SetState(0);
    sessionRequest_.SetCallback(std::move(sessionResult));
    // Going online comes last, since it wakes the thread, which must find the session request
    // ready.
    kqwebtools::ScopedMutex locked(queueLock_);
    SetOnlineLocked(true);
}

size_t CServerOnlineManager::PendingCount() {
    kqwebtools::ScopedMutex locked(queueLock_);
    return pending_.size();
}

// A copy, because the thread may take the entry out at any moment. For the same reason an index
// below an earlier PendingCount may be past the end by now, which gives a fresh request with
// kNoRequest.
COnlineRequest CServerOnlineManager::PendingAt(size_t index) {
    kqwebtools::ScopedMutex locked(queueLock_);
    return index < pending_.size() ? COnlineRequest(*pending_[index]) : COnlineRequest();
}

size_t CServerOnlineManager::DoneCount() {
    kqwebtools::ScopedMutex locked(doneLock_);
    return done_.size();
}

// --- Account facts ---

int32_t CServerOnlineManager::GetCurrentAccountType() {
    // Facebook goes before Game Center. Each counts when both the social manager and the client
    // have it logged in; otherwise the account is the anonymous one.
    std::shared_ptr<Nimbra> client = Client();
    if (sns_ != nullptr && client) {
        if (sns_->IsLoggedIn(CSnsServerManager::kFacebook) && client->IsLoggedIn(0))
            return 0;
        if (sns_->IsLoggedIn(CSnsServerManager::kGameCenter) && client->IsLoggedIn(14))
            return 14;
    }
    return kAnonymousAccount;
}

// Empty when the client is gone.
std::string CServerOnlineManager::GetCredential(int32_t accountType) {
    std::string detail;
    if (std::shared_ptr<Nimbra> client = Client())
        client->GetCredentialDetails(accountType, 2, &detail);
    return detail;
}

std::string CServerOnlineManager::GetCurrentCredential() {
    return GetCredential(GetCurrentAccountType());
}

std::string CServerOnlineManager::GetAccountUserName() {
    std::string detail;
    if (std::shared_ptr<Nimbra> client = Client())
        client->GetCredentialDetails(GetCurrentAccountType(), 0, &detail);
    return detail;
}

// Account types without a case of their own share the last id.
int32_t CServerOnlineManager::GetTrackingAccountId(int32_t accountType) {
    switch (accountType) {
        case 0:
            return 126309;
        case 1:
            return 126315;
        case 14:
            return 126311;
        default:
            return 126307;
    }
}

// Takes the name of a logged-in network, then the lobby profile's, then a fixed text. Unlike
// GetCurrentAccountType it does not ask the client, so the name may come from a network while the
// account type is still anonymous.
std::string CServerOnlineManager::GetDisplayName() {
    if (sns_ != nullptr) {
        if (sns_->IsLoggedIn(CSnsServerManager::kFacebook))
            return sns_->GetDisplayName(CSnsServerManager::kFacebook);
        if (sns_->IsLoggedIn(CSnsServerManager::kGameCenter))
            return sns_->GetDisplayName(CSnsServerManager::kGameCenter);
    }
    if (!userName_.empty())
        return userName_;
    return "Anonimous";
}

// Reads the token without renewing it. An empty text means the client is gone or has no token, and
// callers test for that.
std::string CServerOnlineManager::GetAccessToken() {
    std::string token;
    if (std::shared_ptr<Nimbra> client = Client())
        client->Vardo().GetVardoToken(GetCurrentAccountType(), &token);
    return token;
}

int32_t CServerOnlineManager::GetLobbyState() {
    return halce_ != nullptr ? halce_->GetState() : HalceServerManager::kOffline;
}

// On false, out is left alone. True means that a profile is there; out may still be null when the
// profile has no "leaderboard" member.
bool CServerOnlineManager::GetLeaderboardInfo(Json::Value& out) const {
    if (lobbyProfile_.isNull() || lobbyProfile_.empty())
        return false;
    out = lobbyProfile_.isObject() ? lobbyProfile_["leaderboard"] : Json::Value();
    return true;
}

int64_t CServerOnlineManager::GetLeaderboardTimeLeftSeconds() const {
    int64_t end = 0;
    if (lobbyProfile_.isObject()) {
        const Json::Value& endTime = lobbyProfile_["endtime"];
        if (endTime.isInt64())
            end = endTime.asInt64();
    }
    // With no end time, end stays 0 and the answer is 0. An end of 1000 at server time 940 gives
    // 60, at 1010 it gives 0.
    const int64_t left = end - GetServerTime();
    return left > 0 ? left : 0;
}

// Hands out the oldest notice and removes it; with none left, out is set to null.
bool CServerOnlineManager::PopRewardNotice(Json::Value& out) {
    if (rewardNotices_.empty()) {
        out = Json::Value();
        return false;
    }
    out = std::move(rewardNotices_.front());
    rewardNotices_.pop_front();
    return true;
}

// --- The older calls, carried by the catalogue ---

void CServerOnlineManager::SendKeepAlive(std::function<void()> completion) {
    // The result is not passed on: the completion runs after a failure just as after a success.
    SendKeepAliveRequest(
        [completion = std::move(completion)](const COnlineResponse&) {
            if (completion)
                completion();
        },
        nullptr, nullptr);
}

// Passes on the result code alone; a null completion is allowed.
void CServerOnlineManager::UploadPlayTime(int32_t seconds, ResultCompletion completion) {
    ReportPlayTime(
        seconds,
        [completion = std::move(completion)](const COnlineResponse& response) {
            if (completion)
                completion(response.result);
        },
        nullptr, nullptr);
}

void CServerOnlineManager::UploadProfile(const Json::Value& document, bool force,
                                         ProfileCompletion completion, void* context) {
    UploadCloudProfile(
        document, force,
        [completion = std::move(completion)](const COnlineResponse& response) {
            // The save game's cloud copy is otherwise silent: its run shows
            // that the player's profile went up and how the lobby answered.
            std::printf("[online] the cloud profile went up (59): %d\n", response.result);
            // Flushed so that the line shows at once even when the output is buffered.
            std::fflush(stdout);
            if (completion)
                completion(response.result, response.response, response.userData);
        },
        context, nullptr);
}
