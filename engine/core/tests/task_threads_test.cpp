/*
 * Exercises the engine's worker sets and queue handlers against the real task framework. A tag
 * type selects both a queue, through TaskManager::GetInstance, and a worker set, through
 * getTaskThreadSet. Tests resize a set with setTaskThreadCount, push FunctionTask objects and wait
 * for them, or run the queue on their own thread through a handler. Queues and sets are reached
 * through static accessors and outlast a single test, so workers are retired and queues drained
 * before a test is over. The fixture further down adds an App with one spare GL context, to see
 * which workers borrow it and when it comes back.
 */
#include "vertix/task_threads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kqf/app.h"
#include "kqf/app_impl.h"
#include "kqf/host.h"
#include "kqf/thread.h"
#include "platform/bundle.h"
#include "platform/gl_context.h"
#include "platform/settings.h"
#include "spare_context_shell.h"
#include "temp_sandbox.h"
#include "vertix/core/heap.h"

namespace vertix {
namespace {

// Bounds each wait, so that a stuck worker fails the test instead of hanging it.
constexpr uint32_t kWaitMs = 5000;

// A task on the test's stack that runs a function once.
class FunctionTask : public kqf::Task {
public:
    // The function is moved in, but whatever it captures by reference has to live until the task
    // has run, and so does the task itself, since the queue is given a plain pointer.
    explicit FunctionTask(std::function<void()> work) : work_(std::move(work)) {}
    void Run() override { work_(); }

private:
    std::function<void()> work_;
};

// Spins instead of sleeping: a sleep can last far longer than the 20 or 120 microseconds needed
// here, which would blur the budget test.
void busyWaitMicroseconds(int64_t us) {
    const int64_t end = kqf::GetMicroseconds() + us;
    while (kqf::GetMicroseconds() < end) {
    }
}

// Runs the queued tasks of tag T on the calling thread until RunOne reports that there was nothing
// to run.
template <typename T>
void drainQueue() {
    while (kqf::TaskManager::GetInstance<T>()->RunOne()) {
    }
}

// Retires what is left in the set and waits (bounded) until the director has
// joined and deleted every retired worker.
template <typename T>
bool retireAll() {
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    // Setting the count to 0 only starts the retirement. The workers finish on their own threads,
    // which is why ReapThreads is polled below until it returns true.
    setTaskThreadCount<T>(*director, getTaskThreadSet<T>(), 0, {}, 0);
    const int64_t deadline = kqf::GetMilliseconds() + kWaitMs;
    while (!director->ReapThreads()) {
        if (kqf::GetMilliseconds() > deadline) {
            return false;
        }
        kqf::Thread::Sleep(1);
    }
    return true;
}

TEST(EngineTaskThreads, CountGrowsAndShrinksAndRetiredWorkersFinishTheirTasks) {
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    kqf::TaskDirector::ThreadList& set = getTaskThreadSet<RESOURCE_LOADING_TASK>();
    ASSERT_EQ(set.count, 0);

    ASSERT_TRUE(setTaskThreadCount<RESOURCE_LOADING_TASK>(*director, set, 1, {}, 0));
    ASSERT_EQ(set.count, 1);
    // Kept to show that growing to 3 and shrinking back to 1 leave this worker in slot 0: the set
    // gives up its later entries first.
    kqf::TaskThread* first = set.threads[0];
    ASSERT_TRUE(setTaskThreadCount<RESOURCE_LOADING_TASK>(*director, set, 3, {}, 0));
    ASSERT_EQ(set.count, 3);
    EXPECT_EQ(set.threads[0], first);

    // Work queued while the set shrinks is still done, by whichever worker pops it.
    constexpr int kTasks = 64;
    // Atomic because several workers may increment it at the same time.
    std::atomic<int> ran{0};
    std::vector<std::unique_ptr<FunctionTask>> tasks;
    for (int i = 0; i < kTasks; ++i) {
        tasks.push_back(std::make_unique<FunctionTask>([&ran] { ran.fetch_add(1); }));
        kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>()->Push(tasks.back().get(), true);
    }
    // Tasks may still be queued or running at this point. The waits below show that none of the 64
    // is lost along with the two retired workers.
    ASSERT_TRUE(setTaskThreadCount<RESOURCE_LOADING_TASK>(*director, set, 1, {}, 0));
    EXPECT_EQ(set.count, 1);
    EXPECT_EQ(set.threads[0], first);
    for (auto& task : tasks) {
        ASSERT_TRUE(task->Wait(kWaitMs));
    }
    EXPECT_EQ(ran.load(), kTasks);

    EXPECT_TRUE(retireAll<RESOURCE_LOADING_TASK>());
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(director->GetRetiredCount(), 0);
}

TEST(EngineTaskThreads, CountAboveTheSetIsRefused) {
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    kqf::TaskDirector::ThreadList& set = getTaskThreadSet<CONTEXT_GRAPHIC_TASK>();
    // A refused request returns false and starts no worker, so the count is still 0 after both
    // calls.
    EXPECT_FALSE(setTaskThreadCount<CONTEXT_GRAPHIC_TASK>(*director, set, 33, {}, 0));
    EXPECT_FALSE(setTaskThreadCount<CONTEXT_GRAPHIC_TASK>(*director, set, -1, {}, 0));
    EXPECT_EQ(set.count, 0);
}

TEST(EngineTaskThreads, TimedHandlerStopsOnceItsBudgetIsUsed) {
    struct Case {
        int64_t budget;
        int64_t taskMicroseconds;
        int maxTasks;  // the budget can hold at most this many tasks
    };
    const Case cases[] = {{kCpuGraphicsTaskBudget, 20, 1}, {kSceneNodeTaskBudget, 120, 5}};
    // Each task takes at least its stated time, so a slow machine can only lower the number that
    // fit into the budget. The upper bounds therefore do not depend on the machine's speed, and
    // the lower bound asks for just one task.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        kqf::TaskManager* manager = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
        CTimedTaskHandler<CPU_GRAPHICS_TASK> handler(nullptr, c.budget);
        EXPECT_EQ(handler.GetTaskManager(), manager);

        int ran = 0;
        std::vector<std::unique_ptr<FunctionTask>> tasks;
        for (int i = 0; i < 40; ++i) {
            // Capturing ran and c by reference works because every task of this case is run before
            // the iteration ends.
            tasks.push_back(std::make_unique<FunctionTask>([&ran, &c] {
                ++ran;
                busyWaitMicroseconds(c.taskMicroseconds);
            }));
            manager->Push(tasks.back().get(), false);
        }
        EXPECT_TRUE(handler.Run());
        EXPECT_GE(ran, 1);
        EXPECT_LE(ran, c.maxTasks);
        // Runs what the budget left over. Without this the queue would keep pointers to tasks that
        // are destroyed at the end of the iteration, and the next case would not start from an
        // empty queue.
        drainQueue<CPU_GRAPHICS_TASK>();
        EXPECT_EQ(ran, 40);
    }
}

TEST(EngineTaskThreads, HandlersOnAnEmptyQueueRunNothing) {
    CTimedTaskHandler<SCENE_NODE_TASK> timed(nullptr, kSceneNodeTaskBudget);
    CTaskHandler<CPU_GRAPHICS_TASK> draining(nullptr);
    // Run tells whether it ran a task: true for the filled queue in the test above, false here.
    EXPECT_FALSE(timed.Run());
    EXPECT_FALSE(draining.Run());
    // SameManager compares the queues and not the handler kinds: two tags differ, while a timed
    // and a draining handler of one tag match.
    EXPECT_FALSE(timed.SameManager(draining));
    CTaskHandler<SCENE_NODE_TASK> other(nullptr);
    EXPECT_TRUE(timed.SameManager(other));
}

TEST(EngineTaskThreads, HandlerBindsItsConsumerForItsLife) {
    kqf::TaskManager* manager = kqf::TaskManager::GetInstance<SCENE_NODE_TASK>();
    // The checks are relative to this value, so consumers bound earlier do not matter. The
    // constructor adds one, and the end of the inner scope takes it away again.
    const int32_t before = manager->GetConsumerCount();
    kqf::TaskConsumer consumer;
    {
        CTimedTaskHandler<SCENE_NODE_TASK> handler(&consumer, kSceneNodeTaskBudget);
        EXPECT_EQ(manager->GetConsumerCount(), before + 1);
        EXPECT_EQ(handler.GetConsumer(), &consumer);
    }
    EXPECT_EQ(manager->GetConsumerCount(), before);
}

// ---------------------------------------------------------------------------
// Borrowing the App's spare contexts, against the framework's real App.

using platform::testing::OneSpareContextApp;

// The framework's shell of a portrait phone screen.
class ContextShell : public platform::testing::SpareContextShell {
public:
    ContextShell() : SpareContextShell(platform::GLApi::kOpenGLES2, 640, 1136) {}
};

// Puts a sandbox, a Host and a shell around each test. The App is left to startApp, so that a test
// can skip when there is no context to be had.
class EngineTaskThreadContexts : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox_.emplace("vertix-tasks");
        ASSERT_TRUE(sandbox_->Ok());
        root_ = sandbox_->Root();
        platform::ResetSettings();
        host_ = std::make_unique<kqf::Host>();
        kqf::SetShellDelegate(&shell_);
    }

    // The workers go first, because one of them may still hold a context borrowed from the App
    // that is destroyed next. This also runs after a skip or a failed assertion, when the App may
    // be null or not fully initialized.
    void TearDown() override {
        EXPECT_TRUE(retireAll<RESOURCE_LOADING_TASK>());
        EXPECT_TRUE(retireAll<CONTEXT_GRAPHIC_TASK>());
        if (app_ != nullptr) {
            app_->Destroy();
        }
        platform::GLContext::SetCurrent(nullptr);
        kqf::SetShellDelegate(nullptr);
        host_.reset();
        platform::ResetSettings();
        sandbox_.reset();
    }

    // Starts the App; skips the test where no OpenGL ES context can be made.
    bool startApp() {
        // Assigned before Initialize, so TearDown can destroy the App even when starting it fails.
        app_ = new OneSpareContextApp();
        if (!app_->Initialize() || !shell_.main || shell_.spares.empty()) {
            return false;
        }
        return true;
    }

    // Runs `probe` on a worker of tag T and waits for it.
    template <typename T>
    bool runOnWorker(const std::function<void()>& probe) {
        FunctionTask task(probe);
        kqf::TaskManager::GetInstance<T>()->Push(&task, true);
        // When this returns true the probe has finished, so the caller may read the variables it
        // wrote without a lock.
        return task.Wait(kWaitMs);
    }

    std::optional<platform::testing::TempSandbox> sandbox_;
    std::string root_;
    std::unique_ptr<kqf::Host> host_;
    ContextShell shell_;
    kqf::App* app_ = nullptr;
};

