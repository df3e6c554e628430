// Framework threads, their platform part over POSIX threads, and the clock.
#include "kqf/thread.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "kqf/memory.h"
#include "kqf/page_allocator.h"
#include "platform/native_thread.h"
#include "thread_private.h"

namespace kqf {

// ---------------------------------------------------------------------------
// Clock

namespace {
// Monotonic time is not moved by changes to the wall clock, so differences between two readings
// stay meaningful. One second and 5 ns gives 1000000005.
uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

size_t StackLeft() {
    return platform::StackLeft();
}

// Counts nanoseconds from the first call, not from boot. The static is initialised once even when
// several threads arrive together, and it is set before the second reading is taken, so the
// unsigned subtraction cannot wrap.
uint64_t GetTicks() {
    static const uint64_t start = MonotonicNs();
    return MonotonicNs() - start;
}

int64_t GetTicksPerSecond() {
    return 1000000000;
}

namespace {
std::atomic<MillisecondSource> gMillisecondSource{nullptr};
}  // namespace

// Replaces the clock behind GetMilliseconds only; GetTicks and GetMicroseconds keep using the
// monotonic clock. Passing null brings the built-in clock back.
void SetMillisecondSource(MillisecondSource source) {
    gMillisecondSource.store(source, std::memory_order_release);
}

// The source is loaded once into a local, so a concurrent change to null cannot slip in between
// the test and the call. The release store and this acquire load also make whatever was set up
// before installing the source visible here.
int64_t GetMilliseconds() {
    if (MillisecondSource source = gMillisecondSource.load(std::memory_order_acquire)) {
        return source();
    }
    // Computed in floating point and cut towards zero: 1500000000 ticks / 1000000000 * 1000 gives
    // 1500.
    const double ticks = static_cast<double>(GetTicks());
    return static_cast<int64_t>(ticks / static_cast<double>(GetTicksPerSecond()) * 1000.0);
}

int64_t GetMicroseconds() {
    const double ticks = static_cast<double>(GetTicks());
    return static_cast<int64_t>(ticks / static_cast<double>(GetTicksPerSecond()) * 1000000.0);
}

// ---------------------------------------------------------------------------
// Platform part

namespace {

// The OS accepts thread names of at most 15 bytes plus the terminator.
constexpr size_t kOsNameMax = 15;

// Brings a priority into the range the policy accepts. On Linux SCHED_FIFO takes 1 to 99, so 120
// becomes 99, while SCHED_OTHER takes only 0, so any request becomes 0. If the range cannot be
// queried the value passes through unchanged.
int32_t ClampPriority(int policy, int32_t priority) {
    const int lo = sched_get_priority_min(policy);
    const int hi = sched_get_priority_max(policy);
    if (lo < 0 || hi < 0) {
        return priority;
    }
    if (priority < lo) {
        return lo;
    }
    if (priority > hi) {
        return hi;
    }
    return priority;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Multiplies the requested stack size in Start: a request of 65536 bytes becomes 262144 under a
// sanitizer.
constexpr int kStackScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kStackScale = 4;
#else
constexpr int kStackScale = 1;
#endif
#else
constexpr int kStackScale = 1;
#endif

}  // namespace

// Per-thread platform record. It is created with its Thread, before any OS thread need exist, so
// the methods work in two modes: on the live OS thread when NativeHandle yields a handle, and on
// the stored values otherwise.
class Thread::Impl {
public:
    Impl(Thread* owner, bool isMain) : owner_(owner), isMain_(isMain) {
        StoreName(isMain ? "main" : "thread");
    }

