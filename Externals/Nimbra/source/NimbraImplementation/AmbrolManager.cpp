// The user-configuration manager: downloading the player's configuration
// into the sealed cache and applying the current or the default one to its
// consumers (the offline items, the store and the CRM manager).
#include <json/writer.h>
#include <kqwebtools/json.h>

#include <cstdlib>
#include <ctime>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraServices.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ServiceManagers/Vardo.h"
#include "Nimbra/ThreadManager.h"
#include "Nimbra/UserProfile.h"
#include "crm/crm_manager.h"

namespace {

constexpr int32_t kSlot = 12;
constexpr int32_t kMissing = -47;
constexpr int32_t kDefaultKind = 1;
constexpr int32_t kCachedKind = 2;
constexpr int32_t kInitKind = 1;
constexpr int32_t kRefreshKind = 2;

std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}

std::string Number(const char* format, int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// UTC "%Y-%m-%d %H:%M:%SZ"; empty when the time cannot be written.
std::string UtcText(uint64_t seconds) {
    if (seconds > static_cast<uint64_t>(INT64_MAX))
        return "";
    const time_t time = static_cast<time_t>(seconds);
    struct tm parts {};
    if (gmtime_r(&time, &parts) == nullptr)
        return "";
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &parts) == 0)
        return "";
    return text;
}

bool ParseObject(const std::string& text, Json::Value* out) {
    return kqwebtools::ParseJson(text.data(), text.size(), *out) == 0 && out->isObject();
}

}  // namespace

int32_t Nimbra_Ambrol::CheckConfigAnswer(const void* data, size_t size) {
    const char* text = static_cast<const char*>(data);
    if (size > kMaxConfigBytes) {
        NimbraLog(2,
                  "Ambrol: the answer of GET configs/users/me of %llu bytes is more "
                  "than the %llu a configuration may be: refused",
                  static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(kMaxConfigBytes));
        return -12;
    }
    if (text != nullptr &&
        kqwebtools::JsonValueCount(text, size, kMaxConfigValues) > kMaxConfigValues) {
        NimbraLog(2,
                  "Ambrol: the answer of GET configs/users/me holds more than the %llu "
                  "values a configuration may hold: refused",
                  static_cast<unsigned long long>(kMaxConfigValues));
        return -12;
    }
    return 0;
}

int32_t Nimbra_Ambrol::InitService() {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    kqwebtools::ScopedMutex creating(client->InitializationLock(kSlot));
    {
        kqwebtools::ScopedMutex lock(client->SlotLock(kSlot));
        if (client->SharedManagerOf(kSlot))
            return 0;
    }
    std::string url;
    const int32_t status = client->Locate().GetServiceUrl("config", &url, false, {}, nullptr);
    kqwebtools::ScopedMutex lock(client->SlotLock(kSlot));
    if (status != 0) {
        NimbraLog(1, "[NIMBRA]:: Ambrol could not be Initialized");
        return -1;
    }
    client->SetSharedManager(kSlot, MakeCatalogueManager("ambrol", url, client->GetClientId()));
    return 0;
}

int32_t Nimbra_Ambrol::Authorize(int32_t accountType) {
    const int32_t status = InitService();
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    return client->Vardo().Authorize("config storage", accountType, false, {}, nullptr);
}

int32_t Nimbra_Ambrol::QueueFlow(int32_t type, NimbraArgumentCallback completion, void* userData,
                                 Json::Value params) {
    auto* call = new NimbraAsyncRequest(type, std::move(completion), userData);
    call->params = std::move(params);
    return Queue(call);
}

