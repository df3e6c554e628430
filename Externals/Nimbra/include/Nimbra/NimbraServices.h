// The client's service interfaces in the form the client itself needs: each
// holds a weak reference to the client and the lock of its slot, empties its
// worker queue and its manager when cancelled, and the locator, accounts,
// global-device-id and data-centre pieces carry the calls the client's
// initialisation and thread make. The other services' own calls come with
// their interfaces.
#pragma once

#include <kqwebtools/thread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "Nimbra/ServiceManagers/ServiceMessage.h"

#include "Nimbra/GlobalDeviceIdManager.h"
#include "Nimbra/NimbraRequest.h"

class Nimbra;
class BaseServiceManager;

// Listeners per event id; Notify calls the active ones in order on the
// calling thread, from a copy, so that a listener may register another.
class EventNotifier {
public:
    using Callback = std::function<void(void* userData, int32_t value)>;
    virtual ~EventNotifier() = default;
    void AddListener(int32_t event, Callback callback, void* userData);
    virtual void Notify(int32_t event, int32_t value);

private:
    struct Listener {
        Callback callback;
        void* userData = nullptr;
        bool active = true;
    };
    kqwebtools::Mutex lock_;
    std::map<int32_t, std::vector<Listener>> listeners_;
};

class EventNotifierWithText {
public:
    using Callback = std::function<void(void* userData, int32_t value, const std::string& text)>;
    virtual ~EventNotifierWithText() = default;
    void AddListener(int32_t event, Callback callback, void* userData);
    virtual void Notify(int32_t event, int32_t value, const std::string& text);

private:
    struct Listener {
        Callback callback;
        void* userData = nullptr;
        bool active = true;
    };
    kqwebtools::Mutex lock_;
    std::map<int32_t, std::vector<Listener>> listeners_;
};

// A service interface: the client's slot it serves and that slot's lock.
class NimbraInterface {
public:
    NimbraInterface(std::weak_ptr<Nimbra> client, int32_t slot);
    virtual ~NimbraInterface();
    NimbraInterface(const NimbraInterface&) = delete;
    NimbraInterface& operator=(const NimbraInterface&) = delete;

    // Level 1 also empties the service's worker queue (each queued call
    // completes with 606); levels 0 and 1 cancel the manager's records.
    virtual int32_t CancelAllRequests(int32_t level);
    kqwebtools::Mutex& Lock() { return lock_; }
    int32_t Slot() const { return slot_; }
    // A request type of the slot's block (its worker queue).
    static int32_t FirstTypeOfSlot(int32_t slot);

protected:
    // The slot's manager, shared so that a de-initialisation cannot free it
    // under a caller that is waiting on it.
    std::shared_ptr<BaseServiceManager> SharedManager(Nimbra& client);
    static int32_t Queue(NimbraAsyncRequest* call);

    std::weak_ptr<Nimbra> client_;
    int32_t slot_;
    kqwebtools::Mutex lock_;
};

// The service locator's interface (slot 11): where the locator, a named
// service (for an account's credential too) and the held configuration's
// services are, and the locator's time. It needs no account and no token,
// and the client makes its REST manager at its own initialisation.
class Silvek;

class Nimbra_Silvek : public NimbraInterface {
public:
    explicit Nimbra_Silvek(std::weak_ptr<Nimbra> client) : NimbraInterface(std::move(client), 11) {}

    // Type 503: the locator's address for the optional request["dataCenter"]
    // (an empty name asks as without one); accepted while the client
    // initialises too. The status and the address are stored.
    int32_t GetLocatorUrl(NimbraRequest& request);
    // Types 3002 and 3003: an argument form's asynchronous completion
    // carries the looked-up name's kind (3005-3019, 0 for another name).
    int32_t GetServiceUrl(const std::string& name, std::string* url, bool async,
                          NimbraArgumentCallback callback, void* userData,
                          const NimbraRequest* request = nullptr);
    int32_t GetServiceUrlForAccount(int32_t accountType, const std::string& name, std::string* url,
                                    bool async, NimbraArgumentCallback callback, void* userData,
                                    const NimbraRequest* request = nullptr);
    // Type 3001: the output is written by the locator (-1 when the transfer
    // failed), not while it has no address (-4).
    int32_t GetServerTime(int64_t* seconds, bool async, NimbraArgumentCallback callback,
                          void* userData, const NimbraRequest* request = nullptr);
    // "serviceName" and an optional int "accountType", which asks with the
    // account's credential.
    int32_t GetServiceUrlRequest(NimbraRequest& request);
    // The number response starts at 0.
    int32_t GetServerTimeRequest(NimbraRequest& request);
    // No network: -3 for a name the held configuration lacks, -34 for a
    // member that is no text; the output is written only on 0.
    int32_t GetCachedServiceUrl(const std::string& name, std::string* url);
    // Allowed while the client initialises; mode 1 empties the queue first.
    int32_t CancelRequest(int32_t mode);
    int32_t CancelAllRequests(int32_t level) override { return CancelRequest(level); }

private:
    std::shared_ptr<Silvek> Locator(Nimbra& client);
    static int32_t QueueRequest(const NimbraRequest& request, int32_t type);
};

