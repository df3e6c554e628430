#include "platform/native_thread.h"

#include <limits.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLATFORM_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLATFORM_SANITIZED 1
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

}  // namespace platform
