// The alerts interface on the service frame, with a stream manager that is
// made anew for every call.
#include "Nimbra/NimbraMabrel.h"

#include <json/json.h>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ThreadManager.h"

const ServiceDescription kMabrelService = {
    13, "alert", "Mabrel", nullptr, "NimbraImplementation/Nimbra_Mabrel", 7000, 3017};

namespace {

constexpr const char* kAlertScope = "alert";

// The stream call's texts; the catalogue leaves out the empty ones.
Json::Value AlertArgs(const Json::Value& params, const std::string& token) {
    Json::Value args(Json::objectValue);
    args["access_token"] = token;
    for (const char* key : {"content_type", "push_method", "alert_types", "targets"}) {
        const Json::Value& value = params[key];
        args[key] = value.isString() ? value.asString() : std::string();
    }
    return args;
}

}  // namespace

Nimbra_Mabrel::Nimbra_Mabrel(std::weak_ptr<Nimbra> client)
    : ServiceFrame(std::move(client), kMabrelService,
                   {
                       {7001,
                        "accountType:i content_type:s?= push_method:s?= alert_types:s?= "
                        "targets:s?=",
                        kAlertScope, AnswerKind::kStatus, 0},
                       {7002,
                        "accountType:i targets:s content_type:s?= push_method:s?= "
                        "alert_types:s?=",
                        kAlertScope, AnswerKind::kStatus, 0},
                   }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Mabrel::MakeManager(const std::string& host,
                                                               const std::string& clientId) {
    return std::make_shared<Mabrel>(host, clientId);
}

int32_t Nimbra_Mabrel::StopService() {
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client)
        return 811;
    kqwebtools::ScopedMutex rest(restLock_);
    kqwebtools::ScopedMutex lock(lock_);
    // The last reference goes here, under both locks, so that the client's
    // thread cannot be delivering an event of this stream meanwhile.
    std::shared_ptr<BaseServiceManager> manager = client->SharedManagerOf(Slot());
    client->SetSharedManager(Slot(), nullptr);
    manager.reset();
    return 0;
}

int32_t Nimbra_Mabrel::Initialize(int32_t accountType) {
    if (!ClientReady())
        return -21;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client)
        return 811;
    kqwebtools::ScopedMutex creating(client->InitializationLock(Slot()));
    StopService();
    if (SharedManager(*client))
        return 0;
    std::string host;
    const int32_t located =
        client->GetServiceUrlForAccount(accountType, Service().key, &host, false, {}, nullptr);
    kqwebtools::ScopedMutex lock(lock_);
    if (located != 0 || host.empty()) {
        NimbraLog(1, "%s", InitializeFailureText().c_str());
        return -1;
    }
    client->SetSharedManager(Slot(), MakeManager(host, client->GetClientId()));
    return 0;
}

int32_t Nimbra_Mabrel::Authorize(int32_t accountType, const std::string& scope) {
    if (!ClientReady())
        return -21;
    const int32_t status = Initialize(accountType);
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client)
        return 811;
    return client->Authorize(scope, accountType, false, {}, nullptr);
}

int32_t Nimbra_Mabrel::AuthorizeRequest(NimbraRequest& request) {
    if (!ClientReady()) {
        request.SetResponseCode(-21);
        return -21;
    }
    if (request.ValidateParam("accountType", kNimbraJsonInt) != 0)
        return request.GetResponseCode();
    const int32_t status = Initialize(request["accountType"].asInt());
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        request.SetResponseCode(811);
        return 811;
    }
    return client->AuthorizeRequest(request);
}

int32_t Nimbra_Mabrel::PrepareAccessToken(NimbraRequest& request, const std::string& scope,
                                          std::string* token) {
    if (!ClientReady()) {
        request.SetResponseCode(-21);
        return -21;
    }
    if (request.ValidateParam("accountType", kNimbraJsonInt) != 0)
        return request.GetResponseCode();
    const int32_t accountType = request["accountType"].asInt();
    *token = request.GetAccessToken();
    if (!token->empty()) {
        const int32_t status = Initialize(accountType);
        if (status != 0)
            request.SetResponseCode(status);
        return status;
    }
    request["scope"] = scope;
    int32_t status = AuthorizeRequest(request);
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        request.SetResponseCode(811);
        return 811;
    }
    return client->GetAccessToken(accountType, token);
}