TEST_F(EngineTaskThreadContexts, LoadingWorkerBorrowsOnlyWhenAsked) {
    if (!startApp()) {
        GTEST_SKIP() << "no OpenGL ES context available";
    }
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    kqf::TaskDirector::ThreadList& set = getTaskThreadSet<RESOURCE_LOADING_TASK>();

    STaskThreadParams params;
    params.flag = false;
    ASSERT_TRUE(setTaskThreadCount<RESOURCE_LOADING_TASK>(*director, set, 1, params, 0));
    // Starts as the opposite of the expected value, so a probe that never wrote to it would fail
    // the check.
    bool hadContext = true;
    ASSERT_TRUE(runOnWorker<RESOURCE_LOADING_TASK>(
        [&hadContext] { hadContext = kqf::App::HasCurrentContext(); }));
    EXPECT_FALSE(hadContext);
    EXPECT_EQ(app_->GetBorrowedContexts(), 0);
    // The set has to be empty again so that the next call starts a new worker, one that sees the
    // changed flag.
    ASSERT_TRUE(retireAll<RESOURCE_LOADING_TASK>());

    params.flag = true;
    ASSERT_TRUE(setTaskThreadCount<RESOURCE_LOADING_TASK>(*director, set, 1, params, 0));
    hadContext = false;
    ASSERT_TRUE(runOnWorker<RESOURCE_LOADING_TASK>(
        [&hadContext] { hadContext = kqf::App::HasCurrentContext(); }));
    EXPECT_TRUE(hadContext);
    EXPECT_EQ(app_->GetBorrowedContexts(), 1);
    // The context is returned as part of the worker's retirement, which is why the borrowed count
    // is read only after this wait.
    ASSERT_TRUE(retireAll<RESOURCE_LOADING_TASK>());
    EXPECT_EQ(app_->GetBorrowedContexts(), 0);
}