    // Binds the record to the calling OS thread (the main thread, a mirror, or
    // a framework thread at its entry).
    void AttachCurrent() {
        runningId_.store(CurrentThreadId(), std::memory_order_release);
        // Holds the kernel thread id from gettid, and reads as 0 until the thread has attached.
        machPort_.store(static_cast<uint32_t>(syscall(SYS_gettid)), std::memory_order_release);
        // Only threads the framework did not create record their handle here. For a started
        // thread, Start stores the handle after pthread_create returns; until then the thread
        // itself still gets on through pthread_self in NativeHandle.
        if (isMain_ || owner_->foreign_) {
            handle_ = pthread_self();
            hasHandle_.store(true, std::memory_order_release);
        }
    }

    bool IsCurrent() const {
        return runningId_.load(std::memory_order_acquire) == CurrentThreadId();
    }

    // Names are cut to 63 bytes plus the terminator, and null is stored as an empty name.
    void StoreName(const char* name) {
        ScopedLock<SpinLock> guard(nameLock_);
        std::snprintf(name_, sizeof(name_), "%s", name != nullptr ? name : "");
    }

    const char* GetName() {
        // Only the thread itself reads its OS name: the handle of a thread
        // that has ended must not be used.
        if (IsCurrent()) {
            char osName[256] = {};
            if (pthread_getname_np(pthread_self(), osName, sizeof(osName)) == 0) {
                // Compares only as many bytes as the OS returned. With "RenderWorkerThread01"
                // stored and "RenderWorkerThr" reported, the 15 bytes match and the long form
                // stays; a name changed outside the framework differs and replaces it.
                ScopedLock<SpinLock> guard(nameLock_);
                // A name cut to the OS limit keeps its full stored form.
                if (std::strncmp(name_, osName, std::strlen(osName)) != 0) {
                    std::snprintf(name_, sizeof(name_), "%s", osName);
                }
            }
        }
        // The pointer leads into the record's own buffer, so it dies with the Thread and its text
        // changes when a new name is stored.
        return name_;
    }

    void SetName(const char* name) {
        if (IsCurrent()) {
            char osName[kOsNameMax + 1] = {};
            // Cut to 15 bytes first, because pthread_setname_np rejects a longer name outright
            // instead of shortening it.
            std::snprintf(osName, sizeof(osName), "%s", name != nullptr ? name : "");
            pthread_setname_np(pthread_self(), osName);
        } else {
            std::printf("[kqf] Thread::SetName called on non-current thread\n");
        }
        // Runs in both cases: from another thread only the stored name changes, and the OS name
        // stays as it was.
        StoreName(name);
    }

    uint32_t GetMachPort() const { return machPort_.load(std::memory_order_acquire); }

    // Linux cannot stop a single thread of a process from the outside.
    void Suspend() { std::printf("[kqf] Thread::Suspend not supported\n"); }
    void Resume() { std::printf("[kqf] Thread::Resume not supported\n"); }

    void SetPriority(int32_t priority) {
        pthread_t handle;
        if (!NativeHandle(&handle)) {
            // With no OS thread to ask, the policy and its range are unknown, so the value is kept
            // unclamped.
            priority_.store(priority, std::memory_order_relaxed);
            return;
        }
        int policy = SCHED_OTHER;
        sched_param param{};
        if (pthread_getschedparam(handle, &policy, &param) != 0) {
            priority_.store(priority, std::memory_order_relaxed);
            return;
        }
        const int32_t clamped = ClampPriority(policy, priority);
        priority_.store(clamped, std::memory_order_relaxed);
        param.sched_priority = clamped;
        // Without privileges Linux refuses real-time priorities; the stored
        // value stands and the thread keeps its current one.
        pthread_setschedparam(handle, policy, &param);
    }

    // Prefers the live OS value over the stored one, so after a refused change this reports what
    // the thread really runs with.
    int32_t GetPriority() {
        pthread_t handle;
        int policy = SCHED_OTHER;
        sched_param param{};
        if (NativeHandle(&handle) && pthread_getschedparam(handle, &policy, &param) == 0) {
            return param.sched_priority;
        }
        return priority_.load(std::memory_order_relaxed);
    }

