#include "fake_leaderboards.h"

#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "fake_accounts.h"

namespace fake_services {

namespace {

struct BoardEntry {
    std::string name;
    std::string credential;
    std::string displayName;
    long long score = 0;
};

// Entries a bucket read groups together.
constexpr size_t kBucketSize = 3;

std::string Unescaped(const std::string& text) {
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

// The raw path's pieces, each decoded: a board name may hold a slash.
std::vector<std::string> RawPieces(const std::string& target) {
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(target.substr(0, target.find('?')));
    while (std::getline(in, piece, '/'))
        if (!piece.empty())
            pieces.push_back(Unescaped(piece));
    return pieces;
}

void BoardAnswer(Route& route, int status, const std::string& body) {
    route.status = status;
    route.contentType = "application/json";
    route.body = body;
}

std::string JsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

long long NumberField(const std::string& form, const char* name, long long fallback) {
    const std::string text = FormField(form, name);
    return text.empty() ? fallback : std::atoll(text.c_str());
}

}  // namespace

struct FakeLeaderboards::State {
    std::mutex mutex;
    TokenOwner owner;
    std::map<std::string, std::vector<BoardEntry>> boards;
    std::map<std::string, std::set<std::string>> friends;

    // The board in the read's order, best first.
    std::vector<BoardEntry> Ordered(const std::string& name, bool ascending) {
        std::vector<BoardEntry> entries = boards[name];
        std::stable_sort(entries.begin(), entries.end(),
                         [ascending](const BoardEntry& a, const BoardEntry& b) {
                             return ascending ? a.score < b.score : a.score > b.score;
                         });
        return entries;
    }
};

FakeLeaderboards::FakeLeaderboards(FakeHttpsServer& server, TokenOwner owner)
    : server_(server), state_(std::make_shared<State>()) {
    state_->owner = std::move(owner);
    Install();
}

FakeLeaderboards::~FakeLeaderboards() = default;

void FakeLeaderboards::SetFriends(const std::string& credential,
                                  const std::vector<std::string>& friends) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->friends[credential] = std::set<std::string>(friends.begin(), friends.end());
}

std::string FakeLeaderboards::Board(const std::string& name) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::string out;
    for (const BoardEntry& entry : state_->Ordered(name, false))
        out += entry.name + "=" + std::to_string(entry.score) + "\n";
    return out;
}

void FakeLeaderboards::Install() {
    std::weak_ptr<State> weak = state_;
    Route route;
    route.path = "/leaderboards/*";
    route.handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return BoardAnswer(out, 500, "{}");
        const std::string& form = request.method == "POST" ? request.body : request.query;
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::string me = state->owner(FormField(form, "access_token"));
        if (me.empty())
            return BoardAnswer(out, 401, "{\"error\": \"invalid token\"}");
        // /leaderboards/<order>/<board>[/<entry>|/me[/friends|/location|/delete]|/buckets|/clear]
        const std::vector<std::string> p = RawPieces(request.target);
        if (p.size() < 3 || (p[1] != "asc" && p[1] != "desc"))
            return BoardAnswer(out, 404, "{\"error\": \"no such board\"}");
        const bool ascending = p[1] == "asc";
        const std::string& board = p[2];
        const std::string tail = p.size() > 3 ? p[3] : std::string();
        const std::string tail2 = p.size() > 4 ? p[4] : std::string();
        std::vector<BoardEntry>& entries = state->boards[board];
        if (request.method == "POST") {
            if (tail == "clear" && p.size() == 4) {
                entries.clear();
                return BoardAnswer(out, 200, "{}");
            }
            if (tail == "me" && tail2 == "delete") {
                entries.erase(std::remove_if(entries.begin(), entries.end(),
                                             [&](const BoardEntry& e) { return e.name == me; }),
                              entries.end());
                return BoardAnswer(out, 200, "{}");
            }
            if (tail.empty() || p.size() > 4)
                return BoardAnswer(out, 404, "{}");
            const std::string scoreText = FormField(form, "score");
            if (scoreText.empty())
                return BoardAnswer(out, 400, "{\"error\": \"score\"}");
            BoardEntry posted;
            posted.name = tail == "me" ? me : tail;
            posted.credential = tail == "me" ? me : FormField(form, "credential");
            posted.displayName = FormField(form, "display_name");
            posted.score = std::atoll(scoreText.c_str());
            const std::string replaceIf = FormField(form, "replace_score_if");
            for (BoardEntry& entry : entries) {
                if (entry.name != posted.name)
                    continue;
                const bool better = replaceIf == "higher"  ? posted.score > entry.score
                                    : replaceIf == "lower" ? posted.score < entry.score
                                                           : true;
                if (better)
                    entry = posted;
                return BoardAnswer(out, 200, "{}");
            }
            entries.push_back(posted);
            return BoardAnswer(out, 200, "{}");
        }
        std::vector<BoardEntry> ordered = state->Ordered(board, ascending);
        Json::Value list(Json::arrayValue);
        auto add = [&](size_t index) {
            Json::Value item(Json::objectValue);
            item["name"] = ordered[index].name;
            item["credential"] = ordered[index].credential;
            item["display_name"] = ordered[index].displayName;
            item["score"] = Json::Int64(ordered[index].score);
            item["rank"] = Json::UInt64(index + 1);
            list.append(item);
        };
        const long long offset = std::max(0LL, NumberField(form, "offset", 0));
        const long long limit = std::max(1LL, NumberField(form, "limit", 10));
        auto window = [&](const std::string& around) {
            size_t at = 0;
            while (at < ordered.size() && ordered[at].name != around)
                ++at;
            if (at == ordered.size())
                return;
            const size_t half = static_cast<size_t>(limit) / 2;
            const size_t first = at > half ? at - half : 0;
            for (size_t i = first; i < ordered.size() && i < first + static_cast<size_t>(limit);
                 ++i)
                add(i);
        };
        if (p.size() == 3) {
            for (size_t i = static_cast<size_t>(offset);
                 i < ordered.size() && i < static_cast<size_t>(offset + limit); ++i)
                add(i);
        } else if (tail == "buckets" && p.size() == 4) {
            size_t at = 0;
            while (at < ordered.size() && ordered[at].name != me)
                ++at;
            if (at == ordered.size())
                return BoardAnswer(out, 404, "{\"error\": \"not ranked\"}");
            const size_t first = at / kBucketSize * kBucketSize;
            for (size_t i = first; i < ordered.size() && i < first + kBucketSize; ++i)
                add(i);
        } else if (tail == "me" && (tail2 == "friends" || tail2 == "location") && p.size() == 5) {
            const std::set<std::string>& mine = state->friends[me];
            std::vector<BoardEntry> kept;
            for (const BoardEntry& entry : ordered)
                if (tail2 == "location" || entry.credential == me || mine.count(entry.credential))
                    kept.push_back(entry);
            ordered = kept;
            if (FormField(form, "around_me") == "1") {
                window(me);
            } else {
                for (size_t i = static_cast<size_t>(offset);
                     i < ordered.size() && i < static_cast<size_t>(offset + limit); ++i)
                    add(i);
            }
        } else if (p.size() == 4) {
            window(tail == "me" ? me : tail);
        } else {
            return BoardAnswer(out, 404, "{}");
        }
        BoardAnswer(out, 200, JsonText(list));
    };
    server_.AddRoute(route);
}

}  // namespace fake_services
