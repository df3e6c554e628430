// The leaderboard interface on the service frame: its request forms, its
// argument forms and their queued records.
#include "Nimbra/NimbraTarsel.h"

#include <json/json.h>

#include <cstdlib>

#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"

const ServiceDescription kTarselService = {
    4, "leaderboard", "Tarsel", nullptr, "NimbraImplementation/Nimbra_Tarsel", 2000, 3010};

namespace {

constexpr int32_t kLeaderboardMessageType = 4;
// A bucket read names at most this many neighbouring buckets.
constexpr uint32_t kBucketLimitMax = 5;

bool IsListRead(int32_t type) {
    switch (type) {
        case 2001:
        case 2002:
        case 2003:
        case 2005:
        case 2009:
        case 2010:
            return true;
        default:
            return false;
    }
}

// The friends' read also needs the social graph, a post for another entry
// the right to override; the second scope's token is the one sent.
std::vector<const char*> ScopesOf(int32_t type) {
    switch (type) {
        case 2004:
            return {"leaderboard_clear"};
        case 2005:
            return {"leaderboard_ro", "social"};
        case 2006:
            return {"leaderboard_override", "leaderboard"};
        case 2007:
        case 2008:
            return {"leaderboard"};
        default:
            return {"leaderboard_ro"};
    }
}

// Extra parameters as the catalogue sends them.
Json::Value ExtraPairs(const std::map<std::string, std::string>& pairs) {
    Json::Value out(Json::objectValue);
    for (const auto& [key, value] : pairs)
        out[key] = value;
    return ServiceFrame::NonEmptyPairs(out);
}

// The request form's parameters under the catalogue's names.
Json::Value CatalogueArgs(int32_t type, const Json::Value& params) {
    Json::Value args(Json::objectValue);
    for (const std::string& key : params.getMemberNames())
        args[key] = params[key];
    args.removeMember("sort");
    args["ascending"] = params["sort"].asBool();
    if (type == 2008)
        args["order"] = params["sort"].asBool() ? "asc" : "desc";
    return args;
}

}  // namespace

Nimbra_Tarsel::Nimbra_Tarsel(std::weak_ptr<Nimbra> client)
    : ServiceFrame(std::move(client), kTarselService,
                   {
                       {2001, "sort:b name:s limit:i offset:i?=0 for_entry_id:s?=",
                        "leaderboard_ro", AnswerKind::kList, kLeaderboardMessageType},
                       {2002, "name:s entry_name:s sort:b limit:i", "leaderboard_ro",
                        AnswerKind::kList, kLeaderboardMessageType},
                       {2003, "sort:b name:s limit:i", "leaderboard_ro", AnswerKind::kList,
                        kLeaderboardMessageType},
                       {2004, "name:s", "leaderboard_clear", AnswerKind::kStatus, 0},
                       {2005, "sort:b name:s limit:i offset:i around_me:b?=false",
                        "leaderboard_ro social", AnswerKind::kList, kLeaderboardMessageType},
                       {2006,
                        "sort:b name:s score:i display_name:s entry_name:s credential:s "
                        "replace_score_if:s?= expiration_date:s?= expiration_duration:s?=",
                        "leaderboard_override leaderboard", AnswerKind::kStatus, 0},
                       {2007,
                        "sort:b name:s score:i display_name:s replace_score_if:s?= "
                        "expiration_date:s?= expiration_duration:s?=",
                        "leaderboard", AnswerKind::kStatus, 0},
                       {2008, "name:s sort:b", "leaderboard", AnswerKind::kStatus, 0},
                       {2009,
                        "sort:b name:s limit:i distance:i offset:i?=0 around_me:b?=false "
                        "profile_name:s?=myprofile",
                        "leaderboard_ro", AnswerKind::kList, kLeaderboardMessageType},
                       {2010, "sort:b name:s limit:i offset:i?=0 tiebreak:b?=true tier:s?=",
                        "leaderboard_ro", AnswerKind::kList, kLeaderboardMessageType},
                   }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Tarsel::MakeManager(const std::string& host,
                                                               const std::string& clientId) {
    return MakeCatalogueManager("tarsel", host, clientId);
}

int32_t Nimbra_Tarsel::Token(int32_t type, int32_t accountType, std::string* token) {
    for (const char* scope : ScopesOf(type)) {
        const int32_t status = Authorize(accountType, scope);
        if (status != 0)
            return status;
    }
    return ClientToken(accountType, token);
}

int32_t Nimbra_Tarsel::Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                                std::vector<NimbraResponse>* entries) {
    int32_t status = Initialize();
    if (status != 0)
        return status;
    std::string body;
    if (!CatalogueExchange(type, args, request, &status, &body))
        return 811;
    if (!IsListRead(type) || status != 0)
        return status;
    // An empty or unreadable answer fails the read rather than passing for
    // an empty board.
    std::vector<ServiceMessage> messages;
    status = ServiceText::ParseMessages(body.empty() ? nullptr : body.data(), body.size(), messages,
                                        kLeaderboardMessageType);
    if (status == 0 && entries != nullptr)
        for (ServiceMessage& message : messages)
            entries->push_back(NimbraResponse{std::move(message.value), kLeaderboardMessageType});
    return status;
}

