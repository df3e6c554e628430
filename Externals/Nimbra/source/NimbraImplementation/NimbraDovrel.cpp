// The raffle interface on the service frame, and the data-centre
// configuration interface beside it.
#include "Nimbra/NimbraDovrel.h"

#include <cstdlib>

#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ThreadManager.h"
#include "platform/settings.h"

const ServiceDescription kDovrelService = {
    8, "lottery", "Dovrel", nullptr, "NimbraImplementation/Nimbra_Dovrel", 5000, 3014};

namespace {

const char* RaffleScope(int32_t type) {
    switch (type) {
        case 5001:
        case 5006:
            return "lottery_admin";
        case 5004:
            return "lottery_ticket";
        default:
            return "lottery";
    }
}

// The message type of a reading operation's records; 0 for the others.
int32_t RaffleListKind(int32_t type) {
    switch (type) {
        case 5001:
            return 18;
        case 5002:
            return 19;
        case 5003:
            return 20;
        case 5005:
            return 21;
        default:
            return 0;
    }
}

int32_t ParseInto(const std::string& body, int32_t kind, std::vector<NimbraResponse>* list) {
    std::vector<ServiceMessage> messages;
    const int32_t status = ServiceText::ParseMessages(body.data(), body.size(), messages, kind);
    for (ServiceMessage& message : messages)
        list->push_back(NimbraResponse{std::move(message.value), kind});
    return status;
}

}  // namespace

Nimbra_Dovrel::Nimbra_Dovrel(std::weak_ptr<Nimbra> client)
    : ServiceFrame(std::move(client), kDovrelService,
                   {
                       {5001, "name:s next_draw:s draw_frequency:s ticket_rules:a prizes:a",
                        "lottery_admin", AnswerKind::kList, 18},
                       {5002, "name:s", "lottery", AnswerKind::kList, 19},
                       {5003, "name:s only_for_me:b", "lottery", AnswerKind::kList, 20},
                       {5004, "name:s rule:s", "lottery_ticket", AnswerKind::kStatus, 0},
                       {5005, "name:s", "lottery", AnswerKind::kList, 21},
                       {5006, "name:s", "lottery_admin", AnswerKind::kStatus, 0},
                   }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Dovrel::MakeManager(const std::string& host,
                                                               const std::string& clientId) {
    return MakeCatalogueManager("dovrel", host, clientId);
}

int32_t Nimbra_Dovrel::Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                                std::string* body) {
    int32_t status = 0;
    CatalogueExchange(type, args, request, &status, body);
    return status;
}

int32_t Nimbra_Dovrel::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    if (Columns(type) == nullptr)
        return -1996;
    return RequestForm(request, type, {}, [&](Nimbra&, const Json::Value& params) {
        std::string token;
        int32_t status = PrepareAccessToken(request, RaffleScope(type), &token);
        if (status != 0)
            return status;
        Json::Value args(Json::objectValue);
        args["access_token"] = token;
        args["raffle"] = params["name"];
        for (const char* key : {"next_draw", "draw_frequency", "ticket_rules", "prizes", "rule"})
            if (params.isMember(key))
                args[key] = params[key];
        if (type == 5003)
            args["mine"] = params["only_for_me"];
        std::string body;
        status = Exchange(type, args, &request, &body);
        const int32_t kind = RaffleListKind(type);
        if (kind == 0)
            return status;
        std::vector<NimbraResponse> list;
        if (status == 0)
            status = ParseInto(body, kind, &list);
        request.SetResponseList(list);
        return status;
    });
}

int32_t Nimbra_Dovrel::RunArguments(int32_t type, const Json::Value& params,
                                    std::vector<NimbraResponse>* list, const Json::Value* rules,
                                    const Json::Value* prizes) {
    const int32_t accountType = params["accountType"].isInt() ? params["accountType"].asInt() : 20;
    int32_t status = Initialize();
    if (status != 0)
        return status;
    status = Authorize(accountType, RaffleScope(type));
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client)
        return 811;
    std::string token;
    // The status is not looked at: without a token the service refuses.
    client->GetAccessToken(accountType, &token);
    Json::Value args(Json::objectValue);
    args["access_token"] = token;
    args["raffle"] = params["raffleName"];
    args["next_draw"] = params["next_draw"];
    args["draw_frequency"] = params["draw_frequency"];
    args["rule"] = params["ruleName"];
    args["mine"] = params["onlyForMe"].asBool();
    if (type == 5001) {
        args["ticket_rules"] = rules != nullptr ? *rules : Json::Value();
        args["prizes"] = prizes != nullptr ? *prizes : Json::Value();
    }
    std::string body;
    status = Exchange(type, args, nullptr, &body);
    const int32_t kind = RaffleListKind(type);
    if (kind != 0 && status == 0 && list != nullptr)
        ParseInto(body, kind, list);
    return status;
}

// The records this interface queued carry this mark: the raffle slot's
// catalogue interface queues the same types with outputs of its own kind.
constexpr const char* kDovrelMark = "@raffle_interface";

bool Nimbra_Dovrel::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    if (call.requestType < 5001 || call.requestType > 5006 || !call.params[kDovrelMark].asBool())
        return false;
    // A creation keeps the caller's rules and prizes beside the list.
    *status = RunArguments(
        call.requestType, call.params, static_cast<std::vector<NimbraResponse>*>(call.output1),
        call.requestType == 5001 ? static_cast<const Json::Value*>(call.output2) : nullptr,
        call.requestType == 5001 ? static_cast<const Json::Value*>(call.output3) : nullptr);
    return true;
}

