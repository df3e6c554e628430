// The game's online session as the rest of the game uses it: its login
// state, the keep-alive sent when the app goes to the background, the
// uploads of the play time and of the player's profile (the save game's
// key-value document), and its main-thread step. The program's manager is
// the server manager (server_online_manager.h), offline when the run has
// no server; tests install scripted ones (online_doubles.h).
//
// A manager publishes itself as the instance in its constructor and clears
// it in its destructor. Everything here runs on the main thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The result a request gets when the session cannot send it.
constexpr int32_t ONLINE_RESULT_OFFLINE = -10007;
// A request waited longer than the session allows, or its connection closed
// before the answer came.
constexpr int32_t ONLINE_RESULT_TIMED_OUT = -10009;
// The game server has no operation for the request.
constexpr int32_t ONLINE_RESULT_UNSUPPORTED = -10012;
// The server's answer was not a JSON object with an integer "retcode".
constexpr int32_t ONLINE_RESULT_BAD_REPLY = -10013;
// The request's parameters do not fit in one packet.
constexpr int32_t ONLINE_RESULT_TOO_LONG = -10014;
// The login state of a logged-in session.
constexpr int32_t ONLINE_LOGIN_STATE_LOGGED_IN = 8;
// The login step ReturnToLogin goes back to.
constexpr int32_t ONLINE_LOGIN_STATE_LOGIN = 3;
// The state the second service must report before profiles are uploaded.
constexpr int32_t ONLINE_SECOND_SERVICE_READY = 2;
// The state a restarted login begins from.
constexpr int32_t ONLINE_LOGIN_STATE_RESTART = 1;
// The game server's verdict on the installed version, from the login.
constexpr int32_t ONLINE_UPDATE_NONE = 0;
constexpr int32_t ONLINE_UPDATE_REQUIRED = 1;
constexpr int32_t ONLINE_UPDATE_OPTIONAL = 2;
// How long a pending launch record stays worth sending, in seconds.
constexpr int64_t ONLINE_LAUNCH_RECORD_SECONDS = 240;

class COnlineManager {
public:
    // (result: 0 on success; the server's answer object, which carries
    // "time_zone"; the context given with the upload).
    using ProfileCompletion =
        std::function<void(int32_t result, const Json::Value& response, void* context)>;
    using ResultCompletion = std::function<void(int32_t result)>;
    // (result; the server's answer, null unless the result is 0).
    using ReplyCompletion = std::function<void(int32_t result, const Json::Value& response)>;

    // A launch the CRM layer is to report with its next check.
    struct LaunchRecord {
        int64_t serverTime = 0;
        bool firstTime = false;
        bool resumed = false;
    };
    struct LaunchTrack {
        bool firstTime;
        bool resumed;
    };

    COnlineManager();
    virtual ~COnlineManager();
    COnlineManager(const COnlineManager&) = delete;
    COnlineManager& operator=(const COnlineManager&) = delete;

    // The manager in use, or null. The constructor publishes a new manager
    // and the destructor clears it; SetInstance replaces it (the caller
    // keeps ownership).
    static void SetInstance(COnlineManager* manager);
    static COnlineManager* GetInstance();

    bool IsOnline() const { return mOnline; }
    void SetOnline(bool online) { mOnline = online; }
    // Set once the start-up login attempt has completed (whatever its end).
    bool IsReady() const { return mReady; }
    int32_t LoginState() const { return mLoginState; }
    bool IsLoggedIn() const { return mLoginState == ONLINE_LOGIN_STATE_LOGGED_IN; }
    int32_t SecondServiceState() const { return mSecondServiceState; }
    // A question about the server's copy of the save game is open (the
    // player has not answered it yet, or the check has not finished).
    bool HasOpenServerCopyQuestion() const { return mServerCopyAsked || mServerCopyChecking; }