int32_t Nimbra_Ambrol::GetUserConfig(int32_t accountType, const std::string& etag,
                                     std::vector<ServiceMessage>* messages,
                                     const std::string& profileName,
                                     const std::string& clustersSpace, const std::string& selector,
                                     const std::string& now, bool async,
                                     NimbraArgumentCallback callback, void* userData) {
    if (async) {
        auto* call = new NimbraAsyncRequest(6501, std::move(callback), userData);
        call->params["accountType"] = accountType;
        call->params["Etag"] = etag;
        call->params["profile_name"] = profileName;
        call->params["clusters_space"] = clustersSpace;
        call->params["selector"] = selector;
        call->params["now"] = now;
        call->output1 = messages;
        return Queue(call);
    }
    int32_t status = Authorize(accountType);
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    std::string token;
    status = client->GetAccessToken(accountType, &token);
    if (status != 0)
        return status;
    std::shared_ptr<CatalogueServiceManager> manager;
    {
        kqwebtools::ScopedMutex lock(client->SlotLock(kSlot));
        manager =
            std::dynamic_pointer_cast<CatalogueServiceManager>(client->SharedManagerOf(kSlot));
    }
    if (!manager)
        return 811;
    Json::Value args;
    args["access_token"] = token;
    args["etag"] = etag;
    args["profile_name"] = profileName;
    args["clusters_space"] = clustersSpace;
    args["selector"] = selector;
    args["now"] = now;
    RestOutcome out;
    NimbraRequest deadline;
    deadline.UpdateTransferState(
        [](RequestTransferState& transfer) { transfer.totalTimeout = kDownloadWaitSeconds; });
    status = manager->Call(6501, args, &deadline, &out);
    // An answer past the configuration's bounds is never parsed: it fails
    // the download and the configuration held stays in use.
    if (status == 0)
        status = CheckConfigAnswer(out.data, out.size);
    // An answer that is no JSON gives no messages, so storing it fails.
    if (status == 0 && messages != nullptr)
        BaseServiceManager::ParseMessages(out.data, static_cast<uint64_t>(out.size), *messages, 28);
    std::free(out.data);
    return status;
}

int32_t Nimbra_Ambrol::GetUserConfigRequest(NimbraRequest& request) {
    int32_t status = InitService();
    if (status != 0) {
        request.SetResponseCode(status);
        return status;
    }
    request.SetRequestType(6501);
    if (request.IsAsync())
        return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
    const Json::Value params = request.GetParamsCopy();
    auto text = [&](const char* key) {
        return params[key].isString() ? params[key].asString() : std::string();
    };
    const int32_t accountType = params["credential"].isInt() ? params["credential"].asInt() : 20;
    status = Authorize(accountType);
    std::shared_ptr<Nimbra> client = client_.lock();
    if (status == 0 && !client)
        status = 811;
    std::string token;
    if (status == 0)
        status = client->GetAccessToken(accountType, &token);
    std::shared_ptr<CatalogueServiceManager> manager;
    if (status == 0) {
        kqwebtools::ScopedMutex lock(client->SlotLock(kSlot));
        manager =
            std::dynamic_pointer_cast<CatalogueServiceManager>(client->SharedManagerOf(kSlot));
        if (!manager)
            status = 811;
    }
    if (status == 0) {
        Json::Value args;
        args["access_token"] = token;
        args["etag"] = text("etag");
        args["profile_name"] = text("profile_name");
        args["clusters_space"] = text("clusters_space");
        args["selector"] = text("selector");
        args["now"] = text("now");
        RestOutcome out;
        status = manager->Call(6501, args, &request, &out);
        const bool refused = status == 0 && CheckConfigAnswer(out.data, out.size) != 0;
        if (refused)
            status = -12;
        if (status == 0 || status == 304)
            request["etag"] = out.etag;
        if (out.data != nullptr && !refused)
            request.SetResponseString(std::string(static_cast<const char*>(out.data), out.size));
        std::free(out.data);
    }
    request.SetResponseCode(status);
    return status;
}

int32_t Nimbra_Ambrol::DownloadConfigs(int32_t count, DownloadCallback callback, bool async,
                                       NimbraArgumentCallback completion, void* userData) {
    downloadCallback_ = std::move(callback);
    if (async) {
        Json::Value params;
        params["number"] = count;
        return QueueFlow(6502, std::move(completion), userData, params);
    }
    return DownloadNow(count);
}

