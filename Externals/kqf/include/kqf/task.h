// Tasks: the unit of background work, the callable a task may own, and task
// groups that tell a caller when every task issued into them has finished.
// Queues live in task_manager.h, workers and the director in task_thread.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kqf {

// The callable a task may own. Its storage comes from the page allocator;
// the owning task destroys it.
class TaskFunctor {
public:
    virtual ~TaskFunctor() = default;
    virtual void Invoke() = 0;

    static void* operator new(size_t size);
    static void operator delete(void* block);
};

// A handle on a group of tasks. Open it with Push on the issuing thread; every
// task constructed while it is current joins it, and so do the tasks those
// tasks issue. IsBusy(Get()) holds while any of them has not finished.
class TaskGroup {
public:
    // One group in the tree of groups. Storage from the page allocator; freed
    // with its subtree when its last reference goes.
    struct Node {
        TaskGroup* owner;
        std::atomic<int32_t> references;
        // Unfinished tasks of this group, plus one for each child group with
        // pending tasks.
        std::atomic<int32_t> pending;
        Node* parent;
        std::atomic<Node*> firstChild;
        Node* nextSibling;
    };

    TaskGroup() = default;
    // Drops the handle's reference.
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Opens the group on the calling thread (creating its node on first use,
    // as a child of the current group) and makes it current.
    void Push();
    // Closes the calling thread's current group; its parent becomes current.
    // Refused (with an assertion) while no group is current.
    static void Pop();

    Node* Get() const { return node_; }
    static bool IsBusy(const Node* node) {
        return node && node->pending.load(std::memory_order_acquire) != 0;
    }

    // Swaps the calling thread's current group, without counting.
    static Node* SetCurrent(Node* node);
    // The current group, acquired for a new task: one reference and one
    // pending count on it and on each ancestor it turns busy. Null when none.
    static Node* GetCurrent();
    // A task of this group finished.
    static void Release(Node* node);
    // Gives back one reference.
    static void Drop(Node* node);

private:
    Node* node_ = nullptr;
};

// The unit of work. Give it work by overriding Run or by handing it a functor.
// Tasks queued and forgotten are created with new (page allocator storage) and
// auto-delete; tasks a caller waits for usually live on the caller's stack.
class Task {
public:
    // Completion states.
    enum State : uint64_t {
        kIdle = 0,
        kCreatingSignal = 1,
        kWaiterReady = 2,
        kFinishing = 3,
        kFinished = 4,
    };

    explicit Task(bool autoDelete = false, TaskFunctor* functor = nullptr);
    // A task destroyed before it ran gives its group back its pending count.
    virtual ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // The work; the default invokes the functor, if any.
    virtual void Run();

    // Blocks until the task has finished; 0 waits without limit. False only
    // when the time-out expired; the task stays valid and may still finish.
    // Any number of threads may wait at once.
    bool Wait(uint32_t timeoutMs);
    // Marks the task finished and wakes its waiters.
    void Finish();
    // Runs the task inside its group, then finishes it. Executors use this,
    // never Run directly. An auto-delete task may be gone once it returns.
    void Execute();

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Start-up check that the caller was built against this task layout:
    // stops the program unless `size` equals the size of the task class.
    static void CheckSize(size_t size);

    bool IsAutoDelete() const { return autoDelete_; }
    uint64_t GetState() const { return state_.load(std::memory_order_acquire); }
    bool HasSignal() const { return signalCreated_; }

    // Takes ownership of the functor (a previous one is destroyed).
    void SetFunctor(TaskFunctor* functor);
    TaskFunctor* GetFunctor() const { return functor_; }

    // The group this task counts in; task constructors of the system store
    // TaskGroup::GetCurrent() here (JoinCurrentGroup).
    TaskGroup::Node* GetGroup() const { return group_; }
    void SetGroup(TaskGroup::Node* group) { group_ = group; }
    void JoinCurrentGroup() { group_ = TaskGroup::GetCurrent(); }

private:
    // Signal flags.
    static constexpr uint64_t kWaiterBlocked = 2;
    static constexpr uint64_t kSignalled = 4;

    void WaitForState(uint64_t wanted) const;
    bool Block(uint32_t timeoutMs);

    // The POSIX mutex and condition, built in place by the first waiter.
    alignas(8) unsigned char signal_[104];
    uint64_t signalFlags_ = 0;
    uint32_t blockedWaiters_ = 0;
    bool signalCreated_ = false;
    std::atomic<uint64_t> state_{kIdle};
    bool autoDelete_;
    TaskFunctor* functor_;
    TaskGroup::Node* group_ = nullptr;
};

}  // namespace kqf