    // Starts the session's own thread (at start-up).
    virtual void StartThread() {}
    // The main-thread step: runs the completions of finished requests.
    virtual void Update(int32_t /*deltaMs*/) {}
    // Sends the keep-alive request; `completion` runs once it was answered.
    virtual void SendKeepAlive(std::function<void()> completion) = 0;
    // Uploads play time not yet reported; `completion` gets 0 on success.
    virtual void UploadPlayTime(int32_t seconds, ResultCompletion completion) = 0;
    // Sends `document` as the player's profile, with the operation "set"
    // when `force` is set and "merge" otherwise.
    virtual void UploadProfile(const Json::Value& document, bool force,
                               ProfileCompletion completion, void* context) = 0;
    // The game has come back from a pause.
    virtual void OnResume() {}
    // The save is about to upload over the server's copy: the session
    // fetches it again and compares it with the local one (asking the
    // player where another device changed it). ServerCopyChecks counts the
    // comparisons that ended with the session online, so the save uploads
    // once the count has moved. A manager without a session to fetch with
    // counts the check as made at once.
    virtual void CheckServerCopy() { ++mServerCopyChecks; }
    uint32_t ServerCopyChecks() const { return mServerCopyChecks; }
    // The logged-in account's credential, which tells the save's cloud
    // records of one account from another's; empty when there is none.
    virtual std::string CloudAccount() { return std::string(); }
    // The save game has applied the server's copy: the local copy is now
    // the server's.
    virtual void OnServerCopyApplied() {}

    // When logged in, clears the login's step counters and goes back to the
    // login step; otherwise nothing.
    void ReturnToLogin();
    // When the login state is 2 to 8, clears the login's step counters and
    // goes back to state 1 so that the login runs again; otherwise nothing.
    virtual void RestartLogin();

    // The game server's requests. Each completion runs once, on the main
    // thread from Update; a session without the network answers
    // ONLINE_RESULT_OFFLINE there.
    // Request 38: the player's birth date.
    virtual void SendBirthday(int32_t year, int32_t month, int32_t day,
                              ResultCompletion completion);
    // Request 51: play time kept while the session was away.
    virtual void SendPendingTime(int64_t value, ResultCompletion completion);
    // Request 41: the server's copy of the player's progress.
    virtual void RequestProgressSync(ReplyCompletion completion);
    // Request 17: the arena's score for the current leaderboard, with the
    // player's display name and credential; the answer carries the gifts it
    // earned and the player's previous score.
    virtual void PostLeaderboardScore(int32_t score, const std::string& displayName,
                                      const std::string& credential,
                                      const std::string& leaderboardName,
                                      ReplyCompletion completion);
    // Request 40: the day's goal for the story chapter; the answer carries
    // "dailyGoals" (a result of -20002 when the server has none today).
    virtual void RequestDailyGoals(int32_t chapter, ReplyCompletion completion);
    // Request 42: a stage of the day's goal was reached.
    virtual void ReportDailyGoalStage(ReplyCompletion completion);
    // The social requests of a network (4 Facebook): request 85 shares a
    // photo's bytes, request 96 logs in by the player's own choice
    // ("manual" 1). Each answers 0 when it is sent, and its completion then
    // runs once with the server's answer (which carries "isFirst",
    // "isReward" and "isNeedReload"); a session that cannot send answers
    // ONLINE_RESULT_OFFLINE at once and never runs the completion.
    static constexpr int32_t kRequestPhotoShare = 85;
    static constexpr int32_t kRequestSocialLogIn = 96;
    virtual int32_t SendPhotoShare(int32_t network, std::vector<uint8_t> photo,
                                   ReplyCompletion completion);
    virtual int32_t SendSocialLogIn(int32_t network, ReplyCompletion completion);

    // Set once the online services' start-up succeeded.
    bool IsServicesInitialised() const { return mServicesInitialised; }
    // ONLINE_UPDATE_NONE, _REQUIRED or _OPTIONAL, from the login's answer.
    int32_t UpdateState() const { return mUpdateState; }
    // The login to the game server has finished successfully.
    bool IsLoginFinished() const { return mLoginFinished; }
    // The check of the save game's server copy is over.
    bool IsCloudCheckDone() const { return mCloudCheckDone; }
    // The main menu settles the check itself when there is nothing to compare.
    void MarkCloudCheckDone() { mCloudCheckDone = true; }
    // The login's token, empty until logged in.
    const std::string& Token() const { return mToken; }
    // The player's account as the login named it: the credential the
    // leaderboards file scores under and the name they show; both empty
    // until a login gave them.
    const std::string& Credential() const { return mCredential; }
    const std::string& DisplayName() const { return mDisplayName; }

    // The gifts a server answer granted, each a {"gifts": [...]} document,
    // waiting in arrival order for the friends and gifts screen to grant
    // them; taking them empties the queue.
    void QueueGifts(const Json::Value& document) { mGiftQueue.push_back(document); }
    const std::vector<Json::Value>& QueuedGifts() const { return mGiftQueue; }
    std::vector<Json::Value> TakeQueuedGifts() { return std::exchange(mGiftQueue, {}); }

