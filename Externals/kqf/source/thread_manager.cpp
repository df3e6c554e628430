// The process-wide registry of framework, main and mirror threads, and the
// start and exit hooks every thread runs.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "kqf/page_allocator.h"
#include "kqf/thread.h"
#include "thread_private.h"

namespace kqf {

namespace {

std::atomic<ThreadManager*> gInstance{nullptr};

// Stands in for a missing start function: an entry counts as taken only while
// its start function is set, and an exit-only registration must not be lost.
void NoOpHook(void*) {}

Thread** CurrentThreadValue(bool create) {
    return static_cast<Thread**>(internal::currentThreadSlot().Get(create));
}

// A thread's pointer is read and written by that thread, and cleared by
// Destroy from another one, so every access is atomic.
Thread* Load(Thread** value) {
    return std::atomic_ref<Thread*>(*value).load(std::memory_order_acquire);
}
void Store(Thread** value, Thread* thread) {
    std::atomic_ref<Thread*>(*value).store(thread, std::memory_order_release);
}

}  // namespace

ThreadManager* ThreadManager::GetInstance() {
    ThreadManager* manager = gInstance.load(std::memory_order_acquire);
    if (manager != nullptr) {
        return manager;
    }
    // Two threads asking first at once must not both build a manager. The
    // constructor publishes the instance before it registers anything, so a
    // call made from inside the construction takes the fast path above.
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    manager = gInstance.load(std::memory_order_acquire);
    if (manager == nullptr) {
        manager = new ThreadManager();
    }
    return manager;
}

ThreadManager::ThreadManager() {
    // Published first so that anything the registration calls finds it.
    gInstance.store(this, std::memory_order_release);
    mainThread_ = new Thread(Thread::MainTag{});
    RegisterMainThread();
}

ThreadManager::~ThreadManager() {
    delete mainThread_;
}

void ThreadManager::RegisterMainThread() {
    AddThread(mainThread_);
    mainHandle_.store(CurrentThreadId(), std::memory_order_release);
    Store(CurrentThreadValue(true), mainThread_);
    RunStartHooks();
}

bool ThreadManager::AddThread(Thread* thread) {
    bool stored = false;
    {
        ScopedLock<RecursiveSpinLock> guard(lock_);
        if (threadCount_ < kMaxThreads) {
            threads_[threadCount_++] = thread;
            stored = true;
        }
    }
    if (!stored) {
        std::printf("[kqf] ThreadManager: thread table full, thread not registered\n");
    }
    if (thread != mainThread_) {
        Store(CurrentThreadValue(true), thread);
    }
    return stored;
}

void ThreadManager::RemoveThread(Thread* thread) {
    ScopedLock<RecursiveSpinLock> guard(lock_);
    for (int32_t i = 0; i < threadCount_; ++i) {
        if (threads_[i] == thread) {
            threads_[i] = threads_[--threadCount_];
            threads_[threadCount_] = nullptr;
            return;
        }
    }
}

Thread* ThreadManager::GetCurrentThread() {
    Thread** current = CurrentThreadValue(true);
    if (Thread* known = Load(current)) {
        return known;
    }
    Thread* mirror = new Thread(Thread::MirrorTag{});
    Store(current, mirror);
    ScopedLock<RecursiveSpinLock> guard(lock_);
    char name[64];
    std::snprintf(name, sizeof(name), "[kqf] mirror thread %d", mirrorCount_);
    mirror->SetName(name);
    if (threadCount_ < kMaxThreads && mirrorCount_ < kMaxThreads) {
        threads_[threadCount_++] = mirror;
        mirrors_[mirrorCount_++] = mirror;
    } else {
        // The object still serves its thread and is deleted at its end.
        std::printf("[kqf] ThreadManager: thread table full, mirror thread not registered\n");
    }
    RunStartHooks();
    return mirror;
}

int32_t ThreadManager::AddHooks(ThreadHookFn start, ThreadHookFn exit, void* userData) {
    ScopedLock<SpinLock> guard(hooksLock_);
    for (int32_t i = 0; i < kMaxHooks; ++i) {
        Hook& hook = hooks_[i];
        if (hook.start.load(std::memory_order_acquire) == nullptr) {
            hook.exit.store(exit, std::memory_order_relaxed);
            hook.userData.store(userData, std::memory_order_relaxed);
            hook.start.store(start != nullptr ? start : &NoOpHook, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void ThreadManager::RunStartHooks() {
    for (int32_t i = 0; i < kMaxHooks; ++i) {
        const ThreadHookFn start = hooks_[i].start.load(std::memory_order_acquire);
        if (start != nullptr) {
            start(hooks_[i].userData.load(std::memory_order_relaxed));
        }
    }
}

void ThreadManager::OnThreadExit() {
    for (int32_t i = kMaxHooks - 1; i >= 0; --i) {
        if (hooks_[i].start.load(std::memory_order_acquire) == nullptr) {
            continue;
        }
        const ThreadHookFn exit = hooks_[i].exit.load(std::memory_order_relaxed);
        if (exit != nullptr) {
            exit(hooks_[i].userData.load(std::memory_order_relaxed));
        }
    }
    const ThreadHookFn release = contextRelease_.load(std::memory_order_acquire);
    if (release != nullptr) {
        release(contextReleaseData_.load(std::memory_order_relaxed));
    }
    internal::ReleaseThreadIndex();

    Thread* mirror = nullptr;
    {
        ScopedLock<RecursiveSpinLock> guard(lock_);
        Thread** current = CurrentThreadValue(false);
        Thread* self = current != nullptr ? Load(current) : nullptr;
        if (self != nullptr && self->IsForeign()) {
            mirror = self;
            Store(current, nullptr);
            for (int32_t i = 0; i < mirrorCount_; ++i) {
                if (mirrors_[i] == mirror) {
                    mirrors_[i] = mirrors_[--mirrorCount_];
                    mirrors_[mirrorCount_] = nullptr;
                    break;
                }
            }
            RemoveThread(mirror);
        }
    }
    PageAllocator::ReleaseThreadPage();
    ThreadLocal::FreeAll();
    // Mirrors belong to the manager; the thread's end is the end of its mirror.
    delete mirror;
}

void ThreadManager::ReleaseMainThread() {
    OnThreadExit();
    ThreadLocal::FreeAll();
    mainHandle_.store(0, std::memory_order_release);
}

void ThreadManager::SetMainHandle() {
    mainHandle_.store(CurrentThreadId(), std::memory_order_release);
}

bool ThreadManager::IsMainHandle() const {
    return mainHandle_.load(std::memory_order_acquire) == CurrentThreadId();
}

void ThreadManager::SetContextReleaseHook(ThreadHookFn release, void* userData) {
    contextReleaseData_.store(userData, std::memory_order_relaxed);
    contextRelease_.store(release, std::memory_order_release);
}

int32_t ThreadManager::GetThreadCount() {
    ScopedLock<RecursiveSpinLock> guard(lock_);
    return threadCount_;
}

int32_t ThreadManager::GetMirrorCount() {
    ScopedLock<RecursiveSpinLock> guard(lock_);
    return mirrorCount_;
}

void ThreadManager::Destroy() {
    ThreadManager* manager = gInstance.load(std::memory_order_acquire);
    if (manager == nullptr) {
        return;
    }
    Thread* toJoin[kMaxThreads];
    int32_t joinCount = 0;
    Thread* mirrors[kMaxThreads];
    int32_t mirrorCount = 0;
    {
        ScopedLock<RecursiveSpinLock> guard(manager->lock_);
        for (int32_t i = 0; i < manager->threadCount_; ++i) {
            Thread* thread = manager->threads_[i];
            if (thread != manager->mainThread_ && !thread->IsForeign()) {
                toJoin[joinCount++] = thread;
            }
            manager->threads_[i] = nullptr;
        }
        manager->threadCount_ = 0;
        for (int32_t i = 0; i < manager->mirrorCount_; ++i) {
            mirrors[mirrorCount++] = manager->mirrors_[i];
            manager->mirrors_[i] = nullptr;
        }
        manager->mirrorCount_ = 0;

        // No thread may keep pointing at a mirror or main record about to go.
        ThreadLocal& slot = internal::currentThreadSlot();
        Mutex& slotMutex = internal::GlobalSlotMutex();
        slotMutex.Lock();
        for (uint32_t v = 0; v < slot.valueCount_; ++v) {
            Thread** value = static_cast<Thread**>(slot.values_[v]);
            Thread* thread = Load(value);
            bool doomed = thread == manager->mainThread_;
            for (int32_t m = 0; m < mirrorCount && !doomed; ++m) {
                doomed = thread == mirrors[m];
            }
            if (doomed) {
                Store(value, nullptr);
            }
        }
        slotMutex.Unlock();
    }
    // Joined outside the lock: a finishing thread takes it to unregister.
    for (int32_t i = 0; i < joinCount; ++i) {
        toJoin[i]->Join();
    }
    for (int32_t i = 0; i < mirrorCount; ++i) {
        delete mirrors[i];
    }
    gInstance.store(nullptr, std::memory_order_release);
    delete manager;
}

namespace internal {

void OnOsThreadEnd() {
    // The process's main thread ends with the process: its values go with
    // their slots, and ReleaseMainThread covers an orderly shutdown.
    if (syscall(SYS_gettid) == getpid()) {
        return;
    }
    ThreadManager* manager = gInstance.load(std::memory_order_acquire);
    Thread** current = CurrentThreadValue(false);
    Thread* self = current != nullptr ? Load(current) : nullptr;
    if (manager != nullptr && self != nullptr && self->IsForeign()) {
        manager->OnThreadExit();
        return;
    }
    ReleaseThreadIndex();
    PageAllocator::ReleaseThreadPage();
    ThreadLocal::FreeAll();
}

}  // namespace internal

}  // namespace kqf
