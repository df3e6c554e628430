#include "Nimbra/NimbraServices.h"

#include "Nimbra/KeychainStore.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraWake.h"
#include "Nimbra/ServiceManagers/Silvek.h"
#include "Nimbra/ServiceManagers/Vardo.h"
#include "Nimbra/ThreadManager.h"

namespace {

constexpr const char* kSelectedDataCenterKey = "SELECTED_DC";

}  // namespace

void EventNotifier::AddListener(int32_t event, Callback callback, void* userData) {
    kqwebtools::ScopedMutex lock(lock_);
    listeners_[event].push_back({std::move(callback), userData, true});
}

void EventNotifier::Notify(int32_t event, int32_t value) {
    std::vector<Listener> copy;
    {
        kqwebtools::ScopedMutex lock(lock_);
        copy = listeners_[event];
    }
    for (const Listener& listener : copy) {
        if (listener.active && listener.callback)
            listener.callback(listener.userData, value);
    }
}

void EventNotifierWithText::AddListener(int32_t event, Callback callback, void* userData) {
    kqwebtools::ScopedMutex lock(lock_);
    listeners_[event].push_back({std::move(callback), userData, true});
}

void EventNotifierWithText::Notify(int32_t event, int32_t value, const std::string& text) {
    std::vector<Listener> copy;
    {
        kqwebtools::ScopedMutex lock(lock_);
        copy = listeners_[event];
    }
    for (const Listener& listener : copy) {
        if (listener.active && listener.callback)
            listener.callback(listener.userData, value, text);
    }
}

NimbraInterface::NimbraInterface(std::weak_ptr<Nimbra> client, int32_t slot)
    : client_(std::move(client)), slot_(slot) {}

NimbraInterface::~NimbraInterface() = default;

int32_t NimbraInterface::FirstTypeOfSlot(int32_t slot) {
    static const int32_t kTypes[Nimbra::kSlotCount] = {501,  1001, 3501, 1501, 2001, 4001,
                                                       4501, 5501, 5001, 6001, 2501, 3001,
                                                       6501, 7001, 7501, 8001, 8501, 9001};
    return slot >= 0 && slot < Nimbra::kSlotCount ? kTypes[slot] : 0;
}

int32_t NimbraInterface::CancelAllRequests(int32_t level) {
    if (level == 1)
        ThreadManager::GetInstance()->CancelQueue(FirstTypeOfSlot(slot_));
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    std::shared_ptr<BaseServiceManager> manager = SharedManager(*client);
    if (manager)
        manager->CancelAll(level);
    return 0;
}

std::shared_ptr<BaseServiceManager> NimbraInterface::SharedManager(Nimbra& client) {
    kqwebtools::ScopedMutex lock(client.SlotLock(slot_));
    return client.SharedManagerOf(slot_);
}

int32_t NimbraInterface::Queue(NimbraAsyncRequest* call) {
    return ThreadManager::GetInstance()->AddAsyncCall(call);
}

// The locator.

std::shared_ptr<Silvek> Nimbra_Silvek::Locator(Nimbra& client) {
    return std::static_pointer_cast<Silvek>(SharedManager(client));
}

int32_t Nimbra_Silvek::GetLocatorUrl(NimbraRequest& request) {
    // The client's initialisation asks for the locator through it.
    if (!Nimbra::IsInitialized() && !Nimbra::IsInitializing()) {
        request.SetResponseCode(-21);
        return -21;
    }
    if (request.ValidateOptionalParam("dataCenter", kNimbraJsonString) != 0)
        return request.GetResponseCode();
    if (request.IsAsync())
        return QueueRequest(request, 503);
    std::shared_ptr<Nimbra> client = client_.lock();
    std::shared_ptr<Silvek> manager = client ? Locator(*client) : nullptr;
    if (!manager) {
        request.SetResponseCode(811);
        return 811;
    }
    const Json::Value dataCenter = request.GetParamsCopy().get("dataCenter", Json::Value());
    std::string url;
    const int32_t status = dataCenter.isString() && !dataCenter.asString().empty()
                               ? manager->GetDatacenterConfig(dataCenter.asString(), &url, &request)
                               : manager->GetLocatorConfig(&url, &request);
    request.SetResponseCode(status);
    request.SetResponseString(url);
    return status;
}