    // Seconds until the current leaderboard ends on the server's clock,
    // never negative; 0 when none is known.
    int64_t GetLeaderboardTimeLeft() const;
    // The server's clock in seconds: the last answer's time plus the local
    // time since; the local clock until a server has answered.
    int64_t ServerTime() const;
    void SetServerTime(int64_t serverSeconds);
    void SetLeaderboardEnd(int64_t serverSeconds) { mLeaderboardEnd = serverSeconds; }

    // The launch and user-state reports, recorded in the order made (the
    // analytics channel that sends them comes later).
    void TrackLaunch(bool firstTime, bool resumed) {
        mLaunchTracks.push_back({firstTime, resumed});
    }
    void TrackUserState(const std::string& reason) { mUserStateTracks.push_back(reason); }
    // The HUD's reports: the player paused the play, and an item the player
    // lacked the resources for (its kind, "coin" or "cash", and its name).
    void TrackPause() { ++mPauseTracks; }
    void TrackNotEnoughResources(const std::string& kind, const std::string& item) {
        mShortageTracks.push_back(kind + " " + item);
    }
    int32_t PauseTracks() const { return mPauseTracks; }
    const std::vector<std::string>& ShortageTracks() const { return mShortageTracks; }
    const std::vector<LaunchTrack>& LaunchTracks() const { return mLaunchTracks; }
    const std::vector<std::string>& UserStateTracks() const { return mUserStateTracks; }
    void SetPendingLaunchRecord(const LaunchRecord& record) { mPendingLaunch = record; }
    // The pending launch record while it is worth sending at `serverTime`;
    // taking it (or finding it too old) drops it.
    std::optional<LaunchRecord> TakePendingLaunchRecord(int64_t serverTime);

protected:
    void SetReady(bool ready) { mReady = ready; }
    void SetLoginState(int32_t state) { mLoginState = state; }
    void SetSecondServiceState(int32_t state) { mSecondServiceState = state; }
    void SetServerCopyQuestion(bool asked, bool checking) {
        mServerCopyAsked = asked;
        mServerCopyChecking = checking;
    }
    int32_t LoginAttempts() const { return mLoginAttempts; }
    int32_t LoginSteps() const { return mLoginSteps; }
    void CountLoginStep() { ++mLoginSteps; }
    void CountLoginAttempt() { ++mLoginAttempts; }
    void SetServicesInitialised(bool initialised) { mServicesInitialised = initialised; }
    void SetUpdateState(int32_t state) { mUpdateState = state; }
    void SetLoginFinished(bool finished) { mLoginFinished = finished; }
    void SetCloudCheckDone(bool done) { mCloudCheckDone = done; }
    void CountServerCopyCheck() { ++mServerCopyChecks; }
    void SetToken(const std::string& token) { mToken = token; }
    void SetAccount(const std::string& credential, const std::string& displayName) {
        mCredential = credential;
        mDisplayName = displayName;
    }
    // Runs `completion` from the next Update's RunDeferred.
    void Defer(std::function<void()> completion);
    // Runs the deferred completions, oldest first, including those they
    // defer in turn only on the next call.
    void RunDeferred();

private:
    bool mOnline = false;
    bool mReady = false;
    int32_t mLoginState = 0;
    int32_t mSecondServiceState = 0;
    bool mServerCopyAsked = false;
    bool mServerCopyChecking = false;
    int32_t mLoginAttempts = 0;
    int32_t mLoginSteps = 0;
    bool mServicesInitialised = false;
    int32_t mUpdateState = ONLINE_UPDATE_NONE;
    bool mLoginFinished = false;
    bool mCloudCheckDone = false;
    uint32_t mServerCopyChecks = 0;
    std::string mToken;
    std::string mCredential;
    std::string mDisplayName;
    std::vector<Json::Value> mGiftQueue;
    int64_t mServerTimeBase = 0;
    int64_t mServerTimeTakenMs = -1;
    int64_t mLeaderboardEnd = 0;
    std::vector<LaunchTrack> mLaunchTracks;
    std::vector<std::string> mUserStateTracks;
    int32_t mPauseTracks = 0;
    std::vector<std::string> mShortageTracks;
    std::optional<LaunchRecord> mPendingLaunch;
    std::vector<std::function<void()>> mDeferred;
};
