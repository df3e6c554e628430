// The online-services client.
#include "Nimbra/Nimbra.h"

#include <kqwebtools/codec.h>
#include <kqwebtools/json.h>
#include <kqwebtools/url_connection.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "Nimbra/NimbraClock.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraWake.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "Nimbra/ServiceManagers/Silvek.h"
#include "Nimbra/ServiceManagers/Vardo.h"
#include "Nimbra/ThreadManager.h"
#include "Nimbra/UserProfile.h"
#include "Utilities/log_dispatcher.h"
#include "platform/device.h"
#include "platform/locale.h"
#include "platform/settings.h"

namespace {

// Guards gClient and makes the test for a living client and the creation of a new one a single
// step.
std::mutex gClientLock;
std::weak_ptr<Nimbra> gClient;
// Clients constructed and not yet fully destroyed. The weak pointer above
// expires before the destructor runs, and the last owner may be a pool
// worker: a new client set up meanwhile would share the old one's globals
// while they are torn down.
std::atomic<int32_t> gLiveClients{0};
// These two belong to the process, not to a client object. Initialising is set while one thread
// runs the synchronous initialisation, and turns away a second one.
std::atomic<bool> gInitialized{false};
std::atomic<bool> gInitializing{false};
// A pass runs several thousand times a second: a queued request or a
// finished transfer waits for the next one, so a longer nap adds to every
// request's time.
constexpr uint32_t kDefaultPassSleepUs = 100;
// Bounds how long Shutdown waits for workers that are still inside a call.
constexpr double kShutdownWorkerWaitSeconds = 10.0;
std::atomic<uint32_t> gPassSleepUs{kDefaultPassSleepUs};
// The longest wait of an idle client's thread: everything that gives the
// client work wakes it at once (Nimbra/NimbraWake.h), so that this bounds
// how late a retry delay ends, a tenth of a second against retries of
// seconds, and an idle client wakes ten times a second.
constexpr int32_t kDefaultIdleWaitMs = 100;
// The longest wait of a client whose managers wait for nothing but work or
// a relocation hint due later: work wakes it, and this only bounds what
// nothing signals.
constexpr int32_t kLongestClockWaitMs = 10000;
// The longest wait of a client whose managers wait only for their running
// transfers, whose end wakes it (kqwebtools::SetTransferEndHook).
constexpr int32_t kTransferWaitMs = 100;
std::atomic<int32_t> gIdleWaitMs{kDefaultIdleWaitMs};
std::atomic<uint64_t> gThreadPasses{0};
// Both objects are made in SetUpServices and deleted by the client's destructor, so they are null
// while there is no client, and their users test for that.
EventNotifier* gEventNotifier = nullptr;
GlobalDeviceIdManager* gGlobalDeviceIds = nullptr;

// The host the locator's configuration comes from when the bundle names none.
constexpr const char* kDefaultLocatorHost = "locator.veld2.example";

// Retries by service key. The two "ambrol" entries of outside web domains
// match no request of this game's services.
constexpr const char* kDefaultRetries = R"({"retries": {
  "*": [{"url": "*", "method": "get", "retries": [1, 3, 8, 24, 60]},
        {"url": "*", "method": "post", "retries": [1, 3, 8, 24, 60]}],
  "vardo": [{"url": "*", "method": "post", "retries": [1]},
            {"url": "/authorize", "method": "post", "retries": [1]}],
  "ambrol": [{"url": "*", "method": "get", "retries": [1, 2, 3, 4, 5]},
             {"url": "outside.veld2.example", "method": "get", "retries": [1, 2, 3, 4, 5]},
             {"url": "outside.veld2.example", "method": "post", "retries": [11, 12, 13, 14, 15]}]
}})";

// Indexed by slot. The names are what the locator is asked for; slots 0 and 17 have none, and
// RunPass does not ask for a slot without a name.
const char* const kServiceNames[Nimbra::kSlotCount] = {
    nullptr,  "storage",    "message",  "feeds",           "leaderboard", "social",
    "asset",  "matchmaker", "lottery",  "voice",           "auth",        "silvek",
    "config", "alert",      "schedule", "globalidservice", "transaction", nullptr};

// Two lower-case digits a byte, high half first: 0xA7 gives "a7".
std::string HexOf(const uint8_t* bytes, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 15]);
    }
    return text;
}

}  // namespace

// Maps the type of a finished locate back to the slot that wanted the address: 3007 is the third
// entry and gives 1, storage; 3013 gives 7, the matchmaker. Types outside 3005 to 3019 give -1.
int32_t Nimbra::SlotOfLocatedType(int32_t type) {
    static const int32_t kSlots[] = {17, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 16};
    if (type < 3005 || type > 3019)
        return -1;
    return kSlots[type - 3005];
}

Nimbra::Nimbra(const std::string& clientId,
               std::weak_ptr<platformbase::PlatformServices> platformServices)
    : clientId_(clientId), platformServices_(std::move(platformServices)) {}

// Makes the process's one client, or returns null while another lives or is still being destroyed.
// A caller that gets null may try again after the last owner has let go.
std::shared_ptr<Nimbra> Nimbra::CreateInstance(
    const std::string& clientId, std::weak_ptr<platformbase::PlatformServices> platformServices) {
    std::shared_ptr<Nimbra> client;
    {
        std::lock_guard<std::mutex> lock(gClientLock);
        if (gClient.lock() || gLiveClients.load() != 0)
            return nullptr;
        // Counted until its members are gone too.
        ++gLiveClients;
        client = std::shared_ptr<Nimbra>(new Nimbra(clientId, std::move(platformServices)),
                                         [](Nimbra* gone) {
                                             // The count drops only after delete has returned, so
                                             // CreateInstance refuses throughout the destructor,
                                             // when gClient has already expired.
                                             delete gone;
                                             --gLiveClients;
                                         });
        gClient = client;
    }
    // Has to wait until the shared pointer exists: weak_from_this, which the services are built
    // with, is empty inside the constructor.
    client->SetUpServices();
    icp::LogDispatcher::RegisterModule(icp::LogModule(
        "NIMBRA", {"NIMBRA_ZENTRA", "NIMBRA_QUEMBO", "NIMBRA_QUORIL", "NIMBRA_VARDO"}));
    NimbraDispatch::SetOperations(std::weak_ptr<INimbraOperations>(client));
    return client;
}

// Gives a weak pointer, which is empty or expired when there is no client. Callers lock it and
// hold the result for as long as they use the client.
std::weak_ptr<Nimbra> Nimbra::GetInstance() {
    std::lock_guard<std::mutex> lock(gClientLock);
    return gClient;
}

bool Nimbra::IsInitialized() {
    return gInitialized.load();
}

// Never null: without a client the spare takes its place, so callers need no test. The pointer
// should be asked for anew each time, as the client's notifier goes with the client.
EventNotifier* Nimbra::Events() {
    static EventNotifier spare;
    return gEventNotifier != nullptr ? gEventNotifier : &spare;
}

bool Nimbra::IsInitializing() {
    return gInitializing.load();
}

void Nimbra::SetPassSleepForTesting(uint32_t milliseconds) {
    // Held in microseconds: 5 becomes 5000. A value other than the default also turns off the
    // thread's wait for transfers, so that it naps between passes instead.
    gPassSleepUs = milliseconds * 1000u;
}