// The global device id interface (queue 15). It owns its REST manager,
// made by Initialize at the locator's cached "gdid" entry and never located
// again; its operations take no account, scope or token. The manager is
// shared so that a Reset or a second Initialize cannot free it under a
// request form that is using it.
class Nimbra_GlobalDeviceID : public NimbraInterface {
public:
    explicit Nimbra_GlobalDeviceID(std::weak_ptr<Nimbra> client)
        : NimbraInterface(std::move(client), 15) {}
    ~Nimbra_GlobalDeviceID() override;

    // Keeps the client id even when the locator has no usable entry (-3,
    // -34, 811, -21 handed through).
    int32_t Initialize(const std::string& clientId);
    void Reset();
    // Finishes the manager's completed requests; true when there was
    // nothing to do (no manager, or a quiet step of it).
    bool Update();
    // Whether its manager's last step left only time to pass (or there is
    // no manager).
    bool WaitsOnClock();
    // The time-out of the manager's longest running transfer; 0 when none.
    double RunningTimeout();
    // -303 before Initialize; mode 1 also completes the queued calls with 606.
    int32_t CancelRequest(int32_t mode);
    int32_t CancelAllRequests(int32_t level) override { return CancelRequest(level); }

    // Request forms only. 8001 and 8004 hand back the "gdid" of the answer
    // (empty on any failure), 8002 and 8003 the answer's body as it came.
    int32_t AssignGlobalId(NimbraRequest& request);
    int32_t UpdateDeviceId(NimbraRequest& request);
    int32_t GetDeviceId(NimbraRequest& request);
    int32_t GetGlobalId(NimbraRequest& request);
    // The global device id of the answer's first message: -300 unless it is
    // an object with a text "gdid".
    static int32_t ReadGlobalId(const ServiceMessage& first, std::string* id);
    // An answer's text as 8001 and 8004 read it: -12, -24 or ReadGlobalId's.
    static int32_t ReadGlobalIdAnswer(const std::string& text, std::string* id);

private:
    int32_t Run(int32_t type, NimbraRequest& request);

    std::shared_ptr<BaseServiceManager> manager_;
    std::string clientId_;
    bool initialised_ = false;
};

// One downloaded configuration kept on the device.
struct ConfigCacheEntry {
    std::string fileName;
    std::string etag;
    uint32_t utc = 0;
    double monotonic = 0.0;
};

struct ConfigInitParams {
    int32_t accountType = 20;
    std::string language = "en";
    std::vector<uint8_t> defaultConfig;  // a sealed blob
    // The CRM manager's action handler and its user data.
    void (*crmHandler)(int32_t actionType, const Json::Value& action, void* userData) = nullptr;
    void* crmUserData = nullptr;
};

struct ConfigDownloadResult {
    bool failed = false;
    bool available = false;
    bool updated = false;
    bool downloadFailed = false;
    int32_t status = 0;
    std::string message;
};

struct ConfigRefreshResult {
    std::string message;
    bool error = false;
    bool offlineItemsRefreshed = false;
    bool crmRefreshed = false;
    bool storeRefreshed = false;
};

struct ConfigInitResult {
    std::string message;
    bool error = false;
    bool offlineItemsInitialized = false;
    bool crmInitialized = false;
    bool userProfileInitialized = false;
    bool storeInitialized = false;
    bool defaultConfigUsed = false;
};

