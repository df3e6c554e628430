#include "fake_lottery.h"

#include <json/json.h>

#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "fake_accounts.h"

namespace fake_services {

struct FakeLottery::State {
    std::mutex mutex;
    std::function<std::string(const std::string&)> owner;
    struct Raffle {
        Json::Value info;
        std::vector<std::pair<std::string, std::string>> tickets;  // owner, rule
        std::vector<std::string> winners;
    };
    std::map<std::string, Raffle> raffles;
};

namespace {

void LotteryAnswer(Route& route, int status, const std::string& body) {
    route.status = status;
    route.contentType = "application/json";
    route.body = body;
}

std::string LotteryJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace

FakeLottery::FakeLottery(FakeHttpsServer& server,
                         std::function<std::string(const std::string&)> owner)
    : server_(server), state_(std::make_shared<State>()) {
    state_->owner = std::move(owner);
    Install();
}

FakeLottery::~FakeLottery() = default;

void FakeLottery::Draw(const std::string& raffle) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto& r = state_->raffles[raffle];
    for (const auto& ticket : r.tickets)
        r.winners.push_back(ticket.first);
}

void FakeLottery::Install() {
    std::weak_ptr<State> weak = state_;
    Route route;
    route.path = "/raffles/*";
    route.handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return LotteryAnswer(out, 500, "{}");
        const std::string& form = request.method == "POST" ? request.body : request.query;
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::string me = state->owner(FormField(form, "access_token"));
        if (me.empty())
            return LotteryAnswer(out, 401, "{}");
        std::vector<std::string> p;
        std::string piece;
        std::istringstream in(request.path);
        while (std::getline(in, piece, '/'))
            if (!piece.empty())
                p.push_back(piece);
        if (p.size() < 2)
            return LotteryAnswer(out, 404, "{}");
        const std::string& name = p[1];
        if (p.size() == 2 && request.method == "POST") {
            Json::Value info(Json::objectValue);
            info["name"] = name;
            info["next_draw"] = FormField(form, "next_draw");
            info["draw_frequency"] = FormField(form, "draw_frequency");
            Json::Reader().parse(FormField(form, "ticket_rules"), info["ticket_rules"]);
            Json::Reader().parse(FormField(form, "prizes"), info["prizes"]);
            state->raffles[name].info = info;
            return LotteryAnswer(out, 200, LotteryJson(info));
        }
        auto raffle = state->raffles.find(name);
        if (raffle == state->raffles.end())
            return LotteryAnswer(out, 404, "{\"error\": \"no raffle\"}");
        if (p.size() == 2)
            return LotteryAnswer(out, 200, LotteryJson(raffle->second.info));
        if (p[2] == "delete") {
            state->raffles.erase(raffle);
            return LotteryAnswer(out, 200, "{}");
        }
        if (p[2] == "tickets") {
            if (request.method == "POST") {
                raffle->second.tickets.emplace_back(me, FormField(form, "rule"));
                return LotteryAnswer(out, 200, "{}");
            }
            Json::Value list(Json::arrayValue);
            for (const auto& ticket : raffle->second.tickets)
                if (ticket.first == me)
                    list.append(ticket.second);
            return LotteryAnswer(out, 200, LotteryJson(list));
        }
        if (p[2] == "winners") {
            const bool mine = p.size() == 4 && p[3] == "me";
            Json::Value list(Json::arrayValue);
            for (const std::string& winner : raffle->second.winners)
                if (!mine || winner == me)
                    list.append(winner);
            return LotteryAnswer(out, 200, LotteryJson(list));
        }
        LotteryAnswer(out, 404, "{}");
    };
    server_.AddRoute(route);
}

}  // namespace fake_services