void Nimbra::SetIdleWaitForTesting(int32_t milliseconds) {
    gIdleWaitMs = milliseconds;
    // A rest begun with the old length ends now.
    nimbra::NoteClientWork();
}

void Nimbra::ResetPassSleep() {
    gPassSleepUs = kDefaultPassSleepUs;
    gIdleWaitMs = kDefaultIdleWaitMs;
}

// A relaxed count is enough, since it orders no other data.
uint64_t Nimbra::ThreadPassCount() {
    return gThreadPasses.load(std::memory_order_relaxed);
}

// Builds the interfaces and empties the manager slots. It must finish before the thread starts,
// because SlotLock and RunPass use the interfaces without testing for null.
void Nimbra::SetUpServices() {
    NimbraLog::SetLevel(5);
    ThreadManager::GetInstance();
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        StoreManager(slot, nullptr);
        serviceNames_[slot] = kServiceNames[slot];
    }
    RetryPolicy::GetInstance();
    delete gGlobalDeviceIds;
    gGlobalDeviceIds = new GlobalDeviceIdManager;
    // Weak, because the client owns these objects: a shared pointer back to it would keep both
    // alive for ever.
    std::weak_ptr<Nimbra> self = weak_from_this();
    vardo_ = std::make_unique<Nimbra_Vardo>(self);
    silvek_ = std::make_unique<Nimbra_Silvek>(self);
    dataCenters_ = std::make_unique<DataCenterSelection>(self);
    for (int32_t slot = 1; slot < kSlotCount; ++slot) {
        // The auth and locator slots are served by vardo_ and silvek_, and 15 has no entry here;
        // SlotLock knows these exceptions too and must change with them.
        if (slot == kAuthSlot || slot == kLocatorSlot || slot == 15)
            continue;
        // The class chosen for a slot is what the typed accessors below, such as Messages() for
        // slot 2, cast to without a check, so a change here needs the same change there. Slots
        // without a class of their own, such as 8, get the general Nimbra_Rest.
        if (slot == 1)
            interfaces_[slot] = std::make_unique<Nimbra_Quoril>(self);
        else if (slot == 12)
            interfaces_[slot] = std::make_unique<Nimbra_Ambrol>(self);
        else if (slot == 2)
            interfaces_[slot] = std::make_unique<Nimbra_Ferrin>(self);
        else if (slot == 6)
            interfaces_[slot] = std::make_unique<Nimbra_Oket>(self);
        else if (slot == 4)
            interfaces_[slot] = std::make_unique<Nimbra_Tarsel>(self);
        else if (slot == 9)
            interfaces_[slot] = std::make_unique<Nimbra_Drastel>(self);
        else if (slot == 5)
            interfaces_[slot] = std::make_unique<Nimbra_Lumet>(self);
        else if (slot == 14)
            interfaces_[slot] = std::make_unique<Nimbra_Zentra>(self);
        else if (slot == 7)
            interfaces_[slot] = std::make_unique<Nimbra_Halcet>(self);
        else if (slot == 13)
            interfaces_[slot] = std::make_unique<Nimbra_Mabrel>(self);
        else if (slot == 16)
            interfaces_[slot] = std::make_unique<Nimbra_Tessin>(self);
        else if (slot == 3)
            interfaces_[slot] = std::make_unique<Nimbra_Brevan>(self);
        else
            interfaces_[slot] = std::make_unique<Nimbra_Rest>(self, slot);
    }
    globalDeviceId_ = std::make_unique<Nimbra_GlobalDeviceID>(self);
    raffles_ = std::make_unique<Nimbra_Dovrel>(self);
    dataCentreConfig_ = std::make_unique<Nimbra_Quembo>(self);
    running_ = false;
    threadPriority_ = 1;
    delete gEventNotifier;
    gEventNotifier = new EventNotifier;
}

// Ends initialisation and the thread before the process-wide helpers go, because passes use the
// retry policy, the device ids and the thread pool.
Nimbra::~Nimbra() {
    delete gEventNotifier;
    gEventNotifier = nullptr;
    if (gInitialized) {
        NimbraLog(4, "%s", "Calling destructor on KqWebTools before deintialization");
        Deinitialize();
    }
    // Still needed when initialisation never succeeded, as Initialize starts the thread first.
    // After Deinitialize it finds no thread and does nothing more.
    StopThread();
    RetryPolicy::Release();
    delete gGlobalDeviceIds;
    gGlobalDeviceIds = nullptr;
    ThreadManager::Release();
}

// A slot's manager and address are guarded by the lock of the interface that serves it, so client
// and interface shut each other out. Slots 0 and 15 have no interface and use locks of the client.
// The slot must be in range; it is not checked.
kqwebtools::Mutex& Nimbra::SlotLock(int32_t slot) {
    switch (slot) {
        case 0:
            return slot0Lock_;
        case 15:
            return slot15Lock_;
        case kAuthSlot:
            return vardo_->Lock();
        case kLocatorSlot:
            return silvek_->Lock();
        default:
            return interfaces_[slot]->Lock();
    }
}

// Empty until the locator has answered for this slot.
std::string Nimbra::ServiceUrl(int32_t slot) {
    kqwebtools::ScopedMutex lock(SlotLock(slot));
    return serviceUrls_[slot];
}

kqwebtools::KqWebTools& Nimbra::GetWebTools() {
    return BaseServiceManager::WebTools();
}

int32_t Nimbra::RefreshDeviceRecords() {
    // Fetched before the lock is taken, so that others wait only for the two assignments.
    const DeviceUserId user = HalvorinID::RetrieveDeviceKQUID();
    kqwebtools::ScopedMutex lock(deviceLock_);
    identity_ = user;
    spareIdentity_ = user;
    return 1;
}

DeviceUserId Nimbra::GetDeviceUserId() {
    kqwebtools::ScopedMutex lock(deviceLock_);
    return identity_;
}

// Written in both places: identity_ is what a later initialisation derives the credential from,
// anonymous_ is the one in use now. The locks are taken one after the other and never together.
void Nimbra::UseAnonymousPassword(const std::string& password) {
    {
        kqwebtools::ScopedMutex lock(deviceLock_);
        identity_.password = password;
    }
    kqwebtools::ScopedMutex lock(lock_);
    anonymous_.password = password;
}

// Account type 20 is the device's own account. Its user name is the Base64 text of the id's bytes,
// so the bytes 'A', 'B', 'C' give "QUJD". Nothing is stored; the caller decides where the result
// goes.
Nimbra::Credential Nimbra::DeriveAnonymousCredential(const DeviceUserId& user) const {
    Credential credential;
    credential.accountType = 20;
    kqwebtools::Base64Encode(user.id.data(), user.id.size(), credential.userName, 0);
    credential.password = user.password;
    return credential;
}

NimbraDeviceInfo Nimbra::GetDeviceInfo() {
    NimbraDeviceInfo info;
    info.model = platform::hardware::ModelName();
    const platform::Locale locale = platform::CurrentLocale();
    info.country = locale.countryCode;
    const std::vector<std::string> languages = platform::PreferredLanguages();
    // The user's first preferred language wins over that of the locale, which serves when the list
    // is empty.
    info.language = languages.empty() ? locale.languageCode : languages.front();
    {
        kqwebtools::ScopedMutex lock(deviceLock_);
        // An identity of another kind leaves the device id empty.
        if (identity_.kind == DeviceUserId::kFromBytes)
            info.deviceId = HexOf(identity_.id.data(), identity_.id.size());
    }
    info.hardwareId = GetHardwareIdText();
    std::string global;
    if (GetGlobalDeviceId(&global) == 0)
        info.globalDeviceId = global;
    info.hardwareIdAgain = GetHardwareId();
    return info;
}

