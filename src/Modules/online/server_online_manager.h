// The game's online session when a server is configured: one worker thread
// logs the player in (client start-up, authorization, alerts, the lobby
// profile) and then feeds the queued requests to the back end of their
// target; the main thread's step fires every finished request's callback.
// Screens and managers never reach a back end themselves: they queue a
// COnlineRequest here. The game owns the manager. Without a configured
// server the game gives it no session steps: it never goes online, and
// every request it is given completes with ONLINE_RESULT_OFFLINE on the
// worker's next turn, in the order given.
//
// Threads: the worker (turns, back-end updates, dispatch), the main thread
// (Update, every callback, the account facts) and the back ends' own
// threads, which write a request's result and response and then its state
// 2. Lock order: the done-list lock may be held while taking the queue
// lock, never the reverse.
#pragma once

#include <json/value.h>
#include <kqwebtools/thread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data_center.h"
#include "halce_server_manager.h"
#include "online_manager.h"
#include "online_request.h"

class CFedServerManager;
class CSnsServerManager;

// One back end of the session. Send runs on the worker thread; the back end
// completes the request on any thread, state last. Its destructor cancels
// what it still has running and waits for completions already running, so
// nothing writes a request after the back end is gone.
class IFedSession;

class IOnlineBackEnd {
public:
    virtual ~IOnlineBackEnd() = default;
    virtual void Send(COnlineRequest* request) = 0;
    virtual void Update() = 0;
    // The social back end starts in the login's state 1; the others are
    // ready at once.
    virtual bool IsInitialised() { return true; }
    virtual void Init() {}
    // Takes the mark a kick left (the account logged in elsewhere); only
    // the federation back end's alert stream leaves one.
    virtual bool TakeKick() { return false; }
};

// What the session asks of the game and the device.
class IOnlineSessionHost {
public:
    virtual ~IOnlineSessionHost() = default;
    // The application is shutting down: the worker stops.
    virtual bool IsTerminating() = 0;
    virtual bool IsInternetReachable() = 0;
};

// What the session steps ask of the save game, the screens and the popups.
class IOnlineSessionGame {
public:
    struct Button {
        std::string label;
        int32_t id;
        bool flag;
    };
    using Answer = std::function<void(int32_t button)>;
    // Three display texts of a profile for the save-conflict popup.
    using SummaryTexts = std::vector<std::string>;

    virtual ~IOnlineSessionGame() = default;
    // Step 0's facts of the game object; null skips the data-centre step.
    virtual DataCenterListing* DataCenters() = 0;
    virtual std::string Country() = 0;
    // The online-services client exists (made here when it does not).
    virtual void EnsureOnlineClient() = 0;
    // A session of the run succeeded for the first time.
    virtual void OnFirstSession() = 0;

    virtual bool SaveFileExistedAtStart() = 0;
    virtual bool CloudDecisionApplied() = 0;
    virtual bool HardResetMade() = 0;
    virtual bool LoadAccountProfileRequested() = 0;
    virtual void ClearLoadAccountProfileRequest() = 0;
    // The stored "cloud uploads held" flag; SaveJsonSection writes it.
    virtual bool UploadsHeld() = 0;
    virtual void SetUploadsHeld(bool held) = 0;
    virtual void MarkJsonSectionChanged() = 0;
    virtual void SaveJsonSection() = 0;
    // The local profile's "_tz" (0 on a device that never had one).
    virtual Json::Value LocalStamp() = 0;
    virtual void SetLocalStamp(const Json::Value& stamp) = 0;
    virtual bool IsFreshProfile() = 0;
    // The two summaries and whether each side is behind the other.
    virtual void CompareProfiles(const Json::Value& server, SummaryTexts* local,
                                 SummaryTexts* remote, bool* localBehind, bool* serverBehind) = 0;
    virtual void SetPendingServerProfile(const Json::Value& profile) = 0;
    // The player chose this device's game over the server's copy under
    // `shownStamp` (null: the copy that could not be read).
    virtual void KeepLocalProfile(const Json::Value* shownStamp) = 0;
    // A fetch's view of the player's choice of this device's game: 0 none
    // was made, 1 it stands over this copy (the stamp the player was shown;
    // null for a copy still unreadable), 2 it was dropped (the copy moved)
    // and the copy is compared as any other. A game without the choice says 0.
    virtual int32_t CheckLocalChoice(const Json::Value* /*serverStamp*/) { return 0; }
    // The server copy is another game than the local one and has more
    // progress (another device of the account played on), and the local
    // copy is not already marked to replace it. A game without the check
    // says no.
    virtual bool ServerCopyAhead(const Json::Value& /*server*/) { return false; }
    // The server copy is the local game under another stamp (equal but for
    // "_tz"). A game without the check says no.
    virtual bool DiffersOnlyInStamp(const Json::Value& /*server*/) { return false; }
    // A fetch read the server copy: the save compares its uploads with it.
    virtual void OnServerCopyRead(const Json::Value& /*server*/) {}

