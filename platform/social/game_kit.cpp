#include "platform/social/game_kit.h"

#include <memory>
#include <mutex>

#include "platform/run_loop.h"

namespace platform::social {

namespace {

struct LoginView : ViewController {};

struct State {
    GameKitWorld world;
    bool authenticated = false;
    std::string playerId;
    GKLocalPlayer::AuthenticateHandler handler;
    std::unique_ptr<LoginView> loginView;
};

std::mutex gLock;

State& Shared() {
    static State* state = new State();  // lives until the process ends
    return *state;
}

// Applies the result to the player and calls the handler with it, on the
// main run loop.
bool Deliver() {
    GKAuthenticationResult result;
    GKLocalPlayer::AuthenticateHandler handler;
    ViewController* view = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        State& state = Shared();
        if (!state.handler || state.world.authentication.empty())
            return false;
        result = state.world.authentication.front();
        state.world.authentication.pop_front();
        handler = state.handler;
        if (result.withViewController) {
            state.loginView = std::make_unique<LoginView>();
            view = state.loginView.get();
        } else {
            state.authenticated = result.authenticated;
            state.playerId = result.authenticated ? result.playerId : std::string();
        }
    }
    RunLoop::Main().Perform([handler, view, result] {
        handler(view, result.error);
        // The user answers the log-in view on a later turn.
        if (view)
            RunLoop::Main().Perform([] { Deliver(); });
    });
    return true;
}

}  // namespace

void SetGameKitWorld(GameKitWorld world) {
    std::lock_guard<std::mutex> lock(gLock);
    State& state = Shared();
    state.world = std::move(world);
    state.authenticated = false;
    state.playerId.clear();
    state.handler = nullptr;
}

void EditGameKitWorld(const std::function<void(GameKitWorld&)>& edit) {
    std::lock_guard<std::mutex> lock(gLock);
    edit(Shared().world);
}

bool DeliverNextAuthentication() {
    return Deliver();
}

ViewController* LastAuthenticationViewController() {
    std::lock_guard<std::mutex> lock(gLock);
    return Shared().loginView.get();
}

bool GameKitHasLocalPlayerClass() {
    std::lock_guard<std::mutex> lock(gLock);
    return Shared().world.available;
}

GKLocalPlayer* GKLocalPlayer::LocalPlayer() {
    static GKLocalPlayer player;
    return GameKitHasLocalPlayerClass() ? &player : nullptr;
}

bool GKLocalPlayer::IsAuthenticated() const {
    std::lock_guard<std::mutex> lock(gLock);
    return Shared().authenticated;
}

std::string GKLocalPlayer::PlayerId() const {
    std::lock_guard<std::mutex> lock(gLock);
    return Shared().playerId;
}

void GKLocalPlayer::SetAuthenticateHandler(AuthenticateHandler handler) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        Shared().handler = std::move(handler);
    }
    Deliver();
}

void GKLocalPlayer::GenerateIdentityVerificationSignature(IdentityCompletion completion) {
    std::optional<GKIdentitySignature> identity;
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        identity = Shared().world.identity;
        error = Shared().world.identityError;
    }
    RunLoop::Main().Perform([completion, identity, error] {
        if (error || !identity)
            completion("", {}, {}, 0,
                       error ? error
                             : std::optional<GKError>(GKError{"GKErrorDomain", 1,
                                                              "The requested operation could not "
                                                              "be completed.",
                                                              {}}));
        else
            completion(identity->publicKeyUrl, identity->signature, identity->salt,
                       identity->timestamp, std::nullopt);
    });
}

void GKPlayer::LoadPhotoForSize(int32_t size, PhotoCompletion completion) const {
    std::optional<Image> photo = size == 0 ? info_.smallPhoto : info_.normalPhoto;
    std::optional<GKError> error = info_.photoError;
    if (error || photo->Empty())
        photo.reset();
    RunLoop::Main().Perform([completion, photo, error] { completion(photo, error); });
}

void GKPlayer::LoadPlayersForIdentifiers(
    const std::vector<std::string>& ids,
    std::function<void(std::optional<std::vector<std::shared_ptr<GKPlayer>>>,
                       std::optional<GKError>)>
        completion) {
    std::optional<std::vector<std::shared_ptr<GKPlayer>>> players;
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        const GameKitWorld& world = Shared().world;
        error = world.playersError;
        if (!world.playersAnswerNull) {
            players.emplace();
            for (const std::string& id : ids) {
                auto found = world.players.find(id);
                if (found != world.players.end())
                    players->push_back(std::make_shared<GKPlayer>(found->second));
            }
        }
    }
    RunLoop::Main().Perform([completion, players, error] { completion(players, error); });
}

std::optional<std::string> GKLocalPlayer::Alias() const {
    std::lock_guard<std::mutex> lock(gLock);
    if (!Shared().authenticated)
        return std::nullopt;
    return Shared().world.localAlias;
}

void GKLocalPlayer::LoadPhotoForSize(int32_t size, GKPlayer::PhotoCompletion completion) const {
    std::optional<Image> photo;
    {
        std::lock_guard<std::mutex> lock(gLock);
        photo = size == 0 ? Shared().world.localSmallPhoto : Shared().world.localNormalPhoto;
    }
    if (photo->Empty())
        photo.reset();
    RunLoop::Main().Perform([completion, photo] { completion(photo, std::nullopt); });
}

void GKLocalPlayer::LoadFriends(
    std::function<void(std::optional<std::vector<GKFriendEntry>>, std::optional<GKError>)>
        completion) const {
    std::optional<std::vector<GKFriendEntry>> friends;
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        friends = Shared().world.friends;
        error = Shared().world.friendsError;
    }
    RunLoop::Main().Perform([completion, friends, error] { completion(friends, error); });
}

void LoadTurnBasedMatches(std::function<void(uint64_t, std::optional<GKError>)> done) {
    uint64_t count = 0;
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        count = Shared().world.turnBasedMatches;
        error = Shared().world.matchesError;
    }
    RunLoop::Main().Perform([done, count, error] { done(error ? 0 : count, error); });
}

}  // namespace platform::social
