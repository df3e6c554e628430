// The matchmaker interface on the service frame.
#include "Nimbra/NimbraHalcet.h"

#include <cstdlib>

#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ThreadManager.h"

const ServiceDescription kHalcetService = {
    7, "matchmaker", "Halcet", nullptr, "NimbraImplementation/Nimbra_Halcet", 5500, 3013};

namespace {

constexpr const char* kHalcetScope = "lobby";
// The records this interface queued carry this mark, so no other reader of
// the same types takes them.
constexpr const char* kHalcetMark = "@matchmaker_interface";

int32_t ParseRooms(const std::string& body, std::vector<NimbraResponse>* rooms) {
    std::vector<ServiceMessage> messages;
    const int32_t status = ServiceText::ParseMessages(body.data(), body.size(), messages,
                                                      Nimbra_Halcet::kRoomMessageType);
    if (rooms != nullptr) {
        for (ServiceMessage& message : messages)
            rooms->push_back(
                NimbraResponse{std::move(message.value), Nimbra_Halcet::kRoomMessageType});
    }
    return status;
}

Json::Value PairsObject(const Nimbra_Halcet::SearchPairs* pairs) {
    Json::Value filters(Json::objectValue);
    if (pairs != nullptr) {
        for (const auto& [key, value] : *pairs)
            filters[key] = value;
    }
    return filters;
}

// The REST arguments of a token operation from its parameters, under the
// catalogue's names; values the catalogue leaves out when empty or 0 are
// passed as they are.
Json::Value TokenArguments(int32_t type, const Json::Value& params, const std::string& token) {
    Json::Value args(Json::objectValue);
    args["access_token"] = token;
    const char* const* keys = nullptr;
    static const char* const kJoin[] = {"filters", "create_command", "name", nullptr};
    static const char* const kLaunch[] = {"server_type", nullptr};
    static const char* const kMatch[] = {
        "automatcher",     "timeout",  "filter", "user",         "score",       "score_min_range",
        "score_max_range", "isolated", "fill",   "midgame_join", "server_type", nullptr};
    keys = type == 5502 ? kJoin : type == 5503 ? kLaunch : kMatch;
    for (; *keys != nullptr; ++keys) {
        if (params.isMember(*keys))
            args[*keys] = params[*keys];
    }
    if (type == 5502)
        args["http_room"] = params["http_room"].asBool();
    return args;
}

}  // namespace

Nimbra_Halcet::Nimbra_Halcet(std::weak_ptr<Nimbra> client)
    : ServiceFrame(std::move(client), kHalcetService,
                   {
                       {5501, "", "", AnswerKind::kList, kRoomMessageType},
                       {5502, "filters:s create_command:s name:s?= http_room:b?=false", "lobby",
                        AnswerKind::kList, kRoomMessageType},
                       {5503, "server_type:s?=", "lobby", AnswerKind::kList, kRoomMessageType},
                       {5504,
                        "automatcher:s timeout:u filter:s user:s isolated:s?=true fill:u?=0 "
                        "midgame_join:s?=false server_type:s?= score:u?=0 score_min_range:u?=0 "
                        "score_max_range:u?=100",
                        "lobby", AnswerKind::kList, kRoomMessageType},
                   }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Halcet::MakeManager(const std::string& host,
                                                               const std::string& clientId) {
    return MakeCatalogueManager("halcet", host, clientId);
}

int32_t Nimbra_Halcet::Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                                std::string* body) {
    int32_t status = 0;
    CatalogueExchange(type, args, request, &status, body);
    return status;
}

int32_t Nimbra_Halcet::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    if (Columns(type) == nullptr)
        return -1996;
    return RequestForm(request, type, {}, [&](Nimbra&, const Json::Value& params) {
        Json::Value args(Json::objectValue);
        if (type == 5501) {
            SearchPairs pairs;
            request.CopyStringMap(pairs);
            args["filters"] = PairsObject(&pairs);
        } else {
            std::string token;
            const int32_t status = PrepareAccessToken(request, kHalcetScope, &token);
            if (status != 0)
                return status;
            args = TokenArguments(type, params, token);
        }
        std::string body;
        int32_t status = Exchange(type, args, type == 5504 ? nullptr : &request, &body);
        std::vector<NimbraResponse> rooms;
        if (status == 0)
            status = ParseRooms(body, &rooms);
        request.SetResponseList(rooms);
        return status;
    });
}

