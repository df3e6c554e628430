// Worker threads of the task system, the per-tag handlers that run queued
// tasks on a thread, and the director that keeps each thread's handlers and
// retires and reaps workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "kqf/lock.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"

namespace kqf {

// A worker thread. Each worker class overrides Run with its loop, normally
// RunTaskLoop on its tag's manager.
class TaskThread : public Thread {
public:
    static constexpr int32_t kStackSize = 65536;

    TaskThread();
    ~TaskThread() override;

    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    void SetConsumer(TaskConsumer* consumer);
    // Clears the running flag and stops (and so wakes) the worker's consumer.
    void Stop();

protected:
    // The worker loop: a consumer on the stack bound to `manager` through a
    // handler; runs tasks while there are any and waits for more while
    // running. A stopped worker still runs every task it can pop before it
    // leaves.
    void RunTaskLoop(TaskManager& manager);

private:
    std::atomic<bool> running_{true};
    // Guards the consumer pointer so that Stop never wakes a consumer whose
    // worker is tearing it down.
    SpinLock consumerLock_;
    TaskConsumer* consumer_ = nullptr;
};

// A worker of tag T that runs the framework's worker loop.
template <typename T>
class TaskWorker : public TaskThread {
public:
    void Run() override { RunTaskLoop(*TaskManager::GetInstance<T>()); }
};

// Runs queued tasks of one manager on the calling thread. Constructed with a
// consumer, it binds consumer and manager both ways until it is destroyed.
class TaskHandler {
public:
    TaskHandler(TaskManager& manager, TaskConsumer* consumer);
    virtual ~TaskHandler();
    TaskHandler(const TaskHandler&) = delete;
    TaskHandler& operator=(const TaskHandler&) = delete;

    // Runs tasks until the queue is empty and answers false. Budgeted forms
    // answer true when they stopped because their time ran out.
    virtual bool Run();
    virtual bool SameManager(const TaskHandler& other) const {
        return GetTaskManager() == other.GetTaskManager();
    }
    virtual TaskManager* GetTaskManager() const { return manager_; }

    TaskConsumer* GetConsumer() const { return consumer_; }
    // The thread the handler is registered for with the director, 0 when none.
    uintptr_t GetThread() const { return thread_; }

private:
    friend class TaskDirector;

    TaskConsumer* consumer_;
    [[maybe_unused]] uintptr_t reserved_ = 0;
    uintptr_t thread_ = 0;
    TaskManager* manager_;
};

// Runs tasks until the queue is empty (false) or until, after a task, the
// budget measured from the call has passed (true: work may remain).
class TimedTaskHandler : public TaskHandler {
public:
    TimedTaskHandler(TaskManager& manager, TaskConsumer* consumer, int64_t budgetMicroseconds)
        : TaskHandler(manager, consumer), budget_(budgetMicroseconds) {}

    bool Run() override;
    int64_t GetBudget() const { return budget_; }

private:
    int64_t budget_;
};

// Keeps per thread the handlers it runs on demand, and retires and reaps
// worker threads. One instance.
class TaskDirector {
public:
    static constexpr int32_t kMaxThreads = 32;

    // The workers of one tag.
    struct ThreadList {
        TaskThread* threads[kMaxThreads];
        int32_t count;

        // False (and nothing stored) when the list is full.
        bool Add(TaskThread* thread);
    };

    // The thread set of tag T, created on first use under s_Lock.
    template <typename T, typename U = null_t>
    struct Holder {
        static inline std::atomic<ThreadList*> s_ThreadListInstance{nullptr};
        static inline std::atomic<int32_t> s_Lock{0};

        static ThreadList* Get() {
            ThreadList* list = s_ThreadListInstance.load(std::memory_order_acquire);
            return list ? list : CreateThreadList(s_ThreadListInstance, s_Lock);
        }
    };

    static TaskDirector* GetInstance();

    // Registers the handler for the thread (an id from CurrentThreadId()).
    void AddHandler(TaskHandler* handler, uintptr_t threadId);
    // Removes every occurrence from that thread's list.
    void RemoveHandler(TaskHandler* handler, uintptr_t threadId);
    // Runs every handler of the calling thread in registration order; true
    // when any of them stopped with work left.
    bool RunHandlersForCurrentThread();

    // Stops every thread of the set, moves it to the retired list and empties
    // the set; then reaps, until none is left when `waitAll` is set.
    void RetireThreads(ThreadList& set, bool waitAll);
    // Stops one worker and moves it to the retired list.
    void RetireThread(TaskThread* thread);
    // Joins and deletes every retired thread that has finished; true when no
    // retired thread is left.
    bool ReapThreads();
    int32_t GetRetiredCount();

private:
    TaskDirector() = default;
    static ThreadList* CreateThreadList(std::atomic<ThreadList*>& instance,
                                        std::atomic<int32_t>& lock);

    // The system uses the director from the frame thread; the lock keeps the
    // lists whole should another thread register or retire at the same time.
    SpinLock lock_;
    std::vector<TaskThread*> retired_;
    std::map<uintptr_t, std::vector<TaskHandler*>> handlers_;
};

}  // namespace kqf
