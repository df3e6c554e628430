// The service interfaces' shared frame.
#include "Nimbra/NimbraServiceFrame.h"

#include <Utilities/log_dispatcher.h>

#include <cstdlib>

#include "OnlineLibsUtils/String/String.h"

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/BaseServiceManager.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ThreadManager.h"

namespace {

int32_t JsonTypeOfLetter(char letter) {
    switch (letter) {
        case 'i':
            return kNimbraJsonInt;
        case 'u':
            return kNimbraJsonUInt;
        case 'r':
            return kNimbraJsonReal;
        case 's':
            return kNimbraJsonString;
        case 'b':
            return kNimbraJsonBool;
        case 'a':
            return kNimbraJsonArray;
        case 'o':
            return kNimbraJsonObject;
        default:
            return kNimbraJsonNull;
    }
}

// A default's text as the value of the parameter's type.
Json::Value DefaultOf(int32_t jsonType, const std::string& text) {
    switch (jsonType) {
        case kNimbraJsonInt:
            return Json::Value(static_cast<Json::Int>(std::strtol(text.c_str(), nullptr, 10)));
        case kNimbraJsonUInt:
            return Json::Value(static_cast<Json::UInt>(std::strtoul(text.c_str(), nullptr, 10)));
        case kNimbraJsonReal:
            return Json::Value(std::strtod(text.c_str(), nullptr));
        case kNimbraJsonBool:
            return Json::Value(text == "true");
        default:
            return Json::Value(text);
    }
}

const std::vector<OperationParam> kNoParams;

}  // namespace

std::vector<OperationParam> ParseOperationParams(const char* text) {
    std::vector<OperationParam> params;
    const std::string all = text != nullptr ? text : "";
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = std::min(all.find(' ', at), all.size());
        const std::string entry = all.substr(at, end - at);
        at = end + 1;
        if (entry.empty())
            continue;
        OperationParam param;
        const size_t colon = entry.find(':');
        param.key = entry.substr(0, colon);
        param.jsonType = kNimbraJsonString;
        if (colon != std::string::npos && colon + 1 < entry.size()) {
            const int32_t type = JsonTypeOfLetter(entry[colon + 1]);
            if (type != kNimbraJsonNull)
                param.jsonType = type;
            param.required = !(colon + 2 < entry.size() && entry[colon + 2] == '?');
            const size_t equals = entry.find('=', colon);
            if (!param.required && equals != std::string::npos)
                param.fallback = DefaultOf(param.jsonType, entry.substr(equals + 1));
        }
        params.push_back(std::move(param));
    }
    return params;
}

std::string FormatRecordText(const char* text, const std::vector<std::string>& arguments) {
    // Records have up to five texts; the formatter takes them as a list so
    // that one call serves every count.
    std::vector<OnlineLibsUtils::FormatArgument> list;
    list.reserve(arguments.size());
    for (const std::string& argument : arguments)
        list.push_back(OnlineLibsUtils::MakeFormatArgument(argument));
    if (list.empty())
        return OnlineLibsUtils::Format(text);
    return OnlineLibsUtils::FormatArguments(text, list.data(), list.size());
}

ServiceFrame::ServiceFrame(std::weak_ptr<Nimbra> client, const ServiceDescription& service,
                           std::initializer_list<OperationColumns> operations)
    : NimbraInterface(std::move(client), service.slot), service_(service), operations_(operations) {
    for (const OperationColumns& columns : operations_)
        params_.push_back(ParseOperationParams(columns.params));
}

bool ServiceFrame::ClientReady() {
    return Nimbra::IsInitialized();
}

const OperationColumns* ServiceFrame::Columns(int32_t type) const {
    for (const OperationColumns& columns : operations_) {
        if (columns.type == type)
            return &columns;
    }
    return nullptr;
}

const std::vector<OperationParam>& ServiceFrame::Params(int32_t type) const {
    for (size_t i = 0; i < operations_.size(); ++i) {
        if (operations_[i].type == type)
            return params_[i];
    }
    return kNoParams;
}