int32_t Nimbra_Tarsel::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    if (Columns(type) == nullptr)
        return -1996;
    // The bucket's limit is checked once the client and the parameters are
    // known good; a larger one is refused before anything is sent, with its
    // own status rather than whatever the request held before.
    if (type == 2010 && ClientReady() && CheckParams(request, type) &&
        static_cast<uint32_t>(request["limit"].asInt()) > kBucketLimitMax) {
        request.Invalidate();
        request.SetResponseCode(-22);
        return -22;
    }
    return RequestForm(request, type, {}, [&](Nimbra&, const Json::Value& params) {
        std::string token;
        for (const char* scope : ScopesOf(type)) {
            const int32_t status = PrepareAccessToken(request, scope, &token);
            if (status != 0)
                return status;
        }
        Json::Value args = CatalogueArgs(type, params);
        args["access_token"] = token;
        if (type == 2006 || type == 2007) {
            std::map<std::string, std::string> extra;
            request.CopyStringMap(extra);
            args["attributes"] = ExtraPairs(extra);
        }
        std::vector<NimbraResponse> entries;
        const int32_t status = Exchange(type, args, &request, &entries);
        if (IsListRead(type))
            request.SetResponseList(status == 0 ? entries : std::vector<NimbraResponse>());
        return status;
    });
}

bool Nimbra_Tarsel::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    const int32_t type = call.requestType;
    if (type < 2001 || type > 2007)
        return false;
    Json::Value args = Nimbra_Rest::CatalogueArguments(type, call.params);
    const int32_t accountType = args["accountType"].isInt() ? args["accountType"].asInt() : 20;
    if (type == 2006 || type == 2007)
        args["attributes"] = NonEmptyPairs(call.params["attributes"]);
    std::string token;
    *status = Token(type, accountType, &token);
    if (*status != 0)
        return true;
    args["access_token"] = token;
    *status =
        Exchange(type, args, nullptr, static_cast<std::vector<NimbraResponse>*>(call.output1));
    return true;
}

int32_t Nimbra_Tarsel::ArgumentForm(int32_t type, int32_t accountType, Json::Value params,
                                    std::initializer_list<const std::string*> nonEmpty,
                                    std::vector<NimbraResponse>* entries, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm({}, nonEmpty, &accountType, &client);
    if (status != 0)
        return status;
    params["accountType"] = accountType;
    if (async)
        return QueueCall(type, params, std::move(callback), userData, entries);
    return RunArgumentForm({}, [&] {
        NimbraAsyncRequest call(type, {}, nullptr);
        call.params = params;
        call.output1 = entries;
        int32_t result = 0;
        RunQueued(call, &result);
        return result;
    });
}