std::shared_ptr<Mabrel> Nimbra_Mabrel::StreamManager() {
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client)
        return nullptr;
    kqwebtools::ScopedMutex lock(lock_);
    auto manager = std::static_pointer_cast<Mabrel>(client->SharedManagerOf(Slot()));
    if (!manager || !manager->HasStream())
        return manager;
    // Another call opened its stream on the manager this call's Initialize
    // made, between that and this lock. A second stream would wait on the
    // manager's one connection for as long as the first runs: the first
    // ends here instead (kind 2), as Initialize would have ended it.
    auto fresh = std::make_shared<Mabrel>(manager->GetHost(), manager->GetClientId());
    client->SetSharedManager(Slot(), fresh);
    manager.reset();
    return fresh;
}

int32_t Nimbra_Mabrel::OpenStream(int32_t type, const Json::Value& args, StreamCallback stream,
                                  void* streamUserData, NimbraRequest* request) {
    kqwebtools::ScopedMutex rest(restLock_);
    std::shared_ptr<Mabrel> manager = StreamManager();
    if (!manager)
        return -303;
    return manager->Alerts(type, args, std::move(stream), streamUserData, request);
}

int32_t Nimbra_Mabrel::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    if (Columns(type) == nullptr)
        return -1996;
    if (!ClientReady()) {
        request.SetResponseCode(-21);
        return -21;
    }
    if (!CheckParams(request, type))
        return request.GetResponseCode();
    if (request.IsAsync())
        return QueueRequest(request, type);
    int32_t status = Initialize(request["accountType"].asInt());
    if (status != 0) {
        request.SetResponseCode(status);
        return status;
    }
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        request.SetResponseCode(811);
        return 811;
    }
    const Json::Value params = ReadParams(request, type);
    std::string token;
    status = PrepareAccessToken(request, kAlertScope, &token);
    if (status != 0) {
        request.SetResponseCode(status);
        return status;
    }
    status = OpenStream(type, AlertArgs(params, token), request.GetAlertCallback(),
                        request.GetUserData(), &request);
    // A manager taken away meanwhile is the caller's news, not the request's.
    if (status != -303)
        request.SetResponseCode(status);
    return status;
}

int32_t Nimbra_Mabrel::RunArgumentForm(const Json::Value& params, StreamCallback stream,
                                       void* streamUserData) {
    const int32_t accountType = params["accountType"].isInt() ? params["accountType"].asInt() : 20;
    int32_t status = Authorize(accountType, kAlertScope);
    if (status != 0)
        return status;
    kqwebtools::ScopedMutex rest(restLock_);
    std::shared_ptr<Mabrel> manager = StreamManager();
    if (!manager)
        return -303;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client)
        return 811;
    std::string token;
    status = client->GetAccessToken(accountType, &token);
    if (status != 0)
        return status;
    return manager->Alerts(7001, AlertArgs(params, token), std::move(stream), streamUserData,
                           nullptr);
}

bool Nimbra_Mabrel::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    if (call.requestType != 7001)
        return false;
    *status = RunArgumentForm(call.params, call.streamCallback, call.streamUserData);
    return true;
}

int32_t Nimbra_Mabrel::GetAlerts(StreamCallback stream, void* streamUserData, int32_t accountType,
                                 const std::string& contentType, const std::string& pushMethod,
                                 const std::string& alertTypes, const std::string& targets,
                                 bool async, NimbraArgumentCallback callback, void* userData) {
    std::shared_ptr<Nimbra> client;
    const int32_t status = OpenArgumentForm({}, {}, &accountType, &client);
    if (status != 0)
        return status;
    Json::Value params(Json::objectValue);
    params["accountType"] = accountType;
    params["content_type"] = contentType;
    params["push_method"] = pushMethod;
    params["alert_types"] = alertTypes;
    params["targets"] = targets;
    if (async) {
        auto* call = new NimbraAsyncRequest(7001, std::move(callback), userData);
        call->params = std::move(params);
        call->streamCallback = std::move(stream);
        call->streamUserData = streamUserData;
        return ThreadManager::GetInstance()->AddAsyncCall(call);
    }
    return RunArgumentForm(params, std::move(stream), streamUserData);
}
