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
    return icp::ParseUuidKey(GdidKeyText(), *key) == 0;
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

std::string GdidKeyText() {
    return platform::GetSetting("online.gdidKeyText", kDefaultGdidKeyText);
}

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
    NoteState();
    return 0;
}

void GlobalDeviceIdManager::OnCompleted(NimbraRequest request) {
    auto* self = static_cast<GlobalDeviceIdManager*>(request.GetUserData());
    if (self == nullptr)
        return;
    kqwebtools::ScopedMutex lock(self->lock_);
    self->state_ = kAnswered;
    self->inFlight_ = false;
    self->NoteState();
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
    // The client's thread steps it thousands of times a second, nearly
    // always waiting or finished. No state that passes time waits on the
    // clock read of a sleeping step: an answer's step reads it afresh, and
    // a given-up attempt notes the time of its pause.
    if (asleep_.load(std::memory_order_acquire))
        return;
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
    NoteState();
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

void GlobalDeviceIdManager::CancelRequest(int32_t waitMs) {
    {
        kqwebtools::ScopedMutex lock(lock_);
        if (!inFlight_)
            return;
        request_.Cancel();
    }
    // The completion takes the lock to clear the flag, so the wait is done
    // without it.
    for (int32_t waited = 0;; ++waited) {
        {
            kqwebtools::ScopedMutex lock(lock_);
            if (!inFlight_)
                return;
            if (waitMs >= 0 && waited >= waitMs) {
                // The queue completes its cancelled calls when the client
                // goes, after this manager: the request's state is shared
                // with the queued copy, which then finds no manager.
                request_.SetRunAsynchronous(&GlobalDeviceIdManager::OnCompleted, nullptr, false);
                inFlight_ = false;
                state_ = kPausing;
                lastMicros_ = nimbra::MonotonicMicroseconds();
                NoteState();
                NimbraLog(2, "[GDID] cancelled attempt given up: no completion\n");
                return;
            }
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

namespace {

const char* const kDescriptors[] = {"idfv", "idfa", "aid",  "mac",  "macw32", "hdidfv",
                                    "imei", "sn",   "phid", "gaid", "waid"};

// The parameters each request form checks, all texts.
struct GdidForm {
    int32_t type;
    std::vector<const char*> required;
    bool globalIdOptional;
    bool descriptors;
};

const GdidForm kGdidForms[] = {
    {8001, {"device_type", "device_version", "source_version"}, true, true},
    {8002, {"global_device_id", "device_type", "device_version", "source_version"}, false, true},
    {8003,
     {"device_type", "device_version", "global_device_id", "device_id_type", "source_version"},
     false,
     false},
    {8004, {"device_type", "device_version", "source_version"}, false, true},
};

int32_t ValidateGdidForm(const GdidForm& form, NimbraRequest& request) {
    for (const char* key : form.required) {
        if (request.ValidateParam(key, kNimbraJsonString) != 0)
            return request.GetResponseCode();
    }
    std::vector<const char*> optional;
    if (form.globalIdOptional)
        optional.push_back("global_device_id");
    if (form.descriptors)
        optional.insert(optional.end(), std::begin(kDescriptors), std::end(kDescriptors));
    for (const char* key : optional) {
        if (request.ValidateOptionalParam(key, kNimbraJsonString) != 0)
            return request.GetResponseCode();
    }
    return 0;
}

}  // namespace

Nimbra_GlobalDeviceID::~Nimbra_GlobalDeviceID() = default;

int32_t Nimbra_GlobalDeviceID::Initialize(const std::string& clientId) {
    kqwebtools::ScopedMutex lock(lock_);
    clientId_ = clientId;
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    std::string url;
    if (const int32_t status = client->Locate().GetCachedServiceUrl("gdid", &url); status != 0)
        return status;
    // The entry is used as given, scheme included; one without a scheme
    // would otherwise reach the HTTP library as a bare host and go out
    // without TLS, so it is given "https://". Another scheme is refused.
    if (url.empty())
        return -3;
    if (url.find("://") == std::string::npos)
        url = "https://" + url;
    else if (url.compare(0, 8, "https://") != 0)
        return -3;
    manager_ = std::make_shared<GlobalDeviceIdService>(url, clientId);
    initialised_ = true;
    return 0;
}

void Nimbra_GlobalDeviceID::Reset() {
    std::shared_ptr<BaseServiceManager> last;
    {
        kqwebtools::ScopedMutex lock(lock_);
        last = std::move(manager_);
        initialised_ = false;
    }
    // A request form still using it holds its own reference; the last one
    // ends its records, outside the lock.
    last.reset();
}

bool Nimbra_GlobalDeviceID::Update() {
    std::shared_ptr<BaseServiceManager> manager;
    {
        kqwebtools::ScopedMutex lock(lock_);
        manager = manager_;
    }
    if (!manager)
        return true;
    manager->Update();
    return manager->LastUpdateWasQuiet();
}

bool Nimbra_GlobalDeviceID::WaitsOnClock() {
    kqwebtools::ScopedMutex lock(lock_);
    return !manager_ || manager_->LastUpdateWaitsOnClock();
}

double Nimbra_GlobalDeviceID::RunningTimeout() {
    std::shared_ptr<BaseServiceManager> manager;
    {
        kqwebtools::ScopedMutex lock(lock_);
        manager = manager_;
    }
    return manager ? manager->RunningTimeout() : 0.0;
}

int32_t Nimbra_GlobalDeviceID::CancelRequest(int32_t mode) {
    std::shared_ptr<BaseServiceManager> manager;
    {
        kqwebtools::ScopedMutex lock(lock_);
        if (!initialised_ || !manager_)
            return -303;
        manager = manager_;
        if (mode == 1)
            ThreadManager::GetInstance()->CancelQueue(8000);
    }
    manager->CancelAll(mode);
    return 0;
}

int32_t Nimbra_GlobalDeviceID::ReadGlobalId(const ServiceMessage& first, std::string* id) {
    const Json::Value& value = first.value;
    if (!value.isObject() || !value.isMember("gdid") || !value["gdid"].isString())
        return -300;
    *id = value["gdid"].asString();
    return 0;
}

int32_t Nimbra_GlobalDeviceID::ReadGlobalIdAnswer(const std::string& text, std::string* id) {
    // An empty answer is no JSON either, whatever the message parser says
    // of missing data.
    if (text.empty())
        return -12;
    std::vector<ServiceMessage> messages;
    if (BaseServiceManager::ParseMessages(text.data(), text.size(), messages, 30) != 0)
        return -12;
    if (messages.empty())
        return -24;
    return ReadGlobalId(messages.front(), id);
}

int32_t Nimbra_GlobalDeviceID::AssignGlobalId(NimbraRequest& request) {
    return Run(8001, request);
}

int32_t Nimbra_GlobalDeviceID::UpdateDeviceId(NimbraRequest& request) {
    return Run(8002, request);
}

int32_t Nimbra_GlobalDeviceID::GetDeviceId(NimbraRequest& request) {
    return Run(8003, request);
}

int32_t Nimbra_GlobalDeviceID::GetGlobalId(NimbraRequest& request) {
    return Run(8004, request);
}

int32_t Nimbra_GlobalDeviceID::Run(int32_t type, NimbraRequest& request) {
    // Not stored: the dispatcher stores what comes back when the request
    // came through it.
    if (!Nimbra::IsInitialized())
        return -21;
    const GdidForm& form = kGdidForms[type - 8001];
    if (const int32_t status = ValidateGdidForm(form, request); status != 0)
        return status;
    std::shared_ptr<Nimbra> client = client_.lock();
    if (request.IsAsync()) {
        if (!client)
            return 811;
        request.SetRequestType(type);
        return client->AddAsyncRequest(request);
    }
    std::shared_ptr<BaseServiceManager> manager;
    std::string clientId;
    {
        kqwebtools::ScopedMutex lock(lock_);
        manager = manager_;
        clientId = clientId_;
    }
    const bool readsId = type == 8001 || type == 8004;
    if (!manager) {
        request.SetResponseCode(-303);
        if (readsId)
            request.SetResponseString("");
        return -303;
    }
    // Absent parameters read as empty texts, which the row leaves out.
    const Json::Value params = request.GetParamsCopy();
    Json::Value args(Json::objectValue);
    for (const char* key : form.required)
        args[key] = params[key].asString();
    if (form.globalIdOptional && params.isMember("global_device_id"))
        args["global_device_id"] = params["global_device_id"].asString();
    if (form.descriptors) {
        for (const char* key : kDescriptors) {
            if (params.isMember(key))
                args[key] = params[key].asString();
        }
    }
    args["source"] = args["source_version"];
    args.removeMember("source_version");
    if (readsId)
        args["headers"]["X-KQ-mimetype"] = "json";
    // Only the update asks the platform whether the advertising id may go.
    if (type == 8002)
        args["tracking"] = IsAdvertisingTrackingEnabled();
    auto record = std::make_shared<ServiceRequest>(&request);
    int32_t status = RestCatalogue::Build(*RestCatalogue::Find(type), args, clientId, *record);
    std::string body;
    if (status == 0)
        status = manager->SendRequestForText(record, body);
    if (!readsId) {
        request.SetResponseCode(status);
        request.SetResponseString(body);
        return status;
    }
    std::string id;
    if (status == 0)
        status = ReadGlobalIdAnswer(body, &id);
    if (status != 0)
        id.clear();
    request.SetResponseCode(status);
    request.SetResponseString(id);
    return status;
}