int32_t Nimbra_Ambrol::DownloadNow(int32_t count) {
    ConfigDownloadResult result;
    downloadFinished_ = false;
    int32_t status = EnsureCacheLoaded();
    status = PurgeExpiredConfigs();
    for (int32_t i = 0; i < count; ++i) {
        auto entryAt = [&](int32_t position) {
            auto it = cache_.begin();
            for (int32_t p = 0; p < position && it != cache_.end(); ++p)
                ++it;
            return it;
        };
        const auto entry = entryAt(i);
        const std::string etag = entry != cache_.end() ? entry->second.etag : std::string();
        std::vector<ServiceMessage> messages;
        if (i == 0) {
            status = GetUserConfig(downloadAccountType_, etag, &messages, "myprofile", "default",
                                   "", "", false, {}, nullptr);
        } else {
            const auto previous = entryAt(i - 1);
            // Without a previous entry there is no time to ask after.
            if (previous == cache_.end())
                break;
            if (previous->first == kNoExpiry) {
                status = 305;
                break;
            }
            const std::string now = UtcText(previous->first + 150);
            if (now.empty()) {
                status = -5001;
                continue;
            }
            status = GetUserConfig(downloadAccountType_, etag, &messages, "", "", "", now, false,
                                   {}, nullptr);
        }
        if (status == 304) {
            if (i == 0) {
                downloadFinished_ = true;
                result.downloadFailed = false;
            }
            result.available = true;
            result.updated = false;
            continue;
        }
        if (status != 0) {
            if (i == 0) {
                result.failed = true;
                result.available = false;
                result.message += "Failed to download config, error: " + Number("%d \n", status);
                result.updated = false;
                result.downloadFailed = true;
                downloadFinished_ = true;
                result.status = status;
                break;
            }
            continue;
        }
        if (!etag.empty())
            DropConfigsFrom(static_cast<size_t>(i));
        std::string newTag = etag;
        if (std::shared_ptr<Nimbra> client = client_.lock()) {
            kqwebtools::ScopedMutex lock(client->SlotLock(kSlot));
            if (auto manager = std::dynamic_pointer_cast<CatalogueServiceManager>(
                    client->SharedManagerOf(kSlot)))
                manager->GetLastEtag(&newTag);
        }
        std::vector<Json::Value> values;
        for (const ServiceMessage& message : messages)
            values.push_back(message.value);
        const int32_t stored = StoreConfig(values, newTag);
        if (stored != 0) {
            status = stored;
            result.failed = true;
            result.available = false;
            result.message += "Config not stored";
            result.updated = false;
            result.status = stored;
            continue;
        }
        result.available = true;
        if (i == 0) {
            downloadFinished_ = true;
            result.updated = true;
            result.downloadFailed = false;
        }
    }
    if (downloadCallback_)
        downloadCallback_(result);
    return status;
}

void Nimbra_Ambrol::SplitDefaultConfig(const std::string& text) {
    Json::Value config;
    if (!ParseObject(text, &config))
        return;
    if (config.isMember("iap"))
        defaultIap_ = Compact(config["iap"]);
    if (config.isMember("offline_store"))
        defaultOffline_ = Compact(config["offline_store"]);
}

void Nimbra_Ambrol::GetDefaultIapConfig(const std::string& defaultIap, std::string* out,
                                        const std::string& language) {
    Json::Value iap;
    if (kqwebtools::ParseJson(defaultIap.data(), defaultIap.size(), iap) != 0 || !iap.isObject() ||
        !iap.isMember(language))
        return;
    *out = Compact(iap[language]);
}

void Nimbra_Ambrol::ReportInit() {
    InitCallback callback;
    ConfigInitResult result;
    {
        kqwebtools::ScopedMutex lock(resultLock_);
        callback = initCallback_;
        result = initResult_;
        initResult_ = ConfigInitResult();
    }
    if (callback)
        callback(result);
}

