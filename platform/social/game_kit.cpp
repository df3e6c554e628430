/*
 * Simulates GameKit from a world that holds the players, scores and errors to answer with.
 * ParseGameKitWorld builds such a world from JSON and SetGameKitWorld installs it in one shared
 * state, guarded by gLock. The loading and reporting functions copy their answer out under the
 * lock and pass it to the callback on a later turn of the main run loop, so callbacks may call
 * back in. Sign-in steps through a queue of results, one for each successful Deliver, and calls
 * worth checking afterwards are noted in a log that TakeGameKitLog empties.
 */
#include "platform/social/game_kit.h"

#include <memory>
#include <mutex>

#include <rapidjson/document.h>

#include "platform/run_loop.h"

namespace platform::social {

namespace {

struct LoginView : ViewController {};

// The player id is non-empty only while authenticated is true; Deliver and SetGameKitWorld change
// the two together. The state owns the log-in view, and others get plain pointers to it.
struct State {
    GameKitWorld world;
    GameKitLog log;
    bool authenticated = false;
    std::string playerId;
    GKLocalPlayer::AuthenticateHandler handler;
    std::unique_ptr<LoginView> loginView;
};

// Not recursive: a function that holds it must not call another one here that takes it. It is a
// different mutex from the one of the same name in the composers code.
std::mutex gLock;

// Callers hold gLock for as long as they use the reference.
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
        // Without a handler the queue is left alone, so results wait until one is set. The answer
        // false tells the caller that nothing was delivered.
        if (!state.handler || state.world.authentication.empty())
            return false;
        result = state.world.authentication.front();
        state.world.authentication.pop_front();
        // The handler is copied, so replacing it later does not affect the call queued below.
        handler = state.handler;
        // A result with a view leaves the signed-in state as it is; the outcome is the next result
        // in the queue. With a view step followed by an authenticated step for "p1", the first
        // delivery shows the view and the second signs in "p1".
        if (result.withViewController) {
            state.loginView = std::make_unique<LoginView>();
            view = state.loginView.get();
        } else {
            // The state changes here, before the handler's turn, so the handler already sees the
            // new sign-in state. A failed result also signs out a player who was signed in.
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

using Json = rapidjson::Value;

// The readers below set `error` and answer false on the first member of a
// wrong kind; absent members keep their defaults.
struct Reader {
    std::string& error;

    bool Fail(const std::string& where, const char* what) {
        error = where + ": " + what;
        return false;
    }
    // A null member counts as absent, so {"alias": null} keeps the default just as {} does. The
    // value passed in must be an object, which callers check first.
    const Json* Member(const Json& object, const char* key) {
        auto found = object.FindMember(key);
        return found == object.MemberEnd() || found->value.IsNull() ? nullptr : &found->value;
    }
    bool Text(const Json& object, const char* key, std::optional<std::string>& out,
              const std::string& where) {
        const Json* value = Member(object, key);
        if (!value)
            return true;
        if (!value->IsString())
            return Fail(where + "." + key, "not a text");
        // The length is passed along so that a text with an embedded zero character is not cut
        // short.
        out = std::string(value->GetString(), value->GetStringLength());
        return true;
    }
    bool Flag(const Json& object, const char* key, bool& out, const std::string& where) {
        const Json* value = Member(object, key);
        if (!value)
            return true;
        if (!value->IsBool())
            return Fail(where + "." + key, "not true or false");
        out = value->GetBool();
        return true;
    }
    bool Count(const Json& object, const char* key, uint64_t& out, const std::string& where) {
        const Json* value = Member(object, key);
        if (!value)
            return true;
        // Negative numbers and fractions such as 1.5 are refused, not rounded.
        if (!value->IsUint64())
            return Fail(where + "." + key, "not a count");
        out = value->GetUint64();
        return true;
    }
    // Reads two digits a byte, in either case: "0aFF" gives 0x0A and 0xFF. An absent member leaves
    // the output as it was, which is how the photo's default fill survives, while an empty text
    // empties it.
    bool Hex(const Json& object, const char* key, std::vector<uint8_t>& out,
             const std::string& where) {
        std::optional<std::string> text;
        if (!Text(object, key, text, where))
            return false;
        if (!text)
            return true;
        if (text->size() % 2 != 0)
            return Fail(where + "." + key, "not an even number of hex digits");
        out.clear();
        for (size_t i = 0; i < text->size(); i += 2) {
            int byte = 0;
            for (size_t j = i; j < i + 2; ++j) {
                const char c = (*text)[j];
                const int digit = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (digit < 0)
                    return Fail(where + "." + key, "not hex digits");
                // The first digit is moved up by one hex place: for "2f" the byte goes from 2 to 2
                // * 16 + 15 = 47.
                byte = byte * 16 + digit;
            }
            out.push_back(static_cast<uint8_t>(byte));
        }
        return true;
    }
    bool Error(const Json& object, const char* key, std::optional<GKError>& out,
               const std::string& where) {
        const Json* value = Member(object, key);
        if (!value)
            return true;
        // The code is the one required member. Looking it up through Member first matters because
        // RapidJSON's index operator must not be used on a missing key.
        if (!value->IsObject() || !Member(*value, "code") || !(*value)["code"].IsInt64())
            return Fail(where + "." + key, "not an error with a code");
        GKError made;
        made.code = (*value)["code"].GetInt64();
        std::optional<std::string> text;
        if (!Text(*value, "domain", text, where + "." + key))
            return false;
        if (text)
            made.domain = *text;
        // The text is reused, and a missing member leaves it untouched, so without the reset an
        // absent description would repeat the domain.
        text.reset();
        if (!Text(*value, "description", text, where + "." + key))
            return false;
        made.localizedDescription = text.value_or("");
        // The output is written only once all members are accepted.
        out = made;
        return true;
    }
    // A photo: {"size": [w, h], "fill": "rrggbb", "stripe": "rrggbb"}, at
    // most 512 pixels a side; the stripe colours every fourth column.
    bool Photo(const Json& object, const char* key, Image& out, const std::string& where) {
        const Json* value = Member(object, key);
        if (!value)
            return true;
        const std::string at = where + "." + key;
        if (!value->IsObject())
            return Fail(at, "not a photo");
        const Json* size = Member(*value, "size");
        if (!size || !size->IsArray() || size->Size() != 2 || !(*size)[0].IsInt() ||
            !(*size)[1].IsInt())
            return Fail(at, "no size [width, height]");
        const int width = (*size)[0].GetInt();
        const int height = (*size)[1].GetInt();
        // The limit bounds the memory one photo can ask for: 512 * 512 * 4 is 1048576 bytes.
        if (width < 1 || height < 1 || width > 512 || height > 512)
            return Fail(at, "each side must be 1 to 512 pixels");
        std::vector<uint8_t> fill = {0x80, 0x80, 0x80};
        std::vector<uint8_t> stripe;
        if (!Hex(*value, "fill", fill, at) || !Hex(*value, "stripe", stripe, at))
            return false;
        // Three bytes make a colour, and the pixel loop reads exactly indexes 0 to 2. An empty
        // fill is refused here, but an empty stripe means there is none.
        if (fill.size() != 3 || (!stripe.empty() && stripe.size() != 3))
            return Fail(at, "colours are six hex digits");
        // Using the fill as the stripe gives a plain photo without a special case in the loop.
        if (stripe.empty())
            stripe = fill;
        // The image is touched only after the last check, so a refused photo leaves it unchanged.
        out.width = width;
        out.height = height;
        out.rgba.clear();
        out.rgba.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Counting starts at the left edge: a photo 6 pixels wide has its stripe in
                // columns 0 and 4. Pixels go in row by row, fully opaque.
                const std::vector<uint8_t>& colour = x % 4 == 0 ? stripe : fill;
                out.rgba.insert(out.rgba.end(), {colour[0], colour[1], colour[2], 0xFF});
            }
        return true;
    }
};

}  // namespace

// Reads into a world of its own and moves it out at the very end, so a refused text leaves the
// caller's world as it was and only sets the error. Most of the error fields that the loading
// functions answer with are not read from the text; EditGameKitWorld can set them.
bool ParseGameKitWorld(std::string_view text, GameKitWorld& world, std::string& error) {
    rapidjson::Document document;
    // The iterative parser keeps its own stack on the heap, so deeply nested text cannot exhaust
    // the call stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        error = "GameKit world: not JSON (at byte " + std::to_string(document.GetErrorOffset()) +
                ")";
        return false;
    }
    if (!document.IsObject()) {
        error = "GameKit world: the top level is not an object";
        return false;
    }
    GameKitWorld made;
    Reader read{error};
    if (!read.Flag(document, "available", made.available, "world") ||
        !read.Count(document, "turnBasedMatches", made.turnBasedMatches, "world") ||
        !read.Error(document, "identityError", made.identityError, "world"))
        return false;
    if (const Json* local = read.Member(document, "local")) {
        if (!local->IsObject())
            return read.Fail("world.local", "not an object");
        // A "local" object without an alias means a player without one. The default alias stays
        // only when "local" itself is missing.
        made.localAlias.reset();
        if (!read.Text(*local, "alias", made.localAlias, "world.local") ||
            !read.Photo(*local, "small", made.localSmallPhoto, "world.local") ||
            !read.Photo(*local, "normal", made.localNormalPhoto, "world.local"))
            return false;
    }
    if (const Json* steps = read.Member(document, "authentication")) {
        if (!steps->IsArray())
            return read.Fail("world.authentication", "not a list");
        for (rapidjson::SizeType i = 0; i < steps->Size(); ++i) {
            const std::string at = "world.authentication[" + std::to_string(i) + "]";
            const Json& step = (*steps)[i];
            if (!step.IsObject())
                return read.Fail(at, "not an object");
            GKAuthenticationResult result;
            std::optional<std::string> player;
            if (!read.Flag(step, "view", result.withViewController, at) ||
                !read.Flag(step, "authenticated", result.authenticated, at) ||
                !read.Text(step, "player", player, at) || !read.Error(step, "error", result.error, at))
                return false;
            result.playerId = player.value_or("");
            // The order in the list is the order in which Deliver hands the results out.
            made.authentication.push_back(result);
        }
    }
    if (const Json* identity = read.Member(document, "identity")) {
        if (!identity->IsObject())
            return read.Fail("world.identity", "not an object");
        GKIdentitySignature signature;
        std::optional<std::string> url;
        std::optional<std::string> timestamp;
        if (!read.Text(*identity, "publicKeyUrl", url, "world.identity") ||
            !read.Hex(*identity, "signature", signature.signature, "world.identity") ||
            !read.Hex(*identity, "salt", signature.salt, "world.identity") ||
            !read.Text(*identity, "timestamp", timestamp, "world.identity"))
            return false;
        if (url)
            signature.publicKeyUrl = *url;
        if (timestamp) {
            uint64_t value = 0;
            for (char c : *timestamp) {
                // The bound is tested before multiplying and leaves room for a digit of 9, so the
                // sum below cannot wrap around. An empty text gives 0.
                if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10)
                    return read.Fail("world.identity.timestamp", "not a 64-bit count");
                value = value * 10 + static_cast<uint64_t>(c - '0');
            }
            signature.timestamp = value;
        }
        made.identity = signature;
    }
    if (const Json* players = read.Member(document, "players")) {
        if (!players->IsArray())
            return read.Fail("world.players", "not a list");
        for (rapidjson::SizeType i = 0; i < players->Size(); ++i) {
            const std::string at = "world.players[" + std::to_string(i) + "]";
            const Json& entry = (*players)[i];
            if (!entry.IsObject())
                return read.Fail(at, "not an object");
            GKPlayerInfo player;
            std::optional<std::string> id;
            // The id is the key in the players map, so an entry without one is refused. This
            // message replaces the one set by Text when the id has the wrong type.
            if (!read.Text(entry, "id", id, at) || !id || id->empty())
                return read.Fail(at, "no id");
            player.playerId = *id;
            if (!read.Text(entry, "alias", player.alias, at) ||
                !read.Flag(entry, "isFriend", player.isFriend, at) ||
                !read.Photo(entry, "small", player.smallPhoto, at) ||
                !read.Photo(entry, "normal", player.normalPhoto, at) ||
                !read.Error(entry, "photoError", player.photoError, at))
                return false;
            // If two entries share an id, the later one replaces the earlier.
            made.players[player.playerId] = player;
        }
    }
    if (const Json* friends = read.Member(document, "friends")) {
        if (!friends->IsArray())
            return read.Fail("world.friends", "not a list");
        // An empty list is kept apart from a missing one: "friends": [] answers an empty list,
        // while leaving it out keeps the default.
        made.friends.emplace();
        for (const Json& entry : friends->GetArray()) {
            GKFriendEntry element;
            if (entry.IsString()) {
                element.playerId = entry.GetString();
            } else if (entry.IsObject() && read.Member(entry, "player") &&
                       entry["player"].IsString()) {
                element.kind = GKFriendEntry::kPlayer;
                element.playerId = entry["player"].GetString();
            } else {
                // An entry of an unexpected kind is not refused but passed on as kOther, so that
                // callers can be shown a list with foreign elements in it.
                element.kind = GKFriendEntry::kOther;
            }
            made.friends->push_back(element);
        }
    }
    if (const Json* achievements = read.Member(document, "achievements")) {
        if (!achievements->IsObject())
            return read.Fail("world.achievements", "not an object");
        for (const auto& member : achievements->GetObject()) {
            if (!member.value.IsNumber())
                return read.Fail("world.achievements", "a percent is not a number");
            // Whole numbers are accepted too, so 50 is stored as 50.0.
            made.achievements[member.name.GetString()] = member.value.GetDouble();
        }
    }
    if (const Json* challengeable = read.Member(document, "challengeable")) {
        if (!challengeable->IsArray())
            return read.Fail("world.challengeable", "not a list");
        for (const Json& entry : challengeable->GetArray()) {
            if (!entry.IsString())
                return read.Fail("world.challengeable", "an id is not a text");
            made.challengeablePlayers.push_back(entry.GetString());
        }
    }
    if (const Json* boards = read.Member(document, "leaderboards")) {
        if (!boards->IsArray())
            return read.Fail("world.leaderboards", "not a list");
        made.leaderboards.emplace();
        for (const Json& entry : boards->GetArray()) {
            GKLeaderboardInfo board;
            if (!entry.IsObject()) {
                // As with friends, an element that is not an object is kept and marked instead of
                // refusing the text. A member of the wrong type inside an object does refuse it.
                board.isLeaderboard = false;
            } else if (!read.Text(entry, "identifier", board.identifier, "world.leaderboards") ||
                       !read.Text(entry, "title", board.title, "world.leaderboards") ||
                       !read.Text(entry, "group", board.groupIdentifier, "world.leaderboards")) {
                return false;
            }
            made.leaderboards->push_back(board);
        }
    }
    if (const Json* scores = read.Member(document, "scores")) {
        if (!scores->IsObject())
            return read.Fail("world.scores", "not an object");
        for (const auto& board : scores->GetObject()) {
            if (!board.value.IsArray())
                return read.Fail("world.scores", "a leaderboard's scores are not a list");
            // Looking the board up creates it, so a board with no scores exists with an empty
            // list. Entries keep the order of the text, which LoadScores uses as their ranking.
            std::vector<GKScoreEntry>& list = made.scores[board.name.GetString()];
            for (const Json& entry : board.value.GetArray()) {
                // The size is checked before the elements, since indexing past the end of a
                // RapidJSON array is not allowed.
                if (!entry.IsArray() || entry.Size() != 2 || !entry[0].IsString() ||
                    !entry[1].IsInt64())
                    return read.Fail("world.scores", "a score is not [player, value]");
                list.push_back({entry[0].GetString(), entry[1].GetInt64()});
            }
        }
    }
    world = std::move(made);
    return true;
}

