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
};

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

// The local player's turn-based matches, counted.
void LoadTurnBasedMatches(std::function<void(uint64_t count, std::optional<GKError> error)> done);

}  // namespace platform::social