// Does nothing when the thread exists, so it may be called before each initialisation. running_ is
// set before the start, as ThreadLoop would otherwise end at its first test.
int32_t Nimbra::StartThread() {
    kqwebtools::ScopedMutex lock(lock_);
    if (!thread_) {
        running_ = true;
        // A transfer's end is client work: the thread waits for it.
        kqwebtools::SetTransferEndHook(&nimbra::NoteClientWork);
        thread_ = std::make_unique<kqwebtools::Thread>(&Nimbra::ThreadLoop, this, nullptr,
                                                       "Nimbra Thread");
        thread_->Start(threadPriority_);
    }
    return 0;
}

// The thread object is moved out under lock_ and joined after its release, because a callback
// running in the current pass may need lock_ and the join would then never end. Of two callers,
// the one that gets the object joins.
void Nimbra::StopThread() {
    std::unique_ptr<kqwebtools::Thread> thread;
    {
        kqwebtools::ScopedMutex lock(lock_);
        running_ = false;
        thread = std::move(thread_);
    }
    // Wakes a thread that is resting between passes; without this the join could last as long as
    // the rest, up to ten seconds.
    nimbra::NoteClientWork();
    if (thread)
        thread->Join();
}

// Runs one pass after another and picks the rest between them by what the pass found: a long wait
// when nothing is left to do, up to 100 ms when transfers are all that is pending, and a short nap
// otherwise. The two waits end early on new work, the nap does not.
void Nimbra::ThreadLoop(void* data, void*) {
    Nimbra* client = static_cast<Nimbra*>(data);
    PassMemory memory;
    while (client->running_) {
        // Read before the pass: work given meanwhile ends the wait at once.
        const uint64_t work = nimbra::ClientWorkCount();
        const bool idle = client->RunPass(&memory);
        gThreadPasses.fetch_add(1, std::memory_order_relaxed);
        if (idle && client->running_) {
            // An idle client rests for the idle wait, or longer if the pass worked out a longer
            // time: a retry due in 3 s gives 3100 ms instead of 100. The longer time is used only
            // with the default idle wait and the real clock, so tests that change either keep
            // their short rests.
            const int32_t idleWait = gIdleWaitMs.load();
            nimbra::WaitForClientWork(work, memory.clockWaitMs > idleWait &&
                                                    idleWait == kDefaultIdleWaitMs &&
                                                    !nimbra::ClockReplacedForTesting()
                                                ? memory.clockWaitMs
                                                : idleWait);
        } else if (memory.transfersOnly && gPassSleepUs.load() == kDefaultPassSleepUs &&
                   client->running_) {
            // A transfer's end wakes it at once; the bound only keeps the
            // transfers' time-outs.
            nimbra::WaitForClientWork(work, kTransferWaitMs);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(gPassSleepUs.load()));
        }
    }
}

// Puts a manager into its slot or, with null, empties it. managedSlots_ mirrors the slots as bits,
// 64 for slot 6, so that RunPass can pass over empty ones without locking. Once the thread may be
// running the caller must hold the slot's lock, as managers_ itself is a plain array.
void Nimbra::StoreManager(int32_t slot, std::shared_ptr<BaseServiceManager> manager) {
    const uint32_t bit = 1u << slot;
    if (manager)
        managedSlots_.fetch_or(bit, std::memory_order_release);
    else
        managedSlots_.fetch_and(~bit, std::memory_order_release);
    managers_[slot] = std::move(manager);
    // Makes the next pass forget which slots were quiet, so a new manager is stepped at once.
    BaseServiceManager::NoteChange();
}

// A pass without memory skips no quiet slot and works out no waiting time.
void Nimbra::Update() {
    RunPass(nullptr);
}

// Steps the pool, the device ids and each managed slot once, and returns true when nothing but
// time can bring new work. With memory given it also leaves notes for the next pass: which slots
// were quiet and how long the thread may rest.
bool Nimbra::RunPass(PassMemory* memory) {
    // Read before any manager is stepped: a change made while this pass
    // runs moves the count, and the next pass then steps every manager.
    const uint64_t changes = BaseServiceManager::ChangeCount();
    const bool unchanged = memory != nullptr && memory->changes == changes;
    // Quiet slots may be skipped only while the change count stands still. After any change the
    // mask is 0 and all managers are stepped.
    const uint32_t skip = unchanged ? memory->quietSlots : 0;
    uint32_t quiet = 0;
    // Slots whose manager has a record queued or a transfer running.
    uint32_t busy = 0;
    // Of those, the slots whose manager waits only for its running transfers.
    uint32_t transfers = 0;
    // The soonest moment of the managers that wait only for time (a retry,
    // the relocation hint), and whether any waits for something else.
    int64_t soonestDueS = kLongestClockWaitMs / 1000;
    bool clockUnknown = false;
    ThreadManager* const pool = ThreadManager::GetInstance();
    pool->Update();
    if (gGlobalDeviceIds != nullptr)
        gGlobalDeviceIds->Update();
    // Passed over as a quiet slot is: its step would again find nothing.
    const bool quietDeviceId =
        unchanged && memory->quietDeviceId ? true : globalDeviceId_->Update();
    dataCenters_->Update();
    const uint32_t managed = managedSlots_.load(std::memory_order_acquire);
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        const uint32_t bit = 1u << slot;
        if ((managed & bit) == 0)
            continue;
        // Its relocation query and update step would both do what they did
        // last time: nothing.
        if ((skip & bit) != 0) {
            quiet |= bit;
            continue;
        }
        // Held through the manager's whole step, callbacks included, so Deinitialize cannot empty
        // the slot in the middle of it.
        kqwebtools::ScopedMutex lock(SlotLock(slot));
        const std::shared_ptr<BaseServiceManager> manager = managers_[slot];
        // The mask was read before the lock, and the slot may have been emptied in between.
        // Counting it as busy makes the next pass come soon and look again.
        if (!manager) {
            busy |= bit;
            continue;
        }
        const bool relocate = manager->NeedsRelocation() && serviceNames_[slot] != nullptr;
        if (relocate) {
            // Reset before the question is sent, so the following passes do not ask again while
            // the answer is on its way.
            manager->ResetRelocation();
            if (manager->LocatesWithCredential()) {
                silvek_->GetServiceUrlForAccount(manager->LocateAccountType(), serviceNames_[slot],
                                                 nullptr, true, &Nimbra::OnServiceUrlLocated, this);
            } else {
                // The address is written into the client's own text for this slot, which outlives
                // the call. OnServiceUrlLocated picks it up there, since its arguments tell the
                // type but not the address.
                silvek_->GetServiceUrl(serviceNames_[slot], &locatedTexts_[slot], true,
                                       &Nimbra::OnServiceUrlLocated, this);
            }
        }
        manager->Update();
        // Sorts the slot into one of three groups: quiet, busy, or neither when it waits only for
        // the clock. A slot that has just asked for its address is busy whatever its step
        // reported, so it is neither skipped next time nor taken for idle.
        if (!relocate && manager->LastUpdateWasQuiet())
            quiet |= bit;
        else if (relocate || !manager->LastUpdateWaitsOnClock())
            busy |= bit;
        if (!relocate && manager->LastUpdateWaitsOnTransfers())
            transfers |= bit;
        if (!relocate && !manager->LastUpdateWasQuiet()) {
            const int64_t due = manager->LastUpdateClockDueSeconds();
            // A negative moment means the manager cannot name one, so no long wait may be built on
            // it.
            if (due < 0)
                clockUnknown = true;
            else
                soonestDueS = std::min(soonestDueS, due);
        }
    }
    if (memory != nullptr) {
        // The count kept is the one read at the start. A change made during the pass therefore
        // makes the next comparison fail, and nothing it touched is skipped.
        memory->changes = changes;
        memory->quietSlots = quiet;
        memory->quietDeviceId = quietDeviceId;
        // A longer rest needs a named moment for each waiting manager and both device id parts
        // asleep; otherwise 0 tells the thread to use its ordinary idle wait. A moment 3 s away
        // gives 3100 ms, the extra tenth putting the wake after it; with none due, 10100 is cut to
        // 10000.
        const bool onlyTime = busy == 0 && !clockUnknown && quietDeviceId &&
                              (gGlobalDeviceIds == nullptr || gGlobalDeviceIds->IsAsleep());
        memory->clockWaitMs = onlyTime ? static_cast<int32_t>(std::min<int64_t>(
                                             soonestDueS * 1000 + 100, kLongestClockWaitMs))
                                       : 0;
    }
    // Nothing but time left to pass: no call waiting for a worker (running
    // ones wake the thread when they queue a record), no record queued or
    // transfer running, the device id asleep or pausing, no data-centre
    // change to ask for, and no change counted since the pass began.
    const bool othersIdle = (quietDeviceId || globalDeviceId_->WaitsOnClock()) &&
                            pool->HasNoQueuedCalls() &&
                            (gGlobalDeviceIds == nullptr || gGlobalDeviceIds->HasNothingDue()) &&
                            dataCenters_->IsIdle() && BaseServiceManager::ChangeCount() == changes;
    // True when each busy slot is also a transfer slot. Busy 0x42 with transfers 0x42 leaves no
    // bit over; with transfers 0x40 the bit 0x02 remains, so that slot needs the next pass soon.
    if (memory != nullptr)
        memory->transfersOnly = busy != 0 && (busy & ~transfers) == 0 && othersIdle;
    return busy == 0 && othersIdle;
}