// Starts over signed out, with an empty log and no handler. Set the world before the authenticate
// handler, because a handler set earlier is dropped here. The log-in view is kept until a later
// result with a view replaces it.
void SetGameKitWorld(GameKitWorld world) {
    std::lock_guard<std::mutex> lock(gLock);
    State& state = Shared();
    state.world = std::move(world);
    state.authenticated = false;
    state.playerId.clear();
    state.handler = nullptr;
    state.log = GameKitLog{};
}

// The edit runs under gLock, so it must change only the world it is given; calling another
// function here from inside it would deadlock. Unlike SetGameKitWorld, this keeps the handler, the
// sign-in state and the log.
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

// The object is one and the same for the whole process and reads its data from the shared state,
// so a pointer obtained earlier also sees a world installed later.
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

// Setting a handler uses up the first queued result at once, though the handler itself runs on a
// later turn. Deliver takes gLock, hence the inner block that releases it first.
void GKLocalPlayer::SetAuthenticateHandler(AuthenticateHandler handler) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        Shared().handler = std::move(handler);
    }
    Deliver();
}

// A configured error wins over a configured identity. With neither, the caller gets a general
// GameKit error of code 1, so a completion without an error always carries an identity.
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

// Size 0 picks the small photo and any other value the normal one. The player holds its own copy
// of the data, so no lock is needed, and later edits of the world do not reach it.
void GKPlayer::LoadPhotoForSize(int32_t size, PhotoCompletion completion) const {
    std::optional<Image> photo = size == 0 ? info_.smallPhoto : info_.normalPhoto;
    std::optional<GKError> error = info_.photoError;
    // An error or an empty image is reported as no photo at all, so receivers need not test the
    // image itself.
    if (error || photo->Empty())
        photo.reset();
    RunLoop::Main().Perform([completion, photo, error] { completion(photo, error); });
}

