// The online-services client: one object per process that owns the service
// interfaces and their REST managers, the located base URL of each service,
// the credentials of the device account and of signed-in accounts, and the
// "Nimbra Thread" that keeps the services going. The game creates it once,
// initialises it against the service locator and reaches it afterwards only
// through GetInstance's weak reference.
#pragma once

#include <kqwebtools/kqwebtools.h>
#include <kqwebtools/thread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Nimbra/HalvorinID.h"
#include "Nimbra/NimbraBrevan.h"
#include "Nimbra/NimbraDeviceInfo.h"
#include "Nimbra/NimbraDispatch.h"
#include "Nimbra/NimbraDovrel.h"
#include "Nimbra/NimbraDrastel.h"
#include "Nimbra/NimbraLumet.h"
#include "Nimbra/NimbraFerrin.h"
#include "Nimbra/NimbraHalcet.h"
#include "Nimbra/NimbraMabrel.h"
#include "Nimbra/NimbraOket.h"
#include "Nimbra/NimbraQuoril.h"
#include "Nimbra/NimbraRequest.h"
#include "Nimbra/NimbraServices.h"
#include "Nimbra/NimbraTarsel.h"
#include "Nimbra/NimbraTessin.h"
#include "Nimbra/NimbraVardo.h"
#include "Nimbra/NimbraZentra.h"

class BaseServiceManager;
class Silvek;
namespace platformbase {
class PlatformServices;
}

class Nimbra : public INimbraOperations, public std::enable_shared_from_this<Nimbra> {
public:
    static constexpr int32_t kSlotCount = 18;
    static constexpr int32_t kLocatorSlot = 11;
    static constexpr int32_t kAuthSlot = 10;

    struct Credential {
        int32_t accountType = 0;
        std::string userName;
        std::string password;
    };

    ~Nimbra() override;
    Nimbra(const Nimbra&) = delete;
    Nimbra& operator=(const Nimbra&) = delete;

    // Empty when a client is still owned somewhere.
    static std::shared_ptr<Nimbra> CreateInstance(
        const std::string& clientId,
        std::weak_ptr<platformbase::PlatformServices> platformServices = {});
    static std::weak_ptr<Nimbra> GetInstance();
    // 1 after shutting the live client down, 0 without one.
    static int32_t Shutdown();
    static bool IsInitialized();
    static bool IsInitializing();
    // The client's event listeners (event 0: a credential was linked).
    static EventNotifier* Events();

    // The game's entry: starts the thread, then initialises for the data
    // centre (asynchronously with the flag: type 502, callback on a worker).
    int32_t Initialize(const std::string& dataCenter, std::string* response, bool async,
                       NimbraArgumentCallback callback, void* userData);
    int32_t InitializeWithDataCenter(const std::string& dataCenter, std::string* response,
                                     bool async, NimbraArgumentCallback callback, void* userData);
    int32_t InitializeWithoutDataCenter(std::string* response, bool async,
                                        NimbraArgumentCallback callback, void* userData);
    int32_t InitializeRequest(NimbraRequest& request);
    int32_t RefreshDeviceRecords();

    int32_t StartThread();
    void Update();

    bool IsLoggedIn(int32_t accountType);
    int32_t CheckAccountType(int32_t accountType);
    int32_t GetCredentialDetails(int32_t accountType, int32_t detail, std::string* out);
    // The per-account credentials a login keeps, under the credential lock;
    // the device account (20) is never among them.
    void StoreCredential(int32_t accountType, const std::string& userName,
                         const std::string& password);
    void EraseCredential(int32_t accountType);
    bool HoldsCredential(int32_t accountType);
    int32_t GetAccessToken(int32_t accountType, std::string* token);
    int32_t Authorize(const std::string& scope, int32_t accountType, bool async,
                      NimbraArgumentCallback callback, void* userData);
    int32_t AuthorizeRequest(NimbraRequest& request);

    int32_t GetServiceUrl(const std::string& name, std::string* url, bool async,
                          NimbraArgumentCallback callback, void* userData);
    int32_t GetServiceUrlForAccount(int32_t accountType, const std::string& name, std::string* url,
                                    bool async, NimbraArgumentCallback callback, void* userData);
    int32_t GetServerTime(int64_t* seconds, bool async, NimbraArgumentCallback callback,
                          void* userData);
    int32_t GetServiceUrlRequest(NimbraRequest& request);
    int32_t GetServerTimeRequest(NimbraRequest& request);

