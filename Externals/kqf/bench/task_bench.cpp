// The task queue beside a mutex-guarded std::deque doing the same work: each
// iteration pushes one task and pops one, on one thread or several at once.
// Then a whole pool: one producer pushes a million tiny tasks to four worker
// threads, beside four workers popping a TBB concurrent_queue.
#include <benchmark/benchmark.h>

#include <tbb/concurrent_queue.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_once.h"
#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/task_thread.h"
#include "kqf/thread.h"

namespace {

struct BenchTag {};

class NopTask : public kqf::Task {
public:
    NopTask() : Task(false) {}
    void Run() override { benchmark::ClobberMemory(); }
};

struct LockedDeque {
    std::mutex mutex;
    std::deque<kqf::Task*> tasks;

    void Push(kqf::Task* task) {
        std::lock_guard<std::mutex> guard(mutex);
        tasks.push_back(task);
    }
    kqf::Task* Pop() {
        std::lock_guard<std::mutex> guard(mutex);
        if (tasks.empty()) {
            return nullptr;
        }
        kqf::Task* task = tasks.front();
        tasks.pop_front();
        return task;
    }
};

LockedDeque g_deque;
tbb::concurrent_queue<kqf::Task*> g_tbbQueue;
// Threads pop each other's tasks, so the tasks outlive every benchmark run.
NopTask g_tasks[64];

void BM_TaskQueuePushPop(benchmark::State& state) {
    kqf::TaskManager* manager = kqf::TaskManager::GetInstance<BenchTag>();
    NopTask& task = g_tasks[state.thread_index() % 64];
    for (auto _ : state) {
        manager->Push(&task, false);
        kqf::Task* popped = nullptr;
        while (!(popped = manager->Pop())) {
        }
        popped->Run();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TaskQueuePushPop)->ThreadRange(1, 8)->UseRealTime();

void BM_TbbQueuePushPop(benchmark::State& state) {
    NopTask& task = g_tasks[state.thread_index() % 64];
    for (auto _ : state) {
        g_tbbQueue.push(&task);
        kqf::Task* popped = nullptr;
        while (!g_tbbQueue.try_pop(popped)) {
        }
        popped->Run();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TbbQueuePushPop)->ThreadRange(1, 8)->UseRealTime();

void BM_MutexDequePushPop(benchmark::State& state) {
    NopTask& task = g_tasks[state.thread_index() % 64];
    for (auto _ : state) {
        g_deque.Push(&task);
        kqf::Task* popped = nullptr;
        while (!(popped = g_deque.Pop())) {
        }
        popped->Run();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexDequePushPop)->ThreadRange(1, 8)->UseRealTime();

// A burst: push a batch, then drain it, as a frame issuing work does.
void BM_TaskQueueBurst(benchmark::State& state) {
    kqf::TaskManager* manager = kqf::TaskManager::GetInstance<BenchTag>();
    const int batch = static_cast<int>(state.range(0));
    NopTask task;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            manager->Push(&task, false);
        }
        while (kqf::Task* popped = manager->Pop()) {
            popped->Run();
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_TaskQueueBurst)->Arg(16)->Arg(256);

void BM_MutexDequeBurst(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    NopTask task;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            g_deque.Push(&task);
        }
        while (kqf::Task* popped = g_deque.Pop()) {
            popped->Run();
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MutexDequeBurst)->Arg(16)->Arg(256);

// A waking push while four bound consumers are all awake: there is nobody
// to wake, so this is the price of asking.
void BM_TaskPushWakingNobody(benchmark::State& state) {
    kqf::TaskManager manager;
    kqf::TaskConsumer consumers[4];
    std::vector<std::unique_ptr<kqf::TaskHandler>> handlers;
    for (kqf::TaskConsumer& consumer : consumers) {
        handlers.push_back(std::make_unique<kqf::TaskHandler>(manager, &consumer));
    }
    NopTask task;
    for (auto _ : state) {
        manager.Push(&task, true);
        benchmark::DoNotOptimize(manager.Pop());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TaskPushWakingNobody);

// ---------------------------------------------------------------------------
// A million tiny tasks, one producer, four workers.

constexpr int kPoolWorkers = 4;
constexpr int kPoolTasks = 1 << 20;
// A million tasks, a few thousand when run once.
const int gPoolTasks = static_cast<int>(kqbench::Size(kPoolTasks, 1 << 12));
constexpr int kPoolDistinct = 1024;

// Each worker counts what it ran on its own cache line; the producer sums
// the counts to see the batch finished.
struct alignas(64) RunCount {
    std::atomic<int64_t> value{0};
};
RunCount g_runCounts[kPoolWorkers];
thread_local RunCount* t_runCount = nullptr;

int64_t TotalRuns() {
    int64_t total = 0;
    for (const RunCount& count : g_runCounts) {
        total += count.value.load(std::memory_order_acquire);
    }
    return total;
}

void CountRun() {
    t_runCount->value.store(t_runCount->value.load(std::memory_order_relaxed) + 1,
                            std::memory_order_release);
}

void WaitForRuns(int64_t target) {
    while (TotalRuns() < target) {
        kqf::Thread::Yield();
    }
}

class CountingTask : public kqf::Task {
public:
    CountingTask() : Task(false) {}
    void Run() override { CountRun(); }
};

struct PoolTag {};

class CountingWorker : public kqf::TaskThread {
public:
    explicit CountingWorker(int index) : index_(index) {}
    void Run() override {
        t_runCount = &g_runCounts[index_];
        RunTaskLoop(*kqf::TaskManager::GetInstance<PoolTag>());
    }

private:
    int index_;
};

void BM_TaskPoolMillion(benchmark::State& state) {
    kqf::TaskManager* manager = kqf::TaskManager::GetInstance<PoolTag>();
    std::vector<CountingTask> tasks(kPoolDistinct);
    std::vector<CountingWorker*> workers;
    for (int i = 0; i < kPoolWorkers; ++i) {
        workers.push_back(new CountingWorker(i));
        workers.back()->Start(kqf::Thread::GetDefaultPriority());
    }
    int64_t target = TotalRuns();
    for (auto _ : state) {
        for (int i = 0; i < gPoolTasks; ++i) {
            manager->PushTask(&tasks[i % kPoolDistinct], true);
        }
        target += gPoolTasks;
        WaitForRuns(target);
    }
    for (CountingWorker* worker : workers) {
        worker->Stop();
    }
    for (CountingWorker* worker : workers) {
        worker->Join();
        delete worker;
    }
    // Every task ran exactly once: no more runs than pushes once all stopped.
    if (TotalRuns() != target) {
        state.SkipWithError("the workers ran a task twice");
    }
    state.SetItemsProcessed(state.iterations() * gPoolTasks);
}
BENCHMARK(BM_TaskPoolMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pool on a TBB queue. Its workers follow the same idle rule as
// ours (spin for a while after the last wake-up, then sleep on a condition),
// so the two differ in the queue and the wake-up path only.
class TbbPool {
public:
    TbbPool() {
        for (int i = 0; i < kPoolWorkers; ++i) {
            threads_.emplace_back([this, i] { Loop(i); });
        }
    }
    ~TbbPool() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            running_.store(false, std::memory_order_release);
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    void Push(kqf::Task* task) {
        queue_.push(task);
        // Pairs with the fence of a worker going to sleep: either it sees the
        // task or this sees it counted as a sleeper.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_relaxed) > 0) {
            { std::lock_guard<std::mutex> guard(mutex_); }
            wake_.notify_one();
        }
    }

private:
    void Loop(int index) {
        t_runCount = &g_runCounts[index];
        int64_t lastWake = kqf::GetMicroseconds();
        kqf::Task* task = nullptr;
        for (;;) {
            if (queue_.try_pop(task)) {
                task->Execute();
                continue;
            }
            if (!running_.load(std::memory_order_acquire)) {
                return;
            }
            if (kqf::GetMicroseconds() < lastWake + kqf::TaskConsumer::kDefaultSpinMicroseconds) {
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            sleepers_.fetch_add(1, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (queue_.empty() && running_.load(std::memory_order_acquire)) {
                wake_.wait(lock);
            }
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
            lastWake = kqf::GetMicroseconds();
        }
    }

    tbb::concurrent_queue<kqf::Task*> queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> sleepers_{0};
    std::atomic<bool> running_{true};
    std::vector<std::thread> threads_;
};

void BM_TbbPoolMillion(benchmark::State& state) {
    std::vector<CountingTask> tasks(kPoolDistinct);
    int64_t target = TotalRuns();
    {
        TbbPool pool;
        for (auto _ : state) {
            for (int i = 0; i < gPoolTasks; ++i) {
                pool.Push(&tasks[i % kPoolDistinct]);
            }
            target += gPoolTasks;
            WaitForRuns(target);
        }
    }
    if (TotalRuns() != target) {
        state.SkipWithError("the workers ran a task twice");
    }
    state.SetItemsProcessed(state.iterations() * gPoolTasks);
}
BENCHMARK(BM_TbbPoolMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same million tasks given to TBB's own scheduler, as a user of TBB
// writes it: an arena of four workers beside the producing thread and a task
// group that runs each task, then waits for the batch (the producer helps
// while it waits, as TBB's wait does). TBB's threads count their runs in a
// table of their own.
RunCount g_tbbRunCounts[64];
std::atomic<int> g_tbbThreads{0};

int64_t TotalTbbRuns() {
    int64_t total = 0;
    for (const RunCount& count : g_tbbRunCounts) {
        total += count.value.load(std::memory_order_acquire);
    }
    return total;
}

void BM_TbbTaskGroupMillion(benchmark::State& state) {
    std::vector<CountingTask> tasks(kPoolDistinct);
    tbb::task_arena arena(kPoolWorkers + 1, 1);
    int64_t target = TotalTbbRuns();
    for (auto _ : state) {
        arena.execute([&] {
            tbb::task_group group;
            for (int i = 0; i < gPoolTasks; ++i) {
                group.run([task = &tasks[i % kPoolDistinct]] {
                    if (t_runCount == nullptr) {
                        const int slot = g_tbbThreads.fetch_add(1, std::memory_order_relaxed);
                        t_runCount = &g_tbbRunCounts[slot % 64];
                    }
                    task->Execute();
                });
            }
            group.wait();
        });
        target += gPoolTasks;
    }
    // Every task ran exactly once.
    if (TotalTbbRuns() != target) {
        state.SkipWithError("TBB ran a task twice or lost one");
    }
    state.SetItemsProcessed(state.iterations() * gPoolTasks);
}
BENCHMARK(BM_TbbTaskGroupMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
