// The Game Center network (5) over GameKit's local player: one process-wide
// client object that authenticates the player, adds the log-in and log-out
// requests GameKit's answers call for to the facade's queue, remembers the
// last player of the device, builds the access token from the identity
// signature and counts the player's turn-based matches; and the backend
// that hands it the requests of the network.
//
// Authentication results are processed where the facade updates (the game
// online manager's thread), handed there from GameKit's answers. Answers to one request
// (the identity signature, the match count) reach that request by its id
// through the facade's completion queue, so a log-in pushed in front of it
// meanwhile never takes them and a request popped meanwhile is never touched.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KQSocialLib/SNSWrapperBase.h"
#include "platform/social/game_kit.h"
#include "platform/view.h"

namespace sociallib {

class GameCenterSNSWrapper;
class GameCenterKQSocialLib;

// The delegate of the match count.
class GCEncodingDelegate {
public:
    virtual ~GCEncodingDelegate() = default;
    // {"numberMatches": count}; null for a missing result.
    virtual void GKEncodingDidFinishWithResult(const std::map<std::string, int64_t>* result,
                                               int32_t requestId) = 0;
    virtual void GKEncodingDidFailWithError(const platform::social::GKError& error,
                                            int32_t requestId) = 0;
};

// Counts the local player's turn-based matches for NUMBER_OF_MATCHES.
class GCEncoding {
public:
    explicit GCEncoding(GCEncodingDelegate* delegate) : m_delegate(delegate) {}
    GCEncodingDelegate* delegate() const { return m_delegate; }
    void setDelegate(GCEncodingDelegate* delegate) { m_delegate = delegate; }
    // The answer goes to the delegate for the request of `requestId`.
    void getNumberOfMatches(int32_t requestId);

private:
    GCEncodingDelegate* m_delegate;
};

class GameCenterKQSocialLib : public GCEncodingDelegate,
                              public std::enable_shared_from_this<GameCenterKQSocialLib> {
public:
    // The library's own error domain and code.
    static constexpr const char* kErrorDomain = "KQSocialLib_GKEncoding";
    static constexpr int64_t kErrorCode = 300;

    static void setGameViewControoler(platform::ViewController* controller);
    static platform::ViewController* gameViewController();
    // Remembers the player on the device under "<prefix>.GCSocialLib_PlayerID"
    // (prefix: the setting "social.defaultsPrefix"); true when it changed.
    static bool storePlayerId(const std::string& playerId);
    static std::string playerIdKey();
    // The library's error for a message (no "error_msg" entry when null).
    static platform::social::GKError libraryError(const std::optional<std::string>& message);

    // The single instance; made by GameCenterCreate.
    static std::shared_ptr<GameCenterKQSocialLib> instance();
    static std::shared_ptr<GameCenterKQSocialLib> init();

    GameCenterKQSocialLib();
    ~GameCenterKQSocialLib() override;

    void authenticateLocalPlayer();
    void onAuthenticateHandler(const std::optional<platform::social::GKError>& error);
    void updateAccessToken();
    bool gameCenterKQSocialLib_isLoggedIn() const { return isLoggedIn; }
    static void setError(const platform::social::GKError& error, SNSRequestState* request);
    void sendError(const std::optional<std::string>& message);
    void PresentModalViewController(platform::ViewController* controller);
    void DismissModalViewController(platform::ViewController* controller);
    void SetWrapper(GameCenterSNSWrapper* wrapper) { m_gameCenterWrapper = wrapper; }
    // The achievement cache, filled from GameKit at each log-in.
    void loadAchievements();

    // The people of the network. Answers that come from GameKit reach the
    // request of `request`'s id.
    void gameCenterKQSocialLib_getUid(SNSRequestState& request);
    void gameCenterKQSocialLib_getName(SNSRequestState& request);
    void gameCenterKQSocialLib_getAvatar(SNSRequestState& request, int32_t sizeFlag);
    // False when no user-data answer delivered the player.
    bool gameCenterKQSocialLib_getUserAvatar(SNSRequestState& request,
                                             const std::optional<std::string>& playerId);
    void gameCenterKQSocialLib_getFriends(SNSRequestState& request);
    void gameCenterKQSocialLib_getUserData(SNSRequestState& request,
                                           const std::vector<std::string>& ids);

    // Achievements, challenges and GameKit's views.
    // The cached percent of an achievement; a new one at 0 when none is.
    double getAchievementForIdentifier(const std::string& identifier);
    void gameCenterKQSocialLib_gotAchievement(SNSRequestState& request,
                                              const std::vector<std::string>& identifiers);
    void gameCenterKQSocialLib_incrementAchievement(SNSRequestState& request,
                                                    const std::string& identifier,
                                                    double progress);
    void gameCenterKQSocialLib_resetAchievements(SNSRequestState& request);
    void gameCenterKQSocialLib_issueAchievementChallenge(SNSRequestState& request,
                                                         const std::string& identifier,
                                                         const std::vector<std::string>& players,
                                                         const std::string& message);
    void gameCenterKQSocialLib_selectAchievementChallengeablePlayers(
        SNSRequestState& request, const std::string& identifier,
        const std::vector<std::string>& players);
    void gameCenterKQSocialLib_issueLeaderboardChallenge(int32_t requestId,
                                                         const platform::social::GKScoreEntry& score,
                                                         const std::vector<std::string>& players,
                                                         const std::string& message);
    void onLeaderboardChallengeablePlayers(
        int32_t requestId, const std::optional<std::vector<platform::social::GKScoreEntry>>& scores,
        int64_t challengeScore, const std::optional<platform::social::GKError>& error);
    void gameCenterKQSocialLib_showLeaderboardByID(const std::string& identifier);
    void showAchievements();
    // The Game Center view on screen, or null.
    platform::social::GKGameCenterViewController* shownGameCenterView() const {
        return gameCenterView_.get();
    }

    void GKEncodingDidFinishWithResult(const std::map<std::string, int64_t>* result,
                                       int32_t requestId) override;
    void GKEncodingDidFailWithError(const platform::social::GKError& error,
                                    int32_t requestId) override;

    platform::social::GKLocalPlayer* localPlayer = nullptr;
    std::optional<std::string> m_accessToken;
    std::unique_ptr<GCEncoding> gcEncoding;
    platform::ViewController* authVC = nullptr;
    int64_t gameOrientation = 0;
    std::optional<std::string> m_uid;
    // Set where GameKit answers, read where the facade updates.
    std::atomic<bool> isLoggedIn{false};
    std::atomic<bool> m_isManualLogin{false};
    std::mutex achievementsLock;
    std::map<std::string, double> achievementsDictionary;
    // The presentation style the log-in view is given (over the current
    // context).
    int32_t authVCModalStyle = 0;
    GameCenterSNSWrapper* m_gameCenterWrapper = nullptr;
    // Players met in user-data answers, for their photos; an id keeps the
    // first object.
    std::map<std::string, std::shared_ptr<platform::social::GKPlayer>> otherPlayers;

private:
    void onReportAchievementDone(int32_t requestId,
                                 const std::optional<platform::social::GKError>& error);
    // The challenge flow after the players' lookup (systems from 8.0).
    void ShowChallengeSheet(int32_t requestId, const std::vector<std::string>& players);

    std::unique_ptr<platform::social::GKChallengeSheet> challengeSheet_;
    std::unique_ptr<platform::social::GKGameCenterViewController> gameCenterView_;
    void onPhoto(SNSRequestState& request, const std::optional<platform::Image>& photo,
                 const std::optional<platform::social::GKError>& error);
    SNSRequestState* NewLogin(bool authenticated);
};

// The plain entry points the backend drives the client object with.
bool GameCenterIsAvailable();
void GameCenterCreate(bool autoLogInDisabled);
bool GameCenterIsLoggedIn();
void GameCenterAuthenticate();
void GameCenterSetGameViewController(platform::ViewController* controller);
void GameCenterSetWrapper(GameCenterSNSWrapper* wrapper);
std::string GameCenterGetAccessToken();
void GameCenterGetNumberOfMatches(int32_t requestId);
void GameCenterGetUid(SNSRequestState& request);
void GameCenterGetName(SNSRequestState& request);
void GameCenterGetAvatar(SNSRequestState& request, int32_t sizeFlag);
void GameCenterGetUserAvatar(SNSRequestState& request, const std::string& playerId);
void GameCenterGetFriends(SNSRequestState& request);
void GameCenterGetUserData(SNSRequestState& request, const std::vector<std::string>& ids);
void GameCenterGotAchievements(SNSRequestState& request, const std::vector<std::string>& ids);
void GameCenterIncrementAchievement(SNSRequestState& request, const std::string& id,
                                    double progress);
void GameCenterIssueAchievementChallenge(SNSRequestState& request, const std::string& id,
                                         const std::string& joinedPlayers,
                                         const std::string& message);
void GameCenterSelectAchievementChallengeablePlayers(SNSRequestState& request,
                                                     const std::string& id,
                                                     const std::string& joinedPlayers);
void GameCenterPostLeaderboardScore(SNSRequestState& request, const std::string& id,
                                    int32_t score, bool makeDefault, uint32_t context);
void GameCenterGetLeaderboards(SNSRequestState& request);
void GameCenterSelectLeaderboardChallengeablePlayers(SNSRequestState& request,
                                                     const std::string& id);
void GameCenterIssueLeaderboardChallenge(SNSRequestState& request, const std::string& id,
                                         const std::string& joinedPlayers,
                                         const std::string& message);
// The ids joined with "," (no blanks, no trailing comma).
std::string GameCenterJoinPlayers(const std::vector<std::string>& players);
// Player ids split at every ","; empty pieces stay.
std::vector<std::string> GameCenterSplitPlayers(const std::string& joined);

class GameCenterSNSWrapper : public SNSWrapperBase {
public:
    ~GameCenterSNSWrapper() override;
    void init(SNSRequestState& request) override;
    void getUid(SNSRequestState& request) override;
    void getFriends(SNSRequestState& request) override;
    void getFriendsData(SNSRequestState& request) override;
    void getUserData(SNSRequestState& request) override;
    void getUserNames(SNSRequestState& request) override;
    void getName(SNSRequestState& request) override;
    void getAvatar(SNSRequestState& request) override;
    void getUserAvatar(SNSRequestState& request) override;
    void issueAchievementChallenge(SNSRequestState& request) override;
    void selectAchievementChallengeablePlayers(SNSRequestState& request) override;
    void gotAchievement(SNSRequestState& request) override;
    void gotMultipleAchievements(SNSRequestState& request) override;
    void issueLeaderboardChallenge(SNSRequestState& request) override;
    void selectLeaderboardChallengeablePlayers(SNSRequestState& request) override;
    void postLeaderboardScore(SNSRequestState& request) override;
    void getLeaderboards(SNSRequestState& request) override;
    void showAchievements(SNSRequestState& request) override;
    void incrementAchievement(SNSRequestState& request) override;
    void resetAchievements(SNSRequestState& request) override;
    void showLeaderboardByID(SNSRequestState& request) override;
    void getAppid(SNSRequestState& request) override;
    void likeApplication(SNSRequestState& request) override;
    void postMessageToWall(SNSRequestState& request) override;
    void login(SNSRequestState& request) override;
    void triggerAutoLogIn(SNSRequestState& request) override;
    void logout(SNSRequestState& request) override;
    void getNumberOfMatches(SNSRequestState& request) override;
    bool isLoggedIn() override;
    void update() override {}
    std::string getAccessToken() override;
    std::string getAuthToken() override;

    // The refusal of the operations that need an authenticated player.
    static void notAuthenticated(SNSRequestState& request);
    // Refuses the request when nobody is logged in; true when it did.
    bool refusedUnauthenticated(SNSRequestState& request);
};

// Registers the backend with the registry, with GameCenterIsAvailable as
// its device test.
void RegisterGameCenterBackend();

}  // namespace sociallib