    // A top screen that is no loading screen, a main menu not asking, no
    // popup open.
    virtual bool ReadyForProfileCheck() = 0;
    virtual void ShowSystemConfirm(const std::string& textKey, std::vector<Button> buttons,
                                   Answer answer) = 0;
    virtual void ShowSaveConflict(const SummaryTexts& local, const SummaryTexts& remote,
                                  Answer answer) = 0;
    // A confirm box whose text shows both copies' summaries: the text's
    // "%s" take the local summary's three texts, then the server's. A game
    // without the summaries shows the plain text.
    virtual void ShowProfileQuestion(const std::string& textKey, const SummaryTexts& /*local*/,
                                     const SummaryTexts& /*remote*/, std::vector<Button> buttons,
                                     Answer answer) {
        ShowSystemConfirm(textKey, std::move(buttons), std::move(answer));
    }
    virtual void HideWaiting(int32_t kind) = 0;
    // A text of the "UI" section as a plain message box (the kick's
    // notice); a game without the popup manager shows nothing.
    virtual void ShowPopText(const std::string& /*textKey*/) {}
};

// What the social log-in and the composite requests ask of the game, the
// device and the other back ends. Everything is called on the main thread.
class IOnlineSocialGame {
public:
    struct SnsIdentity {
        bool loggedIn = false;
        std::string uid;
        std::string token;
    };
    using Answer = std::function<void(int32_t button)>;

    virtual ~IOnlineSocialGame() = default;
    // A social network's state (4 Facebook, 5 Game Center).
    virtual SnsIdentity Identity(int32_t network) = 0;
    // The anonymous account's user name and password, and its credential
    // text ("anonymous:..."); never logged.
    virtual void AnonymousAccount(std::string* userName, std::string* password,
                                  std::string* credential) = 0;
    // A confirm box with the standard buttons (0 confirms).
    virtual void ShowConfirm(const std::string& textKey, Answer answer) = 0;
    virtual void ShowWaiting(int32_t kind) = 0;
    // The federation alert service stopped and started again; 0 on success.
    virtual int32_t RestartAlertService() = 0;
    virtual void RegisterPushEndpoint(int32_t accountType) = 0;
    // The save game's friends section reset and saved, the anonymous
    // account's session dropped: another account's game takes over.
    virtual void ForgetAnonymousAccount() = 0;
    virtual void SetStoreCredential(const std::string& credential) = 0;
    virtual void DisconnectLobbyGame() = 0;
    // The first-login reward: coins added to the stored inventory, the
    // section saved and the game's balance set.
    virtual void AddRewardCoins(int32_t coins) = 0;
    // The automatic log-in's conditions and its start.
    virtual bool CanStartAutoLogin() = 0;
    virtual bool IsSocialManagerInitialised() = 0;
    virtual void StartSnsLogin(int32_t network) = 0;
    // The save game's friends section.
    virtual std::vector<std::string> SocialFriends() = 0;
    virtual std::vector<std::string> GameFriends() = 0;
    virtual void SaveSocialFriends(const std::vector<std::string>& credentials) = 0;
};

