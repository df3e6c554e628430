/*
 * Exercises the task system from the queue outward: pushing and running tasks, waiting on a single
 * task, consumers that sleep until woken, worker threads, per-thread handlers and task groups.
 * Small task classes count runs and destructions, so the tests see what happened through counters
 * rather than inside the queue. Tests either drain a manager with RunOne on their own thread,
 * which makes the order fixed, or start threads and join or retire them before reading the totals.
 * Worker tests use a tag type of their own, which gives them a separate shared manager and thread
 * list.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/task_thread.h"
#include "kqf/thread.h"

namespace kqf {
namespace {

using Clock = std::chrono::steady_clock;

// Appends its value to a list when it runs.
class RecordTask : public Task {
public:
    // Not auto-delete, so the creator keeps ownership: tests read the state after the run and then
    // delete the task, or place it on the stack. The list has no lock, so tasks sharing one must
    // not run at the same time.
    RecordTask(std::vector<int>* out, int value) : Task(false), out_(out), value_(value) {}
    void Run() override { out_->push_back(value_); }

private:
    std::vector<int>* out_;
    int value_;
};

// Counts runs and destructions; auto-delete.
class CountTask : public Task {
public:
    // The counters are borrowed and must outlive the task, since the destructor still writes to
    // one. Passing no death counter is allowed and is checked for there.
    CountTask(std::atomic<int>* runs, std::atomic<int>* deaths = nullptr)
        : Task(true), runs_(runs), deaths_(deaths) {}
    ~CountTask() override {
        if (deaths_) {
            deaths_->fetch_add(1);
        }
    }
    // Relaxed order is enough for a bare count, as no other data is published through it.
    void Run() override { runs_->fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int>* runs_;
    std::atomic<int>* deaths_;
};

// A functor that calls a plain function with one argument.
class CallFunctor : public TaskFunctor {
public:
    // Keeps the argument as a plain pointer, so the target has to stay alive until the task has
    // run.
    CallFunctor(void (*fn)(std::atomic<int>*), std::atomic<int>* arg) : fn_(fn), arg_(arg) {}
    void Invoke() override { fn_(arg_); }

private:
    void (*fn_)(std::atomic<int>*);
    std::atomic<int>* arg_;
};

void AddTen(std::atomic<int>* v) {
    v->fetch_add(10);
}

// Polls the condition every 100 microseconds. It is tested before the clock is, so one that
// already holds returns without sleeping, and one that comes true during the last sleep still
// counts as success.
template <typename Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

TEST(TaskManager, SingleProducerAndConsumerSeeFirstInFirstOut) {
    TaskManager manager;
    std::vector<int> order;
    std::vector<RecordTask*> tasks;
    for (int i = 1; i <= 50; ++i) {  // more than the sixteen lanes, several rounds
        tasks.push_back(new RecordTask(&order, i));
        manager.Push(tasks.back(), false);
    }
    // Pushes go round the sixteen lanes in turn: 50 = 3 * 16 + 2, so lanes 0 and 1 hold four tasks
    // and the other lanes hold three.
    EXPECT_EQ(manager.GetQueuedCount(), 50);
    EXPECT_EQ(manager.GetLaneLength(0), 4);
    EXPECT_EQ(manager.GetLaneLength(2), 3);
    // RunOne returns false once nothing is left, so this drains the queue on the test's own thread
    // and the recorded order is the order of removal.
    while (manager.RunOne()) {
    }
    std::vector<int> expected;
    for (int i = 1; i <= 50; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(manager.GetQueuedCount(), 0);
    // These tasks are not auto-delete, so they outlive their run; the state is read first and the
    // memory released here.
    for (RecordTask* t : tasks) {
        EXPECT_EQ(t->GetState(), Task::kFinished);
        delete t;
    }
}

TEST(TaskManager, PausedQueueYieldsNothing) {
    TaskManager manager;
    std::atomic<int> runs{0};
    manager.Push(new CountTask(&runs), false);
    manager.SetPaused(true);
    // A paused queue answers just like an empty one: a null task and false, with the queued task
    // left in place.
    EXPECT_EQ(manager.Pop(), nullptr);
    EXPECT_FALSE(manager.RunOne());
    manager.SetPaused(false);
    manager.Push(nullptr, false);  // refused: it would read as an empty queue
    // Still one: the calls made during the pause took nothing out and the null push added nothing.
    EXPECT_EQ(manager.GetQueuedCount(), 1);
    EXPECT_TRUE(manager.RunOne());
    EXPECT_EQ(runs.load(), 1);
}

// A waiter on a lane lock that stays held sleeps between looks: over a long
// wait it uses a small part of the processor time a spinning waiter would
// (all of it). Each one-microsecond sleep costs a wake-up, and on a loaded
// machine under the sanitizers those add up to a quarter of the wait, so the
// bound is half.
TEST(TaskManager, TicketLockWaiterSleepsThroughALongWait) {
    TaskManager::TicketLock lock;
    lock.Lock();
    std::atomic<bool> acquired{false};
    // The -1 marks a time that was not measured; the check for at least 0 below fails if the
    // waiter did not get that far.
    std::atomic<int64_t> busyMicroseconds{-1};
    std::thread waiter([&] {
        lock.Lock();
        timespec cpu{};
        // This clock counts the processor time of the calling thread alone. The waiter does almost
        // nothing but wait for the lock, so the reading is the cost of the wait.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        // Seconds and nanoseconds are joined into microseconds: 0 s and 45,000,000 ns give 45,000.
        // The 64-bit factor keeps the product from being worked out in a narrower type.
        busyMicroseconds = int64_t{cpu.tv_sec} * 1000000 + cpu.tv_nsec / 1000;
        acquired = true;
        lock.Unlock();
    });
    constexpr int64_t kHeldMicroseconds = 300000;
    std::this_thread::sleep_for(std::chrono::microseconds(kHeldMicroseconds));
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_GE(busyMicroseconds.load(), 0);
    // The lock is held for 300,000 microseconds, so the waiter has to stay below 150,000 of
    // processor time.
    EXPECT_LT(busyMicroseconds.load(), kHeldMicroseconds / 2);
}

TEST(TaskManager, RunInlineExecutesAndDeletesBeforePushTaskReturns) {
    TaskManager manager;
    manager.SetRunInline(true);
    std::atomic<int> runs{0}, deaths{0};
    // In inline mode the caller runs the task itself, so both counters have moved and nothing is
    // queued when the call returns. The counters can therefore be checked without a wait.
    manager.PushTask(new CountTask(&runs, &deaths), true);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(deaths.load(), 1);
    EXPECT_EQ(manager.GetQueuedCount(), 0);

    manager.SetRunInline(false);
    manager.PushTask(new CountTask(&runs, &deaths), false);
    // With inline mode off the same call just queues the task; the count stays at 1 until RunOne
    // below.
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(manager.RunOne());
    EXPECT_EQ(deaths.load(), 2);
}

TEST(TaskManager, FunctorTasksOwnTheirFunctor) {
    TaskManager manager;
    std::atomic<int> value{0};
    // Neither the task nor its functor is deleted here: the task is auto-delete and receives the
    // functor in its constructor.
    auto* task = new Task(true, new CallFunctor(&AddTen, &value));
    manager.Push(task, false);
    EXPECT_TRUE(manager.RunOne());
    EXPECT_EQ(value.load(), 10);

    Task plain(false);  // no functor: runs nothing
    plain.Execute();
    EXPECT_EQ(plain.GetState(), Task::kFinished);
}

TEST(TaskManager, GetInstanceIsOnePerTagEvenWhenRaced) {
    // A type local to this test means no other code can have created its manager earlier, so the
    // four threads really compete for the first creation.
    struct RaceTag {};
    std::vector<TaskManager*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop variable moves on. Each thread writes an
        // element of its own, so the vector needs no lock and is read after the joins.
        threads.emplace_back([&, i] { seen[i] = TaskManager::GetInstance<RaceTag>(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (TaskManager* m : seen) {
        EXPECT_EQ(m, seen[0]);
    }
    EXPECT_NE(TaskManager::GetInstance<CPU_TASK>(), seen[0]);
}

TEST(TaskManager, ManyProducersAndConsumersRunEveryTaskOnce) {
    TaskManager manager;
    constexpr int kProducers = 4;
    constexpr int kConsumers = 3;
    constexpr int kEach = 3000;
    std::atomic<int> runs{0}, deaths{0};
    std::atomic<bool> producing{true};
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&] {
            // The order of the two tests matters. Once producing reads false all pushes are
            // complete, so a count of 0 read afterwards is final. Read the other way round, a task
            // pushed between the two reads could be left behind.
            while (producing.load() || manager.GetQueuedCount() > 0) {
                if (!manager.RunOne()) {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                manager.Push(new CountTask(&runs, &deaths), false);
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    // Cleared after the producers are joined and before the consumers are, because the consumers
    // leave their loop on this flag.
    producing.store(false);
    for (auto& t : threads) {
        t.join();
    }
    // 4 * 3000 = 12,000 runs and as many destructions: a lost task would lower both totals and one
    // run twice would raise the first.
    EXPECT_EQ(runs.load(), kProducers * kEach);
    EXPECT_EQ(deaths.load(), kProducers * kEach);
    EXPECT_EQ(manager.GetQueuedCount(), 0);
}

TEST(Task, WaitAfterFinishReturnsAtOnceWithoutASignal) {
    Task task(false);
    task.Finish();
    // An argument of 0 sets no time limit, so a Wait that missed the earlier finish would hang
    // here. Since the task was already finished, no signal had to be made for it.
    EXPECT_TRUE(task.Wait(0));
    EXPECT_FALSE(task.HasSignal());
    task.Finish();  // a second finish changes nothing
    EXPECT_EQ(task.GetState(), Task::kFinished);
}

TEST(Task, WaitTimesOutAndALaterFinishIsNotLost) {
    Task task(false);
    const auto start = Clock::now();
    EXPECT_FALSE(task.Wait(10));
    const auto waited = Clock::now() - start;
    // The lower bound is 9 for a wait of 10, which tolerates a slightly early return. The upper
    // one is wide so that a loaded machine does not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(9));
    EXPECT_LT(waited, std::chrono::seconds(5));
    // The state still shows an announced waiter after the timeout. Finish must cope with that
    // state although nobody is waiting any more, and a later Wait must find the task finished.
    EXPECT_EQ(task.GetState(), Task::kWaiterReady);
    task.Finish();
    EXPECT_TRUE(task.Wait(0));
}

TEST(Task, SeveralWaitersAreAllReleased) {
    TaskManager manager;
    Task task(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (task.Wait(0)) {
                released.fetch_add(1);
            }
        });
    }
    // Gives the threads time to block in Wait. One that arrives late finds the finished task and
    // returns true as well, so the final count does not depend on this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(released.load(), 0);
    manager.Push(&task, false);
    EXPECT_TRUE(manager.RunOne());
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(released.load(), 3);
}

TEST(Task, WaiterMayDestroyTheTaskAsSoonAsWaitReturns) {
    // The worker finishes stack tasks that the waiter destroys right away;
    // the sanitizers catch a finisher touching a task after its waiter left.
    TaskManager manager;
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load()) {
            if (!manager.RunOne()) {
                std::this_thread::yield();
            }
        }
    });
    std::vector<int> sink;
    for (int i = 0; i < 2000; ++i) {
        // The task lives on the stack for one round and is destroyed right after Wait returns,
        // usually to be followed by another at the same address.
        RecordTask task(&sink, i);
        manager.Push(&task, false);
        ASSERT_TRUE(task.Wait(0));
    }
    stop.store(true);
    worker.join();
    // The worker fills the list without a lock, so the size is read after the join.
    EXPECT_EQ(sink.size(), 2000u);
}

TEST(TaskConsumer, ReturnsAtOnceWithWorkOrWhenStopped) {
    TaskManager manager;
    TaskConsumer consumer;
    consumer.SetSpinTime(0);
    TaskHandler handler(manager, &consumer);
    // Constructing the handler bound the consumer to the manager, where it counts as active until
    // it sleeps.
    EXPECT_EQ(manager.GetConsumerCount(), 1);
    EXPECT_EQ(manager.GetActiveConsumers(), 1);
    std::atomic<int> runs{0};
    manager.Push(new CountTask(&runs), false);
    // This runs on the test's own thread with nobody else to wake it, so a wrong decision to sleep
    // would hang the test.
    consumer.WaitForTasks();  // queued work: no sleep
    EXPECT_TRUE(manager.RunOne());
    consumer.Stop();
    consumer.WaitForTasks();  // stopped: no sleep
    EXPECT_FALSE(consumer.IsSleeping());
}

TEST(TaskConsumer, SleepsUntilAPushWakesIt) {
    TaskManager manager;
    TaskConsumer consumer;
    consumer.SetSpinTime(0);
    std::atomic<bool> returned{false};
    // Declared outside the block so that the handler's scope can end while the consumer lives on,
    // which lets the unbinding be checked afterwards.
    std::thread sleeper;
    {
        TaskHandler handler(manager, &consumer);
        sleeper = std::thread([&] {
            consumer.WaitForTasks();
            returned.store(true);
        });
        // The push must find a sleeper, otherwise the wake-up would not be what the join below
        // proves.
        ASSERT_TRUE(WaitUntil([&] { return consumer.IsSleeping(); }));
        EXPECT_EQ(manager.GetActiveConsumers(), 0);
        std::atomic<int> runs{0};
        manager.Push(new CountTask(&runs), true);
        sleeper.join();
        EXPECT_TRUE(returned.load());
        EXPECT_EQ(manager.GetActiveConsumers(), 1);
        // The woken thread returned from WaitForTasks without taking the task, so it is still
        // queued. Running it inside this block also keeps its counter alive for long enough.
        EXPECT_TRUE(manager.RunOne());
    }
    // The handler unbinds both ways.
    EXPECT_EQ(manager.GetConsumerCount(), 0);
    EXPECT_EQ(manager.GetActiveConsumers(), 0);
}

// A push that wakes skips the wake-up while no consumer counts as asleep, so
// a worker caught between finding the queue empty and sleeping must still
// see the task: each round pushes one task just as the worker goes idle.
TEST(TaskConsumer, AWakingPushNeverStrandsAWorkerOnItsWayToSleep) {
    TaskManager manager;
    TaskConsumer consumer;
    consumer.SetSpinTime(0);
    std::atomic<int> runs{0};
    TaskHandler handler(manager, &consumer);
    std::thread worker([&] {
        while (consumer.IsRunning()) {
            while (manager.RunOne()) {
            }
            consumer.WaitForTasks();
        }
        // Collects tasks that arrived after the last empty look and before the stop was noticed.
        while (manager.RunOne()) {
        }
    });
    int stranded = 0;
    for (int round = 1; round <= 50000 && stranded == 0; ++round) {
        // A varying pause lands the push at varying points of the worker's
        // way from its last task to its sleep.
        for (volatile int pause = 0; pause < round % 16; pause = pause + 1) {
        }
        manager.Push(new CountTask(&runs), true);
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        // One task is pushed per round, so the count of runs has to reach the round number. Two
        // seconds without that means the worker slept through the push; the round is kept for the
        // failure message and ends the outer loop.
        while (runs.load() < round) {
            if (Clock::now() > deadline) {
                stranded = round;
                break;
            }
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(stranded, 0);
    // Stop also wakes a sleeping worker, so the join returns even when a round was stranded.
    consumer.Stop();
    worker.join();
    EXPECT_EQ(manager.GetQueuedCount(), 0);
}

// Empty types used as template arguments: each one selects its own shared manager and thread list,
// so workers of one test cannot take tasks of another.
struct StopTag {};
struct RetireTag {};
struct GroupTag {};

TEST(TaskThread, StopWakesASleepingWorkerWhichDrainsTheQueue) {
    TaskManager* manager = TaskManager::GetInstance<StopTag>();
    auto* worker = new TaskWorker<StopTag>;
    EXPECT_EQ(worker->GetStackSize(), 65536);
    ASSERT_TRUE(worker->Start(0));
    // Asleep: bound to the manager and no longer counted as active.
    ASSERT_TRUE(WaitUntil(
        [&] { return manager->GetConsumerCount() == 1 && manager->GetActiveConsumers() == 0; }));
    std::atomic<int> runs{0};
    for (int i = 0; i < 10; ++i) {
        // Pushed without a wake-up, so the ten tasks stay queued and it is the stop that gets the
        // worker to run them.
        manager->Push(new CountTask(&runs), false);  // nobody is woken
    }
    TaskDirector::ThreadList set{};
    ASSERT_TRUE(set.Add(worker));
    // With true the call returns after the worker has drained the queue and unbound from the
    // manager, which is why the counts below need no polling.
    TaskDirector::GetInstance()->RetireThreads(set, true);
    EXPECT_EQ(runs.load(), 10);
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(manager->GetConsumerCount(), 0);
}

TEST(TaskDirector, RetireWithWaitAllReapsEveryWorker) {
    TaskDirector* director = TaskDirector::GetInstance();
    TaskDirector::ThreadList* set = TaskDirector::Holder<RetireTag>::Get();
    EXPECT_EQ(set, TaskDirector::Holder<RetireTag>::Get());
    TaskManager* manager = TaskManager::GetInstance<RetireTag>();
    for (int i = 0; i < 3; ++i) {
        auto* worker = new TaskWorker<RetireTag>;
        ASSERT_TRUE(worker->Start(0));
        ASSERT_TRUE(set->Add(worker));
    }
    std::atomic<int> runs{0};
    for (int i = 0; i < 300; ++i) {
        manager->Push(new CountTask(&runs), true);
    }
    director->RetireThreads(*set, true);
    EXPECT_EQ(set->count, 0);
    // Nothing is left over for a later pass, so ReapThreads below can report success at once.
    EXPECT_EQ(director->GetRetiredCount(), 0);
    EXPECT_EQ(runs.load(), 300);
    EXPECT_TRUE(director->ReapThreads());
}

TEST(TaskDirector, ThreadSetRefusesAThirtyThirdWorker) {
    TaskDirector::ThreadList set{};
    // The address belongs to no object, so this works as long as Add stores the pointer without
    // reading through it. Adding it 32 times also shows that duplicates are not filtered out.
    TaskThread* dummy = reinterpret_cast<TaskThread*>(uintptr_t{0x1000});
    for (int i = 0; i < TaskDirector::kMaxThreads; ++i) {
        ASSERT_TRUE(set.Add(dummy));
    }
    EXPECT_FALSE(set.Add(dummy));
    EXPECT_EQ(set.count, 32);
}

TEST(TaskDirector, RunsTheHandlersOfTheCallingThreadOnly) {
    TaskDirector* director = TaskDirector::GetInstance();
    EXPECT_FALSE(director->RunHandlersForCurrentThread());

    TaskManager drained, budgeted;
    TaskHandler drain(drained, nullptr);
    // The first task's sleep of 1 ms already uses up this budget. The time is checked after a
    // task, so one task runs even though it takes too long.
    TimedTaskHandler timed(budgeted, nullptr, 500);
    EXPECT_TRUE(drain.SameManager(TaskHandler(drained, nullptr)));
    EXPECT_FALSE(drain.SameManager(timed));

    // Each task outlasts the budget, so the timed handler stops after one.
    class SlowTask : public Task {
    public:
        explicit SlowTask(std::atomic<int>* runs) : Task(true), runs_(runs) {}
        void Run() override {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            runs_->fetch_add(1);
        }

    private:
        std::atomic<int>* runs_;
    };
    std::atomic<int> fast{0}, slow{0};
    for (int i = 0; i < 5; ++i) {
        drained.Push(new CountTask(&fast), false);
        budgeted.Push(new SlowTask(&slow), false);
    }
    const uintptr_t self = CurrentThreadId();
    director->AddHandler(&drain, self);
    director->AddHandler(&timed, self);
    EXPECT_EQ(drain.GetThread(), self);

    // Another thread has no handlers and runs nothing.
    std::thread other([&] { EXPECT_FALSE(director->RunHandlersForCurrentThread()); });
    other.join();
    EXPECT_EQ(fast.load(), 0);

    // One call serves both handlers: the plain one empties its queue of five and the timed one
    // stops after a single task.
    EXPECT_TRUE(director->RunHandlersForCurrentThread());
    EXPECT_EQ(fast.load(), 5);
    EXPECT_EQ(slow.load(), 1);

    director->RemoveHandler(&timed, self);
    // The drain handler is still registered but its queue is empty, so the result tells whether
    // work was done, not whether a handler exists. The four slow tasks remain because their
    // handler was removed.
    EXPECT_FALSE(director->RunHandlersForCurrentThread());
    EXPECT_EQ(slow.load(), 1);
    director->RemoveHandler(&drain, self);
    EXPECT_EQ(drain.GetThread(), 0u);
    // Runs the four remaining tasks while their counter still exists; being auto-delete, they are
    // freed this way.
    while (budgeted.RunOne()) {
    }
}

// Issues `children` further tasks into its own group when it runs.
class SpawnTask : public Task {
public:
    SpawnTask(TaskManager* manager, std::atomic<int>* runs, int children)
        : Task(true), manager_(manager), runs_(runs), children_(children) {
        // Joining happens at construction, not at the push, so the right group must be current
        // when the task is created.
        JoinCurrentGroup();
    }
    void Run() override {
        for (int i = 0; i < children_; ++i) {
            // While a task runs its group is current, so the children join it before the parent
            // finishes and the group cannot fall idle in between. They get 0 children themselves,
            // which ends the chain.
            manager_->Push(new SpawnTask(manager_, runs_, 0), true);
        }
        runs_->fetch_add(1);
    }

private:
    TaskManager* manager_;
    std::atomic<int>* runs_;
    int children_;
};

TEST(TaskGroup, StaysBusyUntilTasksIssuedByItsTasksHaveFinished) {
    TaskManager manager;
    std::atomic<int> runs{0};
    TaskGroup group;
    EXPECT_FALSE(TaskGroup::IsBusy(group.Get()));
    group.Push();
    manager.Push(new SpawnTask(&manager, &runs, 2), false);
    TaskGroup::Pop();
    // SetCurrent returns the previous group, so setting null where null is expected reads the
    // value without changing it.
    EXPECT_EQ(TaskGroup::SetCurrent(nullptr), nullptr);  // Pop restored "none"
    EXPECT_TRUE(TaskGroup::IsBusy(group.Get()));
    // The parent's finish removes one pending task but its two children were added first, so it
    // takes three runs in all before the group is idle.
    EXPECT_TRUE(manager.RunOne());  // the parent task; its two children are queued
    EXPECT_TRUE(TaskGroup::IsBusy(group.Get()));
    EXPECT_TRUE(manager.RunOne());
    EXPECT_TRUE(TaskGroup::IsBusy(group.Get()));
    EXPECT_TRUE(manager.RunOne());
    EXPECT_FALSE(TaskGroup::IsBusy(group.Get()));
    EXPECT_EQ(runs.load(), 3);
}

TEST(TaskGroup, NestedGroupKeepsTheOuterBusy) {
    TaskManager manager;
    std::atomic<int> runs{0};
    TaskGroup outer;
    outer.Push();
    {
        TaskGroup inner;
        // The outer group is current at this point and becomes the parent. Pops have to mirror the
        // pushes, as each restores the group that was current before.
        inner.Push();
        manager.Push(new SpawnTask(&manager, &runs, 0), false);
        TaskGroup::Pop();
        EXPECT_TRUE(TaskGroup::IsBusy(inner.Get()));
        EXPECT_EQ(inner.Get()->parent, outer.Get());
    }  // the inner handle goes; its node lives on through the outer's link
    TaskGroup::Pop();
    EXPECT_TRUE(TaskGroup::IsBusy(outer.Get()));
    EXPECT_TRUE(manager.RunOne());
    EXPECT_FALSE(TaskGroup::IsBusy(outer.Get()));

    // A task destroyed without running gives its pending count back.
    outer.Push();
    // Created while the group is current and deliberately not pushed: the constructor alone makes
    // the group busy, and the destructor has to undo it.
    auto* never = new SpawnTask(&manager, &runs, 0);
    TaskGroup::Pop();
    EXPECT_TRUE(TaskGroup::IsBusy(outer.Get()));
    delete never;
    EXPECT_FALSE(TaskGroup::IsBusy(outer.Get()));
}

TEST(TaskGroup, PopWithoutACurrentGroupIsRefused) {
    // Saves whatever group the thread had and clears it; the last line of the test puts it back.
    TaskGroup::Node* previous = TaskGroup::SetCurrent(nullptr);
    TaskGroup::Pop();  // asserts and changes nothing
    EXPECT_EQ(TaskGroup::SetCurrent(nullptr), nullptr);
    {
        TaskGroup group;
        group.Push();
        EXPECT_EQ(TaskGroup::SetCurrent(group.Get()), group.Get());
        TaskGroup::Pop();
        EXPECT_EQ(TaskGroup::SetCurrent(nullptr), nullptr);
    }
    TaskGroup::SetCurrent(previous);
}

TEST(TaskGroup, WorkersAndTheIssuerFinishAGroupTogether) {
    TaskManager* manager = TaskManager::GetInstance<GroupTag>();
    TaskDirector::ThreadList* set = TaskDirector::Holder<GroupTag>::Get();
    for (int i = 0; i < 3; ++i) {
        auto* worker = new TaskWorker<GroupTag>;
        ASSERT_TRUE(worker->Start(0));
        ASSERT_TRUE(set->Add(worker));
    }
    std::atomic<int> runs{0};
    for (int round = 0; round < 5; ++round) {
        TaskGroup group;
        group.Push();
        for (int i = 0; i < 100; ++i) {
            manager->PushTask(new SpawnTask(manager, &runs, 2), false);
        }
        // The tasks were pushed without waking anyone, so one call here gets the sleeping workers
        // going for the whole batch.
        manager->WakeAll();
        TaskGroup::Pop();
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (TaskGroup::IsBusy(group.Get()) && Clock::now() < deadline) {
            // The issuer runs tasks as well instead of merely waiting, and gives up the processor
            // when the queue is empty but workers are still busy. The deadline turns a lost task
            // into a failure rather than a hang.
            if (!manager->RunOne()) {
                Thread::Sleep(0);
            }
        }
        ASSERT_FALSE(TaskGroup::IsBusy(group.Get()));
        // Each round runs 100 parents with two children each, 300 tasks, and the counter carries
        // on: 600 after the second round.
        EXPECT_EQ(runs.load(), (round + 1) * 300);
    }
    TaskDirector::GetInstance()->RetireThreads(*set, true);
}

TEST(TaskDeathTest, CheckSizeStopsOnAMismatch) {
    // This style runs the death test in a newly started process, which avoids forking one where
    // other tests have had threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Task::CheckSize(sizeof(Task));  // the matching size passes
    EXPECT_DEATH(Task::CheckSize(sizeof(Task) + 8), "task size mismatch");
}

}  // namespace
}  // namespace kqf