void Nimbra_Ambrol::ReportRefresh() {
    RefreshCallback callback;
    ConfigRefreshResult result;
    {
        kqwebtools::ScopedMutex lock(resultLock_);
        callback = refreshCallback_;
        result = refreshResult_;
        refreshResult_ = ConfigRefreshResult();
    }
    if (callback)
        callback(result);
}

int32_t Nimbra_Ambrol::StoreWith(const std::string& iap, int32_t configKind, int32_t resultKind) {
    StoreHook hook;
    {
        kqwebtools::ScopedMutex lock(resultLock_);
        storeConfigKind_ = configKind;
        storeResultKind_ = resultKind;
        hook = storeHook_;
    }
    if (!hook)
        return kMissing;
    return hook(iap, [](bool success) { Nimbra_Ambrol::OnIapRefreshed(success); });
}

int32_t Nimbra_Ambrol::Initialize(const ConfigInitParams& params, InitCallback callback, bool async,
                                  NimbraArgumentCallback completion, void* userData) {
    if (!callback || params.defaultConfig.empty())
        return -22;
    stored_ = params;
    {
        kqwebtools::ScopedMutex lock(resultLock_);
        initCallback_ = std::move(callback);
    }
    if (async)
        return QueueFlow(6503, std::move(completion), userData);
    return InitializeNow();
}

