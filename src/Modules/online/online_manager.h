// The game's online session as the rest of the game uses it: its login
// state, the keep-alive sent when the app goes to the background, the
// uploads of the play time and of the player's profile (the save game's
// key-value document), and its main-thread step. The program's manager is
// offline and never logs in; tests install scripted ones (online_doubles.h).
//
// A manager publishes itself as the instance in its constructor and clears
// it in its destructor. Everything here runs on the main thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

// The result a request gets when the session cannot send it.
constexpr int32_t ONLINE_RESULT_OFFLINE = -10007;
// The login state of a logged-in session.
constexpr int32_t ONLINE_LOGIN_STATE_LOGGED_IN = 8;
// The login step ReturnToLogin goes back to.
constexpr int32_t ONLINE_LOGIN_STATE_LOGIN = 3;
// The state the second service must report before profiles are uploaded.
constexpr int32_t ONLINE_SECOND_SERVICE_READY = 2;

class COnlineManager {
public:
    // (result: 0 on success; the server's answer object, which carries
    // "time_zone"; the context given with the upload).
    using ProfileCompletion =
        std::function<void(int32_t result, const Json::Value& response, void* context)>;
    using ResultCompletion = std::function<void(int32_t result)>;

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
    // The save game has applied the server's copy: the local copy is now
    // the server's.
    virtual void OnServerCopyApplied() {}
    // Reports the use of an item (by its name) to the analytics events; a
    // session without the network drops it.
    virtual void TrackItemUse(const std::string& /*itemName*/) {}

    // When logged in, clears the login's step counters and goes back to the
    // login step; otherwise nothing.
    void ReturnToLogin();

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

private:
    bool mOnline = false;
    bool mReady = false;
    int32_t mLoginState = 0;
    int32_t mSecondServiceState = 0;
    bool mServerCopyAsked = false;
    bool mServerCopyChecking = false;
    int32_t mLoginAttempts = 0;
    int32_t mLoginSteps = 0;
};

// The session without the network. Its login attempt ends at once without
// logging in, so nothing is ever sent: the keep-alive and the play time are
// dropped unanswered (the play time stays unreported for a later session),
// and a profile upload, which the save game only starts once logged in,
// completes on the next step with ONLINE_RESULT_OFFLINE.
class COfflineOnlineManager final : public COnlineManager {
public:
    void StartThread() override { SetReady(true); }
    void Update(int32_t deltaMs) override;
    void SendKeepAlive(std::function<void()> /*completion*/) override {}
    void UploadPlayTime(int32_t /*seconds*/, ResultCompletion /*completion*/) override {}
    void UploadProfile(const Json::Value& document, bool force, ProfileCompletion completion,
                       void* context) override;

private:
    ProfileCompletion mRefused;
    void* mRefusedContext = nullptr;
};
