#include "kqwebtools/thread.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "kqf/lock.h"
#include "kqwebtools/result.h"
#include "kqwebtools/test_hooks.h"
#include "lib_alloc.h"
#include "platform/native_thread.h"
#include "platform/thread_priority.h"

namespace kqwebtools {

namespace {

std::atomic<testing::ThreadStartFilter> g_threadStartFilter{nullptr};
std::atomic<int> g_threadStartDelayMs{0};
std::atomic<testing::ThreadStartGate> g_threadStartGate{nullptr};

}  // namespace

namespace testing {
void SetThreadStartFilter(ThreadStartFilter filter) {
    g_threadStartFilter.store(filter);
}
void SetThreadStartDelayMs(int milliseconds) {
    g_threadStartDelayMs.store(milliseconds);
}
void SetThreadStartGate(ThreadStartGate gate) {
    g_threadStartGate.store(gate);
}
}  // namespace testing

char* LibStrdup(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(LibAlloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

// --- Mutex, Condition ---

Mutex::Mutex() : mutex_(LibNew<kqf::Mutex>(kqf::Mutex::kNormal)) {}

Mutex::~Mutex() {
    LibDelete(mutex_);
}

void Mutex::Lock() {
    if (mutex_ != nullptr) {
        mutex_->Lock();
    }
}

void Mutex::Unlock() {
    if (mutex_ != nullptr) {
        mutex_->Unlock();
    }
}

bool Mutex::TryLock() {
    return mutex_ != nullptr && mutex_->TryLock();
}

Condition::Condition(Mutex& mutex)
    : condition_(mutex.Native() != nullptr ? LibNew<kqf::Condition>(*mutex.Native()) : nullptr) {}

Condition::~Condition() {
    LibDelete(condition_);
}

bool Condition::Signal() {
    return condition_ != nullptr && condition_->Signal();
}

bool Condition::Wait(uint32_t timeoutMs) {
    return condition_ != nullptr && condition_->Wait(timeoutMs);
}

// --- Thread ---

Thread::Thread(TaskEntry entry, void* data, void* argument, const char* name)
    : entry_(entry), data_(data), argument_(argument), name_(LibStrdup(name)) {
    native_ = LibNew<platform::NativeThread>();
    state_.store(native_ != nullptr ? kCreated : kFailed);
}

Thread::~Thread() {
    Join();
    LibDelete(native_);
    LibFree(name_);
}

int Thread::PriorityForLevel(int level, int current, int minimum, int maximum) {
    // Halves round towards minus infinity, also for negative sums.
    const auto half = [](int sum) { return sum >= 0 ? sum / 2 : -((-sum + 1) / 2); };
    switch (level) {
        case 0:
            return minimum;
        case 1:
            return half(current + minimum);
        case 2:
            return current;
        case 3:
            return half(current + maximum);
        case 4:
            return maximum;
        default:
            return current;
    }
}

void Thread::Trampoline(Thread* thread) {
    if (const int delay = g_threadStartDelayMs.load(); delay > 0) {
        Sleep(delay);
    }
    if (const testing::ThreadStartGate gate = g_threadStartGate.load()) {
        gate(thread->name_ != nullptr ? thread->name_ : "");
    }
    if (thread->priorityLevel_ != 2) {
        platform::SchedulingPriority scheduling;
        if (platform::QueryCurrentThreadScheduling(scheduling)) {
            const int priority = PriorityForLevel(thread->priorityLevel_, scheduling.current,
                                                  scheduling.minimum, scheduling.maximum);
            if (priority != scheduling.current) {
                platform::SetCurrentThreadPriority(priority);
            }
        }
    }
    if (thread->entry_ != nullptr) {
        thread->entry_(thread->data_, thread->argument_);
    }
    thread->state_.store(kCreated);
}

void Thread::Start(int priorityLevel) {
    if (native_ == nullptr) {
        return;
    }
    priorityLevel_ = priorityLevel;
    state_.store(kRunning);
    const testing::ThreadStartFilter filter = g_threadStartFilter.load();
    if (filter != nullptr && !filter(name_ != nullptr ? name_ : "")) {
        state_.store(kFailed);
        return;
    }
    platform::ThreadOptions options;
    options.stackSize = kStackSize;
    if (name_ != nullptr) {
        options.name = name_;
    }
    if (!native_->Start([this] { Trampoline(this); }, options)) {
        state_.store(kFailed);
    }
}

void Thread::Join() {
    if (native_ != nullptr && native_->Joinable()) {
        native_->Join();
    }
}

// --- WorkerThread ---

namespace {

std::string WorkerName(uint32_t number) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "Worker Thread[%u]", number);
    return buffer;
}

}  // namespace

WorkerThread::WorkerThread(uint32_t number)
    : thread_(&WorkerThread::Loop, this, nullptr, WorkerName(number).c_str()), condition_(mutex_) {}

WorkerThread::~WorkerThread() = default;

void WorkerThread::Loop(void* self, void*) {
    auto* worker = static_cast<WorkerThread*>(self);
    worker->mutex_.Lock();
    while (worker->state_.load() != kStopping) {
        worker->state_.store(kWaiting);
        // Give waits for this mutex, so a task handed over after the call
        // still finds the worker waiting.
        if (worker->wakeHook_ != nullptr) {
            worker->wakeHook_(worker->wakeData_);
        }
        worker->condition_.Wait(0);
        if (worker->slot_.entry != nullptr) {
            const Task task = worker->slot_;
            task.entry(task.data, task.argument);
            worker->slot_ = Task{};
        }
    }
    // Each worker leaves OpenSSL's per-thread state behind otherwise.
    OPENSSL_thread_stop();
    worker->mutex_.Unlock();
}

int32_t WorkerThread::Give(const Task& task) {
    {
        ScopedMutex lock(mutex_);
        if (state_.load() != kWaiting) {
            return kResultWrongState;
        }
        if (task.entry == nullptr) {
            return kResultOk;
        }
        if (!condition_.Usable()) {
            return kResultFailure;
        }
        slot_ = task;
        state_.store(kHandedOver);
    }
    // Signalled once the mutex is free, so that the worker does not wake
    // into a mutex still held here. The worker waits from the moment it said
    // it was waiting until it wakes, and it takes the slot whenever it wakes,
    // so the task can be neither missed nor run twice.
    condition_.Signal();
    return kResultOk;
}

void WorkerThread::Stop() {
    mutex_.Lock();
    slot_ = Task{};
    const int32_t previous = state_.exchange(kStopping);
    if (previous == kWaiting) {
        condition_.Signal();
    }
    mutex_.Unlock();
    thread_.Join();
    state_.store(kStopped);
}

// --- TaskGroup ---

TaskGroup::TaskGroup() = default;

TaskGroup::~TaskGroup() {
    Clear();
}

void TaskGroup::StopAllWorkers() {
    for (WorkerThread* worker : workers_) {
        worker->Stop();
        LibDelete(worker);
    }
    workers_.clear();
}

int32_t TaskGroup::Configure(const TaskGroupSettings& settings) {
    if (settings.minimumWorkers == 0 && settings.maximumWorkers == 0) {
        return kResultNoWorkers;
    }
    ScopedMutex lock(mutex_);
    StopAllWorkers();
    idleMs_ = 0;
    settings_ = settings;
    for (int32_t i = 0; i < settings.minimumWorkers; ++i) {
        CreateWorker();
    }
    idleMs_ = 0;
    return kResultOk;
}

void TaskGroup::ResetQueue() {
    ScopedMutex lock(mutex_);
    queue_.clear();
    tokenCounter_ = 0;
}

void TaskGroup::Clear() {
    ScopedMutex lock(mutex_);
    StopAllWorkers();
    queue_.clear();
    settings_.minimumWorkers = 0;
    settings_.maximumWorkers = 0;
}

int32_t TaskGroup::CreateWorker() {
    auto* worker = LibNew<WorkerThread>(static_cast<uint32_t>(workers_.size()));
    if (worker == nullptr) {
        return kResultOutOfMemory;
    }
    if (worker->GetState() != WorkerThread::kStopped) {
        LibDelete(worker);
        return kResultWrongState;
    }
    worker->startWaitMs = 0;
    worker->SetWakeHook(wakeHook_, wakeData_);
    worker->GetThread().Start(settings_.workerPriority);
    if (worker->GetThread().GetState() == Thread::kFailed) {
        LibDelete(worker);
        return kResultThreadFailure;
    }
    std::this_thread::yield();
    workers_.push_back(worker);
    return kResultOk;
}

int32_t TaskGroup::Dispatch(const Task& task) {
    if (AllowsNoWorker()) {
        return kResultWrongState;
    }
    for (WorkerThread* worker : workers_) {
        if (worker->GetState() == WorkerThread::kWaiting) {
            return worker->Give(task);
        }
    }
    if (workers_.size() >= static_cast<uint32_t>(settings_.maximumWorkers)) {
        return kResultNoCapacity;
    }
    if (const int32_t result = CreateWorker(); result != kResultOk) {
        return result;
    }
    idleMs_ = 0;
    WorkerThread* fresh = workers_.back();
    if (fresh->GetState() != WorkerThread::kWaiting) {
        return kResultWrongState;
    }
    return fresh->Give(task);
}

int32_t TaskGroup::AddTask(const Task& task, int32_t priority, uint64_t* token) {
    ScopedMutex lock(mutex_);
    if (AllowsNoWorker()) {
        return kResultThreadFailure;
    }
    if (token == nullptr) {
        return kResultInvalidArgument;
    }
    *token = ++tokenCounter_;
    auto place = queue_.begin();
    while (place != queue_.end() && place->priority >= priority) {
        ++place;
    }
    queue_.insert(place, QueuedTask{task, *token, priority});
    if (wakeHook_ != nullptr) {
        wakeHook_(wakeData_);
    }
    return kResultOk;
}

void TaskGroup::SetWakeHook(WakeHook hook, void* data) {
    ScopedMutex lock(mutex_);
    wakeHook_ = hook;
    wakeData_ = data;
}

int32_t TaskGroup::RemoveTask(uint64_t token) {
    ScopedMutex lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->token == token) {
            queue_.erase(it);
            return kResultOk;
        }
    }
    return kResultThreadFailure;
}