int32_t Nimbra_Ambrol::InitializeNow() {
    const ConfigInitParams params = stored_;
    auto note = [&](const std::string& text) {
        kqwebtools::ScopedMutex lock(resultLock_);
        initResult_.message += text;
    };
    language_ = params.language;
    std::string defaultText;
    const int32_t opened = OpenSealedBlob(params.defaultConfig, &defaultText);
    if (opened != 0)
        note("Default config failed to decrypt, error: " + Number("%d\n", opened));
    else
        SplitDefaultConfig(defaultText);
    if (EnsureCacheLoaded() != 0)
        note("Could not init local data, error: " + Number("%d\n", -14));

    // The profile: another player signed in drops every cached
    // configuration, which were that player's.
    std::shared_ptr<Nimbra> client = client_.lock();
    UserProfile* profile = UserProfile::GetInstance();
    auto initProfile = [&](bool errorOnFailure) {
        const int32_t status = profile->Initialize(params.accountType);
        if (status != 0) {
            note("UserProfile failed to initialize, error: " + Number("%d\n", status));
            if (errorOnFailure) {
                kqwebtools::ScopedMutex lock(resultLock_);
                initResult_.error = true;
            }
            return;
        }
        {
            kqwebtools::ScopedMutex lock(resultLock_);
            initResult_.userProfileInitialized = true;
        }
        // The accounts service learns the device in the player's language;
        // its answer changes nothing here.
        if (!client)
            return;
        NimbraDeviceInfo device = client->GetDeviceInfo();
        device.language = params.language;
        std::string token;
        std::shared_ptr<BaseServiceManager> accounts;
        {
            kqwebtools::ScopedMutex lock(client->SlotLock(Nimbra::kAuthSlot));
            accounts = client->SharedManagerOf(Nimbra::kAuthSlot);
        }
        if (auto vardo = std::dynamic_pointer_cast<Vardo>(accounts);
            vardo && client->GetAccessToken(params.accountType, &token) == 0)
            vardo->SetDeviceInfo(token, device, nullptr);
    };
    if (profile->IsInitialized()) {
        Json::Value record;
        profile->GetProfile(&record);
        std::string credential;
        if (client)
            client->GetCredentialDetails(params.accountType, 2, &credential);
        const std::string held = record.isObject() && record["credential"].isString()
                                     ? record["credential"].asString()
                                     : std::string();
        if (held != credential) {
            DropConfigsFrom(0);
            UserProfile::DestroyInstance();
            profile = UserProfile::GetInstance();
            initProfile(false);
        }
    } else {
        initProfile(true);
    }

    // The CRM handler: the previous registration's pair goes everywhere
    // before the new one is listed for the configuration's action types.
    if (std::shared_ptr<CrmManager> crm = CrmManager::GetInstance()) {
        if (crmHandler_ != nullptr && crmUserData_ != nullptr)
            crm->DisableActionHandler(crmHandler_, crmUserData_);
        for (int32_t type : {6, 7, 11, 12, 8, 16, 17})
            crm->AddActionHandler(type, params.crmHandler, params.crmUserData);
    }
    crmHandler_ = params.crmHandler;
    crmUserData_ = params.crmUserData;

    std::string current;
    const bool cached = downloadFinished_ && EnsureCacheLoaded() == 0 && !cache_.empty() &&
                        PurgeExpiredConfigs() == 0 && ReadCurrentConfig(&current) == 0;
    if (cached) {
        Json::Value config;
        if (!ParseObject(current, &config))
            return -24;
        const int32_t first =
            offlineInitHook_ ? offlineInitHook_(Compact(config["offline_store"])) : kMissing;
        if (first == 0) {
            note("OfflineItems initialized with the cached game config\n");
            kqwebtools::ScopedMutex lock(resultLock_);
            initResult_.offlineItemsInitialized = true;
        } else {
            note("OfflineItems failed to initialize with the cached game config, error: " +
                 Number("%d\n", first));
            const int32_t second = offlineInitHook_ ? offlineInitHook_(defaultOffline_) : kMissing;
            if (second == 0) {
                note("OfflineItems initialized with the default game config\n");
                kqwebtools::ScopedMutex lock(resultLock_);
                initResult_.offlineItemsInitialized = true;
            } else {
                note("Error initializing OfflineItems with the default game config, error: " +
                     Number("%d\n", second));
                kqwebtools::ScopedMutex lock(resultLock_);
                initResult_.error = true;
            }
        }
        int32_t crmStatus = kMissing;
        if (std::shared_ptr<CrmManager> crm = CrmManager::GetInstance()) {
            crm->Reset();
            crmStatus = crm->Initialize(config);
        }
        if (crmStatus == 0) {
            kqwebtools::ScopedMutex lock(resultLock_);
            initResult_.crmInitialized = true;
        } else {
            note("\nCrmManager failed to initialize, error: " + Number("%d\n", crmStatus));
        }
        const int32_t store = StoreWith(Compact(config["iap"]), kCachedKind, kInitKind);
        if (store != 0) {
            InitCallback callback;
            ConfigInitResult result;
            {
                kqwebtools::ScopedMutex lock(resultLock_);
                initResult_.message =
                    "IAP failed to initialize with the cached game config, error: " +
                    Number("%d\n", store);
                callback = initCallback_;
                result = initResult_;
            }
            if (callback)
                callback(result);
        }
        return 0;
    }

    note(
        "Error getting a stored config, the CrmManager will not be Initialized and Offline Items "
        "and IAP will be using the default game config \n");
    const int32_t offline = offlineInitHook_ ? offlineInitHook_(defaultOffline_) : kMissing;
    if (offline == 0) {
        kqwebtools::ScopedMutex lock(resultLock_);
        initResult_.offlineItemsInitialized = true;
    } else {
        note("Error initializing OfflineItems with the default game config \n" +
             Number("%d", offline));
        kqwebtools::ScopedMutex lock(resultLock_);
        initResult_.error = true;
    }
    std::string iap;
    GetDefaultIapConfig(defaultIap_, &iap, language_);
    const int32_t store = StoreWith(iap, kDefaultKind, kInitKind);
    if (store != 0) {
        InitCallback callback;
        ConfigInitResult result;
        {
            kqwebtools::ScopedMutex lock(resultLock_);
            initResult_.error = true;
            initResult_.message +=
                "Error initializing IAP with the default game config \n" + Number("%d", store);
            callback = initCallback_;
            result = initResult_;
        }
        if (callback)
            callback(result);
    }
    kqwebtools::ScopedMutex lock(resultLock_);
    initResult_.defaultConfigUsed = true;
    return 0;
}