// The cloud profile of a fetch's answer ("t", "s", "profile"), deciphered
// with the fetch's token, unpacked when it travelled packed (`packed` tells)
// and without its null members; false when a member is missing, the text
// does not decipher to JSON or its packed text is damaged.
bool DecodeProfileAnswer(const std::string& token, const Json::Value& answer, Json::Value* profile,
                         bool* nullsRemoved, bool* packed = nullptr);
bool RemoveNullMembers(Json::Value& value);

class CServerOnlineManager final : public COnlineManager, public IHalceSession {
public:
    enum SessionLoginState : int32_t {
        kNotStarted = 0,
        kInitialising = 1,
        kReadyToAuthorize = 2,
        kAuthorizing = 3,
        kAuthorized = 4,
        kStartingAlerts = 5,
        kAlertsRunning = 6,
        kInitialisingProfile = 7,
        kLoggedIn = 8,
    };
    static constexpr int32_t kTurnMs = 100;
    static constexpr int32_t kFirstLeaderboardRefreshMs = 30000;
    static constexpr int32_t kNoLeaderboardRefresh = 268435455;
    static constexpr int32_t kOpInit = 0;
    static constexpr int32_t kOpAuthorize = 3;
    static constexpr int32_t kOpSession = 4;
    static constexpr int32_t kOpLobbyProfile = 5;
    static constexpr int32_t kOpLeaderboardInfo = 63;
    static constexpr int32_t kOpCloudUpload = 59;
    static constexpr int32_t kOpStartAlerts = 75;
    static constexpr int32_t kInitSucceededBefore = -10002;
    static constexpr int32_t kInitFailed = -10001;
    static constexpr int32_t kAuthorizeFailed = -10005;
    static constexpr int32_t kAnonymousAccount = 20;

    struct BackEnds {
        // Null, with no federation session below: the session has no
        // federation back end, and its requests complete with
        // ONLINE_RESULT_UNSUPPORTED.
        std::unique_ptr<IOnlineBackEnd> federation;
        // Null: the lobby game-server manager, made for this session.
        std::unique_ptr<IOnlineBackEnd> lobby;
        // Null: the social-network manager, made for this session.
        std::unique_ptr<IOnlineBackEnd> social;
        // With no federation back end above: the federation back end on
        // this session (the save game's friends, the server time).
        IFedSession* federationSession = nullptr;
    };

    CServerOnlineManager(IOnlineSessionHost* host, BackEnds backEnds);
    ~CServerOnlineManager() override;

    void StartThread() override;
    void Update(int32_t deltaMs) override;

    // Copies `request` into the pending queue; the caller keeps its own.
    void QueueRequest(const COnlineRequest& request);
    void FireFinishedRequests();

    // The session steps' start of a login attempt: the reset below, then
    // the session request armed (opcode 4, its callback gets the attempt's
    // result) and the session online.
    void BeginLoginAttempt(COnlineRequest::Callback sessionResult);
    // Back to a fresh session: offline, login state 0, the lobby profile,
    // name and flags cleared, the lobby manager reset.
    void Reset();

    int32_t GetSessionLoginState() const { return loginState_.load(); }
    bool IsSessionOnline() const { return online_.load(); }
    bool IsSessionReady() const { return sessionReady_; }
    // The lobby logged in again after the session: ready and finished.
    void MarkSessionUp() {
        sessionReady_ = true;
        SetLoginFinished(true);
    }
    bool IsAuthorizationRefused() const { return authorizationRefused_; }
    // The account was logged in elsewhere and this session was logged out.
    bool WasKickedOut() const { return kickedOut_; }
    bool IsClientInitialised() const { return clientInitialised_; }
    int32_t GetUpdateRequirement() const { return updateRequirement_; }
    const std::string& GetUserName() const { return userName_; }

    // Account facts.
    int32_t GetCurrentAccountType() override;
    std::string GetCredential(int32_t accountType);
    std::string GetCurrentCredential() override;
    std::string CloudAccount() override { return GetCurrentCredential(); }
    std::string GetAccountUserName();
    static int32_t GetTrackingAccountId(int32_t accountType);
    std::string GetDisplayName();
    std::string GetAccessToken();
    int32_t GetLobbyState();
    // The lobby state the steps wait for; tests stand a scripted lobby in.
    void SetLobbyStateForTests(std::function<int32_t()> state) { lobbyState_ = std::move(state); }
    int32_t GetLobbyStateForSteps() { return lobbyState_ ? lobbyState_() : GetLobbyState(); }