int32_t Nimbra_Halcet::RunArguments(int32_t type, const Json::Value& params,
                                    std::vector<NimbraResponse>* rooms, const SearchPairs* pairs) {
    int32_t status = Initialize();
    if (status != 0)
        return status;
    Json::Value args(Json::objectValue);
    if (type == 5501) {
        args["filters"] = PairsObject(pairs);
    } else {
        const int32_t accountType =
            params["accountType"].isInt() ? params["accountType"].asInt() : 20;
        status = Authorize(accountType, kHalcetScope);
        if (status != 0)
            return status;
        std::shared_ptr<Nimbra> client = LockClient();
        if (!client)
            return 811;
        std::string token;
        // The status is not looked at: without a token the service refuses.
        client->GetAccessToken(accountType, &token);
        Json::Value mapped(Json::objectValue);
        for (const char* key : {"filters", "create_command", "server_type", "automatcher", "filter",
                                "user", "isolated", "midgame_join"}) {
            if (params.isMember(key))
                mapped[key] = params[key];
        }
        if (params.isMember("username"))
            mapped["name"] = params["username"];
        mapped["http_room"] = params["isHttpRoom"].asBool();
        // A score the caller left at 0 was not queued; a missing one reads 0.
        for (const char* key : {"score", "score_min_range", "score_max_range"})
            mapped[key] = params[key].isInt() ? params[key].asInt() : 0;
        for (const char* key : {"timeout", "fill"}) {
            if (params[key].isUInt())
                mapped[key] = params[key].asUInt();
        }
        args = TokenArguments(type, mapped, token);
    }
    std::string body;
    status = Exchange(type, args, nullptr, &body);
    if (status == 0)
        status = ParseRooms(body, rooms);
    return status;
}

bool Nimbra_Halcet::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    if (call.requestType < 5501 || call.requestType > 5504 || !call.params[kHalcetMark].asBool())
        return false;
    *status = RunArguments(call.requestType, call.params,
                           static_cast<std::vector<NimbraResponse>*>(call.output1),
                           static_cast<const SearchPairs*>(call.output2));
    return true;
}

int32_t Nimbra_Halcet::ArgumentForm(int32_t type, int32_t accountType, Json::Value params,
                                    std::vector<NimbraResponse>* rooms, const SearchPairs* pairs,
                                    bool async, NimbraArgumentCallback callback, void* userData) {
    std::shared_ptr<Nimbra> client;
    // No account check and no text checks: the authorization stands in for
    // the first, and the service judges the texts.
    const int32_t status = OpenArgumentForm({}, {}, nullptr, &client);
    if (status != 0)
        return status;
    if (type != 5501)
        params["accountType"] = accountType;
    if (async) {
        params[kHalcetMark] = true;
        return QueueCall(type, std::move(params), std::move(callback), userData, rooms,
                         const_cast<SearchPairs*>(pairs));
    }
    return RunArguments(type, params, rooms, pairs);
}

int32_t Nimbra_Halcet::FindRooms(std::vector<NimbraResponse>* rooms, const SearchPairs* pairs,
                                 bool async, NimbraArgumentCallback callback, void* userData) {
    return ArgumentForm(5501, 20, Json::Value(Json::objectValue), rooms, pairs, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Halcet::QuickJoin(int32_t accountType, std::vector<NimbraResponse>* rooms,
                                 const std::string& filters, const std::string& createCommand,
                                 const std::string& roomName, const bool* httpRoom, bool async,
                                 NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["filters"] = filters;
    params["create_command"] = createCommand;
    params["username"] = roomName;
    params["isHttpRoom"] = httpRoom != nullptr && *httpRoom;
    return ArgumentForm(5502, accountType, params, rooms, nullptr, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Halcet::QuickLaunch(int32_t accountType, std::vector<NimbraResponse>* rooms,
                                   const std::string& serverType, bool async,
                                   NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    if (!serverType.empty())
        params["server_type"] = serverType;
    return ArgumentForm(5503, accountType, params, rooms, nullptr, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Halcet::Automatch(int32_t accountType, std::vector<NimbraResponse>* rooms,
                                 const std::string& automatcher, const uint32_t* timeout,
                                 const std::string& filter, const std::string& user,
                                 const std::string& serverType, int32_t score, int32_t scoreMin,
                                 int32_t scoreMax, const std::string& isolated,
                                 const uint32_t* fill, const std::string& midgameJoin, bool async,
                                 NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["automatcher"] = automatcher;
    params["timeout"] = timeout != nullptr ? *timeout : 0u;
    params["filter"] = filter;
    params["user"] = user;
    params["server_type"] = serverType;
    if (score != 0)
        params["score"] = score;
    if (scoreMin != 0)
        params["score_min_range"] = scoreMin;
    if (scoreMax != 0)
        params["score_max_range"] = scoreMax;
    params["isolated"] = isolated;
    params["fill"] = fill != nullptr ? *fill : 0u;
    params["midgame_join"] = midgameJoin;
    return ArgumentForm(5504, accountType, params, rooms, nullptr, async, std::move(callback),
                        userData);
}