// Completion of the locates that RunPass starts, with the client as userData. A failed locate
// changes nothing, so the manager keeps the address it has.
void Nimbra::OnServiceUrlLocated(int32_t type, const std::string& /*response*/, int32_t status,
                                 void* userData) {
    if (status != 0 || userData == nullptr)
        return;
    const int32_t slot = SlotOfLocatedType(type);
    if (slot < 0)
        return;
    Nimbra* client = static_cast<Nimbra*>(userData);
    // Written by this same worker just before; the locator's queue runs one
    // locate at a time.
    client->HandOverLocatedUrl(slot, client->locatedTexts_[slot]);
}

void Nimbra::HandOverLocatedUrl(int32_t slot, const std::string& url) {
    // Under the slot's lock, which also keeps the manager from being
    // deleted meanwhile.
    kqwebtools::ScopedMutex lock(SlotLock(slot));
    // The manager may have been removed while the locate ran. An empty address is dropped, so it
    // cannot replace a good one.
    if (!managers_[slot] || url.empty())
        return;
    // Kept by the client as well, for ServiceUrl.
    serviceUrls_[slot] = url;
    managers_[slot]->SetServiceUrl(url);
}

// Starts the thread and then initialises with the named data centre. The thread comes first
// because it steps the locator's manager, whose answer the initialisation needs. A client that is
// already initialised gives 0 at once.
int32_t Nimbra::Initialize(const std::string& dataCenter, std::string* /*response*/, bool async,
                           NimbraArgumentCallback callback, void* userData) {
    {
        kqwebtools::ScopedMutex lock(lock_);
        if (gInitialized)
            return 0;
    }
    StartThread();
    // Takes the raw reply, which is dropped here. The asynchronous path does not write to it, so
    // it may go out of scope while the call is still queued.
    std::string local;
    return InitializeWithDataCenter(dataCenter, &local, async, std::move(callback), userData);
}

// The synchronous form runs on the caller's thread. The asynchronous one packs the name into a 502
// call that a worker takes up in RunArgumentForm; its 0 means queued, and the outcome comes with
// the callback.
int32_t Nimbra::InitializeWithDataCenter(const std::string& dataCenter, std::string* response,
                                         bool async, NimbraArgumentCallback callback,
                                         void* userData) {
    if (!async)
        return InitializeSynchronously(&dataCenter, response);
    {
        kqwebtools::ScopedMutex lock(lock_);
        if (gInitialized)
            return 0;
    }
    RefreshDeviceRecords();
    kqwebtools::ScopedMutex lock(lock_);
    auto* call = new NimbraAsyncRequest(502, std::move(callback), userData);
    call->params["dataCenterName"] = dataCenter;
    ThreadManager::GetInstance()->AddAsyncCall(call);
    ThreadManager::GetInstance()->Update();
    return 0;
}

// Same as above but without a name, queued as 501; InitializeSynchronously sees a null data centre
// and leaves the parameter out of the locator's request.
int32_t Nimbra::InitializeWithoutDataCenter(std::string* response, bool async,
                                            NimbraArgumentCallback callback, void* userData) {
    if (!async)
        return InitializeSynchronously(nullptr, response);
    {
        kqwebtools::ScopedMutex lock(lock_);
        if (gInitialized)
            return 0;
    }
    RefreshDeviceRecords();
    kqwebtools::ScopedMutex lock(lock_);
    ThreadManager::GetInstance()->AddAsyncCall(
        new NimbraAsyncRequest(501, std::move(callback), userData));
    ThreadManager::GetInstance()->Update();
    return 0;
}

int32_t Nimbra::InitializeRequest(NimbraRequest& request) {
    {
        kqwebtools::ScopedMutex lock(lock_);
        if (gInitialized)
            return 0;
    }
    RefreshDeviceRecords();
    if (request.IsAsync()) {
        // The caller's request may end before a worker gets to it, so a copy is queued. Type 502
        // leads it back here through RunRequestForm.
        auto* copy = new NimbraRequest(request);
        copy->SetRequestType(502);
        return ThreadManager::GetInstance()->AddRequest(copy);
    }
    const std::string dataCenter = dataCenters_->GetCurrentDataCenter();
    std::string response;
    return InitializeSynchronously(&dataCenter, &response);
}