int32_t Nimbra_Silvek::GetServiceUrl(const std::string& name, std::string* url, bool async,
                                     NimbraArgumentCallback callback, void* userData,
                                     const NimbraRequest* request) {
    if (!Nimbra::IsInitialized())
        return -21;
    if (async) {
        auto* call = new NimbraAsyncRequest(3002, std::move(callback), userData);
        call->params["serviceName"] = name;
        call->output1 = url;
        return Queue(call);
    }
    std::shared_ptr<Nimbra> client = client_.lock();
    std::shared_ptr<Silvek> manager = client ? Locator(*client) : nullptr;
    if (!manager)
        return 811;
    std::string found;
    const int32_t status = manager->GetServiceUrl(name, &found, request);
    if (status == 0 && url != nullptr)
        *url = found;
    return status;
}

int32_t Nimbra_Silvek::GetServiceUrlForAccount(int32_t accountType, const std::string& name,
                                               std::string* url, bool async,
                                               NimbraArgumentCallback callback, void* userData,
                                               const NimbraRequest* request) {
    if (!Nimbra::IsInitialized())
        return -21;
    if (async) {
        auto* call = new NimbraAsyncRequest(3003, std::move(callback), userData);
        call->params["serviceName"] = name;
        call->params["accountType"] = accountType;
        call->output1 = url;
        return Queue(call);
    }
    std::shared_ptr<Nimbra> client = client_.lock();
    std::shared_ptr<Silvek> manager = client ? Locator(*client) : nullptr;
    if (!manager)
        return 811;
    std::string found;
    const int32_t status = manager->GetServiceUrlForCredential(accountType, name, &found, request);
    if (status == 0 && url != nullptr)
        *url = found;
    return status;
}

int32_t Nimbra_Silvek::GetServerTime(int64_t* seconds, bool async, NimbraArgumentCallback callback,
                                     void* userData, const NimbraRequest* request) {
    if (!Nimbra::IsInitialized())
        return -21;
    if (async) {
        auto* call = new NimbraAsyncRequest(3001, std::move(callback), userData);
        call->output1 = seconds;
        return Queue(call);
    }
    std::shared_ptr<Nimbra> client = client_.lock();
    std::shared_ptr<Silvek> manager = client ? Locator(*client) : nullptr;
    if (!manager)
        return 811;
    // The locator writes the time itself: -1 for a failed transfer, nothing
    // while it has no address yet.
    int64_t ignored = 0;
    return manager->GetServerTime(seconds != nullptr ? seconds : &ignored, request);
}

int32_t Nimbra_Silvek::GetServiceUrlRequest(NimbraRequest& request) {
    if (!Nimbra::IsInitialized()) {
        request.SetResponseCode(-21);
        return -21;
    }
    request.ValidateParam("serviceName", kNimbraJsonString);
    request.ValidateOptionalParam("accountType", kNimbraJsonInt);
    if (!request.IsValid())
        return request.GetResponseCode();
    if (request.IsAsync())
        return QueueRequest(request, 3002);
    if (!client_.lock()) {
        request.SetResponseCode(811);
        return 811;
    }
    const Json::Value params = request.GetParamsCopy();
    const std::string name = params["serviceName"].asString();
    std::string url;
    const int32_t status = params["accountType"].isInt()
                               ? GetServiceUrlForAccount(params["accountType"].asInt(), name, &url,
                                                         false, {}, nullptr, &request)
                               : GetServiceUrl(name, &url, false, {}, nullptr, &request);
    request.SetResponseCode(status);
    request.SetResponseString(url);
    return status;
}

int32_t Nimbra_Silvek::GetServerTimeRequest(NimbraRequest& request) {
    if (!Nimbra::IsInitialized()) {
        request.SetResponseCode(-21);
        return -21;
    }
    if (request.IsAsync())
        return QueueRequest(request, 3001);
    if (!client_.lock()) {
        request.SetResponseCode(811);
        return 811;
    }
    int64_t seconds = 0;
    const int32_t status = GetServerTime(&seconds, false, {}, nullptr, &request);
    request.SetResponseCode(status);
    request.SetResponseValue(seconds);
    return status;
}

