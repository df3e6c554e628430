#include "sonmo/thread.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sonmo_memory.h"

namespace sonmo {

namespace {

double RealNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const ThreadClock kRealClock{RealNow, SonmoSleep};
std::atomic<const ThreadClock*> gThreadClock{&kRealClock};

std::atomic<bool> gHostClock{false};
// Microseconds, so that the sum of the steps is exact.
std::atomic<int64_t> gHostMicroseconds{0};

}  // namespace

double GetTime() {
    if (gHostClock.load()) {
        return static_cast<double>(gHostMicroseconds.load()) * 1e-6;
    }
    return RealNow();
}

void UseHostClock(bool on) {
    gHostMicroseconds.store(0);
    gHostClock.store(on);
}

void AdvanceHostClock(double seconds) {
    if (seconds > 0.0) {
        gHostMicroseconds.fetch_add(static_cast<int64_t>(std::llround(seconds * 1e6)));
    }
}

void SonmoSleep(int32_t milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

void SetThreadClock(const ThreadClock* clock) {
    gThreadClock.store(clock != nullptr ? clock : &kRealClock);
}

// --- Mutex ---

Mutex::Mutex() {
    void* block = SONMO_ALLOC(sizeof(pthread_mutex_t));
    if (block == nullptr) {
        // Running the engine's objects unlocked would corrupt them silently
        // on the first race; without a lock there is no safe way on.
        std::fprintf(stderr, "sonmo: cannot allocate a mutex\n");
        std::abort();
    }
    std::memset(block, 0, sizeof(pthread_mutex_t));
    pthread_mutex_init(static_cast<pthread_mutex_t*>(block), nullptr);
    mutex_ = block;
}

Mutex::~Mutex() {
    pthread_mutex_destroy(static_cast<pthread_mutex_t*>(mutex_));
    SonmoFree(mutex_);
    mutex_ = nullptr;
}

void Mutex::Lock() {
    pthread_mutex_lock(static_cast<pthread_mutex_t*>(mutex_));
}

void Mutex::Unlock() {
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex_));
}

bool Mutex::TryLock() {
    return pthread_mutex_trylock(static_cast<pthread_mutex_t*>(mutex_)) == 0;
}

// --- ReadWriteLock ---

void ReadWriteLock::LockRead() {
    for (;;) {
        mutex_.Lock();
        if (writer_ == 0) {
            ++readers_;
            mutex_.Unlock();
            return;
        }
        mutex_.Unlock();
        SonmoSleep(1);
    }
}

void ReadWriteLock::UnlockRead() {
    MutexHold hold(mutex_);
    --readers_;
}

void ReadWriteLock::LockWrite() {
    for (;;) {
        mutex_.Lock();
        if (writer_ == 0 && readers_ == 0) {
            writer_ = 1;
            mutex_.Unlock();
            return;
        }
        mutex_.Unlock();
        SonmoSleep(1);
    }
}

void ReadWriteLock::UnlockWrite() {
    MutexHold hold(mutex_);
    --writer_;
}

// --- SonmoThread ---

SonmoThread::SonmoThread(Callback callback, void* userData, void* userArg, const char* name)
    : callback_(callback), userData_(userData), userArg_(userArg) {
    std::snprintf(name_, sizeof name_, "%s", name != nullptr ? name : "SonmoThread");
    if (callback_ != nullptr) {
        handle_ = SONMO_ALLOC(sizeof(pthread_t));
    }
    if (handle_ == nullptr) {
        running_ = false;
        return;
    }
    started_ = pthread_create(static_cast<pthread_t*>(handle_), nullptr, Entry, this) == 0;
    if (!started_) {
        running_ = false;
    }
}

SonmoThread::~SonmoThread() {
    Stop();
    if (started_) {
        pthread_join(*static_cast<pthread_t*>(handle_), nullptr);
    }
    SonmoFree(handle_);
    handle_ = nullptr;
}

void SonmoThread::Stop() {
    {
        MutexHold hold(mutex_);
        running_ = false;
    }
    // A paused loop wakes to see the end.
    { std::lock_guard<std::mutex> hold(pauseLock_); }
    pauseWake_.notify_all();
}