    void SetThreadHint(int32_t) {}
    int32_t GetThreadHint() const { return 0; }

    // Returns 0 for FIFO, 1 for round robin and 4 for the default policy, the same numbers
    // SetSchedulingPolicy takes. 5 covers both an unlisted policy and a failed query, and setting
    // 5 is ignored.
    int32_t GetSchedulingPolicy() {
        pthread_t handle;
        int policy = SCHED_OTHER;
        sched_param param{};
        if (!NativeHandle(&handle) || pthread_getschedparam(handle, &policy, &param) != 0) {
            return 5;
        }
        switch (policy) {
            case SCHED_FIFO:
                return 0;
            case SCHED_RR:
                return 1;
            case SCHED_OTHER:
                return 4;
            default:
                return 5;
        }
    }

    void SetSchedulingPolicy(int32_t value) {
        int policy;
        switch (value) {
            case 0:
                policy = SCHED_FIFO;
                break;
            case 1:
                policy = SCHED_RR;
                break;
            case 4:
                policy = SCHED_OTHER;
                break;
            default:
                return;
        }
        pthread_t handle;
        int current = SCHED_OTHER;
        sched_param param{};
        if (!NativeHandle(&handle) || pthread_getschedparam(handle, &current, &param) != 0) {
            return;
        }
        // The old priority may be invalid under the new policy, and the kernel refuses such a
        // pair. Going from SCHED_OTHER with priority 0 to SCHED_FIFO raises it to 1.
        param.sched_priority = ClampPriority(policy, param.sched_priority);
        // Refused without privileges; the thread then keeps its policy.
        pthread_setschedparam(handle, policy, &param);
    }

    // The handle to use from the calling thread: its own, or the stored one
    // while the thread exists and has not been joined.
    bool NativeHandle(pthread_t* out) const {
        if (IsCurrent()) {
            *out = pthread_self();
            return true;
        }
        if (hasHandle_.load(std::memory_order_acquire)) {
            *out = handle_;
            return true;
        }
        return false;
    }

