/*
 * Plays a social service in memory: accounts, connections, groups, events, trophies and walls.
 * Install adds one handler under four route prefixes; it finds the caller's credential through the
 * owner callback, splits the path into decoded pieces and passes them to the function for the
 * first piece, which works on State and fills the Route. The handler holds State's mutex for the
 * whole answer, so those functions take no lock themselves and must not call the public readers
 * Connections and Field, which do. Nothing is written to disk, so the data ends with the state.
 */
#include "fake_social.h"

#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "fake_accounts.h"

namespace fake_services {

namespace {

// Decodes percent escapes: "a%3Ab" becomes "a:b". An escape needs two characters after the sign,
// so a "%" in one of the last two places is copied as it is. A plus sign is kept too, not read as
// a space.
std::string SocialUnescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(
                static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The raw path's pieces, each decoded: a credential holds a ":" and may
// hold a "/".
std::vector<std::string> SocialPieces(const std::string& target) {
    std::vector<std::string> pieces;
    std::string piece;
    // Splitting comes before decoding, so that an escaped slash does not end a piece:
    // "/accounts/a%2Fb/wall" gives "accounts", "a/b" and "wall". Without a "?" find returns npos
    // and substr takes the whole target.
    std::istringstream in(target.substr(0, target.find('?')));
    // Empty pieces are dropped, so the leading slash and doubled ones do not shift the positions
    // by which routes are matched.
    while (std::getline(in, piece, '/'))
        if (!piece.empty())
            pieces.push_back(SocialUnescaped(piece));
    return pieces;
}

std::string SocialJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put the JSON on one line.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

void SocialAnswer(Route& route, int status, const Json::Value& body) {
    route.status = status;
    route.contentType = "application/json";
    route.body = SocialJson(body);
}

void SocialError(Route& route, int status, const char* what) {
    Json::Value body(Json::objectValue);
    body["error"] = what;
    SocialAnswer(route, status, body);
}

// The fallback stands in for an empty value. Text that is no number becomes 0 through atoll, so
// "limit=x" means no limit in Window.
long long SocialNumber(const std::string& form, const char* name, long long fallback) {
    const std::string text = FormField(form, name);
    return text.empty() ? fallback : std::atoll(text.c_str());
}

// The form's pairs other than the named ones, as a JSON object.
Json::Value OtherPairs(const std::string& form, const std::set<std::string>& named) {
    Json::Value out(Json::objectValue);
    std::istringstream in(form);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        // Without a "=" the whole pair is taken as the key, and its value is stored below as an
        // empty string.
        const size_t eq = pair.find('=');
        const std::string key = SocialUnescaped(pair.substr(0, eq));
        // The token is dropped whatever names the caller passes, so that it does not end up in a
        // stored "extra" or in member data.
        if (key.empty() || named.count(key) || key == "access_token")
            continue;
        out[key] = eq == std::string::npos ? std::string() : FormField(form, key);
    }
    return out;
}

Json::Value Strings(const std::vector<std::string>& texts) {
    Json::Value out(Json::arrayValue);
    for (const std::string& text : texts)
        out.append(text);
    return out;
}

// A list answer's window: "offset" skipped, then at most "limit" (0: all).
Json::Value Window(const Json::Value& all, const std::string& form) {
    // Negative numbers count as 0. Of 10 entries, offset=4 and limit=3 give those at index 4, 5
    // and 6. An offset just past the end gives an empty array, not an error.
    const long long offset = std::max(0LL, SocialNumber(form, "offset", 0));
    const long long limit = std::max(0LL, SocialNumber(form, "limit", 0));
    Json::Value out(Json::arrayValue);
    for (Json::ArrayIndex i = static_cast<Json::ArrayIndex>(offset); i < all.size(); ++i) {
        if (limit > 0 && out.size() >= static_cast<Json::ArrayIndex>(limit))
            break;
        out.append(all[i]);
    }
    return out;
}

// A group field and the number of its accepted writes. Version 0 means not yet written; the number
// in quotes is the field's Etag.
struct SocialField {
    std::string value;
    int version = 0;
};

// members keeps the order of joining without duplicates. Ownership is a separate set, so promoting
// someone does not make them a member. info holds what the group's answers show besides these two
// lists.
struct SocialGroup {
    Json::Value info{Json::objectValue};
    std::vector<std::string> members;
    std::set<std::string> owners;
    std::map<std::string, Json::Value> memberData;
    std::map<std::string, SocialField> fields;
};

// awards is keyed by start_rank, so its first entry is the one with the lowest start. claimed
// holds the credentials that have had their award and is shared by both claim routes.
struct SocialEvent {
    Json::Value info{Json::objectValue};
    std::map<long long, Json::Value> awards;
    std::vector<std::string> participants;
    std::set<std::string> claimed;
};

// A request waiting for an answer; it is erased once accepted, rejected, ignored or cancelled.
// AnswerAccounts fills it by position, and since the five fields are strings, the compiler would
// not notice if their order changed.
struct SocialRequest {
    std::string id;
    std::string kind;
    std::string connection;
    std::string from;
    std::string to;
};

}  // namespace

// What the handler and the public readers share, guarded by mutex. Walls are keyed by kind and id,
// such as "groups/g1", so accounts, groups, events and game objects with the same id do not mix.
struct FakeSocial::State {
    std::mutex mutex;
    // Turns an access token into its credential; an empty result means that the token is refused.
    // It is called with mutex held, so it must not call Connections or Field of the same object.
    TokenOwner owner;
    // credential -> connection kind -> connected credentials, in order.
    std::map<std::string, std::map<std::string, std::vector<std::string>>> connections;
    std::vector<SocialRequest> requests;
    int nextRequest = 1;
    std::map<std::string, Json::Value> accounts;
    std::map<std::string, SocialGroup> groups;
    int nextGroup = 1;
    std::map<std::string, SocialEvent> events;
    int nextEvent = 1;
    std::map<std::string, Json::Value> walls;
    int nextActivity = 1;
    std::map<std::string, std::vector<std::string>> trophies;

