// The service interfaces whose operations are rows of the REST catalogue.
#include <cstdlib>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraServices.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ThreadManager.h"
#include "platform/settings.h"

namespace {

struct SlotService {
    int32_t slot;
    const char* key;     // the catalogue's service key
    const char* locate;  // the locator's name, also the token's scope
    bool byAccount;      // located again with the account's credential
};

const SlotService kSlotServices[] = {
    {1, "quoril", "storage", false},    {2, "ferrin", "message", false},
    {3, "brevan", "feeds", false},      {4, "tarsel", "leaderboard", false},
    {5, "lumet", "social", false},      {6, "oket", "asset", false},
    {7, "halcet", "matchmaker", false}, {8, "dovrel", "lottery", false},
    {9, "drastel", "voice", false},     {13, "mabrel", "alert", true},
    {14, "zentra", "schedule", false},  {16, "tessin", "transaction", true},
    {17, "quembo", nullptr, false},
};

const SlotService* ServiceOf(int32_t slot) {
    for (const SlotService& service : kSlotServices) {
        if (service.slot == slot)
            return &service;
    }
    return nullptr;
}

int32_t AccountTypeOf(const Json::Value& args) {
    const Json::Value& type = args.isObject() ? args["accountType"] : Json::Value::nullSingleton();
    return type.isInt() ? type.asInt() : 20;
}

bool SendsToken(const RestCallRow& row) {
    const std::string params = row.params;
    return params.rfind("access_token", 0) == 0;
}

}  // namespace

Nimbra_Rest::Nimbra_Rest(std::weak_ptr<Nimbra> client, int32_t slot)
    : NimbraInterface(std::move(client), slot) {}

int32_t Nimbra_Rest::Check(int32_t type, int32_t accountType) {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    if (!Nimbra::IsInitialized())
        return -21;
    const RestCallRow* row = RestCatalogue::Find(type);
    const SlotService* service = ServiceOf(slot_);
    if (row == nullptr || service == nullptr || ServiceGroupOfType(type) != slot_ ||
        std::string(row->service) != service->key)
        return -1996;
    return client->CheckAccountType(accountType);
}

int32_t Nimbra_Rest::Manager(int32_t accountType,
                             std::shared_ptr<CatalogueServiceManager>* manager) {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    const SlotService* service = ServiceOf(slot_);
    kqwebtools::ScopedMutex creating(client->InitializationLock(slot_));
    *manager = std::dynamic_pointer_cast<CatalogueServiceManager>(SharedManager(*client));
    if (*manager)
        return 0;
    std::string host;
    int32_t status = 0;
    if (service->locate == nullptr) {
        // The data-centre service is never located: its host is a setting.
        host = platform::GetSetting("online.dataCenterHost", "");
        if (host.empty())
            return -303;
    } else if (service->byAccount) {
        status = client->Locate().GetServiceUrlForAccount(accountType, service->locate, &host,
                                                          false, {}, nullptr);
    } else {
        status = client->Locate().GetServiceUrl(service->locate, &host, false, {}, nullptr);
    }
    if (status != 0)
        return status;
    auto made = MakeCatalogueManager(service->key, host, client->GetClientId());
    kqwebtools::ScopedMutex lock(client->SlotLock(slot_));
    client->SetSharedManager(slot_, made);
    *manager = made;
    return 0;
}

int32_t Nimbra_Rest::Token(int32_t accountType, std::string* token) {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    const SlotService* service = ServiceOf(slot_);
    const int32_t status = client->Vardo().Authorize(service->locate ? service->locate : "",
                                                     accountType, false, {}, nullptr);
    if (status != 0)
        return status;
    return client->GetAccessToken(accountType, token);
}

int32_t Nimbra_Rest::RunSynchronously(int32_t type, const Json::Value& args, NimbraRequest* request,
                                      RestOutcome* out, StreamCallback stream,
                                      void* streamUserData) {
    const int32_t accountType = AccountTypeOf(args);
    int32_t status = Check(type, accountType);
    if (status != 0)
        return status;
    std::shared_ptr<CatalogueServiceManager> manager;
    status = Manager(accountType, &manager);
    if (status != 0)
        return status;
    Json::Value callArgs = args.isObject() ? args : Json::Value(Json::objectValue);
    const RestCallRow& row = *RestCatalogue::Find(type);
    const Json::Value& given = callArgs["access_token"];
    if (SendsToken(row) && !(given.isString() && !given.asString().empty())) {
        std::string token;
        status = Token(accountType, &token);
        if (status != 0)
            return status;
        callArgs["access_token"] = token;
    }
    if ((row.flags & RestCallRow::kEventStream) != 0) {
        if (auto alerts = std::dynamic_pointer_cast<Mabrel>(manager)) {
            if (!stream && request != nullptr && request->GetStreamCallback()) {
                NimbraStreamCallback own = request->GetStreamCallback();
                stream = [own](int32_t kind, const std::string& text, void*) { own(kind, text); };
            }
            return alerts->Alerts(type, callArgs, std::move(stream), streamUserData, request);
        }
    }
    return manager->Call(type, callArgs, request, out);
}

int32_t Nimbra_Rest::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    const Json::Value params = request.GetParamsCopy();
    int32_t status = Check(type, AccountTypeOf(params));
    if (status != 0) {
        request.SetResponseCode(status);
        return status;
    }
    if (request.IsAsync())
        return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
    RestOutcome out;
    status = RunSynchronously(type, params, &request, &out);
    if (out.data != nullptr) {
        request.SetResponseString(std::string(static_cast<const char*>(out.data), out.size));
        std::free(out.data);
    } else {
        request.SetResponseString(out.text);
    }
    request.SetResponseCode(status);
    return status;
}

int32_t Nimbra_Rest::Call(int32_t type, const Json::Value& args, RestOutcome* out, bool async,
                          NimbraArgumentCallback callback, void* userData, StreamCallback stream,
                          void* streamUserData) {
    const int32_t status = Check(type, AccountTypeOf(args));
    if (status != 0)
        return status;
    if (async) {
        auto* call = new NimbraAsyncRequest(type, std::move(callback), userData);
        call->params = args.isObject() ? args : Json::Value(Json::objectValue);
        call->output1 = out;
        call->streamCallback = std::move(stream);
        call->streamUserData = streamUserData;
        return Queue(call);
    }
    return RunSynchronously(type, args, nullptr, out, std::move(stream), streamUserData);
}