int32_t Nimbra_Silvek::GetCachedServiceUrl(const std::string& name, std::string* url) {
    if (!Nimbra::IsInitialized())
        return -21;
    std::shared_ptr<Nimbra> client = client_.lock();
    std::shared_ptr<Silvek> manager = client ? Locator(*client) : nullptr;
    if (!manager)
        return 811;
    return manager->GetCachedServiceUrl(name, url);
}

int32_t Nimbra_Silvek::CancelRequest(int32_t mode) {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    if (!Nimbra::IsInitialized() && !Nimbra::IsInitializing())
        return -21;
    kqwebtools::ScopedMutex lock(lock_);
    std::shared_ptr<BaseServiceManager> manager = client->SharedManagerOf(slot_);
    if (!manager)
        return 0;
    if (mode == 1)
        ThreadManager::GetInstance()->CancelQueue(3000);
    return manager->CancelAll(mode);
}

int32_t Nimbra_Silvek::QueueRequest(const NimbraRequest& request, int32_t type) {
    NimbraRequest copy(request);
    copy.SetRequestType(type);
    return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(copy));
}

// The data-centre choice.

DataCenterSelection::DataCenterSelection(std::weak_ptr<Nimbra> client)
    : client_(std::move(client)) {}

int32_t DataCenterSelection::HandleMessage(const Json::Value& message) {
    if (!message.isObject())
        return 0;
    auto text = [&message](const char* name, std::string* out) {
        const Json::Value& value = message[name];
        if (!value.isString())
            return false;
        *out = value.asString();
        return true;
    };
    std::string type;
    std::string giftType;
    std::string action;
    if (!text("type", &type) || type != "gift")
        return 0;
    if (!text("gift_type", &giftType) || giftType != "alter_DC")
        return 0;
    if (!text("action", &action))
        return 0;
    KeychainStore& store = KeychainStore::GetInstance();
    if (action == "reset") {
        store.RemoveDefault(kSelectedDataCenterKey);
        store.DeletePrivate(kSelectedDataCenterKey);
    } else if (action == "switch") {
        std::string name;
        if (!text("dataCenterName", &name))
            return 0;
        store.SetDefault(kSelectedDataCenterKey, name);
    } else {
        return 0;
    }
    {
        kqwebtools::ScopedMutex lock(changedLock_);
        changed_ = true;
    }
    nimbra::NoteClientWork();
    return 1;
}

void DataCenterSelection::Update() {
    if (!changed_.load() || changeQueued_.load())
        return;
    auto* request = new NimbraRequest;
    {
        kqwebtools::ScopedMutex lock(templateLock_);
        request->AssignContent(template_);
    }
    request->SetRequestType(9004);
    request->SetResponseCode(0);
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client) {
        delete request;
        return;
    }
    const int32_t status = client->AddAsyncRequest(*request);
    delete request;
    if (status == 0) {
        kqwebtools::ScopedMutex lock(changedLock_);
        changeQueued_ = true;
    }
}

std::string DataCenterSelection::GetCurrentDataCenter() {
    kqwebtools::ScopedMutex lock(currentLock_);
    return currentDataCenter_;
}

int32_t ReadSelectedDataCenter(DataCenterEntry* entry) {
    KeychainStore& store = KeychainStore::GetInstance();
    std::string name = store.GetPrivate(kSelectedDataCenterKey);
    if (!name.empty()) {
        // The keychain copy is read once; kept in the defaults first, so
        // that the choice outlives this run.
        store.SetDefault(kSelectedDataCenterKey, name);
        store.DeletePrivate(kSelectedDataCenterKey);
    } else {
        name = store.GetDefault(kSelectedDataCenterKey);
    }
    if (name.empty())
        return 0;
    if (entry != nullptr)
        entry->name = name;
    return 1;
}
