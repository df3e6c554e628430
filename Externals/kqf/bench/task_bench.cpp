// The task queue beside a mutex-guarded std::deque doing the same work: each
// iteration pushes one task and pops one, on one thread or several at once.
#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

#include "kqf/task.h"
#include "kqf/task_manager.h"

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

}  // namespace
