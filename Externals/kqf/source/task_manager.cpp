#include "kqf/task_manager.h"

#include <algorithm>
#include <new>

#include "kqf/assert.h"
#include "kqf/page_allocator.h"
#include "kqf/thread.h"

namespace kqf {
namespace {

// Holds a spin lock for a scope.
using SpinGuard = ScopedLock<SpinLock>;

// A ticket lock is held for a few instructions, so a waiter first looks
// back to back and then yields, and sleeps only when the wait goes on: a
// sleep of one microsecond lasts tens of microseconds on Linux, and with a
// fair lock every later ticket waits behind a sleeping one.
constexpr int kQuickLooks = 64;
constexpr int kYieldingLooks = 64;

}  // namespace

// ---------------------------------------------------------------------------
// The queue

void TaskManager::TicketLock::LockTurn(uint32_t ticket) {
    for (int looks = 0; serving.load(std::memory_order_acquire) != ticket;) {
        if (looks < kQuickLooks) {
            ++looks;
        } else if (looks < kQuickLooks + kYieldingLooks) {
            ++looks;
            Thread::Yield();
        } else {
            Thread::Sleep(0);  // one microsecond
        }
    }
}

TaskManager* TaskManager::CreateInstance(std::atomic<TaskManager*>& instance,
                                         std::atomic<int32_t>& flag) {
    for (;;) {
        int32_t expected = 0;
        if (flag.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
            break;
        }
        Thread::Sleep(1);
    }
    TaskManager* manager = instance.load(std::memory_order_acquire);
    if (!manager) {
        manager = new TaskManager;
        instance.store(manager, std::memory_order_release);
    }
    flag.store(0, std::memory_order_release);
    return manager;
}

TaskManager::TaskManager() {
    for (int32_t i = 0; i < kLaneCount; ++i) {
        Lane& lane = lanes_[i];
        Node* dummy = new (PageAllocator::Allocate(sizeof(Node))) Node{};
        lane.head = dummy;
        lane.tail = dummy;
        // The first push and pop of lane i are the manager's number i.
        lane.pushLock.serving.store(static_cast<uint32_t>(i), std::memory_order_relaxed);
        lane.popLock.serving.store(static_cast<uint32_t>(i), std::memory_order_relaxed);
    }
}

TaskManager::~TaskManager() {
    for (Lane& lane : lanes_) {
        Node* node = lane.head;
        while (node) {
            Node* next = node->next.load(std::memory_order_relaxed);
            PageAllocator::Free(node);
            node = next;
        }
    }
}

void TaskManager::Push(Task* task, bool wake) {
    // A null entry would use up a pop's reservation and read as "empty".
    if (!KQF_ASSERT(task != nullptr)) {
        return;
    }
    const uint32_t ticket = pushTicket_.fetch_add(1, std::memory_order_relaxed);
    Lane& lane = lanes_[ticket % static_cast<uint32_t>(kLaneCount)];
    lane.pushLock.LockTurn(ticket);
    Node* node = new (PageAllocator::Allocate(sizeof(Node))) Node{};
    node->task = task;
    // Publishing the link releases the node's contents to the popper.
    lane.tail->next.store(node, std::memory_order_release);
    lane.tail = node;
    lane.pushed.store(lane.pushed.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    lane.pushLock.UnlockTurn(ticket + static_cast<uint32_t>(kLaneCount));
    // Only now may a pop reserve the task. This count and the sleeper count
    // pair with a consumer on its way to sleep, all in one total order: either
    // it sees this task queued and stays up, or this sees it as a sleeper.
    published_.fetch_add(1, std::memory_order_seq_cst);
    if (wake && sleepers_.load(std::memory_order_seq_cst) > 0) {
        WakeOne();
    }
}

Task* TaskManager::Pop() {
    if (IsPaused()) {
        return nullptr;
    }
    // Reserving a task and numbering the pop are one step: the pop ticket
    // moves on only while it is behind the published pushes. The published
    // count only grows, so a count read earlier that is still ahead of the
    // ticket a failed exchange brings back holds: it is read again only
    // when it is not, and a contended pop does not wait for the pushers'
    // line at every try.
    uint32_t ticket = popTicket_.load(std::memory_order_acquire);
    uint32_t published = published_.load(std::memory_order_acquire);
    do {
        if (QueuedBetween(published, ticket) <= 0) {
            published = published_.load(std::memory_order_acquire);
            if (QueuedBetween(published, ticket) <= 0) {
                return nullptr;
            }
        }
    } while (!popTicket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                               std::memory_order_acquire));

    Lane& lane = lanes_[ticket % static_cast<uint32_t>(kLaneCount)];
    lane.popLock.LockTurn(ticket);
    Node* head = lane.head;
    Node* next = head->next.load(std::memory_order_acquire);
    while (!next) {
        // The push this pop answers has its number but has not linked its
        // node yet. No other pop may take the lane before this one, so the
        // turn is kept while the push finishes.
        Thread::Yield();
        next = head->next.load(std::memory_order_acquire);
    }
    Task* task = next->task;
    next->task = nullptr;
    lane.head = next;
    lane.popped.store(lane.popped.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    lane.popLock.UnlockTurn(ticket + static_cast<uint32_t>(kLaneCount));
    PageAllocator::Free(head);
    return task;
}

void TaskManager::PushTask(Task* task, bool wake) {
    if (!KQF_ASSERT(task != nullptr)) {
        return;
    }
    if (IsRunInline()) {
        const bool autoDelete = task->IsAutoDelete();
        task->Execute();
        if (autoDelete) {
            delete task;
        }
        return;
    }
    Push(task, wake);
}

bool TaskManager::RunOne() {
    Task* task = Pop();
    if (!task) {
        return false;
    }
    // A finished task may already be gone (its waiter destroyed it), so the
    // flag is read before it runs.
    const bool autoDelete = task->IsAutoDelete();
    task->Execute();
    if (autoDelete) {
        delete task;
    }
    return true;
}

void TaskManager::WakeOne() {
    SpinGuard guard(consumerLock_);
    for (TaskConsumer* consumer : consumers_) {
        if (consumer->Wake()) {
            break;
        }
    }
}

void TaskManager::WakeAll() {
    SpinGuard guard(consumerLock_);
    for (TaskConsumer* consumer : consumers_) {
        consumer->Wake();
    }
}

void TaskManager::AddConsumer(TaskConsumer* consumer) {
    SpinGuard guard(consumerLock_);
    consumers_.push_back(consumer);
}

void TaskManager::RemoveConsumer(TaskConsumer* consumer) {
    SpinGuard guard(consumerLock_);
    consumers_.erase(std::remove(consumers_.begin(), consumers_.end(), consumer), consumers_.end());
}

int32_t TaskManager::GetConsumerCount() {
    SpinGuard guard(consumerLock_);
    return static_cast<int32_t>(consumers_.size());
}

int32_t TaskManager::GetLaneLength(int32_t lane) const {
    if (lane < 0 || lane >= laneCount_) {
        return 0;
    }
    // A pop may take a node before its push has counted it; the length is
    // then briefly one short, never below zero.
    const int32_t popped = lanes_[lane].popped.load(std::memory_order_acquire);
    return std::max(lanes_[lane].pushed.load(std::memory_order_acquire) - popped, 0);
}

// ---------------------------------------------------------------------------
// Consumers

TaskConsumer::TaskConsumer() : condition_(mutex_), lastWake_(GetMicroseconds()) {}

TaskConsumer::~TaskConsumer() = default;

bool TaskConsumer::Wake() {
    ScopedLock<Mutex> guard(mutex_);
    wakePending_ = true;
    if (sleeping_) {
        sleeping_ = false;
        condition_.Signal();
        return true;
    }
    return false;
}

void TaskConsumer::Stop() {
    running_.store(false, std::memory_order_release);
    Wake();
}

bool TaskConsumer::IsSleeping() {
    ScopedLock<Mutex> guard(mutex_);
    return sleeping_;
}

void TaskConsumer::AddManager(TaskManager* manager) {
    managers_.push_back(manager);
    manager->activeConsumers_.fetch_add(1, std::memory_order_relaxed);
}

void TaskConsumer::RemoveManager(TaskManager* manager) {
    auto end = std::remove(managers_.begin(), managers_.end(), manager);
    if (end == managers_.end()) {
        return;
    }
    managers_.erase(end, managers_.end());
    manager->activeConsumers_.fetch_sub(1, std::memory_order_release);
}

bool TaskConsumer::HasWork() const {
    for (TaskManager* manager : managers_) {
        // In the same total order as a push's look at the sleeper count.
        if (TaskManager::QueuedBetween(manager->published_.load(std::memory_order_seq_cst),
                                       manager->popTicket_.load(std::memory_order_seq_cst)) > 0 &&
            !manager->IsPaused()) {
            return true;
        }
    }
    return false;
}

void TaskConsumer::WaitForTasks() {
    if (!IsRunning()) {
        return;
    }
    // The spin window counts from the last wake-up, so a consumer that has
    // been busy for longer sleeps at once when it finds no work.
    for (;;) {
        if (HasWork()) {
            return;
        }
        if (spinTime_ == 0 || GetMicroseconds() >= lastWake_ + spinTime_) {
            break;
        }
    }
    // Release: whoever reads the consumer count as zero (to know the work
    // is done) also sees everything the tasks run by this consumer wrote.
    for (TaskManager* manager : managers_) {
        manager->activeConsumers_.fetch_sub(1, std::memory_order_release);
        manager->sleepers_.fetch_add(1, std::memory_order_seq_cst);
    }
    // A push skips its wake-up while it counts no sleeper, so a task queued
    // after the look above must be seen now.
    if (HasWork()) {
        for (TaskManager* manager : managers_) {
            manager->sleepers_.fetch_sub(1, std::memory_order_relaxed);
            manager->activeConsumers_.fetch_add(1, std::memory_order_relaxed);
        }
        return;
    }
    {
        ScopedLock<Mutex> guard(mutex_);
        // A Wake between the look above and here left its pending flag, so it
        // is not lost. Spurious wake-ups go back to sleep.
        if (IsRunning() && !wakePending_) {
            sleeping_ = true;
            while (sleeping_ && IsRunning() && !wakePending_) {
                condition_.Wait(0);
            }
            sleeping_ = false;
        }
        wakePending_ = false;
    }
    if (spinTime_ != 0) {
        lastWake_ = GetMicroseconds();
    }
    for (TaskManager* manager : managers_) {
        manager->sleepers_.fetch_sub(1, std::memory_order_relaxed);
        manager->activeConsumers_.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace kqf
