// Threads, mutexes and task groups of the HTTP client library. A task group is
// a priority queue of tasks served by a pool of worker threads that grows on
// demand up to a maximum and shrinks when the queue stays empty; the library
// instance's update pass drives it. The online client uses the thread and
// mutex classes directly as well.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

namespace kqf {
class Mutex;
class Condition;
}  // namespace kqf

namespace platform {
class NativeThread;
}

namespace kqwebtools {

// A normal (non-recursive) mutex.
class Mutex {
public:
    Mutex();
    virtual ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    bool TryLock();
    kqf::Mutex* Native() { return mutex_; }

private:
    kqf::Mutex* mutex_;
};

class ScopedMutex {
public:
    explicit ScopedMutex(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~ScopedMutex() { mutex_.Unlock(); }
    ScopedMutex(const ScopedMutex&) = delete;
    ScopedMutex& operator=(const ScopedMutex&) = delete;

private:
    Mutex& mutex_;
};

// A condition variable bound to one mutex for its whole life.
class Condition {
public:
    explicit Condition(Mutex& mutex);
    virtual ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    bool Signal();
    // Whether the condition could be made (Signal and Wait fail otherwise).
    bool Usable() const { return condition_ != nullptr; }
    // With the bound mutex held; 0 waits without limit.
    bool Wait(uint32_t timeoutMs);

private:
    kqf::Condition* condition_;
};

using TaskEntry = void (*)(void* data, void* argument);

// A thread with a 64 KB stack (raised for sanitizer builds) started at one of
// five priority levels: 0 the policy's minimum, 1 halfway down, 2 unchanged,
// 3 halfway up, 4 the maximum.
class Thread {
public:
    enum State : int32_t { kCreated = 1, kRunning = 2, kFailed = 3 };
    static constexpr size_t kStackSize = 65536;

    Thread(TaskEntry entry, void* data, void* argument, const char* name);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Start(int priorityLevel);
    void Join();
    int32_t GetState() const { return state_.load(); }
    const char* GetName() const { return name_; }

    // The priority a level gives between the policy's bounds; levels above 4
    // keep the current one. Halves round towards minus infinity.
    static int PriorityForLevel(int level, int current, int minimum, int maximum);

private:
    static void Trampoline(Thread* thread);

    TaskEntry entry_;
    void* data_;
    void* argument_;
    char* name_ = nullptr;
    platform::NativeThread* native_ = nullptr;
    int priorityLevel_ = 2;
    std::atomic<int32_t> state_{kCreated};
};

struct Task {
    TaskEntry entry = nullptr;
    void* data = nullptr;
    void* argument = nullptr;
};

struct TaskGroupSettings {
    int32_t minimumWorkers = 0;
    int32_t maximumWorkers = 3;  // compared unsigned: -1 means no limit
    int32_t workerPriority = 2;
    int32_t shrinkDelayMs = 1000;
    int32_t workerStartLimitMs = 1000;
};

// Tells the thread that dispatches a task group's queue that there is work
// for it (see TaskGroup::SetWakeHook).
using WakeHook = void (*)(void* data);

// One pool thread; it runs at most one task at a time.
class WorkerThread {
public:
    enum State : int32_t { kStopped = 0, kWaiting = 1, kHandedOver = 2, kStopping = 3 };

    explicit WorkerThread(uint32_t number);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    int32_t GetState() const { return state_.load(); }
    Thread& GetThread() { return thread_; }
    // Hands a task over when waiting (see TaskGroup).
    int32_t Give(const Task& task);
    // Wakes, joins and resets the worker; a running task is finished first.
    void Stop();
    // Called each time the worker is ready for a task (before it starts).
    void SetWakeHook(WakeHook hook, void* data) {
        wakeHook_ = hook;
        wakeData_ = data;
    }

    int64_t startWaitMs = 0;

private:
    static void Loop(void* self, void*);

    Task slot_;
    WakeHook wakeHook_ = nullptr;
    void* wakeData_ = nullptr;
    Thread thread_;
    std::atomic<int32_t> state_{kStopped};
    Mutex mutex_;
    Condition condition_;
};

class TaskGroup {
public:
    TaskGroup();
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    int32_t Configure(const TaskGroupSettings& settings);
    // Empties the queue and restarts the token count (after Configure).
    void ResetQueue();
    int32_t AddTask(const Task& task, int32_t priority, uint64_t* token);
    // Called after each queued task and whenever a worker becomes free, so
    // that the thread that dispatches the queue need not wait out its
    // interval before handing a task over. Set before Configure.
    void SetWakeHook(WakeHook hook, void* data);
    int32_t RemoveTask(uint64_t token);
    bool IsQueued(uint64_t token);
    int32_t Update(int64_t elapsedMs);
    // Stops every worker and drops the queue; the group then refuses tasks.
    void Clear();

    // For the connection tick: true while no worker has left its created state.
    bool NoWorkerStarted();
    TaskGroupSettings GetSettings();
    size_t WorkerCount();
    // The workers in `state` (WorkerThread::State).
    size_t CountWorkers(int32_t state);
    size_t QueueLength();

private:
    struct QueuedTask {
        Task task;
        uint64_t token;
        int32_t priority;
    };

    bool AllowsNoWorker() const {
        return settings_.minimumWorkers == 0 && settings_.maximumWorkers == 0;
    }
    int32_t CreateWorker();
    int32_t Dispatch(const Task& task);
    void UpdatePool(int64_t elapsedMs, bool queueEmpty);
    void StopAllWorkers();

    std::list<QueuedTask> queue_;
    std::vector<WorkerThread*> workers_;
    TaskGroupSettings settings_;
    int64_t idleMs_ = 0;
    uint64_t tokenCounter_ = 0;
    WakeHook wakeHook_ = nullptr;
    void* wakeData_ = nullptr;
    Mutex mutex_;
};

}  // namespace kqwebtools