void SonmoThread::SetPaused(bool paused) {
    {
        std::lock_guard<std::mutex> hold(pauseLock_);
        paused_ = paused;
    }
    pauseWake_.notify_all();
}

bool SonmoThread::Running() {
    MutexHold hold(mutex_);
    return running_;
}

void* SonmoThread::Entry(void* self) {
    // The system's name for the thread is its own (cut to the 15 bytes the
    // system takes), not the name of the thread that started it.
    SonmoThread* thread = static_cast<SonmoThread*>(self);
    char osName[16];
    std::snprintf(osName, sizeof osName, "%s", thread->name_);
    pthread_setname_np(pthread_self(), osName);
    thread->Loop();
    return nullptr;
}

void SonmoThread::Loop() {
    // A thread stopped before its first pass still reports that it ended,
    // or whoever waits for the end would wait for good.
    if (!Running()) {
        finished_.store(true, std::memory_order_release);
        return;
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(pauseLock_);
            pauseWake_.wait(hold, [this] { return !paused_ || !Running(); });
        }
        const ThreadClock* clock = gThreadClock.load();
        const double start = clock->now();
        if (Running()) {
            callback_(userData_, userArg_);
        }
        const double end = clock->now();
        const int64_t workMs = static_cast<int64_t>((end - start) * 1000.0);
        const int64_t periodMs = static_cast<int64_t>((start - lastStart_) * 1000.0);
        lastStart_ = start;
        // This pass's work and the previous pass's whole period come to 66 ms.
        const int64_t sleepMs = std::clamp<int64_t>(66 - workMs - periodMs, 1, 33);
        clock->sleep(static_cast<int32_t>(sleepMs));
        mutex_.Lock();
        const bool running = running_;
        if (!running) {
            finished_.store(true, std::memory_order_release);
        }
        mutex_.Unlock();
        if (!running) {
            return;
        }
    }
}

// --- LinearAllocator ---

namespace {

// alignUp(x, a) = ((x - 1) | (a - 1)) + 1, which leaves 0 at 0.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return value == 0 ? 0 : ((value - 1) | (alignment - 1)) + 1;
}

}  // namespace

void LinearAllocator::Reserve(int32_t size, int32_t alignment) {
    if (size < 0 || alignment <= 0) {
        overflowed_ = true;
        return;
    }
    maxAlignment_ = std::max(maxAlignment_, alignment);
    const uint64_t total = AlignUp(static_cast<uint64_t>(totalSize_), alignment) + size;
    if (total > 0x7FFFFFFFu) {
        overflowed_ = true;
        return;
    }
    totalSize_ = static_cast<int32_t>(total);
}

bool LinearAllocator::Allocate() {
    if (overflowed_ || static_cast<int64_t>(totalSize_) + maxAlignment_ > 0x7FFFFFFF) {
        return false;
    }
    // Slack for the block's own start, which may be less aligned than the
    // largest piece.
    totalSize_ += maxAlignment_;
    buffer_ = static_cast<uint8_t*>(SONMO_ALLOC(static_cast<uint64_t>(totalSize_)));
    cursor_ = reinterpret_cast<uintptr_t>(buffer_);
    return buffer_ != nullptr;
}

void* LinearAllocator::Carve(int32_t size, int32_t alignment) {
    if (buffer_ == nullptr || size < 0 || alignment <= 0) {
        return nullptr;
    }
    const uintptr_t start = AlignUp(cursor_, static_cast<uint64_t>(alignment));
    // The cursor stays advanced past the end, so every later carve fails too.
    cursor_ = start + static_cast<uintptr_t>(size);
    if (cursor_ > reinterpret_cast<uintptr_t>(buffer_) + static_cast<uintptr_t>(totalSize_)) {
        return nullptr;
    }
    return reinterpret_cast<void*>(start);
}

void LinearAllocator::Release() {
    SonmoFree(buffer_);
    buffer_ = nullptr;
    cursor_ = 0;
}

}  // namespace sonmo
