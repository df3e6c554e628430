/*
 * Drives a worker pool by hand: tasks are queued, and Update passes hand them to workers and later
 * stop idle ones. The tests make these passes themselves, with an elapsed time of their choosing,
 * so they can compare worker and queue counts around a single pass. Tasks report back through a
 * Recorder shared with the workers. Hooks for starting and scheduling threads outlast a test, so
 * the tests that set them also put them back. The last two tests check how a thread's level
 * becomes a platform priority.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "kqwebtools/result.h"
#include "kqwebtools/test_hooks.h"
#include "kqwebtools/thread.h"
#include "platform/thread_priority.h"
#include "test_util.h"

namespace {

using kqwebtools::Task;
using kqwebtools::TaskGroup;
using kqwebtools::TaskGroupSettings;
using kqwebtools_test::WaitFor;

// Workers append to order under the mutex, but the tests read it without one. That works because
// runs is raised after the append: once it reaches the expected count, no task touches order
// again.
struct Recorder {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> runs{0};
};

// A task gets this as a raw data pointer, so the Job and its Recorder must stay in place until the
// task has run.
struct Job {
    Recorder* recorder;
    int label;
};

void RecordJob(void* data, void*) {
    auto* job = static_cast<Job*>(data);
    {
        std::lock_guard<std::mutex> lock(job->recorder->mutex);
        job->recorder->order.push_back(job->label);
    }
    ++job->recorder->runs;
}

TaskGroupSettings Pool(int32_t minimum, int32_t maximum, int32_t shrinkDelay = 0) {
    TaskGroupSettings settings;
    settings.minimumWorkers = minimum;
    settings.maximumWorkers = maximum;
    settings.shrinkDelayMs = shrinkDelay;
    return settings;
}

// Updates until `done`, as the instance's pass would.
bool PumpUntil(TaskGroup& group, const std::function<bool()>& done) {
    return WaitFor([&] {
        group.Update(1);
        return done();
    });
}

TEST(TaskGroup, HigherPriorityRunsFirstEqualOnesInArrivalOrder) {
    TaskGroup group;
    ASSERT_EQ(group.Configure(Pool(1, 1)), 0);
    ASSERT_TRUE(WaitFor([&] { return group.NoWorkerStarted() == false; }));
    Recorder recorder;
    Job first{&recorder, 1}, urgent{&recorder, 2}, second{&recorder, 3};
    uint64_t tokens[3] = {};
    // All three are queued before the first Update, so timing plays no part: priority 10 goes
    // first (label 2), then the two of priority 5 in the order added, giving 2, 1, 3.
    ASSERT_EQ(group.AddTask(Task{&RecordJob, &first, nullptr}, 5, &tokens[0]), 0);
    ASSERT_EQ(group.AddTask(Task{&RecordJob, &urgent, nullptr}, 10, &tokens[1]), 0);
    ASSERT_EQ(group.AddTask(Task{&RecordJob, &second, nullptr}, 5, &tokens[2]), 0);
    EXPECT_EQ(tokens[0], 1u);
    EXPECT_EQ(tokens[2], 3u);
    ASSERT_TRUE(PumpUntil(group, [&] { return recorder.runs.load() == 3; }));
    EXPECT_EQ(recorder.order, (std::vector<int>{2, 1, 3}));
}

TEST(TaskGroup, TaskForAWorkerNotYetWaitingGoesBackToTheFront) {
    kqwebtools::testing::SetThreadStartDelayMs(100);
    TaskGroup group;
    // A pool that never shrinks here: with no delay, an update that found the
    // worker back to waiting after the last task would stop it before the
    // count below, whenever the task ran slower than two updates.
    ASSERT_EQ(group.Configure(Pool(0, 1, 60000)), 0);
    Recorder recorder;
    Job a{&recorder, 1}, b{&recorder, 2};
    uint64_t token = 0;
    ASSERT_EQ(group.AddTask(Task{&RecordJob, &a, nullptr}, 0, &token), 0);
    ASSERT_EQ(group.AddTask(Task{&RecordJob, &b, nullptr}, 0, &token), 0);
    // This pass makes the one permitted worker, but the start delay keeps it from taking a task,
    // so both stay queued. Had the first been put back behind the second, the final order would be
    // 2, 1.
    EXPECT_EQ(group.Update(0), 0);
    EXPECT_EQ(group.WorkerCount(), 1u);
    EXPECT_EQ(group.QueueLength(), 2u);
    EXPECT_EQ(recorder.runs.load(), 0);
    kqwebtools::testing::SetThreadStartDelayMs(0);
    ASSERT_TRUE(PumpUntil(group, [&] { return recorder.runs.load() == 2; }));
    EXPECT_EQ(recorder.order, (std::vector<int>{1, 2}));
    EXPECT_EQ(group.WorkerCount(), 1u);
}

TEST(TaskGroup, ConfigurationWithoutWorkersIsRefusedAndClearStopsTheGroup) {
    TaskGroup group;
    ASSERT_EQ(group.Configure(Pool(2, 4)), 0);
    EXPECT_EQ(group.WorkerCount(), 2u);
    // A refused configuration changes nothing: the two workers and the maximum of 4 remain.
    EXPECT_EQ(group.Configure(Pool(0, 0)), -100009);
    EXPECT_EQ(group.WorkerCount(), 2u);
    EXPECT_EQ(group.GetSettings().maximumWorkers, 4);
    group.Clear();
    uint64_t token = 0;
    EXPECT_EQ(group.AddTask(Task{}, 0, &token), -100007);
    EXPECT_EQ(group.Update(10), -100007);
    EXPECT_EQ(group.WorkerCount(), 0u);
}

TEST(TaskGroup, TokensAndRemoval) {
    TaskGroup group;
    ASSERT_EQ(group.Configure(Pool(0, 1)), 0);
    EXPECT_EQ(group.AddTask(Task{}, 0, nullptr), -100002);
    uint64_t token = 0;
    // RecordJob would dereference the null data, but the task never runs: the pool has no workers,
    // and no Update comes before the removal.
    ASSERT_EQ(group.AddTask(Task{&RecordJob, nullptr, nullptr}, 0, &token), 0);
    EXPECT_TRUE(group.IsQueued(token));
    EXPECT_EQ(group.RemoveTask(token), 0);
    EXPECT_EQ(group.RemoveTask(token), -100007);
    EXPECT_FALSE(group.IsQueued(token));
}

// Runs one task on each of `count` fresh workers, then leaves them idle.
void FillPool(TaskGroup& group, Recorder& recorder, std::vector<Job>& jobs, size_t count) {
    struct Gate {
        std::atomic<bool> open{false};
    };
    // Static, so that hold can reach it without a capture; it therefore needs closing again on
    // each call.
    static Gate gate;
    gate.open = false;
    // Each task records itself, then occupies its worker until the gate opens. No worker can take
    // a second task meanwhile, so count tasks need count workers at once.
    static auto hold = [](void* data, void*) {
        RecordJob(data, nullptr);
        while (!gate.open.load()) {
            kqwebtools::Sleep(1);
        }
    };
    // The tasks keep pointers into jobs, so it gets its full size first; growing it inside the
    // loop could move earlier elements.
    jobs.resize(count);
    uint64_t token = 0;
    for (size_t i = 0; i < count; ++i) {
        jobs[i] = Job{&recorder, static_cast<int>(i)};
        ASSERT_EQ(group.AddTask(Task{hold, &jobs[i], nullptr}, 0, &token), 0);
    }
    // A pass runs only once every worker made so far has started (a task
    // that meets a worker still starting would make another one), and
    // pumping stops once the queue is empty, so that the idle time starts at 0.
    ASSERT_TRUE(WaitFor([&] {
        if (group.CountWorkers(kqwebtools::WorkerThread::kStopped) == 0) {
            group.Update(1);
        }
        return group.QueueLength() == 0;
    }));
    ASSERT_TRUE(WaitFor([&] { return recorder.runs.load() == static_cast<int>(count); }));
    gate.open = true;
    ASSERT_EQ(group.WorkerCount(), count);
    // The shrink tests count idle workers: each must be back to waiting.
    ASSERT_TRUE(WaitFor(
        [&] { return group.CountWorkers(kqwebtools::WorkerThread::kWaiting) == count; }));
}

TEST(TaskGroup, ShrinkDelayZeroStopsEveryIdleWorkerOnTheSecondEmptyPass) {
    TaskGroup group;
    ASSERT_EQ(group.Configure(Pool(0, 8, 0)), 0);
    Recorder recorder;
    std::vector<Job> jobs;
    FillPool(group, recorder, jobs, 3);
    EXPECT_EQ(group.Update(5), 0);
    EXPECT_EQ(group.WorkerCount(), 3u);  // the accumulator was 0 before
    EXPECT_EQ(group.Update(5), 0);
    EXPECT_EQ(group.WorkerCount(), 0u);
}

TEST(TaskGroup, ShrinkDelayStopsOneIdleWorkerPerElapsedDelay) {
    TaskGroup group;
    ASSERT_EQ(group.Configure(Pool(1, 8, 1000)), 0);
    Recorder recorder;
    std::vector<Job> jobs;
    FillPool(group, recorder, jobs, 3);
    const size_t before = group.WorkerCount();
    ASSERT_EQ(before, 3u);
    // 600 ms is short of the delay of 1000; the second pass brings the total to 1200 and stops one
    // worker. The next stop takes two more passes, so the count goes 3, 2, 1.
    group.Update(600);
    EXPECT_EQ(group.WorkerCount(), 3u);
    group.Update(600);
    EXPECT_EQ(group.WorkerCount(), 2u);
    group.Update(600);
    EXPECT_EQ(group.WorkerCount(), 2u);
    group.Update(600);
    EXPECT_EQ(group.WorkerCount(), 1u);
    // Another 1200 ms would be enough for one more stop, but the pool is already at its minimum.
    group.Update(600);
    group.Update(600);
    EXPECT_EQ(group.WorkerCount(), 1u);  // the minimum stays
}

TEST(TaskGroup, UnlimitedPoolMakesAWorkerForEveryWaitingTask) {
    TaskGroup group;
    ASSERT_EQ(group.Configure(Pool(0, -1)), 0);
    Recorder recorder;
    std::vector<Job> jobs;
    FillPool(group, recorder, jobs, 6);
    EXPECT_EQ(group.WorkerCount(), 6u);
}

TEST(TaskGroup, WorkerThatCannotStartLeavesTheTaskQueued) {
    kqwebtools::testing::SetThreadStartFilter([](const char*) { return false; });
    TaskGroup group;
    ASSERT_EQ(group.Configure(Pool(0, 2)), 0);
    uint64_t token = 0;
    ASSERT_EQ(group.AddTask(Task{&RecordJob, nullptr, nullptr}, 0, &token), 0);
    // A failed start is no error for the caller: Update still answers 0, and the task keeps its
    // place in the queue.
    EXPECT_EQ(group.Update(10), 0);
    EXPECT_TRUE(group.IsQueued(token));
    EXPECT_EQ(group.WorkerCount(), 0u);
    kqwebtools::testing::SetThreadStartFilter(nullptr);
}

TEST(Thread, PriorityLevelsBetweenThePolicyBounds) {
    // Level 0 is the minimum and 4 the maximum; 1 and 3 lie halfway between the current value and
    // those bounds, while 2 and the out-of-range 5 keep the current value. Halves round down, also
    // below zero: (10 + 99) / 2 gives 54, (-3 + 0) / 2 gives -2.
    const struct {
        int level, current, minimum, maximum, expected;
    } cases[] = {
        {0, 10, 1, 99, 1},  {1, 10, 1, 99, 5},  {2, 10, 1, 99, 10}, {3, 10, 1, 99, 54},
        {4, 10, 1, 99, 99}, {5, 10, 1, 99, 10}, {1, 0, 0, 0, 0},    {1, 0, -3, 0, -2},
        {3, -4, -9, 1, -2}, {1, 2, -5, 9, -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kqwebtools::Thread::PriorityForLevel(c.level, c.current, c.minimum, c.maximum),
                  c.expected)
            << "level " << c.level << " current " << c.current;
    }
}

// -1000 lies outside the 1 to 99 that the query hook reports, so finding it afterwards means that
// no priority was set.
std::atomic<int> g_priorityAsked{-1000};

TEST(Thread, StartAppliesTheLevelThroughThePlatformQuery) {
    platform::SetSchedulingHooksForTesting(
        [](platform::SchedulingPriority& out) {
            out = platform::SchedulingPriority{1, 10, 1, 99};
            return true;
        },
        [](int priority) {
            g_priorityAsked = priority;
            return true;
        });
    static std::atomic<bool> ran{false};
    // Level 4 asks for the maximum, 99. Level 2 keeps the current priority, and the untouched
    // -1000 shows that the setter is not even called.
    for (const auto& [level, expected] : {std::pair{4, 99}, std::pair{2, -1000}}) {
        g_priorityAsked = -1000;
        ran = false;
        kqwebtools::Thread thread([](void*, void*) { ran = true; }, nullptr, nullptr, "test");
        EXPECT_EQ(thread.GetState(), kqwebtools::Thread::kCreated);
        thread.Start(level);
        thread.Join();
        EXPECT_TRUE(ran.load());
        EXPECT_EQ(thread.GetState(), kqwebtools::Thread::kCreated);
        EXPECT_EQ(g_priorityAsked.load(), expected) << "level " << level;
    }
    platform::SetSchedulingHooksForTesting(nullptr, nullptr);
}

}  // namespace
