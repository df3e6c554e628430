#include "fake_transactions.h"

#include <json/json.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "fake_accounts.h"

namespace fake_services {

struct FakeTransactions::State {
    std::mutex mutex;
    TokenOwner owner;
    int next = 1;
    std::map<std::string, std::map<std::string, long long>> credited;
    // credential -> campaign action -> the answer its first delivery got
    std::map<std::string, std::map<std::string, std::string>> secured;
};

namespace {

void TransactionAnswer(Route& route, int status, const Json::Value& body) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    route.status = status;
    route.contentType = "application/json";
    route.body = Json::writeString(builder, body);
}

Json::Value TransactionError(const char* text) {
    Json::Value error(Json::objectValue);
    error["error"] = text;
    return error;
}

}  // namespace

FakeTransactions::FakeTransactions(FakeHttpsServer& server, TokenOwner owner)
    : server_(server), state_(std::make_shared<State>()) {
    state_->owner = std::move(owner);
    Install();
}

FakeTransactions::~FakeTransactions() = default;

long long FakeTransactions::Credited(const std::string& credential, const std::string& item) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto user = state_->credited.find(credential);
    if (user == state_->credited.end())
        return 0;
    auto found = user->second.find(item);
    return found == user->second.end() ? 0 : found->second;
}

void FakeTransactions::Install() {
    std::weak_ptr<State> weak = state_;
    Route route;
    route.method = "POST";
    route.path = "/transactions/me*";
    route.handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return TransactionAnswer(out, 500, TransactionError("gone"));
        const std::string& form = request.body;
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::string me = state->owner(FormField(form, "access_token"));
        if (me.empty())
            return TransactionAnswer(out, 401, TransactionError("invalid token"));
        const std::string quantityText = FormField(form, "quantity");
        const long long quantity = quantityText.empty() ? 1 : std::atoll(quantityText.c_str());
        if (request.path == "/transactions/me") {
            const std::string item = FormField(form, "item");
            if (item.empty() || FormField(form, "prices").empty())
                return TransactionAnswer(out, 400, TransactionError("item and prices"));
            state->credited[me][item] += quantity;
            Json::Value answer(Json::objectValue);
            answer["transaction_id"] = "tx-" + std::to_string(state->next++);
            return TransactionAnswer(out, 200, answer);
        }
        const bool bundle = request.path == "/transactions/me/gift_bundles";
        if (!bundle && request.path != "/transactions/me/gifts")
            return TransactionAnswer(out, 404, TransactionError("no such resource"));
        const std::string action = FormField(form, "pointcut_action_id");
        const std::string item = FormField(form, bundle ? "bundle" : "item");
        if (action.empty() || item.empty())
            return TransactionAnswer(out, 400, TransactionError("action and item"));
        std::string& first = state->secured[me][action];
        if (first.empty()) {
            state->credited[me][item] += bundle ? 1 : quantity;
            Json::StreamWriterBuilder builder;
            builder["indentation"] = "";
            Json::Value answer(Json::objectValue);
            answer["gift_id"] = "gift-" + std::to_string(state->next++);
            answer["delivery_type"] = FormField(form, "delivery_type");
            first = Json::writeString(builder, answer);
        }
        out.status = 200;
        out.contentType = "application/json";
        out.body = first;
    };
    server_.AddRoute(route);
}

}  // namespace fake_services