    int32_t GetGlobalDeviceId(std::string* out);
    static std::string GetStoredDataCenter();
    static kqwebtools::KqWebTools& GetWebTools();
    // The device facts the services are told (Initialize keeps a copy).
    NimbraDeviceInfo GetDeviceInfo();
    // The id bytes of the device account, for the save game's key.
    DeviceUserId GetDeviceUserId();
    // The device account's password once the service took a new one.
    void UseAnonymousPassword(const std::string& password);

    int32_t AddAsyncRequest(const NimbraRequest& request);
    int32_t CompleteRequest(NimbraRequest& request);
    void InvokeAsyncCallback(NimbraAsyncRequest& call, const std::string& response, int32_t status);
    int32_t GetErrorMessageText(NimbraRequest& request);
    void CancelProfileRequests();
    void CancelAllRequests();
    // Drives the managers until their cancelled transfers have ended, at
    // most for the longest running request's time-out.
    void FinishRunningRequests();

    const std::string& GetClientId() const { return clientId_; }
    // The game's platform-services object, empty once it is gone.
    std::shared_ptr<platformbase::PlatformServices> PlatformServicesObject() {
        return platformServices_.lock();
    }
    // The slot's manager lock and manager, for the service interfaces; the
    // lock guards the manager pointer.
    kqwebtools::Mutex& SlotLock(int32_t slot);
    kqwebtools::Mutex& InitializationLock(int32_t slot) { return initLocks_[slot]; }
    // Both with the slot's lock held.
    std::shared_ptr<BaseServiceManager> SharedManagerOf(int32_t slot) { return managers_[slot]; }
    void SetSharedManager(int32_t slot, std::shared_ptr<BaseServiceManager> manager) {
        StoreManager(slot, std::move(manager));
    }
    std::string ServiceUrl(int32_t slot);
    Nimbra_Vardo& Vardo() { return *vardo_; }
    Nimbra_Silvek& Locate() { return *silvek_; }
    Nimbra_GlobalDeviceID& GlobalDeviceId() { return *globalDeviceId_; }
    Nimbra_Quoril& Storage() { return static_cast<Nimbra_Quoril&>(*interfaces_[1]); }
    Nimbra_Ambrol* Configs() { return static_cast<Nimbra_Ambrol*>(interfaces_[12].get()); }
    // The interface of a slot whose operations are REST catalogue rows.
    Nimbra_Rest* Rest(int32_t slot);
    Nimbra_Ferrin& Messages();
    Nimbra_Tarsel& Leaderboards();
    Nimbra_Drastel& Voice();
    Nimbra_Lumet& Social();
    Nimbra_Oket& Assets();
    Nimbra_Zentra& Schedules();
    Nimbra_Halcet& Matchmaker();
    Nimbra_Mabrel& Alerts() { return static_cast<Nimbra_Mabrel&>(*interfaces_[13]); }
    Nimbra_Tessin& Transactions() { return static_cast<Nimbra_Tessin&>(*interfaces_[16]); }
    Nimbra_Brevan& Feeds() { return static_cast<Nimbra_Brevan&>(*interfaces_[3]); }
    // The raffles' request forms and their own argument forms; the raffle
    // slot's catalogue interface keeps the generic argument form.
    Nimbra_Dovrel& Raffles() { return *raffles_; }
    Nimbra_Quembo& DataCentreConfig() { return *dataCentreConfig_; }
    // The device identity's machine, for as long as the client lives.
    GlobalDeviceIdManager* GlobalDeviceIds();
    DataCenterSelection& DataCenters() { return *dataCenters_; }
    const std::string& AuthorizeHint() const { return authorizeHint_; }
    int32_t AuthorizeHintType() const { return authorizeHintType_; }

    // The pause after each pass of the thread (100 us by default).
    static void SetPassSleepForTesting(uint32_t milliseconds);
    // The longest rest of a thread whose pass left only time to pass
    // (Nimbra/NimbraWake.h); ResetPassSleep restores both.
    static void SetIdleWaitForTesting(int32_t milliseconds);
    static void ResetPassSleep();
    // Passes the client's thread has run in this process.
    static uint64_t ThreadPassCount();