    Thread* owner_;
    SpinLock nameLock_;
    char name_[64] = {};
    std::atomic<int32_t> priority_{0};
    pthread_t handle_{};
    // Says that handle_ may be used. It is set after handle_ is written, so a reader that sees
    // true also sees the handle. For a started thread it also means a join is still owed; Join
    // clears it.
    std::atomic<bool> hasHandle_{false};
    std::atomic<uint32_t> machPort_{0};
    std::atomic<uintptr_t> runningId_{0};
    bool isMain_;
};

namespace {

// Memory comes from KqfAlloc and the object is built in place, so it must be released through
// DeleteImpl and not with a plain delete.
Thread::Impl* NewImpl(Thread* owner, bool isMain) {
    void* cell = KqfAlloc(sizeof(Thread::Impl), kMemZero);
    return new (cell) Thread::Impl(owner, isMain);
}

void DeleteImpl(Thread::Impl* impl) {
    impl->~Impl();
    KqfFree(impl);
}

}  // namespace

// Entry of every framework OS thread.
class ThreadEntry {
public:
    // The argument is the Impl that Start passed, not the Thread. Attaching comes first so that
    // IsCurrent already holds for everything Execute calls, the start hooks and Run included.
    static void* Run(void* arg) {
        auto* impl = static_cast<Thread::Impl*>(arg);
        impl->AttachCurrent();
        impl->owner_->Execute();
        return nullptr;
    }
};

// ---------------------------------------------------------------------------
// Thread

Thread::Thread(int32_t stackSize) : stackSize_(stackSize) {
    impl_ = NewImpl(this, false);
}

// Wraps the thread that is running this constructor, so the state is running from the outset and
// the record attaches at once. The priority is then seeded from the OS.
Thread::Thread(MainTag) {
    state_.store(kRunning, std::memory_order_release);
    impl_ = NewImpl(this, true);
    impl_->AttachCurrent();
    impl_->priority_.store(impl_->GetPriority(), std::memory_order_relaxed);
}

Thread::Thread(MirrorTag) {
    state_.store(kRunning, std::memory_order_release);
    // Must be set before AttachCurrent, which checks it to decide whether to keep the handle.
    foreign_ = true;
    impl_ = NewImpl(this, false);
    impl_->AttachCurrent();
    // Called for its side effect: it copies the OS name over the placeholder "thread". It works
    // only after attaching, since GetName asks the OS only on the thread itself.
    impl_->GetName();
    impl_->priority_.store(impl_->GetPriority(), std::memory_order_relaxed);
}

Thread::~Thread() {
    // The running thread uses the record until it ends, so it has to be waited for before the
    // record is freed.
    Join();
    DeleteImpl(impl_);
}

// Can be called again after a run has finished. Returns false for main and mirror threads, for a
// thread still starting or running, and when the OS cannot create the thread.
bool Thread::Start(int32_t priority) {
    if (impl_->isMain_ || foreign_) {
        return false;
    }
    if (impl_->hasHandle_.load(std::memory_order_acquire)) {
        // Refuse to start a thread that still runs; a finished one is joined
        // first so that its OS resources are not lost.
        if (GetState() != kNotRunning) {
            return false;
        }
        Join();
    }
    runnable_ = this;
    impl_->priority_.store(priority, std::memory_order_relaxed);
    // Set before pthread_create, because the new thread may reach Execute at once; a later store
    // here could overwrite its running or finished state.
    state_.store(kStarting, std::memory_order_release);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    if (stackSize_ > 0) {
        // Linux refuses stacks below PTHREAD_STACK_MIN; the sanitizers need
        // several times the stack of a plain build.
        size_t size = static_cast<size_t>(stackSize_) * kStackScale;
        // sysconf reports -1 when it has no value, in which case the compile-time constant serves
        // as the floor.
        const long minimum = sysconf(_SC_THREAD_STACK_MIN);
        const size_t floor = minimum > 0 ? static_cast<size_t>(minimum) : PTHREAD_STACK_MIN;
        if (size < floor) {
            size = floor;
        }
        if (pthread_attr_setstacksize(&attr, size) != 0) {
            std::printf("[kqf] Thread::Start: stack size %d refused, using the default\n",
                        stackSize_);
        }
    }
    ThreadManager::GetInstance();
    pthread_t handle;
    const int rc = pthread_create(&handle, &attr, &ThreadEntry::Run, impl_);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        return false;
    }
    impl_->handle_ = handle;
    impl_->hasHandle_.store(true, std::memory_order_release);
    // Comes after the handle is published, since SetPriority reaches another thread's OS priority
    // only through it.
    impl_->SetPriority(priority);
    return true;
}

void Thread::Execute() {
    state_.store(kRunning, std::memory_order_release);
    ThreadManager* manager = ThreadManager::GetInstance();
    // Registration surrounds the hooks and Run: the thread is added before the start hooks and
    // removed only after the exit step.
    manager->AddThread(this);
    manager->RunStartHooks();
    usleep(10000);
    impl_->SetPriority(impl_->GetPriority());
    runnable_->Run();
    manager->OnThreadExit();
    manager->RemoveThread(this);
    // The owner may destroy the object as soon as it sees this state.
    state_.store(kNotRunning, std::memory_order_release);
}

void Thread::Join() {
    if (impl_->isMain_ || foreign_) {
        return;
    }
    // The exchange lets exactly one caller take the handle, as joining a pthread twice is
    // undefined. A caller that finds the flag already clear returns at once without waiting.
    if (!impl_->hasHandle_.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    if (impl_->IsCurrent()) {
        // A thread cannot wait for itself; let the OS reclaim it at its end.
        pthread_detach(impl_->handle_);
        return;
    }
    pthread_join(impl_->handle_, nullptr);
}

void Thread::SetThreadHint(int32_t hint) {
    impl_->SetThreadHint(hint);
}
int32_t Thread::GetThreadHint() {
    return impl_->GetThreadHint();
}
void Thread::SetPriority(int32_t priority) {
    impl_->SetPriority(priority);
}
int32_t Thread::GetPriority() {
    return impl_->GetPriority();
}
int32_t Thread::GetSchedulingPolicy() {
    return impl_->GetSchedulingPolicy();
}
void Thread::SetSchedulingPolicy(int32_t policy) {
    impl_->SetSchedulingPolicy(policy);
}
void Thread::SetName(const char* name) {
    impl_->SetName(name);
}
const char* Thread::GetName() {
    return impl_->GetName();
}
void Thread::Suspend() {
    impl_->Suspend();
}
void Thread::Resume() {
    impl_->Resume();
}
uint32_t Thread::GetMachPort() {
    return impl_->GetMachPort();
}

Thread* Thread::GetCurrent() {
    return ThreadManager::GetInstance()->GetCurrentThread();
}

bool Thread::IsMainThread() {
    return ThreadManager::GetInstance()->IsMainHandle();
}

namespace {
// Bit n is set while index n + 1 is in use, which allows indexes 1 to 32.
std::atomic<uint32_t> gIndexMask{0};
}  // namespace

// Gives the calling thread a small number, assigned on first request and kept in its slot until
// ReleaseThreadIndex. 0 in the slot means none assigned.
int32_t Thread::GetThreadIndex() {
    ThreadLocal& slot = internal::threadIndexSlot();
    auto* index = static_cast<int64_t*>(slot.Get(false));
    if (index == nullptr) {
        ThreadManager::GetInstance()->GetCurrentThread();
        index = static_cast<int64_t*>(slot.Get(true));
    }
    if (*index != 0) {
        return static_cast<int32_t>(*index);
    }
    uint32_t mask = gIndexMask.load(std::memory_order_relaxed);
    for (;;) {
        if (mask == 0xFFFFFFFFu) {
            // All 32 indexes are taken; the caller gets none and may ask again.
            return 0;
        }
        // Picks the lowest free bit: with mask 0b1011 that is bit 2, so the index is 3. The
        // full-mask test above must come first, as __builtin_ctz is undefined for 0.
        const int bit = __builtin_ctz(~mask);
        // A failed exchange reloads mask, so the next round repeats the full test and picks a bit
        // from the fresh value.
        if (gIndexMask.compare_exchange_weak(mask, mask | (1u << bit), std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
            *index = bit + 1;
            return bit + 1;
        }
    }
}

namespace internal {

// Works on the calling thread's own slot. Index 3 clears bit 2, after which another thread may
// receive 3. The slot goes back to 0, so a second call does nothing.
void ReleaseThreadIndex() {
    auto* index = static_cast<int64_t*>(threadIndexSlot().Get(false));
    if (index == nullptr || *index == 0) {
        return;
    }
    const uint32_t bit = 1u << (*index - 1);
    uint32_t mask = gIndexMask.load(std::memory_order_relaxed);
    while (!gIndexMask.compare_exchange_weak(mask, mask & ~bit, std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
    }
    *index = 0;
}

}  // namespace internal

void Thread::Sleep(int32_t ms) {
    if (ms <= 0) {
        // Zero and negative times still enter the kernel briefly rather than returning at once.
        usleep(1);
        return;
    }
    // 1500 ms splits into 1 s and 500000000 ns; nanosleep requires the second part to stay below
    // one second.
    timespec remaining{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep writes back the time left, so the loop
    // continues with that instead of starting over. Any other error ends the wait.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void Thread::Yield() {
    sched_yield();
}

int32_t Thread::AddHooks(ThreadHookFn start, ThreadHookFn exit, void* userData) {
    return ThreadManager::GetInstance()->AddHooks(start, exit, userData);
}

}  // namespace kqf