    // Session facts for the screens.
    bool GetLeaderboardInfo(Json::Value& out) const;
    int64_t GetLeaderboardTimeLeftSeconds() const;
    void SetLeaderboardRefreshDelay(int32_t milliseconds) {
        leaderboardCountdown_ = milliseconds + 1000;
    }
    void OnLeaderboardInfo(bool failed, const Json::Value& answer);
    void PushRewardNotice(const Json::Value& notice) { rewardNotices_.push_back(notice); }
    bool PopRewardNotice(Json::Value& out);
    void SetArea(const std::string& area) { area_ = area; }
    void SetDataCenter(const std::string& dataCenter) { dataCenter_ = dataCenter; }

    // IHalceSession.
    bool IsLinkingCredential() override { return linkingCredential_.load(); }
    bool IsWaitingForSession() override { return false; }
    void SetLinkingCredential(bool linking) { linkingCredential_ = linking; }

    // The game's older calls: keep-alive 48, play time 51, the cloud
    // profile 59 ("set" when forced, else "merge").
    void SendKeepAlive(std::function<void()> completion) override;
    void UploadPlayTime(int32_t seconds, ResultCompletion completion) override;
    void UploadProfile(const Json::Value& document, bool force, ProfileCompletion completion,
                       void* context) override;

    // --- The request catalogue (server_online_requests.cpp) ---
    // Each builds one request, queues a copy and returns 0; the answer
    // reaches `callback` on the main thread. The user data is the context
    // the callback gets; `extra` travels beside it (opcode 85: the image).
    using Callback = COnlineRequest::Callback;
    static constexpr const char* kLoginScope =
        "storage message leaderboard leaderboard_ro social social_group";
    static constexpr int32_t kMissingParameter = -22;

    // Target 1, the federation back end.
    int32_t Login(int32_t accountType, const std::string& userName, const std::string& password,
                  bool fullScope, Callback callback, void* userData, void* extra);
    int32_t LinkCredential(const std::string& userName, const std::string& password,
                           int32_t credentialType, int32_t linkTo, const std::string& ifExists,
                           Callback callback, void* userData, void* extra);
    int32_t DeleteMessages(const std::string& messageId, Callback callback, void* userData,
                           void* extra);
    int32_t GetInboxMessages(Callback callback, void* userData, void* extra);
    int32_t GetSecuredMessages(bool deleteThem, Callback callback, void* userData, void* extra);
    // The prepared requests: the caller's own, opcode and target set here;
    // -22 (nothing queued) without their string parameter.
    int32_t AcceptRequest(COnlineRequest& request);
    int32_t DeleteRequest(const std::string& requestId, Callback callback, void* userData,
                          void* extra);
    int32_t GetFriendList(int32_t offset, int32_t limit, Callback callback, void* userData,
                          void* extra);
    int32_t AddFriend(COnlineRequest& request);
    int32_t ImportFriend(const std::string& fromCredential, const std::string& secret,
                         Callback callback, void* userData, void* extra);
    int32_t RedeemCoupon(const std::string& code, Callback callback, void* userData, void* extra);