// The path that all forms of initialisation end in. It derives the device credential, loads the
// retry rules, makes sure of a locator manager and asks the locator for its configuration. That
// answer decides: on 0 the client counts as initialised, on anything else everything is taken down
// again and the status returned.
int32_t Nimbra::InitializeSynchronously(const std::string* dataCenter, std::string* response) {
    {
        kqwebtools::ScopedMutex lock(lock_);
        if (gInitialized)
            return 0;
    }
    RefreshDeviceRecords();
    {
        kqwebtools::ScopedMutex lock(lock_);
        // Just one initialisation runs at a time; a second caller is sent away with -23 and does
        // not wait.
        if (gInitializing)
            return -23;
        gInitializing = true;
        // Tested again because another thread may have finished between the first test and this
        // lock.
        if (gInitialized) {
            gInitializing = false;
            return 0;
        }
        // Takes deviceLock_ inside lock_. Code that needs both has to keep this order.
        anonymous_ = DeriveAnonymousCredential(GetDeviceUserId());
    }
    // Loaded before the first request goes out, so that the locator's own request already follows
    // these rules.
    RetryPolicy::GetInstance()->Load(kDefaultRetries);
    {
        kqwebtools::ScopedMutex lock(lock_);
        kqwebtools::ScopedMutex slot(SlotLock(kLocatorSlot));
        // A manager that is still in place is kept, along with whatever it has queued.
        if (!managers_[kLocatorSlot]) {
            std::weak_ptr<Nimbra> self = weak_from_this();
            // Captures the client weakly, since the client owns the manager that keeps this
            // function. Detail 2 asks for the "type:user" form. It also works before gInitialized
            // is set, but then for account type 20 alone; other types get -21.
            auto credentials = [self](int32_t accountType, std::string* out) {
                std::shared_ptr<Nimbra> client = self.lock();
                if (!client)
                    return 811;
                return client->GetCredentialDetails(accountType, 2, out);
            };
            StoreManager(kLocatorSlot,
                         std::make_shared<Silvek>(
                             clientId_,
                             platform::GetSetting("info.ServiceLocatorHost", kDefaultLocatorHost),
                             credentials));
        }
    }
    NimbraRequest request;
    request["serviceName"] = "silvek";
    if (dataCenter != nullptr)
        request["dataCenter"] = *dataCenter;
    request.SetRequestType(3005);
    // Keeps the reply's text, which is handed to the caller below even when the request fails.
    request.TransferState().captureRawResponse = true;
    const int32_t status = silvek_->GetLocatorUrl(request);
    if (response != nullptr)
        *response = request.ReadTransferState().rawResponseText;
    if (status != 0) {
        // Called without lock_, because it joins the thread, whose callbacks may want that lock.
        // The next attempt then starts with empty slots and a new thread.
        Deinitialize();
        kqwebtools::ScopedMutex lock(lock_);
        gInitialized = false;
        gInitializing = false;
    } else {
        // Gathered before lock_ is taken, as it asks the platform and the device id parts and
        // needs deviceLock_.
        const NimbraDeviceInfo info = GetDeviceInfo();
        kqwebtools::ScopedMutex lock(lock_);
        deviceInfo_ = info;
        gInitialized = true;
        gInitializing = false;
        // After gInitialized is set, so that work started by these two finds an initialised
        // client.
        globalDeviceId_->Initialize(clientId_);
        if (gGlobalDeviceIds != nullptr)
            gGlobalDeviceIds->OnInitialized();
    }
    kqwebtools::ScopedMutex lock(lock_);
    gInitializing = false;
    return status;
}

// Undoes initialisation: stops the thread, ends the device identity's request, then empties and
// closes the slots one by one. The interfaces stay, so the same client can be initialised again.
void Nimbra::Deinitialize() {
    // First, so that no pass steps a manager while the slots are being emptied.
    StopThread();
    {
        kqwebtools::ScopedMutex lock(lock_);
        // The device identity waits below for its attempt to complete: a
        // queued one is completed here (606), a running one when its
        // manager ends.
        globalDeviceId_->CancelAllRequests(1);
        globalDeviceId_->Reset();
        gInitialized = false;
    }
    // The slots are emptied with lock_ released: a manager's thread holds
    // its slot's lock while the game's callbacks run, and those take lock_
    // (a credential's details), so holding lock_ here while taking a slot's
    // lock could close a cycle with them.
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        std::shared_ptr<BaseServiceManager> manager;
        {
            kqwebtools::ScopedMutex guard(SlotLock(slot));
            // A second reference keeps the manager alive past the slot's lock: it is closed, and
            // perhaps destroyed, with that lock free.
            manager = managers_[slot];
            StoreManager(slot, nullptr);
        }
        // A caller still holding its own reference may be about to send on
        // it: the closed manager completes that at once, as nothing runs its
        // update step any more.
        if (manager)
            manager->Close();
        manager.reset();
    }
    kqwebtools::ScopedMutex lock(lock_);
    if (gGlobalDeviceIds != nullptr)
        gGlobalDeviceIds->Release();
}

// Ends the running client in steps that build on each other: stop the thread, cancel what is
// queued or running, step the managers until the cancelled calls are answered, then empty the
// slots. Returns 0 without a client, otherwise 1, even when a worker did not return in time.
int32_t Nimbra::Shutdown() {
    // The local reference keeps the client alive to the end of this function. If it is the last
    // one, the destructor runs on return.
    std::shared_ptr<Nimbra> client = GetInstance().lock();
    if (!client)
        return 0;
    client->StopThread();
    client->CancelAllRequests();
    client->FinishRunningRequests();
    ThreadManager::GetInstance()->ReapFinished();
    client->Deinitialize();
    // Every manager is closed now, so a call still on its worker ends at
    // once (606) and lets go of the client: it is waited for here, so that
    // one shutdown ends every caller and the next client can be made. The
    // wait is bounded, should a game callback on a worker never return.
    if (!ThreadManager::GetInstance()->JoinWorkers(kShutdownWorkerWaitSeconds))
        NimbraLog(2, "[Nimbra] Shutdown: a call's worker did not return within %.0f s\n",
                  kShutdownWorkerWaitSeconds);
    return 1;
}

// Marks requests as cancelled in the interfaces, then gives each manager one step in which to act
// on it. Transfers already under way may need more steps, which FinishRunningRequests provides.
void Nimbra::CancelAllRequests() {
    vardo_->CancelAllRequests(1);
    silvek_->CancelAllRequests(1);
    // The auth and locator slots are missing here because vardo_ and silvek_ above stand for them;
    // interfaces_ is empty at those places.
    for (int32_t slot : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14})
        interfaces_[slot]->CancelAllRequests(1);
    globalDeviceId_->CancelAllRequests(1);
    globalDeviceId_->Update();
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        std::shared_ptr<BaseServiceManager> manager;
        {
            // Only the reference is fetched under the lock; the step runs without it.
            kqwebtools::ScopedMutex lock(SlotLock(slot));
            manager = managers_[slot];
        }
        if (manager)
            manager->Update();
    }
}

