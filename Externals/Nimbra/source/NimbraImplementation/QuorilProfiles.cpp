// The storage service's profile record calls.
#include <kqwebtools/codec.h>
#include <kqwebtools/json.h>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraServices.h"
#include "Nimbra/ServiceManagers/BaseServiceManager.h"

// The storage service's REST manager, at the located "storage" host.
class Quoril : public BaseServiceManager {
public:
    Quoril(const std::string& host, const std::string& clientId)
        : BaseServiceManager("quoril", clientId, 1) {
        SetServiceUrl(host);
    }
};

namespace {

const char* VisibilityText(int32_t visibility) {
    static const char* const kTexts[] = {"private", "public", "public_write", "restricted"};
    return visibility >= 0 && visibility <= 3 ? kTexts[visibility] : "";
}

std::string ProfilePath(const std::string& credential, const std::string& selector) {
    std::string path = "/profiles";
    if (!credential.empty())
        path += "/" + kqwebtools::UrlEncode(credential);
    path += "/myprofile";
    if (!selector.empty())
        path += "/" + kqwebtools::UrlEncode(selector);
    return path;
}

std::shared_ptr<ServiceRequest> StorageRecord(int32_t type, int32_t method,
                                              const std::string& path) {
    auto record = std::make_shared<ServiceRequest>(nullptr);
    record->requestType = type;
    record->method = method;
    record->scheme = "https://";
    record->pathWithQuery = path;
    return record;
}

}  // namespace

int32_t Nimbra_Quoril::Prepare(int32_t accountType, const std::string& scope,
                               std::shared_ptr<BaseServiceManager>* manager, std::string* token) {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    if (!Nimbra::IsInitialized())
        return -21;
    int32_t status = client->CheckAccountType(accountType);
    if (status != 0)
        return status;
    {
        kqwebtools::ScopedMutex creating(client->InitializationLock(slot_));
        *manager = SharedManager(*client);
        if (!*manager) {
            std::string host;
            status = client->Locate().GetServiceUrl("storage", &host, false, {}, nullptr);
            if (status != 0)
                return status == 811 ? 811 : status;
            auto made = std::make_shared<Quoril>(host, client->GetClientId());
            kqwebtools::ScopedMutex lock(client->SlotLock(slot_));
            client->SetSharedManager(slot_, made);
            *manager = made;
        }
    }
    status = client->Vardo().Authorize(scope, accountType, false, {}, nullptr);
    if (status != 0)
        return status;
    return client->GetAccessToken(accountType, token);
}

int32_t Nimbra_Quoril::SetProfile(int32_t accountType, const Json::Value& profile,
                                  int32_t visibility, const std::string& credential,
                                  const std::string& selector, const std::string& operation) {
    std::shared_ptr<BaseServiceManager> manager;
    std::string token;
    const int32_t status = Prepare(
        accountType, visibility == 0 ? "storage storage_restricted" : "storage", &manager, &token);
    if (status != 0)
        return status;
    auto record = StorageRecord(1007, ServiceRequest::kPost, ProfilePath(credential, selector));
    std::string body = "access_token=" + kqwebtools::UrlEncode(token);
    BaseServiceManager::AppendParamTo(body, "&visibility=", VisibilityText(visibility));
    BaseServiceManager::AppendParamTo(body, "&object=", kqwebtools::JsonText(profile));
    BaseServiceManager::AppendParamTo(body, "&operation=", operation);
    record->body = body;
    return manager->SendRequest(record);
}

int32_t Nimbra_Quoril::GetProfile(int32_t accountType, std::vector<Json::Value>* items,
                                  const std::string& credential, const std::string& includeFields,
                                  const std::string& selector) {
    std::shared_ptr<BaseServiceManager> manager;
    std::string token;
    int32_t status = Prepare(accountType, "storage", &manager, &token);
    if (status != 0)
        return status;
    std::string path =
        ProfilePath(credential, selector) + "?access_token=" + kqwebtools::UrlEncode(token);
    BaseServiceManager::AppendParamTo(path, "&include_fields=", includeFields);
    auto record = StorageRecord(1008, ServiceRequest::kGet, path);
    std::string body;
    status = manager->SendRequestForText(record, body);
    if (status != 0)
        return status;
    Json::Value value;
    if (kqwebtools::ParseJson(body.data(), body.size(), value) != 0)
        return -12;
    items->push_back(std::move(value));
    return 0;
}

int32_t Nimbra_Quoril::DeleteProfile(int32_t accountType) {
    std::shared_ptr<BaseServiceManager> manager;
    std::string token;
    const int32_t status = Prepare(accountType, "storage", &manager, &token);
    if (status != 0)
        return status;
    auto record = StorageRecord(1009, ServiceRequest::kPost, "/profiles/me/myprofile/delete");
    record->body = "access_token=" + kqwebtools::UrlEncode(token);
    return manager->SendRequest(record);
}