// The user-configuration interface (slot 12) and its cache: the
// configurations downloaded from the configuration service, each in its own
// sealed file of the documents folder, listed by the sealed index
// "filesConfig.dat" under their expiry time; the first is the current one.
class Nimbra_Ambrol : public NimbraInterface, public EventNotifierWithText {
public:
    // The key of a configuration without a usable expiry: 2038-01-01 06:00 UTC.
    static constexpr uint64_t kNoExpiry = 2145938400;
    static constexpr const char* kIndexFileName = "filesConfig.dat";
    // The most a configuration answer may be. It carries the store's
    // catalogue (a few dozen entries of a few hundred bytes), the offline
    // store and the campaigns: a few KB; a longer answer is refused.
    static constexpr size_t kMaxConfigBytes = 1u << 20;
    // The most values it may hold. Its parsed form is copied by the cache's
    // reader, the CRM manager and the store, at about 130 bytes a value
    // whatever the text (an empty entry is three bytes of it): 32,768 values
    // keep each copy within some 4 MB of a phone's memory, the store's
    // catalogue bound (16,384 values) and as many for the rest.
    static constexpr size_t kMaxConfigValues = 32768;
    // The start-up waits on the configuration's download: its attempts and
    // the waits between them end within this many seconds, after which the
    // download fails and the configuration held stays in use.
    static constexpr double kDownloadWaitSeconds = 60.0;

    explicit Nimbra_Ambrol(std::weak_ptr<Nimbra> client) : NimbraInterface(std::move(client), 12) {}

    // The sealed blob: length word, payload, upper-case MD5 text of both,
    // zero padding to a multiple of 4, all under XXTEA with the key of the
    // setting "online.configCacheKey".
    static int32_t SealBlob(const std::string& payload, std::vector<uint8_t>* out);
    static int32_t OpenSealedBlob(const std::vector<uint8_t>& blob, std::string* out);
    static uint64_t ParseExpiry(const std::string& text);

    int32_t LoadCacheIndex();
    // Steps of the load after the blob was opened: -15 for a payload that is
    // no JSON, else 0 with the new keys merged in.
    int32_t MergeCacheIndex(const std::string& payload);
    int32_t SaveCacheIndex();
    int32_t WriteConfigFile(const std::vector<uint8_t>& sealed, const std::string& fileName);
    int32_t ReadCurrentConfig(std::string* out);
    int32_t StoreConfig(const std::vector<Json::Value>& messages, const std::string& etag);
    int32_t PurgeExpiredConfigs();
    int32_t DropConfigsFrom(size_t position);

    // Under the cache lock: loads the index once a load has succeeded.
    int32_t EnsureCacheLoaded();
    const std::map<uint64_t, ConfigCacheEntry>& CacheTable() const { return cache_; }

    using DownloadCallback = std::function<void(const ConfigDownloadResult&)>;
    using InitCallback = std::function<void(const ConfigInitResult&)>;
    using RefreshCallback = std::function<void(const ConfigRefreshResult&)>;
    // The store applies the "iap" section and calls the completion once.
    using StoreHook = std::function<int32_t(const std::string&, std::function<void(bool)>)>;
    using OfflineItemsHook = std::function<int32_t(const std::string&)>;

    // 0 for a configuration answer within kMaxConfigBytes and
    // kMaxConfigValues; else -12, after one line naming the request and the
    // bound.
    static int32_t CheckConfigAnswer(const void* data, size_t size);
    // Type 6501, argument form: the configuration's messages (kind 28).
    int32_t GetUserConfig(int32_t accountType, const std::string& etag,
                          std::vector<ServiceMessage>* messages, const std::string& profileName,
                          const std::string& clustersSpace, const std::string& selector,
                          const std::string& now, bool async, NimbraArgumentCallback callback,
                          void* userData);
    // Type 6501, request form: "etag", "profile_name", "clusters_space",
    // "selector", "now" and the account type "credential"; the answer is the
    // response text and the new entity tag the request's "etag".
    int32_t GetUserConfigRequest(NimbraRequest& request);
    // The flows; with `async` each queues its type and answers 0.
    int32_t DownloadConfigs(int32_t count, DownloadCallback callback, bool async,
                            NimbraArgumentCallback completion, void* userData);
    int32_t Initialize(const ConfigInitParams& params, InitCallback callback, bool async,
                       NimbraArgumentCallback completion, void* userData);
    int32_t RefreshWithCurrentConfig(RefreshCallback callback, bool async,
                                     NimbraArgumentCallback completion, void* userData);
    int32_t RefreshWithDefaultConfig(RefreshCallback callback, bool async,
                                     NimbraArgumentCallback completion, void* userData);
    // Runs a queued flow (types 6501-6505) on its worker.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    void SetIapRefreshFunction(StoreHook hook);
    void SetOfflineItemsRefreshFunction(OfflineItemsHook hook);
    void SetOfflineItemsInitFunction(OfflineItemsHook hook);
    // The default "iap" section's member for the language, compact; the
    // output is left as it was when there is none.
    static void GetDefaultIapConfig(const std::string& defaultIap, std::string* out,
                                    const std::string& language);
    int32_t CancelRequest(int32_t mode);
    // The store's completion; reaches the manager through the client.
    static void OnIapRefreshed(bool success);

