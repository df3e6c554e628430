// The lobby rooms client's manager and its thread.
#include "Nimbra/HalcetManager.h"

#include <kqwebtools/result.h>

#include "Nimbra/Nimbra.h"

namespace {

// Process-wide, not the manager's: a second Initialize finds it set.
std::atomic<bool> gHalcetInitialized{false};
// Read afresh after each cycle, so a new value counts from the next sleep on.
std::atomic<int> gHalcetCycleSleepMs{100};
std::weak_ptr<HalcetManager> gHalcetShared;

}  // namespace

HalcetManager* HalcetManager::GetInstance() {
    // Never destroyed: its thread runs until the process ends.
    static HalcetManager* instance = new HalcetManager();
    return instance;
}

std::shared_ptr<HalcetManager> HalcetManager::GetShared() {
    return gHalcetShared.lock();
}

// Drops the weak reference alone; the manager from GetInstance is not touched.
void HalcetManager::Release() {
    gHalcetShared.reset();
}

void HalcetManager::SetCycleSleepForTesting(int milliseconds) {
    gHalcetCycleSleepMs = milliseconds;
}

int32_t HalcetManager::Initialize(const std::string& clientId) {
    // The exchange tests and sets the flag in one step, so of several callers one builds the parts
    // and starts the thread. The others get 0 and their clientId is ignored.
    if (gHalcetInitialized.exchange(true))
        return 0;
    client_ = Nimbra::GetInstance();
    clientId_ = clientId;
    threadPriority_ = kThreadPriority;
    matchmaker_ = std::make_unique<HalcetMatchmaker>(client_, clientId_);
    // Release order publishes a finished object: a thread that acquires the pointer also sees
    // everything its constructor wrote.
    lobby_.store(new HalcetLobbyConnection(client_, clientId_, &completions_),
                 std::memory_order_release);
    controller_.store(new HalcetGameController(client_, clientId_, &completions_),
                      std::memory_order_release);
    // Must be set before the thread starts, since ThreadMain tests it first and would otherwise
    // leave at once.
    running_ = true;
    completions_.Clear();
    thread_ = std::make_unique<kqwebtools::Thread>(&HalcetManager::ThreadMain, this, nullptr,
                                                   kThreadName);
    thread_->Start(threadPriority_);
    return 0;
}

void HalcetManager::ThreadMain(void* data, void*) {
    auto* manager = static_cast<HalcetManager*>(data);
    while (manager->running_) {
        manager->Update();
        kqwebtools::Sleep(gHalcetCycleSleepMs.load());
    }
}

// Completions go first, so callbacks run on this thread before the connections are stepped. The
// completion of a reset handled in this cycle is queued after Deliver has returned and reaches its
// callback in the next cycle.
void HalcetManager::Update() {
    completions_.Deliver();
    ProcessReset();
    if (HalcetLobbyConnection* lobby = GetLobbyConnection())
        lobby->Update();
    if (HalcetGameController* controller = GetGameController())
        controller->Update();
}

// Records the wish and returns; the reset itself happens on the manager's thread. There is one
// slot for it, so a second call before the next cycle replaces the values of the first.
void HalcetManager::RequestReset(HalcetRequestCallback callback, void* userData, uint64_t value) {
    kqwebtools::ScopedMutex locked(resetLock_);
    resetCallback_ = callback;
    resetUserData_ = userData;
    resetValue_ = value;
    resetPending_ = true;
}

void HalcetManager::ProcessReset() {
    kqwebtools::ScopedMutex locked(resetLock_);
    if (!resetPending_)
        return;
    if (HalcetLobbyConnection* lobby = GetLobbyConnection())
        lobby->Reset(7);
    if (HalcetGameController* controller = GetGameController())
        controller->Reset(7);
    if (matchmaker_)
        matchmaker_->Clear();
    // The caller's callback is not run here but queued through a request handle, so it runs from
    // Deliver, when resetLock_ is free again.
    HalcetRequest done(HalcetRequest::kReset, &completions_, resetCallback_, resetUserData_,
                       resetValue_);
    done.Complete(resetCallback_ != nullptr ? HalcetRequest::kDone : HalcetRequest::kFailed);
    // The queue holds its own copy of the handle, which keeps the shared state alive until
    // delivery.
    done.Release();
    resetPending_ = false;
    resetCallback_ = nullptr;
    resetUserData_ = nullptr;
    resetValue_ = 0;
}