// With the thread stopped nothing else runs the managers' update steps: a
// transfer cancelled in flight would never be seen to end, and its caller
// would wait for ever holding the client, so the next CreateInstance gave
// none. The update steps run here until each such caller has its 606.
void Nimbra::FinishRunningRequests() {
    // Collected once, with references of their own, so the loop below takes no slot lock.
    std::vector<std::shared_ptr<BaseServiceManager>> managers;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        kqwebtools::ScopedMutex lock(SlotLock(slot));
        if (managers_[slot])
            managers.push_back(managers_[slot]);
    }
    // A steady clock, so setting the device's time cannot shorten or stretch the wait.
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        // The longest time-out among running transfers, worked out anew in each round; 0 means
        // nothing runs any more. With 30 s the loop gives up after 31 s at the latest.
        double longest = 0.0;
        for (const std::shared_ptr<BaseServiceManager>& manager : managers) {
            manager->Update();
            longest = std::max(longest, manager->RunningTimeout());
        }
        // The global device id's interface has a manager of its own, and the
        // device identity's attempt waits on it before the client can go.
        globalDeviceId_->Update();
        longest = std::max(longest, globalDeviceId_->RunningTimeout());
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The update step cancels a transfer past its time-out, so the
        // bound is that time-out and one more second for the cancel to land.
        if (longest == 0.0 || waited > longest + 1.0)
            return;
        kqwebtools::Sleep(1);
    }
}

// With a storage manager its requests 1022 to 1032 are cancelled, and the locator's 3001 as well.
// Without one storage has no address yet, so what can be pending is the locate for it, 3007, the
// type that SlotOfLocatedType maps to slot 1. Storage's lock is taken before the locator's in both
// cases.
void Nimbra::CancelProfileRequests() {
    kqwebtools::ScopedMutex storage(SlotLock(1));
    std::shared_ptr<BaseServiceManager> locator;
    if (managers_[1]) {
        for (int32_t type = 1022; type <= 1032; ++type)
            managers_[1]->CancelRequestsOfType(type);
        {
            kqwebtools::ScopedMutex lock(SlotLock(kLocatorSlot));
            locator = managers_[kLocatorSlot];
        }
        if (locator)
            locator->CancelRequestsOfType(3001);
        return;
    }
    kqwebtools::ScopedMutex lock(SlotLock(kLocatorSlot));
    if (managers_[kLocatorSlot])
        managers_[kLocatorSlot]->CancelRequestsOfType(3007);
}

bool Nimbra::IsLoggedIn(int32_t accountType) {
    return vardo_->IsLoggedIn(accountType);
}

// Gives 0 when the account may be used, -21 before initialisation and -19 when it is not logged
// in. Type 20, the device's own account, needs no login.
int32_t Nimbra::CheckAccountType(int32_t accountType) {
    if (!gInitialized)
        return -21;
    if (accountType == 20)
        return 0;
    return IsLoggedIn(accountType) ? 0 : -19;
}

// Writes one view of an account's credential: 0 the user name, 1 the password, 2 "type:user", 3
// the type. For a device id of the bytes 'A', 'B', 'C', detail 2 gives "iphone:QUJD". An unknown
// detail writes "ERROR" and still returns 0, so callers must pass a valid one.
int32_t Nimbra::GetCredentialDetails(int32_t accountType, int32_t detail, std::string* out) {
    if (out == nullptr)
        return -303;
    if (accountType != 20) {
        if (!gInitialized)
            return -21;
        if (!IsLoggedIn(accountType))
            return -19;
    }
    Credential record;
    // Read once, so that the two places that depend on it agree even if initialisation ends in
    // between.
    const bool initialized = gInitialized;
    if (!initialized) {
        // Only the device account gets here: its credential is derived
        // from the device user id without being stored.
        RefreshDeviceRecords();
        record = DeriveAnonymousCredential(GetDeviceUserId());
    }
    // Guards anonymous_. credentialsLock_ is taken inside it, never the other way round in this
    // class.
    kqwebtools::ScopedMutex lock(lock_);
    out->clear();
    if (initialized) {
        // A logout between the check above and here leaves an empty record
        // rather than inserting one.
        kqwebtools::ScopedMutex credentials(credentialsLock_);
        auto found = credentials_.find(accountType);
        record = accountType == 20             ? anonymous_
                 : found != credentials_.end() ? found->second
                                               : Credential{accountType, {}, {}};
    }
    // The name of type 20 is fixed; the others are named by the type asked for, which also holds
    // for the empty record of an account that has just logged out.
    const std::string typeName =
        record.accountType == 20 ? "iphone" : CredentialTypeToString(accountType);
    switch (detail) {
        case 0:
            *out = record.userName;
            break;
        case 1:
            *out = record.password;
            break;
        case 2:
            *out = typeName + ":" + record.userName;
            break;
        case 3:
            *out = typeName;
            break;
        default:
            *out = "ERROR";
            break;
    }
    return 0;
}

void Nimbra::StoreCredential(int32_t accountType, const std::string& userName,
                             const std::string& password) {
    // The device account lives in anonymous_ and is derived, never stored in the map.
    if (accountType == 20)
        return;
    kqwebtools::ScopedMutex lock(credentialsLock_);
    // Replaces an earlier login of the same type.
    credentials_[accountType] = Credential{accountType, userName, password};
}

void Nimbra::EraseCredential(int32_t accountType) {
    kqwebtools::ScopedMutex lock(credentialsLock_);
    credentials_.erase(accountType);
}

// Tells whether the map has an entry; type 20 never has one.
bool Nimbra::HoldsCredential(int32_t accountType) {
    kqwebtools::ScopedMutex lock(credentialsLock_);
    return credentials_.count(accountType) != 0;
}

int32_t Nimbra::GetAccessToken(int32_t accountType, std::string* token) {
    return vardo_->GetVardoToken(accountType, token);
}

int32_t Nimbra::Authorize(const std::string& scope, int32_t accountType, bool async,
                          NimbraArgumentCallback callback, void* userData) {
    return vardo_->Authorize(scope, accountType, async, std::move(callback), userData);
}

int32_t Nimbra::AuthorizeRequest(NimbraRequest& request) {
    return vardo_->AuthorizeRequest(request);
}

int32_t Nimbra::GetServiceUrl(const std::string& name, std::string* url, bool async,
                              NimbraArgumentCallback callback, void* userData) {
    return silvek_->GetServiceUrl(name, url, async, std::move(callback), userData);
}

int32_t Nimbra::GetServiceUrlForAccount(int32_t accountType, const std::string& name,
                                        std::string* url, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    return silvek_->GetServiceUrlForAccount(accountType, name, url, async, std::move(callback),
                                            userData);
}

int32_t Nimbra::GetServerTime(int64_t* seconds, bool async, NimbraArgumentCallback callback,
                              void* userData) {
    return silvek_->GetServerTime(seconds, async, std::move(callback), userData);
}

int32_t Nimbra::GetServiceUrlRequest(NimbraRequest& request) {
    return silvek_->GetServiceUrlRequest(request);
}

int32_t Nimbra::GetServerTimeRequest(NimbraRequest& request) {
    return silvek_->GetServerTimeRequest(request);
}

GlobalDeviceIdManager* Nimbra::GlobalDeviceIds() {
    return gGlobalDeviceIds;
}

// Asks the running device id manager first and falls back on the id stored on the device, so an id
// may be had before the manager has its own. 807 means that reading worked but nothing was stored.
int32_t Nimbra::GetGlobalDeviceId(std::string* out) {
    if (gGlobalDeviceIds != nullptr && gGlobalDeviceIds->GetGlobalId(out) == 0)
        return 0;
    std::string stored;
    const int32_t status = GlobalDeviceIdManager::LoadStoredGlobalId(&stored);
    if (status != 0)
        return status;
    if (stored.empty())
        return 807;
    *out = stored;
    return 0;
}

