#include "fake_feeds.h"

#include <json/json.h>

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

#include "fake_accounts.h"

namespace fake_services {

struct FakeFeeds::State {
    std::mutex mutex;
    TokenOwner owner;
};

namespace {

struct FeedItem {
    const char* year;
    const char* month;
    const char* day;
    const char* title;
};

const FeedItem kFeedItems[] = {
    {"2015", "07", "14", "Summer event"},
    {"2015", "07", "20", "New district"},
    {"2015", "08", "14", "Patch notes"},
    {"2016", "01", "01", "New year"},
};

void FeedAnswer(Route& route, int status, const Json::Value& body) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    route.status = status;
    route.contentType = "application/json";
    route.body = Json::writeString(builder, body);
}

// The raw path's pieces after "/feeds", empty ones kept: "/feeds//14" asks
// for day-or-month "14" of any year.
std::vector<std::string> FeedPieces(const std::string& target) {
    std::vector<std::string> pieces;
    const std::string path = target.substr(0, target.find('?'));
    if (path.size() <= 7)
        return pieces;
    std::istringstream in(path.substr(7));
    std::string piece;
    while (std::getline(in, piece, '/'))
        pieces.push_back(piece);
    return pieces;
}

}  // namespace

FakeFeeds::FakeFeeds(FakeHttpsServer& server, TokenOwner owner)
    : server_(server), state_(std::make_shared<State>()) {
    state_->owner = std::move(owner);
    Install();
}

FakeFeeds::~FakeFeeds() = default;

void FakeFeeds::Install() {
    std::weak_ptr<State> weak = state_;
    Route feeds;
    feeds.method = "GET";
    feeds.path = "/feeds*";
    feeds.handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return FeedAnswer(out, 500, Json::Value("gone"));
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->owner(FormField(request.query, "access_token")).empty())
            return FeedAnswer(out, 401, Json::Value("invalid token"));
        const std::vector<std::string> pieces = FeedPieces(request.target);
        if (pieces.size() > 3)
            return FeedAnswer(out, 404, Json::Value("no such date"));
        const long long offset = std::atoll(FormField(request.query, "offset").c_str());
        const long long limit = std::atoll(FormField(request.query, "limit").c_str());
        Json::Value list(Json::arrayValue);
        long long skipped = 0;
        for (const FeedItem& item : kFeedItems) {
            const char* parts[] = {item.year, item.month, item.day};
            bool matches = true;
            for (size_t i = 0; i < pieces.size(); ++i)
                matches = matches && (pieces[i].empty() || pieces[i] == parts[i]);
            if (!matches || skipped++ < offset)
                continue;
            if (limit > 0 && list.size() >= static_cast<Json::ArrayIndex>(limit))
                break;
            Json::Value entry(Json::objectValue);
            entry["date"] = std::string(item.year) + "-" + item.month + "-" + item.day;
            entry["title"] = item.title;
            entry["lang"] = FormField(request.query, "lang");
            list.append(entry);
        }
        FeedAnswer(out, 200, list);
    };
    server_.AddRoute(feeds);

    Route promos;
    promos.method = "GET";
    promos.path = "/promos";
    promos.handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return FeedAnswer(out, 500, Json::Value("gone"));
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->owner(FormField(request.query, "access_token")).empty())
            return FeedAnswer(out, 401, Json::Value("invalid token"));
        const std::string credential = FormField(request.query, "credential");
        const std::string endpoint = FormField(request.query, "endpoint");
        if (credential.empty() || endpoint.empty() || FormField(request.query, "client_id").empty())
            return FeedAnswer(out, 400, Json::Value("client, credential and endpoint"));
        const long long limit = std::atoll(FormField(request.query, "limit").c_str());
        Json::Value list(Json::arrayValue);
        for (const char* name : {"double_xp", "skin_sale", "starter_pack"}) {
            if (limit > 0 && list.size() >= static_cast<Json::ArrayIndex>(limit))
                break;
            Json::Value entry(Json::objectValue);
            entry["promo"] = name;
            entry["credential"] = credential;
            entry["endpoint"] = endpoint;
            list.append(entry);
        }
        FeedAnswer(out, 200, list);
    };
    server_.AddRoute(promos);
}

}  // namespace fake_services
