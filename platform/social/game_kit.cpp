#include "platform/social/game_kit.h"

#include <memory>
#include <mutex>

#include "platform/run_loop.h"

namespace platform::social {

namespace {

struct LoginView : ViewController {};

struct State {
    GameKitWorld world;
    GameKitLog log;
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
    state.log = GameKitLog{};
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

GameKitLog TakeGameKitLog() {
    std::lock_guard<std::mutex> lock(gLock);
    GameKitLog log = std::move(Shared().log);
    Shared().log = GameKitLog{};
    return log;
}

void LoadAchievements(
    std::function<void(std::optional<std::map<std::string, double>>, std::optional<GKError>)>
        done) {
    std::optional<std::map<std::string, double>> achievements;
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        error = Shared().world.achievementsLoadError;
        if (!error)
            achievements = Shared().world.achievements;
    }
    RunLoop::Main().Perform([done, achievements, error] { done(achievements, error); });
}

void ReportAchievements(const std::vector<std::pair<std::string, double>>& achievements,
                        std::function<void(std::optional<GKError>)> done) {
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        State& state = Shared();
        state.log.achievementReports.push_back(achievements);
        error = state.world.reportError;
        if (!error)
            for (const auto& [id, percent] : achievements)
                state.world.achievements[id] = percent;
    }
    RunLoop::Main().Perform([done, error] { done(error); });
}

void ResetAchievements(std::function<void(std::optional<GKError>)> done) {
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        State& state = Shared();
        ++state.log.resets;
        error = state.world.resetError;
        if (!error)
            state.world.achievements.clear();
    }
    RunLoop::Main().Perform([done, error] { done(error); });
}

void SelectChallengeablePlayers(
    const std::string& achievement, const std::vector<std::string>& players,
    std::function<void(std::vector<std::string>, std::optional<GKError>)> done) {
    (void)achievement;
    std::vector<std::string> chosen;
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        const GameKitWorld& world = Shared().world;
        error = world.selectError;
        for (const std::string& player : players)
            for (const std::string& allowed : world.challengeablePlayers)
                if (player == allowed)
                    chosen.push_back(player);
    }
    RunLoop::Main().Perform([done, chosen, error] { done(chosen, error); });
}

void NoteChallengeSheet(const GKChallengeSheet& sheet) {
    std::lock_guard<std::mutex> lock(gLock);
    Shared().log.challengeSheets.push_back(sheet.Players());
}

void IssueChallenge(const std::vector<std::string>& players, const std::string& message) {
    (void)message;
    std::lock_guard<std::mutex> lock(gLock);
    Shared().log.directChallenges.push_back(players);
}

void LoadLeaderboards(
    std::function<void(std::optional<std::vector<GKLeaderboardInfo>>, std::optional<GKError>)>
        done) {
    std::optional<std::vector<GKLeaderboardInfo>> list;
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        list = Shared().world.leaderboards;
        error = Shared().world.leaderboardsError;
    }
    RunLoop::Main().Perform([done, list, error] { done(list, error); });
}

void LoadScores(const GKScoreQuery& query,
                std::function<void(std::optional<std::vector<GKScoreEntry>>,
                                   std::optional<GKError>)>
                    done) {
    std::optional<std::vector<GKScoreEntry>> result;
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        State& state = Shared();
        state.log.scoreQueries.push_back(query);
        error = state.world.scoresError;
        if (!error) {
            result.emplace();
            auto board = state.world.scores.find(query.category);
            if (board != state.world.scores.end()) {
                int32_t rank = 0;
                for (const GKScoreEntry& entry : board->second) {
                    bool wanted = true;
                    if (!query.playerIds.empty()) {
                        wanted = false;
                        for (const std::string& id : query.playerIds)
                            wanted = wanted || id == entry.playerId;
                    } else if (query.playerScope == 1) {
                        auto player = state.world.players.find(entry.playerId);
                        wanted = entry.playerId == state.playerId ||
                                 (player != state.world.players.end() && player->second.isFriend);
                    }
                    if (!wanted)
                        continue;
                    ++rank;
                    if (rank >= query.rangeLocation &&
                        rank < query.rangeLocation + query.rangeLength)
                        result->push_back(entry);
                }
            }
        }
    }
    RunLoop::Main().Perform([done, result, error] { done(result, error); });
}

void ReportScore(const GKScoreReport& report, std::function<void(std::optional<GKError>)> done) {
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        Shared().log.scoreReports.push_back(report);
        error = Shared().world.scoreReportError;
    }
    RunLoop::Main().Perform([done, error] { done(error); });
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
