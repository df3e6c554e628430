/*
 * Runs queued tasks on worker threads and on threads that call in, and winds the workers down. A
 * worker in RunTaskLoop registers a local consumer with a TaskManager through a TaskHandler,
 * drains the queue, then waits on that consumer. A thread can also run the handlers registered
 * under its own id through the director. Retiring a thread stops it and puts it on the director's
 * list, and ReapThreads joins and deletes it once it has ended. One director lock covers both the
 * handler map and the retired list.
 */
#include "kqf/task_thread.h"

#include <algorithm>

namespace kqf {
namespace {

using SpinGuard = ScopedLock<SpinLock>;

// Takes a 0-to-1 spin flag, sleeping a millisecond between attempts.
void AcquireFlag(std::atomic<int32_t>& flag) {
    for (;;) {
        // Reset on each attempt, because a failed exchange writes the value it saw into expected;
        // left at 1, the next attempt would match a held flag.
        int32_t expected = 0;
        if (flag.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
            return;
        }
        Thread::Sleep(1);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Worker threads

TaskThread::TaskThread() : Thread(kStackSize) {}

TaskThread::~TaskThread() = default;

void TaskThread::SetConsumer(TaskConsumer* consumer) {
    // The same lock is held in Stop, so a consumer cannot be withdrawn while Stop is calling it.
    SpinGuard guard(consumerLock_);
    consumer_ = consumer;
}

void TaskThread::Stop() {
    SpinGuard guard(consumerLock_);
    running_.store(false, std::memory_order_release);
    if (consumer_) {
        consumer_->Stop();
    }
}

void TaskThread::RunTaskLoop(TaskManager& manager) {
    TaskConsumer consumer;
    SetConsumer(&consumer);
    {
        // The inner scope destroys the handler, and so unregisters the consumer, while the
        // consumer still exists.
        TaskHandler handler(manager, &consumer);
        while (IsRunning()) {
            while (manager.RunOne()) {
            }
            if (!IsRunning()) {
                break;
            }
            consumer.WaitForTasks();
        }
        // A stopped worker still runs what it can pop before it leaves.
        while (manager.RunOne()) {
        }
    }
    // Must come before the consumer goes out of scope; from here on Stop finds null and only
    // clears the running flag.
    SetConsumer(nullptr);
}

// ---------------------------------------------------------------------------
// Handlers

TaskHandler::TaskHandler(TaskManager& manager, TaskConsumer* consumer)
    : consumer_(consumer), manager_(&manager) {
    if (consumer_) {
        manager_->AddConsumer(consumer_);
        consumer_->AddManager(manager_);
    }
}

TaskHandler::~TaskHandler() {
    if (consumer_) {
        manager_->RemoveConsumer(consumer_);
        consumer_->RemoveManager(manager_);
    }
}

bool TaskHandler::Run() {
    TaskManager* manager = GetTaskManager();
    while (manager->RunOne()) {
    }
    return false;
}

// The clock is read after each task, so one queued task runs even on a zero budget and no task is
// cut short. With a budget of 2000 and tasks of 1500 microseconds, the second ends at 3000 and the
// result is true, even if the queue is then empty.
bool TimedTaskHandler::Run() {
    TaskManager* manager = GetTaskManager();
    const int64_t start = GetMicroseconds();
    while (manager->RunOne()) {
        if (GetMicroseconds() >= start + budget_) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// The director

bool TaskDirector::ThreadList::Add(TaskThread* thread) {
    if (count < 0 || count >= kMaxThreads) {
        return false;
    }
    threads[count++] = thread;
    return true;
}

TaskDirector::ThreadList* TaskDirector::CreateThreadList(std::atomic<ThreadList*>& instance,
                                                         std::atomic<int32_t>& lock) {
    AcquireFlag(lock);
    ThreadList* list = instance.load(std::memory_order_acquire);
    if (!list) {
        list = new ThreadList{};
        instance.store(list, std::memory_order_release);
    }
    lock.store(0, std::memory_order_release);
    return list;
}

TaskDirector* TaskDirector::GetInstance() {
    static constinit std::atomic<TaskDirector*> s_instance{nullptr};
    static constinit std::atomic<int32_t> s_flag{0};
    TaskDirector* director = s_instance.load(std::memory_order_acquire);
    if (director) {
        return director;
    }
    AcquireFlag(s_flag);
    // Looks again under the flag, since another thread may have created the director between the
    // first load and taking the flag.
    director = s_instance.load(std::memory_order_acquire);
    if (!director) {
        director = new TaskDirector;
        s_instance.store(director, std::memory_order_release);
    }
    s_flag.store(0, std::memory_order_release);
    return director;
}

void TaskDirector::AddHandler(TaskHandler* handler, uintptr_t threadId) {
    SpinGuard guard(lock_);
    handlers_[threadId].push_back(handler);
    handler->thread_ = threadId;
}

void TaskDirector::RemoveHandler(TaskHandler* handler, uintptr_t threadId) {
    SpinGuard guard(lock_);
    auto it = handlers_.find(threadId);
    if (it == handlers_.end()) {
        return;
    }
    std::vector<TaskHandler*>& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
    // A handler since registered under another thread id keeps that id.
    if (handler->thread_ == threadId) {
        handler->thread_ = 0;
    }
}

bool TaskDirector::RunHandlersForCurrentThread() {
    const uintptr_t self = CurrentThreadId();
    bool more = false;
    // Handlers run without the lock (they run tasks, which may register
    // handlers); they are taken a few at a time so that nothing is allocated.
    constexpr size_t kChunk = 8;
    // Ten handlers take three rounds: 8 copied, then 2, then first is 16 and the loop ends. An
    // emptied list ends it in the first round.
    for (size_t first = 0;; first += kChunk) {
        TaskHandler* chunk[kChunk];
        size_t n = 0;
        {
            SpinGuard guard(lock_);
            auto it = handlers_.find(self);
            if (it == handlers_.end() || first >= it->second.size()) {
                break;
            }
            n = std::min(kChunk, it->second.size() - first);
            std::copy_n(it->second.begin() + first, n, chunk);
        }
        for (size_t i = 0; i < n; ++i) {
            if (chunk[i]->Run()) {
                more = true;
            }
        }
    }
    return more;
}

// Takes ownership: the thread must come from new, since ReapThreads deletes it.
void TaskDirector::RetireThread(TaskThread* thread) {
    if (!thread) {
        return;
    }
    thread->Stop();
    SpinGuard guard(lock_);
    retired_.push_back(thread);
}

void TaskDirector::RetireThreads(ThreadList& set, bool waitAll) {
    const int32_t count = std::clamp(set.count, 0, kMaxThreads);
    for (int32_t i = 0; i < count; ++i) {
        RetireThread(set.threads[i]);
        set.threads[i] = nullptr;
    }
    set.count = 0;
    bool empty = ReapThreads();
    // Waits for the whole retired list, including threads retired through other sets.
    while (waitAll && !empty) {
        Thread::Sleep(1);
        empty = ReapThreads();
    }
}

bool TaskDirector::ReapThreads() {
    std::vector<TaskThread*> finished;
    bool empty = false;
    {
        SpinGuard guard(lock_);
        // Threads still running move to the front, so the range from done onwards holds the ended
        // ones.
        auto done = std::stable_partition(retired_.begin(), retired_.end(), [](TaskThread* t) {
            return t->GetState() != Thread::kNotRunning;
        });
        finished.assign(done, retired_.end());
        retired_.erase(done, retired_.end());
        empty = retired_.empty();
    }
    // Joined and deleted after the lock is released, so other users of the director do not wait
    // for it.
    for (TaskThread* thread : finished) {
        thread->Join();
        delete thread;
    }
    return empty;
}

int32_t TaskDirector::GetRetiredCount() {
    SpinGuard guard(lock_);
    return static_cast<int32_t>(retired_.size());
}

}  // namespace kqf