    // Records the link in both directions, so that either side lists the other. Connecting the
    // same pair again changes nothing.
    void Connect(const std::string& a, const std::string& b, const std::string& kind) {
        for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
            std::vector<std::string>& list = connections[x][kind];
            if (std::find(list.begin(), list.end(), y) == list.end())
                list.push_back(y);
        }
    }
    void Disconnect(const std::string& a, const std::string& b, const std::string& kind) {
        // The pairs hold copies of the names, so the loop is not disturbed if a caller passes a
        // string that lives in one of the lists being changed.
        for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
            std::vector<std::string>& list = connections[x][kind];
            list.erase(std::remove(list.begin(), list.end(), y), list.end());
        }
    }
    // Works on a copy, so "credential" is added to the answer without being stored. An unknown
    // credential gives an object with that one member, which lets connections and groups name
    // accounts that were not set up before.
    Json::Value Account(const std::string& credential) {
        Json::Value account = accounts[credential];
        if (!account.isObject())
            account = Json::Value(Json::objectValue);
        account["credential"] = credential;
        return account;
    }
    Json::Value RequestJson(const SocialRequest& r) const {
        Json::Value out(Json::objectValue);
        out["id"] = r.id;
        out["type"] = r.kind;
        out["connection_type"] = r.connection;
        out["from"] = r.from;
        out["to"] = r.to;
        return out;
    }
    // Owners come out sorted, since they are kept in a set; members come out in the order they
    // joined.
    Json::Value GroupJson(const SocialGroup& g) const {
        Json::Value out = g.info;
        out["members"] = Strings(g.members);
        out["owners"] = Strings(std::vector<std::string>(g.owners.begin(), g.owners.end()));
        return out;
    }
    // The counter runs across the walls, so an id such as "a2" is given out once. On a new wall
    // the stored value is null, and append turns it into an array.
    void AddActivity(const std::string& wall, const std::string& author, const std::string& text,
                     const std::string& language) {
        Json::Value activity(Json::objectValue);
        activity["id"] = "a" + std::to_string(nextActivity++);
        activity["author"] = author;
        activity["text"] = text;
        if (!language.empty())
            activity["language"] = language;
        activity["votes"] = 0;
        walls[wall].append(activity);
    }
};

FakeSocial::FakeSocial(FakeHttpsServer& server, TokenOwner owner)
    : server_(server), state_(std::make_shared<State>()) {
    // Must be in place before Install, since the handler calls it for each request it gets.
    state_->owner = std::move(owner);
    Install();
}

FakeSocial::~FakeSocial() = default;

// Each credential is followed by a line feed, the last one too. An unknown credential or kind
// gives "", and find is used so that asking does not create empty lists.
std::string FakeSocial::Connections(const std::string& credential, const std::string& kind) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::string out;
    auto found = state_->connections.find(credential);
    if (found == state_->connections.end())
        return out;
    auto list = found->second.find(kind);
    if (list == found->second.end())
        return out;
    for (const std::string& other : list->second)
        out += other + "\n";
    return out;
}

// The etag has the same quoted form as in the HTTP answers, so it can be sent back as If-Match.
// When the group or field is missing, *etag is left as it was.
std::string FakeSocial::Field(const std::string& group, const std::string& field,
                              std::string* etag) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto g = state_->groups.find(group);
    if (g == state_->groups.end() || !g->second.fields.count(field))
        return std::string();
    const SocialField& f = g->second.fields.at(field);
    if (etag != nullptr)
        *etag = "\"" + std::to_string(f.version) + "\"";
    return f.value;
}