    // Target 2, the lobby game server; each sends "token".
    int32_t InitLobbyProfile(Callback callback, void* userData, void* extra);
    int32_t RequestLeaderboardPage(Callback callback, void* userData, void* extra);
    int32_t RequestLeaderboardEntry(const std::string& credential, Callback callback,
                                    void* userData, void* extra);
    int32_t RequestOwnLeaderboardEntry(Callback callback, void* userData, void* extra);
    int32_t RequestDailyScores(Callback callback, void* userData, void* extra);
    int32_t PostLeaderboardScore(int32_t score, Callback callback, void* userData, void* extra);
    // The loopback session's form (name, credential and board given) stays
    // reachable beside the lobby's own.
    using COnlineManager::PostLeaderboardScore;
    int32_t RequestGiftBoxes(Callback callback, void* userData, void* extra);
    int32_t RequestUserProfile(const std::string& credential, Callback callback, void* userData,
                               void* extra);
    int32_t RequestUserProfiles(const std::vector<std::string>& credentials, Callback callback,
                                void* userData, void* extra);
    int32_t RequestGiftList(Callback callback, void* userData, void* extra);
    int32_t SendGift(const std::vector<std::string>& ids, const std::string& credential,
                     Callback callback, void* userData, void* extra);
    int32_t AcceptGift(const std::string& messageId, Callback callback, void* userData,
                       void* extra);
    int32_t SetBirthday(int32_t year, int32_t month, int32_t day, Callback callback, void* userData,
                        void* extra);
    // The caller passes the story chapter (the quest manager's).
    int32_t RequestDailyGoals(int32_t chapter, Callback callback, void* userData, void* extra);
    int32_t SendDailyGoalsPanel(Callback callback, void* userData, void* extra);
    int32_t SendDailyGoalStep(Callback callback, void* userData, void* extra);
    // The daily goal's forms of requests 40 and 42, over the two above.
    void RequestDailyGoals(int32_t chapter, ReplyCompletion completion) override;
    void ReportDailyGoalStage(ReplyCompletion completion) override;
    // The birth-date screen's request 38 and the resume's play time (51),
    // over the catalogue's requests.
    void SendBirthday(int32_t year, int32_t month, int32_t day,
                      ResultCompletion completion) override;
    void SendPendingTime(int64_t value, ResultCompletion completion) override;
    // The HUD's social log-in by the player's choice (request 96).
    int32_t SendSocialLogIn(int32_t network, ReplyCompletion completion) override;
    // The HUD's photo share (request 85): the request owns its copy of the
    // bytes, kept by its completion until the request is gone.
    int32_t SendPhotoShare(int32_t network, std::vector<uint8_t> photo,
                           ReplyCompletion completion) override;
    int32_t RequestArenaEntry(Callback callback, void* userData, void* extra);
    int32_t SendKeepAliveRequest(Callback callback, void* userData, void* extra);
    int32_t ReportPlayTime(int32_t time, Callback callback, void* userData, void* extra);
    int32_t ClaimMessageItem(const std::string& messageId,
                             const std::vector<std::pair<std::string, std::string>>& items,
                             Callback callback, void* userData, void* extra);
    int32_t SendFirstLoginNotice(Callback callback, void* userData, void* extra);
    int32_t FetchCloudProfile(Callback callback, void* userData, void* extra);
    // What an upload's body leaves of the lobby's packet for the reply that
    // serves the profile back: the server's own members beside it.
    static constexpr int32_t kProfileReplyReserve = 512;
    // A profile that cannot be enciphered is not sent: an empty "profile"
    // with "set" would erase the server's copy. The request then completes
    // with the cipher's result (-1 or -2) and reaches no back end. One whose
    // body would leave less than kProfileReplyReserve bytes of the lobby's
    // packet goes packed, with "set" (PackCloudProfile); one that does not
    // fit even so is logged and completes unsent with ONLINE_RESULT_TOO_LONG.
    int32_t UploadCloudProfile(const Json::Value& document, bool set, Callback callback,
                               void* userData, void* extra);
    int32_t RequestKeyValue(const std::string& key, Callback callback, void* userData, void* extra);

    // Target 3, the social networks (4 Facebook, 5 Game Center).
    int32_t SnsLogout(int32_t network, Callback callback, void* userData, void* extra);
    int32_t SnsLogin(int32_t network, Callback callback, void* userData, void* extra);
    int32_t SnsGetFriends(int32_t network, int32_t page, int32_t limit, Callback callback,
                          void* userData, void* extra);
    int32_t SnsGetUserData(int32_t network, const std::vector<std::string>& credentials,
                           Callback callback, void* userData, void* extra);
    int32_t SnsGetUserDataByCredential(const std::string& credential, Callback callback,
                                       void* userData, void* extra);
    int32_t SnsSendGameRequest(COnlineRequest& request);
    // `photo` (the extra pointer) is a std::vector<uint8_t> the social back
    // end copies.
    int32_t SnsPostPhoto(int32_t network, int32_t byteCount, Callback callback, void* userData,
                         void* photo);
    int32_t SnsUnlockAchievement(const std::string& achievement, Callback callback, void* userData,
                                 void* extra);
    int32_t SnsPostScore(int32_t score, Callback callback, void* userData, void* extra);