int32_t Nimbra_Ambrol::RefreshWithCurrentConfig(RefreshCallback callback, bool async,
                                                NimbraArgumentCallback completion, void* userData) {
    {
        kqwebtools::ScopedMutex lock(resultLock_);
        refreshCallback_ = std::move(callback);
    }
    if (async)
        return QueueFlow(6504, std::move(completion), userData);
    return RefreshCurrentNow();
}

int32_t Nimbra_Ambrol::RefreshCurrentNow() {
    auto fail = [&](const std::string& text) {
        kqwebtools::ScopedMutex lock(resultLock_);
        refreshResult_.error = true;
        refreshResult_.message += text;
    };
    if (!downloadFinished_) {
        fail("DOWNLOAD_DID_NOT_FINISH");
        ReportRefresh();
        return -11;
    }
    if (EnsureCacheLoaded() != 0 || cache_.empty()) {
        fail("No cached config available");
        {
            kqwebtools::ScopedMutex lock(resultLock_);
            refreshResult_.offlineItemsRefreshed = false;
            refreshResult_.crmRefreshed = false;
            refreshResult_.storeRefreshed = false;
        }
        ReportRefresh();
        return -12;
    }
    std::string current;
    if (const int32_t read = ReadCurrentConfig(&current); read != 0) {
        fail("Could not GetCurrentConfig");
        ReportRefresh();
        return read;
    }
    Json::Value config;
    if (!ParseObject(current, &config)) {
        fail("Failed to parse current config, error: " + Number("%d \n", 0));
        ReportRefresh();
        return -15;
    }
    const int32_t offline =
        offlineRefreshHook_ ? offlineRefreshHook_(Compact(config["offline_store"])) : kMissing;
    {
        kqwebtools::ScopedMutex lock(resultLock_);
        refreshResult_.offlineItemsRefreshed = offline == 0;
    }
    if (offline != 0)
        fail("Failed to refresh offline items with cached config, error: " +
             Number("%d\n", offline));
    int32_t crmStatus = kMissing;
    if (std::shared_ptr<CrmManager> crm = CrmManager::GetInstance()) {
        crm->Reset();
        crmStatus = crm->Initialize(config);
    }
    {
        kqwebtools::ScopedMutex lock(resultLock_);
        refreshResult_.crmRefreshed = crmStatus == 0;
        if (crmStatus != 0)
            refreshResult_.message += "Failed to refresh crm manager with cached config, error: " +
                                      Number("%d \n", crmStatus);
    }
    const int32_t store = StoreWith(Compact(config["iap"]), kCachedKind, kRefreshKind);
    if (store != 0) {
        fail("Failed to refresh IAP with cached config, error: " + Number("%d \n", store));
        {
            kqwebtools::ScopedMutex lock(resultLock_);
            refreshResult_.storeRefreshed = false;
        }
        ReportRefresh();
    }
    return store;
}

int32_t Nimbra_Ambrol::RefreshWithDefaultConfig(RefreshCallback callback, bool async,
                                                NimbraArgumentCallback completion, void* userData) {
    {
        kqwebtools::ScopedMutex lock(resultLock_);
        refreshCallback_ = std::move(callback);
    }
    if (async)
        return QueueFlow(6505, std::move(completion), userData);
    return RefreshDefaultNow();
}

int32_t Nimbra_Ambrol::RefreshDefaultNow() {
    const int32_t offline = offlineRefreshHook_ ? offlineRefreshHook_(defaultOffline_) : kMissing;
    {
        kqwebtools::ScopedMutex lock(resultLock_);
        refreshResult_.offlineItemsRefreshed = offline == 0;
        if (offline != 0) {
            refreshResult_.error = true;
            refreshResult_.message +=
                "Failed to refresh offline items with cached config, error: " +
                Number("%d\n", offline);
        }
    }
    std::string iap;
    GetDefaultIapConfig(defaultIap_, &iap, language_);
    const int32_t store = StoreWith(iap, kDefaultKind, kRefreshKind);
    if (store != 0) {
        {
            kqwebtools::ScopedMutex lock(resultLock_);
            refreshResult_.error = true;
            refreshResult_.message +=
                "Failed to refresh IAP with default config, error: " + Number("%d\n", store);
            refreshResult_.storeRefreshed = false;
        }
        ReportRefresh();
    }
    if (std::shared_ptr<CrmManager> crm = CrmManager::GetInstance())
        crm->Reset();
    return store;
}

