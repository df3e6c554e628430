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
#include <optional>
#include <string>
#include <vector>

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

struct GameKitWorld {
    bool available = true;
    std::deque<GKAuthenticationResult> authentication;
    std::optional<GKIdentitySignature> identity = GKIdentitySignature{};
    std::optional<GKError> identityError;
    uint64_t turnBasedMatches = 0;
    std::optional<GKError> matchesError;
};

void SetGameKitWorld(GameKitWorld world);
// Delivers the next scripted result to the installed handler on the main
// run loop; false when the script is done or no handler is installed.
bool DeliverNextAuthentication();
// The log-in view GameKit handed over last (tests check its style).
ViewController* LastAuthenticationViewController();

// Whether the runtime has the class "GKLocalPlayer".
bool GameKitHasLocalPlayerClass();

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
    void SetAuthenticateHandler(AuthenticateHandler handler);
    void GenerateIdentityVerificationSignature(IdentityCompletion completion);
};

// The local player's turn-based matches, counted.
void LoadTurnBasedMatches(std::function<void(uint64_t count, std::optional<GKError> error)> done);

}  // namespace platform::social