TEST_F(EngineTaskThreadContexts, ContextWorkerHoldsAContextForItsLife) {
    if (!startApp()) {
        GTEST_SKIP() << "no OpenGL ES context available";
    }
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    STaskThreadParams params;
    // Well above the heap's default reserve, so that the worker's own set-up shows.
    params.value = 262144;
    ASSERT_TRUE(setTaskThreadCount<CONTEXT_GRAPHIC_TASK>(
        *director, getTaskThreadSet<CONTEXT_GRAPHIC_TASK>(), 1, params, 0));

    // Several probes in a row show that the context and the buffer stay with the worker between
    // tasks instead of being set up for the first one only.
    for (int round = 0; round < 3; ++round) {
        bool hadContext = false;
        uint32_t available = 0;
        ASSERT_TRUE(runOnWorker<CONTEXT_GRAPHIC_TASK>([&] {
            hadContext = kqf::App::HasCurrentContext();
            available = core::getProcessBufferAvailable();
        }));
        EXPECT_TRUE(hadContext);
        // The limit lies below the 262144 asked for, which leaves room for the part already in
        // use.
        EXPECT_GT(available, 200000u);
        EXPECT_TRUE(s_contextWorkerHasContext.load());
        EXPECT_EQ(app_->GetBorrowedContexts(), 1);
    }
    // The only spare is lent out, so a loading worker that asks gets none.
    params.flag = true;
    ASSERT_TRUE(setTaskThreadCount<RESOURCE_LOADING_TASK>(
        *director, getTaskThreadSet<RESOURCE_LOADING_TASK>(), 1, params, 0));
    bool loaderHadContext = true;
    ASSERT_TRUE(runOnWorker<RESOURCE_LOADING_TASK>(
        [&] { loaderHadContext = kqf::App::HasCurrentContext(); }));
    EXPECT_FALSE(loaderHadContext);

    ASSERT_TRUE(retireAll<CONTEXT_GRAPHIC_TASK>());
    EXPECT_FALSE(s_contextWorkerHasContext.load());
    EXPECT_EQ(app_->GetBorrowedContexts(), 0);
}