    // The first member name of the lobby profile's "leaderboard", in the
    // object's ascending order; empty without one.
    std::string GetCurrentLeaderboardName() const;
    const std::string& GetProfileToken() const { return profileToken_; }
    // Tests replace the cipher to show the refused upload.
    using ProfileCipher = std::function<int32_t(const std::string& key, int32_t timeStamp,
                                                const Json::Value& document, std::string* signature,
                                                std::string* enciphered)>;
    void SetProfileCipher(ProfileCipher cipher) { profileCipher_ = std::move(cipher); }

    // --- The session steps (server_online_session.cpp) ---
    enum SessionStep : int32_t {
        kChooseDataCenter = 0,
        kArm = 1,
        kWaitLogin = 2,
        kFetchProfile = 3,
        kProfileRequested = 4,
        kProfileRetryWait = 5,
        kProfileCheck = 6,
        kWaitPlayer = 7,
        kOnline = 8,
        kLoginRetryWait = 9,
    };
    static constexpr int32_t kProfileRetryMs = 3000;
    // Fetches of the cloud profile that fail in a row (a copy too large for
    // one lobby frame, a damaged one, a lobby that never answers it) before
    // the player is told and the session goes on with this device's game.
    static constexpr int32_t kProfileFetchTries = 3;
    // A round of fetches the lobby only refused (a passing error, not a copy
    // that would not read) holds the uploads as well, and the session, once
    // online, fetches again this long after, until the lobby answers.
    static constexpr int32_t kUnreachedRefetchMs = 30000;
    static constexpr int32_t kLoginRetryMs = 5000;
    static constexpr int32_t kNoProfileOnDataCenter = -20008;
    // Null: the steps do not run (the tests drive the login by hand).
    void SetSessionGame(IOnlineSessionGame* game) {
        sessionGame_ = game;
        RaiseServerCopyQuestion();
    }
    void UpdateSession(int32_t deltaMs);
    int32_t GetSessionStep() const { return sessionStep_; }
    const std::string& GetSessionStatus() const { return sessionStatus_; }
    void RestartSession();
    void RefetchProfile();
    // Before the save uploads: the server copy is fetched and compared
    // again (RefetchProfile), when the session is online.
    void CheckServerCopy() override;
    void OnProfileFetched(int32_t result, const Json::Value& answer);
    void OnLoadProfileAnswer(int32_t button);
    void OnKeepLocalAnswer(int32_t button);
    void OnConflictAnswer(int32_t button);
    void ConfirmConflictChoice(bool declined);
    // No one can be asked: the local data is kept with the cloud uploads
    // held (the keep-local answer) and the pending check is over.
    void KeepLocalUnasked();
    bool IsProfileCheckPending() const { return profileCheckPending_; }
    // The process-wide first-answer flag, for the tests.
    static void ResetFirstProfileAnswer();

