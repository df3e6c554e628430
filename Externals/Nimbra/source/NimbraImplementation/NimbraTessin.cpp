// The transactions interface on the service frame.
#include "Nimbra/NimbraTessin.h"

#include <json/json.h>

#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"

const ServiceDescription kTessinService = {
    16, "transaction", "Tessin", nullptr, "NimbraImplementation/Nimbra_Tessin", 0, 0};

namespace {

constexpr int32_t kDeviceAccount = 20;
constexpr const char* kGiftScope = "transaction storage config";

}  // namespace

Nimbra_Tessin::Nimbra_Tessin(std::weak_ptr<Nimbra> client)
    : ServiceFrame(std::move(client), kTessinService,
                   {
                       {8501, "item:s quantity:i prices:s clusters_space:s?", "transaction",
                        AnswerKind::kStatus, 0},
                       {8502, "item:s quantity:i pointcut_action_id:s delivery_type:s?", kGiftScope,
                        AnswerKind::kStatus, 0},
                       {8503, "bundle:s pointcut_action_id:s delivery_type:s?", kGiftScope,
                        AnswerKind::kStatus, 0},
                   }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Tessin::MakeManager(const std::string& host,
                                                               const std::string& clientId) {
    return MakeCatalogueManager("tessin", host, clientId);
}

int32_t Nimbra_Tessin::LocateHost(Nimbra& client, std::string* host) {
    return client.Locate().GetServiceUrlForAccount(kDeviceAccount, Service().key, host, false, {},
                                                   nullptr);
}

int32_t Nimbra_Tessin::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    const OperationColumns* columns = Columns(type);
    if (columns == nullptr)
        return -1996;
    return RequestForm(request, type, {}, [&](Nimbra&, const Json::Value& params) {
        std::string token;
        int32_t status = PrepareAccessToken(request, columns->scope, &token);
        if (status != 0)
            return status;
        auto manager = std::static_pointer_cast<CatalogueServiceManager>(Manager());
        if (!manager)
            return 811;
        if (type == 8501) {
            Json::Value args(Json::objectValue);
            args["access_token"] = token;
            for (const char* key : {"item", "quantity", "prices"})
                args[key] = params[key];
            const Json::Value& space = params["clusters_space"];
            args["clusters_space"] = space.isString() ? space.asString() : std::string();
            return manager->Call(type, args, &request, nullptr);
        }
        // The gifts read the request itself: the token goes where the
        // service reads it, over anything the caller put there.
        request["access_token"] = token;
        return manager->Call(type, Json::Value(Json::objectValue), &request, nullptr);
    });
}
