// GameKit as our own stand-in: a local player whose authentication follows
// a script, the identity-verification signature, and the count of the
// player's turn-based matches. Answers come where the device gives them:
// the authenticate handler and the identity and match completions on a
// later turn of the main run loop.
//
// The script is a list of authentication results. Installing the handler
// delivers the first; a result that carries the log-in view is followed by
// the next one on its own (the user's answer in the view); every other
// result waits for DeliverNextAuthentication (a switch of player, a
// log-out, a log-in in the system's settings).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"
#include "platform/view.h"

namespace platform::social {

struct GKError {
    std::string domain = "GKErrorDomain";
    int64_t code = 0;
    std::string localizedDescription;
    std::map<std::string, std::string> userInfo;
};

// GameKit's error code for a log-in the user cancelled.
inline constexpr int64_t kGKErrorCancelled = 2;

struct GKAuthenticationResult {
    // The log-in view comes with this result.
    bool withViewController = false;
    std::optional<GKError> error;
    // What the local player is after this result.
    bool authenticated = false;
    std::string playerId;
};

struct GKIdentitySignature {
    std::string publicKeyUrl = "https://gamekit.invalid/public-key.cer";
    std::vector<uint8_t> signature;
    std::vector<uint8_t> salt;
    uint64_t timestamp = 0;
};

// A player of the fixture world.
struct GKPlayerInfo {
    std::string playerId;
    // Absent: GameKit gives the player without an alias.
    std::optional<std::string> alias;
    bool isFriend = false;
    Image smallPhoto;
    Image normalPhoto;
    // A photo load of this player fails with it.
    std::optional<GKError> photoError;
};

// One element of GameKit's friend list: an id text, a player object (its id
// read from the player) or something else.
struct GKFriendEntry {
    enum Kind { kIdText, kPlayer, kOther } kind = kIdText;
    std::string playerId;
};

// A leaderboard of the game; a member GameKit gives without text is absent.
struct GKLeaderboardInfo {
    bool isLeaderboard = true;  // false: another kind of object in the list
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::optional<std::string> groupIdentifier;
};

struct GKScoreEntry {
    std::string playerId;
    int64_t value = 0;
};

// One score query as GameKit received it.
struct GKScoreQuery {
    std::vector<std::string> playerIds;  // empty: the player scope decides
    int32_t playerScope = 0;             // 0 global, 1 friends only
    int32_t timeScope = 2;               // 0 today, 1 week, 2 all time
    std::string category;
    int32_t rangeLocation = 1;
    int32_t rangeLength = 25;
};

struct GKScoreReport {
    std::string category;
    int64_t value = 0;
    uint64_t context = 0;
    bool shouldSetDefaultLeaderboardCalled = false;
};

struct GameKitWorld {
    bool available = true;
    // The local player's alias and photos, once authenticated.
    std::optional<std::string> localAlias = std::string("Demo Player");
    Image localSmallPhoto;
    Image localNormalPhoto;
    std::map<std::string, GKPlayerInfo> players;
    // Absent: the friend load answers no list.
    std::optional<std::vector<GKFriendEntry>> friends = std::vector<GKFriendEntry>{};
    std::optional<GKError> friendsError;
    // Players whose ids a load asks for are answered in that order; unknown
    // ids are left out. `playersAnswerNull` answers no list at all.
    bool playersAnswerNull = false;
    std::optional<GKError> playersError;
    std::deque<GKAuthenticationResult> authentication;
    std::optional<GKIdentitySignature> identity = GKIdentitySignature{};
    std::optional<GKError> identityError;
    uint64_t turnBasedMatches = 0;
    std::optional<GKError> matchesError;

    // Achievements: what GameKit holds (identifier to percent), its errors,
    // and the players a challenge may go to.
    std::map<std::string, double> achievements;
    std::optional<GKError> achievementsLoadError;
    std::optional<GKError> reportError;
    std::optional<GKError> resetError;
    std::vector<std::string> challengeablePlayers;
    std::optional<GKError> selectError;