std::string Nimbra::GetStoredDataCenter() {
    DataCenterEntry entry;
    // Anything but 1 from the reader counts as no selection and gives an empty name.
    return ReadSelectedDataCenter(&entry) == 1 ? entry.name : std::string();
}

// Queues a copy, so the caller's request may change or end at once.
int32_t Nimbra::AddAsyncRequest(const NimbraRequest& request) {
    return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
}

int32_t Nimbra::CompleteRequest(NimbraRequest& request) {
    return NimbraDispatch::RunRequestCallback(request);
}

void Nimbra::InvokeAsyncCallback(NimbraAsyncRequest& call, const std::string& response,
                                 int32_t status) {
    NimbraDispatch::RunAsyncCallback(call, response, status);
}

// Finds the translated text for an error reply: the reply's "reason" leads to an asset and a text
// id, the asset is fetched, and the text in the wanted language becomes the response. Any failure
// along that way gives 808; an uninitialised client gives -21 and an empty "error_response" -22.
int32_t Nimbra::GetErrorMessageText(NimbraRequest& request) {
    if (!gInitialized) {
        request.SetResponseCode(-21);
        return -21;
    }
    int32_t status = request.ValidateParam("error_response", kNimbraJsonString);
    if (status == 0)
        status = request.ValidateOptionalParam("language", kNimbraJsonString);
    // The checks have already written their code into the request, and that is the one returned.
    if (status != 0)
        return request.GetResponseCode();
    Json::Value params = request.GetParamsCopy();
    if (params["error_response"].asString().empty())
        return -22;
    // The optional check leaves a null member behind: absent and null alike
    // read as English.
    if (params["language"].isNull())
        request["language"] = "en";
    // Tested after the parameters, so a bad request fails at once and not through the queue. Type
    // 504 brings the copy back here on a worker.
    if (request.IsAsync()) {
        request.SetRequestType(504);
        return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
    }
    auto fail = [&request]() {
        request.SetResponseCode(808);
        return 808;
    };
    const std::string text = params["error_response"].asString();
    Json::Value answer;
    if (kqwebtools::ParseJson(text.data(), text.size(), answer) != 0 || !answer.isObject() ||
        !answer["reason"].isString())
        return fail();
    // A reason that is no JSON names the ban tool's own message; one that is
    // names the asset and the text in it.
    std::string assetName = "ban_tool_custom_messages";
    std::string textId = "permission_removal_text";
    const std::string reason = answer["reason"].asString();
    Json::Value named;
    // The reason "banned" is no JSON and keeps the two defaults. A JSON object has to name both
    // "asset_name" and "text_id"; one without the other fails instead of mixing with a default.
    if (kqwebtools::ParseJson(reason.data(), reason.size(), named) == 0) {
        if (!named.isObject() || !named["asset_name"].isString() || !named["text_id"].isString())
            return fail();
        assetName = named["asset_name"].asString();
        textId = named["text_id"].asString();
    }
    NimbraRequest asset;
    asset.SetRequestType(4510);
    asset["asset_name"] = assetName;
    // Runs to its end on this thread, since the body is read right after it.
    if (Assets().RunRequest(asset) != 0)
        return fail();
    std::string body;
    asset.GetResponseAsString(&body);
    Json::Value texts;
    if (kqwebtools::ParseJson(body.data(), body.size(), texts) != 0 || !texts.isObject())
        return fail();
    // The asset maps text ids to languages, as in {"t1": {"en": "..."}}. An unknown id gives null,
    // which the test below turns into 808.
    const Json::Value& translations = texts[textId];
    // Taken from the request and not from params, which was copied before the default "en" was
    // filled in.
    const std::string language = request["language"].asString();
    if (!translations.isObject() || !translations[language].isString())
        return fail();
    request.SetResponseString(translations[language].asString());
    request.SetResponseCode(0);
    return 0;
}

// Finds the service for a request by its type. The result tells whether the type was known; how
// the call went is in status, which callers should read only after true.
bool Nimbra::RunRequestForm(NimbraRequest& request, int32_t* status) {
    // Initialisation without a data centre has only the argument form; its
    // request form is 502's with an empty name.
    switch (request.GetRequestType()) {
        case 502:
            *status = InitializeRequest(request);
            return true;
        case 503:
            *status = silvek_->GetLocatorUrl(request);
            return true;
        case 504:
            *status = GetErrorMessageText(request);
            return true;
        case 2502:
            *status = vardo_->AuthorizeRequest(request);
            return true;
        // vardo_ decides itself whether it takes the type, so false can come back from here as
        // well. 2504 to 2507 are missing in this list though RunArgumentForm has them; here they
        // reach the default.
        case 2501:
        case 2503:
        case 2508:
        case 2509:
        case 2511:
        case 2512:
        case 2513:
        case 2514:
        case 2515:
        case 2516:
        case 2517:
        case 2519:
        case 2520:
        case 2521:
        case 2522:
        case 2523:
        case 2525:
        case 2526:
        case 2527:
            return vardo_->RunRequest(request, status);
        case 3501:
        case 3502:
        case 3503:
        case 3504:
        case 3505:
        case 3506:
        case 3507:
        case 3508:
        case 3509:
        case 3510:
        case 3511:
            *status = Messages().RunRequest(request);
            return true;
        case 2001:
        case 2002:
        case 2003:
        case 2004:
        case 2005:
        case 2006:
        case 2007:
        case 2008:
        case 2009:
        case 2010:
            *status = Leaderboards().RunRequest(request);
            return true;
        case 6001:
        case 6002:
            *status = Voice().RunRequest(request);
            return true;
        // Storage: the request-form switch has no 1003.
        case 1001:
        case 1002:
        case 1003:
        case 1004:
        case 1005:
        case 1006:
        case 1007:
        case 1008:
        case 1009:
        case 1010:
        case 1011:
        case 1012:
        case 1013:
        case 1014:
        case 1015:
        case 1016:
        case 1017:
        case 1018:
        case 1019:
        case 1020:
            *status = Storage().RunRequest(request);
            // This one status is also written into the request, so that both ways of reading the
            // result agree.
            if (*status == -1996)
                request.SetResponseCode(-1996);
            return true;
        case 1501:
        case 1502:
            *status = Feeds().RunRequest(request);
            return true;
        case 7001:
        case 7002:
            *status = Alerts().RunRequest(request);
            return true;
        case 8501:
        case 8502:
        case 8503:
            *status = Transactions().RunRequest(request);
            return true;
        // A type added to a listed service needs its own case here; without one it goes to the
        // catalogue check at the end.
        case 4001:
        case 4002:
        case 4003:
        case 4004:
        case 4005:
        case 4006:
        case 4007:
        case 4008:
        case 4009:
        case 4010:
        case 4011:
        case 4012:
        case 4013:
        case 4014:
        case 4015:
        case 4016:
        case 4017:
        case 4018:
        case 4019:
        case 4020:
        case 4021:
        case 4022:
        case 4023:
        case 4024:
        case 4025:
        case 4026:
        case 4027:
        case 4028:
        case 4029:
        case 4030:
        case 4031:
        case 4032:
        case 4033:
        case 4034:
        case 4035:
        case 4036:
        case 4037:
        case 4038:
        case 4039:
        case 4040:
        case 4041:
        case 4042:
        case 4043:
        case 4044:
        case 4045:
        case 4046:
        case 4047:
        case 4048:
        case 4049:
        case 4050:
        case 4051:
            *status = Social().RunRequest(request);
            return true;
        case 4501:
        case 4502:
        case 4503:
        case 4504:
        case 4505:
        case 4506:
        case 4507:
        case 4508:
        case 4509:
        case 4510:
        case 4511:
        case 4512:
            *status = Assets().RunRequest(request);
            return true;
        case 7501:
        case 7502:
        case 7503:
        case 7504:
        case 7505:
            *status = Schedules().RunRequest(request);
            return true;
        case 5001:
        case 5002:
        case 5003:
        case 5004:
        case 5005:
        case 5006:
            *status = raffles_->RunRequest(request);
            return true;
        case 5501:
        case 5502:
        case 5503:
        case 5504:
            *status = Matchmaker().RunRequest(request);
            return true;
        case 9001:
            *status = dataCentreConfig_->GetDataCenters(request);
            return true;
        case 3001:
            *status = silvek_->GetServerTimeRequest(request);
            return true;
        case 3002:
            *status = silvek_->GetServiceUrlRequest(request);
            return true;
        case 8001:
            *status = globalDeviceId_->AssignGlobalId(request);
            return true;
        case 8002:
            *status = globalDeviceId_->UpdateDeviceId(request);
            return true;
        case 8003:
            *status = globalDeviceId_->GetDeviceId(request);
            return true;
        case 8004:
            *status = globalDeviceId_->GetGlobalId(request);
            return true;
        case 6501:
            *status = Configs()->GetUserConfigRequest(request);
            return true;
        default:
            // Types without a case are tried with the general interface. Both tests must pass: the
            // type's group has to be served by Nimbra_Rest, and the catalogue has to know the
            // type.
            if (Nimbra_Rest* rest = Rest(ServiceGroupOfType(request.GetRequestType()));
                rest != nullptr && RestCatalogue::Find(request.GetRequestType()) != nullptr) {
                *status = rest->RunRequest(request);
                return true;
            }
            return false;
    }
}