    // INimbraOperations: the worker dispatch.
    bool RunRequestForm(NimbraRequest& request, int32_t* status) override;
    bool RunArgumentForm(NimbraAsyncRequest& call, std::string* response, int32_t* status) override;

    // The completion of a locate the thread queued: the slot of the
    // located type (3005-3019) gets the URL its worker wrote.
    static void OnServiceUrlLocated(int32_t type, const std::string& response, int32_t status,
                                    void* userData);
    static int32_t SlotOfLocatedType(int32_t type);
    // Hands a located URL to the slot's manager; an empty one or a slot
    // without a manager changes nothing.
    void HandOverLocatedUrl(int32_t slot, const std::string& url);

private:
    Nimbra(const std::string& clientId,
           std::weak_ptr<platformbase::PlatformServices> platformServices);
    void SetUpServices();
    void Deinitialize();
    void StopThread();
    static void ThreadLoop(void* data, void* argument);
    // What the thread's passes remember from one to the next: the managers
    // found quiet, valid while the managers' change count stays the same.
    struct PassMemory {
        uint64_t changes = ~uint64_t{0};
        uint32_t quietSlots = 0;
        bool quietDeviceId = false;
        // The longest the thread may sleep after an idle pass (0: the idle
        // wait): when every manager is quiet or waits only for time (its
        // retries, its relocation hint), the device id is quiet and the
        // global device ids asleep, only the soonest of those moments or new
        // work (which wakes the thread) can change anything.
        int32_t clockWaitMs = 0;
        // A pass that was not idle only because transfers run (each busy
        // manager waits on its transfers alone): the thread waits for
        // their end, which the HTTP library signals, rather than polling.
        bool transfersOnly = false;
    };
    // One pass; with a memory, the slots it holds quiet are passed over.
    // True when it left nothing for the next pass but time to pass (retry
    // delays, pauses): no call waiting for a worker, no record queued or
    // transfer running, and no change counted while it ran.
    bool RunPass(PassMemory* memory);
    int32_t InitializeSynchronously(const std::string* dataCenter, std::string* response);
    Credential DeriveAnonymousCredential(const DeviceUserId& user) const;
    NimbraInterface* InterfaceOfSlot(int32_t slot);
    // With the slot's lock held: every change of a slot's manager goes
    // through here, so that the pass's mask of occupied slots stays true.
    void StoreManager(int32_t slot, std::shared_ptr<BaseServiceManager> manager);

    std::shared_ptr<BaseServiceManager> managers_[kSlotCount];
    // Bit s set while slot s has a manager. The pass reads it without the
    // slot locks and skips the empty slots; a manager stored meanwhile is
    // stepped from the next pass on.
    std::atomic<uint32_t> managedSlots_{0};
    const char* serviceNames_[kSlotCount] = {};
    std::string serviceUrls_[kSlotCount];
    // Where a locate queued by the thread writes its answer, on its worker.
    std::string locatedTexts_[kSlotCount];
    kqwebtools::Mutex slot0Lock_;
    kqwebtools::Mutex slot15Lock_;
    std::string clientId_;
    kqwebtools::Mutex deviceLock_;
    DeviceUserId identity_;
    DeviceUserId spareIdentity_;
    NimbraDeviceInfo deviceInfo_;
    Credential anonymous_;
    std::map<int32_t, Credential> credentials_;
    // Guards credentials_ alone and is taken last: the sign-in checks run
    // while the client's own lock is held.
    kqwebtools::Mutex credentialsLock_;
    std::string authorizeHint_;
    int32_t authorizeHintType_ = 20;
    kqwebtools::Mutex lock_;
    kqwebtools::Mutex initLocks_[kSlotCount];
    int32_t threadPriority_ = 1;
    std::unique_ptr<kqwebtools::Thread> thread_;
    std::atomic<bool> running_{false};
    std::unique_ptr<DataCenterSelection> dataCenters_;
    std::unique_ptr<Nimbra_Vardo> vardo_;
    std::unique_ptr<Nimbra_Silvek> silvek_;
    std::unique_ptr<NimbraInterface> interfaces_[kSlotCount];
    std::unique_ptr<Nimbra_GlobalDeviceID> globalDeviceId_;
    std::unique_ptr<Nimbra_Dovrel> raffles_;
    std::unique_ptr<Nimbra_Quembo> dataCentreConfig_;
    std::weak_ptr<platformbase::PlatformServices> platformServices_;
};