void Nimbra_Ambrol::OnIapRefreshed(bool success) {
    std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    if (!client)
        return;
    if (Nimbra_Ambrol* ambrol = client->Configs())
        ambrol->IapRefreshed(success);
}

void Nimbra_Ambrol::IapRefreshed(bool success) {
    int32_t resultKind = -1;
    {
        kqwebtools::ScopedMutex lock(resultLock_);
        resultKind = storeResultKind_;
        const char* failure = storeConfigKind_ == kDefaultKind
                                  ? "Failed to refresh IAP with default config"
                                  : "Failed to refresh IAP with cached config";
        if (resultKind == kInitKind) {
            initResult_.storeInitialized = success;
            if (!success) {
                initResult_.error = true;
                initResult_.message += failure;
            }
        } else if (resultKind == kRefreshKind) {
            refreshResult_.storeRefreshed = success;
            if (!success) {
                refreshResult_.error = true;
                refreshResult_.message += failure;
            }
        }
    }
    if (resultKind == kInitKind)
        ReportInit();
    else if (resultKind == kRefreshKind)
        ReportRefresh();
}

void Nimbra_Ambrol::SetIapRefreshFunction(StoreHook hook) {
    kqwebtools::ScopedMutex lock(resultLock_);
    storeHook_ = std::move(hook);
}

void Nimbra_Ambrol::SetOfflineItemsRefreshFunction(OfflineItemsHook hook) {
    offlineRefreshHook_ = std::move(hook);
}

void Nimbra_Ambrol::SetOfflineItemsInitFunction(OfflineItemsHook hook) {
    offlineInitHook_ = std::move(hook);
}

int32_t Nimbra_Ambrol::CancelRequest(int32_t mode) {
    if (!Nimbra::IsInitialized())
        return -21;
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    std::shared_ptr<BaseServiceManager> manager;
    {
        kqwebtools::ScopedMutex lock(client->SlotLock(kSlot));
        manager = client->SharedManagerOf(kSlot);
    }
    if (manager) {
        if (mode == 1)
            ThreadManager::GetInstance()->CancelQueue(6500);
        return manager->CancelAll(mode);
    }
    std::shared_ptr<BaseServiceManager> locator;
    {
        kqwebtools::ScopedMutex lock(client->SlotLock(Nimbra::kLocatorSlot));
        locator = client->SharedManagerOf(Nimbra::kLocatorSlot);
    }
    if (locator)
        locator->CancelRequestsOfType(3016);
    return 0;
}

bool Nimbra_Ambrol::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    const Json::Value& p = call.params;
    switch (call.requestType) {
        case 6501:
            *status =
                GetUserConfig(p["accountType"].isInt() ? p["accountType"].asInt() : 20,
                              p["Etag"].isString() ? p["Etag"].asString() : "",
                              static_cast<std::vector<ServiceMessage>*>(call.output1),
                              p["profile_name"].isString() ? p["profile_name"].asString() : "",
                              p["clusters_space"].isString() ? p["clusters_space"].asString() : "",
                              p["selector"].isString() ? p["selector"].asString() : "",
                              p["now"].isString() ? p["now"].asString() : "", false, {}, nullptr);
            return true;
        case 6502:
            *status = DownloadNow(p["number"].isInt() ? p["number"].asInt() : 0);
            return true;
        case 6503:
            *status = InitializeNow();
            return true;
        case 6504:
            *status = RefreshCurrentNow();
            return true;
        case 6505:
            *status = RefreshDefaultNow();
            return true;
        default:
            return false;
    }
}
