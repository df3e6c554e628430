// The storage service's profile record calls.
#include <kqwebtools/codec.h>
#include <kqwebtools/json.h>

#include <cstdlib>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraServices.h"
#include "Nimbra/ServiceManagers/BaseServiceManager.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"

namespace {

// The storage manager of the slot: the catalogue's "quoril" rows.
std::shared_ptr<CatalogueServiceManager> StorageManager(
    const std::shared_ptr<BaseServiceManager>& manager) {
    return std::dynamic_pointer_cast<CatalogueServiceManager>(manager);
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
            auto made = MakeCatalogueManager("quoril", host, client->GetClientId());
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
    auto storage = StorageManager(manager);
    if (!storage)
        return -1996;
    Json::Value args;
    args["access_token"] = token;
    args["credential"] = credential;
    args["selector"] = selector;
    args["visibility"] = visibility;
    args["object"] = kqwebtools::JsonText(profile);
    args["operation"] = operation;
    return storage->Call(1007, args, nullptr, nullptr);
}

int32_t Nimbra_Quoril::GetProfile(int32_t accountType, std::vector<Json::Value>* items,
                                  const std::string& credential, const std::string& includeFields,
                                  const std::string& selector) {
    std::shared_ptr<BaseServiceManager> manager;
    std::string token;
    int32_t status = Prepare(accountType, "storage", &manager, &token);
    if (status != 0)
        return status;
    auto storage = StorageManager(manager);
    if (!storage)
        return -1996;
    Json::Value args;
    args["access_token"] = token;
    args["credential"] = credential;
    args["selector"] = selector;
    args["include_fields"] = includeFields;
    RestOutcome out;
    status = storage->Call(1008, args, nullptr, &out);
    const std::string body(static_cast<const char*>(out.data), out.data != nullptr ? out.size : 0);
    std::free(out.data);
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
    auto storage = StorageManager(manager);
    if (!storage)
        return -1996;
    Json::Value args;
    args["access_token"] = token;
    return storage->Call(1009, args, nullptr, nullptr);
}