void ServiceFrame::Record(int line, const char* text,
                          const std::vector<std::string>& arguments) const {
    if (service_.channel == nullptr)
        return;
    // The records go to the dispatcher's listeners only: the client's line
    // log keeps its own levels.
    const std::string message = FormatRecordText(text, arguments);
    icp::LogDispatcher::Dispatch(
        icp::LogRecord(0, service_.channel, service_.source, line, message));
}

int32_t ServiceFrame::Initialize() {
    if (!Nimbra::IsInitialized())
        return -21;
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    // Creation lock first, interface lock second, on every path.
    kqwebtools::ScopedMutex creating(client->InitializationLock(slot_));
    if (SharedManager(*client))
        return 0;
    std::string host;
    const int32_t located = LocateHost(*client, &host);
    if (located != 0 || host.empty()) {
        kqwebtools::ScopedMutex lock(lock_);
        NimbraLog(1, "%s", InitializeFailureText().c_str());
        Record(__LINE__, (std::string(service_.word) + " Initialize status: {}").c_str(), -1);
        return -1;
    }
    std::shared_ptr<BaseServiceManager> manager = MakeManager(host, client->GetClientId());
    // The manager is stored under the slot's lock, under which the client's
    // thread reads it each pass. For a slot's own interface that is the
    // interface's lock; a frame beside it (the raffles) has a lock of its own.
    kqwebtools::ScopedMutex lock(client->SlotLock(slot_));
    client->SetSharedManager(slot_, std::move(manager));
    return 0;
}

std::shared_ptr<BaseServiceManager> ServiceFrame::Manager() {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return nullptr;
    return SharedManager(*client);
}

int32_t ServiceFrame::AuthorizeNow(int32_t accountType, const std::string& scope,
                                   const NimbraRequest*) {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    return client->Authorize(scope, accountType, false, {}, nullptr);
}

int32_t ServiceFrame::LocateHost(Nimbra& client, std::string* host) {
    return client.Locate().GetServiceUrl(service_.key, host, false, {}, nullptr);
}

std::string ServiceFrame::InitializeFailureText() const {
    return std::string("[NIMBRA]:: ") + service_.word + " could not be Initialized";
}

int32_t ServiceFrame::Authorize(int32_t accountType, const std::string& scope) {
    if (!Nimbra::IsInitialized())
        return -21;
    const int32_t status = Initialize();
    if (status != 0)
        return status;
    return AuthorizeNow(accountType, scope, nullptr);
}

int32_t ServiceFrame::AuthorizeRequest(NimbraRequest& request) {
    if (!Nimbra::IsInitialized()) {
        request.SetResponseCode(-21);
        return -21;
    }
    const int32_t status = Initialize();
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client) {
        request.SetResponseCode(811);
        return 811;
    }
    return client->AuthorizeRequest(request);
}

int32_t ServiceFrame::PrepareAccessToken(NimbraRequest& request, const std::string& scope,
                                         std::string* token) {
    if (!Nimbra::IsInitialized()) {
        request.SetResponseCode(-21);
        return -21;
    }
    *token = request.GetAccessToken();
    if (!token->empty()) {
        const int32_t status = Initialize();
        if (status != 0)
            request.SetResponseCode(status);
        return status;
    }
    if (request.ValidateParam("accountType", kNimbraJsonInt) != 0)
        return request.GetResponseCode();
    request["scope"] = scope;
    int32_t status = AuthorizeRequest(request);
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client) {
        Record(__LINE__, "NIMBRA instance expired", {});
        request.SetResponseCode(811);
        return 811;
    }
    status = client->GetAccessToken(request["accountType"].asInt(), token);
    if (status == 0)
        Record(__LINE__, "{} GetAccessToken: access token obtained ", {service_.word});
    return status;
}