// Players come back in the order of the ids, and unknown ids are left out, so the list can be
// shorter than the request: asking for "a", "x" and "b" without an "x" gives two players. List and
// error are set independently, and both can reach the completion.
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
                if (found != world.players.end()) {
                    // An entry in the world's players is preferred; this applies only when the
                    // signed-in id has none.
                    players->push_back(std::make_shared<GKPlayer>(found->second));
                } else if (Shared().authenticated && !id.empty() && id == Shared().playerId) {
                    // GameKit answers the signed-in player too, with the
                    // local alias and photos.
                    GKPlayerInfo local;
                    local.playerId = id;
                    local.alias = world.localAlias;
                    local.smallPhoto = world.localSmallPhoto;
                    local.normalPhoto = world.localNormalPhoto;
                    players->push_back(std::make_shared<GKPlayer>(local));
                }
            }
        }
    }
    RunLoop::Main().Perform([completion, players, error] { completion(players, error); });
}

// The alias is withheld until sign-in, even if the world has one.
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
        // This reads the world at the time of the call, whether or not the player is signed in.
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
        // List and error are copied as they stand, so a world that sets both delivers both.
        friends = Shared().world.friends;
        error = Shared().world.friendsError;
    }
    RunLoop::Main().Perform([completion, friends, error] { completion(friends, error); });
}

