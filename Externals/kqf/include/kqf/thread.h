// Framework threads, the process-wide thread manager, thread-local slots and
// the monotonic clock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kqf/lock.h"

namespace kqf {

// Monotonic clock. Ticks count from the first GetTicks call.
uint64_t GetTicks();
int64_t GetTicksPerSecond();
// Milliseconds / microseconds since the first GetTicks call.
int64_t GetMilliseconds();
int64_t GetMicroseconds();
// Replaces what GetMilliseconds answers (null restores the monotonic clock),
// so that code with deadlines can be tested on a clock the test moves by
// hand instead of by sleeping. Set it before other threads read the clock.
using MillisecondSource = int64_t (*)();
void SetMillisecondSource(MillisecondSource source);

// Bytes of stack left on the calling thread below the caller's frame, from
// the thread's own bounds (so the main thread, framework threads and threads
// made by libraries all answer alike). The bounds are read once per thread.
// SIZE_MAX when the system does not give them.
size_t StackLeft();
// What a recursion that outside input drives (a script calling itself, clips
// nested in clips) keeps free: it refuses the next level once less than this
// is left. It holds one level of the deepest such recursion with the native
// calls below it (frames are limited to 12 KiB at build time) and the
// refusal's own log line, written where the run is back at its top.
inline constexpr size_t kStackReserve = 24 * 1024;
inline bool StackRunsLow(size_t reserve = kStackReserve) {
    return StackLeft() < reserve;
}

// A start or exit hook; both receive the user data given to AddHooks.
using ThreadHookFn = void (*)(void* userData);

// The framework's thread object. Derive and override Run, or leave Run empty.
// The creator owns the object; destroying it joins the thread.
class Thread {
public:
    enum State : int32_t { kStarting = 0, kRunning = 1, kNotRunning = 3 };

    class Impl;  // the platform part, owned by the thread object

    explicit Thread(int32_t stackSize = 0);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The thread body; the default does nothing.
    virtual void Run() {}

    // Creates the OS thread and applies `priority` once it exists. False when
    // the OS refuses the thread; the object then stays in state kStarting.
    bool Start(int32_t priority);
    // Waits for the thread to end; does nothing for the main thread's record,
    // a mirror thread or a thread never started.
    void Join();
    int32_t GetState() const { return state_.load(std::memory_order_acquire); }
    bool IsForeign() const { return foreign_; }
    int32_t GetStackSize() const { return stackSize_; }

    // Forwarded to the platform part.
    void SetThreadHint(int32_t hint);
    int32_t GetThreadHint();
    // Out-of-range priorities are clamped to what the scheduling policy allows;
    // a priority the OS refuses (without privileges) is kept only as a record.
    void SetPriority(int32_t priority);
    int32_t GetPriority();
    // 0 SCHED_FIFO, 1 SCHED_RR, 4 SCHED_OTHER, 5 anything else.
    int32_t GetSchedulingPolicy();
    void SetSchedulingPolicy(int32_t policy);
    // Names the OS thread when called on the thread itself (cut to what the OS
    // accepts); on another thread only the stored name changes.
    void SetName(const char* name);
    // The name, refreshed from the OS thread name where that is still current.
    const char* GetName();
    // Not available on this platform: prints a diagnostic and does nothing.
    void Suspend();
    void Resume();
    // The OS thread id of the running thread, 0 before it runs.
    uint32_t GetMachPort();

    Impl* GetImpl() const { return impl_; }

    // The calling thread's object; a thread the framework did not start gets a
    // mirror object owned by the manager.
    static Thread* GetCurrent();
    static bool IsMainThread();
    // A small dense index 1..32 for the calling thread; 0 when all 32 are taken.
    static int32_t GetThreadIndex();
    // 0 sleeps about one microsecond, never zero.
    static void Sleep(int32_t ms);
    static void Yield();
    static int32_t AddHooks(ThreadHookFn start, ThreadHookFn exit, void* userData);
    static int32_t GetDefaultPriority() { return 31; }

private:
    friend class ThreadManager;
    friend class ThreadEntry;
    struct MainTag {};
    struct MirrorTag {};
    Thread(MainTag);
    Thread(MirrorTag);