    bool DownloadFinished() const { return downloadFinished_; }
    const std::string& DefaultOfflineItems() const { return defaultOffline_; }
    const std::string& DefaultIap() const { return defaultIap_; }

private:
    class CacheFiles;

    int32_t InitService();
    int32_t Authorize(int32_t accountType);
    int32_t QueueFlow(int32_t type, NimbraArgumentCallback completion, void* userData,
                      Json::Value params = Json::Value(Json::objectValue));
    int32_t DownloadNow(int32_t count);
    int32_t InitializeNow();
    int32_t RefreshCurrentNow();
    int32_t RefreshDefaultNow();
    void SplitDefaultConfig(const std::string& text);
    void ReportInit();
    void ReportRefresh();
    void IapRefreshed(bool success);
    int32_t StoreWith(const std::string& iap, int32_t configKind, int32_t resultKind);

    DownloadCallback downloadCallback_;
    InitCallback initCallback_;
    RefreshCallback refreshCallback_;
    StoreHook storeHook_;
    OfflineItemsHook offlineRefreshHook_;
    OfflineItemsHook offlineInitHook_;
    std::string language_;
    int32_t downloadAccountType_ = 20;
    bool downloadFinished_ = true;
    void (*crmHandler_)(int32_t, const Json::Value&, void*) = nullptr;
    void* crmUserData_ = nullptr;
    ConfigInitParams stored_;
    std::string defaultOffline_;
    std::string defaultIap_;
    ConfigRefreshResult refreshResult_;
    ConfigInitResult initResult_;
    // Guards the results and the store mode: the store completes on its
    // own thread.
    kqwebtools::Mutex resultLock_;
    int32_t storeConfigKind_ = -1;  // 1 default, 2 cached
    int32_t storeResultKind_ = -1;  // 1 initialisation, 2 refresh

    kqwebtools::Mutex cacheLock_;
    bool cacheLoaded_ = false;
    std::map<uint64_t, ConfigCacheEntry> cache_;
};

// The data-centre move the services order through an inbox message: the
// stored choice "SELECTED_DC" and one change request (type 9004) per run.
class DataCenterSelection {
public:
    explicit DataCenterSelection(std::weak_ptr<Nimbra> client);

    // 1 when the message was a data-centre message and was handled.
    int32_t HandleMessage(const Json::Value& message);
    void Update();
    std::string GetCurrentDataCenter();
    bool ChangeQueued() const { return changeQueued_; }
    // Its update step has nothing to do.
    bool IsIdle() const { return !changed_.load() || changeQueued_.load(); }

private:
    std::weak_ptr<Nimbra> client_;
    kqwebtools::Mutex changedLock_;
    // Written under changedLock_; atomic so that the client's pass reads
    // them without it (both only ever go from false to true).
    std::atomic<bool> changed_{false};
    std::atomic<bool> changeQueued_{false};
    kqwebtools::Mutex currentLock_;
    std::string currentDataCenter_;
    kqwebtools::Mutex templateLock_;
    NimbraRequest template_;
};

struct DataCenterEntry {
    int32_t id = 0;
    std::string name;
    std::string text1;
    std::string text2;
    std::string text3;
};

// 1 with the stored choice in entry->name, else 0. A keychain copy, from
// before the choice moved to the user defaults, is moved there.
int32_t ReadSelectedDataCenter(DataCenterEntry* entry);