    // --- Social log-in and composite requests (server_online_social.cpp) ---
    static constexpr int32_t kOpSocialLogin = 96;
    static constexpr int32_t kOpCredentialList = 99;
    static constexpr int32_t kConflict = 409;
    static constexpr int32_t kNotOnPage = -40000;
    // Null: the social log-ins complete with their first step's failure, or
    // ONLINE_RESULT_UNSUPPORTED once a step succeeded, and the composites
    // with nothing merged from the save game.
    void SetSocialGame(IOnlineSocialGame* game) { socialGame_ = game; }
    // Stops and starts the federation's alert stream again; 0 on success,
    // -1 without the federation back end of its own.
    int32_t RestartFederationAlerts();
    // Each completes the caller's request (opcode 96) exactly once with
    // the outcome and, on success, {"isFirst","isNeedReload","isReward"}.
    void LoginSnsManual(int32_t network, Callback callback, void* userData, void* extra);
    void LoginWithSns(int32_t network, Callback callback, void* userData, void* extra);
    void RelinkSns(int32_t network, Callback callback, void* userData, void* extra);
    // Main thread, each frame: starts Facebook's, else Game Center's,
    // automatic log-in while none runs.
    void TrySnsAutoLogin();
    void SetAutoLoginWanted(bool facebook, bool gameCenter) {
        autoFacebook_ = facebook;
        autoGameCenter_ = gameCenter;
    }
    void EndSocialLogin() { socialLoginRunning_ = false; }
    bool IsSocialLoginRunning() const { return socialLoginRunning_; }
    struct AccountSwitch {
        bool switched = false;
        std::string credentialId;
        std::string socialUserId;
        int32_t trackingAccountType = 0;
        int32_t trackingSocialType = 0;
    };
    const AccountSwitch& GetAccountSwitch() const { return accountSwitch_; }
    size_t OpenSocialLogins() const { return socialLogins_.size(); }

    // The composites: one outer request (its own opcode 90-95) completed
    // once, when every sub-request's answer is merged.
    int32_t GetSnsFriends(Callback callback, void* userData, void* extra);
    int32_t GetSocialFriendPage(int32_t page, int32_t pageSize, Callback callback, void* userData,
                                void* extra);
    int32_t GetFriendPage(int32_t offset, int32_t limit, Callback callback, void* userData,
                          void* extra);
    int32_t GetInboxAndRequests(Callback callback, void* userData, void* extra);
    int32_t GetLeaderboard(Callback callback, void* userData, void* extra);
    int32_t RequestFriendRequestList(Callback callback, void* userData, void* extra);
    size_t OpenComposites() const { return composites_.size(); }

    size_t PendingCount();
    size_t DoneCount();
    // A copy of the pending request at `index` (an empty one past the end).
    COnlineRequest PendingAt(size_t index);

private:
    static void ThreadEntry(void* manager, void* argument);
    void ThreadLoop();
    void Turn();
    void FailPendingOffline();
    void Dispatch();
    void SendDirect(int32_t opcode, int32_t target, Json::Value params, int32_t nextState);
    void Authorize();
    void HandTo(COnlineRequest* request);
    void OnLoginStepResult(const COnlineResponse& response);
    void FailSession(int32_t code);
    void SetLoginStateLocked(int32_t state);
    void SetOnlineLocked(bool online);
    void CompleteSessionRequest();
    IOnlineBackEnd* BackEndFor(int32_t target);

    IOnlineSessionHost* host_;
    bool autoFacebook_ = true;
    bool autoGameCenter_ = true;
    std::atomic<bool> linkingCredential_{false};
    std::atomic<bool> online_{false};
    std::atomic<int32_t> loginState_{kNotStarted};
    std::unique_ptr<IOnlineBackEnd> federation_;
    std::unique_ptr<IOnlineBackEnd> lobby_;
    HalceServerManager* halce_ = nullptr;
    CFedServerManager* fed_ = nullptr;
    std::unique_ptr<IOnlineBackEnd> social_;
    CSnsServerManager* sns_ = nullptr;
    bool sessionReady_ = false;
    std::string userName_;
    Json::Value lobbyProfile_;
    kqwebtools::Mutex queueLock_;
    // Signalled, with queueLock_ held, when a request is queued, the
    // session goes online or the thread is to end: an offline thread waits
    // on it rather than turning on a timer.
    kqwebtools::Condition queueWake_{queueLock_};
    kqwebtools::Mutex doneLock_;
    std::unique_ptr<kqwebtools::Thread> thread_;
    std::atomic<bool> running_{false};
    std::deque<Json::Value> rewardNotices_;
    std::deque<std::unique_ptr<COnlineRequest>> pending_;
    std::vector<std::unique_ptr<COnlineRequest>> done_;
    COnlineRequest sessionRequest_;
    std::atomic<bool> authorizationRefused_{false};
    bool kickedOut_ = false;
    std::atomic<bool> clientInitialised_{false};
    int32_t updateRequirement_ = ONLINE_UPDATE_NONE;
    int32_t leaderboardCountdown_ = kFirstLeaderboardRefreshMs;
    int32_t Queue(int32_t opcode, int32_t target, Json::Value params, Callback callback,
                  void* userData, void* extra);
    Json::Value TokenParams();
    // Session thread: authorizes the current account again when its token
    // has aged out.
    void RenewAccessTokenIfGone();
    void ResealCloudProfile(Json::Value& params);
    static constexpr int64_t kRenewalRetryMs = 5000;
    int64_t lastRenewalMs_ = 0;
    void AddLeaderboardName(Json::Value& params) const;

