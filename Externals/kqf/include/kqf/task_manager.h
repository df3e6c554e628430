// Task queues: one TaskManager per task tag, sixteen first-in first-out lanes
// with fair ticket locks, and the TaskConsumer a worker sleeps on until one of
// its managers receives work.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "kqf/lock.h"
#include "kqf/task.h"

namespace kqf {

// The framework's own task tag: the game's background work.
struct CPU_TASK {};
// The filler type of templates that take an optional second tag.
struct null_t {};

class TaskConsumer;

// The queue of one task tag. Any thread may push and pop. Pushes and pops are
// numbered in the same cyclic order over the lanes, so pop number k receives
// the task of push number k and the manager as a whole is first-in first-out.
class TaskManager {
public:
    static constexpr int32_t kLaneCount = 16;

    // The lock of each lane's push side and pop side. It is fair: callers
    // are served in ticket order. A waiter looks a few times back to back,
    // then yields its processor for a few looks, then sleeps a microsecond
    // between looks, so a long wait does not keep a processor busy.
    // A lane's tickets are the manager's own push or pop numbers, which
    // already order its callers: a caller waits for the turn of its number
    // and hands the lock to the number that comes to the lane next, so it
    // takes no ticket of the lane's (and the lane serves its pushes and pops
    // in exactly the manager's order).
    struct TicketLock {
        std::atomic<uint32_t> next{0};
        std::atomic<uint32_t> serving{0};
        void Lock() { LockTurn(next.fetch_add(1, std::memory_order_relaxed)); }
        // Only the holder moves `serving`, so no read-modify-write is needed.
        void Unlock() {
            serving.store(serving.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        }
        void LockTurn(uint32_t ticket);
        void UnlockTurn(uint32_t nextTicket) {
            serving.store(nextTicket, std::memory_order_release);
        }
    };

    // The manager of tag T, created on first use; it lives until the process ends.
    template <typename T>
    static TaskManager* GetInstance() {
        static constinit std::atomic<TaskManager*> s_instance{nullptr};
        static constinit std::atomic<int32_t> s_flag{0};
        TaskManager* manager = s_instance.load(std::memory_order_acquire);
        return manager ? manager : CreateInstance(s_instance, s_flag);
    }

    // A private queue (tests, tools); the tagged ones come from GetInstance.
    TaskManager();
    // Frees the lanes' nodes; tasks still queued are not deleted.
    ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Queues the task; with `wake`, then wakes one sleeping consumer. While
    // no consumer of this manager is asleep or on its way to sleep there is
    // nobody to wake, and the wake-up is skipped.
    void Push(Task* task, bool wake);
    // The oldest queued task, or null when the queue is empty or paused.
    Task* Pop();
    // Runs the task at once on this thread while the run-inline flag is set
    // (deleting it when auto-delete); otherwise Push.
    void PushTask(Task* task, bool wake);
    // Pops and executes one task (deleting it when auto-delete); false when
    // there was none.
    bool RunOne();

    // Wake the first sleeping consumer / every consumer.
    void WakeOne();
    void WakeAll();
    void AddConsumer(TaskConsumer* consumer);
    // Removes every occurrence.
    void RemoveConsumer(TaskConsumer* consumer);

    void SetRunInline(bool runInline) { runInline_.store(runInline, std::memory_order_release); }
    bool IsRunInline() const { return runInline_.load(std::memory_order_acquire); }
    // While paused, Pop yields nothing and consumers treat the queue as empty.
    void SetPaused(bool paused) { paused_.store(paused, std::memory_order_release); }
    bool IsPaused() const { return paused_.load(std::memory_order_acquire); }

    // Tasks pushed and not yet reserved by a pop.
    int32_t GetQueuedCount() const {
        const uint32_t popped = popTicket_.load(std::memory_order_acquire);
        return std::max(QueuedBetween(published_.load(std::memory_order_acquire), popped), 0);
    }
    // Consumers bound to this manager that are not asleep.
    int32_t GetActiveConsumers() const { return activeConsumers_.load(std::memory_order_acquire); }
    int32_t GetConsumerCount();
    int32_t GetLaneLength(int32_t lane) const;

private:
    friend class TaskConsumer;

    struct Node {
        std::atomic<Node*> next;
        Task* task;
    };

    // A linked queue with a dummy head: the head node's task has been taken,
    // the first queued task sits in its successor. The push side and the pop
    // side sit on separate cache lines.
    // The lane's length is what its pushes added less what its pops took,
    // each side counting on its own line under its own lock, so that no
    // count is shared between producers and consumers.
    struct Lane {
        alignas(64) TicketLock popLock;
        Node* head = nullptr;
        std::atomic<int32_t> popped{0};
        alignas(64) TicketLock pushLock;
        Node* tail = nullptr;
        std::atomic<int32_t> pushed{0};
    };

    static TaskManager* CreateInstance(std::atomic<TaskManager*>& instance,
                                       std::atomic<int32_t>& flag);
    // Tasks published and not yet reserved, from the two counters (which wrap).
    static int32_t QueuedBetween(uint32_t published, uint32_t popped) {
        return static_cast<int32_t>(published - popped);
    }

    Lane lanes_[kLaneCount];
    const int32_t laneCount_ = kLaneCount;
    alignas(64) std::atomic<uint32_t> pushTicket_{0};
    // Pops taken, and pushes whose node is linked: the tasks queued and not
    // yet reserved are the difference, so a pop reserves and numbers itself
    // with one compare-and-swap.
    alignas(64) std::atomic<uint32_t> popTicket_{0};
    alignas(64) std::atomic<uint32_t> published_{0};
    alignas(64) std::vector<TaskConsumer*> consumers_;
    SpinLock consumerLock_;
    std::atomic<int32_t> activeConsumers_{0};
    // Consumers of this manager asleep or about to sleep: a push wakes one
    // only while this is above zero.
    alignas(64) std::atomic<int32_t> sleepers_{0};
    std::atomic<bool> runInline_{false};
    std::atomic<bool> paused_{false};
};

// The wait/wake object of one worker: it spins briefly after its last wake-up
// and then sleeps until one of its managers is given work. Lives on the
// worker's stack for the length of its loop.
class TaskConsumer {
public:
    static constexpr int64_t kDefaultSpinMicroseconds = 250;

    TaskConsumer();
    virtual ~TaskConsumer();
    TaskConsumer(const TaskConsumer&) = delete;
    TaskConsumer& operator=(const TaskConsumer&) = delete;

    // Marks a wake-up pending; answers true when the consumer was asleep.
    bool Wake();
    // Ends the consumer's waiting for good and wakes it.
    void Stop();
    void AddManager(TaskManager* manager);
    // Removes every occurrence.
    void RemoveManager(TaskManager* manager);
    // Returns when there may be work: at once when stopped or a manager has
    // queued tasks, else after the spin window or a sleep ended by Wake.
    void WaitForTasks();

    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    bool IsSleeping();
    // 0 sleeps as soon as no work is found.
    void SetSpinTime(int64_t microseconds) { spinTime_ = microseconds; }

private:
    bool HasWork() const;

    std::atomic<bool> running_{true};
    bool sleeping_ = false;
    bool wakePending_ = false;
    Mutex mutex_;
    Condition condition_;
    int64_t lastWake_;
    int64_t spinTime_ = kDefaultSpinMicroseconds;
    std::vector<TaskManager*> managers_;
};

}  // namespace kqf
