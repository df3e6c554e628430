#include "fake_kqwt.h"

#include <cstdlib>
#include <mutex>

#include "kqwt_text.h"

namespace fake_services {

namespace {

int Sextet(char c) {
    if (c >= 'a' && c <= 'z')
        return c - 'a';
    if (c >= 'A' && c <= 'Z')
        return 26 + (c - 'A');
    if (c >= '0' && c <= '9')
        return 52 + (c - '0');
    if (c == '_')
        return 62;
    if (c == '-')
        return 63;
    return -1;
}

std::string QueryValue(const std::string& query, const std::string& name) {
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == name)
            return pair.substr(eq + 1);
        at = end + 1;
    }
    return std::string();
}

// The request's pairs ("f|15|i|3|u|ann|" gives f=15, i=3, u=ann); the
// first value of a key is kept.
std::map<std::string, std::string> Pairs(const std::string& text) {
    std::map<std::string, std::string> pairs;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    for (size_t i = 0; i + 1 < fields.size(); i += 2)
        pairs.emplace(fields[i], fields[i + 1]);
    return pairs;
}

}  // namespace

bool Blob2String(const std::string& blob, std::string& text) {
    text.clear();
    uint32_t bits = 0;
    int held = 0;
    const size_t bytes = blob.size() * 6 / 8;
    for (char c : blob) {
        const int value = Sextet(c);
        if (value < 0) {
            text.clear();
            return false;
        }
        bits |= static_cast<uint32_t>(value) << held;
        held += 6;
        while (held >= 8 && text.size() < bytes) {
            text.push_back(static_cast<char>(bits & 0xff));
            bits >>= 8;
            held -= 8;
        }
    }
    return true;
}

struct FakeKqwt::State {
    mutable std::mutex lock;
    std::map<std::string, std::string> accounts;
    std::map<int, std::string> answers;
    std::map<int, int> statuses;
    std::map<int, bool> silent;
    std::string configPairs;
    std::vector<std::string> texts;
    std::vector<std::string> versions;
    std::string baseUrl;
};

FakeKqwt::FakeKqwt(FakeHttpsServer& server) : server_(server), state_(std::make_shared<State>()) {
    state_->baseUrl = server.BaseUrl();
    Install();
}

FakeKqwt::~FakeKqwt() = default;

void FakeKqwt::AddAccount(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->accounts[user] = password;
}

void FakeKqwt::SetAnswer(int function, const std::string& answer) {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->answers[function] = answer;
}

void FakeKqwt::SetStatus(int function, int status) {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->statuses[function] = status;
}

void FakeKqwt::SetSilent(int function, bool silent) {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->silent[function] = silent;
}

void FakeKqwt::SetConfigPairs(const std::string& pairs) {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->configPairs = pairs;
}

std::vector<std::string> FakeKqwt::Texts() const {
    std::lock_guard<std::mutex> lock(state_->lock);
    return state_->texts;
}

std::vector<std::string> FakeKqwt::Versions() const {
    std::lock_guard<std::mutex> lock(state_->lock);
    return state_->versions;
}

void FakeKqwt::Install() {
    std::shared_ptr<State> state = state_;
    auto answer = [state](const RecordedRequest& request, Route& route, bool config) {
        std::string text;
        const bool decoded = Blob2String(QueryValue(request.query, "b"), text);
        std::lock_guard<std::mutex> lock(state->lock);
        state->texts.push_back(text);
        state->versions.push_back(QueryValue(request.query, "v"));
        route.status = 200;
        if (!decoded) {
            route.body = "g|0|r|e|-1|";
            return;
        }
        const std::map<std::string, std::string> pairs = Pairs(text);
        const auto f = pairs.find("f");
        const int function = f == pairs.end() ? -1 : std::atoi(f->second.c_str());
        if (state->silent[function]) {
            route.stallMs = 600000;
            return;
        }
        if (auto it = state->statuses.find(function); it != state->statuses.end()) {
            route.status = it->second;
            route.body.clear();
            return;
        }
        if (auto it = state->answers.find(function); it != state->answers.end()) {
            route.body = it->second;
            return;
        }
        // Every request names its function and game; the user's own carry
        // "u".
        auto has = [&](const char* key) { return pairs.count(key) != 0; };
        const std::string refused = kqwt_text::Error(function, -100);
        if (!has("i") || (config != (function == 1))) {
            route.body = refused;
            return;
        }
        switch (function) {
        case 1:
            route.body = state->configPairs.empty()
                             ? kqwt_text::SuccessPairs(
                                   1, {{"VirelayURLSSL", state->baseUrl + kServicePath},
                                       {"type", "1"},
                                       {"VRPHPVerNo", "3"},
                                       {"configured", "1"}})
                             : "f|1|r|s|" + state->configPairs;
            return;
        case 15: {
            auto user = pairs.find("u");
            auto password = pairs.find("p");
            auto account = user == pairs.end() ? state->accounts.end() : state->accounts.find(user->second);
            if (password == pairs.end() || account == state->accounts.end())
                route.body = kqwt_text::Error(15, 67);
            else if (account->second != password->second)
                route.body = kqwt_text::Error(15, 49);
            else
                route.body = kqwt_text::SuccessPairs(
                    15, {{"u", user->second}, {"t", "7"}, {"un", "12"}, {"n", user->second}, {"tke", "5"}});
            return;
        }
        case 16:
            route.body = has("u") ? kqwt_text::Success(16, {"x", "8"}) : refused;
            return;
        case 61: {
            kqwt_text::Friend bob{"11", "bob", "FR", "1,2,3", 0, 1, "Halvorin", 0, "fr", "", "", 1};
            kqwt_text::Friend cyd{"12", "cyd", "DE", "0", 0, 2, "", 0, "de", "", "", 0};
            route.body = has("u") && has("s") && has("c") ? kqwt_text::FriendList({bob, cyd}) : refused;
            return;
        }
        case 111:
            route.body = has("u") ? kqwt_text::Rows(3, 1200, {{"ann", 1500}, {"bob", 1300}, {"cyd", 1200}})
                                  : refused;
            return;
        case 110:
            route.body = has("u") && has("s") ? kqwt_text::Success(110, {"0", "0", "0", "3"}) : refused;
            return;
        case 77:
            route.body = has("t") && (has("n") || has("un")) ? kqwt_text::Success(77, {}) : refused;
            return;
        default:
            route.body = kqwt_text::Success(function, {});
            return;
        }
    };
    Route config;
    config.method = "GET";
    config.path = "/ServerConfig.php";
    config.handler = [answer](const RecordedRequest& request, Route& route) {
        answer(request, route, true);
    };
    server_.AddRoute(config);
    Route service;
    service.method = "GET";
    service.path = kServicePath;
    service.handler = [answer](const RecordedRequest& request, Route& route) {
        answer(request, route, false);
    };
    server_.AddRoute(service);
}

}  // namespace fake_services