    void SetStep(int32_t step) {
        sessionStep_ = step;
        stepMs_ = 0;
        RaiseServerCopyQuestion();
    }
    // The save uploads only once the session is online: until then the
    // server's copy has not been fetched and compared with the local one
    // (steps 0 to 7 and the log-in retry), or the player has still to
    // answer the conflict (step 7).
    void RaiseServerCopyQuestion() {
        if (sessionGame_ == nullptr)
            return;
        SetServerCopyQuestion(sessionStep_ == kWaitPlayer && profileCheckPending_,
                              sessionStep_ != kOnline);
    }
    void LoadServerProfile();

    IOnlineSessionGame* sessionGame_ = nullptr;
    std::function<int32_t()> lobbyState_;
    DataCenterStep dataCenterStep_;
    int32_t sessionStep_ = kChooseDataCenter;
    int32_t stepMs_ = 0;
    int64_t sessionClockMs_ = 0;
    bool sessionResultReady_ = false;
    int32_t sessionResultCode_ = 0;
    std::string sessionStatus_;
    Json::Value serverProfile_;
    bool profileCheckPending_ = false;
    bool localBehind_ = false;
    bool serverBehind_ = false;
    bool serverChosen_ = false;
    bool otherProfile_ = false;
    // Failed fetches in a row, and whether the run's player has been told
    // that the cloud copy could not be read.
    int32_t failedFetches_ = 0;
    bool serverCopyUnread_ = false;
    bool unreadCopyTold_ = false;
    // Of the round's failed fetches, those whose answer came but did not
    // decode; a round without any was the lobby refusing (unreached).
    int32_t undecodedFetches_ = 0;
    bool serverCopyUnreached_ = false;
    bool unreachedCopyTold_ = false;
    bool refetchWhenReached_ = false;
    void OnUnreadableCopyAnswer(int32_t button);

    // One composite request: the outer request and its answers' count.
    struct Composite {
        std::unique_ptr<COnlineRequest> outer;
        int32_t expected = 0;
        int32_t received = 0;
    };
    void OnSocialLoginStep(const COnlineResponse& answer);
    void OnNewAccountAnswer(COnlineRequest* login, int32_t button);
    void OnSwitchAccountAnswer(COnlineRequest* login, int32_t button);
    void AskNewAccount(COnlineRequest* login);
    COnlineRequest* NewSocialLogin(Callback callback, void* userData, void* extra);
    void CompleteSocialLogin(COnlineRequest* login, int32_t code, Json::Value response);
    bool IsOpenSocialLogin(const COnlineRequest* login) const;
    Callback SocialStep();
    int32_t StartComposite(int32_t opcode, Callback callback, void* userData, void* extra,
                           Composite** context);
    Callback CompositeStep(bool snsFriends);
    void OnCompositeAnswer(const COnlineResponse& answer);
    void OnSnsFriendsAnswer(const COnlineResponse& answer);
    void CompleteComposite(Composite* composite);
    Composite* OpenComposite(void* extra) const;

    IOnlineSocialGame* socialGame_ = nullptr;
    bool socialLoginRunning_ = false;
    AccountSwitch accountSwitch_;
    std::vector<std::unique_ptr<COnlineRequest>> socialLogins_;
    std::vector<std::unique_ptr<Composite>> composites_;

    std::string area_;
    std::string dataCenter_;
    std::string profileToken_;
    ProfileCipher profileCipher_;
    // The server's copy was last seen packed (fetched so, or uploaded so):
    // the next upload replaces it rather than merging beside it.
    std::atomic<bool> serverCopyPacked_{false};
};
