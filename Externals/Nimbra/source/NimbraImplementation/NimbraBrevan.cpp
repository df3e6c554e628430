// The feeds interface on the service frame.
#include "Nimbra/NimbraBrevan.h"

#include <json/json.h>
#include <kqwebtools/codec.h>

#include <cstdlib>
#include <cstring>

#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ThreadManager.h"

const ServiceDescription kBrevanService = {
    3, "feeds", "Brevan", nullptr, "NimbraImplementation/Nimbra_Brevan", 1500, 3009};

namespace {

// Each piece is encoded on its own, so that a "/" or "?" inside one stays
// inside it rather than adding a piece or ending the path.
std::string FeedDatePiece(const std::string& piece) {
    return kqwebtools::UrlEncode(piece);
}

uint32_t FeedUnsigned(const Json::Value& value) {
    return value.isUInt() ? value.asUInt() : 0;
}

std::string FeedText(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

}  // namespace

Nimbra_Brevan::Nimbra_Brevan(std::weak_ptr<Nimbra> client)
    : ServiceFrame(std::move(client), kBrevanService,
                   {
                       {1501, "year:s?= month:s?= day:s?= offset:u?=0 limit:u?=0 lang:s?= QPN:u?=0",
                        "feeds", AnswerKind::kData, 0},
                       {1502, "lang:s?= limit:u?=0 accountType:i", "promos", AnswerKind::kData, 0},
                   }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Brevan::MakeManager(const std::string& host,
                                                               const std::string& clientId) {
    return MakeCatalogueManager("brevan", host, clientId);
}

std::string Nimbra_Brevan::RequestFormDate(const std::string& year, const std::string& month,
                                           const std::string& day) {
    std::string date = FeedDatePiece(year);
    for (const std::string* piece : {&month, &day}) {
        if (piece->empty())
            continue;
        if (!date.empty())
            date += "/";
        date += FeedDatePiece(*piece);
    }
    return date;
}

std::string Nimbra_Brevan::ArgumentFormDate(const std::string& year, const std::string& month,
                                            const std::string& day) {
    std::string date = FeedDatePiece(year);
    for (const std::string* piece : {&month, &day})
        if (!piece->empty())
            date += "/" + FeedDatePiece(*piece);
    return date;
}

int32_t Nimbra_Brevan::Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                                void** data, int32_t* size) {
    auto manager = std::static_pointer_cast<CatalogueServiceManager>(Manager());
    if (!manager)
        return 811;
    RestOutcome out;
    const int32_t status = manager->Call(type, args, request, &out);
    if (data != nullptr) {
        *data = out.data;
        if (size != nullptr)
            *size = out.data != nullptr ? out.size : 0;
    } else {
        std::free(out.data);
    }
    return status;
}

int32_t Nimbra_Brevan::PromoArgs(Nimbra& client, int32_t accountType, const std::string& language,
                                 uint32_t limit, Json::Value* args) {
    std::string credential;
    const int32_t status = client.GetCredentialDetails(accountType, 2, &credential);
    if (status != 0)
        return status;
    (*args)["client_id"] = client.GetClientId();
    (*args)["credential"] = credential;
    (*args)["endpoint"] = client.GetDeviceInfo().deviceId;
    (*args)["lang"] = language;
    (*args)["limit"] = limit;
    return 0;
}

int32_t Nimbra_Brevan::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    const OperationColumns* columns = Columns(type);
    if (columns == nullptr)
        return -1996;
    return RequestForm(request, type, {}, [&](Nimbra& client, const Json::Value& params) {
        std::string token;
        int32_t status = PrepareAccessToken(request, columns->scope, &token);
        if (status != 0)
            return status;
        Json::Value args(Json::objectValue);
        if (type == 1501) {
            args["feed_path"] = RequestFormDate(FeedText(params["year"]), FeedText(params["month"]),
                                                FeedText(params["day"]));
            args["offset"] = FeedUnsigned(params["offset"]);
            args["limit"] = FeedUnsigned(params["limit"]);
            args["qpn"] = FeedUnsigned(params["QPN"]);
            args["lang"] = FeedText(params["lang"]);
        } else {
            status = PromoArgs(client, params["accountType"].asInt(), FeedText(params["lang"]),
                               FeedUnsigned(params["limit"]), &args);
            if (status != 0)
                return status;
        }
        args["access_token"] = token;
        void* data = nullptr;
        int32_t size = 0;
        status = Exchange(type, args, &request, &data, &size);
        request.SetResponseData(data, &size);
        std::free(data);
        return status;
    });
}

