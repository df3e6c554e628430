// The back end of the federation target: it carries the game's requests to
// the online-services client and writes the answers back into them. The
// online manager's thread hands requests over (`Send`) and turns it
// (`Update`); one service call starts per turn and completes on one of the
// client's threads, which fills the request and sets its state last. It also
// owns the logged-in account's alert stream and the game friends list it
// keeps in the save game. The queue does not own its requests: the online
// manager's done list does, and it destroys this back end first.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Nimbra/NimbraRequest.h"
#include "Nimbra/ServiceManagers/ServiceMessage.h"
#include "online_request.h"
#include "server_online_manager.h"

// What the back end asks of the session, the save game and the screens.
class IFedSession {
public:
    virtual ~IFedSession() = default;
    virtual std::string GetDataCenterName() = 0;
    virtual int32_t GetCurrentAccountType() = 0;
    virtual int64_t GetServerTime() = 0;
    // The save game's friends section: its game friends list (ordered, no
    // duplicates) and the refresh time of the last fetch, in server seconds.
    virtual void LoadFriends(std::vector<std::string>* credentials, int64_t* refreshTime) = 0;
    virtual void SaveFriends(const std::vector<std::string>& credentials, int64_t refreshTime) = 0;
    virtual void AddTrophyProgress(int32_t trophy, int32_t amount) = 0;
    virtual void UpdateInGameBrowserBaseUrl() = 0;
};

class CFedServerManager final : public IOnlineBackEnd {
public:
    static constexpr int32_t kUnsupported = -10012;
    static constexpr int32_t kAlreadyInitialised = -10002;
    static constexpr int32_t kNoClient = -10001;

    explicit CFedServerManager(IFedSession* session);
    // Later completions find the back end gone and leave their requests
    // alone; one already running is waited for.
    ~CFedServerManager() override;

    void Send(COnlineRequest* request) override;
    void Update() override;

    int32_t StopAlertService();
    int32_t RestartAlertService();

    // A stream that ends while it is wanted (its queue bound passed, the
    // server closed it, its inactivity limit ran out) is started again by
    // `Update`, first kAlertRetryFirstMs after its end, each further try
    // twice as late up to kAlertRetryLastMs; a stream that lived
    // kAlertSteadyMs starts the wait from the first step again. A stop ends
    // the wish.
    static constexpr int64_t kAlertRetryFirstMs = 5000;
    static constexpr int64_t kAlertRetryLastMs = 300000;
    static constexpr int64_t kAlertSteadyMs = 300000;
    // Milliseconds of a monotonic clock; tests give their own.
    void SetClockForTesting(int64_t (*clock)()) { clock_ = clock; }
    int32_t AlertRestarts() const { return alertRestarts_.load(); }
    bool AlertStreamEnded() const { return alertEnded_.load(); }

    // The alert stream's thread only marks a kick; the main thread takes
    // the mark, disconnects, shows "UI_KickAccount" and resets the session.
    bool TakeKick() override { return kick_.exchange(false); }

    size_t QueueSize() const { return queue_.size(); }
    std::vector<std::string> FriendCredentials() const;

    // The send log's parameters: indented, without "password", "secret"
    // and "token".
    static std::string LoggedParams(const Json::Value& params);

private:
    struct Guard;

    int32_t RunHandler(COnlineRequest* request);
    int32_t InitClient(COnlineRequest* request);
    int32_t Authorize(COnlineRequest* request);
    int32_t GetFriendList(COnlineRequest* request);
    int32_t GetCredentialList(COnlineRequest* request);
    int32_t StartAlertService(COnlineRequest* request);
    int32_t RunServiceRequest(COnlineRequest* request, int32_t type, NimbraRequest& service,
                              bool presetToken);

    void HandleParamCallBack(int32_t type, const std::string& message, int32_t status,
                             COnlineRequest* request, std::vector<ServiceMessage>* list);
    void HandleRequestCallBack(const NimbraRequest& service);
    void OnAlert(int32_t event, const std::string& data);

    void AnswerFromFriendList(COnlineRequest* request);
    void ResetFriends();
    void AddFriendCredential(const std::string& credential);
    void SetRefreshTime(int64_t seconds);

    NimbraArgumentCallback ParamCompletion(COnlineRequest* request);
    NimbraCompletionCallback RequestCompletion();
    NimbraStreamCallback AlertCallback();

    IFedSession* session_;
    std::deque<COnlineRequest*> queue_;
    std::shared_ptr<Guard> guard_;
    std::atomic<bool> kick_{false};
    void RestartEndedAlerts();
    void NoteAlertsOpened();
    int64_t NowMs() const;
    int64_t (*clock_)() = nullptr;
    // The alert stream is wanted (started and not stopped since), is
    // believed open, and has ended without a stop (the stream's thread
    // marks it; `Update` restarts it).
    std::atomic<bool> alertWanted_{false};
    std::atomic<bool> alertOpen_{false};
    std::atomic<bool> alertEnded_{false};
    // Endings a stop caused, still to come: not taken for a lost stream.
    std::atomic<int32_t> stopEndings_{0};
    std::atomic<int32_t> alertRestarts_{0};
    int64_t alertOpenedMs_ = 0;
    int64_t alertRetryAtMs_ = 0;
    int64_t alertRetryMs_ = kAlertRetryFirstMs;
    mutable std::mutex friendsMutex_;
    std::vector<std::string> friends_;
    int64_t friendsRefresh_ = 0;
};
