// The client's worker queues.
#include "Nimbra/ThreadManager.h"

#include <kqwebtools/result.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "Nimbra/NimbraDispatch.h"
#include "Nimbra/NimbraWake.h"

namespace {

// Never destroyed: a worker still letting go of the last client while the
// process exits takes it after static destructors have run.
kqwebtools::Mutex& SingletonLock() {
    static kqwebtools::Mutex* lock = new kqwebtools::Mutex();
    return *lock;
}

// Written under the singleton lock; read without it on the client's pass,
// which needs no lock once the manager exists.
std::atomic<ThreadManager*> gInstance{nullptr};

// Worker threads let go by a queue that was torn down from inside them. They
// cannot join themselves, so they wait here until they have returned: the
// next manager's creation, or the program's exit, joins and frees them.
class OrphanedThreads {
public:
    ~OrphanedThreads() { JoinFinished(true); }
    void Add(std::unique_ptr<kqwebtools::Thread> thread) {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.push_back(std::move(thread));
    }
    void JoinFinished(bool all) {
        std::vector<std::unique_ptr<kqwebtools::Thread>> finished;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = threads_.begin(); it != threads_.end();) {
                if (all || (*it)->GetState() != kqwebtools::Thread::kRunning) {
                    finished.push_back(std::move(*it));
                    it = threads_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // The destructor joins; a thread still finishing is waited for.
        finished.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<kqwebtools::Thread>> threads_;
};

OrphanedThreads& Orphans() {
    static OrphanedThreads orphans;
    return orphans;
}

// The call this thread runs as a worker, so that a queue torn down from inside
// its own worker does not wait for itself.
thread_local ThreadManager::QueuedCall* tRunningCall = nullptr;

void WorkerEntry(void* queue, void* argument) {
    auto* call = static_cast<ThreadManager::QueuedCall*>(argument);
    tRunningCall = call;
    call->Run(queue);
    tRunningCall = nullptr;
    if (call->orphaned) {
        delete call;
    }
}

void CompleteAll(ThreadManager::CallList& cancelled) {
    for (std::unique_ptr<ThreadManager::QueuedCall>& call : cancelled) {
        call->CompleteCancelled();
        call.reset();
    }
    cancelled.clear();
}

}  // namespace

ThreadManager::QueuedCall::QueuedCall(NimbraAsyncRequest* call) : kind(0), asyncCall(call) {}
ThreadManager::QueuedCall::QueuedCall(NimbraRequest* owned) : kind(1), request(owned) {}
ThreadManager::QueuedCall::~QueuedCall() = default;

int32_t ThreadManager::QueuedCall::GetRequestType() const {
    if (kind == 1 && request) {
        return request->GetRequestType();
    }
    if (kind == 0 && asyncCall) {
        return asyncCall->requestType;
    }
    return -1;
}

int32_t ThreadManager::QueuedCall::GetPriority() const {
    return kind == 1 && request ? request->GetPriority() : 50;
}

bool ThreadManager::QueuedCall::IsCanceled() const {
    return kind == 1 && request && request->IsCanceled();
}

void ThreadManager::QueuedCall::CompleteCancelled() {
    if (kind == 1 && request) {
        request->SetResponseCode(606);
        NimbraDispatch::RunRequestCallback(*request);
    } else if (kind == 0 && asyncCall) {
        NimbraDispatch::RunAsyncCallback(*asyncCall, "", 606);
    }
}

void ThreadManager::QueuedCall::Run(void* queue) {
    if (kind == 1 && request) {
        NimbraDispatch::DispatchRequest(queue, request.get());
    } else if (kind == 0 && asyncCall) {
        NimbraDispatch::DispatchAsyncCall(queue, asyncCall.get());
    }
}

ThreadManager::Queue::Queue(int32_t workerLimit)
    : workerLimit_(workerLimit > 0 ? workerLimit : 1), slots_(workerLimit_) {
    pending_.reserve(100);
}

ThreadManager::Queue::~Queue() {
    CallList cancelled;
    for (;;) {
        CancelPending(cancelled);
        CompleteAll(cancelled);
        mutex_.Lock();
        ReapLocked();
        // A worker of this queue that tears the queue down cannot be joined
        // by itself: it is let go and frees its call once its dispatcher ends.
        for (Slot& slot : slots_) {
            if (slot.call != nullptr && slot.call == tRunningCall) {
                slot.call->orphaned = true;
                Orphans().Add(std::move(slot.thread));
                slot.call = nullptr;
                --running_;
            }
        }
        RecountLocked();
        const int32_t running = running_;
        mutex_.Unlock();
        if (running == 0) {
            break;
        }
        kqwebtools::Sleep(1);
    }
}

void ThreadManager::Queue::Push(std::unique_ptr<QueuedCall> call) {
    {
        kqwebtools::ScopedMutex lock(mutex_);
        pending_.push_back(std::move(call));
        RecountLocked();
    }
    nimbra::NoteClientWork();
}

void ThreadManager::Queue::Update(CallList& cancelled) {
    if (IsIdle()) {
        return;
    }
    bool ready = false;
    {
        kqwebtools::ScopedMutex lock(mutex_);
        ReapLocked();
        ready = running_ < workerLimit_ && !pending_.empty();
    }
    if (ready) {
        StartNext(cancelled);
    }
}

void ThreadManager::Queue::StartNext(CallList& cancelled) {
    kqwebtools::ScopedMutex lock(mutex_);
    if (pending_.empty() || running_ >= workerLimit_) {
        return;
    }
    std::stable_sort(
        pending_.begin(), pending_.end(),
        [](const std::unique_ptr<QueuedCall>& a, const std::unique_ptr<QueuedCall>& b) {
            return a->GetPriority() > b->GetPriority();
        });
    while (!pending_.empty()) {
        std::unique_ptr<QueuedCall> call = std::move(pending_.front());
        pending_.erase(pending_.begin());
        if (call->IsCanceled()) {
            cancelled.push_back(std::move(call));
            RecountLocked();
            continue;
        }
        auto it = std::find_if(slots_.begin(), slots_.end(),
                               [](const Slot& slot) { return slot.call == nullptr; });
        QueuedCall* running = call.release();
        it->thread = std::make_unique<kqwebtools::Thread>(&WorkerEntry, this, running,
                                                          "Thread from ThreadManager");
        it->call = running;
        ++running_;
        RecountLocked();
        it->thread->Start(2);
        return;
    }
}

void ThreadManager::Queue::Reap() {
    kqwebtools::ScopedMutex lock(mutex_);
    ReapLocked();
}

void ThreadManager::Queue::ReapLocked() {
    for (Slot& slot : slots_) {
        if (slot.call == nullptr) {
            continue;
        }
        const int32_t state = slot.thread->GetState();
        if (state == kqwebtools::Thread::kRunning) {
            continue;
        }
        if (state == kqwebtools::Thread::kFailed) {
            // The system refused the thread: the call waits for a later update.
            pending_.emplace_back(slot.call);
        } else {
            slot.thread->Join();
            delete slot.call;
        }
        slot.thread.reset();
        slot.call = nullptr;
        --running_;
    }
    RecountLocked();
}

void ThreadManager::Queue::RecountLocked() {
    const size_t busy = pending_.size() + static_cast<size_t>(running_);
    busy_.store(busy, std::memory_order_release);
    queued_.store(pending_.size(), std::memory_order_release);
    if (busyMask_ != nullptr) {
        if (busy != 0) {
            busyMask_->fetch_or(busyBit_, std::memory_order_release);
        } else {
            busyMask_->fetch_and(~busyBit_, std::memory_order_release);
        }
    }
}

void ThreadManager::Queue::ReportBusyTo(std::atomic<uint32_t>* mask, uint32_t bit) {
    kqwebtools::ScopedMutex lock(mutex_);
    busyMask_ = mask;
    busyBit_ = bit;
    RecountLocked();
}

void ThreadManager::Queue::CancelPending(CallList& cancelled) {
    kqwebtools::ScopedMutex lock(mutex_);
    for (std::unique_ptr<QueuedCall>& call : pending_) {
        cancelled.push_back(std::move(call));
    }
    pending_.clear();
    RecountLocked();
}

void ThreadManager::Queue::CancelType(int32_t type, CallList& cancelled) {
    kqwebtools::ScopedMutex lock(mutex_);
    CallList kept;
    kept.reserve(pending_.capacity());
    for (std::unique_ptr<QueuedCall>& call : pending_) {
        if (call->GetRequestType() == type) {
            cancelled.push_back(std::move(call));
        } else {
            kept.push_back(std::move(call));
        }
    }
    pending_.swap(kept);
    RecountLocked();
}

bool ThreadManager::Queue::HasType(int32_t type) {
    kqwebtools::ScopedMutex lock(mutex_);
    for (const Slot& slot : slots_) {
        if (slot.call != nullptr && slot.call->GetRequestType() == type) {
            return true;
        }
    }
    return std::any_of(
        pending_.begin(), pending_.end(),
        [type](const std::unique_ptr<QueuedCall>& call) { return call->GetRequestType() == type; });
}

int32_t ThreadManager::Queue::RunningCount() {
    kqwebtools::ScopedMutex lock(mutex_);
    return running_;
}

int32_t ThreadManager::Queue::OtherRunningCount() {
    kqwebtools::ScopedMutex lock(mutex_);
    int32_t others = 0;
    for (const Slot& slot : slots_) {
        if (slot.call != nullptr && slot.call != tRunningCall) {
            ++others;
        }
    }
    return others;
}

size_t ThreadManager::Queue::PendingCount() {
    kqwebtools::ScopedMutex lock(mutex_);
    return pending_.size();
}

ThreadManager::ThreadManager() {
    for (int32_t i = 0; i < kQueueCount; ++i) {
        queues_[i] = std::make_unique<Queue>(GetServiceThreadLimit());
        queues_[i]->ReportBusyTo(&busyQueues_, 1u << i);
    }
}

ThreadManager::~ThreadManager() {
    for (std::unique_ptr<Queue>& queue : queues_) {
        queue.reset();
    }
}

ThreadManager* ThreadManager::GetInstance() {
    if (ThreadManager* manager = gInstance.load(std::memory_order_acquire)) {
        return manager;
    }
    kqwebtools::ScopedMutex lock(SingletonLock());
    ThreadManager* manager = gInstance.load(std::memory_order_relaxed);
    if (manager == nullptr) {
        Orphans().JoinFinished(false);
        manager = new ThreadManager();
        gInstance.store(manager, std::memory_order_release);
    }
    return manager;
}

void ThreadManager::Release() {
    ThreadManager* manager = nullptr;
    {
        kqwebtools::ScopedMutex lock(SingletonLock());
        manager = gInstance.load(std::memory_order_relaxed);
    }
    if (manager == nullptr) {
        return;
    }
    manager->mutex_.Lock();
    const int32_t count = manager->references_--;
    if (count == 1) {
        SingletonLock().Lock();
        if (gInstance.load(std::memory_order_relaxed) == manager) {
            gInstance.store(nullptr, std::memory_order_release);
        }
        SingletonLock().Unlock();
        manager->mutex_.Unlock();
        delete manager;
        return;
    }
    manager->mutex_.Unlock();
}

int32_t ThreadManager::Add(std::unique_ptr<QueuedCall> call) {
    const int32_t group = ServiceGroupOfType(call->GetRequestType());
    kqwebtools::ScopedMutex lock(mutex_);
    queues_[group]->Push(std::move(call));
    return 0;
}

int32_t ThreadManager::AddAsyncCall(NimbraAsyncRequest* call) {
    if (call == nullptr) {
        return 0;
    }
    return Add(std::make_unique<QueuedCall>(call));
}

int32_t ThreadManager::AddRequest(NimbraRequest* request) {
    if (request == nullptr) {
        return 0;
    }
    return Add(std::make_unique<QueuedCall>(request));
}

bool ThreadManager::HasNoQueuedCalls() const {
    const uint32_t busy = busyQueues_.load(std::memory_order_acquire);
    for (int32_t i = 0; i < kQueueCount; ++i) {
        if ((busy & (1u << i)) != 0 && !queues_[i]->HasNoPendingCalls()) {
            return false;
        }
    }
    return true;
}

void ThreadManager::Update() {
    // The client's thread runs this thousands of times a second and nearly
    // always finds every queue idle: then it takes no lock at all. A queue
    // that turns busy meanwhile is seen by the next update.
    const uint32_t busy = busyQueues_.load(std::memory_order_acquire);
    if (busy == 0) {
        return;
    }
    CallList cancelled;
    {
        kqwebtools::ScopedMutex lock(mutex_);
        for (int32_t i = 0; i < kQueueCount; ++i) {
            if ((busy & (1u << i)) != 0) {
                queues_[i]->Update(cancelled);
            }
        }
    }
    CompleteAll(cancelled);
}

void ThreadManager::ReapFinished() {
    kqwebtools::ScopedMutex lock(mutex_);
    for (std::unique_ptr<Queue>& queue : queues_) {
        queue->Reap();
    }
}

bool ThreadManager::JoinWorkers(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
    for (;;) {
        int32_t running = 0;
        {
            kqwebtools::ScopedMutex lock(mutex_);
            for (std::unique_ptr<Queue>& queue : queues_) {
                queue->Reap();
                running += queue->OtherRunningCount();
            }
        }
        if (running == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        kqwebtools::Sleep(1);
    }
}

void ThreadManager::CancelQueue(int32_t type) {
    CallList cancelled;
    {
        kqwebtools::ScopedMutex lock(mutex_);
        queues_[ServiceGroupOfType(type)]->CancelPending(cancelled);
    }
    CompleteAll(cancelled);
}

void ThreadManager::CancelProfileCalls() {
    CallList cancelled;
    {
        kqwebtools::ScopedMutex lock(SingletonLock());
        ThreadManager* manager = gInstance.load(std::memory_order_relaxed);
        if (manager == nullptr) {
            return;
        }
        for (int32_t type = 1022; type <= 1032; ++type) {
            manager->queues_[1]->CancelType(type, cancelled);
        }
        manager->queues_[11]->CancelType(3001, cancelled);
    }
    CompleteAll(cancelled);
}

bool ThreadManager::HasProfileCalls() {
    kqwebtools::ScopedMutex lock(SingletonLock());
    ThreadManager* manager = gInstance.load(std::memory_order_relaxed);
    if (manager == nullptr) {
        return false;
    }
    for (int32_t type = 1022; type <= 1032; ++type) {
        if (manager->queues_[1]->HasType(type)) {
            return true;
        }
    }
    return false;
}
