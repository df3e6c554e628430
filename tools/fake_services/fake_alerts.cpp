/*
 * Turns a script's text into timed stream steps or one plain answer, and serves that on two GET
 * routes. Parsing yields an AlertScript, SetScript stores it in the shared state, and the route
 * handler copies it into the answer once the token and the targets have passed. Requests and the
 * fake's own methods share that state under one mutex. The handlers hold it weakly, so a request
 * that comes after the fake is gone gets a 500.
 */
#include "fake_alerts.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "fake_accounts.h"

namespace fake_services {

namespace {

constexpr int kKeepAliveMs = 50;
constexpr int kPlainPauseMs = 300;

// Nine digits at most keep the value within a 32-bit int, so atoi cannot overflow: "999999999"
// passes, a tenth digit fails. A sign or a blank fails too, and `out` is then left as it was.
bool AlertNumber(const std::string& text, int* out) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    *out = std::atoi(text.c_str());
    return true;
}

}  // namespace

// `pause` gathers until a step takes it and sets it back to 0, so "@pause 50" and "@pause 30"
// before a line delay it by 80 ms. On failure `out` keeps the steps read so far.
bool ParseAlertScript(const std::string& text, AlertScript& out, std::string& error) {
    out = AlertScript();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    int pause = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // After "@answer" nothing is a directive or a comment any more, so a body may hold lines
        // that start with "#" or "@".
        if (out.plain) {
            out.body += line + "\n";
            continue;
        }
        if (!line.empty() && line[0] == '#')
            continue;
        if (line.empty() || line[0] != '@') {
            out.steps.push_back(SseStep{line + "\n", pause});
            pause = 0;
            continue;
        }
        std::istringstream words(line.substr(1));
        std::string directive;
        std::string value;
        std::string extra;
        words >> directive >> value >> extra;
        int amount = 0;
        if (directive == "pause" && AlertNumber(value, &amount)) {
            pause += amount;
        } else if (directive == "hold" && AlertNumber(value, &amount)) {
            // Whole keep-alives until the time is reached: "@hold 120" writes three, 150 ms in
            // all. The first also waits out a pending pause.
            for (int held = 0; held < amount; held += kKeepAliveMs) {
                out.steps.push_back(SseStep{": keep-alive\n\n", pause + kKeepAliveMs});
                pause = 0;
            }
        } else if (directive == "abort" && value.empty()) {
            SseStep step;
            step.pauseMs = pause;
            step.abort = true;
            out.steps.push_back(step);
            pause = 0;
        } else if (directive == "answer" && AlertNumber(value, &amount) && !extra.empty()) {
            out.plain = true;
            out.status = amount;
            out.contentType = extra;
        } else {
            error = "line " + std::to_string(number) + ": unknown directive \"" + line + "\"";
            return false;
        }
    }
    // A pause at the end still holds the stream open before it closes.
    if (pause > 0)
        out.steps.push_back(SseStep{"", pause});
    return true;
}

bool LoadAlertScript(const std::string& path, AlertScript& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseAlertScript(text.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

struct FakeAlerts::State {
    mutable std::mutex mutex;
    TokenOwner owner;
    AlertScript script;
    int streams = 0;
};

FakeAlerts::FakeAlerts(FakeHttpsServer& server, TokenOwner owner)
    : server_(server), state_(std::make_shared<State>()) {
    // The owner must be set before the routes are added, as a request may call it at once.
    state_->owner = std::move(owner);
    Install();
}

FakeAlerts::~FakeAlerts() = default;

void FakeAlerts::SetScript(const AlertScript& script) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->script = script;
}

int FakeAlerts::Streams() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->streams;
}

void FakeAlerts::Install() {
    std::weak_ptr<State> weak = state_;
    for (const char* path : {"/alerts/me", "/alerts/targets"}) {
        Route route;
        route.method = "GET";
        route.path = path;
        route.handler = [weak](const RecordedRequest& request, Route& out) {
            std::shared_ptr<State> state = weak.lock();
            out.contentType = "text/plain";
            if (!state) {
                out.status = 500;
                return;
            }
            std::lock_guard<std::mutex> lock(state->mutex);
            // The owner runs under the lock, so it must not call SetScript or Streams, which would
            // wait for the same mutex.
            if (state->owner(FormField(request.query, "access_token")).empty()) {
                out.status = 401;
                out.body = "invalid token\n";
                return;
            }
            if (request.path == "/alerts/targets" && FormField(request.query, "targets").empty()) {
                out.status = 400;
                out.body = "targets\n";
                return;
            }
            // Refused requests returned above and are not counted; a plain answer is.
            ++state->streams;
            if (state->script.plain) {
                // Sent after a pause, as a slow proxy would: the client sees
                // an answer that runs without being a stream.
                out.status = state->script.status;
                out.contentType = state->script.contentType;
                out.chunks = {state->script.body};
                out.chunkPauseMs = kPlainPauseMs;
                return;
            }
            // A copy: SetScript changes later answers, not this one.
            out.sse = state->script.steps;
            // A stream of nothing still answers as a stream.
            if (out.sse.empty())
                out.sse.push_back(SseStep{"", 0});
        };
        server_.AddRoute(route);
    }
}

}  // namespace fake_services