namespace {

using SocialState = FakeSocial::State;

// /{accounts|groups|events|game_objects}/{id}/wall[/{activity}/vote]
bool AnswerWall(SocialState& s, const std::vector<std::string>& p, const RecordedRequest& request,
                const std::string& form, const std::string& me, Route& out) {
    // False means that this is no wall route and the caller goes on matching; true means that out
    // is filled, errors included. The size is tested first because p[1] and p[2] are read without
    // further checks.
    if (p.size() < 3 || p[2] != "wall")
        return false;
    // "me" is resolved for accounts alone: with the token of "x:1", "/accounts/me/wall" and
    // "/accounts/x:1/wall" reach the same wall.
    const std::string id = p[0] == "accounts" && p[1] == "me" ? me : p[1];
    const std::string wall = p[0] + "/" + id;
    if (p.size() == 3 && request.method == "POST") {
        const std::string text = FormField(form, "text");
        if (text.empty()) {
            SocialError(out, 400, "text");
            return true;
        }
        s.AddActivity(wall, me, text, FormField(form, "language"));
        SocialAnswer(out, 200, Json::Value(Json::objectValue));
        return true;
    }
    if (p.size() == 3) {
        // A wall without posts is null here and is answered as an empty array. The read works on a
        // copy.
        Json::Value list = s.walls[wall];
        if (!list.isArray())
            list = Json::Value(Json::arrayValue);
        SocialAnswer(out, 200, list);
        return true;
    }
    if (p.size() == 5 && p[4] == "vote" && request.method == "POST") {
        // The loop holds a reference, so the vote is counted in the stored activity. Voters are
        // not recorded: two votes from one account add 2. On a wall without posts the loop does
        // nothing and the answer is 404.
        for (Json::Value& activity : s.walls[wall]) {
            if (activity["id"].asString() == p[3]) {
                activity["votes"] = activity["votes"].asInt() + 1;
                SocialAnswer(out, 200, Json::Value(Json::objectValue));
                return true;
            }
        }
        SocialError(out, 404, "no such activity");
        return true;
    }
    SocialError(out, 404, "no such wall route");
    return true;
}

// Needs at least two pieces, and the wall routes must have been tried before. A route is matched
// by its number of pieces, the words at their places and the method; what matches nothing ends in
// a 404.
void AnswerAccounts(SocialState& s, const std::vector<std::string>& p,
                    const RecordedRequest& request, const std::string& form, const std::string& me,
                    Route& out) {
    const bool post = request.method == "POST";
    // who matters for reading an account, the feed and the trophies. Profile changes, connections
    // and requests work on me, whatever account the path names.
    const std::string who = p.size() > 1 && p[1] != "me" ? p[1] : me;
    if (p.size() == 2) {
        if (!post)
            return SocialAnswer(out, 200, s.Account(who));
        Json::Value& account = s.accounts[me];
        if (!account.isObject())
            account = Json::Value(Json::objectValue);
        // Empty values leave the stored ones alone, so this route cannot clear a name. The status
        // line below is different: an empty one is stored.
        for (const char* key : {"name", "language", "country"})
            if (!FormField(form, key).empty())
                account[key] = FormField(form, key);
        return SocialAnswer(out, 200, Json::Value(Json::objectValue));
    }
    const std::string& what = p[2];
    if (what == "status_line" && post && p.size() == 3) {
        Json::Value& account = s.accounts[me];
        if (!account.isObject())
            account = Json::Value(Json::objectValue);
        account["status_line"] = FormField(form, "status_line");
        return SocialAnswer(out, 200, Json::Value(Json::objectValue));
    }
    if (what == "connections" && p.size() >= 4) {
        const std::string& kind = p[3];
        if (kind != "friend" && kind != "neighbor")
            return SocialError(out, 404, "no such connection type");
        // The reference stays valid while Connect adds entries for other credentials, because a
        // map does not move its elements.
        std::vector<std::string>& mine = s.connections[me][kind];
        if (p.size() == 4 && post) {
            const std::string target = FormField(form, "target_credential");
            if (target.empty())
                return SocialError(out, 400, "target_credential");
            // The text of the value is not read: whatever is not empty asks for approval. Then
            // just a request is stored, and the connection is made when the target accepts it.
            if (!FormField(form, "required_approval").empty()) {
                SocialRequest r{"r" + std::to_string(s.nextRequest++), "connection_approval", kind,
                                me, target};
                s.requests.push_back(r);
                return SocialAnswer(out, 200, s.RequestJson(r));
            }
            s.Connect(me, target, kind);
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
        if (p.size() == 4) {
            Json::Value list(Json::arrayValue);
            for (const std::string& other : mine)
                list.append(s.Account(other));
            return SocialAnswer(out, 200, Window(list, form));
        }
        // Must come before the lookup by credential below, which has the same number of pieces and
        // would take "count" for a credential.
        if (p.size() == 5 && p[4] == "count" && !post) {
            Json::Value count(Json::objectValue);
            count["count"] = Json::UInt64(mine.size());
            return SocialAnswer(out, 200, count);
        }
        if (p.size() == 5 && p[4] == "import" && post) {
            const std::string from = FormField(form, "from_credential");
            if (from.empty() || FormField(form, "secret").empty())
                return SocialError(out, 400, "from_credential");
            // An import finds one made-up friend named after the given credential: "x:42" gives
            // "x:42.friend", which is connected at once and returned as a list of one.
            const std::string imported = from + ".friend";
            s.Connect(me, imported, kind);
            Json::Value list(Json::arrayValue);
            list.append(s.Account(imported));
            return SocialAnswer(out, 200, list);
        }
        if (p.size() == 5 && !post) {
            if (std::find(mine.begin(), mine.end(), p[4]) == mine.end())
                return SocialError(out, 404, "not connected");
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
        if (p.size() == 6 && p[5] == "delete" && post) {
            if (std::find(mine.begin(), mine.end(), p[4]) == mine.end())
                return SocialError(out, 404, "not connected");
            s.Disconnect(me, p[4], kind);
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
        return SocialError(out, 404, "no such connection route");
    }
    // Unlike the import under connections, this one connects nothing. It lists the account it
    // found, marked with the type from the path, or "all" when the path has none.
    if (what == "import" && post && p.size() <= 4) {
        const std::string from = FormField(form, "from_credential");
        if (from.empty())
            return SocialError(out, 400, "from_credential");
        Json::Value list(Json::arrayValue);
        Json::Value one = s.Account(from + ".friend");
        one["import_type"] = p.size() == 4 ? p[3] : std::string("all");
        list.append(one);
        return SocialAnswer(out, 200, list);
    }
    if (what == "requests") {
        // /requests[/{kind}], /requests/sent, /requests/sent/{id}/cancel,
        // /requests/{id}/{accept|reject|ignore}
        if (!post && (p.size() == 3 || p.size() == 4)) {
            // One loop serves both lists. Sent requests are matched by from and filtered by the
            // form's request_type; received ones are matched by to and filtered by the kind in the
            // path. An empty kind filters nothing.
            const bool sent = p.size() == 4 && p[3] == "sent";
            const std::string kind =
                sent ? FormField(form, "request_type") : (p.size() == 4 ? p[3] : std::string());
            Json::Value list(Json::arrayValue);
            for (const SocialRequest& r : s.requests)
                if ((sent ? r.from : r.to) == me && (kind.empty() || kind == r.kind))
                    list.append(s.RequestJson(r));
            return SocialAnswer(out, 200, Window(list, form));
        }
        // "/accounts/me/requests/sent/r1/cancel" has 6 pieces with the id in p[4], while
        // "/accounts/me/requests/r1/accept" has 5 with the id in p[3].
        const bool cancel = p.size() == 6 && p[3] == "sent" && p[5] == "cancel";
        const bool answer =
            p.size() == 5 && (p[4] == "accept" || p[4] == "reject" || p[4] == "ignore");
        if (post && (cancel || answer)) {
            const std::string& id = cancel ? p[4] : p[3];
            // The sender may cancel and the receiver may answer. Anyone else gets the same 404 as
            // for a request that was already dealt with.
            auto r =
                std::find_if(s.requests.begin(), s.requests.end(), [&](const SocialRequest& x) {
                    return x.id == id && (cancel ? x.from : x.to) == me;
                });
            if (r == s.requests.end())
                return SocialError(out, 404, "no such request");
            // Connect has to come before the erase, since r points into the vector and cannot be
            // read afterwards. Rejecting, ignoring and cancelling just erase.
            if (answer && p[4] == "accept")
                s.Connect(r->from, r->to, r->connection);
            s.requests.erase(r);
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
        return SocialError(out, 404, "no such request route");
    }
    if (what == "feed" && !post && p.size() == 3) {
        // The account's own wall and its friends', newest last.
        Json::Value list(Json::arrayValue);
        // The walls are joined one after another, the account's own first and then the friends' in
        // the order they were connected; they are not sorted together by age.
        std::vector<std::string> sources{who};
        for (const std::string& other : s.connections[who]["friend"])
            sources.push_back(other);
        for (const std::string& source : sources)
            for (const Json::Value& activity : s.walls["accounts/" + source])
                list.append(activity);
        return SocialAnswer(out, 200, list);
    }
    if (what == "trophies" && p.size() == 3) {
        if (post) {
            if (who != me)
                return SocialError(out, 403, "only your own trophies");
            const std::string trophy = FormField(form, "trophy_id");
            if (trophy.empty())
                return SocialError(out, 400, "trophy_id");
            // There is no check for duplicates: a trophy posted twice is listed twice.
            s.trophies[me].push_back(trophy);
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
        Json::Value list(Json::arrayValue);
        for (const std::string& trophy : s.trophies[who]) {
            Json::Value one(Json::objectValue);
            one["trophy_id"] = trophy;
            // The game is not stored with the trophy; the one named in the request is sent back.
            one["game"] = FormField(form, "game");
            list.append(one);
        }
        return SocialAnswer(out, 200, list);
    }
    SocialError(out, 404, "no such account route");
}

void AnswerFields(SocialGroup& g, const std::vector<std::string>& p, const RecordedRequest& request,
                  const std::string& form, Route& out) {
    // This creates a missing field with version 0. A write builds on that entry, while a read
    // removes it again below.
    SocialField& field = g.fields[p[3]];
    auto tagged = [&](Route& route) {
        route.headers.push_back({"Etag", "\"" + std::to_string(field.version) + "\""});
    };
    Json::Value body(Json::objectValue);
    body["group_id"] = p[1];
    body["field"] = p[3];
    if (request.method != "POST") {
        // Version 0 means that no write has succeeded, so the entry goes away and the field counts
        // as missing. field refers to the erased entry, so the function must return without
        // calling tagged.
        if (field.version == 0) {
            g.fields.erase(p[3]);
            return SocialError(out, 404, "no such field");
        }
        body["value"] = field.value;
        SocialAnswer(out, 200, body);
        return tagged(out);
    }
    // Without If-Match the write goes ahead; with it the tag must equal the current one. A field
    // at version 3 accepts "3" in quotes and answers 412 to "2". For a field not yet written the
    // matching tag is "0".
    const std::string ifMatch = request.Header("If-Match");
    if (!ifMatch.empty() && ifMatch != "\"" + std::to_string(field.version) + "\"")
        return SocialError(out, 412, "etag mismatch");
    const std::string object = FormField(form, "object");
    const std::string operation = FormField(form, "operation");
    if (operation == "inc" || operation == "dec") {
        // The stored text is read as a number: "5" with object "3" becomes "8" for inc and "2" for
        // dec. A new field is empty and counts as 0, as does text that is no number.
        const long long now = std::atoll(field.value.c_str());
        const long long by = std::atoll(object.c_str());
        field.value = std::to_string(operation == "inc" ? now + by : now - by);
    } else if (!operation.empty()) {
        return SocialError(out, 400, "operation");
    } else {
        field.value = object;
    }
    // Raised before tagged runs, so that the Etag sent is the one to use in the next If-Match. The
    // refusals above return earlier and leave the version alone.
    ++field.version;
    body["value"] = field.value;
    SocialAnswer(out, 200, body);
    tagged(out);
}

void AnswerGroups(SocialState& s, const std::vector<std::string>& p, const RecordedRequest& request,
                  const std::string& form, const std::string& me, Route& out) {
    const bool post = request.method == "POST";
    // Form names with a meaning of their own. What else is posted, except the token, goes into the
    // group's "extra".
    static const std::set<std::string> kNamed = {"name",         "category",       "description",
                                                 "member_limit", "group_id",       "membership",
                                                 "type",         "promote_owners", "demote_owners"};
    if (p.size() == 1 && post) {
        if (FormField(form, "name").empty() || FormField(form, "category").empty())
            return SocialError(out, 400, "name and category");
        // A client may choose the id; otherwise the counter makes "g1", "g2" and so on. An id
        // already in use is refused with 409 before s.groups[id] is touched, so an existing group
        // is not overwritten.
        std::string id = FormField(form, "group_id");
        if (id.empty())
            id = "g" + std::to_string(s.nextGroup++);
        if (s.groups.count(id))
            return SocialError(out, 409, "group exists");
        SocialGroup& g = s.groups[id];
        g.info["id"] = id;
        for (const char* key : {"name", "category", "description", "membership", "type"})
            if (!FormField(form, key).empty())
                g.info[key] = FormField(form, key);
        // The limit is stored and reported, with 0 when none was given. Joining does not compare
        // it with the number of members.
        g.info["member_limit"] = Json::Int64(SocialNumber(form, "member_limit", 0));
        g.info["extra"] = OtherPairs(form, kNamed);
        // The creator is both the first member and the first owner, so the owners-only routes work
        // for them right away.
        g.members.push_back(me);
        g.owners.insert(me);
        return SocialAnswer(out, 200, s.GroupJson(g));
    }
    if (p.size() == 1) {
        const std::string category = FormField(form, "category");
        Json::Value list(Json::arrayValue);
        for (const auto& [id, g] : s.groups)
            if (category.empty() || g.info["category"].asString() == category)
                list.append(s.GroupJson(g));
        return SocialAnswer(out, 200, Window(list, form));
    }
    // Must come before the lookup by id, which would take "categories" for a group's id. The path
    // is "/groups/categories/{category}/find/{how}".
    if (p[1] == "categories" && p.size() == 5 && p[3] == "find" && !post) {
        const std::string keywords = FormField(form, "keywords");
        Json::Value list(Json::arrayValue);
        for (const auto& [id, g] : s.groups) {
            if (g.info["category"].asString() != p[2])
                continue;
            // Keywords are searched as one case-sensitive text in the name and the description,
            // and empty keywords match. With another last piece than "keyword" the whole category
            // is listed.
            if (p[4] == "keyword" &&
                g.info["name"].asString().find(keywords) == std::string::npos &&
                g.info["description"].asString().find(keywords) == std::string::npos)
                continue;
            list.append(s.GroupJson(g));
        }
        return SocialAnswer(out, 200, Window(list, form));
    }
    // Done before the wall routes, so that the wall of an unknown group answers 404 instead of
    // coming into being.
    auto found = s.groups.find(p[1]);
    if (found == s.groups.end())
        return SocialError(out, 404, "no such group");
    SocialGroup& g = found->second;
    if (AnswerWall(s, p, request, form, me, out))
        return;
    if (p.size() == 2 && !post)
        return SocialAnswer(out, 200, s.GroupJson(g));
    if (p.size() == 2) {
        if (!g.owners.count(me))
            return SocialError(out, 403, "owners only");
        // "type" is set at creation and left out here. As it is in kNamed, a posted one does not
        // land in "extra" either.
        for (const char* key : {"name", "category", "description", "membership"})
            if (!FormField(form, key).empty())
                g.info[key] = FormField(form, key);
        // 0, a negative number or no number leaves the stored limit unchanged.
        if (SocialNumber(form, "member_limit", 0) > 0)
            g.info["member_limit"] = Json::Int64(SocialNumber(form, "member_limit", 0));
        // Both values are JSON arrays of credentials, such as ["x:1","x:2"]; entries that are not
        // strings are skipped. Promotion runs first, so a credential named in both lists ends up
        // as no owner.
        for (const char* key : {"promote_owners", "demote_owners"}) {
            const std::string text = FormField(form, key);
            if (text.empty())
                continue;
            Json::Value owners;
            if (!Json::Reader().parse(text, owners) || !owners.isArray())
                return SocialError(out, 400, key);
            for (const Json::Value& owner : owners) {
                if (!owner.isString())
                    continue;
                if (std::string(key) == "promote_owners")
                    g.owners.insert(owner.asString());
                else
                    g.owners.erase(owner.asString());
            }
        }
        // Merged key by key: extras that are not posted again keep their values.
        const Json::Value extra = OtherPairs(form, kNamed);
        for (const std::string& key : extra.getMemberNames())
            g.info["extra"][key] = extra[key];
        return SocialAnswer(out, 200, s.GroupJson(g));
    }
    if (p.size() == 3 && p[2] == "delete" && post) {
        if (!g.owners.count(me))
            return SocialError(out, 403, "owners only");
        // g refers into the erased entry and must not be used after this.
        s.groups.erase(found);
        return SocialAnswer(out, 200, Json::Value(Json::objectValue));
    }
    if (p[2] == "members") {
        if (p.size() == 3 && post) {
            std::string who = FormField(form, "credential");
            if (who.empty())
                return SocialError(out, 400, "credential");
            if (who == "me")
                who = me;
            // Joining again is accepted and changes nothing, so a client may repeat the call.
            if (std::find(g.members.begin(), g.members.end(), who) == g.members.end())
                g.members.push_back(who);
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
        if (p.size() == 3) {
            // Compared exactly: "true" or "1" lists the members who are not owners as well.
            const bool owners = FormField(form, "owners") == "True";
            Json::Value list(Json::arrayValue);
            for (const std::string& member : g.members) {
                if (owners && !g.owners.count(member))
                    continue;
                Json::Value one = s.Account(member);
                one["owner"] = g.owners.count(member) != 0;
                list.append(one);
            }
            return SocialAnswer(out, 200, Window(list, form));
        }
        // p[3] exists here, since the paths with three pieces have returned above.
        const std::string who = p[3] == "me" ? me : p[3];
        auto member = std::find(g.members.begin(), g.members.end(), who);
        if (member == g.members.end())
            return SocialError(out, 404, "not a member");
        if (p.size() == 4 && !post) {
            Json::Value one = s.Account(who);
            one["owner"] = g.owners.count(who) != 0;
            // memberData is null for a member who has stored nothing; the answer then carries an
            // empty object.
            one["data"] =
                g.memberData[who].isObject() ? g.memberData[who] : Json::Value(Json::objectValue);
            return SocialAnswer(out, 200, one);
        }
        if (p.size() == 4) {
            // No names are reserved here, so a pair called "name" is kept as member data too. New
            // values are merged with the stored ones.
            const Json::Value extra = OtherPairs(form, {});
            for (const std::string& key : extra.getMemberNames())
                g.memberData[who][key] = extra[key];
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
        if (p.size() == 5 && p[4] == "delete" && post) {
            g.members.erase(member);
            // Ownership goes with the membership, otherwise GroupJson would go on listing someone
            // who has left as an owner.
            g.owners.erase(who);
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
    }
    if (p[2] == "fields" && p.size() == 4)
        return AnswerFields(g, p, request, form, out);
    SocialError(out, 404, "no such group route");
}

void AnswerEvents(SocialState& s, const std::vector<std::string>& p, const RecordedRequest& request,
                  const std::string& form, const std::string& me, Route& out) {
    const bool post = request.method == "POST";
    static const std::set<std::string> kNamed = {
        "name", "category", "description", "start_date", "end_date", "group_id", "tournament"};
    // Shared by creating and updating: empty values leave the stored ones alone, and names outside
    // kNamed are merged into "extra".
    auto fill = [&](SocialEvent& e) {
        for (const std::string& key : kNamed)
            if (!FormField(form, key).empty())
                e.info[key] = FormField(form, key);
        const Json::Value extra = OtherPairs(form, kNamed);
        for (const std::string& key : extra.getMemberNames())
            e.info["extra"][key] = extra[key];
    };
    if (p.size() == 1 && post) {
        const std::string id = "e" + std::to_string(s.nextEvent++);
        SocialEvent& e = s.events[id];
        // id and owner are not in kNamed, so a form that posts pairs with these names fills
        // "extra" and cannot replace the values set here.
        e.info["id"] = id;
        e.info["owner"] = me;
        fill(e);
        return SocialAnswer(out, 200, e.info);
    }
    if (p.size() == 1) {
        // By ids, or found by category, status and keywords.
        std::set<std::string> ids;
        // Without event_ids the set stays empty and filters nothing. "e1,e3" limits the answer to
        // these two, and an id that does not exist is left out without an error.
        std::istringstream in(FormField(form, "event_ids"));
        for (std::string id; std::getline(in, id, ',');)
            ids.insert(id);
        const std::string category = FormField(form, "category");
        const std::string keywords = FormField(form, "keywords");
        Json::Value list(Json::arrayValue);
        // An event must pass each filter that was given; keywords are searched in the name alone.
        // The map sorts ids as text, so "e10" comes before "e2", and Window counts in that order.
        for (const auto& [id, e] : s.events) {
            if (!ids.empty() && !ids.count(id))
                continue;
            if (!category.empty() && e.info["category"].asString() != category)
                continue;
            if (!keywords.empty() && e.info["name"].asString().find(keywords) == std::string::npos)
                continue;
            list.append(e.info);
        }
        return SocialAnswer(out, 200, Window(list, form));
    }
    auto found = s.events.find(p[1]);
    if (found == s.events.end())
        return SocialError(out, 404, "no such event");
    SocialEvent& e = found->second;
    if (AnswerWall(s, p, request, form, me, out))
        return;
    if (p.size() == 2 && !post)
        return SocialAnswer(out, 200, e.info);
    if (p.size() == 2) {
        fill(e);
        return SocialAnswer(out, 200, e.info);
    }
    if (p.size() == 3 && p[2] == "delete" && post) {
        s.events.erase(found);
        return SocialAnswer(out, 200, Json::Value(Json::objectValue));
    }
    if (p.size() == 3 && p[2] == "tournament" && post) {
        // The object is built anew, so a later call replaces the earlier settings as a whole, and
        // a key that is not posted becomes an empty string.
        Json::Value tournament(Json::objectValue);
        for (const char* key : {"type", "leaderboard", "delivery"})
            tournament[key] = FormField(form, key);
        e.info["tournament"] = tournament;
        return SocialAnswer(out, 200, e.info);
    }
    if (p.size() >= 3 && p[2] == "awards" && post) {
        const long long start = SocialNumber(form, "start_rank", 0);
        if (p.size() == 3) {
            Json::Value award(Json::objectValue);
            award["start_rank"] = Json::Int64(start);
            // Without end_rank the award covers the single rank start_rank.
            award["end_rank"] = Json::Int64(SocialNumber(form, "end_rank", start));
            award["gifts"] = FormField(form, "gifts");
            // A second award with the same start_rank replaces the first. Overlapping ranges with
            // different starts are both kept.
            e.awards[start] = award;
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
        if (p.size() == 4 && p[3] == "delete") {
            // A missing start_rank reads as 0 and removes the awards together. Another number must
            // be the exact start of an award: one for ranks 1 to 10 is found by 1, not by 5.
            if (start == 0)
                e.awards.clear();
            else if (e.awards.erase(start) == 0)
                return SocialError(out, 404, "no such award");
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
        if (p.size() == 4 && p[3] == "me") {
            // An award is claimed once: a second claim finds nothing.
            if (e.claimed.count(me) || e.awards.empty())
                return SocialAnswer(out, 200, Json::Value(Json::arrayValue));
            // Reached just when an award exists, so asking too early does not use up the claim.
            e.claimed.insert(me);
            Json::Value list(Json::arrayValue);
            // No ranking is kept here, so the caller gets the award with the lowest start_rank,
            // whatever their place would be.
            list.append(e.awards.begin()->second);
            return SocialAnswer(out, 200, list);
        }
    }
    if (p.size() >= 4 && p[2] == "participants" && post) {
        if (p.size() == 4) {
            if (std::find(e.participants.begin(), e.participants.end(), p[3]) ==
                e.participants.end())
                e.participants.push_back(p[3]);
            return SocialAnswer(out, 200, Json::Value(Json::objectValue));
        }
        if (p.size() == 5 && p[4] == "award") {
            if (std::find(e.participants.begin(), e.participants.end(), p[3]) ==
                e.participants.end())
                return SocialError(out, 404, "not a participant");
            Json::Value list(Json::arrayValue);
            // Uses the same claimed set as "/awards/me", so an award taken through one route is no
            // longer given through the other. Then the answer is an empty list with status 200,
            // not an error.
            if (!e.claimed.count(p[3]) && !e.awards.empty()) {
                e.claimed.insert(p[3]);
                // A copy, so that "participant" appears in the answer and not in the stored award.
                Json::Value award = e.awards.begin()->second;
                award["participant"] = p[3];
                list.append(award);
            }
            return SocialAnswer(out, 200, list);
        }
    }
    SocialError(out, 404, "no such event route");
}

}  // namespace

void FakeSocial::Install() {
    // The routes may outlive this object, so the handler does not own the state and answers 500
    // when it is gone.
    std::weak_ptr<State> weak = state_;
    // "/groups*" and "/events*" have no slash before the star because the bare paths create and
    // list, while the account and game object routes need a further piece.
    for (const char* prefix : {"/accounts/*", "/groups*", "/events*", "/game_objects/*"}) {
        Route route;
        route.path = prefix;
        route.handler = [weak](const RecordedRequest& request, Route& out) {
            std::shared_ptr<State> state = weak.lock();
            if (!state)
                return SocialError(out, 500, "gone");
            const std::string& form = request.method == "POST" ? request.body : request.query;
            // Declared after the shared pointer, so the mutex is released before the state can be
            // destroyed. It covers the whole answer, which keeps the references taken by the
            // functions above valid.
            std::lock_guard<std::mutex> lock(state->mutex);
            const std::string me = state->owner(FormField(form, "access_token"));
            if (me.empty())
                return SocialError(out, 401, "invalid token");
            const std::vector<std::string> p = SocialPieces(request.target);
            if (p.empty())
                return SocialError(out, 404, "no route");
            // AnswerAccounts reads p[2] whenever there are not exactly two pieces, so a bare
            // "/accounts/" must not get there; it ends in the 404 below.
            if (p[0] == "accounts" && p.size() >= 2) {
                if (AnswerWall(*state, p, request, form, me, out))
                    return;
                return AnswerAccounts(*state, p, request, form, me, out);
            }
            if (p[0] == "groups")
                return AnswerGroups(*state, p, request, form, me, out);
            if (p[0] == "events")
                return AnswerEvents(*state, p, request, form, me, out);
            // Game objects have walls and nothing else here. Their ids are not checked, so a wall
            // comes into being with its first use.
            if (p[0] == "game_objects" && AnswerWall(*state, p, request, form, me, out))
                return;
            SocialError(out, 404, "no route");
        };
        server_.AddRoute(route);
    }
}

}  // namespace fake_services
