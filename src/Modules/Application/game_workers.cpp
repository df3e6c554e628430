/*
 * Runs two task queues on worker threads and empties them on the caller's thread before those
 * workers are retired. StartWorker lists a thread under its queue's tag before starting it, and
 * StopWorkers clears both pointers so that a later StartWorkers creates new threads.
 */
#include "game_workers.h"

#include "application.h"
#include "game.h"
#include "vertix/core/heap.h"

void CpuTaskWorkerThread::Run() {
    CApplication* app = CApplication::PeekInstance();
    borrowedContext = app != nullptr && app->AcquireSharedContext();
    vertix::core::setProcessBufferHeapMaxSize(kScratchLimit);
    vertix::core::reserveProcessBufferHeap(kScratchReserve);
    scratchAvailable = vertix::core::getProcessBufferAvailable();
    scratchLimit = vertix::core::getProcessBufferHeap()->getMaxSize();
    // Set last, so a thread that reads true here also sees the fields written above.
    started = true;
    RunTaskLoop(*kqf::TaskManager::GetInstance<kqf::CPU_TASK>());
    if (borrowedContext && app != nullptr) {
        app->ReleaseSharedContext();
    }
}

void WorldTaskWorkerThread::Run() {
    kqf::TaskManager& manager = *kqf::TaskManager::GetInstance<WORLD_TASK>();
    hadContext = CApplication::HasCurrentContext();
    scratchAvailable = vertix::core::getProcessBufferAvailable();
    started = true;
    kqf::TaskConsumer consumer;
    SetConsumer(&consumer);
    {
        kqf::TaskHandler handler(manager, &consumer);
        // One task per wake-up: world loading is paced by its producer.
        while (IsRunning()) {
            consumer.WaitForTasks();
            // A stop can end the wait too; tasks still queued are then run by the loop after this
            // one.
            if (!IsRunning()) {
                break;
            }
            manager.RunOne();
        }
        while (manager.RunOne()) {
        }
    }
    // The consumer is a local of this call, so the thread must let go of it before Run returns.
    SetConsumer(nullptr);
}

void DrainGameTaskQueues() {
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    kqf::TaskManager* cpu = kqf::TaskManager::GetInstance<kqf::CPU_TASK>();
    // Handlers get a turn only when no CPU task ran, and the loop ends once neither had work in
    // the same pass.
    while (cpu->RunOne() || director->RunHandlersForCurrentThread()) {
    }
    kqf::TaskManager* world = kqf::TaskManager::GetInstance<WORLD_TASK>();
    while (world->RunOne() || director->RunHandlersForCurrentThread()) {
    }
}

namespace {

template <typename Tag>
kqf::TaskThread* StartWorker(kqf::TaskThread* thread) {
    kqf::TaskDirector::ThreadList* list = kqf::TaskDirector::Holder<Tag>::Get();
    // A refused thread was never started, so it is deleted here; the null result lets the next
    // StartWorkers try again.
    if (!list->Add(thread)) {
        delete thread;
        return nullptr;
    }
    thread->SetPriority(-1);
    thread->Start(0);
    return thread;
}

}  // namespace

void CGame::StartWorkers() {
    if (mCpuWorker == nullptr) {
        mCpuWorker = StartWorker<kqf::CPU_TASK>(new CpuTaskWorkerThread());
    }
    if (mWorldWorker == nullptr) {
        mWorldWorker = StartWorker<WORLD_TASK>(new WorldTaskWorkerThread());
    }
}

void CGame::StopWorkers() {
    // Whatever was queued runs here, once, before the workers go.
    DrainGameTaskQueues();
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    director->RetireThreads(*kqf::TaskDirector::Holder<kqf::CPU_TASK>::Get(), true);
    director->RetireThreads(*kqf::TaskDirector::Holder<WORLD_TASK>::Get(), true);
    mCpuWorker = nullptr;
    mWorldWorker = nullptr;
}
