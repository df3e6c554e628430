/*
 * Runs the library's instance: builds its user agent, owns its task groups, connections and
 * requests, and hands them out as numeric handles. KqWebTools is a counted reference to a
 * KqWebToolsImpl, and dropping the last one cancels, waits and shuts the instance down. Work moves
 * on in passes, driven by an own update thread or by the client calling Update; a pass updates the
 * groups, ticks the connections and frees what has been released. One mutex guards the containers,
 * while a separate wake mutex and flag control the thread's sleep, so a wake can be sent with the
 * main mutex held.
 */
#include "kqwebtools/kqwebtools.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "impl.h"
#include "lib_alloc.h"
#include "platform/device.h"
#include "platform/settings.h"

namespace kqwebtools {

// --- Settings and user agent ---

namespace {

// The user agent wants one token before "/": blanks and slashes go.
std::string NameToken(const std::string& name) {
    std::string token;
    for (const char c : name) {
        if (c != ' ' && c != '/' && c != '\t') {
            token += c;
        }
    }
    return token;
}

}  // namespace

void FillPlatformStrings(KqWebTools::CreationSettings& settings) {
    std::string name = platform::HasInfoValue("CFBundleName")
                           ? NameToken(platform::InfoString("CFBundleName"))
                           : std::string();
    // The test comes after the stripping, so a bundle name made of blanks alone also falls back to
    // the fixed name.
    settings.appName = name.empty() ? "iOSApp" : name;
    settings.appVersion = platform::HasInfoValue("CFBundleVersion")
                              ? platform::InfoString("CFBundleVersion")
                              : std::string("0.0");
    settings.osName = "iOS";
    settings.osVersion = platform::Device::SystemVersion();
    settings.machine = platform::hardware::MachineName().substr(0, 256);
}

KqWebTools::CreationSettings::CreationSettings() {
    FillPlatformStrings(*this);
}

// With appName "Shop", appVersion "1.2", osName "iOS", osVersion "9.0" and machine "iPad4,1" this
// gives "Shop/1.2 KqWebTools/2.0 iOS/9.0 (iPad4,1)". An empty appName drops its version as well.
std::string BuildUserAgent(const KqWebTools::CreationSettings& settings) {
    std::string agent;
    if (!settings.appName.empty()) {
        agent = settings.appName + "/" + settings.appVersion;
    }
    agent += " KqWebTools/2.0 " + settings.osName + "/" + settings.osVersion + " (" +
             settings.machine + ")";
    return agent;
}

// --- KqWebToolsImpl ---

KqWebToolsImpl::KqWebToolsImpl() {
    InitOpenSSL();
    InitCurl();
}

KqWebToolsImpl::~KqWebToolsImpl() {
    if (initialized.load()) {
        Shutdown();
    }
    // After a Shutdown the map is already empty; the loop serves an instance that holds groups
    // without being initialized.
    for (auto& entry : groups) {
        LibDelete(entry.second);
    }
    groups.clear();
    DestroyCurl();
    DestroyOpenSSL();
}

// Needs both the base class's consent and empty containers, because connections and requests may
// outlive the last KqWebTools reference. It takes the mutex itself; Drop and WaitUntilEmpty call
// it without holding it.
bool KqWebToolsImpl::CanDelete() {
    if (!RefCountedObject::CanDelete()) {
        return false;
    }
    ScopedMutex lock(mutex);
    return connections.empty() && requests.empty();
}

// Takes no lock of its own: Setup calls it with the mutex held. The group enters the map after
// Configure has succeeded, so a failure leaves the map as it was, and a name already present is
// refused rather than replaced.
int32_t KqWebToolsImpl::CreateGroup(const std::string& name, const TaskGroupSettings& pool) {
    if (groups.count(name) != 0) {
        return kResultInvalidArgument;
    }
    auto* group = LibNew<TaskGroup>();
    if (group == nullptr) {
        return kResultOutOfMemory;
    }
    // With an own thread, the hook lets a group end that thread's sleep. Without one there is no
    // sleeper, and the client's Update calls set the pace.
    if (settings.ownUpdateThread) {
        group->SetWakeHook(&KqWebToolsImpl::WakeHook, this);
    }
    if (const int32_t result = group->Configure(pool); result != kResultOk) {
        LibDelete(group);
        return result;
    }
    group->ResetQueue();
    groups[name] = group;
    return kResultOk;
}

void KqWebToolsImpl::UpdateLoop(void* self, void*) {
    auto* impl = static_cast<KqWebToolsImpl*>(self);
    while (impl->running.load()) {
        int32_t result = kResultOk;
        const bool ran = impl->RunPass(result);
        impl->passCount.fetch_add(1);
        // A pass skipped while a client held the instance may have missed a
        // queued task, so the next one comes at once rather than an interval
        // later. With nothing to watch the thread sleeps until there is: a
        // connection's start queues its task, which wakes it.
        if (!ran) {
            impl->WaitForWake(1);
        } else {
            impl->WaitForWake(impl->quiet.load() ? -1 : impl->settings.updateIntervalMs);
        }
    }
}

void KqWebToolsImpl::WakeHook(void* self) {
    static_cast<KqWebToolsImpl*>(self)->Wake();
}

// The flag is what makes a wake stick: sent while the thread is busy in a pass, it stays pending
// and the next WaitForWake returns at once. Several wakes before that wait merge into one pass.
void KqWebToolsImpl::Wake() {
    ScopedMutex lock(wakeMutex);
    wakePending = true;
    wakeCondition.Signal();
}

// The interval is the longest sleep: a queued transfer or the shutdown ends
// it, so that a request never waits for the next pass to be handed over.
void KqWebToolsImpl::WaitForWake(int ms) {
    ScopedMutex lock(wakeMutex);
    // A negative time means no deadline. The loop tests the flag and running again after each
    // return from Wait, so a return without cause goes back to sleep.
    if (ms < 0) {
        while (!wakePending && running.load()) {
            wakeCondition.Wait(0);
        }
        wakePending = false;
        return;
    }
    // The deadline is fixed once, so early returns don't lengthen the sleep: of 50 ms, a return
    // after 20 ms without a wake leaves 30 ms to wait.
    const int64_t deadline = NowMs() + std::max(ms, 0);
    while (!wakePending && running.load()) {
        const int64_t remaining = deadline - NowMs();
        // Must come before the cast below, which would turn a negative remainder into a huge
        // unsigned wait.
        if (remaining <= 0) {
            break;
        }
        wakeCondition.Wait(static_cast<uint32_t>(remaining));
    }
    wakePending = false;
}

int32_t KqWebToolsImpl::Setup(const KqWebTools::CreationSettings& creation) {
    if (initialized.load()) {
        return kResultWrongState;
    }
    if (const int32_t result = HandleManager::RegisterLibraryTypes(); result != kResultOk) {
        return result;
    }
    // Held to the end of Setup. The update thread may already run by then, but its passes fail the
    // TryLock in RunPass and so never see half-built groups.
    ScopedMutex lock(mutex);
    userAgent = BuildUserAgent(creation);
    if (!IsOpenSSLLockingReady()) {
        return kResultThreadFailure;
    }
    settings = creation;
    if (settings.ownUpdateThread) {
        updateThread =
            LibNew<Thread>(&KqWebToolsImpl::UpdateLoop, this, nullptr, "KqWebToolsThread");
        if (updateThread == nullptr) {
            return kResultThreadFailure;
        }
        // Set before the start, because UpdateLoop tests it first and would otherwise leave at
        // once.
        running.store(true);
        updateThread->Start(settings.updateThreadPriority);
        // A thread that failed to start is removed here, so that neither Initialize nor Shutdown
        // later tries to join it.
        if (updateThread->GetState() == Thread::kFailed) {
            running.store(false);
            LibDelete(updateThread);
            updateThread = nullptr;
            return kResultThreadFailure;
        }
    }
    TaskGroupSettings pool;
    pool.minimumWorkers = settings.defaultGroupMinWorkers;
    pool.maximumWorkers = settings.defaultGroupMaxWorkers;
    pool.workerPriority = settings.defaultGroupPriority;
    pool.shrinkDelayMs = settings.defaultGroupShrinkDelayMs;
    pool.workerStartLimitMs = settings.defaultGroupStartLimitMs;
    if (const int32_t result = CreateGroup(KqWebTools::kDefaultGroupName, pool);
        result != kResultOk) {
        return result;
    }
    // Connections with eventStream set go to this group instead of a named one, so they take no
    // workers from the default group. It is a member outside the map, which is why Shutdown clears
    // it separately.
    TaskGroupSettings events;
    events.minimumWorkers = 0;
    events.maximumWorkers = -1;  // the largest unsigned value: no limit
    events.workerPriority = 2;
    events.shrinkDelayMs = 0;
    events.workerStartLimitMs = 1000;
    if (settings.ownUpdateThread) {
        eventGroup.SetWakeHook(&KqWebToolsImpl::WakeHook, this);
    }
    eventGroup.Configure(events);
    eventGroup.ResetQueue();
    // The object's address serves as the default id, since no two live instances in a process
    // share one. A 64-bit address needs at most 16 hex digits and the terminator, well within the
    // buffer.
    if (settings.instanceId.empty()) {
        char id[32];
        std::snprintf(id, sizeof id, "%llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
        settings.instanceId = id;
    }
    // Stored last: until then CreateConnection and CreateRequest return empty handles and a pass
    // ends with kResultWrongState.
    initialized.store(true);
    return kResultOk;
}

int32_t KqWebToolsImpl::Update() {
    int32_t result = kResultOk;
    RunPass(result);
    return result;
}

// Returns false when the mutex was taken and the pass was skipped; result is then kResultOk, so
// Update reports no error for it. UpdateLoop uses the return value to retry soon.
bool KqWebToolsImpl::RunPass(int32_t& result) {
    result = kResultOk;
    const int64_t now = NowMs();
    const int64_t previous = lastUpdateMs.exchange(now);
    // A previous time of 0 counts as no earlier pass, and a clock that stood still or went back
    // gives 0 instead of a negative step. From 1000 to 1040 the step is 40.
    const int64_t elapsed = previous == 0 || now <= previous ? 0 : now - previous;
    lastElapsedMs.store(elapsed);
    // Must not block: Shutdown holds this mutex while it joins the update thread, and a thread
    // waiting for it here would never finish.
    if (!mutex.TryLock()) {
        return false;
    }
    if (!initialized.load()) {
        mutex.Unlock();
        result = kResultWrongState;
        return true;
    }
    for (auto& entry : groups) {
        entry.second->Update(elapsed);
    }
    eventGroup.Update(elapsed);
    for (UrlConnectionImpl* connection : connections) {
        connection->Tick(elapsed, now);
    }
    // Collected first, so that no walk meets an element removed under it.
    std::vector<UrlConnectionImpl*> deadConnections;
    for (UrlConnectionImpl* connection : connections) {
        if (connection->CanDelete()) {
            deadConnections.push_back(connection);
        }
    }
    std::vector<UrlRequestImpl*> deadRequests;
    for (UrlRequestImpl* request : requests) {
        if (request->CanDelete()) {
            deadRequests.push_back(request);
        }
    }
    for (UrlConnectionImpl* connection : deadConnections) {
        // The handle goes first, so that the id no longer leads to the object when its memory is
        // freed.
        HandleManager::Get().Unregister(connection->id);
        connections.erase(connection);
        LibDelete(connection);
    }
    for (UrlRequestImpl* request : deadRequests) {
        HandleManager::Get().Unregister(request->id);
        requests.erase(request);
        LibDelete(request);
    }
    // A connection or request that is not running needs no pass: one
    // released meanwhile is freed at the next (the shutdown frees the rest).
    quiet.store(std::none_of(connections.begin(), connections.end(),
                             [](const UrlConnectionImpl* connection) {
                                 return connection->state.load() == kConnectionRunning;
                             }));
    mutex.Unlock();
    return true;
}

void KqWebToolsImpl::CancelAll() {
    ScopedMutex lock(mutex);
    // Stays set until Shutdown clears it; meanwhile no new connection or request can be created,
    // so the set being emptied can't grow.
    cancelling.store(true);
    for (UrlConnectionImpl* connection : connections) {
        if (connection->state.load() == kConnectionRunning) {
            connection->Cancel();
        }
    }
}

void KqWebToolsImpl::WaitUntilEmpty(int ms) {
    if (ms == 0 || CanDelete()) {
        return;
    }
    // Counts the sleeps and not the time spent in passes: with 500 ms there are at most 50 rounds.
    // A negative limit ends after the first round.
    int64_t waited = 0;
    while (true) {
        Sleep(10);
        waited += 10;
        if (updateThread == nullptr) {
            Update();
        } else {
            // Its passes free what was released, and a quiet thread sleeps.
            Wake();
        }
        if (CanDelete() || waited >= ms) {
            return;
        }
    }
}

// Holds the mutex throughout, so no pass or creation can run in between. Groups go first, then the
// thread, then the objects that nobody holds any more.
void KqWebToolsImpl::Shutdown() {
    ScopedMutex lock(mutex);
    cancelling.store(false);
    for (auto& entry : groups) {
        LibDelete(entry.second);
    }
    groups.clear();
    eventGroup.Clear();
    // Cleared before the wake, so that a thread roused from an unlimited sleep finds it false and
    // leaves its loop. Without the wake the join below could wait forever.
    running.store(false);
    Wake();
    if (updateThread != nullptr) {
        updateThread->Join();
        LibDelete(updateThread);
        updateThread = nullptr;
    }
    for (auto it = connections.begin(); it != connections.end();) {
        UrlConnectionImpl* connection = *it;
        if (connection->CanDelete()) {
            HandleManager::Get().Unregister(connection->id);
            LibDelete(connection);
            it = connections.erase(it);
        } else {
            // A client still holds it; it stays valid but can start nothing.
            connection->Orphan();
            ++it;
        }
    }
    for (auto it = requests.begin(); it != requests.end();) {
        UrlRequestImpl* request = *it;
        if (request->CanDelete()) {
            HandleManager::Get().Unregister(request->id);
            LibDelete(request);
            it = requests.erase(it);
        } else {
            ++it;
        }
    }
    // Keeps the destructor from shutting down a second time, and makes the public calls that check
    // IsInitialized refuse from now on.
    initialized.store(false);
}

UrlConnection KqWebToolsImpl::CreateConnection(const UrlConnection::CreationSettings& given) {
    ScopedMutex lock(mutex);
    if (!initialized.load() || cancelling.load()) {
        return UrlConnection();
    }
    // Worked on as a copy, so the caller's settings keep their empty user agent when the
    // instance's own is filled in.
    UrlConnection::CreationSettings copy = given;
    if (copy.userAgent.empty()) {
        copy.userAgent = userAgent;
    }
    TaskGroup* group = nullptr;
    // An event stream ignores taskGroupName; for other connections an unknown name yields an empty
    // handle.
    if (copy.eventStream) {
        group = &eventGroup;
    } else {
        auto found = groups.find(copy.taskGroupName);
        if (found == groups.end()) {
            return UrlConnection();
        }
        group = found->second;
    }
    auto* connection = LibNew<UrlConnectionImpl>(copy, group, settings.instanceId);
    if (connection == nullptr) {
        return UrlConnection();
    }
    uint32_t id = 0;
    if (!HandleManager::Get().Register(HandleManager::ConnectionType(), HandleManager::NextSerial(),
                                       connection, &id)) {
        LibDelete(connection);
        return UrlConnection();
    }
    // Kept in the object because RunPass and Shutdown unregister it by this id. Inserting after a
    // successful registration means a failed one can delete the object with no trace in the set.
    connection->id = id;
    connections.insert(connection);
    // The update thread watches it from now on (its time in the queue, its
    // release).
    Wake();
    return UrlConnection(id);
}

UrlRequest KqWebToolsImpl::CreateRequest() {
    ScopedMutex lock(mutex);
    if (!initialized.load() || cancelling.load()) {
        return UrlRequest();
    }
    auto* request = LibNew<UrlRequestImpl>();
    if (request == nullptr) {
        return UrlRequest();
    }
    uint32_t id = 0;
    if (!HandleManager::Get().Register(HandleManager::RequestType(), HandleManager::NextSerial(),
                                       request, &id)) {
        LibDelete(request);
        return UrlRequest();
    }
    request->id = id;
    requests.insert(request);
    Wake();
    return UrlRequest(id);
}

// --- KqWebTools ---

KqWebTools::~KqWebTools() {
    Reset();
}

KqWebTools::KqWebTools(const KqWebTools& other) : impl_(other.impl_) {
    if (impl_ != nullptr) {
        impl_->AddRef();
    }
}

KqWebTools& KqWebTools::operator=(const KqWebTools& other) {
    // Covers two references to the same instance and two empty ones, where the count needs no
    // change.
    if (this == &other || impl_ == other.impl_) {
        return *this;
    }
    // If this was the last reference to the old instance, the assignment waits for its connections
    // to end, with a limit of 500 ms of sleeps.
    Reset();
    impl_ = other.impl_;
    if (impl_ != nullptr) {
        impl_->AddRef();
    }
    return *this;
}

int32_t KqWebTools::Initialize(const CreationSettings& settings) {
    if (IsInitialized()) {
        return kResultWrongState;
    }
    // An uninitialized reference may still point to an instance that was shut down; it is let go
    // before a new one is made.
    Reset();
    auto* impl = LibNew<KqWebToolsImpl>();
    if (impl == nullptr) {
        return kResultOutOfMemory;
    }
    impl->AddRef();
    if (const int32_t result = impl->Setup(settings); result != kResultOk) {
        // Setup can fail after its thread has started. The destructor calls Shutdown for an
        // initialized instance only, so the thread has to be stopped and joined here, before the
        // object it uses is deleted.
        impl->running.store(false);
        impl->Wake();
        if (impl->updateThread != nullptr) {
            impl->updateThread->Join();
            LibDelete(impl->updateThread);
            impl->updateThread = nullptr;
        }
        LibDelete(impl);
        return result;
    }
    impl_ = impl;
    return kResultOk;
}

bool KqWebTools::IsInitialized() const {
    return impl_ != nullptr && impl_->initialized.load();
}

int32_t KqWebTools::Update() {
    if (!IsInitialized()) {
        return kResultInvalidHandle;
    }
    return impl_->Update();
}

int32_t KqWebTools::CancelAll() {
    if (!IsInitialized()) {
        return kResultInvalidHandle;
    }
    impl_->CancelAll();
    return kResultOk;
}

// Clears impl_ first, so this reference is empty whatever follows. With other references left,
// that is all; the last one cancels, gives passes time to free what ends, and then shuts down.
int32_t KqWebTools::Drop(int waitMs) {
    KqWebToolsImpl* impl = impl_;
    impl_ = nullptr;
    if (impl == nullptr) {
        return kResultOk;
    }
    if (impl->Release() > 0) {
        return kResultOk;
    }
    if (impl->initialized.load()) {
        impl->CancelAll();
        impl->WaitUntilEmpty(waitMs);
        impl->Shutdown();
    }
    if (impl->CanDelete()) {
        LibDelete(impl);
    }
    // Otherwise a client still holds a connection or request handle: the
    // instance stays behind, shut down, so that those handles stay safe.
    return kResultOk;
}

int32_t KqWebTools::Terminate() {
    if (!IsInitialized()) {
        return kResultInvalidHandle;
    }
    // Unlike Reset, which just gives up its own share, this refuses while copies exist: a count of
    // 2 returns kResultWrongState and leaves the instance running.
    if (impl_->GetRefCount() > 1) {
        return kResultWrongState;
    }
    return Drop(500);
}

int32_t KqWebTools::Reset() {
    return Drop(500);
}

UrlConnection KqWebTools::CreateUrlConnection() {
    return CreateUrlConnection(UrlConnection::CreationSettings());
}

UrlConnection KqWebTools::CreateUrlConnection(const UrlConnection::CreationSettings& settings) {
    // Testing for null is enough here, as CreateConnection checks initialized itself under the
    // mutex, where a Shutdown can't come in between.
    if (impl_ == nullptr) {
        return UrlConnection();
    }
    return impl_->CreateConnection(settings);
}

UrlRequest KqWebTools::CreateUrlRequest() {
    if (impl_ == nullptr) {
        return UrlRequest();
    }
    return impl_->CreateRequest();
}

std::string KqWebTools::GetUserAgent() const {
    if (!IsInitialized()) {
        return "";
    }
    // The returned string is copied before the lock is released, so the caller gets its own text.
    ScopedMutex lock(impl_->mutex);
    return impl_->userAgent;
}

std::string KqWebTools::GetInstanceId() const {
    if (!IsInitialized()) {
        return "";
    }
    ScopedMutex lock(impl_->mutex);
    return impl_->settings.instanceId;
}

}  // namespace kqwebtools
