#include "platform/native_thread.h"

#include <limits.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLATFORM_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLATFORM_SANITIZED 1
#endif
// AddressSanitizer is told of each change of stack; ThreadSanitizer's
// builds run the large calls where they are (their stacks are four times
// the size and it follows no stack switch it is not told of).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define PLATFORM_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define PLATFORM_TSAN 1
#endif
#ifdef PLATFORM_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {
namespace {

std::atomic<bool> g_multiThreaded{false};

struct Start {
    std::function<void()> body;
    std::string name;
    int priority;
};

// Linux gives ordinary threads no priority levels, only a nice value; the
// device's default 31 is nice 0 and lower priorities are made nicer. Raising a
// priority needs privileges this process usually lacks, so it is tried and
// allowed to fail.
void ApplyPriority(int priority) {
    if (priority < 0) {
        return;
    }
    if (priority > 63) {
        priority = 63;
    }
    int nice = (31 - priority) * 19 / 31;
    if (nice < -20) {
        nice = -20;
    }
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice);
}

void* ThreadMain(void* arg) {
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    if (!start->name.empty()) {
        pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    }
    ApplyPriority(start->priority);
    start->body();
    return nullptr;
}

bool Launch(pthread_t& thread, std::function<void()> body, const ThreadOptions& options,
            bool detached, size_t& stackSize) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (options.stackSize != 0) {
        stackSize = NativeThread::EffectiveStackSize(options.stackSize);
        pthread_attr_setstacksize(&attr, stackSize);
    }
    pthread_attr_getstacksize(&attr, &stackSize);
    if (detached) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    }
    auto* start = new Start{std::move(body), options.name, options.priority};
    g_multiThreaded = true;
    int error = pthread_create(&thread, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        delete start;
        std::fprintf(stderr, "[platform] cannot start thread \"%s\" (error %d)\n",
                     options.name.c_str(), error);
        return false;
    }
    return true;
}

}  // namespace

NativeThread::~NativeThread() {
    Join();
}

size_t NativeThread::EffectiveStackSize(size_t requested) {
    size_t size = requested;
#ifdef PLATFORM_SANITIZED
    size *= 4;
#endif
    if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) {
        size = PTHREAD_STACK_MIN;
    }
    size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

bool NativeThread::Start(std::function<void()> body, const ThreadOptions& options) {
    if (started_) {
        return false;
    }
    started_ = Launch(thread_, std::move(body), options, false, stackSize_);
    return started_;
}

void NativeThread::Join() {
    if (started_) {
        pthread_join(thread_, nullptr);
        started_ = false;
    }
}

bool DetachThread(std::function<void()> body, const ThreadOptions& options) {
    pthread_t thread;
    size_t stackSize = 0;
    return Launch(thread, std::move(body), options, true, stackSize);
}

bool IsMultiThreaded() {
    return g_multiThreaded.load();
}

std::string CurrentThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

namespace {

// The lowest usable address of the calling thread's stack (above its guard
// page), or 0 when the system does not say.
uintptr_t StackLowEnd() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return 0;
    }
    void* base = nullptr;
    size_t size = 0;
    const int got = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    return got == 0 ? reinterpret_cast<uintptr_t>(base) : 0;
}

// The large stack's size: kLargeCallStack, multiplied in sanitizer builds as
// every thread's stack is, since their frames are several times larger.
size_t LargeCallSize() {
    static const size_t size = NativeThread::EffectiveStackSize(kLargeCallStack);
    return size;
}

// What a large call keeps while it runs: the body and the two contexts it
// switches between. They live in the large stack's mapping, above the stack,
// not in the caller's frame: a ucontext_t is nearly a kilobyte, and the
// caller is on a small stack that may be close to its end when it asks for
// the switch. (Nor in thread-local storage, which the system carves out of
// every thread's stack.)
struct LargeCall {
    LargeStackBody body = nullptr;
    void* context = nullptr;
    ucontext_t caller{};
    ucontext_t large{};
    const void* callerBottom = nullptr;
    size_t callerSize = 0;
};

// A thread's large stack, mapped at its first use with a guard page below
// it and its call record above it, and unmapped when the thread ends. Pages
// it never reaches cost no memory. One call runs on it at a time (a call made
// from within one runs where it is), so one record is enough.
struct LargeStack {
    void* mapping = nullptr;
    size_t mapped = 0;
    char* bottom = nullptr;
    LargeCall* call = nullptr;
    bool inUse = false;
    ~LargeStack() {
        if (mapping != nullptr) {
            call->~LargeCall();
            ::munmap(mapping, mapped);
        }
    }
    char* Bottom() {
        if (mapping == nullptr) {
            const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
            const size_t record = (sizeof(LargeCall) + page - 1) / page * page;
            const size_t size = page + LargeCallSize() + record;
            void* got = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (got == MAP_FAILED) {
                return nullptr;
            }
            ::mprotect(got, page, PROT_NONE);
            mapping = got;
            mapped = size;
            bottom = static_cast<char*>(got) + page;
            call = new (bottom + LargeCallSize()) LargeCall();
        }
        return bottom;
    }
};

thread_local LargeStack t_largeStack;

void LargeCallEntry() {
    LargeCall* call = t_largeStack.call;
#ifdef PLATFORM_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &call->callerBottom, &call->callerSize);
#endif
    call->body(call->context);
#ifdef PLATFORM_ASAN
    // This stack's frames end here: the switch back drops them.
    __sanitizer_start_switch_fiber(nullptr, call->callerBottom, call->callerSize);
#endif
    // Returning resumes the caller (uc_link).
}

}  // namespace

size_t StackLeft() {
    static thread_local uintptr_t low = StackLowEnd();
    // The frame's own address, not a local's: under AddressSanitizer locals
    // may live on a separate heap stack.
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Within a large call the bounds are the large stack's.
    const LargeStack& large = t_largeStack;
    if (large.inUse) {
        const uintptr_t bottom = reinterpret_cast<uintptr_t>(large.bottom);
        if (here >= bottom && here < bottom + LargeCallSize()) {
            return here - bottom;
        }
    }
    if (low == 0) {
        return SIZE_MAX;
    }
    return here > low ? here - low : 0;
}

void CallWithLargeStack(LargeStackBody body, void* context) {
#ifdef PLATFORM_TSAN
    body(context);
#else
    LargeStack& stack = t_largeStack;
    char* bottom = nullptr;
    if (stack.inUse || StackLeft() >= LargeCallSize() || (bottom = stack.Bottom()) == nullptr) {
        body(context);
        return;
    }
    LargeCall& call = *stack.call;
    call.body = body;
    call.context = context;
    if (::getcontext(&call.large) != 0) {
        body(context);
        return;
    }
    call.large.uc_stack.ss_sp = bottom;
    call.large.uc_stack.ss_size = LargeCallSize();
    call.large.uc_link = &call.caller;
    ::makecontext(&call.large, LargeCallEntry, 0);
    stack.inUse = true;
#ifdef PLATFORM_ASAN
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, bottom, LargeCallSize());
#endif
    ::swapcontext(&call.caller, &call.large);
#ifdef PLATFORM_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    stack.inUse = false;
    call.body = nullptr;
    call.context = nullptr;
#endif
}

}  // namespace platform