int32_t Nimbra_Brevan::RunArgumentForm(int32_t type, const Json::Value& params, void** data,
                                       int32_t* size) {
    const int32_t accountType = params["accountType"].isInt() ? params["accountType"].asInt() : 20;
    return ServiceFrame::RunArgumentForm({}, [&]() -> int32_t {
        const OperationColumns* columns = Columns(type);
        int32_t status = Authorize(accountType, columns->scope);
        if (status != 0)
            return status;
        std::shared_ptr<Nimbra> client = LockClient();
        if (!client)
            return 811;
        std::string token;
        status = client->GetAccessToken(accountType, &token);
        if (status != 0)
            return status;
        Json::Value args(Json::objectValue);
        if (type == 1501) {
            args["feed_path"] = params["feed_path"];
            args["offset"] = FeedUnsigned(params["offset"]);
            args["limit"] = FeedUnsigned(params["limit"]);
            args["qpn"] = FeedUnsigned(params["game_qpn"]);
            args["lang"] = FeedText(params["lang"]);
        } else {
            status = PromoArgs(*client, accountType, FeedText(params["lang"]),
                               FeedUnsigned(params["limit"]), &args);
            if (status != 0)
                return status;
        }
        args["access_token"] = token;
        return Exchange(type, args, nullptr, data, size);
    });
}

bool Nimbra_Brevan::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    if (call.requestType != 1501 && call.requestType != 1502)
        return false;
    Json::Value params = call.params;
    // A record queued with the dispatch table's keys carries the pieces.
    if (call.requestType == 1501 && !params.isMember("feed_path"))
        params["feed_path"] = ArgumentFormDate(FeedText(params["year"]), FeedText(params["month"]),
                                               FeedText(params["day"]));
    *status = RunArgumentForm(call.requestType, params, static_cast<void**>(call.output1),
                              static_cast<int32_t*>(call.output2));
    return true;
}

int32_t Nimbra_Brevan::GetFeeds(int32_t accountType, void** data, int32_t* size,
                                const std::string& year, const std::string& month,
                                const std::string& day, uint32_t offset, uint32_t limit,
                                const std::string& language, uint32_t gameCode, bool async,
                                NimbraArgumentCallback callback, void* userData) {
    std::shared_ptr<Nimbra> client;
    const int32_t status = OpenArgumentForm({}, {}, &accountType, &client);
    if (status != 0)
        return status;
    Json::Value params(Json::objectValue);
    params["accountType"] = accountType;
    params["year"] = year;
    params["month"] = month;
    params["day"] = day;
    params["feed_path"] = ArgumentFormDate(year, month, day);
    params["offset"] = offset;
    params["limit"] = limit;
    params["lang"] = language;
    params["game_qpn"] = gameCode;
    if (async)
        return QueueCall(1501, params, std::move(callback), userData, data, size);
    return RunArgumentForm(1501, params, data, size);
}

int32_t Nimbra_Brevan::GamePromosRequest(int32_t accountType, void** data, int32_t* size,
                                         const std::string& language, uint32_t limit, bool async,
                                         NimbraArgumentCallback callback, void* userData) {
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm({}, {}, &accountType, &client);
    if (status != 0)
        return status;
    // Nothing is queued for an account without a credential.
    std::string credential;
    status = client->GetCredentialDetails(accountType, 2, &credential);
    if (status != 0)
        return status;
    Json::Value params(Json::objectValue);
    params["accountType"] = accountType;
    params["lang"] = language;
    params["limit"] = limit;
    if (async)
        return QueueCall(1502, params, std::move(callback), userData, data, size);
    return RunArgumentForm(1502, params, data, size);
}
