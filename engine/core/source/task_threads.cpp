#include "vertix/task_threads.h"

#include "kqf/app.h"
#include "vertix/core/heap.h"

namespace vertix {

std::atomic<bool> s_contextWorkerHasContext{false};

namespace {

// Borrows one of the App's spare contexts for the calling thread; false when
// there is no App, the thread has a context already or none is left.
bool borrowSharedContext() {
    kqf::App* app = kqf::App::GetInstance();
    if (app == nullptr || kqf::App::HasCurrentContext()) {
        return false;
    }
    return app->AcquireSharedContext();
}

// The App is looked up again: it may have been replaced while the worker ran.
void returnSharedContext() {
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->ReleaseSharedContext();
    }
}

}  // namespace

void CTaskThread<RESOURCE_LOADING_TASK>::Run() {
    const bool borrowed = borrowContext_ && borrowSharedContext();
    RunTaskLoop(*kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>());
    if (borrowed) {
        returnSharedContext();
    }
}

void CTaskThread<CONTEXT_GRAPHIC_TASK>::Run() {
    const bool borrowed = borrowSharedContext();
    if (borrowed) {
        s_contextWorkerHasContext.store(true, std::memory_order_release);
    }
    core::setProcessBufferHeapMaxSize(kProcessBufferHeapMaxSize);
    // The record's size is 64-bit and the heap's 32-bit: a larger size must
    // not wrap into a small one. The heap applies its own limit.
    const uint64_t size = processBufferSize_ < UINT32_MAX ? processBufferSize_ : UINT32_MAX;
    core::reserveProcessBufferHeap(static_cast<uint32_t>(size));
    RunTaskLoop(*kqf::TaskManager::GetInstance<CONTEXT_GRAPHIC_TASK>());
    // Cleared even without a borrow, so the driver never trusts a worker that
    // has gone.
    s_contextWorkerHasContext.store(false, std::memory_order_release);
    if (borrowed) {
        returnSharedContext();
    }
}

namespace {

kqf::TaskThread* createWorker(RESOURCE_LOADING_TASK, const STaskThreadParams& params) {
    return new CTaskThread<RESOURCE_LOADING_TASK>(params.flag);
}

kqf::TaskThread* createWorker(CONTEXT_GRAPHIC_TASK, const STaskThreadParams& params) {
    return new CTaskThread<CONTEXT_GRAPHIC_TASK>(params.value);
}

}  // namespace

template <typename T>
bool setTaskThreadCount(kqf::TaskDirector& director, kqf::TaskDirector::ThreadList& set,
                        int32_t count, const STaskThreadParams& params, int32_t startPriority) {
    if (count < 0 || count > kqf::TaskDirector::kMaxThreads) {
        return false;
    }
    int32_t current = set.count;
    if (current < 0 || current > kqf::TaskDirector::kMaxThreads) {
        current = 0;
    }
    for (int32_t i = current; i < count; ++i) {
        kqf::TaskThread* worker = createWorker(T{}, params);
        worker->SetThreadHint(params.priority);
        if (!worker->Start(startPriority)) {
            // A thread the OS refused never ends, so the director could not
            // reap it: it is dropped and the set keeps the workers it has.
            delete worker;
            set.count = i;
            return false;
        }
        set.threads[i] = worker;
    }
    for (int32_t i = count; i < current; ++i) {
        director.RetireThread(set.threads[i]);
        set.threads[i] = nullptr;
    }
    set.count = count;
    return true;
}

template bool setTaskThreadCount<RESOURCE_LOADING_TASK>(kqf::TaskDirector&,
                                                        kqf::TaskDirector::ThreadList&, int32_t,
                                                        const STaskThreadParams&, int32_t);
template bool setTaskThreadCount<CONTEXT_GRAPHIC_TASK>(kqf::TaskDirector&,
                                                       kqf::TaskDirector::ThreadList&, int32_t,
                                                       const STaskThreadParams&, int32_t);

}  // namespace vertix

void PostEngineTask(kqf::Task* task, bool wake) {
    if (task != nullptr) {
        kqf::TaskManager::GetInstance<vertix::CPU_GRAPHICS_TASK>()->PushTask(task, wake);
    }
}

void PostSceneNodeTask(kqf::Task* task, bool wake) {
    if (task != nullptr) {
        kqf::TaskManager::GetInstance<vertix::SCENE_NODE_TASK>()->PushTask(task, wake);
    }
}