    // Leaderboards and scores (per leaderboard, in rank order).
    std::optional<std::vector<GKLeaderboardInfo>> leaderboards =
        std::vector<GKLeaderboardInfo>{};
    std::optional<GKError> leaderboardsError;
    std::map<std::string, std::vector<GKScoreEntry>> scores;
    std::optional<GKError> scoresError;
    std::optional<GKError> scoreReportError;
};

// What the game sent to GameKit (tests read it).
struct GameKitLog {
    // Each report call: identifier and percent, in the call's order.
    std::vector<std::vector<std::pair<std::string, double>>> achievementReports;
    int resets = 0;
    std::vector<GKScoreQuery> scoreQueries;
    std::vector<GKScoreReport> scoreReports;
    // Challenges issued without a sheet, and sheets shown: the players.
    std::vector<std::vector<std::string>> directChallenges;
    std::vector<std::vector<std::string>> challengeSheets;
};
GameKitLog TakeGameKitLog();

// Reads a world fixture (JSON; the syntax is in content/demo/social's
// "gamekit_world.json"); false with a message naming what is wrong.
bool ParseGameKitWorld(std::string_view text, GameKitWorld& world, std::string& error);

void SetGameKitWorld(GameKitWorld world);
// Changes the world in place: the player stays as authenticated as they are.
void EditGameKitWorld(const std::function<void(GameKitWorld&)>& edit);
// Delivers the next scripted result to the installed handler on the main
// run loop; false when the script is done or no handler is installed.
bool DeliverNextAuthentication();
// The log-in view GameKit handed over last (tests check its style).
ViewController* LastAuthenticationViewController();

// Whether the runtime has the class "GKLocalPlayer".
bool GameKitHasLocalPlayerClass();

// A player object GameKit handed out.
class GKPlayer {
public:
    using PhotoCompletion =
        std::function<void(std::optional<Image> photo, std::optional<GKError> error)>;
    explicit GKPlayer(GKPlayerInfo info) : info_(std::move(info)) {}
    const std::string& PlayerId() const { return info_.playerId; }
    const std::optional<std::string>& Alias() const { return info_.alias; }
    bool IsFriend() const { return info_.isFriend; }
    // Size 0 the small photo, 1 the normal one; answered on the main loop.
    void LoadPhotoForSize(int32_t size, PhotoCompletion completion) const;

    // Loads the players of `ids` (main loop); a null list when GameKit
    // answers none.
    static void LoadPlayersForIdentifiers(
        const std::vector<std::string>& ids,
        std::function<void(std::optional<std::vector<std::shared_ptr<GKPlayer>>> players,
                           std::optional<GKError> error)>
            completion);

private:
    GKPlayerInfo info_;
};

class GKLocalPlayer {
public:
    using AuthenticateHandler =
        std::function<void(ViewController* viewController, std::optional<GKError> error)>;
    using IdentityCompletion =
        std::function<void(const std::string& publicKeyUrl, const std::vector<uint8_t>& signature,
                           const std::vector<uint8_t>& salt, uint64_t timestamp,
                           std::optional<GKError> error)>;

    // GameKit's local player; none when the runtime has no GameKit.
    static GKLocalPlayer* LocalPlayer();

    bool IsAuthenticated() const;
    std::string PlayerId() const;
    // The alias while authenticated.
    std::optional<std::string> Alias() const;
    void LoadPhotoForSize(int32_t size, GKPlayer::PhotoCompletion completion) const;
    void LoadFriends(std::function<void(std::optional<std::vector<GKFriendEntry>> friends,
                                        std::optional<GKError> error)>
                         completion) const;
    void SetAuthenticateHandler(AuthenticateHandler handler);
    void GenerateIdentityVerificationSignature(IdentityCompletion completion);
};

// Achievements. Every completion comes on the main run loop.
void LoadAchievements(
    std::function<void(std::optional<std::map<std::string, double>>, std::optional<GKError>)>
        done);
void ReportAchievements(const std::vector<std::pair<std::string, double>>& achievements,
                        std::function<void(std::optional<GKError>)> done);
void ResetAchievements(std::function<void(std::optional<GKError>)> done);
void SelectChallengeablePlayers(
    const std::string& achievement, const std::vector<std::string>& players,
    std::function<void(std::vector<std::string>, std::optional<GKError>)> done);
// A challenge without a sheet (systems below 8.0).
void IssueChallenge(const std::vector<std::string>& players, const std::string& message);

// The challenge sheet: the user closes it on a later turn after it is
// presented, sent or cancelled, and the completion runs then.
class GKChallengeSheet : public ViewController {
public:
    GKChallengeSheet(std::vector<std::string> players, std::function<void()> completion)
        : players_(std::move(players)), completion_(std::move(completion)) {}
    const std::vector<std::string>& Players() const { return players_; }
    void Close() {
        if (completion_)
            completion_();
    }
    std::weak_ptr<bool> AliveToken() const { return alive_; }

private:
    std::vector<std::string> players_;
    std::function<void()> completion_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
// Logs a sheet as shown (the presentation calls it).
void NoteChallengeSheet(const GKChallengeSheet& sheet);

// GameKit's own view of leaderboards (view state 0) or achievements (1).
class GKGameCenterViewController : public ViewController {
public:
    int32_t viewState = 0;
    int32_t leaderboardTimeScope = 1;
    std::string leaderboardCategory;
    std::function<void(GKGameCenterViewController&)> didFinish;
};

void LoadLeaderboards(
    std::function<void(std::optional<std::vector<GKLeaderboardInfo>>, std::optional<GKError>)>
        done);
// The scores of a query, in rank order within its range.
void LoadScores(const GKScoreQuery& query,
                std::function<void(std::optional<std::vector<GKScoreEntry>>,
                                   std::optional<GKError>)>
                    done);
void ReportScore(const GKScoreReport& report, std::function<void(std::optional<GKError>)> done);

// The local player's turn-based matches, counted.
void LoadTurnBasedMatches(std::function<void(uint64_t count, std::optional<GKError> error)> done);

}  // namespace platform::social