int32_t Nimbra_Tarsel::RetriveTopOfLeaderboard(int32_t accountType, const std::string& name,
                                               std::vector<NimbraResponse>* entries, bool ascending,
                                               int32_t offset, int32_t limit,
                                               const std::string& forEntryId, bool async,
                                               NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["leaderboard_name"] = name;
    params["isAscendent"] = ascending;
    params["offset"] = offset;
    params["limit"] = limit;
    params["for_entry_id"] = forEntryId;
    return ArgumentForm(2001, accountType, params, {}, entries, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Tarsel::RetrieveLeaderboardAroundArbitraryEntry(
    int32_t accountType, const std::string& name, std::vector<NimbraResponse>* entries,
    const std::string& entryName, bool ascending, int32_t limit, bool async,
    NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["leaderboard_name"] = name;
    params["entry_name"] = entryName;
    params["isAscendent"] = ascending;
    params["limit"] = limit;
    return ArgumentForm(2002, accountType, params, {}, entries, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Tarsel::RetrieveLeaderboardAroundMe(int32_t accountType, const std::string& name,
                                                   std::vector<NimbraResponse>* entries,
                                                   bool ascending, int32_t limit, bool async,
                                                   NimbraArgumentCallback callback,
                                                   void* userData) {
    Json::Value params(Json::objectValue);
    params["leaderboard_name"] = name;
    params["isAscendent"] = ascending;
    params["limit"] = limit;
    return ArgumentForm(2003, accountType, params, {}, entries, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Tarsel::ClearLeaderboard(int32_t accountType, const std::string& name, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["leaderboard_name"] = name;
    return ArgumentForm(2004, accountType, params, {}, nullptr, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Tarsel::RetrieveFriendLeaderboard(int32_t accountType, const std::string& name,
                                                 std::vector<NimbraResponse>* entries,
                                                 bool ascending, int32_t limit, int32_t offset,
                                                 bool aroundMe, bool async,
                                                 NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["leaderboard_name"] = name;
    params["isAscendent"] = ascending;
    params["limit"] = limit;
    params["offset"] = offset;
    params["around_me"] = aroundMe;
    return ArgumentForm(2005, accountType, params, {}, entries, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Tarsel::PostArbitraryEntry(
    int32_t accountType, const std::string& name, const std::string& credential,
    const std::string& entryName, const std::string& displayName, int32_t score, bool ascending,
    const std::string& replaceScoreIf, const std::string& expirationDate,
    const std::string& expirationDuration, const ExtraParams* extra, bool async,
    NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["leaderboard_name"] = name;
    params["for_credential"] = credential;
    params["entry_name"] = entryName;
    params["display_name"] = displayName;
    params["score"] = score;
    params["isAscendent"] = ascending;
    params["replaceScoreIf"] = replaceScoreIf;
    params["expiration_date"] = expirationDate;
    params["expiration_duration"] = expirationDuration;
    params["attributes"] = extra != nullptr ? ExtraPairs(*extra) : Json::Value(Json::objectValue);
    return ArgumentForm(2006, accountType, params, {}, nullptr, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Tarsel::PostEntry(int32_t accountType, const std::string& name,
                                 const std::string& displayName, int32_t score, bool ascending,
                                 const std::string& replaceScoreIf,
                                 const std::string& expirationDate,
                                 const std::string& expirationDuration, const ExtraParams* extra,
                                 bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["leaderboard_name"] = name;
    params["display_name"] = displayName;
    params["score"] = score;
    params["isAscendent"] = ascending;
    params["replaceScoreIf"] = replaceScoreIf;
    params["expiration_date"] = expirationDate;
    params["expiration_duration"] = expirationDuration;
    params["attributes"] = extra != nullptr ? ExtraPairs(*extra) : Json::Value(Json::objectValue);
    return ArgumentForm(2007, accountType, params, {}, nullptr, async, std::move(callback),
                        userData);
}