bool TaskGroup::IsQueued(uint64_t token) {
    ScopedMutex lock(mutex_);
    for (const QueuedTask& queued : queue_) {
        if (queued.token == token) {
            return true;
        }
    }
    return false;
}

void TaskGroup::UpdatePool(int64_t elapsedMs, bool queueEmpty) {
    if (workers_.size() <= static_cast<size_t>(std::max<int32_t>(settings_.minimumWorkers, 0)) ||
        !queueEmpty) {
        return;
    }
    const int64_t before = idleMs_;
    idleMs_ += elapsedMs;
    if (before != 0 && idleMs_ > settings_.shrinkDelayMs) {
        for (size_t i = 0; i < workers_.size();) {
            WorkerThread* worker = workers_[i];
            if (worker->GetState() != WorkerThread::kWaiting) {
                ++i;
                continue;
            }
            worker->Stop();
            LibDelete(worker);
            workers_.erase(workers_.begin() + static_cast<ptrdiff_t>(i));
            idleMs_ = 0;
            if (settings_.shrinkDelayMs != 0) {
                break;
            }
        }
    }
    for (size_t i = 0; i < workers_.size();) {
        WorkerThread* worker = workers_[i];
        if (worker->GetState() != WorkerThread::kStopped) {
            worker->startWaitMs = 0;
            ++i;
            continue;
        }
        const int64_t waited = worker->startWaitMs;
        worker->startWaitMs += elapsedMs;
        if (waited != 0 && worker->startWaitMs > settings_.workerStartLimitMs) {
            worker->Stop();
            LibDelete(worker);
            workers_.erase(workers_.begin() + static_cast<ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

int32_t TaskGroup::Update(int64_t elapsedMs) {
    ScopedMutex lock(mutex_);
    if (AllowsNoWorker()) {
        return kResultThreadFailure;
    }
    UpdatePool(elapsedMs, queue_.empty());
    if (queue_.empty()) {
        return kResultOk;
    }
    uint64_t attempts = 0;
    for (WorkerThread* worker : workers_) {
        attempts += worker->GetState() == WorkerThread::kWaiting ? 1 : 0;
    }
    const uint64_t maximum = static_cast<uint32_t>(settings_.maximumWorkers);
    if (workers_.size() < maximum) {
        attempts += maximum - workers_.size();
    }
    std::list<QueuedTask> aside;
    while (attempts > 0 && !queue_.empty()) {
        --attempts;
        QueuedTask queued = queue_.front();
        queue_.pop_front();
        if (queued.task.entry != nullptr && Dispatch(queued.task) != kResultOk) {
            aside.push_back(queued);
        }
    }
    queue_.splice(queue_.begin(), aside);
    return kResultOk;
}

bool TaskGroup::NoWorkerStarted() {
    ScopedMutex lock(mutex_);
    for (WorkerThread* worker : workers_) {
        if (worker->GetState() != WorkerThread::kStopped) {
            return false;
        }
    }
    return true;
}

TaskGroupSettings TaskGroup::GetSettings() {
    ScopedMutex lock(mutex_);
    return settings_;
}

size_t TaskGroup::WorkerCount() {
    ScopedMutex lock(mutex_);
    return workers_.size();
}

size_t TaskGroup::CountWorkers(int32_t state) {
    ScopedMutex lock(mutex_);
    size_t count = 0;
    for (WorkerThread* worker : workers_) {
        count += worker->GetState() == state ? 1 : 0;
    }
    return count;
}

size_t TaskGroup::QueueLength() {
    ScopedMutex lock(mutex_);
    return queue_.size();
}

}  // namespace kqwebtools