// The casts in this and the following accessors are unchecked. They hold because SetUpServices
// puts exactly this class into the slot, and they may not be used before it has run.
Nimbra_Ferrin& Nimbra::Messages() {
    return static_cast<Nimbra_Ferrin&>(*interfaces_[2]);
}

Nimbra_Tarsel& Nimbra::Leaderboards() {
    return static_cast<Nimbra_Tarsel&>(*interfaces_[4]);
}

Nimbra_Drastel& Nimbra::Voice() {
    return static_cast<Nimbra_Drastel&>(*interfaces_[9]);
}

Nimbra_Lumet& Nimbra::Social() {
    return static_cast<Nimbra_Lumet&>(*interfaces_[5]);
}

Nimbra_Oket& Nimbra::Assets() {
    return static_cast<Nimbra_Oket&>(*interfaces_[6]);
}

Nimbra_Zentra& Nimbra::Schedules() {
    return static_cast<Nimbra_Zentra&>(*interfaces_[14]);
}

Nimbra_Halcet& Nimbra::Matchmaker() {
    return static_cast<Nimbra_Halcet&>(*interfaces_[7]);
}

// Gives the general interface of a slot or null. Slot 12 is refused by number; for the others the
// cast gives null when the slot is empty or served by another class, so callers can pass any group
// and test the result.
Nimbra_Rest* Nimbra::Rest(int32_t slot) {
    if (slot < 0 || slot >= kSlotCount || slot == 12)
        return nullptr;
    return dynamic_cast<Nimbra_Rest*>(interfaces_[slot].get());
}

// Runs a queued call of the argument form, whose arguments travel in params and whose results go
// out through output1. The services are called synchronously with an empty callback, because the
// call is already the queued one and carries the game's callback itself. False means that nobody
// knew the type.
bool Nimbra::RunArgumentForm(NimbraAsyncRequest& call, std::string* response, int32_t* status) {
    switch (call.requestType) {
        case 501:
            *status = InitializeSynchronously(nullptr, response);
            return true;
        case 502: {
            const std::string dataCenter = call.params["dataCenterName"].asString();
            *status = InitializeSynchronously(&dataCenter, response);
            return true;
        }
        case 2502:
            *status = vardo_->Authorize(call.params["serviceName"].asString(),
                                        call.params["accountType"].asInt(), false, {}, nullptr);
            return true;
        case 3001: {
            // Handed over whatever the status, so the caller reads -1 if the locator set nothing.
            // output1 is the caller's variable and has to live until the call completes.
            int64_t seconds = -1;
            *status = silvek_->GetServerTime(&seconds, false, {}, nullptr);
            if (call.output1 != nullptr)
                *static_cast<int64_t*>(call.output1) = seconds;
            return true;
        }
        case 3002:
        case 3003: {
            // Both types share this code; whether an account was given is seen from the parameter
            // and not from the type.
            const std::string name = call.params["serviceName"].asString();
            // The completion learns which service it was by its type.
            call.requestType = Silvek::GetServiceRequestType(name);
            std::string url;
            *status = call.params.isMember("accountType")
                          ? silvek_->GetServiceUrlForAccount(call.params["accountType"].asInt(),
                                                             name, &url, false, {}, nullptr)
                          : silvek_->GetServiceUrl(name, &url, false, {}, nullptr);
            // Unlike the server time, the address is written on success alone, so a failed call
            // leaves the caller's text as it was.
            if (*status == 0 && call.output1 != nullptr)
                *static_cast<std::string*>(call.output1) = url;
            return true;
        }
        case 2501:
        case 2503:
        case 2504:
        case 2505:
        case 2506:
        case 2507:
        case 2508:
        case 2509:
        case 2511:
        case 2512:
        case 2513:
        case 2515:
        case 2516:
        case 2517:
        case 2519:
        case 2520:
        case 2522:
            return vardo_->RunQueued(call, status);
        default:
            // Each service looks at the call in turn and the chain stops at the first that takes
            // it, so a call runs once.
            if (Messages().RunQueued(call, status) || Leaderboards().RunQueued(call, status) ||
                Voice().RunQueued(call, status) || Social().RunQueued(call, status) ||
                Assets().RunQueued(call, status) || Schedules().RunQueued(call, status) ||
                raffles_->RunQueued(call, status) || Matchmaker().RunQueued(call, status) ||
                Storage().RunQueued(call, status) || Feeds().RunQueued(call, status) ||
                Alerts().RunQueued(call, status))
                return true;
            if (UserProfile::RunQueued(call, status))
                return true;
            // There may be no configuration interface, hence the test before use.
            if (Configs() != nullptr && Configs()->RunQueued(call, status))
                return true;
            // Last resort, with the same two conditions as in RunRequestForm. Here output1 must
            // point to a RestOutcome; the cast cannot check that, so whoever queues such a type
            // has to keep to it.
            if (Nimbra_Rest* rest = Rest(ServiceGroupOfType(call.requestType));
                rest != nullptr && RestCatalogue::Find(call.requestType) != nullptr) {
                *status = rest->RunSynchronously(
                    call.requestType,
                    Nimbra_Rest::CatalogueArguments(call.requestType, call.params), nullptr,
                    static_cast<RestOutcome*>(call.output1));
                return true;
            }
            return false;
    }
}