int32_t ServiceFrame::CancelRequest(int32_t mode) {
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "CancelRequest failed:  {} ", -21);
        return -21;
    }
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    // Read under the slot's lock, as it is stored.
    std::shared_ptr<BaseServiceManager> manager = SharedManager(*client);
    {
        kqwebtools::ScopedMutex lock(lock_);
        if (manager && mode == 1 && service_.queue != 0)
            ThreadManager::GetInstance()->CancelQueue(service_.queue);
        if (manager)
            return manager->CancelAll(mode);
    }
    // Before the service exists only its lookup can be waiting.
    if (service_.lookupType != 0) {
        std::shared_ptr<BaseServiceManager> locator;
        {
            kqwebtools::ScopedMutex lock(client->SlotLock(Nimbra::kLocatorSlot));
            locator = client->SharedManagerOf(Nimbra::kLocatorSlot);
        }
        if (locator)
            locator->CancelRequestsOfType(service_.lookupType);
    }
    return 0;
}

bool ServiceFrame::CheckParams(NimbraRequest& request, int32_t type) const {
    for (const OperationParam& param : Params(type)) {
        if (param.required)
            request.ValidateParam(param.key, param.jsonType);
        else
            request.ValidateOptionalParam(param.key, param.jsonType);
    }
    return request.IsValid();
}

Json::Value ServiceFrame::ReadParams(const NimbraRequest& request, int32_t type) const {
    Json::Value args = request.GetParamsCopy();
    if (!args.isObject())
        args = Json::Value(Json::objectValue);
    for (const OperationParam& param : Params(type)) {
        if (!param.required && args[param.key].isNull() && !param.fallback.isNull())
            args[param.key] = param.fallback;
    }
    return args;
}

int32_t ServiceFrame::QueueRequest(const NimbraRequest& request, int32_t type) {
    NimbraRequest copy(request);
    copy.SetRequestType(type);
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    return client->AddAsyncRequest(copy);
}

int32_t ServiceFrame::OpenArgumentForm(const FormRecords& records,
                                       std::initializer_list<const std::string*> nonEmpty,
                                       const int32_t* accountType,
                                       std::shared_ptr<Nimbra>* client) {
    auto fail = [&](int32_t status) {
        if (records.uninitialised != nullptr)
            Record(__LINE__, records.uninitialised, status);
        return status;
    };
    if (!Nimbra::IsInitialized())
        return fail(-21);
    for (const std::string* text : nonEmpty) {
        if (text == nullptr || text->empty())
            return fail(-22);
    }
    *client = client_.lock();
    if (!*client)
        return fail(811);
    if (accountType != nullptr) {
        const int32_t status = (*client)->CheckAccountType(*accountType);
        if (status != 0)
            return fail(status);
    }
    return 0;
}

int32_t ServiceFrame::QueueCall(int32_t type, Json::Value params, NimbraArgumentCallback callback,
                                void* userData, void* output1, void* output2) {
    auto* call = new NimbraAsyncRequest(type, std::move(callback), userData);
    call->params = std::move(params);
    call->output1 = output1;
    call->output2 = output2;
    return ThreadManager::GetInstance()->AddAsyncCall(call);
}

bool ServiceFrame::CatalogueExchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                                     int32_t* status, std::string* body, std::string* etag) {
    auto manager = std::static_pointer_cast<CatalogueServiceManager>(Manager());
    if (!manager) {
        *status = 811;
        return false;
    }
    RestOutcome out;
    *status = manager->Call(type, args, request, &out);
    *body = out.text;
    if (out.data != nullptr) {
        body->assign(static_cast<const char*>(out.data), static_cast<size_t>(out.size));
        std::free(out.data);
    }
    if (etag != nullptr)
        *etag = out.etag;
    return true;
}

Json::Value ServiceFrame::NonEmptyPairs(const Json::Value& pairs) {
    Json::Value out(Json::objectValue);
    if (!pairs.isObject())
        return out;
    for (const std::string& key : pairs.getMemberNames())
        if (pairs[key].isString() && !pairs[key].asString().empty())
            out[key] = pairs[key];
    return out;
}

int32_t ServiceFrame::ClientToken(int32_t accountType, std::string* token) {
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client)
        return 811;
    return client->GetAccessToken(accountType, token);
}

int32_t ServiceFrame::AuthorizedToken(int32_t accountType, const std::string& scope,
                                      std::string* token) {
    const int32_t status = Authorize(accountType, scope);
    if (status != 0)
        return status;
    return ClientToken(accountType, token);
}
