// The device's identifiers and the global device id's state machine.
#include "Nimbra/GlobalDeviceIdManager.h"

#include <kqwebtools/codec.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Nimbra/KeychainStore.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraClock.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/BaseServiceManager.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ThreadManager.h"
#include "Nimbra/XKeychainItemWrapper.h"
#include "Utilities/text_codecs.h"
#include "platform/device.h"
#include "platform/settings.h"

namespace {

// Shared with the asset service's cache files, so both must change together.
constexpr const char* kDefaultGdidKeyText = "5d1f7a0c-93e4-4b68-a0f5-c7e19b3d4e86";
constexpr const char* kZeroUuid = "00000000-0000-0000-0000-000000000000";

kqwebtools::Mutex& StorageLock() {
    static kqwebtools::Mutex lock;
    return lock;
}

bool GdidKey(icp::XxteaKey* key) {
    return icp::ParseUuidKey(platform::GetSetting("online.gdidKeyText", kDefaultGdidKeyText),
                             *key) == 0;
}

std::string NewUuidText() {
    uuid_t uuid;
    uuid_generate(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

}  // namespace

const char* const DeviceIdRecord::kKeys[DeviceIdRecord::kCount] = {
    "device_type", "device_version", "idfa", "idfv", "hdidfv",
    "mac",         "macw32",         "imei", "sn",   "aid",
    "gdid",        "phid",           "gaid", "waid", "global_device_id"};

std::string GetSystemVersion() {
    return platform::GetSetting("device.systemVersion", "");
}

std::string GetVendorId() {
    std::string id = platform::GetSetting("device.vendorId", "");
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return id;
}

bool IsAdvertisingTrackingEnabled() {
    return platform::GetSetting("device.advertisingTracking", "0") == "1";
}

std::string GetAdvertisingId() {
    if (!IsAdvertisingTrackingEnabled())
        return kZeroUuid;
    return platform::GetSetting("device.advertisingId", kZeroUuid);
}

std::string GetMacAddress() {
    uint8_t mac[6] = {};
    if (!platform::hardware::WifiMacAddress(mac)) {
        NimbraLog(1, "Error: if_nametoindex error\n");
        return std::string();
    }
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string GetHardwareId() {
    uint8_t mac[6] = {};
    if (platform::hardware::WifiMacAddress(mac)) {
        if (std::all_of(mac, mac + 6, [](uint8_t b) { return b == 0; })) {
            NimbraLog(1, "Error: sdl->sdl_alen == 0");
        } else {
            char text[18];
            std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1],
                          mac[2], mac[3], mac[4], mac[5]);
            char digest[32];
            kqwebtools::Md5(reinterpret_cast<const uint8_t*>(text), 17, digest);
            std::string hex(digest, sizeof digest);
            std::transform(hex.begin(), hex.end(), hex.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return hex;
        }
    } else {
        NimbraLog(1, "Error: if_nametoindex error\n");
    }
    // Without an address the device keeps one id of its own in the keychain.
    XKeychainItemWrapper item("HALVORIN_KQDID", KeychainStore::GetInstance().PrivateService(),
                              std::nullopt);
    std::string id = item.ObjectForKey(XKeychainItemWrapper::kValue);
    if (id.empty()) {
        id = NewUuidText();
        item.SetObject(id, XKeychainItemWrapper::kValue);
    }
    return id;
}

std::string GetHardwareIdText() {
    return GetHardwareId();
}

void CollectDeviceIds(DeviceIdRecord* record) {
    std::string stored;
    if (GlobalDeviceIdManager::LoadStoredGlobalId(&stored) == 0)
        record->values[14] = stored;
    record->values[0] = "ios";
    record->values[1] = GetSystemVersion();
    record->values[2] = GetAdvertisingId();
    record->values[3] = GetVendorId();
    record->values[5] = GetMacAddress();
}

bool IsValidGlobalId(const std::string& text) {
    if (text.empty() || text.size() >= 20)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return value > 100000000u;
}

GlobalDeviceIdManager::GlobalDeviceIdManager() : lastMicros_(nimbra::MonotonicMicroseconds()) {}

GlobalDeviceIdManager::~GlobalDeviceIdManager() {
    CancelRequest();
}

void GlobalDeviceIdManager::SetAssigner(Assigner assigner) {
    kqwebtools::ScopedMutex lock(lock_);
    assigner_ = std::move(assigner);
}

int32_t GlobalDeviceIdManager::CollectDeviceIds() {
    DeviceIdRecord record;
    ::CollectDeviceIds(&record);
    kqwebtools::ScopedMutex lock(lock_);
    for (size_t i = 0; i < DeviceIdRecord::kCount; ++i) {
        if (i != 10 && !(i == 14 && record.values[14].empty()))
            record_.values[i] = record.values[i];
    }
    ready_ = true;
    return 0;
}

void GlobalDeviceIdManager::OnCompleted(NimbraRequest request) {
    auto* self = static_cast<GlobalDeviceIdManager*>(request.GetUserData());
    if (self == nullptr)
        return;
    kqwebtools::ScopedMutex lock(self->lock_);
    self->state_ = kAnswered;
    self->inFlight_ = false;
}

// With the lock held.
void GlobalDeviceIdManager::Send() {
    request_ = NimbraRequest();
    request_.TransferState().maxRetries = 0;
    request_["source_version"] = sourceVersion_;
    for (size_t i = 0; i < DeviceIdRecord::kCount; ++i) {
        if (i != 10)
            request_[DeviceIdRecord::kKeys[i]] = record_.values[i];
    }
    request_.SetStringMap({{"X-KQ-mimetype", "json"}});
    inFlight_ = true;
    request_.SetRunAsynchronous(&GlobalDeviceIdManager::OnCompleted, this, false);
    int32_t status = -303;
    if (assigner_) {
        status = assigner_(request_);
    } else if (std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock()) {
        request_.SetAsync(true);
        status = client->GlobalDeviceId().AssignGlobalId(request_);
    }
    if (status == 0) {
        state_ = kWaiting;
        return;
    }
    // Nothing was queued, so no completion will clear the flag: a cancel
    // waiting for it would wait for ever.
    inFlight_ = false;
    countdown_ = backoff_;
    state_ = kPausing;
}

void GlobalDeviceIdManager::Update() {
    kqwebtools::ScopedMutex lock(lock_);
    if (!ready_)
        return;
    const int64_t now = nimbra::MonotonicMicroseconds();
    const float elapsed =
        std::clamp(static_cast<float>(static_cast<double>(now - lastMicros_) / 1e6), 0.001f, 1.0f);
    lastMicros_ = now;
    switch (state_) {
        case kIdle:
            state_ = kSend;
            break;
        case kSend:
            Send();
            break;
        case kWaiting:
        case kFinished:
            break;
        case kAnswered: {
            int32_t status = request_.GetResponseCode();
            std::string id;
            // An answer that is no global device id (an error page, a cut
            // body) is a failed attempt: storing it would hand it to every
            // later run as the device's id.
            if (status == 0 && (request_.GetResponseAsString(&id) != 0 || !IsValidGlobalId(id)))
                status = -34;
            if (status == 0) {
                record_.values[10] = id;
                StoreGlobalId(id);
                hasId_ = true;
                state_ = kFinished;
            } else if (status >= 400 && status <= 499) {
                state_ = kFinished;
            } else if (status == 606 || status == -303) {
                hasId_ = false;
                state_ = kFinished;
            } else if (status >= 500 && status <= 599) {
                countdown_ = backoff_;
                backoff_ = std::min(backoff_ + 5.0f, 300.0f);
                state_ = kPausing;
            } else {
                countdown_ = 120.0f;
                state_ = kPausing;
            }
            break;
        }
        case kPausing:
            countdown_ -= elapsed;
            if (countdown_ <= 0.0f)
                state_ = kSend;
            break;
    }
}

int32_t GlobalDeviceIdManager::GetRecord(DeviceIdRecord* out) {
    kqwebtools::ScopedMutex lock(lock_);
    *out = record_;
    return state_ == kFinished && hasId_ ? 0 : kNotAssigned;
}

int32_t GlobalDeviceIdManager::GetGlobalId(std::string* out) {
    DeviceIdRecord record;
    if (GetRecord(&record) != 0)
        return kNotAssigned;
    *out = record.values[10];
    return 0;
}

void GlobalDeviceIdManager::CancelRequest() {
    {
        kqwebtools::ScopedMutex lock(lock_);
        if (!inFlight_)
            return;
        request_.Cancel();
    }
    // The completion takes the lock to clear the flag, so the wait is done
    // without it.
    for (;;) {
        {
            kqwebtools::ScopedMutex lock(lock_);
            if (!inFlight_)
                return;
        }
        kqwebtools::Sleep(1);
    }
}

GlobalDeviceIdManager::State GlobalDeviceIdManager::GetState() {
    kqwebtools::ScopedMutex lock(lock_);
    return state_;
}

float GlobalDeviceIdManager::GetBackoff() {
    kqwebtools::ScopedMutex lock(lock_);
    return backoff_;
}

float GlobalDeviceIdManager::GetCountdown() {
    kqwebtools::ScopedMutex lock(lock_);
    return countdown_;
}

int32_t GlobalDeviceIdManager::StoreGlobalId(const std::string& id) {
    kqwebtools::ScopedMutex lock(StorageLock());
    icp::XxteaKey key;
    if (!GdidKey(&key))
        return kStoreFailed;
    std::string cipher;
    if (icp::XxteaEncryptString(id, cipher, key) != 0)
        return kStoreFailed;
    std::string text;
    if (!kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size(),
                                  text))
        return kStoreFailed;
    return KeychainStore::GetInstance().SetPrivate(kStoredName, text) == 0 ? 0 : kStoreFailed;
}

int32_t GlobalDeviceIdManager::LoadStoredGlobalId(std::string* out) {
    kqwebtools::ScopedMutex lock(StorageLock());
    const std::string text = KeychainStore::GetInstance().GetPrivate(kStoredName);
    if (text.empty())
        return kNoStoredId;
    std::string cipher(kqwebtools::Base64DecodedSize(text), '\0');
    cipher.resize(kqwebtools::Base64Decode(text, reinterpret_cast<uint8_t*>(cipher.data())));
    icp::XxteaKey key;
    if (!GdidKey(&key))
        return kNoStoredId;
    std::string plain;
    if (cipher.empty() || icp::XxteaDecryptString(cipher, plain, key) != 0)
        return kNoStoredId;
    // The cipher pads with zero bytes, which are no part of the id.
    while (!plain.empty() && plain.back() == '\0')
        plain.pop_back();
    if (!IsValidGlobalId(plain))
        return kNoStoredId;
    *out = plain;
    return 0;
}

// The global device id service's REST manager. Its host is the locator's
// "gdid" entry, never located again.
class GlobalDeviceIdService : public BaseServiceManager {
public:
    GlobalDeviceIdService(const std::string& url, const std::string& clientId)
        : BaseServiceManager("globalDeviceID", clientId, 1) {
        SetServiceUrl(url);
    }
    bool NeedsRelocation() override { return false; }
};

void Nimbra_GlobalDeviceID::Update() {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return;
    if (std::shared_ptr<BaseServiceManager> manager = SharedManager(*client))
        manager->Update();
}

int32_t Nimbra_GlobalDeviceID::GetManager(std::shared_ptr<BaseServiceManager>* manager) {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    kqwebtools::ScopedMutex creating(client->InitializationLock(slot_));
    *manager = SharedManager(*client);
    if (*manager)
        return 0;
    std::string url;
    if (client->Locate().GetCachedServiceUrl("gdid", &url) != 0 || url.empty())
        return -303;
    // The entry is used as given, scheme included; one without a scheme
    // would otherwise reach the HTTP library as a bare host and go out
    // without TLS, so it is given "https://". Another scheme is refused.
    if (url.find("://") == std::string::npos)
        url = "https://" + url;
    else if (url.compare(0, 8, "https://") != 0)
        return -303;
    auto made = std::make_shared<GlobalDeviceIdService>(url, client->GetClientId());
    {
        kqwebtools::ScopedMutex lock(client->SlotLock(slot_));
        client->SetSharedManager(slot_, made);
    }
    *manager = made;
    return 0;
}

int32_t Nimbra_GlobalDeviceID::AssignGlobalId(NimbraRequest& request) {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    request.SetRequestType(8001);
    if (request.IsAsync())
        return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
    std::shared_ptr<BaseServiceManager> manager;
    int32_t status = GetManager(&manager);
    if (status != 0) {
        request.SetResponseString("");
        return status;
    }
    // The request carries the descriptors under their own names; the row
    // takes the version as "source" and the request's headers whole.
    Json::Value args = request.GetParamsCopy();
    if (!args.isObject())
        args = Json::Value(Json::objectValue);
    const std::string version =
        args["source_version"].isString() ? args["source_version"].asString() : std::string();
    args["source"] = version;
    std::map<std::string, std::string> headers;
    request.CopyStringMap(headers);
    Json::Value& headerArgs = args["headers"] = Json::Value(Json::objectValue);
    for (const auto& [name, value] : headers)
        headerArgs[name] = value;
    auto record = std::make_shared<ServiceRequest>(&request);
    status = RestCatalogue::Build(*RestCatalogue::Find(8001), args, client->GetClientId(), *record);
    if (status != 0) {
        request.SetResponseString("");
        return status;
    }
    std::string body;
    status = manager->SendRequestForText(record, body);
    request.SetResponseString(status == 0 ? body : std::string());
    return status;
}