// A plain TEST without the fixture: no App exists to lend a context, and the worker must serve its
// queue all the same.
TEST(EngineTaskThreadsWithoutApp, ContextWorkerRunsItsLoopWithoutAContext) {
    ASSERT_EQ(kqf::App::GetInstance(), nullptr);
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    ASSERT_TRUE(setTaskThreadCount<CONTEXT_GRAPHIC_TASK>(
        *director, getTaskThreadSet<CONTEXT_GRAPHIC_TASK>(), 1, {}, 0));
    bool ran = false;
    FunctionTask task([&ran] { ran = true; });
    kqf::TaskManager::GetInstance<CONTEXT_GRAPHIC_TASK>()->Push(&task, true);
    ASSERT_TRUE(task.Wait(kWaitMs));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(s_contextWorkerHasContext.load());
    EXPECT_TRUE(retireAll<CONTEXT_GRAPHIC_TASK>());
}

}  // namespace
}  // namespace vertix

namespace vertix {
namespace {

// The driver's GL work reaches the frame thread's queue and runs when the
// frame drains it, not before.
TEST(EngineTaskThreads, EngineTasksWaitForTheFrameThreadsQueue) {
    // Starts from an empty queue, so that the drain below runs only what this test posts.
    drainQueue<CPU_GRAPHICS_TASK>();
    int ran = 0;
    FunctionTask task([&ran] { ++ran; });
    PostEngineTask(&task, true);
    // A null task is accepted and adds no run: the count after the drain is still 1.
    PostEngineTask(nullptr, true);
    EXPECT_EQ(ran, 0);
    drainQueue<CPU_GRAPHICS_TASK>();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(isContextGraphicWorkerRunning());
}

}  // namespace
}  // namespace vertix