    void Execute();

    Thread* runnable_ = nullptr;
    int32_t stackSize_ = 0;
    std::atomic<int32_t> state_{kNotRunning};
    bool foreign_ = false;
    Impl* impl_ = nullptr;
};

// Process-wide registry of framework, main and mirror threads, and of the
// start/exit hooks every thread runs. Created on the first GetInstance, which
// must happen on the main thread before other framework threads exist.
class ThreadManager {
public:
    static constexpr int32_t kMaxThreads = 32;
    static constexpr int32_t kMaxHooks = 32;

    static ThreadManager* GetInstance();
    // Joins the remaining framework threads, deletes the mirrors and the
    // manager. Called once at application shutdown.
    static void Destroy();

    void RegisterMainThread();
    // False (and nothing stored in the table) when 32 threads are registered.
    bool AddThread(Thread* thread);
    void RemoveThread(Thread* thread);
    Thread* GetCurrentThread();
    // Slot index 0..31, or -1 when all 32 entries are in use.
    int32_t AddHooks(ThreadHookFn start, ThreadHookFn exit, void* userData);
    void RunStartHooks();
    // Runs on the exiting thread itself: exit hooks in reverse order, the
    // graphics-context release, the thread index, the mirror record, the page
    // cache and the thread-local values.
    void OnThreadExit();
    void ReleaseMainThread();
    // Records the calling thread as the main thread (the frame's thread).
    void SetMainHandle();
    bool IsMainHandle() const;

    // The application object registers how a thread gives back a borrowed
    // graphics context; called on every exiting thread. Null clears it.
    void SetContextReleaseHook(ThreadHookFn release, void* userData);

    Thread* GetMainThread() { return mainThread_; }
    int32_t GetThreadCount();
    int32_t GetMirrorCount();

private:
    ThreadManager();
    ~ThreadManager();

    struct Hook {
        std::atomic<ThreadHookFn> start{nullptr};
        std::atomic<ThreadHookFn> exit{nullptr};
        std::atomic<void*> userData{nullptr};
    };

    RecursiveSpinLock lock_;
    std::atomic<uintptr_t> mainHandle_{0};  // CurrentThreadId() of the main thread
    Thread* mainThread_ = nullptr;
    Thread* threads_[kMaxThreads] = {};
    int32_t threadCount_ = 0;
    Thread* mirrors_[kMaxThreads] = {};
    int32_t mirrorCount_ = 0;
    SpinLock hooksLock_;
    Hook hooks_[kMaxHooks];
    std::atomic<ThreadHookFn> contextRelease_{nullptr};
    std::atomic<void*> contextReleaseData_{nullptr};
};

// A thread-local storage slot with a lazily created value per thread. Values
// are freed when their thread ends (framework threads, mirrors and other
// threads alike) and, for any left, when the slot is destroyed.
class ThreadLocal {
public:
    using InitFn = void (*)(void* value);
    using DestroyFn = void (*)(void* value);

    // Each value is `size` bytes, filled by `init` (zero-filled without one).
    ThreadLocal(uint32_t size, InitFn init, DestroyFn destroy);
    // Each value is 8 bytes, a copy of `defaultData`.
    explicit ThreadLocal(uint64_t defaultData);
    ~ThreadLocal();
    ThreadLocal(const ThreadLocal&) = delete;
    ThreadLocal& operator=(const ThreadLocal&) = delete;

    // The calling thread's value; null when it has none and `create` is false.
    void* Get(bool create);
    // Frees the calling thread's value (running the destroy function).
    void Free();
    // Frees the calling thread's values of every slot.
    static void FreeAll();

    uint32_t GetSize() const { return size_; }

private:
    friend class ThreadManager;

    ThreadLocal* next_ = nullptr;
    uint32_t size_ = 0;
    uint32_t key_ = 0;
    bool hasKey_ = false;
    uint64_t defaultData_ = 0;
    InitFn init_ = nullptr;
    DestroyFn destroy_ = nullptr;
    void** values_ = nullptr;
    uint32_t valueCount_ = 0;
    uint32_t valueCapacity_ = 0;
};

}  // namespace kqf
