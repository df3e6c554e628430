/*
 * Runs a functor once, lets other threads wait for its end, and counts unfinished work in nested
 * groups. A task's state is an atomic that the waiter and the finisher race to move on from idle:
 * if the finisher wins, no mutex is ever made, and if a waiter wins, it builds the signal that the
 * finisher must then use. Groups form a tree in which references keep nodes alive and pending
 * counts tell whether work remains. Each thread has its own current group, which Execute switches
 * for the duration of a run.
 */
#include "kqf/task.h"

#include <pthread.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "kqf/assert.h"
#include "kqf/page_allocator.h"
#include "kqf/thread.h"

namespace kqf {
namespace {

// Built in place inside the task's signal_ storage by the first waiter, so a task nobody waits for
// early never pays for it.
struct Signal {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

// Checks back to back first, then sleeps about a microsecond between checks:
// the other side of the transition is only a few instructions away.
constexpr int kBusyChecks = 66;

}  // namespace

// ---------------------------------------------------------------------------
// Functors

void* TaskFunctor::operator new(size_t size) {
    return PageAllocator::Allocate(size);
}
void TaskFunctor::operator delete(void* block) {
    PageAllocator::Free(block);
}

// ---------------------------------------------------------------------------
// Tasks

Task::Task(bool autoDelete, TaskFunctor* functor) : autoDelete_(autoDelete), functor_(functor) {
    static_assert(sizeof(Signal) <= sizeof(signal_), "the signal storage is too small");
}

Task::~Task() {
    if (functor_) {
        delete functor_;
        functor_ = nullptr;
    }
    if (group_) {
        // Never executed: the group would otherwise stay busy for ever.
        TaskGroup::Release(group_);
        group_ = nullptr;
    }
    if (signalCreated_) {
        auto* signal = reinterpret_cast<Signal*>(signal_);
        pthread_cond_destroy(&signal->cond);
        pthread_mutex_destroy(&signal->mutex);
    }
}

void* Task::operator new(size_t size) {
    return PageAllocator::Allocate(size);
}
void Task::operator delete(void* block) {
    PageAllocator::Free(block);
}

// Traps when the size handed in differs from sizeof(Task) here, which would mean that the two
// sides disagree on the layout.
void Task::CheckSize(size_t size) {
    if (size != sizeof(Task)) {
        std::fprintf(stderr, "[kqf] task size mismatch: %zu, expected %zu\n", size, sizeof(Task));
        __builtin_trap();
    }
}

void Task::SetFunctor(TaskFunctor* functor) {
    // The task owns its functor. Setting the same pointer again must not delete it, since it stays
    // in use.
    if (functor_ && functor_ != functor) {
        delete functor_;
    }
    functor_ = functor;
}

void Task::Run() {
    if (functor_) {
        functor_->Invoke();
    }
}

// While the functor runs, the task's group is the thread's current one, so a request for the
// current group from inside it finds that group. The group is released before Finish because a
// waiter may destroy the task as soon as Finish publishes the end, and group_ is cleared first so
// that the destructor does not release it again.
void Task::Execute() {
    TaskGroup::Node* previous = TaskGroup::SetCurrent(group_);
    Run();
    TaskGroup::SetCurrent(previous);
    if (TaskGroup::Node* group = group_) {
        group_ = nullptr;
        TaskGroup::Release(group);
    }
    Finish();
}

void Task::WaitForState(uint64_t wanted) const {
    for (int i = 0; state_.load(std::memory_order_acquire) != wanted; ++i) {
        if (i >= kBusyChecks) {
            Thread::Sleep(0);
        }
    }
}

// Returns true once the task has finished and false if the wait ends without that, normally on a
// timeout. A timeout of 0 means no limit. Winning the exchange from idle makes this caller the one
// that builds the signal.
bool Task::Wait(uint32_t timeoutMs) {
    uint64_t state = kIdle;
    if (state_.compare_exchange_strong(state, kCreatingSignal, std::memory_order_acq_rel)) {
        auto* signal = new (signal_) Signal;
        pthread_mutex_init(&signal->mutex, nullptr);
        pthread_cond_init(&signal->cond, nullptr);
        signalCreated_ = true;
        state_.store(kWaiterReady, std::memory_order_seq_cst);
        return Block(timeoutMs);
    }
    if (state == kCreatingSignal) {
        // A second waiter: let the first finish building the signal, then
        // wait on it as well.
        for (int i = 0; (state = state_.load(std::memory_order_acquire)) == kCreatingSignal; ++i) {
            if (i >= kBusyChecks) {
                Thread::Sleep(0);
            }
        }
    }
    if (state == kWaiterReady) {
        return Block(timeoutMs);
    }
    // The finisher took the path without a signal but still has to store the finished state, so
    // the task must not be given up before that store.
    if (state == kFinishing) {
        WaitForState(kFinished);
    }
    return true;
}

bool Task::Block(uint32_t timeoutMs) {
    auto* signal = reinterpret_cast<Signal*>(signal_);
    timespec deadline{};
    if (timeoutMs != 0) {
        // The condition's clock is the wall clock.
        timeval now{};
        gettimeofday(&now, nullptr);
        // tv_nsec must stay below one second, hence the split: 10.9 s plus 1500 ms is 12400000000
        // ns, giving 12 s and 400000000 ns.
        const int64_t ns = static_cast<int64_t>(now.tv_sec) * 1000000000 +
                           static_cast<int64_t>(now.tv_usec) * 1000 +
                           static_cast<int64_t>(timeoutMs) * 1000000;
        deadline.tv_sec = static_cast<time_t>(ns / 1000000000);
        deadline.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    pthread_mutex_lock(&signal->mutex);
    // The flag is the predicate: a wake-up without it is spurious.
    while (!(signalFlags_ & kSignalled)) {
        // The count and the flags change only under the mutex. The blocked flag goes away with the
        // last waiter, so Finish still broadcasts while any other waiter is blocked.
        ++blockedWaiters_;
        signalFlags_ |= kWaiterBlocked;
        const int rc = timeoutMs == 0
                           ? pthread_cond_wait(&signal->cond, &signal->mutex)
                           : pthread_cond_timedwait(&signal->cond, &signal->mutex, &deadline);
        if (--blockedWaiters_ == 0) {
            signalFlags_ &= ~kWaiterBlocked;
        }
        // A timeout that coincides with the signal counts as success, because the flag is checked
        // again under the mutex.
        if (rc != 0 && rc != EINTR && !(signalFlags_ & kSignalled)) {
            pthread_mutex_unlock(&signal->mutex);
            return false;
        }
    }
    pthread_mutex_unlock(&signal->mutex);
    // The finisher's last touch of the task is its store of the finished
    // state; the waiter may destroy the task only after it.
    WaitForState(kFinished);
    return true;
}

void Task::Finish() {
    uint64_t state = kIdle;
    if (state_.compare_exchange_strong(state, kFinishing, std::memory_order_acq_rel)) {
        state_.store(kFinished, std::memory_order_release);
        return;
    }
    // A waiter has claimed the state but may still be initialising the mutex, which must not be
    // locked before kWaiterReady.
    if (state == kCreatingSignal) {
        WaitForState(kWaiterReady);
        state = kWaiterReady;
    }
    if (state != kWaiterReady) {
        return;
    }
    auto* signal = reinterpret_cast<Signal*>(signal_);
    pthread_mutex_lock(&signal->mutex);
    signalFlags_ |= kSignalled;
    if (signalFlags_ & kWaiterBlocked) {
        // Several waiters can share the one condition, so all of them are woken.
        pthread_cond_broadcast(&signal->cond);
    }
    pthread_mutex_unlock(&signal->mutex);
    // Last: a waiter that sees this may destroy the task at once.
    state_.store(kFinished, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Groups

namespace {

// The calling thread's current group.
ThreadLocal& CurrentGroupSlot() {
    static ThreadLocal slot(uint64_t{0});
    return slot;
}

// The reference leads into the calling thread's slot, so assigning through it changes the current
// group for this thread alone.
TaskGroup::Node*& CurrentGroup() {
    return *static_cast<TaskGroup::Node**>(CurrentGroupSlot().Get(true));
}

}  // namespace

// Gives up only the handle's reference; the node lives on while tasks, a parent or a thread's
// current slot still hold one.
TaskGroup::~TaskGroup() {
    if (node_) {
        Drop(node_);
        node_ = nullptr;
    }
}

// The node is created on the first push, which also fixes its parent; later pushes reuse it. After
// a first push inside another group it has three references: the handle's, the parent link's and
// the one for being current. Without a parent there are two.
void TaskGroup::Push() {
    Node*& current = CurrentGroup();
    if (!node_) {
        Node* node = new (PageAllocator::Allocate(sizeof(Node))) Node{};
        node->owner = this;
        node->references.store(1, std::memory_order_relaxed);  // the handle's
        if (Node* parent = current) {
            node->parent = parent;
            // The parent's link keeps the child until the parent goes.
            node->references.fetch_add(1, std::memory_order_relaxed);
            // Tasks of the parent group running on other threads may open
            // groups under it at the same time.
            Node* first = parent->firstChild.load(std::memory_order_relaxed);
            // A failed exchange reloads first, so the sibling link has to be set again on each
            // try.
            do {
                node->nextSibling = first;
            } while (
                !parent->firstChild.compare_exchange_weak(first, node, std::memory_order_acq_rel));
        }
        node_ = node;
    }
    node_->references.fetch_add(1, std::memory_order_relaxed);  // as current
    current = node_;
}

void TaskGroup::Pop() {
    Node*& current = CurrentGroup();
    Node* popped = current;
    if (!KQF_ASSERT_MSG(popped != nullptr, "TaskGroup::Pop without a current group")) {
        return;
    }
    current = popped->parent;
    Drop(popped);
}

// Takes no reference, so the caller must keep the node alive while it is current; Execute does so
// by holding its group until the old one is restored.
TaskGroup::Node* TaskGroup::SetCurrent(Node* node) {
    Node*& current = CurrentGroup();
    Node* previous = current;
    current = node;
    return previous;
}

// Counts one more piece of work in the current group and returns it, or null if there is none;
// Release undoes this. A parent counts a busy child once, so the walk stops at the first group
// that was already busy. With B inside A and both idle, a first call sets both counts to 1, and a
// second raises B to 2 and leaves A at 1.
TaskGroup::Node* TaskGroup::GetCurrent() {
    Node* current = CurrentGroup();
    for (Node* group = current; group; group = group->parent) {
        group->references.fetch_add(1, std::memory_order_relaxed);
        if (group->pending.fetch_add(1, std::memory_order_acq_rel) > 0) {
            break;
        }
    }
    return current;
}

void TaskGroup::Release(Node* node) {
    while (node) {
        // Read before Drop, which may free the node. The walk goes up only when this group has
        // just become idle, mirroring GetCurrent: with B at 2 and A at 1, the first release
        // touches B alone and the second brings both to 0.
        Node* parent = node->parent;
        const bool idle = node->pending.fetch_sub(1, std::memory_order_acq_rel) == 1;
        Drop(node);
        node = idle ? parent : nullptr;
    }
}

// The last reference frees the node and gives up the parent link's reference on each child, which
// may free children in turn.
void TaskGroup::Drop(Node* node) {
    if (node->references.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    Node* child = node->firstChild.load(std::memory_order_acquire);
    while (child) {
        // Read first, as dropping the child may free it along with its sibling link.
        Node* next = child->nextSibling;
        Drop(child);
        child = next;
    }
    // The node was built in place in allocator memory, so it is destroyed by hand and its block
    // returned separately.
    node->~Node();
    PageAllocator::Free(node);
}

}  // namespace kqf