int32_t Nimbra_Dovrel::ArgumentForm(int32_t type, int32_t accountType, Json::Value params,
                                    std::initializer_list<const std::string*> nonEmpty,
                                    std::vector<NimbraResponse>* list, const Json::Value* rules,
                                    const Json::Value* prizes, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    std::shared_ptr<Nimbra> client;
    // No account check: the authorization stands in for it.
    const int32_t status = OpenArgumentForm({}, nonEmpty, nullptr, &client);
    if (status != 0)
        return status;
    params["accountType"] = accountType;
    if (async) {
        auto* call = new NimbraAsyncRequest(type, std::move(callback), userData);
        params[kDovrelMark] = true;
        call->params = std::move(params);
        call->output1 = list;
        call->output2 = const_cast<Json::Value*>(rules);
        call->output3 = const_cast<Json::Value*>(prizes);
        return ThreadManager::GetInstance()->AddAsyncCall(call);
    }
    return RunArguments(type, params, list, rules, prizes);
}

int32_t Nimbra_Dovrel::CreateRaffle(std::vector<NimbraResponse>* list, int32_t accountType,
                                    const std::string& name, const std::string& nextDraw,
                                    const std::string& drawFrequency,
                                    const Json::Value* ticketRules, const Json::Value* prizes,
                                    bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["raffleName"] = name;
    params["next_draw"] = nextDraw;
    params["draw_frequency"] = drawFrequency;
    return ArgumentForm(5001, accountType, params, {&name, &nextDraw, &drawFrequency}, list,
                        ticketRules, prizes, async, std::move(callback), userData);
}

int32_t Nimbra_Dovrel::GetRaffleInfo(std::vector<NimbraResponse>* list, int32_t accountType,
                                     const std::string& name, bool async,
                                     NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["raffleName"] = name;
    return ArgumentForm(5002, accountType, params, {&name}, list, nullptr, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Dovrel::GetRaffleWinners(std::vector<NimbraResponse>* list, int32_t accountType,
                                        const std::string& name, bool onlyForMe, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["raffleName"] = name;
    params["onlyForMe"] = onlyForMe;
    return ArgumentForm(5003, accountType, params, {&name}, list, nullptr, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Dovrel::CreateRaffleTicket(int32_t accountType, const std::string& name,
                                          const std::string& rule, bool async,
                                          NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["raffleName"] = name;
    params["ruleName"] = rule;
    return ArgumentForm(5004, accountType, params, {&name, &rule}, nullptr, nullptr, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Dovrel::GetRaffleTickets(std::vector<NimbraResponse>* list, int32_t accountType,
                                        const std::string& name, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["raffleName"] = name;
    return ArgumentForm(5005, accountType, params, {&name}, list, nullptr, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Dovrel::DeleteRaffle(int32_t accountType, const std::string& name, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["raffleName"] = name;
    return ArgumentForm(5006, accountType, params, {&name}, nullptr, nullptr, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Quembo::Initialize() {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    kqwebtools::ScopedMutex creating(client->InitializationLock(slot_));
    if (SharedManager(*client))
        return 0;
    // The data centres are asked at the locator's own host, never located.
    const std::string host = platform::GetSetting("info.ServiceLocatorHost", "");
    kqwebtools::ScopedMutex lock(lock_);
    auto made = MakeCatalogueManager("quembo", host, "Quembo doesn't need clientID");
    kqwebtools::ScopedMutex slot(client->SlotLock(slot_));
    client->SetSharedManager(slot_, made);
    return 0;
}

int32_t Nimbra_Quembo::GetDataCenters(NimbraRequest& request) {
    if (request.ValidateParam("client_id", kNimbraJsonString) != 0 ||
        request.ValidateOptionalParam("country", kNimbraJsonString) != 0)
        return request.GetResponseCode();
    std::shared_ptr<Nimbra> client = client_.lock();
    if (request.IsAsync()) {
        if (!client)
            return 811;
        request.SetRequestType(9001);
        return client->AddAsyncRequest(request);
    }
    int32_t status = Initialize();
    if (status != 0)
        return status;
    const Json::Value params = request.GetParamsCopy();
    Json::Value args(Json::objectValue);
    args["client_id"] = params["client_id"].asString();
    args["country"] = params["country"].isString() ? params["country"].asString() : "";
    std::vector<NimbraResponse> list;
    auto manager = client
                       ? std::static_pointer_cast<CatalogueServiceManager>(SharedManager(*client))
                       : nullptr;
    if (!manager) {
        status = 811;
    } else {
        RestOutcome out;
        status = manager->Call(9001, args, &request, &out);
        if (status == 0) {
            std::vector<ServiceMessage> messages;
            status = ServiceText::ParseMessages(out.text.data(), out.text.size(), messages, 28);
            for (ServiceMessage& message : messages)
                list.push_back(NimbraResponse{std::move(message.value), 28});
        }
        if (out.data != nullptr)
            std::free(out.data);
    }
    request.SetResponseList(list);
    request.SetResponseCode(status);
    return status;
}