GameKitLog TakeGameKitLog() {
    std::lock_guard<std::mutex> lock(gLock);
    GameKitLog log = std::move(Shared().log);
    // The reset gives the next call a fresh log, because a moved-from one has no defined content.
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
        // An error replaces the answer: the map is then absent, whereas a player without
        // achievements gets an empty map.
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
        // The report is logged before the error is looked at, so failed reports are recorded too.
        // Only a successful one changes the stored percents, where a repeated id keeps its last
        // value, even a lower one.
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
        // Counts attempts, including those that fail and leave the achievements in place.
        ++state.log.resets;
        error = state.world.resetError;
        if (!error)
            state.world.achievements.clear();
    }
    RunLoop::Main().Perform([done, error] { done(error); });
}

// Answers the requested players that the world allows, in the order of the request: from a, b and
// c with c and a allowed, the result is a and c. A configured error is passed along without
// emptying that list.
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

// PresentViewController calls this when a sheet is shown, so the players are recorded before the
// sheet is closed.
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

// Filters the board, numbers the remaining entries from 1 in stored order, and returns those whose
// number falls in the range. A board that is not in the world gives an empty list; an error gives
// none.
void LoadScores(const GKScoreQuery& query,
                std::function<void(std::optional<std::vector<GKScoreEntry>>,
                                   std::optional<GKError>)>
                    done) {
    std::optional<std::vector<GKScoreEntry>> result;
    std::optional<GKError> error;
    {
        std::lock_guard<std::mutex> lock(gLock);
        State& state = Shared();
        // Logged before the error check, so failing queries are recorded as well.
        state.log.scoreQueries.push_back(query);
        error = state.world.scoresError;
        if (!error) {
            result.emplace();
            auto board = state.world.scores.find(query.category);
            if (board != state.world.scores.end()) {
                int32_t rank = 0;
                for (const GKScoreEntry& entry : board->second) {
                    bool wanted = true;
                    // Named players take precedence, and the scope is then ignored. Scope 1
                    // without names keeps the signed-in player and friends; other scopes keep
                    // everybody.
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
                    // Only entries that passed the filter are counted, so ranks are relative to
                    // the filtered list.
                    ++rank;
                    // The end is exclusive: location 2 with length 2 takes ranks 2 and 3, so from
                    // a, b, c and d it returns b and c.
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
        // A report is only logged; the world's scores stay as they are, so a later LoadScores does
        // not show it.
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
    // With an error the count is given as 0, whatever the world holds.
    RunLoop::Main().Perform([done, count, error] { done(error ? 0 : count, error); });
}

}  // namespace platform::social
