#include "culler_tasks.h"

#include "kqf/app.h"
#include "kqf/lock.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"

namespace {

float sClipDistance = kDefaultCullerClipDistance;
float sProjThreshold = kDefaultCullerProjThreshold;
bool sMultiThreaded = false;
thread_local bool tOnCullerWorker = false;

// A queue's frame-thread handler: no consumer of its own, registered with
// the director for one thread at a time.
template <typename Tag>
struct SCullerHandler {
    kqf::TaskHandler handler{*kqf::TaskManager::GetInstance<Tag>(), nullptr};
    uintptr_t thread = 0;

    void registerFor(uintptr_t id) {
        kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
        if (thread != 0) {
            director->RemoveHandler(&handler, thread);
        }
        director->AddHandler(&handler, id);
        thread = id;
    }
    void unregister() {
        if (thread != 0) {
            kqf::TaskDirector::GetInstance()->RemoveHandler(&handler, thread);
            thread = 0;
        }
    }
};

template <typename Tag>
SCullerHandler<Tag>& cullerHandler() {
    static SCullerHandler<Tag> handler;
    return handler;
}

// Runs the culling queues' frame-thread handlers when they are registered
// for the calling thread; true when either found work. Only these two: the
// thread's other handlers (the engine's scene-node queue among them) change
// the graph, which must hold still while the workers read it.
bool runOwnHandlers() {
    const uintptr_t self = kqf::CurrentThreadId();
    bool ran = false;
    auto run = [&](auto& own) {
        kqf::TaskManager* queue = own.handler.GetTaskManager();
        if (own.thread == self && queue->GetQueuedCount() > 0) {
            own.handler.Run();
            ran = true;
        }
    };
    run(cullerHandler<CULLER_TASK>());
    run(cullerHandler<CULLER_MAIN_THREAD_TASK>());
    return ran;
}

// Runs one queue on the calling thread until nothing is left to do; with
// `wait`, also until no worker bound to that queue is awake, as an awake
// worker may still be running a test that posts more work.
template <typename Tag>
void drainQueue(bool wait) {
    kqf::TaskManager* queue = kqf::TaskManager::GetInstance<Tag>();
    for (;;) {
        if (queue->RunOne() || runOwnHandlers()) {
            continue;
        }
        if (!wait) {
            return;
        }
        // The queue is read before the workers: a worker counts itself awake
        // before it takes a task, so a task gone from the queue is either
        // done or held by a worker still counted.
        if (queue->GetQueuedCount() == 0 && queue->GetActiveConsumers() == 0) {
            return;
        }
        kqf::Thread::Sleep(0);
    }
}

}  // namespace

void SetCullerLimits(float clipDistance, float projThreshold) {
    sClipDistance = clipDistance;
    sProjThreshold = projThreshold;
}

float GetCullerClipDistance() {
    return sClipDistance;
}

float GetCullerProjThreshold() {
    return sProjThreshold;
}

bool IsCullerMultiThreaded() {
    return sMultiThreaded;
}

kqf::TaskDirector::ThreadList& CullerThreads() {
    return *kqf::TaskDirector::Holder<CULLER_TASK>::Get();
}

void InitMultiThreadedCuller(bool on) {
    sMultiThreaded = on;
    if (!on) {
        return;
    }
    const uintptr_t self = kqf::CurrentThreadId();
    cullerHandler<CULLER_MAIN_THREAD_TASK>().registerFor(self);
    cullerHandler<CULLER_TASK>().registerFor(self);
    SetCullerThreadCount(*kqf::TaskDirector::GetInstance(), CullerThreads(), 1, -1, false, 0);
}

void ShutdownMultiThreadedCuller() {
    if (!sMultiThreaded) {
        return;
    }
    DrainCullerTasks(true);
    kqf::TaskDirector::GetInstance()->RetireThreads(CullerThreads(), true);
    cullerHandler<CULLER_MAIN_THREAD_TASK>().unregister();
    cullerHandler<CULLER_TASK>().unregister();
}

void SyncCullerTasks() {
    if (sMultiThreaded) {
        DrainCullerTasks(true);
        DrainCullerMainThreadTasks(true);
    }
}

void HelpCullerTasksUntilDone(const std::atomic<int32_t>& pending) {
    kqf::TaskManager* tests = kqf::TaskManager::GetInstance<CULLER_TASK>();
    kqf::TaskManager* registrations = kqf::TaskManager::GetInstance<CULLER_MAIN_THREAD_TASK>();
    while (pending.load(std::memory_order_acquire) != 0) {
        if (!tests->RunOne() && !registrations->RunOne()) {
            // The worker holds the rest.
            kqf::Thread::Sleep(0);
        }
    }
    // Registrations the cull's tasks posted without counting them (a node's
    // own, from the worker) were queued before those tasks finished.
    while (registrations->RunOne()) {
    }
}

void DrainCullerTasks(bool wait) {
    drainQueue<CULLER_TASK>(wait);
}

void DrainCullerMainThreadTasks(bool wait) {
    drainQueue<CULLER_MAIN_THREAD_TASK>(wait);
}

bool IsCullerWorkerThread() {
    return tOnCullerWorker;
}

void CCullerTaskThread::Run() {
    tOnCullerWorker = true;
    bool borrowed = false;
    if (mBorrowContext) {
        kqf::App* app = kqf::App::GetInstance();
        borrowed = app != nullptr && !kqf::App::HasCurrentContext() && app->AcquireSharedContext();
    }
    RunTaskLoop(*kqf::TaskManager::GetInstance<CULLER_TASK>());
    if (borrowed) {
        if (kqf::App* app = kqf::App::GetInstance()) {
            app->ReleaseSharedContext();
        }
    }
}

bool SetCullerThreadCount(kqf::TaskDirector& director, kqf::TaskDirector::ThreadList& list,
                          int32_t count, int32_t priority, bool borrowContext, int32_t startArg) {
    if (count < 0 || count > kqf::TaskDirector::kMaxThreads) {
        return false;
    }
    // A list never filled reads as empty rather than as garbage.
    const int32_t held =
        list.count >= 0 && list.count <= kqf::TaskDirector::kMaxThreads ? list.count : 0;
    for (int32_t i = held; i < count; ++i) {
        auto* worker = new CCullerTaskThread(borrowContext);
        worker->SetPriority(priority);
        if (!worker->Start(startArg)) {
            delete worker;
            list.count = i;
            return false;
        }
        list.threads[i] = worker;
    }
    for (int32_t i = count; i < held; ++i) {
        director.RetireThread(list.threads[i]);
        list.threads[i] = nullptr;
    }
    list.count = count;
    return true;
}

void PostCullTask(kqf::Task* task, bool wake) {
    if (task != nullptr) {
        kqf::TaskManager::GetInstance<CULLER_TASK>()->PushTask(task, wake);
    }
}

void PostRegisterTask(kqf::Task* task, bool wake) {
    if (task != nullptr) {
        kqf::TaskManager::GetInstance<CULLER_MAIN_THREAD_TASK>()->PushTask(task, wake);
    }
}
